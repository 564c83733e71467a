/*
 * Draws the vehicle and the client positions as sprites from a scene copied out of guidance for
 * each frame. Draw reads the scene, paints the straight line first so that the sprites lie over
 * it, then passes the shown position and the client positions through a speed test to the moving
 * or the standing chevron. Both end in DrawRingAndChevron, which paints through the virtual image
 * call. The look, the animation switch and the ring frame are shared with the setters on the UI
 * thread. The functions at the end reach a drawer by its map id.
 */
#include "map/ChevronDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/ConfigStore.h"
#include "dqorutil/CWideString.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "map/MapContext.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/MapView.h"

namespace {

// Degrees into 0 <= a < 360; not-a-number and infinities count as 0.
double WrapDegrees(double a) {
    // fmod of an infinity is not-a-number, which would reach ChevronSector's conversion to an
    // integer, where it has no defined result.
    if (!std::isfinite(a)) return 0.0;
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360.0;
    // A tiny negative angle such as -1e-20 plus 360 rounds to exactly 360, which has to become 0
    // to stay in the range.
    return a >= 360.0 ? 0.0 : a;
}

// The top-left corner that centres a width and height on a point (halves toward zero).
RectPoint Centred(GeoPoint screen, int32_t w, int32_t h) {
    return RectPoint{screen.x - w / 2, screen.y - h / 2};
}

// ForEachSdkPosition takes a plain function pointer, so what the visitor needs travels through its
// user pointer. The record lives on Draw's stack and holds for that one call.
struct SdkWalk {
    ChevronDrawer* drawer;
    MapContext* context;
    double threshold;
};

} // namespace

ChevronDrawer::ChevronDrawer(ChevronSource* source) : m_source(source) {
    ConfigStore* store = GetConfigStore();
    // Going through the setter means that a saved custom look also starts its animation here, and
    // that the setting is written back as 0 or 1.
    SetCustomChevron(store ? store->GetInt(kSettingsSection, kCustomKey) : 0);
}

int32_t ChevronDrawer::ChevronSector(double viewHeading, double vehicleHeading) {
    const double v = WrapDegrees(viewHeading), a = WrapDegrees(vehicleHeading);
    // The angle runs from the vehicle to the view: a view at 90 and a vehicle at 0 give d = 90, n
    // = 90 and (90 + 5) / 10 = sector 9.
    double d = v - a;
    if (d < 0) d += 360.0;
    const int32_t n = int32_t(d + 0.5);
    const int32_t s = (n + 5) / 10;
    // The last half step belongs to sector 0 again: d = 355 gives (355 + 5) / 10 = 36, which wraps
    // to 0.
    return s > 35 ? 0 : s;
}

ImageRef* ChevronDrawer::FindImage(const char* name) {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    if (cache == nullptr) return nullptr;
    CWideString wide;
    wide.AssignNarrow(name);
    return cache->GetImage(wide.GetBuffer());
}

void ChevronDrawer::PaintImage(MapContext* context, RectPoint at, ImageRef* image, const Rect& source) {
    context->DrawImageRect(at, image, source);
}

void ChevronDrawer::PaintLine(MapContext* context, GeoPoint from, GeoPoint to) {
    MapView* view = GetView();
    if (view == nullptr) return;
    const GeoPoint world[2] = {from, to};
    GeoPoint screen[4];
    const uint32_t n = view->ProjectPolyline(world, 2, screen);
    if (n < 2) return;
    Point points[4];
    const RectPoint origin = view->ScreenOrigin();
    for (uint32_t i = 0; i < n; ++i) points[i] = Point{screen[i].x + origin.x, screen[i].y + origin.y};
    // A negative index means the style was not found; the line is then left out rather than drawn
    // in whatever style was selected before.
    if (context->SelectStyleByName(kLineStyle) < 0) return;
    context->DrawPolyline(points, int32_t(n), false);
}

bool ChevronDrawer::Tilted(MapContext* /*context*/) const {
    const MapView* view = GetView();
    return view && view->Is3D();
}

ImageRef* ChevronDrawer::FindLookImage(MapContext* context, const char* prefix, const char* stem) {
    char name[kImageNameChars + 1];
    std::snprintf(name, sizeof name, "%s%s%s", prefix, stem, Tilted(context) ? "_3d" : "_2d");
    return FindImage(name);
}

