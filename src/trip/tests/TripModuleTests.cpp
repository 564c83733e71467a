#include <gtest/gtest.h>

#include <vector>

#include "TripFixture.h"
#include "dqorutil/CPageHeap.h"
#include "grid/GridBlobBuilder.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "region/RegionModule.h"
#include "region/tests/RegionTestFiles.h"
#include "trip/TripGrid.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/MileageLog.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

using namespace triptest;

namespace {

std::u16string OneTrip(const std::u16string& name) {
    return u"Data Version:\r\nStart Trip=" + name +
           u"\r\nHasStopOptions=1\r\nEnd Trip\r\n\r\nEnd Stop\r\n\r\n";
}

// The module referenced for one test; its last release stops it.
class TripModuleTest : public TripTest {
protected:
    void Start() {
        TripModule::Instance().AddRef();
        m_started = true;
    }
    void StopModule() {
        if (m_started) TripModule::Instance().Release();
        m_started = false;
    }
    void TearDown() override {
        StopModule();
        TripModule::SetManagerFactory(nullptr);
        TripTest::TearDown();
    }

private:
    bool m_started = false;
};

// Asks for the manager from inside the start, as the trips the load makes do.
TripManager* g_seenDuringStart = nullptr;
int g_regionCalls = 0;

class ReentrantRegions final : public FakeRegions {
public:
    bool HasAccessRules() const override {
        if (g_regionCalls++ == 0) g_seenDuringStart = Trip_GetManager();
        return true;
    }
};

TripManager* NoManager() {
    return nullptr;
}

} // namespace

TEST_F(TripModuleTest, FirstAccessLoadsTheUserTrips) {
    WriteSave("usertrip.dat", Utf16File(OneTrip(u"Mine")));
    Start();
    TripManager* manager = Trip_GetManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(U(manager->GetTrip(-1)->FileName()), u"Mine");
    EXPECT_EQ(Trip_GetManager(), manager);
    EXPECT_NE(Trip_GetAvoidFavorStore(), nullptr);
    EXPECT_NE(Trip_GetMileageLog(), nullptr);
    ASSERT_NE(TripModule::Instance().GetSearchHeap(), nullptr);
    EXPECT_EQ(TripModule::Instance().GetSearchHeap()->RegionSize(), TripModule::kSearchHeapPageBytes);
    EXPECT_STREQ(TripModule::Instance().GetName(), "Trip");
    EXPECT_EQ(TripModule::Instance().Tuning().gridLimitLevel0, 20);
    EXPECT_EQ(TripModule::Instance().Tuning().unionDistance, 4.0);
    StopModule();
    EXPECT_EQ(Trip_GetManager(), nullptr) << "after the stop";
    EXPECT_EQ(Trip_GetAvoidFavorStore(), nullptr);
}

TEST_F(TripModuleTest, AnAccessorReachedDuringTheStartAnswersTheManagerMadeSoFar) {
    ReentrantRegions regions;
    Trip_SetRegionTables(&regions);
    g_seenDuringStart = nullptr;
    g_regionCalls = 0;
    Start();
    TripManager* manager = Trip_GetManager();
    EXPECT_GT(g_regionCalls, 0) << "the load made a trip";
    EXPECT_EQ(g_seenDuringStart, manager);
    EXPECT_NE(manager, nullptr);
}

TEST_F(TripModuleTest, AFailedManagerLeavesTheOtherMembers) {
    TripModule::SetManagerFactory(NoManager);
    Start();
    EXPECT_EQ(Trip_GetManager(), nullptr);
    EXPECT_NE(Trip_GetAvoidFavorStore(), nullptr);
}

TEST_F(TripModuleTest, NewStopsTakeTheDefaultsOfTheFollowedUserTrip) {
    const std::u16string stops = u"Start StopOpt=A\r\nCost=3\r\nLoaded=0\r\nEnd StopOpt\r\n"
                                 u"Start StopOpt=B\r\nCost=4\r\nEnd StopOpt\r\n";
    WriteSave("usertrip.dat", Utf16File(OneTrip(u"A") + OneTrip(u"B")));
    WriteSave("userstop.dat", Utf16File(stops));
    Start();
    TripManager* manager = Trip_GetManager();
    CTrip* trip = manager->GetTrip(manager->CreateTrip());
    trip->ClearStops();
    trip->AppendStop(Stop(1, 1));
    EXPECT_EQ(trip->GetStopOption(0, CTrip::kStopCost), 3) << "no default trip: the current one";
    EXPECT_EQ(trip->GetStopOption(0, CTrip::kStopLoaded), 0);
    trip->SetDefaultTrip(W(u"B"));
    trip->AppendStop(Stop(2, 2));
    EXPECT_EQ(trip->GetStopOption(1, CTrip::kStopCost), 4);
    trip->SetDefaultTrip(W(u"Nobody"));
    trip->AppendStop(Stop(3, 3));
    EXPECT_EQ(trip->GetStopOption(2, CTrip::kStopCost), 0) << "built-in";
}

