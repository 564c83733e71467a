/*
 * Checks how the guidance manager takes its settings and reacts to change: the ranges it accepts,
 * its ten-slot table of prompt distances by unit and region, and the effect of vehicle, mode,
 * playback, walking and language. Manager, navigator, state and trip are reached through global
 * getters, so a test changes shared objects and reads the outcome back from them. Order matters:
 * settings, region code and vehicle are put in place before the manager that should see them is
 * asked for, built or told to reload. Where two sets of settings must be compared, a test builds a
 * GpsManager of its own beside the shared one.
 */
#include <gtest/gtest.h>

#include "GuidanceFixture.h"
#include "gpsdata/LastFix.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/Language.h"
#include "region/RegionModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/TripDirections.h"

using namespace guidancetest;

namespace {

void SetCurrentVehicle(CTrip* trip, uint32_t vehicle) {
    trip->StoreOption(TripOption::kVehicleType, int32_t(vehicle));
}

// Makes the installed region's code the current one.
void UseRegionCode(const char16_t* code) {
    region::RegionTables* tables = GetRegionTables();
    // A fatal failure here leaves only this helper; the calling test carries on, as gtest does not
    // unwind callers.
    ASSERT_NE(tables, nullptr);
    region::RegionRecord* record = HeapNew<region::RegionRecord>();
    record->code.Assign(code);
    // The number is the count before the append, so it equals the index the record is about to
    // get: with two regions present the new one is number 2. Taking the count after the append
    // would be one too high.
    record->number = int32_t(tables->regions.Count());
    tables->regions.Append(record);
    // Made current last, when the list already holds the record that the number refers to.
    tables->currentRegion.store(record->number);
}

// The point count is accepted from 0 to 1000 with both ends included; -5 and 1001 give the default
// of 10. Format names are matched whole and without regard to case, so "Bmp" is known while
// "rawraw2" and "pngxxxxxx", which merely begin with a known name, count as other.
TEST_F(GuidanceTest, SettingsOutsideTheirRangeFallBack) {
    struct Case {
        int32_t points;
        int32_t expectedPoints;
        const char* format;
        int32_t expectedFormat;
    };
    const Case cases[] = {
        {-5, 10, "PNG", GpsManager::kImagePng},       {1001, 10, "gif", GpsManager::kImageOther},
        {0, 0, "Bmp", GpsManager::kImageBmp},         {1000, 1000, "raw", GpsManager::kImageRaw},
        {10, 10, "rawraw2", GpsManager::kImageOther}, {10, 10, "pngxxxxxx", GpsManager::kImageOther},
    };
    ASSERT_NE(Guidance_GetGpsManager(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        SetUser("GPS", "NumExtrapolationPts", c.points);
        SetUserText("User Settings", "MapImageFormat", c.format);
        // Built after the two settings are stored and anew for each case, so that it reads exactly
        // this case's values.
        GpsManager manager;
        EXPECT_EQ(manager.Settings().extrapolationPoints, c.expectedPoints);
        EXPECT_EQ(manager.Settings().imageFormat, c.expectedFormat);
    }
}

TEST_F(GuidanceTest, TheCutoffTableHasItsTenDefaultsInSlotOrder) {
    GpsManager* manager = Guidance_GetGpsManager();
    struct Row {
        int32_t kind;
        double distance;
        int32_t seconds;
        uint8_t enabled;
    };
    // An entry can work by distance in miles, by seconds, by both or by neither: slot 0 has
    // 0.0236742 mi (about 125 ft) and 8 seconds, slots 1 to 4 have a distance, slots 5 to 8 have
    // seconds, and slot 9 has nothing set. Slots 0, 2, 3 and 4 start switched on.
    const Row rows[] = {{8, 0.0236742, 8, 1}, {5, 0.13, 0, 0},  {2, 0.3, 0, 1},   {10, 1.0, 0, 1},
                        {12, 2.0, 0, 1},      {15, 0.0, 35, 0}, {16, 0.0, 14, 0}, {17, 0.0, 9, 0},
                        {18, 0.0, 1, 0},      {19, 0.0, 0, 0}};
    // Fatal on purpose: the loop dereferences ten entries without checking them.
    ASSERT_EQ(manager->CutoffCount(), 10u);
    for (int32_t slot = 0; slot < 10; ++slot) {
        SCOPED_TRACE(slot);
        const PromptCutoff* entry = manager->Cutoff(slot);
        EXPECT_EQ(entry->kind, rows[slot].kind);
        EXPECT_DOUBLE_EQ(entry->distance, rows[slot].distance);
        EXPECT_EQ(entry->seconds, rows[slot].seconds);
        EXPECT_EQ(entry->enabled, rows[slot].enabled);
        // The way back from kind to slot must agree with the table, or a change made by kind would
        // land in another entry.
        EXPECT_EQ(GpsManager::SlotOfKind(entry->kind), slot);
    }
}

TEST_F(GuidanceTest, SwitchingToKilometresRedefaultsTheThreeNearEntriesOnly) {
    GpsManager* manager = Guidance_GetGpsManager();
    SetUser("User Settings", "DistUnits", 1);
    // The distances belong to the unit they were loaded for, so the table is loaded again after
    // the unit changes.
    manager->LoadPromptCutoffs();
    // Now in kilometres. 0.0381 km is the same length as 0.0236742 mi, while 0.13 and 0.3 mi
    // become the round values 0.2 and 0.5 km. The last two keep their numbers, so the prompt at 1
    // mile becomes one at 1 kilometre.
    const double expected[] = {0.0381, 0.2, 0.5, 1.0, 2.0};
    for (int32_t slot = 0; slot < 5; ++slot)
        EXPECT_DOUBLE_EQ(manager->Cutoff(slot)->distance, expected[slot]) << slot;
    EXPECT_EQ(manager->Cutoff(0)->units, 1);
}

TEST_F(GuidanceTest, InARegionCodedEUMilesAreGivenInYards) {
    // Lower case is enough for the code to be recognised. No reload follows, so the code has to be
    // there before the manager is asked for.
    UseRegionCode(u"eu");
    GpsManager* manager = Guidance_GetGpsManager();
    EXPECT_EQ(manager->UseYards(), 1);
    // The yard entry stays in the slot of the mile entry but has its own kind: slot 2 goes from
    // kind 2 to 4 and slot 1 from 5 to 7. Distances are still held in miles, 500 yd as 0.284091
    // and 200 yd as 0.113636.
    EXPECT_EQ(manager->Cutoff(2)->kind, 4);
    EXPECT_DOUBLE_EQ(manager->Cutoff(2)->distance, 500 / 1760.0);
    EXPECT_EQ(manager->Cutoff(1)->kind, 7);
    EXPECT_DOUBLE_EQ(manager->Cutoff(1)->distance, 200 / 1760.0);
    EXPECT_EQ(manager->Cutoff(1)->yard, 1);
}

// A yard entry's window is 25 yards either side of its distance, narrower than the 0.05 miles of a
// mile entry: 500 yd is 0.284091 mi, its window 0.269886 to 0.298295 mi.
TEST_F(GuidanceTest, AYardEntryFiresWithin25YardsOfItsDistance) {
    UseRegionCode(u"eu");
    GpsManager* manager = Guidance_GetGpsManager();
    // At a standstill no lead time adds to the reach of an entry, so the distance window alone
    // decides.
    manager->fix.position.speed = 0.0;
    const struct {
        double miles;
        int32_t kind;
    } cases[] = {{0.2982, 4}, {0.2984, 0}, {0.2700, 4}, {0.2698, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(manager->GetPromptKind(c.miles, false, nullptr, 0, false, false, false, nullptr, 0, nullptr, 0,
                                         nullptr),
                  c.kind)
            << c.miles;
}

TEST_F(GuidanceTest, ElsewhereTheyStayInMiles) {
    // A region is current here too, so it is the code and not the mere presence of a region that
    // brings in the yards.
    UseRegionCode(u"NA");
    GpsManager* manager = Guidance_GetGpsManager();
    EXPECT_EQ(manager->UseYards(), 0);
    EXPECT_EQ(manager->Cutoff(2)->kind, 2);
    EXPECT_DOUBLE_EQ(manager->Cutoff(2)->distance, 0.3);
    EXPECT_DOUBLE_EQ(manager->Cutoff(1)->distance, 0.13);
}

// This numbering differs from the kinds held in the table: kind 8 is in slot 0 by SlotOfKind, but
// the number 8 gives slot 3 here. Numbers without a slot give -1, among them 12 in the middle of
// the range. The two lookups must not be swapped.
TEST_F(GuidanceTest, APromptNumberNamesTheSlotOfItsKind) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 2},  {2, 2},  {3, 1},   {6, 0},   {7, 0},
                                                 {8, 3},  {11, 4}, {12, -1}, {13, 5},  {16, 8},
                                                 {17, 9}, {18, 9}, {19, 9},  {20, -1}, {-1, -1}};
    for (const auto& [n, slot] : cases)
        EXPECT_EQ(GpsManager::CutoffSlotOfKind(n), slot) << n;
}

TEST_F(GuidanceTest, ChangingACutoffIsSavedAndMarksItUnspoken) {
    GpsManager* manager = Guidance_GetGpsManager();
    EXPECT_EQ(manager->IsPromptCutoffEnabled(6), 0);
    manager->SetPromptCutoff(6, true, 0.25);
    EXPECT_EQ(manager->IsPromptCutoffEnabled(5), 1) << "kinds 5 to 7 share slot 1";
    EXPECT_DOUBLE_EQ(manager->Cutoff(1)->distance, 0.25);
    // The setting is named after the slot, not the kind: kind 6 is saved under Cutoff1. It holds
    // the on or off flag.
    EXPECT_EQ(UserInt("User Settings", "Cutoff1"), 1);
    manager->SetPromptCutoff(6, false, 0.0);
    EXPECT_DOUBLE_EQ(manager->Cutoff(1)->distance, 0.25) << "no distance given: kept";
    EXPECT_EQ(UserInt("User Settings", "Cutoff1"), 0);
    manager->SetPromptCutoff(14, true, 1.0);
    EXPECT_EQ(manager->IsPromptCutoffEnabled(14), 0) << "no slot";
}

TEST_F(GuidanceTest, TheNearTurnPromptDependsOnTheRoadOfTheCurrentManeuver) {
    GpsManager* manager = Guidance_GetGpsManager();
    Navigator* navigator = Guidance_GetNavigator();
    EXPECT_EQ(manager->IsPromptAllowedNow(1), 0) << "off by default";
    EXPECT_EQ(manager->IsPromptAllowedNow(0), 1);
    manager->SetPromptCutoff(5, true, 0.0);
    // Stored between the making of the two managers: the first goes on without the warning, the
    // second is built with it.
    SetUser("User Settings", "200mWarningOnPrimary", 1);
    GpsManager warnsOnPrimary;
    warnsOnPrimary.SetPromptCutoff(5, true, 0.0);

    TripDirections* directions = navigator->GetTrip()->GetDirections();
    ASSERT_NE(directions, nullptr);
    // The case table relies on these becoming maneuvers 0 to 3, so the list has to be empty before
    // the loop.
    for (uint8_t roadClass : {1, 3, 4, 5}) {
        Maneuver* m = HeapNew<Maneuver>();
        m->roadClass = roadClass;
        directions->Maneuvers().Append(m);
    }
    struct Case {
        int32_t maneuver;
        bool warnOnPrimary;
        uint8_t allowed;
    };
    // Once switched on, the prompt is held back on classes 1, 3 and 4 and allowed on class 5.
    // Class 4 is asked of both managers and is allowed by the one with the setting. Indices -1 and
    // 9 name no maneuver, and then the road holds nothing back.
    const Case cases[] = {{0, false, 0}, {1, false, 0},  {2, false, 0}, {2, true, 1},
                          {3, false, 1}, {-1, false, 1}, {9, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maneuver);
        navigator->SetCurrentManeuverIndex(c.maneuver);
        EXPECT_EQ((c.warnOnPrimary ? warnsOnPrimary : *manager).IsPromptAllowedNow(1), c.allowed);
    }
}

TEST_F(GuidanceTest, TheVehicleDecidesTheModeAndTheWalkingMode) {
    struct Case {
        uint32_t vehicle;
        int32_t mode;
        uint8_t pedestrian;
        double minSpeed;
    };
    const Case cases[] = {{TripVehicle::kAuto, 0, 0, 5.0},
                          {TripVehicle::kWalking, 0, 1, 2.0},
                          {TripVehicle::kCrowFlies, 2, 1, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        SetCurrentVehicle(CurrentTrip(), c.vehicle);
        // Must be listening before the manager is asked for: the test sets no mode itself, yet
        // expects exactly one mode event.
        EventLog events;
        GpsManager* manager = Guidance_GetGpsManager();
        EXPECT_EQ(manager->GuidanceMode(), c.mode);
        EXPECT_EQ(Guidance_GetState()->pedestrian, c.pedestrian);
        EXPECT_EQ(Guidance_GetState()->minMovingSpeed, c.minSpeed);
        EXPECT_EQ(manager->FollowingRoute(), c.mode == 0);
        const std::vector<SeenEvent> mode = events.Of(41);
        ASSERT_EQ(mode.size(), 1u);
        EXPECT_EQ(mode[0].payloadKind, 2u);
        EXPECT_EQ(mode[0].code, 1u);
        EXPECT_EQ(mode[0].value, uint32_t(c.mode));
        EXPECT_EQ(events.Of(50).size(), c.pedestrian ? 1u : 0u) << "walkers tell the extrapolation choice";
        // Guidance starts afresh so that the next vehicle is taken up by a new start and not by a
        // manager already in a mode.
        StopGuidance();
        StartGuidance();
    }
}

TEST_F(GuidanceTest, ModeChangesSwitchFollowingAndDropTheDirections) {
    GpsManager* manager = Guidance_GetGpsManager();
    CTrip* trip = Guidance_GetNavigator()->GetTrip();
    // Makes sure there are directions to lose; otherwise the null checked below would prove
    // nothing.
    ASSERT_NE(trip->GetDirections(), nullptr);
    manager->SetGuidanceMode(GpsManager::kModePlan);
    EXPECT_FALSE(manager->FollowingRoute());
    EXPECT_EQ(trip->Directions(), nullptr);
    manager->SetGuidanceMode(GpsManager::kModeFollow);
    EXPECT_TRUE(manager->FollowingRoute());
    manager->SetFollowRoute(false);
    EXPECT_FALSE(manager->FollowingRoute());
}

TEST_F(GuidanceTest, ExtrapolationByChoicePlaybackAndWalking) {
    SetUser("GPS", "UseExtrapolation", 1);
    // The route demo counts as playback as well.
    ScriptedReceiver* playback = ScriptedRouteDemo();
    ASSERT_NE(playback, nullptr);
    GpsManager* manager = Guidance_GetGpsManager();
    struct Case {
        int32_t value;
        bool playing;
        bool walking;
        uint8_t expected;
    };
    // Values -1 and 0 follow the stored setting, except that walking turns it off unless a
    // playback runs. Value 1 asks for a playback, 2 and 4 give yes even to a walker, and 3 gives
    // no even during playback.
    const Case cases[] = {
        {-1, false, false, 1}, {0, false, false, 1}, {0, false, true, 0},
        {0, true, true, 1},    {1, false, false, 0}, {1, true, false, 1},
        {2, false, true, 1},   {3, true, false, 0},  {4, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " playing " << c.playing << " walking " << c.walking);
        playback->SetOpen(c.playing);
        Guidance_GetState()->pedestrian = c.walking ? 1 : 0;
        EXPECT_EQ(manager->UseExtrapolation(c.value), c.expected);
    }
    // The last case leaves the walking mode on, which alone would give 0 and hide whether the
    // setting was read.
    Guidance_GetState()->pedestrian = 0;
    playback->SetOpen(false);
    SetUser("GPS", "UseExtrapolation", 0);
    EXPECT_EQ(manager->UseExtrapolation(0), 0) << "the setting off";
}

TEST_F(GuidanceTest, TheExtrapolationEventFollowsThePedestrianMode) {
    SetUser("GPS", "UseExtrapolation", 1);
    GpsManager* manager = Guidance_GetGpsManager();
    EXPECT_EQ(manager->ExtrapolationOn(), 1);
    // The manager is not told directly; its answer has to change through the guidance state's
    // switch.
    Guidance_GetState()->SetPedestrianMode(true);
    EXPECT_EQ(manager->ExtrapolationOn(), 0);
    Guidance_GetState()->SetPedestrianMode(false);
    EXPECT_EQ(manager->ExtrapolationOn(), 1);
}

TEST_F(GuidanceTest, ANewLanguageDropsTheDirectionsToBeBuiltAgain) {
    GpsManager* manager = Guidance_GetGpsManager();
    CTrip* trip = Guidance_GetNavigator()->GetTrip();
    ASSERT_NE(trip->GetDirections(), nullptr);
    ASSERT_NE(manager, nullptr);
    GetEventBus()->Send(kEventLanguageSaved, nullptr);
    EXPECT_EQ(trip->Directions(), nullptr) << "not routed: nothing to build";
}

TEST_F(GuidanceTest, WithoutALastKnownPositionTheLocationStopIsLeftAlone) {
    // The program's last-fix record outlives a test: a test before may have left a position in it.
    if (LastFix* last = GPSData::Instance().GetLastFix()) {
        // An all-zero position overwrites whatever was there, so the result does not depend on the
        // order in which tests run.
        GpsPosition none{};
        last->Update(none, PackedDateTime{100000, 10101});
    }
    StopRecord stop = Stop(5, 6);
    // A marker in the caller's record: on a result of 0 the name, the longitude and the empty
    // address must all be as they were.
    stop.Name[0] = u'N';
    EXPECT_EQ(Guidance_GetGpsManager()->GetCurrentLocationStop(&stop), 0);
    EXPECT_EQ(stop.Name[0], u'N');
    EXPECT_EQ(stop.Longitude, 5);
    EXPECT_EQ(stop.Address[0], 0);
}

} // namespace
