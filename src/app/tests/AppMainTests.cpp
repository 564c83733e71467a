// The application object's start and end: splash choice, the time zone, a failed start, the program
// events answered on the sending thread, the memory clean-up, the data and storage cards, the SDK's
// input block and a restart's end. The start runs against a surface manager of the test's own and a
// settings store over a temporary device folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <filesystem>
#include <condition_variable>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "app/AppContainerRoot.h"
#include "app/QorAppContainer.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CPeriodicTimer.h"
#include "dqorutil/CTimeZoneService.h"
#include "grfxengine/Surface.h"
#include "grfxengine/tests/SurfaceMgrTestRig.h"
#include "platform/window/MessageQueue.h"
#include "testsupport/FakeClock.h"
#include "testsupport/TempDir.h"

namespace {

namespace win = platform::window;

// Timers post from their own threads: the record has a lock of its own.
class RecordingSink final : public AppEventSink {
public:
    bool Enqueue(const AppEvent& event) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back(event);
        m_changed.notify_all();
        return true;
    }
    std::vector<AppEvent> Events() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_events;
    }
    std::vector<int32_t> Codes() {
        std::vector<int32_t> codes;
        for (const AppEvent& e : Events()) codes.push_back(e.code);
        return codes;
    }
    // Waits (real time, bounded) for at least n events.
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return m_events.size() >= n; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<AppEvent> m_events;
};

// The program's folder is the test folder's root, where the splash pictures are looked for.
class AppSettings : public mgrtest::SettingsDevice {
public:
    AppSettings() : SettingsDevice("\\") {}
};

// An application whose devices, folders and threads the test gives.
class MainTestApp final : public QorAppContainer {
public:
    CQorSurfaceMgr* manager = nullptr;
    bool makeRoot = true;
    bool realMainThread = false;
    int mainThreadStarts = 0;
    std::vector<int32_t> sleeps;
    bool mapFolderReadable = true;
    bool mapFolderThere = true;
    std::string cardPath = "\\Storage Card";
    std::vector<std::string> steps;
    bool sdk = false;

    void Initialise(win::HWND window) {
        SetWindow(window);
        EnsureInit();
    }
    void EndForTest() { Uninit(1, 0); }
    // The handlers of events 4, 5 and 6 (the dispatch's first-event steps would start the voices).
    void OnStorageNoticeForTest(int32_t forced) { OnStorageNotice(forced); }
    void OnPathRemovedForTest(const char* path) {
        CWideString s;
        s.AssignNarrow(path);
        OnStoragePathRemoved(s);
    }
    void OnCleanupForTest() { OnMemoryCleanupTimer(); }
    void OnDeviceArrivedForTest() { OnDeviceArrived(); }
    void OnDisplayChangedForTest() { OnDisplayChanged(AppEvent{}); }
    void StorageLossForTest() { QorAppContainer::HandleStorageLoss(); }
    bool receiverOpen = false;
    bool demoRunning = false;
    bool mapSubscribed = false;

protected:
    CQorSurfaceMgr* AcquireSurfaceMgr() override { return manager; }
    AppContainerRoot* CreateRoot(win::HWND window) override {
        return makeRoot ? QorAppContainer::CreateRoot(window) : nullptr;
    }
    bool StartMainThread() override {
        ++mainThreadStarts;
        return realMainThread ? QorAppContainer::StartMainThread() : true;
    }
    void SleepMs(int32_t ms) override { sleeps.push_back(ms); }
    CWideString StorageCardPath() override {
        CWideString s;
        s.AssignNarrow(cardPath.c_str());
        return s;
    }
    bool ReadMapFolder(CWideString* folder) override {
        folder->AssignNarrow("\\Storage Card\\trovela\\EU\\data");
        return mapFolderReadable;
    }
    bool FolderExists(const CWideString&) override { return mapFolderThere; }
    bool SdkServerConnected() override { return sdk; }
    void HandleStorageLoss() override { steps.push_back("loss"); }
    void CloseGps() override { steps.push_back("close gps"); }
    void ReopenGps() override { steps.push_back("reopen gps"); }
    bool GuidanceMapSubscribed() override { return mapSubscribed; }
    bool ReceiverOpen() override { return receiverOpen; }
    bool SimulatedReceiverRunning() override { return demoRunning; }
};

