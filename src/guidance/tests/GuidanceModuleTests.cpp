/*
 * Checks how the guidance module starts, answers and ends through its global accessors. In these
 * tests the first accessor call after the fixture's setup builds the module, and StopGuidance
 * takes it down again. An event hook looks at the module while it is half built, and the teardown
 * tests compare the trip file in the save folder before and after a run. Settings and files
 * therefore have to be in place before the first accessor call. The arrow test at the end checks a
 * plain mapping and needs no fixture.
 */
#include <gtest/gtest.h>

#include "GuidanceFixture.h"
#include "guidance/GuidanceState.h"
#include "guidance/Itinerary.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "trip/MileageCounter.h"
#include "trip/TripOptions.h"

using namespace guidancetest;

namespace {

// What the accessors answered while the GPS manager was being made (it sends event 41 from its
// constructor).
struct SeenDuringInit {
    bool asked = false;
    GpsManager* manager = nullptr;
    Navigator* navigator = nullptr;
    GuidanceState* state = nullptr;
};
// Shared with the hook below, which is handed nothing but an event id. The test clears it first,
// so a repeated run in the same process starts afresh.
SeenDuringInit g_seen;

// Keeps the answers of the first event 41 alone. The flag is set before the accessors are called,
// so an event 41 raised from inside them would return at once instead of recursing or overwriting
// the answers.
void AskTheAccessors(uint32_t id) {
    if (id != 41 || g_seen.asked) return;
    g_seen.asked = true;
    g_seen.manager = Guidance_GetGpsManager();
    g_seen.navigator = Guidance_GetNavigator();
    g_seen.state = Guidance_GetState();
}

TEST_F(GuidanceTest, InitMakesTheObjectsInOrderAndAnAccessorInsideItSeesThoseMadeSoFar) {
    g_seen = {};
    EventLog events;
    // The hook has to be in place before the next line, because that accessor call runs the whole
    // start, event 41 included.
    events.hook = AskTheAccessors;
    GpsManager* manager = Guidance_GetGpsManager();
    ASSERT_NE(manager, nullptr);
    Navigator* navigator = Guidance_GetNavigator();
    ASSERT_NE(navigator, nullptr);
    ASSERT_NE(Guidance_GetState(), nullptr);
    ASSERT_NE(Guidance_GetMileageCounter(), nullptr);
    EXPECT_EQ(Guidance_GetMileageCounter()->made, 1);

    ASSERT_TRUE(g_seen.asked);
    EXPECT_EQ(g_seen.manager, nullptr) << "still being made: no second Init";
    EXPECT_EQ(g_seen.navigator, navigator);
    EXPECT_EQ(g_seen.state, Guidance_GetState());
    EXPECT_NE(navigator->TripId(), -1);
    EXPECT_EQ(manager->TripId(), navigator->TripId()) << "the manager follows the navigator's trip";
    EXPECT_NE(Guidance_GetTurnView(), nullptr) << "made after the GPS manager";
    ASSERT_NE(Guidance_GetItinerary(), nullptr);
    EXPECT_EQ(Guidance_GetItinerary()->TripId(), navigator->TripId()) << "made last, on the manager's trip";
}

TEST_F(GuidanceTest, AfterTheLastReleaseTheAccessorsAnswerNullWithoutASecondInit) {
    ASSERT_NE(Guidance_GetGpsManager(), nullptr);
    StopGuidance();
    EXPECT_EQ(Guidance_GetGpsManager(), nullptr);
    EXPECT_EQ(Guidance_GetNavigator(), nullptr);
    EXPECT_EQ(Guidance_GetState(), nullptr);
    EXPECT_EQ(Guidance_GetMileageCounter(), nullptr);
    EXPECT_EQ(Guidance_GetTurnView(), nullptr);
    EXPECT_FALSE(GuidanceModule::Instance().IsInitialised());
    EXPECT_EQ(Guidance_GetGuidanceMapId(), -1);
    EXPECT_EQ(Guidance_IsFollowingRoute(), 0);
}

TEST_F(GuidanceTest, TheQueriesFollowTheMapTheRouteAndTheMode) {
    EXPECT_EQ(Guidance_GetGuidanceMapId(), -1);
    Guidance_GetState()->mapId = 3;
    EXPECT_EQ(Guidance_GetGuidanceMapId(), 3);

    CTrip* trip = Guidance_GetNavigator()->GetTrip();
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(Guidance_IsTripRouted(), 0);
    EXPECT_EQ(Guidance_IsFollowingRoute(), 0);
    // Routing the trip turns both queries to 1. Switching to plan mode is then enough to turn the
    // following query back to 0.
    trip->SetRouted(true);
    EXPECT_EQ(Guidance_IsTripRouted(), 1);
    EXPECT_EQ(Guidance_IsFollowingRoute(), 1);
    Guidance_GetGpsManager()->SetGuidanceMode(GpsManager::kModePlan);
    EXPECT_EQ(Guidance_IsFollowingRoute(), 0);
}

// The navigator's trip file is "gpstrip.trp" in the save folder once the GPS manager loaded it.
class GuidanceTeardownTest : public GuidanceTest {
protected:
    // Saves a trip through the trip manager and deletes it there, so that the file is what
    // remains. The stops are cleared first to leave just the given longitudes, all with 1000 as
    // their other coordinate. A failed ASSERT in here ends this helper but not the test that
    // called it.
    void WriteGpsTrip(std::initializer_list<int32_t> longitudes) {
        CTrip* trip = Trip_GetManager()->GetTrip(Trip_GetManager()->CreateTrip());
        trip->ClearStops();
        for (int32_t longitude : longitudes)
            trip->AppendStop(Stop(longitude, 1000));
        CWideString path;
        path.Assign(u"\\save\\gpstrip.trp");
        trip->SetFileName(path);
        ASSERT_EQ(trip->SaveToFile(), 1);
        Trip_GetManager()->DeleteTrip(trip->Id());
    }
    // The longitudes of the stops saved in gpstrip.trp, read back into a new trip.
    std::vector<int32_t> SavedStops() {
        // The reading holds its own reference on the trip module, since the tests call this after
        // StopGuidance. The longitudes are copied out before the reference is given back; a file
        // that can't be loaded gives an empty list.
        TripModule::Instance().AddRef();
        TripManager* manager = Trip_GetManager();
        CTrip* trip = manager->GetTrip(manager->CreateTrip());
        CWideString path;
        path.Assign(u"\\save\\gpstrip.trp");
        trip->SetFileName(path);
        trip->ClearStops();
        std::vector<int32_t> out;
        if (trip->LoadFromFile())
            for (int32_t i = 0; i < trip->GetStopCount(); ++i)
                out.push_back(trip->GetStop(i)->stop.Longitude);
        TripModule::Instance().Release();
        return out;
    }
};

// Both passes set the option and write the file before the navigator is first asked for, so the
// run starts with them. With 0 the file must outlive StopGuidance, with 1 it must be gone.
TEST_F(GuidanceTeardownTest, TheTripFileIsErasedOnExitOnlyWhenAsked) {
    for (int erase : {0, 1}) {
        SCOPED_TRACE(erase);
        SetUser("User Settings", "EraseTripOnExit", erase);
        WriteGpsTrip({1000, 2000});
        ASSERT_EQ(Guidance_GetNavigator()->GetTrip()->GetStopCount(), 2) << "loaded at start";
        StopGuidance();
        EXPECT_EQ(SaveExists("gpstrip.trp"), erase == 0);
        StartGuidance();
    }
}

// The stop taken out is the one after the start: of 1000, 2000, 3000 the 2000 goes and the start
// stays. With two stops the same step would leave a start without a destination, and then the file
// itself goes.
TEST_F(GuidanceTeardownTest, AReachedStopLeavesTheSavedTrip) {
    WriteGpsTrip({1000, 2000, 3000});
    Guidance_GetGpsManager()->SetStopReached(true);
    StopGuidance();
    EXPECT_EQ(SavedStops(), (std::vector<int32_t>{1000, 3000}));

    StartGuidance();
    WriteGpsTrip({1000, 2000});
    Guidance_GetGpsManager()->SetStopReached(true);
    StopGuidance();
    EXPECT_FALSE(SaveExists("gpstrip.trp")) << "with its last stop reached the trip is done";
}

} // namespace

