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
// What the map-set command printed while it imported, beside the set.
constexpr const char* kOutputFile = "output";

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

std::string EntryName(const std::string& stem, const std::string& identity) {
    char key[32];
    std::snprintf(key, sizeof key, "%016zx", std::hash<std::string>{}(identity));
    return stem + "-" + key;
}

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
    const fs::path entry = cache / EntryName(stem, identity);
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
                        uint32_t timeoutMs, std::string* why, std::string* output) {
    std::string ignored;
    std::string& reason = why != nullptr ? *why : ignored;
    const MakeEntry import = [&](const std::string& folder, std::string* failure) {
        ChildProcess command;
        if (!command.Start(mapset, {"import", extract, folder}) || command.WaitForExit(timeoutMs) != 0) {
            *failure = "import: " + command.Output();
            return false;
        }
        std::FILE* kept = std::fopen((fs::path(folder).parent_path() / kOutputFile).c_str(), "w");
        const std::string text = command.Output();
        const bool written = kept != nullptr && std::fwrite(text.data(), 1, text.size(), kept) == text.size();
        if (kept != nullptr) std::fclose(kept);
        if (!written) *failure = "cannot keep the import's output beside " + folder;
        return written;
    };
    const fs::path cache = fs::path(mapset).parent_path() / kCacheFolder;
    const std::string stem = fs::path(extract).stem().string();
    // "output kept": entries made before the output was kept beside the set lack it.
    const std::string identity = Identity(extract) + "\n" + Identity(mapset) + "\noutput kept";
    if (!Cached(cache, stem, identity, import, target, reason)) return false;
    if (output == nullptr) return true;
    std::FILE* kept = std::fopen((cache / EntryName(stem, identity) / kOutputFile).c_str(), "r");
    if (kept == nullptr) {
        reason = "the import's output is not kept in " + cache.string();
        return false;
    }
    output->clear();
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, kept)) > 0;)
        output->append(block, n);
    std::fclose(kept);
    return true;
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
