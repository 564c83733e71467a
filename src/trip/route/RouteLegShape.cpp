// The segment list of a leg after the read-back: link attributes, the clean-up, the shape points made
// from the links' rows (partly copied after a re-route), the changed points of a detour, and routes
// received from outside the program.
#include <algorithm>
#include <cstring>

#include "dqorutil/GeoMath.h"
#include "dqorutil/Rounding.h"
#include "grid/GridBytes.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/LinkShapeRecord.h"
#include "grid/M2MLinkRecord.h"
#include "grid/MonumentRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/ShapePointRecord.h"
#include "link/LinkShape.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteRestrictions.h"

namespace {

// Turns a position along a link into a fraction of its length: 2500 is a quarter of the way.
constexpr double kPositionScale = 0.0001;
constexpr uint8_t kOneWayMask = 0x07;
constexpr uint8_t kZoneBit = 0x02;
constexpr uint32_t kLayerNibbleShift = 28;
constexpr double kLinkTimeScale = 0.01; // a received link time counts hundredths

bool SamePoint(const RoutePoint& a, const RoutePoint& b) {
    return a.x == b.x && a.y == b.y;
}

// Direction is left out, so a link driven out and back counts as the same.
bool SameLink(const RouteSegment& a, const RouteSegment& b) {
    return a.gridId == b.gridId && a.link == b.link;
}

// One-way codes name directions of the link as stored; against it they swap, and the codes of the
// link's own forms (5 to 7) mean nothing.
uint8_t OneWayForTravel(uint8_t stored, bool forward) {
    if (forward) return stored;
    switch (stored) {
    case 1:
        return 3;
    case 3:
        return 1;
    case 2:
        return 4;
    case 4:
        return 2;
    default:
        return 0;
    }
}

uint16_t ClampPosition(uint32_t p) {
    return uint16_t(std::min<uint32_t>(p, RouteLeg::kFullPosition));
}

RoutePoint Between(const RoutePoint& a, const RoutePoint& b, double fraction) {
    return RoutePoint{RoundToInt(a.x + (double(b.x) - a.x) * fraction),
                      RoundToInt(a.y + (double(b.y) - a.y) * fraction)};
}

double PieceMiles(const RoutePoint& a, const RoutePoint& b) {
    return GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMiles);
}

// Appends as many points as the shape still has room for; false when some did not fit.
bool AppendCapped(CDynArray<RoutePoint>& shape, const RoutePoint* points, uint32_t count) {
    // With 10 places left and 25 points given, the first 10 are added and the answer is false.
    const uint32_t room =
        shape.Count() < RouteLeg::kMaxShapePoints ? RouteLeg::kMaxShapePoints - shape.Count() : 0;
    const uint32_t k = std::min(room, count);
    if (k && shape.Append(points, k) == CDynArray<RoutePoint>::kFailed) return false;
    return k == count;
}

uint16_t ShapeIndexOf(uint32_t count) {
    return uint16_t(std::min(count, RouteLeg::kMaxShapePoints));
}

// The tables a segment's points are read from, bound again only when the grid changes.
class ShapeTables {
public:
    void Bind(uint32_t gridId) {
        // m_gridId starts at 0, so without m_bound a first request for grid id 0 would look bound
        // already.
        if (m_bound && gridId == m_gridId) return;
        m_bound = true;
        m_gridId = gridId;
        // The views below are made from m_grid, so they are renewed together with it; emptying it
        // first lets go of the previous grid before the next one is opened.
        m_grid = GridRef();
        Trip_OpenGrid(gridId, m_grid);
        m_base = LinkBaseView(m_grid);
        m_nodes = NodeCoordsView(m_grid);
        m_shapes = LinkShapeView(m_grid);
        m_steps = ShapePointsView(m_grid);
        m_m2m = M2MLinkView(m_grid);
        m_monuments = MonumentView(m_grid);
    }

    // Start node, intermediate points, end node.
    void LinkPoints(uint16_t link, CDynArray<RoutePoint>& out) const {
        Polyline(m_base, m_nodes, m_shapes, m_steps, link, m_line, out);
    }

