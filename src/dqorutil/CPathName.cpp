#include "dqorutil/CPathName.h"

#include "dqorutil/FileFunctions.h"

namespace {

constexpr char16_t kSeparators[] = u"\\/";
constexpr char16_t kExtensionMark[] = u".";

} // namespace

CPathName::CPathName(const CWideString& path) {
    int32_t i = path.ReverseFindOneOf(kSeparators);
    if (i < 0) {
        m_fileName = path;
        return;
    }
    if (uint32_t(i) + 1 == path.GetLength()) {
        CWideString trimmed = path.Mid(0, i);
        int32_t j = trimmed.ReverseFindOneOf(kSeparators);
        if (j < 0) {
            m_directory = path;
            return;
        }
        m_directory = trimmed.Mid(0, j);
        m_fileName = trimmed.Mid(j + 1);
    } else {
        m_directory = path.Mid(0, i);
        m_fileName = path.Mid(i + 1);
    }
    m_directory.AppendBackslash();
}

CPathName::CPathName(const CWideString& directory, const CWideString& fileName)
    : m_directory(directory), m_fileName(fileName) {
    m_directory.AppendBackslash();
}

CWideString CPathName::GetDirectory(bool withFileName) const {
    if (!withFileName) return m_directory;
    return CWideString::Concat(m_directory, m_fileName);
}

CWideString CPathName::GetFileName(bool withExtension) const {
    if (withExtension) return m_fileName;
    int32_t dot = m_fileName.ReverseFind(kExtensionMark);
    return dot < 0 ? m_fileName : m_fileName.Mid(0, dot);
}

CWideString CPathName::GetExtension() const {
    int32_t dot = m_fileName.ReverseFind(kExtensionMark);
    return dot < 0 ? CWideString() : m_fileName.Mid(dot + 1);
}

void CPathName::SetDirectory(const CWideString& directory) {
    m_directory = directory;
    m_directory.AppendBackslash();
}

void CPathName::SetExtension(const CWideString& extension) {
    m_fileName = GetFileName(false);
    if (extension.IsEmpty()) return;
    if (extension.GetBuffer()[0] != u'.') m_fileName.Append(kExtensionMark, 1);
    m_fileName.Append(extension);
}

bool CPathName::Exists() const {
    if (m_fileName.IsEmpty()) return DirectoryExists(m_directory.GetBuffer()) != 0;
    CFileSystem* fileSystem = File_GetFileSystem();
    if (fileSystem == nullptr) return false;
    return fileSystem->IsFile(GetDirectory(true).GetBuffer()) != 0;
}
