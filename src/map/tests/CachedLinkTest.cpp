/*
 * Checks how the records of one road link are packed into a CachedLink: the truck mask, the flag
 * bits and the plain fields. The fixture puts two countries into the region tables, and its Mask()
 * helper turns a short Link description into the records that ComputeTruckMask takes. Each call
 * starts from a zeroed CachedLink, so the tables are the one thing that cases share. The last two
 * tests need no tables and call the length conversion and Build() directly.
 */
#include <gtest/gtest.h>

#include "dqorutil/CHeap.h"
#include "map/CachedLink.h"
#include "region/RegionRecords.h"
#include "region/RegionTables.h"

namespace {

constexpr uint8_t kUsa = 224;      // region "NA", truck defaults 48 / 96 / 162 / 8000
constexpr uint8_t kFrance = 73;    // region "EU", no defaults
constexpr uint8_t kUnlisted = 200; // no record

class TruckMaskTest : public testing::Test {
protected:
    void SetUp() override {
        Add(kUsa, u"NA");
        Add(kFrance, u"EU");
    }
    // ApplyTruckDefaults gets nothing but the record, so code and region have to be in it before
    // the call.
    void Add(uint8_t code, const char16_t* region) {
        auto* country = HeapNew<region::CountryRecord>();
        country->code = int16_t(code);
        for (int i = 0; region[i] && i < 3; ++i) country->regionCode[i] = region[i];
        region::ApplyTruckDefaults(*country);
        tables.countries.SetAt(code, country);
    }

