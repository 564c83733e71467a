#include "link/MapMatch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "dqorutil/Polyline.h"
#include "grid/CoreLinksRecord.h"
#include "grid/GridId.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/RouteNumRecord.h"
#include "link/LinkShape.h"
#include "region/RouteNumber.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadiansPerDegree = kPi / 180.0;
constexpr double kMicro = 0.000001;
constexpr double kVerticalDx = 0.00001; // |dx| below this is a north-south segment
constexpr double kLengthUnitsPerMile = 1200.0;

constexpr uint32_t kLevels[kGridLevelCount] = {0x00000000, 0x40000000, 0x80000000, 0xC0000000};
constexpr uint32_t kLayer1 = 0x10000000; // links with their geometry
constexpr uint32_t kLayer2 = 0x20000000; // the core links, rows of levels 1-3
constexpr int32_t kCellMargin = 10;      // micro-degrees inside the level-0 cell
constexpr int64_t kNodeThresholdFactor = 4;
constexpr int64_t kLevel1ThresholdFactor = 3;
constexpr int64_t kUpperThresholdFactor = 5;
constexpr uint32_t kFewNodes = 10; // grids with fewer nodes never widen the threshold
constexpr int kMarkingRounds = 5;
constexpr int64_t kEnoughWork = 200;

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

int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

GridRect Around(GeoPoint p, int64_t half) {
    return {Clamp32(p.x - half), Clamp32(p.y - half), Clamp32(p.x + half), Clamp32(p.y + half)};
}

int64_t Manhattan(int64_t x, int64_t y, GeoPoint p) {
    return std::llabs(x - p.x) + std::llabs(y - p.y);
}

uint32_t LinkGridOf(uint32_t rowGrid) {
    return GridLevel(rowGrid) == 0 ? rowGrid : (rowGrid & ~kGridLayerMask) | kLayer1;
}

// The candidates of one search: the grids, their node marks and the work done.
class Collector {
public:
    Collector(GeoPoint point, const MatchParams& params, MatchCandidateArray& candidates, bool both,
              const NearestLinkSources& sources)
        : m_point(point), m_params(params), m_candidates(candidates), m_both(both), m_sources(sources) {}

    // false when the node marks could not be had.
    bool Grid(uint32_t rowId, uint32_t level, const GridRect& box, int64_t threshold);
    int Missing() const { return m_missing; }
    int64_t Work() const { return m_work; }

private:
    uint32_t MarkNear(const NodeCoordsView& nodes, int64_t threshold);
    void Link(const GridRef& grid, uint32_t gridId, const LinkBaseView& links, const NodeCoordsView& nodes,
              uint16_t link, const GridRect& box, int64_t threshold);

    const GeoPoint m_point;
    const MatchParams& m_params;
    MatchCandidateArray& m_candidates;
    const bool m_both;
    const NearestLinkSources& m_sources;
    CDynArray<uint8_t> m_near;
    CDynArray<GeoPoint> m_polyline;
    int m_missing = 0;
    int64_t m_work = 0;
};

uint32_t Collector::MarkNear(const NodeCoordsView& nodes, int64_t threshold) {
    uint32_t near = 0;
    for (uint32_t i = 0; i < nodes.RecordCount(); ++i) {
        const NodeCoordsRecord n = nodes.Get(int32_t(i));
        const bool isNear = Manhattan(n.x, n.y, m_point) <= threshold;
        m_near[i] = isNear;
        near += isNear;
    }
    return near;
}

