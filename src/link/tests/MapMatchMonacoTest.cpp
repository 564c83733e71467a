// Matching a noisy drive across Monaco (monaco.osm.pbf in the project's shared data; OpenStreetMap data
// (c) OpenStreetMap contributors, Open Database License 1.0), imported with the map-set importer and
// installed: a car route from La Condamine to the east end of Monte Carlo, driven one sample a second,
// with Gaussian noise of a fixed seed, matched fix by fix as guidance matches them. Skipped without the
// extract.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "link/MapMatch.h"

#include "region/RegionTables.h"
#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"
#include "tools/matchdrive/SimulatedDrive.h"

namespace {

const std::string kExtract = mapsettest::OsmExtract("monaco.osm.pbf");
constexpr GeoPoint kStops[] = {{7415500, 43727600}, {7433500, 43744500}};
constexpr double kHeadingNoise = 5.0;
constexpr uint32_t kSeed = 1;

class MapMatchMonacoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(kExtract)) return;
        set = new testsupport::InstalledMapSet;
        std::string error;
        if (!testsupport::InstallOsmExtractShared(*set, kExtract, OsmImportOptions(), &error)) {
            problem = "import: " + error;
            return;
        }
        tables = new region::RegionTables;
        tables->Load(region::RegionSettings::FromConfigStore());
    }
    static void TearDownTestSuite() {
        delete tables;
        delete set;
        tables = nullptr;
        set = nullptr;
    }
    void SetUp() override {
        if (!std::filesystem::exists(kExtract)) GTEST_SKIP() << "the Monaco extract is not at " << kExtract;
        ASSERT_TRUE(problem.empty()) << problem;
        sources = {&set->Indexes(), &set->Manager(), tables};
    }

    static inline testsupport::InstalledMapSet* set = nullptr;
    static inline region::RegionTables* tables = nullptr;
    static inline std::string problem;
    NearestLinkSources sources;
};

TEST_F(MapMatchMonacoTest, FiveMetresOfNoiseKeepNineInTenFixesOnTheirLink) {
    std::vector<DriveSegment> segments;
    std::string error;
    ASSERT_EQ(RouteDrive({kStops[0], kStops[1]}, sources, &segments, &error), 0) << error;
    const std::vector<DriveSample> truth = SampleDrive(segments, sources);
    ASSERT_GT(truth.size(), 100u) << "a drive of some minutes";
    // The shares at every noise level, for the record; the one at 5 m is the test.
    for (double metres : {0.0, 5.0, 10.0, 20.0}) {
        std::vector<DriveSample> samples = truth;
        AddDriveNoise(samples, metres, kHeadingNoise, kSeed);
        const MatchTally guided = MatchDrive(samples, segments, sources, false);
        const MatchTally plain = MatchDrive(samples, segments, sources, true);
        std::printf("  noise %4.1f m: %s; plain %.1f %%\n", metres, MatchTallyLine(guided).c_str(),
                    plain.SharePercent());
        EXPECT_EQ(guided.fixes, truth.size());
        EXPECT_LE(guided.inDirection, guided.onTrueLink);
        if (metres == 0.0) {
            EXPECT_GE(guided.SharePercent(), 95.0);
        }
        if (metres == 5.0) {
            EXPECT_GE(guided.SharePercent(), 90.0);
        }
    }
}

