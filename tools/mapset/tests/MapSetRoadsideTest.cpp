// The roadside-assistance club file the writer puts into a set's info folder: which countries get a
// club, what a club holds, and that a file already there stays. (The Monaco import's file is read back
// by the club table's own tests, src/qorapp/qorroadside/tests.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/TempDir.h"
#include "tools/mapset/MapSetFiles.h"
#include "tools/mapset/RoadNetwork.h"

namespace {

RoadRegions TwoRegions(bool current) {
    RoadRegions r;
    r.regions = {{4, "North America", "NA", true, false}, {3, "Europe", "EU", true, current}};
    RoadCountry listed;
    listed.code = 7;
    listed.iso2Code = "mc";
    RoadCountry unlisted;
    unlisted.code = 8;
    unlisted.iso2Code = "ZZ";
    RoadCountry second;
    second.code = 9;
    second.iso2Code = "LI";
    r.countries = {listed, unlisted, second};
    return r;
}

TEST(MapSetRoadsideTest, OneClubPerListedCountryUnderItsCodeInTheCurrentRegion) {
    const char* table = "# comment\r\n\r\nMC;A & B;Help <24h>;+000 1;icon_mc\r\n"
                        "MC;Second;x;y;z\nLI;Only four;fields;here\nLI;Li club;Service;+000 2;icon_li\n";
    const std::string xml = MapSetRoadsideXml(TwoRegions(true), table);
    EXPECT_NE(xml.find("<DataRegion Region=\"EU\"><Club><ClubName>A &amp; B</ClubName><ServiceName>Help "
                       "&lt;24h&gt;</ServiceName><Phone>+000 1</Phone><IconName>icon_mc</IconName>"
                       "<CountryCode>7</CountryCode></Club><Club><ClubName>Li club</ClubName>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("Second"), std::string::npos) << "the first line of a country counts";
    EXPECT_EQ(xml.find("<CountryCode>8<"), std::string::npos) << "a country without a line gets no club";
    EXPECT_EQ(xml.find("Only four"), std::string::npos) << "a line of four fields is no club";
    EXPECT_TRUE(MapSetRoadsideXml(TwoRegions(false), table).empty()) << "no current region, no file";
}

TEST(MapSetRoadsideTest, TheInfoFilesKeepAClubFileThatIsThere) {
    testsupport::TempDir dir;
    ASSERT_EQ(WriteMapSetInfoFiles(dir.Path(), TwoRegions(false)), MapSetResult::kOk);
    const std::filesystem::path file = std::filesystem::path(dir.Path()) / "info" / "roadside_asst.xml";
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(WriteMapSetInfoFiles(dir.Path(), TwoRegions(true)), MapSetResult::kOk);
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ofstream(file) << "<mine/>";
    ASSERT_EQ(WriteMapSetInfoFiles(dir.Path(), TwoRegions(true)), MapSetResult::kOk);
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_EQ(text.str(), "<mine/>");
}

} // namespace
