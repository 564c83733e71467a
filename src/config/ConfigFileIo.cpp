#include "config/ConfigFileIo.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr const char* kTemporarySuffix = ".tmp";
// Binary writing, each flush committed to storage.
constexpr const char* kWriteCommitted = "wbc";
// Opens for writing without cutting a file that appeared meanwhile.
constexpr const char* kCreateOnly = "ab";

std::atomic<ConfigFileIo::SaveFaultHook> g_saveFaultHook{nullptr};

bool WriteCommitted(const char* path, const char* data, size_t size) {
    FILE* f = platform::fs::OpenStream(path, kWriteCommitted);
    if (f == nullptr) return false;
    bool ok = std::fwrite(data, 1, size, f) == size && platform::fs::FlushStream(f, true) == 0;
    return std::fclose(f) == 0 && ok;
}

// The folder part of a device path, without its last separator; empty when there is none.
std::string FolderOf(const char* path) {
    std::string p(path);
    size_t cut = p.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : p.substr(0, cut);
}

} // namespace

static_assert(ConfigFileIo::kLoaded == CFileSystem::kFileRead &&
                  ConfigFileIo::kMissing == CFileSystem::kFileMissing &&
                  ConfigFileIo::kUnreadable == CFileSystem::kFileUnreadable,
              "the file system's answers are handed on");

int ConfigFileIo::LoadFile(const char* path, char** data, size_t* size) {
    *data = nullptr;
    *size = 0;
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr || path == nullptr) return kMissing;
    CWideString wide;
    wide.AssignNarrow(path);
    uint8_t* block = nullptr;
    int result = fs->ReadWholeFile(wide.GetBuffer(), &block, size);
    *data = reinterpret_cast<char*>(block);
    return result;
}

bool ConfigFileIo::IsFile(const char* path) {
    CFileSystem* fs = GetFileSystem();
    return fs && path && fs->IsFileNarrow(path);
}

int ConfigFileIo::CreateEmpty(const char* path) {
    if (GetFileSystem() == nullptr || path == nullptr) return 0;
    if (FILE* f = platform::fs::OpenStream(path, kCreateOnly)) std::fclose(f);
    return IsFile(path) ? 1 : 0;
}

int ConfigFileIo::TemporaryPath(const char* path, char* buffer, size_t size) {
    if (path == nullptr) return 0;
    int n = std::snprintf(buffer, size, "%s%s", path, kTemporarySuffix);
    return n > 0 && static_cast<size_t>(n) < size ? 1 : 0;
}

namespace {

// Writes the bytes to the temporary file of the path, creating the folder when the first attempt
// fails; the temporary path goes to temporary.
bool WriteTemporary(CFileSystem* fs, const char* path, const char* data, size_t size, char* temporary,
                    size_t temporarySize) {
    if (!ConfigFileIo::TemporaryPath(path, temporary, temporarySize)) return false;
    if (WriteCommitted(temporary, data, size)) return true;
    std::string folder = FolderOf(path);
    if (!folder.empty() && fs->CreateDirectoryTreeNarrow(folder.c_str()) &&
        WriteCommitted(temporary, data, size))
        return true;
    fs->DeleteFileNarrow(temporary);
    return false;
}

// Renames the temporary over the target; false (the temporary deleted) when that fails.
bool RenameOver(CFileSystem* fs, const char* temporary, const char* path, std::string* hostTarget) {
    std::string hostTemporary;
    if (platform::fs::ToHostPath(temporary, &hostTemporary) && platform::fs::ToHostPath(path, hostTarget) &&
        std::rename(hostTemporary.c_str(), hostTarget->c_str()) == 0)
        return true;
    fs->DeleteFileNarrow(temporary);
    return false;
}

} // namespace

int ConfigFileIo::Replace(const char* path, const char* data, size_t size) {
    const Replacement file = {path, data, size};
    return ReplaceFiles(&file, 1);
}

int ConfigFileIo::ReplaceFiles(const Replacement* files, size_t count) {
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr || files == nullptr) return 0;
    struct Temporary {
        char path[kPathBytes];
    };
    auto* temporaries =
        static_cast<Temporary*>(AllocBlock(sizeof(Temporary) * (count ? count : 1), nullptr, true, false));
    if (temporaries == nullptr) return 0;
    size_t written = 0;
    bool ok = true;
    SaveFaultHook hook = g_saveFaultHook.load(std::memory_order_acquire);
    for (; written < count && ok; ++written) {
        ok = files[written].path != nullptr &&
             WriteTemporary(fs, files[written].path, files[written].data, files[written].size,
                            temporaries[written].path, sizeof temporaries[written].path);
        if (!ok) break;
        if (hook && hook(temporaries[written].path)) {
            // As a crash would: the temporaries of this save stay where they are, the targets untouched.
            ProgramFree(temporaries);
            return 0;
        }
    }
    if (!ok) {
        for (size_t i = 0; i < written; ++i)
            fs->DeleteFileNarrow(temporaries[i].path);
        ProgramFree(temporaries);
        return 0;
    }
    int result = 1;
    for (size_t i = 0; i < count; ++i) {
        std::string hostTarget;
        if (!RenameOver(fs, temporaries[i].path, files[i].path, &hostTarget)) {
            result = 0;
            continue;
        }
        // The new content is in place, but a crash could still bring the old one back.
        if (platform::fs::SyncFolderOf(hostTarget) != 0) result = 0;
    }
    ProgramFree(temporaries);
    return result;
}

int ConfigFileIo::Delete(const char* path) {
    CFileSystem* fs = GetFileSystem();
    return fs && path && fs->DeleteFileNarrow(path) ? 1 : 0;
}

void ConfigFileIo::SetSaveFaultHook(SaveFaultHook hook) {
    g_saveFaultHook.store(hook, std::memory_order_release);
}
