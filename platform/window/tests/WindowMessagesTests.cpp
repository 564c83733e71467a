/*
 * Exercises window messages at four levels: the thread's own queue, the frame format for posting
 * between processes, a published window reached through its socket, and shell notices and
 * termination signals. The first tests stay within one thread and can check each result at once.
 * The Concurrent ones depend on work done elsewhere, so they wait with a time limit and compare
 * counters with a value read beforehand. Queue, clock and shell record outlive a single test,
 * which is why fixtures and tests clean up or reset them. Two tests fork a child, since a foreign
 * user or a process ending cannot be shown inside the test process.
 */
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Clock.h"
#include "platform/window/Instance.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Shell.h"
#include "testsupport/FakeClock.h"
#include "testsupport/TempDir.h"

namespace {

namespace win = platform::window;

// Gives each test a fresh window and throws away whatever is left in the queue afterwards, so a
// message one test leaves unread cannot satisfy a peek in the next.
class WindowMessages : public ::testing::Test {
protected:
    void SetUp() override { window = win::CreateWindowObject(win::WindowRect{}); }
    void TearDown() override {
        win::DestroyWindow(window);
        win::DiscardThreadQueue();
    }
    win::HWND window = win::kNoWindow;
};

TEST_F(WindowMessages, PeekFiltersAndGetEndsAtQuit) {
    win::PostMessage(window, win::kWmKeyDown, 38, 0);
    win::PostMessage(window, win::kWmLButtonUp, 0, 0);
    win::PostMessage(window, win::kWmKeyDown, 131, 0);
    win::Msg msg;
    // Looking does not take; a range picks the first of its kind.
    ASSERT_TRUE(win::PeekMessage(&msg, window, win::kWmLButtonUp, win::kWmLButtonUp, win::kPmNoRemove));
    // Still three: the peek above used kPmNoRemove. The same peek with kPmRemove then takes the
    // button message from between the two key messages, leaving two.
    EXPECT_EQ(win::QueuedMessageCount(), 3u);
    ASSERT_TRUE(win::PeekMessage(&msg, window, win::kWmLButtonUp, win::kWmLButtonUp, win::kPmRemove));
    EXPECT_EQ(win::QueuedMessageCount(), 2u);
    // No message was posted to this handle, so the window filter alone makes the peek fail; 0, 0
    // sets no limit on the message numbers.
    EXPECT_FALSE(win::PeekMessage(&msg, window + 1000, 0, 0, win::kPmNoRemove));
    // The quit is asked for while two key messages are still queued. GetMessage must hand those
    // out first and only then return 0, which ends the loop below.
    win::PostQuitMessage(3);
    std::vector<uintptr_t> keys;
    while (win::GetMessage(&msg, win::kNoWindow, 0, 0) > 0)
        keys.push_back(msg.wParam);
    EXPECT_EQ(keys, (std::vector<uintptr_t>{38, 131}));
    // The message that ended the loop carries the exit code given to PostQuitMessage in its
    // wParam.
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(win::PostMessage(win::kNoWindow, 1, 0, 0));
}

TEST_F(WindowMessages, TimersFollowTheProgramClock) {
    testsupport::FakeClock clock;
    platform::SetClock(&clock);
    // Timer 103 has a period of 50000 ms by the fake clock, so no real time passes in this test
    // and the peek right after finds nothing due.
    win::SetTimer(window, 103, 50000);
    win::Msg msg;
    EXPECT_FALSE(win::PeekMessage(&msg, win::kNoWindow, 0, 0, win::kPmRemove));
    clock.Advance(50000);
    // Other messages come first; the timer's message is made once however late it is taken.
    win::PostMessage(window, win::kWmChar, 'a', 0);
    ASSERT_TRUE(win::PeekMessage(&msg, win::kNoWindow, 0, 0, win::kPmRemove));
    EXPECT_EQ(msg.message, win::kWmChar);
    // By now 170000 ms have gone by since SetTimer, more than three periods of 50000, yet one
    // timer message is expected and the next peek finds none: missed periods do not pile up.
    clock.Advance(120000);
    ASSERT_TRUE(win::PeekMessage(&msg, win::kNoWindow, 0, 0, win::kPmRemove));
    EXPECT_EQ(msg.message, win::kWmTimer);
    EXPECT_EQ(msg.wParam, 103u);
    EXPECT_FALSE(win::PeekMessage(&msg, win::kNoWindow, 0, 0, win::kPmRemove));
    EXPECT_TRUE(win::KillTimer(window, 103));
    // A full period after KillTimer would have made a live timer due again.
    clock.Advance(50000);
    EXPECT_FALSE(win::PeekMessage(&msg, win::kNoWindow, 0, 0, win::kPmRemove));
    // The fake clock is a local object, so the program must stop using it before this function
    // returns.
    platform::SetClock(nullptr);
}

TEST_F(WindowMessages, RegisteredNamesAndHotKeys) {
    const uint32_t begin = win::RegisterWindowMessage(u"HTC_Zoom_Begin");
    EXPECT_GE(begin, win::kFirstRegisteredMessage);
    // A name keeps its number however often it is registered, which lets separate callers agree on
    // a message by name alone.
    EXPECT_EQ(win::RegisterWindowMessage(u"HTC_Zoom_Begin"), begin);
    EXPECT_NE(win::RegisterWindowMessage(u"HTC_Zoom_End"), begin);
    EXPECT_EQ(win::RegisterWindowMessage(u""), 0u);
    EXPECT_TRUE(win::RegisterHotKey(window, 193, 8, 193));
    // The same window and id cannot be registered twice; the id has to be given up first.
    EXPECT_FALSE(win::RegisterHotKey(window, 193, 8, 193));
    EXPECT_TRUE(win::UnregisterHotKey(window, 193));
    EXPECT_FALSE(win::IsHotKeyRegistered(window, 193));
}

TEST(WindowFrames, EncodeDecodeAndAcceptance) {
    uint8_t bytes[win::kFrameBytes];
    // A wParam with all 64 bits set would show any narrowing on the way through the bytes.
    win::EncodeWindowFrame(win::WindowFrame{1277, 0xFFFFFFFFFFFFFFFFull, 5}, bytes);
    win::WindowFrame frame;
    ASSERT_TRUE(win::DecodeWindowFrame(bytes, sizeof bytes, &frame));
    EXPECT_EQ(frame.message, 1277u);
    EXPECT_EQ(frame.wParam, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(frame.lParam, 5u);
    EXPECT_FALSE(win::DecodeWindowFrame(bytes, sizeof bytes - 1, &frame));
    // One flipped bit in the first byte must be enough for the decoder to refuse a frame of the
    // right length.
    bytes[0] ^= 1;
    EXPECT_FALSE(win::DecodeWindowFrame(bytes, sizeof bytes, &frame));
    const uint32_t accepted[] = {1025, 1279};
    // kRaiseFrame passes although the list does not name it; 1279 passes because the list does,
    // and kWmClose is refused for want of an entry.
    EXPECT_TRUE(win::IsAcceptedFrame(win::WindowFrame{win::kRaiseFrame, 0, 0}, accepted, 2));
    EXPECT_TRUE(win::IsAcceptedFrame(win::WindowFrame{1279, 0, 0}, accepted, 2));
    EXPECT_FALSE(win::IsAcceptedFrame(win::WindowFrame{win::kWmClose, 0, 0}, accepted, 2));
}

// A published window, found and posted to through its socket as another process would.
class PublishedWindowConcurrent : public ::testing::Test {
protected:
    // The order matters: the folder is set before anything is published, the class exists before a
    // window of it is made, and only a made window can be published. TearDown destroys the window
    // before its class goes.
    void SetUp() override {
        chmod(folder.Path().c_str(), 0700);
        win::SetInstanceFolder(folder.Path());
        ASSERT_TRUE(win::RegisterWindowClass("Probe WndCls", &win::DefWindowProc));
        window = win::CreateWindowOfClass("Probe WndCls", u"Probe", 0, 0, 0, 0, 0, win::kNoWindow);
        const uint32_t accepted[] = {1025, 1279};
        ASSERT_TRUE(win::PublishWindow(window, "Probe WndCls", u"Probe", accepted, 2));
    }
    void TearDown() override {
        win::DestroyWindow(window);
        win::UnregisterWindowClass("Probe WndCls");
        win::DiscardThreadQueue();
        win::SetInstanceFolder("");
    }
    // Collects the numbers of the next messages in order of arrival. Frames come in through a
    // socket, so each one is waited for, up to ten seconds; on a timeout the list is returned
    // short and the caller's comparison fails instead of hanging.
    std::vector<uint32_t> Received(uint32_t count) {
        std::vector<uint32_t> got;
        win::Msg msg;
        while (got.size() < count && win::WaitMessage(10000) &&
               win::PeekMessage(&msg, win::kNoWindow, 0, 0, win::kPmRemove))
            got.push_back(msg.message);
        return got;
    }
    testsupport::TempDir folder;
    win::HWND window = win::kNoWindow;
};

TEST_F(PublishedWindowConcurrent, RemoteHandleCarriesAcceptedMessagesOnly) {
    // The name is taken while published.
    const win::HWND other = win::CreateWindowOfClass("Probe WndCls", u"Probe", 0, 0, 0, 0, 0, win::kNoWindow);
    EXPECT_FALSE(win::PublishWindow(other, "Probe WndCls", u"Probe", nullptr, 0));
    win::DestroyWindow(other);

    const win::HWND remote = win::FindPublishedWindow("Probe WndCls", u"Probe");
    ASSERT_TRUE(win::IsRemoteWindow(remote));
    EXPECT_EQ(win::FindPublishedWindow("Probe WndCls", u"Other"), win::kNoWindow);
    // The counter is not reset between tests, so only its growth can be checked.
    const uint32_t refusedBefore = win::RefusedFrames();
    EXPECT_TRUE(win::PostMessage(remote, win::kWmClose, 0, 0)); // sent, and dropped there
    EXPECT_TRUE(win::PostMessage(remote, 1025, 0, 0));
    EXPECT_TRUE(win::SetForegroundWindow(remote));
    // The close was posted first, so it would show up at the head of this list had it been let
    // through. The request for the foreground arrives as kWmActivate.
    EXPECT_EQ(Received(2), (std::vector<uint32_t>{1025, win::kWmActivate}));
    EXPECT_EQ(win::RefusedFrames(), refusedBefore + 1);

    win::UnpublishWindow(window);
    EXPECT_EQ(win::FindPublishedWindow("Probe WndCls", u"Probe"), win::kNoWindow);
}

TEST_F(PublishedWindowConcurrent, PeerOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to start a peer as another user";
    // Let the other user reach the socket, so that only the peer check stands in its way.
    chmod(folder.Path().c_str(), 0711);
    // The one socket in the folder.
    std::string socket;
    // The test does not know the socket's file name, so it looks for it by its ending.
    if (DIR* dir = opendir(folder.Path().c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strstr(entry->d_name, ".sock")) socket = folder.File(entry->d_name);
        closedir(dir);
    }
    ASSERT_FALSE(socket.empty());
    // Connecting to a Unix socket takes write permission on its file, which the other user gets
    // here.
    chmod(socket.c_str(), 0666);
    const uint32_t refusedBefore = win::RefusedFrames();
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. The child leaves through _exit so that the test program's exit handlers do
        // not run a second time; codes 2 and 3 tell which step failed.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
        uint8_t bytes[win::kFrameBytes];
        // 1279 is on the window's accepted list, so the message itself gives no ground for a
        // refusal.
        win::EncodeWindowFrame(win::WindowFrame{1279, 0, 0}, bytes);
        // The window may have hung up already: a refusal needs no frame to be read.
        (void)!send(fd, bytes, sizeof bytes, MSG_NOSIGNAL);
        char end;
        (void)!read(fd, &end, 1); // until the window closes the connection
        _exit(0);
    }
    int status = 0;
    // This thread is blocked here until the child has seen its connection closed, so the socket
    // has to be served by another thread. The counter is read only after that.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(win::RefusedFrames(), refusedBefore + 1);
    win::Msg msg;
    EXPECT_FALSE(win::PeekMessage(&msg, win::kNoWindow, 0, 0, win::kPmNoRemove));
}

TEST(ShellNoticesConcurrent, StorageCardRemovalReachesTheWindow) {
    testsupport::TempDir root;
    platform::fs::SetDeviceRoot(root.Path());
    platform::fs::SetStorageCards({"Storage Card"});
    ASSERT_EQ(mkdir(root.File("Storage Card").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(root.File("Other").c_str(), 0700), 0);
    const win::HWND window = win::CreateWindowObject(win::WindowRect{});
    ASSERT_TRUE(win::RegisterFileChangeNotify(window, 0x8101, win::kShcneDriveRemoved));
    // "Other" is not named as a storage card and goes first, so a notice for it would be taken
    // ahead of the card's and fail the checks below.
    rmdir(root.File("Other").c_str());
    rmdir(root.File("Storage Card").c_str());
    win::Msg msg;
    ASSERT_TRUE(win::WaitMessage(10000));
    ASSERT_TRUE(win::PeekMessage(&msg, window, 0, 0, win::kPmRemove));
    EXPECT_EQ(msg.message, 0x8101u);
    // The lParam carries a pointer to the notice, and whoever takes the message has to free it.
    // The path in it is relative to the device root, with a leading backslash.
    auto* notice = reinterpret_cast<win::FileChangeNotice*>(msg.lParam);
    EXPECT_EQ(notice->eventId, win::kShcneDriveRemoved);
    EXPECT_EQ(std::u16string(notice->item1), u"\\Storage Card");
    EXPECT_EQ(notice->item2, nullptr);
    win::FreeFileChangeNotice(notice);
    EXPECT_TRUE(win::DeregisterFileChangeNotify(window));
    win::DestroyWindow(window);
    win::DiscardThreadQueue();
    platform::fs::SetStorageCards({});
    platform::fs::SetDeviceRoot("");
}

TEST(ShellRecords, TrayTipIsCutAndCallsAreRecorded) {
    win::ResetShellRecord();
    win::TrayIconData data;
    // Fills 64 characters without an end mark; the record must keep 63 and end the text itself.
    for (int i = 0; i < 64; ++i)
        data.tip[i] = u'x';
    EXPECT_TRUE(win::ShellNotifyIcon(win::kNimAdd, data));
    EXPECT_EQ(std::u16string(win::CurrentShellRecord().tray.tip).size(), 63u);
    EXPECT_TRUE(win::ShellNotifyIcon(win::kNimDelete, data));
    EXPECT_FALSE(win::CurrentShellRecord().trayShown);
    // 7 is no operation the call knows, so it is refused.
    EXPECT_FALSE(win::ShellNotifyIcon(7, data));
    win::SHIdleTimerResetEx(1);
    EXPECT_EQ(win::CurrentShellRecord().idleResets, 1u);
}

// A window whose loop no longer answers still goes when a termination signal asks: at once on a second
// signal, else once the orderly end's time has run out, with the shell's status of a signal's end.
TEST(TerminationSignals, AWindowThatNeverAnswersStillEndsWithTheSignalsStatus) {
    // Two different signals: a second of the same kind could merge with the first while it is pending.
    for (const std::vector<int>& signals : {std::vector<int>{SIGTERM, SIGINT}, std::vector<int>{SIGTERM}}) {
        // The child writes to the pipe once its signals are routed. A signal sent before that
        // would kill it by the default action, and it would not end with an exit status.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            const win::HWND window = win::CreateWindowObject(win::WindowRect{0, 0, 10, 10});
            if (!win::RouteTerminationSignals(window)) _exit(3);
            (void)!write(ready[1], "r", 1);
            // pause returns after each handled signal, hence the loop.
            for (;;) pause(); // the window's messages are never read
        }
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        close(ready[1]);
        for (const int signal : signals) kill(child, signal);
        int status = 0;
        pid_t ended = 0;
        // Bounded in real time, far beyond the orderly end's ten seconds.
        for (int i = 0; i < 600 && ended == 0; ++i) {
            // WNOHANG gives 0 while the child still runs, so 600 rounds of 100 ms wait at most
            // about a minute.
            ended = waitpid(child, &status, WNOHANG);
            if (ended == 0) usleep(100000);
        }
        if (ended == 0) {
            // SIGKILL cannot be caught; the waitpid after it reaps the child, so none is left for
            // the next round.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << signals.size() << " signal(s): the process did not end";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << signals.size();
        // The status names the signal taken last.
        const int code = WEXITSTATUS(status);
        EXPECT_TRUE(code == 128 + signals.front() || code == 128 + signals.back()) << signals.size() << ": " << code;
    }
}

} // namespace
