// The position log over a temporary save folder, a fake tick clock and a messenger that records what is
// sent: the numbering found at start, the records per period, the closed files sent until acknowledged,
// and the server's acknowledgements and configuration as outside input.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "../../msg/tests/RecordingMessenger.h"
#include "GuidanceFixture.h"
#include "LiveMsg/MsgBytes.h"
#include "compress/api/CompressBuffer.h"
#include "gpsdata/PositionFix.h"
#include "guidance/PositionLog.h"
#include "testsupport/FakeClock.h"

namespace {

using guidancetest::GuidanceTest;

constexpr uint32_t kSecond = 1000;
constexpr int32_t kDate = 150626; // 15 June 2026

// The fields of a 32-byte log record that the tests compare. Bytes 16 to 19 and 29 to 31 are not
// decoded here.
struct Record {
    int32_t x, y, date, time;
    uint16_t course, speed, distance, count;
    uint8_t type;
};

// Reads a little-endian number: the bytes 10 27 00 00 (hex) give 10000. Each char goes through
// uint8_t first, since a signed char of 0x80 or more would otherwise spread its sign over the
// higher bytes.
int32_t I32(const std::string& b, size_t at) {
    return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
                   uint32_t(uint8_t(b[at + 3])) << 24);
}
uint16_t U16(const std::string& b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// Splits a file into its whole records and drops a cut tail without notice: 70 bytes give two
// records. A test that cares about the tail has to check the file's size as well.
std::vector<Record> Records(const std::string& bytes) {
    std::vector<Record> out;
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32)
        out.push_back({I32(bytes, at), I32(bytes, at + 4), I32(bytes, at + 8), I32(bytes, at + 12), U16(bytes, at + 20),
                       U16(bytes, at + 22), U16(bytes, at + 24), U16(bytes, at + 26), uint8_t(bytes[at + 28])});
    return out;
}

// The defaults come back scaled in a record: speed 30.0 as 300, course 90.0 as 900, latitude
// 43.7384 as 43738400. The time is the decimal number hhmmss, so 120030 is 12:00:30.
PositionFix Fix(int32_t time, double speed = 30.0, double lat = 43.7384, double lon = 7.4246) {
    return PositionFix(lat, lon, speed, 90.0, kDate, time, nullptr);
}

