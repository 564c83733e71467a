// The trip operations on trips over the imported Monaco extract (OpenStreetMap data (c) OpenStreetMap
// contributors, Open Database License 1.0; see trip/tests/MonacoFixture.h). Guidance is replaced by the
// services seam: the test's trip counts, the start location and the vehicle's place are the test's.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <vector>

#include "app/AppHub.h"
#include "app/AppTraffic.h"
#include "app/AppTripOps.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GpsSimulator.h"
#include "guidance/GuidanceModule.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "platform/fs/DeviceFiles.h"
#include "stopmgr/StopListModule.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/TripEvents.h"
#include "trip/directions/TripDirections.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/RouteTrackWriter.h"
#include "trip/tests/MonacoFixture.h"

namespace {

// The trip that TestTrip returns as the one that counts. It usually points at the fixture's
// member, so TearDown clears it before that member goes.
CTrip* g_trip = nullptr;
bool g_atStart = false;
bool g_haveHere = false;
StopRecord g_here;
int g_refreshes = 0;
std::vector<int32_t> g_drawnTrips;

// Ignores the view, so in these tests the view's trip id matters only for what is redrawn.
CTrip* TestTrip(HubCurrentView*) { return g_trip; }
bool TestAtStart(const StopRecord&) { return g_atStart; }
// Without a current place the caller's record is left untouched.
int TestHere(StopRecord* out) {
    if (!g_haveHere) return 0;
    *out = g_here;
    return 1;
}
void TestDrawer(int32_t tripId) { g_drawnTrips.push_back(tripId); }
constexpr TripOpsServices kTestServices{&TestTrip, &TestAtStart, &TestHere, &TestDrawer};

// The event also carries other codes, so only those with the refresh code are counted.
int32_t CountRefresh(uint32_t, CEventPayload* payload) {
    if (payload != nullptr && payload->kind == kPayloadCodeValue &&
        static_cast<CodeValueEventPayload*>(payload)->code == kRouteRefreshCode)
        ++g_refreshes;
    return 0;
}

// The host path of a file in a settings folder, the folder made when missing.
std::filesystem::path HostFileIn(const char* folderSetting, const char* name) {
    CWideString dir;
    GetConfigStore()->GetDirectoryString(folderSetting, dir, true);
    std::string host;
    EXPECT_TRUE(platform::fs::ToHostPath(dir.GetNarrowText(), &host)) << dir.GetNarrowText();
    std::filesystem::create_directories(host);
    return std::filesystem::path(host) / name;
}

// Places in Monaco: the stadium, the port, the casino, Larvotto.
constexpr double kPlaces[][2] = {{43.7276, 7.4155}, {43.7350, 7.4210}, {43.7394, 7.4275}, {43.7445, 7.4335}};

class TripOpsMonacoTest : public routetest::MonacoTest {
protected:
    void SetUp() override {
        routetest::MonacoTest::SetUp();
        // An ASSERT or a skip in the base SetUp leaves only that function, so it has to be asked
        // for here before the extract is used.
        if (IsSkipped() || HasFatalFailure()) return;
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Snap(kPlaces[i][0], kPlaces[i][1], &places[i]));
        g_trip = &trip;
        g_atStart = false;
        g_haveHere = false;
        g_refreshes = 0;
        g_drawnTrips.clear();
        AppTrip_SetServices(&kTestServices);
        SubscribeEventCallback(&CountRefresh, kEventRoutePhase);
        // The same number as the fixture's trip, which TestDrawer records when a redraw is asked
        // for.
        view.tripId = 7;
        // Settings outlast a test, so a return point left by an earlier one is wiped; 0, 0 counts
        // as none.
        Config_SetUserInt("Return Trip", "Lat", 0);
        Config_SetUserInt("Return Trip", "Lon", 0);
    }
    void TearDown() override {
        if (CEventBus* bus = GetEventBus()) bus->RemoveCallback(&CountRefresh);
        AppTrip_SetServices(nullptr);
        g_trip = nullptr;
        routetest::MonacoTest::TearDown();
    }
    // The trip holds the places in this order, each marked by its index in Sequence.
    void Fill(std::initializer_list<int> order) {
        trip.ClearStops();
        for (int i : order) {
            StopRecord stop = places[i];
            // Type carries the mark as 100 plus the index, so place 3 becomes 103 and Order()
            // takes the 100 off again.
            stop.Type = uint16_t(100 + i);
            trip.AppendStop(stop);
        }
        // Whatever filling the trip triggered is forgotten, so a test counts only the refreshes of
        // its own calls.
        g_refreshes = 0;
    }
    // Reads the marks back in trip order; a slot without a readable stop shows as -1.
    std::vector<int> Order() const {
        std::vector<int> out;
        for (int32_t i = 0; i < trip.GetStopCount(); ++i) {
            const TripStop* stop = trip.GetStop(i);
            out.push_back(stop ? int(stop->stop.Type) - 100 : -1);
        }
        return out;
    }

