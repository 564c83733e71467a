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

} // namespace

bool ImportThroughCache(const std::string& mapset, const std::string& extract, const std::string& target,
                        uint32_t timeoutMs, std::string* why) {
    std::string ignored;
    std::string& reason = why != nullptr ? *why : ignored;
    std::error_code error;
    const fs::path cache = fs::path(mapset).parent_path() / kCacheFolder;
    fs::create_directories(cache, error);
    if (error) {
        reason = "cannot make " + cache.string() + ": " + error.message();
        return false;
    }
    char key[32];
    std::snprintf(key, sizeof key, "%016zx",
                  std::hash<std::string>{}(Identity(extract) + "\n" + Identity(mapset)));
    const fs::path entry = cache / (fs::path(extract).stem().string() + "-" + key);
    {
        EntryLock lock(entry.string() + ".lock");
        if (!lock.Held()) {
            reason = "cannot lock " + entry.string();
            return false;
        }
        if (!fs::exists(entry / kDoneMark, error)) {
            fs::remove_all(entry, error);
            ChildProcess import;
            if (!import.Start(mapset, {"import", extract, (entry / "set").string()}) ||
                import.WaitForExit(timeoutMs) != 0) {
                reason = "import: " + import.Output();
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

} // namespace testsupport
