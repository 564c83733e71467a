/*
 * Runs one frame of the road network, from the visible area to the finished roads and their
 * overlays. BeginDraw settles what the view sees and whether roads are flat lines or ground
 * ribbons, PrepareDraw loads grids and lays them out, and Draw runs the road passes, loading and
 * drawing further batches while grids are still missing. The passes read a table of style indices
 * that OnStylesChanged fills, so nothing is drawn before the view's sheet has been looked up.
 * Grids belong to the link cache and are lent the drawer and view only for the length of a call.
 */
#include "map/NetworkDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/ConfigStore.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/Polyline.h"
#include "dqorutil/Rounding.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "link/SplineSmoother.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapInstanceList.h"
#include "map/MapModule.h"
#include "map/MapView.h"

namespace {

// The fallback stands in for a missing store only; with a store, its GetInt decides what an absent
// key reads as.
int32_t Setting(const char* section, const char* key, int32_t fallback) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : fallback;
}

// Pixels through the context's whole-pixel primitives: the context takes RectPoint, the renderer
// keeps GeoPoint, so the points are copied over (on the stack for the usual short runs).
template <class F> void WithPoints(const GeoPoint* in, uint32_t count, F&& draw) {
    constexpr uint32_t kStack = 256;
    Point stack[kStack];
    CDynArray<Point> heap;
    Point* out = stack;
    if (count > kStack) {
        // A run of more than 256 points for which no memory can be had is left undrawn; draw is
        // not called with a partial run.
        if (!heap.SetCount(count)) return;
        out = heap.Data();
    }
    for (uint32_t i = 0; i < count; ++i) out[i] = Point{in[i].x, in[i].y};
    draw(out, int32_t(count));
}

bool ProgramImageSize(const char* name, int32_t* width, int32_t* height) {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    if (cache == nullptr) return false;
    CWideString wide;
    wide.AssignNarrow(name);
    // The height doubles as the found mark: it starts at -1, and a lookup that leaves it negative
    // counts as no image. The caller's width and height are written only on success.
    int16_t size[2] = {-1, -1};
    if (!cache->GetImageSize(wide.GetBuffer(), size) || size[1] < 0) return false;
    *width = size[0];
    *height = size[1];
    return true;
}

} // namespace

// Reads p[0] before the loop, so an empty run is not allowed. Top takes the smallest y and bottom
// the largest, the order Rejects and BoxRejects in the drawer compare by.
Rect Map_PointsBox(const GeoPoint* p, uint32_t n) {
    Rect r{p[0].x, p[0].y, p[0].x, p[0].y};
    for (uint32_t i = 1; i < n; ++i) {
        r.left = std::min(r.left, p[i].x);
        r.right = std::max(r.right, p[i].x);
        r.top = std::min(r.top, p[i].y);
        r.bottom = std::max(r.bottom, p[i].y);
    }
    return r;
}

// ---- the program's painter ----

void RoadPainter::SelectForLink(MapContext* context, int32_t style, uint8_t flags) {
    // Any set bit of flags counts alike here; which bit it was is not passed on.
    context->SelectRoadStyle(style, flags != 0);
}

void RoadPainter::SelectWithWidth(MapContext* context, int32_t style, int32_t width) {
    if (!context->SelectRoadStyleWidth(style, width)) return;
    // The ribbon's body is filled in the entry's colour whenever the entry fills; the context keeps
    // the fill kind of the style before, so it is taken over here.
    DrawStyle entry;
    // A negative style reads entry 0, as Select does. When the entry cannot be read, the context
    // keeps the style and width just selected, with the fill kind it already had.
    if (!context->GetStyle(style < 0 ? 0 : style, &entry)) return;
    DrawStyle current = context->Style();
    current.fillKind = entry.fillKind;
    context->ReplaceStyle(current);
}

void RoadPainter::Polyline(MapContext* context, const GeoPoint* points, uint32_t count) {
    WithPoints(points, count, [&](const Point* p, int32_t n) { context->DrawPolyline(p, n, false); });
}

void RoadPainter::FillPolygon(MapContext* context, const GeoPoint* points, uint32_t count) {
    WithPoints(points, count, [&](const Point* p, int32_t n) { context->FillPolygon(p, n, 0); });
}

