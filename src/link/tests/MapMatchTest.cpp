// Map matching on records stated by hand: the heading term, the candidates of one link, and the choice
// among scored candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "grid/GridBlobBuilder.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/RouteNumRecord.h"
#include "link/MapMatch.h"
#include "link/tests/LinkTestSupport.h"

namespace {

using linktest::Build;
constexpr double kPi = std::numbers::pi;

MatchCandidate Segment(GeoPoint a, GeoPoint b) {
    MatchCandidate c{};
    c.start = a;
    c.end = b;
    c.direction = 1;
    c.roadClass = 3;
    c.named = 1;
    return c;
}

TEST(MapMatchTest, HeadingAgreement) {
    struct Case {
        const char* name;
        GeoPoint a, b;
        double heading;
        double agreement, angle;
    };
    const double cos437 = std::cos(43.7 * kPi / 180.0);
    const Case cases[] = {
        {"north at heading 0", {0, 0}, {0, 1000}, 0.0, 1.0, kPi / 2},
        {"north at heading 180", {0, 0}, {0, 1000}, 180.0, -1.0, kPi / 2},
        {"zero length", {5, 5}, {5, 5}, 90.0, 0.0, kPi / 2},
        {"south", {0, 1000}, {0, 0}, 180.0, 1.0, -kPi / 2},
        {"east at heading 90", {0, 0}, {1000, 0}, 90.0, 1.0, 0.0},
        {"north-east at 43.7 degrees",
         {0, 43700000},
         {1000, 43701000},
         0.0,
         std::cos(kPi / 2 - std::atan2(1000.0, 1000.0 * cos437)),
         std::atan2(1000.0, 1000.0 * cos437)},
    };
    for (const Case& c : cases) {
        int32_t out = 7;
        float angle = 9.0f;
        EXPECT_NEAR(Link_HeadingAgreement(Segment(c.a, c.b), c.heading, &out, &angle), c.agreement, 1e-12)
            << c.name;
        EXPECT_NEAR(angle, c.angle, 1e-6) << c.name;
        EXPECT_EQ(out, 0) << c.name;
    }
    int32_t out = 7;
    float angle = 9.0f;
    EXPECT_EQ(Link_HeadingAgreement(Segment({0, 0}, {0, 1}), std::numeric_limits<double>::quiet_NaN(), &out,
                                    &angle),
              MapMatch::kNoAgreement);
    EXPECT_EQ(out, 7) << "an undefined agreement leaves the outputs";
    EXPECT_EQ(angle, 9.0f);
}

constexpr uint32_t kGrid = 0x00001234;

// Link 0 (two-way, named), link 1 (one way, unnamed but numbered), link 2 (neither).
GridRef ThreeLinks() {
    GridBlobBuilder b(kGrid);
    b.Append(NodeCoordsRecord{0, 0, 0, 0, 0});
    b.Append(NodeCoordsRecord{1000, 0, 0, 0, 0});
    b.Append(LinkBaseRecord{0, 1, 0x30, 0x18});
    b.Append(LinkBaseRecord{0, 1, 0x80, 0x08 | (4 << 5)});
    b.Append(LinkBaseRecord{0, 1, 0x80, 0x18});
    b.Append(LinkInfoRecord{0, 2, 0, 100});
    b.Append(LinkInfoRecord{0, 0, 0, 100});
    b.Append(LinkInfoRecord{0, 0, 0, 100});
    b.Append(LinkRouteNumRecord{1, {1, 0, 0}});
    b.Append(LinkRouteNumRecord{2, {0, 0, 0}});
    b.Append(RouteNumRecord{{0}, 0});
    b.Append(RouteNumRecord{{'A', 0}, 7});
    return Build(b);
}

TEST(MapMatchTest, SegmentCandidatesOfALink) {
    const GridRef grid = ThreeLinks();
    const GeoPoint line[3] = {{0, 0}, {500, 100}, {1000, 0}};
    MatchCandidateArray c;
    Link_AddSegmentCandidates(c, kGrid, 0, MapMatch::kAlong | MapMatch::kAgainst, line, 3, grid,
                              MapMatch::kRouteMark, -1, false);
    ASSERT_EQ(c.Count(), 4u);
    const int32_t segments[] = {0, 0, 1, 1};
    const int32_t directions[] = {1, 0, 1, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(c[i].segment, segments[i]) << i;
        EXPECT_EQ(c[i].direction, directions[i]) << i;
        EXPECT_EQ(c[i].roadClass, 3);
        EXPECT_EQ(c[i].named, 1);
        EXPECT_EQ(c[i].routeMark, 1);
        EXPECT_EQ(c[i].secondMark, 0);
    }
    EXPECT_EQ(c[1].start.x, 500) << "against: from point i + 1 to point i";
    EXPECT_EQ(c[1].end.x, 0);
    EXPECT_GT(c[0].length, 0u);

    // Against only, inserted at the front: the later segment comes first.
    MatchCandidateArray front;
    front.Append(Segment({9, 9}, {9, 10}));
    Link_AddSegmentCandidates(front, kGrid, 1, MapMatch::kAgainst, line, 3, grid, MapMatch::kSecondMark, 0,
                              false);
    ASSERT_EQ(front.Count(), 3u);
    EXPECT_EQ(front[0].segment, 1);
    EXPECT_EQ(front[1].segment, 0);
    EXPECT_EQ(front[0].direction, 0);
    EXPECT_EQ(front[2].start.x, 9) << "the record there before moves behind";
    EXPECT_EQ(front[0].named, 1) << "named by its route number";
    EXPECT_EQ(front[0].form, 4);
    EXPECT_EQ(front[0].secondMark, 1);

    MatchCandidateArray both;
    Link_AddSegmentCandidates(both, kGrid, 2, MapMatch::kAlong, line, 3, grid, 0, -1, true);
    EXPECT_EQ(both.Count(), 4u) << "bothDirections adds the other direction";
    EXPECT_EQ(both[0].named, 0);
    Link_AddSegmentCandidates(both, kGrid, 2, MapMatch::kAlong, line, 1, grid, 0, -1, true);
    EXPECT_EQ(both.Count(), 4u) << "a one-point line has no segment";
}

// The choice among stated candidates near the equator (one micro-degree is 0.11 m either way).
class ChooseMatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        params = MatchParams::LowSpeed();
        params.routeWeight = 0.0; // the route mark then decides the choice, not the score
        params.distanceRange = 1000;
    }
    PositionFix At(GeoPoint p, double course, double speed) {
        PositionFix f;
        f.x = p.x;
        f.y = p.y;
        f.course = course;
        f.speed = speed;
        return f;
    }
    // A segment due north through x, beside the position (0, 0) at distance |x|.
    MatchCandidate North(int32_t x) { return Segment({x, -5000}, {x, 5000}); }
    int32_t Choose(const PositionFix& fix, const PositionFix* previous = nullptr) {
        return Link_ChooseMatch(fix, previous, c, &runnerUp, params, true, true, true, false);
    }

    MatchParams params;
    MatchCandidateArray c;
    int32_t runnerUp = -2;
};

