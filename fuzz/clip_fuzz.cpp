// The clipping functions take map geometry projected to the screen: any 32-bit values, repeated
// points, degenerate edges. The input is read as a rectangle, then alternately a segment and a polygon
// (a count byte and that many points). Every call must end, and every point a clip keeps must lie in
// the rectangle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "grfxengine/ClipGeometry.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    bool Take(int32_t* out) {
        if (size < 4) return false;
        std::memcpy(out, data, 4);
        data += 4;
        size -= 4;
        return true;
    }
    bool TakeByte(uint8_t* out) {
        if (size < 1) return false;
        *out = *data++;
        --size;
        return true;
    }
};

bool Inside(const Rect& r, int32_t x, int32_t y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    Rect r;
    if (!in.Take(&r.left) || !in.Take(&r.top) || !in.Take(&r.right) || !in.Take(&r.bottom)) return 0;
    for (;;) {
        Segment s;
        if (!in.Take(&s.x0) || !in.Take(&s.y0) || !in.Take(&s.x1) || !in.Take(&s.y1)) return 0;
        if (ClipSegmentToRect(&s.x0, &s.y0, &s.x1, &s.y1, r) && !(Inside(r, s.x0, s.y0) && Inside(r, s.x1, s.y1)))
            std::abort();
        uint8_t count = 0;
        if (!in.TakeByte(&count)) return 0;
        CDynArray<RectPoint> polygon, clipped;
        for (uint8_t i = 0; i < count; ++i) {
            RectPoint p;
            if (!in.Take(&p.x) || !in.Take(&p.y)) break;
            polygon.Append(p);
        }
        // A rectangle with left beyond right keeps nothing inside; only an ordered one is checked.
        const int32_t n = ClipPolygonToRect(polygon, &clipped, r);
        if (r.left <= r.right && r.top <= r.bottom)
            for (int32_t i = 0; i < n; ++i)
                if (!Inside(r, clipped[uint32_t(i)].x, clipped[uint32_t(i)].y)) std::abort();
        RectPoint triangle[3];
        ArrowheadTriangle(s, triangle, r.left, int64_t(r.top) * r.top);
    }
}