// Builds an incoming message: a 16-byte header with the id in its first four bytes, lowest first,
// and zeros after it, then the body.
std::vector<uint8_t> Message(uint32_t id, std::initializer_list<uint8_t> body) {
    std::vector<uint8_t> m(16, 0);
    for (int i = 0; i < 4; ++i)
        m[size_t(i)] = uint8_t(id >> (8 * i));
    m.insert(m.end(), body);
    return m;
}
// The number goes through uint32_t so that negative ones can be sent too: -1 becomes four bytes of
// 0xFF. The whole message is 20 bytes, which makes a length of 19 a cut one.
std::vector<uint8_t> Ack(int32_t n) {
    const uint32_t u = uint32_t(n);
    return Message(PositionLog::kIdPosLogAck, {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
}
std::vector<uint8_t> Config(uint16_t secs, uint16_t recs) {
    return Message(PositionLog::kIdPosLogCfg,
                   {uint8_t(secs), uint8_t(secs >> 8), uint8_t(recs), uint8_t(recs >> 8)});
}

class PositionLogTest : public GuidanceTest {
protected:
    // The log looks through the save folder when it is constructed, so a test puts its files in
    // place before calling this.
    std::unique_ptr<PositionLog> Make() { return std::make_unique<PositionLog>(); }
    std::string File(const std::string& name) { return m_dir.Read("save/" + name); }
    bool Exists(const std::string& name) { return std::filesystem::exists(m_dir.Path() + "/save/" + name); }
    // The pointers lead into the messenger's own list and hold only until that list changes; fetch
    // them again after a send or a clear. The 24 bytes asked for are the header and the two
    // numbers before the packed data, so callers can read both without a further check.
    std::vector<const SentMessage*> Uploads() {
        std::vector<const SentMessage*> out;
        for (const SentMessage& m : m_core.messenger.sent)
            if (m.bytes.size() >= 24 && msgwire::GetU32(m.bytes.data()) == PositionLog::kIdPosLog) out.push_back(&m);
        return out;
    }

    // The clock and the core belong to the fixture, so they outlive a log made in a test's body.
    // Time moves only through Advance.
    testsupport::FakeClock m_clock{100000};
    InstalledCore m_core;
};

TEST_F(PositionLogTest, NumberingGoesOnFromTheFilesFoundAtStart) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        int32_t number;
        int32_t records;
    };
    const std::string record(32, '\1');
    // An open file is carried on under its own number, even beside a closed file with a higher
    // one; with closed files only, the number after the highest is taken. The numbers 0 and
    // 2147483647 are not accepted; the latter has no successor in an int32_t.
    const Case cases[] = {
        {"open 3 and closed 4", {{"position.3.pos", record + record}, {"position.4.pos.ack", record}}, 3, 2},
        {"closed 7 only", {{"position.7.pos.ack", record}}, 8, 0},
        {"a 31-byte open file", {{"position.3.pos", std::string(31, 'x')}}, 3, 0},
        {"names that are no log's",
         {{"position.x.pos", record}, {"position.5.pos.ack.pos", record}, {"position.0.pos", record},
          {"position.2147483647.pos", record}, {"other.9.pos", record}},
         1, 0},
        {"nothing", {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log of the case before ended with its loop pass, so its folder can be removed here.
        std::filesystem::remove_all(m_dir.Path() + "/save");
        for (const auto& [name, bytes] : c.files)
            m_dir.Write("save/" + name, bytes);
        // Brings the folder back even for the case without files; the name is not a log's and must
        // not affect the numbering.
        m_dir.Write("save/.keep", "");
        auto log = Make();
        EXPECT_EQ(log->FileNumber(), c.number);
        EXPECT_EQ(log->RecordsInFile(), c.records);
        EXPECT_TRUE(Exists("position." + std::to_string(c.number) + ".pos"));
    }
    // A cut record is written over: the file holds whole records after the next write.
    std::filesystem::remove_all(m_dir.Path() + "/save");
    m_dir.Write("save/position.3.pos", std::string(31, 'x'));
    {
        // The clock does not move here, so no period has gone by when the fix comes. The block
        // ends the log before the file is read, and the record must be there by then.
        auto log = Make();
        log->AddFix(Fix(120000));
    }
    const std::vector<Record> r = Records(File("position.3.pos"));
    // The size matters as well: a record appended after the 31 old bytes would make 63, and
    // Records would still find just one.
    ASSERT_EQ(File("position.3.pos").size(), 32u);
    EXPECT_EQ(r[0].time, 120000);
}

TEST_F(PositionLogTest, OneRecordAPeriodAndAFileEveryFifteenMinutes) {
    auto log = Make();
    // Fix at 12:00:00 right away (the first write waits a period), then every 30 s for 15 minutes.
    m_clock.Advance(30 * kSecond);
    int32_t t = 120000;
    for (int i = 0; i < 30; ++i) {
        log->AddFix(Fix(t));
        m_clock.Advance(500);
        log->AddFix(Fix(t)); // half a second later: counted, nothing written
        m_clock.Advance(29500);
        // Adds 30 seconds in hhmmss form: 120030 + 70 is 120100. The clock moves by 500 + 29500 ms
        // in each pass, so both advance together.
        t += (t % 100 == 30) ? 70 : 30;
    }
    EXPECT_TRUE(Exists("position.1.pos.ack"));
    EXPECT_EQ(log->FileNumber(), 2);
    const std::vector<Record> r = Records(File("position.1.pos.ack"));
    ASSERT_EQ(r.size(), 30u);
    EXPECT_EQ(r[0].time, 120000);
    // The first record counts just the fix that caused it. The repeat half a second later is
    // counted in the next record, which therefore has 2.
    EXPECT_EQ(r[0].count, 1);
    EXPECT_EQ(r[1].count, 2);
    EXPECT_EQ(r[0].speed, 300);
    EXPECT_EQ(r[0].course, 900);
    EXPECT_EQ(r[0].date, kDate);
    EXPECT_EQ(r[0].x, 7424600);
    EXPECT_EQ(r[0].y, 43738400);
    // The thirtieth fix comes 29 periods after the first, 14 minutes 30 seconds past 12:00:00.
    EXPECT_EQ(r[29].time, 121430);
}

TEST_F(PositionLogTest, APeriodWithoutFixWritesAnEmptyRecordOnePeriodLater) {
    auto log = Make();
    m_clock.Advance(30 * kSecond);
    log->AddFix(Fix(235945)); // written now, one period before midnight goes by
    m_clock.Advance(30 * kSecond);
    log->WriteIfDue(false);
    m_clock.Advance(10 * kSecond);
    log->WriteIfDue(false); // not due
    const std::vector<Record> r = Records(File("position.1.pos"));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].x, 0);
    EXPECT_EQ(r[1].y, 0);
    EXPECT_EQ(r[1].count, 0);
    EXPECT_EQ(r[1].speed, 0);
    // An empty record still has a time, worked out from the record before: 23:59:45 plus 30
    // seconds is 00:00:15, so the day goes on to the 16th and the time is the plain number 15.
    EXPECT_EQ(r[1].date, 160626);
    EXPECT_EQ(r[1].time, 15);
}

