// The street type-ahead over a small town written by the map-set writer: the job's reuse, what each
// pass lists for typed texts, how gathering decides what lies inside the place, position mode, the
// cache files of large cities, and the searches over the imported extracts.
#include "geocode/StreetSearchJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/EncodingConversion.h"
#include "geocode/GeoModule.h"
#include "geocode/StreetListCache.h"
#include "geocode/address/SynonymTables.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "geocode/tests/StreetTown.h"
#include "language/Language.h"
#include "link/LinkListCache.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

using streettown::Deg;
using streettown::kUsa;
using streettown::kWashington;
using streettown::SetWide;
using streettown::Town;
// Backslash form of the folder that SetUp creates on disk as "/NA/save" under the installed set's
// root. The two spellings must change together, or the user directory points at a folder that was
// never made.
constexpr const char* kSaveFolder = "\\NA\\save\\";
constexpr const char* kUserGeocoding = "user\\Geocoding";

// Copies the names out in list order, so position i here is also position i in job.results; the
// imported test relies on that to get back from a name to its entry. A null buffer becomes an
// empty string, because building a std::string from a null pointer is undefined.
std::vector<std::string> Names(const StreetSearchJob& job) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < job.results.Count(); ++i) {
        const char* name = job.results.GetAt(i)->name.GetBuffer();
        out.push_back(name ? name : "");
    }
    return out;
}

// One string per list lets a single comparison check the names, their number and their order. An
// empty list gives "", which is how the tables below write "nothing listed".
std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : "|") + n;
    return out;
}

// Fixture for the searches over the small town. The town and its grids are built once for the
// suite, while the installed set, the settings and the synonym tables are set up anew for each
// test, so a test may change settings without putting them back.
class StreetSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_town = new Town;
        s_build = new MapSetBuild;
        ASSERT_EQ(BuildMapSetGrids(s_town->network, streettown::GeoBuildOptions(), s_build),
                  MapSetBuildResult::kOk);
    }
    // The build is made from the town's network and goes first, in the reverse order of creation.
    static void TearDownTestSuite() {
        delete s_build;
        delete s_town;
    }

    // The config store is shared by the whole process, so the settings the tests flip are all
    // written here again. Without that, a test that turned UseCityLink off or
    // DeleteOutOfCityMatches on would change the outcome of whichever test runs after it.
    void SetUp() override {
        ASSERT_TRUE(m_installed.Install(*s_build));
        std::filesystem::create_directories(m_installed.set.Root() + "/NA/save");
        CWideString save;
        save.AssignNarrow(kSaveFolder);
        ConfigStore* store = GetConfigStore();
        store->SetUserDirectory("LRSaveDir", save);
        store->SetInt("user\\User Settings", "MaxTypeAhead", 50);
        store->SetInt(kUserGeocoding, "MidStringGeocoding", 0);
        store->SetInt(kUserGeocoding, "UseCityLink", 1);
        store->SetInt(kUserGeocoding, "DeleteOutOfCityMatches", 0);
        m_tables = std::make_unique<SynonymTables>(m_installed.lists.get());
        // A job left in the cache by an earlier test was made with that test's sources and could
        // be handed out by Acquire.
        StreetSearchJob::DropCached();
    }
    // Runs before the fixture's members are destroyed, so a cached job goes while the sources it
    // was given still exist.
    void TearDown() override { StreetSearchJob::DropCached(); }

    // The town as the place search gives it.
    StopRecord City(const char* county = "") const {
        // The county is written over what the place search filled in, so the default argument
        // clears it. Tests use this to get two queries that differ in the county alone. The check
        // is an EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
        // value.
        StopRecord q;
        EXPECT_EQ(StreetSearch::FindPlaceStop("Testburg", m_sources, &q), 1);
        SetWide(q.County, StopRecord::kCountyUnits, county);
        return q;
    }

    // A prepared job of its own (not cached), searched for text.
    std::unique_ptr<StreetSearchJob, void (*)(StreetSearchJob*)> Prepared(const StopRecord& q) {
        // The job comes from HeapNew and so has to go back through HeapDelete; the default deleter
        // would call plain delete. It never passes through Release, which keeps it out of the
        // cache that the Acquire tests look at.
        std::unique_ptr<StreetSearchJob, void (*)(StreetSearchJob*)> job(
            HeapNew<StreetSearchJob>(q, false, m_sources), [](StreetSearchJob* j) { HeapDelete(j); });
        // Borrowed from the fixture and set before Prepare. The job must not outlive the test that
        // made it.
        job->synonymTables = m_tables.get();
        job->Prepare();
        return job;
    }
    // Makes a new job for each call, so settings changed just before the call take effect and no
    // earlier search can influence the result. The names are copied before the job is destroyed on
    // return.
    std::vector<std::string> Search(const StopRecord& q, const char* text) {
        auto job = Prepared(q);
        job->Search(text);
        return Names(*job);
    }

    static inline Town* s_town = nullptr;
    static inline MapSetBuild* s_build = nullptr;
    streettown::InstalledSources m_installed;
    // Refers into m_installed and must stay declared after it, since members are initialised in
    // order of declaration.
    const GeoPlaceSources& m_sources = m_installed.sources;
    std::unique_ptr<SynonymTables> m_tables;
};