// Counts program event 37.
class CleanupCounter final : public CEventListener {
public:
    CleanupCounter() : CEventListener(kEventReleaseCaches, 0) { Subscribe(); }
    ~CleanupCounter() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        ++count;
        return 0;
    }
    int count = 0;
};

class RecordingZones final : public CTimeZoneService {
public:
    int32_t SetOverride(int32_t zone) override {
        given.push_back(zone);
        return zone;
    }
    std::vector<int32_t> given;
};

class AppMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = win::CreateWindowObject({0, 0, 320, 240});
        win::ShowWindowObject(m_window, true);
        ASSERT_EQ(m_manager.OpenDisplay(m_window, nullptr, 0), 0);
        m_app.manager = &m_manager;
    }
    void TearDown() override {
        m_app.SetEventSink(nullptr);
        m_app.EndForTest();
        if (AppContainerRoot* root = m_app.Root()) HeapDelete(root);
        win::DestroyWindowObject(m_window);
    }
    // The window messages waiting for the window.
    std::vector<uint32_t> WindowMessages() {
        std::vector<uint32_t> seen;
        win::Msg msg;
        while (win::PeekMessage(&msg, m_window, 0, 0, 1)) seen.push_back(msg.message);
        return seen;
    }
    // The splash pictures in the program folder (the store's is the device root), under every layout
    // suffix the display's shape may ask for.
    void PlaceSplashes() {
        for (const char* name : {"splash", "splash_truck", "sdout"})
            for (const char* suffix : {"", "_pt", "_ls", "_sq", "_ws", "_xw", "_xt"})
                std::filesystem::copy_file(std::string(TROVELA_SKIN_SOURCE) + "/splash.png",
                                           m_settings.Dir().File(std::string(name) + suffix + ".png"));
    }
    static bool Tried(const std::string& path, const char* name) {
        const size_t slash = path.find_last_of("\\/");
        return path.compare(slash + 1, std::strlen(name), name) == 0 &&
               (path.size() == slash + 1 + std::strlen(name) + 4 || path[slash + 1 + std::strlen(name)] == '_');
    }

    AppSettings m_settings;
    mgrtest::TestSurfaceMgr m_manager;
    win::HWND m_window = win::kNoWindow;
    MainTestApp m_app;
};

TEST_F(AppMainTest, SplashFollowsTheSettingAndTheHideOption) {
    PlaceSplashes();
    struct Case {
        int32_t setting;
        bool storage;
        const char* tried; // null: nothing shown
    } cases[] = {{1, false, "splash"}, {2, false, "splash_truck"}, {2, true, "sdout"}, {-7, false, "splash"},
                 {0, false, nullptr}};
    m_app.Initialise(m_window);
    for (const Case& c : cases) {
        m_settings.SetInt("ShowSplash", c.setting, "User Settings");
        const size_t before = m_manager.Presents();
        EXPECT_EQ(m_app.ShowSplash(c.storage), 0) << c.setting;
        if (c.tried == nullptr) {
            EXPECT_EQ(m_manager.Presents(), before);
            continue;
        }
        const std::string path = m_manager.LastSplashPath().GetNarrowText();
        EXPECT_TRUE(Tried(path, c.tried)) << c.setting << ": " << path;
        EXPECT_GT(m_manager.Presents(), before) << c.setting;
    }
}

TEST_F(AppMainTest, HideOptionShowsNoSplashAndNoManagerAnswersMinusOne) {
    QorAppContainer bare;
    EXPECT_EQ(bare.ShowSplash(false), -1);
    m_settings.SetInt("ShowSplash", 2, "User Settings");
    m_app.Start(m_window, "trovela -HIDE", nullptr);
    EXPECT_TRUE(m_app.HideOption());
    EXPECT_FALSE(m_app.ForceDimsOption());
    const size_t before = m_manager.Presents();
    EXPECT_EQ(m_app.ShowSplash(false), 0);
    EXPECT_EQ(m_manager.Presents(), before);
    EXPECT_TRUE(m_manager.LastSplashPath().IsEmpty());
}