TEST_F(PositionLogTest, AnEventIsWrittenOnceWithTheFirstRecordAfterIt) {
    auto log = Make();
    log->AddEvent(PositionLog::kEventStart); // before any fix
    m_clock.Advance(30 * kSecond);
    log->AddFix(Fix(120000));
    m_clock.Advance(30 * kSecond);
    log->AddFix(Fix(120030, 30.0, 43.7400, 7.4300));
    log->AddEvent(PositionLog::kEventStop);
    m_clock.Advance(30 * kSecond);
    log->AddFix(Fix(120100));
    m_clock.Advance(30 * kSecond);
    log->AddFix(Fix(120130));
    const std::vector<Record> r = Records(File("position.1.pos"));
    // Four fixes give four records, and each of the two events adds one of its own behind the
    // record that it waited for.
    ASSERT_EQ(r.size(), 6u);
    // With no fix known when the event came, it takes the time and place of the first record. Its
    // count is 0, since that record has already counted the fix.
    EXPECT_EQ(r[1].type, PositionLog::kEventStart);
    EXPECT_EQ(r[1].time, r[0].time);
    EXPECT_EQ(r[1].x, r[0].x);
    EXPECT_EQ(r[1].count, 0);
    EXPECT_EQ(r[2].type, 0);
    EXPECT_EQ(r[3].type, 0);
    EXPECT_EQ(r[4].type, PositionLog::kEventStop);
    // This event had a fix to go by, so it keeps the place and time of the fix at 12:00:30,
    // although it is written after the record of 12:01:00.
    EXPECT_EQ(r[4].time, 120030);
    EXPECT_EQ(r[4].x, 7430000);
    EXPECT_EQ(r[5].type, 0);
}

TEST_F(PositionLogTest, ClosedFilesAreSentUntilAcknowledged) {
    // Two records close a file, so the four writes below fill two files.
    SetUser("Messenger", "PositionLogRecsPerSend", 2);
    m_dir.Write("save/position.9.pos.ack", std::string((1u << 20) + 32, '\0')); // too large to send
    auto log = Make();
    for (int i = 0; i < 4; ++i) {
        m_clock.Advance(30 * kSecond);
        log->AddFix(Fix(120000 + 30 * (i % 2) + 100 * (i / 2)));
    }
    // The large file 9 set the numbering on: files 10 and 11 closed; 10 went out with the second, third
    // and fourth write, 11 with the fourth.
    std::vector<const SentMessage*> up = Uploads();
    ASSERT_EQ(up.size(), 4u);
    const std::vector<uint8_t>& m = up[0]->bytes;
    EXPECT_EQ(msgwire::GetI32(m.data() + 4), -1);
    // The length before packing: two records of 32 bytes. The file's number follows at offset 20
    // and the packed bytes at 24.
    EXPECT_EQ(msgwire::GetI32(m.data() + 16), 64);
    EXPECT_EQ(msgwire::GetI32(m.data() + 20), 10);
    uint8_t plain[64] = {};
    uint32_t produced = 0;
    ASSERT_EQ(Comp_DecompressBufferCounted(plain, sizeof plain, m.data() + 24, uint32_t(m.size() - 24), 0, &produced),
              comp::kDecompressOk);
    EXPECT_EQ(produced, 64u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), 64), File("position.10.pos.ack"));

    // Acknowledgements: the bad ones touch nothing, the good one deletes file 1.
    for (int32_t n : {0, -1, int32_t(0x80000000u), 5, 2147483647}) {
        const std::vector<uint8_t> a = Ack(n);
        PositionLog::OnAck(a.data(), uint32_t(a.size()));
    }
    const std::vector<uint8_t> cut = Ack(10);
    // One byte short of the full number, so file 10 must stay even though the buffer behind it is
    // complete.
    PositionLog::OnAck(cut.data(), 19);
    EXPECT_TRUE(Exists("position.10.pos.ack"));
    const std::vector<uint8_t> ten = Ack(10);
    PositionLog::OnAck(ten.data(), uint32_t(ten.size()));
    EXPECT_FALSE(Exists("position.10.pos.ack"));
    // Only the acknowledgement that deleted a file is counted, not the six refused before it.
    EXPECT_EQ(log->FilesAcknowledged(), 1u);
    // This ends the life of the messages that the pointers in up lead to, so up is filled anew
    // before it is used again.
    m_core.messenger.sent.clear();
    log->SendPending();
    up = Uploads();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(msgwire::GetI32(up[0]->bytes.data() + 20), 11);
    EXPECT_TRUE(Exists("position.9.pos.ack"));
}

