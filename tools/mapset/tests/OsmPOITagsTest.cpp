// What the importer reads of places of interest, on plain key/value tables: the category table's text,
// the POI a set of tags describes, and a point inside an outline. Tag meanings as the OpenStreetMap wiki
// gives them (Key:amenity, Key:shop, Key:addr, Key:opening_hours).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tools/mapset/OsmPOITags.h"
#include "tools/mapset/tests/OsmTagTable.h"

namespace {

using mapsettest::Tags;

// The rows follow the columns named in the first line. Row 300 comes before its children, since a
// parent has to be given before it is used, and a row with "-" for its tags groups others without
// matching a tag itself. The wildcard shop=* stands before shop=bakery on purpose: a lookup that
// took the first matching row would give 329 for a bakery, where 322 is wanted.
constexpr const char* kTable = "# tags | id | parent | name | key | level | rank\n"
                               "- | 300 | 2 | Food | food | 5 | 20\n"
                               "amenity=restaurant,amenity=cafe | 301 | 300 | Restaurant | restaurant | 5 | 20\n"
                               "shop=* | 329 | 300 | Shop | shop | 6 | 39\n"
                               "shop=bakery | 322 | 300 | Bakery | bakery | 6 | 31\n"
                               "- | 310 | 2 | Car | car | 3 | 40\n"
                               "amenity=parking | 312 | 310 | Parking | parking | 4 | 41\n";

OsmPOICategories Table() {
    OsmPOICategories table;
    std::string error;
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void. A
    // failed parse is reported and the calling test still runs on.
    EXPECT_TRUE(table.Parse(kTable, &error)) << error;
    return table;
}

} // namespace

TEST(OsmPOICategories, TheProjectsTableReads) {
    OsmPOICategories table;
    std::string error;
    // Reads the categories file from the source tree, so dropping one of the keys below from that
    // file fails this test.
    ASSERT_TRUE(table.Load(std::string(TROVELA_SOURCE_DIR) + "/content/poi/categories.txt", &error)) << error;
    for (const char* key : {"restaurant", "cafe", "fuel", "parking", "supermarket", "pharmacy", "hotel", "museum",
                            "bank", "atm", "toilets"}) {
        bool found = false;
        for (const OsmPOICategory& c : table.All())
            found = found || c.key == key;
        // The loop does not stop at a missing key, so one run names all that are missing.
        EXPECT_TRUE(found) << key;
    }
    // The next line goes through this pointer, so a missing row has to end the test here.
    ASSERT_NE(table.ForTag("amenity", "pharmacy"), nullptr);
    EXPECT_EQ(table.TopOf(table.ForTag("amenity", "pharmacy")->id)->key, "health");
}

TEST(OsmPOICategories, TagsLeadToTheirCategoryAndAWildcardTakesTheRest) {
    const OsmPOICategories table = Table();
    struct Case {
        const char* key;
        const char* value;
        int id; // 0: none
    };
    // A florist has no row of its own and falls to shop=*, 329. A bench finds nothing, as amenity
    // has rows for single values but no wildcard, and the table has no tourism row.
    const Case cases[] = {
        {"amenity", "cafe", 301}, {"shop", "bakery", 322}, {"shop", "florist", 329},
        {"amenity", "bench", 0},  {"tourism", "hotel", 0},
    };
    for (const Case& c : cases) {
        const OsmPOICategory* found = table.ForTag(c.key, c.value);
        // Null is folded to 0, an id no row of the table uses, so a miss and a hit compare in the
        // same way.
        EXPECT_EQ(found ? found->id : 0, c.id) << c.key << "=" << c.value;
    }
    // Parking 312 has parent 310, whose parent 2 is the root and not a row of the table, so the
    // climb ends at 310. Food, 300, sits directly under the root and is its own top.
    EXPECT_EQ(table.TopOf(312)->id, 310);
    EXPECT_EQ(table.TopOf(300)->id, 300);
    EXPECT_EQ(table.TopOf(999), nullptr);
}

