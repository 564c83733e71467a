// The device and operating-system queries the rest of the program needs, behind one object: OS,
// device and platform names, processors, memory and storage, display metrics, a stable device
// identifier, the program's version, locale number formatting, opening documents, file views and
// shared memory. The utility module owns the one instance (GetPlatform). Failures show in the result;
// text buffers are then left empty (GetImei leaves its buffer as it was).
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "platform/sysinfo/SystemInfo.h"

class CDevicePlatform {
public:
    static constexpr int32_t kOsNameChars = 1024;
    static constexpr int32_t kFormatChars = 256;
    static constexpr int32_t kMaxSeparatorChars = 31;
    static constexpr int32_t kVersionTextChars = 100;
    static constexpr int32_t kProgramPathChars = 256;
    // The identifier the device call derives the program's device identifier from. It must never
    // change: the identifier is the device's identity towards the live services.
    static constexpr char kApplicationId[] = "TrovelaNavDevId";
    static constexpr uint32_t kApplicationIdBytes = 15;
    static constexpr uint32_t kUniqueIdVersion = 1;
    static constexpr uint32_t kUniqueIdBytes = 20;

    // OS ids GetOsName answers; Linux is this system's own.
    static constexpr int32_t kOsIdLinux = 21;

    // The signature of the device call that answers the unique identifier; 0 on success.
    using DeviceUniqueIdCall = int32_t (*)(const uint8_t* appData, uint32_t appBytes, uint32_t version,
                                           uint8_t* out, uint32_t* outBytes);
    // The display's metrics, from the display layer once there is one; false when there is no display.
    using DisplayMetricsSource = bool (*)(int32_t* width, int32_t* height, int32_t* bitsPerPixel);

    CDevicePlatform() = default;
    virtual ~CDevicePlatform() = default;
    CDevicePlatform(const CDevicePlatform&) = delete;
    CDevicePlatform& operator=(const CDevicePlatform&) = delete;

    // 0, or -1 for a platform the OS table does not know; the name goes to buffer when one is given.
    virtual int32_t GetOsName(int32_t* osId, char* buffer, int32_t size);
    virtual bool GetDeviceName(char16_t* buffer, int32_t size);
    virtual bool GetPlatformType(char16_t* buffer, int32_t size);
    // Available physical and virtual memory and the free storage of the folder's volume (the device
    // root for an empty folder), in KB. A figure whose query fails is left as it was. Paths here are
    // device paths, resolved under the device root.
    virtual void GetMemoryStatus(double* physicalKB, double* virtualKB, double* storageKB,
                                 const CWideString& folder);
    virtual void FormatNumberA(const char* value, char* buffer, int32_t size, int32_t digits,
                               const char* separator);
    // digits below 0: none for a whole value, else the locale's; a null separator: the locale's. The
    // buffer holds size characters with the terminator.
    virtual void FormatNumber(const char16_t* value, char16_t* buffer, int32_t size, int32_t digits,
                              const char16_t* separator);
    virtual int32_t GetCpuInfo(uint32_t* processorType, uint32_t* revision, uint32_t* processorCount,
                               uint32_t* oemId);
    virtual bool OpenDocument(const CWideString& target);
    virtual int32_t Reserved8() { return -1; }
    virtual int32_t Reserved9() { return 0; }
    virtual int32_t GetLocaleInfo(uint32_t locale, uint32_t item, char16_t* buffer, int32_t size);
    // The version of a file as "%d.%d.%d.%d"; only the program's own file carries one here.
    virtual bool GetFileVersionText(const char16_t* path, char16_t* buffer, int32_t size);
    virtual int32_t Reserved12() { return 0; }
    virtual int32_t Reserved13() { return 0; }
    virtual int32_t Reserved14() { return 0; }
    // Null when both flags are 1, else a read-only view of the whole file until UnmapView.
    virtual const void* MapFileReadOnly(const char* path, int32_t flagA, int32_t flagB);
    virtual int32_t UnmapView(const void* view);
    // A region shared between processes under the name, created or opened; it is a
    // platform::SharedMemory the caller deletes when done.
    virtual void* CreateSharedMemory(const char* name, uint32_t size);
    virtual void* MapSharedMemory(void* mapping, uint32_t size);
    virtual uint32_t GetProcessId();
    virtual int32_t IsTouchscreen() { return 1; }
    virtual int32_t GetDisplayMetrics(int32_t* width, int32_t* height, int32_t* bitsPerPixel);
    // The size of the device root's volume and the physical memory, in bytes; true when the volume could be
    // asked.
    virtual bool GetMemorySizes(uint64_t* storageBytes, uint64_t* ramBytes);
    virtual bool ComputeDeviceId(char* buffer, int32_t size);
    virtual int32_t GetImei(char*, int32_t) { return 0; }
    virtual void GetAppVersion(CWideString& version);
    virtual bool QueryDeviceId(char* buffer, int32_t size);

    // The device identifier, computed on the first call that succeeds and kept. False without a
    // buffer.
    bool GetDeviceId(char* buffer, int32_t size);
    // The program's version, kept after the first call.
    void GetAppVersionText(CWideString& version);

    // The OS table: the name and id of the platform the version record describes.
    static int32_t OsNameFromVersion(const platform::OsVersion& version, bool tabletPc, int32_t* osId,
                                     char* buffer, int32_t size);

    static void SetDisplayMetricsSource(DisplayMetricsSource source);

private:
    bool UniqueIdFromDevice(char* buffer, int32_t size);
    static bool IdFromHardwareLayer(char* buffer, int32_t size);

    CWideString m_appVersion;
    CWideString m_deviceId;
    // Serialises the first filling of the two cached texts. Taken before the library registry's lock.
    CritSectionLock m_lock;
};
