// A declared set of places written as the city files and read back through the program's readers.
#include "tools/mapset/CityFilesWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "data/RecordFile.h"
#include "language/Language.h"
#include "language/LanguageTable.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/tests/CityFilesCheck.h"

using namespace mapsettest;

namespace {

// Builds a small declared network into a map set, installs it and compares what the readers return
// with the declaration. Network() is the common input. The fixture builds, installs and reads it
// anew for every test, and its tests then look at the read cities or open single files by number.
// The SPLC and fault tests change the network before building, so they call BuildMapSetGrids
// themselves and look at the built bytes or the result code.
constexpr uint8_t kGerman = 2;
constexpr uint8_t kFrench = 3;
constexpr uint8_t kRussian = 17;
// 58 letters: within the length a place name may have (81 bytes are refused) but longer than the
// wide form of a city name.
constexpr const char* kLongName = "Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch";

// Coordinates are millionths of a degree, longitude first. Rounding matters: a product just under
// 7001000 would lose a unit if it were cut off.
GeoPoint Deg(double lon, double lat) {
    return {int32_t(std::lround(lon * 1e6)), int32_t(std::lround(lat * 1e6))};
}

// Everything not passed in keeps RoadPlace's default, so a test place differs from the others just
// in what Network() sets on it.
RoadPlace Place(std::vector<RoadName> names, GeoPoint point, std::vector<std::string> postcodes = {},
                uint16_t state = 1) {
    RoadPlace p;
    p.names = std::move(names);
    p.point = point;
    p.postcodes = std::move(postcodes);
    p.country = 1;
    p.state = state;
    return p;
}

// Two towns 0.5 degrees apart joined by a primary road (so level 1 has cells), a place north of the
// first town inside a level-1 cell only, and one far away in no cell at all.
RoadNetwork Network() {
    RoadNetwork n;
    const uint32_t a = n.AddNode(Deg(7.000, 46.000));
    const uint32_t b = n.AddNode(Deg(7.010, 46.000));
    const uint32_t c = n.AddNode(Deg(7.500, 46.000));
    const uint32_t d = n.AddNode(Deg(7.510, 46.000));
    RoadLinkSpec l;
    // This first link keeps the default class. The spec is reused, so class 3, once set, holds for
    // both links after it.
    l.from = a, l.to = b;
    n.AddLink(l);
    l.roadClass = 3;
    l.from = b, l.to = c;
    n.AddLink(l);
    l.from = c, l.to = d;
    n.AddLink(l);
    // Areas name their links by the order of adding: area 1 has link 0, area 2 has links 1 and 2.
    n.adminAreas = {{1, "Aachen", 8, {0}}, {2, "East", 8, {1, 2}}};

    RoadPlace s1 = Place({{"Springfield", kGerman}}, Deg(7.002, 46.001), {"11111"});
    s1.county = {{"North County", kGerman}};
    s1.areas = {1};
    RoadPlace s2 = Place({{"Springfield", kGerman}}, Deg(7.505, 46.001), {"22222"});
    s2.county = {{"South County", kGerman}, {"Comte Sud", kFrench}};
    // The order counts: the city's own area record is expected to hold the first, 2, while the
    // city list of area 1 must show this town too.
    s2.areas = {2, 1};
    // The English name stands second, so reading "Vienna" back shows a choice by language and not
    // by position. The second postcode makes a second record.
    RoadPlace vienna = Place({{"Wien", kGerman}, {"Vienna", kLanguageUsEnglish}, {"Vienne", kFrench}},
                             Deg(7.004, 46.002), {"1010", "1020"});
    // The flag is stored as bit 0x80 of the language byte, so this name reads back with 2 | 0x80 =
    // 0x82.
    RoadName brussel("Brussel", kGerman);
    brussel.excluded = true;
    RoadPlace brussels = Place({{"Bruxelles", kFrench}, brussel}, Deg(7.006, 46.001));
    brussels.capital = true; // of class 0, listed for being a capital
    RoadPlace aachen = Place({{"Aachen", kGerman}}, Deg(7.001, 46.0005), {"52062"});
    aachen.sizeClass = 5;
    aachen.timeZoneMinutes = 60;
    aachen.areas = {1};
    // Positions matter here: the SPLC test takes places 0 and 2, and the name pool test expects
    // "Springfield" to be the first text. Aachen stands last so that its place at the head of its
    // cell must come from sorting by size.
    n.places = {s1,
                s2,
                vienna,
                Place({{"Shared One", kGerman}}, Deg(7.503, 46.000), {"33333"}),
                Place({{"Shared Two", kGerman}}, Deg(7.507, 46.002), {"33333"}, 2),
                Place({{kLongName, kGerman}}, Deg(7.008, 46.000)),
                brussels,
                Place({{"Upland", kGerman}}, Deg(7.005, 46.030)),
                Place({{"Faraway", kGerman}}, Deg(100.0, 10.0)),
                Place({{"Z\xC3\xBCrich", kGerman}}, Deg(7.009, 46.001)),
                Place({{"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", kRussian}}, Deg(7.501, 46.001)),
                aachen};
    return n;
}

// gtest makes a new fixture object for each test, so no test sees another's files.
class CityFilesWriterTest : public ::testing::Test {
protected:
    // The order is fixed: the set must be built before it is installed, and installed before it is
    // read. If an assertion fails here, gtest does not run the test body.
    void SetUp() override {
        m_network = Network();
        ASSERT_EQ(BuildMapSetGrids(m_network, MapSetBuildOptions(), &m_build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_set.Install(m_build), MapSetResult::kOk);
        m_language.StartUp();
        // The language has to be set before ReadCities, which fills in each city's name and county
        // in the current language.
        m_language.SetLanguage(kLanguageUsEnglish, true);
        m_cities = ReadCities(m_set.Registry(), &m_language);
    }

    // The records of a name (its first name as declared).
    std::vector<ReadCity> Named(const std::string& name) const {
        // Matches the first declared name in full, so "Wien" finds both of that town's records and
        // "Vienna" finds none. Callers that take front() rely on the name being there.
        std::vector<ReadCity> out;
        for (const ReadCity& c : m_cities)
            if (!c.names.empty() && c.names.front().first == name) out.push_back(c);
        return out;
    }

    RoadNetwork m_network;
    MapSetBuild m_build;
    testsupport::InstalledMapSet m_set;
    Language m_language{nullptr};
    // In record order, so a city record number from another file can be used as an index.
    std::vector<ReadCity> m_cities;
};

// The declaration itself is the expected value, so a place added to Network() is checked here too,
// once the record count is raised.
TEST_F(CityFilesWriterTest, EveryPlaceReadsBackFieldByField) {
    ASSERT_EQ(m_cities.size(), 13u) << "twelve places and Vienna's second postcode";
    for (const RoadPlace& p : m_network.places) {
        const std::vector<ReadCity> records = Named(p.names.front().text);
        ASSERT_FALSE(records.empty()) << p.names.front().text;
        const ReadCity* c = nullptr;
        // The name alone is not enough, as there are two Springfields. The class keeps out the
        // record made for a further postcode.
        for (const ReadCity& r : records)
            if (r.point.x == p.point.x && r.point.y == p.point.y && r.placeClass == kRoadPlaceCity) c = &r;
        ASSERT_NE(c, nullptr) << p.names.front().text;
        EXPECT_EQ(c->placeClass, kRoadPlaceCity);
        EXPECT_EQ(c->state, p.state);
        EXPECT_EQ(c->country, p.country);
        EXPECT_EQ(c->sizeClass, p.sizeClass);
        EXPECT_EQ(c->postcode, p.postcodes.empty() ? "" : p.postcodes.front());
        EXPECT_EQ(c->county, p.county.empty() ? "" : p.county.front().text);
        ASSERT_EQ(c->names.size(), p.names.size());
        for (size_t i = 0; i < p.names.size(); ++i) {
            EXPECT_EQ(c->names[i].first, p.names[i].text);
            EXPECT_EQ(c->names[i].second, p.names[i].language | (p.names[i].excluded ? 0x80 : 0));
        }
        // One area per city is expected here, the first declared: Springfield with areas 2 and 1
        // must read back as 2 alone.
        EXPECT_EQ(c->areas, p.areas.empty() ? std::vector<uint32_t>{} : std::vector<uint32_t>{p.areas.front()});
        EXPECT_EQ(c->timeZone, CityTimeZoneByte(p.timeZoneMinutes));
    }
    EXPECT_EQ(Named("Wien").front().name, "Vienna") << "the current language's name";
    EXPECT_EQ(Named("Bruxelles").front().name, "Bruxelles") << "an excluded name is never preferred";
    EXPECT_EQ(Named("Aachen").front().timeZone, 0x4F) << "UTC+1: hours 1 + 14, stored";
    EXPECT_EQ(Named("Faraway").front().grid, 0xFFFFFFFFu) << "in no cell";
    // The top two bits of a grid id give its level.
    EXPECT_EQ(Named("Upland").front().grid >> 30, 1u) << "only a level-1 cell holds it";
}

// A cell's records run largest first, and the large-city list holds the towns of class 3 or more and
// the capitals, largest first, with their records and names.
TEST_F(CityFilesWriterTest, CellsRunLargestFirstAndTheLargeCitiesAreListed) {
    const ReadCity aachen = Named("Aachen").front();
    // The lowest record number in Aachen's cell is the head of that cell's run.
    uint32_t firstOfCell = UINT32_MAX;
    for (uint32_t i = 0; i < m_cities.size(); ++i)
        if (m_cities[i].grid == aachen.grid && firstOfCell == UINT32_MAX) firstOfCell = i;
    ASSERT_NE(firstOfCell, UINT32_MAX);
    EXPECT_EQ(m_cities[firstOfCell].names.front().first, "Aachen") << "class 5 before the class-0 towns of its cell";

    // Two entries are expected: Aachen with class 5, and Bruxelles, which has class 0 but is a
    // capital.
    RecordFile<24> large(20, &m_set.Registry());
    ASSERT_EQ(large.GetCount(), 2u);
    const uint8_t* capital = large.Seek(1);
    ASSERT_NE(capital, nullptr);
    EXPECT_EQ(RecordBytes::U16(capital + 20), 0) << "the capital of class 0 after Aachen";
    EXPECT_EQ(int32_t(RecordBytes::U32(capital + 12)), Named("Bruxelles").front().point.x);
    const uint8_t* r = large.Seek(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RecordBytes::U32(r), firstOfCell) << "the town's cities.dat record";
    EXPECT_EQ(int32_t(RecordBytes::U32(r + 12)), aachen.point.x);
    EXPECT_EQ(RecordBytes::U16(r + 20), 5);
    EXPECT_EQ(RecordBytes::U16(r + 22), kRoadPlaceCity);
    // The large cities have name files of their own: the word at byte 4 of the record leads to an
    // entry in file 22, and that entry's first word to the text in file 21.
    RecordFile<12> names(22, &m_set.Registry());
    RecordFile<80> pool(21, &m_set.Registry());
    const uint8_t* entry = names.Seek(RecordBytes::U32(r + 4));
    ASSERT_NE(entry, nullptr);
    uint32_t length = 0;
    const uint8_t* text = pool.GetName(RecordBytes::U32(entry), &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), length), "Aachen");
}

