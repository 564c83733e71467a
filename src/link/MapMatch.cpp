#include "link/MapMatch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dqorutil/Polyline.h"
#include "dqorutil/Rounding.h"
#include "grid/GridId.h"
#include "link/LinkShape.h"
#include "link/MatchGrids.h"

namespace {

// Keeps the N nearest ids, nearest first: the id takes its place when its key is below the last one
// kept (the keys start above every distance).
template <size_t N> inline void KeepNearest(uint32_t (&ids)[N], double (&keys)[N], uint32_t id, double key) {
    if (!(key < keys[N - 1])) return;
    size_t k = N - 1;
    for (; k > 0 && key < keys[k - 1]; --k) {
        ids[k] = ids[k - 1];
        keys[k] = keys[k - 1];
    }
    ids[k] = id;
    keys[k] = key;
}

constexpr double kPi = std::numbers::pi;
constexpr double kRadiansPerDegree = kPi / 180.0;
constexpr double kMicro = 0.000001;
constexpr double kVerticalDx = 0.00001; // |dx| below this is a north-south segment

constexpr uint32_t kLevels[kGridLevelCount] = {0x00000000, 0x40000000, 0x80000000, 0xC0000000};
constexpr uint32_t kLayer2 = 0x20000000; // the core links, rows of levels 1-3
constexpr int32_t kCellMargin = 10;      // micro-degrees inside the level-0 cell
constexpr int64_t kNodeThresholdFactor = 4;
constexpr int64_t kLevel1ThresholdFactor = 3;
constexpr int64_t kUpperThresholdFactor = 5;
constexpr uint32_t kFewNodes = 10; // grids with fewer nodes never widen the threshold
constexpr int kMarkingRounds = 5;
constexpr int64_t kEnoughWork = 200;
constexpr uint32_t kListsGrowBy = 256;

constexpr double kSameHeadingDegrees = 20.0;
constexpr double kNearPreviousMetres = 15.0;
constexpr float kReducedDistance = 0.9f;
constexpr float kWorstScore = -10000.0f;
constexpr int kBest = 3;
constexpr float kLaterEntryFactor = 1.2f;
constexpr float kMinAgreement = 0.5f;
constexpr float kSwapAgreement = 0.866f;
constexpr int32_t kMajorOvershootMetres = 151;
constexpr double kOvershootSpeed = 15.0;
constexpr double kFastRoadSpeed = 50.0;
constexpr int32_t kFastRoadClassBelow = 5;
constexpr int32_t kRampClass = 7;
constexpr int32_t kLocalClass = 8;
constexpr int32_t kRoundaboutForm = 1;
constexpr int32_t kFormFour = 4;
constexpr int32_t kSwapOvershootMetres = 12;
constexpr int32_t kSwapOtherOvershootMetres = 5;
constexpr float kLevelPreferenceMargin = 0.1f;
constexpr uint32_t kTopFourShift = 28;
constexpr double kPercentScale = 10000.0;
constexpr int32_t kNoOverrun = INT32_MAX; // NearestPointOnPolyline's overshoot when no segment was nearer

int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

GridRect Around(GeoPoint p, int64_t half) {
    return {Clamp32(p.x - half), Clamp32(p.y - half), Clamp32(p.x + half), Clamp32(p.y + half)};
}

int64_t Manhattan(int64_t x, int64_t y, GeoPoint p) {
    return std::llabs(x - p.x) + std::llabs(y - p.y);
}

// The segments of one link as candidates; measures: the segments as the prepared grid measured them,
// else (null) they are measured here or in the choice.
void AddSegments(MatchCandidateArray& candidates, uint32_t gridId, uint16_t link,
                 const MatchLinkAttributes& a, uint32_t directionBits, const GeoPoint* polyline,
                 uint32_t pointCount, const MatchSegmentMeasures* measures, uint32_t marks, int32_t insertAt,
                 bool bothDirections) {
    if (polyline == nullptr || pointCount < 2) return;
    MatchCandidate c{};
    c.grid = int32_t(gridId);
    c.link = link;
    c.roadClass = a.roadClass;
    c.form = a.form;
    c.jurisdiction = a.jurisdiction;
    c.named = a.named;
    c.secondMark = (marks & MapMatch::kSecondMark) != 0;
    c.routeMark = (marks & MapMatch::kRouteMark) != 0;
    const bool along = bothDirections || (directionBits & MapMatch::kAlong);
    const bool against = bothDirections || (directionBits & MapMatch::kAgainst);
    const auto add = [&](const MatchCandidate& record) {
        if (insertAt < 0) {
            candidates.Append(record);
        } else {
            candidates.Insert(&record, uint32_t(insertAt), 1);
        }
    };
    for (uint32_t i = 0; i + 1 < pointCount; ++i) {
        const GeoPoint p = polyline[i];
        const GeoPoint q = polyline[i + 1];
        c.segment = int32_t(i);
        c.length = measures ? measures[i].length : Link_MatchSegmentLength(p, q);
        c.measured = measures != nullptr;
        if (along) {
            c.start = p;
            c.end = q;
            c.direction = 1;
            if (measures) {
                c.segmentAngle = measures[i].angleAlong;
                c.segmentMetres = measures[i].metresAlong;
            }
            add(c);
        }
        if (against) {
            c.start = q;
            c.end = p;
            c.direction = 0;
            if (measures) {
                c.segmentAngle = measures[i].angleAgainst;
                c.segmentMetres = measures[i].metresAgainst;
            }
            add(c);
        }
    }
}

// Whether, by |dx| + |dy|, more than one node of the grid lies within the threshold.
bool ManyNear(const CDynArray<GeoPoint>& nodes, GeoPoint point, int64_t threshold) {
    uint32_t near = 0;
    for (uint32_t i = 0; i < nodes.Count(); ++i)
        if (Manhattan(nodes[i].x, nodes[i].y, point) <= threshold && ++near > 1) return true;
    return false;
}

// The candidates of one grid; a threshold that reaches at most one node of ten or more is doubled, for
// at most five markings in all.
void CollectGrid(MatchGrid& grid, GeoPoint point, const GridRect& box, int64_t threshold, bool both,
                 MatchCandidateArray& candidates, CDynArray<uint32_t>& near) {
    for (int round = 1; round < kMarkingRounds && grid.Nodes().Count() >= kFewNodes &&
                        !ManyNear(grid.Nodes(), point, threshold);
         ++round)
        threshold *= 2;
    grid.Near(box, near);
    for (uint32_t i = 0; i < near.Count(); ++i) {
        const MatchWalkLink& w = grid.Walk(near[i]);
        // Only a link that really enters the box counts; one touching its edge is out.
        if (!(w.box.minX < box.maxX && w.box.maxX > box.minX && w.box.minY < box.maxY &&
              w.box.maxY > box.minY))
            continue;
        const bool fromNear = w.fromListed && Manhattan(w.from.x, w.from.y, point) <= threshold;
        const bool toNear = w.toListed && Manhattan(w.to.x, w.to.y, point) <= threshold;
        if (!fromNear && !toNear &&
            Manhattan(w.from.x / 2 + w.to.x / 2, w.from.y / 2 + w.to.y / 2, point) > threshold)
            continue;
        // Short of memory, the link's candidates are dropped.
        candidates.AddLink(&grid, near[i], w, both || (w.directions & MapMatch::kAlong),
                           both || (w.directions & MapMatch::kAgainst));
    }
}

// Squared distance and overshoot (metres) of the position against one segment, as
// NearestPointOnPolyline gives them for a two-point line; the segment is measured in metres only when
// the foot runs beyond it, since that measure costs most of a candidate's scoring.
double SegmentMeasure(GeoPoint a, GeoPoint b, GeoPoint p, double knownMetres, int32_t* overshoot) {
    // NearestPointOnSegment's steps, with the parameter worked out once for the foot and the overshoot.
    GeoPoint foot{0, 0};
    const double t = ProjectToSegment(a.x, a.y, b.x, b.y, p.x, p.y, &foot);
    const double fx = static_cast<double>(foot.x) - p.x;
    const double fy = static_cast<double>(foot.y) - p.y;
    const double squared = fx * fx + fy * fy;
    const bool point = a.x == b.x && a.y == b.y;
    if (!(squared < kNoNearestDistance)) {
        *overshoot = point ? 0 : kNoOverrun;
        return kNoNearestDistance;
    }
    const double over = t > 1.0 ? t - 1.0 : t < 0.0 ? -t : 0.0;
    if (over > 0.0) {
        const double metres =
            knownMetres >= 0.0 ? knownMetres : GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMetres);
        *overshoot = RoundToInt(metres * over);
    } else {
        *overshoot = 0;
    }
    return squared;
}

