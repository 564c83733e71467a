#include "config/ConfigFileIo.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dqorutil/CHeap.h"

namespace {

constexpr const char* kTemporarySuffix = ".tmp";
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewFolderMode = 0777;

std::atomic<ConfigFileIo::SaveFaultHook> g_saveFaultHook{nullptr};

// The store's path with every backslash turned into the platform's separator.
bool NativePath(const char* path, char* out, size_t size) {
    if (path == nullptr || path[0] == 0) return false;
    size_t n = std::strlen(path);
    if (n + 1 > size) return false;
    for (size_t i = 0; i <= n; ++i)
        out[i] = path[i] == '\\' ? '/' : path[i];
    return true;
}

void CreateParentFolders(char* path) {
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = 0;
        mkdir(path, kNewFolderMode);
        *p = '/';
    }
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteFileSynced(const char* path, const char* data, size_t size) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// Makes the rename itself durable.
void SyncFolderOf(const char* path) {
    char folder[ConfigFileIo::kPathBytes];
    std::snprintf(folder, sizeof folder, "%s", path);
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr) return;
    slash[slash == folder ? 1 : 0] = 0;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

size_t ConfigFileIo::LoadFile(const char* path, char** data) {
    *data = nullptr;
    char native[kPathBytes];
    if (!NativePath(path, native, sizeof native)) return 0;
    int fd = open(native, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        close(fd);
        return 0;
    }
    size_t size = static_cast<size_t>(st.st_size);
    char* block = static_cast<char*>(AllocBlock(size + 1, nullptr, true, false));
    size_t got = 0;
    while (block && got < size) {
        ssize_t n = read(fd, block + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (block == nullptr || got == 0) {
        ProgramFree(block);
        return 0;
    }
    block[got] = 0;
    *data = block;
    return got;
}

bool ConfigFileIo::IsFile(const char* path) {
    char native[kPathBytes];
    struct stat st;
    return NativePath(path, native, sizeof native) && stat(native, &st) == 0 && S_ISREG(st.st_mode);
}

int ConfigFileIo::CreateEmpty(const char* path) {
    char native[kPathBytes];
    if (!NativePath(path, native, sizeof native)) return 0;
    int fd = open(native, O_WRONLY | O_CREAT | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) close(fd);
    return IsFile(path) ? 1 : 0;
}

int ConfigFileIo::TemporaryPath(const char* path, char* buffer, size_t size) {
    char native[kPathBytes];
    if (!NativePath(path, native, sizeof native)) return 0;
    int n = std::snprintf(buffer, size, "%s%s", native, kTemporarySuffix);
    return n > 0 && static_cast<size_t>(n) < size ? 1 : 0;
}

int ConfigFileIo::Replace(const char* path, const char* data, size_t size) {
    char native[kPathBytes];
    char temporary[kPathBytes];
    if (!NativePath(path, native, sizeof native) || !TemporaryPath(path, temporary, sizeof temporary))
        return 0;
    if (!WriteFileSynced(temporary, data, size)) {
        CreateParentFolders(native);
        if (!WriteFileSynced(temporary, data, size)) {
            unlink(temporary);
            return 0;
        }
    }
    SaveFaultHook hook = g_saveFaultHook.load(std::memory_order_acquire);
    if (hook && hook(temporary)) return 0;
    if (rename(temporary, native) != 0) {
        unlink(temporary);
        return 0;
    }
    SyncFolderOf(native);
    return 1;
}

int ConfigFileIo::Delete(const char* path) {
    char native[kPathBytes];
    return NativePath(path, native, sizeof native) && unlink(native) == 0 ? 1 : 0;
}

void ConfigFileIo::SetSaveFaultHook(SaveFaultHook hook) {
    g_saveFaultHook.store(hook, std::memory_order_release);
}
