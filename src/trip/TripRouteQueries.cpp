/*
 * Answers questions about a computed route by walking its legs and their segments in order: its
 * shape, the place of a point on it, the distance left and the restricted links ahead. A place is
 * a grid id, a link number and a position of 0 to 10000 along the link, and segments are matched
 * by grid and link. RouteNumberFilter narrows such a search to links with a given route number.
 * The CTrip methods at the end wrap the free functions and adapt their results.
 */
#include "trip/TripRouteQueries.h"

#include <cmath>

#include "dqorutil/Polyline.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/RouteNumRecord.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/TripDirections.h"

namespace {

constexpr uint32_t kLevelBitsFloor = 0x40000000;
// A grid above level 0 keeps its route numbers on its layer-1 twin.
constexpr uint32_t kLayerFieldClear = 0xCFFFFFFF;
constexpr uint32_t kLayerOneBit = 0x10000000;
constexpr uint32_t kLowWord = 0xFFFF;
constexpr double kPositionScale = 0.0001;
constexpr double kFullPosition = 10000.0;

// The route-number tables of the grid the segments are in, read again only when the grid changes.
class RouteNumberFilter {
public:
    // A route number of 0 switches the filter off. Otherwise only the low 16 bits count, reduced
    // by kRouteNumberModulus, and the codes in the tables are reduced in the same way before they
    // are compared.
    explicit RouteNumberFilter(int32_t routeNumber)
        : m_wanted((uint32_t(routeNumber) & kLowWord) % kRouteNumberModulus), m_active(routeNumber != 0) {}

    bool Passes(uint32_t gridId, uint16_t link) { return Carries(gridId, link, true); }
    // whenUnnumbered: the answer for a grid without route-number tables.
    bool Carries(uint32_t gridId, uint16_t link, bool whenUnnumbered) {
        if (!m_active) return whenUnnumbered;
        // For example, 0x60000005 first becomes 0x40000005 and then 0x50000005. Ids below
        // 0x40000000 are used unchanged.
        if (gridId >= kLevelBitsFloor) gridId = (gridId & kLayerFieldClear) | kLayerOneBit;
        // The flag is needed besides the id because m_gridId starts at 0, which would otherwise
        // look like a grid already bound.
        if (!m_bound || gridId != m_gridId) Bind(gridId);
        if (!m_routes.IsBound()) return whenUnnumbered;
        const LinkRouteNumRecord numbers = m_links.Get(link);
        for (uint16_t row : numbers.routeRows) {
            const RouteNumRecord number = m_routes.Get(row);
            // Empty entries must be skipped: their 0 would match a wanted number that is a
            // multiple of the modulus.
            if (number.code == 0) continue;
            if ((uint32_t(number.code) & kLowWord) % kRouteNumberModulus == m_wanted) return true;
        }
        return false;
    }

private:
    void Bind(uint32_t gridId) {
        m_gridId = gridId;
        // Set even if the grid then fails to open, so that the failure is remembered and not
        // repeated for each link of the same grid.
        m_bound = true;
        m_links.Reset();
        m_routes.Reset();
        GridRef grid;
        if (Trip_OpenGrid(gridId, grid) != kGridDone) return;
        grid.BindTable(m_links);
        grid.BindTable(m_routes);
    }

    uint32_t m_wanted;
    bool m_active;
    bool m_bound = false;
    uint32_t m_gridId = 0;
    LinkRouteNumView m_links;
    RouteNumView m_routes;
};

// Turns a fraction of 0 to 1 into a position, so 0.25 gives 2500.
uint16_t RoundedPosition(double fraction) {
    return uint16_t(std::lround(fraction * kFullPosition));
}

} // namespace

// Capacity counts points, so out must hold twice as many integers. The result is the number of
// points in the whole route even when fewer fit: legs of 3 and 4 points with capacity 5 give 7 and
// fill 10 integers. A first call with null and 0 therefore tells how much room is needed.
int32_t TripApi_GetRouteShape(int32_t tripId, int32_t* out, int32_t capacity) {
    TripManager* manager = Trip_GetManager();
    CTrip* trip = manager ? manager->GetTrip(tripId) : nullptr;
    if (trip == nullptr) return -1;
    // The buffer and the capacity must be given together or left out together; a mixed pair gives
    // -1, the same as an unknown trip.
    if ((out == nullptr) != (capacity <= 0)) return -1;
    int32_t total = 0;
    int32_t written = 0;
    for (int32_t l = 0; l < trip->GetLegCount(); ++l) {
        RouteLeg* leg = trip->GetLeg(l);
        if (leg == nullptr) continue;
        const RoutePoint* points = nullptr;
        const uint32_t n = leg->GetShapePoints(&points, RouteLeg::kShapePoints);
        total += int32_t(n);
        if (out == nullptr) continue;
        for (uint32_t i = 0; i < n && written < capacity; ++i, ++written) {
            out[2 * written] = points[i].y;
            out[2 * written + 1] = points[i].x;
        }
    }
    return total;
}