TEST_F(ChooseMatchTest, StandingStillEveryHeadingScoresTheSame) {
    c.Append(North(0));
    c.Append(Segment({0, -5000}, {5000, 0}));
    c.Append(Segment({0, 5000}, {0, -5000}));
    Choose(At({0, 0}, 0.0, 5.0));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(c[i].headingScore, 0.7f) << i;
    Choose(At({0, 0}, 0.0, 5.1));
    EXPECT_FLOAT_EQ(c[0].headingScore, 0.5f);
    EXPECT_FLOAT_EQ(c[2].headingScore, -0.5f);
}

TEST_F(ChooseMatchTest, TheReverseOfASegmentTakesOverItsMeasures) {
    for (double speed : {30.0, 2.0}) {
        c.SetCount(0);
        MatchCandidate along = Segment({100, -500}, {200, 800});
        along.grid = 5;
        along.link = 3;
        along.segment = 2;
        MatchCandidate against = along;
        against.start = along.end;
        against.end = along.start;
        against.direction = 0;
        c.Append(along);
        c.Append(against);
        Choose(At({0, 1000}, 10.0, speed));
        EXPECT_EQ(c[1].distance, c[0].distance);
        EXPECT_EQ(c[1].distanceScore, c[0].distanceScore);
        EXPECT_EQ(c[1].overshoot, c[0].overshoot);
        EXPECT_GT(c[0].overshoot, 0) << "the position lies beyond the segment's north end";
        EXPECT_FLOAT_EQ(c[1].angle, c[0].angle - float(kPi));
        EXPECT_FLOAT_EQ(c[1].headingAgreement, speed > 5 ? -c[0].headingAgreement : c[0].headingAgreement);
    }
}

