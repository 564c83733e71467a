// (After the other suites: the imported set takes the process's settings store and device root.)
// The demonstration trip made on the imported Monaco set from the product's "PlayDemo" endpoints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
#include "trip/tests/MonacoFixture.h"

namespace {

// The Monaco set's tables number Monaco 2 (France, whose edge the extract holds, is 1).
constexpr int32_t kMonaco = 2;

class MonacoEngines final : public DrivingEngines {
public:
    int32_t CurrentCountryCode() override { return kMonaco; }
    // The set is installed for the test, not in the geocoder's registries: the fixture snaps.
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
    // The test's set carries no place-name indexes for the geocoder: an address asked for is recorded
    // and placed at the product's point for it.
    bool GeocodeAddress(const CWideString& state, const CWideString& city, const CWideString& address,
                        StopRecord* stop) override {
        asked.push_back(std::string(state.GetNarrowText()) + "|" + city.GetNarrowText() + "|" +
                        address.GetNarrowText());
        if (city.IsEmpty() && address.IsEmpty()) return false;
        const bool casino = std::string(address.GetNarrowText()) == "Place du Casino";
        return casino ? SnapToRoad(7427700, 43739300, stop) : SnapToRoad(7433500, 43744500, stop);
    }
    std::vector<std::string> asked;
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
        // What content/product.cfg gives the program.
        Config_SetUserInt("PlayDemo2", "StartLat", 43739300);
        Config_SetUserInt("PlayDemo2", "StartLon", 7427700);
        Config_SetUserInt("PlayDemo2", "StopLat", 43744500);
        Config_SetUserInt("PlayDemo2", "StopLon", 7433500);
    }
    void TearDown() override {
        SetDrivingEngines(nullptr);
        if (m_referenced) GuidanceModule::Instance().Release();
        routetest::MonacoTest::TearDown();
    }
    MonacoEngines m_engines;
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

TEST_F(DemoMonacoTest, WithoutTheSectionTheStopListsGiveTheEndpoints) {
    for (const char* key : {"StartLat", "StartLon", "StopLat", "StopLon"})
        Config_SetUserInt("PlayDemo2", key, 0);
    StopList* favourites = StopList_Get(StopList::kFavorites);
    ASSERT_NE(favourites, nullptr);
    favourites->RemoveAll();
    StopRecord home, work;
    ASSERT_TRUE(Snap(43.7393, 7.4277, &home));
    ASSERT_TRUE(Snap(43.7445, 7.4335, &work));
    home.Code = kStopCodeHome;
    work.Code = kStopCodeWork;
    favourites->AddStop(home, false, false);
    favourites->AddStop(work, false, false);
    NavScreenController* controller = HeapNew<NavScreenController>(nullptr);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->MakeDemoTrip());
    EXPECT_TRUE(controller->DemoEndpointsChosen());
    EXPECT_TRUE(Guidance_GetGpsManager()->GetTrip()->IsRouted());
    HeapDelete(controller);
    favourites->RemoveAll();
}

// Each end without coordinates is its address geocoded; an end with them is not asked for.
TEST_F(DemoMonacoTest, AnEndWithoutCoordinatesIsItsConfiguredAddress) {
    Config_SetUserInt("PlayDemo2", "StartLat", 0);
    Config_SetUserString("PlayDemo2", "StartCity", "Monte-Carlo");
    Config_SetUserString("PlayDemo2", "StartAddress", "Place du Casino");
    Config_SetUserString("PlayDemo2", "StopCity", "Monaco");
    Config_SetUserString("PlayDemo2", "StopAddress", "Avenue Princesse Grace");
    StopRecord start, end;
    ResetStopRecord(&start);
    ResetStopRecord(&end);
    ASSERT_TRUE(m_engines.EndpointsFromSettings(2, &start, &end));
    EXPECT_EQ(m_engines.asked, (std::vector<std::string>{"|Monte-Carlo|Place du Casino"}));
    EXPECT_NEAR(start.Latitude, 43739300, 2000);
    EXPECT_NEAR(end.Latitude, 43744500, 2000);
    Config_SetUserInt("PlayDemo2", "StopLon", 0);
    m_engines.asked.clear();
    ASSERT_TRUE(m_engines.EndpointsFromSettings(2, &start, &end));
    EXPECT_EQ(m_engines.asked.size(), 2u);
    NavScreenController* controller = HeapNew<NavScreenController>(nullptr);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->MakeDemoTrip());
    EXPECT_TRUE(Guidance_GetGpsManager()->GetTrip()->IsRouted());
    HeapDelete(controller);
    // No address either: that end is not placed.
    for (const char* key : {"StartCity", "StartAddress"})
        Config_SetUserString("PlayDemo2", key, "");
    EXPECT_FALSE(m_engines.EndpointsFromSettings(2, &start, &end));
    // The program's geocoder without a text asks nothing and places nothing.
    DrivingEngines plain;
    EXPECT_FALSE(plain.GeocodeAddress(CWideString(), CWideString(), CWideString(), &start));
}

// Nothing configured and nothing in the stop lists: the grid picks still give a routed demonstration
// between two named roads.
TEST_F(DemoMonacoTest, WithNothingConfiguredTheGridPicksStillRoute) {
    for (const char* key : {"StartLat", "StartLon", "StopLat", "StopLon"})
        Config_SetUserInt("PlayDemo2", key, 0);
    for (int32_t list : {StopList::kFavorites, StopList::kRecents})
        if (StopList* stops = StopList_Get(list)) stops->RemoveAll();
    StopRecord start, end;
    int32_t placed = 0;
    for (int32_t pick : {0, 3, 6, 9, 12, -1}) {
        ResetStopRecord(&start);
        ResetStopRecord(&end);
        if (!m_engines.EndpointsFromGrid(pick, &start, &end)) continue;
        ++placed;
        EXPECT_NE(start.Address[0], 0) << pick;
        EXPECT_NE(end.Address[0], 0) << pick;
        EXPECT_FALSE(start.Grid[0] == end.Grid[0] && start.Link[0] == end.Link[0]) << pick;
    }
    EXPECT_GT(placed, 0);
    EXPECT_TRUE(m_engines.EndpointsFromGrid(-1, &start, &end)) << "the whole map";
    EXPECT_FALSE(m_engines.EndpointsFromGrid(-2, &start, &end));
    NavScreenController* controller = HeapNew<NavScreenController>(nullptr);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->MakeDemoTrip());
    EXPECT_TRUE(controller->DemoEndpointsChosen());
    const CTrip* trip = Guidance_GetGpsManager()->GetTrip();
    EXPECT_TRUE(trip->IsRouted());
    EXPECT_EQ(trip->GetStopCount(), 2);
    HeapDelete(controller);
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
