#include "msg/MsgRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

template <class T> Bytes Written(const T& m, uint32_t capacity = 512) {
    Bytes out(capacity, 0xEE);
    out.resize(m.Write(out.data(), capacity));
    return out;
}
template <class T> Bytes BlockWritten(const T& b) {
    Bytes out(512, 0xEE);
    uint8_t* end = b.Write(out.data(), out.data() + out.size());
    out.resize(end ? size_t(end - out.data()) : 0);
    return out;
}

Bytes Le32(int32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
const Bytes kHeaderTail = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::string Text(const MsgString& s) {
    return s.text.IsEmpty() ? "" : s.text.GetNarrowText();
}

// Every read of the message cut short fails: no field is taken from bytes that are not there.
template <class T> void ExpectEveryCutRefused(const Bytes& whole, size_t shortest = 0) {
    for (size_t n = shortest; n < whole.size(); ++n) {
        Bytes cut(whole.begin(), whole.begin() + long(n));
        T r;
        EXPECT_FALSE(r.Read(cut.data(), uint32_t(n))) << n;
    }
}
template <class T> void ExpectEveryBlockCutRefused(const Bytes& whole) {
    for (size_t n = 0; n < whole.size(); ++n) {
        Bytes cut(whole.begin(), whole.begin() + long(n));
        T r;
        EXPECT_EQ(r.Read(cut.data(), cut.data() + n), nullptr) << n;
    }
}

TEST(MsgRecords, GoldenBytes) {
    struct Case {
        const char* name;
        Bytes written;
        Bytes expected;
    };
    const PositionMsg position(-122.4194155, 37.7749295, 55.57, 359.99, 7, -8);
    const PanicMsg panic(37.7749295, -122.4194155, 12.34, 90.0, 1, 2, 3, 4, 5, -6, 7);
    const StopOptionBlock options{1, 2, 3, 4, -5, 6, 7, 1};
    const PoiEntry poi("Caf\xC3\xA9", "", "", "", "", "", 48856613, 2352222, "", "", 9, 1.5);
    const TmcMsg tmc(MSG_ID_TmcCollision, 1234, 1, 5, "A1", "");
    const Case cases[] = {
        {"Position", Written(position),
         Cat({{0x01, 0x02, 0x00, 0xF1},
              kHeaderTail,
              {0, 0, 0, 0},
              Le32(-122419415),
              Le32(37774929),
              {0x2B, 0x02, 0x0F, 0x0E},
              Le32(7),
              Le32(-8),
              {0, 0, 0, 0}})},
        // Latitude first in the constructor, at 20 on the wire; ackByte 0xFF.
        {"Panic", Written(panic),
         Cat({{0x83, 0x02, 0x00, 0xF1},
              kHeaderTail,
              {0xFF, 0, 0, 0},
              Le32(-122419415),
              Le32(37774929),
              {0x7B, 0x00, 0x84, 0x03},
              Le32(1),
              Le32(2),
              Le32(3),
              Le32(4),
              Le32(5),
              {0xFA, 0xFF, 7, 0}})},
        {"StopOptionBlock", BlockWritten(options),
         Cat({Le32(1), Le32(2), Le32(3), Le32(4), {0xFB, 0xFF}, Le32(6), Le32(7), Le32(1)})},
        // value1 (category), the distance's 8 bytes, then latitude (value3) before longitude (value2).
        {"PoiEntry", BlockWritten(poi),
         Cat({Le32(9),
              {0, 0, 0, 0, 0, 0, 0xF8, 0x3F},
              Le32(48856613),
              Le32(2352222),
              {6, 0, 'C', 'a', 'f', 0xC3, 0xA9, 0},
              Bytes(14, 0)})},
        {"TmcMsg", Written(tmc),
         Cat({{0x2E, 0x01, 0x00, 0xF1},
              kHeaderTail,
              {0, 0, 0, 0},
              Le32(1234),
              Le32(1),
              Le32(5),
              {3, 0, 'A', '1', 0},
              {0, 0}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.written, c.expected) << c.name;
    EXPECT_EQ(Written(position).size(), 40u);
    EXPECT_EQ(Written(panic).size(), 52u);
}

TEST(MsgRecords, ConversionsClampInsteadOfOverflowing) {
    EXPECT_EQ(MsgMicroDegrees(-0.0000019), -1);
    EXPECT_EQ(MsgMicroDegrees(1e12), INT32_MAX);
    EXPECT_EQ(MsgMicroDegrees(0.0 / 0.0), 0);
    EXPECT_EQ(MsgTenths(-3), 0);
    EXPECT_EQ(MsgTenths(1e9), UINT16_MAX);
    EXPECT_EQ(MsgTenths(0.19), 1);
}

TEST(MsgRecords, FixedRecordsRoundTripAndRefuseShortMessages) {
    const PositionMsg position(8.5, 47.3, 30, 180, 1, 2);
    PositionMsg p;
    ASSERT_TRUE(p.Read(Written(position).data(), 40));
    EXPECT_EQ(Written(p), Written(position));
    ExpectEveryCutRefused<PositionMsg>(Written(position));

    const PanicMsg panic(47.3, 8.5, 1, 2, 3, 4, 5, 6, 7, 8, 9);
    PositionReportMsg r;
    ASSERT_TRUE(r.Read(Written(panic).data(), 52));
    EXPECT_EQ(Written(r), Written(panic));
    ExpectEveryCutRefused<PositionReportMsg>(Written(panic));

    RoutingProfileMsg profile;
    for (int i = 0; i < 18; ++i)
        profile.values[i] = (i == 4 || i == 5) ? -(i + 1) : 1000 * (i + 1);
    const Bytes pb = Written(profile);
    ASSERT_EQ(pb.size(), 84u);
    EXPECT_EQ(pb[32], 0xFB); // value 5 as 16 bits at 32
    RoutingProfileMsg profileBack;
    ASSERT_TRUE(profileBack.Read(pb.data(), 84));
    EXPECT_EQ(Written(profileBack), pb);
    ExpectEveryCutRefused<RoutingProfileMsg>(pb);

    int32_t values[27];
    for (int i = 0; i < 27; ++i)
        values[i] = i + 1;
    const TruckRoutingProfileMsg truck(values);
    Bytes tb(116);
    ASSERT_EQ(truck.Write(tb.data(), 116), 116u);
    EXPECT_EQ(msgwire::GetI16(&tb[42]), 9);
    EXPECT_EQ(msgwire::GetI32(&tb[112]), 27);
    TruckRoutingProfileMsg shortForm;
    Bytes sb(104);
    ASSERT_EQ(truck.Write(sb.data(), 104, 104), 104u);
    ASSERT_TRUE(shortForm.Read(sb.data(), 104));
    EXPECT_EQ(shortForm.values[23], 24);
    EXPECT_EQ(shortForm.values[24], 0);
    TruckRoutingProfileMsg longForm;
    ASSERT_TRUE(longForm.Read(tb.data(), 116));
    EXPECT_EQ(longForm.values[26], 27);
    ExpectEveryCutRefused<TruckRoutingProfileMsg>(sb);
}

TEST(MsgRecords, StopAddressBlockRoundTrip) {
    StopAddressBlock stop;
    SetTextField(stop.name, "");
    SetTextField(stop.address, "Bahnhofstra\xC3\x9F"
                               "e 1");
    SetTextField(stop.city, "Z\xC3\xBCrich");
    SetTextFieldW(stop.state, u"\u6771\u4EAC");
    stop.longitude = 8540192;
    stop.latitude = 47378177;
    const Bytes b = BlockWritten(stop);
    EXPECT_EQ(b.size(), stop.WireSize());
    StopAddressBlock r;
    ASSERT_EQ(r.Read(b.data(), b.data() + b.size()), b.data() + b.size());
    EXPECT_EQ(Text(r.name), "");
    EXPECT_EQ(Text(r.address), "Bahnhofstra\xC3\x9F"
                               "e 1");
    EXPECT_EQ(r.state.count, 7);
    EXPECT_EQ(r.latitude, 47378177);
    EXPECT_EQ(BlockWritten(r), b);
    ExpectEveryBlockCutRefused<StopAddressBlock>(b);
}

TEST(MsgRecords, TextRecordsRoundTripAndRefuseEveryCut) {
    const StopOptionBlock options{1, 2, 3, 4, 5, 6, 7, 8};
    ExpectEveryBlockCutRefused<StopOptionBlock>(BlockWritten(options));

    const PoiEntry poi("Tankstelle", "Hauptstr. 2", "Bern", "BE", "3000", "CH", 46948090, 7447440, "+41 31",
                       "24h", 17, 0.25);
    const Bytes pb = BlockWritten(poi);
    PoiEntry poiBack;
    ASSERT_NE(poiBack.Read(pb.data(), pb.data() + pb.size()), nullptr);
    EXPECT_EQ(BlockWritten(poiBack), pb);
    EXPECT_EQ(poiBack.value3, 46948090);
    EXPECT_EQ(Text(poiBack.texts[7]), "24h");
    ExpectEveryBlockCutRefused<PoiEntry>(pb);

    const SearchResultEntry row(1, 2, 3, 4, 5, 6, "Main St", "Springfield", "12345", "IL", "Sangamon");
    const Bytes rb = BlockWritten(row);
    SearchResultEntry rowBack;
    ASSERT_NE(rowBack.Read(rb.data(), rb.data() + rb.size()), nullptr);
    EXPECT_EQ(BlockWritten(rowBack), rb);
    ExpectEveryBlockCutRefused<SearchResultEntry>(rb);

    GenericInfoDetail detail;
    for (int i = 0; i < 6; ++i)
        detail.numbers[i] = -i;
    SetTextField(detail.text1, "one");
    const Bytes db = BlockWritten(detail);
    GenericInfoDetail detailBack;
    ASSERT_NE(detailBack.Read(db.data(), db.data() + db.size()), nullptr);
    EXPECT_EQ(BlockWritten(detailBack), db);
    ExpectEveryBlockCutRefused<GenericInfoDetail>(db);

    CustomInfobarRecord bar;
    SetTextField(bar.text2, "ETA 12:30");
    const Bytes bb = BlockWritten(bar);
    EXPECT_EQ(bb.size(), 12u + 3 * 2);
    ExpectEveryBlockCutRefused<CustomInfobarRecord>(bb);

    const TmcMsg tmc(MSG_ID_TmcMessage, 7, 2, 3, "A1", "Kreuz Nord");
    const Bytes tb = Written(tmc);
    EXPECT_EQ(tb.size(), tmc.WireSize());
    TmcMsg tmcBack;
    ASSERT_TRUE(tmcBack.Read(tb.data(), uint32_t(tb.size())));
    EXPECT_EQ(Written(tmcBack), tb);
    ExpectEveryCutRefused<TmcMsg>(tb);

    const CountryBorderMsg border("Austria", "Welcome", "right", "km", "EUR");
    const Bytes cb = Written(border);
    EXPECT_EQ(msgwire::GetU32(cb.data()), MSG_ID_CountryBorder);
    EXPECT_EQ(cb.size(), 16u + 10 + 8 + 8 + 6 + 3 + 4);
    CountryBorderMsg borderBack;
    ASSERT_TRUE(borderBack.Read(cb.data(), uint32_t(cb.size())));
    EXPECT_EQ(Written(borderBack), cb);
    ExpectEveryCutRefused<CountryBorderMsg>(cb);

    ReverseGeocodeMsg reverse(47378177, 8540192, 12, "Main", "Zurich", "ZH", "8001", "");
    reverse.header.id = MSG_ID_ReverseGeocode;
    const Bytes gb = Written(reverse);
    EXPECT_EQ(msgwire::GetI32(&gb[16]), 8540192); // longitude first on the wire
    EXPECT_EQ(msgwire::GetI32(&gb[24]), 12);
    ReverseGeocodeMsg reverseBack;
    ASSERT_TRUE(reverseBack.Read(gb.data(), uint32_t(gb.size())));
    EXPECT_EQ(Written(reverseBack), gb);
    ExpectEveryCutRefused<ReverseGeocodeMsg>(gb);

    VersionInfoMsg version("1.0", "map 2026", "", "poi");
    version.header.id = MSG_ID_VersionInfo;
    const Bytes vb = Written(version);
    EXPECT_EQ(vb.size(), 24u + 4 + 9 + 0 + 4);
    ExpectEveryCutRefused<VersionInfoMsg>(vb);
}

TEST(MsgRecords, TurnInstructionsAndGuidanceMap) {
    const TurnInstructionsMsg turn(u"Turn left", u"Main St", u"", u"", u"\u00C9cole", 1, -2, 3, 4, 5);
    const Bytes b = Written(turn);
    EXPECT_EQ(b.size(), 46u + 10 + 8 + 7);
    EXPECT_EQ(b.size(), turn.WireSize());
    TurnInstructionsMsg back;
    ASSERT_TRUE(back.Read(b.data(), uint32_t(b.size())));
    EXPECT_EQ(back.value2, -2);
    EXPECT_EQ(Written(back), b);
    // The ten closing bytes are not needed to read it; the values are.
    ExpectEveryCutRefused<TurnInstructionsMsg>(Bytes(b.begin(), b.end() - 10));
    Bytes other = b;
    msgwire::PutU32(other.data(), MSG_ID_GuidanceMap);
    EXPECT_FALSE(back.Read(other.data(), uint32_t(other.size())));

    const uint8_t image[] = {1, 2, 3, 4, 5};
    const GuidanceMapMsg map(image, 5);
    const Bytes mb = Written(map);
    ASSERT_EQ(mb.size(), 25u);
    GuidanceMapMsg mapBack;
    ASSERT_TRUE(mapBack.Read(mb.data(), 25));
    EXPECT_EQ(Bytes(mapBack.Image(), mapBack.Image() + mapBack.ImageSize()), Bytes(image, image + 5));
    Bytes lying = mb;
    msgwire::PutI32(&lying[16], 6);
    EXPECT_FALSE(mapBack.Read(lying.data(), 25));
    EXPECT_EQ(mapBack.ImageSize(), 0);
    msgwire::PutI32(&lying[16], -1);
    EXPECT_FALSE(mapBack.Read(lying.data(), 25));
    EXPECT_EQ(GuidanceMapMsg(image, -3).ImageSize(), 0);
}

} // namespace