// The difference of two headings folded into 0-180 degrees.
double HeadingGap(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

bool IsRestrictedCoarse(const MatchCandidate& c) {
    return uint32_t(c.grid) >= kLevels[1] && c.roadClass != kRampClass && c.form != kRoundaboutForm &&
           c.form != kFormFour;
}

bool IsFastRoad(const MatchCandidate& c, double speed) {
    return c.roadClass < kFastRoadClassBelow && speed >= kFastRoadSpeed;
}

struct Entry {
    float score = kWorstScore;
    float distance = FLT_MAX;
    int32_t index = -1;
};

// What the choice scores every candidate against.
struct Scoring {
    GeoPoint position;
    double heading;
    double speed;
    const MatchParams& params;
    bool restrictCoarse;
    bool slow;
    bool fastRule;
    bool reduced;
};

// The candidate after one that is the same segment the other way takes over that one's measures.
bool Twins(const MatchCandidate& before, const MatchCandidate& c) {
    // Bitwise, for no branch on each field.
    return (before.grid == c.grid) & (before.link == c.link) & (before.segment == c.segment) &
           (before.direction != c.direction);
}

void TakeOverMeasures(MatchCandidate& c, const MatchCandidate& before, bool slow) {
    c.headingAgreement = slow ? before.headingAgreement : -before.headingAgreement;
    c.angle = before.angle > 0 ? before.angle - float(kPi) : before.angle + float(kPi);
    c.distance = before.distance;
    c.distanceScore = before.distanceScore;
    c.overshoot = before.overshoot;
}

// The heading agreement, distance, overshoot and distance score of a candidate of its own.
void Measure(MatchCandidate& c, const Scoring& s) {
    const MatchParams& params = s.params;
    int32_t unused = 0;
    float angle = c.angle;
    c.headingAgreement = float(Link_HeadingAgreement(c, s.heading, &unused, &angle));
    c.angle = angle;
    if (s.slow) c.headingAgreement = float(params.slowHeadingScore / params.headingWeight);
    int32_t overshoot = 0;
    const double squared =
        SegmentMeasure(c.start, c.end, s.position, c.measured ? c.segmentMetres : -1.0, &overshoot);
    c.distance = float(std::sqrt(squared));
    c.overshoot = overshoot;
    double range = params.distanceRange;
    if (IsFastRoad(c, s.speed)) range *= params.fastRoadRangeFactor;
    const double ratio = (range - c.distance) / range;
    double weight = params.distanceWeight;
    if (s.fastRule && IsFastRoad(c, s.speed)) weight *= params.fastRoadDistanceFactor;
    c.distanceScore = ratio >= 0 ? float(weight * ratio) : 0.0f;
}

// The route and mark scores of a candidate, as the score adds them.
void MarkScores(const MatchCandidate& c, const Scoring& s, float* route, float* mark) {
    *route = c.routeMark ? float(s.params.routeWeight) : 0.0f;
    *mark = c.secondMark ? float(s.params.markWeight) : 0.0f;
    if ((s.restrictCoarse && IsRestrictedCoarse(c)) || s.reduced) *route = *mark = 0.0f;
}

// The score of a measured candidate, in single precision in the designed order.
float Score(MatchCandidate& c, const Scoring& s) {
    c.headingScore = float(s.params.headingWeight * c.headingAgreement);
    MarkScores(c, s, &c.routeScore, &c.markScore);
    if (s.reduced) c.distanceScore *= kReducedDistance;
    float score = c.routeScore + c.headingScore;
    score += c.markScore;
    score += c.distanceScore;
    c.score = score;
    return score;
}

// Keeps the best three by score, then distance, then the candidates' order, whatever order they are
// ranked in (in order, the last rule never decides: the earlier one is there first and stays).
void Rank(Entry* best, float score, float distance, uint32_t i) {
    for (int k = 0; k < kBest; ++k) {
        const Entry& e = best[k];
        if (!(score > e.score ||
              (score == e.score &&
               (distance < e.distance || (distance == e.distance && e.index >= 0 && int32_t(i) < e.index)))))
            continue;
        for (int m = kBest - 1; m > k; --m)
            best[m] = best[m - 1];
        best[k] = {score, distance, int32_t(i)};
        return;
    }
}

// Bounds on a score hold only for finite weights that keep the distance term at or above 0, and a
// heading that is a number (else the agreement is -100 and its reverse +100).
bool CanBound(const Scoring& s) {
    const MatchParams& p = s.params;
    return std::isfinite(s.heading) && std::isfinite(p.headingWeight) && std::isfinite(p.routeWeight) &&
           std::isfinite(p.markWeight) && std::isfinite(p.distanceWeight) && p.distanceWeight >= 0 &&
           std::isfinite(p.fastRoadDistanceFactor) && p.fastRoadDistanceFactor >= 0 && p.distanceRange > 0 &&
           std::isfinite(p.fastRoadRangeFactor) && p.fastRoadRangeFactor > 0 &&
           std::isfinite(p.slowHeadingScore / p.headingWeight);
}

constexpr int64_t kBoundReach = int64_t(1) << 30; // beyond it coordinate steps could wrap
constexpr double kFootRounding = 1.0;             // the rounded foot lies this much nearer at most
constexpr double kBoundMargin = 1e-4;             // over single precision's rounding, relative
constexpr int kSeedRuns = 8;
constexpr uint32_t kBoundsGrowBy = 1024;

void ScoreEvery(MatchCandidate* all, uint32_t count, const Scoring& s, Entry* best) {
    for (uint32_t i = 0; i < count; ++i) {
        MatchCandidate& c = all[i];
        if (i > 0 && Twins(all[i - 1], c)) {
            TakeOverMeasures(c, all[i - 1], s.slow);
        } else {
            Measure(c, s);
        }
        Rank(best, Score(c, s), c.distance, i);
    }
}

// Scores a run of candidates each the reverse of the one before: the first is measured, the rest take
// over its measures.
void ScoreRun(MatchCandidate* all, uint32_t first, uint32_t end, const Scoring& s, Entry* best) {
    Measure(all[first], s);
    Rank(best, Score(all[first], s), all[first].distance, first);
    for (uint32_t i = first + 1; i < end; ++i) {
        TakeOverMeasures(all[i], all[i - 1], s.slow);
        Rank(best, Score(all[i], s), all[i].distance, i);
    }
}

// What bounds a candidate's score at one fix: its marks at their largest, the largest heading term, and
// the distance term, at most a - b x (its segment's distance) and at least 0. Candidates fall into
// classes by their marks (bits 0 and 1) and the fast-road term (bit 2); for a third best score, a class
// has the largest squared distance at which a candidate of it can still reach that score.
struct Bounds {
    static constexpr int kClasses = 8;
    static constexpr uint32_t kRouteBit = 1;
    static constexpr uint32_t kMarkBit = 2;
    static constexpr uint32_t kFastBit = 4;

    double px, py;
    double heading;
    double route, mark; // 0 when the marks cannot add
    bool fastSpeed;
    double a[2];
    double b[2];
    double inverseB[2];
    double margin;
    double reach[kClasses]; // squared distances

    explicit Bounds(const Scoring& s) : px(s.position.x), py(s.position.y) {
        const MatchParams& p = s.params;
        heading = s.slow ? double(float(p.headingWeight * float(p.slowHeadingScore / p.headingWeight)))
                         : std::fabs(p.headingWeight);
        route = s.reduced ? 0.0 : std::max(0.0, double(float(p.routeWeight)));
        mark = s.reduced ? 0.0 : std::max(0.0, double(float(p.markWeight)));
        fastSpeed = s.speed >= kFastRoadSpeed;
        double largest = 0.0;
        for (int fast = 0; fast < 2; ++fast) {
            // weight x (range - (d - rounding)) / range
            const double range = double(p.distanceRange) * (fast ? p.fastRoadRangeFactor : 1.0);
            const double weight = p.distanceWeight * (fast && s.fastRule ? p.fastRoadDistanceFactor : 1.0);
            a[fast] = weight * (range + kFootRounding) / range;
            b[fast] = weight / range;
            inverseB[fast] = range / weight;
            largest = std::max(largest, a[fast]);
        }
        margin = kBoundMargin * (1.0 + route + mark + std::fabs(heading) + largest);
    }

    // The squared distance from the position to the box of the segment of f, which is no farther than the
    // segment (the rounded foot is at most kFootRounding nearer still: in a and the reach). In double
    // precision, where the steps are exact, and without branches on the geometry, which no predictor
    // would guess: the distance to the span [a, b] on an axis is (|a - p| + |b - p| - |b - a|) / 2.
    double Squared(const MatchCandidate& f) const {
        const double ax = f.start.x, ay = f.start.y, bx = f.end.x, by = f.end.y;
        const double dx = 0.5 * (std::fabs(ax - px) + std::fabs(bx - px) - std::fabs(bx - ax));
        const double dy = 0.5 * (std::fabs(ay - py) + std::fabs(by - py) - std::fabs(by - ay));
        return dx * dx + dy * dy;
    }

    // The same with both axes at once where the processor has two-lane doubles.
    double SquaredPaired(const MatchCandidate& f) const {
        static_assert(offsetof(MatchCandidate, end) == offsetof(MatchCandidate, start) + sizeof(GeoPoint));
        return SquaredSpan(&f.start);
    }

    // The same for the segment of two points side by side.
    double SquaredSpan(const GeoPoint* ends) const {
#if defined(__SSE2__)
        const __m128d a = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ends)));
        const __m128d e = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ends + 1)));
        const __m128d p = _mm_set_pd(py, px);
        const __m128d low = _mm_sub_pd(_mm_min_pd(a, e), p);
        const __m128d high = _mm_sub_pd(p, _mm_max_pd(a, e));
        const __m128d d = _mm_max_pd(_mm_max_pd(low, high), _mm_setzero_pd());
        const __m128d dd = _mm_mul_pd(d, d);
        return _mm_cvtsd_f64(_mm_add_sd(dd, _mm_unpackhi_pd(dd, dd)));