// The choice over a collected list, whose records are built only as they are read, against the same
// collection with every record built first (a copy, which the choice scores as a plain array): the same
// candidates read through the accessors, the same choice and runner-up with every field of both, with
// marks set on unbuilt candidates and on built ones, and with a caller's records appended (one of them
// the reverse of the last collected candidate, which the lazy choice must not split from it), and chosen
// at a position other than the one collected at; and every candidate both lists scored, scored alike.
TEST_F(MapMatchMonacoTest, TheListBuiltAsReadChoosesAsTheListBuiltWhole) {
    std::vector<DriveSegment> segments;
    std::string error;
    ASSERT_EQ(RouteDrive({kStops[0], kStops[1]}, sources, &segments, &error), 0) << error;
    const auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    const auto same = [&](const MatchCandidate& a, const MatchCandidate& b) {
        return a.start.x == b.start.x && a.start.y == b.start.y && a.end.x == b.end.x && a.end.y == b.end.y &&
               a.segment == b.segment && a.direction == b.direction && a.segmentAngle == b.segmentAngle &&
               a.segmentMetres == b.segmentMetres && a.length == b.length && a.grid == b.grid &&
               a.link == b.link && a.jurisdiction == b.jurisdiction && a.named == b.named &&
               a.roadClass == b.roadClass && a.form == b.form && a.routeMark == b.routeMark &&
               a.secondMark == b.secondMark && a.measured == b.measured && bits(a.score) == bits(b.score) &&
               bits(a.headingScore) == bits(b.headingScore) &&
               bits(a.distanceScore) == bits(b.distanceScore) && bits(a.routeScore) == bits(b.routeScore) &&
               bits(a.markScore) == bits(b.markScore) && bits(a.distance) == bits(b.distance) &&
               a.overshoot == b.overshoot && bits(a.angle) == bits(b.angle) &&
               bits(a.headingAgreement) == bits(b.headingAgreement);
    };
    const CDynArray<uint32_t> noGrids;
    MatchCandidateArray lazy;
    MatchCandidateArray second;
    uint32_t fixes = 0, lazyRuns = 0;
    for (double metres : {10.0, 40.0}) {
        std::vector<DriveSample> samples = SampleDrive(segments, sources);
        AddDriveNoise(samples, metres, kHeadingNoise + metres, kSeed);
        for (int variant = 0; variant < 4; ++variant) {
            PositionFix previous;
            bool havePrevious = false;
            for (const DriveSample& s : samples) {
                PositionFix fix;
                fix.x = s.seen.x;
                fix.y = s.seen.y;
                // Chosen away from the point collected at: the links' box distances measured again.
                if (variant == 2) fix.x += 150;
                fix.speed = variant == 2 ? 3.0 : s.mph;
                fix.course = s.seenHeading;
                MatchParams params = Link_GetMatchParams(fix.speed, variant % 3);
                GridRect box;
                const PositionFix* before = havePrevious ? &previous : nullptr;
                Link_CollectMatchCandidates(s.seen, params, 0, before, lazy, &box, noGrids, variant == 3,
                                            sources);
                Link_CollectMatchCandidates(s.seen, params, 0, before, second, &box, noGrids, variant == 3,
                                            sources);
                MatchCandidateArray whole = second; // every record built, no link runs
                ASSERT_EQ(lazy.Count(), whole.Count());
                lazyRuns += lazy.RunCount() != 0;
                for (uint32_t i = 0; i < lazy.Count(); ++i) {
                    ASSERT_EQ(lazy.GridOf(i), whole[i].grid) << i;
                    ASSERT_EQ(lazy.LinkOf(i), whole[i].link) << i;
                    ASSERT_EQ(lazy.SegmentOf(i), whole[i].segment) << i;
                    ASSERT_EQ(lazy.DirectionOf(i), whole[i].direction) << i;
                    // Marks on unbuilt candidates, and on some built first (the record then holds them).
                    const uint32_t h =
                        uint32_t(whole[i].link) * 2654435761u + uint32_t(whole[i].direction) * 97u;
                    const uint8_t route = variant != 0 && h % 7 == 0;
                    const uint8_t mark = variant != 0 && (h >> 5) % 5 == 0;
                    if (i % 11 == 0) {
                        lazy[i].routeMark = route;
                        lazy[i].secondMark = mark;
                    } else {
                        lazy.SetRouteMark(i, route);
                        lazy.SetSecondMark(i, mark);
                    }
                    whole[i].routeMark = route;
                    whole[i].secondMark = mark;
                }
                if (variant == 1 && whole.Count() != 0) {
                    // A caller's route candidates: a far one, and the reverse of the last one.
                    MatchCandidate far = whole[whole.Count() / 2];
                    far.routeMark = 1;
                    MatchCandidate reverse = whole[whole.Count() - 1];
                    reverse.direction = 1 - reverse.direction;
                    std::swap(reverse.start, reverse.end);
                    // A route mark that outweighs every other term has both scored.
                    params.routeWeight = 2.0;
                    reverse.routeMark = 1;
                    lazy.SetRouteMark(whole.Count() - 1, 1);
                    whole[whole.Count() - 1].routeMark = 1;
                    for (const MatchCandidate& c : {reverse, far}) {
                        lazy.Append(c);
                        whole.Append(c);
                    }
                }
                int32_t chosen = -1;
                for (bool restrict : {true, false}) {
                    int32_t lazyRunnerUp = -2, wholeRunnerUp = -2;
                    const int32_t a = Link_ChooseMatch(fix, before, lazy, &lazyRunnerUp, params, restrict,
                                                       variant != 3, true, false);
                    const int32_t b = Link_ChooseMatch(fix, before, whole, &wholeRunnerUp, params, restrict,
                                                       variant != 3, true, false);
                    ASSERT_EQ(a, b) << fixes;
                    ASSERT_EQ(lazyRunnerUp, wholeRunnerUp) << fixes;
                    for (int32_t k : {a, lazyRunnerUp})
                        if (k >= 0)
                            EXPECT_TRUE(same(lazy[uint32_t(k)], whole[uint32_t(k)])) << fixes << " " << k;
                    if (restrict) chosen = a;
                }
                // Every candidate both scored, scored alike (a reverse measured on its own would not be).
                for (uint32_t i = 0; i < lazy.Count(); ++i)
                    if (lazy[i].score != MapMatch::kNotScored && whole[i].score != MapMatch::kNotScored)
                        EXPECT_TRUE(same(lazy[i], whole[i])) << fixes << " " << i;
                if (chosen >= 0) {
                    const MatchCandidate& c = lazy[uint32_t(chosen)];
                    fix.match.gridId = c.grid;
                    fix.match.link = c.link;
                    fix.match.x = c.start.x;
                    fix.match.y = c.start.y;
                    fix.match.heading = 90.0 - c.angle * 180.0 / 3.14159265358979323846;
                }
                previous = fix;
                havePrevious = true;
                ++fixes;
            }
        }
    }
    EXPECT_GT(lazyRuns, fixes / 2) << "most lists are collected lists";
}

} // namespace
