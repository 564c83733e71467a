#include "msg/MsgMapRequests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RecordingMessenger.h"
#include "dqorutil/StopRecord.h"
#include "msg/MsgTracking.h"
#include "msg/TripMsg.h"

namespace {

using Bytes = std::vector<uint8_t>;

int32_t I32(const Bytes& m, uint32_t at) {
    return msgwire::GetI32(m.data() + at);
}

const Bytes& Last(const RecordingMessenger& m) {
    return m.sent.back().bytes;
}

TEST(MsgMapRequests, RequestsHaveTheirLayouts) {
    InstalledCore core;
    RecordingMessenger& m = core.messenger;

    ASSERT_EQ(Msg_ZoomToStop("", nullptr, "", "", "", "", 0, 0, "", "", "", 4, 7), 1);
    ASSERT_EQ(Last(m).size(), 42u);
    EXPECT_EQ(uint32_t(I32(Last(m), 0)), MSG_ID_ZoomToStop);
    EXPECT_EQ(I32(Last(m), 4), 7); // source is the last argument
    EXPECT_EQ(I32(Last(m), 8), 4);
    EXPECT_EQ(m.sent.back().destination, 4);

    ASSERT_EQ(Msg_SetMapPan(3, 150, -1), 1);
    ASSERT_EQ(Last(m).size(), 24u);
    EXPECT_EQ(uint32_t(I32(Last(m), 0)), MSG_ID_PanStop);
    EXPECT_EQ(I32(Last(m), 16), 3);
    EXPECT_EQ(I32(Last(m), 20), 150);

    ASSERT_EQ(Msg_SendTripDetour(), 1);
    ASSERT_EQ(Last(m).size(), 16u);
    EXPECT_EQ(uint32_t(I32(Last(m), 0)), MSG_ID_TripDetourRequest);

    ASSERT_EQ(Msg_SendTripDetourEx(1, 0, 0, -1, -1), 1);
    ASSERT_EQ(Last(m).size(), 28u);
    EXPECT_EQ(uint32_t(I32(Last(m), 0)), 0xF100032Fu);
    EXPECT_EQ(I32(Last(m), 16), 1);
    EXPECT_EQ(I32(Last(m), 20), 0);
    EXPECT_EQ(I32(Last(m), 24), 0);

    const CurrentLocationMsg location("a", "", "bc", nullptr);
    ASSERT_EQ(location.Send(), 1);
    EXPECT_EQ(Last(m).size(), 52u + 2 + 3);
    EXPECT_EQ(uint32_t(I32(Last(m), 0)), MSG_ID_CurrentLocation);

    const uint8_t data[] = {9, 8, 7};
    BlobMessage blob;
    blob.header = MsgHeader(0xF1000286, 5);
    blob.firstValue = 30;
    blob.secondValue = 4;
    blob.dataLength = sizeof data;
    blob.data = data;
    ASSERT_EQ(SendBlobMessage(blob), 1);
    ASSERT_EQ(Last(m).size(), 27u);
    EXPECT_EQ(I32(Last(m), 8), -1);
    EXPECT_EQ(I32(Last(m), 16), 30);
    EXPECT_EQ(I32(Last(m), 20), 4);
    EXPECT_EQ(Last(m)[26], 7);
}

TEST(MsgMapRequests, NothingIsSentWithoutAMessenger) {
    AbsentMember<MessengerPort> none(&SdkCore::SetMessenger);
    EXPECT_EQ(Msg_SetMapPan(3, 150, -1), 0);
    EXPECT_EQ(Msg_ZoomToStop("a", "", "", "", "", "", 0, 0, "", "", "", -1, -1), 0);
    BlobMessage blob;
    EXPECT_EQ(SendBlobMessage(blob), 0);
}

TEST(MsgMapRequests, DetourInfoReadsOnlyADetourMessageInFull) {
    InstalledCore core;
    ASSERT_EQ(Msg_SendTripDetourEx(5, 6, 7, -1, -1), 1);
    const Bytes detour = Last(core.messenger);
    ASSERT_EQ(Msg_SetMapPan(3, 150, -1), 1);
    const Bytes pan = Last(core.messenger);
    struct Case {
        const char* name;
        const uint8_t* message;
        uint32_t length;
        int32_t command, value1, value2;
    };
    const Case cases[] = {
        {"detour", detour.data(), 28, 5, 6, 7},
        {"pan stop", pan.data(), 24, 2, 0, 0},
        {"detour cut short", detour.data(), 27, 2, 0, 0},
        {"null", nullptr, 28, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t command = -9, value1 = -9, value2 = -9;
        EXPECT_EQ(Msg_GetTripDetourInfo(c.message, c.length, &command, &value1, &value2), 0);
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(value1, c.value1);
        EXPECT_EQ(value2, c.value2);
    }
}

TEST(MsgMapRequests, ZoomToStopReadsWhatWasSentAndNothingPastTheEnd) {
    InstalledCore core;
    const std::string longText(2000, 'n');
    ASSERT_EQ(Msg_ZoomToStop(longText.c_str(), "1 High St", "London", "GB", "EC1", "", 51500000, -120000, "TQ",
                             "8090123", "3080", -1, -1),
              1);
    const Bytes sent = Last(core.messenger);

    StopRecord record;
    StopGridText grid;
    ASSERT_EQ(ZoomToStopMsg::Read(sent.data(), uint32_t(sent.size()), &record, &grid), 1);
    EXPECT_EQ(std::u16string(record.Name).size(), 255u);
    EXPECT_EQ(std::u16string(record.City), u"London");
    EXPECT_EQ(record.Latitude, 51500000);
    EXPECT_EQ(record.Longitude, -120000);
    EXPECT_STREQ(grid.letters, "TQ");
    EXPECT_STREQ(grid.northing, "8090123");
    EXPECT_STREQ(grid.easting, "3080");

    // Every cut of the message is the empty stop; so is another id.
    for (uint32_t length : {0u, 16u, 41u, uint32_t(sent.size() - 1)}) {
        SCOPED_TRACE(length);
        Bytes cut(sent.begin(), sent.begin() + length);
        ASSERT_EQ(ZoomToStopMsg::Read(cut.data(), length, &record, &grid), 1);
        EXPECT_EQ(record.Name[0], u'\0');
        EXPECT_EQ(record.Latitude, 0);
        EXPECT_STREQ(grid.letters, "");
    }
    Bytes other = sent;
    other[0] ^= 1;
    ZoomToStopMsg::Read(other.data(), uint32_t(other.size()), &record, &grid);
    EXPECT_EQ(record.City[0], u'\0');
}

} // namespace
