// Recorded tracks played back as a receiver: the records of the file reader, and the playback paced by
// the RMC times on the fake clock, with its speed factor, restart, repeat, pause and close.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "GpsTestSupport.h"
#include "dqorutil/ProgressHandle.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsRecordedFileReader.h"
#include "gpsdata/GpsTrackPlayback.h"

namespace {

using gpstest::Line;
using platform::kWaitObject0;
using platform::WaitForSingleObject;

constexpr uint32_t kGenerousMs = 20000;
constexpr uint64_t kStart = 100000; // the fixture's fake clock

std::string Rmc(int hhmmss, int step = 0, int date = 140910) {
    char body[128];
    std::snprintf(body, sizeof body, "GPRMC,%06d.00,A,4344.%04d,N,00725.6800,E,26.1,52.0,%06d,,,A", hhmmss,
                  6160 + step * 6, date);
    return Line(body);
}
const std::string kGsa = Line("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
const std::string kGga = Line("GPGGA,083010.00,4344.6160,N,00725.6800,E,1,05,1.3,52.0,M,47.6,M,,");

class EndSignal final : public GpsReceiverExitHook {
public:
    void OnReadLoopEnded(GpsReceiver*) override { ended.Set(); }
    platform::KernelEvent ended{true, false};
};

class GpsRecordedFileReaderTest : public gpstest::GpsFixture {
protected:
    GpsRecordedFileReader& Reader(const std::string& bytes) {
        m_dir.Write("t.gps", bytes);
        m_reader = std::make_unique<GpsRecordedFileReader>(&Store());
        m_reader->SetFileName("\\t.gps");
        EXPECT_EQ(m_reader->OpenFile(), kReceiverRecordedFile);
        return *m_reader;
    }
    void TearDown() override {
        m_reader.reset();
        GpsFixture::TearDown();
    }
    std::unique_ptr<GpsRecordedFileReader> m_reader;
};

TEST_F(GpsRecordedFileReaderTest, RecordsEndAtLineFeedsAndBinaryFrameMarks) {
    const std::string longLine = "$" + std::string(300, 'L') + "\n";
    GpsRecordedFileReader& reader = Reader(kGsa + std::string("\x01\x02\xB0\xB3", 4) +
                                           std::string("\x03\x04\xFF\x81", 4) + longLine + "tail");
    EXPECT_EQ(Store().HadFix(), kFixPlayback);
    struct Expected {
        int kind;
        std::string bytes;
    };
    const std::vector<Expected> records = {
        {int(kFrameNmea), kGsa},
        {int(kFrameBinaryTrailer), std::string("\x01\x02\xB0\xB3", 4)},
        // The header opens the frame of the bytes before it.
        {int(kFrameBinaryHeader), std::string("\xFF\x81\x03\x04", 4)},
        // A line longer than the record comes in pieces.
        {GpsRecordedFileReader::kRecordPiece, longLine.substr(0, 255)},
        {int(kFrameNmea), longLine.substr(255)},
        // What is left at the end of the file, and the reader closes.
        {GpsRecordedFileReader::kRecordPiece, "tail"},
    };
    for (const Expected& e : records) {
        uint8_t out[256];
        int32_t length = sizeof out;
        EXPECT_EQ(reader.ReadRecord(out, length), e.kind) << e.bytes;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(length)), e.bytes);
        EXPECT_EQ(out[length], 0);
    }
    EXPECT_EQ(reader.GetState(), 0);
    EXPECT_EQ(Store().HadFix(), kFixNotSeen);
}

TEST_F(GpsRecordedFileReaderTest, ProgressRewindAndSeekWithinTheFile) {
    std::string lines;
    for (int i = 0; i < 10; ++i)
        lines += Rmc(100000 + i, i);
    GpsRecordedFileReader& reader = Reader(lines);
    const int32_t lineBytes = int32_t(lines.size() / 10);
    EXPECT_EQ(reader.Progress(), 0);
    uint8_t out[256];
    int32_t length = sizeof out;
    reader.ReadRecord(out, length);
    EXPECT_EQ(reader.Progress(), 10);
    EXPECT_EQ(reader.SeekPercent(50), 1);
    EXPECT_EQ(reader.Progress(), 60);
    // At or past the end: refused, the position stays.
    EXPECT_EQ(reader.SeekPercent(40), 0);
    EXPECT_EQ(reader.SeekPercent(400), 0);
    EXPECT_EQ(reader.Progress(), 60);
    length = sizeof out;
    reader.ReadRecord(out, length);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(length)), Rmc(100006, 6));
    // Backwards is clamped at the start.
    EXPECT_EQ(reader.SeekPercent(-500), 1);
    EXPECT_EQ(reader.Progress(), 0);
    length = sizeof out;
    reader.ReadRecord(out, length);
    EXPECT_EQ(length, lineBytes);
    EXPECT_EQ(reader.Rewind(), 1);
    EXPECT_EQ(reader.Progress(), 0);
    GpsRecordedFileReader closed(&Store());
    EXPECT_EQ(closed.Progress(), 0);
    EXPECT_EQ(closed.SeekPercent(10), 0);
    length = sizeof out;
    EXPECT_EQ(closed.ReadRecord(out, length), 0);
    EXPECT_EQ(length, 0);
}

