#include "platform/fs/DeviceFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/NameFolding.h"
#include "platform/shell/SpecialFolders.h"

namespace platform::fs {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr mode_t kNewDirectoryMode = 0755;
constexpr mode_t kWriteBits = S_IWUSR;

std::mutex g_lock;
std::string g_root;
std::vector<std::string> g_cards;
// Empty: the executable's folder.
std::string g_programFolder;

std::string ExecutableFolder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, size_t(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string StartupRoot() {
    const char* env = std::getenv(kDeviceRootVariable);
    if (env && *env) return env;
    return ExecutableFolder() + "/" + kDefaultRootFolder;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string WithoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string JoinHost(const std::string& folder, const std::string& name) {
    return folder == "/" ? folder + name : folder + "/" + name;
}

// The components of a device path with "." dropped and ".." applied; false when ".." would climb
// above the root.
bool SplitComponents(const std::string& path, std::vector<std::string>* parts) {
    size_t i = 0;
    // A drive prefix names the one file system the device has.
    if (path.size() >= 2 && path[1] == ':') i = 2;
    while (i < path.size()) {
        while (i < path.size() && IsSeparator(path[i]))
            ++i;
        size_t start = i;
        while (i < path.size() && !IsSeparator(path[i]))
            ++i;
        std::string part = path.substr(start, i - start);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts->empty()) return false;
            parts->pop_back();
            continue;
        }
        parts->push_back(part);
    }
    return true;
}

bool Exists(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0;
}

// The name in the folder that equals the wanted one ignoring case, or "" when there is none.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& wanted) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return std::string();
    std::string found;
    while (struct dirent* e = readdir(dir)) {
        if (NamesEqualIgnoringCase(e->d_name, wanted)) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The program's folder as the device sees it: the components of its device path and the host folder
// they stand for. A host folder without a name of its own (the host's root) is mounted as the
// program-files folder itself; without any component (a program-files setting that climbs above the
// root, or that is the root while the program is in the host's root) nothing is mounted.
struct Mount {
    std::vector<std::string> parts;
    std::string host;
};

std::string HostFolderName(const std::string& folder) {
    size_t slash = folder.rfind('/');
    std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    return name == "." || name == ".." ? std::string() : name;
}

Mount ProgramMount() {
    Mount mount;
    mount.host = ProgramHostFolder();
    std::vector<std::string> parts;
    if (!SplitComponents(GetSpecialFolderPath(kSpecialFolderProgramFiles), &parts)) return mount;
    // A folder without a name of its own (the host's "/") is not mounted: it would put the whole host
    // file system inside the device's.
    std::string name = HostFolderName(mount.host);
    if (name.empty()) return Mount{};
    parts.push_back(name);
    mount.parts = parts;
    return mount;
}

// How many leading components of the path name the mount's, ignoring case (all or fewer).
size_t CommonDepth(const std::vector<std::string>& parts, const Mount& mount) {
    size_t n = 0;
    while (n < parts.size() && n < mount.parts.size() && NamesEqualIgnoringCase(parts[n], mount.parts[n]))
        ++n;
    return n;
}

bool InsideMount(const std::vector<std::string>& parts, const Mount& mount) {
    return !mount.parts.empty() && CommonDepth(parts, mount) == mount.parts.size();
}

// A device folder on the way to the mount, which shows the mount's next component whether or not it
// exists under the device root.
bool AboveMount(const std::vector<std::string>& parts, const Mount& mount) {
    return parts.size() < mount.parts.size() && CommonDepth(parts, mount) == parts.size();
}

int64_t ToFileTimeTicks(const struct timespec& t) {
    return (int64_t(t.tv_sec) + kSecondsFrom1601To1970) * kTicksPerSecond + t.tv_nsec / 100;
}

bool IsStorageCard(const std::vector<std::string>& parts) {
    if (parts.size() != 1) return false;
    std::lock_guard<std::mutex> guard(g_lock);
    for (const std::string& card : g_cards)
        if (NamesEqualIgnoringCase(card, parts[0])) return true;
    return false;
}

FileInfo InfoFromStat(const struct stat& st, bool card) {
    FileInfo info;
    if (S_ISLNK(st.st_mode)) {
        info.attributes = kAttrLink;
    } else if (S_ISDIR(st.st_mode)) {
        info.attributes = kAttrDirectory | (card ? kAttrTemporary : 0);
    } else {
        info.attributes = (st.st_mode & kWriteBits) ? kAttrNormal : kAttrReadOnly;
    }
    info.size = uint64_t(st.st_size);
    info.lastWrite = ToFileTimeTicks(st.st_mtim);
    return info;
}

bool Resolve(const char* devicePath, std::string* host, std::vector<std::string>* partsOut = nullptr) {
    if (devicePath == nullptr) return false;
    std::vector<std::string> parts;
    if (!SplitComponents(devicePath, &parts)) return false;
    Mount mount = ProgramMount();
    std::string path = DeviceRoot();
    size_t first = 0;
    if (InsideMount(parts, mount)) {
        path = mount.host;
        first = mount.parts.size();
    }
    bool matching = true;
    for (size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string candidate = JoinHost(path, part);
        if (matching && !Exists(candidate)) {
            std::string other = FindNameIgnoringCase(path, part);
            if (other.empty()) {
                matching = false;
            } else {
                candidate = JoinHost(path, other);
            }
        }
        path = candidate;
    }
    *host = path;
    if (partsOut) *partsOut = parts;
    return true;
}

// fopen's mode from ours: the kind letter 't' means nothing here and the commit flag is handled at
// flush time.
std::string HostMode(const char* mode) {
    std::string out;
    for (const char* p = mode; *p; ++p)
        if (*p != 't' && *p != 'c') out += *p;
    return out + "e";
}

std::string LastComponent(const std::string& pattern, std::string* folder) {
    size_t i = pattern.size();
    while (i > 0 && !IsSeparator(pattern[i - 1]))
        --i;
    *folder = pattern.substr(0, i);
    return pattern.substr(i);
}

bool MatchFrom(const std::u32string& n, size_t i, const std::u32string& p, size_t j) {
    while (j < p.size()) {
        if (p[j] == '*') {
            while (j < p.size() && p[j] == '*')
                ++j;
            if (j == p.size()) return true;
            for (size_t k = i; k <= n.size(); ++k)
                if (MatchFrom(n, k, p, j)) return true;
            return false;
        }
        if (i == n.size()) return false;
        if (p[j] != '?' && FoldCase(p[j]) != FoldCase(n[i])) return false;
        ++i;
        ++j;
    }
    return i == n.size();
}

FileInfo DirectoryInfo() {
    FileInfo info;
    info.attributes = kAttrDirectory;
    return info;
}

// The listing of a folder above the mount gets the mount's next component: the mount itself with its
// host folder's attributes in place of any entry of that name, a folder between them unless the
// device has it already.
void AddMountEntry(const Mount& mount, size_t depth, const std::string& pattern,
                   std::vector<FindEntry>* entries) {
    const std::string& name = mount.parts[depth];
    if (!MatchesPattern(name, pattern)) return;
    bool leaf = depth + 1 == mount.parts.size();
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        if (!NamesEqualIgnoringCase(it->name, name)) continue;
        if (!leaf) return;
        entries->erase(it);
        break;
    }
    FindEntry entry{name, DirectoryInfo()};
    struct stat st;
    if (leaf && stat(mount.host.c_str(), &st) == 0) entry.info = InfoFromStat(st, false);
    entries->push_back(entry);
}

} // namespace

