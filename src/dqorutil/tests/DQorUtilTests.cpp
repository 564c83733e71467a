#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/CPeriodicTimer.h"
#include "dqorutil/CQorHttp.h"
#include "dqorutil/CStringPool.h"
#include "dqorutil/CThread.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MessageBoxHandler.h"
#include "dqorutil/ProgramDirectory.h"
#include "dqorutil/TypeAheadWorkers.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/ModuleLog.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

int g_findersAlive = 0;
int g_findersMade = 0;
DQorUtil* g_moduleUnderTest = nullptr;
// What the accessors answered while the factory ran inside Init.
bool g_sawPortList = true;
bool g_sawFinder = true;

// The module whose log writer the finder looks at when it is destroyed, and what it saw.
DQorUtil* g_watchedModule = nullptr;
bool g_writerEndedAtFinder = false;

class FakeFinder final : public BluetoothFinder {
public:
    FakeFinder() { ++g_findersAlive; }
    ~FakeFinder() override {
        --g_findersAlive;
        if (g_watchedModule == nullptr) return;
        CLogMgr* log = g_watchedModule->GetLogMgr();
        g_writerEndedAtFinder = log != nullptr && log->EndedEvent().IsSet();
    }
};

BluetoothFinder* MakeFinder() {
    ++g_findersMade;
    if (g_moduleUnderTest) {
        g_sawPortList = g_moduleUnderTest->GetTcpPortList() != nullptr;
        g_sawFinder = g_moduleUnderTest->GetBluetoothFinder() != nullptr;
    }
    return HeapNew<FakeFinder>();
}

class DQorUtilTest : public testing::Test {
protected:
    void SetUp() override {
        // A module's first reference brings up the program's own utility module; let that happen
        // before the fake factory counts.
        GetTcpPortList();
        g_findersAlive = g_findersMade = 0;
        SetBluetoothFinderFactory(&MakeFinder);
    }
    void TearDown() override {
        g_moduleUnderTest = nullptr;
        g_watchedModule = nullptr;
        SetBluetoothFinderFactory(nullptr);
    }
};

class RecordingMessageBox final : public MessageBoxHandler {
public:
    int Show(const char16_t* text, const char* title, uint32_t type) override {
        shown.push_back({std::u16string(text), title, type});
        return answer;
    }
    void PostQuit(int exitCode) override { quits.push_back(exitCode); }

    struct Shown {
        std::u16string text;
        std::string title;
        uint32_t type;
    };
    std::vector<Shown> shown;
    std::vector<int> quits;
    int answer = 7;
};

class InstalledMessageBox {
public:
    explicit InstalledMessageBox(MessageBoxHandler& handler) { SetMessageBoxHandler(&handler); }
    ~InstalledMessageBox() { SetMessageBoxHandler(nullptr); }
};

std::string g_programDirectory;
const char* ProgramDirectory() {
    return g_programDirectory.c_str();
}

} // namespace

TEST_F(DQorUtilTest, FirstAccessorCreatesTheServicesAndShutDownClearsThem) {
    DQorUtil module;
    module.AddRef();

    CDynArray<uint32_t>* ports = module.GetTcpPortList();
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(ports->Count(), 0u);
    EXPECT_EQ(ports->GrowBy(), DQorUtil::kTcpPortGrowBy);
    EXPECT_NE(module.GetBluetoothFinder(), nullptr);
    EXPECT_NE(Module::GetObjectC(module), nullptr);
    EXPECT_EQ(g_findersMade, 1) << "created once, by the first accessor";
    EXPECT_EQ(module.GetStringPool(), StringPoolInstance());
    EXPECT_NE(module.GetEventBus(), nullptr);

    module.Release();
    EXPECT_EQ(g_findersAlive, 0) << "deleted through its own destructor";
    EXPECT_EQ(module.GetTcpPortList(), nullptr);
    EXPECT_EQ(module.GetBluetoothFinder(), nullptr);
    EXPECT_EQ(Module::GetObjectC(module), nullptr);
    EXPECT_EQ(module.GetEventBus(), nullptr);
    EXPECT_EQ(module.GetStringPool(), nullptr);
    EXPECT_EQ(g_findersMade, 1);
}

