/*
 * Covers turn distances, turn instructions, guidance maps and trip reports, from the writers
 * through the senders to the exported getters. Helpers build messages of chosen lengths and ids,
 * and outputs are filled with marker values first, so that defaults, cuts and untouched buffers
 * can be told apart. Sending goes through a recording messenger and the subscription list. The
 * fixture at the end does the same for an image passed through shared memory, where the test plays
 * the writer and the getters read.
 */
#include "msg/MsgTurnData.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "RecordingMessenger.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/NamedSharedMemory.h"
#include "msg/MsgRecords.h"
#include "msg/SubscriptionList.h"
#include "msg/tests/OwnNotifierName.h"
#include "testsupport/ModuleLog.h"
#include "testsupport/TempDir.h"

namespace {

// Nothing reads the variable; it exists for the call in its initializer, which runs before the
// tests below it in this file are registered.
[[maybe_unused]] const bool g_ownNotifier = testsupport::UseOwnNotifierName();

using Bytes = std::vector<uint8_t>;

Bytes TurnDistances(uint32_t length, uint32_t id = MSG_ID_TurnDistances) {
    Bytes m(length, 0);
    if (length >= 16) MsgHeader(id).Write(m.data());
    // Distance i ends at 24 + 8 * i and is written only if it is whole. With 55 bytes the first
    // four are there and the fifth, which would end at 56, is not.
    for (uint32_t i = 0; i < 5 && 24 + 8 * i <= length; ++i)
        msgwire::PutDouble(m.data() + 16 + 8 * i, 1.5 * (i + 1));
    return m;
}

Bytes TurnInstructions(const TurnInstructionsMsg& record) {
    Bytes m(record.WireSize());
    EXPECT_EQ(record.Write(m.data(), uint32_t(m.size())), m.size());
    return m;
}

// Makes one call of the long getter and keeps its outputs. The 99s and the x bytes are values the
// tests do not expect, so an output that the getter skipped stands out.
struct Instructions {
    char text[5][32];
    int16_t value1 = 99, value3 = 99, value4 = 99, value2 = 99, value5 = 99;
    int32_t result = 0;

