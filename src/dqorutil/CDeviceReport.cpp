#include "dqorutil/CDeviceReport.h"

#include <cinttypes>
#include <cstdio>

#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"

namespace {

constexpr char16_t kTopFrame[] =
    u",-------------------------------------------------------------------------------\r\n";
constexpr char16_t kBottomFrame[] =
    u"`-------------------------------------------------------------------------------\r\n";
constexpr char16_t kLinePrefix[] = u"| ";
constexpr char16_t kLineEnd[] = u"\r\n";
// Buffers of the platform's answers and of a formatted line, in characters or bytes; the last one
// keeps room for the terminator.
constexpr int32_t kTextChars = 256;
constexpr int32_t kTextSize = 255;
constexpr int32_t kDeviceIdBytes = 128;
constexpr int32_t kDeviceIdSize = 127;

// Formats into a line of at most kTextSize characters.
template <class... Args> void AssignFormatted(CWideString& target, const char* format, Args... args) {
    char line[kTextChars];
    std::snprintf(line, sizeof(line), format, args...);
    target.AssignNarrow(line);
}

void AppendNarrow(CWideString& target, const char* text) {
    char16_t wide[kTextChars];
    NarrowToWide(text, -1, wide, kTextChars);
    target.Append(wide);
}

} // namespace

CDevicePlatform* PlatformDeviceFacts::Platform() const {
    return m_platform ? m_platform : GetPlatform();
}

// The version is cached by the platform object after the first time it is obtained.
void PlatformDeviceFacts::GetAppVersion(CWideString& version) {
    if (CDevicePlatform* p = Platform()) p->GetAppVersionText(version);
}

bool PlatformDeviceFacts::GetPlatformType(char16_t* buffer, int32_t size) {
    CDevicePlatform* p = Platform();
    return p && p->GetPlatformType(buffer, size);
}

bool PlatformDeviceFacts::GetDeviceName(char16_t* buffer, int32_t size) {
    CDevicePlatform* p = Platform();
    return p && p->GetDeviceName(buffer, size);
}

bool PlatformDeviceFacts::GetDeviceId(char* buffer, int32_t size) {
    CDevicePlatform* p = Platform();
    return p && p->GetDeviceId(buffer, size);
}

int32_t PlatformDeviceFacts::GetCpuInfo(uint32_t* processorType, uint32_t* revision, uint32_t* processorCount,
                                        uint32_t* oemId) {
    CDevicePlatform* p = Platform();
    return p ? p->GetCpuInfo(processorType, revision, processorCount, oemId) : -1;
}

int32_t PlatformDeviceFacts::GetOsName(int32_t* osId, char* buffer, int32_t size) {
    CDevicePlatform* p = Platform();
    return p ? p->GetOsName(osId, buffer, size) : -1;
}

bool PlatformDeviceFacts::GetMemorySizes(uint64_t* storageBytes, uint64_t* ramBytes) {
    CDevicePlatform* p = Platform();
    return p && p->GetMemorySizes(storageBytes, ramBytes);
}

int32_t PlatformDeviceFacts::GetDisplayMetrics(int32_t* width, int32_t* height, int32_t* bitsPerPixel) {
    CDevicePlatform* p = Platform();
    return p ? p->GetDisplayMetrics(width, height, bitsPerPixel) : 0;
}

DeviceFacts* CDeviceReport::Facts() {
    return m_facts ? m_facts : &m_platformFacts;
}

int CDeviceReport::BuildDeviceReport(CWideString& target) {
    using Builder = int (CDeviceReport::*)(CWideString&);
    static constexpr Builder kLines[] = {&CDeviceReport::ReportAppVersion, &CDeviceReport::ReportPlatform,
                                         &CDeviceReport::ReportDeviceId,   &CDeviceReport::ReportCpu,
                                         &CDeviceReport::ReportOsName,     &CDeviceReport::ReportMemory,
                                         &CDeviceReport::ReportDisplay};
    target.Assign(kTopFrame);
    for (Builder build : kLines) {
        CWideString line;
        (this->*build)(line);
        line.Append(kLineEnd);
        target.Append(kLinePrefix);
        target.Append(line);
    }
    target.Append(kBottomFrame);
    return 0;
}

int CDeviceReport::ReportAppVersion(CWideString& target) {
    CWideString version;
    if (DeviceFacts* facts = Facts()) facts->GetAppVersion(version);
    target.Assign(u"AppVersion = ");
    target.Append(version);
    return 0;
}

int CDeviceReport::ReportPlatform(CWideString& target) {
    char16_t type[kTextChars] = {};
    char16_t name[kTextChars] = {};
    if (DeviceFacts* facts = Facts()) {
        if (!facts->GetPlatformType(type, kTextSize)) type[0] = 0;
        if (!facts->GetDeviceName(name, kTextSize)) name[0] = 0;
    }
    target.Assign(u"Platform = ");
    target.Append(type);
    target.Append(u", DeviceName = ");
    target.Append(name);
    return 0;
}

int CDeviceReport::ReportDeviceId(CWideString& target) {
    char id[kDeviceIdBytes] = {};
    DeviceFacts* facts = Facts();
    if (facts == nullptr || !facts->GetDeviceId(id, kDeviceIdSize)) id[0] = '\0';
    target.Assign(u"DeviceID = ");
    AppendNarrow(target, id);
    return 0;
}

int CDeviceReport::ReportCpu(CWideString& target) {
    uint32_t type = 0, revision = 0, count = 0, oem = 0;
    if (DeviceFacts* facts = Facts()) facts->GetCpuInfo(&type, &revision, &count, &oem);
    AssignFormatted(target, "CPUType = %d, CPURevision = %d, NumberOfCPUs = %d, CPU_OEM_ID = %d", int(type),
                    int(revision), int(count), int(oem));
    return 0;
}

int CDeviceReport::ReportOsName(CWideString& target) {
    char name[kTextChars] = {};
    int32_t osId = 0;
    if (DeviceFacts* facts = Facts()) facts->GetOsName(&osId, name, kTextSize);
    target.Assign(u"OSName = ");
    AppendNarrow(target, name);
    CWideString id;
    AssignFormatted(id, ", OSVersionID = %d", int(osId));
    target.Append(id);
    return 0;
}

// Printed whole: the hosts this runs on have more memory and storage than 32 bits can count.
int CDeviceReport::ReportMemory(CWideString& target) {
    uint64_t storage = 0, ram = 0;
    if (DeviceFacts* facts = Facts()) facts->GetMemorySizes(&storage, &ram);
    AssignFormatted(target, "RAMSize = %" PRIu64 ", FlashStorageSize = %" PRIu64, ram, storage);
    return 0;
}

int CDeviceReport::ReportDisplay(CWideString& target) {
    int32_t width = 0, height = 0, bits = 0;
    if (DeviceFacts* facts = Facts()) facts->GetDisplayMetrics(&width, &height, &bits);
    AssignFormatted(target, "Display = %d x %d x %d bpp", int(width), int(height), int(bits));
    return 0;
}
