// Input recording and the player as the application runs them: the recording of queued input, the
// player made before the user interface and let go by the first dispatched event, a real press that
// stops it, a close that only pauses a looping recording, the application's end during a wait of days,
// and a widget looked up on the UI thread. The player waits on a fake clock that each test moves on only
// once the player waits for the deadline the case expects; the test's thread is the UI thread.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/MacroThread.h"
#include "app/tests/ReplayFixture.h"
#include "testsupport/FakeClock.h"

namespace {

using namespace replaytest;

using uitest::W;

// Takes what is posted instead of the queue.
class RecordingSink final : public AppEventSink {
public:
    bool Enqueue(const AppEvent& e) override {
        log.Add(Posted{e.code, e.param, e.x, e.y, e.tick});
        return true;
    }
    PostLog log;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

AppEvent Event(int32_t code) {
    AppEvent e;
    e.code = code;
    return e;
}

class InputReplayTest : public apptest::AppTest {
protected:
    void SetUp() override {
        Root({{"q", "[this]\n\"widget\"=\"testdlg\"\n\"rect\"=\"0 0 240 320\"\n[p]\n\"widget\"=\"probe\"\n"
                    "\"rect\"=\"20 40 60 30\"\n"}});
        Config_SetUserInt("User Settings", "MacroLooping", 0);
    }
    void TearDown() override {
        m_app.StopPlayer();
        m_app.SetEventSink(nullptr);
        AppTest::TearDown();
    }
    // The player of the setting's file, made as the main thread makes it, and let go by the first event.
    void Play(const char* setting, const char* name) {
        m_app.SetRecording(true);
        Config_SetUserString("Internal", setting, name);
        m_app.SetUpInputReplay();
        ASSERT_NE(m_app.Player(), nullptr);
        m_app.DispatchEvent(Event(AppCode::kRedraw));
    }
    void Pass(uint64_t deadline) {
        ASSERT_TRUE(m_clock.WaitForSleeperUntil(deadline)) << "no wait until " << deadline << " at " << m_clock.NowMs();
        m_clock.Set(uint32_t(deadline));
    }
    // Takes the next queued record as the UI loop does: dispatched, its completion told. Its code.
    int32_t TakeOne() {
        AppEvent* record = m_app.Queue()->Dequeue(30000);
        if (record == nullptr) return 0;
        const int32_t code = record->code;
        m_app.DispatchEvent(*record);
        if (record->completion) record->completion(kAppEventHandled, record->userData);
        m_app.ReleaseRecord(record);
        return code;
    }

    testsupport::FakeClock m_clock{kStart};
};

TEST_F(InputReplayTest, RecordingWithoutReplayFilesStartsAfreshAndAppendsEachQueuedInputEvent) {
    const std::string file = m_dir.Write("user_input.bin", "an older recording");
    Config_SetUserString("Internal", "UserInput_Replay_Bin", "none.bin");
    Config_SetUserString("Internal", "UserInput_Replay_Log", "");
    m_app.SetRecording(true);
    m_app.SetUpInputReplay();
    EXPECT_EQ(m_app.Player(), nullptr);
    EXPECT_FALSE(std::ifstream(file).good()) << "the old recording is deleted";
    Post(46, 0, AppPoint{3, 4});
    Post(29, 65);
    m_clock.Advance(70);
    Post(29, 66);
    Post(60);
    Post(47, 0, AppPoint{9, 9});
    std::string bytes = ReadFile(file);
    ASSERT_EQ(bytes.size(), 3 * MacroThread::kRecordBytes) << "a refused duplicate and a notification are not input";
    std::vector<Posted> records;
    for (size_t at = 0; at < bytes.size(); at += MacroThread::kRecordBytes) {
        const MacroThread::Record r = MacroThread::DecodeRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at));
        EXPECT_EQ(r.source, 0);
        records.push_back(Posted{r.code, r.param, r.x, r.y, r.tick});
    }
    EXPECT_EQ(records, (std::vector<Posted>{{46, 0, 3, 4, kStart}, {29, 65, 0, 0, kStart}, {45, 0, 3, 4, kStart + 70}}))
        << "as queued: the release became a tap at the press point";
    m_app.SetRecording(false);
    Drain();
    Post(29, 67);
    EXPECT_EQ(ReadFile(file).size(), 3 * MacroThread::kRecordBytes);
}

