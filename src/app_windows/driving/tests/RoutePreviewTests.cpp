// (Before the guidance suites, which leave their modules up.) The turn list over a scripted route (rows,
// distances, the failing maneuver), selecting rows on the map, the approach heading, the route preview entry
// and the trip summary line.
#include <gtest/gtest.h>

#include <cmath>

#include "InfoFixture.h"
#include "app/AppTripOps.h"
#include "app/WizMgr.h"
#include "app_windows/driving/RoutePreview.h"
#include "app_windows/driving/TripSummary.h"
#include "app_windows/driving/TurnListModel.h"

using drivingtest::FakeInfoEngines;
using drivingtest::InfoTest;

namespace {

using Maneuver = FakeInfoEngines::ScriptedManeuver;

// Scripts a trip of two stops and four maneuvers, which makes five rows: the start, maneuvers 1 to
// 3 and the end. The latitudes 100 and 200 let the log show which stop was zoomed to.
class TurnListTest : public InfoTest {
protected:
    TurnListTest() {
        StopRecord a, b;
        ResetStopRecord(&a);
        ResetStopRecord(&b);
        a.Latitude = 100;
        b.Latitude = 200;
        info.stops = {a, b};
        info.stopNames = {u"Casino", u"Avenue Albert II"};
        // Maneuver 0 is the departure; its distance belongs to the first maneuver's row.
        info.maneuvers = {
            {u"Place du Casino", 3, 0.3, true, 10, 20, {}},
            {u"Boulevard Princesse Charlotte", 0x25, 150.4, true, 7428000, 43740000, {}},
            {u"", 4, 99.95, true, 30, 40, {}},
            {u"Avenue Albert II", 6, 2.5, true, 50, 60, {}},
        };
    }
    // Uses EXPECT_NE because the ASSERT macros of gtest return without a value and cannot stand in
    // a function that returns one.
    TurnListModel* Model() {
        TurnListModel* model = TurnListModel::Get();
        EXPECT_NE(model, nullptr);
        return model;
    }
    // A stop or maneuver of -1 means that the row has none. The end row has both: its stop and a
    // maneuver index one past the last maneuver, 4 here.
    struct Expected {
        const char* name;
        int32_t arrow, stop, maneuver;
        const char* distance;
    };
    void ExpectRows(const TurnListModel* model, const std::vector<Expected>& rows) {
        // Ends this helper when the counts differ, so that the loop does not ask for rows the
        // model lacks.
        ASSERT_EQ(model->RowCount(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const TurnRow* row = model->Row(int32_t(i));
            EXPECT_EQ(Narrow(row->name), rows[i].name) << i;
            EXPECT_EQ(row->arrow, rows[i].arrow) << i;
            EXPECT_EQ(row->stopIndex, rows[i].stop) << i;
            EXPECT_EQ(row->maneuverIndex, rows[i].maneuver) << i;
            EXPECT_EQ(Narrow(row->distance), rows[i].distance) << i;
        }
    }
};

TEST_F(TurnListTest, RowsRunFromTheStartOverTheManeuversToTheEnd) {
    TurnListModel* model = Model();
    model->Build();
    // Each row shows the distance of the maneuver before it: maneuver 1 shows the 0.3 of the
    // departure, and the end row shows the 2.5 of maneuver 3. The code 0x25 becomes arrow 5, while
    // 4 and 6 stay as they are, and the empty name becomes "Unnamed road".
    ExpectRows(model, {{"Casino", 8, 0, -1, "0.0"},
                       {"Boulevard Princesse Charlotte", 5, -1, 1, "0.3"},
                       {"Unnamed road", 4, -1, 2, "150"},
                       {"Avenue Albert II", 6, -1, 3, "100.0"},
                       {"Avenue Albert II", 9, 1, 4, "2.5"}});
    EXPECT_EQ(model->Row(1)->x, 7428000);
    // The start row carries no place of its own. ShowRow() goes by its stop instead.
    EXPECT_EQ(model->Row(0)->x, 0);
    EXPECT_EQ(model->MapId(), 3);
    EXPECT_EQ(info.log, std::vector<std::string>{"turn list map 3"});
    EXPECT_EQ(Narrow(model->Row(0)->unit), "mi");
    // Kilometres only with the current view's trip.
    Config_SetUserInt("User Settings", "DistUnits", 1);
    // The setting already asks for kilometres here, but without the view's trip the unit stays
    // miles. Both conditions are needed.
    info.viewTrip = false;
    model->Build();
    EXPECT_EQ(Narrow(model->Row(0)->unit), "mi");
    info.viewTrip = true;
    model->Build();
    EXPECT_EQ(Narrow(model->Row(4)->unit), "km");
    // Put back because the setting is not a member of the fixture and would otherwise carry over
    // into later tests.
    Config_SetUserInt("User Settings", "DistUnits", 0);
}

TEST_F(TurnListTest, AManeuverThatCannotBeReadPassesItsDistanceOn) {
    // The row of maneuver 2 drops out but its length must not: 150.4 + 99.95 = 250.35 appears as
    // "250" on the next row. The rows after it keep their maneuver indexes 3 and 4, so an index is
    // not a row number.
    info.maneuvers[2].readable = false;
    info.stopNames = {u"Casino"};
    TurnListModel* model = Model();
    model->Build();
    // 150.4 + 99.95; the end stop cannot be read: its name is the unnamed road's.
    ExpectRows(model, {{"Casino", 8, 0, -1, "0.0"},
                       {"Boulevard Princesse Charlotte", 5, -1, 1, "0.3"},
                       {"Avenue Albert II", 6, -1, 3, "250"},
                       {"Unnamed road", 9, 1, 4, "2.5"}});
}

TEST_F(TurnListTest, AnUnroutedTripIsRoutedFirstAndNoTripGivesNoRows) {
    info.routed = false;
    info.legs = 2;
    TurnListModel* model = Model();
    model->Build();
    // The map is set up before the route is calculated, and the rows are built afterwards in the
    // same call.
    EXPECT_EQ(info.log, (std::vector<std::string>{"turn list map 3", "route InitializeTurnMaps 42"}));
    EXPECT_EQ(model->RowCount(), 5u);
    engines.tripId = -1;
    // Building again without a trip must also remove the five rows of the previous build, after
    // which even row 0 cannot be shown.
    model->Build();
    EXPECT_EQ(model->RowCount(), 0u);
    EXPECT_FALSE(model->ShowRow(0));
}

// The choice between one decimal and none is made before rounding. 99.95 is below 100, so it keeps
// its decimal and reads "100.0", while 100 itself reads "100". From there on the value is rounded
// to the nearest whole number, so 150.5 gives "151".
TEST(TurnDistanceTest, WholeUnitsFromOneHundredOnTheValueAsItIs) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0.0"},   {0.04, "0.0"},  {99.94, "99.9"}, {99.95, "100.0"},
                 {100, "100"}, {150.4, "150"}, {150.5, "151"},  {1234.6, "1235"}};
    for (const auto& c : cases)
        EXPECT_EQ(std::string(FormatTurnDistance(c.value).GetNarrowText()), c.text) << c.value;
}

