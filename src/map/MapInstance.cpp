/*
 * Turns what clients and window messages ask for into extents, headings and redraws of one
 * MapView. The constructor reads the step counts; CreateView then supplies the view, loads its
 * drawers and sets the region, and until then the calls that need a view return an error, 0 or an
 * empty result. Zoom, Pan and Redraw draw through RedrawNow, which also tells the frameDrawn
 * source what is shown. m_worldLimits, set with the region, ends zooming out, and m_redrawing
 * keeps Redraw from nesting and drawers from being hit-tested during it. MoveCentre and Pivot3D
 * use the view unchecked, so their callers test it first.
 */
#include "map/MapInstance.h"

#include <climits>
#include <cmath>
#include <utility>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/StopRecord.h"
#include "map/MapDrawer.h"
#include "map/MapFixedPoint.h"
#include "map/ToolTipDrawer.h"
#include "platform/window/Window.h"
#include "region/RegionModule.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace {

constexpr int32_t kInstalledGridMarker = 0x40000000; // a stop's first grid names a whole area
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfTurn = 180.0; // degrees
constexpr double kFullTurn = 360.0;
constexpr double k3DPanShare = 0.1; // of the fraction a pan moves a pitched view

int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : 0;
}

int ProgramHasCurrentTrip() {
    TripManager* trips = Trip_PeekManager();
    return trips && trips->GetTrip(TripManager::kCurrentTrip) ? 1 : 0;
}

// A half size of a zoom target: a factor of any size gives at most a world, and never a value the
// conversion cannot hold.
int32_t HalfSize(float half) {
    constexpr float kWorldWidth = float(int64_t(MapView::kWorldMaxX) - MapView::kWorldMinX);
    // Negated so that a NaN gives 0 too; a plain half <= 0 would let it through to the conversion.
    if (!(half > 0.0f)) return 0;
    return half < kWorldWidth ? int32_t(half) : int32_t(kWorldWidth);
}

int32_t InstalledRegionType() {
    region::RegionTables* tables = GetRegionTables();
    return tables ? tables->currentRegion.load() : 0;
}


} // namespace

MapInstance::MapInstance() : MapInstance(MapInstanceSources{}) {}

MapInstance::MapInstance(const MapInstanceSources& sources) : m_sources(sources) {
    // Read once here, so a later change of these settings does not reach an instance that exists.
    // At 0 Pan does not move the view, and Zoom by its default count draws no steps in between.
    m_zoomSteps = Setting("Features", "ActiveZooms");
    m_panSteps = Setting("Features", "ActivePans");
}

MapInstance::~MapInstance() {
    FreeImage();
    // Release gives back the reference CreateView took; the view is deleted only when that was the
    // last one.
    if (m_ownsView && m_view && m_view->Release() <= 0) HeapDelete(m_view);
}

int32_t MapInstance::Release() {
    const int32_t left = --m_refs;
    if (left == 0) HeapDelete(this);
    return left;
}

int MapInstance::CreateView(const char* configPath) {
    // A second call keeps the view and loads the new configuration into it. If loading fails the
    // view stays, but units, trail and region are not touched.
    if (m_view == nullptr) {
        m_view = HeapNew<MapView>();
        if (m_view == nullptr) return kMapErrorNoMemory;
        m_view->AddRef();
        m_ownsView = true;
        m_view->SetDrawSources(m_sources.draw);
    }
    const int loaded = m_view->LoadConfig(configPath);
    if (loaded != 0) return loaded;
    MapDrawer* root = m_view->RootDrawer();
    if (root && root->FindChild("Route")) {
        const int hasTrip = m_sources.hasCurrentTrip ? m_sources.hasCurrentTrip() : ProgramHasCurrentTrip();
        // Kilometres are only switched on here, not off, and only for a map with a Route drawer
        // while there is a trip.
        if (hasTrip && Setting("User Settings", "DistUnits") != 0) m_usesKilometres = true;
    }
    if (MapDrawer* trail = root ? root->FindChild("Trail") : nullptr)
        trail->SetVisible(Setting("User Settings", "DisplayBreadcrumbTrail") != 0);
    const int32_t type =
        m_sources.regionType == MapInstanceSources::kAskRegion ? InstalledRegionType() : m_sources.regionType;
    ShowRegion(type, true);
    return 0;
}