TEST(OsmPOICategories, ABadLineFailsTheTableWithItsNumber) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"- | 300 | 2 | Food | food | 5\n", "line 1: expected 7 or 8 columns"},
        {"- | 2 | 2 | Root | root | 5 | 20\n", "line 1: bad or reserved id"},
        {"\n- | 2003 | 2 | Fav | fav | 5 | 20\n", "line 2: bad or reserved id"},
        {"- | 300 | 2 | A | a | 5 | 20\n- | 300 | 2 | B | b | 5 | 20\n", "line 2: id 300 given twice"},
        {"- | 301 | 300 | A | a | 5 | 20\n", "line 1: the parent is not a category given before"},
        {"- | 300 | 2 | A | a | 256 | 20\n", "line 1: bad level or rank"},
        {"- | 300 | 2 | A name longer than twenty-nine bytes | a | 5 | 20\n",
         "line 1: name and type key take 1 to 29 bytes"},
        {"railway=station | 300 | 2 | A | a | 5 | 20\n",
         "line 1: tag \"railway=station\" is not key=value of a POI key"},
        {"shop=a | 300 | 2 | A | a | 5 | 20\nshop=a | 301 | 2 | B | b | 5 | 20\n", "line 2: tag \"shop=a\" given twice"},
        {"# nothing\n", "no category"},
    };
    for (const Case& c : cases) {
        // A new table in each round, so that the check for emptiness sees just what this Parse
        // left behind.
        OsmPOICategories table;
        std::string error;
        EXPECT_FALSE(table.Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(table.All().empty());
    }
}

TEST(OsmPOITags, APOIHasItsCategoryNamesAddressPhoneAndHours) {
    const OsmPOICategories table = Table();
    OsmPOI poi;
    uint64_t refused = 0, cut = 0;
    // The table's keys are tried in their order: amenity before shop.
    const Tags tags{{"shop", "bakery"},          {"amenity", "cafe"},
                    {"name", "Le Café"},         {"name:fr", "Le Café"},
                    {"name:de", "Das Café"},     {"addr:street", "Rue Grimaldi"},
                    {"addr:housenumber", "12/1"}, {"addr:postcode", " 98000 "},
                    {"addr:city", "Monaco"},      {"contact:phone", "+377 93 15 00 00"},
                    {"opening_hours", "Mo-Sa 08:00-19:00"}};
    // The tags are listed with shop first, so a reader that went by the order of the tags would
    // answer 322, the bakery.
    ASSERT_EQ(ReadOsmPOITags(tags, table, &poi, &refused, &cut), OsmPOITagResult::kPOI);
    EXPECT_EQ(poi.category, 301);
    ASSERT_EQ(poi.names.size(), 2u) << "the French name is the plain one again";
    EXPECT_EQ(poi.names[0].text, "Le Café");
    EXPECT_TRUE(poi.names[0].plain);
    EXPECT_EQ(poi.names[1].text, "Das Café");
    // German, from the suffix of name:de.
    EXPECT_EQ(poi.names[1].language, 2);
    EXPECT_EQ(poi.street, "Rue Grimaldi");
    // The field is a number: of "12/1" the leading 12 is kept and the rest left off.
    EXPECT_EQ(poi.houseNumber, 12);
    // The tag has a blank on both sides; they are trimmed before the postcode is stored.
    EXPECT_EQ(poi.postcode, "98000");
    EXPECT_EQ(poi.city, "Monaco");
    EXPECT_EQ(poi.phone, "+377 93 15 00 00");
    EXPECT_EQ(poi.openingHours, "Mo-Sa 08:00-19:00");
    EXPECT_EQ(poi.country, 13);
    EXPECT_EQ(poi.state, 128);
    // Trimming a postcode, shortening "12/1" and skipping the repeated French name count neither
    // as refused nor as cut.
    EXPECT_EQ(refused + cut, 0u);

    // A name alone makes no POI: the table has no row for amenity=bench and no amenity=* to catch
    // it.
    EXPECT_EQ(ReadOsmPOITags(Tags{{"amenity", "bench"}, {"name", "A bench"}}, table, &poi, &refused, &cut),
              OsmPOITagResult::kNotAPOI);
}

