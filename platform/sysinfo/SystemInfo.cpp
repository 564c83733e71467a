#include "platform/sysinfo/SystemInfo.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr char kMemInfoPath[] = "/proc/meminfo";
constexpr char kMachineIdPath[] = "/etc/machine-id";
constexpr size_t kMemInfoMaxBytes = 16384;
constexpr size_t kMachineIdMaxBytes = 64;
constexpr size_t kMachineIdDigits = 2 * kMachineIdBytes;
constexpr char kLinuxPlatformName[] = "Linux";
constexpr char kOwnExecutable[] = "/proc/self/exe";
constexpr const char* kModelFiles[] = {"/sys/devices/virtual/dmi/id/product_name", "/proc/device-tree/model"};

// The handheld family's processor numbers for the machines Linux reports.
struct ProcessorKind {
    const char* machine;
    uint32_t type;
};
constexpr ProcessorKind kProcessorKinds[] = {
    {"x86_64", 8664},  {"i686", 586},    {"i586", 586},    {"i386", 386},
    {"aarch64", 2577}, {"armv7l", 2577}, {"armv6l", 2577},
};

std::atomic<const char*> g_machineIdPath{nullptr};

// Reads up to size - 1 bytes of a file and terminates them; the byte count or -1.
ssize_t ReadSmallFile(const char* path, char* buffer, size_t size) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t total = 0;
    while (total + 1 < size) {
        ssize_t n = ::read(fd, buffer + total, size - 1 - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += size_t(n);
    }
    ::close(fd);
    buffer[total] = 0;
    return ssize_t(total);
}

// The number of the line "<name>: <number> kB", if the text has one.
bool FindField(const char* text, size_t length, const char* name, uint64_t* value) {
    size_t nameBytes = std::strlen(name);
    for (size_t line = 0; line < length;) {
        size_t end = line;
        while (end < length && text[end] != '\n')
            ++end;
        if (end - line > nameBytes && std::memcmp(text + line, name, nameBytes) == 0 &&
            text[line + nameBytes] == ':') {
            uint64_t v = 0;
            bool digits = false;
            for (size_t i = line + nameBytes + 1; i < end; ++i) {
                char c = text[i];
                if (c == ' ' || c == '\t') {
                    if (digits) break;
                    continue;
                }
                if (c < '0' || c > '9') break;
                v = v * 10 + uint64_t(c - '0');
                digits = true;
            }
            if (digits) {
                *value = v;
                return true;
            }
        }
        line = end + 1;
    }
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

uint32_t ReleasePart(const char*& p) {
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10 + uint32_t(*p++ - '0');
    if (*p == '.') ++p;
    return v;
}

} // namespace

bool ParseMemInfo(const char* text, size_t length, MemoryFigures* figures) {
    if (text == nullptr || figures == nullptr) return false;
    uint64_t total = 0;
    if (!FindField(text, length, "MemTotal", &total)) return false;
    uint64_t available = 0;
    if (!FindField(text, length, "MemAvailable", &available)) {
        uint64_t free = 0, buffers = 0, cached = 0;
        FindField(text, length, "MemFree", &free);
        FindField(text, length, "Buffers", &buffers);
        FindField(text, length, "Cached", &cached);
        available = free + buffers + cached;
    }
    uint64_t swapFree = 0;
    FindField(text, length, "SwapFree", &swapFree);
    figures->totalPhysicalKB = total;
    figures->availablePhysicalKB = available;
    figures->freeSwapKB = swapFree;
    return true;
}

bool ReadMemoryFigures(MemoryFigures* figures) {
    char text[kMemInfoMaxBytes];
    ssize_t n = ReadSmallFile(kMemInfoPath, text, sizeof text);
    return n > 0 && ParseMemInfo(text, size_t(n), figures);
}

bool QueryVolumeSpace(const char* path, VolumeSpace* space) {
    struct statvfs info;
    if (path == nullptr || space == nullptr || ::statvfs(path, &info) != 0) return false;
    space->totalBytes = uint64_t(info.f_blocks) * info.f_frsize;
    space->freeBytes = uint64_t(info.f_bavail) * info.f_frsize;
    return true;
}

bool GetOsVersion(OsVersion* version) {
    struct utsname name;
    if (version == nullptr || ::uname(&name) != 0) return false;
    *version = OsVersion{};
    version->platformId = kPlatformLinux;
    const char* p = name.release;
    version->major = ReleasePart(p);
    version->minor = ReleasePart(p);
    version->build = ReleasePart(p);
    std::snprintf(version->servicePack, sizeof version->servicePack, "%s", name.version);
    return true;
}

void GetCpuInfo(CpuInfo* info) {
    if (info == nullptr) return;
    *info = CpuInfo{};
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    info->processorCount = online > 0 ? uint32_t(online) : 1;
    struct utsname name;
    if (::uname(&name) != 0) return;
    for (const ProcessorKind& kind : kProcessorKinds)
        if (std::strcmp(name.machine, kind.machine) == 0) info->processorType = kind.type;
}

bool GetDeviceModel(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return false;
    for (const char* file : kModelFiles) {
        ssize_t n = ReadSmallFile(file, buffer, size);
        while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\0' || buffer[n - 1] == ' '))
            buffer[--n] = 0;
        if (n > 0) return true;
    }
    buffer[0] = 0;
    return false;
}

bool GetSystemName(char* buffer, size_t size) {
    struct utsname name;
    if (buffer == nullptr || size == 0 || ::uname(&name) != 0) return false;
    int n = std::snprintf(buffer, size, "%s", name.sysname);
    return n > 0;
}

bool GetProgramPath(char* buffer, size_t size) {
    if (buffer == nullptr || size < 2) return false;
    ssize_t n = ::readlink(kOwnExecutable, buffer, size - 1);
    if (n <= 0 || size_t(n) >= size - 1) return false;
    buffer[n] = 0;
    return true;
}

bool ParseMachineId(const char* text, size_t length, uint8_t id[kMachineIdBytes]) {
    if (text == nullptr) return false;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    if (length != kMachineIdDigits) return false;
    uint8_t parsed[kMachineIdBytes];
    bool anyNonZero = false;
    for (size_t i = 0; i < kMachineIdBytes; ++i) {
        int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        parsed[i] = uint8_t(high << 4 | low);
        anyNonZero |= parsed[i] != 0;
    }
    // An all-zero identifier is what an unconfigured image carries; it tells no machine apart.
    if (!anyNonZero) return false;
    std::memcpy(id, parsed, kMachineIdBytes);
    return true;
}

bool GetHalDeviceId(HalDeviceId* id) {
    if (id == nullptr) return false;
    const char* path = g_machineIdPath.load(std::memory_order_acquire);
    char text[kMachineIdMaxBytes];
    ssize_t n = ReadSmallFile(path ? path : kMachineIdPath, text, sizeof text);
    uint8_t machine[kMachineIdBytes];
    if (n <= 0 || !ParseMachineId(text, size_t(n), machine)) return false;
    *id = HalDeviceId{};
    id->platformIdBytes = uint32_t(std::strlen(kLinuxPlatformName));
    std::memcpy(id->platformId, kLinuxPlatformName, id->platformIdBytes);
    id->presetIdBytes = kMachineIdBytes;
    std::memcpy(id->presetId, machine, kMachineIdBytes);
    return true;
}

void SetMachineIdPath(const char* path) {
    g_machineIdPath.store(path, std::memory_order_release);
}

} // namespace platform