TEST_F(InputReplayTest, ConcurrentARealPressStopsThePlayerAndIsNotDelivered) {
    Config_SetUserInt("User Settings", "MacroLooping", 1);
    m_dir.Write("demo.log", "#click 5 5\n");
    Play("UserInput_Replay_Log", "demo.log");
    Pass(kPlayFrom);
    EXPECT_EQ(TakeOne(), 46);
    EXPECT_EQ(TakeOne(), 45);
    Pass(kPlayFrom + 1000);
    EXPECT_EQ(TakeOne(), 46) << "looping";
    EXPECT_EQ(TakeOne(), 45);
    ASSERT_TRUE(m_clock.WaitForSleeperUntil(kPlayFrom + 2000));
    TakeTrace();
    Post(46, 0, AppPoint{30, 60});
    EXPECT_EQ(m_app.Player(), nullptr);
    EXPECT_FALSE(m_app.PlayerRunning());
    m_clock.Advance(10000);
    EXPECT_EQ(m_app.Queue()->Count(), 0u) << "neither the press nor anything of the player";
    Post(47, 0, AppPoint{30, 60});
    Post(46, 0, AppPoint{30, 60});
    EXPECT_EQ(Codes(), (std::vector<int32_t>{47, 46})) << "presses go on as without a player";
}

TEST_F(InputReplayTest, ConcurrentACloseDuringALoopingRecordingPausesThePlayer) {
    Config_SetUserInt("User Settings", "MacroLooping", 1);
    m_dir.Write("loop.bin", RecordBytes({{0, 100, 29, 1, 0, 0}, {0, 200, 30, 1, 0, 0}}));
    RecordingSink sink;
    m_app.SetEventSink(&sink);
    Play("UserInput_Replay_Bin", "loop.bin");
    Pass(kPlayFrom);
    const uint32_t first = kPlayFrom + MacroThread::kFirstRecordDelayMs;
    ASSERT_TRUE(m_clock.WaitForSleeperUntil(first));
    m_app.DispatchEvent(Event(AppCode::kClose));
    EXPECT_FALSE(m_app.QuitRequested()) << "the program keeps running";
    Pass(first);
    const uint32_t resumed = first + MacroThread::kQuitPauseSeconds * 1000;
    Pass(resumed);
    Pass(resumed + 100);
    Pass(resumed + 100 + MacroThread::kFirstRecordDelayMs);
    ASSERT_TRUE(sink.log.WaitFor(3));
    std::vector<Posted> seen = sink.log.Taken();
    seen.resize(3);
    EXPECT_EQ(seen, (std::vector<Posted>{{29, 1, 0, 0, first},
                                       {30, 1, 0, 0, resumed + 100},
                                       {29, 1, 0, 0, resumed + 100 + MacroThread::kFirstRecordDelayMs}}));
    m_app.StopPlayer();
    m_app.DispatchEvent(Event(AppCode::kClose));
    EXPECT_TRUE(m_app.QuitRequested()) << "without a player a close ends the program";
    m_app.ClearQuit();
}

TEST_F(InputReplayTest, ConcurrentTheApplicationsEndDuringAWaitOfAHundredDaysReturnsAtOnce) {
    m_dir.Write("long.log", "#wait 8640000\n#click 1 1\n");
    RecordingSink sink;
    m_app.SetEventSink(&sink);
    Play("UserInput_Replay_Log", "long.log");
    Pass(kPlayFrom);
    // The wait is taken in pieces of an hour.
    ASSERT_TRUE(m_clock.WaitForSleeperUntil(kPlayFrom + 3600000));
    m_app.SetEventSink(nullptr);
    m_app.RunUninit();
    EXPECT_EQ(m_app.Player(), nullptr);
    EXPECT_TRUE(sink.log.Taken().empty());
}

// "#widget" asks the UI thread: the widget of the top dialog is found there and pressed at its centre; a
// name the dialog does not show presses nothing, and both wait two seconds.
TEST_F(InputReplayTest, ConcurrentAWidgetIsLookedUpOnTheUiThreadAndPressed) {
    ASSERT_NE(m_root->ShowDialog(W(u"q"), true), nullptr);
    m_dir.Write("widget.log", "#widget nothere\n#widget p\n");
    Play("UserInput_Replay_Log", "widget.log");
    Pass(kPlayFrom);
    EXPECT_EQ(TakeOne(), AppCode::kRepaint) << "the question";
    Pass(kPlayFrom + 2000);
    TakeTrace();
    EXPECT_EQ(TakeOne(), AppCode::kRepaint);
    EXPECT_EQ(TakeOne(), 46);
    EXPECT_EQ(TakeOne(), 45);
    const std::vector<std::string> trace = TakeTrace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].substr(0, 5), "p 46 ");
    EXPECT_EQ(trace[1].substr(0, 5), "p 45 ");
    Pass(kPlayFrom + 4000);
    EXPECT_EQ(platform::WaitForSingleObject(&m_app.Player()->FinishedEvent(), 30000), platform::kWaitObject0);
}

} // namespace
