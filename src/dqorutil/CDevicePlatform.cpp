#include "dqorutil/CDevicePlatform.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/LibraryRegistry.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/SharedObjects.h"
#include "platform/locale/NumberFormat.h"
#include "platform/memory/FileViews.h"
#include "platform/shell/OpenDocument.h"

namespace {

constexpr char kDeviceLibrary[] = "coredll";
constexpr char kUniqueIdEntry[] = "GetDeviceUniqueID";
constexpr char kRootFolder[] = "\\";
constexpr char kAddressMark[] = "://";
constexpr double kBytesPerKB = 1024.0;
constexpr uint64_t kKB = 1024;
constexpr int32_t kDigitsItemChars = 63;
constexpr int32_t kSeparatorItemChars = 31;
constexpr int32_t kGroupDigits = 3;
constexpr int32_t kNameBytes = 256;
constexpr int32_t kHexBytesPerByte = 3; // two digits and the terminator

std::atomic<CDevicePlatform::DisplayMetricsSource> g_displayMetrics{nullptr};

// Appends pieces to a text buffer, always keeping the text and its terminator within the size.
class TextAppender {
public:
    TextAppender(char* buffer, int32_t size) : m_buffer(buffer), m_size(size) {
        if (m_size > 0) m_buffer[0] = 0;
    }
    void Append(const char* piece) {
        while (*piece && m_length + 1 < m_size)
            m_buffer[m_length++] = *piece++;
        if (m_size > 0) m_buffer[m_length] = 0;
    }
    void AppendHex(const uint8_t* bytes, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            char hex[kHexBytesPerByte];
            std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
            Append(hex);
        }
    }

private:
    char* m_buffer;
    int32_t m_size;
    int32_t m_length = 0;
};

void ClearText(char16_t* buffer, int32_t size) {
    if (buffer && size > 0) buffer[0] = 0;
}

bool NarrowIntoWide(bool found, const char* text, char16_t* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return false;
    buffer[0] = 0;
    if (!found || text[0] == 0) return false;
    return NarrowToWide(text, -1, buffer, size) == 1;
}

// Folders and files are device paths, resolved under the device root; an empty folder is the root.
bool HostPath(const char* devicePath, std::string* host) {
    return platform::fs::ToHostPath(devicePath && *devicePath ? devicePath : kRootFolder, host);
}

int32_t LocaleNumber(uint32_t item) {
    char16_t text[kDigitsItemChars + 1];
    if (platform::GetLocaleInfo(platform::kLocaleUserDefault, item, text, kDigitsItemChars) == 0) return 0;
    int32_t value = 0;
    for (const char16_t* p = text; *p >= u'0' && *p <= u'9'; ++p)
        value = value * 10 + (*p - u'0');
    return value;
}

// A value whose floating-point reading equals its integer reading gets no decimals.
bool IsWholeValue(const char16_t* value) {
    char narrow[CDevicePlatform::kFormatChars];
    WideToNarrow(value, -1, narrow, sizeof narrow);
    return std::strtod(narrow, nullptr) == double(std::strtoll(narrow, nullptr, 10));
}

bool IsProgramFile(const char* path) {
    char program[PATH_MAX];
    char resolved[PATH_MAX];
    if (!platform::GetProgramPath(program, sizeof program)) return false;
    if (std::strcmp(path, program) == 0) return true;
    return realpath(path, resolved) != nullptr && std::strcmp(resolved, program) == 0;
}

} // namespace

