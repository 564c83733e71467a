// The demo finders over a recording stand-in for the geocoder and the stop lists, and the grids of a
// sketched map: what they ask for, in which order, and what they leave in the records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dqorutil/DevicePath.h"
#include "InstalledGridOpener.h"
#include "TripFixture.h"
#include "grid/GridIndex.h"
#include "grid/LinkBaseRecord.h"
#include "config/ConfigStore.h"
#include "trip/DemoRoute.h"

using namespace triptest;

namespace {

// The defaulted equality lets single points, and whole vectors of them, be compared directly in
// the expectations.
struct Point {
    int32_t x, y;
    bool operator==(const Point&) const = default;
};

// Answers as the test sets them and keeps every question.
class RecordingSources : public DemoRouteSources {
public:
    GridIndexSet* Indexes() override { return indexes; }
    int32_t OpenGeocoder() override {
        ++opened;
        // A test sets this to -1 to play a missing geocoder. The opening is counted before the
        // return, so it counts even then.
        return context;
    }
    void CloseGeocoder(int32_t) override { ++closed; }
    int32_t FindStreetInCity(int32_t, const char16_t* state, const char16_t* city, const char16_t* address,
                             StopRecord* out) override {
        // The question is logged before the result is looked at, so failed lookups show up in the
        // list too.
        streets.push_back(WideToUtf8Text(state) + "|" + WideToUtf8Text(city) + "|" + WideToUtf8Text(address));
        if (streetResults <= 0) return streetResults;
        // Each way of placing a stop writes its own grid number: 9 for an address, 5 for a snapped
        // point, 11 for a best match. A later check can tell from the grid which way was taken.
        // The link is the running number of the question.
        out->Grid[0] = 9, out->Link[0] = int32_t(streets.size());
        out->Longitude = 100 * int32_t(streets.size()), out->Latitude = 1;
        return streetResults;
    }
    int32_t SnapStopToRoad(int32_t x, int32_t y, StopRecord* out) override {
        snaps.push_back({x, y});
        if (snapResult > 0) out->Grid[0] = 5, out->Link[0] = 6, out->Longitude = x, out->Latitude = y;
        return snapResult;
    }
    int32_t SnapBestMatch(int32_t x, int32_t y, StopRecord* out) override {
        matches.push_back({x, y});
        // The current point is already in the list here, so with failingMatches at 2 the first and
        // second calls fail and the third succeeds. On success the coordinates in the record are
        // left alone, so whatever a test reads there was written by the finder.
        if (int32_t(matches.size()) <= failingMatches) return 0;
        out->Grid[0] = 11, out->Link[0] = int32_t(matches.size());
        return 1;
    }
    int32_t NearestCityAndState(int32_t, int32_t, char16_t* city, int32_t, char16_t* state, int32_t) override {
        // std::u16string::copy writes no terminator, so it is set by hand. The capacities passed
        // in are ignored: the caller's buffers must hold at least 6 units for the city and 3 for
        // the state.
        std::u16string(u"Vaduz").copy(city, 5), city[5] = 0;
        std::u16string(u"LI").copy(state, 2), state[2] = 0;
        return 1;
    }
    int32_t FillStopPlaceFromLink(int32_t grid, int32_t, int32_t, int32_t, StopRecord*) override {
        placeChecks.push_back(grid);
        // The count runs on across calls of the finder within one test. At the default 0 no check
        // fails, since the list holds at least one entry by now.
        return int32_t(placeChecks.size()) == failingPlaceCheck ? 0 : 1;
    }
    int32_t FavouriteCount() override { return int32_t(favourites.size()); }
    bool Favourite(int32_t i, StopRecord* out) override {
        // The negative case has to be ruled out before the cast, which would turn it into a huge
        // unsigned index.
        if (i < 0 || size_t(i) >= favourites.size()) return false;
        StopRecord_Copy(out, &favourites[size_t(i)]);
        return true;
    }
    bool HasRoads(uint32_t gridId) override {
        roadChecks.push_back(gridId);
        // This comes before the map is consulted, so a test can declare grids roadless that do
        // hold roads. Like the other counters it covers the whole life of the object, not one
        // search.
        if (int32_t(roadChecks.size()) <= roadlessChecks) return false;
        if (opened_map == nullptr) return false;
        GridRef ref = opened_map->Grid(gridId);
        GridTableViewOf<LinkBaseRecord> links(ref);
        // The record count is read only once the table has been bound; a grid whose table cannot
        // be bound reads as roadless.
        return ref.BindTable(links) == kGridDone && links.RecordCount() > 0;
    }

