#include "msg/TripMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RecordingMessenger.h"
#include "dqorutil/CWideString.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::u16string Wide(const char16_t* text) {
    return std::u16string(text);
}

// Sends the handle's trip through the recording messenger and answers its bytes.
Bytes Sent(InstalledCore& core, int32_t handle, int32_t dest = -1, int32_t src = 5) {
    const size_t before = core.messenger.sent.size();
    EXPECT_EQ(Msg_SendTrip(handle, dest, src), 1);
    if (core.messenger.sent.size() != before + 1) return {};
    return core.messenger.sent.back().bytes;
}

// Two stops of non-ASCII texts, with their grid references and show flags.
void AddTwoStops(int32_t h) {
    ASSERT_EQ(Msg_TripAddStopWithHouseNum(h, "Gare", "12B", "Rue de Genève", "Genève", "GE", "1201", "",
                                          46210000, 6142000, 0, "123", "456", "TQ", 1),
              1);
    ASSERT_EQ(Msg_TripAddStopWithHouseNum(h, "Depot", nullptr, "Elm Rd", "Zürich", nullptr, "8001", "ZH",
                                          47370000, 8540000, 0, "9876", "5432", "SU", 0),
              1);
}

TEST(TripMsg, LengthPerIdAndStopCount) {
    InstalledCore core;
    for (uint32_t id : {MSG_ID_Trip, MSG_ID_TripNew, MSG_ID_FriendTrip}) {
        SCOPED_TRACE(id);
        const int32_t h = Msg_TripLoad(3, 77, id);
        TripMsg* trip = TripMsgOf(h);
        ASSERT_NE(trip, nullptr);
        for (uint32_t stops : {0u, 1u, 3u}) {
            while (trip->StopCount() < stops)
                ASSERT_EQ(Msg_TripAddStop(h, "Genève", "Quai", "Genève", "GE", "1201", "", 1, 2, 0, "12",
                                          "34", "AB"),
                          1);
            const Bytes m = Sent(core, h);
            // "Genève" is 7 bytes of UTF-8: its count is 8.
            uint64_t expected = kTripEmptyBytes + stops * (8 + 5 + 8 + 3 + 5 + 0 + 20);
            if (id == MSG_ID_TripNew) expected += stops * (3 + 3 + 3 + 36);
            if (id == MSG_ID_FriendTrip) expected += 0 + 6;
            EXPECT_EQ(m.size(), expected) << stops;
            EXPECT_EQ(trip->WireLength(), expected);
            ASSERT_GE(m.size(), 16u);
            EXPECT_EQ(m[12], id == MSG_ID_TripNew ? 0 : 0xFF); // ackByte
            EXPECT_EQ(msgwire::GetI32(m.data() + 4), 5);       // source, the third argument
            EXPECT_EQ(msgwire::GetI32(m.data() + 8), -1);
            const int32_t back = Msg_TripParse(m.data(), uint32_t(m.size()), id);
            int32_t flags = 0, reference = 0, count = -1, source = 0, destination = 0;
            char title[8] = "x";
            ASSERT_EQ(
                Msg_TripGet(back, &flags, &reference, &count, &source, &destination, title, sizeof title, 0),
                1);
            EXPECT_EQ(count, int32_t(stops));
            EXPECT_EQ(flags, 3);
            EXPECT_EQ(reference, 77);
            EXPECT_EQ(source, 5);
            EXPECT_STREQ(title, "");
            Msg_ParserDelete(back);
        }
        Msg_ParserDelete(h);
    }
    // The empty trip is 26 bytes.
    const int32_t h = Msg_TripLoad(0, 0, MSG_ID_Trip);
    EXPECT_EQ(Sent(core, h).size(), 26u);
    Msg_ParserDelete(h);
}

TEST(TripMsg, HouseNumberTakesOnlyItsLeadingDigits) {
    InstalledCore core;
    struct Case {
        const char* house;
        const char* street;
        const char* address;
    };
    const Case cases[] = {{"12B", "Elm Rd", "12 Elm Rd"}, {"123A", "Main St", "123 Main St"},
                          {"B12", "Elm Rd", "Elm Rd"},    {"", "Elm Rd", "Elm Rd"},
                          {nullptr, "Elm Rd", "Elm Rd"},  {"7", nullptr, "7 "}};
    const int32_t h = Msg_TripLoad(0, 0, MSG_ID_Trip);
    for (const Case& c : cases)
        ASSERT_EQ(Msg_TripAddStopWithHouseNum(h, "n", c.house, c.street, nullptr, nullptr, nullptr, nullptr,
                                              0, 0, 0, nullptr, nullptr, nullptr, 1),
                  1);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        char address[64];
        ASSERT_EQ(Msg_TripGetStopInfo(h, i, nullptr, 0, nullptr, 0, nullptr, 0, address, sizeof address,
                                      nullptr, 0, nullptr, 0, nullptr, nullptr),
                  1);
        EXPECT_STREQ(address, cases[i].address) << i;
    }
    Msg_ParserDelete(h);
}

