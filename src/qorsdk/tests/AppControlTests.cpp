#include "qorsdk/AppControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "testsupport/TempDir.h"

namespace win = platform::window;

namespace {

struct Launched {
    std::string commandLine;
    std::string path;
};
std::vector<Launched> g_launched;

int RecordLaunch(const char* commandLine, const void*, const char* programPath) {
    g_launched.push_back({commandLine, programPath});
    return 0;
}

// The pause of the exit's waits: counts, and lets the window go when its close has arrived and the
// test wants it to.
int g_pauses = 0;
bool g_closeEndsWindow = false;
bool g_closeArrived = false;
win::HWND g_window = win::kNoWindow;

void CountingPause(uint32_t) {
    ++g_pauses;
    win::Msg msg;
    while (win::PeekMessage(&msg, win::kNoWindow, 0, 0, win::kPmRemove)) {
        if (msg.message != win::kWmClose) continue;
        g_closeArrived = true;
        if (g_closeEndsWindow && g_window != win::kNoWindow) {
            win::DestroyWindow(g_window);
            g_window = win::kNoWindow;
        }
    }
}

class AppControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_launched.clear();
        g_pauses = 0;
        g_closeEndsWindow = false;
        g_closeArrived = false;
        SetAppControlLaunch(&RecordLaunch);
        SetAppControlPause(&CountingPause);
    }
    void TearDown() override {
        if (g_window != win::kNoWindow) win::DestroyWindow(g_window);
        g_window = win::kNoWindow;
        win::UnregisterWindowClass("Trovela WndCls");
        win::DiscardThreadQueue();
        SetAppControlLaunch(nullptr);
        SetAppControlPause(nullptr);
    }
    // The navigator's window as this process holds it: found the way another program's would be.
    void OpenWindow() {
        ASSERT_TRUE(win::RegisterWindowClass("Trovela WndCls", &win::DefWindowProc));
        g_window = win::CreateWindowOfClass("Trovela WndCls", u"Trovela", 0, 0, 0, 0, 0, win::kNoWindow);
        ASSERT_NE(g_window, win::kNoWindow);
    }
    testsupport::TempDir m_dir;
};

TEST_F(AppControlTest, StartChecksInOrderAndStartsNothingOnAnyFailure) {
    const std::string folder = m_dir.Path();
    // 248 characters: the folder plus the program's name no longer fits.
    std::string deep = folder;
    while (deep.size() < 248) deep += "/" + std::string(std::min<size_t>(40, 247 - deep.size()), 'd');
    deep.resize(248);
    while (deep.back() == '/') deep.back() = 'd';
    ASSERT_EQ(deep.size(), 248u);
    const std::string fits = deep.substr(0, 247);
    std::filesystem::create_directories(deep);
    std::filesystem::create_directories(fits);

    EXPECT_EQ(QOR_StartTrovelaEx(nullptr, 1, 0, 0, nullptr, nullptr, 0), kStartNoFolder);
    EXPECT_EQ(QOR_StartTrovelaEx(deep.c_str(), 1, 0, 0, nullptr, nullptr, 0), kStartFolderTooLong);
    EXPECT_EQ(QOR_StartTrovelaEx((folder + "/missing").c_str(), 1, 0, 0, nullptr, nullptr, 0),
              kStartNoSuchFolder);
    const std::string longExtra(300, 'x');
    EXPECT_EQ(QOR_StartTrovelaEx(folder.c_str(), 1, 0, 0, longExtra.c_str(), nullptr, 0), kStartExtraTooLong);
    EXPECT_EQ(QOR_StartTrovelaEx(folder.c_str(), 1, 0, 0, "a", longExtra.c_str(), 0), kStartExtraTooLong);
    EXPECT_TRUE(g_launched.empty());
    EXPECT_EQ(QOR_StartTrovelaEx(fits.c_str(), 1, 0, 0, nullptr, nullptr, 0), 0);
    ASSERT_EQ(g_launched.size(), 1u);

    // A running navigator refuses the start even with good arguments; without a folder the folder
    // is all that is looked at.
    OpenWindow();
    EXPECT_EQ(QOR_StartTrovelaEx(folder.c_str(), 1, 0, 0, nullptr, nullptr, 0), kStartAlreadyRunning);
    EXPECT_EQ(QOR_StartTrovela(folder.c_str(), 1), kStartAlreadyRunning);
    EXPECT_EQ(QOR_StartTrovelaEx(nullptr, 1, 0, 0, nullptr, nullptr, 0), kStartNoFolder);
    EXPECT_EQ(g_launched.size(), 1u);
}

TEST_F(AppControlTest, StartBuildsTheProgramPathAndCommandLine) {
    const std::string folder = m_dir.Path();
    struct Case {
        std::string folder;
        int32_t show;
        const char* first;
        const char* second;
        uint8_t sip;
        std::string path;
        std::string line;
    } cases[] = {
        {folder, 1, nullptr, nullptr, 0, folder + "/trovela", "Show "},
        {folder + "/", 0, nullptr, nullptr, 0, folder + "/trovela", "Hide "},
        {m_dir.File("w\\"), 1, nullptr, nullptr, 0, m_dir.File("w\\trovela"), "Show "},
        {folder, 0, "a", "b", 1, folder + "/trovela", "Hide  SIPControl a b"},
        {folder, 1, nullptr, "b", 0, folder + "/trovela", "Show b"},
    };
    std::filesystem::create_directories(m_dir.File("w\\"));
    for (const Case& c : cases) {
        g_launched.clear();
        EXPECT_EQ(QOR_StartTrovelaEx(c.folder.c_str(), c.show, 0, 0, c.first, c.second, c.sip), 0) << c.folder;
        ASSERT_EQ(g_launched.size(), 1u);
        EXPECT_EQ(g_launched[0].path, c.path);
        EXPECT_EQ(g_launched[0].commandLine, c.line);
    }
}

TEST_F(AppControlTest, FindingTheWindowAnswersItsHandleAndOneOrZero) {
    EXPECT_EQ(QOR_GetTrovelaWindow(), 0);
    EXPECT_EQ(QOR_HasTrovelaStarted(), 0);
    OpenWindow();
    EXPECT_EQ(QOR_GetTrovelaWindow(), intptr_t(g_window));
    EXPECT_EQ(QOR_HasTrovelaStarted(), 1);
}

TEST_F(AppControlTest, ExitWithoutALinkClosesAtOnceAndWaitsTwiceForAWindowThatStays) {
    OpenWindow();
    g_closeEndsWindow = true;
    EXPECT_EQ(QOR_ExitTrovela(0), 0);
    EXPECT_TRUE(g_closeArrived);
    EXPECT_EQ(g_pauses, 1); // no first wait: the close was posted before the first pause

    g_pauses = 0;
    g_closeArrived = false;
    g_closeEndsWindow = false;
    win::UnregisterWindowClass("Trovela WndCls");
    OpenWindow();
    EXPECT_EQ(QOR_ExitTrovela(1), -1);
    EXPECT_TRUE(g_closeArrived);
    EXPECT_EQ(g_pauses, 7);

    // Nothing to close: done at once.
    win::DestroyWindow(g_window);
    g_window = win::kNoWindow;
    g_pauses = 0;
    EXPECT_EQ(QOR_ExitTrovela(0), 0);
    EXPECT_EQ(g_pauses, 0);
}

TEST_F(AppControlTest, ModeMessagesWithoutAMessengerSendNothing) {
    EXPECT_EQ(Msg_SendGuiMode(1, -1), 0);
    EXPECT_EQ(Msg_SendWindowMode(2, -1), 0);
}

} // namespace
