#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/WinMain.h"
#include "dqorutil/MessageBoxHandler.h"
#include "platform/kernel/SharedObjects.h"
#include "platform/kernel/WaitObjects.h"
#include "platform/window/Instance.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Shell.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace {

namespace win = platform::window;

struct Posted {
    int32_t code;
    int32_t param;
    int32_t x;
    int32_t y;
    bool operator==(const Posted& o) const {
        return code == o.code && param == o.param && x == o.x && y == o.y;
    }
};

std::ostream& operator<<(std::ostream& out, const Posted& p) {
    return out << "{" << p.code << ", " << p.param << ", " << p.x << ", " << p.y << "}";
}

class RecordingApp final : public AppMainBase {
public:
    int32_t Start(win::HWND window, const char* commandLine, const AppWindowCallbacks* callbacks) override {
        started = window;
        startedWith = commandLine ? commandLine : "";
        this->callbacks = callbacks ? *callbacks : AppWindowCallbacks{};
        if (onStart) onStart(*this);
        return startResult;
    }
    int32_t WaitAndRelease() override {
        ++released;
        return 0;
    }
    int PostEvent(int32_t code, int32_t param, AppPoint point, const AppEventCompletion*, bool) override {
        events.push_back(Posted{code, param, point.x, point.y});
        return 0;
    }
    void PostRemovedDrivePath(const char16_t* path) override { paths.emplace_back(path); }
    const char16_t* GetAppName() override { return u"Trovela"; }
    void OnHide() override { ++hides; }
    void OnShow() override { ++shows; }

    int32_t startResult = 0;
    void (*onStart)(RecordingApp&) = nullptr;
    win::HWND started = win::kNoWindow;
    std::string startedWith;
    AppWindowCallbacks callbacks;
    std::vector<Posted> events;
    std::vector<std::u16string> paths;
    int released = 0;
    int hides = 0;
    int shows = 0;
};

struct BoxRecord final : MessageBoxHandler {
    BoxRecord() { SetMessageBoxHandler(this); }
    ~BoxRecord() override { SetMessageBoxHandler(nullptr); }
    int Show(const char16_t* text, const char* title, uint32_t type) override {
        std::string narrow;
        for (const char16_t* p = text; p && *p; ++p)
            narrow += char(*p);
        shown.push_back(narrow + "|" + (title ? title : "") + "|" + std::to_string(type));
        return kAnswerOk;
    }
    void PostQuit(int) override {}
    std::vector<std::string> shown;
};

intptr_t Point(int32_t x, int32_t y) {
    return intptr_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16);
}

// A frame with its window up on this thread; the window's queue is the test's recording queue.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        chmod(folder.Path().c_str(), 0700);
        win::SetInstanceFolder(folder.Path());
        win::ResetShellRecord();
        frame.Init(0, &app);
        MainFrame::SetCurrent(&frame);
    }
    void TearDown() override {
        if (frame.window != win::kNoWindow) frame.Teardown();
        MainFrame::SetCurrent(nullptr);
        win::DiscardThreadQueue();
        win::SetInstanceFolder("");
    }
    void Up() {
        ASSERT_EQ(frame.CreateMainWindow(), 0);
        app.events.clear();
    }
    intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
        return MainFrame::WndProc(frame.window, message, wParam, lParam);
    }
    void Queue(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
        win::PostMessage(frame.window, message, wParam, lParam);
    }

    testsupport::TempDir folder;
    RecordingApp app;
    MainFrame frame;
};