TEST_F(TurnListTest, SelectingARowShowsItsStopOrThePreviousManeuversTurn) {
    // The shape runs from the turn backwards. Its second point lies south of the first, so the
    // vehicle comes from the south and drives north.
    info.maneuvers[0].shapeBack = {{7428000, 43740000}, {7428000, 43739000}};
    TurnListModel* model = Model();
    model->Build();
    // The start row zooms to the first stop.
    info.log.clear();
    EXPECT_TRUE(model->ShowRow(0));
    EXPECT_EQ(info.log, (std::vector<std::string>{"clear arrows 3", "zoom 3 to 100"}));
    // The row of maneuver 1 centres its place in the 0.2-mile box and shows maneuver 0.
    info.log.clear();
    // The box reaches 2897 units from the place on every side: 7428000 - 2897 = 7425103 and
    // 7428000 + 2897 = 7430897, and likewise for the other coordinate. The arrow is that of the
    // maneuver before the row's own.
    EXPECT_TRUE(model->ShowRow(1));
    EXPECT_EQ(info.log,
              (std::vector<std::string>{"clear arrows 3", "centre 3 7425103 43737103 7430897 43742897",
                                        "arrow 3 trip 7 maneuver 0"}));
    ASSERT_EQ(info.headings.size(), 1u);
    // Approached from the south: north up.
    EXPECT_NEAR(info.headings[0], 0.0, 1e-9);
    EXPECT_EQ(model->LastShown(), 1);
    // The end row's stop.
    info.log.clear();
    EXPECT_TRUE(model->ShowRow(4));
    EXPECT_EQ(info.log, (std::vector<std::string>{"clear arrows 3", "zoom 3 to 200"}));
    // Past the end, a stop that cannot be read, arrows still held: nothing but the cleared arrows.
    for (const int32_t index : {5, 99, -1}) {
        info.log.clear();
        EXPECT_FALSE(model->ShowRow(index)) << index;
        EXPECT_EQ(info.log, std::vector<std::string>{"clear arrows 3"}) << index;
    }
    // The model is not built again, so row 4 still exists. ShowRow() reads the stop afresh and
    // fails because the stop is gone.
    info.stops.pop_back();
    EXPECT_FALSE(model->ShowRow(4));
    // Arrows that remain after the clearing make ShowRow() give up before it centres the map.
    info.arrows = 1;
    info.log.clear();
    EXPECT_FALSE(model->ShowRow(1));
    EXPECT_EQ(info.log, std::vector<std::string>{"clear arrows 3"});
}

