// The guidance tick's report on a real drive: the Monaco extract (monaco.osm.pbf of the shared test
// data; OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0) imported with the
// map-set importer, the navigator's trip routed across the town, a simulated car's sentences fed to the
// fix store as an SDK client feeds them, ten ticks per fix second on a clock that moves only when told.
// Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SpeechRecorder.h"
#include "TextsFixture.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/address/PlaceText.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsSimulator.h"
#include "grid/GridModule.h"
#include "guidance/GuidanceMapPort.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Itinerary.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/NearestLink.h"
#include "region/RegionTables.h"
#include "testsupport/NoWaitClock.h"
#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteLeg.h"

using namespace guidancetest;

namespace {

// The Casino quarter to Larvotto, as tools/drive drives it.
constexpr double kFromLat = 43.7276, kFromLon = 7.4155;
constexpr double kToLat = 43.7445, kToLon = 7.4335;

testsupport::InstalledMapSet* g_set = nullptr;
testsupport::TempDir* g_dir = nullptr;
region::RegionTables* g_tables = nullptr;
std::string g_error;

int OpenMonaco(uint32_t gridId, GridRef& ref) {
    ref = g_set->Grid(gridId);
    return ref.Blob() ? kGridDone : kGridNotDone;
}

std::string Narrow(const CWideString& text) {
    std::string out;
    for (const char16_t* p = text.GetBuffer(); p && *p; ++p)
        out.push_back(char(*p));
    return out;
}
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out.push_back(char(*text));
    return out;
}

// The sentence with its time field (the second) replaced and the check digits made again.
std::string WithTime(const std::string& sentence, const char* hhmmss) {
    const size_t start = sentence.find(',') + 1;
    const size_t end = sentence.find(',', start);
    std::string body = sentence.substr(1, sentence.find('*') - 1);
    body.replace(start - 1, end - start, hhmmss);
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

class MonacoFixture : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        const std::string extract = mapsettest::OsmExtract("monaco.osm.pbf");
        if (!std::filesystem::exists(extract)) return;
        g_dir = new testsupport::TempDir;
        g_set = new testsupport::InstalledMapSet;
        if (!testsupport::InstallOsmExtractShared(*g_set, extract, OsmImportOptions(), &g_error)) {
            g_error = "import: " + g_error;
            return;
        }
        if (DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo()) (void)data->DataState();
        for (const char* folder : {"save", "info", "gps"}) {
            std::filesystem::create_directories(std::filesystem::path(g_set->Root()) / folder);
            CWideString path;
            path.AssignNarrow((std::string("\\") + folder + "\\").c_str());
            GetConfigStore()->SetUserDirectory(folder == std::string("save")   ? "LRSaveDir"
                                               : folder == std::string("info") ? "LRInfoDir"
                                                                               : "LRGPSSaveDir",
                                               path);
        }
        g_tables = new region::RegionTables;
        g_tables->Load(region::RegionSettings::FromConfigStore());
    }
    static void TearDownTestSuite() {
        delete g_tables;
        delete g_set;
        delete g_dir;
        g_tables = nullptr;
        g_set = nullptr;
        g_dir = nullptr;
    }