std::vector<std::string> g_windowCalls;
int32_t RecordInitial(int32_t value) {
    g_windowCalls.push_back("initial " + std::to_string(value));
    return 0;
}
int32_t RecordShowHide(int32_t show, int32_t hide) {
    g_windowCalls.push_back("showhide " + std::to_string(show) + " " + std::to_string(hide));
    return 0;
}

int32_t RecordResize(int32_t top, int32_t left, int32_t height, int32_t width) {
    g_windowCalls.push_back("resize " + std::to_string(top) + " " + std::to_string(left) + " " +
                            std::to_string(height) + " " + std::to_string(width));
    return 0;
}
int32_t AnswerInputPanel() {
    return 7;
}

// The window's callbacks: installed in the root (where the SDK's window requests find them), the
// initial one called at once, "hide" hides the window through show/hide, key 264 coming up runs the
// initial callback again; "output_asr_grammar" reaches the root.
TEST_F(AppMainTest, TheWindowsCallbacksAndTheHideOption) {
    g_windowCalls.clear();
    AppWindowCallbacks callbacks;
    callbacks.initial = RecordInitial;
    callbacks.showHide = RecordShowHide;
    callbacks.resize = RecordResize;
    callbacks.inputPanelQuery = AnswerInputPanel;
    ASSERT_EQ(m_app.Start(m_window, "trovela /hide /Output_ASR_Grammar", &callbacks), 0);
    EXPECT_EQ(g_windowCalls, (std::vector<std::string>{"initial 0", "showhide 0 1"}));
    AppContainerRoot* root = m_app.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->asrGrammarOutput);
    ASSERT_NE(root->stateHook, nullptr);
    ASSERT_NE(root->resizeHook, nullptr);
    ASSERT_NE(root->inputPanelQueryHook, nullptr);
    g_windowCalls.clear();
    root->stateHook(0, 0);
    root->resizeHook(1, 2, 3, 4);
    EXPECT_EQ(g_windowCalls, (std::vector<std::string>{"showhide 0 0", "resize 1 2 3 4"}));
    EXPECT_EQ(root->inputPanelQueryHook(), 7);
    g_windowCalls.clear();
    AppEvent up{};
    up.code = int32_t(AppCode::kKeyUp);
    up.param = AppKey::kInitialCallbackKey;
    m_app.OnKeyUp(up);
    EXPECT_EQ(g_windowCalls, std::vector<std::string>{"initial 0"});
}

TEST(AppMainTimeZone, OverrideOfZeroOrMoreIsGivenNegativeLeavesTheZone) {
    AppSettings settings;
    for (int32_t zone : {-1, -50, 0, 7}) {
        RecordingZones zones;
        settings.SetInt("TimeZoneOverride", zone, "Application");
        QorAppContainer::ApplyTimeZoneOverride(&zones);
        if (zone < 0) {
            EXPECT_TRUE(zones.given.empty()) << zone;
        } else {
            EXPECT_EQ(zones.given, std::vector<int32_t>{zone});
        }
    }
}

TEST_F(AppMainTest, FailedStartSignalsTheEndAndPostsTheExitMessage) {
    struct Case {
        bool manager;
        bool root;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        MainTestApp app;
        app.manager = c.manager ? &m_manager : nullptr;
        app.makeRoot = c.root;
        // The window tears down with its error rather than ending as after a run.
        EXPECT_EQ(app.Start(m_window, "", nullptr), QorAppContainer::kStartFailed);
        EXPECT_TRUE(app.EndedEvent().IsSet());
        EXPECT_EQ(WindowMessages(), std::vector<uint32_t>{QorAppContainer::kExitMessage});
        EXPECT_EQ(app.mainThreadStarts, 0);
        EXPECT_EQ(app.RefCount(), 0);
    }
}

TEST_F(AppMainTest, OnAConcurrentLoopProgramEventsPostThroughTheQueue) {
    m_app.Initialise(m_window);
    RecordingSink sink;
    m_app.SetEventSink(&sink);
    AppEventPayload post(66, 4, 10, 20);
    GetEventBus()->Send(QorAppContainer::kBusPostAppEvent, &post);
    // PostEvent's answer written back.
    EXPECT_EQ(post.code, 0u);
    GetEventBus()->Send(QorAppContainer::kBusPowerNotice, nullptr);
    // A display change sent off the UI thread re-lays the root out on it.
    std::thread([] { GetEventBus()->Send(QorAppContainer::kBusDisplayTypeChanged, nullptr); }).join();
    const std::vector<AppEvent> events = sink.Events();
    ASSERT_EQ(sink.Codes(), (std::vector<int32_t>{66, 6, 2}));
    EXPECT_EQ(events[0].param, 4);
    EXPECT_EQ(events[0].x, 10);
    EXPECT_EQ(events[0].y, 20);
    EXPECT_EQ(events[1].x, 0);
}