    // The two monuments of an M2M link, each at its place on its own link.
    void M2MPoints(uint16_t row, CDynArray<RoutePoint>& out) const {
        const M2MLinkRecord m = m_m2m.Get(row);
        out.Append(MonumentPoint(m_monuments.Get(m.firstMonument)));
        out.Append(MonumentPoint(m_monuments.Get(m.secondMonument)));
    }

private:
    // line: room for the decoded points, kept from one link to the next.
    static void Polyline(const LinkBaseView& base, const NodeCoordsView& nodes, const LinkShapeView& shapes,
                         const ShapePointsView& steps, uint16_t link, CDynArray<GeoPoint>& line,
                         CDynArray<RoutePoint>& out) {
        const LinkBaseRecord b = base.Get(link);
        const NodeCoordsRecord from = nodes.Get(b.fromNode);
        const NodeCoordsRecord to = nodes.Get(b.toNode);
        // The count answered, not the array's: a failed decode leaves the last link's points in it.
        const uint32_t count =
            Link_DecodeShape(line, GeoPoint{from.x, from.y}, GeoPoint{to.x, to.y}, shapes.Get(link), steps);
        for (uint32_t i = 0; i < count; ++i) out.Append(RoutePoint{line[i].x, line[i].y});
    }

    // The point at the monument's position along its link's polyline, measured in miles.
    RoutePoint MonumentPoint(const MonumentRecord& monument) const {
        // Opened apart from m_grid, because the monument names its own grid and the bound tables
        // must stay as they are.
        GridRef grid;
        Trip_OpenGrid(monument.grid, grid);
        CDynArray<RoutePoint> line;
        Polyline(LinkBaseView(grid), NodeCoordsView(grid), LinkShapeView(grid), ShapePointsView(grid),
                 monument.link, m_line, line);
        double total = 0;
        for (uint32_t i = 1; i < line.Count(); ++i)
            total += PieceMiles(line[i - 1], line[i]);
        const double target = ClampPosition(monument.position) * kPositionScale * total;
        double done = 0;
        for (uint32_t i = 1; i < line.Count(); ++i) {
            const double d = PieceMiles(line[i - 1], line[i]);
            // Pieces of 1 and 3 miles with position 5000 give target 2: the second piece holds it,
            // a fraction (2 - 1) / 3 along. The d > 0 test keeps repeated points from dividing by
            // zero.
            if (done + d >= target && d > 0) return Between(line[i - 1], line[i], (target - done) / d);
            done += d;
        }
        // Reached when rounding leaves the target just past the summed pieces, or when the line
        // has no length.
        return line[line.Count() - 1];
    }

    bool m_bound = false;
    uint32_t m_gridId = 0;
    GridRef m_grid;
    LinkBaseView m_base;
    NodeCoordsView m_nodes;
    LinkShapeView m_shapes;
    ShapePointsView m_steps;
    M2MLinkView m_m2m;
    MonumentView m_monuments;
    mutable CDynArray<GeoPoint> m_line;
};

void RemovePoint(CDynArray<RoutePoint>& points, uint32_t i) {
    RoutePoint* p = points.Data();
    std::memmove(static_cast<void*>(p + i), p + i + 1, size_t(points.Count() - i - 1) * sizeof(RoutePoint));
    points.SetCount(points.Count() - 1);
}

} // namespace

// Cuts a polyline in place to the part between two positions, both measured along the order of the
// points, with entry not after exit. Lists of one point or none are left as they are.
void TrimLinkShape(CDynArray<RoutePoint>& points, uint16_t entry, uint16_t exit) {
    if (points.Count() <= 1) return;
    double total = 0;
    for (uint32_t i = 1; i < points.Count(); ++i)
        total += PieceMiles(points[i - 1], points[i]);
    const double start = ClampPosition(entry) * kPositionScale * total;
    const double end = ClampPosition(exit) * kPositionScale * total;

    double done = 0;
    bool startPlaced = false;
    uint32_t i = 0;
    while (i + 1 < points.Count()) {
        // Copies, because points[i] may be overwritten by the start while the end is still to be
        // placed on the same piece. Pieces of 1 and 3 miles with entry 5000 and exit 7500 give
        // start 2 and end 3: the first point is removed, then the start falls 1/3 and the end 2/3
        // along the second piece.
        const RoutePoint first = points[i];
        const RoutePoint second = points[i + 1];
        const double d = PieceMiles(first, second);
        const double reach = done + d;
        if (!startPlaced && reach < start) {
            // The front point goes and i stays put, since the next piece has moved into its place.
            RemovePoint(points, i);
            done = reach;
            continue;
        }
        if (!startPlaced && start > 0) {
            if (d > 0) points.Data()[i] = Between(first, second, (start - done) / d);
            startPlaced = true;
        }
        if (reach >= end) {
            const RoutePoint last = d > 0 ? Between(first, second, (end - done) / d) : first;
            points.SetCount(i + 1);
            points.Append(last);
            return;
        }
        done = reach;
        ++i;
    }
}

