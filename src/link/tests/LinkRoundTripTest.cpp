// A small network written by the map-set writer, installed, and read back through the grid data
// manager, the Link module's name files and word lists, and region tables loaded from the files.
#include <gtest/gtest.h>

#include <memory>

#include "LinkTestSupport.h"
#include "grid/GridModule.h"
#include "grid/LinkBaseRecord.h"
#include "link/ExitText.h"
#include "link/LinkAttributes.h"
#include "link/LinkListCache.h"
#include "link/LinkModule.h"
#include "link/StreetNames.h"
#include "region/LinkJurisdiction.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

constexpr int32_t kX = 7420000; // micro-degrees, near Monaco
constexpr int32_t kY = 43730000;
constexpr int32_t kStep = 1000;
constexpr uint8_t kUsa = 224;
constexpr uint8_t kFrance = 73;

enum Declared : uint32_t { kMain, kRamp, kRoundabout, kOak, kTruckLane, kNameless, kNorth, kLinkCount };

RoadNetwork Network() {
    RoadNetwork n;
    // Nodes 0..6 along a line to the east, node 7 north of node 6.
    for (int i = 0; i < int(kLinkCount); ++i)
        n.AddNode(kX + i * kStep, kY);
    n.AddNode(kX + (int(kLinkCount) - 1) * kStep, kY + kStep);
    const uint32_t street = n.AddStreetType({"St", "Street", 0x02});
    n.AddPrefix({"N", "North", 0});
    n.regions.regions = {{4, "North America", "NA", true, true}, {3, "Europe", "EU", true, false}};
    n.regions.countries = {{kUsa, "United States", "USA", "US", "USA", "", "NA", 840, 'R', true},
                           {kFrance, "France", "FRA", "FR", "F", "F", "EU", 250, 'R', true}};
    n.regions.states = {{5, "California", "CA", kUsa}};
    n.regions.accessRules = {{"US", kUsa, 1.5, 1.0, 0.0}};
    const auto link = [&](uint32_t i) {
        RoadLinkSpec s;
        s.from = i;
        s.to = i + 1;
        s.country = kUsa;
        return s;
    };
    RoadLinkSpec main = link(kMain);
    RoadName mainName("Main");
    mainName.streetType = uint16_t(street);
    mainName.phoneme = "meIn";
    main.names = {mainName};
    main.routingFlags = 0x02;
    main.laneMarkers = {{1, 5, false}, {2, 6, false}};
    n.AddLink(main);
    RoadLinkSpec ramp = link(kRamp);
    ramp.form = RoadForm::kRamp;
    ramp.names = {RoadName("Ramp Road")};
    ramp.signPost.exitNumber = 12;
    ramp.signPost.exitSuffix = "a";
    ramp.signPost.texts = {{1, 0, "Main Street"}, {2, 0, "I-5"}};
    n.AddLink(ramp);
    RoadLinkSpec roundabout = link(kRoundabout);
    roundabout.form = RoadForm::kRoundabout;
    n.AddLink(roundabout);
    RoadLinkSpec oak = link(kOak);
    RoadName oakName("Oak Road");
    oakName.inNameFile = true;
    oakName.phoneme = "oUk";
    oak.names = {oakName};
    oak.country = kFrance;
    n.AddLink(oak);
    RoadLinkSpec truck = link(kTruckLane);
    truck.names = {RoadName("Hauptstrasse", 2), RoadName("High Street", 1)};
    truck.truck.height = 150;
    truck.truck.weightPerAxle = 900;
    n.AddLink(truck);
    n.AddLink(link(kNameless));
    n.AddLink(link(kNorth));
    n.truckWeights = {0, 1000, 2500};
    return n;
}

class LinkRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_network = Network();
        ASSERT_EQ(BuildMapSetGrids(m_network, MapSetBuildOptions(), &m_build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_set.Install(m_build), MapSetResult::kOk);
        m_linkModule = std::make_unique<linktest::LinkModuleOnRegistry>(m_set.Registry());
        m_tables.Load(region::RegionSettings::FromConfigStore());
        m_language.StartUp(); // the family numbers of the settings' built-in defaults
        linktest::UseLanguage(m_language, kLanguageUsEnglish,
                              u"Key=RoadExit\nUS=Exit\nKey=Roundabout\nUS=Roundabout\nKey=and\nUS=and\n");
        m_sources.language = &m_language;
        m_sources.tables = &m_tables;
    }

    // The level-0 grid and row of a declared link.
    std::pair<GridRef, int32_t> Link(uint32_t declared) {
        const std::vector<MapSetLinkRef> pieces = m_build.layout.LinksOf(0, declared);
        EXPECT_EQ(pieces.size(), 1u);
        return {m_set.Grid(pieces[0].gridId), pieces[0].link};
    }
    std::string Name(uint32_t declared) {
        auto [grid, row] = Link(declared);
        char out[64];
        Link_GetStreetName(grid, row, out, sizeof out, {}, m_sources);
        return out;
    }
    std::string Phoneme(uint32_t declared) {
        auto [grid, row] = Link(declared);
        const LinkInfoRecord info = LinkInfoView(grid).Get(row);
        const NameInfoRecord name = NameInfoView(grid).Get(info.firstName);
        char out[64];
        Link_GetPhonemeText(name.PhonemeReference(), PhonemeNamesView(grid), out, 63, m_sources);
        return out;
    }

    RoadNetwork m_network;
    MapSetBuild m_build;
    testsupport::InstalledMapSet m_set;
    std::unique_ptr<linktest::LinkModuleOnRegistry> m_linkModule;
    region::RegionTables m_tables;
    Language m_language{nullptr};
    StreetNameSources m_sources;
};

TEST_F(LinkRoundTripTest, NamesExitsAndKindsReadBackAsDeclared) {
    EXPECT_EQ(Name(kMain), "Main Street") << "the street type from the installed word list";
    EXPECT_EQ(Name(kRamp), "Exit 12A (Main Street)");
    EXPECT_EQ(Name(kRoundabout), "Roundabout");
    EXPECT_EQ(Name(kOak), "Oak Road") << "from street.snm";
    EXPECT_EQ(Name(kTruckLane), "High Street") << "UK English for a US English user";
    EXPECT_EQ(Name(kNameless), "") << "not another link's name";
    EXPECT_EQ(Phoneme(kMain), "meIn");
    EXPECT_EQ(Phoneme(kOak), "oUk") << "from phoneme.snm";
    EXPECT_EQ(StreetType_FindByWord("street"), 1);

    auto [grid, row] = Link(kRamp);
    JunctionLanes lanes;
    const LinkSignPostRecord post = LinkSignPostView(grid).Get(row);
    SignPost_DecodeEntries(SignPostDescriptionView(grid), uint32_t(post.descriptionOffset) + 1,
                           post.entryCount, lanes);
    ASSERT_EQ(lanes.signTexts.Count(), 2u);
    EXPECT_EQ(lanes.signTexts.GetAt(1)->type, 2);
    EXPECT_EQ(linktest::Narrow(lanes.signTexts.GetAt(1)->text.GetBuffer()), "I-5");
    EXPECT_EQ(std::u16string(lanes.exitSuffix), u"a");
}

