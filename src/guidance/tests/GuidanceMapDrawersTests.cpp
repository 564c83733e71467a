// What guidance gives the map (the chevron's factory and source), the backlight mode and the
// daylight bias of a time zone.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "GuidanceFixture.h"
#include "guidance/GuidanceMapDrawers.h"
#include "guidance/GuidanceState.h"
#include "guidance/TimeZoneBias.h"
#include "guidance/TrafficCorridorDrawer.h"
#include "guidance/TrailDrawer.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/ChevronDrawer.h"
#include "map/DrawerFactory.h"
#include "dqorutil/CHeap.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "guidance/Navigator.h"
#include "testsupport/PassCount.h"

using namespace guidancetest;

namespace {

// The recorder handed to GpsManager is a plain function with no captures, so what it hears has to
// live outside the fixture. It is emptied per test and before each case, which leaves only that
// case's calls to compare.
std::vector<std::string> g_power;

void RecordPower(const char* device, bool hold) {
    g_power.push_back(std::string(device) + (hold ? " hold" : " release"));
}

class GuidanceBacklightTest : public GuidanceTest {
protected:
    // The base goes first because it puts the settings store in place and references guidance. The
    // recorder is set before the test's first accessor call makes the GpsManager, so it is already
    // listening when that object appears.
    void SetUp() override {
        GuidanceTest::SetUp();
        g_power.clear();
        GpsManager::SetBacklightPower(&RecordPower);
    }
    // The reverse order: the recorder is taken out before the base stops guidance, so nothing done
    // during the stop reaches g_power.
    void TearDown() override {
        GpsManager::SetBacklightPower(nullptr);
        GuidanceTest::TearDown();
    }
};

TEST_F(GuidanceBacklightTest, ModesZeroAndOneKeepTheDisplayLitAndEveryModeIsSaved) {
    ASSERT_NE(Guidance_GetGpsManager(), nullptr);
    EXPECT_TRUE(Guidance_GetGpsManager()->BacklightHeld()) << "setting 0 holds it from the start";
    struct Case {
        int32_t mode;
        bool held;
        const char* change; // what the platform is told, null nothing
    };
    // The order of the cases matters, as each starts from the hold the one before left. From the
    // held start, 2 releases, 0 holds again, 1 finds it held and reports nothing, 7 releases, and
    // -1 finds it released and reports nothing.
    for (const Case& c : {Case{2, false, " release"}, Case{0, true, " hold"}, Case{1, true, nullptr},
                          Case{7, false, " release"}, Case{-1, false, nullptr}}) {
        g_power.clear();
        GpsManager::SetBacklightMode(c.mode);
        EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "Backlight"), c.mode);
        EXPECT_EQ(Guidance_GetGpsManager()->Settings().backlightMode, c.mode);
        EXPECT_EQ(Guidance_GetGpsManager()->BacklightHeld(), c.held) << c.mode;
        // Applied at once; the platform hears of a change only.
        EXPECT_EQ(g_power, c.change ? std::vector<std::string>{std::string("BKL1:") + c.change}
                                    : std::vector<std::string>{})
            << c.mode;
    }
    g_power.clear();
    // Mode -1 is still set and the display is not held, so a further update changes nothing and
    // must stay silent.
    Guidance_GetGpsManager()->UpdateBacklightRequirement(false);
    EXPECT_TRUE(g_power.empty());

    // Without guidance nothing is stored.
    StopGuidance();
    // The stop had no hold to give back, since the last mode left the display released. With a
    // manager present, mode 0 would have recorded "BKL1: hold" here.
    GpsManager::SetBacklightMode(0);
    EXPECT_TRUE(g_power.empty());
}

// Every date bears the same year, so only month, day and time of day can decide a case; fields not
// set here stay zero.
CalendarTime Date(uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0) {
    CalendarTime t{};
    t.year = 2026;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    return t;
}

