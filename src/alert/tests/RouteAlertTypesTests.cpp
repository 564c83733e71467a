// The truck-warning, safety-camera and place-approach types over a routed sketch street: their
// settings, which vehicles they serve, the route's truck restrictions, the camera alert repeated until
// seen, the direction tests, and a place made the next stop.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "AlertTestType.h"
#include "RoutedSketchFixture.h"
#include "alert/AlertUnits.h"
#include "alert/RouteAlertTypes.h"
#include "dqorutil/CEventBus.h"
#include "trip/TripOptions.h"
#include "trip/directions/TripDirections.h"

using namespace alerttest;

namespace {

std::mutex g_lock;
// Filled by the event bus callback and emptied by Codes(), both under g_lock. It is global because
// the callback is a plain function without access to the fixture, so its contents outlive a single
// test.
std::vector<uint32_t> g_codes;
int32_t HeardCode(uint32_t, CEventPayload* payload) {
    std::lock_guard<std::mutex> hold(g_lock);
    // The cast below is valid only for a payload of the value kind, so the kind has to be checked
    // first; other payloads are ignored.
    if (payload && payload->kind == kPayloadValue)
        g_codes.push_back(static_cast<ValueEventPayload*>(payload)->value);
    return 0;
}

// Each test drives an alert type with Update, the type publishes status codes on the event bus,
// HeardCode collects them, and Codes() hands them to the test. The codes of a step must be fetched
// before the next step, or they are compared together.
class RouteAlertTypesTest : public RoutedSketchTest {
protected:
    void SetUp() override {
        RoutedSketchTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the set-up would go on with no route.
        if (HasFatalFailure()) return;
        SubscribeEventCallback(HeardCode, kEventAlertStatus);
        // Throws away codes an earlier test left in the global list.
        Codes();
    }
    void TearDown() override {
        // gtest runs TearDown even after a failed SetUp, so this may remove a callback that was
        // never added. The units source is reset here because it holds for the whole module and
        // would change the distances of later tests.
        GetEventBus()->RemoveCallback(HeardCode);
        AlertMgr_SetDistanceUnitsSource(nullptr);
        RoutedSketchTest::TearDown();
    }
    // The codes heard since the last call.
    static std::vector<uint32_t> Codes() {
        std::lock_guard<std::mutex> hold(g_lock);
        std::vector<uint32_t> out;
        // The swap takes the codes and empties the list in one step under the lock, so each code
        // is returned exactly once.
        out.swap(g_codes);
        return out;
    }
    void Set(const char* section, const char* key, int32_t value) {
        // Written under the user prefix, while the tests read the same keys back through GetInt
        // without it.
        GetConfigStore()->SetInt((std::string("user\\") + section).c_str(), key, value);
    }
    CTrip* Trip(int32_t id) { return Trip_GetManager()->GetTrip(id); }
    // The whole route in miles, which as a remaining distance means the vehicle is at the start.
    double Remaining(int32_t id) { return Trip(id)->SumLegTotals() / 1000.0; }
};

TEST_F(RouteAlertTypesTest, SettingsAreReadAndSavedInTheirUnits) {
    SafetyCamAlerts cameras;
    struct Level {
        int32_t units;
        int32_t level;
        double miles;
    };
    // With units 1 the levels are metric: level 1 is 500 metres (0.3107 mile) and level 0 is 250
    // metres. With units 0 they are in feet: level 1 is 1500 feet (0.2841) and level 2 is 3000
    // (0.5682). Level 7 gives the same distance as level 2.
    for (const Level& c : {Level{1, 1, 0.3107}, Level{0, 1, 0.2841}, Level{0, 7, 0.5682}, Level{0, 2, 0.5682},
                           Level{1, 0, 0.1553}}) {
        // The plus turns each lambda into a plain function pointer, so both branches of the
        // conditional have one type.
        AlertMgr_SetDistanceUnitsSource(c.units ? +[] { return int32_t(1); } : +[] { return int32_t(0); });
        Set("Safetycam", "LookaheadLevel", c.level);
        cameras.LoadSettings();
        EXPECT_NEAR(cameras.lookAhead, c.miles, 0.0001) << c.units << " " << c.level;
        EXPECT_DOUBLE_EQ(cameras.routeLookahead, cameras.lookAhead);
    }
    // The setting is in hundredths of a mile and is held between 0.1 and 0.5: 5 would be 0.05 and
    // is raised to 0.1, 80 would be 0.8 and is cut to 0.5, and 30 passes as 0.3.
    for (const auto& [stored, width] : {std::pair{5, 0.1}, {80, 0.5}, {2, 0.1}, {90, 0.5}, {30, 0.3}}) {
        Set("Safetycam", "PathWidthx100", stored);
        TruckWarningAlerts truck;
        truck.LoadSettings();
        EXPECT_DOUBLE_EQ(truck.pathWidth, width) << stored << ": the truck type reads the camera's width";
    }
    // Levels 2 and 7 give the same distance, so a level worked out from lookAhead could not come
    // back as 7. The type has to keep the level itself.
    cameras.SetLookaheadLevel(7);
    cameras.SaveSettings();
    EXPECT_EQ(GetConfigStore()->GetInt("Safetycam", "LookaheadLevel"), 7) << "saved back as the level";

    PoiApproachAlerts places;
    // Level 1 alone selects the wide path. Level 3 gets the narrow width and is saved as 0, so
    // loading and saving rewrites a stored value that is not known.
    for (const auto& [level, width, saved] : {std::tuple{1, 0.5, 1}, {3, 0.10768, 0}, {0, 0.10768, 0}}) {
        Set("POIApproach", "PathWidthLevel", level);
        places.LoadSettings();
        EXPECT_DOUBLE_EQ(places.pathWidth, width) << level;
        places.SaveSettings();
        EXPECT_EQ(GetConfigStore()->GetInt("POIApproach", "PathWidthLevel"), saved) << level;
    }
    Set("POIApproach", "Lookaheadx100", 150);
    places.LoadSettings();
    EXPECT_DOUBLE_EQ(places.lookAhead, 1.5);
    places.SaveSettings();
    EXPECT_EQ(GetConfigStore()->GetInt("POIApproach", "Lookaheadx100"), 150);
}

TEST_F(RouteAlertTypesTest, TruckWarningsServeTrucksAndCamerasEveryVehicleButTwo) {
    const int32_t tripId = RouteAlongMainStreet();
    TruckWarningAlerts truck;
    SafetyCamAlerts cameras;
    for (int32_t vehicle = 0; vehicle < 12; ++vehicle) {
        Trip(tripId)->StoreOption(TripOption::kVehicleType, vehicle);
        EXPECT_EQ(truck.IsApplicable(tripId), vehicle == 3) << vehicle;
        EXPECT_EQ(cameras.IsApplicable(tripId), vehicle != 7 && vehicle != 8) << vehicle;
    }
    // A truck's restriction events go when the vehicle stops being a truck.
    truck.enabled.store(true);
    Trip(tripId)->StoreOption(TripOption::kVehicleType, 3);
    // IsApplicable is more than a query: it also notices a change of vehicle and drops the truck's
    // events. The loop ended with vehicle 11, so this call takes in the change to 3 before there
    // is an event to lose.
    EXPECT_TRUE(truck.IsApplicable(tripId));
    TrafficEvent restriction = Report(0, 0, "no trucks", AlertKind::kTruckRestriction);
    truck.AddEvent(restriction);
    EXPECT_TRUE(truck.IsApplicable(tripId));
    EXPECT_EQ(truck.EventCount(), 1) << "the same vehicle: kept";
    Trip(tripId)->StoreOption(TripOption::kVehicleType, 1);
    // This call itself empties the list; no Update is needed in between.
    EXPECT_FALSE(truck.IsApplicable(tripId));
    EXPECT_EQ(truck.EventCount(), 0);
}

TEST_F(RouteAlertTypesTest, TheRoutesTruckRestrictionsAheadBecomeWarningsOnceEach) {
    const int32_t tripId = RouteAlongMainStreet();
    CTrip* trip = Trip(tripId);
    trip->StoreOption(TripOption::kVehicleType, 3);
    const MapSetLinkRef ab = Ref("AB"), bc = Ref("BC"), be = Ref("BE");
    // A reference into the trip's own directions, so what is appended here, and again further
    // down, is what the truck type finds at its next search.
    CDynArray<RestrictedLink>& restricted = trip->GetDirections()->Maneuvers().RestrictedLinks();
    for (const MapSetLinkRef& r : {bc, be}) {
        RestrictedLink link;
        link.gridId = r.gridId;
        link.link = r.link;
        restricted.Append(link);
    }
    TruckWarningAlerts truck;
    truck.enabled.store(true);
    truck.pathWidth = 0.25;
    truck.SetLookaheadLevel(2);
    const double remaining = Remaining(tripId);
    // The vehicle is at the start, on AB. BC lies ahead on the route and BE branches off it, so
    // the two restrictions take different ways through the placement.
    truck.Update(tripId, remaining, int32_t(ab.gridId), ab.link, 0.8, 0, 0, 0);
    ASSERT_EQ(truck.EventCount(), 2);
    bool onRoad = false, offRoad = false;
    for (int32_t i = 0; i < 2; ++i) {
        TrafficEvent event;
        ASSERT_TRUE(truck.GetEventCopy(i, &event));
        EXPECT_EQ(event.kind, AlertKind::kTruckRestriction);
        // The events are told apart by their link, so the test does not depend on the order in
        // which they were added.
        if (event.linkIndex == bc.link) {
            onRoad = event.onRoute == 1 && event.distance > 0;
        } else {
            offRoad = event.onRoute == 0 && uint32_t(event.gridId) == be.gridId;
        }
    }
    EXPECT_TRUE(onRoad) << "on the route, ahead";
    EXPECT_TRUE(offRoad) << "off the route, kept with onRoute clear";
    // One code for the update, although it found two restrictions.
    EXPECT_EQ(Codes(), std::vector<uint32_t>{AlertCode::kTruckAhead});

    // A search again only after half the look-ahead is driven; what it finds again is not added twice.
    RestrictedLink later;
    later.gridId = Ref("CD").gridId;
    later.link = Ref("CD").link;
    restricted.Append(later);
    // Only 0.2 of the look-ahead is driven since the last search, less than the half that starts a
    // new one, so CD's restriction stays unnoticed. At 0.6, in the next call, the search runs.
    truck.Update(tripId, remaining - 0.2 * truck.lookAhead, int32_t(ab.gridId), ab.link, 0.5, 0, 0, 0);
    EXPECT_EQ(truck.EventCount(), 2) << "not searched yet";
    truck.Update(tripId, remaining - 0.6 * truck.lookAhead, int32_t(bc.gridId), bc.link, 0.9, 0, 0, 0);
    // By then BC's restriction lies behind (purged) and CD's is new; held ones are not added again.
    int32_t onCd = 0;
    for (int32_t i = 0; i < truck.EventCount(); ++i) {
        TrafficEvent event;
        ASSERT_TRUE(truck.GetEventCopy(i, &event));
        if (event.linkIndex == Ref("CD").link) ++onCd;
        EXPECT_NE(event.linkIndex, bc.link) << "passed";
    }
    EXPECT_EQ(onCd, 1);
    // Called directly, past the half look-ahead rule, so the 0 comes from the check against the
    // events held and not from a search put off.
    EXPECT_EQ(truck.AddRestrictions(tripId, int32_t(Ref("CD").gridId), Ref("CD").link), 0) << "already held";
}

TEST_F(RouteAlertTypesTest, ANewCameraAheadIsAlertedOnEveryUpdateUntilSeenOrPassed) {
    const int32_t tripId = RouteAlongMainStreet();
    SafetyCamAlerts cameras;
    cameras.enabled.store(true);
    cameras.SetLookaheadLevel(2);
    cameras.pathWidth = 0.1;
    const double remaining = Remaining(tripId);
    TrafficEvent camera = Report(0, 0, "camera", AlertKind::kSafetyCamera);
    camera.onRoute = 1;
    // The camera is placed by hand, 0.2 mile ahead of the start. Its distance at each update is
    // the remaining distance less this value.
    camera.remainingAtEvent = remaining - 0.2;
    cameras.AddEvent(camera);
    const MapSetLinkRef ab = Ref("AB");
    for (int i = 0; i < 3; ++i)
        cameras.Update(tripId, remaining, int32_t(ab.gridId), ab.link, 0.8, 0, 0, 0);
    // The vehicle does not move between the three updates, so the repetition depends on the
    // camera's mark alone and not on distance driven.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{1, 1, 1}));
    cameras.FilterEvents(true, AlertState::kNew | AlertState::kSeen, false);
    cameras.MarkEventsSeen(kAlertModeSeen, false);
    cameras.Update(tripId, remaining, int32_t(ab.gridId), ab.link, 0.8, 0, 0, 0);
    EXPECT_TRUE(Codes().empty()) << "seen";
    // 0.3 mile driven with the camera at 0.2 leaves a distance of -0.1, so the camera counts as
    // passed and is removed, which brings the code for no cameras.
    cameras.Update(tripId, remaining - 0.3, int32_t(ab.gridId), ab.link, 0.8, 0, 0, 0);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{AlertCode::kNoCameras}) << "passed";