TEST_F(AppMainTest, ProgramEventsConcurrentFromAnyThreadReachTheQueue) {
    m_app.Initialise(m_window);
    // The sink runs under the container's lock.
    RecordingSink sink;
    m_app.SetEventSink(&sink);
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                AppEventPayload p(uint32_t(115 + t), uint32_t(i), 0, 0);
                GetEventBus()->Send(i % 5 == 0 ? QorAppContainer::kBusPowerNotice : QorAppContainer::kBusPostAppEvent,
                                    &p);
            }
        });
    for (std::thread& s : senders) s.join();
    std::map<int32_t, int> perCode;
    for (int32_t code : sink.Codes()) ++perCode[code];
    EXPECT_EQ(perCode, (std::map<int32_t, int>{{6, 40}, {115, 40}, {116, 40}, {117, 40}, {118, 40}}));
}

// A suite of its own: threads that other cases leave running (the voices' after a dispatch) would wait
// on this case's clock.
class AppMainCleanupTest : public AppMainTest {};

TEST_F(AppMainCleanupTest, PowerNoticeCleansUpAndRestartsTheTimer) {
    testsupport::FakeClock clock(1000);
    RecordingSink sink;
    // The timer's thread waits on this clock: the application ends before the clock goes, on every
    // way out of the test (a failed assertion included), or that thread would wait on a dead clock.
    struct EndsFirst {
        MainTestApp& app;
        ~EndsFirst() {
            app.SetEventSink(nullptr);
            app.EndForTest();
        }
    } endsFirst{m_app};
    m_app.Initialise(m_window);
    m_app.SetEventSink(&sink);
    CleanupCounter cleanups;
    CPeriodicTimer* timer = m_app.CleanupTimer();
    ASSERT_NE(timer, nullptr);
    // Waits are matched by their deadlines: a count of sleepers could be met by another thread, or by
    // the timer's old wait before the restart has taken it down.
    ASSERT_TRUE(clock.WaitForSleeperUntil(1000 + kTimerMemoryCleanupPeriodMs));
    clock.Advance(kTimerMemoryCleanupPeriodMs - 10);
    const uint64_t cleanedAt = clock.NowMs();
    m_app.OnCleanupForTest();
    EXPECT_EQ(cleanups.count, 1);
    // A full period from the clean-up, not from the start.
    ASSERT_TRUE(clock.WaitForSleeperUntil(cleanedAt + kTimerMemoryCleanupPeriodMs));
    clock.Advance(20);
    EXPECT_TRUE(sink.Codes().empty());
    clock.Advance(kTimerMemoryCleanupPeriodMs);
    ASSERT_TRUE(sink.WaitFor(1));
    ASSERT_EQ(sink.Codes(), std::vector<int32_t>{int32_t(kTimerMemoryCleanupId)});
    m_app.OnCleanupForTest();
    EXPECT_EQ(cleanups.count, 2);
}

TEST_F(AppMainTest, StorageNoticeEndsTheUserInterfaceOnlyWhenTheCardIsGone) {
    struct Case {
        const char* what;
        bool folderThere;
        const char* removedPath; // null: event 4
        bool lost;
    } cases[] = {
        {"notice, folder there", true, nullptr, false},
        {"other drive removed", true, "\\Other Card", false},
        {"own card, other case", true, "\\STORAGE card", true},
        {"notice, folder gone", false, nullptr, true},
    };
    for (const Case& c : cases) {
        MainTestApp app;
        app.mapFolderThere = c.folderThere;
        if (c.removedPath == nullptr) app.OnStorageNoticeForTest(0);
        else app.OnPathRemovedForTest(c.removedPath);
        EXPECT_EQ(app.steps.size(), c.lost ? 1u : 0u) << c.what;
        EXPECT_EQ(app.QuitRequested(), c.lost) << c.what;
        if (c.lost) {
            app.OnStorageNoticeForTest(1);
            EXPECT_EQ(app.steps.size(), 1u) << c.what << ": handled once";
        }
    }
}