TEST_F(MainFrameTest, CommandLineOptions) {
    struct Case {
        const char16_t* line;
        int32_t forced[4];
        int32_t sip;
        uintptr_t listener;
    };
    const Case cases[] = {
        {u"forcedims=10,20,300,400", {10, 20, 300, 400}, 0, 0},
        {u"forcedims=1,2,3", {0, 0, 0, 0}, 0, 0},
        {u"forcedims=1,2,3,x", {0, 0, 0, 0}, 0, 0},
        // A match counts inside a longer word; the values are read with the option's own spelling.
        {u"xforcedims=-1, 2,3,4 sipcontrolled", {-1, 2, 3, 4}, 1, 0},
        {u"FORCEDIMS=1,2,3,4", {0, 0, 0, 0}, 0, 0},
        {u"forcedims=99999999999,1,2,3", {2147483647, 1, 2, 3}, 0, 0},
        {u"hide ListnerWindow=1A2B", {0, 0, 0, 0}, 0, 0x1A2B},
        {u"ListnerWindow=zz", {0, 0, 0, 0}, 0, 0},
        {nullptr, {0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        MainFrame f;
        f.Init(0, &app);
        f.ParseCommandLine(c.line);
        SCOPED_TRACE(f.commandLine);
        EXPECT_EQ(std::vector<int32_t>(f.forced, f.forced + 4), std::vector<int32_t>(c.forced, c.forced + 4));
        EXPECT_EQ(f.sipControl, c.sip);
        EXPECT_EQ(f.listenerWindow, c.listener);
    }
    // The 8-bit text keeps 255 bytes and never half a character.
    std::u16string longLine(300, u'a');
    longLine[254] = u'\u00e9';
    MainFrame f;
    f.Init(0, &app);
    f.ParseCommandLine(longLine.c_str());
    EXPECT_EQ(std::string(f.commandLine).size(), 254u);
}

TEST_F(MainFrameTest, ForcedGeometryPlacesTheWindowAndResizeKeepsTopAndLeft) {
    frame.ParseCommandLine(u"forcedims=10,20,300,400");
    Up();
    win::WindowRect rect;
    ASSERT_TRUE(win::GetWindowRect(frame.window, &rect));
    EXPECT_EQ(rect.left, 20);
    EXPECT_EQ(rect.top, 10);
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 300);

    EXPECT_EQ(frame.SetForcedGeometry(7, 8, 0, 50), 0);
    EXPECT_EQ(std::vector<int32_t>(frame.forced, frame.forced + 4), (std::vector<int32_t>{10, 20, 0, 0}));
    ASSERT_TRUE(win::GetWindowRect(frame.window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, win::ScreenWidth());
    EXPECT_EQ(rect.bottom, win::ScreenHeight());
    EXPECT_EQ(app.events, (std::vector<Posted>{{2, 0, 10, 20}}));

    app.events.clear();
    frame.SetForcedGeometry(1, 2, 300, 400);
    EXPECT_EQ(app.events.back(), (Posted{2, 300 | (400 << 16), 1, 2}));
}

TEST_F(MainFrameTest, ListenerWindowTakesEveryKeyAndHotKey) {
    Up();
    const win::HWND listener = win::CreateWindowObject(win::WindowRect{});
    frame.listenerWindow = listener;
    Send(win::kWmKeyDown, 38);
    Send(win::kWmKeyUp, 27);
    Send(win::kWmChar, 'a');
    Send(win::kWmHotKey, 195);
    std::vector<uint32_t> forwarded;
    win::Msg msg;
    while (win::PeekMessage(&msg, listener, 0, 0, win::kPmRemove))
        forwarded.push_back(msg.message);
    EXPECT_EQ(forwarded,
              (std::vector<uint32_t>{win::kWmKeyDown, win::kWmKeyUp, win::kWmChar, win::kWmHotKey}));
    EXPECT_TRUE(app.events.empty());
    win::DestroyWindowObject(listener);
}

TEST_F(MainFrameTest, KeyPairFilter) {
    struct Step {
        uint32_t message;
        uintptr_t key;
    };
    struct Case {
        const char* name;
        Step first;
        Step queued; // what waits in the queue when the first arrives
        Step second;
        std::vector<Posted> expected;
    };
    const Case cases[] = {
        {"up then 131",
         {win::kWmKeyDown, 38},
         {win::kWmKeyDown, 131},
         {win::kWmKeyDown, 131},
         {{29, 260, 0, 0}}},
        {"down up then 131",
         {win::kWmKeyUp, 40},
         {win::kWmKeyUp, 131},
         {win::kWmKeyUp, 131},
         {{30, 261, 0, 0}}},
        {"left then 132",
         {win::kWmKeyDown, 37},
         {win::kWmKeyDown, 132},
         {win::kWmKeyDown, 132},
         {{29, 136, 0, 0}}},
        {"up then another message",
         {win::kWmKeyDown, 38},
         {win::kWmKeyDown, 131},
         {win::kWmMouseMove, 0},
         {{29, 137, 0, 0}, {34, 0, 0, 0}}},
        // 131 pairs only with up and down; the left arrow goes at once, and so does its follower.
        {"left then 131",
         {win::kWmKeyDown, 37},
         {win::kWmKeyDown, 131},
         {win::kWmKeyDown, 131},
         {{29, 136, 0, 0}, {29, 131, 0, 0}}},
        // The partner must be of the same kind.
        {"up then a 131 release",
         {win::kWmKeyDown, 38},
         {win::kWmKeyUp, 131},
         {win::kWmKeyUp, 131},
         {{29, 137, 0, 0}, {30, 131, 0, 0}}},
    };
    Up();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.events.clear();
        Queue(c.queued.message, c.queued.key);
        Send(c.first.message, c.first.key);
        win::DiscardThreadQueue();
        Send(c.second.message, c.second.key);
        EXPECT_EQ(app.events, c.expected);
        EXPECT_EQ(frame.heldKeyValid, 0);
    }
}

TEST_F(MainFrameTest, TapWhileAnArrowWaitsIsTheVolumeKey) {
    Up();
    for (auto [key, volume] : {std::pair<uintptr_t, int32_t>{38, 262}, {40, 263}}) {
        app.events.clear();
        Queue(win::kWmKeyDown, key);
        Queue(win::kWmLButtonUp, 0, Point(5, 5));
        Send(win::kWmLButtonDown, 1, Point(5, 5));
        EXPECT_EQ(app.events, (std::vector<Posted>{{30, volume, 0, 0}}));
        EXPECT_EQ(win::QueuedMessageCount(), 0u);
    }
    app.events.clear();
    Send(win::kWmLButtonDown, 1, Point(-3, 7));
    EXPECT_EQ(app.events, (std::vector<Posted>{{46, 0, -3, 7}}));
}

TEST_F(MainFrameTest, InputTable) {
    struct Case {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        std::vector<Posted> expected;
    };
    const Case cases[] = {
        {win::kWmClose, 0, 0, {{16, 0, 0, 0}}},
        {win::kWmSettingChange, 0x3002, 0, {{2, 0, 0, 0}}},
        {win::kWmSettingChange, 0x1234, 0, {}},
        {win::kWmKeyDown, 112, 0, {{29, 258, 0, 0}}},
        {win::kWmKeyUp, 27, 0, {{30, 257, 0, 0}}},
        {win::kWmKeyUp, 17, 0, {}},
        {win::kWmChar, 0xE9, 0, {{31, 0xE9, 0, 0}}},
        {win::kWmTimer, 7, 0, {{15, 7, 0, 0}}},
        {win::kWmMouseMove, 0, Point(10, -2), {{34, 0, 10, -2}}},
        {win::kWmLButtonUp, 0, Point(1, 2), {{47, 0, 1, 2}}},
        {win::kWmLButtonDoubleClick, 0, Point(1, 2), {{48, 0, 1, 2}}},
        {win::kWmRButtonDown, 0, Point(1, 2), {{50, 0, 1, 2}}},
        {win::kWmRButtonUp, 0, Point(1, 2), {{51, 0, 1, 2}}},
        {win::kWmRButtonDoubleClick, 0, Point(1, 2), {{52, 0, 1, 2}}},
        {win::kWmMouseWheel, uintptr_t(uint16_t(-120)) << 16, 0, {{29, 139, 0, 0}}},
        {win::kWmMouseWheel, uintptr_t(120) << 16, 0, {{29, 137, 0, 0}}},
        {win::kWmHotKey, 195, 0, {{82, 0, 0, 0}}},
        {FrameMessage::kMemoryCleanup, 0, 0, {{26, 0, 0, 0}}},
        {FrameMessage::kSharedDestination, 0, 0, {{13, 0, 0, 0}}},
        {FrameMessage::kContactDestination, 3, 4, {{14, 0, 3, 4}}},
        {win::kWmSysCommand, 0xF063, 0, {{16, 0, 0, 0}}},
        {win::kWmDeviceChange, 0x8000, 0, {{3, 0, 0, 0}}},
    };
    Up();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        app.events.clear();
        Send(c.message, c.wParam, c.lParam);
        EXPECT_EQ(app.events, c.expected);
    }
    DeviceBroadcastHeader volume{12, 3, 0}, port{12, 2, 0};
    app.events.clear();
    Send(win::kWmDeviceChange, 0x8004, reinterpret_cast<intptr_t>(&port));
    Send(win::kWmDeviceChange, 0x8004, reinterpret_cast<intptr_t>(&volume));
    EXPECT_EQ(app.events, (std::vector<Posted>{{4, 0, 0, 0}}));
}