    // Both pointers are borrowed from the fixture and stay null until MapAround sets them. Without
    // a map, HasRoads answers false for every grid.
    GridIndexSet* indexes = nullptr;
    testsupport::InstalledMapSet* opened_map = nullptr;
    int32_t context = 1;
    int32_t streetResults = 1;
    int32_t snapResult = 1;
    int32_t failingMatches = 0;
    int32_t failingPlaceCheck = 0; // the n-th check (from 1) finds no place
    int32_t roadlessChecks = 0;    // the first n grids read as roadless
    int opened = 0, closed = 0;
    std::vector<std::string> streets;
    std::vector<Point> snaps, matches;
    std::vector<int32_t> placeChecks;
    std::vector<uint32_t> roadChecks;
    std::vector<StopRecord> favourites;
};

StopRecord Favourite(uint8_t code, int32_t x, int32_t y) {
    StopRecord r;
    ResetStopRecord(&r);
    r.Code = code, r.Longitude = x, r.Latitude = y;
    return r;
}

class DemoRouteTest : public routetest::InstalledSketchTest {
protected:
    void SetUp() override {
        // The settings section the tests write to, PlayDemoEU, ends in this same text.
        m_regions.regionText = "EU";
        Trip_SetRegionTables(&m_regions);
        ResetStopRecord(&start);
        ResetStopRecord(&end);
    }
    // The tables registered in SetUp are a member of this fixture, so the global pointer is
    // cleared before the member is destroyed.
    void TearDown() override { Trip_SetRegionTables(nullptr); }
    // The settings go to the map set's store, which is the one installed.
    static void Set(const char* key, int32_t v) { Config_SetUserInt("PlayDemoEU", key, v); }
    static void Set(const char* key, const std::string& text) { Config_SetUserString("PlayDemoEU", key, text.c_str()); }
    // A square of roads 80 by 40 km; the middle of it.
    void MapAround(const char* majorClass = "1") {
        // A to B spans four columns and A to C two rows, so at 20000 metres a cell the sides come
        // to 80 and 40 km.
        m_sketch = std::make_unique<testsupport::MapSketch>(R"(
A---B
|   |
C---D
)",
                                                             testsupport::SketchOptions{.metresPerCell = 20000,
                                                                                        .origin = {9500000, 47100000}});
        // The class passed in applies to the two long sides; AC and BD keep the sketch's default.
        m_sketch->Way("AB", {{"class", majorClass}}).Way("CD", {{"class", majorClass}}).Way("AC").Way("BD");
        WriteSketch(*m_sketch);
        sources.indexes = &m_installed.Indexes();
        sources.opened_map = &m_installed;
        const GeoPoint a = m_sketch->Point('A'), d = m_sketch->Point('D');
        // The sum is taken in 64 bits so that adding two coordinates cannot overflow before the
        // halving.
        middle = {int32_t((int64_t(a.x) + d.x) / 2), int32_t((int64_t(a.y) + d.y) / 2)};
    }
    Point middle{0, 0};

    FakeRegions m_regions;
    RecordingSources sources;
    StopRecord start{}, end{};
    std::unique_ptr<testsupport::MapSketch> m_sketch;
};

} // namespace