TEST_F(AppMainTest, StorageNoticeAfterSuspendWaitsForTheCard) {
    m_app.mapFolderThere = false;
    m_app.SetResumedFromSuspend(true);
    m_app.OnStorageNoticeForTest(0);
    EXPECT_EQ(m_app.sleeps, std::vector<int32_t>(8, 1000));
    EXPECT_TRUE(m_app.StorageLossHandled());
    // An unreadable map setting does nothing at all.
    MainTestApp other;
    other.mapFolderReadable = false;
    other.OnStorageNoticeForTest(1);
    EXPECT_TRUE(other.sleeps.empty());
    EXPECT_FALSE(other.QuitRequested());
}

TEST_F(AppMainTest, DataCardGoneShowsTheCardPictureAndBackReturns) {
    PlaceSplashes();
    m_settings.SetInt("ShowSplash", 1, "User Settings");
    m_app.Initialise(m_window);
    RecordingSink sink;
    m_app.SetEventSink(&sink);
    m_app.mapFolderThere = false;
    static int s_cardGone = 0;
    s_cardGone = 0;
    const uint32_t gone = QorAppContainer::kBusDataCardGone;
    const auto count = [](uint32_t, CEventPayload*) -> int32_t {
        ++s_cardGone;
        return 0;
    };
    ASSERT_NE(GetEventBus(), nullptr);
    GetEventBus()->AddCallback(+count, &gone, 1);
    EXPECT_EQ(m_app.OnDataCardGone(), -1);
    GetEventBus()->RemoveCallback(+count);
    EXPECT_EQ(s_cardGone, 1) << "program event 59 once";
    const std::string shown = m_manager.LastSplashPath().GetNarrowText();
    EXPECT_TRUE(Tried(shown, "sdout")) << shown;
    EXPECT_EQ(m_app.OnDataCardBack(), -1);
    m_app.mapFolderThere = true;
    EXPECT_EQ(m_app.OnDataCardBack(), 0);
    EXPECT_EQ(m_app.steps, std::vector<std::string>{"close gps"});
    ASSERT_EQ(sink.Codes(), (std::vector<int32_t>{19, 19}));
    EXPECT_EQ(sink.Events()[0].param, 3);
    EXPECT_EQ(sink.Events()[1].param, 0);
    // With the card there the GPS comes back at once.
    EXPECT_EQ(m_app.OnDataCardGone(), 0);
    EXPECT_EQ(m_app.steps.back(), "reopen gps");
}

// A device's arrival opens the receiver when none is open, and never while the route demonstration's
// receiver runs.
TEST_F(AppMainTest, ADeviceArrivalOpensTheReceiverUnlessOpenOrInADemo) {
    const struct {
        bool open;
        bool demo;
        bool opens;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        MainTestApp app;
        app.receiverOpen = c.open;
        app.demoRunning = c.demo;
        app.OnDeviceArrivedForTest();
        EXPECT_EQ(app.steps, c.opens ? std::vector<std::string>{"reopen gps"} : std::vector<std::string>{})
            << c.open << c.demo;
    }
}

// A display change lays the root out over the new logical screen with a drawing surface of that size,
// and leaves drawing that was switched off switched off.
TEST_F(AppMainTest, ADisplayChangeFollowsTheWindowAndKeepsDrawingOff) {
    m_app.Initialise(m_window);
    AppContainerRoot* root = m_app.Root();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(win::SetWindowRect(m_window, {0, 0, 240, 320}));
    m_manager.SuspendDrawing();
    m_app.OnDisplayChangedForTest();
    const ShortRect rect = root->GetRect();
    EXPECT_EQ(rect.right - rect.left, 240);
    EXPECT_EQ(rect.bottom - rect.top, 320);
    ASSERT_NE(root->DrawingSurface(), nullptr);
    EXPECT_EQ(root->DrawingSurface()->GetWidth(), 240);
    EXPECT_EQ(root->DrawingSurface()->GetHeight(), 320);
    EXPECT_EQ(root->Display().width, 240);
    EXPECT_FALSE(m_manager.IsDrawingEnabled());
    m_manager.ResumeDrawing();
}

