#include "msg/MsgGenericData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LiveMsg/TransportMsgs.h"
#include "RecordingMessenger.h"
#include "msg/MsgMinimumLengths.h"
#include "msg/MsgQueueExports.h"
#include "msg/MsgRecords.h"
#include "msg/MsgText.h"
#include "msg/ReceiveQueue.h"

namespace {

using Bytes = std::vector<uint8_t>;

int32_t I32(const Bytes& m, uint32_t at) {
    return msgwire::GetI32(m.data() + at);
}
int16_t I16(const Bytes& m, uint32_t at) {
    return msgwire::GetI16(m.data() + at);
}

// Distinct values, so that a value at the wrong offset shows.
int32_t V(int i) {
    return 1000 + i;
}

// Each message as the messenger got it: id, length, ackByte, the header's source and destination, and
// the fields after the header as (offset, value, width).
struct Field {
    uint32_t at;
    int32_t value;
    int width;
};

struct Golden {
    const char* name;
    int (*send)();
    uint32_t id;
    uint32_t length;
    uint8_t ack;
    int32_t source, destination, routedTo;
    std::vector<Field> fields;
};

std::vector<Field> RoutingFields() {
    std::vector<Field> f;
    for (int i = 0; i < 4; ++i)
        f.push_back({16u + 4 * i, V(i + 1), 4});
    f.push_back({32, V(5), 2});
    f.push_back({34, V(6), 2});
    for (int i = 0; i < 12; ++i)
        f.push_back({36u + 4 * i, V(i + 7), 4});
    return f;
}

std::vector<Field> TruckFields(int values) {
    std::vector<Field> f;
    for (int i = 0; i < 5; ++i)
        f.push_back({16u + 4 * i, V(i + 1), 4});
    for (int i = 0; i < 4; ++i)
        f.push_back({36u + 2 * i, V(i + 6), 2});
    for (int i = 0; i < 18; ++i)
        f.push_back({44u + 4 * i, i + 10 <= values ? V(i + 10) : 0, 4});
    return f;
}

TEST(MsgGenericData, MessagesHaveTheirLayouts) {
    InstalledCore core;
    const Golden table[] = {
        {"generic data",
         [] { return Msg_SendGenericData(19, 1, 0, -1); },
         MSG_ID_GenericData,
         28,
         0,
         -1,
         -1,
         -1,
         {{16, 19, 4}, {20, 1, 4}, {24, 0, 4}}},
        {"generic data to 3",
         [] { return Msg_SendGenericData(5, -2, 7, 3); },
         MSG_ID_GenericData,
         28,
         0,
         -1,
         3,
         3,
         {{16, 5, 4}, {20, -2, 4}, {24, 7, 4}}},
        {"routing profile",
         [] {
             return Msg_SendRoutingProfile(V(1), V(2), V(3), V(4), V(5), V(6), V(7), V(8), V(9), V(10), V(11),
                                           V(12), V(13), V(14), V(15), V(16), V(17), V(18), 2, -1);
         },
         MSG_ID_RoutingProfile, 84, 0, -1, -1, 2, RoutingFields()},
        {"truck profile",
         [] {
             return Msg_SendTruckRoutingProfile(V(1), V(2), V(3), V(4), V(5), V(6), V(7), V(8), V(9), V(10),
                                                V(11), V(12), V(13), V(14), V(15), V(16), V(17), V(18), V(19),
                                                V(20), V(21), V(22), V(23), V(24), 2, -1);
         },
         MSG_ID_TruckRoutingProfile, 116, 0, -1, -1, 2, TruckFields(24)},
        {"truck profile ex",
         [] {
             return Msg_SendTruckRoutingProfileEx(V(1), V(2), V(3), V(4), V(5), V(6), V(7), V(8), V(9), V(10),
                                                  V(11), V(12), V(13), V(14), V(15), V(16), V(17), V(18),
                                                  V(19), V(20), V(21), V(22), V(23), V(24), V(25), V(26),
                                                  V(27), 2, -1);
         },
         MSG_ID_TruckRoutingProfileEx, 116, 0, -1, -1, 2, TruckFields(27)},
        {"position request",
         [] { return Msg_SendGPSPositionRequest(); },
         MSG_ID_GpsPositionRequest,
         16,
         0,
         -1,
         -1,
         -1,
         {}},
        {"trip stop info request",
         [] { return Msg_SendTripStopInfoRequest(); },
         MSG_ID_RequestStopInformation,
         16,
         0,
         -1,
         -1,
         -1,
         {}},
        {"stop info request",
         [] { return Msg_SendStopInfoRequest(); },
         MSG_ID_StopInfoRequest,
         16,
         0,
         -1,
         -1,
         -1,
         {}},
        {"position",
         [] { return SendPositionMsg(52.5, 13.25, 12.3, 270.0, 7, 8); },
         MSG_ID_Position,
         40,
         0,
         -1,
         -1,
         -1,
         {{16, 13250000, 4},
          {20, 52500000, 4},
          {24, 123, 2},
          {26, 2700, 2},
          {28, 7, 4},
          {32, 8, 4},
          {36, 0, 4}}},
        {"position report",
         [] { return SendPositionReport(52.5, 13.25, 12.3, 90.0, 1, 2, 3, 4, 5, 6, 7); },
         MSG_ID_PositionReport,
         52,
         0,
         -1,
         -1,
         -1,
         {{16, 13250000, 4},
          {20, 52500000, 4},
          {24, 123, 2},
          {26, 900, 2},
          {28, 1, 4},
          {32, 2, 4},
          {36, 3, 4},
          {40, 4, 4},
          {44, 5, 4},
          {48, 6, 2},
          {50, 7, 2}}},
        {"panic",
         [] { return SendPanic(-33.5, 151.25, 0, 0, 1, 2, 3, 4, 5, 6, 7); },
         MSG_ID_Panic,
         52,
         0xFF,
         -1,
         -1,
         -1,
         {{16, 151250000, 4}, {20, -33500000, 4}, {28, 1, 4}, {50, 7, 2}}},
        {"custom infobar",
         [] { return Msg_RequestCustomInfobar("a", "bc", nullptr, "", 4, 9); },
         MSG_ID_CustomInfobar,
         24 + 2 + 3,
         0,
         9,
         4,
         4,
         {{16, 2, 2}, {20, 3, 2}, {25, 0, 2}, {27, 0, 2}}},
        {"resize map",
         [] { return Msg_SendResizeMap(320, -240, 5); },
         MSG_ID_ResizeGuidanceMap,
         24,
         0,
         -1,
         -1,
         5,
         {{16, 320, 4}, {20, -240, 4}}},
        {"nmea", [] { return Msg_SendNMEA("$GPGGA", 6, 2); }, MSG_ID_Nmea, 18 + 7, 0, 6, 2, 2, {{16, 7, 2}}},
    };
    for (const Golden& g : table) {
        SCOPED_TRACE(g.name);
        ASSERT_EQ(g.send(), 1);
        const SentMessage& s = core.messenger.sent.back();
        const Bytes& m = s.bytes;
        ASSERT_EQ(m.size(), g.length);
        EXPECT_EQ(msgwire::GetU32(m.data()), g.id);
        EXPECT_EQ(I32(m, 4), g.source);
        EXPECT_EQ(I32(m, 8), g.destination);
        EXPECT_EQ(m[12], g.ack);
        EXPECT_EQ(m[13], 0);
        EXPECT_EQ(s.destination, g.routedTo);
        for (const Field& f : g.fields)
            EXPECT_EQ(f.width == 4 ? I32(m, f.at) : I16(m, f.at), f.width == 4 ? f.value : int16_t(f.value))
                << "at " << f.at;
    }
    // Texts: ackByte 0xFF asked for; 68 shows a screen.
    ASSERT_EQ(Msg_SendGenericTextData(7, 8, reinterpret_cast<const uint8_t*>("xyz"), 3, 9, 2, 0, 1), 1);
    Bytes m = core.messenger.sent.back().bytes;
    EXPECT_EQ(m.size(), 39u);
    EXPECT_EQ(m[12], 0xFF);
    ASSERT_EQ(Msg_ShowGUI(12, nullptr, 0, 2, 0), 1);
    m = core.messenger.sent.back().bytes;
    EXPECT_EQ(m.size(), 36u);
    EXPECT_EQ(m[12], 0);
    EXPECT_EQ(I32(m, 20), kGenericDataShowGui);
    EXPECT_EQ(I32(m, 24), 12);
}

TEST(MsgGenericData, ProfilesGoBackOnTheRequestsConnection) {
    InstalledCore core;
    RecordingMessenger& m = core.messenger;
    m.heldConnection = 4;
    ASSERT_EQ(Msg_SendRoutingProfile(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 2, 4), 1);
    EXPECT_EQ(m.sent.back().destination, RecordingMessenger::kOnConnection - 4);
    // Gone meanwhile: by destination.
    ASSERT_EQ(Msg_SendTruckRoutingProfileEx(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                            20, 21, 22, 23, 24, 25, 26, 27, 2, 6),
              1);
    EXPECT_EQ(m.sent.back().destination, 2);
}

TEST(MsgGenericData, ProfileGettersReadTheirOffsets) {
    InstalledCore core;
    ASSERT_EQ(Msg_SendRoutingProfile(V(1), V(2), V(3), V(4), V(5), V(6), V(7), V(8), V(9), V(10), V(11),
                                     V(12), V(13), V(14), V(15), V(16), V(17), V(18), -1, -1),
              1);
    Bytes m = core.messenger.sent.back().bytes;
    int32_t r[18] = {};
    int16_t r5 = 0, r6 = 0;
    ASSERT_EQ(Msg_RoutingProfileGet(m.data(), &r[0], &r[1], &r[2], &r[3], &r5, &r6, &r[6], &r[7], &r[8],
                                    &r[9], &r[10], &r[11], &r[12], &r[13], &r[14], &r[15], &r[16], &r[17]),
              1);
    r[4] = r5;
    r[5] = r6;
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(r[i], V(i + 1)) << i;

    // The navigator's 104-byte truck profile into the Ex getter: 25 to 27 are 0, nothing read past it.
    const int32_t values[27] = {V(1),  V(2),  V(3),  V(4),  V(5),  V(6),  V(7),  V(8),  V(9),
                                V(10), V(11), V(12), V(13), V(14), V(15), V(16), V(17), V(18),
                                V(19), V(20), V(21), V(22), V(23), V(24), V(25), V(26), V(27)};
    TruckRoutingProfileMsg p(values);
    p.header.id = MSG_ID_TruckRoutingProfile;
    Bytes shortForm(TruckRoutingProfileMsg::kShortBytes);
    ASSERT_EQ(p.Write(shortForm.data(), uint32_t(shortForm.size()), TruckRoutingProfileMsg::kShortBytes),
              104u);
    int32_t t[27];
    int16_t s[4];
    for (int32_t& v : t)
        v = -7;
    auto getEx = [&](const Bytes& b) {
        return Msg_TruckRoutingProfileGetEx(b.data(), &t[0], &t[1], &t[2], &t[3], &t[4], &s[0], &s[1], &s[2],
                                            &s[3], &t[9], &t[10], &t[11], &t[12], &t[13], &t[14], &t[15],
                                            &t[16], &t[17], &t[18], &t[19], &t[20], &t[21], &t[22], &t[23],
                                            &t[24], &t[25], &t[26]);
    };
    ASSERT_EQ(getEx(shortForm), 1);
    for (int i = 0; i < 4; ++i)
        t[5 + i] = s[i];
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(t[i], V(i + 1)) << i;
    EXPECT_EQ(t[24], 0);
    EXPECT_EQ(t[25], 0);
    EXPECT_EQ(t[26], 0);
    p.header.id = MSG_ID_TruckRoutingProfileEx;
    Bytes ex(TruckRoutingProfileMsg::kBytes);
    ASSERT_EQ(p.Write(ex.data(), uint32_t(ex.size())), 116u);
    ASSERT_EQ(getEx(ex), 1);
    EXPECT_EQ(t[26], V(27));
    int32_t a = 0;
    int16_t b = 0;
    EXPECT_EQ(Msg_TruckRoutingProfileGet(shortForm.data(), &a, nullptr, nullptr, nullptr, nullptr, &b,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(a, V(1));
    EXPECT_EQ(b, V(6));
    EXPECT_EQ(Msg_RoutingProfileGet(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr),
              0);
}

TEST(MsgGenericData, PositionAndGenericDataGetters) {
    InstalledCore core;
    ASSERT_EQ(SendPositionReport(52.5, -1.25, 12.3, 45.6, 1, 2, 3, 4, 5, -6, 7), 1);
    const Bytes m = core.messenger.sent.back().bytes;
    double lat = 0, lon = 0, speed = 0, heading = 0;
    int32_t v[5] = {};
    int16_t v6 = 0, v7 = 0;
    ASSERT_EQ(Msg_GPSPositionGet(m.data(), &lat, &lon, &speed, &heading, &v[0], &v[1], &v[2], &v[3], &v[4],
                                 &v6, &v7),
              1);
    EXPECT_EQ(lat, 52500000.0);
    EXPECT_EQ(lon, -1250000.0);
    EXPECT_DOUBLE_EQ(speed, 12.3);
    EXPECT_DOUBLE_EQ(heading, 45.6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(v[i], i + 1);
    EXPECT_EQ(v6, -6);
    EXPECT_EQ(v7, 7);
    lat = 99;
    EXPECT_EQ(Msg_GPSPositionGet(nullptr, &lat, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(lat, 99);

    ASSERT_EQ(Msg_SendGenericData(55, -4, 3, -1), 1);
    const Bytes g = core.messenger.sent.back().bytes;
    int32_t id = 0, value = 0;
    ASSERT_EQ(Msg_GenericDataGet(g.data(), &id, &value), 1);
    EXPECT_EQ(id, 55);
    EXPECT_EQ(value, -4);
}

Bytes TextData(int32_t n, uint32_t dataBytes) {
    Bytes m(kGenericTextDataPrefixBytes + dataBytes, 'd');
    MsgHeader(MSG_ID_GenericTextData).Write(m.data());
    msgwire::PutU32(m.data() + 16, uint32_t(n) + 16);
    msgwire::PutI32(m.data() + 20, 7);
    msgwire::PutI32(m.data() + 24, 8);
    msgwire::PutI32(m.data() + 28, 9);
    msgwire::PutI32(m.data() + 32, n);
    return m;
}

TEST(MsgGenericData, GenericTextDataGetterChecksThePeersCount) {
    InstalledCore core;
    int32_t id = 0, value = 0, extra = 0, n = -1;
    uint8_t* copy = Msg_GenericTextDataGet(TextData(5, 5).data(), 41, &id, &value, &extra, &n);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy)), "ddddd");
    EXPECT_EQ(n, 5);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(value, 8);
    EXPECT_EQ(extra, 9);
    Msg_QueFree(&copy);
    EXPECT_EQ(copy, nullptr);
    // No data, or a count the message does not hold: null, the fields still written.
    for (int32_t count : {0, -1, INT32_MAX, 6, INT32_MIN}) {
        id = 0;
        n = 12345;
        const Bytes m = TextData(count, 5);
        EXPECT_EQ(Msg_GenericTextDataGet(m.data(), uint32_t(m.size()), &id, nullptr, nullptr, &n), nullptr)
            << count;
        EXPECT_EQ(id, 7);
        EXPECT_EQ(n, count);
    }
    // Under 36 bytes, or another id: outputs untouched.
    Bytes other = TextData(5, 5);
    msgwire::PutU32(other.data(), MSG_ID_GenericData);
    for (auto [bytes, length] : {std::pair{TextData(0, 0), 35u}, std::pair{other, 41u}}) {
        id = -3;
        n = -3;
        EXPECT_EQ(Msg_GenericTextDataGet(bytes.data(), length, &id, nullptr, nullptr, &n), nullptr);
        EXPECT_EQ(id, -3);
        EXPECT_EQ(n, -3);
    }
    EXPECT_EQ(Msg_GenericTextDataGet(nullptr, 100, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// Each id read by a getter without a length, one byte short of its length and at it.
TEST(MsgGenericData, ShortFixedMessagesNeverReachTheQueue) {
    const struct {
        uint32_t id;
        uint32_t bytes;
    } table[] = {
        {MSG_ID_Response, 28},       {MSG_ID_GenericData, 28},          {MSG_ID_PositionReport, 52},
        {MSG_ID_RoutingProfile, 84}, {MSG_ID_TruckRoutingProfile, 104}, {MSG_ID_TruckRoutingProfileEx, 116}};
    for (const auto& row : table) {
        EXPECT_EQ(MsgMinimumLength(row.id), row.bytes);
        ReceiveQueue queue(50);
        Bytes m(row.bytes + 1, 0);
        MsgHeader(row.id).Write(m.data());
        for (uint32_t length : {0u, 15u, row.bytes - 1})
            queue.PushBack(m.data(), length);
        EXPECT_EQ(queue.Count(), 2u) << std::hex << row.id; // 0 and 15 bytes: no header to judge
        queue.PushBack(m.data(), row.bytes);
        queue.PushBack(m.data(), row.bytes + 1);
        EXPECT_EQ(queue.Count(), 4u) << std::hex << row.id;
    }
}

} // namespace
