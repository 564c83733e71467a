#include "testsupport/SharedImport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

#include "testsupport/ChildProcess.h"

namespace fs = std::filesystem;

namespace testsupport {
namespace {

constexpr const char* kCacheFolder = "test-imports";
// Written last into a finished entry: a folder without it is an import that died half way.
constexpr const char* kDoneMark = ".imported";

// Path, size and modification time of the file, for the entry's name.
std::string Identity(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    const auto stamp = fs::last_write_time(path, error).time_since_epoch().count();
    return fs::absolute(path, error).string() + "|" + std::to_string(size) + "|" + std::to_string(stamp);
}

// Holds an exclusive lock on a file while it lives.
class EntryLock {
public:
    explicit EntryLock(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
    }
    ~EntryLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The entry of the cache folder named stem-<hash of identity>, made by make under its lock when no
// finished entry is there, copied into target.
bool Cached(const fs::path& cache, const std::string& stem, const std::string& identity, const MakeEntry& make,
            const std::string& target, std::string& reason) {
    std::error_code error;
    fs::create_directories(cache, error);
    if (error) {
        reason = "cannot make " + cache.string() + ": " + error.message();
        return false;
    }
    char key[32];
    std::snprintf(key, sizeof key, "%016zx", std::hash<std::string>{}(identity));
    const fs::path entry = cache / (stem + "-" + key);
    {
        EntryLock lock(entry.string() + ".lock");
        if (!lock.Held()) {
            reason = "cannot lock " + entry.string();
            return false;
        }
        if (!fs::exists(entry / kDoneMark, error)) {
            fs::remove_all(entry, error);
            fs::create_directories(entry, error);
            if (error || !make((entry / "set").string(), &reason)) {
                if (error) reason = "cannot make " + entry.string() + ": " + error.message();
                fs::remove_all(entry, error);
                return false;
            }
            std::FILE* mark = std::fopen((entry / kDoneMark).c_str(), "w");
            if (mark == nullptr) {
                reason = "cannot finish " + entry.string();
                return false;
            }
            std::fclose(mark);
        }
    }
    fs::copy(entry / "set", target, fs::copy_options::recursive, error);
    if (error) {
        reason = "copy to " + target + ": " + error.message();
        return false;
    }
    return true;
}

} // namespace

bool ImportThroughCache(const std::string& mapset, const std::string& extract, const std::string& target,
                        uint32_t timeoutMs, std::string* why) {
    std::string ignored;
    std::string& reason = why != nullptr ? *why : ignored;
    const MakeEntry import = [&](const std::string& folder, std::string* failure) {
        ChildProcess command;
        if (command.Start(mapset, {"import", extract, folder}) && command.WaitForExit(timeoutMs) == 0) return true;
        *failure = "import: " + command.Output();
        return false;
    };
    return Cached(fs::path(mapset).parent_path() / kCacheFolder, fs::path(extract).stem().string(),
                  Identity(extract) + "\n" + Identity(mapset), import, target, reason);
}

bool ShareThroughCache(const std::string& extract, const std::string& tag, const MakeEntry& make,
                       const std::string& target, std::string* why) {
    std::string ignored;
    std::string& reason = why != nullptr ? *why : ignored;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        reason = "cannot find the test executable: " + error.message();
        return false;
    }
    return Cached(self.parent_path() / kCacheFolder, fs::path(extract).stem().string() + "-" + self.filename().string(),
                  Identity(extract) + "\n" + Identity(self.string()) + "\n" + tag, make, target, reason);
}

} // namespace testsupport
