// The club table over small club files the tests write into the information folder of a sketched map
// of two countries in a data set of two regions, read back through the program's readers.
#include "qorapp/qorroadside/RoadsideClubs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "grid/GridModule.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"

namespace {

// The numbers that currentRegion takes and that a data region's name, \"EU\" or \"NA\", has to
// resolve to.
constexpr int32_t kEurope = 3, kAmerica = 4;
// These serve both as the country tags of the sketched roads and as the CountryCode of the clubs,
// which is what lets a position lead to a club.
constexpr uint8_t kWestland = 1, kEastland = 2;

std::string Narrow(const CWideString& text) {
    return text.GetNarrowText() ? text.GetNarrowText() : "";
}

// All texts derive from the name, so a mixed-up field shows: \"west\" gives \"west service\",
// \"+00 west\" and \"icon_west\". An empty code leaves the code element out, and codeElement
// allows a misspelled one.
std::string Club(const std::string& name, const std::string& code, const std::string& codeElement = "CountryCode") {
    std::string xml = "<Club><ClubName>" + name + "</ClubName><ServiceName>" + name + " service</ServiceName>"
                      "<Phone>+00 " + name + "</Phone><IconName>icon_" + name + "</IconName>";
    if (!code.empty()) xml += "<" + codeElement + ">" + code + "</" + codeElement + ">";
    return xml + "</Club>";
}

// The attribute text follows the tag name directly, so it must bring its own leading blank.
std::string Region(const std::string& attribute, const std::string& clubs) {
    return "<DataRegion" + attribute + ">" + clubs + "</DataRegion>";
}

std::string Document(const std::string& regions) {
    return "<?xml version=\"1.0\"?><RoadsideAssistance>" + regions + "</RoadsideAssistance>";
}

// West road A-B in Westland, east road C-D in Eastland, 15 km apart.
class RoadsideClubsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        m_set = std::make_unique<testsupport::InstalledMapSet>();
        testsupport::MapSketch sketch(R"(
            A--B           C--D
        )",
                                      {.metresPerCell = 1000, .origin = {7420000, 43730000}, .originLine = 1,
                                       .originColumn = 12});
        sketch.Way("AB", {{"class", "4"}, {"country", "1"}});
        sketch.Way("CD", {{"class", "4"}, {"country", "2"}});
        RoadNetwork network;
        ASSERT_EQ(sketch.Build(&network), testsupport::SketchResult::kOk) << sketch.Error();
        network.regions.regions = {{kEurope, "Europe", "EU", true, true}, {kAmerica, "North America", "NA", true, false}};
        network.regions.countries = {{kWestland, "Westland", "WST", "WL", "WL", "WL", "EU", 901, 'R', true},
                                     {kEastland, "Eastland", "EST", "EL", "EL", "EL", "EU", 902, 'R', true}};
        network.regions.states = {{1, "West", "WE", kWestland}, {2, "East", "EA", kEastland}};
        MapSetBuild build;
        ASSERT_EQ(BuildMapSetGrids(network, {}, &build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_set->Install(build), MapSetResult::kOk);
        // The grid code now points into m_set, so TearDown has to take these pointers back before
        // the fixture destroys it.
        Grid_SwapIndexes(&m_set->Indexes());
        Grid_SwapDataMgr(&m_set->Manager());
        std::filesystem::create_directories(std::filesystem::path(m_set->Root()) / "info");
        CWideString info;
        // The closing backslash is needed because Load appends the file name directly to this
        // folder.
        info.AssignNarrow("\\info\\");
        GetConfigStore()->SetUserDirectory("LRInfoDir", info);
        GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
        GetRegionTables()->currentRegion = kEurope;
        m_west = sketch.Point('A');
        m_east = sketch.Point('D');
    }
    // The hub goes first, while the map data it may use is still in place. Clearing the maker
    // keeps a registration made by one test from reaching the next.
    void TearDown() override {
        if (PeekAppHub() != nullptr) DeleteAppHub();
        AppHub::RegisterMaker(HubRow::kRoadside, nullptr);
        Grid_SwapDataMgr(nullptr);
        Grid_SwapIndexes(nullptr);
    }

    // Binary mode keeps zero bytes and line ends as given. Each call replaces the earlier file,
    // and the stream closes on return, so a load that follows sees the whole content.
    void WriteFile(const std::string& bytes) {
        std::ofstream out(std::filesystem::path(m_set->Root()) / "info" / "roadside_asst.xml", std::ios::binary);
        out << bytes;
    }
    // A table as the hub makes it, over the file as it stands.
    std::unique_ptr<RoadsideClubs, void (*)(RoadsideClubs*)> Loaded() {
        // The table comes from HeapNew, so it has to go back through HeapDelete and not through
        // plain delete.
        return {MakeLoadedRoadsideClubs(), [](RoadsideClubs* t) { HeapDelete(t); }};
    }
    // The dash marks a missing key, which keeps it apart from a club whose name is empty.
    std::string NameUnder(RoadsideClubs& table, int32_t key) {
        RoadsideClub club;
        return table.Lookup(key, club) ? Narrow(club.clubName) : "-";
    }

    std::unique_ptr<testsupport::InstalledMapSet> m_set;
    GeoPoint m_west{}, m_east{};
};