bool Collector::Grid(uint32_t rowId, uint32_t level, const GridRect& box, int64_t threshold) {
    const GridRef rowGrid = Link_OpenGrid(m_sources, rowId);
    const LinkBaseView rows(rowGrid);
    if (!rows.IsBound()) {
        ++m_missing;
        return true;
    }
    const uint32_t linkId = level == 0 ? rowId : LinkGridOf(rowId);
    const GridRef linkGrid = level == 0 ? rowGrid : Link_OpenGrid(m_sources, linkId);
    const LinkBaseView links(linkGrid);
    const NodeCoordsView nodes(linkGrid);
    const CoreLinksView runs(rowGrid);
    if (!m_near.SetCount(nodes.RecordCount())) return false;
    uint32_t near = MarkNear(nodes, threshold);
    for (int round = 1; round < kMarkingRounds && near <= 1 && nodes.RecordCount() >= kFewNodes; ++round) {
        threshold *= 2;
        near = MarkNear(nodes, threshold);
    }
    for (uint32_t row = 0; row < rows.RecordCount(); ++row) {
        m_work += links.RecordCount();
        if (level == 0) {
            Link(linkGrid, linkId, links, nodes, uint16_t(row), box, threshold);
            continue;
        }
        const CoreLinksRecord run = runs.Get(int32_t(row));
        for (uint32_t i = 0; i < run.linkCount; ++i)
            Link(linkGrid, linkId, links, nodes, uint16_t(run.firstLink + i), box, threshold);
    }
    return true;
}

void Collector::Link(const GridRef& grid, uint32_t gridId, const LinkBaseView& links,
                     const NodeCoordsView& nodes, uint16_t link, const GridRect& box, int64_t threshold) {
    if (link >= links.RecordCount()) return;
    const LinkBaseRecord base = links.Get(link);
    if (base.Directions() == 0) return;
    const bool fromNear = base.fromNode < m_near.Count() && m_near[base.fromNode];
    const bool toNear = base.toNode < m_near.Count() && m_near[base.toNode];
    if (!fromNear && !toNear) {
        const NodeCoordsRecord from = nodes.Get(base.fromNode);
        const NodeCoordsRecord to = nodes.Get(base.toNode);
        if (Manhattan(from.x / 2 + to.x / 2, from.y / 2 + to.y / 2, m_point) > threshold) return;
    }
    const int n = Link_GetPolyline(grid, link, m_polyline);
    if (n <= 0) return;
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (uint32_t i = 0; i < m_polyline.Count(); ++i) {
        const GeoPoint p = m_polyline[i];
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // Only a link that really enters the box counts; one touching its edge is out.
    if (!(minX < box.maxX && maxX > box.minX && minY < box.maxY && maxY > box.minY)) return;
    Link_AddSegmentCandidates(m_candidates, gridId, link, base.Directions(), m_polyline.Data(),
                              m_polyline.Count(), grid, 0, -1, m_both);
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

} // namespace

double Link_HeadingAgreement(const MatchCandidate& segment, double heading, int32_t* out, float* angle) {
    const double headingAngle = kPi / 2.0 - heading * kRadiansPerDegree;
    const double dx = double(segment.end.x) - segment.start.x;
    const double dy = double(segment.end.y) - segment.start.y;
    double segmentAngle;
    if (dx > -kVerticalDx && dx < kVerticalDx) {
        segmentAngle = dy >= 0 ? kPi / 2.0 : -kPi / 2.0;
    } else {
        segmentAngle = std::atan2(dy, dx * std::cos(segment.start.y * kRadiansPerDegree * kMicro));
    }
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
    MatchCandidate c{};
    c.grid = int32_t(gridId);
    c.link = link;
    const LinkBaseRecord base = LinkBaseView(grid).Get(link);
    c.roadClass = int32_t(base.RoadClass());
    c.form = int32_t(base.Form());
    c.jurisdiction = LinkJurisdictionView(grid).Get(link).country; // byte 0
    if (LinkInfoView(grid).Get(link).NameCount() != 0) {
        c.named = 1;
    } else {
        const uint16_t row = LinkRouteNumView(grid).Get(link).routeRows[0];
        const uint32_t code = uint32_t(RouteNumView(grid).Get(row).code);
        c.named = (code & region::kRouteTypeNumberMask) % region::kRouteTypeFactor != 0;
    }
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
        const GeoPoint a = polyline[i];
        const GeoPoint b = polyline[i + 1];
        c.segment = int32_t(i);
        c.length = uint32_t(GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMiles) * kLengthUnitsPerMile);
        if (along) {
            c.start = a;
            c.end = b;
            c.direction = 1;
            add(c);
        }
        if (against) {
            c.start = b;
            c.end = a;
            c.direction = 0;
            add(c);
        }
    }
}