TEST_F(DemoRouteTest, SettingsPlaceByCoordinatesWhenEitherIsSetElseByAddress) {
    Set("StartLat", 0);
    Set("StartLon", 9521500);
    // The three texts are far longer than what is handed on: the lookup is expected to receive 3,
    // 31 and 63 characters of them.
    Set("StopState", std::string(200, 'S'));
    Set("StopCity", std::string(200, 'C'));
    Set("StopAddress", std::string(200, 'A'));
    EXPECT_EQ(DemoRoute_FromSettings(sources, &start, &end), 1);
    ASSERT_EQ(sources.snaps.size(), 1u);
    EXPECT_EQ(sources.snaps[0], (Point{9521500, 0})) << "a latitude of 0 with a longitude is a point";
    ASSERT_EQ(sources.streets.size(), 1u);
    EXPECT_EQ(sources.streets[0], std::string(3, 'S') + "|" + std::string(31, 'C') + "|" + std::string(63, 'A'));
    EXPECT_EQ(end.Grid[0], 9);
    // The start was snapped (grid 5) and the destination found by address (grid 9), so this also
    // fixes the order of the two checks.
    EXPECT_EQ(sources.placeChecks, (std::vector<int32_t>{5, 9})) << "both must name a place";
    EXPECT_EQ(sources.closed, sources.opened);

    // Either check failing fails the pair.
    sources.failingPlaceCheck = 4;
    // The first run used up checks 1 and 2, so in this run check 3 is the start's and check 4, the
    // failing one, the destination's.
    EXPECT_EQ(DemoRoute_FromSettings(sources, &start, &end), 0);
}

TEST_F(DemoRouteTest, AStartThatCannotBePlacedEndsTheSettingsBeforeTheDestination) {
    Set("StartCity", "Vaduz");
    Set("StopLat", 47100000);
    Set("StopLon", 9500000);
    sources.streetResults = 0;
    // A marker value, so that the clearing to -1 can be seen even though the lookup fails and
    // writes nothing.
    start.Grid[0] = 77;
    EXPECT_EQ(DemoRoute_FromSettings(sources, &start, &end), 0);
    EXPECT_EQ(sources.streets.size(), 1u);
    EXPECT_TRUE(sources.snaps.empty()) << "the destination is not looked up";
    EXPECT_EQ(start.Grid[0], -1) << "both records are cleared first";
    EXPECT_TRUE(sources.placeChecks.empty());

    sources.context = -1; // no geocoder
    sources.streets.clear();
    EXPECT_EQ(DemoRoute_FromSettings(sources, &start, &end), 0);
    EXPECT_TRUE(sources.streets.empty());
    EXPECT_TRUE(sources.snaps.empty());
}

TEST_F(DemoRouteTest, TheFavouriteStartIsHomeElseWorkElseTheFirst) {
    MapAround();
    // A fatal assertion inside a helper returns from that helper alone, so the test has to stop
    // itself when the map could not be set up.
    if (HasFatalFailure()) return;
    const int32_t x = middle.x, y = middle.y;
    // Each favourite in a list has its own longitude, so the start's longitude tells which entry
    // was picked. The second list puts code 3 ahead of code 2 and still expects code 2; the third
    // expects code 3 over an earlier code 1.
    struct Case {
        std::vector<StopRecord> list;
        int32_t expectX;
    } const cases[] = {
        {{Favourite(1, x, y), Favourite(1, x + 1, y)}, x},
        {{Favourite(3, x + 2, y), Favourite(2, x + 1, y)}, x + 1},
        {{Favourite(1, x, y), Favourite(3, x + 2, y)}, x + 2},
    };
    for (const Case& c : cases) {
        sources.favourites = c.list;
        sources.matches.clear();
        EXPECT_EQ(DemoRoute_FromFavourite(sources, &start, &end), 1);
        EXPECT_EQ(start.Longitude, c.expectX);
        ASSERT_FALSE(sources.matches.empty());
        // 7 miles come to 101381 coordinate units after rounding. The same step is used on both
        // axes.
        const int32_t d = int32_t(7.0 * 14482.937354437941 + 0.5);
        EXPECT_EQ(sources.matches[0], (Point{c.expectX - d, y - d})) << "7 miles south-west first";
    }
    sources.favourites.clear();
    EXPECT_EQ(DemoRoute_FromFavourite(sources, &start, &end), 0);
}