// The NA region is passed over because its number differs, and the walk stops after the first EU
// region. Key 3 occurs only in the second EU region, so finding it would mean that the walk went
// on.
TEST_F(RoadsideClubsTest, TheFirstDataRegionOfTheCurrentRegionIsReadAndOthersSkipped) {
    WriteFile(Document(Region(" Region=\"NA\"", Club("america", "1")) +
                       Region(" Region=\"EU\"", Club("west", "1") + Club("east", "2")) +
                       Region(" Region=\"EU\"", Club("later", "1") + Club("third", "3"))));
    auto table = Loaded();
    EXPECT_EQ(table->ItemCount(), 2);
    EXPECT_EQ(NameUnder(*table, 1), "west");
    EXPECT_EQ(NameUnder(*table, 2), "east");
    EXPECT_EQ(NameUnder(*table, 3), "-") << "the second data region of the current region is never read";

    RoadsideClub club;
    // Latitude is the first argument, hence y before x.
    ASSERT_TRUE(table->FindForLocation(m_west.y, m_west.x, club));
    EXPECT_EQ(Narrow(club.clubName), "west");
    EXPECT_EQ(Narrow(club.serviceName), "west service");
    EXPECT_EQ(Narrow(club.phone), "+00 west");
    EXPECT_EQ(Narrow(club.iconName), "icon_west");
    EXPECT_EQ(club.countryCode, kWestland);
    ASSERT_TRUE(table->FindForLocation(m_east.y, m_east.x, club));
    EXPECT_EQ(Narrow(club.clubName), "east");
}

TEST_F(RoadsideClubsTest, KeysOfTheClubs) {
    struct Case {
        const char* what;
        std::string clubs;
        std::vector<std::pair<int32_t, std::string>> expected; // key, club name
        int32_t count;
    };
    // For the eleven nines the tenth digit makes 9999999999, which is beyond 2147483648, so the
    // parser returns 0 at once. In the last case a text node between clubs would be inserted under
    // key 0; the missing key shows that the parser leaves no such nodes.
    const Case cases[] = {
        {"two clubs of one country: the first", Club("first", "2") + Club("second", "2"), {{2, "first"}}, 1},
        {"no CountryCode: key 0", Club("nocode", "") + Club("one", "1"), {{0, "nocode"}, {1, "one"}}, 2},
        {"a lower-case countrycode is no field", Club("lower", "1", "countrycode"), {{0, "lower"}, {1, "-"}}, 1},
        {"abc", Club("letters", "abc"), {{0, "letters"}}, 1},
        {"-5", Club("minus", "-5"), {{-5, "minus"}}, 1},
        {"digits beyond 32 bits read as 0", Club("huge", "99999999999"), {{0, "huge"}, {1410065407, "-"}}, 1},
        {"leading digits only", Club("lead", "12xy"), {{12, "lead"}}, 1},
        {"blanks between the clubs are no clubs", "\n  " + Club("one", "1") + "\n  " + Club("two", "2") + "\n",
         {{0, "-"}, {1, "one"}, {2, "two"}}, 2},
    };
    for (const Case& c : cases) {
        // Each case gets a new file and a new table, so no key carries over from the case before.
        WriteFile(Document(Region(" Region=\"EU\"", c.clubs)));
        auto table = Loaded();
        EXPECT_EQ(table->ItemCount(), c.count) << c.what;
        for (const auto& [key, name] : c.expected)
            EXPECT_EQ(NameUnder(*table, key), name) << c.what << ", key " << key;
    }
}

// In the first file NA is skipped, the bare region stops the walk and the EU region behind it is
// not reached, although it matches.
TEST_F(RoadsideClubsTest, AnAttributelessDataRegionEndsTheWalk) {
    WriteFile(Document(Region(" Region=\"NA\"", Club("america", "1")) + Region("", Club("bare", "1")) +
                       Region(" Region=\"EU\"", Club("west", "1"))));
    EXPECT_EQ(Loaded()->ItemCount(), 0);
    WriteFile(Document(Region(" Region=\"\"", Club("empty", "1")) + Region(" Region=\"EU\"", Club("west", "1"))));
    EXPECT_EQ(Loaded()->ItemCount(), 0) << "a first attribute without a value ends it too";
    // The value \"eu\" of the attribute Other selects the region; the NA that follows it is not
    // looked at.
    WriteFile(Document(Region(" Other=\"eu\" Region=\"NA\"", Club("west", "1"))));
    EXPECT_EQ(NameUnder(*Loaded(), 1), "west") << "the first attribute counts whatever its name, in any case";
}