TEST_F(GpsRecordedFileReaderTest, PacingComesFromGoodRmcsOnly) {
    GpsTrackPlayback playback(&Store());
    struct Step {
        const char* name;
        std::string record;
        uint32_t delay;
    };
    std::string badSum = Rmc(100005, 5);
    badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
    const std::vector<Step> steps = {
        {"the first RMC", Rmc(100000), 0},
        {"one second on", Rmc(100001), 1000},
        {"not an RMC", kGga, 0},
        {"a bad check value", badSum, 0},
        {"an invalid time", Rmc(250000), 0},
        {"an invalid date", Rmc(100003, 0, 320910), 0},
        // Two seconds after the last good one.
        {"after those", Rmc(100003), 2000},
        {"a minute's gap", Rmc(100103), 6000},
        {"back in time", Rmc(100101), 2000},
        {"the next day", Rmc(100101, 0, 150910), 6000},
    };
    for (const Step& s : steps)
        EXPECT_EQ(playback.DelayOfRecord(reinterpret_cast<const uint8_t*>(s.record.data()),
                                         int32_t(s.record.size())),
                  s.delay)
            << s.name;
    struct Factor {
        double factor;
        uint32_t ms;
    };
    for (const Factor& f : std::vector<Factor>{{3.0, 333},
                                               {1.0, 1000},
                                               {0.5, 2000},
                                               {0.0, 0},
                                               {-2.0, 0},
                                               {std::nan(""), 0},
                                               {1e-300, 4294967294u}})
        EXPECT_EQ(GpsTrackPlayback::PacedWaitMs(1000, f.factor), f.ms) << f.factor;
}

class TrackPlaybackTest : public gpstest::GpsFixture {
protected:
    void SetUp() override {
        GpsFixture::SetUp();
        CWideString folder;
        folder.AssignNarrow("\\tracks\\");
        ASSERT_EQ(m_config->SetUserDirectory("LRGPSSaveDir", folder), 1);
    }
    void TearDown() override {
        if (m_store) {
            if (GpsReceiver* playback = Store().FindReceiver(kReceiverTrackPlayback)) {
                playback->Close();
                playback->SetExitHook(nullptr);
            }
        }
        GpsFixture::TearDown();
    }
    GpsTrackPlayback* Playback() {
        return static_cast<GpsTrackPlayback*>(Store().FindReceiver(kReceiverTrackPlayback));
    }
    // Starts the file's playback, told of its end through m_end.
    void Play(const std::string& bytes, const char* name = "t.gps") {
        m_dir.Write(std::string("tracks/") + name, bytes);
        Playback()->SetExitHook(&m_end);
        ASSERT_EQ(Store().StartTrackPlayback(name), 1);
    }
    // Waits until the playback waits for exactly ms from now, then lets that time pass.
    void PassWait(uint32_t ms) {
        const uint64_t now = m_clock.NowMs();
        ASSERT_TRUE(m_clock.WaitForSleeperUntil(now + ms, kGenerousMs)) << "no wait of " << ms << " ms";
        m_clock.Advance(ms);
    }
    void WaitForWait(uint32_t ms) {
        ASSERT_TRUE(m_clock.WaitForSleeperUntil(m_clock.NowMs() + ms, kGenerousMs)) << "no wait of " << ms;
    }
    int32_t FixTime() {
        int32_t stamp[2];
        Store().GetFixTimestamp(stamp);
        return stamp[0];
    }
    bool Ended() { return WaitForSingleObject(&m_end.ended, kGenerousMs) == kWaitObject0; }

    EndSignal m_end;
};