// citiesb.gst lists, per level-1 cell, the towns lying in it from either level's run, largest first;
// citiesb.inx indexes it.
TEST_F(CityFilesWriterTest, LevelOneCellsListTheirTownsLargestFirst) {
    RecordFile<4> index(19, &m_set.Registry());
    RecordFile<4> list(18, &m_set.Registry());
    const uint32_t cells = index.GetCount();
    ASSERT_GE(cells, 2u);
    // The last entry holds the end of the last run, so it must equal the length of the list.
    ASSERT_EQ(RecordBytes::U32(index.Seek(cells - 1)), list.GetCount()) << "the closing entry";
    std::vector<std::string> listed;
    bool upland = false, aachenFirst = false;
    for (uint32_t c = 0; c + 1 < cells; ++c) {
        const uint32_t first = RecordBytes::U32(index.Seek(c)), end = RecordBytes::U32(index.Seek(c + 1));
        ASSERT_LE(first, end);
        // One above the largest value three bits can hold, so the first town of each cell passes
        // whatever its class.
        int previous = 8;
        for (uint32_t i = first; i < end; ++i) {
            const uint32_t record = RecordBytes::U32(list.Seek(i));
            ASSERT_LT(record, m_cities.size());
            const ReadCity& city = m_cities[record];
            EXPECT_EQ(city.placeClass, kRoadPlaceCity);
            EXPECT_LE(int(city.sizeClass & 7), previous) << "largest first";
            previous = city.sizeClass & 7;
            upland |= city.names.front().first == "Upland";
            // It is enough that Aachen heads one run; its stored grid is not looked at, since a
            // town in this list may belong to a level-0 cell.
            if (i == first && city.names.front().first == "Aachen") aachenFirst = true;
            listed.push_back(city.names.front().first);
        }
    }
    EXPECT_TRUE(upland) << "a town only a level-1 cell holds";
    EXPECT_TRUE(aachenFirst) << "a level-0 town, the largest of its level-1 cell";
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Faraway"), 0) << "in no cell";
}