int Link_CollectMatchCandidates(GeoPoint point, const MatchParams& params, int32_t,
                                const PositionFix* previous, MatchCandidateArray& candidates, GridRect* box,
                                const CDynArray<uint32_t>& gridList, bool bothDirections,
                                const NearestLinkSources& sources) {
    candidates.SetCount(0);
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

    Collector collector(point, params, candidates, bothDirections, sources);
    bool anyListed = false;
    CDynArray<uint32_t> ids;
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
            if (!collector.Grid(ids[i], level, searchBox, threshold)) {
                candidates.SetCount(0);
                return 0;
            }
        }
        if (candidates.Count() != 0 && collector.Work() > kEnoughWork) break;
    }
    return anyListed ? collector.Missing() : MapMatch::kNoGridListed;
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
    const bool slow = slowRule && fix.speed <= params.slowSpeed;

    Entry best[kBest];
    for (uint32_t i = 0; i < candidates.Count(); ++i) {
        MatchCandidate& c = candidates[i];
        const MatchCandidate* before = i > 0 ? &candidates[i - 1] : nullptr;
        if (before && before->grid == c.grid && before->link == c.link && before->segment == c.segment &&
            before->direction != c.direction) {
            c.headingAgreement = slow ? before->headingAgreement : -before->headingAgreement;
            c.angle = before->angle > 0 ? before->angle - float(kPi) : before->angle + float(kPi);
            c.distance = before->distance;
            c.distanceScore = before->distanceScore;
            c.overshoot = before->overshoot;
        } else {
            int32_t unused = 0;
            float angle = c.angle;
            c.headingAgreement = float(Link_HeadingAgreement(c, heading, &unused, &angle));
            c.angle = angle;
            if (slow) c.headingAgreement = float(params.slowHeadingScore / params.headingWeight);
            const GeoPoint ends[2] = {c.start, c.end};
            GeoPoint foot{0, 0};
            double fraction = 0.0;
            int32_t overshoot = 0;
            const double squared =
                NearestPointOnPolyline(ends, 2, position.x, position.y, &foot, &fraction, &overshoot);
            c.distance = float(std::sqrt(squared));
            c.overshoot = overshoot;
            double range = params.distanceRange;
            if (IsFastRoad(c, fix.speed)) range *= params.fastRoadRangeFactor;
            const double ratio = (range - c.distance) / range;
            double weight = params.distanceWeight;
            if (fastRule && IsFastRoad(c, fix.speed)) weight *= params.fastRoadDistanceFactor;
            c.distanceScore = ratio >= 0 ? float(weight * ratio) : 0.0f;
        }
        c.headingScore = float(params.headingWeight * c.headingAgreement);
        c.routeScore = c.routeMark ? float(params.routeWeight) : 0.0f;
        c.markScore = c.secondMark ? float(params.markWeight) : 0.0f;
        if (restrictCoarse && IsRestrictedCoarse(c)) c.routeScore = c.markScore = 0.0f;
        if (reduced) {
            c.routeScore = c.markScore = 0.0f;
            c.distanceScore *= kReducedDistance;
        }
        float score = c.routeScore + c.headingScore;
        score += c.markScore;
        score += c.distanceScore;
        c.score = score;
        for (int k = 0; k < kBest; ++k) {
            if (!(c.score > best[k].score || (c.score == best[k].score && c.distance < best[k].distance)))
                continue;
            for (int m = kBest - 1; m > k; --m)
                best[m] = best[m - 1];
            best[k] = {c.score, c.distance, int32_t(i)};
            break;
        }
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