TEST_F(MainFrameTest, EscapeIsTheDialogsBackOnItsReleaseAndLeavesTheWindowUp) {
    Up();
    Send(win::kWmKeyDown, 27);
    EXPECT_TRUE(app.events.empty());
    EXPECT_FALSE(win::IsWindowMinimised(frame.window)) << "a minimised navigator is a page nobody leaves";
    EXPECT_EQ(app.hides, 0);
    Send(win::kWmKeyUp, 27);
    EXPECT_EQ(app.events, (std::vector<Posted>{{30, 257, 0, 0}}));
}

TEST_F(MainFrameTest, HiddenAndShownAgainFromOutsideComesBackInFrontRedrawn) {
    Up();
    Send(FrameMessage::kHide);
    EXPECT_TRUE(win::IsWindowMinimised(frame.window));
    EXPECT_EQ(app.hides, 1);
    EXPECT_EQ(win::CurrentShellRecord().lastFullScreenFlags, 0x15u);
    app.events.clear();
    Send(FrameMessage::kShow);
    EXPECT_EQ(win::GetForegroundWindow(), frame.window);
    EXPECT_EQ(win::CurrentShellRecord().lastFullScreenFlags, 0x0Au);
    EXPECT_EQ(app.events, (std::vector<Posted>{{7, 0, 0, 0}}));
}