#else
        MatchCandidate f{};
        f.start = ends[0];
        f.end = ends[1];
        return Squared(f);
#endif
    }

    uint32_t Marks(const MatchCandidate& c) const {
        return uint32_t(c.routeMark != 0) * kRouteBit + uint32_t(c.secondMark != 0) * kMarkBit;
    }
    uint32_t Fast(const MatchCandidate& f) const {
        return uint32_t(fastSpeed & (f.roadClass < kFastRoadClassBelow)) * kFastBit;
    }

    // Each class's reach for a third best score: a candidate farther than it scores below, since
    // marks + heading + max(0, a - b x d) + margin < third exactly when d > (a - need) / b for
    // need = third - marks - heading - margin > 0. One micro-degree more, for rounding.
    void Reach(float third) {
        for (int k = 0; k < kClasses; ++k) {
            const double marks = (k & kRouteBit ? route : 0.0) + (k & kMarkBit ? mark : 0.0);
            const int fast = (k & kFastBit) != 0;
            const double need = double(third) - marks - heading - margin;
            if (!(need > 0.0)) {
                reach[k] = HUGE_VAL;
            } else if (a[fast] < need) {
                reach[k] = -1.0;
            } else if (!(b[fast] > 0.0)) {
                reach[k] = HUGE_VAL;
            } else {
                const double d = (a[fast] - need) * inverseB[fast] + 1.0;
                reach[k] = d * d;
            }
        }
    }
};

// Coordinates offset so that those where the choice's steps between them cannot wrap (they work in 32
// bits) stay below 2^31, as does the bitwise or of any number of them.
uint32_t Reach(GeoPoint p) {
    return (uint32_t(p.x) + uint32_t(kBoundReach)) | (uint32_t(p.y) + uint32_t(kBoundReach));
}

// A candidate as the ranking bounds it: the squared distance to the box of the segment its run
// measures, and its class.
struct Near {
    double squared;
    uint32_t bounds;
};

// The run of reverses holding candidate i: [*first, *end).
void RunAround(const MatchCandidate* all, uint32_t count, uint32_t i, uint32_t* first, uint32_t* end) {
    uint32_t a = i;
    while (a > 0 && Twins(all[a - 1], all[a]))
        --a;
    uint32_t b = i + 1;
    while (b < count && Twins(all[b - 1], all[b]))
        ++b;
    *first = a;
    *end = b;
}

// The choice's ranking with the candidates that cannot reach the best three left unscored. Every
// candidate is bounded (its marks at their largest, the largest heading term, the distance term at the
// box of the segment its run measures) and marked unscored; the runs of the nearest boxes are scored
// first, then every run with a candidate whose bound reaches the third best so far. Ranking by score,
// distance and order makes the best three those of scoring every candidate. A reverse takes over the
// distance and road class its run's first measured, as its scores do.
void ChooseBounded(MatchCandidate* all, uint32_t count, const Scoring& s, Entry* best) {
    thread_local CDynArray<Near> nearOf(kBoundsGrowBy);
    if (!nearOf.SetCount(count)) {
        ScoreEvery(all, count, s, best);
        return;
    }
    Near* near = nearOf.Data();
    Bounds b(s);
    uint32_t seeds[kSeedRuns];
    double seedSquared[kSeedRuns];
    for (int k = 0; k < kSeedRuns; ++k) {
        seeds[k] = count;
        seedSquared[k] = HUGE_VAL;
    }
    uint32_t reach = Reach(s.position);
#if defined(__SSE2__)
    // Both ends' four coordinates at once.
    __m128i reaches = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi32(int32_t(kBoundReach));
#endif
    double distance = 0;
    uint32_t fast = 0;
    for (uint32_t i = 0; i < count; ++i) {
        MatchCandidate& c = all[i];
        const bool reverse = i > 0 && Twins(all[i - 1], c);
#if defined(__SSE2__)
        static_assert(offsetof(MatchCandidate, end) == offsetof(MatchCandidate, start) + sizeof(GeoPoint));
        reaches = _mm_or_si128(
            reaches, _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&c.start)), offset));
#else
        reach |= Reach(c.start) | Reach(c.end);
#endif
        const double own = b.SquaredPaired(c);
        const uint32_t ownFast = b.Fast(c);
        distance = reverse ? distance : own;
        fast = reverse ? fast : ownFast;
        near[i] = {distance, b.Marks(c) | fast};
        c.score = MapMatch::kNotScored;
        KeepNearest(seeds, seedSquared, i, distance);
    }
#if defined(__SSE2__)
    reaches = _mm_or_si128(reaches, _mm_shuffle_epi32(reaches, _MM_SHUFFLE(1, 0, 3, 2)));
    reaches = _mm_or_si128(reaches, _mm_shuffle_epi32(reaches, _MM_SHUFFLE(2, 3, 0, 1)));
    reach |= uint32_t(_mm_cvtsi128_si32(reaches));
#endif
    if (reach >= uint32_t(2 * kBoundReach)) {
        // Steps between far coordinates wrap, and the box says nothing of them.
        ScoreEvery(all, count, s, best);
        return;
    }
    uint32_t scored[kSeedRuns];
    int scoredCount = 0;
    const auto isScored = [&](uint32_t first) {
        for (int k = 0; k < scoredCount; ++k)
            if (scored[k] == first) return true;
        return false;
    };
    for (uint32_t seed : seeds) {
        if (seed >= count) continue;
        uint32_t first, end;
        RunAround(all, count, seed, &first, &end);
        if (isScored(first)) continue;
        scored[scoredCount++] = first;
        ScoreRun(all, first, end, s, best);
    }
    float third = 0.0f;
    const auto update = [&](bool always) {
        const float now = best[kBest - 1].index >= 0 ? best[kBest - 1].score : -FLT_MAX;
        if (always || now != third) b.Reach(now);
        third = now;
    };
    update(true);
    for (uint32_t i = 0; i < count; ++i) {
        if (near[i].squared > b.reach[near[i].bounds]) continue;
        uint32_t first, end;
        RunAround(all, count, i, &first, &end);
        if (!isScored(first)) {
            // Its earlier members fell short, so its measures come from the run's first as before.
            ScoreRun(all, first, end, s, best);
            update(false);
        }
        i = end - 1;
    }
}

