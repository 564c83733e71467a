#include "dqorutil/DQorUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/CDeviceReport.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeadingSensor.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/CProgressRegistry.h"
#include "dqorutil/CStringPool.h"
#include "dqorutil/CTextConverter.h"
#include "dqorutil/CThread.h"
#include "dqorutil/CTimeZoneService.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/LibraryRegistry.h"
#include "dqorutil/MemoryBudget.h"
#include "dqorutil/MessageBoxHandler.h"
#include "dqorutil/MmsSender.h"
#include "dqorutil/PhoneStateWatcher.h"
#include "dqorutil/ProgramDirectory.h"
#include "dqorutil/SmsSender.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr char kAutotestFileName[] = "autotest_results.txt";
constexpr char kLineFeed = '\n';
constexpr char kPathSeparator = '/';
constexpr size_t kMaxPathBytes = 4096;
constexpr mode_t kFileMode = 0644;
constexpr mode_t kDirectoryMode = 0755;
constexpr int kQuitExitCode = -1;
constexpr size_t kHeapMessageChars = 512;

std::atomic<DQorUtil::ProgramDirectorySource> g_programDirectory{nullptr};

int OpenForAppend(const char* path) {
    return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
}

// Creates the directory and every missing parent.
bool CreateDirectories(const char* directory) {
    char path[kMaxPathBytes];
    size_t n = std::strlen(directory);
    if (n == 0 || n >= sizeof(path)) return false;
    std::memcpy(path, directory, n + 1);
    for (size_t i = 1; i <= n; ++i) {
        if (path[i] != kPathSeparator && path[i] != '\0') continue;
        char kept = path[i];
        path[i] = '\0';
        bool made = ::mkdir(path, kDirectoryMode) == 0 || errno == EEXIST;
        path[i] = kept;
        if (!made) return false;
    }
    return true;
}

bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t written = ::write(fd, data, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        n -= size_t(written);
    }
    return true;
}

// The heap's out-of-memory paths run before and after the user interface exists; they reach the
// module's message box and event bus only through these two hooks, installed while the module is up.
void SendMemoryPressure(int event) {
    if (CEventBus* bus = GetEventBus()) bus->Send(uint32_t(event), nullptr);
}

int ShowHeapMessage(const char* text, const char* title, int type, bool fatal) {
    char16_t wide[kHeapMessageChars];
    if (!NarrowToWide(text ? text : "", -1, wide, int32_t(kHeapMessageChars))) wide[0] = 0;
    return DQorUtil::Instance().ShowMessageBox(wide, fatal, title, uint32_t(type), true);
}

// Thread notices go to the log manager as warnings of the category "GENERAL", which only the file of
// "all" takes. The sink holds the manager itself rather than asking the module for it: a notice may
// come while the module is being started or shut down on another thread, and an accessor would wait
// for that. Nor does a notice ever wait for the manager's writer on the writer's own thread: the
// manager queues such a record aside (see CLogMgr.h). Disconnecting waits for notices under way, so
// the manager can go right after.
constexpr int32_t kThreadNoticeCategory = CLogMgr::kCategoryGeneral;
constexpr uint32_t kThreadNoticeLevel = kLogWarning;

std::atomic<CLogMgr*> g_noticeLog{nullptr};
std::atomic<int> g_noticesUnderWay{0};

void LogThreadNotice(const char* threadName, const char* text) {
    g_noticesUnderWay.fetch_add(1);
    if (CLogMgr* log = g_noticeLog.load())
        log->Printf(kThreadNoticeCategory, kThreadNoticeLevel, __FILE__, __LINE__, "%s: %s", threadName,
                    text);
    g_noticesUnderWay.fetch_sub(1);
}

void ConnectThreadNotices(CLogMgr* log) {
    if (log == nullptr) return;
    g_noticeLog.store(log);
    CThread::SetNoticeSink(&LogThreadNotice);
}

void DisconnectThreadNotices() {
    CThread::SetNoticeSink(nullptr);
    g_noticeLog.store(nullptr);
    // A notice under way either saw the manager and is writing to it, or sees none from now on.
    while (g_noticesUnderWay.load() != 0)
        std::this_thread::yield();
}

// The memory the caches are budgeted from: the available physical memory the platform object reports
// for the root folder; 0 while there is none.
double AvailablePhysicalMemoryKB() {
    CDevicePlatform* platform = GetPlatform();
    if (platform == nullptr) return 0;
    double physicalKB = 0;
    platform->GetMemoryStatus(&physicalKB, nullptr, nullptr, CWideString());
    return physicalKB;
}

} // namespace