void RoadPainter::Line26(MapContext* context, const GeoPoint* points, uint32_t count) {
    WithPoints(points, count, [&](const Point* p, int32_t n) { context->DrawLine26(p, n, false); });
}

void RoadPainter::Joint(MapContext* context, GeoPoint at, int32_t halfWidth, int32_t edgePen) {
    context->DrawItemAtWorld(at.x, at.y, halfWidth, edgePen, true);
}

void RoadPainter::Select(MapContext* context, int32_t style) {
    context->SelectStyle(style, nullptr);
}

void RoadPainter::Ellipse(MapContext* context, const Rect& rect26) {
    context->DrawEllipse(rect26);
}

// One painter shared by every drawer whose sources name none. It is made at the first call and
// holds no data of its own.
RoadPainter& RoadPainter::Default() {
    static RoadPainter painter;
    return painter;
}

// ---- construction ----

NetworkDrawer::NetworkDrawer() {
    Construct();
}

NetworkDrawer::NetworkDrawer(const NetworkDrawerSources& sources) : m_sources(sources) {
    Construct();
}

void NetworkDrawer::Construct() {
    m_cache = m_sources.cache ? m_sources.cache : Map_GetLinkCache();
    m_painter = m_sources.painter ? m_sources.painter : &RoadPainter::Default();
    if (Setting("User Settings", "SmallOneWayArrow", 1) != 0) m_options |= 1;
    // -1 means no style, which DrawRoadPasses skips. OnStylesChanged fills from level 1, layer 1
    // and class 1 on, so row 0, layer 0 and class 0 keep this value for good, and class 0, though
    // last in the draw order, is never drawn.
    std::fill(&m_roadStyles[0][0][0], &m_roadStyles[0][0][0] + kDetailRows * kLayers * kRoadClassCount, -1);
    // Zero is a width of its own here; only a negative source falls back to the module's.
    const int32_t width3D = m_sources.roadWidth3D >= 0 ? m_sources.roadWidth3D : MapModule::Instance().GetRoadWidth3D();
    m_ribbonWidth = width3D * 64;
    m_linkPick = PickDistance(Setting("Editor Settings", "PickOffsetDistance_Links", 10));
    m_shapePick = PickDistance(Setting("Editor Settings", "PickOffsetDistance_Shapes", 0));
    m_nodePick = PickDistance(Setting("Editor Settings", "PickOffsetDistance_Nodes", 0));
    m_minPickPixels = Setting("Editor Settings", "PickOffsetDistance_MinPixDist", 5);
}

NetworkDrawer::~NetworkDrawer() = default;

// Divides miles by the miles in a micro-degree and rounds to the nearest whole. The default link
// distance of 10 is 0.01 mile, about 144.83 micro-degrees, so 145; 0 stays 0.
int32_t NetworkDrawer::PickDistance(int32_t milliMiles) {
    return int32_t(std::floor(milliMiles * 0.001 / kMilesPerMicroDegree + 0.5));
}

// Frees only the drawer's own working arrays, not the link cache, which others may share. Until
// they are refilled, no bands means segments are tested against the world area alone, and no
// seen-class records means every class is tried.
void NetworkDrawer::FreeCaches() {
    m_bands.ResetStorage();
    m_seenClasses.ResetStorage();
    m_scratch.ResetStorage();
    MapDrawer::FreeCaches();
}

int32_t NetworkDrawer::DetailLevel() const {
    const MapView* view = GetView();
    return view ? view->ZoomLevel() : 0;
}

// The clamp also covers a missing view: level 0 becomes 1. Level 11 with an offset of 3 gives 12,
// not 14.
int32_t NetworkDrawer::AdjustedDetail() const {
    const MapView* view = GetView();
    return std::clamp(DetailLevel() + (view ? view->ZoomOffset() : 0), 1, 12);
}

int32_t NetworkDrawer::PassStyle(int32_t roadClass, int32_t layer) const {
    return RoadStyle(m_ribbons3D ? kRibbonRow : DetailLevel(), layer, roadClass == 2 ? 1 : roadClass);
}

// ---- the frame ----

