// The importer's places, admin areas, postcodes and countries: a small hand-written extract for the
// rules and the awkward input, and the two real extracts read back through the city-file readers.
#include "tools/mapset/OsmPlaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include <unistd.h>

#include "language/Language.h"
#include "language/LanguageTable.h"
#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/CityFilesCheck.h"
#include "tools/mapset/tests/OsmExtracts.h"

using namespace mapsettest;

namespace {

using Tags = std::vector<std::pair<std::string, std::string>>;

// An .osm file: nodes at (lon, lat) in degrees, ways and relations with tags.
class OsmText {
public:
    // Ten significant digits for the coordinates. With the stream's default of six, a longitude
    // such as 9.426331 would be written as 9.42633.
    OsmText() { m_body.precision(10); }
    // Takes the longitude first, though the element is written with lat first. Nodes without tags
    // serve as corners of ways. Like Way and Relation it returns the object itself, so calls can
    // be chained.
    OsmText& Node(int64_t id, double lon, double lat, const Tags& tags = {}) {
        m_body << "<node id=\"" << id << "\" lat=\"" << lat << "\" lon=\"" << lon << "\">";
        Put(tags);
        m_body << "</node>\n";
        return *this;
    }
    // Writes the node ids as given. A closed ring has to repeat its first id at the end, as in {1,
    // 2, 3, 4, 1}; otherwise the way stays open.
    OsmText& Way(int64_t id, const std::vector<int64_t>& nodes, const Tags& tags) {
        m_body << "<way id=\"" << id << "\">";
        for (int64_t n : nodes)
            m_body << "<nd ref=\"" << n << "\"/>";
        Put(tags);
        m_body << "</way>\n";
        return *this;
    }
    // Members are written as ways in the outer role, so a relation made here cannot have a hole.
    OsmText& Relation(int64_t id, const std::vector<int64_t>& outerWays, const Tags& tags) {
        m_body << "<relation id=\"" << id << "\">";
        for (int64_t w : outerWays)
            m_body << "<member type=\"way\" ref=\"" << w << "\" role=\"outer\"/>";
        Put(tags);
        m_body << "</relation>\n";
        return *this;
    }
    // Wraps the body in the XML head and the closing tag and leaves m_body as it is.
    std::string Text() const {
        return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\" generator=\"test\">\n" + m_body.str() +
               "</osm>\n";
    }

private:
    // Keys and values go out without XML escaping, so callers must not pass &, < or a double quote
    // in them.
    void Put(const Tags& tags) {
        for (const auto& [k, v] : tags)
            m_body << "<tag k=\"" << k << "\" v=\"" << v << "\"/>";
    }
    std::ostringstream m_body;
};

// A country XY (one square relation) holding a commune Testdorf (a square way with a postcode) and
// a second commune whose ring does not close, two roads, three places and a few addresses.
std::string SmallExtract() {
    OsmText f;
    // The country's square, 0.1 degrees a side.
    f.Node(1, 9.40, 47.00).Node(2, 9.50, 47.00).Node(3, 9.50, 47.10).Node(4, 9.40, 47.10);
    // The ring gets no tags of its own; the relation below makes it the country.
    f.Way(10, {1, 2, 3, 4, 1}, {});
    // Level 2 and the ISO code LI make this the country. The codes, the language of plain names
    // and the address order that the tests expect have no other source in the extract than this
    // LI.
    f.Relation(100, {10}, {{"type", "boundary"}, {"boundary", "administrative"}, {"admin_level", "2"},
                           {"ISO3166-1", "LI"}, {"name", "Testland"}, {"name:en", "Testland"}});
    // Testdorf: the western half.
    f.Node(5, 9.41, 47.01).Node(6, 9.45, 47.01).Node(7, 9.45, 47.09).Node(8, 9.41, 47.09);
    // A tagged closed way with no relation, so the import has to take areas from plain ways as
    // well. Its postal_code is the 9999 that Testdorf gets.
    f.Way(11, {5, 6, 7, 8, 5}, {{"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Testdorf"},
                                {"postal_code", "9999"}});
    // A commune whose ring stays open.
    f.Node(20, 9.46, 47.01).Node(21, 9.49, 47.01).Node(22, 9.49, 47.09);
    // The way ends at node 22 and does not return to 20, so relation 101 has no closed ring and
    // Offen is counted as broken.
    f.Way(12, {20, 21, 22}, {});
    f.Relation(101, {12}, {{"type", "boundary"}, {"boundary", "administrative"}, {"admin_level", "8"},
                           {"name", "Offen"}});
    // A road in Testdorf and one in the east.
    f.Node(30, 9.42, 47.05).Node(31, 9.44, 47.05).Node(32, 9.47, 47.05).Node(33, 9.48, 47.05);
    // Drawn from west to east, which makes north its left side; the house nodes below rely on this
    // direction.
    f.Way(40, {30, 31}, {{"highway", "residential"}, {"name", "Dorfstrasse"}});
    // Lies east of Testdorf's edge at 9.45, so no commune with a closed ring holds it, but the
    // country does.
    f.Way(41, {32, 33}, {{"highway", "residential"}, {"name", "Ostweg"}});
    // Places: the village twice (one place), a hamlet with a long name, an eastern village.
    f.Node(50, 9.43, 47.05,
           {{"place", "village"}, {"name", "Testdorf"}, {"name:fr", "Village-Test"}, {"name:de", "Testdorf"},
            {"name:ja", "テスト"}, {"population", "4500"}});
    // Differs from the village's name in case alone and lies close to it, so the two merge. Its
    // capital tag has to survive that.
    f.Node(51, 9.431, 47.051, {{"place", "hamlet"}, {"name", "TESTDORF"}, {"capital", "yes"}});
    // 90 letters and a two-byte ä, 92 bytes in all.
    f.Node(52, 9.42, 47.08, {{"place", "hamlet"}, {"name", std::string(90, 'x') + "\xC3\xA4"}});
    f.Node(53, 9.475, 47.05, {{"place", "village"}, {"name", "Ostdorf"}});
    f.Node(54, 9.475, 47.06, {{"place", "locality"}, {"name", "Flur"}});
    // Addresses near Ostdorf: its postcodes by count, one too long, one blank-padded.
    f.Node(60, 9.474, 47.05, {{"addr:housenumber", "1"}, {"addr:street", "Ostweg"}, {"addr:postcode", "8888"}});
    // The blank after 8888 must be trimmed, or Ostdorf would get two postcodes of one address
    // each. This node and the next two have no addr:street and are the three addresses counted as
    // without a street.
    f.Node(61, 9.476, 47.05, {{"addr:housenumber", "2"}, {"addr:postcode", "8888 "}});
    f.Node(62, 9.477, 47.05, {{"addr:housenumber", "3"}, {"addr:postcode", "7777"}});
    f.Node(63, 9.478, 47.05, {{"addr:housenumber", "4"}, {"addr:postcode", "12345678901"}});
    // Addresses of Dorfstrasse (which runs east): 2 and the building 4-6 on its left, 1 on its right.
    f.Node(70, 9.425, 47.0502, {{"addr:housenumber", "2"}, {"addr:street", "Dorfstrasse"}});
    // Corners of a small building about 9.435, 47.0503, north of the road. Its address sits on the
    // way, so the import has to find a point for it from these corners.
    f.Node(71, 9.4348, 47.0502).Node(72, 9.4352, 47.0502).Node(73, 9.4352, 47.0504).Node(74, 9.4348, 47.0504);
    // The street is written in lower case, so matching it to Dorfstrasse must ignore case.
    f.Way(75, {71, 72, 73, 74, 71},
          {{"building", "yes"}, {"addr:housenumber", "4-6"}, {"addr:street", "dorfstrasse"}, {"addr:postcode", "9998"}});
    f.Node(76, 9.43, 47.0498, {{"addr:housenumber", "1"}, {"addr:street", "Dorfstrasse"}});
    // The number is the character ½, which has no digit to read.
    f.Node(77, 9.43, 47.0499, {{"addr:housenumber", "\xC2\xBD"}, {"addr:street", "Dorfstrasse"}});
    f.Node(78, 9.43, 47.06, {{"addr:housenumber", "3"}, {"addr:street", "Dorfstrasse"}}); // 1.1 km away
    // No road bears this street's name, so there is none to place the address on, near as it is to
    // Dorfstrasse.
    f.Node(79, 9.43, 47.0499, {{"addr:housenumber", "9"}, {"addr:street", "Nirgendwo"}});
    f.Node(80, 9.43, 47.0499, {{"addr:housenumber", "99999999999"}, {"addr:street", "Dorfstrasse"}});
    return f.Text();
}

class OsmPlacesSmall : public ::testing::Test {
protected:
    void SetUp() override {
        // gtest calls SetUp before each test, so each one imports the extract afresh into its own
        // folder and may change the result freely.
        const std::string path = m_dir.Write("places.osm", SmallExtract());
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can take
        // the network as read.
        ASSERT_EQ(ReadOsmRoadNetwork(path, OsmImportOptions(), &m_osm, &m_report, &m_error), OsmImportResult::kOk)
            << m_error;
    }
    // Compares with the first name of a place, so translations are not found. Null if there is no
    // such place; the pointer goes into m_osm and holds as long as the places there are not
    // changed.
    const RoadPlace* PlaceNamed(const std::string& name) const {
        for (const RoadPlace& p : m_osm.network.places)
            if (p.names.front().text == name) return &p;
        return nullptr;
    }

