// The input player over a host that records what it posts (with the program clock's tick at each post)
// and scales as a display twice the base layout does. The player's waits run on a fake clock: each test
// moves the clock on only once the player waits with the deadline the case expects, so nothing depends
// on how fast the player's thread runs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/MacroThread.h"
#include "app/tests/ReplayFixture.h"
#include "config/ConfigStore.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "platform/kernel/Clock.h"
#include "testsupport/FakeClock.h"
#include "widgets/tests/UICfgFixture.h"

namespace {

using namespace replaytest;

class RecordingHost final : public MacroHost {
public:
    RecordingHost() {
        display.width = 480;
        display.height = 640;
        display.baseWidth = 240;
        display.baseHeight = 320;
        display.stretch = 1;
    }
    void PostPlayed(int32_t code, int32_t param, AppPoint point) override {
        log.Add(Posted{code, param, point.x, point.y, platform::GetTickCount()});
    }
    bool DuplicateWaiting(const AppEvent&) override { return false; }
    int32_t ScaleX(int32_t length) override { return ScaleLength(display, length, true); }
    int32_t ScaleY(int32_t length) override { return ScaleLength(display, length, false); }
    bool ShowWidget(const CWideString& name, AppPoint* at, platform::KernelEvent*) override {
        const auto it = shown.find(name.GetNarrowText());
        if (it == shown.end()) return false;
        *at = it->second;
        return true;
    }

    DisplayInfo display{};
    std::map<std::string, AppPoint> shown;
    PostLog log;
};

class MacroThreadTest : public uitest::UICfgTest {
protected:
    MacroThreadTest() {
        Config_SetUserInt("Application", "HomeScreenUseFirstRun", 0);
        Config_SetUserInt("User Settings", "MacroLooping", 0);
    }
    // A player of a file of the program folder, started and let go at kStart.
    std::unique_ptr<MacroThread> Play(const char* name, bool recording) {
        CWideString wide;
        wide.AssignNarrow(name);
        auto player = std::make_unique<MacroThread>(m_host, wide, recording);
        EXPECT_TRUE(player->Launch());
        player->Release();
        return player;
    }
    // Moves the clock to the deadline once the player waits for it.
    void Pass(uint64_t deadline) {
        ASSERT_TRUE(m_clock.WaitForSleeperUntil(deadline)) << "no wait until " << deadline << " at " << m_clock.NowMs();
        m_clock.Set(uint32_t(deadline));
    }
    bool Finished(MacroThread& player) {
        return platform::WaitForSingleObject(&player.FinishedEvent(), 30000) == platform::kWaitObject0;
    }