    explicit Instructions(const Bytes& m) : Instructions(m.data(), uint32_t(m.size())) {}
    Instructions(const uint8_t* m, uint32_t length) {
        std::memset(text, 'x', sizeof text);
        result = Msg_GetTurnInstructionsEx(m, length, text[0], 32, text[1], 32, text[2], 32, text[3], 32,
                                           text[4], 32, &value1, &value3, &value4, &value2, &value5);
    }
};

TEST(MsgTurnData, TurnDistancesNeedTheirIdAndFiftySixBytes) {
    struct Case {
        const char* what;
        Bytes message;
        int32_t result;
    };
    const Case cases[] = {
        {"whole", TurnDistances(56), 1},
        {"longer", TurnDistances(60), 1},
        {"one byte short", TurnDistances(55), 0},
        {"header only", TurnDistances(16), 0},
        {"another id", TurnDistances(56, MSG_ID_TurnInstructions), 0},
    };
    for (const Case& c : cases) {
        // A refusal sets the distances to -1, so a 7 left over would mean an output was not
        // written.
        double d[5] = {7, 7, 7, 7, 7};
        EXPECT_EQ(Msg_GetTurnDistances(c.message.data(), uint32_t(c.message.size()), &d[0], &d[1], &d[2],
                                       &d[3], &d[4]),
                  c.result)
            << c.what;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(d[i], c.result ? 1.5 * (i + 1) : -1.0) << c.what << " " << i;
    }
    double d = 0;
    EXPECT_EQ(Msg_GetTurnDistances(nullptr, 56, &d, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(d, -1.0);
}

TEST(MsgTurnData, TurnInstructionsReadFieldByFieldFromFortySixBytes) {
    // The constructor takes the values as value1 to value5, unlike the getter. They differ from
    // each other, so a mixed order shows.
    const TurnInstructionsMsg whole(u"Turn left", u"then right", u"Rue Grimaldi", u"", u"\u00C9cole", 7, -2,
                                    3, 4, 1);
    const Bytes full = TurnInstructions(whole);
    const Instructions all(full);
    EXPECT_EQ(all.result, 1);
    EXPECT_STREQ(all.text[0], "Turn left");
    EXPECT_STREQ(all.text[2], "Rue Grimaldi");
    EXPECT_STREQ(all.text[3], "");
    EXPECT_STREQ(all.text[4], "\xC3\x89"
                              "cole");
    // The outputs come in the order value1, value3, value4, value2, value5.
    EXPECT_EQ((std::vector<int>{all.value1, all.value2, all.value3, all.value4, all.value5}),
              (std::vector<int>{7, -2, 3, 4, 1}));

    // A real message with short texts is far below the in-memory record's size, and still reads.
    const Bytes shortTexts = TurnInstructions(TurnInstructionsMsg(u"Go", u"", u"A", u"", u"", 2, 5, 6, 8, 0));
    // "Go" and "A" add 3 and 2 bytes to the 46 of an empty message, 51 in all. A length check
    // against the size of the record in memory would refuse it.
    ASSERT_LT(shortTexts.size(), 88u);
    const Instructions small(shortTexts);
    EXPECT_STREQ(small.text[0], "Go");
    EXPECT_STREQ(small.text[2], "A");
    EXPECT_EQ(small.value2, 5);
    EXPECT_EQ(small.value4, 8);

    // Defaults: -1, -1, 0, 0, 0 and empty texts.
    const std::vector<int> defaults{-1, -1, 0, 0, 0};
    Bytes otherId = full;
    msgwire::PutU32(otherId.data(), MSG_ID_GuidanceMap);
    const Bytes empty = TurnInstructions(TurnInstructionsMsg());
    ASSERT_EQ(empty.size(), 46u);
    struct Case {
        const char* what;
        Bytes message;
    };
    const Case defaultCases[] = {
        {"another id", otherId},
        {"45 bytes", Bytes(empty.begin(), empty.end() - 1)},
        {"header only", Bytes(full.begin(), full.begin() + 16)},
    };
    for (const Case& c : defaultCases) {
        const Instructions got(c.message);
        // The result is 1 even when nothing was decoded; a caller has to look at the values to
        // notice the defaults.
        EXPECT_EQ(got.result, 1) << c.what;
        for (int i = 0; i < 5; ++i)
            EXPECT_STREQ(got.text[i], "") << c.what << " " << i;
        EXPECT_EQ((std::vector<int>{got.value1, got.value2, got.value3, got.value4, got.value5}), defaults)
            << c.what;
    }
    const Instructions none(nullptr, 200);
    EXPECT_EQ(none.value1, -1);

    // Cut inside the third text: the first two are read.
    const Instructions third(full.data(), 46);
    EXPECT_STREQ(third.text[1], "then right");
    EXPECT_STREQ(third.text[2], "");
    EXPECT_EQ(third.value1, -1);

    // Cut inside the values: the texts and the values wholly there are read, the rest keep defaults.
    const uint32_t textsEnd = uint32_t(full.size()) - 20;
    const Instructions cut(full.data(), textsEnd + 3);
    EXPECT_STREQ(cut.text[4], "\xC3\x89"
                              "cole");
    EXPECT_EQ((std::vector<int>{cut.value1, cut.value2, cut.value3, cut.value4, cut.value5}),
              (std::vector<int>{7, -1, 0, 0, 0}));

    // Buffers: null and size 0 untouched, a short one cut and ended.
    char tiny[4] = {'x', 'x', 'x', 'x'};
    char untouched = 'x';
    int16_t v1 = 0;
    // Here the size counts the terminator: 4 leaves room for "Tur". Size 0 must not write even a
    // terminator, and a null buffer is skipped whatever its size.
    EXPECT_EQ(Msg_GetTurnInstructions(full.data(), uint32_t(full.size()), tiny, sizeof tiny, &untouched, 0,
                                      nullptr, 5, nullptr, 0, nullptr, 0, &v1),
              1);
    EXPECT_STREQ(tiny, "Tur");
    EXPECT_EQ(untouched, 'x');
    EXPECT_EQ(v1, 7);
}

TEST(MsgTurnData, GuidanceMapSizeAndCopy) {
    const auto map = [](uint32_t length, uint32_t size, uint32_t id = MSG_ID_GuidanceMap) {
        Bytes m(length, 0);
        if (length >= 16) MsgHeader(id).Write(m.data());
        // The image size is at 16 and the image starts at 20. The size is a free parameter, so a
        // message can claim more than it holds.
        if (length >= 20) msgwire::PutU32(m.data() + 16, size);
        for (uint32_t i = 20; i < length; ++i)
            m[i] = uint8_t(i);
        return m;
    };
    struct Case {
        const char* what;
        Bytes message;
        int32_t size;
    };
    // 23 bytes with size 3 would fit exactly, as 20 + 3 = 23, but a message below 24 is refused
    // anyway. For size 2^32 - 1 the sum with 20 would wrap to 19 in 32 bits and seem to fit.
    const Case cases[] = {
        {"24 bytes with size 4", map(24, 4), 4},
        {"the second id", map(24, 4, MSG_ID_GuidanceMapAlt), 4},
        {"23 bytes", map(23, 3), 0},
        {"size past the end", map(24, 5), 0},
        {"size 2^32 - 1", map(40, 0xFFFFFFFFu), 0},
        {"size 0", map(30, 0), 0},
        {"another id", map(24, 4, MSG_ID_TurnInstructions), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Msg_GetGuidanceMapSize(c.message.data(), uint32_t(c.message.size())), c.size) << c.what;
    EXPECT_EQ(Msg_GetGuidanceMapSize(nullptr, 24), 0);

    const Bytes m = map(28, 8);
    uint8_t buffer[16];
    std::memset(buffer, 0xAA, sizeof buffer);
    // The image has 8 bytes and the buffer 7: nothing is copied, not even a part. With enough room
    // the result is the number of bytes copied.
    EXPECT_EQ(Msg_GetGuidanceMap(m.data(), 28, buffer, 7), 0);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(Msg_GetGuidanceMap(m.data(), 28, nullptr, 16), 0);
    EXPECT_EQ(Msg_GetGuidanceMap(m.data(), 28, buffer, sizeof buffer), 8);
    EXPECT_EQ(Bytes(buffer, buffer + 8), Bytes(m.begin() + 20, m.end()));
    EXPECT_EQ(buffer[8], 0xAA);
}

TEST(MsgTurnData, WritersAndSenders) {
    const TripReportMsg report("Trip: 12.4 mi");
    uint32_t length = 0;
    uint8_t* block = report.Write(&length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 18u + 14u);
    EXPECT_EQ(msgwire::GetU32(block), MSG_ID_TripReport);
    // The length field counts the terminator, 13 characters and one zero. For an empty report the
    // message ends right after this field, at 18.
    EXPECT_EQ(msgwire::GetU16(block + 16), 14);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 18), "Trip: 12.4 mi");
    ProgramFree(block);
    uint32_t emptyLength = 0;
    block = TripReportMsg("").Write(&emptyLength);
    EXPECT_EQ(emptyLength, 18u);
    ProgramFree(block);

    InstalledCore core;
    SubscriptionList* list = SdkCore::GetSubscriptions();
    ASSERT_NE(list, nullptr);
    // Nobody subscribed: nothing is sent, and that is no failure.
    EXPECT_TRUE(SendTurnDistances(1, 2, 3, 4, 5));
    EXPECT_TRUE(core.messenger.sent.empty());
    // Subscriptions are pairs of message id and destination; the instructions are later recorded
    // with the 4 given here. The trip report and the map have no entry and are sent to -1 all the
    // same.
    list->Add({MSG_ID_TurnDistances, -1});
    list->Add({MSG_ID_TurnInstructions, 4});
    EXPECT_TRUE(SendTurnDistances(1, 2, 3.25, -1, 5));
    EXPECT_TRUE(SendTurnInstructions(u"Turn right", u"", u"Quai", nullptr, u"", 3, 4, 0, 0, 1));
    EXPECT_GT(SendTripReport("report"), 0);
    const uint8_t image[] = {1, 2, 3, 4, 5};
    EXPECT_GT(SendGuidanceMap(image, sizeof image), 0);
    // A missing image gives 0 and sends nothing, which the count of four below confirms.
    EXPECT_EQ(SendGuidanceMap(nullptr, 5), 0);
    list->Remove({MSG_ID_TurnDistances, -1});
    list->Remove({MSG_ID_TurnInstructions, 4});
    ASSERT_EQ(core.messenger.sent.size(), 4u);

    const Bytes& distances = core.messenger.sent[0].bytes;
    ASSERT_EQ(distances.size(), 56u);
    double d[5];
    EXPECT_EQ(Msg_GetTurnDistances(distances.data(), 56, &d[0], &d[1], &d[2], &d[3], &d[4]), 1);
    EXPECT_EQ(d[2], 3.25);
    // -1 is also what a refused message yields, so only the result of 1 shows that this one was
    // sent.
    EXPECT_EQ(d[3], -1.0);

    const Bytes& turn = core.messenger.sent[1].bytes;
    EXPECT_EQ(core.messenger.sent[1].destination, 4);
    // The null text and the empty ones add nothing to the 46 bytes; "Turn right" and "Quai" add 11
    // and 5.
    EXPECT_EQ(turn.size(), 46u + 11u + 5u);
    const Instructions back(turn);
    EXPECT_STREQ(back.text[0], "Turn right");
    EXPECT_STREQ(back.text[2], "Quai");
    EXPECT_EQ(back.value2, 4);
    EXPECT_EQ(back.value5, 1);

    EXPECT_EQ(core.messenger.sent[2].bytes.size(), 18u + 7u);
    EXPECT_EQ(core.messenger.sent[2].destination, -1);
    const Bytes& map = core.messenger.sent[3].bytes;
    EXPECT_EQ(map.size(), 20u + 5u);
    EXPECT_EQ(core.messenger.sent[3].destination, -1);
    EXPECT_EQ(Msg_GetGuidanceMapSize(map.data(), uint32_t(map.size())), 5);

    uint32_t copied = 0;
    // The call takes no length and copies 56 bytes, so the source must have at least that many.
    uint8_t* copy = SendTurnDistancesCopy(distances.data(), &copied);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copied, 56u);
    EXPECT_EQ(Bytes(copy, copy + 56), distances);
    ProgramFree(copy);
    EXPECT_EQ(SendTurnDistancesCopy(nullptr, &copied), nullptr);
    EXPECT_EQ(copied, 0u);
}

// The shared region under a name of this test's own.
class SharedImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // region.
        m_name = "QorSharedMem-test-" + std::to_string(getpid());
        Config_SetUserString("SharedMem", "Name", m_name.c_str());
    }
    // The setting outlives the fixture, so later code would otherwise go on using the test's name.
    void TearDown() override { Config_SetUserString("SharedMem", "Name", "QorSharedMem"); }
    // A writer's region: made with the image's size + 4 and the size field as given.
    NamedSharedMemory* Write(const Bytes& image, uint32_t sizeField) {
        auto* region = HeapNew<NamedSharedMemory>(m_name.c_str(), (m_name + " mutex").c_str(),
                                                  uint32_t(image.size() + 4), 0);
        // The region is returned unwritten if it has no view or cannot be locked. The caller owns
        // it in either case and releases it with HeapDelete.
        if (region->View() == nullptr || !region->Lock()) return region;
        uint8_t* view = static_cast<uint8_t*>(region->View());
        // The size field is at 0 and the image at 4, both written under one lock. The field need
        // not match the image, which lets a test plant a wrong size.
        msgwire::PutU32(view, sizeField);
        std::memcpy(view + 4, image.data(), image.size());
        region->Unlock();
        return region;
    }
    std::string m_name;
};