TEST(TripMsg, TripNewCarriesGridAndShowPerStopAndTripDoesNot) {
    InstalledCore core;
    const int32_t hNew = Msg_TripLoad(0x0102, 9, MSG_ID_TripNew);
    AddTwoStops(hNew);
    const Bytes tripNew = Sent(core, hNew);
    const int32_t hPlain = Msg_TripLoad(0x0102, 9, MSG_ID_Trip);
    AddTwoStops(hPlain);
    const Bytes plain = Sent(core, hPlain);
    // The difference is exactly the grid texts and option blocks.
    EXPECT_EQ(tripNew.size() - plain.size(), 2u * 36 + (3 + 4 + 4) + (3 + 5 + 5));

    const int32_t back = Msg_TripParse(tripNew.data(), uint32_t(tripNew.size()), MSG_ID_TripNew);
    TripMsg* trip = TripMsgOf(back);
    ASSERT_NE(trip, nullptr);
    ASSERT_EQ(trip->StopCount(), 2u);
    struct Grid {
        const char *letters, *northing, *easting;
        int32_t show;
    };
    const Grid grids[] = {{"TQ", "123", "456", 1}, {"SU", "9876", "5432", 0}};
    for (uint32_t i = 0; i < 2; ++i) {
        StopRecord r;
        ResetStopRecord(&r);
        StopGridText g;
        StopOptionValues o;
        ASSERT_EQ(TripMsg::GetStopRecordEx(back, i, &r, &g, &o), 1);
        EXPECT_EQ(r.Show, grids[i].show);
        EXPECT_STREQ(g.letters, grids[i].letters);
        EXPECT_STREQ(g.northing, grids[i].northing);
        EXPECT_STREQ(g.easting, grids[i].easting);
        EXPECT_EQ(o.values[0], -1);
        EXPECT_EQ(o.values[1], -1);
        EXPECT_EQ(o.values[6], 0);
        int32_t show = -7, lat = 0, lon = 0;
        char city[16];
        ASSERT_EQ(Msg_TripGetStopWaypointInfo(back, i, nullptr, 0, city, sizeof city, nullptr, 0, nullptr, 0,
                                              nullptr, 0, nullptr, 0, &lat, &lon, &show),
                  1);
        EXPECT_EQ(show, grids[i].show);
        EXPECT_EQ(lat, i ? 47370000 : 46210000);
        EXPECT_EQ(lon, i ? 8540000 : 6142000);
        EXPECT_STREQ(city, i ? "Zürich" : "Genève");
    }
    EXPECT_EQ(Wide(trip->stops.GetAt(0)->address.text.GetBuffer()), u"12 Rue de Genève");

    const int32_t plainBack = Msg_TripParse(plain.data(), uint32_t(plain.size()), MSG_ID_Trip);
    TripMsg* p = TripMsgOf(plainBack);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->StopCount(), 2u);
    EXPECT_EQ(p->gridRefs.Count(), 0u);
    EXPECT_EQ(p->options.Count(), 0u);
    // Without an option block the show flag is the parser's preset.
    int32_t show = -7;
    ASSERT_EQ(Msg_TripGetStopWaypointInfo(plainBack, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                          nullptr, 0, nullptr, 0, nullptr, nullptr, &show),
              1);
    EXPECT_EQ(show, 1);
    // A stop added after them keeps index i as stop i.
    ASSERT_EQ(Msg_TripAddStop(plainBack, "c", "", "", "", "", "", 0, 0, 0, "1", "2", "XY"), 1);
    EXPECT_EQ(p->gridRefs.Count(), 3u);
    EXPECT_EQ(Wide(p->gridRefs.GetAt(2)->gridLetters.text.GetBuffer()), u"XY");
    EXPECT_TRUE(p->gridRefs.GetAt(0)->gridLetters.text.IsEmpty());
    for (int32_t h : {hNew, hPlain, back, plainBack})
        Msg_ParserDelete(h);
}