TEST_F(TrackPlaybackTest, ConcurrentRmcsArePacedByTheirTimesOverTheSpeedFactor) {
    GPSData& store = Store();
    store.InstallPositionNotifier();
    Play(kGsa + Rmc(83010) + kGga + Rmc(83011, 1) + Rmc(83111, 2));
    EXPECT_EQ(store.GetReceiverState(kReceiverTrackPlayback), 2);
    EXPECT_EQ(store.GetActiveType(), kReceiverTrackPlayback);
    // The setting keeps what it held: no receiver chosen.
    EXPECT_EQ(m_config->GetInt("GPS", "GPSReceiver"), 0);
    // The GSA, the first RMC and the GGA go without waiting; one recorded second at 3.0 is 333 ms.
    WaitForWait(333);
    EXPECT_EQ(FixTime(), 83010);
    EXPECT_LT(store.GetPlaybackProgress()->GetPosition(), 100);
    m_clock.Advance(333);
    // A minute's gap plays as six seconds.
    WaitForWait(2000);
    EXPECT_EQ(FixTime(), 83011);
    m_clock.Advance(2000);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(FixTime(), 83111);
    EXPECT_EQ(store.GetPlaybackProgress()->GetPosition(), 100);
    // Played to its end, the receiver is closed and the store knows no track is open; the last fix
    // is still new for guidance to take.
    EXPECT_EQ(store.GetReceiverState(kReceiverTrackPlayback), 0);
    EXPECT_EQ(store.HadFix(), kFixNotSeen);
    GpsFix last;
    store.TakeFix(&last, 0);
    EXPECT_NE(last.changeFlags & GPSFIX_POSITION, 0u) << "the track's last fix was dropped at its end";
    // The guidance tick is not run by a recorded track.
    EXPECT_EQ(m_events.Count(kAppEventGuidanceTick), 0u);
}

TEST_F(TrackPlaybackTest, ConcurrentFilesWithoutRmcAndAFactorOfZeroPlayWithoutWaiting) {
    Play(kGsa + kGga + kGsa + kGga, "norm.gps");
    ASSERT_TRUE(Ended());
    GpsQuality q{};
    Store().GetFixQuality(&q);
    EXPECT_EQ(q.fixKind, kFix3D);
    m_end.ended.Reset();
    Store().SetPlaybackSpeedFactor(0.0);
    Play(kGsa + Rmc(83010) + Rmc(83011, 1) + Rmc(83111, 2), "zero.gps");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(FixTime(), 83111);
    EXPECT_EQ(m_clock.NowMs(), kStart);
    // Closed at its end, yet the open is still told to have succeeded: a caller that looks after the
    // unpaced file was read whole must not take it for one that never opened.
    EXPECT_EQ(Store().GetReceiverState(kReceiverTrackPlayback), 0);
    EXPECT_TRUE(Playback()->WaitOpened(0));
}

TEST_F(TrackPlaybackTest, ConcurrentRestartPlaysFromTheFirstLineAndRepeatStartsOverAtTheEnd) {
    Play(kGsa + Rmc(83010) + Rmc(83011, 1) + Rmc(83012, 2));
    WaitForWait(333);
    Store().SetPlaybackRestart();
    m_clock.Advance(333);
    // 83011 is delivered, then the file starts again: 83010 comes one recorded second "later".
    PassWait(333);
    WaitForWait(333);
    EXPECT_EQ(FixTime(), 83010);
    Playback()->Close();
    // With repeat the end leads back to the start: 83012 to 83010 is two seconds.
    GpsPortConfig config;
    config.type = kReceiverTrackPlayback;
    std::snprintf(config.name, sizeof config.name, "%s", "\\tracks\\t.gps");
    config.repeat = 1;
    Playback()->Configure(&config, 1);
    Playback()->Open();
    PassWait(333);
    PassWait(333);
    WaitForWait(667);
    EXPECT_EQ(FixTime(), 83012);
    m_clock.Advance(667);
    WaitForWait(333);
    EXPECT_EQ(FixTime(), 83010);
    EXPECT_EQ(Playback()->GetState(), 2);
}

// A seek asked for on the UI thread is taken by the next read: half the file on, the playing goes on
// from a later second without waiting for the gap; one past the end is refused and the file plays on.
TEST_F(TrackPlaybackTest, ConcurrentASeekMovesThePlayingTrackByItsShareOfTheFile) {
    std::string track = kGsa;
    for (int32_t s = 0; s < 10; ++s)
        track += Rmc(83010 + s, s);
    Play(track);
    WaitForWait(333);
    Store().RequestPlaybackSeek(50);
    m_clock.Advance(333);
    WaitForWait(333);
    const int32_t after = FixTime();
    EXPECT_GE(after, 83014) << "half the file on";
    EXPECT_LT(after, 83019);
    Store().RequestPlaybackSeek(-100);
    m_clock.Advance(333);
    WaitForWait(333);
    EXPECT_LT(FixTime(), after) << "back to the start";
    Store().RequestPlaybackSeek(400);
    m_clock.Advance(333);
    WaitForWait(333);
    EXPECT_GT(FixTime(), 83010) << "refused: the playing goes on where it was";
    EXPECT_EQ(Store().TakePlaybackSeek(), 0) << "the request was taken";
}

