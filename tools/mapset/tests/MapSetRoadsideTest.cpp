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

// The flag reaches only Europe, and North America is never current, so passing false leaves the
// set without a current region.
RoadRegions TwoRegions(bool current) {
    RoadRegions r;
    r.regions = {{4, "North America", "NA", true, false}, {3, "Europe", "EU", true, current}};
    RoadCountry listed;
    listed.code = 7;
    // Lower case on purpose of the match: the tables below write MC, and the country must still be
    // found.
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
    // Mixes both kinds of line ending with a comment and an empty line. The four-field LI line
    // comes first, so it must be passed over without using up LI's place as the first line.
    const char* table = "# comment\r\n\r\nMC;A & B;Help <24h>;+000 1;icon_mc\r\n"
                        "MC;Second;x;y;z\nLI;Only four;fields;here\nLI;Li club;Service;+000 2;icon_li\n";
    const std::string xml = MapSetRoadsideXml(TwoRegions(true), table);
    // One unbroken piece of text is searched for, which also fixes the order of the elements, the
    // escaping of & and <, and that LI's club follows MC's directly.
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

TEST(MapSetRoadsideTest, CountryInfoOfEachListedCountryUnderItsCode) {
    // No region is current here, yet the text is expected: unlike the clubs, country info does not
    // depend on the current region.
    RoadRegions regions = TwoRegions(false);
    // Entries 0 and 2 are the countries with lines in the table; entry 1, ZZ, needs no name
    // because it must not appear.
    regions.countries[0].name = "Monaco & co";
    regions.countries[2].name = "Liechtenstein";
    // MC takes its first line, R and EUR. LI's first line is one field short, so its second
    // supplies L and 0.
    const char* table = "# iso;side;currency;units;signs\nMC;R;EUR;1;EU\nMC;L;X;0;NA\nLI;R;CHF;1\nLI;L;CHF;0;EU\n";
    EXPECT_EQ(MapSetCountryInfoXml(regions, table),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Countries><CountryInfo><Code>7</Code><Name>Monaco &amp; "
              "co</Name><DrivingSide>R</DrivingSide><Currency>EUR</Currency><Units>1</Units><ISOCode>MC</ISOCode>"
              "<SignStyle>EU</SignStyle></CountryInfo><CountryInfo><Code>9</Code><Name>Liechtenstein</Name>"
              "<DrivingSide>L</DrivingSide><Currency>CHF</Currency><Units>0</Units><ISOCode>LI</ISOCode>"
              "<SignStyle>EU</SignStyle></CountryInfo></Countries>\n")
        << "the first line of a country counts, a line of four fields is none, an unlisted country has none";
    EXPECT_TRUE(MapSetCountryInfoXml(regions, "QQ;R;EUR;1;EU\n").empty()) << "no country listed, no file";
}

TEST(MapSetRoadsideTest, TheInfoFilesKeepAClubFileThatIsThere) {
    testsupport::TempDir dir;
    // Having no club to write is still a success; the file is simply not made.
    ASSERT_EQ(WriteMapSetInfoFiles(dir.Path(), TwoRegions(false)), MapSetResult::kOk);
    const std::filesystem::path file = std::filesystem::path(dir.Path()) / "info" / "roadside_asst.xml";
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(WriteMapSetInfoFiles(dir.Path(), TwoRegions(true)), MapSetResult::kOk);
    ASSERT_TRUE(std::filesystem::exists(file));
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next write looks for the file.
    std::ofstream(file) << "<mine/>";
    ASSERT_EQ(WriteMapSetInfoFiles(dir.Path(), TwoRegions(true)), MapSetResult::kOk);
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    // The same call that created the file a moment ago must now leave it alone, since its content
    // has been changed by hand.
    EXPECT_EQ(text.str(), "<mine/>");
}

} // namespace