TEST_F(RoadsideClubsTest, NothingToLoadGivesAnEmptyTable) {
    const std::string good = Document(Region(" Region=\"EU\"", Club("west", "1")));
    RoadsideClub club;
    // No file.
    EXPECT_EQ(Loaded()->ItemCount(), 0);
    EXPECT_FALSE(Loaded()->FindForLocation(m_west.y, m_west.x, club));
    WriteFile(good);
    // Shows that the file loads under the normal settings, so the empty tables below come from the
    // one condition changed each time.
    ASSERT_EQ(Loaded()->ItemCount(), 1);
    GetRegionTables()->currentRegion = 0;
    EXPECT_EQ(Loaded()->ItemCount(), 0) << "no current region";
    GetRegionTables()->currentRegion = kAmerica;
    EXPECT_EQ(Loaded()->ItemCount(), 0) << "no data region of the current region";
    GetRegionTables()->currentRegion = kEurope;
    // The empty setting stops Load before it builds a path; the 600 characters give a path at
    // which no file can be read.
    for (const std::string& setting : {std::string(), std::string(600, 'x')}) {
        // Written under the user prefix, while Load asks for the section without it.
        ASSERT_EQ(GetConfigStore()->SetString("user\\RoadsideAsst", "DataFile", setting.c_str()), 1);
        auto table = Loaded();
        EXPECT_EQ(table->ItemCount(), 0) << "a setting of " << setting.size() << " characters";
        EXPECT_FALSE(table->FindForLocation(m_west.y, m_west.x, club));
    }
}

TEST_F(RoadsideClubsTest, AnUnsnappablePositionHasNoClub) {
    WriteFile(Document(Region(" Region=\"EU\"", Club("west", "1") + Club("east", "2"))));
    auto table = Loaded();
    ASSERT_EQ(table->ItemCount(), 2);
    RoadsideClub club;
    // 0.1 degrees north of both roads, 11 km; then 0.3 degrees, 33 km: the snap finds the road at any
    // distance, but no road that far says where the vehicle is.
    EXPECT_FALSE(table->FindForLocation(m_west.y + 100000, m_west.x, club));
    EXPECT_FALSE(table->FindForLocation(m_west.y + 300000, m_west.x, club));
    // 80000 micro-degrees of latitude are about 8.9 km, or 5530 thousandths of a mile, under the
    // limit of 6214. The 100000 tried above come to about 6910 and are over it.
    EXPECT_TRUE(table->FindForLocation(m_west.y + 80000, m_west.x, club)) << "9 km off the road";
    EXPECT_EQ(Narrow(club.clubName), "west");
    EXPECT_TRUE(table->FindForLocation(m_west.y + 1000, m_west.x, club)) << "100 m off the road snaps";
}

TEST_F(RoadsideClubsTest, TheHubsRowMakesTheLoadedTableOnceAndDestroysIt) {
    WriteFile(Document(Region(" Region=\"EU\"", Club("west", "1") + Club("east", "2"))));
    // Has to come before the first GetRoadsideClubs, as the hub makes the member through the
    // registered maker.
    RegisterRoadsideClubs();
    RoadsideClubs* clubs = GetRoadsideClubs();
    ASSERT_NE(clubs, nullptr);
    EXPECT_TRUE(clubs->UsesPool());
    EXPECT_NE(clubs->NodePool(), nullptr);
    EXPECT_EQ(clubs->ItemCount(), 2);
    // Not loaded again while it lives: a changed file is not seen.
    WriteFile(Document(Region(" Region=\"EU\"", Club("other", "1"))));
    EXPECT_EQ(GetRoadsideClubs(), clubs);
    RoadsideClub club;
    // The file now holds only a club for country 1, so finding \"east\" proves that the answer
    // comes from the table already in memory.
    ASSERT_TRUE(clubs->FindClub(m_east.y, m_east.x, club));
    EXPECT_EQ(Narrow(club.clubName), "east");
    // The leak check of the sanitizer build sees what the hub's deletion (TearDown) leaves.
}