// Headings count clockwise from north, with y to the north and x to the east, and stay positive:
// driving west gives 270, not -90. The points lie at the equator, where steps in x and y are
// equally long, so the diagonal comes out at 45.
TEST(ApproachHeadingTest, TheDirectionOfTheApproachIsUp) {
    const struct {
        GeoPoint from, to;
        double heading;
    } cases[] = {{{0, 0}, {0, 1000}, 0},
                 {{0, 0}, {1000, 0}, 90},
                 {{0, 1000}, {0, 0}, 180},
                 {{1000, 0}, {0, 0}, 270},
                 {{0, 0}, {1000, 1000}, 45}};
    for (const auto& c : cases)
        EXPECT_NEAR(ApproachHeading(c.from, c.to), c.heading, 0.05) << c.heading;
}

TEST(ApproachHeadingTest, TheApproachPointLiesSeventyFiveMetresBack) {
    // About 111 m of latitude a piece, given from the turn backwards.
    const GeoPoint north[] = {{7428000, 43740000}, {7428000, 43739000}, {7428000, 43738000}};
    const double piece = GeoDistance(7428000, 43740000, 7428000, 43739000, kGeoUnitKilometres);
    // PointBeforeTurn() walks the shape back from the turn and interpolates in the piece where the
    // distance runs out. Here 0.075 km ends about two thirds along the first piece, so y falls by
    // that share of 1000 units.
    const GeoPoint p = PointBeforeTurn(north, 3, 0.075);
    EXPECT_EQ(p.x, 7428000);
    EXPECT_EQ(p.y, int32_t(std::lround(43740000 - 1000 * 0.075 / piece)));
    // The second piece: 0.075 km lies beyond the first short piece.
    const GeoPoint bent[] = {{0, 0}, {0, -100}, {-2000, -100}};
    // The first piece is only about 0.011 km long, so about 0.064 km is left to go along the
    // second. That piece runs at y = -100, so just x is interpolated.
    const double first = GeoDistance(0, 0, 0, -100, kGeoUnitKilometres);
    const double second = GeoDistance(0, -100, -2000, -100, kGeoUnitKilometres);
    const GeoPoint q = PointBeforeTurn(bent, 3, 0.075);
    EXPECT_EQ(q.y, -100);
    // Half away from zero on the negative side.
    EXPECT_EQ(q.x, -int32_t(std::floor(2000 * (0.075 - first) / second + 0.5)));
    // A shape shorter than the distance gives its last point; one point gives itself.
    const GeoPoint shortShape[] = {{0, 0}, {0, -10}};
    EXPECT_EQ(PointBeforeTurn(shortShape, 2, 0.075).y, -10);
    // The count decides, not the array: with a count of 1 the second point is not looked at, and
    // the turn itself comes back.
    EXPECT_EQ(PointBeforeTurn(shortShape, 1, 0.075).y, 0);
}

// The guidance entry is a plain function without an argument, so the counter has to live outside
// the fixture. The constructor and each case set it back to 0.
int g_guidanceStarts = 0;
void CountGuidanceStart() {
    ++g_guidanceStarts;
}

