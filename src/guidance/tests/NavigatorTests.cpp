/*
 * Checks what the navigator answers about the next stop of a trip, and what it answers when there
 * is no trip to ask. The first test refills one trip for each case and compares the status, the
 * destination flag, the stop pointer and the longitude. The second takes the trip manager away
 * while the navigator is fetched and expects -1, null and kNoUsableStop.
 */
#include <gtest/gtest.h>

#include "GuidanceFixture.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"

using namespace guidancetest;

namespace {

struct StopCase {
    const char* name;
    std::vector<StopRecord> stops;
    bool stopsChanged;
    int32_t status;
    int hasDestination;
    int nextShown; // index of the next shown stop, -1 none
};

TEST_F(GuidanceTest, TheDestinationQueriesLookAtTheNextStop) {
    // With Show at 0 the search passes over this stop, so in the waypoint case the answer is index
    // 2, not 1.
    StopRecord hidden = Stop(2000, 2000);
    hidden.Show = 0;
    const std::vector<StopCase> cases = {
        {"no stops", {}, false, Navigator::kNoUsableStop, 0, -1},
        {"a lone stop at 0,0", {Stop(0, 0)}, false, Navigator::kNoUsableStop, 0, -1},
        {"a lone stop elsewhere: the status looks at it", {Stop(1000, 1000)}, false, 0, 0, -1},
        {"the next stop at 0,0", {Stop(1000, 1000), Stop(0, 0)}, false, Navigator::kNoUsableStop, 0, 1},
        {"the next stop off the road",
         {Stop(1000, 1000), Stop(2000, 2000, false)},
         false,
         Navigator::kStopNotOnRoad,
         1,
         1},
        {"the stops changed since the route",
         {Stop(1000, 1000), Stop(2000, 2000)},
         true,
         Navigator::kStopsChanged,
         1,
         1},
        {"a waypoint before the shown stop", {Stop(1000, 1000), hidden, Stop(3000, 3000)}, false, 0, 1, 2},
    };
    Navigator* navigator = Guidance_GetNavigator();
    CTrip* trip = navigator->GetTrip();
    ASSERT_NE(trip, nullptr);
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        trip->ClearStops();
        for (const StopRecord& stop : c.stops)
            trip->AppendStop(stop);
        // Set after the appends, so that the queries read the case's own value.
        trip->SetRouteChangedFlag(c.stopsChanged);
        EXPECT_EQ(navigator->GetDestinationStatus(), c.status);
        EXPECT_EQ(navigator->HasDestination(), c.hasDestination);
        const StopRecord* next = Navigator::FindNextShownStop(trip);
        // Compares addresses: the result must be the trip's own record, not an equal copy.
        EXPECT_EQ(next, c.nextShown < 0 ? nullptr : &trip->GetStop(c.nextShown)->stop);
        EXPECT_EQ(navigator->GetNextStopLongitude(), next ? next->Longitude : 0);
    }
    EXPECT_EQ(Navigator::FindNextShownStop(nullptr), nullptr);
}

TEST_F(GuidanceTest, WithoutATripManagerTheNavigatorHasNoTrip) {
    // The empty factory is needed only while the navigator is fetched; the null afterwards takes
    // it out again before the checks.
    TripModule::SetManagerFactory([]() -> TripManager* { return nullptr; });
    Navigator* navigator = Guidance_GetNavigator();
    TripModule::SetManagerFactory(nullptr);
    EXPECT_EQ(navigator->TripId(), -1);
    EXPECT_EQ(navigator->GetTrip(), nullptr);
    EXPECT_EQ(navigator->GetDestinationStatus(), Navigator::kNoUsableStop);
    EXPECT_EQ(navigator->HasDestination(), 0);
    EXPECT_EQ(Guidance_GetGpsManager()->TripId(), -1);
}

} // namespace