TEST_F(StreetSearchTest, AcquireGivesTheReleasedJobBackForTheSameQueryOnly) {
    StreetSearchJob* first = StreetSearchJob::Acquire(City(), false, m_sources);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->Prepare(), 0);
    // Prepare was called directly here, so the test raises the flag itself. Finding it still
    // raised after the second Acquire shows that the job came back with its state and was not
    // reset.
    first->preloaded.store(true);
    first->Release();
    EXPECT_EQ(StreetSearchJob::Cached(), first);

    StreetSearchJob* again = StreetSearchJob::Acquire(City(), false, m_sources);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(again->IsPreloaded()) << "no second Prepare";
    EXPECT_GT(again->matches.Count(), 0u);

    // Each pair differs from the first query in one respect: the county alone, then the centre
    // flag alone. A reuse check that ignored either of them would hand back the first job.
    for (auto [county, centre] : {std::pair{"King", false}, std::pair{"", true}}) {
        StreetSearchJob* other = StreetSearchJob::Acquire(City(county), centre, m_sources);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, first) << "county '" << county << "' centre " << centre;
        // Deleted and not released, because a release would put this job in the cache in place of
        // the first one.
        HeapDelete(other);
    }
    // Releasing another job destroys the cached one and takes its place.
    StreetSearchJob* other = StreetSearchJob::Acquire(City("King"), false, m_sources);
    other->Release();
    EXPECT_EQ(StreetSearchJob::Cached(), other);
}

TEST_F(StreetSearchTest, TypedTextsListTheirStreets) {
    struct Case {
        const char* text;
        int32_t midString;
        const char* expected; // the names in order, '|' between them
    } cases[] = {
        {"ma", 0, "Main Street|Maple Avenue|Market"},
        {"Mapl", 0, "Maple Avenue"},
        {"MARKET", 0, "Market"},
        // Shortened to "Main": the whole typed text is in the name, so it stays.
        {"Main S", 0, "Main Street"},
        // Shortened too, but no name holds "Mainz".
        {"Mainz", 0, ""},
        // Four characters inside a name, with mid-string matching; three are never enough.
        {"arke", 2, "Market|Upper Market"},
        {"arke", 0, ""},
        {"ark", 2, ""},
        // The prefix word lists the streets carrying it, and what follows it is matched on the base name.
        {"nor", 0, "North Elm"},
        {"North E", 0, "North Elm"},
        // A leading type word, then the name.
        {"Rue Riv", 0, "Rue Rivoli"},
        // Routes whose number begins with the typed digits. The town lies in the USA, where a bare
        // number is no route: the route type is typed with it.
        {"Interstate 5", 0, "5|50|505"},
        {"US-50", 0, "50|505"},
        {"5", 0, ""},
    };
    // The setting is stored before Search builds its job, so each row runs under its own
    // mid-string value. "arke" shows the effect: it lists two markets with setting 2 and nothing
    // with 0.
    for (const Case& c : cases) {
        GetConfigStore()->SetInt(kUserGeocoding, "MidStringGeocoding", c.midString);
        EXPECT_EQ(Joined(Search(City(), c.text)), c.expected)
            << "\"" << c.text << "\" mid-string " << c.midString;
    }
}