void SetDeviceRoot(const std::string& hostFolder) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_root = hostFolder;
}

std::string DeviceRoot() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_root.empty()) g_root = StartupRoot();
    while (g_root.size() > 1 && g_root.back() == '/')
        g_root.pop_back();
    return g_root;
}

void SetStorageCards(const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_cards = names;
}

std::vector<std::string> StorageCards() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_cards;
}

void SetProgramHostFolder(const std::string& hostFolder) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_programFolder = WithoutTrailingSlashes(hostFolder);
}

std::string ProgramHostFolder() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_programFolder.empty()) return g_programFolder;
    // Never destroyed: log files are still opened while the program's statics are torn down.
    static const std::string* executable = new std::string(ExecutableFolder());
    return *executable;
}

std::string ProgramDevicePath() {
    Mount mount = ProgramMount();
    std::string path;
    for (const std::string& part : mount.parts)
        path += "\\" + part;
    return path;
}

bool ToHostPath(const char* devicePath, std::string* hostPath) {
    if (hostPath == nullptr) return false;
    return Resolve(devicePath, hostPath);
}

FILE* OpenStream(const char* devicePath, const char* mode) {
    std::string host;
    if (mode == nullptr || !Resolve(devicePath, &host)) return nullptr;
    return std::fopen(host.c_str(), HostMode(mode).c_str());
}

namespace {
std::atomic<SyncFunction> g_sync{nullptr};
}

void SetSyncFunction(SyncFunction sync) {
    g_sync.store(sync, std::memory_order_release);
}

int SyncDescriptor(int fd) {
    SyncFunction sync = g_sync.load(std::memory_order_acquire);
    return (sync ? sync(fd) : fsync(fd)) == 0 ? 0 : -1;
}