TEST(TimeZoneRecordTest, DaylightBiasAppliesFromTheStartDateUpToTheEndDate) {
    guidance::TimeZoneRecord north;
    north.bias = 300;
    north.daylightBias = -60;
    north.startDate = Date(3, 8, 2);
    north.endDate = Date(11, 1, 2);
    guidance::TimeZoneRecord south = north; // daylight time across the turn of the year
    // The start now lies after the end, so daylight time is everything outside the span from April
    // to October: 31 December and 1 January both give 300 - 60 = 240, while 20 June gives 300.
    south.startDate = Date(10, 4, 2);
    south.endDate = Date(4, 5, 3);
    guidance::TimeZoneRecord none = north;
    // A start month of 0 marks a zone without daylight time. The daylight bias of -60 and the end
    // date are left in place to show that they are then ignored.
    none.startDate.month = 0;
    struct Case {
        const guidance::TimeZoneRecord* zone;
        CalendarTime now;
        int32_t bias;
    };
    // The start minute is included and the end minute is not: 8 March gives 300 at 1:59 and 240 at
    // 2:00, 1 November gives 240 at 1:59 and 300 at 2:00.
    const Case cases[] = {
        {&north, Date(1, 15), 300},       {&north, Date(3, 8, 1, 59), 300}, {&north, Date(3, 8, 2), 240},
        {&north, Date(7, 1), 240},        {&north, Date(11, 1, 1, 59), 240}, {&north, Date(11, 1, 2), 300},
        {&south, Date(12, 31, 23, 59), 240}, {&south, Date(1, 1), 240},   {&south, Date(4, 5, 3), 300},
        {&south, Date(6, 20), 300},       {&south, Date(10, 4, 2), 240},   {&none, Date(7, 1), 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.zone->GetBiasAt(c.now), c.bias) << c.now.month << "/" << c.now.day << " " << c.now.hour;
    // The zone without daylight time answers its bias whatever the clock says.
    EXPECT_EQ(none.GetCurrentBias(), 300);
}

TEST_F(GuidanceTest, TheLookupKnowsThreeTypesByTheirExactNamesAndMakesTheirDrawers) {
    // Near misses in case, a trailing space and an empty name all count as unknown and give null,
    // as does a null name.
    for (const char* other : {"trail", "TRAFFIC", "Chevron ", "", "Route"})
        EXPECT_EQ(Guidance_FindDrawerFactory(other), nullptr) << other;
    EXPECT_EQ(Guidance_FindDrawerFactory(nullptr), nullptr);
    struct Case {
        const char* name;
        bool (*is)(MapDrawer*);
    } cases[] = {
        {"Chevron", [](MapDrawer* d) { return dynamic_cast<ChevronDrawer*>(d) != nullptr; }},
        {"Traffic", [](MapDrawer* d) { return dynamic_cast<TrafficCorridorDrawer*>(d) != nullptr; }},
        {"Trail", [](MapDrawer* d) { return dynamic_cast<TrailDrawer*>(d) != nullptr && d->IsSprite(); }},
    };
    for (const Case& c : cases) {
        DrawerFactory* factory = Guidance_FindDrawerFactory(c.name);
        ASSERT_NE(factory, nullptr) << c.name;
        MapDrawer* drawer = factory->Create();
        ASSERT_NE(drawer, nullptr) << c.name;
        EXPECT_TRUE(c.is(drawer)) << c.name;
        EXPECT_EQ(drawer->RefCount(), 1) << c.name;
        // The caller owns the one reference Create returns and another on the factory from the
        // lookup; both are given back here.
        drawer->Release();
        factory->Release();
    }
}

TEST_F(GuidanceTest, TheChevronSourceReadsTheNewestPositionAndTheStandingSpeed) {
    ChevronSource* source = Guidance_GetChevronSource();
    GuidanceState* state = Guidance_GetState();
    ASSERT_NE(state, nullptr);
    state->straightLineMode = 1;
    // Latitude comes first and in degrees, whereas the scene holds micro-degrees with longitude as
    // x: 7.4277 becomes x 7427700 and 43.7393 becomes y 43739300.
    state->AddPosition(43.7393, 7.4277, 31.0, 120.0, 10126, 120000, nullptr, false, 0);
    Guidance_PublishChevronScene();
    ChevronScene scene;
    ASSERT_TRUE(source->ReadScene(&scene));
    EXPECT_EQ(scene.positionCount, 1);
    EXPECT_EQ(scene.newest.raw.x, 7427700);
    EXPECT_EQ(scene.newest.raw.y, 43739300);
    EXPECT_DOUBLE_EQ(scene.newest.speed, 31.0);
    EXPECT_DOUBLE_EQ(scene.newest.gpsHeading, 120.0);
    EXPECT_EQ(scene.newest.matchedGrid, -1);
    EXPECT_DOUBLE_EQ(scene.headingSpeedThreshold, state->minMovingSpeed);
    EXPECT_TRUE(scene.straightLine);
    EXPECT_FALSE(scene.hasDestination);

    StopGuidance();
    // The source outlives the guidance objects and answers false without them; the state pointer
    // must not be used after the stop.
    EXPECT_FALSE(source->ReadScene(&scene));
}

// The map's drawing thread reads the chevron's scene while the UI thread adds positions, moves the
// cursor and replaces the trip with its re-routed copy, freeing the old one: the reader sees only
// scenes the UI thread made whole (ThreadSanitizer reported dozens of races when it read the live
// objects).
TEST_F(GuidanceTest, ConcurrentChevronReadsWhileTheTripIsReplacedAndPositionsCome) {
    ChevronSource* source = Guidance_GetChevronSource();
    GuidanceState* state = Guidance_GetState();
    TripManager* manager = Trip_GetManager();
    Navigator* navigator = Guidance_GetNavigator();
    ASSERT_NE(state, nullptr);
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(navigator, nullptr);
    // Each replacement is made under this same id, so the lookup by id in the loop finds the
    // newest copy every time.
    const int32_t tripId = navigator->TripId();
    ASSERT_NE(manager->GetTrip(tripId), nullptr);
    Guidance_PublishChevronScene();
    std::atomic<bool> done{false};
    // Latitudes run from 43.7393 to 43.74129, so a counted position with y below 43000000, such as
    // a zero, can only come from a half-made scene.
    std::atomic<int> odd{0};
    testsupport::PassCount reads;
    std::thread reader([&] {
        ChevronScene scene;
        while (!done.load()) {
            // A scene is made whole: its newest position and its count agree.
            if (source->ReadScene(&scene) && scene.positionCount > 0 && scene.newest.raw.y < 43000000) ++odd;
            // Counts every pass, also one whose read gave no scene, so the writer's wait depends
            // only on the reader still running.
            reads.Add();
        }
    });
    // Each new scene after a read, so that reads and publications interleave.
    int seen = 0;
    // Declared outside the loop so that the check after the join can tell a full run of 200 from
    // one cut short.
    int i = 0;
    for (; i < 200 && reads.WaitPast(&seen); ++i) {
        state->AddPosition(43.7393 + i * 1e-5, 7.4277, 31.0, 120.0, 10126, 120000 + i, nullptr, false, 0);
        state->cursor = *state->GetLatestPosition();
        CTrip* copy = HeapNew<CTrip>(tripId);
        EXPECT_NE(copy, nullptr);
        // Leaves the loop instead of asserting: a return from the test here would destroy a thread
        // not yet joined, which ends the process.
        if (copy == nullptr) break;
        copy->CopyFrom(*manager->GetTrip(tripId), CTrip::kCopySettings | CTrip::kCopyStops);
        // ReplaceTrip hands back the old trip, which the caller must free. This happens before the
        // next publication, so for a moment the reader still has a scene made while the freed trip
        // was current.
        HeapDelete(manager->ReplaceTrip(tripId, copy));
        Guidance_PublishChevronScene();
    }
    done = true;
    // The thread uses locals by reference, so it has to end before they go out of scope.
    reader.join();
    EXPECT_EQ(i, 200) << "the reader stopped reading";
    EXPECT_EQ(odd.load(), 0);
}

} // namespace
