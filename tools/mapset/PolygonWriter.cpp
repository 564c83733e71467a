/*
 * Turns area rings and lines into compressed per-cell records and writes them, level by level, as
 * a data file with its index. WriteMapSetPolygons drives the work: for each level it lists the
 * cells, has CellPolygons cut and thin the shapes for one cell, has PolygonRecordBytes lay the
 * groups out as bytes, and hands the level's records to WritePolygonLevel. Record k belongs to
 * cell k, so a cell without polygons keeps an empty record instead of being left out. Shapes are
 * cut before they are thinned.
 */
#include "tools/mapset/PolygonWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "compress/Compress.h"
#include "compress/api/CompressBuffer.h"
#include "dqorutil/CModule.h"
#include "grid/GridBytes.h"
#include "grid/GridId.h"
#include "tools/mapset/CoastLand.h"

namespace {

constexpr uint32_t kLevels = 4;
// Thinning tolerance per level, micro-degrees (about 0, 3, 13 and 53 metres): each level's cells are
// four times the size of the level below, and so are the details it can show.
constexpr double kThinning[kLevels] = {0.0, 30.0, 120.0, 480.0};
// PolygonRecordBytes computes offsets from these sizes before it writes the parts, so each must
// equal the bytes it appends. A header is 16 for the box, 8 of zeros, 4 for the class, 4 for the
// line flag and padding, 8 for the first point and 8 for count and offset: 48.
constexpr uint32_t kCountBytes = 4;
constexpr uint32_t kGroupBytes = 8;
constexpr uint32_t kHeaderBytes = 48;
constexpr uint32_t kDeltaBytes = 4;
constexpr uint16_t kMethodStored = 0;
// A step is split so that every part fits a signed 16-bit delta after rounding.
constexpr int64_t kMaxStep = 32766;
// Groups in drawing order: land first, water over it, rail on top.
constexpr uint32_t kDrawOrder[] = {MapPolygonClass::kBuiltUp, MapPolygonClass::kPark, MapPolygonClass::kWater,
                                   MapPolygonClass::kRail};
constexpr uint32_t kMinRingPoints = 3;
constexpr uint32_t kMinLinePoints = 2;

using Points = std::vector<GeoPoint>;

bool Same(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

// Rounds to the nearest integer, halves away from zero: 7 / 2 gives (7 + 1) / 2 = 4, and -7 / 2
// gives -4. The sign moves to the numerator first because Meet passes a negative divisor for
// segments of falling x or y. The divisor must not be zero.
int32_t RoundDiv(int64_t num, int64_t den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const int64_t q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
    return int32_t(q);
}

// ---- cutting to a cell ----

// Side 0 keeps x >= v, 1 x <= v, 2 y >= v, 3 y <= v.
bool Keeps(int side, int32_t v, GeoPoint p) {
    // A vertex exactly on the side counts as inside. If its edge comes from outside, Meet yields
    // that same vertex and PushDistinct stores it once.
    switch (side) {
    case 0:
        return p.x >= v;
    case 1:
        return p.x <= v;
    case 2:
        return p.y >= v;
    default:
        return p.y <= v;
    }
}

// Where the segment meets the side's line; the coordinate across the line is rounded, the other one
// is the line's, so the point lies on the cell's border.
GeoPoint Meet(int side, int32_t v, GeoPoint a, GeoPoint b) {
    if (side < 2) return {v, int32_t(a.y + RoundDiv(int64_t(v - a.x) * (b.y - a.y), int64_t(b.x) - a.x))};
    return {int32_t(a.x + RoundDiv(int64_t(v - a.y) * (b.x - a.x), int64_t(b.y) - a.y)), v};
}

void PushDistinct(Points& out, GeoPoint p) {
    if (out.empty() || !Same(out.back(), p)) out.push_back(p);
}

// One Sutherland-Hodgman step: for each edge from prev to cur it adds the crossing point if the
// edge changes sides, then cur if it is inside. Index 0 takes the last point as prev, which covers
// the closing edge. The ring (0,0), (10,0), (0,10) cut at x <= 5 becomes (0,0), (5,0), (5,5),
// (0,10).
Points ClipRingSide(const Points& in, int side, int32_t v) {
    Points out;
    for (size_t i = 0; i < in.size(); ++i) {
        const GeoPoint prev = in[(i + in.size() - 1) % in.size()];
        const GeoPoint cur = in[i];
        const bool keepPrev = Keeps(side, v, prev);
        const bool keepCur = Keeps(side, v, cur);
        if (keepCur != keepPrev) PushDistinct(out, Meet(side, v, prev, cur));
        if (keepCur) PushDistinct(out, cur);
    }
    // A crossing on the closing edge can equal the first point, which a ring must not repeat at
    // its end.
    while (out.size() > 1 && Same(out.front(), out.back()))
        out.pop_back();
    return out;
}

Points ClipRing(Points ring, const GridCellRect& cell) {
    const int32_t sides[4] = {cell.minX, cell.maxX, cell.minY, cell.maxY};
    for (int side = 0; side < 4 && !ring.empty(); ++side)
        ring = ClipRingSide(ring, side, sides[side]);
    return ring;
}

GeoPoint Clamp(GeoPoint p, const GridCellRect& cell) {
    return {std::clamp(p.x, cell.minX, cell.maxX), std::clamp(p.y, cell.minY, cell.maxY)};
}

// The pieces of a line inside the cell (Liang-Barsky per segment, end points rounded onto the cell).
std::vector<Points> ClipLine(const Points& line, const GridCellRect& cell) {
    std::vector<Points> pieces;
    Points piece;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const GeoPoint a = line[i];
        const GeoPoint b = line[i + 1];
        const double dx = double(b.x) - a.x;
        const double dy = double(b.y) - a.y;
        double t0 = 0.0, t1 = 1.0;
        if (!ClipSegmentToBox(a, b, cell.minX, cell.maxX, cell.minY, cell.maxY, &t0, &t1)) {
            if (piece.size() >= kMinLinePoints) pieces.push_back(piece);
            piece.clear();
            continue;
        }
        // The clamp keeps floating-point error from putting an end point outside the cell. For x
        // from 0 to 10, the segment (-10,5) to (20,5) has t0 = 1/3 and t1 = 2/3 and gives (0,5)
        // and (10,5).
        const GeoPoint s =
            Clamp({int32_t(std::lround(a.x + t0 * dx)), int32_t(std::lround(a.y + t0 * dy))}, cell);
        const GeoPoint e =
            Clamp({int32_t(std::lround(a.x + t1 * dx)), int32_t(std::lround(a.y + t1 * dy))}, cell);
        if (!piece.empty() && !Same(piece.back(), s)) {
            if (piece.size() >= kMinLinePoints) pieces.push_back(piece);
            piece.clear();
        }
        PushDistinct(piece, s);
        PushDistinct(piece, e);
        // A t1 below 1 means the segment leaves the cell before its end, so the piece stops at the
        // border. A segment that merely touches a corner adds one point, too short for a piece of
        // its own.
        if (t1 < 1.0) {
            if (piece.size() >= kMinLinePoints) pieces.push_back(piece);
            piece.clear();
        }
    }
    if (piece.size() >= kMinLinePoints) pieces.push_back(piece);
    return pieces;
}

// ---- thinning (Douglas-Peucker; the first and last points stay) ----

double DistanceToSegment(GeoPoint p, GeoPoint a, GeoPoint b) {
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    // A zero-length segment falls back to the distance from a. ThinRing relies on this: its closed
    // ring starts and ends at the same point, so the first split goes to the vertex farthest from
    // the start.
    double t = len2 > 0 ? ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// A stack of spans replaces recursion. In each span the point farthest from the chord is kept and
// splits the span if it lies beyond the tolerance; otherwise the points between the ends go. The
// early return also covers empty input, for which in.size() - 1 would wrap around.
Points Thin(const Points& in, double tolerance) {
    if (tolerance <= 0.0 || in.size() <= 2) return in;
    std::vector<bool> keep(in.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<size_t, size_t>> spans{{0, in.size() - 1}};
    while (!spans.empty()) {
        const auto [lo, hi] = spans.back();
        spans.pop_back();
        // Starts below any distance, so a span without inner points ends at the tolerance test.
        double far = -1.0;
        size_t at = lo;
        for (size_t i = lo + 1; i < hi; ++i) {
            const double d = DistanceToSegment(in[i], in[lo], in[hi]);
            if (d > far) {
                far = d;
                at = i;
            }
        }
        if (far <= tolerance) continue;
        keep[at] = true;
        spans.push_back({lo, at});
        spans.push_back({at, hi});
    }
    Points out;
    for (size_t i = 0; i < in.size(); ++i)
        if (keep[i]) out.push_back(in[i]);
    return out;
}

// Closing the ring first lets the edge back to the start be thinned too. Narrow rings can fall
// below three points, and CellPolygons then drops them: at 480, (0,0), (1000,0), (1000,100) keeps
// only (0,0) and (1000,100), since (1000,0) lies about 100 from the line between them.
Points ThinRing(const Points& ring, double tolerance) {
    if (tolerance <= 0.0) return ring;
    Points closed = ring;
    closed.push_back(ring.front());
    Points thin = Thin(closed, tolerance);
    thin.pop_back();
    return thin;
}

bool Meets(const Points& points, const GridCellRect& cell) {
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (const GeoPoint& p : points) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return minX <= cell.maxX && maxX >= cell.minX && minY <= cell.maxY && maxY >= cell.minY;
}

// ---- records ----

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The steps of a polygon, each within 16 bits.
std::vector<GeoPoint> Steps(const Points& points) {
    std::vector<GeoPoint> steps;
    for (size_t i = 1; i < points.size(); ++i) {
        const int64_t dx = int64_t(points[i].x) - points[i - 1].x;
        const int64_t dy = int64_t(points[i].y) - points[i - 1].y;
        const int64_t longest = std::max(std::llabs(dx), std::llabs(dy));
        const int64_t parts = std::max<int64_t>(1, (longest + kMaxStep - 1) / kMaxStep);
        int64_t doneX = 0, doneY = 0;
        // Each part is the difference of two rounded running totals, so rounding errors do not add
        // up and the parts sum exactly to the step. dx = 40000 and dy = 3 need (40000 + 32765) /
        // 32766 = 2 parts: (20000,2) and (20000,1).
        for (int64_t k = 1; k <= parts; ++k) {
            const int64_t x = RoundDiv(dx * k, parts);
            const int64_t y = RoundDiv(dy * k, parts);
            steps.push_back({int32_t(x - doneX), int32_t(y - doneY)});
            doneX = x;
            doneY = y;
        }
    }
    return steps;
}

std::vector<uint8_t> CompressRecord(const std::vector<uint8_t>& record, PolygonRecordStorage storage) {
    const uint32_t size = uint32_t(record.size());
    if (storage == PolygonRecordStorage::kDeflate) {
        // A stream of stored blocks grows by a few bytes per 64 KB; this leaves room for any record.
        std::vector<uint8_t> out(size + size / 64 + 64);
        const uint32_t n = Comp_CompressBuffer(out.data(), uint32_t(out.size()), record.data(), size);
        // A result of zero falls through to the stored form, so the record is still written. The
        // uncompressed size goes at byte 2, as in the stored form: two method bytes, four size
        // bytes, then the data.
        if (n != 0) {
            out.resize(n);
            StoreU32(&out[2], size);
            return out;
        }
    }
    std::vector<uint8_t> out;
    out.push_back(uint8_t(kMethodStored));
    out.push_back(uint8_t(kMethodStored >> 8));
    PutU32(out, size);
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

std::string LevelFile(const std::string& folder, uint32_t levelBits, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "poly%x.%s", levelBits >> kGridLayerShift, extension);
    return (folder.empty() || folder.back() == '/' ? folder : folder + "/") + name;
}

} // namespace

// Deltas are worked out first because the headers ahead of them hold their counts and offsets,
// counted from the record's start. Two groups of one and two polygons have headers at 4 + 2 * 8 =
// 20 and 20 + 48 = 68, and deltas from 68 + 96 = 164. Both loops must visit polygons in the same
// order, as n runs through the flat list.
std::vector<uint8_t> PolygonRecordBytes(const std::vector<std::vector<MapPolygon>>& groups) {
    std::vector<std::vector<GeoPoint>> steps;
    for (const auto& g : groups)
        for (const MapPolygon& p : g)
            steps.push_back(Steps(p.points));

    std::vector<uint8_t> out;
    PutU32(out, uint32_t(groups.size()));
    uint32_t headerAt = kCountBytes + kGroupBytes * uint32_t(groups.size());
    for (const auto& g : groups) {
        PutU32(out, uint32_t(g.size()));
        PutU32(out, headerAt);
        headerAt += kHeaderBytes * uint32_t(g.size());
    }
    uint32_t deltaAt = headerAt;
    size_t n = 0;
    for (const auto& g : groups) {
        for (const MapPolygon& p : g) {
            int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
            for (const GeoPoint& q : p.points) {
                minX = std::min(minX, q.x);
                minY = std::min(minY, q.y);
                maxX = std::max(maxX, q.x);
                maxY = std::max(maxY, q.y);
            }
            const GeoPoint first = p.points.empty() ? GeoPoint{0, 0} : p.points.front();
            // Without points the box would keep its inverted start values.
            if (p.points.empty()) minX = minY = maxX = maxY = 0;
            PutU32(out, uint32_t(minX));
            PutU32(out, uint32_t(minY));
            PutU32(out, uint32_t(maxX));
            PutU32(out, uint32_t(maxY));
            PutU32(out, 0);
            PutU32(out, 0);
            PutU32(out, p.polygonClass);
            out.push_back(p.line ? 1 : 0);
            out.insert(out.end(), 3, 0);
            PutU32(out, uint32_t(first.x));
            PutU32(out, uint32_t(first.y));
            PutU32(out, uint32_t(steps[n].size()));
            PutU32(out, deltaAt);
            deltaAt += kDeltaBytes * uint32_t(steps[n].size());
            ++n;
        }
    }
    for (const auto& s : steps) {
        for (const GeoPoint& d : s) {
            const uint16_t dx = uint16_t(int16_t(d.x));
            const uint16_t dy = uint16_t(int16_t(d.y));
            out.push_back(uint8_t(dx));
            out.push_back(uint8_t(dx >> 8));
            out.push_back(uint8_t(dy));
            out.push_back(uint8_t(dy >> 8));
        }
    }
    return out;
}

int WritePolygonLevel(const std::string& folder, uint32_t levelBits,
                      const std::vector<std::vector<uint8_t>>& records, PolygonRecordStorage storage,
                      uint64_t* dataBytes) {
    // The Compress module's deflater, held for the whole write.
    DepHolder compressor;
    if (storage == PolygonRecordStorage::kDeflate) compressor.Hold(Compress::Instance());
    std::vector<uint8_t> data, index;
    for (const std::vector<uint8_t>& record : records) {
        if (data.size() > uint64_t(INT32_MAX) || record.size() > UINT32_MAX)
            return MapSetResult::kWriteFailed;
        // The size is the record's before compression; a block's own length follows from the next
        // offset, hence the closing entry. Records of 100, 0 and 200 bytes, with blocks of 60 and
        // 90, give {0,100}, {60,0}, {60,200} and {150,0}.
        PutU32(index, uint32_t(data.size()));
        PutU32(index, uint32_t(record.size()));
        if (record.empty()) continue;
        const std::vector<uint8_t> block = CompressRecord(record, storage);
        data.insert(data.end(), block.begin(), block.end());
    }
    if (data.size() > uint64_t(INT32_MAX)) return MapSetResult::kWriteFailed;
    PutU32(index, uint32_t(data.size()));
    PutU32(index, 0);
    if (!MapSetWriteFile(LevelFile(folder, levelBits, "cgd"), data) ||
        !MapSetWriteFile(LevelFile(folder, levelBits, "cix"), index))
        return MapSetResult::kWriteFailed;
    if (dataBytes) *dataBytes += data.size();
    return MapSetResult::kOk;
}

std::vector<std::vector<MapPolygon>> CellPolygons(const std::vector<MapPolygon>& polygons, uint32_t level,
                                                  const GridCellRect& cell,
                                                  const std::vector<MapPolygon>& sea) {
    const double tolerance = kThinning[level < kLevels ? level : kLevels - 1];
    std::vector<std::vector<MapPolygon>> groups;
    // A record can hold two water groups, the sea here and inland water from kDrawOrder. Empty
    // groups are not added, so a group's position does not tell its class; each polygon's header
    // does.
    for (uint32_t polygonClass : {MapPolygonClass::kWater, MapPolygonClass::kLand}) {
        std::vector<MapPolygon> group;
        for (const MapPolygon& p : sea) {
            if (p.polygonClass != polygonClass || p.line) continue;
            Points ring = ThinRing(p.points, tolerance);
            if (ring.size() >= kMinRingPoints) group.push_back({p.polygonClass, false, std::move(ring)});
        }
        if (!group.empty()) groups.push_back(std::move(group));
    }
    // Each class walks the whole list again for every cell, so the tests on class, point count and
    // box come before the costlier cutting. Classes absent from kDrawOrder, such as kLand, are
    // ignored here.
    for (uint32_t polygonClass : kDrawOrder) {
        std::vector<MapPolygon> group;
        for (const MapPolygon& p : polygons) {
            if (p.polygonClass != polygonClass ||
                p.points.size() < (p.line ? kMinLinePoints : kMinRingPoints) || !Meets(p.points, cell))
                continue;
            if (p.line) {
                for (const Points& piece : ClipLine(p.points, cell)) {
                    Points thin = Thin(piece, tolerance);
                    if (thin.size() >= kMinLinePoints)
                        group.push_back({p.polygonClass, true, std::move(thin)});
                }
                continue;
            }
            Points ring = ThinRing(ClipRing(p.points, cell), tolerance);
            if (ring.size() >= kMinRingPoints) group.push_back({p.polygonClass, false, std::move(ring)});
        }
        if (!group.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

std::string MapSetPolygonFolder(const std::string& root, const MapSetFileOptions& options) {
    std::string folder = (root.empty() || root.back() == '/' ? root : root + "/") + options.regionCode + "/";
    if (!options.subfolder.empty()) folder += options.subfolder + "/";
    return folder + "polygons/";
}

// The first failure returns at once, leaving the files of earlier levels in place and the report
// partly filled. The report is cleared before the first level because WritePolygonLevel adds to
// its byte count. Sea needs both land and box.
int WriteMapSetPolygons(const std::string& folder, const std::vector<MapSetGrid>& grids,
                        const std::vector<MapPolygon>& polygons, MapPolygonReport* report,
                        const CoastLand* land, const CoastBox* box) {
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    if (!MapSetMakeFolders(dir)) return MapSetResult::kWriteFailed;
    if (report) *report = MapPolygonReport{};
    for (uint32_t level = 0; level < kLevels; ++level) {
        std::vector<MapSetCell> cells;
        if (const int r = MapSetLevelCells(grids, level, &cells); r != MapSetResult::kOk) return r;
        std::vector<std::vector<uint8_t>> records(cells.size());
        for (size_t k = 0; k < cells.size(); ++k) {
            const GridCellRect rect = GridCellRectOf(cells[k].cell, uint32_t(cells[k].depth));
            const std::vector<MapPolygon> sea =
                land && box ? CoastSeaPolygons(*land, *box, rect) : std::vector<MapPolygon>{};
            const auto groups = CellPolygons(polygons, level, rect, sea);
            if (groups.empty()) continue;
            records[k] = PolygonRecordBytes(groups);
            if (report == nullptr) continue;
            ++report->cells[level];
            report->sea[level] += uint32_t(sea.size());
            for (const auto& g : groups) {
                report->polygons[level] += uint32_t(g.size());
                for (const MapPolygon& p : g)
                    report->points[level] += p.points.size();
            }
        }
        const uint32_t levelBits = level << kGridLevelShift;
        const int r = WritePolygonLevel(dir, levelBits, records, PolygonRecordStorage::kDeflate,
                                        report ? &report->bytes : nullptr);
        if (r != MapSetResult::kOk) return r;
    }
    return MapSetResult::kOk;
}

bool ClipSegmentToBox(GeoPoint a, GeoPoint c, int32_t minX, int32_t maxX, int32_t minY, int32_t maxY,
                      double* t0, double* t1) {
    const double dx = double(c.x) - a.x, dy = double(c.y) - a.y;
    double lo = 0.0, hi = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(a.x) - minX, double(maxX) - a.x, double(a.y) - minY, double(maxY) - a.y};
    // For each side, q is how far a lies inside it and p how fast the segment moves outward, so q
    // / p is where it crosses. Negative p enters and raises lo; positive p leaves and lowers hi.
    // For (-10,5) to (20,5) and x from 0 to 10, -10 / -30 gives lo = 1/3 and 20 / 30 gives hi =
    // 2/3.
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
        } else if (const double t = q[k] / p[k]; p[k] < 0.0) {
            lo = std::max(lo, t);
        } else {
            hi = std::min(hi, t);
        }
    }
    // Equal values are a touch at one point and count as a hit. On a miss t0 and t1 stay
    // unwritten.
    if (lo > hi) return false;
    *t0 = lo;
    *t1 = hi;
    return true;
}
