// The system queries the platform object answers from: memory figures (/proc/meminfo), volume sizes
// (statvfs), the OS version record (uname), the processors, and the hardware layer's device
// identifier, which here is derived from the machine's stable identifier (/etc/machine-id).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct MemoryFigures {
    uint64_t totalPhysicalKB = 0;
    uint64_t availablePhysicalKB = 0;
    uint64_t freeSwapKB = 0;
};

// Reads the figures from the text of /proc/meminfo. Kernels without "MemAvailable" count free memory,
// buffers and the page cache as available. False when "MemTotal" is missing.
bool ParseMemInfo(const char* text, size_t length, MemoryFigures* figures);
bool ReadMemoryFigures(MemoryFigures* figures);

struct VolumeSpace {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0; // what an unprivileged program may still use
};

bool QueryVolumeSpace(const char* path, VolumeSpace* space);

// The platform ids of the OS version record; this system adds one for Linux to those of the handheld's
// family.
constexpr uint32_t kPlatformWin32s = 0;
constexpr uint32_t kPlatformWindows = 1;
constexpr uint32_t kPlatformWindowsNt = 2;
constexpr uint32_t kPlatformWindowsCe = 3;
constexpr uint32_t kPlatformLinux = 4;

constexpr size_t kServicePackChars = 128;

struct OsVersion {
    uint32_t platformId = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    char servicePack[kServicePackChars] = {};
};

// The running kernel: its release "6.1.0-18-amd64" gives 6, 1 and 0.
bool GetOsVersion(OsVersion* version);

struct CpuInfo {
    uint32_t processorType = 0; // the handheld family's processor numbers
    uint32_t revision = 0;
    uint32_t processorCount = 0;
    uint32_t oemId = 0;
};

void GetCpuInfo(CpuInfo* info);

// The model name the firmware gives the machine; false when it gives none.
bool GetDeviceModel(char* buffer, size_t size);
// The kernel's name for the system ("Linux").
bool GetSystemName(char* buffer, size_t size);
// The absolute path of the running program.
bool GetProgramPath(char* buffer, size_t size);

constexpr size_t kMachineIdBytes = 16;
constexpr size_t kMaxDeviceIdPartBytes = 32;

// The hardware layer's device identifier: the platform id identifies the kind of device, the preset
// id the device itself.
struct HalDeviceId {
    uint8_t platformId[kMaxDeviceIdPartBytes] = {};
    uint32_t platformIdBytes = 0;
    uint8_t presetId[kMaxDeviceIdPartBytes] = {};
    uint32_t presetIdBytes = 0;
};

// The 16 bytes of a machine-id text (32 hexadecimal digits and an optional line feed).
bool ParseMachineId(const char* text, size_t length, uint8_t id[kMachineIdBytes]);
// The identifier from the machine-id file: preset id its 16 bytes, platform id the bytes of "Linux".
// False when the file is missing or not a machine id.
bool GetHalDeviceId(HalDeviceId* id);
// Null restores the system's file.
void SetMachineIdPath(const char* path);

} // namespace platform
