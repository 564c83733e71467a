// The turn list's rows over a maneuver list: which maneuvers are rows, where the list starts for the
// vehicle's maneuver, and the icon of a maneuver's turn flags.
#include "guidance/Itinerary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "RoutedTownFixture.h"

#include "dqorutil/CHeap.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "stopmgr/StopTexts.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/ManeuverList.h"

namespace {

TEST(ItineraryTest, TheIconOfTheTurnFlags) {
    const struct {
        int32_t flags, icon;
    } cases[] = {{0x13, 22}, {0x63, 29}, {0x07, 27}, {0x44, 28}, {0xA4, 30}, {0x12, 21},
                 {0x1F, 8},  {0x23, 3},  {0x83, 31}, {0x27, 7},  {0x01, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Itinerary::TurnIconKind(c.flags), c.icon) << std::hex << c.flags;
}

// Five maneuvers, the third ('B') not shown and the fifth reaching the stop: rows 0, 1, 3, 4. On the
// maneuver after the hidden one the list starts at that maneuver's row (position 2, not 3: the index
// read one row late and lost the last row); on the hidden one at the row before it, and on the row
// before a hidden one at the row before that.
TEST(ItineraryTest, TheListStartsAtTheRowOfTheVehiclesManeuver) {
    ManeuverList list(nullptr);
    const char16_t tags[] = {u'A', u'A', u'B', u'A', u'A'};
    for (int i = 0; i < 5; ++i) {
        Maneuver* m = HeapNew<Maneuver>();
        m->reportTag = tags[i];
        list.Append(m);
    }
    Itinerary itinerary(-1);
    EXPECT_EQ(itinerary.Rows().Count(), 0u) << "no trip, no rows";
    itinerary.RebuildFrom(list);
    ASSERT_EQ(itinerary.Rows().Count(), 4u);
    const int32_t expected[] = {0, 1, 3, 4};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(itinerary.Rows()[i], expected[i]);
    const struct {
        int32_t maneuver, position, found;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 1}, {3, 2, 0}, {4, 3, 0}, {9, 3, 1}, {-1, 0, 1}};
    for (const auto& c : cases) {
        int32_t found = -1;
        EXPECT_EQ(itinerary.FirstRowAtOrAfter(c.maneuver, &found), c.position) << c.maneuver;
        EXPECT_EQ(found, c.found) << c.maneuver;
    }
    EXPECT_EQ(itinerary.RowSpan(2), 1) << "maneuver 2 lies between rows 1 and 3";
    EXPECT_EQ(itinerary.RowSpan(1), 0);
    EXPECT_EQ(itinerary.RowSpan(-4), 0);
    EXPECT_EQ(itinerary.RowSpan(40), 0);
    EXPECT_EQ(itinerary.GetRowCount(false), 1) << "a trip without route has one row";
    EXPECT_EQ(Itinerary_FindInt(itinerary.Rows(), 3), 2);
    bool found = true;
    EXPECT_EQ(Itinerary_FindInt(itinerary.Rows(), 2, &found), -1);
    EXPECT_FALSE(found);
}

} // namespace

namespace {

using guidancetest::NavigatorMapTest;

std::string Narrow(const CWideString& text) {
    std::string out;
    for (const char16_t* p = text.GetBuffer(); p && *p; ++p)
        out.push_back(*p < 0x80 ? char(*p) : '?');
    return out;
}

// The town's route from Main Street to South Road: without a route one neutral row; routed, the
// vehicle's place (no fix yet: the first stop), the maneuvers' rows with their texts and distances
// (not live while planning), then the destination.
TEST_F(NavigatorMapTest, TheRowsOfARoutedTrip) {
    Start();
    Itinerary* itinerary = Guidance_GetItinerary();
    ASSERT_NE(itinerary, nullptr);
    TurnListRow row;
    EXPECT_EQ(itinerary->GetRowCount(false), 1);
    EXPECT_EQ(itinerary->GetRow(0, &row, false), 0);
    EXPECT_EQ(row.iconKind, Itinerary::kIconNoRow);
    EXPECT_EQ(row.flags[0], 0);

    RouteToC();
    Guidance_GetGpsManager()->SetGuidanceMode(GpsManager::kModePlan);
    itinerary->Rebuild();
    const uint32_t rows = itinerary->Rows().Count();
    ASSERT_GE(rows, 2u);
    EXPECT_EQ(itinerary->GetRowCount(false), int32_t(rows) + 1) << "planning counts from maneuver 0";
    EXPECT_EQ(itinerary->GetRowCount(true), int32_t(rows));

    ASSERT_EQ(itinerary->GetRow(0, &row, false), 1);
    EXPECT_EQ(row.iconKind, Itinerary::kIconLocation);
    EXPECT_EQ(Narrow(row.iconName), "itinerary_turn_arrows_flag");
    char16_t first[64] = {};
    StopRecord_GetDisplayName(&navigator->GetTrip()->GetStop(0)->stop, first, 64,
                              StopDisplayStyle::kNameAddress, false);
    CWideString firstText;
    firstText.Assign(first);
    EXPECT_EQ(Narrow(row.text), Narrow(firstText)) << "no fix yet: the first stop";
    double total = 0.0;
    std::vector<std::string> texts;
    for (int32_t k = 1; k < int32_t(rows); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(itinerary->GetRow(k, &row, false), 1);
        EXPECT_EQ(Narrow(row.iconName), "itinerary_turn_arrows");
        EXPECT_NE(row.iconKind, Itinerary::kIconNoRow);
        texts.push_back(Narrow(row.text));
        EXPECT_FALSE(texts.back().empty());
        const std::string distance = Narrow(row.distanceText);
        EXPECT_NE(distance.find('.'), std::string::npos) << distance << ": one decimal, no unit";
        total += std::atof(distance.c_str());
    }
    ASSERT_EQ(itinerary->GetRow(int32_t(rows), &row, false), 1);
    EXPECT_EQ(row.iconKind, Itinerary::kIconDestination) << "the destination follows the last maneuver row";
    EXPECT_EQ(itinerary->GetRow(int32_t(rows) + 5, &row, false), 0) << "far past the end: a neutral row";
    EXPECT_EQ(row.iconKind, Itinerary::kIconNoRow);
    EXPECT_EQ(itinerary->GetRow(-3, &row, false), 0);
    EXPECT_NE(texts[0].find("South Road"), std::string::npos) << texts[0];
    EXPECT_GT(total, 0.0);
}

} // namespace

