// (After the other suites: the imported set takes the process's settings store and device root.)
// The demonstration trip made on the imported Monaco set from the product's "PlayDemoEU" endpoints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/DevicePath.h"
#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavScreenController.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "geocode/address/StopSnap.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "trip/CTrip.h"
#include "trip/DemoRoute.h"
#include "trip/TripRegionModuleTables.h"
#include "trip/TripRegions.h"
#include "trip/tests/MonacoFixture.h"

namespace {

// The set is installed for the test, not in the geocoder's registries nor the Link module: the
// fixture snaps, and an address asked for is recorded and placed at the product's point for it.
class MonacoDemoSources final : public EnginesDemoSources {
public:
    using EnginesDemoSources::EnginesDemoSources;
    int32_t FindStreetInCity(int32_t, const char16_t* state, const char16_t* city, const char16_t* address,
                             StopRecord* out) override {
        asked.push_back(WideToUtf8Text(state) + "|" + WideToUtf8Text(city) + "|" + WideToUtf8Text(address));
        if (WideToUtf8Text(city).empty() && WideToUtf8Text(address).empty()) return 0;
        const bool casino = WideToUtf8Text(address) == "Place du Casino";
        return SnapStopToRoad(casino ? 7427700 : 7433500, casino ? 43739300 : 43744500, out);
    }
    int32_t SnapBestMatch(int32_t longitude, int32_t latitude, StopRecord* out) override {
        return routetest::MonacoTest::Snap(latitude * 1e-6, longitude * 1e-6, out) ? 1 : 0;
    }
    std::vector<std::string> asked;
};

class MonacoEngines final : public DrivingEngines {
public:
    bool SnapToRoad(int32_t longitude, int32_t latitude, StopRecord* stop) override {
        return routetest::MonacoTest::Snap(latitude * 1e-6, longitude * 1e-6, stop);
    }
    GeoPlaceSources PlaceSources() override {
        GeoPlaceSources sources;
        sources.registry = &routetest::MonacoTest::s_set->Registry();
        sources.links = {&routetest::MonacoTest::s_set->Indexes(), &routetest::MonacoTest::s_set->Manager(),
                         routetest::MonacoTest::s_tables};
        return sources;
    }
    bool FillStopPlace(StopRecord* stop) override {
        return Geo_FillStopPlaceFromLink(stop->Grid[0], stop->Link[0], stop, false, stop->Longitude,
                                         stop->Latitude, PlaceSources()) > 0;
    }
    bool ReceiverOpen() override { return true; }
    int32_t ShowMessage(const CWideString&, const char*, uint32_t) override { return 2; }
    DemoRouteSources& DemoSources() override { return sources; }
    MonacoDemoSources sources{*this};
};

class DemoMonacoTest : public routetest::MonacoTest {
protected:
    void SetUp() override {
        routetest::MonacoTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GuidanceModule::Instance().AddRef();
        m_referenced = true;
        // The program's GPS manager follows its trip long before a demonstration is asked for.
        GpsManager* gps = Guidance_GetGpsManager();
        ASSERT_NE(gps, nullptr);
        ASSERT_NE(gps->GetTrip(), nullptr);
        SetDrivingEngines(&m_engines);
        // The demonstration's section is named after the set's region ("PlayDemoEU").
        m_regions = std::make_unique<TripRegionModuleTables>(*s_tables);
        Trip_SetRegionTables(m_regions.get());
        // What content/product.cfg gives the program.
        Config_SetUserInt("PlayDemoEU", "StartLat", 43739300);
        Config_SetUserInt("PlayDemoEU", "StartLon", 7427700);
        Config_SetUserInt("PlayDemoEU", "StopLat", 43744500);
        Config_SetUserInt("PlayDemoEU", "StopLon", 7433500);
    }
    void TearDown() override {
        Trip_SetRegionTables(nullptr);
        SetDrivingEngines(nullptr);
        if (m_referenced) GuidanceModule::Instance().Release();
        routetest::MonacoTest::TearDown();
    }
    MonacoEngines m_engines;
    std::unique_ptr<TripRegionModuleTables> m_regions;
    bool m_referenced = false;
};

TEST_F(DemoMonacoTest, TheCasinoToLarvottoIsRoutedFromTheConfiguredEndpoints) {
    NavScreenController* controller = HeapNew<NavScreenController>(nullptr);
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->MakeDemoTrip());
    EXPECT_TRUE(controller->DemoEndpointsChosen());
    const CTrip* trip = Guidance_GetGpsManager()->GetTrip();
    ASSERT_NE(trip, nullptr);
    EXPECT_TRUE(trip->IsRouted());
    EXPECT_EQ(trip->GetStopCount(), 2);
    EXPECT_NEAR(controller->DemoStart().Latitude, 43739300, 2000);
    EXPECT_NEAR(controller->DemoEnd().Latitude, 43744500, 2000);
    HeapDelete(controller);
}

