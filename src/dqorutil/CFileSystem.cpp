#include "dqorutil/CFileSystem.h"

#include <cctype>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/DevicePath.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr const char* kKeyTextName = "sk.txt";

namespace pfs = platform::fs;

template <class Unit> bool IsSeparator(Unit c) {
    return c == Unit('\\') || c == Unit('/');
}

template <class Unit> size_t Length(const Unit* s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

template <class Unit> void CopyPart(Unit* out, const Unit* from, size_t n) {
    std::memcpy(out, from, n * sizeof(Unit));
    out[n] = 0;
}

template <class Unit> void Empty(Unit* buffer, uint32_t size) {
    if (buffer && size) buffer[0] = 0;
}

template <class Str> Str Join(const Str& directory, const Str& name) {
    if (directory.empty() || IsSeparator(directory.back())) return directory + name;
    return directory + typename Str::value_type('\\') + name;
}

bool IsDirectory(const std::string& path) {
    uint32_t a = pfs::GetAttributes(path.c_str());
    return a != pfs::kInvalidAttributes && (a & pfs::kAttrDirectory);
}

// The UTF-8 text cut to fit size bytes with its terminator, never inside a character.
void CopyNarrow(const std::string& text, char* out, uint32_t size) {
    if (out == nullptr || size == 0) return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    out[size - 1] = 0;
}

// Works on the path as its own text form; exists and create take each prefix as UTF-8.
template <class Unit, class ToUtf8> int CreateTree(const Unit* path, ToUtf8 toUtf8) {
    if (path == nullptr) return 0;
    std::basic_string<Unit> work(path);
    // A path cut to the working buffer would create directories nobody asked for.
    if (work.size() >= CFileSystem::kMaxPath) return 0;
    auto space = [](Unit c) {
        return c == Unit(' ') || c == Unit('\t') || c == Unit('\r') || c == Unit('\n');
    };
    while (!work.empty() && space(work.back()))
        work.pop_back();
    size_t lead = 0;
    while (lead < work.size() && space(work[lead]))
        ++lead;
    work.erase(0, lead);
    if (work.empty()) return 1;
    if (!IsSeparator(work.back()) && work.size() + 1 < CFileSystem::kMaxPath) work += Unit('\\');
    std::vector<size_t> cuts; // deepest first
    for (size_t i = work.size() - 1; i >= 1; --i)
        if (IsSeparator(work[i]) && work[i - 1] != Unit(':')) cuts.push_back(i);
    size_t missing = 0;
    while (missing < cuts.size() && !IsDirectory(toUtf8(work.substr(0, cuts[missing]))))
        ++missing;
    for (size_t k = missing; k-- > 0;) {
        if (!pfs::CreateDirectory(toUtf8(work.substr(0, cuts[k])).c_str())) return 0;
    }
    return 1;
}

template <class Unit, class IsSpace> uint32_t Trim(Unit* text, IsSpace isSpace) {
    if (text == nullptr) return 0;
    size_t n = Length(text);
    size_t start = 0;
    while (start < n && isSpace(text[start]))
        ++start;
    while (n > start && isSpace(text[n - 1]))
        --n;
    std::memmove(text, text + start, (n - start) * sizeof(Unit));
    text[n - start] = 0;
    return uint32_t(n - start);
}

int DeleteContents(const std::string& directory, const std::string& pattern, bool recurse, CFileSystem* fs) {
    std::vector<pfs::FindEntry> entries;
    if (pfs::FindFiles(Join(directory, pattern).c_str(), &entries) != pfs::kFindOk) return 0;
    int result = 0;
    for (const pfs::FindEntry& e : entries) {
        std::string full = Join(directory, e.name);
        if (!(e.info.attributes & pfs::kAttrDirectory)) {
            if (!(e.info.attributes & pfs::kAttrLink)) pfs::SetAttributes(full.c_str(), pfs::kAttrNormal);
            result = pfs::DeleteFile(full.c_str()) ? 1 : 0;
        }
    }
    if (!recurse) return result;
    for (const pfs::FindEntry& e : entries) {
        if (!(e.info.attributes & pfs::kAttrDirectory)) continue;
        std::string full = Join(directory, e.name);
        DeleteContents(full, pattern, recurse, fs);
        fs->RemoveDirectoryNarrow(full.c_str());
    }
    return result;
}

} // namespace

CFileStream* CFileSystem::NewStream(const CWideString& path, int mode, int kind, uint32_t bufferingFlags,
                                    const uint32_t* sizes) {
    return HeapNew<CFileStream>(path, mode, kind, bufferingFlags, sizes);
}

CFileStream* CFileSystem::OpenFileW(const char16_t* path, int mode, int kind, uint32_t bufferingFlags,
                                    const uint32_t* sizes) {
    if (path == nullptr) return nullptr;
    CWideString text;
    if (!text.Assign(path)) return nullptr;
    return OpenStream(text, mode, kind, bufferingFlags, sizes);
}