TEST_F(StreetSearchTest, AnyTypedTextAndAPlaceOfNothingListWithinTheCap) {
    auto job = Prepared(City());
    // The texts cover a very long input, printf directives, bytes that are not valid UTF-8, a lead
    // byte cut off from its continuation ("M\xc3"), a character outside the basic plane, blanks,
    // and words that are only a type or a prefix.
    const std::string longText(4000, 'm');
    const char* texts[] = {longText.c_str(),        "%s%n%x",    "\xff\xfe\x80",      "   ", "M\xc3",
                           "\xf0\x9f\x9a\x97 Main", "5 5 5 5 5", "North North North", "Rue", "-"};
    // All texts go to the same job, so each search also has to cope with what the previous one
    // left in the results.
    for (const char* text : texts) {
        const int32_t n = job->Search(text);
        EXPECT_LE(n, job->maxResults) << text;
        // A match of -1 marks the centre's row, as the next test shows. It was not asked for here,
        // so each row must point at a gathered record.
        for (uint32_t i = 0; i < job->results.Count(); ++i)
            EXPECT_GE(job->results.GetAt(i)->match, 0) << text;
    }
    // Both ways to the place are taken away: a city name the town does not have, and -1 in the
    // first grid slot. Gathering must then end with an empty list, and searching that list must
    // give 0.
    StopRecord nowhere = City();
    SetWide(nowhere.City, StopRecord::kCityUnits, "Nowhere");
    nowhere.Grid[0] = -1;
    auto empty = Prepared(nowhere);
    EXPECT_EQ(empty->matches.Count(), 0u);
    EXPECT_EQ(empty->Search("Main"), 0);
}

TEST_F(StreetSearchTest, EmptyTextListsNothingButTheCentreOutsidePositionMode) {
    auto job = Prepared(City());
    EXPECT_EQ(job->Search(""), 0);
    // Set on a job that is already prepared: the flag is read at search time, so the second search
    // adds the row without another Prepare.
    job->addCentreEntry = 1;
    EXPECT_EQ(job->Search(""), 1);
    // The row has no street record behind it. Code that uses match as an index into matches has to
    // test for -1 first.
    EXPECT_EQ(job->results.GetAt(0)->match, -1);
    // The centre's row is its text in the language in force, or its key without one.
    EXPECT_GT(job->results.GetAt(0)->name.GetLength(), 0u);
}

TEST_F(StreetSearchTest, GridGatheringMarksWhatLiesInsideThePostcodes) {
    // Must be stored before the job is made, so that it gathers through the grids and postcodes
    // and not through the city's own links.
    GetConfigStore()->SetInt(kUserGeocoding, "UseCityLink", 0);
    auto job = Prepared(City());
    ASSERT_FALSE(job->cityLink);
    ASSERT_GT(job->grids.Count(), 0u) << "postcodes " << job->postcodes.Count();
    // Gives 1 for a street inside, 0 for one recorded but outside, and -1 for one not recorded at
    // all, so a missing street cannot pass for one outside. It walks the whole list without
    // stopping at the first hit, because a second record of the same name is itself a failure.
    auto inArea = [&](const char* base) {
        int found = -1;
        for (uint32_t i = 0; i < job->matches.Count(); ++i) {
            char name[128];
            job->BaseName(int32_t(i), name, sizeof name);
            if (std::string(name) == base) {
                EXPECT_EQ(found, -1) << base << " recorded twice";
                found = job->matches.AtOrDefault(i).InArea() ? 1 : 0;
            }
        }
        return found;
    };
    // Market crosses out of 98101 inside the grid: one record, inside.
    EXPECT_EQ(inArea("Market"), 1);
    EXPECT_EQ(inArea("Outer"), 0);
    EXPECT_EQ(inArea("Main"), 1);

    // Postcode rows shorter than 4 or 5 characters are widened with zeros, only to those widths.
    struct Case {
        const char* postcode;
        int zero;   // "123"
        int twelve; // "12"
    } cases[] = {{"0123", 1, 0}, {"0012", 0, 1}, {"00012", 0, 1}, {"012", 0, 0}};
    // "123" widens to "0123" and "00123", and "12" to "0012" and "00012". So the row "0123" takes
    // in Zero alone, while "0012" and "00012" both take in Twelve. "012" is three characters wide,
    // a width nothing is widened to, and leaves both streets outside.
    for (const Case& c : cases) {
        PostcodeText text{};
        std::snprintf(text.text, sizeof text.text, "%s", c.postcode);
        // Only the postcodes are swapped and the gathering repeated on the same job. The duplicate
        // check in inArea therefore also covers repeated gathering: a second run must not leave
        // the streets of the first one beside its own.
        job->postcodes.SetCount(0);
        job->postcodes.Append(text);
        job->GatherGrids(nullptr);
        EXPECT_EQ(inArea("Zero"), c.zero) << c.postcode;
        EXPECT_EQ(inArea("Twelve"), c.twelve) << c.postcode;
    }
}