protected:
    void SetUp() override {
        if (g_set == nullptr) GTEST_SKIP() << "no Monaco extract";
        ASSERT_TRUE(g_error.empty()) << g_error;
        Grid_SwapIndexes(&g_set->Indexes());
        Grid_SwapDataMgr(&g_set->Manager());
        Trip_SetGridOpener(OpenMonaco);
        platform::SetClock(&testsupport::NoWaitClock::Instance());
        GPSData::Instance().MarkSdkFed();
        GuidanceModule::Instance().AddRef();
        m_started = true;
        manager = Guidance_GetGpsManager();
        navigator = Guidance_GetNavigator();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(navigator, nullptr);
        manager->tick.reopenReceiver = 0;
        manager->Update(&report); // what earlier tests left in the store goes
    }
    void TearDown() override {
        if (m_started) GuidanceModule::Instance().Release();
        platform::SetClock(nullptr);
        Trip_SetGridOpener(nullptr);
        Grid_SwapIndexes(nullptr);
        Grid_SwapDataMgr(nullptr);
    }

    static bool Snap(double lat, double lon, StopRecord* out) {
        ResetStopRecord(out);
        out->Longitude = int32_t(lon * 1e6);
        out->Latitude = int32_t(lat * 1e6);
        const NearestLinkSources sources{&g_set->Indexes(), &g_set->Manager(), g_tables};
        return Link_GetNearestGridAndLinkDefault(*out, NearestLink::kLevel0, false, 0, false, sources) ==
               NearestLink::kFound;
    }

    // The navigator's trip routed between the two places, followed; the simulated car's sentences
    // (GSA and RMC per second) over the same route.
    void Route(double toLat = kToLat, double toLon = kToLon) {
        CTrip* trip = navigator->GetTrip();
        StopRecord from, to;
        ASSERT_TRUE(Snap(kFromLat, kFromLon, &from));
        ASSERT_TRUE(Snap(toLat, toLon, &to));
        CTrip driven(2);
        for (CTrip* t : {trip, &driven}) {
            ASSERT_GE(t->AppendStop(from), 0);
            ASSERT_GE(t->AppendStop(to), 0);
            ASSERT_EQ(t->RunRoute(nullptr, false, false), 0);
        }
        trip->SetGuidanceFlag(true);
        manager->SetGuidanceMode(GpsManager::kModeFollow);
        GpsSimulator simulator(&driven, nullptr, nullptr);
        CWideString line;
        simulator.GetGsaSentence(line);
        gsa = Narrow(line);
        while (simulator.GetNextRmcSentence(line))
            rmcs.push_back(Narrow(line));
        ASSERT_GT(rmcs.size(), 40u);
    }
    // Fix n (from 0) fed, then its first tick (the one that takes it); the other nine follow.
    const GuidanceTick& FeedAndTick(size_t n, const char* hhmmss = nullptr) {
        const std::string rmc = hhmmss ? WithTime(rmcs[n], hhmmss) : rmcs[n];
        GPSData::Instance().FeedSentence(gsa.c_str(), int32_t(gsa.size()));
        GPSData::Instance().FeedSentence(rmc.c_str(), int32_t(rmc.size()));
        Tick();
        return report;
    }
    void Tick() {
        testsupport::NoWaitClock::Instance().SleepMs(100);
        manager->Update(&report);
    }
    void Drive(size_t fixes) {
        for (size_t n = 0; n < fixes; ++n) {
            FeedAndTick(n);
            for (int t = 0; t < 9; ++t)
                Tick();
        }
    }

    GpsManager* manager = nullptr;
    Navigator* navigator = nullptr;
    GuidanceTick report{};
    bool m_started = false;
    std::string gsa;
    std::vector<std::string> rmcs;
};

using MonacoTickTest = UsEnglishTexts<MonacoFixture>;