// A previous match near the position with a heading within 20 degrees lends that heading.
TEST_F(ChooseMatchTest, ANearPreviousMatchLendsItsHeading) {
    c.Append(North(0));
    PositionFix previous = At({0, 0}, 5.0, 30.0);
    previous.match.gridId = 0;
    previous.match.x = 0;
    previous.match.y = 50; // 5.6 m
    previous.match.heading = 0.0;
    struct Case {
        const char* name;
        double course;
        int32_t matchY;
        int32_t matchGrid;
        double agreement;
    };
    const double deg = kPi / 180.0;
    const Case cases[] = {
        {"15 degrees apart, near", 15.0, 50, 0, 1.0},
        {"25 degrees apart", 25.0, 50, 0, std::cos(25 * deg)},
        {"22 m away", 15.0, 200, 0, std::cos(15 * deg)},
        {"no matched grid: the previous course", 15.0, 50, GpsRoadMatch::kNoGrid, std::cos(5 * deg)},
    };
    for (const Case& k : cases) {
        previous.match.y = k.matchY;
        previous.match.gridId = k.matchGrid;
        Choose(At({0, 0}, k.course, 30.0), &previous);
        EXPECT_NEAR(c[0].headingAgreement, k.agreement, 1e-6) << k.name;
    }
}

// Under the slow rule every heading scores 0.7, so distances (0.35 x (1000 - d) / 1000) set the ranks.
TEST_F(ChooseMatchTest, TheRouteMarkAndTheSecondChoice) {
    struct Spec {
        int32_t x;
        bool route;
        bool named;
        int32_t roadClass;
    };
    struct Case {
        const char* name;
        std::vector<Spec> candidates;
        int32_t chosen;
    };
    const Case cases[] = {
        {"a marked first entry at 0.7", {{1000, true, true, 3}, {1100, false, true, 3}}, 0},
        {"a marked second entry at 0.875", {{0, false, true, 3}, {500, true, true, 3}}, 1},
        {"a marked second entry at 0.805 is not enough", {{0, false, true, 3}, {700, true, true, 3}}, 0},
        {"the second choice skips an unnamed local road", {{0, false, false, 8}, {300, false, true, 8}}, 1},
        {"an unnamed main road is taken", {{0, false, false, 3}, {300, false, true, 8}}, 0},
        {"nothing good enough: the first", {{2000, false, false, 8}, {2100, false, false, 8}}, 0},
    };
    for (const Case& k : cases) {
        c.SetCount(0);
        for (const Spec& s : k.candidates) {
            MatchCandidate m = North(s.x);
            m.routeMark = s.route;
            m.named = s.named;
            m.roadClass = s.roadClass;
            m.link = uint16_t(s.x);
            c.Append(m);
        }
        EXPECT_EQ(Choose(At({0, 0}, 0.0, 0.0)), k.chosen) << k.name;
    }
}

TEST_F(ChooseMatchTest, RanksTieByDistanceThenByOrder) {
    c.Append(North(300));
    c.Append(North(-200));
    c.Append(North(200));
    c.Append(North(-300));
    // Slow: scores follow distance only. 200 and -200 tie in score and distance: the earlier stays.
    EXPECT_EQ(Choose(At({0, 0}, 0.0, 0.0)), 1);
    EXPECT_EQ(runnerUp, 2);
    c.SetCount(0);
    EXPECT_EQ(Choose(At({0, 0}, 0.0, 0.0)), -1);
    EXPECT_EQ(runnerUp, -1);
}