TEST_F(LinkRoundTripTest, TruckLimitsRoutingFlagsLanesAndCountries) {
    ASSERT_NE(m_tables.Country(kUsa), nullptr);
    EXPECT_EQ(std::u16string(m_tables.Country(kUsa)->regionCode), u"NA");
    EXPECT_EQ(m_tables.GetTruckDefault(kUsa, 2), 162);
    EXPECT_EQ(m_tables.currentRegion.load(), region::kRegionNorthAmerica);
    ASSERT_NE(m_tables.State(5), nullptr);
    EXPECT_EQ(m_tables.GetAccessRuleValue(kUsa, 1), 1500);

    auto [truckGrid, truckRow] = Link(kTruckLane);
    VehicleDims dims;
    dims.truckNetworkMask = 0;
    EXPECT_EQ(Link_GetVehicleAccess(truckGrid, truckRow, VehicleType::kTruck, 0, &dims, &m_tables),
              VehicleAccess::kHeightLimit)
        << "150 under the default height 162 of country 224";
    dims.Height = 100;
    dims.WeightPerAxle = 1000;
    EXPECT_EQ(Link_GetVehicleAccess(truckGrid, truckRow, VehicleType::kTruck, 0, &dims, &m_tables),
              VehicleAccess::kWeightLimit);
    EXPECT_EQ(Link_GetVehicleAccess(truckGrid, truckRow, VehicleType::kAuto, 0, nullptr, &m_tables), 0);
    EXPECT_EQ(Link_GetVehicleAccess(truckGrid, truckRow, VehicleType::kTruckEdit, 0, nullptr, &m_tables),
              VehicleAccess::kTruckRestricted);

    auto [mainGrid, mainRow] = Link(kMain);
    EXPECT_TRUE(Link_TestRoutingFlag(mainGrid, mainRow, 1));
    EXPECT_FALSE(Link_TestRoutingFlag(truckGrid, truckRow, 1));
    CDynArray<int32_t> lanes;
    lanes.SetCount(3);
    Link_GetLaneMarkers(mainGrid, mainRow, lanes, 0, 2, 0, 0);
    EXPECT_EQ(lanes[1], 5);
    EXPECT_EQ(lanes[2], 6);

    auto [namelessGrid, namelessRow] = Link(kNameless);
    auto [northGrid, northRow] = Link(kNorth);
    uint8_t fromStart = 0;
    int16_t in = -1, out = -1;
    EXPECT_EQ(Link_GetTurnAngle(namelessGrid, namelessRow, 1, northGrid, northRow, &fromStart, &in, &out),
              -90)
        << "east, then north: a left turn";
    EXPECT_EQ(fromStart, 1);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 90);
    EXPECT_EQ(Link_GetTurnAngle(northGrid, northRow, 0, namelessGrid, namelessRow, &fromStart, &in, &out), 90)
        << "south, then west along the nameless link against its direction: a right turn";

    uint16_t weight = 0;
    uint8_t flag = 0, routeType = 0;
    EXPECT_TRUE(SpecRestr_GetTruckWeight(SpecRestrRecord{0, 4, 0, int16_t(0x0502), 0}, &weight, &flag,
                                         &routeType, &m_set.Registry()));
    EXPECT_EQ(weight, 2500) << "from the installed truckweights.dat";
    EXPECT_EQ(routeType, 5);

    auto [oakGrid, oakRow] = Link(kOak);
    EXPECT_EQ(Link_GetJurisdiction(oakGrid, oakRow), kFrance);
    EXPECT_EQ(m_tables.ConvertCode(nullptr, Link_GetJurisdiction(oakGrid, oakRow), region::kSpaceRegion,
                                   region::kSpaceCountry),
              3);
}

} // namespace

namespace {

// The forms by grid id read through the Grid module's current manager and the Region module, which
// loads the installed region files from the folder the settings name.
TEST_F(LinkRoundTripTest, TheFormsByGridIdReadThroughTheModules) {
    Grid_SwapDataMgr(&m_set.Manager());
    const MapSetLinkRef oak = m_build.layout.LinksOf(0, kOak)[0];
    const MapSetLinkRef truck = m_build.layout.LinksOf(0, kTruckLane)[0];
    const MapSetLinkRef ramp = m_build.layout.LinksOf(0, kRamp)[0];
    EXPECT_EQ(Link_GetJurisdiction(oak.gridId, oak.link), kFrance);
    ASSERT_NE(GetRegionTables(), nullptr);
    // The module's tables are those of the set installed when it came up, maybe another test's.
    GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
    EXPECT_EQ(GetRegionTables()->GetLinkRegion(oak.gridId, oak.link), 3);
    EXPECT_EQ(GetRegionTables()->GetLinkRegion(truck.gridId, truck.link), region::kRegionNorthAmerica);
    EXPECT_EQ(Link_GetVehicleAccess(truck.gridId, truck.link, VehicleType::kTruck, 0, nullptr),
              VehicleAccess::kHeightLimit);
    char name[64];
    Link_GetStreetName(ramp.gridId, ramp.link, name, sizeof name, true, true, true, 0, 7, false, &m_language);
    EXPECT_STREQ(name, "Exit 12A (Main Street)");
    char16_t exit[63];
    EXPECT_EQ(Link_GetExitText(ramp.gridId, ramp.link, exit, 63, 3, &m_language), 1);
    EXPECT_FALSE(Link_TestRoutingFlag(oak.gridId, oak.link, 1));
    Grid_SwapDataMgr(nullptr);
}

} // namespace