int MapInstance::GetRegionPreset(int32_t type, Rect* rect) {
    static constexpr Rect kPresets[] = {
        {-180000000, -80000000, 180000000, 80000000}, {-27197440, 41000000, 58000000, -50000000},
        {24000000, 35000000, 155000000, -15000000},   {-18129820, 72298419, 120000000, 27546273},
        {-175934199, 79110478, -10000000, 11917140},  {110000000, -9000000, 180000000, -50000000},
        {-95000000, 25000000, -25000000, -75000000},
    };
    if (rect == nullptr) return 1;
    // A type of -1 leaves the caller's rectangle and only puts its edges in order; any other type
    // outside 1 to 6 gives the whole-world row.
    if (type != -1) *rect = type >= 1 && type <= 6 ? kPresets[type] : kPresets[0];
    if (rect->left > rect->right) std::swap(rect->left, rect->right);
    // Rows 1 to 6 are written north edge first. Type 1 has top 41000000 and bottom -50000000 and
    // leaves with the two exchanged, so that the height, bottom - top, is positive.
    if (rect->top > rect->bottom) std::swap(rect->top, rect->bottom);
    return 1;
}

// The limits change even when apply is false. The -1 comes back on both paths and carries no
// status.
int MapInstance::ShowRegion(int32_t type, bool apply) {
    if (m_view == nullptr) return -1;
    Rect preset = {0, 0, 0, 0};
    GetRegionPreset(type, &preset);
    m_worldLimits = preset;
    if (apply) m_view->SetExtent(preset);
    return -1;
}

Rect MapInstance::CurrentWorldRect() const {
    if (m_view == nullptr || !m_view->ExtentSet()) return Rect{0, 0, 0, 0};
    const GeoPoint c = m_view->Center();
    const int32_t w = m_view->ExtentWidth();
    const int32_t h = m_view->ExtentHeight();
    // The halves are rounded down and the rest goes to the right and the bottom, so the size
    // survives: c.x = 10 with w = 5 gives 8 to 13.
    return Rect{c.x - w / 2, c.y - h / 2, c.x - w / 2 + w, c.y + h - h / 2};
}

bool MapInstance::AtZoomOutLimit() const {
    if (m_view == nullptr || !m_view->ExtentSet()) return false;
    // One side at the limit is enough: in the whole-world preset, 360000000 by 160000000, a view
    // 200000000 wide and 160000000 high cannot zoom out.
    return int64_t(m_view->ExtentWidth()) >= int64_t(m_worldLimits.right) - m_worldLimits.left ||
           int64_t(m_view->ExtentHeight()) >= int64_t(m_worldLimits.bottom) - m_worldLimits.top;
}

bool MapInstance::AtZoomInLimit() const {
    if (m_view == nullptr || !m_view->ExtentSet()) return false;
    return m_view->ExtentWidth() <= m_view->MinExtent() || m_view->ExtentHeight() <= m_view->MinExtent();
}

int MapInstance::SetExtent(const Rect* world, int32_t* outLevel) {
    if (m_view == nullptr) return kMapErrorNoView;
    if (world == nullptr) return kMapErrorMissingArgument;
    m_view->SetExtent(*world);
    if (outLevel) {
        const int32_t level = m_view->ZoomLevel();
        *outLevel = level < kMinDetailLevel ? kMinDetailLevel : level > kMaxDetailLevel ? kMaxDetailLevel : level;
    }
    return 0;
}

int MapInstance::GetExtent(Rect* outRect, double* outHeading) const {
    if (m_view == nullptr) return kMapErrorNoView;
    // The heading is given even when the rectangle cannot be.
    if (outHeading) *outHeading = m_view->Heading();
    if (outRect) {
        if (!m_view->ExtentSet()) return kMapErrorNoExtent;
        *outRect = CurrentWorldRect();
    }
    return 0;
}