// The six points in order; a roadless grid is skipped and a failed placement cleared, the start kept.
TEST_F(DemoRouteTest, TheStopNearTriesSixPointsInOrder) {
    MapAround();
    if (HasFatalFailure()) return;
    start.Longitude = middle.x;
    start.Latitude = middle.y;
    start.Grid[0] = 3;
    const StopRecord kept = start;
    const double miles = 2.0;
    const int32_t d = int32_t(miles * 14482.937354437941 + 0.5);
    const int32_t x = start.Longitude, y = start.Latitude;
    // A roadless grid is dropped before placement, so the first point does not appear in matches.
    // The next two placements are logged and fail, and the third succeeds, which makes three
    // entries.
    sources.roadlessChecks = 1; // the first point's grid
    sources.failingMatches = 2; // the next two points placed find no road
    EXPECT_EQ(DemoRoute_FindStopNear(sources, &start, &end, miles), 1);
    const std::vector<Point> six = {{x - d, y - d}, {x + d, y + d}, {x - d, y}, {x + d, y}, {x, y + d}, {x, y - d}};
    ASSERT_EQ(sources.matches.size(), 3u);
    EXPECT_EQ(sources.matches[0], six[1]) << "the first point's grid was roadless";
    // The rest in the order of the six (the sketch's empty cells are skipped too).
    size_t at = 1;
    // The index only moves forward through the six points. A point logged out of order is not
    // found ahead of it, so the index runs to the end and the expectation fails.
    for (const Point& p : sources.matches) {
        while (at < six.size() && !(six[at] == p))
            ++at;
        EXPECT_LT(at, six.size()) << "out of order";
    }
    EXPECT_EQ(end.Longitude, sources.matches[2].x);
    EXPECT_EQ(end.Latitude, sources.matches[2].y);
    EXPECT_EQ(end.Link[0], 3) << "the third placement";
    EXPECT_EQ(WideToUtf8Text(end.City), "Vaduz");
    EXPECT_EQ(WideToUtf8Text(end.State), "LI");
    EXPECT_EQ(StopRecord_Compare(&start, &kept), 0) << "the start stays";

    // The grid checks of the first call still count, so the number has to exceed those and the new
    // ones together.
    sources.roadlessChecks = 100;
    sources.matches.clear();
    end.Grid[0] = 42;
    EXPECT_EQ(DemoRoute_FindStopNear(sources, &start, &end, miles), 0);
    EXPECT_TRUE(sources.matches.empty());
    sources.indexes = nullptr;
    EXPECT_EQ(DemoRoute_FindStopNear(sources, &start, &end, miles), 0) << "no grid indexes";
}