TEST_F(CityFilesWriterTest, FurtherPostcodesAreRecordsOfClass700) {
    const std::vector<ReadCity> vienna = Named("Wien");
    ASSERT_EQ(vienna.size(), 2u);
    // Keyed by postcode, so the test does not depend on which of the two records comes first.
    std::map<std::string, uint16_t> classOf;
    for (const ReadCity& c : vienna) {
        classOf[c.postcode] = c.placeClass;
        // The further record repeats the full list of names, so the town can be found by each name
        // under either postcode.
        EXPECT_EQ(c.names.size(), 3u);
        EXPECT_TRUE(c.areas.empty());
    }
    EXPECT_EQ(classOf["1010"], kRoadPlaceCity);
    EXPECT_EQ(classOf["1020"], kRoadPlacePostcode);
}

TEST_F(CityFilesWriterTest, NamesOfOneTextTwiceAndLongNames) {
    const std::vector<ReadCity> springfields = Named("Springfield");
    ASSERT_EQ(springfields.size(), 2u);
    // The county is what tells the two towns of one name apart.
    EXPECT_NE(springfields[0].county, springfields[1].county);
    EXPECT_EQ(springfields[0].names[0].first, springfields[1].names[0].first);
    CityFiles files(&m_set.Registry(), &m_language);
    char16_t wide[CityFiles::kWideCityChars + 1];
    // The 58 letters are cut to 31 characters; the buffer has one more place than the wide limit
    // for the closing zero.
    EXPECT_EQ(files.GetCityNameWide(Named(kLongName).front().index, wide), 31);
    // The name pool holds "Springfield" once for both cities.
    RecordFile<12> cni(7, &m_set.Registry());
    EXPECT_EQ(RecordBytes::U32(cni.Seek(0)), 0u);
    // Entries 0 and 1 belong to the two Springfields and both point at offset 0, so the text is
    // stored once.
    const uint32_t s2Name = RecordBytes::U32(cni.Seek(1));
    EXPECT_EQ(s2Name, 0u);
}