int NetworkDrawer::BeginDraw() {
    MapView* view = GetView();
    if (view == nullptr) return 0;
    const bool pitched = view->Is3D();
    const int32_t adjusted = AdjustedDetail();
    // Judged by the time of the previous draw. A flat view at level 4 that took 250 ms gives up
    // exact visibility, while level 5 or a pitched view keeps it however slow it was.
    m_exactVisibility = DetailLevel() >= kExactDetail || pitched || view->LastDrawMs() <= kSlowFrameMs;
    ComputeVisibleArea();
    // A smoother given in the sources is used whatever useSmoother says; the flag only decides
    // whether the program's own is fetched. Its active state is set anew each frame, since it
    // follows the level and pitch of the view being drawn.
    SplineSmoother* smoother = m_sources.smoother;
    if (smoother == nullptr && m_sources.useSmoother) smoother = GetSplineSmoother();
    if (smoother) smoother->SetActive(DetailLevel() >= 8 || pitched);
    const int32_t as2D = m_sources.threeDAs2D >= 0 ? m_sources.threeDAs2D : MapModule::Instance().Get3DAs2D();
    m_ribbons3D = pitched && adjusted >= as2D;
    if (m_cache) m_cache->SyncToView(*view);
    return 0;
}

void NetworkDrawer::ComputeVisibleArea() {
    const MapView* view = GetView();
    // Emptied before anything else, so a view that is no longer pitched does not go on culling
    // with the bands of an earlier frame.
    m_bands.SetCount(0);
    if (view == nullptr) return;
    const bool pitched = view->Is3D();
    m_drawingArea = view->ScreenRect();
    // The strip under the sky image shows no ground, so it is cut off before any corner is turned
    // into world coordinates. The height is 0 until LoadResources has found the image.
    if (pitched) m_drawingArea.top += m_skyHeight;
    const Rect& d = m_drawingArea;
    // A sky taller than the screen area puts top below bottom; this copy has its edges in order
    // whatever happened above.
    m_drawingSorted = Rect{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right),
                           std::max(d.top, d.bottom)};
    // All four corners are converted because on a turned or pitched view two opposite ones do not
    // bound the area in the world.
    auto box = [view, &d](int32_t top, int32_t bottom) {
        const GeoPoint corners[4] = {{d.left, top}, {d.right, top}, {d.left, bottom}, {d.right, bottom}};
        GeoPoint world[4];
        view->ScreenToWorld(corners, world, 4);
        return Map_PointsBox(world, 4);
    };
    // Covers the whole drawing area, pitched or not: the visibility tests reject against this one
    // box first and look at the bands only for what passes.
    m_worldArea = box(d.top, d.bottom);
    if (!pitched) return;
    // Bottom half, then the quarter above it and the eighth above that, each in front; the top eighth
    // last. The far strips are small on screen but wide in the world, so each gets its own box.
    int32_t lo = d.top, hi = d.bottom;
    // For an area from 0 to 800 the rounds give 400-800, 200-400 and 100-200, each inserted at the
    // front, and 0-100 is left for the append below. Neighbouring bands share their edge, so no
    // row falls between them.
    for (int i = 0; i < 3; ++i) {
        const int32_t mid = (lo + hi) / 2;
        const Rect band = box(mid, hi);
        m_bands.Insert(&band, 0, 1);
        hi = mid;
    }
    const Rect top = box(lo, hi);
    m_bands.Append(top);
}

uint32_t NetworkDrawer::LoadPending() {
    const MapView* view = GetView();
    if (m_cache == nullptr || view == nullptr || m_cache->MissingGrids().Count() == 0) return 0;
    const bool exact = DetailLevel() >= kExactDetail || view->Is3D() || view->LastDrawMs() <= kSlowFrameMs;
    // The cache drops a grid built without shapes when the view wants them, so such a view loads them.
    const bool shapes = exact || LinkCache::WantsShapes(*view);
    return m_cache->FillMissing(shapes, LinkCache::IsDetailed(*view));
}

// The layout asks the drawer about visibility, so drawer and view must be set before
// PrepareForView. They are cleared again because the grid stays in the cache and may outlive this
// drawer. The visible-class mask is read only after the layout, and the pass counters start from 0
// for the passes that follow.
void NetworkDrawer::LendAndLayOut(LinkCacheGrid& grid, MapContext*) {
    grid.drawer = this;
    grid.view = GetView();
    grid.PrepareForView();
    grid.BuildClassOrder();
    std::fill(grid.passCounters, grid.passCounters + kRoadClassCount, int8_t(0));
    grid.drawer = nullptr;
    grid.view = nullptr;
    // At street level, pitched most so, the view sees a few dozen of a grid's links: the passes skip
    // the classes of which it sees none.
    m_seenClasses.Append(SeenClasses{&grid, grid.visibleClasses});
}

