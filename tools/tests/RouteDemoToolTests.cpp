// The route tool's demonstration finders and return point over Monaco (OpenStreetMap data (c)
// OpenStreetMap contributors, Open Database License 1.0; monaco.osm.pbf of the project's shared data)
// imported by the map-set command. Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <string>

#include "tools/tests/ImportedMonaco.h"
#include "tools/tests/ToolRun.h"

namespace {

class RouteDemoToolTest : public tooltest::ImportedMonacoTest {
protected:
    static tooltest::Outcome Route(const std::string& options) {
        return tooltest::RunCommand(std::string(ROUTE_PATH) + " " + s_dir->File("monaco") + " " + options);
    }
};

TEST_F(RouteDemoToolTest, TheProductsSettingsGiveTheCasinoToLarvotto) {
    const tooltest::Outcome run = Route("--demo --product " + std::string(TROVELA_SOURCE_DIR) + "/content/product.cfg");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("demo settings: 43.739300,7.427700 -> 43.744500,7.433500\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("demo favourite"), std::string::npos) << "the first pair routes";
    EXPECT_NE(run.output.find("Trip: "), std::string::npos) << run.output;

    const tooltest::Outcome wrong = Route("--demo --product " + std::string(TROVELA_SOURCE_DIR) + "/README.md");
    EXPECT_EQ(wrong.status, 2) << wrong.output;
}

TEST_F(RouteDemoToolTest, TheReturnPointIsTheStopOnItsRoad) {
    const tooltest::Outcome run = Route("--return-trip 43.7393,7.4277");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("return 1 43.739300,7.427700 Place du Casino\n"), std::string::npos) << run.output;
}

} // namespace
