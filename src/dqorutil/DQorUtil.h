// The utility library's module object. Its Init creates the library's shared services and its
// accessors hand them out. Every accessor runs the module's one-time Init first and answers null for a
// service that does not exist: before Init, after shut-down, when its creation failed, and while Init
// has not reached it yet (an accessor reached from inside Init). Callers test every answer.
//
// A service is destroyed only by Uninit, at the module's last release (or at exit), so the order is
// kept safe by references: whatever uses a service from a thread of its own holds a reference on the
// module for as long as it may do so. Other modules do through their dependency on this one; the
// objects of this library that run threads or keep progress objects of the module take one for
// their lifetime (UtilityModuleReference: the type-ahead workers, periodic timers, download jobs).
// The module's own thread, the log writer, is stopped before any service is destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/BluetoothFinder.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CModule.h"

class CFileSystem;
class CWideString;
class CStringPool;
class CDevicePlatform;
class CLogMgr;
class CTextConverter;
class LibraryRegistry;
class CEventBus;
class SmsSender;
class MmsSender;
class PhoneStateWatcher;
class CTimeZoneService;
class CDeviceReport;
class CHeadingSensor;
class CProgressRegistry;
class MemoryBudget;

class DQorUtil final : public CModule {
public:
    // Message-box flags the program uses.
    static constexpr uint32_t kMessageStop = 16;
    static constexpr uint32_t kMessageExclamation = 48;
    static constexpr uint32_t kTcpPortGrowBy = 8;

    // The program directory, where the autotest results go; null or empty means the working folder.
    using ProgramDirectorySource = const char* (*)();

    DQorUtil() = default;
    ~DQorUtil() override;

    // The program's one utility module.
    static DQorUtil& Instance();

    const char* GetName() const override { return "DQorUtil"; }

    CFileSystem* GetFileSystem() { return Get(m_fileSystem); }
    CTextConverter* GetTextConverter() { return Get(m_textConverter); }
    LibraryRegistry* GetLibraryRegistry() { return Get(m_libraryRegistry); }
    CLogMgr* GetLogMgr() { return Get(m_logMgr); }
    CStringPool* GetStringPool() { return Get(m_stringPool); }
    CEventBus* GetEventBus() { return Get(m_eventBus); }
    BluetoothFinder* GetBluetoothFinder() { return Get(m_bluetoothFinder); }
    SmsSender* GetSmsSender() { return Get(m_smsSender); }
    CProgressRegistry* GetProgressRegistry() { return Get(m_progressRegistry); }
    CTimeZoneService* GetTimeZoneService() { return Get(m_timeZoneService); }
    CDeviceReport* GetDeviceReport() { return Get(m_deviceReport); }
    CHeadingSensor* GetHeadingSensor() { return Get(m_headingSensor); }
    PhoneStateWatcher* GetPhoneStateWatcher() { return Get(m_phoneStateWatcher); }
    MemoryBudget* GetMemoryBudget() { return Get(m_memoryBudget); }
    CDevicePlatform* GetPlatform() { return Get(m_platform); }
    // Filled by the settings code, read by index by the web-service clients.
    CDynArray<uint32_t>* GetTcpPortList() { return Get(m_tcpPorts); }

    // Shows a message and answers the button pressed. Through the user interface once it runs and the
    // caller asks for it, otherwise through the platform's box. A fatal message also asks the program
    // to quit (exit code -1).
    int ShowMessageBox(const char16_t* text, bool fatal, const char* title, uint32_t type, bool throughUi);

    // Available physical and virtual memory and the free storage of the path's volume, in KB; all 0
    // while there is no platform object.
    void QueryMemoryStatus(double* physicalKB, double* virtualKB, double* storageKB, const char16_t* path);
    // The program's version text, kept by the platform object after the first call; empty without it.
    void GetAppVersionText(CWideString& version);
    // 1 when the path's volume has more than the given KB free.
    int HasFreeStorage(double kilobytes, const char16_t* path);

    // Appends the text and a line feed to "autotest_results.txt" in the program directory, creating the
    // directory when needed. 1 when written.
    int AppendAutotestResult(const char* text);
    static void SetProgramDirectorySource(ProgramDirectorySource source);

    // Flags other subsystems keep here; Init and Uninit leave them alone.
    bool IsUiRunning() const { return m_uiRunning.load(std::memory_order_acquire); }
    void SetUiRunning(bool on) { m_uiRunning.store(on, std::memory_order_release); }
    bool IsSpeaking() const { return m_speaking.load(std::memory_order_acquire); }
    void SetSpeaking(bool on) { m_speaking.store(on, std::memory_order_release); }
    int32_t MapPauseWhileSpeaking() const { return m_mapPauseWhileSpeaking.load(std::memory_order_acquire); }
    void SetMapPauseWhileSpeaking(int32_t ms) {
        m_mapPauseWhileSpeaking.store(ms, std::memory_order_release);
    }

private:
    int Init() override;
    int Uninit(int reason, int flags) override;