int SyncFolderOf(const std::string& hostFile) {
    const size_t cut = hostFile.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string(".")
                               : cut == 0               ? std::string("/")
                                                        : hostFile.substr(0, cut);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const bool synced = SyncDescriptor(fd) == 0;
    return close(fd) == 0 && synced ? 0 : -1;
}

int FlushStream(FILE* stream, bool commit) {
    if (stream == nullptr) return -1;
    if (std::fflush(stream) != 0) return -1;
    return commit ? SyncDescriptor(fileno(stream)) : 0;
}

bool GetFileInfo(const char* devicePath, FileInfo* info) {
    std::string host;
    std::vector<std::string> parts;
    if (!Resolve(devicePath, &host, &parts)) return false;
    // A path the program names is taken through links, as opening it would be; only listings report
    // links as themselves.
    struct stat st;
    if (stat(host.c_str(), &st) != 0 && lstat(host.c_str(), &st) != 0) {
        // A folder on the way to the mount is there as long as the mount is.
        if (!AboveMount(parts, ProgramMount())) return false;
        if (info) *info = DirectoryInfo();
        return true;
    }
    if (info) *info = InfoFromStat(st, IsStorageCard(parts));
    return true;
}

uint32_t GetAttributes(const char* devicePath) {
    FileInfo info;
    return GetFileInfo(devicePath, &info) ? info.attributes : kInvalidAttributes;
}

bool SetAttributes(const char* devicePath, uint32_t attributes) {
    std::string host;
    if (!Resolve(devicePath, &host)) return false;
    struct stat st;
    // A link's target may lie outside the device: it is never changed through the link.
    if (lstat(host.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & kAttrReadOnly) ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return chmod(host.c_str(), mode) == 0;
}

bool DeleteFile(const char* devicePath) {
    std::string host;
    if (!Resolve(devicePath, &host)) return false;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // As on the device, a read-only file stays until its attribute is cleared.
    if (S_ISREG(st.st_mode) && !(st.st_mode & kWriteBits)) return false;
    return unlink(host.c_str()) == 0;
}

bool MoveFile(const char* from, const char* to) {
    std::string a, b;
    if (!Resolve(from, &a) || !Resolve(to, &b)) return false;
    // The device's move never replaces an existing file.
    if (Exists(b)) return false;
    return rename(a.c_str(), b.c_str()) == 0;
}

bool CreateDirectory(const char* devicePath) {
    std::string host;
    if (!Resolve(devicePath, &host)) return false;
    return mkdir(host.c_str(), kNewDirectoryMode) == 0;
}

bool RemoveDirectory(const char* devicePath) {
    std::string host;
    if (!Resolve(devicePath, &host)) return false;
    return rmdir(host.c_str()) == 0;
}

bool MatchesPattern(const std::string& name, const std::string& pattern) {
    if (pattern == "*.*" || pattern == "*") return true;
    return MatchFrom(DecodeUtf8(name), 0, DecodeUtf8(pattern), 0);
}

int FindFiles(const char* devicePattern, std::vector<FindEntry>* entries) {
    if (devicePattern == nullptr || entries == nullptr) return kFindPathNotFound;
    std::string folder;
    std::string pattern = LastComponent(devicePattern, &folder);
    std::string host;
    std::vector<std::string> parts;
    if (!Resolve(folder.c_str(), &host, &parts)) return kFindPathNotFound;
    Mount mount = ProgramMount();
    bool aboveMount = AboveMount(parts, mount);
    DIR* dir = opendir(host.c_str());
    if (dir == nullptr && !aboveMount) return kFindPathNotFound;
    entries->clear();
    while (struct dirent* e = dir ? readdir(dir) : nullptr) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || !MatchesPattern(name, pattern)) continue;
        struct stat st;
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        std::vector<std::string> entryParts = parts;
        entryParts.push_back(name);
        entries->push_back({name, InfoFromStat(st, IsStorageCard(entryParts))});
    }
    if (dir) closedir(dir);
    if (aboveMount) AddMountEntry(mount, parts.size(), pattern, entries);
    return kFindOk;
}

const void* MapReadOnly(const char* devicePath, size_t* size) {
    std::string host;
    if (size == nullptr || !Resolve(devicePath, &host)) return nullptr;
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    void* view = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        view = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (view == MAP_FAILED) return nullptr;
    *size = size_t(st.st_size);
    return view;
}

void Unmap(const void* view, size_t size) {
    if (view) munmap(const_cast<void*>(view), size);
}

} // namespace platform::fs