    CTrip trip{7};
    HubCurrentView view;
    StopRecord places[4];
};

// The largest total allowed is 251: 250 + 1 passes, while 250 + 2 and 251 + 1 do not. Adding
// INT32_MAX to 250 would overflow 32 bits, so the answer must not rest on a wrapped sum.
TEST_F(TripOpsMonacoTest, TheStopLimitIsInclusiveAndCountsNothingWithoutATrip) {
    trip.ClearStops();
    for (int i = 0; i < 250; ++i) trip.AppendStop(places[i % 4]);
    EXPECT_EQ(CanAddStops(&view, 1), 1) << "250 + 1";
    EXPECT_EQ(CanAddStops(&view, 2), 0);
    EXPECT_EQ(CanAddStops(&view, INT32_MAX), 0) << "must not wrap round";
    trip.AppendStop(places[0]);
    EXPECT_EQ(CanAddStops(&view, 1), 0) << "251 + 1";
    EXPECT_EQ(CanAddStops(&view, 0), 1);
    // Without a trip the stops present count as 0, so 251 still fits and 252 does not. The other
    // operations answer with their failure value instead of touching a trip.
    g_trip = nullptr;
    EXPECT_EQ(CanAddStops(&view, 251), 1);
    EXPECT_EQ(CanAddStops(&view, 252), 0);
    CWideString text;
    EXPECT_EQ(GetStopDescription(&view, 0, &text), -1);
    EXPECT_EQ(GetStopKind(&view, 0), kStopKindOrigin);
    EXPECT_EQ(DeleteTripStop(&view, 0), 0);
    EXPECT_EQ(ReturnTrip(&view), 0);
}

TEST_F(TripOpsMonacoTest, AnUnreadableStopIsDroppedWithOneRefresh) {
    Fill({0, 1, 2});
    // Writing to slot 4 of a trip of three stops stretches it to five.
    trip.ReplaceStop(4, places[3]); // slot 3 stays empty
    g_refreshes = 0;
    ASSERT_EQ(trip.GetStopCount(), 5);
    // The answer 0 means the stop was not valid; removing the empty slot moves the last stop from
    // index 4 to 3.
    EXPECT_EQ(ValidateStop(&view, 3), 0);
    EXPECT_EQ(trip.GetStopCount(), 4);
    EXPECT_EQ(g_refreshes, 1);
    EXPECT_EQ(g_drawnTrips, std::vector<int32_t>{7}) << "the view's trip is redrawn";
    // After the removal four stops are left, so 4 is now the first index past the end. Such
    // indexes answer 0 but remove nothing, as the unchanged refresh count below shows.
    for (int32_t i : {-1, 4, INT32_MIN, INT32_MAX}) EXPECT_EQ(ValidateStop(&view, i), 0) << i;
    EXPECT_EQ(ValidateStop(&view, 1), 1);
    EXPECT_EQ(g_refreshes, 1) << "no change, no refresh";
    CWideString text;
    EXPECT_EQ(GetStopDescription(&view, 1, &text), 0);
    EXPECT_FALSE(text.IsEmpty());
    EXPECT_EQ(GetStopDescription(&view, 4, &text), -1);
}

