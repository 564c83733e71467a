/*
 * Pins down the byte layouts of requests, events and replies, and what their decoders do with
 * short, foreign or null input. Requests go through the exported calls into the recording
 * messenger, where header fields, length and routing are compared. Replies are sent by the
 * matching senders and decoded from the recorded bytes, so both sides must agree. The last test
 * checks which calls leave a log record. Apart from the test without a messenger, those that send
 * install a core first.
 */
#include "msg/MsgTracking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingMessenger.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "msg/MsgSystem.h"
#include "msg/ParsedMessageRegistry.h"
#include "msg/ReceiveQueue.h"
#include "testsupport/ModuleLog.h"
#include "testsupport/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

int32_t I32(const Bytes& m, uint32_t at) {
    return msgwire::GetI32(m.data() + at);
}

// The requests' bytes as they reach the messenger.
TEST(MsgTracking, RequestsHaveTheirLayouts) {
    InstalledCore core;
    RecordingMessenger& m = core.messenger;
    ASSERT_EQ(Msg_RequestReverseGeocode(47500000, 8250000, 2), 1);
    ASSERT_EQ(Msg_RequestGenericInformation(0xF1000504, 9, 2, 77), 1);
    ASSERT_EQ(Msg_RequestRoutingProfile(2), 1);
    ASSERT_EQ(Msg_RequestTruckRoutingProfile(2), 1);
    ASSERT_EQ(Msg_RequestTruckRoutingProfileEx(2), 1);
    ASSERT_EQ(Msg_RequestVersionInfo(2), 1);
    ASSERT_EQ(Msg_ClearPOIResults(2), 1);
    ASSERT_EQ(Msg_ClearSearchResults(2), 1);
    ASSERT_EQ(Msg_SendResizeTrovela(1, 2, 3, 4, 2), 1);
    ASSERT_EQ(Msg_SendPriorityMessage(), 1);
    struct Expect {
        uint32_t id, length;
        int32_t source, destination, routedTo;
    };
    // One row per call above, in the same order. The destination in the header and the one given
    // to the messenger are separate: the two clear calls and the resize carry -1 in the header yet
    // are routed to 2.
    const Expect expected[] = {
        {0xF1000210, 24, -1, 2, 2},   {0xF1000125, 24, 77, 2, 2},  {0xF1000211, 16, -1, 2, 2},
        {0xF1000212, 16, -1, 2, 2},   {0xF1000214, 16, -1, 2, 2},  {0xF1000130, 16, -1, 2, 2},
        {0xF1000115, 28, -1, -1, 2},  {0xF1000115, 28, -1, -1, 2}, {0xF100031E, 32, -1, -1, 2},
        {0xF1001003, 16, -1, -1, -1},
    };
    // Stops the test on a wrong count, since the loop and the checks after it index the list
    // directly.
    ASSERT_EQ(m.sent.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Bytes& b = m.sent[i].bytes;
        SCOPED_TRACE(i);
        ASSERT_EQ(b.size(), expected[i].length);
        EXPECT_EQ(uint32_t(I32(b, 0)), expected[i].id);
        EXPECT_EQ(I32(b, 4), expected[i].source);
        EXPECT_EQ(I32(b, 8), expected[i].destination);
        EXPECT_EQ(I32(b, 12), 0); // ackByte, flags, reserved
        EXPECT_EQ(m.sent[i].destination, expected[i].routedTo);
    }
    EXPECT_EQ(I32(m.sent[0].bytes, 16), 47500000); // latitude first
    EXPECT_EQ(I32(m.sent[0].bytes, 20), 8250000);
    // The requested information id is in the body at 16 and the reference 9 at 20; the source 77
    // went into the header.
    EXPECT_EQ(uint32_t(I32(m.sent[1].bytes, 16)), 0xF1000504u);
    EXPECT_EQ(I32(m.sent[1].bytes, 20), 9);
    // Both clear calls share one message id and differ in this value alone, 55 for the first and
    // 56 for the second.
    EXPECT_EQ(I32(m.sent[6].bytes, 16), 55);
    EXPECT_EQ(I32(m.sent[7].bytes, 16), 56);
    EXPECT_EQ(I32(m.sent[7].bytes, 20), 0);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(I32(m.sent[8].bytes, 16 + 4 * k), int32_t(k + 1));
}