// Points on the edges count as inside. In these world bounds top holds the smaller y.
bool ChevronDrawer::InView(MapContext* context, GeoPoint p) const {
    const Rect& r = context->WorldBounds();
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

void ChevronDrawer::DrawRingAndChevron(MapContext* context, GeoPoint screen, int32_t custom, ImageRef* ring,
                                       ImageRef* chevron) {
    if (ring) {
        // One look for the whole chevron: the look may change on the UI thread meanwhile, and a frame
        // of the other look would lie outside this ring.
        const int32_t frames = custom == 1 ? kCustomFrames : 1;
        const int32_t frame = std::clamp(m_frame.load(std::memory_order_relaxed), 0, frames - 1);
        // A strip 1600 wide has frames of 100, so frame 8 shows the columns from 800 up to 900.
        const int32_t w = custom == 1 ? ring->width / frames : ring->width;
        const int32_t h = ring->height;
        const Rect source{w * frame, 0, w * (frame + 1), h};
        PaintImage(context, Centred(screen, w, h), ring, source);
    }
    if (chevron) {
        PaintImage(context, Centred(screen, chevron->width, chevron->height), chevron,
                   Rect{0, 0, chevron->width, chevron->height});
        // Noted only when there is a chevron image; a ring alone leaves the last point as it was.
        m_lastDrawn = screen;
        m_drewChevron = true;
    }
}

bool ChevronDrawer::ToScreen(GeoPoint world, GeoPoint* screen) const {
    const MapView* view = GetView();
    // A point off the projection has no place on the screen: drawn nowhere rather than at the corner.
    if (view == nullptr || view->WorldToScreenClipped(&world, 1, screen, false) == 0) return false;
    const RectPoint origin = view->ScreenOrigin();
    screen->x += origin.x;
    screen->y += origin.y;
    return true;
}

void ChevronDrawer::DrawMovingChevron(MapContext* context, double heading, GeoPoint point) {
    MapView* view = GetView();
    GeoPoint screen;
    if (context == nullptr || view == nullptr || !ToScreen(point, &screen)) return;
    // Image 00 is the standing chevron, so the moving ones start at 01: sector 0 takes 01 and
    // sector 35 takes 36.
    const int32_t number = ChevronSector(view->GetHeading(), heading) + 1;
    const bool tilted = Tilted(context);
    const int32_t custom = CustomChevron();
    const char* prefix = custom == 1 ? kCustomPrefix : "";
    char name[kImageNameChars + 1];
    std::snprintf(name, sizeof name, "%schevron_ring%s", prefix, tilted ? "" : "_2d");
    ImageRef* ring = FindImage(name);
    std::snprintf(name, sizeof name, "%schevron_%02d%s", prefix, int(number), tilted ? "_3d" : "_2d");
    DrawRingAndChevron(context, screen, custom, ring, FindImage(name));
}

void ChevronDrawer::DrawStandingChevron(MapContext* context, GeoPoint point) {
    GeoPoint screen;
    if (context == nullptr || !ToScreen(point, &screen)) return;
    const int32_t custom = CustomChevron();
    // The standard look stands without a ring. The custom look uses its flat ring in the tilted
    // view too.
    ImageRef* ring = custom == 1 ? FindImage("mapviewer_chevron_ring_2d") : nullptr;
    DrawRingAndChevron(context, screen, custom, ring, FindLookImage(context, custom == 1 ? kCustomPrefix : "", "chevron_00"));
}

void ChevronDrawer::DrawVehicle(MapContext* context, const ChevronScene& scene, const ChevronPosition& record) {
    if (context == nullptr) return;
    // One of the two points in view is enough, since the choice between them is made only below.
    if (!InView(context, record.raw) && !InView(context, record.matched)) return;
    GeoPoint at = record.raw;
    double heading = record.gpsHeading;
    if (IsMatched(scene, record)) {
        // A matched record without a grid draws nothing; it does not fall back to the raw point.
        if (record.matchedGrid == -1) return;
        at = record.matched;
        heading = record.matchedHeading;
    }
    if (scene.headingSpeedThreshold < record.speed)
        DrawMovingChevron(context, heading, at);
    else
        DrawStandingChevron(context, at);
}

int ChevronDrawer::Draw(MapContext* context) {
    ChevronScene scene;
    if (context == nullptr || m_source == nullptr || !m_source->ReadScene(&scene)) return 0;
    ChevronPosition newest = scene.newest;
    int32_t count = scene.positionCount;
    if (scene.guidanceMode == ChevronScene::kModePlan && count <= 0 && scene.hasFirstStop) {
        // Planning without a fix: the trip's start stands in for the vehicle (micro-degrees as stored).
        newest = ChevronPosition{};
        newest.raw = scene.firstStop;
        newest.matched = scene.firstStop;
        count = 1;
    }
    // Without a position the frame ends here, so the client positions below are not drawn either.
    if (count <= 0) return 0;
    if (scene.straightLine && scene.hasDestination) {
        // While positions are extrapolated the line starts at the shown position and so meets the
        // chevron there; otherwise it starts at the newest one.
        const ChevronPosition& start = scene.extrapolating ? scene.display : newest;
        PaintLine(context, IsMatched(scene, start) ? start.matched : start.raw, scene.destination);
    }
    if (scene.fixValid || !scene.noFix) DrawVehicle(context, scene, scene.display);
    SdkWalk walk{this, context, scene.headingSpeedThreshold};
    m_source->ForEachSdkPosition(
        [](const ChevronSdkPosition& p, void* user) {
            const SdkWalk& w = *static_cast<const SdkWalk*>(user);
            w.drawer->DrawSdkPosition(w.context, p, w.threshold);
        },
        &walk);
    return 0;
}

void ChevronDrawer::DrawSdkPosition(MapContext* context, const ChevronSdkPosition& p, double threshold) {
    // Clients post from anywhere; only those in view are drawn.
    if (context == nullptr || !InView(context, p.at)) return;
    // A position exactly at the threshold stands: 50 tenths against a threshold of 5.0 is not
    // moving.
    if (threshold < p.speedTenths / 10.0)
        DrawMovingChevron(context, p.headingTenths / 10.0, p.at);
    else
        DrawStandingChevron(context, p.at);
}

int ChevronDrawer::AnimateStep() {
    if (!Animating()) return 0;
    // Load and store are separate steps, which is enough while the frame's writers share one
    // thread; a second writing thread could lose a change.
    const int32_t next = m_frame.load(std::memory_order_relaxed) + 1;
    m_frame.store(next >= FrameCount() ? 0 : next, std::memory_order_relaxed);
    return 1;
}

void ChevronDrawer::SetChevronAnimation(bool on) {
    if (on == Animating()) return;
    if (on) {
        m_frame.store(0, std::memory_order_relaxed);
        m_animating.store(true, std::memory_order_relaxed);
        SetAnimating(1, FrameCount());
    } else {
        // The custom ring stops on frame 8 of 0 to 15, whatever frame was showing.
        m_frame.store(RestingFrame(), std::memory_order_relaxed);
        m_animating.store(false, std::memory_order_relaxed);
        SetAnimating(0, FrameCount());
    }
}

int ChevronDrawer::SetCustomChevron(int32_t value) {
    // The animation has to end before m_custom changes: FrameCount and RestingFrame follow the
    // look, and must still describe the strip that is being stopped.
    if (Animating()) SetChevronAnimation(false);
    const bool custom = value == 1;
    m_custom.store(custom ? 1 : 0, std::memory_order_relaxed);
    m_frame.store(0, std::memory_order_relaxed);
    Config_SetUserInt(kSettingsSection, kCustomKey, custom ? 1 : 0);
    if (custom) SetChevronAnimation(true);
    return 0;
}

// Measures the standard look's image even while the custom look is on. Tilted ignores its context,
// so null will do.
int32_t ChevronDrawer::GetChevronHeight() {
    ImageRef* image = FindImage(Tilted(nullptr) ? "chevron_00_3d" : "chevron_00_2d");
    return image ? image->height : 0;
}

namespace {

// The code in found is that of the lookup alone: a drawer of another type under the name leaves it
// 0 with a null result, so callers test the pointer before use.
ChevronDrawer* FindChevron(MapModule& module, int32_t mapId, int* found) {
    MapDrawer* drawer = nullptr;
    *found = MapControl_GetDrawer(module, mapId, ChevronDrawer::kName, &drawer);
    return *found == 0 ? dynamic_cast<ChevronDrawer*>(drawer) : nullptr;
}

} // namespace

int MapControl_SetCustomChevron(MapModule& module, int32_t mapId, int32_t value) {
    int found = 0;
    if (ChevronDrawer* drawer = FindChevron(module, mapId, &found)) drawer->SetCustomChevron(value);
    return found;
}

int32_t MapControl_GetCustomChevron(MapModule& module, int32_t mapId) {
    int found = 0;
    FindChevron(module, mapId, &found);
    if (found != 0) return found;
    // The answer comes from the settings store; the drawer only has to exist.
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(ChevronDrawer::kSettingsSection, ChevronDrawer::kCustomKey) : 0;
}

int MapControl_SetChevronAnimation(MapModule& module, int32_t mapId, int32_t on) {
    int found = 0;
    if (ChevronDrawer* drawer = FindChevron(module, mapId, &found)) drawer->SetChevronAnimation(on != 0);
    return found;
}

int Map_SetCustomChevron(int32_t mapId, int32_t value) {
    return MapControl_SetCustomChevron(MapModule::Instance(), mapId, value);
}

int32_t Map_GetCustomChevron(int32_t mapId) {
    return MapControl_GetCustomChevron(MapModule::Instance(), mapId);
}

int Map_SetChevronAnimation(int32_t mapId, int32_t on) {
    return MapControl_SetChevronAnimation(MapModule::Instance(), mapId, on);
}