TEST_F(MainFrameTest, ActivationAndIdleTimer) {
    Up();
    EXPECT_TRUE(win::IsTimerRunning(frame.window, MainFrame::kIdleTimerId));
    Send(win::kWmActivate, 0);
    EXPECT_EQ(frame.active, 0);
    EXPECT_FALSE(win::IsTimerRunning(frame.window, MainFrame::kIdleTimerId));
    EXPECT_EQ(win::CurrentShellRecord().lastFullScreenFlags, 0x04u);
    Send(win::kWmActivate, 1);
    EXPECT_EQ(frame.active, 1);
    EXPECT_TRUE(win::IsTimerRunning(frame.window, MainFrame::kIdleTimerId));
    EXPECT_EQ(app.events, (std::vector<Posted>{{20, 0, 0, 0}, {7, 0, 0, 0}}));
    // The idle tick posts nothing and runs on.
    app.events.clear();
    Send(win::kWmTimer, MainFrame::kIdleTimerId);
    EXPECT_TRUE(app.events.empty());
    EXPECT_TRUE(win::IsTimerRunning(frame.window, MainFrame::kIdleTimerId));
}

TEST_F(MainFrameTest, TrayCallbackShowsOnATap) {
    Up();
    EXPECT_TRUE(win::CurrentShellRecord().trayShown);
    Send(FrameMessage::kTrayCallback, 1, win::kWmLButtonDown);
    const win::ShellRecord record = win::CurrentShellRecord();
    EXPECT_EQ(record.lastTrayOperation, win::kNimModify);
    EXPECT_EQ(std::u16string(record.tray.tip), u"Trovela");
    EXPECT_EQ(record.tray.callbackMessage, 1278u);
    EXPECT_EQ(app.events, (std::vector<Posted>{{7, 0, 0, 0}}));
}