// The next-turn block's codes (turn code, 0x10 roundabout, 0x20 left-hand traffic, 0x80 a ramp next)
// against the turn-arrow frames they show.
TEST(GuidanceArrowImage, ManeuverCodesGiveTheirTurnArrowFrames) {
    // The bits add up to a base frame: 0x17 is roundabout plus 7, frame 19 + 7 = 26, and 0x37 with
    // left-hand traffic is 11 + 7 = 18. The roundabout bit wins over the ramp bit (0x94 gives 19 +
    // 4 = 23), but the stop code 8 wins over the roundabout bit (0x18 gives 8).
    const struct {
        int32_t maneuver;
        int32_t frame;
    } cases[] = {
        {-1, 0},           {0, 0},           {2, 2},           {6, 6},          // plain turns
        {0x22, 2},         {7, 27},          {0x27, 7},                         // u-turns by side
        {8, 8},            {0x18, 8},        {10, 10},         {11, 0},         // stops, unknown
        {0x10, 19},        {0x17, 26},       {0x30, 11},       {0x37, 18},      // roundabouts
        {0x43, 3},         {0x44, 4},        {0x53, 22},                        // keep left/right
        {0x84, 30},        {0x82, 30},       {0x83, 31},       {0x80, 0},       // exits
        {0x94, 23},                                                             // ramp after roundabout
    };
    // A failure prints the code in decimal, so 0x27 shows up as 39.
    for (const auto& c : cases) EXPECT_EQ(Guidance_GetArrowImage(c.maneuver), c.frame) << c.maneuver;
}