int32_t CDevicePlatform::OsNameFromVersion(const platform::OsVersion& v, bool tabletPc, int32_t* osId,
                                           char* buffer, int32_t size) {
    char name[kOsNameChars] = "";
    constexpr size_t n = kOsNameChars - 1;
    int32_t id = 0;
    int32_t result = 0;
    const char* sp = v.servicePack;
    int major = int(v.major), minor = int(v.minor), build = int(v.build);
    switch (v.platformId) {
    case platform::kPlatformWin32s:
        std::snprintf(name, n, "Windows %d.%d", major, minor);
        break;
    case platform::kPlatformWindows:
        if (minor == 0)
            std::snprintf(name, n, "Windows 95"), id = 11;
        else if (minor == 10)
            std::snprintf(name, n, "Windows 98"), id = 12;
        else if (minor == 90)
            std::snprintf(name, n, "Windows Me"), id = 13;
        break;
    case platform::kPlatformWindowsNt:
        if (major == 6 && minor == 0)
            std::snprintf(name, n, "Windows Vista %d.%d with %s", major, minor, sp), id = 17;
        else if (major == 6 && minor == 1)
            std::snprintf(name, n, "Windows 7 %d.%d with %s", major, minor, sp), id = 18;
        else if (major == 5 && minor == 0)
            std::snprintf(name, n, "Windows 2000 With %s", sp), id = 15;
        else if (major == 5 && minor == 1 && tabletPc)
            std::snprintf(name, n, "Windows XP TabletPC %s", sp), id = 20;
        else if (major == 5 && minor == 1)
            std::snprintf(name, n, "Windows XP %s", sp), id = 16;
        else if (major <= 4)
            std::snprintf(name, n, "Windows NT %d.%d with %s", major, minor, sp), id = 14;
        else
            std::snprintf(name, n, "Windows %d.%d", major, minor), id = 10;
        break;
    case platform::kPlatformWindowsCe:
        std::snprintf(name, n, "Windows CE %d.%d.%d", major, minor, build), id = 1;
        break;
    case platform::kPlatformLinux:
        std::snprintf(name, n, "Linux %d.%d.%d", major, minor, build), id = kOsIdLinux;
        break;
    default:
        result = -1;
        break;
    }
    if (osId) *osId = id;
    if (buffer && size > 0) std::snprintf(buffer, size_t(size), "%s", name);
    return result;
}

int32_t CDevicePlatform::GetOsName(int32_t* osId, char* buffer, int32_t size) {
    platform::OsVersion version;
    if (!platform::GetOsVersion(&version)) version.platformId = UINT32_MAX;
    return OsNameFromVersion(version, false, osId, buffer, size);
}

bool CDevicePlatform::GetDeviceName(char16_t* buffer, int32_t size) {
    char model[kNameBytes];
    return NarrowIntoWide(platform::GetDeviceModel(model, sizeof model), model, buffer, size);
}

bool CDevicePlatform::GetPlatformType(char16_t* buffer, int32_t size) {
    char name[kNameBytes];
    return NarrowIntoWide(platform::GetSystemName(name, sizeof name), name, buffer, size);
}

// Virtual memory still available is what the system can back: the available physical memory and
// the free swap.
void CDevicePlatform::GetMemoryStatus(double* physicalKB, double* virtualKB, double* storageKB,
                                      const CWideString& folder) {
    platform::MemoryFigures memory;
    if (platform::ReadMemoryFigures(&memory)) {
        if (physicalKB) *physicalKB = double(memory.availablePhysicalKB);
        if (virtualKB) *virtualKB = double(memory.availablePhysicalKB + memory.freeSwapKB);
    }
    std::string path;
    platform::VolumeSpace space;
    if (storageKB && HostPath(folder.GetNarrowText(), &path) &&
        platform::QueryVolumeSpace(path.c_str(), &space))
        *storageKB = double(space.freeBytes) / kBytesPerKB;
}

void CDevicePlatform::FormatNumberA(const char* value, char* buffer, int32_t size, int32_t digits,
                                    const char* separator) {
    if (buffer == nullptr || size <= 0) return;
    buffer[0] = 0;
    char16_t wideValue[kFormatChars];
    char16_t wideSeparator[kMaxSeparatorChars + 1];
    NarrowToWide(value ? value : "", -1, wideValue, kFormatChars);
    if (separator) NarrowToWide(separator, -1, wideSeparator, kMaxSeparatorChars + 1);
    char16_t formatted[kFormatChars];
    FormatNumber(wideValue, formatted, kFormatChars - 1, digits, separator ? wideSeparator : nullptr);
    WideToNarrow(formatted, -1, buffer, size);
}