    testsupport::FakeClock m_clock{kStart};
    RecordingHost m_host;
};

TEST_F(MacroThreadTest, RecordsAreThirtyTwoLittleEndianBytes) {
    const std::string bytes = RecordBytes({{0, 0x01020304, 46, -2, -3, 70000}});
    const std::string expected("\0\0\0\0\x04\x03\x02\x01\x2e\0\0\0\xfe\xff\xff\xff\xfd\xff\xff\xff\x70\x11\x01\0"
                               "\0\0\0\0\0\0\0\0",
                               32);
    EXPECT_EQ(bytes, expected);
    uint8_t b[32];
    std::memcpy(b, bytes.data(), 32);
    const MacroThread::Record back = MacroThread::DecodeRecord(b);
    EXPECT_EQ(back.tick, 0x01020304u);
    EXPECT_EQ(back.param, -2);
    EXPECT_EQ(back.y, 70000);
}

// Ticks 100, 100, 250: the first record 5 s after the start's 10 s, the second at once, the third 150 ms
// after the first. Then what a damaged file holds: a code that is no input (dropped, its gap honoured),
// ticks going back (no gap), a jump of 2^31 (no gap either), a point beyond the window's range, and a
// record cut short (the end).
TEST_F(MacroThreadTest, ConcurrentRecordingPlaysWithItsRecordedGaps) {
    m_dir.Write("rec.bin", RecordBytes({{0, 100, 46, 0, 10, 20},
                                        {0, 100, 29, 65, 0, 0},
                                        {0, 250, 30, 65, 0, 0},
                                        {0, 260, 16, 0, 0, 0},
                                        {0, 200, 31, 97, 0, 0},
                                        {0, 260u + 0x80000000u, 31, 98, INT32_MIN, INT32_MAX}}) +
                               std::string(20, '\x7f'));
    std::unique_ptr<MacroThread> player = Play("rec.bin", true);
    Pass(kPlayFrom);
    Pass(kPlayFrom + MacroThread::kFirstRecordDelayMs);
    const uint32_t first = kPlayFrom + MacroThread::kFirstRecordDelayMs;
    ASSERT_TRUE(m_host.log.WaitFor(2));
    Pass(first + 150);
    Pass(first + 160);
    ASSERT_TRUE(Finished(*player));
    EXPECT_EQ(m_host.log.Taken(), (std::vector<Posted>{{46, 0, 10, 20, first},
                                                   {29, 65, 0, 0, first},
                                                   {30, 65, 0, 0, first + 150},
                                                   {31, 97, 0, 0, first + 160},
                                                   {31, 98, -32768, 32767, first + 160}}));
    EXPECT_EQ(player->Posted(), 5u);
}

// "#run sub.log 3" plays sub.log three times before the next line; "#click 100 50" on a display twice
// the base layout presses and taps at (200, 100) and waits 1 s; a wait with a remark is a remark; a press
// comes 10 ms after its line; text goes character by character at the last point, 800 ms apart.
TEST_F(MacroThreadTest, ConcurrentScriptRunsNestedScriptsClicksScaledAndSkipsRemarks) {
    m_dir.Write("main.log", "#run sub.log 3\r\n#click 100 50\n#wait 5 // note\n#press 7 8\n#text ab\n");
    m_dir.Write("sub.log", "#drag 1 2\n");
    std::unique_ptr<MacroThread> player = Play("main.log", false);
    const uint32_t t = kPlayFrom;
    Pass(t);
    for (uint32_t i = 1; i <= 3; ++i) Pass(t + 10 * i);
    Pass(t + 30 + 1000);
    Pass(t + 1040);
    Pass(t + 1040 + 800);
    Pass(t + 1040 + 1600);
    ASSERT_TRUE(Finished(*player));
    EXPECT_EQ(m_host.log.Taken(), (std::vector<Posted>{{35, 0, 2, 4, t + 10},
                                                   {35, 0, 2, 4, t + 20},
                                                   {35, 0, 2, 4, t + 30},
                                                   {46, 0, 200, 100, t + 30},
                                                   {45, 0, 200, 100, t + 30},
                                                   {46, 0, 14, 16, t + 1040},
                                                   {31, 'a', 14, 16, t + 1040},
                                                   {31, 'b', 14, 16, t + 1840}}));
    EXPECT_EQ(player->OpenFiles(), 0);
}

// With looping on and the first-run home screen, the first line is "#run macromod_startup.log": it runs
// on the first pass; the same line in the script is skipped on that pass and every later one.
TEST_F(MacroThreadTest, ConcurrentLoopingScriptRunsTheStartupScriptOnTheFirstPassOnly) {
    Config_SetUserInt("User Settings", "MacroLooping", 1);
    Config_SetUserInt("Application", "HomeScreenUseFirstRun", 1);
    Config_SetUserInt("Hardware", "Touchscreen", 1);
    m_dir.Write("loop.log", "#click 1 1\n#run macromod_startup.log\n");
    m_dir.Write("macromod_startup.log", "#click 9 9\n");
    std::unique_ptr<MacroThread> player = Play("loop.log", false);
    const uint32_t t = kPlayFrom;
    Pass(t);
    Pass(t + 1000);
    Pass(t + 2000);
    Pass(t + 3000);
    ASSERT_TRUE(m_host.log.WaitFor(8));
    std::vector<Posted> posts = m_host.log.Taken();
    posts.resize(8);
    EXPECT_EQ(posts, (std::vector<Posted>{{46, 0, 18, 18, t},
                                          {45, 0, 18, 18, t},
                                          {46, 0, 2, 2, t + 1000},
                                          {45, 0, 2, 2, t + 1000},
                                          {46, 0, 2, 2, t + 2000},
                                          {45, 0, 2, 2, t + 2000},
                                          {46, 0, 2, 2, t + 3000},
                                          {45, 0, 2, 2, t + 3000}}));
    EXPECT_TRUE(player->Looping());
}

// A looping recording that holds no whole record has nothing to play: the player idles instead of turning
// round without end.
TEST_F(MacroThreadTest, ConcurrentLoopingRecordingWithoutARecordIdles) {
    Config_SetUserInt("User Settings", "MacroLooping", 1);
    m_dir.Write("short.bin", std::string(31, '\x01'));
    std::unique_ptr<MacroThread> player = Play("short.bin", true);
    Pass(kPlayFrom);
    ASSERT_TRUE(Finished(*player));
    EXPECT_TRUE(m_host.log.Taken().empty());
}

// Lines as a person may leave them in a script, each carried out on the test's thread (the player's own
// thread only runs its start and end, at the destructor): nothing is read past a line's end, no number
// overflows, and the stack of open scripts stays within its bound.
TEST_F(MacroThreadTest, ConcurrentHostileLinesStayInRange) {
    m_dir.Write("self.log", "#run self.log\n");
    m_host.shown["shownbutton"] = AppPoint{40, 50};
    CWideString name;
    name.AssignNarrow("self.log");
    MacroThread player(m_host, name, false);
    struct Case {
        std::string line;
        uint64_t waitMs;
        int32_t openFiles;
        std::vector<Posted> posts;
    };
    const uint32_t t = kStart;
    const Case cases[] = {
        {std::string(600, 'x') + "#click 1 1", 1000, 0, {{46, 0, 2, 2, t}, {45, 0, 2, 2, t}}},
        {"#run missing.log", 0, 0, {}},
        {"#run self.log -5", 0, 0, {}},
        {"#run self.log 1000000000", 0, MacroThread::kMaxOpenFiles, {}},
        {"#run self.log", 0, MacroThread::kMaxOpenFiles, {}},
        {"#wait -5", 0, MacroThread::kMaxOpenFiles, {}},
        {"#wait 1000000000", 1000000000000ull, MacroThread::kMaxOpenFiles, {}},
        {"#wait 99999999999999999999999", (uint64_t(1) << 40) * 1000, MacroThread::kMaxOpenFiles, {}},
        {"#click 2147483648 -2147483649", 1000, MacroThread::kMaxOpenFiles,
         {{46, 0, 32767, -32768, t}, {45, 0, 32767, -32768, t}}},
        {"#click -1073741824 1073741823", 1000, MacroThread::kMaxOpenFiles,
         {{46, 0, -32768, 32767, t}, {45, 0, -32768, 32767, t}}},
        {"#click", 1000, MacroThread::kMaxOpenFiles, {{46, 0, 0, 0, t}, {45, 0, 0, 0, t}}},
        {"#widget notshown 3", 6000, MacroThread::kMaxOpenFiles, {}},
        {"#widget shownbutton -5", 0, MacroThread::kMaxOpenFiles, {{46, 0, 40, 50, t}, {45, 0, 40, 50, t}}},
        {"#widget " + std::string(300, 'w'), 2000, MacroThread::kMaxOpenFiles, {}},
        {"#unknown 1 2", 0, MacroThread::kMaxOpenFiles, {}},
        {"", 0, MacroThread::kMaxOpenFiles, {}},
    };
    // A line longer than the reader keeps is cut, and its rest is not read as a line of its own.
    m_dir.Write("long.log", std::string(600, 'y') + "#click 3 3\n#wait 2\n");
    ASSERT_TRUE(player.OpenScript("long.log"));
    MacroThread::Record record{};
    char line[MacroThread::kMaxLineChars + 1];
    ASSERT_EQ(player.ReadNext(&record, line, sizeof line), 1);
    EXPECT_STREQ(line, "") << "the first line of a script is the start-up hook's";
    ASSERT_EQ(player.ReadNext(&record, line, sizeof line), 1);
    EXPECT_EQ(std::string(line), std::string(MacroThread::kMaxLineChars, 'y'));
    ASSERT_EQ(player.ReadNext(&record, line, sizeof line), 1);
    EXPECT_STREQ(line, "#wait 2");
    EXPECT_EQ(player.ReadNext(&record, line, sizeof line), 0);
    player.OnEnd();

    size_t seen = 0;
    for (const Case& c : cases) {
        player.ExecuteLine(c.line.c_str());
        EXPECT_EQ(player.WaitMs(), c.waitMs) << c.line.substr(0, 40);
        EXPECT_EQ(player.OpenFiles(), c.openFiles) << c.line.substr(0, 40);
        const std::vector<Posted> all = m_host.log.Taken();
        EXPECT_EQ(std::vector<Posted>(all.begin() + long(seen), all.end()), c.posts) << c.line.substr(0, 40);
        seen = all.size();
    }
}

// A stop ends every wait at once: the destructor returns during a gap of 2^31 - 1 ms that the clock never
// reaches.
TEST_F(MacroThreadTest, ConcurrentStopEndsTheLongestGapAtOnce) {
    m_dir.Write("gap.bin", RecordBytes({{0, 1, 29, 1, 0, 0}, {0, 0x80000000u, 29, 2, 0, 0}}));
    std::unique_ptr<MacroThread> player = Play("gap.bin", true);
    Pass(kPlayFrom);
    Pass(kPlayFrom + MacroThread::kFirstRecordDelayMs);
    ASSERT_TRUE(m_host.log.WaitFor(1));
    ASSERT_TRUE(m_clock.WaitForSleepers(1));
    player.reset();
    EXPECT_EQ(m_host.log.Taken().size(), 1u);
}

} // namespace