TEST_F(StreetSearchTest, NeighbouringStreetsAreShownAsSuchOrDeletedWhenAsked) {
    GetConfigStore()->SetInt(kUserGeocoding, "UseCityLink", 0);
    auto job = Prepared(City());
    job->Search("o");
    ASSERT_EQ(Joined(Names(*job)), "Oak|Outer") << "in-area first";
    EXPECT_EQ(std::string(job->GetDisplayText(0).GetBuffer()), "Oak");
    // rfind with position 0 is a starts-with test. It pins the name and the opening bracket and
    // leaves the wording inside the brackets open.
    EXPECT_EQ(std::string(job->GetDisplayText(1).GetBuffer()).rfind("Outer (", 0), 0u) << "with the suffix";
    GetConfigStore()->SetInt(kUserGeocoding, "DeleteOutOfCityMatches", 1);
    // A new job, made after the setting changed. "o" finds Oak inside and Outer outside, so Outer
    // is dropped.
    auto deleting = Prepared(City());
    deleting->Search("o");
    EXPECT_EQ(Joined(Names(*deleting)), "Oak");
    // The same job still finds Outer, so the deletion thins out the results of one search and
    // leaves the gathered matches alone. With no street inside among the hits, the list is kept as
    // it is.
    deleting->Search("ou");
    EXPECT_EQ(Joined(Names(*deleting)), "Outer") << "nothing inside: kept whole";
}

TEST_F(StreetSearchTest, PositionModeListsTheNearStreetsWithTheOneThereFirst) {
    StopRecord q;
    ResetStopRecord(&q);
    q.Type = 8;
    // Half a step in latitude from the town's base point, which puts the position beside Main
    // Street and not on a corner of the town's layout. Deg returns both coordinates: x is the
    // longitude, y the latitude.
    q.Longitude = Deg(Town::kLon, Town::kLat + Town::kStep / 2).x;
    q.Latitude = Deg(Town::kLon, Town::kLat + Town::kStep / 2).y;
    SetWide(q.Zip, StopRecord::kZipUnits, "98101");
    // Snapped to its road at once, the job is still the one a second search of the point gets.
    StreetSearchJob* cached = StreetSearchJob::Acquire(q, false, m_sources);
    cached->Release();
    // The job has moved its own position to the road by now, yet the query is still the unsnapped
    // point. The comparison has to use the point as it was asked for, or a repeated search would
    // never find its job.
    EXPECT_EQ(StreetSearchJob::Acquire(q, false, m_sources), cached);
    auto job = Prepared(q);
    ASSERT_TRUE(job->positionMode);
    EXPECT_EQ(std::string(job->currentRoad.GetBuffer() ? job->currentRoad.GetBuffer() : ""), "Main Street");
    // In position mode an empty text lists the streets around the point, whereas a place search
    // gives nothing for it.
    job->Search("");
    const std::vector<std::string> names = Names(*job);
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "Main Street");
    for (const std::string& n : names) {
        EXPECT_NE(n, "Far Road") << "beyond the reach of the position";
        EXPECT_NE(n, "5") << "no routes in position mode";
    }
}