constexpr int kSeedLinks = 1;
constexpr uint32_t kRangesGrowBy = 256;

double SquaredToBox(const GridRect& r, double px, double py) {
#if defined(__SSE2__)
    // Both axes at once, without branches.
    static_assert(offsetof(GridRect, minY) == offsetof(GridRect, minX) + sizeof(int32_t) &&
                  offsetof(GridRect, maxX) == offsetof(GridRect, minX) + 2 * sizeof(int32_t) &&
                  offsetof(GridRect, maxY) == offsetof(GridRect, minX) + 3 * sizeof(int32_t));
    const __m128i corners = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&r.minX));
    const __m128d low = _mm_cvtepi32_pd(corners);
    const __m128d high = _mm_cvtepi32_pd(_mm_shuffle_epi32(corners, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128d p = _mm_set_pd(py, px);
    const __m128d d = _mm_max_pd(_mm_max_pd(_mm_sub_pd(low, p), _mm_sub_pd(p, high)), _mm_setzero_pd());
    const __m128d dd = _mm_mul_pd(d, d);
    return _mm_cvtsd_f64(_mm_add_sd(dd, _mm_unpackhi_pd(dd, dd)));
#else
    const double dx = std::max({double(r.minX) - px, px - double(r.maxX), 0.0});
    const double dy = std::max({double(r.minY) - py, py - double(r.maxY), 0.0});
    return dx * dx + dy * dy;
#endif
}

// The distance class of a squared distance (MatchCandidateArray::FirstOfClass): 0 below 1, else one
// more than its binary exponent, at most the last class.
// The exponent is read from the bits (a finite double of at least 1 is normal).
constexpr int kExponentShift = 52;
constexpr uint64_t kExponentMask = 0x7FF;
constexpr int kExponentBias = 1023;

int DistanceClass(double squared) {
    if (!(squared >= 1.0)) return 0;
    uint64_t bits = 0;
    std::memcpy(&bits, &squared, sizeof bits);
    const int c = 1 + int((bits >> kExponentShift) & kExponentMask) - kExponentBias;
    return std::min(c, MatchCandidateArray::kDistanceClasses - 1);
}

// The least squared distance of a class: 2^(c - 1) built from its bits.
double ClassFloor(int c) {
    if (c == 0) return 0.0;
    const uint64_t bits = uint64_t(c - 1 + kExponentBias) << kExponentShift;
    double floor = 0.0;
    std::memcpy(&floor, &bits, sizeof floor);
    return floor;
}

// ChooseBounded over a list whose records are built only when they can reach the third best. Every
// record already built (a caller's, or read before) is bounded candidate by candidate as ChooseBounded
// bounds it; the eight nearest runs of reverses among them and the nearest link's segments are scored
// first; then the collected links by distance class, nearest first: a link whose box can still reach the
// third best is bounded segment by segment from its grid's points, and a segment's candidates are built
// and scored only when one of them can reach it. A run of reverses never crosses a collected link's
// candidates (a collected link is listed once), so each is scored from its first as before. False when
// the list does not suit (a caller's record the reverse of a collected one beside it), and nothing was
// scored.
bool ChooseLazy(MatchCandidateArray& candidates, const Scoring& s, Entry* best) {
    const uint32_t count = candidates.Count();
    thread_local CDynArray<Near> nearOf(kBoundsGrowBy);
    thread_local CDynArray<uint32_t> ranges(kRangesGrowBy); // [first, end) pairs bounded one by one
    // Room without filling: every entry read is written first.
    nearOf.SetCount(0);
    ranges.SetCount(0);
    if (nearOf.Extend(count) == nullptr) return false;
    // The links' box distances are the collection's when the position is its point.
    candidates.MeasureRuns(s.position);
    Bounds b(s);
    uint32_t reach = Reach(s.position);
    const auto openRange = [&](uint32_t first, uint32_t end) {
        const uint32_t n = ranges.Count();
        if (n != 0 && ranges[n - 1] == first) {
            ranges[n - 1] = end;
            return true;
        }
        return ranges.Append(first) != CDynArray<uint32_t>::kFailed &&
               ranges.Append(end) != CDynArray<uint32_t>::kFailed;
    };
    // A run's neighbour could be its reverse only where one of them is built or a caller's record: two
    // collected links are never the same link.
    const auto twinAt = [&](uint32_t i) {
        if (i == 0 || i >= count) return false;
        if (((candidates.FlagsAt(i - 1) | candidates.FlagsAt(i)) & MatchCandidateArray::kBuilt) == 0)
            return false;
        return candidates.TwinOfPrevious(i);
    };
    uint32_t seedLinks[kSeedLinks];
    const uint32_t runCount = candidates.RunCount();
    const bool asCollected = candidates.AsCollected();
    uint32_t next = count; // the first candidate after the runs so far
    if (asCollected) {
        // Nothing built, nothing of a caller's: no range, and the collection kept the nearest links.
        static_assert(kSeedLinks == MatchCandidateArray::kNearestRuns);
        for (int k = 0; k < kSeedLinks; ++k)
            seedLinks[k] = candidates.NearestRuns()[k] == MatchCandidateArray::kNoRun
                               ? UINT32_MAX
                               : candidates.NearestRuns()[k];
    } else {
        next = 0;
        double seedLinkSquared[kSeedLinks];
        for (int k = 0; k < kSeedLinks; ++k) {
            seedLinks[k] = UINT32_MAX;
            seedLinkSquared[k] = HUGE_VAL;
        }
        const bool ownRecords = candidates.HasOwnRecords();
        for (uint32_t r = 0; r < runCount; ++r) {
            const MatchCandidateArray::Run& run = candidates.RunAt(r);
            const uint32_t end = run.first + run.count;
            if (run.first != next && !openRange(next, run.first)) return false;
            next = end;
            if (run.built) {
                if (twinAt(run.first) || twinAt(end)) return false;
                candidates.BuildRun(r);
                if (!openRange(run.first, end)) return false;
                continue;
            }
            // Its neighbours: a caller's record or a built run's (checked there).
            if (ownRecords &&
                ((run.first != 0 && (candidates.FlagsAt(run.first - 1) & MatchCandidateArray::kOwnRecord)) ||
                 (end < count && (candidates.FlagsAt(end) & MatchCandidateArray::kOwnRecord))) &&
                (twinAt(run.first) || twinAt(end)))
                return false;
            const double squared = run.squared;
            KeepNearest(seedLinks, seedLinkSquared, r, squared);
        }
    }
    if (next != count && !openRange(next, count)) return false;
    // Every box's corners: the coordinates of every unbuilt candidate lie within them.
    reach |= candidates.BoxReach();
    MatchCandidate* all = candidates.Records();
    Near* near = nearOf.Data();
    // The nearest runs of reverses, among every built candidate and the segments of the nearest links
    // (run names the link of a segment yet to be built, [lo, hi) its candidates).
    struct Seed {
        double squared;
        uint32_t index;
        uint32_t lo, hi;
        uint32_t run;
    };
    Seed seeds[kSeedRuns];
    for (Seed& seed : seeds)
        seed = {HUGE_VAL, count, 0, 0, UINT32_MAX};
    const auto offerSeed = [&](double squared, uint32_t index, uint32_t lo, uint32_t hi, uint32_t run) {
        if (squared >= seeds[kSeedRuns - 1].squared) return;
        int m = kSeedRuns - 1;
        for (; m > 0 && squared < seeds[m - 1].squared; --m)
            seeds[m] = seeds[m - 1];
        seeds[m] = {squared, index, lo, hi, run};
    };
    // Bounds every built candidate of [first, end), as ChooseBounded does.
    const auto boundRange = [&](uint32_t first, uint32_t end) {
        double distance = 0;
        uint32_t fast = 0;
        for (uint32_t k = first; k < end; ++k) {
            MatchCandidate& c = all[k];
            const bool reverse = k > first && Twins(all[k - 1], c);
            reach |= Reach(c.start) | Reach(c.end);
            const double own = b.SquaredPaired(c);
            const uint32_t ownFast = b.Fast(c);
            distance = reverse ? distance : own;
            fast = reverse ? fast : ownFast;
            near[k] = {distance, b.Marks(c) | fast};
            c.score = MapMatch::kNotScored;
            offerSeed(distance, k, first, end, UINT32_MAX);
        }
    };
    for (uint32_t k = 0; k + 1 < ranges.Count(); k += 2)
        boundRange(ranges[k], ranges[k + 1]);
    if (reach >= uint32_t(2 * kBoundReach)) {
        // Steps between far coordinates wrap, and the box says nothing of them.
        ScoreEvery(candidates.Data(), count, s, best);
        return true;
    }
    // A collected link's segment i has the candidates [first + i x per, + per), per 2 when the link
    // gives both directions (along, then against: a run of reverses), else 1.
    const auto perSegment = [](const MatchCandidateArray::Run& run) { return run.both ? 2u : 1u; };
    for (uint32_t r : seedLinks) {
        if (r == UINT32_MAX) continue;
        const MatchCandidateArray::Run& run = candidates.RunAt(r);
        const GeoPoint* points = candidates.RunPoints(r);
        const uint32_t per = perSegment(run);
        const uint32_t end = run.first + run.count;
        for (uint32_t m = run.first, i = 0; m < end; m += per, ++i)
            offerSeed(b.SquaredSpan(points + i), m, m, std::min(m + per, end), r);
    }
    // The run of reverses holding k within [lo, hi).
    const auto runAround = [&](uint32_t lo, uint32_t hi, uint32_t k, uint32_t* first, uint32_t* end) {
        uint32_t a = k;
        while (a > lo && Twins(all[a - 1], all[a]))
            --a;
        uint32_t e = k + 1;
        while (e < hi && Twins(all[e - 1], all[e]))
            ++e;
        *first = a;
        *end = e;
    };
    uint32_t scored[kSeedRuns];
    int scoredCount = 0;
    const auto isScored = [&](uint32_t first) {
        for (int k = 0; k < scoredCount; ++k)
            if (scored[k] == first) return true;
        return false;
    };
    float third = 0.0f;
    double farthest = HUGE_VAL; // the largest reach of any class
    const auto update = [&](bool always) {
        const float now = best[kBest - 1].index >= 0 ? best[kBest - 1].score : -FLT_MAX;
        if (always || now != third) {
            b.Reach(now);
            farthest = *std::max_element(b.reach, b.reach + Bounds::kClasses);
        }
        third = now;
    };
    update(true);
    for (const Seed& seed : seeds) {
        // Nearest first: once one is beyond every reach so are the rest, which the passes below bound.
        if (seed.index >= count || seed.squared > farthest) break;
        uint32_t first = seed.lo, end = seed.hi;
        if (seed.run == UINT32_MAX) {
            runAround(seed.lo, seed.hi, seed.index, &first, &end);
        } else {
            for (uint32_t k = first; k < end; ++k)
                candidates.BuildIn(seed.run, k);
        }
        if (isScored(first)) continue;
        scored[scoredCount++] = first;
        ScoreRun(all, first, end, s, best);
        update(false);
    }
    for (uint32_t k = 0; k + 1 < ranges.Count(); k += 2) {
        const uint32_t lo = ranges[k], hi = ranges[k + 1];
        for (uint32_t i = lo; i < hi; ++i) {
            if (near[i].squared > b.reach[near[i].bounds]) continue;
            uint32_t first, end;
            runAround(lo, hi, i, &first, &end);
            if (!isScored(first)) {
                ScoreRun(all, first, end, s, best);
                update(false);
            }
            i = end - 1;
        }
    }
    // The collected links not built before: a link whose box can still reach the third best is bounded
    // segment by segment from its grid's points, and a segment's candidates are built only when one of
    // them can reach it.
    const bool fastSpeed = b.fastSpeed;
    const auto markBits = [](uint8_t marks, uint8_t route, uint8_t second) {
        return ((marks & route) ? Bounds::kRouteBit : 0) | ((marks & second) ? Bounds::kMarkBit : 0);
    };
    // By distance class, nearest first, to the first class beyond every reach (else every run).
    const bool byClass = candidates.HasDistanceClasses();
    int c = 0;
    uint32_t r = byClass ? candidates.FirstOfClass(0) : 0;
    for (;;) {
        if (byClass) {
            while (r == MatchCandidateArray::kNoRun && ++c < MatchCandidateArray::kDistanceClasses &&
                   !(ClassFloor(c) > farthest))
                r = candidates.FirstOfClass(c);
            if (r == MatchCandidateArray::kNoRun) break;
        } else if (r >= runCount) {
            break;
        }
        const uint32_t at = r;
        const MatchCandidateArray::Run& run = candidates.RunAt(at);
        r = byClass ? run.nextNear : r + 1;
        if (run.built == MatchCandidateArray::kRunBuilt) continue; // among the ranges
        const uint32_t fast = uint32_t(fastSpeed & (run.fast != 0)) * Bounds::kFastBit;
        if (run.squared > b.reach[markBits(run.marks, MapMatch::kRouteMark, MapMatch::kSecondMark) | fast])
            continue;
        const GeoPoint* points = candidates.RunPoints(at);
        const uint32_t per = perSegment(run);
        const uint32_t end = run.first + run.count;
        for (uint32_t m = run.first, i = 0; m < end; m += per, ++i) {
            const uint32_t hi = std::min(m + per, end);
            if (scoredCount != 0 && isScored(m)) continue; // a seed
            const double squared = b.SquaredSpan(points + i);
            bool reaches = false;
            for (uint32_t k = m; k < hi; ++k)
                reaches = reaches ||
                          squared <= b.reach[markBits(candidates.FlagsAt(k), MatchCandidateArray::kRouteFlag,
                                                      MatchCandidateArray::kSecondFlag) |
                                             fast];
            if (!reaches) continue;
            for (uint32_t k = m; k < hi; ++k)
                candidates.BuildIn(at, k);
            ScoreRun(all, m, hi, s, best);
            update(false);
        }
    }
    return true;
}

} // namespace