// Loading comes before the layout so that grids just brought in are laid out in the same call. The
// records are rebuilt from nothing, one for each entry that holds a grid.
int NetworkDrawer::PrepareDraw(MapContext* context) {
    if (m_cache == nullptr || GetView() == nullptr) return 0;
    LoadPending();
    m_seenClasses.SetCount(0);
    for (uint32_t i = 0; i < m_cache->EntryCount(); ++i)
        if (LinkCacheGrid* grid = m_cache->EntryAt(i)) LendAndLayOut(*grid, context);
    return 0;
}

void NetworkDrawer::DrawRoadPasses(MapContext* context) {
    if (m_cache == nullptr) return;
    MapView* view = GetView();
    // Layer and class are the outer loops and grids the inner one: a whole layer of a class is
    // finished across all grids before the next begins, so roads that cross a grid border stack
    // the same way on both sides. Going grid by grid would let one grid's lower layer paint over
    // its neighbour's upper one.
    for (int32_t layer = 4; layer >= 1; --layer) {
        for (uint32_t p = 0; p < kRoadClassCount; ++p) {
            const int32_t roadClass = kRoadClassDrawOrder[p];
            const int32_t style = PassStyle(roadClass, layer);
            if (style < 0) continue;
            for (uint32_t i = 0; i < m_cache->EntryCount(); ++i) {
                LinkCacheGrid* grid = m_cache->EntryAt(i);
                if (grid == nullptr || grid->classBuckets[roadClass].count == 0) continue;
                if ((SeenClassesOf(i, grid) & (1u << roadClass)) == 0) continue;
                grid->drawer = this;
                grid->view = view;
                // The counter tells how many layers of this class the grid has been drawn in since
                // its layout; it is indexed by the place in the draw order, not by the class. With
                // ribbon styles in layers 3, 2 and 1, layers 3 and 2 draw ribbons and layer 1,
                // finding the counter at 2, draws the centre lines.
                if (!m_ribbons3D)
                    grid->DrawLines2D(context, roadClass, layer);
                else if (grid->passCounters[p] == 2)
                    grid->DrawCentreLines3D(context, roadClass, layer, m_scratch);
                else
                    grid->DrawRibbons3D(context, roadClass, layer);
                ++grid->passCounters[p];
                grid->drawer = nullptr;
                grid->view = nullptr;
            }
        }
    }
}

int NetworkDrawer::Draw(MapContext* context) {
    m_batches = 0;
    if (m_cache == nullptr || GetView() == nullptr) return 0;
    // Each round draws what the cache holds, then makes room and loads more. Grids already painted
    // may be dropped, since their pixels are on the surface. The passes run at least once, so the
    // batch count is never 0 after a drawn frame.
    for (;;) {
        DrawRoadPasses(context);
        ++m_batches;
        if (m_cache->MissingGrids().Count() == 0) break;
        if (m_cache->ByteTotal() > m_cache->ByteBudget()) m_cache->DropEntries();
        // A budget that takes not even one grid would loop for ever; what could not load stays out.
        const uint32_t before = m_cache->MissingGrids().Count();
        // The count to compare with was taken after the drop, so only loading can change it. With
        // 5 grids missing, a round that leaves 2 goes on, and one that still leaves 5 ends the
        // loop.
        PrepareDraw(context);
        if (m_cache->MissingGrids().Count() == before) break;
    }
    // Over the roads of every grid: one-way arrows, then the signs of forbidden turns.
    m_oneWayArrows = 0;
    m_turnSigns = 0;
    MapView* view = GetView();
    const bool arrows = (view->DrawFlags() & kOneWayFeature) != 0;
    // Needs both the view's feature bit and the user's setting. The setting is read at each draw
    // that has the bit, so a change shows in the next frame; with no store the signs stay off.
    const bool signs = (view->DrawFlags() & kTurnSignFeature) != 0 &&
                       Setting("User Settings", "DisplayTurnRestrictions", 0) != 0;
    for (uint32_t i = 0; i < m_cache->EntryCount() && (arrows || signs); ++i) {
        LinkCacheGrid* grid = m_cache->EntryAt(i);
        if (grid == nullptr) continue;
        grid->drawer = this;
        grid->view = view;
        if (arrows) m_oneWayArrows += grid->DrawOneWayArrows(context);
        if (signs) DrawTurnRestrictions(context, *grid);
        grid->drawer = nullptr;
        grid->view = nullptr;
    }
    return 0;
}

