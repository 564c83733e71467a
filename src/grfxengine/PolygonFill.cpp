// Polygon fills on integer pixels: the convex fill (two chains from the top vertex to the bottom one,
// a table of left and right x per scan line) and the even-odd scan-line fill over packed edge points.
// Only scan lines inside the clip are worked out, so a polygon reaching far beyond the surface costs
// what its visible rows cost.
#include <algorithm>
#include <cstdlib>

#include "dqorutil/CHeap.h"
#include "grfxengine/BitmapBase.h"
#include "grfxengine/LineGeometry.h"

using line_geometry::Saturate;

namespace {

// Scan lines the convex fill keeps on the stack before it takes its table from the heap.
constexpr int32_t kConvexRowsInPlace = 99;

struct RowSpan {
    int32_t left;
    int32_t right;
};

int64_t FloorDiv(__int128 a, __int128 b) {
    if (b < 0) {
        a = -a;
        b = -b;
    }
    __int128 q = a / b;
    if ((a % b) != 0 && a < 0) --q;
    return q > INT64_MAX ? INT64_MAX : q < INT64_MIN ? INT64_MIN : int64_t(q);
}

// x of the edge a-b at row y (a.y != b.y): floor, or rounded to the nearest pixel.
int64_t EdgeX(const Point& a, const Point& b, int64_t y, bool rounded) {
    // Points on any surface keep the product in 64 bits, where the division is several times faster;
    // the 128-bit form below is for coordinates near the 32-bit limits.
    const int64_t dy64 = int64_t(b.y) - a.y, dx64 = int64_t(b.x) - a.x;
    int64_t t64;
    if (!rounded && !__builtin_mul_overflow(y - a.y, dx64, &t64) && t64 != INT64_MIN) {
        const int64_t n = dy64 < 0 ? -t64 : t64, d = dy64 < 0 ? -dy64 : dy64;
        const int64_t q = n / d;
        return a.x + ((n % d) != 0 && n < 0 ? q - 1 : q);
    }
    const __int128 dy = dy64, dx = dx64;
    const __int128 t = __int128(y - a.y) * dx;
    if (!rounded) return a.x + FloorDiv(t, dy);
    return a.x + FloorDiv(2 * t + (dy > 0 ? dy : -dy), 2 * dy);
}

// Edge points: y in the high 16 bits, x in the low 16, both signed; x beyond 16 bits is held at its
// limit, which keeps the order and lies outside any surface.
uint32_t Pack(int64_t y, int64_t x) {
    const int16_t sx = int16_t(std::clamp<int64_t>(x, INT16_MIN, INT16_MAX));
    const int16_t sy = int16_t(std::clamp<int64_t>(y, INT16_MIN, INT16_MAX));
    return uint32_t(uint16_t(sy)) << 16 | uint16_t(sx);
}

int16_t PackedY(uint32_t p) {
    return int16_t(p >> 16);
}
int16_t PackedX(uint32_t p) {
    return int16_t(p & 0xFFFF);
}

bool PackedLess(uint32_t a, uint32_t b) {
    if (PackedY(a) != PackedY(b)) return PackedY(a) < PackedY(b);
    return PackedX(a) < PackedX(b);
}

} // namespace

int BitmapBase::FillPolygon(const Point* points, int32_t count, int32_t general) {
    if (points == nullptr || count <= 2) return 1;
    if (!general || count == 3) return FillConvexPolygon(points, count);
    FillScanLinePolygon(points, count);
    return 1;
}

int BitmapBase::FillConvexPolygon(const Point* p, int32_t n) {
    auto next = [n](int32_t i) { return i + 1 == n ? 0 : i + 1; };
    auto prev = [n](int32_t i) { return i == 0 ? n - 1 : i - 1; };
    int32_t top = 0, bottom = 0;
    for (int32_t i = 1; i < n; ++i) {
        if (p[i].y < p[top].y) top = i;
        if (p[i].y > p[bottom].y) bottom = i;
    }
    const int32_t yTop = p[top].y, yBottom = p[bottom].y;
    const int64_t rowLow = std::max<int64_t>(yTop, m_clip.top),
                  rowHigh = std::min<int64_t>(yBottom, m_clip.bottom);
    if (rowLow >= rowHigh || m_cursor.origin == nullptr) return 1;

    // The ends of a flat top; the chain that starts further left is the left one.
    int32_t topForward = top, topBackward = top;
    for (int32_t guard = 0; guard < n && p[next(topForward)].y == yTop && next(topForward) != top; ++guard)
        topForward = next(topForward);
    for (int32_t guard = 0; guard < n && p[prev(topBackward)].y == yTop && prev(topBackward) != top; ++guard)
        topBackward = prev(topBackward);
    bool forwardIsLeft;
    if (topForward != topBackward) {
        forwardIsLeft = p[topForward].x < p[topBackward].x;
    } else {
        const Point& f = p[next(top)];
        const Point& b = p[prev(top)];
        if (f.x != b.x) {
            forwardIsLeft = f.x < b.x;
        } else {
            const int64_t cross = (int64_t(f.x) - p[top].x) * (int64_t(b.y) - p[top].y) -
                                  (int64_t(f.y) - p[top].y) * (int64_t(b.x) - p[top].x);
            forwardIsLeft = cross < 0;
        }
    }

    const int64_t rows = rowHigh - rowLow;
    RowSpan inPlace[kConvexRowsInPlace];
    RowSpan* table = inPlace;
    if (rows > kConvexRowsInPlace) {
        table = static_cast<RowSpan*>(AllocBlock(size_t(rows) * sizeof(RowSpan), "FillPolygon", true, false));
        if (table == nullptr) return 0;
    }
    for (int64_t i = 0; i < rows; ++i)
        table[i] = RowSpan{INT32_MAX, INT32_MIN};

    // Each chain runs from its end of the top to the first bottom vertex it meets; the right chain
    // stores x - 1, so spans end before the right edge.
    auto walk = [&](int32_t start, bool forward, bool left) {
        int32_t i = start;
        for (int32_t guard = 0; guard < n && p[i].y != yBottom; ++guard) {
            const int32_t j = forward ? next(i) : prev(i);
            const Point& a = p[i];
            const Point& b = p[j];
            if (b.y > a.y) {
                const int64_t from = std::max<int64_t>(a.y, rowLow), to = std::min<int64_t>(b.y, rowHigh);
                for (int64_t y = from; y < to; ++y) {
                    const int32_t x = Saturate(EdgeX(a, b, y, false));
                    if (left) {
                        table[y - rowLow].left = x;
                    } else {
                        table[y - rowLow].right = Saturate(int64_t(x) - 1);
                    }
                }
            }
            i = j;
        }
    };
    walk(topForward, true, forwardIsLeft);
    walk(topBackward, false, !forwardIsLeft);
    for (int64_t i = 0; i < rows; ++i)
        if (table[i].right >= table[i].left) HSpan(int32_t(rowLow + i), table[i].left, table[i].right);
    if (table != inPlace) ProgramFree(table);
    return 1;
}