int MapInstance::GetCenter(GeoPoint* outPoint) const {
    if (m_view == nullptr) return kMapErrorNoView;
    if (outPoint == nullptr) return 0;
    if (!m_view->ExtentSet()) return kMapErrorNoExtent;
    *outPoint = m_view->Center();
    return 0;
}

// A null point keeps the centre and a negative radius keeps the size, so both need an extent that
// is set. A radius of 0 or more is in kilometres or miles, as m_usesKilometres says, and gives
// both sides the same half size.
int MapInstance::SetCenter(const GeoPoint* point, float radius) {
    if (m_view == nullptr) return kMapErrorNoView;
    int status = 0;
    GeoPoint centre = {0, 0};
    if (point) {
        centre = *point;
    } else if (!m_view->ExtentSet()) {
        status = kMapErrorNoExtent;
    } else {
        centre = m_view->Center();
    }
    int32_t halfW = 0;
    int32_t halfH = 0;
    if (radius < 0.0f) {
        if (!m_view->ExtentSet()) return kMapErrorNoExtent;
        halfW = m_view->ExtentWidth() / 2;
        halfH = m_view->ExtentHeight() / 2;
    } else {
        halfW = m_usesKilometres ? LongitudeScaleMetres(int32_t(double(radius) * 1000.0), centre.y)
                                 : LongitudeScale(double(radius), centre.y);
        halfH = halfW;
    }
    if (status != 0) return status;
    // A radius converts to as much as the 32-bit limit: the edges are held there, not wrapped.
    m_view->SetExtent(Rect{mapfp::Sat32(int64_t(centre.x) - halfW), mapfp::Sat32(int64_t(centre.y) - halfH),
                           mapfp::Sat32(int64_t(centre.x) + halfW), mapfp::Sat32(int64_t(centre.y) + halfH)});
    return 0;
}

int MapInstance::SetHeading(double heading) {
    if (m_view == nullptr) return kMapErrorNoView;
    // The same as subtracting 360 until below it, and it ends for any finite heading.
    if (heading >= 360.0) heading = std::fmod(heading, 360.0);
    if (!m_allowsRotation && m_view->Heading() != 0.0) m_view->SetHeading(0.0);
    if (m_allowsRotation && heading != m_view->Heading()) m_view->SetHeading(heading);
    return 0;
}

