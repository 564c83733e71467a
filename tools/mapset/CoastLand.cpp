/*
 * Closes coastline chains into counter-clockwise land rings and subtracts those rings from the
 * part of the box a cell covers, which leaves the cell's sea. Open chains are clipped into pieces,
 * each piece end is given a position along the box's perimeter, and the pieces are then linked end
 * to start around that perimeter. BuildCoastLand must run first: CoastSeaPolygons takes its result
 * with the same box. The two share the complete flag, and once it is false the sea is empty for
 * each cell. Orientation carries the meaning throughout, since land is taken to lie left of a
 * piece's direction.
 */
#include "tools/mapset/CoastLand.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <exception>

namespace bg = boost::geometry;

namespace {

using Points = std::vector<GeoPoint>;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint, false, true>; // counter-clockwise, closed
using BgMulti = bg::model::multi_polygon<BgPolygon>;

constexpr size_t kMinRingPoints = 4; // three corners and the repeated first point

bool Same(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

// The edges count as inside, so a closed chain that merely touches the box stays an island and is
// not clipped.
bool Inside(const CoastBox& box, GeoPoint p) {
    return p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY;
}

// A point of a piece and whether the closing made it.
struct Mark {
    GeoPoint p;
    bool cut;
};
using Piece = std::vector<Mark>;

// Converted to double before subtracting, because the difference of two 32-bit coordinates may not
// fit 32 bits.
double Width(const CoastBox& b) {
    return double(b.maxX) - b.minX;
}
double Height(const CoastBox& b) {
    return double(b.maxY) - b.minY;
}

// The position of a point on the box's edge, counter-clockwise from the south-west corner.
double EdgePosition(const CoastBox& b, GeoPoint p) {
    // Expects a point already on the edge. In a box from (0,0) to (100,50), (30,0) gives 30,
    // (100,20) gives 120, (70,50) gives 180 and (0,10) gives 290, out of a perimeter of 300. The
    // south-west corner ties between south and west; south is tested first, so it gives 0 and
    // never 300, which keeps positions below the perimeter.
    const double w = Width(b), h = Height(b);
    const double toSouth = double(p.y) - b.minY, toEast = double(b.maxX) - p.x;
    const double toNorth = double(b.maxY) - p.y, toWest = double(p.x) - b.minX;
    const double least = std::min({toSouth, toEast, toNorth, toWest});
    if (least == toSouth) return double(p.x) - b.minX;
    if (least == toEast) return w + (double(p.y) - b.minY);
    if (least == toNorth) return w + h + (double(b.maxX) - p.x);
    return 2 * w + h + (double(b.maxY) - p.y);
}

// Exactly 0 for a point on the edge, as a double holds any 32-bit integer without loss;
// BuildCoastLand relies on that comparison. Meaningful for points inside the box.
double DistanceToEdge(const CoastBox& b, GeoPoint p) {
    return std::min({double(p.y) - b.minY, double(b.maxX) - p.x, double(b.maxY) - p.y, double(p.x) - b.minX});
}

// The point straight across on the nearest edge.
GeoPoint OntoEdge(const CoastBox& b, GeoPoint p) {
    // Ties resolve south, east, north, west, the same order EdgePosition uses. One coordinate is
    // replaced by the box's own value, so the result lies on the edge without rounding.
    const int64_t toSouth = int64_t(p.y) - b.minY, toEast = int64_t(b.maxX) - p.x;
    const int64_t toNorth = int64_t(b.maxY) - p.y, toWest = int64_t(p.x) - b.minX;
    const int64_t least = std::min({toSouth, toEast, toNorth, toWest});
    if (least == toSouth) return {p.x, b.minY};
    if (least == toEast) return {b.maxX, p.y};
    if (least == toNorth) return {p.x, b.maxY};
    return {b.minX, p.y};
}

// Numbered counter-clockwise from the south-east corner, matching the order of cornerAt in
// BuildCoastLand; changing one order requires changing the other.
GeoPoint Corner(const CoastBox& b, int k) {
    switch (k) {
    case 0:
        return {b.maxX, b.minY};
    case 1:
        return {b.maxX, b.maxY};
    case 2:
        return {b.minX, b.maxY};
    default:
        return {b.minX, b.minY};
    }
}

// Keeps neighbouring points different. When the same point arrives twice, once as a cut, the
// stored point becomes a cut, so the mark is not lost to the order of arrival.
void PushDistinct(Piece& piece, Mark m) {
    if (piece.empty() || !Same(piece.back().p, m.p)) {
        piece.push_back(m);
    } else if (m.cut) {
        piece.back().cut = true;
    }
}

// The parts of an open chain inside the box (Liang-Barsky per segment); the points where the chain
// crosses the edge lie exactly on it and are cuts.
std::vector<Piece> ClipChain(const Points& chain, const CoastBox& b) {
    std::vector<Piece> pieces;
    Piece piece;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        const GeoPoint a = chain[i], c = chain[i + 1];
        const double dx = double(c.x) - a.x, dy = double(c.y) - a.y;
        double t0 = 0.0, t1 = 1.0;
        // t0 and t1 are the fractions of the segment where it enters and leaves the box; 0 and 1
        // mean that end needs no clipping.
        if (!ClipSegmentToBox(a, c, b.minX, b.maxX, b.minY, b.maxY, &t0, &t1)) {
            // The segment misses the box, so the piece collected so far ends here. A piece of one
            // point is a mere touch of the edge and is dropped.
            if (piece.size() >= 2) pieces.push_back(piece);
            piece.clear();
            continue;
        }
        // Rounding to whole micro-degrees can shift a point off the edge or just outside the box.
        // The clamp brings it back, and a crossing is then set exactly on the edge so that
        // EdgePosition holds for it.
        auto at = [&](double t, bool crossing) {
            GeoPoint g{int32_t(std::lround(a.x + t * dx)), int32_t(std::lround(a.y + t * dy))};
            g = {std::clamp(g.x, b.minX, b.maxX), std::clamp(g.y, b.minY, b.maxY)};
            return crossing ? Mark{OntoEdge(b, g), true} : Mark{g, false};
        };
        const Mark s = at(t0, t0 > 0.0), e = at(t1, t1 < 1.0);
        // A start that does not continue the last stored point opens a new piece, so a piece never
        // bridges a gap.
        if (!piece.empty() && !Same(piece.back().p, s.p)) {
            if (piece.size() >= 2) pieces.push_back(piece);
            piece.clear();
        }
        PushDistinct(piece, s);
        PushDistinct(piece, e);
        // The chain left the box within this segment, so the piece is finished; the next entry
        // begins another one.
        if (t1 < 1.0) {
            if (piece.size() >= 2) pieces.push_back(piece);
            piece.clear();
        }
    }
    if (piece.size() >= 2) pieces.push_back(piece);
    return pieces;
}

// Shoelace sum, positive for a counter-clockwise ring. The ring must repeat its first point, since
// the last side is counted only through it. The ring (0,0), (4,0), (4,3), (0,3), (0,0) sums to 24
// and gives 12; the reverse order gives -12.
double SignedArea(const Points& ring) {
    double twice = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        twice += double(ring[i].x) * ring[i + 1].y - double(ring[i + 1].x) * ring[i].y;
    return twice / 2;
}

// Even-odd test: each side crossed by a ray towards larger x flips the answer. Level sides fail
// the first condition, which also keeps the division from having a zero divisor. The repeated
// closing point adds a side of no length and changes nothing.
bool Contains(const Points& ring, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double xi = ring[i].x, yi = ring[i].y, xj = ring[j].x, yj = ring[j].y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

// Counter-clockwise like other land, with each point a cut, so the box's own edge is never
// outlined as coast.
CoastRing BoxRing(const CoastBox& b) {
    CoastRing ring;
    ring.points = {{b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}, {b.minX, b.minY}};
    ring.cut.assign(ring.points.size(), true);
    return ring;
}

// The correction puts the ring into the orientation and closure the polygon type demands, so
// direction is lost here. A ring running the wrong way has to be detected by its signed area
// instead.
BgPolygon ToBg(const Points& ring) {
    BgPolygon poly;
    for (GeoPoint p : ring)
        bg::append(poly.outer(), BgPoint(p.x, p.y));
    bg::correct(poly);
    return poly;
}

// Keeps the first reason given; later ones change only the flag, which is already false.
void Fail(CoastLand* land, const std::string& why) {
    land->complete = false;
    if (land->problem.empty()) land->problem = why;
}

// No land rings can be trusted from the coastline's pieces: the box is land, with no sea; the islands
// (closed chains of their own) stay.
void FallBackToLandBox(CoastLand* land, const CoastBox& box) {
    land->rings.erase(std::remove_if(land->rings.begin(), land->rings.end(),
                                     [](const CoastRing& r) { return !r.island; }),
                      land->rings.end());
    land->rings.insert(land->rings.begin(), BoxRing(box));
}

// An end of an open piece: where it lies on the edge.
struct End {
    double position;
    size_t piece;
};

} // namespace

CoastLand BuildCoastLand(const std::vector<std::vector<GeoPoint>>& chains, const CoastBox& box) {
    CoastLand land;
    if (box.Empty()) {
        Fail(&land, "no box to close the coast in");
        return land;
    }
    // For a box 1,000,000 wide and 500,000 high, an end up to 20,000 micro-degrees from the edge
    // still reaches it.
    const double reach = std::max(Width(box), Height(box)) * kCoastReachFraction;
    std::vector<Piece> pieces;
    bool anyChain = false;
    for (const Points& raw : chains) {
        Points chain;
        // Repeated neighbours would make sides of no length; a chain that shrinks to one point is
        // skipped and does not count as coastline.
        for (GeoPoint p : raw)
            if (chain.empty() || !Same(chain.back(), p)) chain.push_back(p);
        if (chain.size() < 2) continue;
        anyChain = true;
        const bool closed = Same(chain.front(), chain.back());
        if (closed) {
            const auto outside =
                std::find_if(chain.begin(), chain.end(), [&](GeoPoint p) { return !Inside(box, p); });
            if (outside == chain.end()) {
                // A flat or too short ring encloses nothing. It is counted and reported, but the
                // land stays complete because no other ring depends on it.
                if (chain.size() < kMinRingPoints || SignedArea(chain) == 0) {
                    ++land.brokenChains;
                    if (land.problem.empty()) land.problem = "an island without area";
                    continue;
                }
                CoastRing island;
                island.points = chain;
                island.cut.assign(chain.size(), false);
                island.island = true;
                land.rings.push_back(std::move(island));
                continue;
            }
            // Started outside, so that the pieces inside are whole.
            Points turned(outside, chain.end() - 1);
            // Chain A B C D A with C outside becomes C D A B C. Left as it was, a start at A
            // inside the box would split one stretch of coast and look like a coastline ending
            // there. The old repeated point is dropped and the new first point repeated.
            turned.insert(turned.end(), chain.begin(), outside + 1);
            chain = std::move(turned);
        }
        std::vector<Piece> inside = ClipChain(chain, box);
        // No piece inside leaves two cases: the chain passes elsewhere, or it surrounds the box.
        // The box's centre decides, and the area must be positive so that the enclosed side is the
        // land.
        if (inside.empty() && closed &&
            Contains(chain, (double(box.minX) + box.maxX) / 2, (double(box.minY) + box.maxY) / 2) &&
            SignedArea(chain) > 0) {
            land.rings.push_back(BoxRing(box)); // the box lies inside one island
            continue;
        }
        bool broken = false;
        for (Piece& piece : inside) {
            // A chain's own end: on the edge it is the closing's point; near it, carried straight to it.
            for (bool front : {true, false}) {
                Mark& end = front ? piece.front() : piece.back();
                // Clipping already put this end on the edge.
                if (end.cut) continue;
                const double d = DistanceToEdge(box, end.p);
                if (d == 0) {
                    end.cut = true;
                } else if (d <= reach) {
                    // Built before the insertion, which may move the piece's storage and
                    // invalidate the reference to its end. The original point stays, uncut, beside
                    // the carried one.
                    const Mark carried{OntoEdge(box, end.p), true};
                    if (front)
                        piece.insert(piece.begin(), carried);
                    else
                        piece.push_back(carried);
                } else {
                    broken = true;
                }
            }
        }
        // One unreachable end drops all pieces of its chain. The loop still goes on, so the
        // remaining islands are collected and further broken chains counted.
        if (broken) {
            ++land.brokenChains;
            Fail(&land, "a coastline ends inside the box");
            continue;
        }
        for (Piece& piece : inside)
            pieces.push_back(std::move(piece));
    }
    // Without coastline there is nothing to tell sea from land, and the box is taken as land.
    if (!anyChain) {
        land.rings.push_back(BoxRing(box));
        return land;
    }

    // From each end, counter-clockwise along the edge, the nearest end must be a start.
    const double perimeter = 2 * (Width(box) + Height(box));
    // Both lists are filled in piece order, so ends[i] belongs to pieces[i]; the tracing below
    // indexes them that way.
    std::vector<End> starts, ends;
    for (size_t i = 0; i < pieces.size(); ++i) {
        starts.push_back({EdgePosition(box, pieces[i].front().p), i});
        ends.push_back({EdgePosition(box, pieces[i].back().p), i});
    }
    // Counter-clockwise distance with wrap-around: on a perimeter of 300, from 280 to 20 is 40,
    // while from 20 to 280 is 260.
    auto ahead = [&](double from, double to) {
        const double d = std::fmod(to - from + perimeter, perimeter);
        return d < 0 ? d + perimeter : d;
    };
    std::vector<size_t> next(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const double from = ends[i].position;
        double best = perimeter * 2;
        size_t bestPiece = 0;
        bool bestIsStart = false;
        // A piece's own start is a candidate too, so a single piece can close on itself.
        for (const End& s : starts)
            if (const double d = ahead(from, s.position); d < best) {
                best = d;
                bestPiece = s.piece;
                bestIsStart = true;
            }
        // Another piece's end met before any start means the directions disagree: from an end at
        // 120, an end at 150 comes before a start at 200. The comparison is strict, so a start at
        // the same distance wins.
        for (size_t j = 0; j < ends.size(); ++j)
            if (const double d = ahead(from, ends[j].position); j != i && d < best) {
                best = d;
                bestIsStart = false;
            }
        if (!bestIsStart) {
            Fail(&land, "the coastlines leave land on both sides of the box's edge");
            break;
        }
        next[i] = bestPiece;
    }
    // Must come before the tracing, because the loop above stops early and leaves later entries of
    // next unset.
    if (!land.complete) {
        FallBackToLandBox(&land, box);
        return land;
    }

    std::vector<bool> used(pieces.size(), false);
    for (size_t first = 0; first < pieces.size(); ++first) {
        if (used[first]) continue;
        CoastRing ring;
        for (size_t cur = first;;) {
            // Coming back to the first piece ends the loop below, so a used piece met here is one
            // that two ends chose as their next.
            if (used[cur]) {
                Fail(&land, "two coastlines close into one piece");
                break;
            }
            used[cur] = true;
            for (const Mark& m : pieces[cur]) {
                // Where one piece ends exactly where the next starts, the joint is stored once and
                // stays a cut if either side was.
                if (!ring.points.empty() && Same(ring.points.back(), m.p)) {
                    ring.cut.back() = ring.cut.back() || m.cut;
                    continue;
                }
                ring.points.push_back(m.p);
                ring.cut.push_back(m.cut);
            }
            const double from = ends[cur].position;
            const double to = EdgePosition(box, pieces[next[cur]].front().p);
            const double span = ahead(from, to);
            // Corners k lie at positions w, w + h, 2w + h and 0 (k = 0..3).
            const double cornerAt[4] = {Width(box), Width(box) + Height(box), 2 * Width(box) + Height(box),
                                        0};
            // In a box of 100 by 50, from an end at 80 to a start at 170 the span is 90: the
            // corners at 100 and 150 lie 20 and 70 ahead and are added, those at 250 and 0 lie
            // beyond. The strict limits leave out a corner that is itself the end or the start.
            // Sorting by distance restores the walking order when the way wraps past 0.
            std::vector<std::pair<double, int>> passed;
            for (int k = 0; k < 4; ++k)
                if (const double d = ahead(from, cornerAt[k]); d > 0 && d < span) passed.push_back({d, k});
            std::sort(passed.begin(), passed.end());
            for (const auto& [d, k] : passed) {
                ring.points.push_back(Corner(box, k));
                ring.cut.push_back(true);
            }
            cur = next[cur];
            if (cur == first) break;
        }
        if (ring.points.empty()) continue;
        ring.points.push_back(ring.points.front());
        ring.cut.push_back(ring.cut.front());
        if (ring.points.size() < kMinRingPoints || SignedArea(ring.points) == 0)
            continue; // along the edge only
        // The gaps were closed counter-clockwise, so a negative area shows that the pieces
        // themselves run the other way.
        if (SignedArea(ring.points) < 0) Fail(&land, "a coastline runs with the land on its right");
        land.rings.push_back(std::move(ring));
    }
    // Islands are tested as well, so one that crosses itself also costs the whole box its sea.
    for (const CoastRing& ring : land.rings)
        if (!bg::is_valid(ToBg(ring.points))) {
            Fail(&land, "a coastline crosses itself");
            break;
        }
    // Failures found while tracing end here, after the rings were stored; the fallback removes
    // those rings again.
    if (!land.complete) FallBackToLandBox(&land, box);
    return land;
}

std::vector<MapPolygon> CoastSeaPolygons(const CoastLand& land, const CoastBox& box,
                                         const GridCellRect& cell) {
    std::vector<MapPolygon> out;
    if (!land.complete) return out;
    // Land rings are closed along the box, so nothing beyond it can be told apart as sea; the cell
    // is cut down to their common part.
    const CoastBox r{std::max(box.minX, cell.minX), std::max(box.minY, cell.minY),
                     std::min(box.maxX, cell.maxX), std::min(box.maxY, cell.maxY)};
    if (r.Empty()) return out;
    try {
        BgMulti sea;
        sea.push_back(
            ToBg({{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}, {r.minX, r.minY}}));
        for (const CoastRing& ring : land.rings) {
            int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
            for (GeoPoint p : ring.points) {
                minX = std::min(minX, p.x);
                minY = std::min(minY, p.y);
                maxX = std::max(maxX, p.x);
                maxY = std::max(maxY, p.y);
            }
            // A cheap test on extents that spares the polygon subtraction for land clear of this
            // rectangle.
            if (maxX < r.minX || minX > r.maxX || maxY < r.minY || minY > r.maxY) continue;
            BgMulti less;
            bg::difference(sea, ToBg(ring.points), less);
            sea = std::move(less);
            if (sea.empty()) break;
        }
        // Rounding back to whole micro-degrees can make neighbours coincide, and the library's
        // rings repeat their first point. Both repeats are removed, and callers drop what has
        // fewer than three points left.
        auto ringOf = [](const auto& bgRing, uint32_t polygonClass) {
            MapPolygon polygon;
            polygon.polygonClass = polygonClass;
            for (const BgPoint& q : bgRing) {
                const GeoPoint p{int32_t(std::lround(q.x())), int32_t(std::lround(q.y()))};
                if (polygon.points.empty() || !Same(polygon.points.back(), p)) polygon.points.push_back(p);
            }
            while (polygon.points.size() > 1 && Same(polygon.points.front(), polygon.points.back()))
                polygon.points.pop_back();
            return polygon;
        };
        std::vector<MapPolygon> islands;
        for (const BgPolygon& poly : sea) {
            if (MapPolygon w = ringOf(poly.outer(), MapPolygonClass::kWater); w.points.size() >= 3)
                out.push_back(std::move(w));
            // The water ring is only the outer boundary and covers its holes, so each hole is
            // written as a land ring of its own. Land touching the rectangle's edge makes no hole;
            // it shapes the outer ring instead.
            for (const auto& inner : poly.inners())
                if (MapPolygon l = ringOf(inner, MapPolygonClass::kLand); l.points.size() >= 3)
                    islands.push_back(std::move(l));
        }
        // Land goes after the water of all polygons, so drawing in list order puts the islands on
        // top.
        out.insert(out.end(), islands.begin(), islands.end());
    } catch (const std::exception&) {
        // Polygon operations can throw on geometry they cannot resolve; rings already gathered are
        // discarded too.
        out.clear(); // no sea rather than a wrong one
    }
    return out;
}