void BitmapBase::FillScanLinePolygon(const Point* p, int32_t n) {
    if (n > 3 && p[n - 1].x == p[0].x && p[n - 1].y == p[0].y) --n;
    if (n < 3 || m_cursor.origin == nullptr) return;
    __int128 orientation = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Point& a = p[i];
        const Point& b = p[i + 1 == n ? 0 : i + 1];
        orientation += __int128(a.y) * (int64_t(b.x) - a.x);
    }
    const bool inOrder = orientation < 0;
    auto at = [&](int32_t k) -> const Point& { return inOrder ? p[k] : p[n - 1 - k]; };
    m_edgePoints.SetCount(0);
    m_flatEdgePoints.SetCount(0);

    // The vertical direction of the last non-horizontal edge before the first, closing edge included.
    int direction = 0;
    for (int32_t k = n - 1; k >= 0 && direction == 0; --k) {
        const Point& a = at(k);
        const Point& b = at(k + 1 == n ? 0 : k + 1);
        direction = b.y > a.y ? 1 : b.y < a.y ? -1 : 0;
    }
    const int64_t clipTop = m_clip.top, clipBottom = m_clip.bottom;
    for (int32_t k = 0; k < n; ++k) {
        const Point& a = at(k);
        const Point& b = at(k + 1 == n ? 0 : k + 1);
        if (a.y == b.y) {
            if (a.y >= clipTop && a.y < clipBottom) {
                m_flatEdgePoints.Append(Pack(a.y, std::min(a.x, b.x)));
                m_flatEdgePoints.Append(Pack(a.y, std::max(a.x, b.x)));
            }
            continue;
        }
        const int d = b.y > a.y ? 1 : -1;
        // Every row the edge enters but its last; its first only when it goes on in the direction of
        // the edge before, so a vertex between two edges counts once and a peak or valley not at all.
        int64_t from = a.y, to = b.y; // rows from, from + d, ... before to
        if (d != direction) from += d;
        direction = d;
        int64_t low = d > 0 ? from : to + 1, high = d > 0 ? to - 1 : from;
        low = std::max(low, clipTop);
        high = std::min(high, clipBottom - 1);
        for (int64_t y = low; y <= high; ++y)
            m_edgePoints.Append(Pack(y, EdgeX(a, b, y, true)));
    }

    uint32_t* flat = m_flatEdgePoints.Data();
    const uint32_t flatCount = m_flatEdgePoints.Count();
    if (flat) std::sort(flat, flat + flatCount, PackedLess);
    for (uint32_t i = 0; i + 1 < flatCount; i += 2) {
        if (i >= 2 && flat[i] == flat[i - 2] && flat[i + 1] == flat[i - 1]) continue;
        HSpan(PackedY(flat[i]), PackedX(flat[i]), PackedX(flat[i + 1]));
    }

    uint32_t* edges = m_edgePoints.Data();
    const uint32_t count = m_edgePoints.Count();
    if (edges == nullptr) return;
    std::sort(edges, edges + count, PackedLess);
    for (uint32_t runStart = 0; runStart < count;) {
        uint32_t runEnd = runStart + 1;
        while (runEnd < count && PackedY(edges[runEnd]) == PackedY(edges[runStart]))
            ++runEnd;
        const uint32_t length = runEnd - runStart;
        if (length >= 2) {
            for (uint32_t i = runStart + (length & 1); i + 1 < runEnd; i += 2) {
                const int32_t xa = PackedX(edges[i]), xb = PackedX(edges[i + 1]);
                if (xb > xa + 1) HSpan(PackedY(edges[i]), xa, xb);
            }
        }
        runStart = runEnd;
    }
}