// Replaces the start of guidance with a counter and gives the shared wizard a stop at latitude 9.
// The numbers in the trips and lists of these tests are latitudes, so 9 marks the wizard's stop
// wherever it lands.
class PreviewTest : public InfoTest {
protected:
    PreviewTest() {
        g_guidanceStarts = 0;
        SetStartGuidanceEntry(&CountGuidanceStart);
        wizard = WizMgr::Instance();
        ResetStopRecord(&wizard->Stop);
        wizard->Stop.Latitude = 9;
    }
    // Removes the counter and deletes the wizard, so that a mode or purpose set by one test does
    // not reach the next.
    ~PreviewTest() override {
        SetStartGuidanceEntry(nullptr);
        WizMgr::DeleteInstance();
    }
    // Looks for a whole line anywhere in the log, so it says nothing about the order or number of
    // the entries.
    bool Logged(const std::string& line) {
        return std::find(info.log.begin(), info.log.end(), line) != info.log.end();
    }
    WizMgr* wizard = nullptr;
};

TEST_F(PreviewTest, TheStopGoesIntoTheTripAsTheCallerAndTheOpenScreensSay) {
    // The 1 in the results is the place of the vehicle, which becomes the start of a new trip.
    // Adding to {5, 6} therefore gives {1, 9}, while inserting puts 9 after the first stop: {5, 9,
    // 6}. An open trip screen takes precedence over insert: the stop goes to the end and neither
    // preview nor guidance starts. Without a place of the vehicle the trip is the new stop alone.
    const struct {
        const char* what;
        bool insert;
        bool tripScreen;
        uint8_t preview;
        bool location;
        std::vector<int32_t> before, after;
        bool previewStarts;
        int guidanceStarts;
    } cases[] = {
        {"add to a trip", false, false, 1, true, {5, 6}, {1, 9}, true, 0},
        {"insert into a one-stop trip", true, false, 1, true, {5}, {1, 9}, true, 0},
        {"insert as the next stop", true, false, 1, true, {5, 6}, {5, 9, 6}, true, 0},
        {"trip screen open", true, true, 1, true, {5, 6}, {5, 6, 9}, false, 0},
        {"no preview: guidance", false, false, 0, true, {}, {1, 9}, false, 1},
        {"no place of the vehicle", false, false, 1, false, {5}, {9}, true, 0},
    };
    for (const auto& c : cases) {
        info.viewStops = c.before;
        info.openDialogs = c.tripScreen ? std::vector<std::string>{"tripdlg"} : std::vector<std::string>{};
        info.hasLocation = c.location;
        info.log.clear();
        engines.TakeEvents();
        g_guidanceStarts = 0;
        // The wizard's fields are set anew for each case, so no case depends on what an earlier
        // call left in them.
        wizard->Purpose = 0;
        wizard->PreviewOnAdd = c.preview;
        wizard->Stop.Latitude = 9;
        GoToWizardStop(false, c.insert);
        EXPECT_EQ(info.viewStops, c.after) << c.what;
        EXPECT_TRUE(Logged("save")) << c.what;
        EXPECT_EQ(Logged("wizard PreviewRoute"), c.previewStarts) << c.what;
        EXPECT_EQ(g_guidanceStarts, c.guidanceStarts) << c.what;
        EXPECT_EQ(Count(engines.TakeEvents(), "40 11,0"), 1) << c.what;
        EXPECT_TRUE(Logged("traffic alerts reset")) << c.what;
        EXPECT_TRUE(Logged("route drawer")) << c.what;
    }
}

TEST_F(PreviewTest, TheStopIsFiledInTheListOfItsWizard) {
    // A new stop in front of the recents lies at index 0: nothing tells it from a refused one, so no
    // Code is set; one already there keeps its Code.
    info.lists[0] = {9};
    // The stop at latitude 9 is already among the recents, so the call must neither add a second
    // one nor touch its code 3.
    info.codes[0] = {3};
    GoToWizardStop(false, false);
    EXPECT_EQ(info.lists[0], std::vector<int32_t>{9});
    EXPECT_EQ(info.codes[0], std::vector<uint8_t>{3});
    // Over the air: the stop goes into list 2, not the recents.
    wizard->OtaMode = 1;
    wizard->Stop.Latitude = 10;
    GoToWizardStop(false, false);
    EXPECT_EQ(info.lists[2], std::vector<int32_t>{10});
    EXPECT_EQ(info.lists[0], std::vector<int32_t>{9});
}