TEST_F(CityFilesWriterTest, TheSortedFilesAreInTheReadersOrder) {
    ExpectCityFilesInOrder(m_set.Registry(), m_set.Indexes(), true);
    RecordFile<8> nst(8, &m_set.Registry());
    // Names are counted per record, so Wien's three count twice: 18 in all, of which 17 are
    // sorted. The excluded "Brussel" is among them.
    uint32_t names = 0;
    for (const ReadCity& c : m_cities)
        names += uint32_t(c.names.size());
    EXPECT_EQ(nst.GetCount(), names - 1) << "the Cyrillic name has no 8-bit form to sort by";
    RecordFile<16> zst(11, &m_set.Registry());
    ASSERT_GT(zst.GetCount(), 0u);
    EXPECT_EQ(ZipText(zst.Seek(0), 12), "") << "record 0 stands for no postcode";
    // Both places with this postcode keep a record here, unlike in the postcode points, where they
    // share one.
    uint32_t shared = 0;
    for (uint32_t i = 0; i < zst.GetCount(); ++i)
        shared += ZipText(zst.Seek(i), 12) == "33333";
    EXPECT_EQ(shared, 2u);
}

// Checks both directions from an area: the cells its links run through, and the towns that name
// it.
TEST_F(CityFilesWriterTest, AreasListTheirGridsAndCities) {
    RecordFile<8> agt(15, &m_set.Registry());
    std::map<uint32_t, std::vector<uint32_t>> grids;
    for (uint32_t i = 0; i < agt.GetCount(); ++i) {
        const uint8_t* r = agt.Seek(i);
        // The file's order is kept, so the comparison below also shows that each area's cells are
        // ascending and without repeats.
        grids[RecordBytes::U32(r)].push_back(RecordBytes::U32(r + 4));
    }
    for (const RoadAdminArea& a : m_network.adminAreas) {
        // A link may be cut into pieces in several cells, and several pieces may lie in one cell,
        // hence the sort and the removal of repeats.
        std::vector<uint32_t> expected;
        for (uint32_t link : a.links)
            for (const MapSetLinkRef& piece : m_build.layout.LinksOf(0, link))
                expected.push_back(piece.gridId);
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(grids[a.id], expected) << a.name;
    }
    RecordFile<12> act(16, &m_set.Registry());
    std::map<uint32_t, std::vector<std::string>> cities;
    for (uint32_t i = 0; i < act.GetCount(); ++i) {
        const uint8_t* r = act.Seek(i);
        const uint32_t area = RecordBytes::U32(r);
        cities[area].push_back(m_cities[RecordBytes::U32(r + 4)].names.front().first);
    }
    // Sorted because the order of towns within an area is not under test. The second Springfield
    // is here through its second area.
    std::sort(cities[1].begin(), cities[1].end());
    EXPECT_EQ(cities[1], (std::vector<std::string>{"Aachen", "Springfield", "Springfield"}));
    EXPECT_EQ(cities[2], (std::vector<std::string>{"Springfield"}));
}

