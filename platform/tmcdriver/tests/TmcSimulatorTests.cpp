// The simulated RDS-TMC receiver: the group file, the decoding of RDS groups and the message
// lifecycle. The groups are laid out as IEC 62106 (RDS) and ISO 14819-1 (RDS-TMC, ALERT-C) give them:
// block B holds the group type in bits 15-12 and the version in bit 11; a single-group TMC message
// (8A) has T = 0, F = 1 and the duration in bits 2-0 of block B, the diversion bit, direction, extent
// and event in block C and the location in block D.
#include "platform/tmcdriver/TmcSimulator.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/registry/Registry.h"
#include "platform/window/MessageQueue.h"
#include "testsupport/FakeClock.h"
#include "testsupport/TempDir.h"

namespace {

using namespace platform::tmcdriver;

constexpr uint16_t kPi = 0x9201; // country 9

// An 8A single-group message.
std::vector<uint16_t> Tmc(uint16_t event, uint16_t location, int direction, int extent, int dp = 0) {
    return {kPi, uint16_t(0x8008 | dp), uint16_t(direction << 14 | extent << 11 | event), location};
}

struct Posted {
    std::vector<std::pair<uint32_t, int32_t>> messages;
    static void Post(void* self, uint32_t message, int32_t value) {
        static_cast<Posted*>(self)->messages.emplace_back(message, value);
    }
};

void Feed(RdsDecoder& decoder, const std::vector<uint16_t>& g, uint64_t now = 0) {
    const uint16_t blocks[4] = {g[0], g[1], g[2], g[3]};
    decoder.Feed(blocks, now);
}

// 'Cleared' for the tests: event 2047 clears; update class 1 for queues (1xx), 5 for closures (4xx).
void TestEventInfo(uint16_t code, uint8_t* updateClass, bool* clears) {
    *updateClass = code / 100 == 4 ? 5 : 1;
    *clears = code == 2047;
}

TEST(TmcGroupFile, GroupsMarksSentencesAndBadLines) {
    const std::string text = "# a recording\n"
                             "9201 0408 2020 5452   # 0A, segment 0\n"
                             "@12\n"
                             "9201 8008 5065 000C\n"
                             "$GPRMC,120000,A,4344.000,N,00725.000,E,0.0,0.0,191226,,*00\n"
                             "9201 8008 5065\n"       // a block missing
                             "9201 8008 5065 00G0\n"  // not hex
                             "9201 8008 50651 000C\n" // five digits
                             "@x\n"                   // a mark that is no number
                             "hello\n" +
                             std::string(kMaxLineBytes + 10, 'A') + "\n" +
                             "9201 8008 5065 000D"; // no newline at the end
    GroupFile file = ParseGroupFile(text.data(), text.size());
    ASSERT_EQ(file.groups.size(), 4u);
    EXPECT_EQ(file.skipped, 6u);
    EXPECT_EQ(file.groups[0].atMs, 0u);
    EXPECT_EQ(file.groups[1].atMs, 12000u);
    EXPECT_EQ(file.groups[1].blocks[2], 0x5065);
    EXPECT_FALSE(file.groups[2].sentence.empty());
    EXPECT_EQ(file.groups[3].blocks[3], 0x000D);

    EXPECT_TRUE(ParseGroupFile(nullptr, 10).groups.empty());
    const char odd[] = "9201 8008";
    EXPECT_EQ(ParseGroupFile(odd, sizeof odd - 1).skipped, 1u);
}

TEST(TmcDecoder, ASingleGroupMessageDecodesToItsEventLocationDirectionAndExtent) {
    SetEventInfo(&TestEventInfo);
    Posted posted;
    RdsDecoder decoder(&Posted::Post, &posted);
    // The announcement of the TMC application: 3A naming group 8A, variant 0 with table 50.
    Feed(decoder, {kPi, uint16_t(0x3000 | kTmcGroupCode), uint16_t(50 << 6), 0xCD46});
    EXPECT_TRUE(decoder.HasProvider());
    EXPECT_EQ(decoder.Ltn(), 50);

    Feed(decoder, Tmc(101, 12, 1, 2));
    ASSERT_EQ(posted.messages.size(), 1u);
    EXPECT_EQ(posted.messages[0].first, kMsgAdded);
    const int32_t id = posted.messages[0].second;
    uint8_t record[kRecordBytes];
    ASSERT_TRUE(decoder.Read(id, record));
    EXPECT_EQ(record[kLocationCodeAt] | record[kLocationCodeAt + 1] << 8, 12);
    EXPECT_EQ(record[kEventCodesAt] | record[kEventCodesAt + 1] << 8, 101);
    EXPECT_EQ(record[kEventCodesAt + 2], 0) << "one event: the list ends";
    EXPECT_EQ(record[kDirectionAt], 1);
    EXPECT_EQ(record[kExtentAt], 2);
    EXPECT_EQ(record[kCountryCodeAt], 9);
    EXPECT_FALSE(decoder.Read(id + 1, record));

    // The same message again is a repeat; another event of the same update class there replaces it.
    Feed(decoder, Tmc(101, 12, 1, 2));
    EXPECT_EQ(posted.messages.size(), 1u);
    Feed(decoder, Tmc(108, 12, 1, 3));
    ASSERT_EQ(posted.messages.size(), 2u);
    EXPECT_EQ(posted.messages[1], std::make_pair(kMsgUpdated, id));
    // A closure at the same place is a message of its own; the other direction too.
    Feed(decoder, Tmc(401, 12, 1, 0));
    Feed(decoder, Tmc(101, 12, 0, 0));
    EXPECT_EQ(decoder.Messages().size(), 3u);
    // The cleared event ends the queue message only.
    Feed(decoder, Tmc(2047, 12, 1, 0));
    ASSERT_EQ(posted.messages.size(), 5u);
    EXPECT_EQ(posted.messages[4], std::make_pair(kMsgRemoved, id));
    EXPECT_EQ(decoder.Messages().size(), 2u);
    SetEventInfo(nullptr);
}

TEST(TmcDecoder, AMessageEndsWithItsDurationAndTheStationNameComesInFourSegments) {
    Posted posted;
    RdsDecoder decoder(&Posted::Post, &posted);
    Feed(decoder, Tmc(101, 20, 0, 0, 3), 1000); // an hour
    EXPECT_EQ(decoder.NextExpiry(), 1000u + 3600000u);
    decoder.Expire(3600999);
    EXPECT_EQ(posted.messages.size(), 1u);
    decoder.Expire(3601000);
    ASSERT_EQ(posted.messages.size(), 2u);
    EXPECT_EQ(posted.messages[1].first, kMsgRemoved);

    const char* name = "RADIO MC";
    for (uint16_t s = 0; s < 4; ++s)
        Feed(decoder, {kPi, uint16_t(0x0000 | s), 0xE0CD,
                       uint16_t(uint8_t(name[2 * s]) << 8 | uint8_t(name[2 * s + 1]))});
    EXPECT_STREQ(decoder.StationName(), "RADIO MC");
    EXPECT_EQ(posted.messages.back().first, kMsgStation);

    // Version B, tuning information and other group types are counted and ignored.
    Feed(decoder, {kPi, 0x8808, 0x5065, 0x000C});
    Feed(decoder, {kPi, 0x8010, 0x0000, 0x0000});
    Feed(decoder, {kPi, 0x2000, 0x4142, 0x4344});
    EXPECT_EQ(decoder.Ignored(), 3u);
    EXPECT_TRUE(decoder.Messages().empty());
}

TEST(TmcSimulator, TheReplayPostsToTheWindowOnTheProgramClock) {
    testsupport::FakeClock clock;
    platform::SetClock(&clock);
    testsupport::TempDir dir;
    dir.Write("groups.txt",
              "9201 3010 0C80 CD46\n" // 3A: table 50
              "$GPRMC,120000,A,4344.000,N,00725.000,E,0.0,0.0,191226,,*00\n"
              "@60\n"
              "9201 8008 5065 000C\n");
    // A registry of the test's own: an earlier test's file may be gone.
    const std::string previousRegistry = platform::registry::CurrentFile();
    ASSERT_TRUE(platform::registry::UseFile(dir.File("registry")));
    ASSERT_TRUE(platform::registry::SetString(platform::registry::kLocalMachine, kSettingsKey,
                                              kGroupFileValue, dir.File("groups.txt")));
    platform::window::RegisterWindowClass("TmcSimTest", &platform::window::DefWindowProc);
    const platform::window::HWND window =
        platform::window::CreateWindowOfClass("TmcSimTest", u"", 0, 0, 0, 0, 0, platform::window::kNoWindow);
    ASSERT_NE(window, platform::window::kNoWindow);

    TmcSimulator simulator;
    ASSERT_EQ(simulator.InitV4(window, 8, 4800, 0x6FF00), 0);
    platform::window::Msg msg;
    ASSERT_EQ(platform::window::GetMessage(&msg, window, 0, 0), 1);
    EXPECT_EQ(msg.message, kMsgTunerReady);
    ASSERT_EQ(platform::window::GetMessage(&msg, window, 0, 0), 1);
    EXPECT_EQ(msg.message, kMsgRawRmc);
    char sentence[kSentenceBytes];
    EXPECT_GT(simulator.ReadRawRMC(sentence, int32_t(kSentenceMax)), 6);
    EXPECT_EQ(std::string(sentence).substr(0, 6), "$GPRMC");
    uint8_t ltn = 0;
    EXPECT_EQ(simulator.GetSvcProvider(nullptr, &ltn, nullptr), 1);
    EXPECT_EQ(ltn, 50);

    ASSERT_TRUE(clock.WaitForSleepers(1));
    clock.Advance(60000);
    ASSERT_EQ(platform::window::GetMessage(&msg, window, 0, 0), 1);
    EXPECT_EQ(msg.message, kMsgAdded);
    uint8_t record[kRecordBytes];
    EXPECT_EQ(simulator.ReadTmcData(int32_t(msg.lParam), record), 1);
    ASSERT_EQ(platform::WaitForSingleObject(&simulator.Finished(), 30000), platform::kWaitObject0);
    EXPECT_EQ(simulator.Replayed(), 3u);
    simulator.ControlTuner(kTuneFrequency, 1020);
    ASSERT_EQ(platform::window::GetMessage(&msg, window, 0, 0), 1);
    EXPECT_EQ(msg.message, kMsgFrequency);
    EXPECT_EQ(msg.lParam, 1020);
    simulator.Uninit();
    platform::window::DestroyWindow(window);
    platform::window::DiscardThreadQueue();
    platform::registry::DeleteValue(platform::registry::kLocalMachine, kSettingsKey, kGroupFileValue);
    platform::registry::UseFile(previousRegistry);
    platform::SetClock(nullptr);
}

} // namespace
