#include "compress/EntryWriter.h"

#include "dqorutil/DevicePath.h"
#include "dqorutil/FileFunctions.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr const char* kTempSuffix = ".unpacking";

} // namespace

bool CheckEntryName(const char* name, uint32_t length, char* out, uint32_t outSize) {
    if (name == nullptr || length == 0 || length >= outSize) return false;
    for (uint32_t i = 0; i < length; ++i) {
        const char c = name[i];
        if (c == '\0' || c == ':') return false;
        out[i] = c == '\\' ? '/' : c;
    }
    out[length] = '\0';
    if (out[0] == '/' || out[length - 1] == '/') return false;
    for (uint32_t start = 0; start < length;) {
        uint32_t end = start;
        while (end < length && out[end] != '/')
            ++end;
        if (end - start == 2 && out[start] == '.' && out[start + 1] == '.') return false;
        start = end + 1;
    }
    return true;
}

bool EntryWriter::Begin(const char16_t* destFolder, const std::string& name) {
    Abort();
    CFileSystem* fs = File_GetFileSystem();
    if (fs == nullptr || destFolder == nullptr || !fs->CreateDirectoryTree(destFolder)) return false;
    const size_t slash = name.rfind('/');
    const std::string folders = slash == std::string::npos ? std::string() : name.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!m_folder.Open(DevicePath(destFolder).c_str(), folders.c_str())) return false;
    // The device would take a name differing only in case for the same file: that file is replaced.
    m_leaf = m_folder.MatchName(leaf);
    m_temp = m_leaf + kTempSuffix;
    m_folder.Remove(m_temp.c_str()); // a leftover of an earlier attempt, or a link planted in its place
    m_file = m_folder.CreateNewFile(m_temp.c_str());
    if (m_file == nullptr) m_temp.clear();
    return m_file != nullptr;
}

uint32_t EntryWriter::Write(const void* buffer, uint32_t count) {
    if (m_file == nullptr || count == 0) return 0;
    return uint32_t(std::fwrite(buffer, 1, count, m_file));
}

// Bytes that never reached storage must not replace a good file, so the flush and the close are both
// checked before the rename.
bool EntryWriter::Commit() {
    if (m_file == nullptr) return false;
    const bool flushed = platform::fs::FlushStream(m_file, true) == 0 && !std::ferror(m_file);
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!flushed || !closed || !m_folder.Replace(m_temp.c_str(), m_leaf.c_str())) {
        Abort();
        return false;
    }
    m_temp.clear();
    m_folder.Close();
    return true;
}

void EntryWriter::Abort() {
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
    if (!m_temp.empty()) m_folder.Remove(m_temp.c_str());
    m_temp.clear();
    m_folder.Close();
}