TEST_F(CityFilesWriterTest, PostcodePointsBucketsAndBoxes) {
    RecordFile<28> points(42, &m_set.Registry());
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < points.GetCount(); ++i)
        texts.push_back(ZipText(points.Seek(i) + 2, 10));
    // Seven postcodes are declared over the places, but "33333" twice, so six points remain, in
    // text order. The numbers below are positions in this list.
    EXPECT_EQ(texts, (std::vector<std::string>{"1010", "1020", "11111", "22222", "33333", "52062"}));
    const uint8_t* shared = points.Seek(4);
    // The two places lie at 7.503 and 7.507, so their mean is 7.505.
    EXPECT_EQ(int32_t(RecordBytes::U32(shared + 12)), Deg(7.505, 46.0).x) << "the mean of its two places";
    EXPECT_EQ(RecordBytes::U32(shared + 20), 0xFFFFFFFFu);
    RecordFile<4> buckets(43, &m_set.Registry());
    EXPECT_EQ(buckets.GetCount(), uint32_t(kNameBucketCount));
    // A bucket gives the first point at or after its texts. "12" would fall between "11111" at 2
    // and "22222" at 3, so its empty bucket gives 3.
    EXPECT_EQ(RecordBytes::U32(buckets.Seek(uint32_t(NameBucketIndex("33333")))), 4u);
    EXPECT_EQ(RecordBytes::U32(buckets.Seek(uint32_t(NameBucketIndex("10")))), 0u);
    EXPECT_EQ(RecordBytes::U32(buckets.Seek(uint32_t(NameBucketIndex("12")))), 3u) << "no postcode: the next";
    RecordFile<36> boxes(33, &m_set.Registry());
    ASSERT_EQ(boxes.GetCount(), 6u);
    const uint8_t* box = boxes.Seek(4);
    EXPECT_EQ(ZipText(box, 10), "33333");
    // The other place of this postcode has state 2, so the value shows which one is taken.
    EXPECT_EQ(box[10], 1) << "the state of its first place";
    // The box must span both places: its west edge comes from the first at 7.503, its north edge
    // from the second at 46.002.
    EXPECT_EQ(int32_t(RecordBytes::U32(box + 20)), Deg(7.503, 46.0).x);
    EXPECT_EQ(int32_t(RecordBytes::U32(box + 32)), Deg(7.507, 46.002).y);
}

TEST(CityFilesWriterSplcs, OnePerPlaceOnItsFirstRecordSorted) {
    RoadNetwork network = Network();
    // A separate build of the unchanged network; the lambda lets one expectation cover both the
    // result and the empty file.
    EXPECT_TRUE([&] {
        MapSetBuild none;
        return BuildMapSetGrids(network, MapSetBuildOptions(), &none) == MapSetBuildResult::kOk &&
               none.cities.splcs.empty();
    }()) << "no file without SPLCs";
    network.places[2].splc = "700100200"; // Wien, two records
    network.places[0].splc = "100100100";
    MapSetBuild build;
    ASSERT_EQ(BuildMapSetGrids(network, MapSetBuildOptions(), &build), MapSetBuildResult::kOk);
    const std::vector<uint8_t>& file = build.cities.splcs;
    // Record 0 and one record for each of the two places: Wien's second city record adds none.
    ASSERT_EQ(file.size(), 3u * 16u);
    EXPECT_EQ(file[0], 0) << "record 0 stands for none";
    EXPECT_STREQ(reinterpret_cast<const char*>(&file[16]), "100100100");
    EXPECT_STREQ(reinterpret_cast<const char*>(&file[32]), "700100200");
    // Each record names a city record whose SPLC field points back at it.
    for (uint32_t r = 1; r < 3; ++r) {
        uint32_t city = 0, back = 0;
        // The city number is at byte 12 of the SPLC record. In the 40-byte city record the way
        // back is at byte 36 and the place class at byte 20.
        std::memcpy(&city, &file[16 * r + 12], 4);
        std::memcpy(&back, &build.cities.cities[40 * city + 36], 4);
        EXPECT_EQ(back, r);
        uint16_t placeClass = 0;
        std::memcpy(&placeClass, &build.cities.cities[40 * city + 20], 2);
        // Wien's other record has the postcode class, so this shows that the code sits on the
        // town's main record.
        EXPECT_EQ(placeClass, kRoadPlaceCity);
    }
}