TEST_F(PreviewTest, PickingAFavouriteOrAddingAPlaceLeavesTheTrip) {
    info.viewStops = {5, 6};
    info.lists[1] = {4};
    info.codes[1] = {0};
    // With purpose 2 the stop goes to the end of list 1 with code 1, and the entry already there
    // keeps its code 0.
    wizard->Purpose = 2;
    GoToWizardStop(false, false);
    EXPECT_EQ(info.lists[1], (std::vector<int32_t>{4, 9}));
    EXPECT_EQ(info.codes[1], (std::vector<uint8_t>{0, 1}));
    // Home and Work keep out of the favourites.
    wizard->Stop.Latitude = 11;
    // The first argument alone makes the difference: latitude 11 is not in the list yet and still
    // is not added.
    GoToWizardStop(true, false);
    EXPECT_EQ(info.lists[1], (std::vector<int32_t>{4, 9}));
    wizard->Purpose = 1;
    info.log.clear();
    engines.TakeEvents();
    GoToWizardStop(false, false);
    // The whole log is compared, so this also shows that the trip was neither saved nor previewed.
    EXPECT_EQ(info.log, (std::vector<std::string>{"wizard AddPOI", "route drawer"}));
    EXPECT_EQ(info.viewStops, (std::vector<int32_t>{5, 6}));
    EXPECT_TRUE(engines.TakeEvents().empty());
}

TEST_F(PreviewTest, ANewRouteArmsTheWarningsAndReloadsTheRouteScreen) {
    NavScreenController* controller = NavScreenController::Get();
    ASSERT_NE(controller, nullptr);
    // Both values start opposite to what is expected, so the checks below cannot pass on what was
    // there before.
    controller->SetPendingWarnings(0);
    controller->SetRouteCalculationFailed(true);
    info.openDialogs = {"route_calc", "route_preview_turnmaps"};
    GoToWizardStop(false, false);
    // The failed calculation is turned into a pending warning and its flag is cleared, so the same
    // failure is not reported again for the next route.
    EXPECT_EQ(controller->PendingWarnings(), PendingWarning::kRestrictedRoad | PendingWarning::kRouteFailed);
    EXPECT_FALSE(controller->RouteCalculationFailed());
    EXPECT_TRUE(Logged("close route_preview_turnmaps"));
    EXPECT_TRUE(Logged("run OnLoadRouteCalcDlg on route_calc"));
    info.log.clear();
    // Without the calculation screen open, the preview stays up. It is the two together that make
    // the call close the preview and load the calculation screen again.
    info.openDialogs = {"route_preview_turnmaps"};
    GoToWizardStop(false, false);
    EXPECT_FALSE(Logged("close route_preview_turnmaps"));
}

TEST_F(PreviewTest, TheDepartureStatusNamesTheDestinationAndTheArrival) {
    info.stopNames = {u"Here", u"Casino"};
    engines.stops = 2;
    Config_SetUserInt("User Settings", "AutoPostFacebookStatus", 1);
    info.timeTexts[0] = "2:41 PM";
    info.timeValues[0] = 0.5;
    PostDepartureStatus();
    // An arrival value of 0 leaves out the arrival part even though the time text is still set.
    // The name comes from the second stop, as the first is the start.
    info.timeValues[0] = 0;
    PostDepartureStatus();
    EXPECT_EQ(info.posted, (std::vector<std::string>{"<driving to/17>Casino<with an ETA of/20>2:41 PM.",
                                                     "<driving to/17>Casino."}));
    // No destination, or the setting off: nothing.
    info.posted.clear();
    engines.stops = 1;
    PostDepartureStatus();
    // The destination is back, so the setting alone must now hold the status back.
    engines.stops = 2;
    Config_SetUserInt("User Settings", "AutoPostFacebookStatus", 0);
    PostDepartureStatus();
    EXPECT_TRUE(info.posted.empty());
}

// These tests change the units and may create the wizard, so the destructor resets the one and
// deletes the other.
class TripSummaryTest : public InfoTest {
protected:
    ~TripSummaryTest() override {
        WizMgr::DeleteInstance();
        Config_SetUserInt("User Settings", "DistUnits", 0);
    }
    std::string Summary() {
        CWideString text;
        return FormatTripSummary(text).GetNarrowText();
    }
};

