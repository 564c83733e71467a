// The road renderer: LinkCacheGrid's per-frame layout (visibility, screen points, class order) and
// the drawing of one class in one layer, as screen polylines or, pitched, as ground ribbons.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"

namespace {

// StyleKey masks these bits out, so links that differ in nothing else share one style key.
constexpr uint8_t kDirectionBits = 0x30;
// Tied to the shift by 6 in DrawRibbon, which divides this length out again; change the two
// together.
constexpr int32_t kNormalLength = 64;
// StyleKey yields 0 to 0xCF, so -1 matches no link and the first visible one selects its style.
constexpr int32_t kNoStyleKey = -1;

// Per segment of a run, the vector perpendicular to it (to the left of the direction of
// digitisation) of length 64 in ground-like units; a zero-length segment loses its second point,
// the rest of the run moving up by one. The last entry is (-1, -1).
void PerpendicularOffsets(GeoPoint* points, uint32_t count, int32_t lonScale, GeoPoint* normals) {
    if (count == 0) return;
    // The scale is in 1024ths, 1024 leaving y as it is; zero or less becomes 1 so that the
    // divisions by it hold.
    const int32_t scale = lonScale > 0 ? lonScale : 1;
    uint32_t end = count; // points past `end` are leftovers of removed duplicates
    uint32_t i = 0;
    while (i + 1 < end) {
        const int64_t dx = int64_t(points[i + 1].x) - points[i].x;
        const int64_t dy = (int64_t(points[i + 1].y) - points[i].y) * 1024 / scale;
        if (dx == 0 && dy == 0) {
            // The run closes up in place while the caller's count stays, so the last point is left
            // repeated: A, A, B becomes A, B, B. i does not advance, because the point moved up
            // may equal this one too. A second pass over the closed-up run gives the same result.
            for (uint32_t k = i + 1; k + 1 < count; ++k) points[k] = points[k + 1];
            --end;
            continue;
        }
        const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
        const int64_t hi = std::max(ax, ay), lo = std::min(ax, ay);
        // A length without a square root: for dx = 300 and dy = 400 it is 400 + 90000 / 800 = 512
        // instead of 500, and at worst, on a diagonal, about 6% too long. hi is at least 1 here,
        // since segments with both differences zero were dropped above.
        const int64_t length = hi + lo * lo / (2 * hi);
        const int64_t nx = -dy * kNormalLength / length, ny = dx * kNormalLength / length;
        // y was stretched by 1024 / scale for the length and goes back to stored units here. The
        // segment (300, 400) at scale 1024 gives (-50, 37).
        normals[i] = GeoPoint{int32_t(nx), int32_t(ny * scale / 1024)};
        ++i;
    }
    for (uint32_t k = i; k < count; ++k) normals[k] = GeoPoint{-1, -1};
}

int32_t StyleKey(uint8_t flags) {
    return flags & ~kDirectionBits;
}

} // namespace

// Opens the file-local routine to other callers. It edits points in place, and both arrays need
// room for count entries.
void Map_PerpendicularOffsets(GeoPoint* points, uint32_t count, int32_t lonScale, GeoPoint* normals) {
    PerpendicularOffsets(points, count, lonScale, normals);
}

// Must follow a change to the links. The boxes are otherwise checked by count alone and the class
// order by its counts per class, so a replacement with equal numbers would go unnoticed.
void LinkCacheGrid::LinksChanged() {
    linkBoxes.SetCount(0);
    m_classOrderBuilt = false;
}

bool LinkCacheGrid::EnsureLinkBoxes() {
    if (linkBoxes.Count() == links.Count()) return true;
    // On failure the array is emptied, so its count cannot pass for a complete set; PrepareForView
    // then falls back to the segment tests and the next frame tries again.
    if (!linkBoxes.SetCount(links.Count())) {
        linkBoxes.SetCount(0);
        return false;
    }
    // A link without points, or whose points lie outside the array, gets a box no view rejects, so
    // that it meets the segment test as before.
    constexpr Rect kEverywhere = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    for (uint32_t l = 0; l < links.Count(); ++l) {
        const CachedLink& link = links[l];
        // The sum is taken in 64 bits so that a large start plus the count cannot wrap round and
        // pass the test.
        if (link.shapeCount == 0 || link.firstShape < 0 ||
            uint64_t(link.firstShape) + link.shapeCount > points.Count()) {
            linkBoxes[l] = kEverywhere;
            continue;
        }
        linkBoxes[l] = Map_PointsBox(points.Data() + link.firstShape, link.shapeCount);
    }
    return true;
}

