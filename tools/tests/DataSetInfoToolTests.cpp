// datasetinfo --regions over Monaco imported by the map-set command with every present flag of its
// region files cleared: the load rebuilds the flags from the roads, writes them back, and the next run
// reads them. (The rebuild reads the road grids of level 2, which in this import hold French links
// only; Monaco's roads are on the levels below.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "ImportedMonaco.h"
#include "ToolRun.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class DataSetInfoRegionsTest : public tooltest::ImportedMonacoTest {};

TEST_F(DataSetInfoRegionsTest, FlagsClearedInTheFilesAreRebuiltFromTheRoadsAndReadNextTime) {
    testsupport::TempDir device;
    std::error_code copied;
    std::filesystem::copy(s_dir->File("monaco"), device.File("trovela"), std::filesystem::copy_options::recursive,
                          copied);
    ASSERT_FALSE(copied) << copied.message();
    const std::string data = device.File("trovela/EU/data/");
    // Region lines end "<number> <present> <current>"; country lines hold "<side> <present> Y".
    const std::string regions = ReadText(data + "region.dat"), countries = ReadText(data + "country.dat");
    ASSERT_NE(countries.find(" R 1 Y "), std::string::npos) << countries;
    WriteText(data + "region.dat", std::regex_replace(regions, std::regex(R"((\d) [01] [01](\r?\n))"), "$1 0 0$2"));
    WriteText(data + "country.dat", std::regex_replace(countries, std::regex(" R 1 Y "), " R 0 Y "));

    const std::string command = std::string(DATASETINFO_PATH) + " " + device.Path() + " --regions";
    const tooltest::Outcome first = tooltest::RunCommand(command);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("rebuilt from "), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("region 3 EU present 1 current 1"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("country 1 France present 1"), std::string::npos) << first.output;
    EXPECT_NE(ReadText(data + "country.dat").find("France                                  FRA  250  FR   1  FR   EU  R 1 Y"),
              std::string::npos)
        << ReadText(data + "country.dat");
    EXPECT_NE(ReadText(data + "region.dat").find("EU  3 1 1"), std::string::npos) << ReadText(data + "region.dat");

    const tooltest::Outcome second = tooltest::RunCommand(command);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(second.output.find("rebuilt from "), std::string::npos) << "the flags are read: " << second.output;
    EXPECT_NE(second.output.find("country 1 France present 1"), std::string::npos);
}

} // namespace
