/*
 * Draws map shapes given in world coordinates: points are projected through the view to screen
 * positions and handed on to the graphics context's line, fill, image and label calls.
 * CreateMapContext decides whether a 2D or a 3D context does this work. UpdateWorldBounds has to
 * run for the current view before the calls that draw shapes in parts, because they cull and clip
 * against the bounds it stores. Road styles change the current pen and leave the rest of the style
 * mostly as it was. The mask layer calls come as a pair that redirects drawing to the scratch
 * surface and back.
 */
#include "map/MapContext.h"

#include <algorithm>
#include <cstdio>

#include "dqorutil/CHeap.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/MapContext3D.h"
#include "map/MapView.h"

// Pitch has to exceed the threshold, so a view exactly at kPitch3D still draws in 2D, as does a
// null or flat one.
bool MapContext_Draws3D(const MapView* view) {
    return view != nullptr && view->Pitch() > MapView::kPitch3D && !view->IsFlat();
}

// Classes 1 and 2 share the letter I, and class 5 gives F. Outside 1 to 8 the result is 0, which
// MapContext_LayerWidth takes as "no width".
char MapContext_RoadClassLetter(int32_t roadClass) {
    static constexpr char kLetters[] = {'I', 'I', 'D', 'P', 'F', 'S', 'R', 'L'};
    return roadClass >= 1 && roadClass <= 8 ? kLetters[roadClass - 1] : 0;
}

// Looks for the highest layer that has a style and returns its pen width. Class 3 at level 9 tries
// D9_Layer4, then D9_Layer3, down to D9_Layer1. The first name found decides: if its index has no
// table entry the width is 0, and lower layers are not tried.
int32_t MapContext_LayerWidth(const StyleIndex* names, const StyleTable* table, int32_t roadClass, int32_t level) {
    const char letter = MapContext_RoadClassLetter(roadClass);
    if (letter == 0 || names == nullptr || table == nullptr) return 0;
    for (int32_t layer = 4; layer >= 1; --layer) {
        char name[32];
        std::snprintf(name, sizeof name, "%c%d_Layer%d", letter, int(level), int(layer));
        const int32_t index = names->FindNarrow(name);
        if (index < 0) continue;
        const StyleEntry* entry = table->GetEntry(index);
        if (entry == nullptr) return 0;
        DrawStyle style;
        entry->ToDrawStyle(&style);
        return style.lineWidth;
    }
    return 0;
}

// Encloses the screen rectangle's four projected corners in an upright world box. All four are
// needed, since in a turned or tilted view any of them can be the outermost. The box is written
// even when the result is 0, which means that it has no width or no height.
int MapContext_WorldBounds(const MapView* view, const Rect& screen, Rect* world) {
    GeoPoint corners[4] = {{screen.left, screen.top},
                           {screen.right, screen.top},
                           {screen.right, screen.bottom},
                           {screen.left, screen.bottom}};
    if (view == nullptr) {
        for (GeoPoint& p : corners) p = {0, 0};
    } else {
        view->ScreenToWorld(corners, corners, 4);
    }
    Rect r = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const GeoPoint& p : corners) {
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.top = std::min(r.top, p.y);
        r.bottom = std::max(r.bottom, p.y);
    }
    *world = r;
    return r.left != r.right && r.top != r.bottom ? 1 : 0;
}