// segment.forward must be set before the call, because the one-way code is turned to the direction
// of travel. linkTime divides the length just filled in by speed; a speed under 1 gives a time of
// 0, which also keeps a zero speed out of the division.
void RouteLeg::FillSegmentFromLink(RouteSegment& segment, uint32_t gridId, uint16_t link, double speed,
                                   const LinkInfoView& info, const LinkBaseView& base,
                                   const GridTableView& routing, const LinkJurisdictionView& jurisdiction) {
    const LinkBaseRecord b = base.Get(link);
    segment.gridId = gridId;
    segment.link = link;
    segment.linkLength = info.Get(link).Length();
    segment.roadClass = uint8_t(b.RoadClass());
    segment.oneWay = OneWayForTravel(b.flags & kOneWayMask, segment.forward != 0);
    segment.zoneFlag = (LinkRoutingRecord::Read(routing.GetItem(link)).routingFlags & kZoneBit) ? 1 : 0;
    segment.jurisdiction = jurisdiction.Get(link).country;
    segment.linkTime = speed >= 1 ? segment.linkLength / speed : 0.0;
}

// Removes inner segments of zero length, and inner ones between two segments on the same link when
// the top four grid id bits differ from those of the segment before. At the first and last place a
// zero-length segment goes only if its neighbour is on the same link, so the route keeps its ends.
// TrimFirstStub looks at the first two segments and therefore runs after the clean-up.
void RouteLeg::MergeSegments(const CTrip& trip) {
    uint32_t i = 0;
    while (i < segments.Count()) {
        RouteSegment* s = segments.Data();
        const uint32_t count = segments.Count();
        const bool zero = s[i].entryPosition == s[i].exitPosition;
        bool remove;
        if (i == 0)
            remove = zero && count > 1 && SameLink(s[1], s[0]) && s[1].node == s[0].node;
        else if (i == count - 1)
            remove = zero && SameLink(s[i - 1], s[i]);
        else
            remove = zero || (SameLink(s[i - 1], s[i + 1]) &&
                              (s[i - 1].gridId >> kLayerNibbleShift) != (s[i].gridId >> kLayerNibbleShift));
        if (!remove) {
            ++i;
            continue;
        }
        // The turn code of the removed segment passes to the one before. i stays, as the next
        // segment moves into this slot.
        if (i > 0) s[i - 1].turnCode = s[i].turnCode;
        std::memmove(static_cast<void*>(s + i), s + i + 1, size_t(count - i - 1) * sizeof(RouteSegment));
        segments.SetCount(count - 1);
    }
    TrimFirstStub(trip);
}

// For cycling and walking, a route whose first two segments share a link has their common point
// moved to kFirstStubLength from the entry. Both positions change together, or the two segments
// would no longer meet.
void RouteLeg::TrimFirstStub(const CTrip& trip) {
    const int32_t vehicle = trip.GetOption(TripOption::kVehicleType);
    if (vehicle != RouteVehicle::kBicycle && vehicle != RouteVehicle::kWalking) return;
    if (segments.Count() < 2) return;
    RouteSegment* s = segments.Data();
    if (!SameLink(s[0], s[1])) return;
    const int32_t stub = s[0].forward ? int32_t(s[0].entryPosition) + kFirstStubLength
                                      : int32_t(s[0].entryPosition) - kFirstStubLength;
    // Computed in 32 bits and clamped: driven backward, an entry nearer to 0 than the stub length
    // gives a negative value and ends at 0.
    const uint16_t at = uint16_t(std::clamp<int32_t>(stub, 0, kFullPosition));
    s[0].exitPosition = at;
    s[1].entryPosition = at;
}