// A result that does not fit the caller's buffer leaves it empty rather than showing a cut number.
void CDevicePlatform::FormatNumber(const char16_t* value, char16_t* buffer, int32_t size, int32_t digits,
                                   const char16_t* separator) {
    ClearText(buffer, size);
    if (value == nullptr || buffer == nullptr || size <= 0) return;
    if (digits < 0) digits = IsWholeValue(value) ? 0 : LocaleNumber(platform::kLocaleDigits);

    char16_t decimal[kSeparatorItemChars + 1];
    char16_t thousand[kSeparatorItemChars + 1];
    if (separator) {
        int32_t n = 0;
        for (; n < kSeparatorItemChars && separator[n]; ++n)
            decimal[n] = separator[n];
        decimal[n] = 0;
    } else if (!platform::GetLocaleInfo(platform::kLocaleUserDefault, platform::kLocaleDecimalSeparator,
                                        decimal, kSeparatorItemChars)) {
        decimal[0] = 0;
    }
    if (!platform::GetLocaleInfo(platform::kLocaleUserDefault, platform::kLocaleThousandSeparator, thousand,
                                 kSeparatorItemChars))
        thousand[0] = 0;

    platform::NumberFormatSettings settings;
    settings.digits = digits;
    settings.leadingZero = LocaleNumber(platform::kLocaleLeadingZero);
    settings.grouping = kGroupDigits;
    settings.decimal = decimal;
    settings.thousand = thousand;
    settings.negativeOrder = LocaleNumber(platform::kLocaleNegativeOrder);

    char16_t formatted[kFormatChars];
    int32_t written = platform::FormatNumberText(value, settings, formatted, kFormatChars - 1);
    if (written <= 0 || written > size) return;
    std::memcpy(buffer, formatted, size_t(written) * sizeof(char16_t));
}

int32_t CDevicePlatform::GetCpuInfo(uint32_t* processorType, uint32_t* revision, uint32_t* processorCount,
                                    uint32_t* oemId) {
    platform::CpuInfo info;
    platform::GetCpuInfo(&info);
    if (processorType) *processorType = info.processorType;
    if (revision) *revision = info.revision;
    if (processorCount) *processorCount = info.processorCount;
    if (oemId) *oemId = info.oemId;
    return 0;
}

bool CDevicePlatform::OpenDocument(const CWideString& target) {
    const char* text = target.GetNarrowText();
    if (text == nullptr || *text == 0) return false;
    if (std::strstr(text, kAddressMark)) return platform::OpenDocument(text);
    std::string path;
    return HostPath(text, &path) && platform::OpenDocument(path.c_str());
}

int32_t CDevicePlatform::GetLocaleInfo(uint32_t locale, uint32_t item, char16_t* buffer, int32_t size) {
    return platform::GetLocaleInfo(locale, item, buffer, size);
}

bool CDevicePlatform::GetFileVersionText(const char16_t* path, char16_t* buffer, int32_t size) {
    ClearText(buffer, size);
    if (path == nullptr || buffer == nullptr || size <= 0) return false;
    char narrow[PATH_MAX];
    if (!WideToNarrow(path, -1, narrow, sizeof narrow) || !IsProgramFile(narrow)) return false;
    char text[kVersionTextChars];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", TROVELA_VERSION_MAJOR, TROVELA_VERSION_MINOR,
                  TROVELA_VERSION_PATCH, TROVELA_VERSION_TWEAK);
    return NarrowToWide(text, -1, buffer, size) == 1;
}

const void* CDevicePlatform::MapFileReadOnly(const char* path, int32_t flagA, int32_t flagB) {
    if (flagA == 1 && flagB == 1) return nullptr;
    std::string host;
    if (path == nullptr || !platform::fs::ToHostPath(path, &host)) return nullptr;
    return platform::MapFileReadOnly(host.c_str());
}

int32_t CDevicePlatform::UnmapView(const void* view) {
    if (view == nullptr) return 0;
    return platform::UnmapFileView(view) ? 1 : 0;
}

void* CDevicePlatform::CreateSharedMemory(const char* name, uint32_t size) {
    return platform::SharedMemory::Open(name, size);
}

void* CDevicePlatform::MapSharedMemory(void* mapping, uint32_t size) {
    auto* region = static_cast<platform::SharedMemory*>(mapping);
    if (region == nullptr || size > region->Size()) return nullptr;
    return region->View();
}