// Returns 1 for the first segment in route order that the point lies on, even if a later one is
// nearer. When it returns 0 the three outputs are not written.
int32_t TripRoute_LocatePoint(const CTrip& trip, int32_t x, int32_t y, int32_t* gridId, uint16_t* link,
                              uint16_t* position, int32_t routeNumber) {
    if (!trip.IsRouted()) return 0;
    RouteNumberFilter filter(routeNumber);
    for (int32_t l = 0; l < trip.GetLegCount(); ++l) {
        RouteLeg* leg = trip.GetLeg(l);
        if (leg == nullptr) continue;
        const RoutePoint* shape = nullptr;
        const uint32_t pointCount = leg->GetShapePoints(&shape, RouteLeg::kShapePoints);
        const RouteSegment* segments = nullptr;
        const uint32_t count = leg->GetSegments(&segments);
        for (uint32_t s = 0; s < count; ++s) {
            const RouteSegment& segment = segments[s];
            if (!filter.Passes(segment.gridId, segment.link)) continue;
            const uint32_t first = segment.shapeIndex;
            // A segment's points run up to and including the first point of the next segment, and
            // the last segment runs to the end of the leg. With no points at all the subtraction
            // wraps around, which the check below catches before the value is used.
            const uint32_t last = s + 1 < count ? segments[s + 1].shapeIndex : pointCount - 1;
            if (pointCount == 0 || first >= pointCount || last >= pointCount || last < first) continue;
            const auto found = [&](uint16_t at) {
                *gridId = int32_t(segment.gridId);
                *link = segment.link;
                *position = at;
                return 1;
            };
            // Exact hits on the two end points are settled first, because the search along the
            // line accepts only fractions strictly between 0 and 1.
            if (shape[first].x == x && shape[first].y == y) return found(0);
            if (shape[last].x == x && shape[last].y == y) return found(RouteLeg::kFullPosition);
            static_assert(sizeof(RoutePoint) == sizeof(GeoPoint), "route points are geo points");
            const GeoPoint* run = reinterpret_cast<const GeoPoint*>(shape + first);
            GeoPoint nearest{};
            double fraction = 0.0;
            int32_t beyond = 0;
            const double d =
                NearestPointOnPolyline(run, int32_t(last - first + 1), x, y, &nearest, &fraction, &beyond);
            // The distance is compared as a square, so no root is taken, and the tolerance must be
            // a square as well.
            if (d < kLocateSquaredTolerance && fraction > 0.0 && fraction < 1.0)
                return found(RoundedPosition(fraction));
        }
    }
    return 0;
}

// Gives the rest of the link from the position on, plus the driven part of every segment after it
// to the end of the last leg, in units of linkLength. The result is -1 when the route does not
// contain the link.
double TripRoute_DistanceToEnd(const CTrip& trip, int32_t gridId, uint16_t link, uint16_t position,
                               int32_t skipSegments) {
    double result = -1.0;
    if (!trip.IsRouted()) return result;
    bool found = false;
    for (int32_t l = 0; l < trip.GetLegCount(); ++l) {
        const RouteLeg* leg = trip.GetLeg(l);
        if (leg == nullptr) continue;
        const RouteSegment* segments = nullptr;
        const uint32_t count = leg->GetSegments(&segments);
        uint32_t s = 0;
        // Segments are skipped in the first leg only, which lets a caller pass over an earlier
        // visit to the same link; a negative number skips none.
        if (l == 0) s = skipSegments < 0 ? 0 : uint32_t(skipSegments);
        for (; s < count; ++s) {
            const RouteSegment& segment = segments[s];
            const double length = double(segment.linkLength);
            if (found) {
                // Only the part between entry and exit is driven: from 5000 to 10000 on a link of
                // length 800 adds 400.
                result += std::fabs(double(segment.exitPosition) - double(segment.entryPosition)) *
                          kPositionScale * length;
                continue;
            }
            // Only the first match starts the sum. If the route uses the link again later, that
            // visit is added above like any other segment.
            if (int32_t(segment.gridId) != gridId || segment.link != link) continue;
            found = true;
            // Positions fall when the link is driven backward, so the difference is turned round:
            // on a length of 800, going from 2500 to an exit at 10000 leaves 600, and so does
            // going from 7500 back to 0.
            result = segment.forward ? (double(segment.exitPosition) - position) * kPositionScale * length
                                     : (double(position) - segment.exitPosition) * kPositionScale * length;
        }
    }
    return result;
}