// The log writer's headers reach the platform object and the library registry, so shut-down ends the
// writer before it destroys the first service (the finder stands for them all: it goes early).
TEST_F(DQorUtilTest, ShutDownEndsTheLogWriterBeforeAnyServiceGoes) {
    DQorUtil module;
    g_watchedModule = &module;
    module.AddRef();
    CLogMgr* log = module.GetLogMgr();
    ASSERT_NE(log, nullptr);
    ASSERT_NE(log->Thread(), nullptr);
    ASSERT_FALSE(log->EndedEvent().IsSet());
    module.Release();
    EXPECT_TRUE(g_writerEndedAtFinder) << "the writer could still reach services being destroyed";
}

TEST_F(DQorUtilTest, AccessorsReachedFromInitAnswerWhatExistsSoFar) {
    DQorUtil module;
    g_moduleUnderTest = &module;
    ASSERT_NE(module.GetTcpPortList(), nullptr);
    EXPECT_EQ(g_findersMade, 1);
    EXPECT_FALSE(g_sawFinder) << "the finder is being made";
    EXPECT_FALSE(g_sawPortList) << "the port list comes after the finder";
}

TEST_F(DQorUtilTest, FailedCreationLeavesOnlyThatMemberNull) {
    SetBluetoothFinderFactory(nullptr);
    DQorUtil module;
    EXPECT_EQ(module.GetBluetoothFinder(), nullptr);
    EXPECT_NE(module.GetTcpPortList(), nullptr);
}

TEST_F(DQorUtilTest, DestructionAtExitShutsTheServicesDown) {
    {
        DQorUtil module;
        ASSERT_NE(module.GetBluetoothFinder(), nullptr);
        EXPECT_EQ(g_findersAlive, 1);
    }
    EXPECT_EQ(g_findersAlive, 0);
}

TEST_F(DQorUtilTest, FlagsSurviveInitAndShutDown) {
    DQorUtil module;
    module.SetUiRunning(true);
    module.SetMapPauseWhileSpeaking(1500);
    module.AddRef();
    ASSERT_NE(module.GetTcpPortList(), nullptr);
    module.Release();
    EXPECT_TRUE(module.IsUiRunning());
    EXPECT_FALSE(module.IsSpeaking());
    EXPECT_EQ(module.MapPauseWhileSpeaking(), 1500);
}

TEST(DQorUtilMessageBox, GoesToThePlatformBoxAndAFatalOneAsksToQuit) {
    struct Case {
        bool uiRunning;
        bool throughUi;
        bool fatal;
    };
    // Only a running user interface that the caller asked for takes the message away from the box.
    const Case cases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uiRunning << c.throughUi << c.fatal);
        RecordingMessageBox box;
        InstalledMessageBox installed(box);
        DQorUtil module;
        module.SetUiRunning(c.uiRunning);

        int answer =
            module.ShowMessageBox(u"Out of memory", c.fatal, "Trovela", DQorUtil::kMessageStop, c.throughUi);

        EXPECT_EQ(answer, box.answer);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, u"Out of memory");
        EXPECT_EQ(box.shown[0].title, "Trovela");
        EXPECT_EQ(box.shown[0].type, DQorUtil::kMessageStop);
        EXPECT_EQ(box.quits, c.fatal ? std::vector<int>{-1} : std::vector<int>{});
    }
}

namespace {

std::vector<uint32_t> g_busEvents;
std::u16string g_shownOnUi;

int32_t AnswerOnUserInterface(uint32_t id, CEventPayload* payload) {
    g_busEvents.push_back(id);
    if (id != kEventMessageBox || payload == nullptr) return 0;
    auto* box = static_cast<MessageBoxPayload*>(payload);
    g_shownOnUi = box->text.GetBuffer();
    box->result = 4;
    return 0;
}

} // namespace