TEST_F(SharedImageTest, SizeAndCopyAgainstTheRegion) {
    uint8_t buffer[32];
    std::memset(buffer, 0xAA, sizeof buffer);
    // Before any image: a region of zeroes, size 0, nothing to copy.
    EXPECT_EQ(Msg_GetMapImageSizeSharedMem(), 0);
    EXPECT_EQ(Msg_GetMapImageSharedMem(buffer, 4), 0);
    EXPECT_EQ(buffer[0], 0xAA);

    const Bytes image{10, 11, 12, 13, 14, 15};
    NamedSharedMemory* region = Write(image, 6);
    ASSERT_NE(region->View(), nullptr);
    EXPECT_EQ(Msg_GetMapImageSizeSharedMem(), 6);
    EXPECT_EQ(Msg_GetGuidanceMapSizeSharedMem(), 6);
    // The size argument is the number of bytes wanted, not the room in the buffer: 7 of a 6-byte
    // image is refused, while 3 copies the first three. Success is 1, not a byte count as with
    // Msg_GetGuidanceMap.
    EXPECT_EQ(Msg_GetMapImageSharedMem(buffer, 7), 0);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(Msg_GetMapImageSharedMem(nullptr, 6), 0);
    EXPECT_EQ(Msg_GetMapImageSharedMem(buffer, 0), 0);
    EXPECT_EQ(Msg_GetGuidanceMapSharedMem(buffer, 6), 1);
    EXPECT_EQ(Bytes(buffer, buffer + 6), image);
    EXPECT_EQ(buffer[6], 0xAA);
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(Msg_GetMapImageSharedMem(buffer, 3), 1);
    EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes(image.begin(), image.begin() + 3));

    // A size field past the region, up to 2^32 - 1: no image.
    for (uint32_t garbage : {7u, 1000000u, 0x7FFFFFFFu, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
        ASSERT_TRUE(region->Lock());
        msgwire::PutU32(static_cast<uint8_t*>(region->View()), garbage);
        region->Unlock();
        EXPECT_EQ(Msg_GetMapImageSizeSharedMem(), 0) << garbage;
        EXPECT_EQ(Msg_GetMapImageSharedMem(buffer, 6), 0) << garbage;
    }
    HeapDelete(region);
}