// The trip code reaches the Grid and Region modules only through its seams: the start fills them, with
// the region tables read from the grid folder and grids through the Grid module's current manager, and
// the stop empties them. Tables a caller installed first are kept.
TEST_F(TripModuleTest, TheStartConnectsTheGridAndRegionModulesAndTheStopLetsGo) {
    m_dir.Write("grid/region.dat", regiontest::SmallRegions());
    m_dir.Write("grid/country.dat", regiontest::SmallCountries());
    m_dir.Write("grid/jurisdiction.dat", regiontest::SmallStates());
    // Tables an earlier test's accessor loaded from its own folder stay until the module shuts down,
    // which a test that keeps the module up for the rest of the process prevents (ctest runs each test
    // in a process of its own).
    if (RegionModule::Instance().RefCount() > 0) GTEST_SKIP() << "the Region module is held by an earlier test";
    RegionModule::Instance().AddRef();
    RegionModule::Instance().Release();
    Start();
    ASSERT_NE(Trip_GetManager(), nullptr) << "the first accessor starts the module";
    TripRegionTables* regions = Trip_GetRegionTables();
    ASSERT_NE(regions, nullptr);
    EXPECT_EQ(regions->CountryCount(), 5);
    EXPECT_EQ(regions->StateCount(), 6);
    EXPECT_EQ(regions->InstalledRegionCode(), 4);
    char text[16];
    regions->RegionShortText(text, sizeof text);
    EXPECT_STREQ(text, "NA");
    // Every row's text leads back to its row, as the trip files' speed blocks rely on.
    for (int32_t row = 0; row < regions->CountryCount(); ++row) {
        ASSERT_TRUE(regions->JurisdictionName(row, TripRegionTables::kCountryKind, text, sizeof text)) << row;
        const int32_t code = regions->FindJurisdiction(text, TripRegionTables::kCountryKind,
                                                       TripRegionTables::kCountryKind);
        EXPECT_EQ(regions->JurisdictionIndex(code, TripRegionTables::kCountryKind), row) << text;
    }
    EXPECT_FALSE(regions->JurisdictionName(5, TripRegionTables::kCountryKind, text, sizeof text));
    EXPECT_EQ(regions->JurisdictionIndex(44, TripRegionTables::kStateKind), 1) << "Texas, second by code";
    EXPECT_TRUE(regions->DrivesOnLeft(212));
    EXPECT_FALSE(regions->DrivesOnLeft(80));
    ASSERT_TRUE(regions->JurisdictionText(80, TripRegionTables::kCountryKind, text, sizeof text));
    EXPECT_STREQ(text, "EU");

    // A grid of a store made current, as a tool opening its own data set does.
    const uint32_t id = 0x00000123;
    GridIndexSet indexes("\\nowhere", GridRect{});
    indexes.ForLevel(id)->AddExtraCell(id, {1000, 1000, 2000, 2000});
    GridDataFiles::Sources sources;
    sources.indexes = &indexes;
    GridDataMgr store("\\nowhere", GridDataMgr::Budget::kFixed, sources);
    GridBlobBuilder builder(id);
    builder.ListAllTables();
    std::vector<uint8_t> bytes(builder.BlobSize());
    ASSERT_EQ(builder.Write(bytes.data(), uint32_t(bytes.size())), bytes.size());
    ASSERT_EQ(SetGridData(&store, id, uint32_t(bytes.size()), bytes.data()), 1);
    Grid_SwapDataMgr(&store);
    GridRef grid;
    EXPECT_EQ(Trip_OpenGrid(id, grid), kGridDone);
    Grid_SwapDataMgr(nullptr);

    StopModule();
    EXPECT_EQ(Trip_GetRegionTables(), nullptr);
    EXPECT_EQ(Trip_OpenGrid(id, grid), kGridNotDone);

    FakeRegions own;
    Trip_SetRegionTables(&own);
    Start();
    Trip_GetManager();
    EXPECT_EQ(Trip_GetRegionTables(), &own);
    StopModule();
    EXPECT_EQ(Trip_GetRegionTables(), &own) << "the stop takes away only what the start put in";
}