// Runs before BuildClassOrder, which turns the bucket counts made here into ranges, and before the
// drawing, which reads the visible flags and screen runs.
void LinkCacheGrid::PrepareForView() {
    screenPoints.SetCount(0);
    for (ClassBucket& b : classBuckets) b.count = 0;
    visibleClasses = 0;
    if (drawer == nullptr || view == nullptr) return;
    const bool exact = drawer->ExactVisibility();
    // At street level, pitched most of all, the view meets a few dozen of a grid's links; the others
    // are told by their boxes. The box only ever rejects what every segment test would.
    const bool boxes = EnsureLinkBoxes();
    for (uint32_t l = 0; l < links.Count(); ++l) {
        CachedLink& link = links[l];
        const GeoPoint* p = points.Data() + link.firstShape;
        bool visible = false;
        if (boxes && !drawer->IsBoxVisible(linkBoxes[l])) {
            visible = false;
        } else if (link.shapeCount >= 2) {
            if (exact) {
                // Stops at the first segment in view; one is enough to show the whole link.
                for (uint32_t i = 0; i + 1 < link.shapeCount && !visible; ++i)
                    visible = drawer->IsSegmentVisible(p[i], p[i + 1]);
            } else {
                // Without exact visibility a link is tested as the chord between its ends, the
                // same chord that AppendScreenPoints projects for it in 2D.
                visible = drawer->IsSegmentVisible(p[0], p[link.shapeCount - 1]);
            }
        } else if (link.shapeCount == 1) {
            visible = drawer->IsSegmentVisible(p[0], p[0]);
        }
        link.visible = visible ? 1 : 0;
        // Hidden links are counted too, so the counts follow the classes and not the view, and
        // BuildClassOrder can keep its order while the map moves. A class out of range enters no
        // bucket and so is not drawn.
        if (link.roadClass < kClassCount) {
            ++classBuckets[link.roadClass].count;
            if (visible) visibleClasses |= 1u << link.roadClass;
        }
        link.screenCount = 0;
        if (visible) {
            // Kept as an index, because later links may make screenPoints reallocate.
            link.firstScreen = int32_t(screenPoints.Count());
            link.screenCount = AppendScreenPoints(link);
        }
    }
}

uint16_t LinkCacheGrid::AppendScreenPoints(CachedLink& link) {
    const uint32_t n = link.shapeCount;
    const uint32_t had = screenPoints.Count();
    if (screenPoints.Capacity() < had + n) {
        uint32_t capacity = screenPoints.Capacity();
        while (capacity < had + n) capacity += kScreenGrowBy;
        screenPoints.SetCapacity(capacity); // a failed reallocation keeps the old buffer
    }
    const GeoPoint* shape = points.Data() + link.firstShape;
    if (drawer->Ribbons3D()) {
        // Comes before the projection because it may close up the link's points in place; the
        // screen points then match the normals entry for entry.
        ComputeNormals(link);
        if (!screenPoints.SetCount(had + n)) return 0;
        view->WorldToScreenClipped(shape, n, screenPoints.Data() + had, false);
        return uint16_t(n);
    }
    if (drawer->ExactVisibility()) {
        if (n == 0 || !exactScratch.SetCount(n)) return 0;
        view->WorldToScreenClipped(shape, n, exactScratch.Data(), false);
        const GeoPoint* s = exactScratch.Data();
        screenPoints.Append(s[0]);
        GeoPoint last = s[0];
        // Points falling on the same pixel as the last one kept are dropped, so the returned count
        // can be smaller than n.
        for (uint32_t i = 1; i < n; ++i)
            if (s[i].x != last.x || s[i].y != last.y) {
                screenPoints.Append(s[i]);
                last = s[i];
            }
        // A link that falls on one pixel still gets a segment, so that it is drawn as a dot.
        if (screenPoints.Count() == had + 1) screenPoints.Append(s[n - 1]);
        return uint16_t(screenPoints.Count() - had);
    }
    if (n == 0 || !screenPoints.SetCount(had + 2)) return 0;
    const GeoPoint chord[2] = {shape[0], shape[n - 1]};
    view->WorldToScreenClipped(chord, 2, screenPoints.Data() + had, false);
    return 2;
}

// normals runs parallel to points, so firstShape indexes both. DrawRibbon skips the link when
// normals is the shorter of the two.
void LinkCacheGrid::ComputeNormals(CachedLink& link) {
    if (normals.Count() == 0 && !normals.SetCount(points.Count())) return;
    if (normals.Count() < points.Count() && !normals.SetCount(points.Count())) return;
    if (uint64_t(link.firstShape) + link.shapeCount > points.Count()) return;
    PerpendicularOffsets(points.Data() + link.firstShape, link.shapeCount, lonScale, normals.Data() + link.firstShape);
}