    testsupport::TempDir m_dir;
    OsmRoadNetwork m_osm;
    OsmImportReport m_report;
    std::string m_error;
};

TEST_F(OsmPlacesSmall, PlacesOfOneNameInOneAreaAreOne) {
    const OsmPlacesReport& r = m_report.places;
    EXPECT_EQ(r.placeNodes, 4u) << "the locality is no place kind";
    EXPECT_EQ(r.placesMerged, 1u);
    // Four nodes less the one merged: Testdorf, the hamlet with the long name and Ostdorf.
    ASSERT_EQ(m_osm.network.places.size(), 3u);
    const RoadPlace* dorf = PlaceNamed("Testdorf");
    ASSERT_NE(dorf, nullptr);
    // Coordinates are in millionths of a degree, x being the longitude: 9.43 becomes 9430000. The
    // hamlet's node would give 9431000.
    EXPECT_EQ(dorf->point.x, 9430000) << "the village's node, not the hamlet's";
    ASSERT_EQ(dorf->names.size(), 2u) << "name:de repeats the name, name:ja is no language of the program";
    EXPECT_EQ(dorf->names[0].language, 2) << "LI writes names in German";
    EXPECT_EQ(dorf->names[1].text, "Village-Test");
    EXPECT_EQ(dorf->names[1].language, 3);
    EXPECT_EQ(dorf->sizeClass, 2) << "4500 people";
    EXPECT_EQ(dorf->timeZoneMinutes, 60);
    EXPECT_TRUE(dorf->capital) << "the merged hamlet's node carries the capital tag";
    ASSERT_NE(PlaceNamed("Ostdorf"), nullptr);
    EXPECT_FALSE(PlaceNamed("Ostdorf")->capital);
}

TEST_F(OsmPlacesSmall, NamesAreCutOnACharacter) {
    EXPECT_EQ(m_report.places.namesCut, 1u);
    // ä starts at byte 91, so cutting at 80 drops ten letters and the whole ä, leaving 80 times x.
    const RoadPlace* hamlet = PlaceNamed(std::string(80, 'x'));
    ASSERT_NE(hamlet, nullptr) << "90 letters and a two-byte one cut to 80 bytes";
}

TEST_F(OsmPlacesSmall, AreasHoldTheirLinksAndBrokenOnesAreCounted) {
    EXPECT_EQ(m_report.places.areasBroken, 1u);
    // Just Testdorf: Offen has no closed ring, and the country's own boundary is not listed among
    // the admin areas.
    ASSERT_EQ(m_osm.network.adminAreas.size(), 1u);
    const RoadAdminArea& area = m_osm.network.adminAreas[0];
    EXPECT_EQ(area.name, "Testdorf");
    // wayLinks leads from the id of an OSM way to the links made of it. Way 40 is Dorfstrasse;
    // Ostweg, outside the commune, must not appear.
    EXPECT_EQ(area.links, std::vector<uint32_t>{m_osm.wayLinks.at(40).front()});
    const RoadPlace* dorf = PlaceNamed("Testdorf");
    ASSERT_NE(dorf, nullptr);
    EXPECT_EQ(dorf->areas, std::vector<uint32_t>{area.id});
    EXPECT_TRUE(PlaceNamed("Ostdorf")->areas.empty());
}

TEST_F(OsmPlacesSmall, PostcodesFromTheAreaElseTheNearestAddresses) {
    // The area's postal_code goes before the addresses: the building's 9998 lies inside Testdorf
    // too but is not listed for the place.
    EXPECT_EQ(PlaceNamed("Testdorf")->postcodes, std::vector<std::string>{"9999"});
    EXPECT_EQ(PlaceNamed("Ostdorf")->postcodes, (std::vector<std::string>{"8888", "7777"}))
        << "most common first; the padded one is the same postcode";
    // The one of eleven characters, at node 63. Its address still counts in the line below.
    EXPECT_EQ(m_report.places.postcodesDropped, 1u);
    EXPECT_EQ(m_report.places.addresses, 11u);
    // Keyed by text, so the checks do not depend on the order in which the import lists the
    // postcodes.
    std::map<std::string, RoadPostcode> byText;
    for (const RoadPostcode& p : m_osm.network.postcodes)
        byText[p.text] = p;
    ASSERT_EQ(byText.size(), 4u) << "9999, 8888, 7777 and the building's 9998";
    // The addresses lie at 9.474 and 9.476, and their mean is 9.475.
    EXPECT_EQ(byText["8888"].point.x, 9475000) << "the mean of its two addresses";
    EXPECT_TRUE(byText["8888"].hasBox) << "the eastern road carries it";
    // The west end of Ostweg, node 32 at 9.47. The box comes from the road and not from the
    // addresses, which start at 9.474.
    EXPECT_EQ(byText["8888"].boxMin.x, 9470000);
    // The one address with 7777 names no street, so no road takes this postcode and there is
    // nothing to make a box from.
    EXPECT_FALSE(byText["7777"].hasBox);
}

TEST_F(OsmPlacesSmall, AddressesGoToTheSidesOfTheRoadsOfTheirStreet) {
    const OsmPlacesReport& r = m_report.places;
    // The five counts from here to addressesTooFar share out the eleven addresses: 4 + 3 + 2 + 1 +
    // 1. An address of a new kind in the extract has to be added to one of them.
    EXPECT_EQ(r.addressesPlaced, 4u) << "2, 4-6, 1 and Ostweg 1";
    EXPECT_EQ(r.addressesWithoutStreet, 3u);
    EXPECT_EQ(r.addressesWithoutNumber, 2u) << "a half and a number beyond 2^31 - 1";
    EXPECT_EQ(r.addressesWithoutRoad, 1u);
    EXPECT_EQ(r.addressesTooFar, 1u);
    // Side 1 is the left of the link as drawn and side 2 its right, so with this road running
    // east, side 1 is the north.
    const RoadLinkAddress& dorf = m_osm.network.Extras(m_osm.wayLinks.at(40).front()).address;
    EXPECT_EQ(dorf.side1From, 2) << "left of the way: from the start";
    EXPECT_EQ(dorf.side1To, 6) << "the building gives both its numbers";
    EXPECT_EQ(dorf.side2From, 1);
    // A single house gives a range that starts and ends with its number.
    EXPECT_EQ(dorf.side2To, 1);
    EXPECT_EQ(dorf.side1Postcode, "9998") << "its addresses' postcode";
    EXPECT_EQ(dorf.side2Postcode, "9999") << "none of its own: the area's";
}

TEST_F(OsmPlacesSmall, TheCountryOfTheBoundaryGoesToLinksAndPlaces) {
    ASSERT_EQ(m_osm.network.regions.countries.size(), 1u);
    const RoadCountry& c = m_osm.network.regions.countries[0];
    EXPECT_EQ(c.iso2Code, "LI");
    // The extract holds just the two-letter code; the three-letter one is found from it.
    EXPECT_EQ(c.iso3Code, "LIE");
    EXPECT_EQ(c.addressOrder, 'A');
    // The extract has no states, so one stands in for the whole country and takes its code as
    // abbreviation.
    ASSERT_EQ(m_osm.network.regions.states.size(), 1u);
    EXPECT_EQ(m_osm.network.regions.states[0].abbrev, "LI");
    // Both roads are checked, so Ostweg shows that a link in no commune still gets the country
    // from the outer boundary.
    for (uint32_t l = 0; l < m_osm.network.LinkCount(); ++l) {
        EXPECT_EQ(m_osm.network.Link(l).country, c.code);
        EXPECT_EQ(m_osm.network.Link(l).jurisdiction, c.code);
    }
    EXPECT_EQ(PlaceNamed("Ostdorf")->country, c.code);
}

TEST_F(OsmPlacesSmall, TheImportWritesTheCityFilesBesideTheData) {
    OsmImportReport report;
    const std::string folder = m_dir.Path() + "/set";
    // Runs the whole import on the file SetUp wrote, this time down to the files on disk.
    ASSERT_EQ(ImportOsmExtract(m_dir.Path() + "/places.osm", folder, OsmImportOptions(), &report, &m_error),
              OsmImportResult::kOk)
        << m_error;
    EXPECT_TRUE(std::filesystem::exists(folder + "/EU/cities/cities.dat"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/EU/data/postcode.dat"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/EU/data/country.dat"));
    // Again, over the first: the city files are replaced like the data folder.
    ASSERT_EQ(ImportOsmExtract(m_dir.Path() + "/places.osm", folder, OsmImportOptions(), &report, &m_error),
              OsmImportResult::kOk);
    EXPECT_TRUE(std::filesystem::exists(folder + "/EU/cities/cities.nst"));
    // The name ends in the process id, which is this test's own since the import runs in the same
    // process. Nothing by that name may be left once the import is done.
    EXPECT_FALSE(std::filesystem::exists(folder + "/.mapset-import-" + std::to_string(getpid())));
}

// A municipality whose namesake village lies far from its addresses, which lie nearer a hamlet; a
// street of two ways, the first 480 m long with its houses 2 to 12 on its first quarter, the second
// holding 60 to 70; a road without addresses.
std::string BunchedExtract() {
    OsmText f;
    f.Node(1, 9.40, 47.00).Node(2, 9.50, 47.00).Node(3, 9.50, 47.10).Node(4, 9.40, 47.10);
    f.Way(10, {1, 2, 3, 4, 1}, {});
    f.Relation(100, {10},
               {{"type", "boundary"},
                {"boundary", "administrative"},
                {"admin_level", "2"},
                {"ISO3166-1", "LI"},
                {"name", "Testland"}});
    f.Node(5, 9.41, 47.01).Node(6, 9.45, 47.01).Node(7, 9.45, 47.09).Node(8, 9.41, 47.09);
    // Has no postal_code, unlike Testdorf in the small extract, so its postcode can come just from
    // addresses inside it.
    f.Way(11, {5, 6, 7, 8, 5}, {{"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Gemeinde"}});
    // Some 4 km from the houses of Langweg, while Weiler below lies at the street's east end. The
    // addresses therefore go to Weiler and leave this village without a postcode.
    f.Node(50, 9.415, 47.085, {{"place", "village"}, {"name", "Gemeinde"}});
    f.Node(51, 9.43, 47.05, {{"place", "hamlet"}, {"name", "Weiler"}});
    // Node 31 is shared by the two ways of Langweg, so the second link goes on where the first
    // ends.
    f.Node(30, 9.42, 47.05).Node(31, 9.42633, 47.05).Node(32, 9.43, 47.05);
    f.Way(40, {30, 31}, {{"highway", "residential"}, {"name", "Langweg"}});
    f.Way(41, {31, 32}, {{"highway", "residential"}, {"name", "Langweg"}});
    f.Node(33, 9.43, 47.03).Node(34, 9.44, 47.03);
    // More than 2 km south of the houses and named by none of them, so it gets no numbers of its
    // own.
    f.Way(42, {33, 34}, {{"highway", "residential"}, {"name", "Leerweg"}});
    // On the left of Langweg (north of it), 20 m off.
    const std::pair<const char*, double> houses[] = {{"2", 9.4201},   {"4", 9.4206},  {"8", 9.4210},
                                                     {"12", 9.42154}, {"60", 9.4270}, {"64", 9.4280},
                                                     {"70", 9.4290}};
    // The seven houses take ids 60 to 66, which no other node of this extract uses.
    int64_t id = 60;
    for (const auto& [number, lon] : houses)
        f.Node(id++, lon, 47.0502,
               {{"addr:housenumber", number}, {"addr:street", "Langweg"}, {"addr:postcode", "9487"}});
    return f.Text();
}

TEST(OsmPlacesBunched, RangesFollowTheHousesAndRoadsWithoutNumbersGetTheirAreasPostcode) {
    testsupport::TempDir dir;
    OsmRoadNetwork osm;
    OsmImportReport report;
    std::string error;
    ASSERT_EQ(ReadOsmRoadNetwork(dir.Write("bunched.osm", BunchedExtract()), OsmImportOptions(), &osm,
                                 &report, &error),
              OsmImportResult::kOk)
        << error;
    const RoadLinkAddress& first = osm.network.Extras(osm.wayLinks.at(40).front()).address;
    const RoadLinkAddress& second = osm.network.Extras(osm.wayLinks.at(41).front()).address;
    // The difference of the two is the divisor below, so equal ends must stop the test here.
    ASSERT_NE(first.side1From, first.side1To);
    // 12 lies at 0.243 of the link: the ends 2 and 12 put it at the far end, 363 m off.
    const double at12 = double(12 - first.side1From) / double(first.side1To - first.side1From);
    // 480 m is the length of the link, so the fraction becomes metres; up to 60 m off is accepted.
    // The exact end of the range is left open.
    EXPECT_LE(std::abs(at12 - 0.243) * 480, 60) << first.side1From << "-" << first.side1To;
    EXPECT_EQ(first.side1From, 2);
    EXPECT_EQ(first.side1To % 2, 0) << "even, as the side's numbers";
    // Compares the larger end of one range with the smaller end of the other, so the check holds
    // whichever way the second range runs. Stretching the first range to place 12 well must not
    // carry it into the numbers of the next link.
    EXPECT_LT(std::max(first.side1From, first.side1To), std::min(second.side1From, second.side1To))
        << "the next link's 60 to 70 stay its own";
    EXPECT_LE(std::min(second.side1From, second.side1To), 60);
    EXPECT_GE(report.places.addressSidesStretched, 1u);
    // Gemeinde's village has no postcode (its addresses lie nearer Weiler): the hamlet inside gives it.
    const RoadLinkAddress& empty = osm.network.Extras(osm.wayLinks.at(42).front()).address;
    EXPECT_EQ(empty.side1Postcode, "9487");
    // Leerweg has no house on either side, so both sides fall back to the area in the same way.
    EXPECT_EQ(empty.side2Postcode, "9487");
}

// ---- the real extracts ----

class OsmPlacesExtract : public ::testing::Test {
protected:
    // Takes an extract the whole way round: read the roads, build the grids, install the set, then
    // read the cities back from the installed files. The checks thus see what a reader of the set
    // gets, not what the importer held in memory. Without the extract on disk the test is skipped,
    // not failed.
    void Load(const std::string& fileName) {
        const std::string path = OsmExtract(fileName);
        if (!HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
        OsmImportReport report;
        std::string error;
        ASSERT_EQ(ReadOsmRoadNetwork(path, OsmImportOptions(), &m_osm, &report, &error), OsmImportResult::kOk) << error;
        ASSERT_EQ(BuildMapSetGrids(m_osm.network, MapSetBuildOptions(), &m_build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_set.Install(m_build), MapSetResult::kOk);
        m_language.StartUp();
        m_language.SetLanguage(kLanguageUsEnglish, true);
        m_cities = ReadCities(m_set.Registry(), &m_language);
    }
    // Turns a country code of the set back into its ISO letters. An unknown code gives "?", which
    // shows up as a plain mismatch in the caller's check.
    std::string CountryOf(uint8_t code) const {
        for (const RoadCountry& c : m_osm.network.regions.countries)
            if (c.code == code) return c.iso2Code;
        return "?";
    }
    // The postcode and country of the class-100 records of a name; each must be alone of its class.
    void ExpectCity(const std::string& name, const std::string& postcode, const std::string& country) {
        // The pointers go into m_cities, which must not change while they are in use.
        std::vector<const ReadCity*> found;
        for (const ReadCity& c : m_cities)
            if (c.placeClass == kRoadPlaceCity && !c.names.empty() && c.names.front().first == name)
                found.push_back(&c);
        // Fails on a missing city and on one listed twice, and guards found[0] below.
        ASSERT_EQ(found.size(), 1u) << name;
        EXPECT_EQ(found[0]->postcode, postcode) << name;
        EXPECT_EQ(CountryOf(found[0]->country), country) << name;
        // These records carry their country's code as their state as well.
        EXPECT_EQ(found[0]->state, found[0]->country) << name;
    }

    OsmRoadNetwork m_osm;
    MapSetBuild m_build;
    testsupport::InstalledMapSet m_set;
    Language m_language{nullptr};
    std::vector<ReadCity> m_cities;
};

TEST_F(OsmPlacesExtract, LiechtensteinListsItsCommunesWithTheirPostcodes) {
    Load("liechtenstein-latest.osm.pbf");
    // A skip or a failed import inside Load ends only Load.
    if (IsSkipped() || HasFatalFailure()) return;
    // Four communes with four different postcodes, so a postcode taken from a neighbouring commune
    // would show.
    ExpectCity("Vaduz", "9490", "LI");
    ExpectCity("Schaan", "9494", "LI");
    ExpectCity("Triesen", "9495", "LI");
    ExpectCity("Balzers", "9496", "LI");
    ExpectCityFilesInOrder(m_set.Registry(), m_set.Indexes(), true);
}

TEST_F(OsmPlacesExtract, MonacoAndTheFrenchCommunesAroundIt) {
    Load("monaco.osm.pbf");
    // A skip or a failed import inside Load ends only Load.
    if (IsSkipped() || HasFatalFailure()) return;
    // The extract reaches over the border, so this test also checks that places on the two sides
    // get different countries.
    ExpectCity("Monaco", "98000", "MC");
    // Postcodes are kept as text; read as a number, this one would lose its leading zero.
    ExpectCity("Beausoleil", "06240", "FR");
    ExpectCityFilesInOrder(m_set.Registry(), m_set.Indexes(), true);
}

} // namespace