DQorUtil::~DQorUtil() {
    ShutDownAtExit();
}

DQorUtil& DQorUtil::Instance() {
    static DQorUtil module;
    return module;
}

// Runs under the module lock. Each service is created before anything that may ask for it, since an
// accessor reached from here answers what exists so far. A creation that fails leaves its member null
// and the rest go on. The services whose classes are not built yet keep their place in the order.
int DQorUtil::Init() {
    // The memory report and the autotest results go to the program's folder from the first accessor
    // call on; the heap's reports before it (static construction) go to the working folder. The
    // sources stay connected after Uninit: they read nothing of the module.
    CHeap::SetProgramDirectorySource(ProgramDirectoryForHeap);
    SetProgramDirectorySource(ProgramDirectoryWithoutSeparator);
    m_fileSystem.store(HeapNew<CFileSystem>(), std::memory_order_release);
    m_stringPool.store(StringPoolInstance(), std::memory_order_release);
    // The platform object comes before the log manager, whose log headers use it.
    m_platform.store(HeapNew<CDevicePlatform>(), std::memory_order_release);
    m_logMgr.store(HeapNew<CLogMgr>(nullptr, m_platform.load(std::memory_order_acquire)),
                   std::memory_order_release);
    if (this == &Instance()) ConnectThreadNotices(m_logMgr.load(std::memory_order_acquire));
    CTextConverter* converter = HeapNew<CTextConverter>();
    ConnectTextConverter(converter);
    m_textConverter.store(converter, std::memory_order_release);
    m_libraryRegistry.store(HeapNew<LibraryRegistry>(LibraryRegistry::kBucketCount),
                            std::memory_order_release);
    m_eventBus.store(HeapNew<CEventBus>(), std::memory_order_release);
    // The heap's hooks are process-wide and report to the program's own module; a module object of a
    // test's own must not take them over or clear them.
    if (this == &Instance()) {
        CHeap::SetMemoryPressureHook(SendMemoryPressure);
        CHeap::SetMessageBoxHandler(ShowHeapMessage);
    }
    m_bluetoothFinder.store(CreateBluetoothFinder(), std::memory_order_release);
    m_smsSender.store(HeapNew<SmsSender>(), std::memory_order_release); // loads the SMS library once
    m_mmsSender.store(HeapNew<MmsSender>(), std::memory_order_release);
    m_phoneStateWatcher.store(HeapNew<PhoneStateWatcher>(), std::memory_order_release); // not watching yet
    m_timeZoneService.store(HeapNew<CTimeZoneService>(), std::memory_order_release);
    m_deviceReport.store(HeapNew<CDeviceReport>(), std::memory_order_release);
    m_headingSensor.store(HeapNew<CHeadingSensor>(), std::memory_order_release);
    m_progressRegistry.store(HeapNew<CProgressRegistry>(), std::memory_order_release);
    m_memoryBudget.store(HeapNew<MemoryBudget>(), std::memory_order_release);
    if (this == &Instance()) MemoryBudget::SetPhysicalMemorySource(&AvailablePhysicalMemoryKB);
    m_tcpPorts.store(HeapNew<CDynArray<uint32_t>>(kTcpPortGrowBy), std::memory_order_release);
    return 1;
}

// The reverse of Init, except that the port list goes last. Each member is cleared before its object
// is destroyed, so an accessor called meanwhile finds it absent rather than half destroyed.
//
// The log writer is the module's one thread, and the headers it writes reach the platform object and
// the library registry; it is stopped before anything is destroyed, so no service goes while it may
// use it. Records logged during the rest are written on the thread that logs them.
int DQorUtil::Uninit(int, int) {
    if (CLogMgr* log = m_logMgr.load(std::memory_order_acquire)) log->Stop(true);
    if (this == &Instance()) MemoryBudget::SetPhysicalMemorySource(nullptr);
    HeapDelete(Take(m_memoryBudget));
    HeapDelete(Take(m_progressRegistry));
    HeapDelete(Take(m_headingSensor));
    HeapDelete(Take(m_deviceReport));
    HeapDelete(Take(m_timeZoneService));
    HeapDelete(Take(m_phoneStateWatcher));
    HeapDelete(Take(m_mmsSender));
    HeapDelete(Take(m_smsSender));
    HeapDelete(Take(m_bluetoothFinder));
    if (this == &Instance()) {
        CHeap::SetMessageBoxHandler(nullptr);
        CHeap::SetMemoryPressureHook(nullptr);
    }
    HeapDelete(Take(m_eventBus));
    HeapDelete(Take(m_libraryRegistry));
    CTextConverter* converter = Take(m_textConverter);
    DisconnectTextConverter(converter);
    HeapDelete(converter);
    if (this == &Instance()) DisconnectThreadNotices();
    HeapDelete(Take(m_logMgr));
    HeapDelete(Take(m_platform));
    // The string pool is only let go, not destroyed: headers it handed out live on in strings that
    // outlive the module (static objects destroyed after it, strings kept across a shut-down and a new
    // Init), and they must stay valid and go back to the same pool.
    Take(m_stringPool);
    HeapDelete(Take(m_fileSystem));
    HeapDelete(Take(m_tcpPorts));
    return 1;
}

