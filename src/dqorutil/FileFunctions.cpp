#include "dqorutil/FileFunctions.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "dqorutil/DQorUtil.h"
#include "dqorutil/DevicePath.h"
#include "dqorutil/StreamFilter.h"
#include "dqorutil/TimeHelpers.h"
#include "dqorutil/WideStringArray.h"
#include "platform/fs/DeviceFiles.h"

namespace {

namespace pfs = platform::fs;

constexpr size_t kMaxSearchDirectory = 255; // characters
constexpr size_t kDateTextChars = 64;

std::atomic<FileSystemSource> g_source{nullptr};

bool CreatesIn(int mode, bool alsoAppend) {
    return mode == kOpenWrite || (alsoAppend && mode == kOpenAppend);
}

// The directory part of a path that could not be opened: created when it is missing, and then the
// open is tried once more. An existing directory means the failure had another cause.
// The parts get buffers as long as the path, so that none is ever cut.
template <class Open> CFileStream* RetryWithDirectory(CFileSystem* fs, const char16_t* path, Open open) {
    const uint32_t room = uint32_t(std::char_traits<char16_t>::length(path)) + 1;
    std::u16string drive(room, u'\0'), directory(room, u'\0');
    uint32_t parts = fs->SplitPathW(path, drive.data(), room, directory.data(), room, nullptr, 0, nullptr, 0);
    if (!(parts & CFileSystem::kPartDirectory)) return nullptr;
    std::u16string folder = std::u16string(drive.c_str()) + directory.c_str();
    if (DirectoryExists(folder.c_str())) return nullptr;
    fs->CreateDirectoryTree(folder.c_str());
    return open();
}

CFileStream* OpenWide(const char16_t* path, int mode, int kind, uint32_t flags, bool createsFor) {
    CFileSystem* fs = File_GetFileSystem();
    if (fs == nullptr || path == nullptr) return nullptr;
    auto open = [&] { return fs->OpenFileW(path, mode, kind, flags, nullptr); };
    CFileStream* stream = open();
    if (stream || !createsFor) return stream;
    return RetryWithDirectory(fs, path, open);
}

CFileStream* OpenNarrow(const char* path, int mode, int kind, uint32_t flags, bool createsFor) {
    CFileSystem* fs = File_GetFileSystem();
    if (fs == nullptr || path == nullptr) return nullptr;
    auto open = [&] { return fs->OpenFileA(path, mode, kind, flags, nullptr); };
    CFileStream* stream = open();
    if (stream || !createsFor) return stream;
    return RetryWithDirectory(fs, NarrowPathToWide(path).c_str(), open);
}

} // namespace

void File_SetFileSystemSource(FileSystemSource source) {
    g_source.store(source);
}

CFileSystem* File_GetFileSystem() {
    FileSystemSource source = g_source.load();
    return source ? source() : GetFileSystem();
}

CFileStream* File_Open(const CWideString& path, int mode, int kind) {
    return OpenWide(path.GetBuffer(), mode, kind, 0, CreatesIn(mode, true));
}

CFileStream* File_OpenA(const char* path, int mode, int kind) {
    return OpenNarrow(path, mode, kind, 0, CreatesIn(mode, true));
}

CFileStream* File_OpenW(const char16_t* path, int mode, int kind) {
    return OpenWide(path, mode, kind, 0, CreatesIn(mode, false));
}

CFileStream* File_OpenBufferedA(const char* path, int mode) {
    return OpenNarrow(path, mode, kKindBinary, kBufferBoth, CreatesIn(mode, false));
}

CFileStream* File_OpenBufferedW(const char16_t* path, int mode) {
    return OpenWide(path, mode, kKindBinary, kBufferBoth, CreatesIn(mode, true));
}

int File_Close(CFileStream* stream) {
    if (stream == nullptr || File_GetFileSystem() == nullptr) return 0;
    int r = CFileStream::CloseBuffered(stream);
    HeapDelete(stream);
    return r == 0 ? 1 : 0;
}

uint32_t File_Read(CFileStream* stream, void* buffer, uint32_t count, uint32_t size) {
    if (stream == nullptr || File_GetFileSystem() == nullptr) return 0;
    return CFileStream::ReadBuffered(stream, buffer, count, size);
}

uint32_t File_Write(CFileStream* stream, const void* buffer, uint32_t bytes) {
    if (stream == nullptr || File_GetFileSystem() == nullptr) return 0;
    return CFileStream::WriteBuffered(stream, buffer, bytes, 1);
}

char* File_ReadLine(CFileStream* stream, char* buffer, uint32_t length) {
    if (stream == nullptr || File_GetFileSystem() == nullptr) return nullptr;
    return stream->ReadLine(buffer, length);
}

int File_Seek(CFileStream* stream, int64_t offset, int origin) {
    if (stream == nullptr || File_GetFileSystem() == nullptr) return -1;
    return CFileStream::SeekBuffered(stream, offset, origin);
}

int64_t File_Tell(CFileStream* stream) {
    if (stream == nullptr || File_GetFileSystem() == nullptr) return -1;
    return CFileStream::TellBuffered(stream);
}

int File_Flush(CFileStream* stream) {
    if (stream == nullptr || File_GetFileSystem() == nullptr) return -1;
    return CFileStream::FlushBuffered(stream);
}

