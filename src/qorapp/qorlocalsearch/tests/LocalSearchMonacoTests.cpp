// The markets local search is offered in, over the Monaco import: a position is snapped to its road and
// the road's jurisdiction looked up in the market list.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "qorapp/ResultPointList.h"
#include "qorapp/qorlocalsearch/LocalSearchClient.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

// Place du Casino, Monte-Carlo, micro-degrees.
constexpr int32_t kCasinoLat = 43739400, kCasinoLon = 7427600;
// The jurisdiction the import gives Monaco's roads (its own country numbering).
constexpr int32_t kImportedMonaco = 2;

class LocalSearchMonacoTest : public tooltest::ImportedMonacoTest {};

TEST_F(LocalSearchMonacoTest, AMarketIsTheJurisdictionOfTheNearestRoad) {
    ToolDataSet set(ToolDataFolder(s_dir->File("monaco")));
    ASSERT_TRUE(set.HasGrids());
    {
        LocalSearchClient client;
        EXPECT_FALSE(client.IsSupportedMarket(kCasinoLat, kCasinoLon)) << "not among the default markets";
    }
    ASSERT_EQ(set.Store().SetInt("user\\LocalSearchSupportedMarkets", "Market0", 95), 1);
    ASSERT_EQ(set.Store().SetInt("user\\LocalSearchSupportedMarkets", "Market1", kImportedMonaco), 1);
    ASSERT_EQ(set.Store().SetInt("user\\LocalSearchSupportedMarkets", "Market2", 0), 1);
    LocalSearchClient client;
    EXPECT_TRUE(client.IsSupportedMarket(kCasinoLat, kCasinoLon));
    EXPECT_FALSE(client.IsSupportedMarket(0, -30000000)) << "no road in the ocean";
}

} // namespace

namespace {

// A chosen result becomes a stop on its road with the place it lies in (and the process ends with the
// place readers' files closed).
TEST_F(LocalSearchMonacoTest, AChosenResultIsSnappedToItsRoadAndNamedByItsPlace) {
    ToolDataSet set(ToolDataFolder(s_dir->File("monaco")));
    ASSERT_TRUE(set.HasGrids());
    StopRecord stop;
    ResetStopRecord(&stop);
    ResultPointList_FillStop(0, &stop, kCasinoLat, kCasinoLon, "Casino", true);
    EXPECT_NE(stop.Grid[0], 0u) << "snapped to a road";
    EXPECT_LT(std::abs(stop.Latitude - kCasinoLat) + std::abs(stop.Longitude - kCasinoLon), 2000)
        << "on a road beside the square";
    EXPECT_EQ(std::u16string(stop.City), u"Monaco");
    EXPECT_EQ(stop.Name[0], u'C');
}

} // namespace