TEST_F(StreetSearchTest, MidStringSettingOneDependsOnTheCellsAndTheJurisdiction) {
    // Setting 1 is the only one that looks further: 24 cells still turn it on, while at 25 it is
    // off for code 0 and on for 102, 71 and 198. Setting 2 is on even with 500 cells, and 0 and -1
    // are off even with a single one.
    struct Case {
        int32_t setting;
        uint32_t cells;
        int32_t codeB;
        bool on;
    } cases[] = {{1, 24, 0, true},   {1, 25, 0, false},  {1, 25, 102, true}, {1, 25, 71, true},
                 {1, 25, 198, true}, {0, 1, 102, false}, {2, 500, 0, true},  {-1, 1, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(StreetSearch::MidStringEnabled(c.setting, c.cells, c.codeB), c.on)
            << c.setting << "/" << c.cells << "/" << c.codeB;
}

TEST(StreetMatchTables, PostcodeHashesSignExtendTheirBytes) {
    // The expected values are written out as formulas to show where sign extension matters. "A"
    // gives 0x00414140. The byte 0xE9 gives 0xFFE916E8; taken as unsigned it would give
    // 0x00E9E9E8, and postcodes with bytes above 0x7F would no longer match stored hashes. "AB"
    // gives 0x42424143.
    struct Case {
        const char* text;
        uint32_t hash;
    } cases[] = {
        {"", 0},
        // One byte: c ^ (c << 16) ^ (c << 8) ^ 1.
        {"A", 0x41u ^ (0x41u << 16) ^ (0x41u << 8) ^ 1u},
        {"\xE9", 0xFFFFFFE9u ^ (0xFFFFFFE9u << 16) ^ (0xFFFFFFE9u << 8) ^ 1u},
        {"AB", 0x41u ^ ((0x41u ^ (0x42u << 8)) << 8) ^ 2u ^ (0x42u << 24)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PostcodeSet::Hash(c.text, int32_t(std::strlen(c.text))), c.hash) << c.text;
}

// Five records go in and four come out, ordered route 5 "A", route 5 "B", street 3, street 7.
// Routes sort ahead of streets, two routes with the same code but different letters stay apart,
// and the two records of key 7 become one.
TEST(StreetMatchTables, SortUniqueMergesRecordsThatDifferOnlyInOffsetOrJurisdiction) {
    CDynArray<StreetMatch> m{8};
    auto street = [](uint32_t key, uint32_t offset, uint8_t jurisdiction) {
        StreetMatch s;
        s.key = key;
        s.nameOffset = offset;
        s.jurisdiction = jurisdiction;
        return s;
    };
    auto route = [](uint32_t code, const char* letters) {
        StreetMatch r;
        r.routeCode = code;
        // Copies the letters without a terminator, which is why the checks below build their
        // strings with an explicit length of 1.
        std::memcpy(r.routePrefix, letters, std::strlen(letters));
        return r;
    };
    m.Append(street(7, 100, 1));
    m.Append(street(7, 200, 2));
    m.Append(street(3, 50, 1));
    m.Append(route(5, "B"));
    m.Append(route(5, "A"));
    ASSERT_TRUE(StreetMatches_SortUnique(m));
    ASSERT_EQ(m.Count(), 4u);
    EXPECT_EQ(std::string(m[0].routePrefix, 1), "A");
    EXPECT_EQ(std::string(m[1].routePrefix, 1), "B");
    EXPECT_EQ(m[2].SortKey(), 3u);
    // Record 7 was appended with offset 100 and then with 200. The survivor carries the offset and
    // jurisdiction of the one appended first, so the order of appending matters to the result.
    EXPECT_EQ(m[3].nameOffset, 100u) << "the first of the two kept";

    NameIdSet ids;
    ids.Resize(3);
    ids.Insert(9);
    ids.Insert(9);
    EXPECT_EQ(ids.Count(), 2);
    EXPECT_TRUE(ids.Find(9));
    EXPECT_FALSE(ids.Find(12));
}

// A lattice-like city of many distinct names: 31 names a link.
class LargeCityTest : public ::testing::Test {
protected:
    // Adds exactly the asked number of distinct street names to the town and builds its grids. The
    // names are numbered by made, because equal names would be merged and the total would fall
    // short. Returns null if the build fails; otherwise the caller owns the result.
    static MapSetBuild* Build(uint32_t names) {
        Town town;
        RoadNetwork& n = town.network;
        uint32_t made = 0;
        for (uint32_t link = 0; made < names; ++link) {
            RoadLinkSpec l;
            // Fifty links make a row and each further row lies 0.0001 degrees lower, starting one
            // row below the town's base latitude. A link is half as long as the spacing, so
            // neighbours in a row do not touch.
            const double lon = Town::kLon + 0.0001 * (link % 50), lat = Town::kLat - 0.0001 * (1 + link / 50);
            l.from = n.AddNode(Deg(lon, lat));
            l.to = n.AddNode(Deg(lon + 0.00005, lat));
            l.country = kUsa;
            l.jurisdiction = kWashington;
            // Both limits are needed: the last link takes only what is left. For 40 names, link 0
            // gets 31 and link 1 gets 9.
            for (uint32_t k = 0; k < 31 && made < names; ++k, ++made)
                l.names.push_back(RoadName("Lattice " + std::to_string(made), 2));
            // The town's own postcode here, and its admin area below, make the new streets
            // candidates of the town both by postcode and by city link.
            l.address.side1Postcode = "98101";
            const uint32_t id = n.AddLink(l);
            n.adminAreas[0].links.push_back(id);
        }
        auto* build = new MapSetBuild;
        if (BuildMapSetGrids(n, streettown::GeoBuildOptions(), build) != MapSetBuildResult::kOk) {
            delete build;
            return nullptr;
        }
        return build;
    }
};

TEST_F(LargeCityTest, MoreThanTwentyThousandCandidatesGoToTheCacheFile) {
    // The town's own candidates: 11 street names (Market once) and 4 routes.
    constexpr uint32_t kTownCandidates = 15;
    // One pass lands exactly on the threshold and the other one above it, so a comparison that was
    // off by one would fail in one of them.
    for (uint32_t total : {StreetSearch::kCacheThreshold, StreetSearch::kCacheThreshold + 1}) {
        std::unique_ptr<MapSetBuild> build(Build(total - kTownCandidates));
        ASSERT_TRUE(build);
        streettown::InstalledSources installed;
        ASSERT_TRUE(installed.Install(*build));
        const std::string folder = installed.set.Root() + "/NA/save";
        std::filesystem::create_directories(folder);
        CWideString save;
        save.AssignNarrow(kSaveFolder);
        GetConfigStore()->SetUserDirectory("LRSaveDir", save);
        const GeoPlaceSources& sources = installed.sources;
        StopRecord q;
        ASSERT_EQ(StreetSearch::FindPlaceStop("Testburg", sources, &q), 1);
        // Made outside Acquire and deleted below, so the second pass cannot be given the first
        // pass's job.
        StreetSearchJob* job = HeapNew<StreetSearchJob>(q, false, sources);
        ASSERT_EQ(uint32_t(job->Prepare()), total);
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            files.push_back(e.path().filename().string());
        if (total == StreetSearch::kCacheThreshold) {
            EXPECT_TRUE(files.empty()) << "exactly the threshold is not written";
        } else {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].size(), 16u + 4u) << "a hash, never the city's text: " << files[0];
            // Read back: the same list, without gathering.
            StreetSearchJob* again = HeapNew<StreetSearchJob>(q, false, sources);
            // This job never runs Prepare, so it has no grids of its own. The records in the file
            // name their grids by cell index, and the reader refuses a cell beyond the job's
            // grids, so the grids have to be supplied before Read.
            again->grids = job->grids;
            EXPECT_EQ(StreetListCache::Read(*again, q), 1);
            EXPECT_EQ(again->matches.Count(), job->matches.Count());
            HeapDelete(again);
        }
        HeapDelete(job);
    }
}

TEST(StreetListCacheImage, EveryHeaderMismatchAndEveryBadRecordRefusesTheFile) {
    StreetListCache::Key key;
    key.dataVersion = "OWN.1.2.3.6.1.";
    key.region = "";
    key.cityLink = 1;
    key.city = "Testburg";
    key.state = "WA";
    key.county = "King";
    key.cityIndex = 4;
    key.longitude = -122330000;
    key.latitude = 47606000;
    CDynArray<StreetMatch> matches{8};
    // Cells 0 and 1 need a job with at least two grids: the reads below pass 2, and the last one
    // passes 1 to make the second record invalid.
    for (uint16_t cell : {0, 1}) {
        StreetMatch m;
        m.key = 10u + cell;
        m.cell = cell;
        matches.Append(m);
    }
    std::string image;
    StreetListCache::WriteImage(key, matches, image);
    // Shared by all reads and filled by the first, good one. The check for an empty list after
    // each refused key therefore shows that old records are cleared and not left behind.
    CDynArray<StreetMatch> out{8};
    auto read = [&](const std::string& bytes, const StreetListCache::Key& k, uint32_t cells) {
        return StreetListCache::ReadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), k,
                                          cells, out);
    };
    ASSERT_EQ(read(image, key, 2), 1);
    EXPECT_EQ(out.Count(), 2u);
    EXPECT_EQ(out[1].SortKey(), 11u);

    // Each row changes a single field of the key, so a field left out of the comparison or of the
    // hash shows up under its own name.
    struct Case {
        const char* what;
        void (*change)(StreetListCache::Key&);
    } keys[] = {
        {"older map data", [](StreetListCache::Key& k) { k.dataVersion = "OWN.1.2.3.5.9."; }},
        {"another region", [](StreetListCache::Key& k) { k.region = "Europe"; }},
        {"city links gone", [](StreetListCache::Key& k) { k.cityLink = 0; }},
        {"another county's city", [](StreetListCache::Key& k) { k.county = "Pierce"; }},
        {"another state", [](StreetListCache::Key& k) { k.state = "OR"; }},
        {"another record of the name", [](StreetListCache::Key& k) { k.cityIndex = 5; }},
        {"another point", [](StreetListCache::Key& k) { k.latitude += 1; }},
    };
    for (const Case& c : keys) {
        // A fresh copy for each row, so that the changes do not add up.
        StreetListCache::Key other = key;
        c.change(other);
        EXPECT_EQ(read(image, other, 2), 0) << c.what;
        EXPECT_EQ(out.Count(), 0u) << c.what;
        EXPECT_NE(StreetListCache::HashOf(other), StreetListCache::HashOf(key)) << c.what;
    }
    std::string version = image;
    version[0] = 14;
    std::string region = image;
    region[4] = char(0xFF); // a region name running past the file
    // The cut images lose one byte, nearly everything, and the bytes of both records. In the last
    // one the header can still be read, so the reader has to check the promised records against
    // the size of the file.
    const std::string cases[] = {version, region, image.substr(0, image.size() - 1), image.substr(0, 10),
                                 image.substr(0, image.size() - 2 * StreetMatch::kBytes)};
    for (const std::string& bytes : cases)
        EXPECT_EQ(read(bytes, key, 2), 0) << bytes.size() << " bytes";
    // With one grid only cell 0 is valid. The record in cell 1 makes the whole file refused, not
    // just itself.
    EXPECT_EQ(read(image, key, 1), 0) << "a cell beyond the job's grids";
}