// ---- MatchCandidateArray

MatchCandidateArray::MatchCandidateArray()
    : m_records(kGrowBy), m_flags(kGrowBy), m_runs(kGrowBy), m_grids(kGrowBy) {
    ClearNearest();
}

MatchCandidateArray::MatchCandidateArray(const MatchCandidateArray& source)
    : m_records(kGrowBy), m_flags(kGrowBy), m_runs(kGrowBy), m_grids(kGrowBy) {
    ClearNearest();
    *this = source;
}

void MatchCandidateArray::ClearNearest() {
    for (int k = 0; k < kNearestRuns; ++k) {
        m_nearestRuns[k] = kNoRun;
        m_nearestSquared[k] = HUGE_VAL;
    }
    for (uint32_t& head : m_classHeads)
        head = kNoRun;
    m_classesHold = true;
}

inline void MatchCandidateArray::OfferNearest(uint32_t r, double squared) {
    Run& run = m_runs.Data()[r];
    const int c = DistanceClass(squared);
    run.nextNear = m_classHeads[c];
    m_classHeads[c] = r;
    KeepNearest(m_nearestRuns, m_nearestSquared, r, squared);
}

MatchCandidateArray& MatchCandidateArray::operator=(const MatchCandidateArray& source) {
    if (&source == this) return *this;
    source.BuildAll();
    SetCount(0);
    m_records = source.m_records;
    // Every record is built: the copy needs neither the runs nor their grids.
    m_flags.SetCount(source.m_flags.Count());
    for (uint32_t i = 0; i < m_flags.Count(); ++i)
        m_flags[i] = kBuilt | kOwnRecord;
    m_ownRecords = m_flags.Count() != 0;
    m_asCollected = !m_ownRecords;
    m_unbuiltScore = source.m_unbuiltScore;
    return *this;
}