TEST(OsmPOITags, BadTextsAreLeftOutAndLongOnesCutOnACharacter) {
    const OsmPOICategories table = Table();
    // The replacement puts two bytes in place of two, so the length stays 300. Bytes 1 to 253 are
    // letters and é takes bytes 254 and 255. A plain cut at 254 bytes would keep half of é, so 253
    // bytes are expected.
    std::string longName(300, 'a');
    longName.replace(253, 2, "\xC3\xA9"); // é across the 254th byte
    struct Case {
        Tags tags;
        size_t names;
        size_t nameBytes;
        int32_t houseNumber;
        const char* phone;
        uint64_t refused;
        uint64_t cut;
    };
    // The bad names are a lead byte without its follower, an overlong form of the slash and an
    // encoded surrogate, none of them valid UTF-8. "bis" has no digits and gives house number 0
    // without counting as refused; the 1 in that row is the phone of byte FF, after which
    // contact:phone is used. 70000 does not fit 16 bits and must come through whole. The postcode
    // of 13 characters is refused, not cut.
    const Case cases[] = {
        {{{"amenity", "parking"}}, 0, 0, 0, "", 0, 0},
        {{{"amenity", "parking"}, {"name", "Bad \xC3"}}, 0, 0, 0, "", 1, 0},
        {{{"amenity", "parking"}, {"name", "Over\xC0\xAFlong"}}, 0, 0, 0, "", 1, 0},
        {{{"amenity", "parking"}, {"name", "Surrogate \xED\xA0\x80"}}, 0, 0, 0, "", 1, 0},
        {{{"amenity", "parking"}, {"name", longName}}, 1, 253, 0, "", 0, 1},
        {{{"amenity", "parking"}, {"addr:housenumber", "bis"}, {"phone", "\xFF"}, {"contact:phone", "112"}},
         0, 0, 0, "112", 1, 0},
        {{{"amenity", "parking"}, {"addr:housenumber", "70000"}, {"addr:postcode", "1234567890123"}},
         0, 0, 70000, "", 1, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        OsmPOI poi;
        uint64_t refused = 0, cut = 0;
        // A bad text costs the POI that text and nothing more: the result is still kPOI in all
        // rows.
        ASSERT_EQ(ReadOsmPOITags(c.tags, table, &poi, &refused, &cut), OsmPOITagResult::kPOI) << i;
        ASSERT_EQ(poi.names.size(), c.names) << i;
        // Rows without a name have no names[0] to look at.
        if (c.names) {
            EXPECT_EQ(poi.names[0].text.size(), c.nameBytes) << i;
        }
        EXPECT_EQ(poi.houseNumber, c.houseNumber) << i;
        EXPECT_EQ(poi.phone, c.phone) << i;
        EXPECT_EQ(refused, c.refused) << i;
        EXPECT_EQ(cut, c.cut) << i;
        // Just the last row has a postcode, and that one is refused, so the field stays empty
        // throughout.
        EXPECT_TRUE(poi.postcode.empty()) << i;
    }
}

TEST(OsmPOITags, APointInsideEveryOutline) {
    using Ring = std::vector<GeoPoint>;
    // A U whose box middle and centre of mass lie in its notch; a square with a hole in its middle.
    const Ring u = {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
    // The middle of the square, 50,50, lies in the hole; what counts as inside is a band 10 wide
    // along the edges.
    const Ring square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const Ring hole = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
    // Even-odd test, written apart from the code under test: it counts the edges to the right of
    // the point over all rings together. For 50,50 in the square with the hole, the sides at x =
    // 100 and x = 90 flip the answer twice, back to outside. An edge counts if just one of its
    // ends lies above the point, which leaves out level edges and so a division by zero, and
    // counts a shared corner once.
    auto inside = [](const std::vector<Ring>& rings, GeoPoint p) {
        bool in = false;
        // j trails i and starts at the last corner, so the closing edge is tested though the rings
        // do not repeat their first point.
        for (const Ring& ring : rings)
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
                if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
                    double(p.x) < double(ring[j].x - ring[i].x) * (p.y - ring[i].y) / double(ring[j].y - ring[i].y) +
                                      ring[i].x)
                    in = !in;
        return in;
    };
    for (const std::vector<Ring>& rings : {std::vector<Ring>{u}, std::vector<Ring>{square, hole}}) {
        GeoPoint p{};
        ASSERT_TRUE(OsmPointInOutline(rings, &p));
        EXPECT_TRUE(inside(rings, p)) << p.x << "," << p.y;
    }
    GeoPoint p{};
    // No rings at all, and below a ring of two points: neither encloses an area, so the answer is
    // false and not some point on the line.
    EXPECT_FALSE(OsmPointInOutline({}, &p));
    EXPECT_FALSE(OsmPointInOutline({Ring{{0, 0}, {5, 5}}}, &p)) << "an open line is no outline";
}

// The type-bits column and the camera's speed and direction (Key:highway=speed_camera, Key:direction,
// Key:maxspeed of the OpenStreetMap wiki).
TEST(OsmPOITags, CamerasKeepTheirSpeedAndDirectionAndTheirCategoryItsTypeBits) {
    OsmPOICategories table;
    std::string error;
    // The eighth column may be left out. A bad value there is a warning and the parse still
    // succeeds, unlike a bad level or rank, which fails the whole table.
    ASSERT_TRUE(table.Parse("highway=speed_camera | 370 | 2 | Safety Camera | safetycam | 6 | 10 | 0x40\n"
                            "barrier=height_restrictor | 50 | 2 | Truck Warning | truck_warning | 6 | 11\n"
                            "amenity=fuel | 311 | 2 | Fuel | fuel | 5 | 30 | lots\n",
                            &error))
        << error;
    // Stops here on a wrong count, since the rows are indexed next, in the order of the text.
    ASSERT_EQ(table.All().size(), 3u);
    EXPECT_EQ(table.All()[0].typeBits, 0x40);
    EXPECT_EQ(table.All()[1].typeBits, 0) << "no column";
    EXPECT_EQ(table.All()[2].typeBits, 0) << "a bad column is 0";
    ASSERT_EQ(table.Warnings().size(), 1u);
    EXPECT_NE(table.Warnings()[0].find("line 3"), std::string::npos) << table.Warnings()[0];

    struct Case {
        const char* direction;
        const char* speed;
        const char* wantDirection;
    };
    // Degrees pass as they are and compass points become degrees: NW is 315, and NNE, at 22.5, is
    // rounded to 23. Values outside the circle, such as -5 and 400, and words that are no
    // direction leave the field empty, but the camera stays a POI.
    for (const Case& c : {Case{"270", "50", "270"}, Case{"NW", "80 mph", "315"}, Case{"NNE", "", "23"},
                          Case{"-5", "fast", ""}, Case{"400", "400", ""}, Case{"up", "", ""}}) {
        OsmPOI poi;
        uint64_t refused = 0, cut = 0;
        ASSERT_EQ(ReadOsmPOITags(
                      Tags{{"highway", "speed_camera"}, {"direction", c.direction}, {"maxspeed", c.speed}},
                      table, &poi, &refused, &cut),
                  OsmPOITagResult::kPOI);
        EXPECT_EQ(poi.category, 370);
        EXPECT_EQ(poi.direction, c.wantDirection) << c.direction;
        EXPECT_EQ(poi.speed, c.speed) << "kept as tagged; the alerts read its number";
    }
    OsmPOI poi;
    uint64_t refused = 0, cut = 0;
    // Also shows that barrier is accepted as a POI key, where the railway key of an earlier test
    // is refused.
    EXPECT_EQ(ReadOsmPOITags(Tags{{"barrier", "height_restrictor"}}, table, &poi, &refused, &cut),
              OsmPOITagResult::kPOI);
    EXPECT_EQ(poi.category, 50);
}