    // Vehicle types 7 and 8 are told of no camera.
    camera.remainingAtEvent = remaining - 0.1;
    cameras.AddEvent(camera);
    Trip(tripId)->StoreOption(TripOption::kVehicleType, 7);
    cameras.Update(tripId, remaining, int32_t(ab.gridId), ab.link, 0.8, 0, 0, 0);
    EXPECT_TRUE(Codes().empty());
    // The camera was 0.1 mile ahead and new, so it would have been alerted for another vehicle.
    // The update drops it as well as keeping silent.
    EXPECT_EQ(cameras.EventCount(), 0);
}

TEST_F(RouteAlertTypesTest, APlaceFacingAwayFromTheVehicleIsRejected) {
    SafetyCamAlerts cameras;
    TruckWarningAlerts truck;
    // The vehicle south of the place: the bearing from it to the place is 0 (north).
    TrafficEvent place = Report(7420000, 43731000, "camera");
    // Each row gives the place's bearing, then whether the camera type and the truck type accept
    // it. The camera type still takes 45 degrees off but not 50, the truck type 8 but not 9. 365
    // has to count as 5, and -1 as one degree off north on the other side.
    for (const auto& [bearing, camera, lorry] : {std::tuple{0, true, true},
                                                 {8, true, true},
                                                 {9, true, false},
                                                 {45, true, false},
                                                 {50, false, false},
                                                 {360 + 5, true, true},
                                                 {-1, true, true}}) {
        place.bearing = bearing;
        place.Sanitize();
        EXPECT_EQ(cameras.IsAheadOnRoute(place, 7420000, 43730000), camera) << bearing;
        EXPECT_EQ(truck.IsAheadOnRoute(place, 7420000, 43730000), lorry) << bearing;
    }
    place.bearing = 0;
    EXPECT_FALSE(cameras.IsAheadOnRoute(place, place.x, place.y)) << "no bearing from the place itself";
}