TEST(MsgTracking, AppExitSendsOneByte) {
    InstalledCore core;
    for (int32_t flag : {0, -5, 1, 7})
        ASSERT_EQ(Msg_SendAppExit(flag, 3), 1);
    // The flag is sent as one byte that is 1 for the positive values and 0 for zero and -5,
    // followed by three zero bytes up to length 20.
    const uint8_t bytes[] = {0, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        const Bytes& b = core.messenger.sent[i].bytes;
        ASSERT_EQ(b.size(), 20u);
        EXPECT_EQ(uint32_t(I32(b, 0)), 0xF100010Au);
        EXPECT_EQ(b[16], bytes[i]);
        EXPECT_EQ(b[17] | b[18] | b[19], 0);
        EXPECT_EQ(I32(b, 8), -1);
    }
}

TEST(MsgTracking, NoMessengerSendsNothing) {
    RecordingMessenger* none = nullptr;
    // The messenger is a setting of the whole process, so the one found here is put back at the
    // end for the tests that follow.
    MessengerPort* kept = SdkCore::SetMessenger(none);
    EXPECT_EQ(Msg_RequestVersionInfo(-1), 0);
    EXPECT_EQ(Msg_SendResizeTrovela(1, 2, 3, 4, -1), 0);
    EXPECT_EQ(Msg_SendAppExit(1, -1), 0);
    SdkCore::SetMessenger(kept);
}

