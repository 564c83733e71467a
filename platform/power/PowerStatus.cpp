// The power status from the kernel's supply entries: one folder per supply, with its "type" ("Mains",
// "USB", "Battery", ...) and, by kind, "online" or "capacity".
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/power/Power.h"

namespace platform::power {

namespace {

// More than any supply file holds; a longer one is no number we know.
constexpr size_t kSupplyFileBytes = 64;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The file's first bytes; -1 when it cannot be read.
ssize_t ReadSmallFile(const std::string& path, char* buffer, size_t cap) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t got = 0;
    while (got < cap) {
        const ssize_t n = read(fd, buffer + got, cap - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    return ssize_t(got);
}

uint8_t ReadValue(const std::string& path, uint8_t max) {
    char buffer[kSupplyFileBytes];
    const ssize_t n = ReadSmallFile(path, buffer, sizeof buffer);
    return n < 0 ? kStatusUnknown : ParseSupplyValue(buffer, size_t(n), max);
}

bool ReadType(const std::string& path, std::string* type) {
    char buffer[kSupplyFileBytes];
    const ssize_t n = ReadSmallFile(path, buffer, sizeof buffer);
    if (n < 0) return false;
    size_t end = size_t(n);
    while (end > 0 && IsBlank(buffer[end - 1]))
        --end;
    type->assign(buffer, end);
    return true;
}

} // namespace

uint8_t ParseSupplyValue(const char* text, size_t size, uint8_t max) {
    size_t at = 0;
    while (at < size && IsBlank(text[at]))
        ++at;
    uint32_t value = 0;
    size_t digits = 0;
    while (at < size && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + uint32_t(text[at] - '0');
        if (value > max) return kStatusUnknown;
        ++at;
        ++digits;
    }
    while (at < size && IsBlank(text[at]))
        ++at;
    if (digits == 0 || at != size) return kStatusUnknown;
    return uint8_t(value);
}

bool GetPowerStatus(PowerStatus* status, const char* dir) {
    if (status == nullptr) return false;
    *status = PowerStatus{};
    if (dir == nullptr || dir[0] == '\0') {
        const char* set = std::getenv(kSupplyDirVariable);
        dir = set != nullptr && set[0] != '\0' ? set : kDefaultSupplyDir;
    }
    DIR* folder = opendir(dir);
    if (folder == nullptr) return false;
    bool lineSeen = false, lineOnline = false;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const std::string base = std::string(dir) + "/" + entry->d_name + "/";
        std::string type;
        const bool typed = ReadType(base + "type", &type);
        const bool battery = typed ? type == "Battery" : access((base + "capacity").c_str(), F_OK) == 0;
        if (battery) {
            if (status->batteryPercent == kStatusUnknown)
                status->batteryPercent = ReadValue(base + "capacity", kMaxBatteryPercent);
            continue;
        }
        const uint8_t online = ReadValue(base + "online", 1);
        if (online == kStatusUnknown) continue;
        lineSeen = true;
        if (online == 1) lineOnline = true;
    }
    closedir(folder);
    if (lineSeen) status->acLine = lineOnline ? 1 : 0;
    return status->acLine != kStatusUnknown || status->batteryPercent != kStatusUnknown;
}

} // namespace platform::power