TEST_F(RouteAlertTypesTest, AnApproachedPlaceBecomesTheNextStopNamedByItsDescription) {
    const int32_t tripId = RouteAlongMainStreet();
    PoiApproachAlerts places;
    places.enabled.store(true);
    places.lookAhead = places.routeLookahead = 3.0;
    places.pathWidth = 0.1;
    const double remaining = Remaining(tripId);
    const GeoPoint fuel = At("CD", 0.3, 10);
    TrafficEvent station = Report(fuel.x, fuel.y, "Fuel on Main Street", AlertKind::kPlace);
    station.onRoute = 1;
    station.remainingAtEvent = remaining / 2;
    places.AddEvent(station);
    // A point in the open Atlantic, never put on the route: it sorts behind the fuel station and
    // later serves as the place with no road to stop at.
    TrafficEvent sea = Report(-40000000, 10000000, "Lighthouse", AlertKind::kPlace);
    places.AddEvent(sea);
    const MapSetLinkRef ab = Ref("AB");
    places.Update(tripId, remaining, int32_t(ab.gridId), ab.link, 0.8, 0, 0, 0);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{AlertCode::kPlacesAhead});
    ASSERT_EQ(places.FilterEvents(true, AlertState::kNew, false), 2);
    // ActOnEvent takes an index of the shown list, so the order made here decides which place
    // entries 0 and 1 mean below.
    places.SortShown(0);
    TrafficEvent first;
    ASSERT_TRUE(places.GetEvent(0, &first));
    ASSERT_EQ(std::string(first.descriptionText.GetNarrowText()), "Fuel on Main Street")
        << "on the route first";

    places.ActOnEvent(tripId, 0);
    CTrip* trip = Trip(tripId);
    // The start, the new stop and the destination. The place goes in at index 1, before the
    // destination, so it is the next one reached.
    ASSERT_EQ(trip->GetStopCount(), 3);
    EXPECT_EQ(std::u16string(trip->GetStop(1)->stop.Name), u"Fuel on Main Street");
    EXPECT_FALSE(trip->IsRouted()) << "the route changes";
    // The list was filtered for new events only, yet entry 0 can still be read after its mark
    // changed: the shown list stays as it was until it is filtered again.
    EXPECT_EQ(places.GetEventState(0), AlertState::kSeen);
    EXPECT_TRUE(places.needsRefresh.load());

    places.ActOnEvent(tripId, 1);
    EXPECT_EQ(trip->GetStopCount(), 3) << "no road near the place: the trip stays";
    // The place is marked seen even though no stop could be made, so it does not come up as new
    // again.
    EXPECT_EQ(places.GetEventState(1), AlertState::kSeen);
    // Indices on either side of the two entries have to be ignored; the test passes by returning
    // from both calls.
    places.ActOnEvent(tripId, -1);
    places.ActOnEvent(tripId, 2);
}

} // namespace
