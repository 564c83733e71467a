#include "platform/fs/DeviceFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/DeviceFiles.h"
#include "platform/fs/NameFolding.h"

namespace platform::fs {

namespace {

constexpr mode_t kNewFolderMode = 0755;
constexpr mode_t kNewFileMode = 0644;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// One component: a name with a separator in it would let openat walk on without our checks.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (IsSeparator(c)) return false;
    return true;
}

} // namespace

bool DeviceFolder::Open(const char* deviceFolder, const char* relative) {
    Close();
    std::string host;
    if (relative == nullptr || !ToHostPath(deviceFolder, &host)) return false;
    m_fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0 || *relative == '\0') return m_fd >= 0;
    // Every component counts, so a leading, doubled or trailing separator fails as an empty name.
    for (const char* p = relative;; ++p) {
        const char* end = p;
        while (*end != '\0' && !IsSeparator(*end))
            ++end;
        if (!Enter(std::string(p, size_t(end - p)))) {
            Close();
            return false;
        }
        if (*end == '\0') return true;
        p = end;
    }
}

// One folder down, created when neither the name nor a name equal to it ignoring case exists.
bool DeviceFolder::Enter(const std::string& name) {
    if (!IsPlainName(name)) return false;
    const std::string existing = MatchName(name);
    if (mkdirat(m_fd, existing.c_str(), kNewFolderMode) != 0 && errno != EEXIST) return false;
    const int next = openat(m_fd, existing.c_str(), kFolderFlags);
    close(m_fd);
    m_fd = next;
    return m_fd >= 0;
}

void DeviceFolder::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

std::string DeviceFolder::MatchName(const std::string& name) const {
    struct stat st;
    if (m_fd < 0 || fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    // A descriptor of its own: reading the folder through ours would move ours as well.
    const int listing = openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return name;
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        close(listing);
        return name;
    }
    std::string found = name;
    while (struct dirent* e = readdir(dir)) {
        if (IsPlainName(e->d_name) && NamesEqualIgnoringCase(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

FILE* DeviceFolder::CreateNewFile(const char* name) {
    if (m_fd < 0 || name == nullptr || !IsPlainName(name)) return nullptr;
    const int fd = openat(m_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlinkat(m_fd, name, 0);
    }
    return file;
}

bool DeviceFolder::Remove(const char* name) {
    return m_fd >= 0 && name != nullptr && IsPlainName(name) && unlinkat(m_fd, name, 0) == 0;
}

bool DeviceFolder::Replace(const char* from, const char* to) {
    if (m_fd < 0 || from == nullptr || to == nullptr || !IsPlainName(from) || !IsPlainName(to)) return false;
    return renameat(m_fd, from, m_fd, to) == 0;
}

} // namespace platform::fs