// The searches over the imported extracts (OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0; the project's shared extracts).
class ImportedStreetSearch : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const std::string path = mapsettest::OsmExtract(GetParam());
        // A skip in SetUp also keeps the test body from running, so a machine without the extracts
        // reports skipped tests and no failures.
        if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
        ASSERT_TRUE(m_imported.Open(path));
        StreetSearchJob::DropCached();
    }
    void TearDown() override { StreetSearchJob::DropCached(); }

    geotest::ImportedGeoSet m_imported;
    const GeoPlaceSources& m_sources = m_imported.sources;
};

TEST_P(ImportedStreetSearch, TypedStreetsOfAPlace) {
    struct Case {
        const char* place;
        const char* text;
        const char* name;
        bool first; // else: listed, in the place
    };
    // The file name picks the table of cases. Any name without "liechtenstein" gets the Monaco
    // rows, so a further extract needs a branch of its own.
    const bool li = std::string(GetParam()).find("liechtenstein") != std::string::npos;
    const std::vector<Case> cases =
        li ? std::vector<Case>{{"Schaan", "Feldki", "Feldkircher Strasse", true},
                               {"Schaan", "Land", "Landstrasse", false}}
           : std::vector<Case>{{"Monaco", "Princ", "Avenue Princesse Grace", false},
                               // Typed routes: the letter reads as the route's suffix, so A8 finds the
                               // A 8 and the E 80 (its number begins with 8), and 6007 the D 6007.
                               {"La Turbie", "A8", "A 8", false},
                               {"La Turbie", "A8", "E 80", false},
                               {"La Turbie", "6007", "D 6007", false}};
    for (const Case& c : cases) {
        StopRecord place;
        ASSERT_EQ(StreetSearch::FindPlaceStop(c.place, m_sources, &place), 1) << c.place;
        StreetSearchJob* job = HeapNew<StreetSearchJob>(place, false, m_sources);
        EXPECT_GT(job->Prepare(), 0) << c.place;
        job->Search(c.text);
        const std::vector<std::string> names = Names(*job);
        const auto at = std::find(names.begin(), names.end(), c.name);
        // Fatal, because the position found is used below as an index into the results.
        ASSERT_NE(at, names.end()) << c.place << " " << c.text << ": " << Joined(names);
        if (c.first) {
            EXPECT_EQ(at, names.begin()) << Joined(names);
        }
        EXPECT_EQ(job->results.GetAt(uint32_t(at - names.begin()))->inArea, 1) << c.name;
        HeapDelete(job);
    }
}