// A chosen candidate going across the heading gives way to a good second one; one that overshoots its
// end gives way to a second-marked one that does not.
TEST_F(ChooseMatchTest, SwapRules) {
    params.markWeight = 0.3;
    // Entry 0: named, second mark, agreement 0.3 (0.15 + 0.35 + 0.3 = 0.8); entry 1: agreement 0.9 at
    // 200 (0.45 + 0.28 = 0.73).
    const double t = std::asin(0.3);
    MatchCandidate across = Segment(
        {0, 0}, {int32_t(std::lround(10000 * std::cos(t))), int32_t(std::lround(10000 * std::sin(t)))});
    across.secondMark = 1;
    const double u = std::asin(0.9);
    MatchCandidate ahead = Segment({200, 0}, {200 + int32_t(std::lround(10000 * std::cos(u))),
                                              int32_t(std::lround(10000 * std::sin(u)))});
    c.Append(across);
    c.Append(ahead);
    EXPECT_EQ(Choose(At({0, 0}, 0.0, 30.0)), 1);
    EXPECT_LT(c[0].headingAgreement, 0.5f);
    EXPECT_GT(c[0].score, c[1].score);

    // The overshoot swap: the marked choice ends 20 m short of the position (class 8: within the 25 m
    // allowed), the other, second-marked, holds it, at 15 mph and more.
    params.markWeight = 0.1;
    params.routeWeight = 0.2;
    for (double speed : {15.0, 14.0}) {
        c.SetCount(0);
        MatchCandidate marked = Segment({0, -2000}, {0, -180}); // ends 180 micro-degrees (20 m) south
        marked.routeMark = 1;
        marked.roadClass = 8;
        MatchCandidate other = North(90);
        other.secondMark = 1;
        c.Append(marked);
        c.Append(other);
        const int32_t chosen = Choose(At({0, 0}, 0.0, speed));
        EXPECT_GE(c[0].overshoot, 12);
        EXPECT_EQ(c[1].overshoot, 0);
        EXPECT_EQ(chosen, speed >= 15.0 ? 1 : 0) << speed;
    }
}

TEST_F(ChooseMatchTest, TheFinerLevelWinsWithinATenthAndTheRunnerUpHasNoSecondMark) {
    MatchCandidate coarse = North(0);
    coarse.grid = int32_t(0x50000000);
    coarse.roadClass = 7;              // a ramp passes the coarse-level restriction
    MatchCandidate finer = North(250); // 0.0875 less
    MatchCandidate marked = North(100);
    marked.secondMark = 1;
    marked.grid = 1;
    c.Append(coarse);
    c.Append(marked);
    c.Append(finer);
    EXPECT_EQ(Choose(At({0, 0}, 0.0, 0.0)), 1) << "the marked level-0 one, nearest of the finer";
    EXPECT_EQ(runnerUp, 0) << "the first other entry without the second mark";
    // More than a tenth below, the coarse one stays.
    c.SetCount(0);
    c.Append(coarse);
    c.Append(North(350)); // 0.1225 less
    EXPECT_EQ(Choose(At({0, 0}, 0.0, 0.0)), 0);
}

