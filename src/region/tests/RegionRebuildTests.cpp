// The present flags rebuilt from the roads: a sketched network near Monaco, written by the map-set
// writer with every present flag cleared, installed and made the grid module's current data, then the
// region tables loaded from its files as the program loads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/RoadNetwork.h"

namespace {

using region::RegionTables;

// Near the probe point of country 141 (7.417629 E, 43.733380 N).
constexpr int32_t kX = 7417000;
constexpr int32_t kY = 43733000;
constexpr int32_t kStep = 500;
constexpr uint8_t kFrance = 73;
constexpr uint8_t kItaly = 110;
// A country no region holds ("XX").
constexpr uint8_t kNowhere = 99;
// A code of the probe table in Europe.
constexpr uint8_t kProbed = 141;

// One motorway link per country named (every level holds it), east of each other; every present flag
// cleared.
RoadNetwork Network(const std::vector<uint8_t>& linkCountries) {
    RoadNetwork n;
    for (size_t i = 0; i <= linkCountries.size(); ++i)
        n.AddNode(kX + int32_t(i) * kStep, kY);
    n.regions.regions = {{4, "North America", "NA", false, false}, {3, "Europe", "EU", false, false}};
    n.regions.countries = {{kFrance, "France", "FRA", "FR", "F", "F", "EU", 250, 'R', false},
                           {kNowhere, "Nowhere", "XXX", "XX", "X", "X", "XX", 999, 'R', false},
                           {kItaly, "Italy", "ITA", "IT", "I", "I", "EU", 380, 'R', false},
                           {kProbed, "Probed", "PRB", "PB", "P", "P", "EU", 492, 'R', false},
                           {224, "United States", "USA", "US", "USA", "", "NA", 840, 'R', false}};
    for (size_t i = 0; i < linkCountries.size(); ++i) {
        RoadLinkSpec s;
        s.from = uint32_t(i);
        s.to = uint32_t(i + 1);
        s.country = linkCountries[i];
        s.roadClass = 1;
        n.AddLink(s);
    }
    return n;
}

class RegionRebuildTest : public ::testing::Test {
protected:
    // The grid module comes up over this test's folder and goes with it: a later load of another
    // test must not find these grids.
    void SetUp() override { GridModule::Instance().AddRef(); }
    void TearDown() override {
        Grid_SwapIndexes(nullptr);
        Grid_SwapDataMgr(nullptr);
        GridModule::Instance().Release();
    }
    // Installs the network and makes it the grid module's current data.
    void Install(const RoadNetwork& network) {
        MapSetBuild build;
        ASSERT_EQ(BuildMapSetGrids(network, MapSetBuildOptions(), &build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_set.Install(build), MapSetResult::kOk);
        Grid_SwapIndexes(&m_set.Indexes());
        Grid_SwapDataMgr(&m_set.Manager());
    }
    void Load(RegionTables& tables) {
        region::RegionSettings settings = region::RegionSettings::FromConfigStore();
        settings.writeFiles = true;
        tables.Load(settings);
    }
    std::string File(const char* name) {
        std::ifstream in(m_set.Root() + "/NA/data/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteFile(const char* name, const std::string& text) {
        std::ofstream(m_set.Root() + "/NA/data/" + name, std::ios::binary) << text;
    }
    // country.dat again with one country's present flag changed.
    void SetCountryFlag(int32_t code, bool present) {
        const std::string countries = File(region::kCountryFile);
        RegionTables edited;
        edited.AddCountryData(countries.data(), countries.size());
        ASSERT_NE(edited.countries.GetAt(code), nullptr);
        edited.countries.GetAt(code)->present = present;
        edited.WriteCountryFile(testsupport::InstalledMapSet::kDeviceFolder);
    }
    static bool CountryPresent(const RegionTables& t, int32_t code) {
        return t.Country(code) != nullptr && t.Country(code)->present;
    }
    static bool RegionPresent(const RegionTables& t, int32_t number) {
        return t.Region(number) != nullptr && t.Region(number)->present;
    }

    testsupport::InstalledMapSet m_set;
};

TEST_F(RegionRebuildTest, TheGridsMarkTheirCountriesAndTheWrittenFlagsAreReadNextTime) {
    ASSERT_NO_FATAL_FAILURE(Install(Network({kFrance, kItaly, kNowhere, kFrance})));
    const std::string regionsBefore = File(region::kRegionFile);
    RegionTables tables;
    Load(tables);
    EXPECT_TRUE(CountryPresent(tables, kFrance));
    EXPECT_TRUE(CountryPresent(tables, kItaly));
    EXPECT_FALSE(CountryPresent(tables, kNowhere)) << "its region is no region: never marked";
    EXPECT_FALSE(CountryPresent(tables, 224));
    EXPECT_TRUE(RegionPresent(tables, 3));
    EXPECT_FALSE(RegionPresent(tables, 4));
    EXPECT_EQ(tables.currentRegion.load(), 3) << "the only present region is chosen";
    EXPECT_EQ(tables.presentCountryCount, 3) << "France, Italy and the probed country on their roads";
    EXPECT_TRUE(CountryPresent(tables, kProbed)) << "its point has roads and Europe was marked";
    EXPECT_NE(File(region::kRegionFile), regionsBefore) << "written back";

    // The next load reads the flags: a flag cleared by hand stays cleared (no rebuild).
    RegionTables again;
    Load(again);
    EXPECT_TRUE(CountryPresent(again, kItaly));
    ASSERT_NO_FATAL_FAILURE(SetCountryFlag(kItaly, false));
    RegionTables read;
    Load(read);
    EXPECT_FALSE(CountryPresent(read, kItaly));
    EXPECT_TRUE(CountryPresent(read, kFrance));
}

TEST_F(RegionRebuildTest, RegionLinesWithoutFlagsRebuildEvenWhenCountriesHaveThem) {
    ASSERT_NO_FATAL_FAILURE(Install(Network({kFrance})));
    // Italy marked by hand, the regions all 0: the roads decide, and Italy has none.
    ASSERT_NO_FATAL_FAILURE(SetCountryFlag(kItaly, true));
    RegionTables tables;
    Load(tables);
    EXPECT_TRUE(CountryPresent(tables, kFrance));
    EXPECT_FALSE(CountryPresent(tables, kItaly));
    RegionTables written;
    const std::string regions = File(region::kRegionFile);
    EXPECT_TRUE(written.AddRegionData(regions.data(), regions.size())) << regions;
}

TEST_F(RegionRebuildTest, AProbeNeedsItsRegionMarkedAndNoGridsChangeNothing) {
    // Roads at the probe point, but of a North American country: Europe is not marked, nor the probe.
    ASSERT_NO_FATAL_FAILURE(Install(Network({224})));
    RegionTables tables;
    Load(tables);
    EXPECT_TRUE(RegionPresent(tables, 4));
    EXPECT_FALSE(RegionPresent(tables, 3));
    EXPECT_FALSE(CountryPresent(tables, kProbed));
    EXPECT_EQ(tables.HasRoadDataAt(0x40000000, 7417629, 43733380), 1);
    EXPECT_EQ(tables.HasRoadDataAt(0x40000000, -100000000, -40000000), 0) << "no roads there";

    // An index of no grids: the files stay as they are.
    std::filesystem::create_directories(m_set.Root() + "/empty");
    GridIndexSet empty("\\empty\\", GridIndexSet::kWorld);
    Grid_SwapIndexes(&empty);
    WriteFile(region::kRegionFile, "");
    const std::string countries = File(region::kCountryFile);
    RegionTables none;
    Load(none);
    EXPECT_EQ(File(region::kCountryFile), countries);
    Grid_SwapIndexes(nullptr);
}

} // namespace