TEST(DQorUtilMessageBox, RunningUserInterfaceAnswersThroughEventThreeAndQuitIsEventZero) {
    RecordingMessageBox box;
    InstalledMessageBox installed(box);
    DQorUtil& module = DQorUtil::Instance();
    CEventBus* bus = module.GetEventBus();
    ASSERT_NE(bus, nullptr);
    g_busEvents.clear();
    const uint32_t ids[] = {kEventMessageBox, kEventQuit};
    bus->AddCallback(AnswerOnUserInterface, ids, 2);
    module.SetUiRunning(true);

    int answer = module.ShowMessageBox(u"Route failed", true, "Trovela", DQorUtil::kMessageExclamation, true);

    module.SetUiRunning(false);
    bus->RemoveCallback(AnswerOnUserInterface);
    EXPECT_EQ(answer, 4);
    EXPECT_EQ(g_shownOnUi, u"Route failed");
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(g_busEvents, (std::vector<uint32_t>{kEventMessageBox, kEventQuit}));
    EXPECT_EQ(box.quits, std::vector<int>{-1});
}

TEST(DQorUtilMemoryPressure, HeapFailureSendsEventThirtySixOnTheBus) {
    // The module's Init connects the program directory; the test's own source goes in after it.
    CEventBus* bus = GetEventBus();
    testsupport::TempDir dir;
    g_programDirectory = dir.Path() + "/";
    CHeap::SetProgramDirectorySource([](char* buffer, size_t size) -> size_t {
        if (g_programDirectory.size() >= size) return 0;
        std::memcpy(buffer, g_programDirectory.c_str(), g_programDirectory.size() + 1);
        return g_programDirectory.size();
    });
    ASSERT_NE(bus, nullptr);
    g_busEvents.clear();
    bus->AddCallback(AnswerOnUserInterface, &kEventMemoryPressure, 1);

    void* block = CHeap::AllocFailed(nullptr, 64, nullptr);

    bus->RemoveCallback(AnswerOnUserInterface);
    CHeap::SetProgramDirectorySource(nullptr);
    EXPECT_NE(block, nullptr);
    ProgramFree(block);
    EXPECT_EQ(g_busEvents, std::vector<uint32_t>{kEventMemoryPressure});
    EXPECT_NE(dir.Read("MemCover.txt").find("General Alloc Failure"), std::string::npos);
}

// Nobody can press a button of the default box: a box with Cancel is cancelled, so that a prompt to
// retry does not come back for ever.
TEST(DQorUtilMessageBox, DefaultBoxWritesToStandardErrorAndCancelsWhereItCan) {
    struct Case {
        uint32_t type;
        int answer;
    } cases[] = {
        {DQorUtil::kMessageExclamation, MessageBoxHandler::kAnswerOk},
        {DQorUtil::kMessageExclamation | 5, MessageBoxHandler::kAnswerCancel}, // retry, cancel
        {DQorUtil::kMessageStop | 1, MessageBoxHandler::kAnswerCancel},        // OK, cancel
        {DQorUtil::kMessageStop | 3, MessageBoxHandler::kAnswerCancel},        // yes, no, cancel
    };
    DQorUtil module;
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        int answer = module.ShowMessageBox(u"Card r\u00e9moved", false, "Trovela", c.type, false);
        std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer) << c.type;
        EXPECT_EQ(written, "Trovela: Card r?moved\n");
    }
}

TEST(DQorUtilAutotest, CreatesTheDirectoryAndFileThenAppends) {
    testsupport::TempDir tmp;
    platform::fs::SetDeviceRoot(tmp.File("device"));
    g_programDirectory = "\\program\\folder";
    DQorUtil::SetProgramDirectorySource(&ProgramDirectory);
    DQorUtil module;

    EXPECT_EQ(module.AppendAutotestResult("route 1: pass"), 1);
    EXPECT_EQ(module.AppendAutotestResult("route 2: fail"), 1);
    EXPECT_EQ(module.AppendAutotestResult(""), 1);
    EXPECT_EQ(tmp.Read("device/program/folder/autotest_results.txt"), "route 1: pass\nroute 2: fail\n\n");

    tmp.Write("device/blocker", "x");
    g_programDirectory = "\\blocker\\below";
    EXPECT_EQ(module.AppendAutotestResult("lost"), 0) << "a file stands where the folder should be";

    // The module's own source names the program's folder, whose file is on the host beside the program.
    SetProgramFileName(tmp.File("trovela").c_str());
    DQorUtil::SetProgramDirectorySource(&ProgramDirectoryWithoutSeparator);
    EXPECT_EQ(module.AppendAutotestResult("own"), 1);
    EXPECT_EQ(tmp.Read("autotest_results.txt"), "own\n");
    SetProgramFileName(nullptr);
    DQorUtil::SetProgramDirectorySource(nullptr);
    platform::fs::SetDeviceRoot("");
}