MatchCandidateArray::~MatchCandidateArray() {
    for (uint32_t i = 0; i < m_grids.Count(); ++i)
        m_grids[i]->Release();
}

void MatchCandidateArray::CollectAt(GeoPoint point) {
    m_point = point;
}

void MatchCandidateArray::MeasureRuns(GeoPoint position) {
    if (position.x == m_point.x && position.y == m_point.y) return;
    m_point = position;
    ClearNearest();
    for (uint32_t r = 0; r < m_runs.Count(); ++r) {
        m_runs[r].squared = SquaredToBox(m_runs[r].box, double(position.x), double(position.y));
        OfferNearest(r, m_runs[r].squared);
    }
}

void MatchCandidateArray::MarkChosen() {
    m_unbuiltScore = MapMatch::kNotScored;
}

bool MatchCandidateArray::HoldNew(MatchGrid* grid) {
    for (uint32_t i = m_grids.Count(); i > 0; --i)
        if (m_grids[i - 1] == grid) return true;
    if (m_grids.Append(grid) == CDynArray<MatchGrid*>::kFailed) return false;
    grid->AddRef();
    return true;
}

bool MatchCandidateArray::AddLink(MatchGrid* grid, uint32_t walk, const MatchWalkLink& w, bool along,
                                  bool against) {
    if (w.pointCount < 2 || !(along || against)) return true;
    const uint32_t n = (w.pointCount - 1) * (uint32_t(along) + uint32_t(against));
    const uint32_t first = m_flags.Count();
    // Room for a few flags more than the link's, so that they are cleared in whole words.
    uint8_t* flags = Hold(grid) ? m_flags.Extend(n + kFlagSlack) : nullptr;
    if (flags == nullptr || m_records.Extend(n) == nullptr) {
        m_flags.SetCount(first);
        return false;
    }
    m_flags.SetCount(first + n);
    Run* run = m_runs.Extend(1);
    if (run == nullptr) {
        m_flags.SetCount(first);
        m_records.SetCount(first);
        return false;
    }
    // Field by field: a record assembled and then copied would be read back before its stores landed.
    run->grid = grid;
    run->walk = walk;
    run->first = first;
    run->count = n;
    run->box = w.box;
    run->squared = SquaredToBox(w.box, double(m_point.x), double(m_point.y));
    OfferNearest(m_runs.Count() - 1, run->squared);
    m_boxReach |= Reach({w.box.minX, w.box.minY}) | Reach({w.box.maxX, w.box.maxY});
    run->marks = 0;
    run->built = 0;
    run->fast = uint8_t(w.attributes.roadClass < kFastRoadClassBelow);
    run->both = uint8_t(along && against);
    run->direction = uint8_t(along ? 1 : 0);
    // Most links have a few segments: two stores clear their flags, with no call.
    const uint64_t zero = 0;
    std::memcpy(flags, &zero, sizeof zero);
    std::memcpy(flags + sizeof zero, &zero, sizeof zero);
    for (uint32_t k = 2 * sizeof zero; k < n; k += sizeof zero)
        std::memcpy(flags + k, &zero, sizeof zero);
    return true;
}

uint32_t MatchCandidateArray::RunOf(uint32_t i) const {
    const uint32_t runs = m_runs.Count();
    const Run* all = m_runs.Data();
    const auto holds = [&](uint32_t r) {
        return r < runs && all[r].first <= i && i < all[r].first + all[r].count;
    };
    // Readers go through the list in order: the run of the last look-up or the next one.
    if (holds(m_lastRun)) return m_lastRun;
    if (holds(m_lastRun + 1)) return ++m_lastRun;
    uint32_t lo = 0, hi = runs;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (all[mid].first + all[mid].count <= i) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (!holds(lo)) return kNoRun;
    m_lastRun = lo;
    return lo;
}

void MatchCandidateArray::BuildAt(uint32_t i, uint32_t r) const {
    Run& run = m_runs.Data()[r];
    const uint32_t offset = i - run.first;
    const uint32_t segment = run.both ? offset >> 1 : offset;
    const uint8_t direction = run.both ? uint8_t((offset & 1) == 0) : run.direction;
    const MatchGrid& grid = *run.grid;
    const MatchWalkLink& w = grid.Walk(run.walk);
    const GeoPoint* points = grid.Points(w);
    const MatchSegmentMeasures& m = grid.Measures(w)[segment];
    uint8_t& flags = m_flags.Data()[i];
    MatchCandidate& c = m_records.Data()[i];
    c = grid.Record(run.walk);
    c.segment = int32_t(segment);
    c.direction = direction;
    c.start = points[segment + (direction ? 0 : 1)];
    c.end = points[segment + (direction ? 1 : 0)];
    c.segmentAngle = direction ? m.angleAlong : m.angleAgainst;
    c.segmentMetres = direction ? m.metresAlong : m.metresAgainst;
    c.length = m.length;
    c.routeMark = (flags & kRouteFlag) != 0;
    c.secondMark = (flags & kSecondFlag) != 0;
    c.score = m_unbuiltScore;
    flags = kBuilt;
    run.built = 1;
    m_asCollected = false;
}

void MatchCandidateArray::BuildIn(uint32_t r, uint32_t i) {
    if (!(m_flags.Data()[i] & kBuilt)) BuildAt(i, r);
}

const GeoPoint* MatchCandidateArray::RunPoints(uint32_t r) const {
    const Run& run = m_runs.Data()[r];
    return run.grid->Points(run.grid->Walk(run.walk));
}

MatchCandidate& MatchCandidateArray::Built(uint32_t i) const {
    if (i >= m_flags.Count()) return m_records.GetAtOrDefault(i);
    if (!(m_flags.Data()[i] & kBuilt)) BuildAt(i, RunOf(i));
    return m_records.Data()[i];
}

void MatchCandidateArray::BuildAll() const {
    for (uint32_t r = 0; r < m_runs.Count(); ++r) {
        const Run& run = m_runs.Data()[r];
        if (run.built == kRunBuilt) continue;
        for (uint32_t i = run.first; i < run.first + run.count; ++i)
            if (!(m_flags.Data()[i] & kBuilt)) BuildAt(i, r);
        m_runs.Data()[r].built = kRunBuilt;
    }
}

void MatchCandidateArray::BuildRun(uint32_t r) {
    if (r >= m_runs.Count() || m_runs.Data()[r].built == kRunBuilt) return;
    const Run& run = m_runs.Data()[r];
    for (uint32_t i = run.first; i < run.first + run.count; ++i)
        if (!(m_flags.Data()[i] & kBuilt)) BuildAt(i, r);
    m_runs.Data()[r].built = kRunBuilt;
}

MatchCandidate* MatchCandidateArray::Data() {
    BuildAll();
    return m_records.Data();
}

const MatchCandidate* MatchCandidateArray::Data() const {
    BuildAll();
    return m_records.Data();
}

void MatchCandidateArray::DropRuns() {
    BuildAll();
    for (uint32_t i = 0; i < m_flags.Count(); ++i)
        m_flags.Data()[i] = kBuilt | kOwnRecord;
    m_runs.SetCount(0);
    m_lastRun = 0;
    m_ownRecords = true;
    m_asCollected = false;
    ClearNearest();
    for (uint32_t i = 0; i < m_grids.Count(); ++i)
        m_grids[i]->Release();
    m_grids.SetCount(0);
}

uint32_t MatchCandidateArray::Append(const MatchCandidate* source, uint32_t k) {
    const uint32_t first = m_flags.Count();
    uint8_t* flags = m_flags.Extend(k);
    if (k != 0 && flags == nullptr) return kFailed;
    if (m_records.Append(source, k) == kFailed) {
        m_flags.SetCount(first);
        return kFailed;
    }
    if (k != 0) std::memset(flags, kBuilt | kOwnRecord, k);
    m_ownRecords = m_ownRecords || k != 0;
    m_asCollected = m_asCollected && k == 0;
    return m_flags.Count();
}