TEST_F(MainFrameTest, ZoomMessagesAreRelativeToTheWindow) {
    frame.ParseCommandLine(u"forcedims=10,20,300,400");
    Up();
    Send(frame.zoomBegin, uintptr_t(Point(25, 15)), Point(30, 40));
    Send(frame.zooming, uintptr_t(Point(25, 15)), Point(30, 40));
    Send(frame.zoomEnd, 0, 0);
    EXPECT_EQ(app.events,
              (std::vector<Posted>{
                  {41, 10 | (30 << 16), 5, 5},
                  {43, 10 | (30 << 16), 5, 5},
                  {42, int32_t(uint32_t(uint16_t(-20)) | uint32_t(uint16_t(-10)) << 16), -20, -10}}));
}

TEST_F(MainFrameTest, RemovedDrivePathsGoToTheApplicationAndNoticesAreFreed) {
    Up();
    Send(FrameMessage::kFileChange, 0,
         reinterpret_cast<intptr_t>(
             win::MakeFileChangeNotice(win::kShcneDriveRemoved, u"\\Storage Card", u"\\SD")));
    Send(FrameMessage::kFileChange, 0,
         reinterpret_cast<intptr_t>(
             win::MakeFileChangeNotice(win::kShcneDriveAdded, u"\\Storage Card", nullptr)));
    Send(FrameMessage::kFileChange, 0, 0);
    EXPECT_EQ(app.paths, (std::vector<std::u16string>{u"\\Storage Card", u"\\SD"}));
}

TEST_F(MainFrameTest, OrderlyExit) {
    Up();
    const win::HWND window = frame.window;
    Send(FrameMessage::kExit);
    EXPECT_EQ(app.events, (std::vector<Posted>{{16, 0, 0, 0}}));
    EXPECT_EQ(app.hides, 1);
    EXPECT_EQ(app.released, 1);
    EXPECT_FALSE(win::IsWindow(window));
    EXPECT_EQ(frame.window, win::kNoWindow);
    EXPECT_FALSE(win::CurrentShellRecord().trayShown);
    win::Msg msg;
    EXPECT_EQ(win::GetMessage(&msg, win::kNoWindow, 0, 0), 0); // the loop's end
}

TEST_F(MainFrameTest, ErrorsAndTheErrorBox) {
    EXPECT_EQ(frame.SetError(nullptr), kMainFrameFail);
    EXPECT_EQ(std::u16string(frame.errorText), u"Invalid error code description.");
    EXPECT_EQ(frame.SetError(u"Initializaiton failed"), 0);
    EXPECT_EQ(frame.Show(), 1);
    EXPECT_EQ(frame.Hide(), 1);
    BoxRecord box;
    frame.Teardown();
    EXPECT_EQ(box.shown, (std::vector<std::string>{"Initializaiton failed|Error|65552"}));
}

TEST_F(MainFrameTest, RunAnswers) {
    BoxRecord box;
    setenv("TROVELA_HEADLESS", "1", 1);
    SetAvailableMemoryReader([]() -> uint64_t { return 10000 * 1024 - 1; });
    EXPECT_EQ(frame.Run(), kRunShortOfMemory);
    SetAvailableMemoryReader([]() -> uint64_t { return 10000 * 1024; });
    app.startResult = 5;
    EXPECT_EQ(frame.Run(), kMainFrameFail);
    EXPECT_EQ(box.shown, (std::vector<std::string>{"Initializaiton failed|Error|65552"}));
    EXPECT_EQ(frame.window, win::kNoWindow);
    SetAvailableMemoryReader(nullptr);
    unsetenv("TROVELA_HEADLESS");
    frame.errorText[0] = 0;
    win::DiscardThreadQueue();

    // Another copy's window: found, brought forward, and nothing made.
    ASSERT_TRUE(win::RegisterWindowClass("Trovela WndCls", &win::DefWindowProc));
    const win::HWND first =
        win::CreateWindowOfClass("Trovela WndCls", u"Trovela", 0, 0, 0, 0, 0, win::kNoWindow);
    EXPECT_EQ(frame.Run(), kRunAnotherCopy);
    EXPECT_EQ(win::GetForegroundWindow(), first);
    win::DestroyWindow(first);
    win::UnregisterWindowClass("Trovela WndCls");
}