TEST_F(TripOpsMonacoTest, MovesKeepTheOriginFirstWhenTheVehicleIsThere) {
    struct Case {
        bool atStart;
        std::vector<int> afterToStart;
        int canUpOne;
        int canDownZero;
    };
    // With the vehicle at the start, place 0 is the origin and stays first, so "to start" means
    // index 1. Otherwise stop 3 goes ahead of it. Moving stop 1 up or stop 0 down would also
    // displace the origin, so those two answers follow the same condition.
    const Case cases[] = {
        {true, {0, 3, 1, 2}, 0, 0},
        {false, {3, 0, 1, 2}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atStart);
        g_atStart = c.atStart;
        Fill({0, 1, 2, 3});
        EXPECT_EQ(CanMoveStopUp(&view, 1), c.canUpOne);
        EXPECT_EQ(CanMoveStopDown(&view, 0), c.canDownZero);
        // The first stop cannot go up nor the last one down, wherever the vehicle is.
        EXPECT_EQ(CanMoveStopUp(&view, 0), 0);
        EXPECT_EQ(CanMoveStopDown(&view, 3), 0);
        EXPECT_EQ(MoveStopToStart(&view, 3), 1);
        EXPECT_EQ(Order(), c.afterToStart);
        EXPECT_EQ(g_refreshes, 1);
    }
    g_atStart = false;
    Fill({0, 1, 2, 3});
    EXPECT_EQ(MoveStopToEnd(&view, 3), 0) << "the last stop stays";
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(g_refreshes, 0);
    // The stops behind the moved one close up: 0, 1, 2, 3 becomes 0, 2, 3, 1.
    EXPECT_EQ(MoveStopToEnd(&view, 1), 1);
    EXPECT_EQ(Order(), (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(g_refreshes, 1);
    for (int32_t i : {-1, 4, INT32_MAX}) {
        EXPECT_EQ(MoveStopToEnd(&view, i), 0) << i;
        EXPECT_EQ(MoveStopToStart(&view, i), 0) << i;
    }
    // A single stop is also the last one, so it cannot move down even with the vehicle elsewhere.
    Fill({0});
    EXPECT_EQ(CanMoveStopDown(&view, 0), 0) << "one stop";
}

TEST_F(TripOpsMonacoTest, IntermediateStopsToggleAndGiveTheirKinds) {
    Fill({0, 1, 2, 3});
    EXPECT_EQ(ToggleStopShown(&view, 2), 1);
    EXPECT_EQ(g_refreshes, 1);
    EXPECT_EQ(trip.GetStop(2)->stop.Show, 0);
    // The ends get their kind from their position; between them Show decides, so the stop just
    // switched off passes through.
    const int32_t kinds[] = {kStopKindOrigin, kStopKindStop, kStopKindPassThrough, kStopKindDestination};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(GetStopKind(&view, i), kinds[i]) << i;
    EXPECT_EQ(IsPassThroughStop(&view, 2), 1);
    EXPECT_EQ(IsPassThroughStop(&view, 1), 0);
    EXPECT_EQ(IsStopShown(&view, 1), 1);
    EXPECT_EQ(ToggleStopShown(&view, 2), 1) << "and back";
    EXPECT_EQ(trip.GetStop(2)->stop.Show, 1);
    // A value of 2 shows that the toggle compares with 1 rather than computing 1 - Show, which
    // would give -1.
    StopRecord odd = trip.GetStop(1)->stop;
    odd.Show = 2;
    trip.ReplaceStop(1, odd);
    EXPECT_EQ(ToggleStopShown(&view, 1), 1);
    EXPECT_EQ(trip.GetStop(1)->stop.Show, 1) << "anything but 1 becomes 1";
    g_refreshes = 0;
    // 0 and 3 are the origin and the destination, which cannot be toggled; -1 and 4 lie outside
    // the trip.
    for (int32_t i : {0, 3, -1, 4}) EXPECT_EQ(ToggleStopShown(&view, i), 0) << i;
    EXPECT_EQ(IsStopShown(&view, 0), 0);
    EXPECT_EQ(IsStopShown(&view, 3), 0);
    EXPECT_EQ(g_refreshes, 0);
}

TEST_F(TripOpsMonacoTest, AddedStopsGoAfterTheOriginOrAtTheEndAndIntoTheRecents) {
    Fill({0, 3});
    // With false the stop goes in behind the origin, making 0, 1, 3. With true, below, place 2
    // goes behind the last stop, to index 3.
    EXPECT_EQ(AddTripStop(&view, places[1], false), 1);
    EXPECT_EQ(trip.GetStop(1)->stop.Latitude, places[1].Latitude);
    EXPECT_EQ(g_refreshes, 1);
    EXPECT_EQ(AddTripStop(&view, places[2], true), 1);
    EXPECT_EQ(trip.GetStop(3)->stop.Latitude, places[2].Latitude);
    EXPECT_EQ(g_refreshes, 2);
    StopRecord first;
    ASSERT_EQ(StopList_GetStop(StopList::kRecents, 0, &first), 1);
    EXPECT_EQ(StopRecord_Compare(&first, &places[2]), 0) << "the newest recent";
    EXPECT_EQ(first.Code, kStopCodeOrdinary);
    EXPECT_EQ(DeleteTripStop(&view, 3), 1);
    EXPECT_EQ(trip.GetStopCount(), 3);
    EXPECT_EQ(g_refreshes, 3);
    // The recents are a list outside the fixture, so what this test put there would otherwise stay
    // for later ones.
    StopList_Clear(StopList::kRecents);
}

TEST_F(TripOpsMonacoTest, TheReturnTripNeedsBothPlaces) {
    const std::filesystem::path gpsTrip = HostFileIn("LRSaveDir", "gpstrip.trp");
    // An old file has to go first, or its presence at the end would not prove that this return
    // trip wrote it.
    std::filesystem::remove(gpsTrip);
    Fill({0, 1, 2});
    g_here = places[3];
    g_haveHere = true;
    EXPECT_EQ(ReturnTrip(&view), 0) << "no return point";
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2}));
    // Coordinates are millionths of a degree, so 90000000 is the pole and this is almost 1000
    // degrees. The longitude is a good one, which leaves the latitude as the only reason to
    // refuse.
    Config_SetUserInt("Return Trip", "Lat", 999999999);
    Config_SetUserInt("Return Trip", "Lon", places[0].Longitude);
    EXPECT_EQ(ReturnTrip(&view), 0) << "a latitude beyond the pole";
    Config_SetUserInt("Return Trip", "Lat", places[0].Latitude);
    g_haveHere = false;
    EXPECT_EQ(ReturnTrip(&view), 0) << "no current place";
    // The refused attempts have left the three stops in place; the trip is replaced only once both
    // places are known.
    EXPECT_EQ(trip.GetStopCount(), 3);

    g_haveHere = true;
    EXPECT_EQ(ReturnTrip(&view), 1);
    ASSERT_EQ(trip.GetStopCount(), 2);
    // The new trip starts at the current place and ends at the return point.
    EXPECT_EQ(StopRecord_Compare(&trip.GetStop(0)->stop, &places[3]), 0);
    // The settings hold nothing but two coordinates for this stop, so only these are compared.
    EXPECT_EQ(trip.GetStop(1)->stop.Latitude, places[0].Latitude);
    EXPECT_EQ(trip.GetStop(1)->stop.Longitude, places[0].Longitude);
    EXPECT_GE(trip.GetStop(1)->stop.Grid[0], 0) << "the return point on its road";
    EXPECT_TRUE(std::filesystem::exists(gpsTrip));
}