// One tick of the drive, its next-turn block field by field, against the getters the block is made of.
TEST_F(MonacoTickTest, TheNextTurnBlockOfOneTick) {
    Route();
    Drive(20);
    const GuidanceTick& r = FeedAndTick(20);
    ASSERT_EQ(r.positionChanged, 1);
    ASSERT_EQ(navigator->MatchState(), 1) << "the car follows the route";
    const NextTurnInfo& b = r.nextTurn;
    EXPECT_EQ(b.fixKind, 2);
    EXPECT_EQ(b.isDaytime, 1) << "10:00 UTC on 1 January in Monaco";
    EXPECT_EQ(b.iconKind, manager->GetTurnIconKind());
    EXPECT_EQ(b.guidanceByte, 0u);
    EXPECT_EQ(b.navigatorNotice, 0u);
    EXPECT_EQ(b.regulationNotice, 0);
    EXPECT_EQ(b.linkMark, 0);

    // The straight-line distance to the stop, the arrival clock.
    char air[NextTurnInfo::kShortText + 1] = {};
    const double airMiles = manager->GetAirDistanceText(air, sizeof air);
    EXPECT_GT(airMiles, 0.0);
    EXPECT_STREQ(b.distanceText, air);
    EXPECT_NE(std::string(b.distanceText).find("mi"), std::string::npos) << b.distanceText;
    int h = -1, m = -1;
    char ampm[3] = {};
    EXPECT_EQ(std::sscanf(b.arrivalText, "%d:%d %2s", &h, &m, ampm) >= 2, true) << b.arrivalText;
    EXPECT_TRUE(h >= 0 && h <= 23 && m >= 0 && m <= 59) << b.arrivalText;

    // The stop group: the route distance to the stop, number and abbreviated unit apart and together.
    char16_t number[64] = {}, unit[64] = {}, text[256] = {};
    EXPECT_EQ(manager->GetStopDistanceText(text, 256, 0, true, number, 64, unit, 64),
              GpsManager::kStopTextRoute);
    EXPECT_EQ(Narrow(b.stopNumberText), Narrow(number));
    EXPECT_EQ(Narrow(b.stopUnitText), "mi");
    EXPECT_EQ(Narrow(b.stopDistanceText), Narrow(text));
    EXPECT_EQ(Narrow(b.stopDistanceText).rfind(Narrow(number), 0), 0u) << Narrow(b.stopDistanceText);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", manager->GetNextStopDistance(false));
    EXPECT_EQ(Narrow(b.stopNumberText), std::string(buffer)) << Narrow(b.stopNumberText);

    // The instruction group: the distance to the next maneuver as a number and a unit.
    char16_t instruction[256] = {};
    manager->GetNextInstructionTexts(instruction, 256, true, false, true, number, 64, unit, 64, u"");
    EXPECT_FALSE(Narrow(b.instructionNumberText).empty());
    EXPECT_EQ(Narrow(b.instructionNumberText), Narrow(number));
    EXPECT_EQ(Narrow(b.instructionUnitText), Narrow(unit));
    EXPECT_EQ(Narrow(b.instructionDistanceText), Narrow(instruction));

    // Following the route: the road text and the status, no location text; no sign texts.
    char16_t road[NextTurnInfo::kRoadText + 1] = {};
    navigator->GetCurrentRoadText(road, NextTurnInfo::kRoadText + 1, 0, nullptr, nullptr);
    EXPECT_FALSE(Narrow(road).empty());
    EXPECT_EQ(Narrow(b.roadText), Narrow(road));
    EXPECT_EQ(Narrow(b.statusText), Narrow(manager->StatusText()));
    EXPECT_TRUE(Narrow(b.locationText).empty());
    EXPECT_TRUE(Narrow(b.signText1).empty() && Narrow(b.signText2).empty());

    // The safety view at the car's speed: exactly one band.
    uint8_t nearTurn = 0, slow = 0, moderate = 0, fast = 0;
    manager->GetSafetyViewState(false, &nearTurn, &slow, &moderate, &fast);
    EXPECT_EQ(b.nearTurn, nearTurn);
    EXPECT_EQ(b.slow, slow);
    EXPECT_EQ(b.belowHighSpeed, (slow || moderate) && !fast ? 1 : 0);
    EXPECT_EQ(manager->tick.trackCounter, 21) << "one count per fix tick";
}

// At 20:00 UTC the sun has set over Monaco in January; the block says night once the answer is
// computed again (every 21st block), and the map takes the night style.
TEST_F(MonacoTickTest, DayOrNightFollowsTheSunAtThePosition) {
    Route();
    Drive(3);
    EXPECT_EQ(report.nextTurn.isDaytime, 1);
    bool night = false;
    for (size_t n = 3; n < 30 && !night; ++n) {
        night = FeedAndTick(n, "200000").nextTurn.isDaytime == 0;
        for (int t = 0; t < 9; ++t)
            Tick();
    }
    EXPECT_TRUE(night);
}

// A notice the navigator raises reaches the block once; a regulation notice of kind 4 shows once and
// comes again only after a tick without a notice.
TEST_F(MonacoTickTest, OneShotNoticesReachTheBlockOnce) {
    Route();
    Drive(5);
    navigator->RaiseNotice();
    EXPECT_EQ(FeedAndTick(5).nextTurn.navigatorNotice, 1u);
    EXPECT_EQ(FeedAndTick(6).nextTurn.navigatorNotice, 0u);
    manager->SetRegulationNoticeKind(4);
    EXPECT_EQ(FeedAndTick(7).nextTurn.regulationNotice, 1);
    EXPECT_EQ(FeedAndTick(8).nextTurn.regulationNotice, 0);
    manager->SetRegulationNoticeKind(0);
    FeedAndTick(9);
    manager->SetRegulationNoticeKind(4);
    EXPECT_EQ(FeedAndTick(10).nextTurn.regulationNotice, 1);
    // Kind 10 (hazardous loads) shows only for a trip that carries them.
    manager->SetRegulationNoticeKind(0);
    FeedAndTick(11);
    manager->SetRegulationNoticeKind(10);
    EXPECT_EQ(FeedAndTick(12).nextTurn.regulationNotice, 0);
}