void MapInstance::MoveCentre(int64_t dx, int64_t dy) {
    const GeoPoint c = m_view->Center();
    // The requested size goes back in, not the extent the view made of it, so repeated moves ask
    // for the same size.
    const int64_t w = m_view->RequestedWidth();
    const int64_t h = m_view->RequestedHeight();
    const int64_t x0 = c.x + dx - w / 2;
    const int64_t y0 = c.y + dy - h / 2;
    auto clamp = [](int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
    m_view->SetExtent(Rect{clamp(x0), clamp(y0), clamp(x0 + w), clamp(y0 + h)});
}

void MapInstance::RedrawNow() {
    if (m_view == nullptr) return;
    m_view->Render(true, false);
    if (m_sources.frameDrawn) m_sources.frameDrawn(m_sources.ctx, CurrentWorldRect());
}

int MapInstance::Zoom(double factor, const GeoPoint* point, int32_t steps, bool centreOnPoint) {
    if (m_view == nullptr) return 0;
    // Above 1 zooms out and below 1 zooms in; a factor of exactly 1 meets neither limit. The 0
    // means that nothing was done.
    if ((factor > 1.0 && AtZoomOutLimit()) || (factor < 1.0 && AtZoomInLimit())) return 0;
    ShowToolTip(false);
    const Rect& screen = m_view->ScreenRect();
    const int32_t sw = screen.right - screen.left;
    const int32_t sh = screen.bottom - screen.top;
    const GeoPoint anchorScreen = {sw / 2, sh * 3 / 5};
    GeoPoint remembered = {0, 0};
    // Must be taken before the extent changes; the end of the method uses it to put the point back
    // under the same pixel.
    if (!centreOnPoint && point) m_view->WorldToScreen(point, &remembered, 1);
    GeoPoint anchor = m_view->Center();
    if (point) {
        anchor = *point;
    } else if (Is3D()) {
        m_view->ScreenToWorld(&anchorScreen, &anchor, 1);
    }
    const Rect start = CurrentWorldRect();
    const float w = float(std::abs(int64_t(start.right) - start.left));
    const float h = float(std::abs(int64_t(start.bottom) - start.top));
    const int32_t halfW = HalfSize(w * float(factor) * 0.5f);
    const int32_t halfH = HalfSize(h * float(factor) * 0.5f);
    Rect target = {mapfp::Sat32(int64_t(anchor.x) - halfW), mapfp::Sat32(int64_t(anchor.y) - halfH),
                   mapfp::Sat32(int64_t(anchor.x) + halfW), mapfp::Sat32(int64_t(anchor.y) + halfH)};
    if (Is3D()) {
        // In a pitched view the centre of the extent need not lie under the anchor pixel. So the
        // target is set first, what then lies under the pixel is measured, the view is moved by
        // the difference, and the result is read back as the target.
        m_view->SetExtent(target);
        GeoPoint under = {0, 0};
        m_view->ScreenToWorld(&anchorScreen, &under, 1);
        MoveCentre(int64_t(anchor.x) - under.x, int64_t(anchor.y) - under.y);
        target = CurrentWorldRect();
    }
    if (steps == -1) steps = m_zoomSteps;
    if (steps < 1 && centreOnPoint) return 1;
    const uint32_t flags = m_view->DrawFlags();
    // Only the bits that were on are remembered, so animated features that were off stay off when
    // these are put back.
    const uint32_t paused = flags & kAnimatedFeatureBits;
    m_view->SetDrawFlags(flags & ~paused);
    // With 4 steps a left edge going from 0 to 100 is drawn at 25, 50 and 75. The target itself is
    // set after the loop, free of rounding.
    for (int32_t i = 1; i < steps; ++i) {
        auto edge = [&](int32_t from, int32_t to) {
            return int32_t(from + (int64_t(to) - from) * i / steps);
        };
        m_view->SetExtent(Rect{edge(start.left, target.left), edge(start.top, target.top),
                               edge(start.right, target.right), edge(start.bottom, target.bottom)});
        RedrawNow();
    }
    m_view->SetDrawFlags(m_view->DrawFlags() | paused);
    m_view->SetExtent(target);
    if (!centreOnPoint && point) {
        GeoPoint under = {0, 0};
        m_view->ScreenToWorld(&remembered, &under, 1);
        // If the point is at x = 1000 and 1200 now lies under its old pixel, the centre moves by
        // -200, which in a flat view brings the point back to that pixel.
        MoveCentre(int64_t(point->x) - under.x, int64_t(point->y) - under.y);
    }
    m_view->SetRedraw();
    RedrawNow();
    return 1;
}

int MapInstance::ZoomToStop(const StopRecord* stop) {
    if (stop == nullptr) return kMapErrorMissingArgument;
    float minimum = 0.1f;
    if (stop->Grid[0] & kInstalledGridMarker)
        minimum = 4.0f;
    else if (stop->Address[0] != 0)
        minimum = 0.5f;
    else if (stop->Link[0] == -1)
        minimum = 1.0f;
    int32_t nearest = stop->Distance[0];
    for (int32_t d : stop->Distance)
        if (d < nearest) nearest = d;
    // Only whole thousands count, as the division is on integers: 2600 gives 2 and a radius of 3,
    // while 900 gives 0 and the minimum is used.
    const float radius = float(nearest / 1000) * 1.5f;
    const GeoPoint centre = {stop->Longitude, stop->Latitude};
    return SetCenter(&centre, radius > minimum ? radius : minimum);
}

int MapInstance::Pan(uint32_t flags, double fraction) {
    if (m_view == nullptr) return kMapErrorNoView;
    // Pitched, a fraction of the view's world size reaches far towards the horizon.
    if (Is3D()) fraction *= k3DPanShare;
    ShowToolTip(false);
    if (m_panSteps < 1) return 0;
    // A fraction of 0.5 in 5 steps moves 0.1 at a time, each step drawn. In a pitched view the 0.5
    // has already been cut to 0.05.
    const double step = fraction / m_panSteps;
    for (int32_t i = 0; i < m_panSteps; ++i) {
        m_view->PanByFraction(flags, step);
        RedrawNow();
    }
    return 0;
}

int MapInstance::MoveWorldPointToScreen(GeoPoint world, GeoPoint screen) {
    if (m_view == nullptr) return kMapErrorNoView;
    m_view->MoveScreenPointTo(world, screen);
    return 0;
}

// The same pixel that Zoom uses as its anchor in a pitched view: 400, 288 on a screen of 800 x
// 480.
GeoPoint MapInstance::Pivot3D() const {
    const Rect& screen = m_view->ScreenRect();
    return GeoPoint{(screen.right - screen.left) / 2, (screen.bottom - screen.top) * 3 / 5};
}

int MapInstance::Rotate(double degrees) {
    if (m_view == nullptr) return kMapErrorNoView;
    if (degrees == 0.0) return 0;
    // Takes the short way round: 270 becomes -90. A turn is added or taken only once, which is
    // enough for the difference of two directions that RotateByDrag passes.
    if (degrees > kHalfTurn) degrees -= kFullTurn;
    if (degrees < -kHalfTurn) degrees += kFullTurn;
    double heading = m_view->Heading() - degrees;
    // SetHeading takes what is below 360; a heading below 0 is the same direction one turn on.
    if (heading < 0.0) heading += kFullTurn;
    if (!Is3D()) return SetHeading(heading);
    const GeoPoint pivot = Pivot3D();
    GeoPoint under = {0, 0};
    // Read before the heading changes; afterwards this world point is moved back to the pivot, so
    // the ground turns about it.
    m_view->ScreenToWorld(&pivot, &under, 1);
    SetHeading(heading);
    return MoveWorldPointToScreen(under, pivot);
}

int MapInstance::RotateByDrag(GeoPoint from, GeoPoint to) {
    if (m_view == nullptr) return kMapErrorNoView;
    if (from.x == to.x && from.y == to.y) return 0;
    double start = 0.0, end = 0.0;
    if (Is3D()) {
        const GeoPoint screen[3] = {Pivot3D(), from, to};
        GeoPoint world[3] = {};
        m_view->ScreenToWorld(screen, world, 3);
        start = GeoBearing(world[0], world[1], 0.0);
        end = GeoBearing(world[0], world[2], 0.0);
    } else {
        const Rect& screen = m_view->ScreenRect();
        const double w = screen.right - screen.left, h = screen.bottom - screen.top;
        auto compass = [&](GeoPoint p) {
            // Screen y grows downwards, hence h / 2 - p.y. The result runs clockwise from the top:
            // 0 above the centre, 90 to the right, 180 below and up to 270 towards the left, where
            // it jumps to -90. Rotate's folding by a turn takes that jump out.
            const double vx = p.x - w / 2, vy = h / 2 - p.y;
            // atan2 is the quadrant-aware form of atan(vy / vx) (plus pi left of the centre).
            const double theta = std::atan2(vy, vx);
            return (kPi / 2 - theta) * 180.0 / kPi;
        };
        start = compass(from);
        end = compass(to);
    }
    // A drag from the top to the right is +90; Rotate subtracts it, so a heading of 0 becomes 270.
    return Rotate(end - start);
}

int MapInput_NotifyClient(const MapInstance* handler, int32_t mapId, uint32_t code, intptr_t a, intptr_t b,
                          const void* data) {
    if (handler == nullptr || handler->ClientCallback() == nullptr) return 0;
    return handler->ClientCallback()(mapId, handler->Kind(), code, a, b, data, 0, 0);
}

int MapInstance::GetScreenSize(RectPoint* out) const {
    if (out == nullptr) return kMapErrorMissingArgument;
    if (m_view == nullptr) return kMapErrorNoView;
    const Rect& screen = m_view->ScreenRect();
    *out = RectPoint{screen.right - screen.left, screen.bottom - screen.top};
    return 0;
}

int MapInstance::HitTest(int32_t x, int32_t y, uint32_t kindMask, GeoPoint* outWorld, MapHitInfo* outHit) {
    if (m_view == nullptr) return 0;
    const RectPoint origin = m_view->ScreenOrigin();
    const GeoPoint screenPoint = {int32_t(int64_t(x) - origin.x), int32_t(int64_t(y) - origin.y)};
    if (outWorld) m_view->ScreenToWorld(&screenPoint, outWorld, 1);
    if (outHit == nullptr) return 0;
    *outHit = MapHitInfo{};
    MapDrawer* root = m_view->RootDrawer();
    // The hit is already cleared here, so a test refused during a redraw does not leave an old one
    // standing.
    if (root == nullptr || m_redrawing) return 0;
    root->HitTest(RectPoint{screenPoint.x, screenPoint.y}, outHit, kindMask);
    return outHit->words[0] != 0 ? 1 : 0;
}

int MapInstance::HandleMessage(uint32_t message, uintptr_t, intptr_t lParam, uint8_t kind) {
    namespace win = platform::window;
    if (kind != m_kind) return kMapErrorOtherWindow;
    switch (message) {
    case win::kWmEraseBackground:
        return 1;
    case win::kWmPaint:
        Redraw();
        return 1;
    case win::kWmSize: {
        int32_t width = MapMessage_Low(lParam);
        int32_t height = MapMessage_High(lParam);
        if (kind != 0) {
            Resize(width, height);
            return 1;
        }
        // Only the outermost size message may resize: one that arrives while Resize runs finds a
        // depth of 2 and is passed over.
        ++m_resizeDepth;
        if (width != 0 && height != 0) {
            if (!m_rotationApplied) {
                // The display's rotation is the surface manager's; only the first real size counts.
                m_rotationApplied = true;
            } else {
                width += width & 1;
                height += height & 1;
                if (m_resizeDepth == 1) Resize(width, height);
            }
        }
        --m_resizeDepth;
        return 1;
    }
    case kMessageAnimate: {
        if (m_view == nullptr) return 0;
        int sum = 0;
        for (uint32_t i = 0; i < m_view->SpriteCount(); ++i)
            if (MapDrawer* sprite = m_view->SpriteInOrder(i)) sum += sprite->AnimateStep();
        return sum;
    }
    default:
        return 0;
    }
}

void MapInstance::Redraw() {
    // The flag stays set for the whole drawing, so a redraw asked for from inside it returns at
    // once. Zoom and Pan call RedrawNow directly and do not set it.
    if (m_redrawing || m_view == nullptr) return;
    m_redrawing = true;
    m_view->SetRedraw();
    RedrawNow();
    m_redrawing = false;
}

void MapInstance::Resize(int32_t width, int32_t height) {
    if (width == 0 || height == 0 || m_view == nullptr) return;
    Rect screen = {0, 0, width, height};
    // A negative size asks for the window's own, shifted to start at 0, 0. When the window gives
    // none the view stays as it was.
    if (width < 0 || height < 0) {
        platform::window::WindowRect client;
        if (!platform::window::GetWindowRect(m_window, &client)) return;
        screen = Rect{0, 0, client.right - client.left, client.bottom - client.top};
    }
    ShowToolTip(false);
    m_view->SetScreenRect(screen, false);
}

bool MapInstance::Is3D() const {
    return m_view && m_view->Is3D();
}

int MapInstance::ShowToolTip(bool show, const char* text) {
    MapDrawer* root = m_view ? m_view->RootDrawer() : nullptr;
    // The cast refuses a drawer that has the name but another type. Showing passes the tip's own
    // position and flags back to it, so only the text is new.
    auto* tip = root ? dynamic_cast<ToolTipDrawer*>(root->FindChild(ToolTipDrawer::kName)) : nullptr;
    if (tip == nullptr) return 0;
    if (show)
        tip->Show(1, tip->X(), tip->Y(), text, tip->Flags());
    else
        tip->Hide();
    return 1;
}