// Fills out with the restricted links met from the given link on and returns the same array. It is
// emptied first, so without directions, without restrictions or with the link not on the route the
// result is empty.
CDynArray<RestrictedLink>& TripRoute_RestrictedLinksAhead(const CTrip& trip, CDynArray<RestrictedLink>& out,
                                                          double maximum, uint32_t gridId, uint16_t link) {
    out.SetCount(0);
    const TripDirections* directions = trip.Directions();
    if (directions == nullptr) return out;
    const CDynArray<RestrictedLink>& restricted = directions->Maneuvers().RestrictedLinks();
    if (restricted.Count() == 0) return out;
    const int32_t stops = trip.GetStopCount();
    // Four stops make three legs, or four on a round trip with its way back; the next line limits
    // this to the legs that exist.
    int32_t legs = stops < 2 ? 0 : (trip.GetOption(TripOption::kRoundTrip) ? stops : stops - 1);
    if (legs > trip.GetLegCount()) legs = trip.GetLegCount();
    const auto listed = [&](const RouteSegment& segment) {
        for (uint32_t i = 0; i < restricted.Count(); ++i)
            if (restricted[i].gridId == segment.gridId && restricted[i].link == segment.link) return true;
        return false;
    };
    double gathered = 0.0;
    bool started = false;
    bool previousListed = false;
    // Whole link lengths are added after each segment is looked at, so the one that crosses the
    // maximum still counts: with three links of 400 and a maximum of 500, the first two are
    // examined.
    for (int32_t l = 0; l < legs && gathered < maximum; ++l) {
        const RouteLeg* leg = trip.GetLeg(l);
        if (leg == nullptr) continue;
        const RouteSegment* segments = nullptr;
        const uint32_t count = leg->GetSegments(&segments);
        for (uint32_t s = 0; s < count && gathered < maximum; ++s) {
            const RouteSegment& segment = segments[s];
            if (!started) {
                // Segments before the given link are passed over without adding length; the link
                // itself is examined and counted.
                if (segment.gridId != gridId || segment.link != link) continue;
                started = true;
            }
            const bool isListed = listed(segment);
            if (isListed) {
                RestrictedLink entry;
                entry.gridId = segment.gridId;
                entry.link = segment.link;
                // Set when the segment just before was listed too, even across a leg boundary, so
                // three restricted links in a row get 0, 1, 1.
                entry.continued = previousListed ? 1 : 0;
                out.Append(entry);
            }
            previousListed = isListed;
            gathered += double(segment.linkLength);
        }
    }
    return out;
}

bool TripRoute_LinkCarriesRouteNumber(uint32_t gridId, uint16_t link, int32_t routeNumber) {
    RouteNumberFilter filter(routeNumber);
    // Here a route number of 0 and a grid without route numbers both give false, whereas the point
    // search lets such links pass.
    return routeNumber != 0 && filter.Carries(gridId, link, false);
}

int32_t CTrip::LocateOnRoute(int32_t x, int32_t y, int32_t* gridId, uint16_t* link, uint16_t* position,
                             int32_t routeNumber) const {
    return TripRoute_LocatePoint(*this, x, y, gridId, link, position, routeNumber);
}

double CTrip::RemainingDistanceFrom(int32_t gridId, uint16_t link, uint16_t position,
                                    int32_t legStart) const {
    const double thousandths = TripRoute_DistanceToEnd(*this, gridId, link, position, legStart);
    // The -1 for a link not on the route is kept as it is and not scaled into a small negative
    // distance.
    return thousandths < 0.0 ? -1.0 : thousandths / kThousandthsPerMile;
}

// Gives continued another meaning than TripRoute_RestrictedLinksAhead does: 0 marks a link ahead
// within the range and 1 a restricted link that the route does not use. Restricted links on the
// route but behind the start or beyond the range are left out.
void CTrip::CollectRestrictedLinks(CDynArray<RestrictedLink>& out, double range, uint32_t gridId,
                                   uint16_t link) const {
    TripRoute_RestrictedLinksAhead(*this, out, range, gridId, link);
    for (uint32_t i = 0; i < out.Count(); ++i)
        out[i].continued = 0;
    const TripDirections* directions = Directions();
    if (directions == nullptr) return;
    const CDynArray<RestrictedLink>& restricted = directions->Maneuvers().RestrictedLinks();
    for (uint32_t r = 0; r < restricted.Count(); ++r) {
        // All legs are searched from the first segment on, not just the stretch ahead, so a link
        // already driven is not reported as off the route.
        bool driven = false;
        for (int32_t l = 0; l < GetLegCount() && !driven; ++l) {
            const RouteLeg* leg = GetLeg(l);
            const RouteSegment* segments = nullptr;
            const uint32_t count = leg ? leg->GetSegments(&segments) : 0;
            for (uint32_t s = 0; s < count && !driven; ++s)
                driven = segments[s].gridId == restricted[r].gridId && segments[s].link == restricted[r].link;
        }
        if (driven) continue;
        RestrictedLink off = restricted[r];
        off.continued = 1;
        out.Append(off);
    }
}