// Remakes the shape unless it is current. The rebuilt front must come before the copied tail,
// which is appended to it: a rebuild index of 3 makes segments 0 to 4 from the links and copies
// from segment 5 on.
void RouteLeg::RefreshShape() {
    if (segments.Count() == 0 && !CompareWithAirDistance()) return;
    if (shapePoints.Count() != 0 && shapeRebuildIndex >= kShapeCurrent) return;
    CDynArray<RoutePoint> old(kShapePointGrowBy);
    old.TakeOver(shapePoints);
    // With nothing to copy from, a partial rebuild would leave the later segments without points.
    const int32_t rebuild = old.Count() == 0 ? kShapeCurrent : shapeRebuildIndex;
    BuildShapePoints(rebuild);
    CopyOldShapePoints(uint32_t(rebuild) + 2u, old);
    shapeRebuildIndex = kShapeCurrent;
    shapePoints.SetCapacity(shapePoints.Count());
}

void RouteLeg::BuildShapePoints(int32_t rebuildIndex) {
    shapePoints.SetCount(0);
    shapePoints.Append(RoutePoint{startStop.Longitude, startStop.Latitude});
    // Unsigned, so that kShapeCurrent + 2 lies beyond every segment.
    const uint32_t n = std::min(segments.Count(), uint32_t(rebuildIndex) + 2u);
    ShapeTables tables;
    CDynArray<RoutePoint> points;
    for (uint32_t i = 0; i < n; ++i) {
        RouteSegment& s = segments.Data()[i];
        if (shapePoints.Count() >= kMaxShapePoints) {
            // Segments after a full shape still get an index, the capped count, so that no old
            // value stays behind.
            s.shapeIndex = ShapeIndexOf(shapePoints.Count());
            continue;
        }
        tables.Bind(s.gridId);
        points.SetCount(0);
        if (s.m2m)
            tables.M2MPoints(s.link, points);
        else
            tables.LinkPoints(s.link, points);
        uint16_t entry = ClampPosition(s.entryPosition);
        uint16_t exit = ClampPosition(s.exitPosition);
        // Points and positions are both stored from the link's start. Driven the other way, an
        // entry at 0.7 and an exit at 0.2 of the link become 0.3 and 0.8, the order TrimLinkShape
        // needs.
        if (!s.forward) {
            std::reverse(points.Data(), points.Data() + points.Count());
            entry = uint16_t(kFullPosition - entry);
            exit = uint16_t(kFullPosition - exit);
        }
        if (entry != 0 || exit < kFullPosition) TrimLinkShape(points, entry, exit);

        // The junction ends one segment and starts the next: it is kept once.
        if (i > 0 && shapePoints.Count() > 0) shapePoints.SetCount(shapePoints.Count() - 1);
        // Repeated points at the join are taken off the old end, so shapeIndex is the place where
        // this segment's own first point lands. After 11 points with a shared junction, one is
        // dropped and the index is 10.
        while (shapePoints.Count() > 0 && points.Count() > 0 &&
               SamePoint(shapePoints[shapePoints.Count() - 1], points[0]))
            shapePoints.SetCount(shapePoints.Count() - 1);
        s.shapeIndex = ShapeIndexOf(shapePoints.Count());
        AppendCapped(shapePoints, points.Data(), points.Count());
    }
}

// Carries the tail that was not rebuilt over from the old shape. With no such tail, the end stop's
// point is added to close the shape.
void RouteLeg::CopyOldShapePoints(uint32_t firstSegment, const CDynArray<RoutePoint>& oldShape) {
    const uint32_t count = segments.Count();
    if (firstSegment >= count) {
        const RoutePoint end{endStop.Longitude, endStop.Latitude};
        AppendCapped(shapePoints, &end, 1);
        return;
    }
    RouteSegment* s = segments.Data();
    const uint32_t oldCount = oldShape.Count();
    for (uint32_t i = firstSegment; i < count; ++i) {
        // This segment's index and the next one's are still places in the old shape here; the new
        // index is written after both are read. Old indexes 40 and 55 copy 15 points, and onto a
        // shape of 38 points the index becomes 38. The min and max keep end - begin from wrapping
        // below zero.
        const uint32_t begin = std::min<uint32_t>(s[i].shapeIndex, oldCount);
        const uint32_t end =
            std::max(begin, i + 1 < count ? std::min<uint32_t>(s[i + 1].shapeIndex, oldCount) : oldCount);
        // The rebuilt segment before ends on the junction this one starts with.
        if (i == firstSegment && shapePoints.Count() < kMaxShapePoints)
            while (begin < end && shapePoints.Count() > 0 &&
                   SamePoint(shapePoints[shapePoints.Count() - 1], oldShape[begin]))
                shapePoints.SetCount(shapePoints.Count() - 1);
        s[i].shapeIndex = ShapeIndexOf(shapePoints.Count());
        AppendCapped(shapePoints, oldShape.Data() + begin, end - begin);
    }
}