// A trip of the trip manager routed over Monaco: its track is written only with the setting on.
TEST_F(TripOpsMonacoTest, TheDemoTrackFollowsTheSetting) {
    TripManager* manager = Trip_GetManager();
    ASSERT_NE(manager, nullptr);
    const int32_t id = manager->CreateTrip();
    ASSERT_GT(id, 0);
    CTrip* routed = manager->GetTrip(id);
    routed->ClearStops();
    routed->AppendStop(places[0]);
    routed->AppendStop(places[3]);
    // The track is made from a laid route, so the trip has to be routed before the file is asked
    // for.
    ASSERT_EQ(routed->RunRoute(nullptr, false, false), 0);
    g_trip = routed;
    // The GPS data store installs the writer when it starts.
    GpsSimulator_InstallTrackWriter();
    const std::filesystem::path track = HostFileIn("LRGPSSaveDir", "demo.gps");
    std::filesystem::remove(track);
    Config_SetUserInt("User Settings", "CreateFullGPSDemoFile", 0);
    // A setting that is off is no failure: the call answers 1 and just writes nothing.
    EXPECT_EQ(CreateFullGPSDemoFile(&view), 1);
    EXPECT_FALSE(std::filesystem::exists(track));
    Config_SetUserInt("User Settings", "CreateFullGPSDemoFile", 1);
    EXPECT_EQ(CreateFullGPSDemoFile(&view), 1);
    ASSERT_TRUE(std::filesystem::exists(track));
    EXPECT_GT(std::filesystem::file_size(track), 0u);
    Config_SetUserInt("User Settings", "CreateFullGPSDemoFile", 0);
    std::filesystem::remove(track);
    // g_trip has to leave the routed trip before that one is deleted below, or it would point at
    // freed memory.
    g_trip = &trip;
    RouteTrackWriter::SetTrackFunction(nullptr);
    manager->DeleteTrip(id);
}

} // namespace