TEST_F(TripSummaryTest, TheLineGivesTheLengthAndTheDrivingTime) {
    // Lengths are in thousandths of a mile and times in thousandths of an hour: 10000 is 10.0 mi
    // or 16.1 km, and 1083 is one hour and 0.083 * 60 = 4.98, rounded to 5 minutes. Kilometres
    // again need the view's trip, vehicle 9 leaves out the time, and negative totals count as
    // zero.
    const struct {
        int32_t distance, time, units, vehicle;
        bool viewTrip;
        const char* line;
    } cases[] = {
        {10000, 1083, 0, 0, true, "Trip  10.0 mi, 1:05 hr"},
        {10000, 1250, 0, 0, true, "Trip  10.0 mi, 1:15 hr"},
        {10000, 1083, 1, 0, true, "Trip  16.1 km, 1:05 hr"},
        {10000, 1083, 1, 0, false, "Trip  10.0 mi, 1:05 hr"},
        {10000, 1083, 0, 9, true, "Trip  10.0 mi"},
        {-1, -1, 0, 0, true, "Trip  0.0 mi, 0 min"},
    };
    for (const auto& c : cases) {
        info.legDistance = c.distance;
        info.legTime = c.time;
        info.viewTrip = c.viewTrip;
        engines.vehicle = c.vehicle;
        Config_SetUserInt("User Settings", "DistUnits", c.units);
        EXPECT_EQ(Summary(), c.line) << c.distance << " " << c.units << " " << c.vehicle;
    }
    // The label alone is long enough to fill the line, so the result must have exactly
    // kTripSummaryChars characters.
    info.tripLabel = "Itinéraire du voyage tout entier, très long";
    const CWideString cut = [] {
        CWideString text;
        return FormatTripSummary(text);
    }();
    EXPECT_EQ(cut.GetLength(), uint32_t(kTripSummaryChars));
}

TEST_F(TripSummaryTest, OverTheAirTheDirectionsGiveTheTotals) {
    WizMgr* wizard = WizMgr::Instance();
    ASSERT_NE(wizard, nullptr);
    wizard->OtaMode = 1;
    // The leg's totals are set to show that they are not used over the air: until the directions
    // have totals, the call returns 0 and writes zeros over the -1 values.
    info.legDistance = 10000;
    info.legTime = 1083;
    double distance = -1;
    int32_t hours = -1, minutes = -1;
    EXPECT_EQ(GetTripDistanceAndTime(&distance, &hours, &minutes), 0);
    EXPECT_EQ(distance, 0.0);
    EXPECT_EQ(hours, 0);
    // Now the directions answer: 3.5 miles are converted to about 5.63 km, and 500 thousandths of
    // an hour are 30 minutes.
    info.directionsTotals = true;
    info.directionsMiles = 3.5;
    info.directionsTime = 500;
    Config_SetUserInt("User Settings", "DistUnits", 1);
    EXPECT_EQ(GetTripDistanceAndTime(&distance, &hours, &minutes), 1);
    EXPECT_NEAR(distance, 3.5 * 1.609344, 1e-9);
    EXPECT_EQ(hours, 0);
    EXPECT_EQ(minutes, 30);
}

TEST(SplitHoursMinutesTest, MinutesRoundAndSixtyCarries) {
    // The minutes are rounded before the carry: 1999 is one hour and 59.94 minutes, which rounds
    // to 60 and becomes 2:00. Hours do not wrap at a day, so 25500 gives 25:30, and a negative
    // time gives 0:00.
    const struct {
        int32_t thousandths, hours, minutes;
    } cases[] = {{1083, 1, 5}, {1250, 1, 15}, {1999, 2, 0}, {0, 0, 0}, {-1, 0, 0}, {25500, 25, 30}};
    for (const auto& c : cases) {
        // Starts at -1, which no case expects, so an output that is not written fails the check.
        int32_t h = -1, m = -1;
        SplitHoursMinutes(c.thousandths, &h, &m);
        EXPECT_EQ(h, c.hours) << c.thousandths;
        EXPECT_EQ(m, c.minutes) << c.thousandths;
    }
}

} // namespace