uint32_t NetworkDrawer::SeenClassesOf(uint32_t entry, const LinkCacheGrid* grid) const {
    // The record of the last lay-out, when it was this grid; otherwise every class is tried.
    if (entry < m_seenClasses.Count() && m_seenClasses[entry].grid == grid) return m_seenClasses[entry].mask;
    // Records skip empty cache entries, so positions can shift: with entry 0 empty, the grid of
    // entry 1 has record 0 and is found by this search.
    for (uint32_t k = 0; k < m_seenClasses.Count(); ++k)
        if (m_seenClasses[k].grid == grid) return m_seenClasses[k].mask;
    // A grid without a record gets every bit set, which costs a needless try of a class but never
    // hides a road.
    return ~0u;
}

void NetworkDrawer::OnStylesChanged() {
    const MapView* view = GetView();
    char name[32];
    CWideString wide;
    // Without a view every lookup gives -1, which clears the styles of a former sheet and leaves
    // the roads undrawn.
    auto find = [&](const char* text) {
        if (view == nullptr) return int32_t(-1);
        wide.AssignNarrow(text);
        return view->GetStyleIndex(wide);
    };
    for (int32_t level = 1; level < kDetailRows; ++level)
        for (int32_t layer = 1; layer < kLayers; ++layer)
            for (int32_t c = 1; c < int32_t(kRoadClassCount); ++c) {
                // The longest name, for level 13, has 10 characters, well within the buffer.
                // Looking all of them up here lets the passes read a table instead of searching by
                // name for every layer and class.
                std::snprintf(name, sizeof name, "%c%d_Layer%d", MapContext_RoadClassLetter(c), int(level), int(layer));
                m_roadStyles[level][layer][c] = find(name);
            }
    m_oneWayStyle = find("OneWay");
    m_turnCircleStyle = find("TurnSignCircle");
    m_turnArrowStyle = find("TurnSignArrow");
    MapDrawer::OnStylesChanged();
}

void NetworkDrawer::LoadResources(MapContext* context) {
    int32_t w = 0, h = 0;
    const bool found = m_sources.imageSize ? m_sources.imageSize(kSkyImage, &w, &h) : ProgramImageSize(kSkyImage, &w, &h);
    // An image that is not found leaves the former height in place. A new height takes effect when
    // the visible area is next computed.
    if (found) m_skyHeight = h;
    MapDrawer::LoadResources(context);
}

// ---- map control ----

int32_t Map_FlushNetworkCache(int32_t map) {
    return Map_FlushNetworkCache(GetMapInstanceList(), map);
}

int32_t Map_FlushNetworkCache(const MapInstanceList* list, int32_t map) {
    // A reference for the whole flush: the map may be destroyed on another thread meanwhile.
    MapInstance* instance = list ? list->AcquireById(map) : nullptr;
    if (instance == nullptr) return kMapErrorNoSuchMap;
    // The result moves on with each step that succeeds, from no view to not found to 1, so all
    // paths meet at the one Release below. An early return in between would leak the reference.
    int32_t result = kMapErrorNoView;
    if (MapView* view = instance->View()) {
        MapDrawer* root = view->RootDrawer();
        // The cast guards against a child that bears the name but is of another type; it counts as
        // not found, as does a view without a root drawer.
        auto* network = root ? dynamic_cast<NetworkDrawer*>(root->FindChild(NetworkDrawer::kName)) : nullptr;
        result = kMapErrorNotFound;
        if (network) {
            LinkCache* cache = network->Cache() ? network->Cache() : Map_GetLinkCache();
            // The answer is 1 even when there is no cache to empty: it says that the drawer was
            // found.
            if (cache) cache->Clear();
            result = 1;
        }
    }
    instance->Release();
    return result;
}