// The turn after the next one is shown when it comes within the threshold of the next (0.7 mile by
// default), never when the two coincide (distance 0).
TEST_F(MonacoTickTest, TheNextTurnCodeOnlyForACloseSecondManeuver) {
    Route();
    Drive(21);
    ASSERT_EQ(navigator->MatchState(), 1);
    const double first = std::round(navigator->RouteDistance(0) * 100.0) / 100.0;
    const struct {
        double apart;
        bool shown;
    } cases[] = {{0.0, false}, {0.1, true}, {0.7, true}, {0.8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apart);
        navigator->SetRouteDistance(1, first + c.apart);
        NextTurnInfo block;
        manager->FillNextTurnInfo(&block);
        if (c.shown) {
            EXPECT_GT(block.nextTurnCode, 0);
            EXPECT_EQ(block.nextTurnCode, manager->GetNextTurnCode(false));
        } else {
            EXPECT_EQ(block.nextTurnCode, -1);
        }
    }
}

// A start stop made from the vehicle's place names the nearest city and state of the point and the road
// it is on.
TEST_F(MonacoTickTest, TheStartStopNamesItsCityAndRoad) {
    Route();
    Drive(10);
    const PositionFix* newest = Guidance_GetState()->GetLatestPosition();
    ASSERT_NE(newest, nullptr);
    navigator->SetStartFromMatchedFix(*newest);
    const StopRecord& start = navigator->GetTrip()->GetStop(0)->stop;
    char16_t city[StopRecord::kCityUnits] = {}, stateText[StopRecord::kStateUnits] = {}, county[32] = {};
    ASSERT_GT(Geo_GetNearestCityAndStateW(newest->match.x, newest->match.y, city, StopRecord::kCityUnits,
                                          stateText, StopRecord::kStateUnits, county, 32, 0, nullptr,
                                          nullptr),
              0);
    EXPECT_FALSE(Narrow(start.City).empty());
    EXPECT_EQ(Narrow(start.City), Narrow(city));
    EXPECT_EQ(Narrow(start.State), Narrow(stateText));
    char16_t road[64] = {};
    Guidance_GetState()->GetLocationText(road, 64, nullptr);
    EXPECT_FALSE(Narrow(road).empty());
    EXPECT_EQ(Narrow(start.Address), Narrow(road));
}

// Driving to a stop on the road (the drive that arrives): once the stop comes near, the block shows the
// near-stop icon and the approach prompt is heard, before the arrival is announced.
TEST_F(MonacoTickTest, TheApproachPromptIsPlayedNearTheStop) {
    SpeechRecorder speech;
    Route(43.7393, 7.4277);
    bool nearIcon = false;
    for (size_t n = 0; n < rmcs.size(); ++n) {
        nearIcon = FeedAndTick(n).nextTurn.iconKind == GpsManager::kIconNearStop || nearIcon;
        for (int t = 0; t < 9; ++t)
            Tick();
    }
    EXPECT_TRUE(nearIcon);
    size_t prompt = speech.heard.size(), arrival = speech.heard.size();
    for (size_t i = 0; i < speech.heard.size(); ++i) {
        const Heard& h = speech.heard[i];
        if (h.what == "prompt" && h.kind == GpsManager::kPromptApproaching && prompt == speech.heard.size())
            prompt = i;
        if (h.what == "say" && h.text.find(u"Approaching") != std::u16string::npos) arrival = i;
    }
    ASSERT_LT(prompt, speech.heard.size()) << "no approach prompt";
    EXPECT_LT(prompt, arrival);
}

class RouteEvents final : public CEventListener {
public:
    RouteEvents() : CEventListener(kIds, 1) { Subscribe(); }
    ~RouteEvents() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        ++count;
        return 0;
    }
    int count = 0;

private:
    static constexpr uint32_t kIds[] = {Navigator::kEventRerouted};
};

// The links of an avoid group and how many of them the trip's route drives.
std::pair<int, int> GroupLinksDriven(int32_t groupId, const CTrip& trip) {
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    int links = 0, driven = 0;
    for (uint32_t i = 0; store && i < store->EntryCount(); ++i) {
        AvoidEntry entry{};
        if (!store->EntryAt(i, &entry) || entry.groupId != groupId) continue;
        ++links;
        const RouteSegment* segments = nullptr;
        const uint32_t n = trip.GetLeg(0)->GetSegments(&segments);
        for (uint32_t k = 0; k < n; ++k)
            if (segments[k].gridId == entry.gridId && segments[k].link == entry.link) {
                ++driven;
                break;
            }
    }
    return {links, driven};
}