// The whole start on this thread: the application hides the window through its callback, forces a
// geometry, and ends at once as its UI thread would, by posting the exit message.
TEST_F(MainFrameTest, RunStartsTheApplicationAndEndsAtTheExitMessage) {
    setenv("TROVELA_HEADLESS", "1", 1);
    platform::SharedEvent* created = platform::SharedEvent::Create(true, "Trovela_WindowCreated_Event");
    ASSERT_NE(created, nullptr);
    frame.ParseCommandLine(u"SIPControl hide");
    app.onStart = [](RecordingApp& a) {
        EXPECT_EQ(a.callbacks.inputPanelQuery(), 1);
        a.callbacks.showHide(0, 1);
        EXPECT_TRUE(win::IsWindowMinimised(a.started));
        a.callbacks.resize(1, 2, 30, 40);
        a.callbacks.showHide(1, 0);
        EXPECT_TRUE(win::IsWindowTopmost(a.started));
        win::PostMessage(a.started, FrameMessage::kExit, 0, 0);
    };
    EXPECT_EQ(frame.Run(), 0);
    EXPECT_EQ(app.startedWith, "SIPControl hide");
    EXPECT_EQ(app.released, 1);
    EXPECT_FALSE(win::IsWindow(app.started));
    EXPECT_EQ(frame.window, win::kNoWindow);
    EXPECT_EQ(created->Wait(0), platform::kWaitObject0);
    delete created;
    unsetenv("TROVELA_HEADLESS");
    // The resize, the show, and the exit's close, in order.
    std::vector<Posted> tail(app.events.end() - 3, app.events.end());
    EXPECT_EQ(tail, (std::vector<Posted>{{2, 30 | (40 << 16), 1, 2}, {7, 0, 0, 0}, {16, 0, 0, 0}}));
}

TEST(OemHotKeyDevice, Prefixes) {
    const std::pair<const char16_t*, int32_t> cases[] = {
        {u"ARTEMIS", 1}, {u"ORBIT", 1}, {u"POLA100", 1}, {u"POLA200", 0}, {u"POLA2000", 0},
        {u"arte", 0},    {u"POL", 0},   {u"", 0},        {nullptr, 0},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(IsOemHotKeyName(text), expected);
}

TEST(VirtualKeyMap, Table) {
    const std::pair<int32_t, int32_t> cases[] = {{8, 8},     {27, 257},  {13, 13},   {16, 16},  {17, 17},
                                                 {20, 20},   {37, 136},  {38, 137},  {39, 138}, {40, 139},
                                                 {112, 258}, {113, 259}, {114, 114}, {65, 65}};
    for (auto [key, ui] : cases)
        EXPECT_EQ(MapVirtualKeyToUiKey(key), ui) << key;
}

#ifdef TROVELA_FRAME_PROGRAM
// Two real copies of the program on one run-time folder, headless, with the frames kept.
TEST(MainFrameProcesses, SecondCopyRaisesTheFirstAndSigtermEndsIt) {
    testsupport::TempDir runtime, frames;
    chmod(runtime.Path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("TROVELA_HEADLESS", "1", 1);
    setenv("TROVELA_FRAME_DIR", frames.Path().c_str(), 1);
    testsupport::ChildProcess first, second;
    ASSERT_TRUE(first.Start(TROVELA_FRAME_PROGRAM, {"hide"}));
    ASSERT_TRUE(first.WaitForOutput("started \"hide\"", 30000)) << first.Output();
    ASSERT_TRUE(second.Start(TROVELA_FRAME_PROGRAM, {}));
    EXPECT_EQ(second.WaitForExit(30000), 1) << second.Output();
    // Raised: activated, so the first shows itself again.
    EXPECT_TRUE(first.WaitForOutput("event 20 0 0 0", 30000)) << first.Output();
    EXPECT_EQ(first.Stop(SIGTERM, 30000), 0) << first.Output();
    EXPECT_NE(first.Output().find("event 16 0 0 0"), std::string::npos);
    EXPECT_NE(first.Output().find("result 0"), std::string::npos);
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TROVELA_HEADLESS");
    unsetenv("TROVELA_FRAME_DIR");
    struct stat st {};
    EXPECT_EQ(stat(frames.File("frame_000000.png").c_str(), &st), 0);
}
#endif

} // namespace
