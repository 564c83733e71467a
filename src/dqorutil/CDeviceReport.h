// The framed block of text that opens every log file: program version, platform, device, processor,
// operating system, memory and display, so that a log can be read without knowing where it was made.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

// What the report asks of the device. The platform object answers it; tests give their own.
class DeviceFacts {
public:
    virtual ~DeviceFacts() = default;
    virtual void GetAppVersion(CWideString& version) = 0;
    virtual bool GetPlatformType(char16_t* buffer, int32_t size) = 0;
    virtual bool GetDeviceName(char16_t* buffer, int32_t size) = 0;
    virtual bool GetDeviceId(char* buffer, int32_t size) = 0;
    virtual int32_t GetCpuInfo(uint32_t* processorType, uint32_t* revision, uint32_t* processorCount,
                               uint32_t* oemId) = 0;
    virtual int32_t GetOsName(int32_t* osId, char* buffer, int32_t size) = 0;
    virtual bool GetMemorySizes(uint64_t* storageBytes, uint64_t* ramBytes) = 0;
    virtual int32_t GetDisplayMetrics(int32_t* width, int32_t* height, int32_t* bitsPerPixel) = 0;
};

class CDevicePlatform;

// The facts as the platform object answers them. Without a platform of its own it asks the utility
// module's (GetPlatform) at each query; without any platform every query fails.
class PlatformDeviceFacts final : public DeviceFacts {
public:
    explicit PlatformDeviceFacts(CDevicePlatform* platform = nullptr) : m_platform(platform) {}

    void GetAppVersion(CWideString& version) override;
    bool GetPlatformType(char16_t* buffer, int32_t size) override;
    bool GetDeviceName(char16_t* buffer, int32_t size) override;
    bool GetDeviceId(char* buffer, int32_t size) override;
    int32_t GetCpuInfo(uint32_t* processorType, uint32_t* revision, uint32_t* processorCount,
                       uint32_t* oemId) override;
    int32_t GetOsName(int32_t* osId, char* buffer, int32_t size) override;
    bool GetMemorySizes(uint64_t* storageBytes, uint64_t* ramBytes) override;
    int32_t GetDisplayMetrics(int32_t* width, int32_t* height, int32_t* bitsPerPixel) override;

private:
    CDevicePlatform* Platform() const;

    CDevicePlatform* const m_platform;
};

class CDeviceReport {
public:
    // Without facts of its own the report asks the utility module's platform object; without one
    // either, every value is left empty or 0 and every line is still written.
    explicit CDeviceReport(DeviceFacts* facts = nullptr) : m_facts(facts) {}

    // Replaces target's text with the whole report, every line ending in "\r\n". 0.
    int BuildDeviceReport(CWideString& target);

    // Each replaces target's text with its line, without line end. 0.
    int ReportAppVersion(CWideString& target);
    int ReportPlatform(CWideString& target);
    int ReportDeviceId(CWideString& target);
    int ReportCpu(CWideString& target);
    int ReportOsName(CWideString& target);
    int ReportMemory(CWideString& target);
    int ReportDisplay(CWideString& target);

private:
    DeviceFacts* Facts();

    DeviceFacts* m_facts;
    PlatformDeviceFacts m_platformFacts;
};