// The whole test runs once for each file name listed here.
INSTANTIATE_TEST_SUITE_P(Extracts, ImportedStreetSearch,
                         ::testing::Values("liechtenstein-latest.osm.pbf", "monaco.osm.pbf"));

} // namespace

// The chosen street's segments: the records of the same street that follow it, with their full grid
// ids; an in-area choice keeps only its in-area records, an out-of-area one takes them all.
TEST_F(StreetSearchTest, AChoiceInTheAreaKeepsOnlyItsSegmentsInTheArea) {
    StreetSearchJob* job = StreetSearchJob::Acquire(City(), false, m_sources);
    ASSERT_NE(job, nullptr);
    // The job is never prepared; its records and its one grid are put in by hand, so the segments
    // depend on nothing but the five records below.
    job->matches.SetCount(0);
    job->grids.SetCount(0);
    job->grids.Append(0x123u);
    // All records lie in cell 0, which is grid 0x123. A segment's full id is the layer combined
    // with the grid, so the first record gives 0x10000123 and the others 0x123.
    const auto record = [](uint32_t key, bool inArea, uint32_t layer) {
        StreetMatch m;
        m.key = key;
        m.SetInArea(inArea);
        m.layer = layer;
        m.cell = 0;
        return m;
    };
    // The sorted order: in-area first within the street; then another street.
    job->matches.Append(record(7, true, 0x10000000u));
    job->matches.Append(record(7, true, 0));
    job->matches.Append(record(7, false, 0));
    job->matches.Append(record(8, true, 0));
    job->matches.Append(record(7, false, 0)); // beyond the other street: never reached
    // Choice 0 takes records 0 and 1 and leaves out record 2, which is outside. Choice 1 begins at
    // itself and gets one. Choice 2 stops at record 3, another street, and so never reaches record
    // 4. Choice 3 is alone on its street.
    const struct {
        int32_t match;
        bool inArea;
        size_t segments;
    } cases[] = {{0, true, 2}, {2, false, 1}, {1, true, 1}, {3, true, 1}};
    for (const auto& c : cases) {
        // Puts the row's match index into each failure message of this pass.
        SCOPED_TRACE(c.match);
        StreetResultEntry entry;
        entry.match = c.match;
        entry.inArea = c.inArea ? 1 : 0;
        entry.name.Assign("Main St");
        CWideString display;
        display.Assign(u"Main St");
        StreetResultItem item(display, 1, false, entry);
        StreetChoice choice;
        EXPECT_EQ(job->GetChoice(&item, &choice), 1);
        ASSERT_EQ(choice.segments.Count(), c.segments);
        for (uint32_t i = 0; i < choice.segments.Count(); ++i)
            EXPECT_EQ(choice.segments.AtOrDefault(i).gridId,
                      choice.segments.AtOrDefault(i).match.layer | 0x123u);
    }
    // An out-of-area choice on the in-area records' street takes the out-of-area ones with them.
    job->matches.SetCount(0);
    job->matches.Append(record(7, false, 0));
    job->matches.Append(record(7, false, 0));
    StreetResultEntry entry;
    entry.match = 0;
    CWideString display;
    display.Assign(u"Main St");
    StreetResultItem item(display, 1, false, entry);
    StreetChoice choice;
    EXPECT_EQ(job->GetChoice(&item, &choice), 1);
    EXPECT_EQ(choice.segments.Count(), 2u);
    StreetChoice none;
    // Without an item there is nothing to choose, and the call reports 0 where a choice gives 1.
    EXPECT_EQ(job->GetChoice(nullptr, &none), 0);
    // Deleted and not released, so a job with made-up records never reaches the cache.
    HeapDelete(job);
}