// Of many candidates, the choice leaves unscored only those that could not reach the best three: every
// candidate scored in the crowd scores as its run (it and the reverses after it) scored alone, and every
// one left unscored scores alone below the third best. Crowds of segments around Monaco with reverse
// pairs, reverses of other geometry, marks, fast roads, a coarse level, at slow and fast speeds, under
// each rule.
TEST_F(ChooseMatchTest, ACrowdLeavesUnscoredOnlyWhatCannotReachTheBestThree) {
    std::mt19937 random(7);
    const auto uniform = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(random);
    };
    const GeoPoint centre{7420000, 43735000};
    const auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    int unscored = 0;
    for (int round = 0; round < 60; ++round) {
        c.SetCount(0);
        std::vector<uint32_t> runStart;
        const int runs = uniform(4, 120);
        for (int r = 0; r < runs; ++r) {
            const GeoPoint a{centre.x + uniform(-2700, 2700), centre.y + uniform(-2700, 2700)};
            const GeoPoint b{a.x + uniform(-400, 400), a.y + uniform(-400, 400)};
            MatchCandidate m = Segment(a, b);
            m.grid = uniform(0, 9) == 0 ? int32_t(0x50000000) : 1;
            m.link = uint16_t(r);
            m.segment = uniform(0, 3);
            m.roadClass = uniform(1, 8);
            m.form = uniform(0, 4);
            m.named = uint8_t(uniform(0, 1));
            m.routeMark = uint8_t(uniform(0, 5) == 0);
            m.secondMark = uint8_t(uniform(0, 5) == 0);
            m.measured = uint8_t(uniform(0, 1));
            m.segmentAngle = Link_SegmentAngle(a, b);
            m.segmentMetres = GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMetres);
            const int members = uniform(0, 2) == 0 ? 1 : uniform(0, 7) == 0 ? 3 : 2;
            runStart.push_back(c.Count());
            for (int k = 0; k < members; ++k) {
                MatchCandidate next = m;
                next.direction = k % 2 == 0 ? 1 : 0;
                if (k % 2 == 1) std::swap(next.start, next.end);
                if (k == 2) next.start.x += 300; // a reverse of other geometry takes the first's measures
                next.routeMark = uint8_t(uniform(0, 5) == 0);
                c.Append(next);
            }
        }
        runStart.push_back(c.Count());
        params = round % 2 ? MatchParams::HighSpeed() : MatchParams::LowSpeed();
        params.routeWeight = 0.15 + 0.05 * (round % 3);
        const bool restrict = round % 3 != 0, slowRule = round % 4 != 0, fastRule = round % 5 != 0;
        const bool reduced = round % 7 == 0;
        const double speed = round % 6 == 0 ? 3.0 : round % 6 == 1 ? 60.0 : 30.0;
        const PositionFix fix =
            At({centre.x + uniform(-500, 500), centre.y + uniform(-500, 500)}, uniform(0, 359), speed);
        const MatchCandidateArray crowd = c;
        const int32_t chosen =
            Link_ChooseMatch(fix, nullptr, c, &runnerUp, params, restrict, slowRule, fastRule, reduced);
        ASSERT_GE(chosen, 0);
        EXPECT_NE(c[uint32_t(chosen)].score, MapMatch::kNotScored);
        std::vector<float> alone(c.Count());
        std::vector<float> scored;
        for (uint32_t r = 0; r + 1 < runStart.size(); ++r) {
            MatchCandidateArray run;
            run.Append(crowd.Data() + runStart[r], runStart[r + 1] - runStart[r]);
            int32_t unused = -1;
            Link_ChooseMatch(fix, nullptr, run, &unused, params, restrict, slowRule, fastRule, reduced);
            for (uint32_t k = 0; k < run.Count(); ++k) {
                const MatchCandidate& inCrowd = c[runStart[r] + k];
                alone[runStart[r] + k] = run[k].score;
                if (inCrowd.score == MapMatch::kNotScored) continue;
                scored.push_back(inCrowd.score);
                EXPECT_EQ(bits(inCrowd.score), bits(run[k].score)) << round << " " << r;
                EXPECT_EQ(bits(inCrowd.distance), bits(run[k].distance)) << round << " " << r;
                EXPECT_EQ(bits(inCrowd.headingAgreement), bits(run[k].headingAgreement)) << round << " " << r;
                EXPECT_EQ(inCrowd.overshoot, run[k].overshoot) << round << " " << r;
            }
        }
        ASSERT_GE(scored.size(), 3u);
        std::sort(scored.begin(), scored.end(), std::greater<float>());
        for (uint32_t i = 0; i < c.Count(); ++i) {
            if (c[i].score != MapMatch::kNotScored) continue;
            ++unscored;
            EXPECT_LT(alone[i], scored[2]) << round << " " << i;
        }
    }
    EXPECT_GT(unscored, 0) << "the crowds are large enough to leave some unscored";
}

// Coordinates whose steps could wrap in 32 bits leave the box bounds aside: every candidate is scored.
TEST_F(ChooseMatchTest, FarCoordinatesAreAllScored) {
    for (int32_t far : {0, (1 << 30) + 5, -(1 << 30) - 5}) {
        c.SetCount(0);
        // Four near ones set the third best above what the far ones can reach (past the eight scored
        // first as the nearest).
        for (int32_t x = 0; x < 16; ++x)
            c.Append(North(x < 4 ? x * 10 : x * 3000));
        c[15].start.y = far == 0 ? c[15].start.y : far;
        Choose(At({0, 0}, 0.0, 30.0));
        uint32_t unscored = 0;
        for (uint32_t i = 0; i < c.Count(); ++i)
            unscored += c[i].score == MapMatch::kNotScored;
        EXPECT_EQ(unscored == 0, far != 0) << far;
    }
}

} // namespace