// The storage card's loss and a close mark the map layer dirty, so that it waits for the next present.
TEST_F(AppMainTest, TheCardsLossAndACloseMarkTheMainLayerDirty) {
    m_settings.SetInt("HomeScreenUseFirstRun", 0, "Application");
    m_settings.SetInt("PlayWelcome", 0, "Application");
    m_app.Initialise(m_window);
    mgrtest::TestLayer lost(&m_manager), closed(&m_manager);
    m_manager.AddLayer(&lost);
    m_manager.AddLayer(&closed);
    m_manager.SetMainLayer(&lost);
    m_app.StorageLossForTest();
    EXPECT_TRUE(lost.IsDirty());
    m_manager.SetMainLayer(&closed);
    AppEvent close{};
    close.code = AppCode::kClose;
    ASSERT_FALSE(closed.IsVisible());
    m_app.DispatchEvent(close);
    EXPECT_TRUE(m_app.QuitRequested());
    // The dispatch's own paint presents, which shows a layer that was waiting.
    EXPECT_TRUE(closed.IsDirty() || closed.IsVisible());
    m_manager.SetMainLayer(nullptr);
    m_manager.RemoveLayer(&closed);
    m_manager.RemoveLayer(&lost);
}

// Hiding tells the screens (19 with 3) unless an SDK client takes the guidance map, which the screens
// go on drawing for.
TEST_F(AppMainTest, HidingTellsTheScreensUnlessAnSdkClientTakesTheGuidanceMap) {
    m_app.Initialise(m_window);
    RecordingSink sink;
    m_app.SetEventSink(&sink);
    m_app.mapSubscribed = true;
    m_app.OnHide();
    EXPECT_TRUE(sink.Codes().empty());
    m_app.mapSubscribed = false;
    m_app.OnHide();
    ASSERT_EQ(sink.Codes(), std::vector<int32_t>{19});
    EXPECT_EQ(sink.Events()[0].param, 3);
}

TEST_F(AppMainTest, InputBlockAnswersOnlyWhileNoSdkServerIsConnected) {
    m_app.BlockInput(true);
    EXPECT_EQ(m_app.SetInputBlocked(0), 1);
    EXPECT_TRUE(m_app.InputBlocked());
    m_app.sdk = true;
    EXPECT_EQ(m_app.SetInputBlocked(0), 0);
    EXPECT_EQ(m_app.SetInputBlocked(5), 0);
    EXPECT_EQ(m_app.SetInputBlocked(1), 1);
    EXPECT_TRUE(m_app.InputBlocked());
}

TEST_F(AppMainTest, UninitDuringARestartKeepsTimersAndThreads) {
    m_app.Initialise(m_window);
    ASSERT_TRUE(m_app.CleanupTimerRunning());
    m_app.SetRestartInProgress(true);
    m_app.EndForTest();
    EXPECT_TRUE(m_app.CleanupTimerRunning());
    EXPECT_NE(m_app.Queue(), nullptr);
    m_app.SetRestartInProgress(false);
    m_app.EndForTest();
    EXPECT_FALSE(m_app.CleanupTimerRunning());
    EXPECT_EQ(m_app.Queue(), nullptr);
}

TEST_F(AppMainTest, WholeRunEndsOnCloseInOrder) {
    m_app.realMainThread = true;
    m_app.Initialise(m_window);
    EXPECT_TRUE(m_app.MainThreadRunning());
    m_app.PostEvent(16, 0, AppPoint{}, nullptr, false);
    ASSERT_EQ(platform::WaitForSingleObject(&m_app.EndedEvent(), 30000), 0u);
    // The exit message follows the ended event.
    std::vector<uint32_t> seen;
    for (int i = 0; i < 3000 && seen.empty(); ++i) {
        seen = WindowMessages();
        if (seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen, std::vector<uint32_t>{QorAppContainer::kExitMessage});
    // The root's run ended and the root went with it.
    EXPECT_EQ(m_app.Root(), nullptr);
    m_app.EndForTest();
    EXPECT_FALSE(m_app.MainThreadRunning());
    EXPECT_EQ(m_app.Queue(), nullptr);
}

} // namespace