// The search places its start at the centre of the first level-0 grid with roads and its destination 7
// miles away.
TEST_F(DemoRouteTest, TheSearchStartsAtAGridCentre) {
    MapAround();
    if (HasFatalFailure()) return;
    const GridIndex* level0 = m_installed.Indexes().ForLevel(0);
    ASSERT_NE(level0, nullptr);
    CDynArray<uint32_t> leaves;
    ASSERT_GT(level0->CollectGridIds(leaves, 0), 0u);
    // The expectations hold for a negative, a zero and a positive offset alike; they do not say
    // which grid an offset selects.
    for (int32_t offset : {-1, 0, 12}) {
        sources.matches.clear();
        ASSERT_EQ(DemoRoute_Search(sources, &start, &end, offset), 1) << offset;
        ASSERT_GE(sources.matches.size(), 2u);
        // The start is the centre of a level-0 grid with roads.
        const Point first = sources.matches[0];
        // The grid is worked back from the point that was tried, so the test need not know which
        // one the search chose.
        const uint32_t grid = level0->GridIdAtPoint(first.x, first.y);
        GridRect cell{};
        ASSERT_TRUE(level0->GetGridRect(grid, &cell));
        EXPECT_EQ(first, (Point{int32_t((int64_t(cell.minX) + cell.maxX) / 2), int32_t((int64_t(cell.minY) + cell.maxY) / 2)}))
            << offset;
        // A second source with no roadless checks set asks the map itself and leaves the log and
        // counters of the one under test untouched.
        RecordingSources plain;
        plain.opened_map = &m_installed;
        EXPECT_TRUE(plain.HasRoads(grid));
        EXPECT_EQ(start.Longitude, first.x);
        EXPECT_EQ(WideToUtf8Text(start.City), "Vaduz");
        // The destination 7 (or 4) miles from it.
        const Point second = sources.matches[1];
        // In coordinate units 7 miles are 101381 and 4 miles 57932. Each axis is compared by its
        // absolute difference, so the direction does not matter.
        const int32_t far = int32_t(7.0 * 14482.937354437941 + 0.5), near = int32_t(4.0 * 14482.937354437941 + 0.5);
        const int32_t dx = std::abs(second.x - first.x), dy = std::abs(second.y - first.y);
        EXPECT_TRUE((dx == 0 || dx == far || dx == near) && (dy == 0 || dy == far || dy == near)) << dx << " " << dy;
    }
    sources.roadlessChecks = 1000;
    EXPECT_EQ(DemoRoute_Search(sources, &start, &end, -1), 0) << "no grid with roads";
    sources.indexes = nullptr;
    EXPECT_EQ(DemoRoute_Search(sources, &start, &end, 0), 0);
}

// Local roads only reach no level above the finest: the search begins where the grids are.
TEST_F(DemoRouteTest, AMapOfLocalRoadsIsSearchedFromItsFinestLevel) {
    MapAround("8");
    if (HasFatalFailure()) return;
    CDynArray<uint32_t> top;
    // Without this precondition the search could succeed at the top level, and the result below
    // would say nothing about reaching the finer ones.
    ASSERT_EQ(m_installed.Indexes().ForLevel(0xC0000000u)->CollectGridIds(top, 0x10000000), 0u) << "nothing at the top";
    EXPECT_EQ(DemoRoute_Search(sources, &start, &end, -1), 1);
    EXPECT_EQ(WideToUtf8Text(start.City), "Vaduz");
}

TEST_F(DemoRouteTest, TheReturnTripIsTheStoredPointOnItsRoad) {
    start.Grid[0] = 77;
    // The result tells three cases apart: -1 when no point is stored, 0 when the stored one cannot
    // be used, 1 when the stop was placed.
    EXPECT_EQ(ReturnTrip_MakeStop(sources, &start), -1);
    EXPECT_EQ(start.Grid[0], 77) << "untouched without a point";
    EXPECT_TRUE(sources.snaps.empty());
    int32_t lat = 1, lon = 1;
    EXPECT_EQ(ReturnTrip_GetPoint(&lat, &lon), 0);
    Config_SetUserInt("Return Trip", "Lat", -33500000);
    // A stored longitude of 0 must count as a value, not as a missing setting.
    Config_SetUserInt("Return Trip", "Lon", 0);
    EXPECT_EQ(ReturnTrip_GetPoint(&lat, &lon), 1);
    EXPECT_EQ(lat, -33500000);
    EXPECT_EQ(ReturnTrip_MakeStop(sources, &start), 1);
    // Points list the longitude first, so the stored latitude is the second number.
    EXPECT_EQ(sources.snaps, (std::vector<Point>{{0, -33500000}}));
    EXPECT_EQ(start.Grid[0], 5);
    Config_SetUserInt("Return Trip", "Lat", 999999999);
    EXPECT_EQ(ReturnTrip_MakeStop(sources, &start), 0) << "beyond the pole";
    // Still the one snap from before: the bad latitude was turned down without asking for a road.
    EXPECT_EQ(sources.snaps.size(), 1u);
}
