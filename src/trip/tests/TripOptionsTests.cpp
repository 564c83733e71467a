/*
 * Checks the trip option table, the conversions between option values and their texts, and
 * settings that depend on stored configuration. The table and text checks call free functions and
 * need no trip. The congestion zone checks work on one trip whose answer, option and route affect
 * each other, so the order of their steps matters. The country abbreviation checks apply a setting
 * to the trips of a manager.
 */
#include <gtest/gtest.h>

#include "TripFixture.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripOptions.h"

using namespace triptest;

namespace {

class TripOptionsTest : public TripTest {};

} // namespace

TEST(TripOptionTable, IdsDefaultsAndMasks) {
    EXPECT_EQ(TripOptions_FindIndex(TripOption::kRestrTrucksOnly), 12);
    EXPECT_EQ(TripOptions_FindIndex(TripOption::kTranslateAlias), 13);
    EXPECT_EQ(TripOptions_FindIndex(60), -1);
    EXPECT_EQ(TripOptions_FindEntry(TripOption::kCongestionZonesOpen)->defaultValue, 2);
    EXPECT_EQ(TripOptions_FindEntry(TripOption::kDistUnits)->changeMask, kChangeDirections);
    EXPECT_EQ(TripOptions_FindEntry(TripOption::kUseHighwayOnly)->changeMask, kChangeRoute);
    EXPECT_EQ(TripOptions_FindEntryByName(u"53FootRouting", -1)->id, TripOption::kFiftyThreeFootRouting);
    // The second argument is the number of characters to compare, and -1 takes the whole text.
    // With 9, "RouteTypeX" is read as "RouteType" and found.
    EXPECT_EQ(TripOptions_FindEntryByName(u"RouteTypeX", 9)->id, TripOption::kRouteType);
    EXPECT_EQ(TripOptions_FindEntryByName(u"routetype", -1), nullptr) << "names match exactly";
}

TEST_F(TripOptionsTest, ValueTextsBothWays) {
    EXPECT_EQ(std::u16string(VehicleTypeName(12)), u"Auto") << "outside the list: the default's text";
    EXPECT_EQ(std::u16string(VehicleTypeName(9)), u"As The Crow Flies");
    EXPECT_EQ(std::u16string(RouteTypeName(7)), u"Quickest");
    EXPECT_EQ(std::u16string(TollTypeName(2)), u"Discount");
    EXPECT_EQ(std::u16string(TimeOfDayName(5)), u"Night");
    struct Case {
        const char16_t* text;
        bool lenient;
        int32_t value;
    };
    // The strict parse wants the whole name but ignores case. The lenient one finds a name inside
    // a longer text but minds case, so "The Shortest way" gives 1 while "shortest" falls back to
    // 0.
    const Case routes[] = {
        {u"shortest", false, 1},        {u"AVOID MAJOR ROADS", false, 2}, {u"Nowhere", false, 0},
        {u"Practical Route", true, 0},  {u"practical", true, 0},          {u"shortest", true, 0},
        {u"The Shortest way", true, 1}, {u"Avoid Major Roads!", true, 2},
    };
    for (const Case& c : routes)
        EXPECT_EQ(ParseRouteType(c.text, c.lenient), c.value) << std::string(W(c.text).GetNarrowText());
    EXPECT_EQ(ParseVehicleType(u"truck"), 3);
    EXPECT_EQ(ParseVehicleType(u"Taxi"), 11);
    EXPECT_EQ(ParseVehicleType(u"Lorry"), 0);
    EXPECT_EQ(ParseTollType(u"CASH"), 1);
    EXPECT_EQ(ParseTimeOfDay(u"pmrush"), 3);
    EXPECT_EQ(ParseConvRate(u""), 10000);
    EXPECT_EQ(ParseConvRate(u"12345"), 12345);
    // The first 16 digits, 1234567890123456, are still far above INT32_MAX, so the result is
    // clamped instead of wrapping.
    EXPECT_EQ(ParseConvRate(u"12345678901234567890"), INT32_MAX) << "the first 16 characters, clamped";
}

TEST_F(TripOptionsTest, DistUnitsSettingIsReadFromTheStore) {
    EXPECT_EQ(GetDistUnitsSetting(), 0);
    Config_SetUserInt("User Settings", "DistUnits", 1);
    EXPECT_EQ(GetDistUnitsSetting(), 1);
}

TEST_F(TripOptionsTest, CongestionZonesAnswerOnlyCountsWhenAsked) {
    CTrip trip(0);
    trip.AppendStop(Stop(1, 1));
    trip.AppendStop(Stop(2, 2));
    trip.SetLeg(0, HeapNew<RouteLeg>(nullptr, nullptr));
    trip.SetRouted(true);
    EXPECT_EQ(trip.GetCongestionZonesAvoided(), 0);
    trip.SetCongestionZonesAvoided(1);
    EXPECT_EQ(trip.GetCongestionZonesAvoided(), 1);
    EXPECT_EQ(trip.GetLeg(0), nullptr) << "a changed answer discards the route";
    // The changed answer removed the leg, so a new one is set to give the repeated answer
    // something it could discard.
    trip.SetLeg(0, HeapNew<RouteLeg>(nullptr, nullptr));
    trip.SetRouted(true);
    trip.SetCongestionZonesAvoided(1);
    EXPECT_NE(trip.GetLeg(0), nullptr) << "the same answer again does nothing";

    // With the option at 1 the result is 0 although the trip was answered with 1, and answering
    // again does not alter that. Setting it to 0 gives 1.
    trip.StoreOption(TripOption::kCongestionZonesOpen, 1);
    EXPECT_EQ(trip.GetCongestionZonesAvoided(), 0) << "the option decides";
    trip.SetCongestionZonesAvoided(1);
    EXPECT_EQ(trip.GetCongestionZonesAvoided(), 0);
    trip.StoreOption(TripOption::kCongestionZonesOpen, 0);
    EXPECT_EQ(trip.GetCongestionZonesAvoided(), 1);
}

TEST_F(TripOptionsTest, CountryAbbreviationKindForEveryTrip) {
    struct Case {
        int32_t region;
        const char* setting;
        int32_t kind;
    };
    // The setting counts for region code 3 alone: ISO2 gives 8, ISO3 gives 3, and FIPS, empty or
    // unknown text gives 4. Region 1 gives 4 even with ISO2.
    const Case cases[] = {{3, "ISO2", 8}, {3, "ISO3", 3}, {3, "FIPS", 4},
                          {3, "", 4},     {3, "ISO9", 4}, {1, "ISO2", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.region) + c.setting);
        FakeRegions regions;
        regions.regionCode = c.region;
        Trip_SetRegionTables(&regions);
        Config_SetUserString("User Settings", "CountryAbbrevType", c.setting);
        TripManager manager;
        // Two trips are made and neither is set as current, which shows that the kind is applied
        // across the manager's trips.
        manager.CreateTrip();
        manager.CreateTrip();
        manager.ApplyCountryAbbrevType();
        EXPECT_EQ(manager.GetTrip(1)->GetOption(TripOption::kCountryAbrev), c.kind);
        EXPECT_EQ(manager.GetTrip(2)->GetOption(TripOption::kCountryAbrev), c.kind);
    }
}