CFileStream* CFileSystem::OpenFileA(const char* path, int mode, int kind, uint32_t bufferingFlags,
                                    const uint32_t* sizes) {
    if (path == nullptr) return nullptr;
    return OpenFileW(NarrowPathToWide(path).c_str(), mode, kind, bufferingFlags, sizes);
}

CFileStream* CFileSystem::OpenStream(const CWideString& path, int mode, int kind, uint32_t bufferingFlags,
                                     const uint32_t* sizes) {
    CFileStream* stream = NewStream(path, mode, kind, bufferingFlags, sizes);
    if (stream == nullptr) return nullptr;
    if (stream->Open() != 0) {
        HeapDelete(stream);
        return nullptr;
    }
    return stream;
}

CFileStream* CFileSystem::OpenInDirectory(const char* directory, const char* name) {
    if (directory == nullptr || name == nullptr) return nullptr;
    std::string path = Join(std::string(directory), std::string(name));
    return OpenFileA(path.c_str(), kOpenRead, kKindBinary, 0, nullptr);
}

CFileStream* CFileSystem::OpenKeyTextFile(const char16_t* directory) {
    if (directory == nullptr) return nullptr;
    std::u16string path = Join(std::u16string(directory), DeviceNameToWide(kKeyTextName));
    return OpenFileW(path.c_str(), kOpenRead, kKindBinary, 0, nullptr);
}

uint32_t CFileSystem::SplitPathW(const char16_t* path, char16_t* drive, uint32_t driveSize,
                                 char16_t* directory, uint32_t directorySize, char16_t* name,
                                 uint32_t nameSize, char16_t* extension, uint32_t extensionSize) {
    if (path == nullptr) return 0;
    uint32_t flags = 0;
    const char16_t* rest = path;
    size_t length = Length(path);
    if (length >= 2 && path[1] == u':') {
        flags |= kPartDrive;
        if (drive && driveSize > 2) {
            CopyPart(drive, path, 2);
        } else {
            Empty(drive, driveSize);
        }
        rest += 2;
    } else {
        Empty(drive, driveSize);
    }
    const char16_t* lastSeparator = nullptr;
    for (const char16_t* p = rest; *p; ++p)
        if (IsSeparator(*p)) lastSeparator = p;
    if (lastSeparator) {
        size_t dirLength = size_t(lastSeparator - rest) + 1;
        if (directory && directorySize > dirLength) {
            CopyPart(directory, rest, dirLength);
            flags |= kPartDirectory;
        }
        rest = lastSeparator + 1;
    } else {
        Empty(directory, directorySize);
    }
    size_t restLength = Length(rest);
    const char16_t* dot = rest;
    while (*dot && *dot != u'.')
        ++dot;
    size_t nameLength = size_t(dot - rest);
    if (restLength > 0 && name && nameSize > nameLength) {
        CopyPart(name, rest, nameLength);
        flags |= kPartName;
    } else {
        Empty(name, nameSize);
    }
    size_t extLength = restLength - nameLength;
    if (extLength > 0 && extension && extLength < extensionSize) {
        CopyPart(extension, dot, extLength);
        flags |= kPartExtension;
    } else {
        Empty(extension, extensionSize);
    }
    return flags;
}

uint32_t CFileSystem::SplitPath(const char* path, char* drive, uint32_t driveSize, char* directory,
                                uint32_t directorySize, char* name, uint32_t nameSize, char* extension,
                                uint32_t extensionSize) {
    if (path == nullptr) return 0;
    std::u16string wide = NarrowPathToWide(path);
    if (wide.size() > kMaxPath) wide.resize(kMaxPath);
    char16_t parts[4][kMaxPath] = {};
    uint32_t flags = SplitPathW(wide.c_str(), parts[0], kMaxPath - 1, parts[1], kMaxPath, parts[2],
                                kMaxPath - 1, parts[3], kMaxPath - 1);
    CopyNarrow(WideToUtf8Text(parts[0]), drive, driveSize);
    CopyNarrow(WideToUtf8Text(parts[1]), directory, directorySize);
    CopyNarrow(WideToUtf8Text(parts[2]), name, nameSize);
    CopyNarrow(WideToUtf8Text(parts[3]), extension, extensionSize);
    return flags;
}

namespace {

// Read in pieces: one stream read counts in 32 bits.
constexpr size_t kReadPieceBytes = size_t(1) << 30;

// A short read gives nothing rather than a block whose tail was never read.
int ReadOpenedFile(CFileStream* stream, uint8_t** out, size_t* size, uint64_t maxBytes) {
    const int64_t length = stream->GetSize();
    if (length < 0 || uint64_t(length) > maxBytes || uint64_t(length) >= SIZE_MAX)
        return CFileSystem::kFileUnreadable;
    const size_t n = size_t(length);
    auto* block = static_cast<uint8_t*>(AllocBlock(n + 1, nullptr, true, false));
    if (block == nullptr) return CFileSystem::kFileUnreadable;
    for (size_t done = 0; done < n;) {
        const size_t piece = n - done < kReadPieceBytes ? n - done : kReadPieceBytes;
        if (stream->Read(block + done, 1, uint32_t(piece)) != 1) {
            ProgramFree(block);
            return CFileSystem::kFileUnreadable;
        }
        done += piece;
    }
    block[n] = 0;
    *out = block;
    *size = n;
    return CFileSystem::kFileRead;
}

} // namespace