uint32_t MatchCandidateArray::Insert(const MatchCandidate* source, uint32_t index, uint32_t k) {
    if (index >= m_flags.Count()) {
        if (!SetCount(index)) return kFailed;
        return Append(source, k) == kFailed ? kFailed : index;
    }
    // The runs name their candidates by index: the records stand alone from now on.
    DropRuns();
    CDynArray<uint8_t> added(k);
    if (!added.SetCount(k)) return kFailed;
    for (uint32_t i = 0; i < k; ++i)
        added[i] = kBuilt | kOwnRecord;
    if (m_records.Insert(source, index, k) == kFailed) return kFailed;
    if (m_flags.Insert(added.Data(), index, k) == kFailed) {
        m_records.SetCount(m_flags.Count());
        return kFailed;
    }
    return index;
}

int MatchCandidateArray::SetCount(uint32_t n) {
    const uint32_t count = m_flags.Count();
    if (n == 0) {
        for (uint32_t i = 0; i < m_grids.Count(); ++i)
            m_grids[i]->Release();
        m_grids.SetCount(0);
        m_runs.SetCount(0);
        m_flags.SetCount(0);
        m_records.SetCount(0);
        m_lastRun = 0;
        m_boxReach = 0;
        m_ownRecords = false;
        m_asCollected = true;
        ClearNearest();
        m_unbuiltScore = 0.0f;
        return 1;
    }
    if (n < count) {
        m_asCollected = false;
        uint32_t runs = m_runs.Count();
        while (runs > 0 && m_runs[runs - 1].first >= n)
            --runs;
        m_runs.SetCount(runs);
        m_classesHold = false;
        if (runs > 0 && m_runs[runs - 1].first + m_runs[runs - 1].count > n)
            m_runs[runs - 1].count = n - m_runs[runs - 1].first;
        m_flags.SetCount(n);
        m_records.SetCount(n);
        return 1;
    }
    const MatchCandidate zero{};
    for (uint32_t i = count; i < n; ++i)
        if (Append(zero) == kFailed) return 0;
    return 1;
}

int32_t MatchCandidateArray::GridOf(uint32_t i) const {
    if (i >= m_flags.Count() || (m_flags.Data()[i] & kBuilt)) return m_records.AtOrDefault(i).grid;
    return int32_t(m_runs.Data()[RunOf(i)].grid->LinkGridId());
}

uint16_t MatchCandidateArray::LinkOf(uint32_t i) const {
    if (i >= m_flags.Count() || (m_flags.Data()[i] & kBuilt)) return m_records.AtOrDefault(i).link;
    const Run& run = m_runs.Data()[RunOf(i)];
    return run.grid->Walk(run.walk).link;
}

int32_t MatchCandidateArray::SegmentOf(uint32_t i) const {
    if (i >= m_flags.Count() || (m_flags.Data()[i] & kBuilt)) return m_records.AtOrDefault(i).segment;
    const Run& run = m_runs.Data()[RunOf(i)];
    return int32_t(run.both ? (i - run.first) >> 1 : i - run.first);
}

int32_t MatchCandidateArray::DirectionOf(uint32_t i) const {
    if (i >= m_flags.Count() || (m_flags.Data()[i] & kBuilt)) return m_records.AtOrDefault(i).direction;
    const Run& run = m_runs.Data()[RunOf(i)];
    return run.both ? int32_t(((i - run.first) & 1) == 0) : run.direction;
}

void MatchCandidateArray::SetMark(uint32_t i, uint8_t on, uint8_t MatchCandidate::*field, uint8_t flag,
                                  uint8_t runMark) {
    if (i >= m_flags.Count()) return;
    uint8_t& flags = m_flags.Data()[i];
    if (flags & kBuilt) {
        m_records.Data()[i].*field = on;
        return;
    }
    flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag);
    if (on) m_runs.Data()[RunOf(i)].marks |= runMark;
}

void MatchCandidateArray::SetRouteMark(uint32_t i, uint8_t on) {
    SetMark(i, on, &MatchCandidate::routeMark, kRouteFlag, uint8_t(MapMatch::kRouteMark));
}

void MatchCandidateArray::SetSecondMark(uint32_t i, uint8_t on) {
    SetMark(i, on, &MatchCandidate::secondMark, kSecondFlag, uint8_t(MapMatch::kSecondMark));
}

bool MatchCandidateArray::TwinOfPrevious(uint32_t i) const {
    if (i == 0 || i >= m_flags.Count()) return false;
    return GridOf(i - 1) == GridOf(i) && LinkOf(i - 1) == LinkOf(i) && SegmentOf(i - 1) == SegmentOf(i) &&
           DirectionOf(i - 1) != DirectionOf(i);
}

double Link_SegmentAngle(GeoPoint start, GeoPoint end) {
    const double dx = double(end.x) - start.x;
    const double dy = double(end.y) - start.y;
    if (dx > -kVerticalDx && dx < kVerticalDx) return dy >= 0 ? kPi / 2.0 : -kPi / 2.0;
    return std::atan2(dy, dx * std::cos(start.y * kRadiansPerDegree * kMicro));
}

double Link_HeadingAgreement(const MatchCandidate& segment, double heading, int32_t* out, float* angle) {
    const double headingAngle = kPi / 2.0 - heading * kRadiansPerDegree;
    const double segmentAngle =
        segment.measured ? segment.segmentAngle : Link_SegmentAngle(segment.start, segment.end);
    const double agreement = std::cos(headingAngle - segmentAngle);
    if (!(agreement > MapMatch::kNoAgreement)) return MapMatch::kNoAgreement;
    *out = 0;
    *angle = float(segmentAngle);
    return agreement;
}

void Link_AddSegmentCandidates(MatchCandidateArray& candidates, uint32_t gridId, uint16_t link,
                               uint32_t directionBits, const GeoPoint* polyline, uint32_t pointCount,
                               const GridRef& grid, uint32_t marks, int32_t insertAt, bool bothDirections) {
    if (polyline == nullptr || pointCount < 2) return;
    AddSegments(candidates, gridId, link, Link_ReadMatchAttributes(grid, link), directionBits, polyline,
                pointCount, nullptr, marks, insertAt, bothDirections);
}

int Link_CollectMatchCandidates(GeoPoint point, const MatchParams& params, int32_t,
                                const PositionFix* previous, MatchCandidateArray& candidates, GridRect* box,
                                const CDynArray<uint32_t>& gridList, bool bothDirections,
                                const NearestLinkSources& sources) {
    candidates.SetCount(0);
    candidates.CollectAt(point);
    GridRect searchBox = Around(point, params.boxHalfSizeLevel0);
    if (box) *box = searchBox;
    GridIndexSet* set = Link_GridIndexes(sources);
    if (set == nullptr) return MapMatch::kNoGridListed;

    // The query reaches as far as the level-0 cell of the point, within the limit.
    int64_t halfW = params.queryHalfSizeLimit;
    int64_t halfH = params.queryHalfSizeLimit;
    if (const GridIndex* level0 = set->ForLevel(0)) {
        GridRect cell;
        const uint32_t home = level0->GridIdAtPoint(point.x, point.y);
        if (home != GridIndex::kNoGrid && level0->GetGridRect(home, &cell)) {
            halfW = std::min<int64_t>((int64_t(cell.maxX) - cell.minX) / 2 - kCellMargin, halfW);
            halfH = std::min<int64_t>((int64_t(cell.maxY) - cell.minY) / 2 - kCellMargin, halfH);
        }
    }
    halfW = std::max<int64_t>(halfW, 0);
    halfH = std::max<int64_t>(halfH, 0);
    const GridRect query{Clamp32(point.x - halfW), Clamp32(point.y - halfH), Clamp32(point.x + halfW),
                         Clamp32(point.y + halfH)};

    bool anyListed = false;
    int missing = 0;
    int64_t work = 0;
    // Kept per thread between fixes: guidance asks once a second, the benchmark thousands of times.
    thread_local CDynArray<uint32_t> ids(kListsGrowBy);
    thread_local CDynArray<uint32_t> near(kListsGrowBy);
    for (uint32_t level : kLevels) {
        const GridIndex* index = set->ForLevel(level);
        if (level != 0) searchBox = Around(point, params.boxHalfSizeUpper);
        if (box) *box = searchBox;
        const uint32_t layerBits = level == 0 ? 0 : kLayer2;
        ids.SetCount(0);
        if (index) index->GridIdsInRect(query.minX, query.minY, query.maxX, query.maxY, ids, layerBits);
        if (gridList.Count() != 0 && GridLevelBits(gridList[0]) == level) {
            for (uint32_t i = 0; i < gridList.Count(); ++i)
                AppendUniqueInt(ids, (gridList[i] & ~kGridLayerMask) | layerBits);
        }
        if (previous && previous->match.gridId != GpsRoadMatch::kNoGrid &&
            GridLevelBits(uint32_t(previous->match.gridId)) == level)
            AppendUniqueInt(ids, (uint32_t(previous->match.gridId) & ~kGridLayerMask) | layerBits);
        anyListed = anyListed || ids.Count() != 0;

        int64_t threshold = int64_t(params.queryHalfSizeLimit) * kNodeThresholdFactor;
        if (level == kLevels[1]) threshold *= kLevel1ThresholdFactor;
        if (level >= kLevels[2]) threshold *= kUpperThresholdFactor;
        for (uint32_t i = 0; i < ids.Count(); ++i) {
            MatchGrid* grid = Link_GetMatchGrid(ids[i], sources);
            if (grid == nullptr) {
                candidates.SetCount(0);
                return 0;
            }
            if (!grid->HasRows()) {
                ++missing;
            } else {
                // Every row walked counts the links of its link grid.
                work += int64_t(grid->RowCount()) * grid->LinkCount();
                CollectGrid(*grid, point, searchBox, threshold, bothDirections, candidates, near);
            }
            grid->Release();
        }
        if (candidates.Count() != 0 && work > kEnoughWork) break;
    }
    return anyListed ? missing : MapMatch::kNoGridListed;
}