TEST_F(TrackPlaybackTest, ConcurrentPauseDeliversNothingUntilResumed) {
    Play(kGsa + Rmc(83010) + Rmc(83011, 1) + Rmc(83012, 2));
    WaitForWait(333);
    Playback()->SetPaused(true);
    Playback()->DataEvent().Reset();
    m_clock.Advance(333);
    // The sentence already on its way arrives; nothing after it.
    ASSERT_EQ(WaitForSingleObject(&Playback()->DataEvent(), kGenerousMs), kWaitObject0);
    EXPECT_EQ(FixTime(), 83011);
    Playback()->DataEvent().Reset();
    EXPECT_NE(WaitForSingleObject(&Playback()->DataEvent(), 300), kWaitObject0);
    EXPECT_EQ(m_clock.Sleepers(), 0);
    EXPECT_EQ(Playback()->GetState(), 2);
    Playback()->SetPaused(false);
    PassWait(333);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(FixTime(), 83012);
}

TEST_F(TrackPlaybackTest, ConcurrentCloseDuringAWaitReturnsAtOnce) {
    Play(kGsa + Rmc(83010) + Rmc(83111, 1));
    WaitForWait(2000);
    std::atomic<bool> closed{false};
    platform::KernelEvent done{true, false};
    std::thread closer([&] {
        Store().CloseGps();
        closed = true;
        done.Set();
    });
    // Without the clock moving: the close wakes the wait.
    EXPECT_EQ(WaitForSingleObject(&done, kGenerousMs), kWaitObject0);
    closer.join();
    EXPECT_TRUE(closed.load());
    EXPECT_EQ(m_clock.NowMs(), kStart);
    EXPECT_EQ(Store().GetReceiverState(kReceiverTrackPlayback), 0);
    EXPECT_EQ(Store().HadFix(), kFixNotSeen);
    GpsFix fix;
    Store().TakeFix(&fix, 0);
    EXPECT_EQ(fix.changeFlags, 0u);
}

TEST_F(TrackPlaybackTest, ConcurrentAFileCutShortOrRemovedWhilePlayingEndsThePlayback) {
    // Longer than the reader's buffer, so that it reads the file again while playing.
    std::string lines = kGsa;
    for (int i = 0; i < 100; ++i)
        lines += Rmc(83000 + (i / 60) * 100 + i % 60, i);
    for (bool remove : {false, true}) {
        m_end.ended.Reset();
        Store().SetPlaybackSpeedFactor(3.0);
        Play(lines);
        WaitForWait(333);
        const std::string path = m_dir.File("tracks/t.gps");
        if (remove)
            std::filesystem::remove(path);
        else
            std::filesystem::resize_file(path, 0);
        Store().SetPlaybackSpeedFactor(0.0);
        m_clock.Advance(333);
        ASSERT_TRUE(Ended()) << remove;
        EXPECT_EQ(Store().GetReceiverState(kReceiverTrackPlayback), 0) << remove;
        EXPECT_EQ(Store().HadFix(), kFixNotSeen) << remove;
        Playback()->Close();
    }
}

TEST_F(TrackPlaybackTest, AFileThatDoesNotOpenLeavesThePlaybackClosed) {
    Playback()->SetExitHook(&m_end);
    EXPECT_EQ(Store().StartTrackPlayback("missing.gps"), 1);
    EXPECT_EQ(Store().GetReceiverState(kReceiverTrackPlayback), 0);
    EXPECT_FALSE(Playback()->WaitOpened(kGenerousMs));
    EXPECT_EQ(Store().HadFix(), kFixNotSeen);
    char name[256] = "x";
    Store().GetPlaybackFileName(name, sizeof name);
    EXPECT_STREQ(name, "");
    // A name longer than the record holds is cut, not overrun.
    EXPECT_EQ(Store().StartTrackPlayback(std::string(400, 'n').c_str()), 1);
    EXPECT_EQ(std::string(Playback()->FileName()).size(), 255u);
}

} // namespace
