#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dqorutil/StopRecord.h"

namespace {

StopRecord Reset() {
    StopRecord r;
    std::memset(static_cast<void*>(&r), 0x5A, sizeof(r));
    ResetStopRecord(&r);
    return r;
}

// A record with every field away from its default.
StopRecord Filled() {
    StopRecord r = Reset();
    std::u16string name(StopRecord::kNameUnits, u'n'); // full field, no terminator
    std::memcpy(r.Name, name.data(), sizeof(r.Name));
    std::memcpy(r.City, u"Springfield", sizeof(u"Springfield"));
    std::memcpy(r.Zip, u"12345", sizeof(u"12345"));
    r.Longitude = -122419400;
    r.Latitude = 37774900;
    r.Version = 5;
    r.Grid[0] = 77;
    r.Link[0] = 12;
    r.Distance[0] = 40;
    r.Percent[0] = 2500;
    r.Direction = -1;
    std::memcpy(r.Region, "CAX", 3);
    r.Code = 9;
    r.Glyph = 300;
    r.Type = 4;
    r.Size = -2;
    r.Show = 0;
    r.Sequence = 65535;
    return r;
}

} // namespace

TEST(StopRecord, ResetSetsTheDefaults) {
    const StopRecord r = Reset();
    EXPECT_EQ(r.Name[0], 0);
    EXPECT_EQ(r.Name[StopRecord::kNameUnits - 1], 0) << "texts are zero to the end";
    EXPECT_EQ(r.Zip[StopRecord::kZipUnits - 1], 0);
    EXPECT_EQ(r.Longitude, 0);
    EXPECT_EQ(r.Version, 2);
    for (int i = 0; i < StopRecord::kLinkSlots; ++i) {
        EXPECT_EQ(r.Grid[i], -1);
        EXPECT_EQ(r.Link[i], -1);
        EXPECT_EQ(r.Distance[i], 0);
        EXPECT_EQ(r.Percent[i], 5000);
    }
    EXPECT_EQ(r.Direction, 3);
    EXPECT_EQ(r.Region[0], 0);
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Show, 1);
    EXPECT_EQ(r.Glyph + r.Type + r.Size + r.Sequence, 0);
}

TEST(StopRecord, CopyKeepsTheTargetVersionAndTwoRegionLetters) {
    const StopRecord source = Filled();
    StopRecord target = Reset();
    std::memcpy(target.City, u"A much longer old city", sizeof(u"A much longer old city"));
    StopRecord_Copy(&target, &source);

    EXPECT_EQ(target.Version, 2);
    EXPECT_EQ(std::memcmp(target.Name, source.Name, sizeof(target.Name)), 0);
    EXPECT_EQ(std::u16string(target.City), u"Springfield");
    EXPECT_EQ(target.City[StopRecord::kCityUnits - 1], 0) << "the old city's tail is cleared";
    EXPECT_STREQ(target.Region, "CA");
    EXPECT_EQ(target.Direction, -1);
    EXPECT_EQ(target.Grid[0], 77);
    EXPECT_EQ(target.Distance[0], 40);
    EXPECT_EQ(target.Percent[0], 2500);
    EXPECT_EQ(target.Sequence, 65535);
    EXPECT_EQ(target.Size, -2);
    EXPECT_EQ(target.Show, 0);

    StopRecord self = Filled();
    StopRecord_Copy(&self, &self);
    EXPECT_EQ(self.Version, 5);
    EXPECT_EQ(std::memcmp(self.Region, "CAX", 3), 0) << "a self-copy changes nothing";
}

TEST(StopRecord, CompareLooksAtPlaceAndLinksOnly) {
    const StopRecord a = Reset();
    StopRecord b = Filled();
    b.Longitude = b.Latitude = 0;
    b.Grid[0] = -1;
    b.Grid[1] = 9; // slots after the first empty one do not count
    EXPECT_EQ(StopRecord_Compare(&a, &b), 0);
    EXPECT_EQ(StopRecord_Compare(&a, &a), 0);

    StopRecord c = Filled();
    StopRecord d = c;
    std::memcpy(d.Name, u"Other", sizeof(u"Other"));
    d.Distance[0] = 999;
    d.Sequence = 1;
    EXPECT_EQ(StopRecord_Compare(&c, &d), 0) << "names, distances and display fields take no part";

    d.Grid[1] = 5; // the second candidates differ while the first match
    EXPECT_EQ(StopRecord_Compare(&c, &d), -1 - 5);
    EXPECT_EQ(StopRecord_Compare(&d, &c), 5 + 1);

    d = c;
    d.Percent[0] = 2600;
    EXPECT_EQ(StopRecord_Compare(&c, &d), -100);
    d = c;
    d.Link[0] = 10;
    EXPECT_EQ(StopRecord_Compare(&c, &d), 2);
    d = c;
    d.Latitude += 3;
    EXPECT_EQ(StopRecord_Compare(&c, &d), -3);
    d = c;
    d.Longitude = INT32_MAX;
    EXPECT_NE(StopRecord_Compare(&c, &d), 0) << "the difference wraps rather than overflowing";
}

TEST(StopRecord, FieldTableDescribesTheRecord) {
    const FieldTableEntry* t = StopRecordFieldTable;
    EXPECT_EQ(std::u16string(t[0].key), u"Start Stop");
    EXPECT_EQ(t[0].kind, kFieldBlockStart);
    EXPECT_EQ(std::u16string(t[kStopRecordFieldCount - 1].key), u"End Stop");
    EXPECT_EQ(t[kStopRecordFieldCount - 1].kind, kFieldBlockEnd);
    for (int i = 0; i < kStopRecordFieldCount; ++i) {
        ASSERT_NE(t[i].key, nullptr) << i;
        EXPECT_EQ(t[i].keyLength, std::u16string(t[i].key).size()) << i;
        EXPECT_LE(t[i].offset + t[i].width, static_cast<int32_t>(sizeof(StopRecord))) << i;
        if (i > 0 && i + 1 < kStopRecordFieldCount) {
            EXPECT_GT(t[i].width, 0) << i;
        }
    }
}