namespace {

// Following a fix on Main Street: row 0 is the vehicle's place from the fix, its distance live with a
// unit ("ft" or "mi"; "m" or "km" with metric units); the first maneuver's second text is what is left
// of it. A current maneuver of -1 (the navigator lost it) counts from the last one known.
TEST_F(NavigatorMapTest, FollowingAFixTheFirstRowsAreLiveWithTheirUnits) {
    Start();
    RouteToC();
    Itinerary* itinerary = Guidance_GetItinerary();
    ASSERT_NE(itinerary, nullptr);
    Guidance_GetGpsManager()->SetGuidanceMode(GpsManager::kModeFollow);
    for (double s = 0.25; s <= 0.5; s += 0.05)
        Drive(At("AB", s), 90.0);
    itinerary->Rebuild();
    // The receiver's fix, which the GPS store sets when it reads one.
    Guidance_GetGpsManager()->fix.quality.fixKind = kFix3D;
    const int32_t rows = itinerary->GetRowCount(false);
    ASSERT_GE(rows, 3);
    const auto hasUnit = [](const std::string& text, std::initializer_list<const char*> units) {
        for (const char* unit : units)
            if (text.size() > std::strlen(unit) &&
                text.compare(text.size() - std::strlen(unit), std::string::npos, unit) == 0)
                return true;
        return false;
    };
    // Row 0's distance is what the GPS manager reports to the maneuver, with its unit.
    GpsManager* manager = Guidance_GetGpsManager();
    manager->fix.position.speed = 0.0;
    const struct {
        int32_t metric;
        double value;
        const char* text;
    } distances[] = {
        {0, 1.2, "1.2 mi"}, {0, 450.0 / 5280.0, "450 ft"}, {1, 0.4, "400 m"}, {1, 1.5, "1.5 km"}};
    for (const auto& c : distances) {
        SCOPED_TRACE(c.text);
        SetUser("User Settings", "DistUnits", c.metric);
        manager->SetDistanceValue(c.value);
        TurnListRow row;
        ASSERT_EQ(itinerary->GetRow(0, &row, false), 1);
        EXPECT_EQ(row.iconKind, Itinerary::kIconLocation);
        EXPECT_EQ(Narrow(row.text), "Main Street") << "the fix's road, not the first stop";
        EXPECT_EQ(Narrow(row.distanceText), c.text);
        ASSERT_EQ(itinerary->GetRow(1, &row, false), 1);
        const std::string left = Narrow(row.secondDistanceText);
        EXPECT_TRUE(c.metric ? hasUnit(left, {" m", " km"}) : hasUnit(left, {" ft", " mi", " yd"})) << left;
        EXPECT_FALSE(hasUnit(Narrow(row.distanceText), {" m", " km", " ft", " mi"}))
            << "later rows are not live";
    }

    // The navigator without a current maneuver: the list keeps counting from the last one it knew.
    const int32_t known = itinerary->CurrentManeuver();
    navigator->SetCurrentManeuverIndex(-1);
    EXPECT_EQ(itinerary->CurrentManeuver(), known);
    EXPECT_EQ(itinerary->GetRowCount(false), rows);
}

} // namespace