// Keys are reduced unsigned: -1 is 4294967295, and modulo 256 that is 255, the same bucket as key
// 255. Only the key comparison in the chain tells the two apart.
TEST_F(RoadsideClubsTest, KeysOfOneBucketAreFoundApart) {
    RoadsideClubs table;
    table.SetUsePool(true);
    // A new table has a bucket count of 0 and would ignore Insert. The pool flag is set before
    // this call because Reset creates the pool by it.
    ASSERT_TRUE(table.Reset());
    ASSERT_EQ(table.BucketCount(), RoadsideClubs::kBucketCount);
    RoadsideClub minus, top;
    minus.countryCode = -1;
    minus.clubName.AssignNarrow("minus one");
    top.countryCode = 255;
    top.clubName.AssignNarrow("two five five");
    table.Insert(-1, minus);
    table.Insert(255, top);
    EXPECT_EQ(table.BucketOf(-1), 255u);
    EXPECT_EQ(table.BucketOf(255), 255u);
    uint32_t inBucket = 0;
    for (const RoadsideClubs::Node* n = table.Bucket(255); n != nullptr; n = n->next)
        ++inBucket;
    EXPECT_EQ(inBucket, 2u);
    RoadsideClub out;
    ASSERT_TRUE(table.Lookup(-1, out));
    EXPECT_EQ(Narrow(out.clubName), "minus one");
    ASSERT_TRUE(table.Lookup(255, out));
    EXPECT_EQ(Narrow(out.clubName), "two five five");
    // 511 modulo 256 is 255 too, so the search runs through both nodes and must still find
    // nothing.
    EXPECT_FALSE(table.Lookup(511, out));
    EXPECT_NE(table.NodePool(), nullptr);
}

TEST_F(RoadsideClubsTest, ASecondLoadHoldsWhatTheFirstDidAndDestroyFreesAll) {
    // The long name appears in four fields, about 400 KB in all, which stays below the file bound
    // of 1048576 bytes.
    WriteFile(Document(Region(" Region=\"EU\"", Club("west", "1") + Club("east", "2") + Club(std::string(100000, 'n'), "7"))));
    auto table = Loaded();
    ASSERT_EQ(table->ItemCount(), 3);
    // Cut at the capacity of the program's strings, on a character.
    EXPECT_GE(NameUnder(*table, 7).size(), 65000u) << "a text of 100 KB is read";
    // Loading over a filled table has to drop the old nodes first, or Insert would find every key
    // taken and keep the old clubs.
    table->Load();
    EXPECT_EQ(table->ItemCount(), 3);
    EXPECT_EQ(NameUnder(*table, 1), "west");
    EXPECT_EQ(NameUnder(*table, 2), "east");
    // The leak check of the sanitizer build sees any node or text Destroy leaves behind.
    table->Destroy();
    EXPECT_EQ(table->ItemCount(), 0);
    EXPECT_EQ(table->NodePool(), nullptr);
    EXPECT_EQ(table->Bucket(0), nullptr);
    RoadsideClub club;
    // With the bucket array gone, Lookup has to report a miss and not touch a bucket. The smart
    // pointer then runs Destroy a second time through the destructor.
    EXPECT_FALSE(table->Lookup(1, club));
}

TEST_F(RoadsideClubsTest, BadFilesGiveAnEmptyTable) {
    std::string opening, closing;
    // Ten thousand levels against a permitted depth of 16.
    for (int i = 0; i < 10000; ++i) {
        opening += "<a>";
        closing += "</a>";
    }
    const std::string deep = opening + closing;
    // Small clubs, so that the file stays below the size bound and the element count refuses it.
    std::string many;
    // At 7 bytes each these take 700 KB, under the size bound, while their number is far above the
    // 16384 elements allowed.
    for (int i = 0; i < 100000; ++i)
        many += "<Club/>";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The binary case passes its length of 5 because the text starts with a zero byte and would
    // otherwise be taken as empty.
    const Case cases[] = {
        {"not well formed", "<RoadsideAssistance><DataRegion Region=\"EU\"><Club>"},
        {"empty", ""},
        {"10 MB", Document(Region(" Region=\"EU\"", Club("west", "1") + std::string(10u << 20, ' ')))},
        {"10^5 clubs", Document(Region(" Region=\"EU\"", many))},
        {"nested ten thousand deep", Document(Region(" Region=\"EU\"", deep))},
        {"an entity of its own", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"EU\">]><r><DataRegion "
                                 "Region=\"&e;\">" + Club("west", "1") + "</DataRegion></r>"},
        {"binary", std::string("\0\xff<\x01>", 5)},
    };
    for (const Case& c : cases) {
        WriteFile(c.bytes);
        auto table = Loaded();
        EXPECT_LE(table->ItemCount(), 1) << c.what;
        // The entity case may give no club or one, depending on whether the parser expands the
        // entity; the other cases must give none. Comparing with a std::string compares the
        // characters and not the pointers.
        EXPECT_TRUE(c.what == std::string("an entity of its own") || table->ItemCount() == 0) << c.what;
    }
    WriteFile(Document(Region(" Region=\"EU\"", Club("A &amp; B", "1"))));
    EXPECT_EQ(NameUnder(*Loaded(), 1), "A & B") << "the predefined entities are read";
}

} // namespace