TEST(DQorUtilStorage, UnknownFreeStorageIsNeverEnough) {
    DQorUtil module;
    double physical = -1, virtualKB = -1, storage = -1;
    module.QueryMemoryStatus(&physical, &virtualKB, &storage, u"/no/such/volume");
    EXPECT_EQ(storage, 0.0) << "a volume that cannot be asked has nothing free";
    EXPECT_EQ(module.HasFreeStorage(0, u"/no/such/volume"), 0) << "exactly as much free as asked is not more";
}

namespace {

uint32_t WaitForRelease(void* release) {
    platform::WaitForSingleObject(static_cast<platform::KernelEvent*>(release), platform::kInfinite);
    return 0;
}

// Lets go of a thread that does not end within a short time-out, which the thread code reports.
void LeaveAThreadRunning() {
    constexpr uint32_t kGenerousMs = 10000;
    constexpr uint32_t kShortMs = 1;
    platform::KernelEvent release(true, false);
    CThread* thread = StartThread("StuckWorker", &WaitForRelease, &release, CThread::kPriorityNormal,
                                  CThread::kDefaultStackBytes);
    ASSERT_NE(thread, nullptr);
    platform::ThreadHandle* handle = thread->Handle();
    ASSERT_NE(handle, nullptr);
    handle->AddRef();
    ASSERT_EQ(platform::WaitForSingleObject(&thread->RunningEvent(), kGenerousMs), platform::kWaitObject0);
    CThread::StopAndRelease(thread, true, false, kShortMs);
    release.Set();
    EXPECT_EQ(platform::WaitForSingleObject(handle->Ended(), kGenerousMs), platform::kWaitObject0);
    handle->Release();
}

} // namespace

// The utility module connects the thread notices to its log manager while it is up, and takes them
// away again before the manager goes.
TEST(DQorUtilConcurrent, ThreadNoticesAreGeneralWarningsInTheLogOfAll) {
    testsupport::TempDir dir;
    testsupport::ModuleLog log(dir);
    LeaveAThreadRunning();
    std::vector<testsupport::LogLine> lines = log.Lines("all");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, "GENERAL");
    EXPECT_EQ(lines[0].level, "WARNING");
    EXPECT_EQ(lines[0].message, "StuckWorker: thread did not end in time and was left running");

    // Shut down: the notice has nowhere to go and is dropped.
    LeaveAThreadRunning();
    EXPECT_EQ(log.Lines("all").size(), 1u);
}

// What runs a thread of its own or keeps progress objects of the module holds the module while it
// exists, so the last release of its other users leaves the services in place until it is gone.
TEST(DQorUtilConcurrent, TimersDownloadJobsAndTypeAheadWorkersKeepTheModuleUp) {
    struct Holder {
        const char* name;
        std::function<std::function<void()>()> make; // answers how to let go again
    };
    const Holder holders[] = {
        {"periodic timer",
         [] {
             auto* timer =
                 new CPeriodicTimer(kTimerOneSecondId, kTimerOneSecond, kTimerOneSecondPeriodMs, false);
             timer->Restart();
             return std::function<void()>([timer] { delete timer; });
         }},
        {"download job",
         [] {
             CQorHttp* job = CQorHttp::CreateWinInet();
             return std::function<void()>([job] { HeapDelete(job); });
         }},
        {"type-ahead workers",
         [] {
             TypeAheadWorkers::AddRef();
             return std::function<void()>([] { TypeAheadWorkers::Release(); });
         }},
    };
    testsupport::SoleUtilityModuleUser sole;
    DQorUtil& module = DQorUtil::Instance();
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.name);
        module.AddRef();
        ASSERT_NE(GetEventBus(), nullptr);
        std::function<void()> letGo = holder.make();
        module.Release();
        EXPECT_TRUE(module.IsInitialised()) << "shut down under a running holder";
        EXPECT_NE(GetProgressRegistry(), nullptr);
        letGo();
        EXPECT_TRUE(module.IsShutDown()) << "the holder's reference is given back";
    }
}