TEST(MsgTracking, ResizeDecoderNeedsThirtyTwoBytesOfItsId) {
    InstalledCore core;
    Msg_SendResizeTrovela(10, 20, 30, 40, -1);
    const Bytes m = core.messenger.sent[0].bytes;
    int32_t v[4] = {7, 7, 7, 7};
    EXPECT_EQ(DecodeResizeTrovela(m.data(), 31, &v[0], &v[1], &v[2], &v[3]), 0);
    // The AND of four values is -1 only if each of them is -1, so this proves that a refusal
    // overwrites all four outputs.
    EXPECT_EQ(v[0] & v[1] & v[2] & v[3], -1);
    EXPECT_EQ(DecodeResizeTrovela(m.data(), 32, &v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[3], 40);
    Bytes other = m;
    // Changes the lowest byte of the id, which is stored low byte first, and leaves the length
    // valid.
    other[0] ^= 1;
    EXPECT_EQ(DecodeResizeTrovela(other.data(), 32, &v[0], nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(DecodeResizeTrovela(nullptr, 32, &v[0], &v[1], &v[2], &v[3]), 0);
}

// The length must be at least 16, because the header is written without a check. A value is added
// only where it fits whole: 20 bytes carry 11, 24 bytes carry 11 and 22.
Bytes Event(uint32_t id, uint32_t length) {
    Bytes m(length, 0);
    MsgHeader(id).Write(m.data());
    if (length >= 20) msgwire::PutI32(&m[16], 11);
    if (length >= 24) msgwire::PutI32(&m[20], 22);
    return m;
}

TEST(MsgTracking, EventDecodersCheckLengthAndId) {
    using Decoder = int32_t (*)(const uint8_t*, uint32_t, int32_t*, int32_t*);
    struct Case {
        Decoder decode;
        uint32_t id, length;
        int32_t expected;
    };
    // Each decoder takes its own id, with the speed limit decoder taking two. Length 23 fails and
    // 24 passes because the second value ends at 24.
    const Case cases[] = {
        {Msg_GetRoutingEvent, 0xF1000126, 23, 0},    {Msg_GetRoutingEvent, 0xF1000126, 24, 1},
        {Msg_GetGenericEvent, 0xF1000128, 24, 1},    {Msg_GetGenericEvent, 0xF1000126, 24, 0},
        {Msg_GetSpeedLimitEvent, 0xF100012B, 24, 1}, {Msg_GetSpeedLimitEvent, 0xF1000131, 24, 1},
        {Msg_GetSpeedLimitEvent, 0xF1000126, 24, 0}, {Msg_GetTruckAlert, 0xF100032E, 24, 1},
        {Msg_GetTruckAlert, 0xF100032E, 20, 0},
    };
    for (const Case& c : cases) {
        const Bytes m = Event(c.id, c.length);
        // Neither 0 nor an expected value, so that a decoder which leaves an output alone is
        // noticed. These decoders clear their outputs to 0 on refusal, unlike the resize decoder
        // with its -1.
        int32_t a = 5, b = 5;
        EXPECT_EQ(c.decode(m.data(), c.length, &a, &b), c.expected) << std::hex << c.id << " " << c.length;
        EXPECT_EQ(a, c.expected ? 11 : 0);
        EXPECT_EQ(b, c.expected ? 22 : 0);
    }
    int32_t a = 5, b = 5;
    EXPECT_EQ(Msg_GetRoutingEvent(nullptr, 24, &a, &b), 0);
    EXPECT_EQ(a | b, 0);
    // The warning carries a single value, so 20 bytes are enough here while the alert with 20 is
    // refused.
    const Bytes warning = Event(0xF100032B, 20);
    EXPECT_EQ(Msg_GetTruckWarning(warning.data(), 20, &a), 1);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(Msg_GetTruckWarning(warning.data(), 19, &a), 0);
    EXPECT_EQ(a, 0);

    uint32_t length = 0;
    // The temporary event lives until the end of this statement. The result is a block of its own,
    // which the caller releases with ProgramFree.
    uint8_t* copy = CopyEventMessage(Event(0xF1000126, 24).data(), &length);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(length, 24u);
    EXPECT_EQ(msgwire::GetI32(copy + 20), 22);
    ProgramFree(copy);
    copy = CopyTruckWarningMessage(warning.data(), &length);
    EXPECT_EQ(length, 20u);
    ProgramFree(copy);
}

TEST(MsgTracking, RepliesDecodeWhatTheSendersWrote) {
    InstalledCore core;
    ReverseGeocodeMsg reply(47500000, 8250000, 12, "Bahnhofstrasse", "Zürich", "ZH", "8001", "Zürich");
    ASSERT_EQ(SendReverseGeocodeReply(reply), 1);
    ASSERT_EQ(SendVersionInfo(VersionInfoMsg("1.0", "roads 2026", "cities 2026", "places")), 1);
    ASSERT_EQ(SendCountryBorderInfo(CountryBorderMsg("Italia", "Benvenuti", "right", "km", "EUR")), 1);
    ASSERT_EQ(SendTmcMessage(TmcMsg(MSG_ID_TmcCollision, 101, 2, 3, "A1", "Bern")), 1);
    // The references taken from this list below stay valid because nothing more is sent in this
    // test.
    const auto& sent = core.messenger.sent;
    ASSERT_EQ(sent.size(), 4u);
    for (const SentMessage& s : sent) {
        EXPECT_EQ(s.destination, -1);
        EXPECT_EQ(I32(s.bytes, 4), -1);
        EXPECT_EQ(I32(s.bytes, 8), -1);
    }
    const Bytes& geo = sent[0].bytes;
    EXPECT_EQ(uint32_t(I32(geo, 0)), 0xF1000210u);
    // The request above has the latitude at 16, the reply the longitude. The decoder still hands
    // out latitude first.
    EXPECT_EQ(I32(geo, 16), 8250000); // longitude first on the wire
    int32_t lat = 0, lon = 0, house = 0;
    char street[32], city[4], state[8], postcode[8], county[1] = {'x'};
    ASSERT_EQ(Msg_ReverseGeocodeInfo(geo.data(), uint32_t(geo.size()), &lat, &lon, &house, street,
                                     sizeof street, city, sizeof city, state, sizeof state, postcode, 0,
                                     county, 1),
              1);
    EXPECT_EQ(lat, 47500000);
    EXPECT_EQ(lon, 8250000);
    EXPECT_EQ(house, 12);
    EXPECT_STREQ(street, "Bahnhofstrasse");
    // Three bytes fit beside the terminator: Z and the two UTF-8 bytes of ü.
    EXPECT_STREQ(city, "Z\xC3\xBC"); // cut to the buffer
    EXPECT_STREQ(state, "ZH");
    EXPECT_EQ(county[0], 0); // size 1: empty and terminated

    char t[4][16];
    const Bytes& version = sent[1].bytes;
    ASSERT_EQ(
        Msg_GetVersionInfo(version.data(), uint32_t(version.size()), t[0], 16, t[1], 16, t[2], 16, t[3], 16),
        1);
    EXPECT_STREQ(t[1], "roads 2026");
    EXPECT_STREQ(t[3], "places");

    char border[5][16];
    // A marker, so that an untouched buffer can be told from an emptied one.
    border[0][0] = 'q';
    const Bytes& b = sent[2].bytes;
    EXPECT_EQ(uint32_t(I32(b, 0)), 0xF100012Cu);
    ASSERT_EQ(Msg_GetCountryBorderInfo(b.data(), uint32_t(b.size()), border[0], 0, border[1], 16, border[2],
                                       16, border[3], 16, border[4], 16),
              1);
    EXPECT_EQ(border[0][0], 'q'); // size 0: untouched
    EXPECT_STREQ(border[1], "Benvenuti");
    EXPECT_STREQ(border[4], "EUR");

    int32_t v[3];
    char road[8], place[8];
    const Bytes& tmc = sent[3].bytes;
    EXPECT_EQ(uint32_t(I32(tmc, 0)), MSG_ID_TmcCollision);
    ASSERT_EQ(Msg_GetTMCMessage(tmc.data(), uint32_t(tmc.size()), &v[0], &v[1], &v[2], road, 8, place, 8), 1);
    EXPECT_EQ(v[0], 101);
    EXPECT_EQ(v[2], 3);
    EXPECT_STREQ(road, "A1");
    EXPECT_STREQ(place, "Bern");

    // Cut short: what is missing is empty or 0; nothing past the length is read.
    ASSERT_EQ(Msg_GetTMCMessage(tmc.data(), 30, &v[0], &v[1], &v[2], road, 8, place, 8), 1);
    EXPECT_EQ(v[2], 3);
    EXPECT_STREQ(road, "");
    EXPECT_STREQ(place, "");
    // Only the first value ends within 20 bytes; the second becomes 0 instead of keeping the 2
    // read before.
    ASSERT_EQ(Msg_GetTMCMessage(tmc.data(), 20, &v[0], &v[1], &v[2], road, 8, place, 8), 1);
    EXPECT_EQ(v[0], 101);
    EXPECT_EQ(v[1], 0);
    // No message at all still counts as decoded, with zeros and empty texts.
    ASSERT_EQ(Msg_ReverseGeocodeInfo(nullptr, 0, &lat, &lon, &house, street, 32, nullptr, 0, nullptr, 0,
                                     nullptr, 0, nullptr, 0),
              1);
    EXPECT_EQ(lat, 0);
    EXPECT_STREQ(street, "");
}

TEST(MsgTracking, TripDetourExtraKeepsSourceBeforeDestination) {
    InstalledCore core;
    // The source 5 comes before the destination 7 here, the reverse of Msg_SendText. Swapping them
    // would compile, as both are plain integers.
    ASSERT_EQ(SendTripDetourExtra({1, 2, 3}, 5, 7), 1);
    const Bytes& m = core.messenger.sent[0].bytes;
    ASSERT_EQ(m.size(), 28u);
    EXPECT_EQ(I32(m, 4), 5);
    EXPECT_EQ(I32(m, 8), 7);
    EXPECT_EQ(core.messenger.sent[0].destination, 7);
    TripDetourExtra r;
    ReadTripDetourExtra(r, m.data(), uint32_t(m.size()));
    EXPECT_EQ(r.value3, 3);
    TripDetourExtra kept{9, 9, 9};
    // One byte below 28 the record is left as it was, not cleared, so the caller's 9 survives.
    ReadTripDetourExtra(kept, m.data(), 27);
    EXPECT_EQ(kept.value1, 9);
}

TEST(MsgTracking, LocalDestinationQueues) {
    // The core's own queue is used only by a real messenger; the recording one shows the routing.
    InstalledCore core;
    EXPECT_EQ(Msg_RequestVersionInfo(-3), 1);
    EXPECT_EQ(core.messenger.sent[0].destination, -3);
}

TEST(MsgTracking, RecordsOnlyWithTheMessengersLoggingFlag) {
    testsupport::TempDir dir;
    std::vector<testsupport::LogLine> lines;
    {
        testsupport::ModuleLog log(dir);
        {
            InstalledCore core;
            Msg_RequestVersionInfo(-1); // off: no record
            core.messenger.logging = true;
            Msg_RequestVersionInfo(-1);
            Msg_SendAppExit(1, -1);
            Msg_GetGenericEvent(nullptr, 0, nullptr, nullptr); // never logs
            Msg_GetTruckAlert(nullptr, 0, nullptr, nullptr);
            Msg_ParserDelete(-1);
        }
        lines = log.Lines("all");
    }
    std::vector<std::string> ours;
    // Other parts may write to the same log, so only the category of this module is compared.
    for (const testsupport::LogLine& l : lines)
        if (l.category == "sdkmessage") ours.push_back(l.level + " " + l.message);
    // The texts are compared exactly: Msg_GetTruckAlert logs under the name Msg_TruckAlert, and
    // the ParserDelete record ends with a space.
    EXPECT_EQ(ours, (std::vector<std::string>{
                        "INFO Msg_RequestVersionInfo - Return 1", "INFO Msg_SendAppExit - Return 1",
                        "INFO Msg_TruckAlert - Return 0", "INFO Msg_ParserDelete ID - -1 "}));
}

} // namespace