// Early on the drive to Larvotto the driver asks for a detour of the road ahead: the stretch after the
// next junction is avoided and the new route drives none of it; the added minutes are worked out, the
// route's new place is told (event 114), and taking the group off again gives the route from the
// vehicle back.
TEST_F(MonacoTickTest, ADetourOfTheRoadAheadAndItsUndo) {
    Route();
    Drive(1);
    ASSERT_EQ(navigator->MatchState(), 1);
    CTrip* trip = navigator->GetTrip();
    RouteEvents events;
    int32_t minutes = -1;
    const int32_t added = Guidance_GetState()->PlanDetourForFix(&minutes);
    ASSERT_NE(added, -1);
    EXPECT_EQ(Guidance_GetState()->busyPlanning, 0);
    EXPECT_EQ(events.count, 1);
    EXPECT_GE(minutes, 0);
    EXPECT_EQ(minutes, navigator->DetourAddedMinutes());
    const auto [links, driven] = GroupLinksDriven(navigator->DetourAheadGroup(), *trip);
    EXPECT_GT(links, 3);
    EXPECT_EQ(driven, 0) << links << " links avoided";
    const int32_t detoured = trip->GetLeg(0)->distance;

    navigator->RemoveDetourAhead();
    navigator->RecalculateRoute(true);
    EXPECT_EQ(trip->GetLeg(0)->distance, detoured - added) << "the route from the vehicle without the detour";
    EXPECT_EQ(navigator->DetourAheadGroup(), Navigator::kNoGroup);
}

// A detour around a maneuver's road further on: one record, undone by a count past the list.
TEST_F(MonacoTickTest, ADetourAtAManeuverAndItsUndo) {
    Route();
    Drive(1);
    CTrip* trip = navigator->GetTrip();
    const int32_t maneuver = std::max(navigator->CurrentManeuverIndex(), 0) + 2;
    const uint32_t groups = Trip_GetAvoidFavorStore()->GroupCount();
    const int32_t added = Guidance_GetState()->PlanDetourByIndex(maneuver);
    ASSERT_NE(added, -1);
    ASSERT_EQ(navigator->DetourCount(), 1u);
    EXPECT_NE(navigator->DetourAt(0)->name[0], 0);
    EXPECT_EQ(Trip_GetAvoidFavorStore()->GroupCount(), groups + 1);
    const int32_t detoured = trip->GetLeg(0)->distance;
    navigator->RemoveDetours(3, true);
    EXPECT_EQ(navigator->DetourCount(), 0u);
    EXPECT_EQ(Trip_GetAvoidFavorStore()->GroupCount(), groups);
    EXPECT_EQ(trip->GetLeg(0)->distance, detoured - added);
}

// The turn list's avoid list on the drive: it leaves out the vehicle's place and the destination, each
// row names a maneuver ahead (in the order driven), and the row the driver avoids is undone to nothing.
TEST_F(MonacoTickTest, TheAvoidListsRowsAreTheManeuversAhead) {
    Route();
    Drive(1);
    Itinerary itinerary(navigator->TripId());
    const int32_t rows = itinerary.GetRowCount(false), avoidable = itinerary.GetRowCount(true);
    ASSERT_GE(avoidable, 3);
    EXPECT_EQ(avoidable, rows - 1) << "the two lists count differently on one route";
    EXPECT_EQ(itinerary.ManeuverOfRow(0, false), -1) << "the vehicle's place";
    EXPECT_EQ(itinerary.ManeuverOfRow(rows - 1, false), -1) << "the destination";
    EXPECT_EQ(itinerary.ManeuverOfRow(avoidable, true), -1) << "past the list";
    EXPECT_EQ(itinerary.ManeuverOfRow(-1, true), -1);
    int32_t previous = -1;
    for (int32_t row = 0; row < avoidable; ++row) {
        const int32_t maneuver = itinerary.ManeuverOfRow(row, true);
        EXPECT_GT(maneuver, previous) << row;
        previous = maneuver;
    }

    const uint32_t groups = Trip_GetAvoidFavorStore()->GroupCount();
    ASSERT_NE(Guidance_GetState()->PlanDetourByIndex(itinerary.ManeuverOfRow(1, true)), -1);
    EXPECT_EQ(navigator->DetourCount(), 1u);
    navigator->RemoveDetours(1, true);
    EXPECT_EQ(navigator->DetourCount(), 0u);
    EXPECT_EQ(Trip_GetAvoidFavorStore()->GroupCount(), groups) << "nothing is left avoided";
}

} // namespace
