#include "compress/PackFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kPathBytes = 4096;
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;
constexpr const char* kTempSuffix = ".unpacking";

// Copies the path with '/' for every separator; false when it does not fit.
bool PosixPath(const char* path, char* out) {
    const size_t n = std::strlen(path);
    if (n + 1 > kPathBytes) return false;
    for (size_t i = 0; i <= n; ++i)
        out[i] = path[i] == '\\' ? '/' : path[i];
    return true;
}

// Creates every missing folder above the last separator of the path.
void CreateParents(char* path) {
    for (char* p = path + 1; *p != '\0'; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        mkdir(path, kFolderMode);
        *p = '/';
    }
}

bool CreateFolders(const char* path) {
    char buffer[kPathBytes];
    if (!PosixPath(path, buffer)) return false;
    size_t n = std::strlen(buffer);
    if (n == 0) return true;
    if (buffer[n - 1] != '/' && n + 2 <= kPathBytes) {
        buffer[n] = '/';
        buffer[n + 1] = '\0';
    }
    CreateParents(buffer);
    struct stat st;
    return stat(path[0] ? buffer : ".", &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool PackFile::Open(const char* path, Mode mode) {
    Close();
    char p[kPathBytes];
    if (path == nullptr || !PosixPath(path, p) || p[0] == '\0') return false;
    if (mode == kRead) {
        m_fd = open(p, O_RDONLY | O_CLOEXEC);
    } else {
        CreateParents(p);
        m_fd = open(p, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    }
    if (m_fd < 0) return false;
    struct stat st;
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    return true;
}

uint32_t PackFile::Read(void* buffer, uint32_t count) {
    uint32_t done = 0;
    while (m_fd >= 0 && done < count) {
        const ssize_t n = read(m_fd, static_cast<uint8_t*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

uint32_t PackFile::Write(const void* buffer, uint32_t count) {
    uint32_t done = 0;
    while (m_fd >= 0 && done < count) {
        const ssize_t n = write(m_fd, static_cast<const uint8_t*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

bool PackFile::Seek(uint64_t offset) {
    return m_fd >= 0 && lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

uint64_t PackFile::GetSize() const {
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool PackFile::Close() {
    if (m_fd < 0) return true;
    const bool ok = close(m_fd) == 0;
    m_fd = -1;
    return ok;
}

bool PackFile::Delete(const char* path) {
    char p[kPathBytes];
    return path != nullptr && PosixPath(path, p) && unlink(p) == 0;
}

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

bool EntryWriter::Begin(const char* destFolder, const char* name) {
    Abort();
    if (!CreateFolders(destFolder)) return false;
    char dest[kPathBytes];
    if (!PosixPath(destFolder, dest)) return false;
    m_dirFd = open(dest[0] ? dest : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0) return false;

    // Walk down the entry's folders one by one; O_NOFOLLOW makes a symbolic link on the way fail.
    const char* component = name;
    for (const char* slash; (slash = std::strchr(component, '/')) != nullptr; component = slash + 1) {
        const size_t n = static_cast<size_t>(slash - component);
        if (n == 0) continue;
        if (n >= kNameBytes) return false;
        char folder[kNameBytes];
        std::memcpy(folder, component, n);
        folder[n] = '\0';
        if (mkdirat(m_dirFd, folder, kFolderMode) != 0 && errno != EEXIST) return false;
        const int next = openat(m_dirFd, folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(m_dirFd);
        m_dirFd = next;
        if (m_dirFd < 0) return false;
    }
    if (std::strlen(component) >= kNameBytes) return false;
    std::snprintf(m_leaf, sizeof m_leaf, "%s", component);
    std::snprintf(m_temp, sizeof m_temp, "%s%s", component, kTempSuffix);
    unlinkat(m_dirFd, m_temp, 0); // a leftover of an earlier attempt, or a link planted in its place
    m_fd = openat(m_dirFd, m_temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    return m_fd >= 0;
}

uint32_t EntryWriter::Write(const void* buffer, uint32_t count) {
    uint32_t done = 0;
    while (m_fd >= 0 && done < count) {
        const ssize_t n = write(m_fd, static_cast<const uint8_t*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

// rename replaces a symbolic link at the entry's name itself, never the file it points to.
bool EntryWriter::Commit() {
    if (m_fd < 0) return false;
    const bool closed = close(m_fd) == 0;
    m_fd = -1;
    if (!closed || renameat(m_dirFd, m_temp, m_dirFd, m_leaf) != 0) {
        Abort();
        return false;
    }
    m_temp[0] = '\0';
    close(m_dirFd);
    m_dirFd = -1;
    return true;
}

void EntryWriter::Abort() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (m_dirFd >= 0) {
        if (m_temp[0] != '\0') unlinkat(m_dirFd, m_temp, 0);
        close(m_dirFd);
    }
    m_dirFd = -1;
    m_temp[0] = '\0';
}