    template <class T> T* Get(const std::atomic<T*>& member) {
        EnsureInit();
        return member.load(std::memory_order_acquire);
    }

    // Stores null in the member and answers what it held.
    template <class T> static T* Take(std::atomic<T*>& member) {
        return member.exchange(nullptr, std::memory_order_acq_rel);
    }

    bool ShowThroughUserInterface(const char16_t* text, const char* title, uint32_t type, int* answer);
    void AskToQuit();

    // Accessors read these without the module lock, also while Uninit clears them.
    std::atomic<CFileSystem*> m_fileSystem{nullptr};
    std::atomic<CStringPool*> m_stringPool{nullptr};
    std::atomic<CDevicePlatform*> m_platform{nullptr};
    std::atomic<CLogMgr*> m_logMgr{nullptr};
    std::atomic<CTextConverter*> m_textConverter{nullptr};
    std::atomic<LibraryRegistry*> m_libraryRegistry{nullptr};
    std::atomic<CEventBus*> m_eventBus{nullptr};
    std::atomic<BluetoothFinder*> m_bluetoothFinder{nullptr};
    std::atomic<SmsSender*> m_smsSender{nullptr};
    std::atomic<MmsSender*> m_mmsSender{nullptr};
    std::atomic<PhoneStateWatcher*> m_phoneStateWatcher{nullptr};
    std::atomic<CTimeZoneService*> m_timeZoneService{nullptr};
    std::atomic<CDeviceReport*> m_deviceReport{nullptr};
    std::atomic<CHeadingSensor*> m_headingSensor{nullptr};
    std::atomic<CProgressRegistry*> m_progressRegistry{nullptr};
    std::atomic<MemoryBudget*> m_memoryBudget{nullptr};
    std::atomic<CDynArray<uint32_t>*> m_tcpPorts{nullptr};

    // Written by one subsystem, read by others without a lock.
    std::atomic<bool> m_uiRunning{false};
    std::atomic<bool> m_speaking{false};
    std::atomic<int32_t> m_mapPauseWhileSpeaking{0};
};

// A reference on the program's utility module for the life of the object that holds it: the module's
// services outlive that object. Held as the first base or member, so that it comes before and goes
// after everything of the holder that reaches a service.
class UtilityModuleReference {
public:
    UtilityModuleReference() { DQorUtil::Instance().AddRef(); }
    ~UtilityModuleReference() { DQorUtil::Instance().Release(); }
    UtilityModuleReference(const UtilityModuleReference&) = delete;
    UtilityModuleReference& operator=(const UtilityModuleReference&) = delete;
};

// The accessors of the program's utility module, for code that does not hold the module object.
inline CFileSystem* GetFileSystem() {
    return DQorUtil::Instance().GetFileSystem();
}
inline CTextConverter* GetTextConverter() {
    return DQorUtil::Instance().GetTextConverter();
}
inline LibraryRegistry* GetLibraryRegistry() {
    return DQorUtil::Instance().GetLibraryRegistry();
}
inline CLogMgr* GetLogMgr() {
    return DQorUtil::Instance().GetLogMgr();
}
inline CStringPool* GetStringPool() {
    return DQorUtil::Instance().GetStringPool();
}
inline CEventBus* GetEventBus() {
    return DQorUtil::Instance().GetEventBus();
}
inline BluetoothFinder* GetBluetoothFinder() {
    return DQorUtil::Instance().GetBluetoothFinder();
}
inline SmsSender* GetSmsSender() {
    return DQorUtil::Instance().GetSmsSender();
}
inline CProgressRegistry* GetProgressRegistry() {
    return DQorUtil::Instance().GetProgressRegistry();
}
inline CTimeZoneService* GetTimeZoneService() {
    return DQorUtil::Instance().GetTimeZoneService();
}
inline CDeviceReport* GetDeviceReport() {
    return DQorUtil::Instance().GetDeviceReport();
}
inline CHeadingSensor* GetHeadingSensor() {
    return DQorUtil::Instance().GetHeadingSensor();
}
inline PhoneStateWatcher* GetPhoneStateWatcher() {
    return DQorUtil::Instance().GetPhoneStateWatcher();
}
inline CDevicePlatform* GetPlatform() {
    return DQorUtil::Instance().GetPlatform();
}
inline CDynArray<uint32_t>* GetTcpPortList() {
    return DQorUtil::Instance().GetTcpPortList();
}

// Generic accessors shared by several module classes; each module class adds its own overload.
namespace Module {

// The utility module's memory budget.
inline MemoryBudget* GetObjectC(DQorUtil& module) {
    return module.GetMemoryBudget();
}

} // namespace Module