int CFileSystem::ReadWholeFile(const char16_t* path, uint8_t** out, size_t* size, uint64_t maxBytes) {
    *out = nullptr;
    *size = 0;
    if (path == nullptr) return kFileMissing;
    CFileStream* stream = OpenFileW(path, kOpenRead, kKindBinary, 0, nullptr);
    if (stream == nullptr) return IsFile(path) ? kFileUnreadable : kFileMissing;
    int result = ReadOpenedFile(stream, out, size, maxBytes);
    HeapDelete(stream);
    return result;
}

int CFileSystem::ReadWholeFileNarrow(const char* path, uint8_t** out, size_t* size, uint64_t maxBytes) {
    *out = nullptr;
    *size = 0;
    if (path == nullptr) return kFileMissing;
    CFileStream* stream = OpenFileA(path, kOpenRead, kKindBinary, 0, nullptr);
    if (stream == nullptr) return IsFileNarrow(path) ? kFileUnreadable : kFileMissing;
    int result = ReadOpenedFile(stream, out, size, maxBytes);
    HeapDelete(stream);
    return result;
}

uint32_t CFileSystem::LoadFile(const char16_t* path, uint8_t** out) {
    uint8_t* block = nullptr;
    size_t size = 0;
    if (out) *out = nullptr;
    if (ReadWholeFile(path, &block, &size, UINT32_MAX) != kFileRead || size == 0) {
        ProgramFree(block);
        return 0;
    }
    if (out)
        *out = block;
    else
        ProgramFree(block);
    return uint32_t(size);
}

int CFileSystem::IsFile(const char16_t* path) {
    return path ? IsFileNarrow(DevicePath(path).c_str()) : 0;
}

int CFileSystem::IsFileNarrow(const char* path) {
    uint32_t a = pfs::GetAttributes(DevicePathNarrow(path).c_str());
    return path && a != pfs::kInvalidAttributes && !(a & pfs::kAttrDirectory);
}

int CFileSystem::IsDirectoryNarrow(const char* path) {
    return path && IsDirectory(DevicePathNarrow(path));
}

int CFileSystem::DeleteFile(const char16_t* path) {
    return path && pfs::DeleteFile(DevicePath(path).c_str());
}

int CFileSystem::DeleteFileNarrow(const char* path) {
    return path && pfs::DeleteFile(DevicePathNarrow(path).c_str());
}

int CFileSystem::RenameFile(const char* existing, const char* newName) {
    if (existing == nullptr || newName == nullptr) return 0;
    return pfs::MoveFile(DevicePathNarrow(existing).c_str(), DevicePathNarrow(newName).c_str());
}

char** CFileSystem::ListFiles(const char* directory, const char* pattern) {
    if (directory == nullptr || pattern == nullptr) return nullptr;
    std::string search = Join(DevicePathNarrow(directory), DevicePathNarrow(pattern));
    std::vector<pfs::FindEntry> entries;
    if (pfs::FindFiles(search.c_str(), &entries) != pfs::kFindOk) return nullptr;
    auto** list =
        static_cast<char**>(AllocBlock((entries.size() + 1) * sizeof(char*), nullptr, false, false));
    if (list == nullptr) return nullptr;
    size_t n = 0;
    for (const pfs::FindEntry& e : entries) {
        auto* name = static_cast<char*>(AllocBlock(e.name.size() + 1, nullptr, false, false));
        if (name == nullptr) break;
        std::memcpy(name, e.name.c_str(), e.name.size() + 1);
        list[n++] = name;
    }
    list[n] = nullptr;
    return list;
}

void CFileSystem::FreeFileList(char** list) {
    if (list == nullptr) return;
    for (char** p = list; *p; ++p)
        ProgramFree(*p);
    ProgramFree(list);
}

int CFileSystem::CreateDirectoryTree(const char16_t* path) {
    return CreateTree(path, [](const std::u16string& s) { return DevicePath(s.c_str()); });
}

int CFileSystem::CreateDirectoryTreeNarrow(const char* path) {
    return CreateTree(path, [](const std::string& s) { return DevicePathNarrow(s.c_str()); });
}

int CFileSystem::DeleteDirectoryContents(const CWideString& directory, const CWideString& pattern,
                                         bool recurse) {
    return DeleteContents(DevicePath(directory.GetBuffer()), DevicePath(pattern.GetBuffer()), recurse, this);
}

int CFileSystem::RemoveDirectoryNarrow(const char* path) {
    return path && pfs::RemoveDirectory(DevicePathNarrow(path).c_str());
}

uint32_t CFileSystem::TrimSpace(char* text) {
    return Trim(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

uint32_t CFileSystem::TrimSpaceW(char16_t* text) {
    return Trim(text, [](char16_t c) { return std::iswspace(wint_t(c)) != 0; });
}