int DQorUtil::ShowMessageBox(const char16_t* text, bool fatal, const char* title, uint32_t type,
                             bool throughUi) {
    int answer = 0;
    bool shown = throughUi && IsUiRunning() && ShowThroughUserInterface(text, title, type, &answer);
    if (!shown) answer = CurrentMessageBoxHandler().Show(text, title, type);
    if (fatal) AskToQuit();
    return answer;
}

// The user-interface thread shows the message when it handles event 3 and leaves the pressed button in
// the payload. Without an event bus nobody would handle it, so the platform's box is used instead.
bool DQorUtil::ShowThroughUserInterface(const char16_t* text, const char* title, uint32_t type, int* answer) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return false;
    CWideString messageText, titleText;
    messageText.Assign(text ? text : u"");
    titleText.AssignNarrow(title ? title : "");
    MessageBoxPayload payload(type, messageText, titleText);
    bus->Send(kEventMessageBox, &payload);
    *answer = payload.result;
    return true;
}

void DQorUtil::AskToQuit() {
    CurrentMessageBoxHandler().PostQuit(kQuitExitCode);
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventQuit, nullptr);
}

void DQorUtil::QueryMemoryStatus(double* physicalKB, double* virtualKB, double* storageKB,
                                 const char16_t* path) {
    for (double* figure : {physicalKB, virtualKB, storageKB})
        if (figure) *figure = 0;
    CDevicePlatform* platform = GetPlatform();
    if (platform == nullptr) return;
    CWideString folder;
    folder.Assign(path ? path : u"");
    platform->GetMemoryStatus(physicalKB, virtualKB, storageKB, folder);
}

void DQorUtil::GetAppVersionText(CWideString& version) {
    CDevicePlatform* platform = GetPlatform();
    if (platform == nullptr) {
        version.Assign(u"");
        return;
    }
    platform->GetAppVersionText(version);
}

int DQorUtil::HasFreeStorage(double kilobytes, const char16_t* path) {
    double physicalKB, virtualKB, storageKB;
    QueryMemoryStatus(&physicalKB, &virtualKB, &storageKB, path);
    return storageKB > kilobytes ? 1 : 0;
}

void DQorUtil::SetProgramDirectorySource(ProgramDirectorySource source) {
    g_programDirectory.store(source);
}

// The source answers a device path; the file is written with the host's calls.
int DQorUtil::AppendAutotestResult(const char* text) {
    ProgramDirectorySource source = g_programDirectory.load();
    const char* deviceDirectory = source ? source() : nullptr;
    std::string directory;
    bool inDirectory = deviceDirectory && *deviceDirectory;
    if (inDirectory && !platform::fs::ToHostPath(deviceDirectory, &directory)) return 0;

    char path[kMaxPathBytes];
    int n = inDirectory ? std::snprintf(path, sizeof(path), "%s%c%s", directory.c_str(), kPathSeparator,
                                        kAutotestFileName)
                        : std::snprintf(path, sizeof(path), "%s", kAutotestFileName);
    if (n < 0 || size_t(n) >= sizeof(path)) return 0;

    int fd = OpenForAppend(path);
    if (fd < 0 && inDirectory && CreateDirectories(directory.c_str())) fd = OpenForAppend(path);
    if (fd < 0) return 0;
    bool written =
        WriteAll(fd, text ? text : "", text ? std::strlen(text) : 0) && WriteAll(fd, &kLineFeed, 1);
    return (::close(fd) == 0 && written) ? 1 : 0;
}