TEST_F(PositionLogTest, TheServersConfigurationAppliesFromTheNextWrite) {
    auto log = Make();
    struct Case {
        uint16_t secs, recs;
        int32_t wantSecs, wantRecs;
    };
    // The order of the cases matters, because a 0 leaves the value in force: 30 and 30 at the
    // start, but 10 seconds in the last case, kept from the one before. Values that are too large
    // are cut to 3600 seconds and 10000 records.
    const Case cases[] = {{0, 0, 30, 30}, {65535, 65535, 3600, 10000}, {10, 3, 10, 3}, {0, 5, 10, 5}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> m = Config(c.secs, c.recs);
        PositionLog::OnConfig(m.data(), uint32_t(m.size()));
        EXPECT_EQ(log->SecondsPerRecord(), c.wantSecs);
        EXPECT_EQ(log->RecordsPerFile(), c.wantRecs);
    }
    const std::vector<uint8_t> shortOne = Config(60, 60);
    PositionLog::OnConfig(shortOne.data(), 19);
    EXPECT_EQ(log->SecondsPerRecord(), 10);
    // The accepted values are also stored in the user's settings, and the cut message has changed
    // neither.
    EXPECT_EQ(UserInt("Messenger", "PositionLogSecsPerRec"), 10);
    EXPECT_EQ(UserInt("Messenger", "PositionLogRecsPerSend"), 5);
    // The period in force (30 s) ends this write; the next one is due 10 s later.
    m_clock.Advance(30 * kSecond);
    log->AddFix(Fix(120000));
    m_clock.Advance(10 * kSecond);
    log->AddFix(Fix(120010));
    // Two records are fewer than the five now set for a file, so it is still open under its first
    // name.
    EXPECT_EQ(Records(File("position.1.pos")).size(), 2u);
}

TEST_F(PositionLogTest, TheCallbacksAreTheMessengersForTheLogsLifetime) {
    {
        auto log = Make();
        MsgOptionEntry* ack = m_core.options.Find(PositionLog::kIdPosLogAck);
        MsgOptionEntry* cfg = m_core.options.Find(PositionLog::kIdPosLogCfg);
        ASSERT_NE(ack, nullptr);
        ASSERT_NE(cfg, nullptr);
        EXPECT_EQ(ack->Callback(), &PositionLog::OnAck);
        EXPECT_EQ(cfg->Callback(), &PositionLog::OnConfig);
    }
    // The entry stays in the option table after the log has gone; only its callback is taken out.
    EXPECT_EQ(m_core.options.Find(PositionLog::kIdPosLogAck)->Callback(), nullptr);
    // With no log a message does nothing.
    const std::vector<uint8_t> a = Ack(1);
    EXPECT_EQ(PositionLog::OnAck(a.data(), uint32_t(a.size())), 0);
}

} // namespace

namespace {

// The server's acknowledgements arrive on a messenger thread while the UI thread writes, closes and
// sends files: every closed file is deleted exactly once.
TEST_F(PositionLogTest, ConcurrentAcknowledgementsWhileFilesCloseAndGoOut) {
    constexpr int kFiles = 40;
    // With one record a file, each write closes a file, which makes the two threads meet as often
    // as possible.
    SetUser("Messenger", "PositionLogRecsPerSend", 1);
    auto log = Make();
    std::atomic<bool> done{false};
    std::thread server([&] {
        while (!done.load()) {
            // Runs through all the numbers again and again, so many acknowledgements name files
            // that are not closed yet or are already deleted.
            for (int32_t n = 1; n <= kFiles; ++n) {
                const std::vector<uint8_t> a = Ack(n);
                PositionLog::OnAck(a.data(), uint32_t(a.size()));
            }
            // Repeats the values already in force, so the settings are written during the run
            // without changing when a record is due.
            const std::vector<uint8_t> c = Config(30, 1);
            PositionLog::OnConfig(c.data(), uint32_t(c.size()));
        }
    });
    // Keep ASSERT checks out of this loop: one that failed would leave the test before the join,
    // and destroying a running std::thread ends the whole program.
    for (int i = 0; i < kFiles; ++i) {
        m_clock.Advance(30 * kSecond);
        log->AddFix(Fix(120000 + i));
    }
    done = true;
    server.join();
    // The server may have stopped before the last files were closed. This round, with no other
    // thread running, acknowledges what is left.
    for (int32_t n = 1; n <= kFiles; ++n) {
        const std::vector<uint8_t> a = Ack(n);
        PositionLog::OnAck(a.data(), uint32_t(a.size()));
    }
    EXPECT_EQ(log->FileNumber(), kFiles + 1);
    // Equality shows that repeated acknowledgements of the same file were counted once.
    EXPECT_EQ(log->FilesAcknowledged(), uint32_t(kFiles));
    for (int32_t n = 1; n <= kFiles; ++n)
        EXPECT_FALSE(Exists("position." + std::to_string(n) + ".pos.ack")) << n;
}

} // namespace
