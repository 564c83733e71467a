/*
 * Calls the driving controller's services directly, with no documents loaded, and checks the Qibla
 * bearing and its cache, avoided rows, detours, traffic actions and the dragged map. A test sets
 * plain fields of the fake engines, calls the controller, and then reads the answer, the
 * Services() record or the log of engine calls. TakeCalls() empties that log as it returns it, so
 * an expected list covers just the calls since the last take, in order. Engine fields and
 * controller state persist within a test, so later steps build on earlier ones unless the
 * controller is replaced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "DrivingFixture.h"
#include "dqorutil/CHeap.h"

using drivingtest::DrivingTest;

namespace {

// The controller comes from HeapNew and has to go back through HeapDelete; the default deleter
// would use plain delete on it.
struct ControllerDeleter {
    void operator()(NavScreenController* c) const { HeapDelete(c); }
};
using ControllerPtr = std::unique_ptr<NavScreenController, ControllerDeleter>;

class ServicesTest : public DrivingTest {
protected:
    ServicesTest() {
        RootWith({});
        controller.reset(HeapNew<NavScreenController>(nullptr));
        // Whatever setting up logged is thrown away, so the exact lists in the tests start empty.
        engines.TakeCalls();
    }
    ControllerPtr controller;
};

// The Casino of Monte Carlo.
constexpr double kCasinoLat = 43.7393;
constexpr double kCasinoLon = 7.4277;

TEST_F(ServicesTest, TheQiblaBearingFromTheCasino) {
    engines.hasFix = true;
    engines.fixLat = kCasinoLat;
    engines.fixLon = kCasinoLon;
    double bearing = 0;
    ASSERT_TRUE(controller->GetQiblaBearing(&bearing));
    // This is the starting direction of the great circle, in degrees clockwise from north: 90
    // would be due east, so 119.27 points between east and south-east.
    EXPECT_NEAR(bearing, 119.27, 0.01);
}

TEST_F(ServicesTest, TheQiblaCacheRecomputesOnlyForAMoveBeyondItsStep) {
    engines.hasFix = true;
    // The step grows with the distance from Mecca. The move of 0.0002 is more than 0.000145, so
    // the near case computes again; it is less than 0.014483, so the far case keeps its first
    // answer.
    const struct {
        double lat, lon;
        bool recomputes;
    } cases[] = {
        // 0.0002 degrees inside the near box (step 0.000145).
        {21.5, 39.9, true},
        // The same move some 500 miles away (step 0.014483).
        {28.5, 39.9, false},
    };
    for (const auto& c : cases) {
        // The cache lives in the controller, so each case needs a new one to begin without a
        // stored position.
        controller.reset(HeapNew<NavScreenController>(nullptr));
        engines.fixLat = c.lat;
        engines.fixLon = c.lon;
        double first = 0, second = 0;
        ASSERT_TRUE(controller->GetQiblaBearing(&first));
        engines.fixLat = c.lat + 0.0002;
        ASSERT_TRUE(controller->GetQiblaBearing(&second));
        // Exact comparison is meant here: a cached bearing comes back bit for bit, while even a
        // tiny move gives a different value when computed again.
        EXPECT_EQ(second != first, c.recomputes) << c.lat;
        // The stored latitude moves on only with a new computation. Otherwise it stays at the
        // first position, so small moves are measured from there and can add up to a step.
        EXPECT_EQ(controller->Services().qiblaLatitude == c.lat + 0.0002, c.recomputes) << c.lat;
    }
}

TEST_F(ServicesTest, TheQiblaReferenceIsTheZoomedMapUnlessInTheSafetyView) {
    engines.hasFix = true;
    engines.fixLat = kCasinoLat;
    engines.fixLon = kCasinoLon;
    // Fix and map are both available and lie in different cities, so the stored latitude tells
    // which of them was used.
    engines.hasMap = true;
    engines.mapLat = 48.85;
    engines.mapLon = 2.35;
    engines.mapWidth = 0.1;
    engines.mapHeight = 0.1;
    double bearing = 0;
    // Zoomed in below 20 miles away from Mecca: the map's centre (Paris).
    ASSERT_TRUE(controller->GetQiblaBearing(&bearing));
    EXPECT_NEAR(controller->Services().qiblaLatitude, 48.85, 1e-9);
    // The safety view follows the GPS position however far the map is zoomed in.
    controller->SetViewMode(0);
    // The jump from Paris to the casino is far beyond the cache's step, so the bearing is computed
    // again.
    ASSERT_TRUE(controller->GetQiblaBearing(&bearing));
    EXPECT_NEAR(controller->Services().qiblaLatitude, kCasinoLat, 1e-9);
    EXPECT_NEAR(bearing, 119.27, 0.01);
    // Without a fix: a map zoomed out is still the reference, a map at latitude 0 is none.
    controller->SetViewMode(9);
    engines.hasFix = false;
    engines.mapWidth = engines.mapHeight = 5.0;
    EXPECT_TRUE(controller->GetQiblaBearing(&bearing));
    engines.mapLat = 0.0;
    EXPECT_FALSE(controller->GetQiblaBearing(&bearing));
    engines.hasMap = false;
    EXPECT_FALSE(controller->GetQiblaBearing(&bearing));
}

TEST_F(ServicesTest, AvoidedRowsAreCountedAndUndoneExactly) {
    // Five rows give the valid indices 0 to 4; row 9 below lies outside them.
    engines.itineraryRows = 5;
    engines.mode = 0;
    for (int32_t row : {0, 2, 4})
        controller->AvoidItineraryRow(row, 2);
    EXPECT_EQ(controller->Services().detourCounter, 3);
    EXPECT_TRUE(controller->Services().detourOffered);
    // A row beyond the itinerary avoids nothing and is not counted: an undo would drop a kept avoid.
    controller->AvoidItineraryRow(9, 2);
    EXPECT_EQ(controller->Services().detourCounter, 3);
    engines.TakeCalls();
    controller->UndoAvoidedRows();
    // The undo is one call that drops as many avoids as the counter says, followed by one refresh.
    // The counter must therefore match the avoids really added, or the wrong number would go.
    EXPECT_EQ(engines.TakeCalls(), std::vector<std::string>({"drop last 3", "refresh"}));
    EXPECT_EQ(controller->Services().detourCounter, 0);
    // Planning on the map the navigator avoids, with the kind passed.
    engines.mode = 1;
    controller->AvoidItineraryRow(1, 2);
    EXPECT_EQ(engines.TakeCalls(),
              std::vector<std::string>({"clear detour state", "navigator avoids 101 kind 2"}));
    // Allowing differs from undoing: it clears the avoids altogether with a recalculation,
    // whatever the counter holds, and withdraws the offer.
    controller->AllowAvoidedRows();
    EXPECT_FALSE(controller->Services().detourOffered);
    EXPECT_EQ(controller->Services().detourCounter, 0);
    EXPECT_EQ(engines.TakeCalls(), std::vector<std::string>({"clear avoids recalculating"}));
}

TEST_F(ServicesTest, DetoursOnlyWhileTheRoutedTripIsFollowed) {
    // No trip is routed yet, so neither call reaches the engines.
    controller->StartDetour();
    controller->EndDetour();
    EXPECT_TRUE(engines.TakeCalls().empty());
    engines.routed = true;
    engines.detourRoad = 12;
    controller->StartDetour();
    controller->EndDetour();
    // One list covers both calls: the detour is started first, then its road is dropped and the
    // route recalculated and refreshed.
    EXPECT_EQ(engines.TakeCalls(), std::vector<std::string>({"clear detour state", "detour",
                                                             "drop detour road", "recalculate", "refresh"}));
    engines.mode = 1;
    // The trip is still routed, but in mode 1 it is not being followed, so starting a detour does
    // nothing.
    controller->StartDetour();
    EXPECT_TRUE(engines.TakeCalls().empty());
    engines.detourRoad = 4;
    // Resetting works in mode 1 too, where it recalculates the planning route before clearing the
    // avoids.
    controller->ResetDetours();
    EXPECT_EQ(engines.TakeCalls(),
              std::vector<std::string>({"drop detour road", "recalculate planning", "clear avoids"}));
}

TEST_F(ServicesTest, TrafficActionsByTheirSource) {
    // The three answers belong to actions 0 to 2, the last being "find". In the live rows without
    // a followed trip, mode 1 with two stops allows action 0 and with one stop does not; the radio
    // row in mode 1 allows it with no stops at all.
    const struct {
        bool live;
        int32_t tmc;
        bool alerts;
        bool followed;
        int32_t mode;
        int32_t stops;
        bool flow;
        bool position;
        bool actions[3];
    } cases[] = {
        // Neither source: nothing.
        {false, 0, true, true, 0, 2, true, true, {false, false, false}},
        // The radio receiver without active alerts: nothing; with them, never "find".
        {false, 1, false, true, 0, 2, true, true, {false, false, false}},
        {false, 1, true, true, 0, 2, true, true, {true, true, false}},
        {false, 1, true, false, 1, 0, true, false, {true, true, false}},
        {false, 1, true, false, 0, 2, true, false, {false, true, false}},
        // The live service: flow and alerts make it usable.
        {true, 0, true, true, 0, 2, true, true, {true, true, true}},
        {true, 0, true, true, 0, 2, false, true, {false, false, false}},
        {true, 0, true, false, 1, 2, true, false, {true, false, true}},
        {true, 0, true, false, 1, 1, true, false, {false, false, true}},
        {true, 0, false, true, 0, 2, true, true, {false, false, false}},
    };
    for (const auto& c : cases) {
        engines.liveController = c.live;
        Config_SetUserInt("TMC", "Enabled", c.tmc);
        engines.alertsOn = c.alerts;
        engines.routed = c.followed;
        engines.mode = c.mode;
        engines.gpsTripStops = c.stops;
        engines.liveFlow = c.flow;
        engines.positionKnown = c.position;
        for (int32_t action = 0; action < 3; ++action)
            EXPECT_EQ(controller->IsTrafficActionAvailable(action), c.actions[action])
                << "live " << c.live << " tmc " << c.tmc << " alerts " << c.alerts << " followed "
                << c.followed << " mode " << c.mode << " stops " << c.stops << " action " << action;
        // Numbers on either side of 0 to 2 answer false in every row, even where all three actions
        // are available.
        EXPECT_FALSE(controller->IsTrafficActionAvailable(3));
        EXPECT_FALSE(controller->IsTrafficActionAvailable(-1));
    }
}

TEST_F(ServicesTest, TheMapCountsAsDraggedOnlyWhereDraggingIsAllowed) {
    // With the map dragged in mode 0, the setting decides. Mode 1 accepts the drag with the
    // setting off, mode 2 does not. The fourth row shows that permission alone is no drag.
    const struct {
        bool dragged;
        int32_t setting;
        int32_t mode;
        bool answer;
    } cases[] = {{true, 0, 0, false},
                 {true, 1, 0, true},
                 {true, 0, 1, true},
                 {false, 1, 1, false},
                 {true, 0, 2, false}};
    for (const auto& c : cases) {
        engines.dragged = c.dragged;
        engines.dragMode = c.mode;
        Config_SetUserInt("User Settings", "AllowNavDrag", c.setting);
        EXPECT_EQ(controller->IsMapDragged(), c.answer) << c.dragged << c.setting << c.mode;
    }
}

} // namespace