    // Left alone, a link is French, has both truck bits (0x0010 and 0x0020) and carries no limit,
    // as 0 means not set. A case names just what differs.
    struct Link {
        uint8_t country = kFrance;
        uint16_t access = 0x0030;
        uint8_t routingFlags = 0;
        uint8_t length = 0, width = 0, height = 0;
        uint16_t weight = 0;
        uint16_t axleLimit = 0;
    };
    uint16_t Mask(const Link& l, const TruckProfile& v, uint8_t* flags = nullptr) {
        CachedLink record{};
        const LinkTruckRecord truck{0, 0, 0, 0, l.length, l.width, l.height, 0, l.weight};
        const LinkRoutingRecord routing{0, l.access, l.routingFlags, 0};
        const uint16_t mask = record.ComputeTruckMask(truck, LinkJurisdictionRecord{l.country, 0, 0, 0}, routing,
                                                      WeightPerAxleRecord{0, l.axleLimit}, v, &tables);
        if (flags) *flags = record.flags;
        return mask;
    }
    region::RegionTables tables;
};

TEST_F(TruckMaskTest, ClosedLinksGetOnlyTheClosedBits) {
    const TruckProfile noTrip;
    // 32 is 0x0020, the bit that a link in "NA" needs for this vehicle; access 0x0010 lacks it, so
    // the two links below are closed.
    ASSERT_EQ(noTrip.accessClass, 32);
    // In "NA" the vehicle's access bit decides; elsewhere either truck bit opens the link.
    EXPECT_EQ(Mask({kUsa, 0x0010, 0, 5, 5, 5, 5}, noTrip), TruckMask::kClosed);
    EXPECT_EQ(Mask({kUsa, 0x0010, 0x40, 5, 5, 5, 5}, noTrip), TruckMask::kClosed | TruckMask::kNoSign);
    // 0x0001 holds neither truck bit, so the link is closed in "EU" too, and its length limit of 5
    // leaves no trace in the mask.
    EXPECT_EQ(Mask({kFrance, 0x0001, 0, 5}, noTrip), TruckMask::kClosed);
    EXPECT_NE(Mask({kFrance, 0x0010, 0, 5}, noTrip) & TruckMask::kOverLength, 0);
}

TEST_F(TruckMaskTest, LimitsAgainstTheVehicleOrTheJurisdictionDefaults) {
    const TruckProfile noTrip;
    struct Case {
        const char* what;
        Link link;
        TruckProfile vehicle;
        uint16_t mask;
    };
    TruckProfile truck;
    truck.lengthUnits = 40;
    truck.width = 100;
    truck.height = 150;
    truck.weight = 9000;
    truck.axleWeight = 3000;
    // A limit equal to the vehicle's value is within: length 40 against 40 passes, width 99
    // against 100 does not. Without a vehicle value the country's default takes its place, as with
    // length 50 against 48. With neither, a set length or height restricts, while an axle limit
    // counts as within.
    const Case cases[] = {
        {"US defaults: width 90 < 96, the rest within", {kUsa, 0x0020, 0, 50, 90, 170, 9000}, noTrip,
         TruckMask::kWithinLength | TruckMask::kOverWidth | TruckMask::kWithinHeight | TruckMask::kWithinWeight},
        {"no record: every set limit restricts", {kUnlisted, 0x0010, 0, 250, 0, 250, 0}, noTrip,
         TruckMask::kOverLength | TruckMask::kOverHeight},
        {"the vehicle's own values", {kFrance, 0x0030, 0, 40, 99, 151, 8999}, truck,
         TruckMask::kWithinLength | TruckMask::kOverWidth | TruckMask::kWithinHeight | TruckMask::kOverWeight},
        {"axle weight over", {kFrance, 0x0030, 0, 0, 0, 0, 0, 2999}, truck, TruckMask::kOverAxleWeight},
        {"axle weight within", {kFrance, 0x0030, 0, 0, 0, 0, 0, 3000}, truck, TruckMask::kWithinAxleWeight},
        {"axle limit 0: neither", {kFrance, 0x0030, 0, 0, 0, 0, 0, 0}, truck, 0},
        {"no axle weight, a limit: within", {kFrance, 0x0030, 0, 0, 0, 0, 0, 10}, noTrip,
         TruckMask::kWithinAxleWeight},
        {"no-sign bit", {kFrance, 0x0030, 0x40}, noTrip, TruckMask::kNoSign},
    };
    for (const Case& c : cases) EXPECT_EQ(Mask(c.link, c.vehicle), c.mask) << c.what;
}

TEST_F(TruckMaskTest, TruckOnlyFlagOutsideNorthAmerica) {
    uint8_t flags = 0;
    Mask({kFrance, 0x0010}, {}, &flags);
    EXPECT_EQ(flags & CachedLinkFlag::kNoTruckSignOrTruckOnly, CachedLinkFlag::kNoTruckSignOrTruckOnly);
    // The flag stays clear when both truck bits are set, and also when 0x0010 stands alone but
    // comes with a length limit of 5. Mask() overwrites flags on every call, so the bit set above
    // cannot linger.
    for (const Link& l : {Link{kFrance, 0x0030}, Link{kFrance, 0x0010, 0, 5}, Link{kUsa, 0x0030}}) {
        Mask(l, {}, &flags);
        EXPECT_EQ(flags & CachedLinkFlag::kNoTruckSignOrTruckOnly, 0) << l.access << "/" << int(l.country);
    }
}

TEST(CachedLink, LengthUnitsRoundUpAboveOnePointTwo) {
    struct Case {
        int32_t length, units;
    };
    // The step up comes right after 241, which still gives 2, while 242 gives 3. Zero and negative
    // lengths give 0.
    for (const Case& c : {Case{121, 1}, Case{120, 1}, Case{1, 0}, Case{0, 0}, Case{-5, 0}, Case{241, 2},
                          Case{242, 3}})
        EXPECT_EQ(TruckLengthUnits(c.length), c.units) << c.length;
}

TEST(CachedLink, BuildTakesFlagsNamesAndTruckFields) {
    const LinkBaseRecord base{0, 1, 0x30, 0x08 | 0x10 | 0x60};
    const LinkRoutingRecord routing{0, 0x0030, 0x01, 0};
    const LinkTruckRecord truck{0, 0x10 | 0x80 | 0x04, 7, 0, 0, 0, 0, 0, 0};
    const LinkInfoRecord info{0, 1, 0, 500};
    CachedLink::Context context;
    CachedLink link;
    // The plain arguments 3, 4 and 10 come back as road class, shape count and first shape. Of the
    // three bits in the truck record's flags, 0x80 alone remains in truckFlags.
    link.Build(3, base, routing, truck, info, LinkJurisdictionRecord{}, WeightPerAxleRecord{}, true, 4, 10, context);
    EXPECT_EQ(link.firstShape, 10);
    EXPECT_EQ(link.shapeCount, 4);
    EXPECT_EQ(link.roadClass, 3);
    EXPECT_EQ(link.flags, CachedLinkFlag::kToll | CachedLinkFlag::kNoTruckSignOrTruckOnly | CachedLinkFlag::kBase08 |
                              CachedLinkFlag::kBase10 | CachedLinkFlag::kFormThree | CachedLinkFlag::kLeftHand);
    EXPECT_EQ(link.hazmat, 7);
    EXPECT_EQ(link.truckFlags, 0x80);
    EXPECT_EQ(link.named, 0); // no Name Info table
    EXPECT_EQ(link.route, nullptr);
}

} // namespace