void LinkCacheGrid::BuildClassOrder() {
    if (links.Count() == 0) return;
    int32_t start = 0;
    // A counting sort: the starts follow the draw order, then each link goes into the next free
    // slot of its class. If class 2 is drawn before class 0, links of classes 2, 0, 2 give starts
    // 0 and 2 and the order 0, 2, 1; within a class, links keep their index order.
    for (int32_t c : kRoadClassDrawOrder) {
        classBuckets[c].start = start;
        start += classBuckets[c].count;
    }
    // The order depends on the links' classes only: the last frame's stands while the counts do.
    bool same = m_classOrderBuilt && classOrder.Count() == links.Count();
    for (uint32_t c = 0; same && c < kClassCount; ++c) same = m_classOrderCounts[c] == classBuckets[c].count;
    if (same) return;
    // Cleared before the resize, so that a failure leaves the order marked as not built and a
    // later frame tries again.
    m_classOrderBuilt = false;
    if (!classOrder.SetCount(links.Count())) {
        // Without the order nothing of this grid is drawn this frame.
        for (ClassBucket& b : classBuckets) b.count = 0;
        return;
    }
    int32_t next[kClassCount];
    for (uint32_t c = 0; c < kClassCount; ++c) next[c] = classBuckets[c].start;
    for (uint32_t l = 0; l < links.Count(); ++l) {
        const uint8_t c = links[l].roadClass;
        // Links with a class out of range leave slots at the end unset; no bucket's range reaches
        // them.
        if (c < kClassCount) classOrder[uint32_t(next[c]++)] = int32_t(l);
    }
    for (uint32_t c = 0; c < kClassCount; ++c) m_classOrderCounts[c] = classBuckets[c].count;
    m_classOrderBuilt = true;
}

// Each visible link of a class in class order, the style selected by `select` whenever the style
// key changes between consecutive links.
template <class Select, class Draw>
void ForVisibleLinks(const LinkCacheGrid& grid, int32_t roadClass, Select&& select, Draw&& draw) {
    const LinkCacheGrid::ClassBucket& b = grid.classBuckets[roadClass];
    int32_t key = kNoStyleKey;
    for (int32_t k = 0; k < b.count; ++k) {
        const CachedLink& link = grid.links[uint32_t(grid.classOrder[uint32_t(b.start + k)])];
        if (!link.visible) continue;
        // Hidden links were skipped above and do not touch the key, so they cause no extra style
        // change.
        if (StyleKey(link.flags) != key) {
            select(link);
            key = StyleKey(link.flags);
        }
        draw(link);
    }
}

void LinkCacheGrid::DrawLines2D(MapContext* context, int32_t roadClass, int32_t layer) {
    const int32_t style = drawer->PassStyle(roadClass, layer);
    RoadPainter& painter = drawer->Painter();
    ForVisibleLinks(
        *this, roadClass, [&](const CachedLink& link) { painter.SelectForLink(context, style, link.flags); },
        [&](const CachedLink& link) {
            // A visible link can still have no screen points, when AppendScreenPoints could not
            // get the room.
            if (link.screenCount > 0) painter.Polyline(context, screenPoints.Data() + link.firstScreen, link.screenCount);
        });
}

void LinkCacheGrid::DrawCentreLines3D(MapContext* context, int32_t roadClass, int32_t layer,
                                      CDynArray<GeoPoint>& scratch) {
    const int32_t style = drawer->PassStyle(roadClass, layer);
    RoadPainter& painter = drawer->Painter();
    ForVisibleLinks(
        *this, roadClass, [&](const CachedLink& link) { painter.SelectForLink(context, style, link.flags); },
        [&](const CachedLink& link) {
            if (link.shapeCount == 0 || !scratch.SetCount(link.shapeCount)) return;
            // Projected afresh from the ground points at subpixel precision; the whole-pixel run
            // in screenPoints is not used here. scratch is the caller's and is overwritten by each
            // link.
            view->WorldToScreenSubpixel(points.Data() + link.firstShape, scratch.Data(), link.shapeCount);
            painter.Line26(context, scratch.Data(), link.shapeCount);
        });
}