TEST(TripMsg, ParseUnderTheRegistryIdGiven) {
    InstalledCore core;
    const int32_t h = Msg_TripLoad(0, 4, MSG_ID_Trip);
    AddTwoStops(h);
    const Bytes m = Sent(core, h);
    const int32_t asNew = Msg_TripParse(m.data(), uint32_t(m.size()), MSG_ID_TripNew);
    uint32_t id = 0;
    ASSERT_EQ(TripMsg::GetHeader(asNew, &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                 nullptr, 0),
              1);
    EXPECT_EQ(id, MSG_ID_Trip);
    EXPECT_EQ(TripMsgOf(asNew)->StopCount(), 2u);

    // A handle of another id holds no trip: every function answers 0 and writes nothing.
    const int32_t other = Msg_TripParse(m.data(), uint32_t(m.size()), 0xF1000502);
    EXPECT_GE(other, 0);
    int32_t flags = 99;
    char buffer[8] = "keep";
    StopRecord r;
    ResetStopRecord(&r);
    StopGridText g;
    StopOptionValues o;
    const size_t sentBefore = core.messenger.sent.size();
    for (int32_t bad : {other, -1, 1 << 20}) {
        EXPECT_EQ(Msg_TripGet(bad, &flags, nullptr, nullptr, nullptr, nullptr, buffer, sizeof buffer, 0), 0);
        EXPECT_EQ(Msg_TripAddStop(bad, "a", "b", "c", "d", "e", "f", 1, 2, 0, "", "", ""), 0);
        EXPECT_EQ(Msg_TripAddStopWithHouseNum(bad, "a", "1", "b", "c", "d", "e", "f", 1, 2, 0, "", "", "", 1),
                  0);
        EXPECT_EQ(Msg_SendTrip(bad, -1, -1), 0);
        EXPECT_EQ(Msg_TripParseEx(bad, m.data(), uint32_t(m.size())), 0);
        EXPECT_EQ(Msg_TripGetStopInfo(bad, 0, buffer, sizeof buffer, nullptr, 0, nullptr, 0, nullptr, 0,
                                      nullptr, 0, nullptr, 0, nullptr, nullptr),
                  0);
        EXPECT_EQ(TripMsg::GetEntry(bad, 0, nullptr, &flags, nullptr), 0);
        EXPECT_EQ(TripMsg::GetStopRecord(bad, 0, &r), 0);
        EXPECT_EQ(TripMsg::GetStopRecordEx(bad, 0, &r, &g, &o), 0);
    }
    EXPECT_EQ(flags, 99);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(core.messenger.sent.size(), sentBefore);
    // A deleted handle, and an index at the count.
    Msg_ParserDelete(h);
    EXPECT_EQ(Msg_TripGet(h, &flags, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(Msg_TripGetStopInfo(asNew, 2, buffer, sizeof buffer, nullptr, 0, nullptr, 0, nullptr, 0,
                                  nullptr, 0, nullptr, 0, nullptr, nullptr),
              0);
    Msg_ParserDelete(asNew);
    Msg_ParserDelete(other);
}

// A Friend Trip's head written by hand: text "Hi", the given entry count, one real entry when count > 0,
// then one stop "Depot".
Bytes FriendTrip(int32_t entryCount) {
    Bytes m(16, 0);
    msgwire::PutU32(m.data(), MSG_ID_FriendTrip);
    auto i32 = [&](int32_t v) {
        uint8_t b[4];
        msgwire::PutI32(b, v);
        m.insert(m.end(), b, b + 4);
    };
    auto text = [&](const char* t) {
        const uint16_t n = *t ? uint16_t(std::strlen(t) + 1) : 0;
        m.push_back(uint8_t(n));
        m.push_back(uint8_t(n >> 8));
        if (n) m.insert(m.end(), t, t + n);
    };
    i32(0);
    i32(1);
    text("");
    text("Hi");
    i32(entryCount);
    if (entryCount > 0) {
        i32(42);
        i32(-1);
        text("Call me");
    }
    text("Depot");
    for (int k = 0; k < 5; ++k)
        text("");
    i32(7);
    i32(8);
    return m;
}

TEST(TripMsg, FriendTripEntries) {
    InstalledCore core;
    for (int32_t count : {0, -3}) {
        const Bytes m = FriendTrip(count);
        const int32_t h = Msg_TripParse(m.data(), uint32_t(m.size()), MSG_ID_FriendTrip);
        TripMsg* t = TripMsgOf(h);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->entries.Count(), 0u) << count;
        ASSERT_EQ(t->StopCount(), 1u) << count;
        char name[4];
        int32_t lat = 0;
        ASSERT_EQ(Msg_TripGetStopInfo(h, 0, name, sizeof name, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                      nullptr, 0, &lat, nullptr),
                  1);
        EXPECT_STREQ(name, "Dep");
        EXPECT_EQ(lat, 8);
        EXPECT_EQ(TripMsg::GetEntry(h, 0, nullptr, nullptr, nullptr), 0);
        Msg_ParserDelete(h);
    }
    // One entry, and a count that claims far more than the message holds.
    const Bytes one = FriendTrip(1);
    const int32_t h = Msg_TripParse(one.data(), uint32_t(one.size()), MSG_ID_FriendTrip);
    char text[kTripEntryTextBytes];
    int32_t value = 0, tag = 0;
    ASSERT_EQ(TripMsg::GetEntry(h, 0, text, &value, &tag), 1);
    EXPECT_STREQ(text, "Call me");
    EXPECT_EQ(value, 42);
    EXPECT_EQ(tag, -1);
    // Written back, the entry count is the list's.
    TripMsg::AddEntry(TripMsgOf(h), 5, u"Zweite");
    EXPECT_EQ(TripMsgOf(h)->entryCount, 2);
    const Bytes again = Sent(core, h);
    EXPECT_EQ(again.size(), one.size() + 10 + 7);
    Msg_ParserDelete(h);
    for (int32_t huge : {INT32_MAX, 100000}) {
        Bytes lying = FriendTrip(1);
        msgwire::PutI32(lying.data() + 16 + 4 + 4 + 2 + 5, huge);
        const int32_t l = Msg_TripParse(lying.data(), uint32_t(lying.size()), MSG_ID_FriendTrip);
        EXPECT_EQ(TripMsgOf(l)->StopCount(), 0u);
        EXPECT_EQ(TripMsgOf(l)->entries.Count(), 0u);
        Msg_ParserDelete(l);
    }
}

TEST(TripMsg, ExtractTakesWholeStopsOnly) {
    InstalledCore core;
    const int32_t h = Msg_TripLoad(0x0100, 3, MSG_ID_TripNew);
    AddTwoStops(h);
    const Bytes m = Sent(core, h);
    // The boundaries of the whole message: after the head and after each stop.
    const uint32_t head = 26;
    const uint32_t firstStop = uint32_t(TripMsgOf(h)->stops.GetAt(0)->WireSize()) + (3 + 4 + 4) + 36;
    for (uint32_t cut = 0; cut <= m.size(); ++cut) {
        Bytes exact(m.begin(), m.begin() + cut); // a block of exactly the cut size
        OwnedPtrArray<StopRecord> stops;
        OwnedPtrArray<StopGridText> grids;
        OwnedPtrArray<StopOptionValues> options;
        TripExtractLists lists;
        lists.stops = &stops;
        lists.gridTexts = &grids;
        lists.optionValues = &options;
        int32_t flags = 0;
        uint32_t id = 0;
        const int32_t ok = Trip_ExtractMessage(cut ? exact.data() : nullptr, cut, nullptr, 0, nullptr, 0,
                                               &flags, nullptr, nullptr, nullptr, &id, lists);
        uint32_t expected = 0;
        bool whole = cut == head || cut == head + firstStop || cut == m.size();
        if (cut == head + firstStop) expected = 1;
        if (cut == m.size()) expected = 2;
        ASSERT_EQ(ok, whole ? 1 : 0) << cut;
        ASSERT_EQ(stops.Count(), expected) << cut;
        ASSERT_EQ(grids.Count(), expected);
        ASSERT_EQ(options.Count(), expected);
        if (expected == 2) {
            EXPECT_EQ(id, MSG_ID_TripNew);
            EXPECT_EQ(flags, 0x0100);
            EXPECT_EQ(Wide(stops.GetAt(1)->Name), u"Depot");
            EXPECT_EQ(Wide(stops.GetAt(1)->Address), u"Elm Rd");
            EXPECT_EQ(Wide(stops.GetAt(0)->City), u"Genève");
            EXPECT_EQ(stops.GetAt(0)->Latitude, 46210000);
            EXPECT_STREQ(grids.GetAt(1)->northing, "9876");
            EXPECT_EQ(options.GetAt(0)->values[0], -1);
            EXPECT_EQ(stops.GetAt(0)->Version, 2); // the rest of the record reset
        }
    }
    Msg_ParserDelete(h);

    // "Trip": any of bits 8 to 15 keeps the stops back, the header still read.
    for (int32_t flags : {0x0002, 0x0100, 0x8000, 0x10000}) {
        const int32_t t = Msg_TripLoad(flags, 12, MSG_ID_Trip);
        AddTwoStops(t);
        const Bytes b = Sent(core, t, 3, 4);
        OwnedPtrArray<StopRecord> stops;
        TripExtractLists lists;
        lists.stops = &stops;
        int32_t reference = 0, source = 0, destination = 0;
        ASSERT_EQ(Trip_ExtractMessage(b.data(), uint32_t(b.size()), nullptr, 0, nullptr, 0, nullptr, &source,
                                      &destination, &reference, nullptr, lists),
                  1);
        EXPECT_EQ(reference, 12);
        EXPECT_EQ(source, 4);
        EXPECT_EQ(destination, 3);
        EXPECT_EQ(stops.Count(), (flags & 0xFF00) ? 0u : 2u) << flags;
        Msg_ParserDelete(t);
    }
}

TEST(TripMsg, RecordTextsAreCutOnWholeCharacters) {
    InstalledCore core;
    // 40 two-byte characters: 80 bytes for an address of 63.
    std::string address;
    for (int i = 0; i < 40; ++i)
        address += "é";
    const std::string longName(300, 'n');
    const int32_t h = Msg_TripLoad(0, 0, MSG_ID_Trip);
    ASSERT_EQ(Msg_TripAddStop(h, longName.c_str(), address.c_str(), "Zürichsee-Gemeinden am oberen See",
                              "Züri", "123456789012345", "", 1, 2, 0, "", "", ""),
              1);
    StopRecord r;
    ResetStopRecord(&r);
    ASSERT_EQ(TripMsg::GetStopRecord(h, 0, &r), 1);
    EXPECT_EQ(Wide(r.Name).size(), 255u);
    EXPECT_EQ(Wide(r.Address), std::u16string(31, u'é')); // 62 bytes; the 32nd would be past 63
    EXPECT_EQ(Wide(r.State), u"Zü");                      // 3 bytes: Z and ü
    EXPECT_EQ(Wide(r.Zip), u"12345678901");
    EXPECT_EQ(Wide(r.City).size(), 30u); // 31 bytes hold Z, ü (2) and 28 more: 30 characters
    // Getter buffers too: never half a character.
    char city[3];
    ASSERT_EQ(Msg_TripGetStopInfo(h, 0, nullptr, 0, city, sizeof city, nullptr, 0, nullptr, 0, nullptr, 0,
                                  nullptr, 0, nullptr, nullptr),
              1);
    EXPECT_STREQ(city, "Z");
    char one[1] = {'x'};
    ASSERT_EQ(Msg_TripGetStopInfo(h, 0, one, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                  nullptr, nullptr),
              1);
    EXPECT_EQ(one[0], 0);
    Msg_ParserDelete(h);
}

TEST(TripMsg, EtaCarriesTheDestinationAndTheArrival) {
    InstalledCore core;
    // 15 March 2025 at 10:15.
    ASSERT_EQ(SendEtaMessage(u"Home", u"1 Rue", u"Genève", u"GE", 46210000, 6142000, 20250315, 10 * 60 + 15),
              1);
    const SentMessage& s = core.messenger.sent.back();
    EXPECT_EQ(s.destination, -1);
    const Bytes& m = s.bytes;
    ASSERT_EQ(m.size(), 48u + 5 + 6 + 8 + 3);
    EXPECT_EQ(msgwire::GetU32(m.data()), MSG_ID_Eta);
    EXPECT_EQ(msgwire::GetI32(m.data() + 4), -1);
    StopAddressBlock stop;
    const uint8_t* p = stop.Read(m.data() + 16, m.data() + m.size());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stop.zip.count, 0);
    EXPECT_EQ(stop.county.count, 0);
    EXPECT_EQ(stop.latitude, 46210000);
    EXPECT_EQ(msgwire::GetI32(p), 20250315);
    EXPECT_EQ(msgwire::GetI32(p + 4), 615);
    EXPECT_EQ(msgwire::GetI32(p + 8), 0);
    // The block reader into a record leaves the coordinates 0.
    StopRecord r;
    ResetStopRecord(&r);
    EXPECT_EQ(StopAddressBlock::ReadStopRecord(m.data() + 16, m.data() + m.size(), &r), p);
    EXPECT_EQ(Wide(r.City), u"Genève");
    EXPECT_EQ(r.Latitude, 0);
}

} // namespace