int64_t File_GetSize(CFileStream* stream) {
    if (stream == nullptr || File_GetFileSystem() == nullptr) return -1;
    return CFileStream::GetSizeBuffered(stream);
}

uint32_t File_GetSizeByPath(const char* path) {
    if (path == nullptr || File_GetFileSystem() == nullptr) return 0;
    pfs::FileInfo info;
    if (!pfs::GetFileInfo(DevicePathNarrow(path).c_str(), &info) || info.size > UINT32_MAX) return 0;
    return uint32_t(info.size);
}

int FileExistsWide(const CWideString& path) {
    CFileSystem* fs = File_GetFileSystem();
    return fs ? fs->IsFile(path.GetBuffer()) : 0;
}

int DirectoryExists(const char16_t* path) {
    if (path == nullptr || File_GetFileSystem() == nullptr) return 0;
    uint32_t a = pfs::GetAttributes(DevicePath(path).c_str());
    return a != pfs::kInvalidAttributes && (a & pfs::kAttrDirectory) ? 1 : 0;
}

int File_Delete(const CWideString& path) {
    CFileSystem* fs = File_GetFileSystem();
    return fs ? fs->DeleteFile(path.GetBuffer()) : 0;
}

int File_DeleteDirectory(const char* path, bool recurse) {
    CFileSystem* fs = File_GetFileSystem();
    if (fs == nullptr || path == nullptr) return 0;
    CWideString directory, pattern;
    directory.AssignNarrow(path);
    pattern.Assign(u"*");
    fs->DeleteDirectoryContents(directory, pattern, recurse);
    return fs->RemoveDirectoryNarrow(path);
}

uint32_t File_SplitPath(const char* path, char* drive, uint32_t driveSize, char* directory,
                        uint32_t directorySize, char* name, uint32_t nameSize, char* extension,
                        uint32_t extensionSize) {
    CFileSystem* fs = File_GetFileSystem();
    if (fs == nullptr) return 0;
    return fs->SplitPath(path, drive, driveSize, directory, directorySize, name, nameSize, extension,
                         extensionSize);
}

uint32_t File_LoadFile(const CWideString& path, uint8_t** out) {
    CFileSystem* fs = File_GetFileSystem();
    if (out) *out = nullptr;
    return fs ? fs->LoadFile(path.GetBuffer(), out) : 0;
}

uint32_t FileLoad(const char* path, uint8_t** out) {
    if (out) *out = nullptr;
    CFileSystem* fs = File_GetFileSystem();
    if (fs == nullptr) return 0;
    uint8_t* block = nullptr;
    size_t size = 0;
    if (fs->ReadWholeFileNarrow(path, &block, &size, UINT32_MAX) != CFileSystem::kFileRead || size == 0) {
        ProgramFree(block);
        return 0;
    }
    if (out)
        *out = block;
    else
        ProgramFree(block);
    return uint32_t(size);
}

int File_FindFiles(const CWideString& directory, const CWideString& suffix, const CWideString& leaveOut,
                   OwnedPtrArray<CWideString>& names, OwnedPtrArray<CWideString>* dates, int selection,
                   const char* longDate) {
    if (File_GetFileSystem() == nullptr) return 0;
    std::u16string dir(directory.GetBuffer());
    // A longer folder is refused rather than cut: the cut one would be another folder.
    if (dir.size() > kMaxSearchDirectory) return names.Count() > 0 ? 1 : 0;
    std::u16string tail = suffix.GetBuffer();
    std::u16string search = dir;
    if (search.empty() || (search.back() != u'\\' && search.back() != u'/')) search += u'\\';
    std::u16string prefix = search; // the directory with its separator, for selection 2
    search += u"*" + tail;
    std::u16string skip = leaveOut.GetBuffer();
    std::vector<pfs::FindEntry> entries;
    if (pfs::FindFiles(DevicePath(search.c_str()).c_str(), &entries) == pfs::kFindOk) {
        for (const pfs::FindEntry& e : entries) {
            std::u16string name = DeviceNameToWide(e.name);
            if (name == u"." || name == u".." || (!skip.empty() && name == skip)) continue;
            bool isDirectory = (e.info.attributes & pfs::kAttrDirectory) != 0;
            bool take = selection == kFindDirectories ? isDirectory
                        : selection == kFindFiles || selection == kFindFilesWithPath
                            ? !isDirectory && e.info.size != 0
                            : false;
            if (!take) continue;
            CWideString entry;
            entry.Assign((selection == kFindFilesWithPath ? prefix + name : name).c_str());
            AddString(names, entry);
            if (dates == nullptr) continue;
            FileTime written = FileTime::FromValue(e.info.lastWrite);
            CalendarTime t{};
            FileTime_ToSystemTime(&written, &t);
            char text[kDateTextChars];
            if (longDate && longDate[0]) {
                std::snprintf(text, sizeof text, "%d/%d/%d-%d:%d:%d", t.year, t.month, t.day, t.hour,
                              t.minute, t.second);
            } else {
                std::snprintf(text, sizeof text, "%d/%d/%d", t.month, t.day, t.year);
            }
            CWideString date;
            date.AssignNarrow(text);
            AddString(*dates, date);
        }
    }
    return names.Count() > 0 ? 1 : 0;
}