TEST(CityFilesWriterFaults, DeclarationsTheFilesCannotHoldAreRefused) {
    // Each case spoils one value of an otherwise valid network, so the result can have one cause
    // only. State 256 is one more than the single byte of the postcode box can hold.
    struct Case {
        const char* what;
        void (*change)(RoadNetwork&);
        int result;
    } cases[] = {
        {"no name", [](RoadNetwork& n) { n.places[0].names.clear(); }, CityFilesResult::kBadPlace},
        {"empty name", [](RoadNetwork& n) { n.places[0].names[0].text.clear(); }, CityFilesResult::kBadPlace},
        {"81 bytes", [](RoadNetwork& n) { n.places[0].names[0].text = std::string(81, 'a'); },
         CityFilesResult::kBadPlace},
        {"language 52", [](RoadNetwork& n) { n.places[0].names[0].language = 52; }, CityFilesResult::kBadPlace},
        {"10-byte postcode", [](RoadNetwork& n) { n.places[0].postcodes = {"1234567890"}; },
         CityFilesResult::kBadPlace},
        {"10-byte SPLC", [](RoadNetwork& n) { n.places[0].splc = "1234567890"; }, CityFilesResult::kBadPlace},
        {"unknown area", [](RoadNetwork& n) { n.places[0].areas = {9}; }, CityFilesResult::kBadPlace},
        {"time zone -0:30", [](RoadNetwork& n) { n.places[0].timeZoneMinutes = -30; }, CityFilesResult::kBadPlace},
        {"time zone 0:10", [](RoadNetwork& n) { n.places[0].timeZoneMinutes = 10; }, CityFilesResult::kBadPlace},
        {"area 0", [](RoadNetwork& n) { n.adminAreas[0].id = 0; }, CityFilesResult::kBadArea},
        {"area twice", [](RoadNetwork& n) { n.adminAreas[1].id = 1; }, CityFilesResult::kBadArea},
        {"no such link", [](RoadNetwork& n) { n.adminAreas[0].links = {99}; }, CityFilesResult::kBadArea},
        {"postcode state 256", [](RoadNetwork& n) { n.postcodes = {{"1", 256, {}, false, {}, {}}}; },
         CityFilesResult::kBadPostcode},
    };
    for (const Case& c : cases) {
        // A new network each time, or the damage of one case would carry over into the next.
        RoadNetwork network = Network();
        c.change(network);
        MapSetBuild build;
        EXPECT_EQ(BuildMapSetGrids(network, MapSetBuildOptions(), &build), c.result) << c.what;
        // A refused declaration must leave no city files behind, not even those of places that
        // were in order.
        EXPECT_TRUE(build.cities.Empty()) << c.what;
    }
}

// In these cases the low five bits hold the hours plus 14, 0x40 marks a zone as stored, 0x20 adds
// 30 minutes and 0x80 adds 15. So 5:45 is 19 + 0x40 + 0x20 + 0x80 = 0xF3, and -3:30 is 11 + 0x40 +
// 0x20 = 0x6B. The sign lies in the hours alone. UTC is 0x4E, which keeps it apart from 0 for no
// zone.
TEST(CityTimeZone, BytesOfOffsets) {
    struct {
        int16_t minutes;
        uint8_t byte;
    } cases[] = {{60, 0x4F}, {-300, 0x49}, {-210, 0x6B}, {345, 0xF3}, {0, 0x4E}, {kRoadNoTimeZone, 0}};
    for (auto& c : cases)
        EXPECT_EQ(CityTimeZoneByte(c.minutes), c.byte) << c.minutes;
}

} // namespace