// Keeps the stretch of the given points that differs from the current shape, by matching from the
// front and then from the back. A list that agrees with the shape over its whole length leaves
// nothing changed.
void RouteLeg::SetChangedPoints(const RoutePoint* points, uint32_t count) {
    changedPoints.SetCount(0);
    if (!points || count == 0) return;
    const RoutePoint* shape = nullptr;
    const uint32_t shapeCount = GetShapePoints(&shape, kShapePoints);
    uint32_t i = 0;
    while (i < count && i < shapeCount && SamePoint(points[i], shape[i]))
        ++i;
    if (i == count) return;
    // Shape point k lies as far from the shape's end as points[j] from the list's end.
    uint32_t j = count - 1;
    while (j > i) {
        // Signed, because the given list can be longer than the shape. Ten points against a shape
        // of 12 pair j = 9 with k = 11; if the fronts agree for three points and the backs down to
        // j = 6, points 3 to 5 are kept.
        const int64_t k = int64_t(shapeCount) - int64_t(count) + int64_t(j);
        if (k < 1 || !SamePoint(shape[k], points[j])) break;
        --j;
    }
    changedPoints.Append(points + i, j - i + 1);
}

// Answers how many records were taken; the first one that fails a check ends the reading, and
// those before it stay in the list. Bytes beyond the last whole record are ignored.
uint32_t RouteLeg::AppendReceivedSegments(uint32_t byteCount, const uint8_t* records) {
    if (!records) return 0;
    const uint32_t n = byteCount / kReceivedSegmentBytes;
    const uint32_t points = shapePoints.Count();
    for (uint32_t r = 0; r < n; ++r) {
        const uint8_t* p = records + size_t(r) * kReceivedSegmentBytes;
        RouteSegment s;
        // Fields the record does not carry stay 0.
        std::memset(&s, 0, sizeof s);
        s.complete = 1;
        s.linkTime = LoadI32(p + 0) * kLinkTimeScale;
        s.linkLength = LoadU32(p + 4);
        s.gridId = LoadU32(p + 8);
        s.link = LoadU16(p + 12);
        s.shapeIndex = LoadU16(p + 14);
        s.entryPosition = LoadU16(p + 16);
        s.exitPosition = LoadU16(p + 18);
        s.roadClass = LoadU8(p + 22);
        s.forward = LoadU8(p + 23);
        s.penalised = LoadU8(p + 24);
        if (s.entryPosition > kFullPosition || s.exitPosition > kFullPosition) return r;
        // Applies when the shape was received first; if the segments come first, SetReceivedShape
        // makes the test.
        if (points > 0 && s.shapeIndex >= points) return r;
        if (AppendSegment(s, false) == RouteSegmentList::kFailed) return r;
    }
    return n;
}

uint32_t RouteLeg::SetReceivedShape(uint32_t byteCount, const uint8_t* records) {
    static_assert(sizeof(RoutePoint) == kReceivedPointBytes, "a received point is copied as it is");
    shapePoints.SetCount(0);
    changedPoints.SetCount(0);
    // The received points are the route's shape; the map here may not hold its links.
    shapeRebuildIndex = kShapeCurrent;
    if (!records) return 0;
    const uint32_t n = std::min(byteCount / kReceivedPointBytes, kMaxShapePoints);
    for (uint32_t r = 0; r < n; ++r) {
        RoutePoint point;
        // Copied by bytes, as the records need not be aligned for a RoutePoint.
        std::memcpy(&point, records + size_t(r) * kReceivedPointBytes, sizeof point);
        if (shapePoints.Append(point) == CDynArray<RoutePoint>::kFailed) break;
    }
    const uint32_t taken = shapePoints.Count();
    // The first segment that starts past the received shape is dropped with those behind it, as
    // its points are not there. An empty shape leaves the segments alone.
    if (taken > 0)
        for (uint32_t i = 0; i < segments.Count(); ++i)
            if (segments.Data()[i].shapeIndex >= taken) {
                DropSegmentsFrom(i);
                break;
            }
    return taken;
}

void RouteLeg::DropSegmentsFrom(uint32_t first) {
    // Shrinks only: a first beyond the list would otherwise make it grow.
    if (first < segments.Count()) segments.SetCount(first);
}