void LinkCacheGrid::DrawRibbons3D(MapContext* context, int32_t roadClass, int32_t layer) {
    const int32_t style = drawer->PassStyle(roadClass, layer);
    RoadPainter& painter = drawer->Painter();
    DrawStyle drawStyle{};
    if (context) context->GetStyle(style < 0 ? 0 : style, &drawStyle);
    // Half the ribbon's width in ground units: a line width of 4 and a ribbon width of 160 give
    // 640 >> 7 = 5. A negative style takes its line width from style 0.
    const int32_t half = (int32_t(drawStyle.lineWidth) * drawer->RibbonWidth()) >> 7;
    const int32_t horizon = view->ScreenRect().bottom / 8;
    const int32_t edge = layer + 2;
    // In the measure of width2 below, which divides squares by 64: for layer 1 edge is 3 and wide
    // 576, reached at a distance of 192 subpixel units, 64 times edge.
    const int64_t wide = int64_t(edge) * edge * 64;
    const Rect& area = drawer->DrawingAreaSorted();
    ForVisibleLinks(*this, roadClass, [&](const CachedLink&) { painter.SelectWithWidth(context, style, edge); },
                    [&](const CachedLink& link) { DrawRibbon(context, link, half, edge, wide, horizon, area); });
}

void LinkCacheGrid::DrawRibbon(MapContext* context, const CachedLink& link, int32_t half, int32_t edge, int64_t wide,
                               int32_t horizon, const Rect& area) {
    RoadPainter& painter = drawer->Painter();
    // Also keeps the subtraction for last from wrapping below zero.
    if (link.shapeCount < 2) return;
    const GeoPoint* shape = points.Data() + link.firstShape;
    const GeoPoint* normal = normals.Count() >= points.Count() ? normals.Data() + link.firstShape : nullptr;
    if (normal == nullptr) return;
    const uint32_t last = uint32_t(link.shapeCount) - 2;
    for (uint32_t i = 0; i <= last; ++i) {
        const GeoPoint p0 = shape[i], p1 = shape[i + 1], n = normal[i];
        // The shift takes out the normal's length of 64: half = 5 with the normal (-50, 37) gives
        // (-4, 2), negative values rounding down.
        const int32_t ox = int32_t((int64_t(half) * n.x) >> 6), oy = int32_t((int64_t(half) * n.y) >> 6);
        // Corners run round the outline: left start, left end, right end, right start. Corners 0
        // and 3 thus span the ribbon at p0, and 1 and 2 at p1; the width tests and edge lines
        // below rely on it.
        const GeoPoint quad[4] = {{p0.x + ox, p0.y + oy}, {p1.x + ox, p1.y + oy}, {p1.x - ox, p1.y - oy},
                                  {p0.x - ox, p0.y - oy}};
        GeoPoint pixels[4];
        view->WorldToScreenClipped(quad, 4, pixels, false);
        int32_t minX = pixels[0].x, maxX = pixels[0].x, minY = pixels[0].y, maxY = pixels[0].y;
        for (const GeoPoint& q : pixels) {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
        // A quad wholly outside the drawing area is dropped before the subpixel projection, and
        // its joints go with it.
        if (maxX < area.left || minX > area.right || maxY < area.top || minY > area.bottom) continue;
        GeoPoint sub[4];
        view->WorldToScreenSubpixel(quad, sub, 4);
        auto width2 = [](GeoPoint a, GeoPoint c) {
            const int64_t dx = int64_t(c.x) - a.x, dy = int64_t(c.y) - a.y;
            return ((dx * dx) >> 6) + ((dy * dy) >> 6);
        };
        const int64_t w0 = width2(sub[0], sub[3]), w1 = width2(sub[1], sub[2]);
        // An end counts as open from 32 subpixel units across: 32 * 32 >> 6 is 16, while 31 gives
        // 15. If both ends are narrower, one centre line stands for the ribbon.
        if (w0 > 15 || w1 > 15) {
            // Filled when either end is at least as wide as an edge line; below that the two edge
            // lines alone make the ribbon.
            if (w0 >= wide || w1 >= wide) painter.FillPolygon(context, pixels, 4);
            const GeoPoint left[2] = {sub[0], sub[1]}, right[2] = {sub[2], sub[3]};
            painter.Line26(context, left, 2);
            painter.Line26(context, right, 2);
        } else {
            const GeoPoint centre[2] = {{sub[0].x + (sub[3].x - sub[0].x) / 2, sub[0].y + (sub[3].y - sub[0].y) / 2},
                                        {sub[1].x + (sub[2].x - sub[1].x) / 2, sub[1].y + (sub[2].y - sub[1].y) / 2}};
            painter.Line26(context, centre, 2);
        }
        // Each segment draws the joint at its start and the last one also at its end, so inner
        // points are not jointed from both sides. Joints in the top eighth of the screen, where a
        // pitched view is farthest away, are left out.
        if (pixels[0].y > horizon) painter.Joint(context, p0, half, edge);
        if (i == last && pixels[1].y > horizon) painter.Joint(context, p1, half, edge);
    }
}