TEST_F(SharedImageTest, OneRecordPerExportWithTheLoggingFlag) {
    testsupport::TempDir dir;
    std::vector<testsupport::LogLine> lines;
    {
        testsupport::ModuleLog log(dir);
        InstalledCore core;
        const Bytes distances = TurnDistances(56);
        // Made with the flag still off, so the expected list starts with the call after it.
        Msg_GetTurnDistances(distances.data(), 56, nullptr, nullptr, nullptr, nullptr, nullptr);
        core.messenger.logging = true;
        Msg_GetTurnDistances(distances.data(), 55, nullptr, nullptr, nullptr, nullptr, nullptr);
        Msg_GetGuidanceMapSize(nullptr, 0);
        uint8_t buffer[4];
        Msg_GetGuidanceMapSharedMem(buffer, sizeof buffer);
        lines = log.Lines("all");
    }
    std::vector<std::string> ours;
    for (const testsupport::LogLine& l : lines)
        if (l.category == "sdkmessage") ours.push_back(l.level + " " + l.message);
    // The last call leaves three records, since it works through the two map image getters, which
    // log their own results before it logs its own.
    EXPECT_EQ(ours, (std::vector<std::string>{"INFO Msg_GetTurnDistances - Return 0",
                                              "INFO Msg_GetGuidanceMapSize - Return 0",
                                              "INFO Msg_GetMapImageSizeSharedMem - Return 0",
                                              "INFO Msg_GetMapImageSharedMem - Return 0",
                                              "INFO Msg_GetGuidanceMapSharedMem - Return 0"}));
}

} // namespace