uint32_t CDevicePlatform::GetProcessId() {
    return uint32_t(::getpid());
}

int32_t CDevicePlatform::GetDisplayMetrics(int32_t* width, int32_t* height, int32_t* bitsPerPixel) {
    int32_t w = 0, h = 0, bpp = 0;
    DisplayMetricsSource source = g_displayMetrics.load(std::memory_order_acquire);
    if (source == nullptr || !source(&w, &h, &bpp)) w = h = bpp = 0;
    if (width) *width = w;
    if (height) *height = h;
    if (bitsPerPixel) *bitsPerPixel = bpp;
    return 0;
}

// Both figures are whole 64-bit byte counts: volumes and memories beyond 4 GiB are common here.
bool CDevicePlatform::GetMemorySizes(uint64_t* storageBytes, uint64_t* ramBytes) {
    platform::MemoryFigures memory;
    if (ramBytes && platform::ReadMemoryFigures(&memory)) *ramBytes = memory.totalPhysicalKB * kKB;
    platform::VolumeSpace space;
    std::string root;
    if (!HostPath(kRootFolder, &root) || !platform::QueryVolumeSpace(root.c_str(), &space)) return false;
    if (storageBytes) *storageBytes = space.totalBytes;
    return true;
}

bool CDevicePlatform::UniqueIdFromDevice(char* buffer, int32_t size) {
    void* entry = LoadModuleOrReport(kDeviceLibrary, kUniqueIdEntry, 0, nullptr);
    if (entry == nullptr) return false;
    auto call = reinterpret_cast<DeviceUniqueIdCall>(entry);
    uint8_t id[kUniqueIdBytes] = {};
    uint32_t idBytes = kUniqueIdBytes;
    int32_t result = call(reinterpret_cast<const uint8_t*>(kApplicationId), kApplicationIdBytes,
                          kUniqueIdVersion, id, &idBytes);
    if (result != 0 || id[0] == 0) return false;
    TextAppender text(buffer, size);
    text.AppendHex(id, kUniqueIdBytes);
    return true;
}

bool CDevicePlatform::IdFromHardwareLayer(char* buffer, int32_t size) {
    platform::HalDeviceId id;
    if (!platform::GetHalDeviceId(&id) || id.presetIdBytes == 0) return false;
    TextAppender text(buffer, size);
    text.AppendHex(id.platformId, id.platformIdBytes);
    text.Append("-");
    text.AppendHex(id.presetId, id.presetIdBytes);
    return true;
}

bool CDevicePlatform::ComputeDeviceId(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return false;
    buffer[0] = 0;
    if (UniqueIdFromDevice(buffer, size) || IdFromHardwareLayer(buffer, size)) return true;
    buffer[0] = 0;
    return false;
}

bool CDevicePlatform::QueryDeviceId(char* buffer, int32_t size) {
    return ComputeDeviceId(buffer, size);
}

void CDevicePlatform::GetAppVersion(CWideString& version) {
    version.Assign(u"");
    char program[PATH_MAX];
    if (!platform::GetProgramPath(program, sizeof program)) return;
    char16_t path[kProgramPathChars];
    NarrowToWide(program, -1, path, kProgramPathChars);
    char16_t text[kVersionTextChars];
    if (GetFileVersionText(path, text, kVersionTextChars)) version.Assign(text);
}

// A failed attempt keeps an empty text, so that the next call tries again.
bool CDevicePlatform::GetDeviceId(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return false;
    CLockGuard hold(m_lock);
    if (!m_deviceId.IsEmpty()) {
        WideToNarrow(m_deviceId.GetBuffer(), -1, buffer, size);
        return true;
    }
    bool found = QueryDeviceId(buffer, size);
    m_deviceId.AssignNarrow(buffer);
    return found;
}

void CDevicePlatform::GetAppVersionText(CWideString& version) {
    CLockGuard hold(m_lock);
    if (!m_appVersion.IsEmpty()) {
        version = m_appVersion;
        return;
    }
    GetAppVersion(version);
    m_appVersion = version;
}

void CDevicePlatform::SetDisplayMetricsSource(DisplayMetricsSource source) {
    g_displayMetrics.store(source, std::memory_order_release);
}