namespace {

int g_calculations = 0;
// Counts only the events with code 0, so other codes of the same event do not add to the number.
int32_t CountCalculation(uint32_t, CEventPayload* payload) {
    if (payload != nullptr && payload->kind == kPayloadCodeValue && static_cast<CodeValueEventPayload*>(payload)->code == 0)
        ++g_calculations;
    return 0;
}

// Always reports traffic on the route, which makes ResetRouteForTraffic calculate again, and never
// any events, so ClearTrafficMarks acts only when forced.
class RouteTrafficAlerts final : public TrafficAlertPort {
public:
    bool HasRouteTraffic() override { return true; }
    void FilterAndUpdate() override { ++filtered; }
    void RestorePreDetourStates() override {}
    void MarkEventsSeen() override {}
    bool HasEvents() override { return false; }
    void ClearNewAlertFlag() override {}
    bool RouteFlag() override { return true; }
    int32_t SearchRadius() override { return 0; }
    int filtered = 0;
};

// With guidance running: the trip that counts follows the guidance mode, and traffic on the route
// makes a planned route be laid again from nothing.
class GuidanceTripMonacoTest : public routetest::MonacoTest {
protected:
    void SetUp() override {
        routetest::MonacoTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GuidanceModule::Instance().AddRef();
        // Set straight after AddRef, so that TearDown gives the reference back even when a later
        // ASSERT fails, and never one that was not taken.
        referenced = true;
        gps = Guidance_GetGpsManager();
        ASSERT_NE(gps, nullptr);
        ASSERT_NE(gps->GetTrip(), nullptr);
    }
    void TearDown() override {
        // The alerts belong to the test body and are gone by now, so the port is cleared before
        // guidance shuts down. The mode is put back while the module is still referenced.
        AppTraffic_SetAlertPort(nullptr);
        if (gps != nullptr) gps->SetGuidanceMode(GpsManager::kModeFollow);
        if (referenced) GuidanceModule::Instance().Release();
        routetest::MonacoTest::TearDown();
    }
    // The trip routed from the Stade Louis II to the Larvotto beach.
    void RouteAcrossMonaco(CTrip* trip) {
        StopRecord from, to;
        // A failed ASSERT ends only this helper, which is why the tests call it inside
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(Snap(43.7276, 7.4155, &from));
        ASSERT_TRUE(Snap(43.7445, 7.4335, &to));
        trip->ClearStops();
        trip->AppendStop(from);
        trip->AppendStop(to);
        ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
    }
    bool referenced = false;
    GpsManager* gps = nullptr;
};

// The hub's view made while guidance was not up yet learns the guidance trip once guidance runs,
// instead of counting no trip for the rest of the run.
TEST_F(GuidanceTripMonacoTest, AViewMadeBeforeGuidanceStartedLearnsItsTrip) {
    AppHub* hub = GetAppHub();
    ASSERT_NE(hub, nullptr);
    HubCurrentView* view = hub->GetCurrentView();
    ASSERT_NE(view, nullptr);
    // Puts the view in the state of one made without guidance; the next GetCurrentView fills in
    // the guidance trip.
    view->tripId = -1;
    EXPECT_EQ(hub->GetCurrentView()->tripId, gps->TripId());
    // A trip the screens chose stays theirs.
    view->tripId = gps->TripId() + 1;
    // The number only has to differ from both -1 and the guidance trip: an id already set is not
    // overwritten.
    EXPECT_EQ(hub->GetCurrentView()->tripId, gps->TripId() + 1);
    // Drops the hub with its altered view, so later tests do not meet the made-up trip id.
    DeleteAppHub();
}

TEST_F(GuidanceTripMonacoTest, PlanModeCountsTheViewsTripAndTrafficLaysItsRouteAgain) {
    TripManager* manager = Trip_GetManager();
    const int32_t viewTrip = manager->CreateTrip();
    ASSERT_GT(viewTrip, 0);
    HubCurrentView view;
    view.tripId = viewTrip;

    // Following counts the guidance trip even though the view names another; planning counts the
    // view's own.
    gps->SetGuidanceMode(GpsManager::kModeFollow);
    EXPECT_EQ(AppTrip_CountingTrip(&view), gps->GetTrip());
    gps->SetGuidanceMode(GpsManager::kModePlan);
    EXPECT_EQ(AppTrip_CountingTrip(&view), manager->GetTrip(viewTrip));

    CTrip* guided = gps->GetTrip();
    ASSERT_NO_FATAL_FAILURE(RouteAcrossMonaco(guided));
    const int32_t length = guided->SumLegTotals();

    RouteTrafficAlerts alerts;
    AppTraffic_SetAlertPort(&alerts);
    g_calculations = 0;
    SubscribeEventCallback(&CountCalculation, kEventTripCalculation);
    // Still in plan mode: the guidance trip is routed again, not the view's trip, which has no
    // stops.
    EXPECT_EQ(ResetRouteForTraffic(), 0);
    // Removed before the checks, so the count covers this one call.
    GetEventBus()->RemoveCallback(&CountCalculation);
    EXPECT_EQ(alerts.filtered, 1);
    EXPECT_EQ(g_calculations, 1) << "calculated again";
    EXPECT_TRUE(guided->IsRouted());
    EXPECT_EQ(guided->SumLegTotals(), length) << "the same stops, the same route";
    manager->DeleteTrip(viewTrip);
}

// A declined traffic detour: the route options restored lay the route again without the navigator's
// detours and start its tracking over; the traffic marks cleared with events left (or forced) leave the
// GPS manager to end the detours at its next fix, without events nothing.
TEST_F(GuidanceTripMonacoTest, RestoringTheRouteOptionsUndoesTheDetours) {
    gps->SetGuidanceMode(GpsManager::kModeFollow);
    CTrip* guided = gps->GetTrip();
    Navigator* navigator = Guidance_GetNavigator();
    ASSERT_NE(navigator, nullptr);
    // The navigator works on the same trip object as the GPS manager, so its detours show in the
    // lengths measured here.
    ASSERT_EQ(navigator->GetTrip(), guided);
    ASSERT_NO_FATAL_FAILURE(RouteAcrossMonaco(guided));
    const int32_t length = guided->SumLegTotals();
    // Detours are made at maneuvers, and these exist only once the directions are built.
    ASSERT_EQ(guided->BuildDirections(TripDirections::kGuidanceKind), 1);
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    ASSERT_NE(store, nullptr);
    // Taken before the detour, so that an equal count afterwards shows that it left no group
    // behind.
    const uint32_t groups = store->GroupCount();
    const int32_t maneuvers = int32_t(guided->Directions()->Maneuvers().Count());
    int32_t made = -1;
    // Not every maneuver allows a detour, and -1 means that none was made; the first one that
    // works ends the search.
    for (int32_t m = 1; m < maneuvers && made == -1; ++m)
        made = navigator->MakeDetourAtManeuver(nullptr, m);
    ASSERT_NE(made, -1);
    ASSERT_EQ(navigator->DetourCount(), 1u);
    // The detour must have changed the length, or finding the old length again below would prove
    // nothing.
    ASSERT_NE(guided->SumLegTotals(), length);
    // A value other than -1, so that the reset of the tracking can be seen.
    navigator->SetCurrentManeuverIndex(2);

    RestoreRouteOptions();
    EXPECT_EQ(navigator->DetourCount(), 0u);
    EXPECT_EQ(store->GroupCount(), groups);
    EXPECT_EQ(navigator->GetDetourAddedDistance(), Navigator::kNotComputed);
    EXPECT_EQ(navigator->CurrentManeuverIndex(), -1);
    EXPECT_TRUE(guided->IsRouted());
    EXPECT_EQ(guided->SumLegTotals(), length) << "the route without the detour";
    EXPECT_EQ(guided->GetOption(TripOption::kFavorAvoid), 1);

    RouteTrafficAlerts alerts;
    AppTraffic_SetAlertPort(&alerts);
    ClearTrafficMarks(false);
    EXPECT_FALSE(guided->RouteDiscardedMark()) << "no events left";
    ClearTrafficMarks(true);
    EXPECT_TRUE(guided->RouteDiscardedMark());
    // The trip belongs to guidance, not to the test, so a mark left on it would still be acted on
    // at a later fix.
    guided->SetRouteDiscardedMark(false);
}

} // namespace