int32_t Link_ChooseMatch(const PositionFix& fix, const PositionFix* previous, MatchCandidateArray& candidates,
                         int32_t* runnerUp, const MatchParams& params, bool restrictCoarse, bool slowRule,
                         bool fastRule, bool reduced) {
    if (runnerUp) *runnerUp = -1;
    const GeoPoint position{fix.x, fix.y};
    double heading = fix.course;
    if (previous) {
        const bool matched = previous->match.gridId != GpsRoadMatch::kNoGrid;
        const double previousHeading = matched ? previous->match.heading : previous->course;
        const GeoPoint previousPoint{previous->match.x, previous->match.y};
        if (HeadingGap(heading, previousHeading) < kSameHeadingDegrees &&
            GeoOffset(position, previousPoint, kGeoUnitMetres) < kNearPreviousMetres)
            heading = previousHeading;
    }
    const Scoring scoring{position, heading,        fix.speed,
                          params,   restrictCoarse, slowRule && fix.speed <= params.slowSpeed,
                          fastRule, reduced};

    Entry best[kBest];
    const uint32_t count = candidates.Count();
    candidates.MarkChosen();
    if (count <= uint32_t(kBest) || !CanBound(scoring)) {
        ScoreEvery(candidates.Data(), count, scoring, best);
    } else if (candidates.RunCount() == 0 || !ChooseLazy(candidates, scoring, best)) {
        ChooseBounded(candidates.Data(), count, scoring, best);
    }
    if (best[0].index < 0) return -1;

    const auto at = [&](int k) -> const MatchCandidate& { return candidates[uint32_t(best[k].index)]; };
    int found = -1;
    for (int k = 0; k < kBest && found < 0 && best[k].index >= 0; ++k) {
        const MatchCandidate& c = at(k);
        const float needed = params.slowHeadingScore * (k > 0 ? kLaterEntryFactor : 1.0f);
        const bool major = c.roadClass >= 1 && c.roadClass <= 3;
        const bool overshootOk =
            major ? c.overshoot < kMajorOvershootMetres
                  : (fix.speed < kOvershootSpeed || c.overshoot <= params.maxOvershootMetres);
        if (c.routeMark && c.score >= needed && c.headingAgreement >= kMinAgreement &&
            !(restrictCoarse && IsRestrictedCoarse(c)) && overshootOk)
            found = k;
    }
    for (int k = 0; k < kBest && found < 0 && best[k].index >= 0; ++k) {
        const MatchCandidate& c = at(k);
        if ((c.named || c.roadClass != kLocalClass) && c.score >= params.slowHeadingScore) found = k;
    }
    int chosen = found >= 0 ? found : 0;
    int other = -1;
    for (int k = 0; k < kBest && other < 0; ++k)
        if (best[k].index >= 0 && k != chosen) other = k;

    if (found >= 0 && other >= 0 && at(chosen).score >= params.slowHeadingScore &&
        at(other).score >= params.slowHeadingScore) {
        const MatchCandidate& c = at(chosen);
        const MatchCandidate& o = at(other);
        if (c.headingAgreement < kMinAgreement && o.headingAgreement >= kSwapAgreement) {
            chosen = other;
        } else if (c.overshoot >= kSwapOvershootMetres && o.overshoot <= kSwapOtherOvershootMetres &&
                   !o.routeMark && o.secondMark && fix.speed >= kOvershootSpeed &&
                   c.score <= o.score + float(params.routeWeight)) {
            chosen = other;
        }
    }
    if (found >= 0 && other >= 0 && !(at(chosen).routeScore > 0)) {
        for (int k = 0; k < kBest && best[k].index >= 0; ++k) {
            if (k == chosen) continue;
            const MatchCandidate& c = at(chosen);
            const MatchCandidate& o = at(k);
            if (o.score > c.score - kLevelPreferenceMargin &&
                (uint32_t(o.grid) >> kTopFourShift) < (uint32_t(c.grid) >> kTopFourShift))
                chosen = k;
        }
    }
    for (int k = 0; runnerUp && k < kBest; ++k) {
        if (best[k].index < 0 || k == chosen || at(k).secondMark) continue;
        *runnerUp = best[k].index;
        break;
    }
    return best[chosen].index;
}

float Link_MatchPosition(int32_t x, int32_t y, double heading, double speed, GeoPoint* point,
                         uint32_t* gridId, uint16_t* link, uint16_t* percent, uint8_t* direction,
                         int32_t ignored, bool bothDirections, const NearestLinkSources& sources) {
    if (point) *point = {0, 0};
    PositionFix fix;
    fix.latitude = y * kMicro;
    fix.longitude = x * kMicro;
    fix.speed = speed;
    fix.course = heading;
    fix.x = x;
    fix.y = y;
    const MatchParams params = Link_GetMatchParams(speed, 0);
    MatchCandidateArray candidates;
    const CDynArray<uint32_t> noGrids;
    GridRect box;
    Link_CollectMatchCandidates({x, y}, params, ignored, nullptr, candidates, &box, noGrids, bothDirections,
                                sources);
    if (candidates.Count() == 0) return MapMatch::kNoScore;
    int32_t runnerUp = -1;
    const int32_t chosen =
        Link_ChooseMatch(fix, nullptr, candidates, &runnerUp, params, true, true, true, false);
    if (chosen < 0) return MapMatch::kNoScore;
    const MatchCandidate& c = candidates[uint32_t(chosen)];
    if (gridId) *gridId = uint32_t(c.grid);
    if (link) *link = c.link;
    if (direction)
        *direction = c.direction == 1   ? MapMatch::kDirectionAlong
                     : c.direction == 0 ? MapMatch::kDirectionAgainst
                                        : MapMatch::kDirectionOther;
    CDynArray<GeoPoint> shape;
    const GridRef grid = Link_OpenGrid(sources, uint32_t(c.grid));
    if (Link_GetShapePoints(shape, grid, c.link, nullptr) != 0) {
        GeoPoint onSegment{0, 0};
        NearestPointOnSegment(c.start.x, c.start.y, c.end.x, c.end.y, x, y, &onSegment);
        GeoPoint onLine{0, 0};
        double fraction = 0.0;
        int32_t overrun = 0;
        NearestPointOnPolyline(shape.Data(), int32_t(shape.Count()), onSegment.x, onSegment.y, &onLine,
                               &fraction, &overrun);
        if (point) *point = onLine;
        if (percent) *percent = uint16_t(fraction * kPercentScale + 0.5);
    }
    return c.score;
}