namespace {

Point ToPoint(GeoPoint p) {
    return Point{p.x, p.y};
}

// A list of points on the stack up to the limit, else on the heap.
class PointBuffer {
public:
    // Both heap lists are allocated together, and only above kStackPoints; exactly kStackPoints
    // points still fit the stack arrays.
    explicit PointBuffer(uint32_t count) : m_count(count) {
        if (count > MapContext::kStackPoints) {
            m_heap = static_cast<GeoPoint*>(AllocBlock(sizeof(GeoPoint) * count, "MapContext points", true, false));
            m_screen = static_cast<Point*>(AllocBlock(sizeof(Point) * count, "MapContext points", true, false));
        }
    }
    ~PointBuffer() {
        ProgramFree(m_heap);
        ProgramFree(m_screen);
    }
    PointBuffer(const PointBuffer&) = delete;
    PointBuffer& operator=(const PointBuffer&) = delete;
    // Has to be checked before World or Screen is used, because a failed heap allocation leaves a
    // null list behind.
    bool Ok() const { return m_count <= MapContext::kStackPoints || (m_heap && m_screen); }
    bool OnHeap() const { return m_count > MapContext::kStackPoints; }
    // Project writes into this list, and Screen then converts whatever it holds, so Screen may be
    // called only after the projection.
    GeoPoint* World() { return OnHeap() ? m_heap : m_stack; }
    // The projected points as the graphics context takes them.
    Point* Screen() {
        Point* out = OnHeap() ? m_screen : m_stackScreen;
        const GeoPoint* in = World();
        for (uint32_t i = 0; i < m_count; ++i) out[i] = ToPoint(in[i]);
        return out;
    }

private:
    uint32_t m_count;
    GeoPoint m_stack[MapContext::kStackPoints];
    Point m_stackScreen[MapContext::kStackPoints];
    GeoPoint* m_heap = nullptr;
    Point* m_screen = nullptr;
};

Rect Ordered(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Turns whole pixels into 1/64 pixel units: 10 becomes 640. The product is formed in 64 bits and
// held at the int32 limits, so a far-off coordinate cannot wrap to the other side of the screen.
int32_t Fixed26(int32_t v) {
    return int32_t(std::clamp<int64_t>(int64_t(v) * 64, INT32_MIN, INT32_MAX));
}

} // namespace

MapContext::MapContext(MapView* view) : m_view(view) {}

MapContext::~MapContext() = default;

MapContext* CreateMapContext(MapView* view) {
    return CreateMapContext(view, nullptr);
}

MapContext* CreateMapContext(MapView* view, CQorSurfaceMgr* manager) {
    CQorSurfaceMgr* surfaces = manager != nullptr ? manager : GetSurfaceMgr();
    // The default manager serves only for this choice; the 3D context receives the caller's
    // argument as it came, null included.
    if (surfaces != nullptr && surfaces->AccelerationActive()) return HeapNew<MapContext3D>(view, manager);
    return HeapNew<MapContext2D>(view);
}

// Gives whole pixels. Without a view the output is still filled, with zeros, so callers never read
// unset points.
void MapContext::Project(const GeoPoint* in, GeoPoint* out, uint32_t count) const {
    if (m_view == nullptr) {
        for (uint32_t i = 0; i < count; ++i) out[i] = {0, 0};
    } else if (Is3D()) {
        m_view->WorldToScreen3D(in, out, count, false);
    } else {
        m_view->WorldToScreen2D(in, out, count);
    }
}

// Like Project, but in 1/64 pixel units, which DrawItemAtWorld passes on without scaling.
void MapContext::ProjectSubpixel(const GeoPoint* in, GeoPoint* out, uint32_t count) const {
    if (m_view == nullptr) {
        for (uint32_t i = 0; i < count; ++i) out[i] = {0, 0};
    } else if (Is3D()) {
        m_view->WorldToScreenSubpixel3D(in, out, count);
    } else {
        m_view->WorldToScreenSubpixel2D(in, out, count);
    }
}

// Takes the given rectangle, or the whole target surface for null, and stores it with its world
// box. Without a target the rectangle is empty. The result is 0 when the box is degenerate.
int MapContext::UpdateWorldBounds(const Rect* screen) {
    if (screen) {
        m_screenRect = *screen;
    } else {
        Surface* target = Target();
        m_screenRect = target ? Rect{0, 0, target->GetWidth(), target->GetHeight()} : Rect{0, 0, 0, 0};
    }
    return MapContext_WorldBounds(m_view, m_screenRect, &m_worldBounds);
}

int32_t MapContext::GetLayerWidth(int32_t roadClass, int32_t level) const {
    return MapContext_LayerWidth(GetStyleNames(), GetStyleTable(), roadClass, level);
}

void MapContext::GetViewScreenRect(Rect* out) const {
    if (out) *out = m_view ? m_view->ScreenRect() : Rect{0, 0, 0, 0};
}

// Puts the entry's line width, kind and colour over the current style and keeps its other
// settings, such as the fill. An unknown index returns 0 before anything has been changed.
int MapContext::SelectRoadStyle(int32_t index, bool outline) {
    if (index == -1) index = 0;
    DrawStyle entry;
    if (!GetStyle(index, &entry)) return 0;
    // The copy has to be taken before SelectStyle, which replaces the current style.
    DrawStyle style = Style();
    // Recording the index selects the entry whole; the pen is then set over the style there was.
    SelectStyle(index, nullptr);
    style.lineWidth = entry.lineWidth;
    style.lineKind = entry.lineKind;
    style.lineColour = entry.lineColour;
    // Dashes need both the outline request and a dash length in the entry; otherwise the entry's
    // own line kind stays.
    if (outline && entry.dashLength != 0) {
        style.lineKind = kLineDashed;
        style.dashBreak = entry.dashBreak;
        style.dashLength = entry.dashLength;
    }
    ReplaceStyle(style);
    return 1;
}

// Variant of SelectRoadStyle with the caller's width. The fill also takes the entry's line colour,
// not its fill colour.
int MapContext::SelectRoadStyleWidth(int32_t index, int32_t width) {
    if (index == -1) index = 0;
    DrawStyle entry;
    if (!GetStyle(index, &entry)) return 0;
    DrawStyle style = Style();
    SelectStyle(index, nullptr);
    // The pen width is kept in 8 bits, so 200 becomes 127 instead of wrapping to a negative width.
    style.lineWidth = int8_t(std::clamp(width, -128, 127));
    style.lineColour = entry.lineColour;
    style.fillColour = entry.lineColour;
    style.lineKind = entry.lineKind;
    ReplaceStyle(style);
    return 1;
}

int MapContext::DrawTextAtWorld(GeoPoint at, const char* text) {
    GeoPoint p;
    Project(&at, &p, 1);
    DrawTextAt(ToPoint(p), text);
    return 1;
}

int MapContext::DrawLineAtWorld(GeoPoint from, GeoPoint to) {
    const GeoPoint world[2] = {from, to};
    GeoPoint screen[2];
    Project(world, screen, 2);
    const Point line[2] = {ToPoint(screen[0]), ToPoint(screen[1])};
    DrawPolyline(line, 2, false);
    return 1;
}

int MapContext::DrawLineOnScreen(const Point& from, const Point& to) {
    const Point line[2] = {from, to};
    DrawPolyline(line, 2, false);
    return 1;
}

// The two points may be any opposite corners; they are ordered first and then scaled to 1/64
// pixels.
int MapContext::DrawRectOnScreen(const Point& a, const Point& b) {
    const Rect r = Ordered(a.x, a.y, b.x, b.y);
    DrawScreenRect({Fixed26(r.left), Fixed26(r.top), Fixed26(r.right), Fixed26(r.bottom)});
    return 1;
}

int MapContext::DrawItemRectOnScreen(const Rect& rect) {
    DrawScreenItem({Fixed26(rect.left), Fixed26(rect.top), Fixed26(rect.right), Fixed26(rect.bottom)});
    return 1;
}

// Cuts the rectangle to the view's extent around its centre before projecting. With centre x 1000
// and extent width 400, a rectangle from 0 to 1100 becomes 800 to 1100.
int MapContext::DrawRectAtWorld(GeoPoint a, GeoPoint b) {
    if (m_view == nullptr) return 1;
    Rect r = Ordered(a.x, a.y, b.x, b.y);
    const GeoPoint c = m_view->Center();
    // 64-bit halves keep the sums with the centre from overflowing near the int32 limits.
    const int64_t halfW = m_view->ExtentWidth() / 2, halfH = m_view->ExtentHeight() / 2;
    r.left = int32_t(std::max<int64_t>(r.left, c.x - halfW));
    r.right = int32_t(std::min<int64_t>(r.right, c.x + halfW));
    r.top = int32_t(std::max<int64_t>(r.top, c.y - halfH));
    r.bottom = int32_t(std::min<int64_t>(r.bottom, c.y + halfH));
    // Nothing of the rectangle lies in view; that counts as success.
    if (r.left > r.right || r.top > r.bottom) return 1;
    const GeoPoint corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    GeoPoint screen[2];
    Project(corners, screen, 2);
    DrawRectOnScreen(ToPoint(screen[0]), ToPoint(screen[1]));
    return 1;
}

int MapContext::DrawMarkerAtWorld(GeoPoint at) {
    GeoPoint p;
    Project(&at, &p, 1);
    DrawSquare(ToPoint(p), kMarkerHalf);
    return 1;
}

int MapContext::DrawItemForWorldRect(GeoPoint a, GeoPoint b) {
    const GeoPoint world[2] = {a, b};
    GeoPoint screen[2];
    Project(world, screen, 2);
    // Ordering follows the projection, which can swap left with right or top with bottom.
    return DrawItemRectOnScreen(Ordered(screen[0].x, screen[0].y, screen[1].x, screen[1].y));
}

// An empty or null list is a success with nothing drawn; 0 means that the point lists could not be
// allocated.
int MapContext::DrawPolylineAtWorld(const GeoPoint* points, uint32_t count) {
    if (points == nullptr || count == 0) return 1;
    PointBuffer buffer(count);
    m_lastOnHeap = buffer.OnHeap();
    if (!buffer.Ok()) return 0;
    Project(points, buffer.World(), count);
    DrawPolyline(buffer.Screen(), int32_t(count), false);
    return 1;
}

int MapContext::FillPolygonAtWorld(const GeoPoint* points, uint32_t count) {
    if (points == nullptr || count == 0) return 1;
    PointBuffer buffer(count);
    m_lastOnHeap = buffer.OnHeap();
    if (!buffer.Ok()) return 0;
    // The graphics context fills pixel polygons: the points are projected in whole pixels.
    Project(points, buffer.World(), count);
    FillPointPolygon(buffer.Screen(), int32_t(count), 1);
    return 1;
}

int MapContext::FillAreaAtWorld(const GeoPoint* points, uint32_t count, bool /*closed*/) {
    if (points == nullptr || count == 0 || m_view == nullptr) return 1;
    CDynArray<GeoPoint> in;
    in.Attach(const_cast<GeoPoint*>(points), count, false);
    GeoPoint stack[kStackPoints];
    CDynArray<GeoPoint> out(kStackPoints);
    uint32_t n = 0;
    // Rings below half the stack capacity start in the stack buffer, which leaves room for points
    // that clipping adds.
    m_lastOnHeap = count >= kStackPoints / 2;
    if (!m_lastOnHeap) {
        // Clipping may add points: a list that outgrows the stack buffer is projected again on the heap.
        out.Attach(stack, kStackPoints, false);
        out.SetCount(0);
        n = m_view->ProjectPolygon(in, out, true);
        // No points can mean either that the ring was clipped away or that it outgrew the buffer.
        // The second projection tells the two apart: if it gives none as well, nothing is visible.
        if (n == 0 && count > 0 && out.Count() == 0) {
            CDynArray<GeoPoint> heap(kStackPoints);
            n = m_view->ProjectPolygon(in, heap, true);
            if (n) {
                m_lastOnHeap = true;
                out.TakeOver(heap);
            }
        }
    } else {
        n = m_view->ProjectPolygon(in, out, true);
    }
    if (n == 0 || out.Count() == 0) return 1;
    CDynArray<Point> screen(kStackPoints);
    if (!screen.SetCount(out.Count())) return 0;
    for (uint32_t i = 0; i < out.Count(); ++i) screen[i] = ToPoint(out[i]);
    FillPointPolygon(screen.Data(), int32_t(screen.Count()), 2);
    return 1;
}

// The parts lie end to end in one list: with lengths 4 and 3, the second part starts at point 4.
// The result is 0 on every path, drawn or not.
int MapContext::FillAreaPartsAtWorld(const GeoPoint* points, const uint32_t* lengths, uint32_t parts) {
    if (points == nullptr || lengths == nullptr) return 0;
    uint32_t first = 0;
    for (uint32_t k = 0; k < parts; ++k) {
        const GeoPoint* part = points + first;
        const uint32_t n = lengths[k];
        first += n;
        CDynArray<GeoPoint> clipped(kStackPoints);
        // When the clip returns false the part goes on whole; when it returns true with an empty
        // list, the part is dropped.
        if (!MapView_ClipRing(part, n, m_worldBounds, clipped)) {
            FillAreaAtWorld(part, n, false);
        } else if (clipped.Count() > 0) {
            FillAreaAtWorld(clipped.Data(), clipped.Count(), false);
        }
    }
    return 0;
}

int MapContext::DrawPolylinePartsAtWorld(const GeoPoint* points, const uint32_t* lengths, uint32_t parts) {
    if (points == nullptr || lengths == nullptr) return 0;
    const Rect& b = m_worldBounds;
    uint32_t first = 0;
    for (uint32_t k = 0; k < parts; ++k) {
        const GeoPoint* part = points + first;
        const uint32_t n = lengths[k];
        // Advances before the length test, so that a skipped part of one point does not shift the
        // parts after it.
        first += n;
        if (n < 2) continue;
        for (uint32_t i = 0; i + 1 < n; ++i) {
            const Rect box = Ordered(part[i].x, part[i].y, part[i + 1].x, part[i + 1].y);
            // Compares the segment's box, not the segment itself. With bounds 0 to 100 both ways,
            // a segment from (-60, 50) to (50, 160) passes although it misses them; that only
            // costs a needless draw. One hit draws the whole part, and the break keeps it from
            // being drawn again.
            if (box.right >= b.left && box.left <= b.right && box.bottom >= b.top && box.top <= b.bottom) {
                DrawPolylineAtWorld(part, n);
                break;
            }
        }
    }
    return 0;
}

// Draws an item of a given world size around a point. The offsets turn with the heading, so that
// the item stays upright on the screen.
int MapContext::DrawItemAtWorld(int32_t x, int32_t y, int32_t halfSize, int32_t margin, bool skipSmall) {
    if (m_view == nullptr) return 0;
    const int64_t c = m_view->HeadingCos1024(), s = m_view->HeadingSin1024(), yf = m_view->YFactor1024();
    // These are the middles of the four sides, not the corners: with cosine 1024, sine 0 and half
    // size 100, the first is 100 to the right and the third 100 to the left. Points 0 and 2
    // therefore give the width, and 1 and 3 the height.
    const int64_t offsets[4][2] = {{c, -s}, {s, c}, {-c, s}, {-s, -c}};
    GeoPoint corners[4];
    for (int i = 0; i < 4; ++i) {
        const int64_t dx = offsets[i][0] * halfSize / 1024;
        const int64_t dy = offsets[i][1] * halfSize / 1024 * yf / 1024;
        corners[i] = {int32_t(std::clamp<int64_t>(x + dx, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(y + dy, INT32_MIN, INT32_MAX))};
    }
    GeoPoint p[4];
    ProjectSubpixel(corners, p, 4);
    if (skipSmall) {
        const int64_t d = int64_t(p[2].x) - p[0].x;
        // The width is in 1/64 pixels. 110 squares to 12100, masked to 12096, and is skipped; 111
        // gives 12321, masked to 12288, and is drawn. The limit is thus about 1.7 pixels.
        if (((d * d) & ~int64_t(63)) < 12288) return 1;
    }
    // Half the margin goes on each side, in 1/64 pixels: a margin of 3 gives 96, or one and a half
    // pixels.
    const int64_t m = int64_t(margin) * 64 / 2;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int64_t l1 = p[2].x - m, l2 = p[0].x + m, t1 = p[1].y - m, t2 = p[3].y + m;
    DrawScreenItem({clamp(std::min(l1, l2)), clamp(std::min(t1, t2)), clamp(std::max(l1, l2)), clamp(std::max(t1, t2))});
    return 1;
}

int MapContext::DrawImageAtWorld(GeoPoint at, ImageRef* image, const Rect& source) {
    if (image == nullptr) return 0;
    GeoPoint p;
    Project(&at, &p, 1);
    Point point = ToPoint(p);
    // The anchor shift uses the size of the whole image, even when only a part of it is drawn.
    ApplyLabelAnchor(&point, TextSize{image->width, image->height});
    DrawImagePart(point, image, source);
    return 1;
}

// Centres the part on the point without the label anchor. The scale is in 64ths: 32 pixels at
// scale 96 become 48, so the half width is 24. Odd sizes round up to the next even one.
int MapContext::DrawImageScaledAtWorld(GeoPoint at, ImageRef* image, const Rect& source) {
    if (image == nullptr) return 0;
    GeoPoint p;
    Project(&at, &p, 1);
    const int32_t halfW = (int32_t(int16_t((source.right - source.left) * m_displayScale / 64)) + 1) / 2;
    const int32_t halfH = (int32_t(int16_t((source.bottom - source.top) * m_displayScale / 64)) + 1) / 2;
    DrawImageScaled({p.x - halfW, p.y - halfH, p.x + halfW, p.y + halfH}, image, source, false);
    return 1;
}

int MapContext::DrawLabelAtWorld(GeoPoint at, int32_t styleIndex, int32_t options, const char* text1,
                                 const char* text2, const char* text3, uint32_t flags) {
    if (m_view == nullptr) return 0;
    GeoPoint p;
    // A point that the view clips away gets no label, and the caller sees 0.
    if (m_view->WorldToScreenClipped(&at, 1, &p, true) == 0) return 0;
    const bool is3D = Is3D();
    int32_t scale = kLabelScaleTop;
    const Rect& screen = m_view->ScreenRect();
    // In 3D the scale grows evenly from kLabelScaleTop at the screen's top edge by
    // kLabelScaleRange at the bottom, so nearer labels are larger. The height test avoids a
    // division by zero.
    if (is3D && screen.bottom != screen.top)
        scale = int32_t(kLabelScaleTop + int64_t(p.y - screen.top) * kLabelScaleRange / (screen.bottom - screen.top));
    DrawLabelBox(ToPoint(p), styleIndex, options, text1, text2, text3, flags, is3D, scale);
    return 1;
}

int MapContext::DrawShieldAtWorld(GeoPoint at, int32_t kind, int32_t styleIndex, const char* text1,
                                  const char* text2, const char* text3, bool large) {
    if (m_view == nullptr) return 0;
    GeoPoint p;
    if (m_view->WorldToScreenClipped(&at, 1, &p, true) == 0) return 0;
    const bool is3D = Is3D();
    int32_t scale = kLabelScaleTop;
    const Rect& screen = m_view->ScreenRect();
    // Same depth scaling as in DrawLabelAtWorld, so shields and labels at one height match.
    if (is3D && screen.bottom != screen.top)
        scale = int32_t(kLabelScaleTop + int64_t(p.y - screen.top) * kLabelScaleRange / (screen.bottom - screen.top));
    DrawRouteShield(ToPoint(p), kind, styleIndex, text1, text2, text3, large, is3D, scale);
    return 1;
}

// Sends the drawing that follows to a black scratch surface, in white with round solid lines. Only
// a true result may be followed by EndMaskLayer: on false nothing was pushed, and its pops would
// remove someone else's target and style.
bool MapContext::BeginMaskLayer(int32_t penWidth) {
    if (Target() == nullptr || !PrepareScratchSurface(false)) return false;
    constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;
    Scratch()->FillRectColor(nullptr, kBlack, 0, nullptr);
    PushTarget(Scratch());
    DrawStyle white{};
    white.lineKind = kLineSolidRound;
    white.lineColour = kWhite;
    white.fillColour = kWhite;
    white.fillKind = kFillSolid;
    white.alpha = 255;
    white.lineWidth = int8_t(std::clamp(penWidth, 1, 127));
    PushStyle(white);
    return true;
}

// Restores the earlier style and target, then fills the target with the colour through the mask.
// Without fill the mask is discarded.
void MapContext::EndMaskLayer(bool fill, uint32_t colour, int32_t alpha, const Rect* area) {
    PopStyle();
    PopTarget();
    // Read after PopTarget; before it, this would be the scratch surface itself.
    Surface* target = Target();
    if (fill && target) {
        constexpr int32_t kOpaque = 255;
        const int32_t a = std::clamp(alpha, 0, kOpaque);
        const Point origin{0, 0};
        // Alpha is used only below 255: 128 sets the flag, while 255 or more fills opaquely.
        target->MaskFillColor(area, colour, a < kOpaque ? kSurfaceUseAlpha : 0, &a, Scratch(), &origin);
    }
    // Has to come after the fill, which still reads the mask from the scratch surface.
    ClearScratch();
}

// Expects 1/64 pixel units; DrawRectOnScreen does the scaling.
int MapContext::DrawScreenRect(const Rect& rect26) {
    return DrawRect(rect26);
}

int MapContext::DrawScreenItem(const Rect& rect26) {
    return DrawItem(rect26);
}

// Draws nothing at this level. DrawLabelAtWorld ignores the 0 and reports 1 once its point is on
// the screen.
int MapContext::DrawLabelBox(const Point&, int32_t, int32_t, const char*, const char*, const char*, uint32_t, bool,
                             int32_t) {
    return 0;
}
