// The whole path over the Monaco import: the club file the import writes beside the region folder,
// read for the set's current region, and the club of a point in Monaco found through the road it snaps
// to, in this process and through the roadside tool.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "qorapp/qorroadside/RoadsideClubs.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/ChildProcess.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

// Place du Casino, Monte-Carlo, and a point of the sea 20 km south-east of the harbour, micro-degrees.
constexpr int32_t kCasinoLat = 43739300, kCasinoLon = 7427700;
constexpr int32_t kSeaLat = 43600000, kSeaLon = 7600000;
// The club content/roadside/clubs.txt gives Monaco.
constexpr char kMonacoClub[] = "Riviera Motoring Circle";

std::string Narrow(const CWideString& text) {
    return text.GetNarrowText() ? text.GetNarrowText() : "";
}

class RoadsideMonacoTest : public tooltest::ImportedMonacoTest {
protected:
    // Monaco's country code in the imported set's own tables.
    static int32_t MonacoCode() {
        region::RegionTables* tables = GetRegionTables();
        return tables != nullptr ? tables->FindJurisdiction(nullptr, u"MC", region::kFormIso2, region::kSpaceCountry)
                                 : 0;
    }
};

TEST_F(RoadsideMonacoTest, TheImportNamesMonacosClubAndThePointFindsIt) {
    ToolDataSet set(ToolDataFolder(s_dir->File("monaco")), true);
    ASSERT_TRUE(set.HasGrids());
    GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
    const int32_t monaco = MonacoCode();
    ASSERT_GT(monaco, 0);

    std::ifstream file(s_dir->File("monaco") + "/info/roadside_asst.xml");
    ASSERT_TRUE(file.good()) << "the import writes the club file into the set's info folder";
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find(std::string("<ClubName>") + kMonacoClub + "</ClubName>"), std::string::npos);
    EXPECT_NE(text.str().find("<CountryCode>" + std::to_string(monaco) + "</CountryCode>"), std::string::npos);

    RoadsideClubs* clubs = MakeLoadedRoadsideClubs();
    ASSERT_NE(clubs, nullptr);
    EXPECT_GE(clubs->ItemCount(), 1);
    RoadsideClub club;
    ASSERT_TRUE(clubs->FindForLocation(kCasinoLat, kCasinoLon, club));
    EXPECT_EQ(Narrow(club.clubName), kMonacoClub);
    EXPECT_EQ(club.countryCode, monaco);
    EXPECT_FALSE(clubs->FindForLocation(kSeaLat, kSeaLon, club)) << "no road near the point at sea";
    HeapDelete(clubs);
}

TEST_F(RoadsideMonacoTest, TheToolPrintsTheClubOfEachPoint) {
    testsupport::ChildProcess tool;
    ASSERT_TRUE(tool.Start(ROADSIDE_PATH, {s_dir->File("monaco"), "43.7393,7.4277", "43.60,7.60"})) << tool.Output();
    ASSERT_EQ(tool.WaitForExit(kGenerousMs), 0) << tool.Output();
    const std::string& out = tool.Output();
    const size_t club = out.find("club ");
    ASSERT_NE(club, std::string::npos) << out;
    EXPECT_NE(out.find(std::string(kMonacoClub) + " | Breakdown Desk | +377 00 00 01 00 | roadside_mc\n", club),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nno club\n"), std::string::npos) << out;
}

} // namespace