// Without the section the demo starts at home (before work) with a destination 7 miles off, in one of
// the grids of the extract's edges; the search starts at a grid's centre with one 7 or 4 miles off.
TEST_F(DemoMonacoTest, WithoutTheSectionHomeOrTheSearchGiveThePair) {
    for (const char* key : {"StartLat", "StartLon", "StopLat", "StopLon"})
        Config_SetUserInt("PlayDemoEU", key, 0);
    StopList* favourites = StopList_Get(StopList::kFavorites);
    ASSERT_NE(favourites, nullptr);
    favourites->RemoveAll();
    StopRecord home, work;
    ASSERT_TRUE(Snap(43.7393, 7.4277, &home));
    ASSERT_TRUE(Snap(43.7445, 7.4335, &work));
    work.Code = kStopCodeWork;
    home.Code = kStopCodeHome;
    favourites->AddStop(work, false, false);
    favourites->AddStop(home, false, false);
    const int32_t far = int32_t(kDemoFarMiles * kDemoMicroDegreesPerMile + 0.5);
    const int32_t near = int32_t(kDemoNearMiles * kDemoMicroDegreesPerMile + 0.5);
    const auto apart = [&](const StopRecord& a, const StopRecord& b, int32_t d) {
        const int32_t dx = std::abs(a.Longitude - b.Longitude), dy = std::abs(a.Latitude - b.Latitude);
        return (dx == 0 || dx == d) && (dy == 0 || dy == d) && dx + dy > 0;
    };
    StopRecord start, end;
    ASSERT_EQ(m_engines.DemoFromFavourite(&start, &end), 1);
    EXPECT_EQ(start.Code, kStopCodeHome) << "home before work";
    EXPECT_TRUE(apart(start, end, far));
    EXPECT_FALSE(WideToUtf8Text(end.City).empty());
    favourites->RemoveAll();
    for (int32_t offset : kDemoSearchOffsets) {
        ResetStopRecord(&start);
        ResetStopRecord(&end);
        ASSERT_EQ(m_engines.DemoSearch(offset, &start, &end), 1) << offset;
        EXPECT_GE(start.Grid[0], 0) << offset;
        EXPECT_FALSE(WideToUtf8Text(start.City).empty()) << offset;
        EXPECT_TRUE(apart(start, end, far) || apart(start, end, near)) << offset;
    }
}

// Each end without coordinates is its address looked up; an end with them is not asked for.
TEST_F(DemoMonacoTest, AnEndWithoutCoordinatesIsItsConfiguredAddress) {
    Config_SetUserInt("PlayDemoEU", "StartLat", 0);
    Config_SetUserInt("PlayDemoEU", "StartLon", 0);
    Config_SetUserString("PlayDemoEU", "StartCity", "Monte-Carlo");
    Config_SetUserString("PlayDemoEU", "StartAddress", "Place du Casino");
    Config_SetUserString("PlayDemoEU", "StopCity", "Monaco");
    Config_SetUserString("PlayDemoEU", "StopAddress", "Avenue Princesse Grace");
    StopRecord start, end;
    ASSERT_EQ(m_engines.DemoFromSettings(&start, &end), 1);
    EXPECT_EQ(m_engines.sources.asked, (std::vector<std::string>{"|Monte-Carlo|Place du Casino"}));
    EXPECT_NEAR(start.Latitude, 43739300, 2000);
    EXPECT_NEAR(end.Latitude, 43744500, 2000);
    Config_SetUserInt("PlayDemoEU", "StopLat", 0);
    Config_SetUserInt("PlayDemoEU", "StopLon", 0);
    m_engines.sources.asked.clear();
    ASSERT_EQ(m_engines.DemoFromSettings(&start, &end), 1);
    EXPECT_EQ(m_engines.sources.asked.size(), 2u);
    NavScreenController* controller = HeapNew<NavScreenController>(nullptr);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->MakeDemoTrip());
    EXPECT_TRUE(Guidance_GetGpsManager()->GetTrip()->IsRouted());
    HeapDelete(controller);
    // No address either: that end is not placed.
    for (const char* key : {"StartCity", "StartAddress"})
        Config_SetUserString("PlayDemoEU", key, "");
    EXPECT_EQ(m_engines.DemoFromSettings(&start, &end), 0);
}

TEST_F(DemoMonacoTest, ADemoTripFileIsLoadedWithItsPlacesOrRefused) {
    NavScreenController* controller = HeapNew<NavScreenController>(nullptr);
    ASSERT_NE(controller, nullptr);
    CTrip* trip = Guidance_GetGpsManager()->GetTrip();
    ASSERT_TRUE(controller->MakeDemoTrip());
    // The made trip written as a demonstration file in the device's folder, then the trip emptied.
    std::filesystem::create_directories(std::filesystem::path(s_set->Root()) / "demos");
    const auto wide = [](const char* text) {
        CWideString s;
        s.AssignNarrow(text);
        return s;
    };
    trip->SetSaveFileName(wide("\\demos\\demo_monaco.trp"));
    ASSERT_EQ(trip->SaveToFile(), 1);
    trip->SetSaveFileName(CWideString());
    trip->ClearStops();
    EXPECT_TRUE(controller->LoadDemoTrip(wide("\\demos\\demo_monaco")));
    EXPECT_EQ(trip->GetStopCount(), 2);
    EXPECT_NEAR(controller->DemoStart().Latitude, 43739300, 2000);
    CWideString city;
    city.Assign(controller->DemoStart().City);
    EXPECT_FALSE(city.IsEmpty());
    // A missing file and one that is no trip.
    EXPECT_FALSE(controller->LoadDemoTrip(wide("\\demos\\demo_none")));
    {
        std::ofstream bad(std::filesystem::path(s_set->Root()) / "demos" / "demo_bad.trp");
        bad << "\x01\x02 not a trip";
    }
    EXPECT_FALSE(controller->LoadDemoTrip(wide("\\demos\\demo_bad")));
    HeapDelete(controller);
}

} // namespace
