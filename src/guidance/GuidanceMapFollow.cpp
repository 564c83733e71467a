// The guidance map follows the vehicle: whether the map may move at all, which way it faces, where on
// the screen the vehicle symbol stands, what else the view frames, and in 3D how far it zooms out with
// speed. Everything goes through the map port by the guidance map's id, on the UI thread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "guidance/GuidanceMapPort.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/GuidanceState.h"
#include "guidance/GuidanceEvents.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "platform/kernel/Clock.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"

namespace {

constexpr uint32_t kEventMapDirty = 60;
// Sent with 0 when the speed-zoom level is set to the bottom one, and with 1 when a level between
// bottom and top follows level 0.
constexpr uint32_t kEventStreetLevel = 72;
// The same pair of values for the top level: 0 on reaching it, 1 on stepping from it to a level in
// between.
constexpr uint32_t kEventOverview = 73;
// Speeds of the speed-zoom table's columns (mph) and the radii by level.
constexpr int32_t kZoomSpeeds[4] = {0, 35, 50, 80};
constexpr int32_t kZoomRadii[4][4] = {
    {300, 400, 600, 800}, {400, 500, 900, 1200}, {800, 1000, 1400, 1800}, {1400, 1600, 2200, 2600}};
constexpr double kWalkingRadius = 0.1;
constexpr double kVehicleRadius = 0.25;
constexpr double kWalkingZoom = 0.5;
// A maneuver this close (miles) while it is framed keeps the frame as it is.
constexpr double kHoldManeuverDistance = 0.04;
constexpr int32_t kMinExtent = 1000; // micro-degrees
// The box kind whose box ChooseViewTarget frames as given; for other kinds it builds a square
// around the maneuver point instead.
constexpr uint8_t kRoundaboutStretchClass = 7;

void SendValue(uint32_t id, uint32_t value) {
    if (CEventBus* bus = GetEventBus()) {
        ValueEventPayload payload(value);
        bus->Send(id, &payload);
    }
}

// A heading held in [0, 360); not-a-number as 0.
double WrapHeading(double heading) {
    if (!std::isfinite(heading)) return 0.0;
    // fmod keeps the sign of its input, so -30 stays -30 here and becomes 330 on the next step. A
    // tiny negative value plus 360 can round to exactly 360, which the last line turns into 0.
    double h = std::fmod(heading, 360.0);
    if (h < 0) h += 360.0;
    return h >= 360.0 ? 0.0 : h;
}

int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The point the map shows for a record: the matched point on a matched link, else the raw one.
GeoPoint ShownPoint(const GuidanceState& state, const PositionFix& record) {
    if (record.match.gridId != GpsRoadMatch::kNoGrid && state.IsOnMatchedLink(record))
        return GeoPoint{record.match.x, record.match.y};
    return GeoPoint{record.x, record.y};
}

// With one of these receivers active, UpdateMapView counts the fix as held even while the tick
// says it is lost.
bool SimulatedReceiver() {
    const int32_t type = GPSData::Instance().GetActiveType();
    return type == kReceiverRecordedFile || type == kReceiverTrackPlayback || type == kReceiverRouteDemo;
}

// The extent of a rectangle padded by half of each padding on each side, each axis at least the
// smallest extent wide.
Rect PaddedExtent(const Rect& r, int64_t across, int64_t vertical) {
    // The sums run in 64 bits and are cut to 32 only at the end, so a large padding cannot
    // overflow. Taking min and max first also puts swapped edges in order.
    int64_t left = std::min(r.left, r.right) - across / 2;
    int64_t right = std::max(r.left, r.right) + across / 2;
    int64_t top = std::min(r.top, r.bottom) - vertical / 2;
    int64_t bottom = std::max(r.top, r.bottom) + vertical / 2;
    if (right - left < kMinExtent) {
        // A single point without padding grows by 500 on each side and ends up 1000 micro-degrees
        // wide.
        const int64_t grow = (kMinExtent - (right - left)) / 2;
        left -= grow;
        right += grow;
    }
    if (bottom - top < kMinExtent) {
        const int64_t grow = (kMinExtent - (bottom - top)) / 2;
        top -= grow;
        bottom += grow;
    }
    return Rect{Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)};
}

// Expects edges already in order, left <= right and top <= bottom; callers start from a rectangle
// holding just one point, which meets that.
void Grow(Rect& r, GeoPoint p) {
    r.left = std::min(r.left, p.x);
    r.right = std::max(r.right, p.x);
    r.top = std::min(r.top, p.y);
    r.bottom = std::max(r.bottom, p.y);
}

// The margin key: the layout's own key when above 0, else the plain key when at least 1, else the
// default; a fraction of the screen height.
double MarginSetting(const char* key, const char* suffix, int32_t fallback) {
    char layoutKey[64];
    std::snprintf(layoutKey, sizeof layoutKey, "%s%s", key, suffix);
    // Without a suffix both keys would be the same, so the first lookup is skipped and 0 leads on
    // to the plain key. A stored 25 comes back as 0.25.
    int32_t value = suffix[0] ? GuidanceSetting("GPS", layoutKey) : 0;
    if (value <= 0) value = GuidanceSetting("GPS", key);
    if (value < 1) value = fallback;
    return value / 100.0;
}

} // namespace

// Interpolates linearly, in whole numbers, between the two columns around the speed. Level 0 at
// speed 40 lies between 35 and 50: 400 + (600 - 400) * 5 / 15 = 466. Speeds outside the table take
// the first or last column, and a level outside it the nearest row.
int32_t GuidanceState::SpeedZoomRadius(int32_t level, int32_t speed) {
    const int32_t* row = kZoomRadii[std::clamp(level, 0, kMaxSpeedZoomLevel)];
    if (speed >= kZoomSpeeds[3]) return row[3];
    if (speed <= 0) return row[0];
    for (int i = 0; i < 3; ++i) {
        const int32_t a = kZoomSpeeds[i], b = kZoomSpeeds[i + 1];
        if (speed <= b) return row[i] + (row[i + 1] - row[i]) * (speed - a) / (b - a);
    }
    return row[3];
}

void GuidanceState::SetPedestrianMode(bool on) {
    if ((pedestrian != 0) == on) return;
    GuidanceMapPort& map = Guidance_MapPort();
    if (const GpsManager* manager = Guidance_GetGpsManager(); manager && manager->IsNavDragAllowed())
        map.ClearDragged(mapId);
    // Set before SetViewMode below, which reads it to choose the walking radius and zoom.
    pedestrian = on ? 1 : 0;
    if (on) {
        map.SetViewFlags(mapId, kTrailViewFlag, kTrailViewFlag);
        minMovingSpeed = kWalkingMinSpeed;
        SetViewMode(0);
    } else {
        // The trail shows whenever trail sampling runs.
        map.SetViewFlags(mapId, kTrailViewFlag, GuidanceSetting("GPS", "Trail") != 0 ? kTrailViewFlag : 0);
        const Navigator* navigator = Guidance_GetNavigator();
        const CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
        const int32_t vehicle = trip ? trip->GetOption(TripOption::kVehicleType) : 0;
        const bool slow =
            vehicle >= int32_t(TripVehicle::kBicycle) && vehicle <= int32_t(TripVehicle::kCrowFlies);
        // The threshold decides in UpdateMapView whether the vehicle counts as moving, and in
        // PositionMap whether the map takes a new heading, so slow kinds of travel need the lower
        // one.
        minMovingSpeed = slow ? kWalkingMinSpeed : kVehicleMinSpeed;
    }
    SendValue(kEventExtrapolation, on ? 1 : 0);
}

int32_t GuidanceState::SetViewMode(int32_t mode) {
    if (mode == viewMode) return viewMode;
    // Stored first because ChooseViewTarget, called at the end, picks its target by viewMode.
    viewMode = mode;
    GuidanceMapPort& map = Guidance_MapPort();
    // In 3D the radius comes from the speed zoom in PositionMap, so the fixed one is set for 2D
    // only. A pedestrian's smaller radius then replaces it.
    if (mode == 0 && !map.Is3D(mapId)) map.SetCenter(mapId, nullptr, float(kVehicleRadius));
    if (mode == 0 && pedestrian) {
        map.SetCenter(mapId, nullptr, float(kWalkingRadius));
        map.Zoom(mapId, kWalkingZoom);
    }
    // Goes straight to the view target, past the drag, hold and standing checks of UpdateMapView,
    // so a change of mode shows at once even for a stopped vehicle.
    if (const PositionFix* newest = GetLatestPosition()) ChooseViewTarget(*newest);
    return viewMode;
}

// Clamps the level, stores it in the user settings and returns the level before the change. The
// map is not moved here: PositionMap sees that the level differs from speedZoomRow on its next 3D
// pass and jumps to the new radius.
int32_t GuidanceState::SetSpeedZoomLevel(int32_t level) {
    const int32_t previous = speedZoomLevel;
    if (level < 1) {
        level = 0;
        SendValue(kEventStreetLevel, 0);
    } else if (level >= kMaxSpeedZoomLevel) {
        level = kMaxSpeedZoomLevel;
        SendValue(kEventOverview, 0);
    } else {
        if (previous == 0) SendValue(kEventStreetLevel, 1);
        if (previous == kMaxSpeedZoomLevel) SendValue(kEventOverview, 1);
    }
    speedZoomLevel = level;
    Config_SetUserInt("User Settings", "SpeedVarZoomLevel", level);
    return previous;
}

void GuidanceState::MarkMapDirty() {
    Guidance_MapPort().MarkDirty(mapId);
    SendValue(kEventMapDirty, uint32_t(mapId));
}

void GuidanceState::FollowLatestPosition() {
    const PositionFix* newest = GetLatestPosition();
    if (newest == nullptr) return;
    // The view is built from the copy in cursor, so the position drawn and the position the map is
    // placed by are the same record.
    cursor = *newest;
    UpdateMapView(cursor, false);
}

// Decides whether this pass may move the map, then leaves the choice of view to ChooseViewTarget.
// A view dragged by the user is left where it is, though the map is still marked dirty.
void GuidanceState::UpdateMapView(const PositionFix& record, bool holdAtManeuver) {
    GuidanceMapPort& map = Guidance_MapPort();
    const GpsManager* manager = Guidance_GetGpsManager();
    const bool dragAllowed = GuidanceSetting("User Settings", "AllowNavDrag") != 0 || pedestrian;
    const bool userMoved = dragAllowed && map.Dragged(mapId);

    const bool fixHeld = SimulatedReceiver() || (manager && !manager->tick.fixLost);
    // The comparison is strict: a speed equal to minMovingSpeed counts as standing. With no
    // manager and no simulated receiver the fix counts as not held.
    const bool moving = record.speed > minMovingSpeed && fixHeld;
    bool skip;
    // A locate request takes the moving branch, so it can shift the map for a vehicle that stands
    // still or is off the road. holdView still blocks it.
    if (moving || locateRequested) {
        skip = holdView != 0;
        standingSeen = 0;
    } else if (record.match.gridId == GpsRoadMatch::kNoGrid) {
        // Standing off the road: nothing to settle the map on.
        skip = true;
        standingSeen = 0;
    } else {
        // A stopped vehicle moves the map once and then leaves it alone.
        skip = standingSeen ? true : holdView != 0;
        standingSeen = 1;
    }
    if (userMoved) {
        MarkMapDirty();
        return;
    }
    if (skip) return;
    map.ClearToolTip(mapId);
    const Navigator* navigator = Guidance_GetNavigator();
    // While the frame is held no new target is chosen, but the map is still marked dirty. This
    // applies in 2D maneuver view with a destination, either at the caller's wish or close to the
    // maneuver.
    const bool holdManeuver =
        !map.Is3D(mapId) && viewMode == 1 && navigator && navigator->HasDestination() &&
        (holdAtManeuver || navigator->RouteDistance(Navigator::kNextManeuverDistance) <= kHoldManeuverDistance);
    if (!holdManeuver) ChooseViewTarget(record);
    MarkMapDirty();
}

// Picks what the view frames besides the vehicle and passes it to PositionMap. View mode 1 aims at
// the next maneuver and mode 2 at the next shown stop; with no target the vehicle alone is placed.
// A pedestrian whose map is not heading-up takes the last branch, which aims at the stop in each
// view mode.
void GuidanceState::ChooseViewTarget(const PositionFix& record) {
    GuidanceMapPort& map = Guidance_MapPort();
    const Navigator* navigator = Guidance_GetNavigator();
    // The next stop the driver is shown; a hidden waypoint is not framed.
    const StopRecord* nextStop =
        navigator && navigator->HasDestination() ? Navigator::FindNextShownStop(navigator->GetTrip()) : nullptr;
    const bool destination = nextStop != nullptr;
    GeoPoint target{0, 0};
    bool hasTarget = false;
    bool hasBox = false;
    Rect box{0, 0, 0, 0};
    bool zoomToFit = true;
    bool frameTarget = true;

    if (!pedestrian || headingUp) {
        if (map.Is3D(mapId)) {
            // The 3D view is heading-up whatever the setting says, and it frames no target.
            headingUp = 1;
            PositionMap(record);
            return;
        }
        headingUp = GuidanceSetting("GPSInfo", "MapHeadingUp") != 0 ? 1 : 0;
        if (viewMode == 1 && navigator) {
            GeoPoint point{0, 0};
            int32_t kind = 0;
            // When this succeeds, point, box and kind are filled. When it fails, a handled match
            // falls back to the start of the current maneuver, as a point without a box.
            if (navigator->GetNextManeuverBox(&point, &box, &kind, true)) {
                target = point;
                hasTarget = true;
                hasBox = true;
                if (kind != kRoundaboutStretchClass) {
                    // A square about the maneuver as wide as the arrow drawn at it.
                    const int32_t half = int32_t(std::lround(map.ArrowLength(mapId) * 0.5 * kMicroDegreesPerMetre));
                    box = Rect{Clamp32(int64_t(point.x) - half), Clamp32(int64_t(point.y) - half),
                               Clamp32(int64_t(point.x) + half), Clamp32(int64_t(point.y) + half)};
                }
            } else if (record.match.handled) {
                const CTrip* trip = navigator->GetTrip();
                const TripDirections* directions = trip ? const_cast<CTrip*>(trip)->Directions() : nullptr;
                // The index can be below 0, so it is raised to the first maneuver.
                const Maneuver* current =
                    directions ? directions->Maneuvers().Get(std::max(navigator->CurrentManeuverIndex(), 0)) : nullptr;
                if (current) {
                    target = GeoPoint{current->startPoint.x, current->startPoint.y};
                    hasTarget = true;
                }
            }
        } else if (viewMode == 2 && destination) {
            target = GeoPoint{nextStop->Longitude, nextStop->Latitude};
            hasTarget = true;
        }
    } else if (destination) {
        target = GeoPoint{nextStop->Longitude, nextStop->Latitude};
        hasTarget = true;
        // The map turns towards the stop in each view mode, but its extent is fitted around the
        // stop only in mode 2.
        frameTarget = viewMode == 2;
        zoomToFit = false;
    }
    if (!hasTarget) {
        PositionMap(record);
        return;
    }
    if (hasBox) {
        const GeoPoint vehicle = ShownPoint(*this, record);
        // Starts as the vehicle's point alone and grows over the maneuver point and both box
        // corners, so all of them fit in view.
        Rect frame{vehicle.x, vehicle.y, vehicle.x, vehicle.y};
        Grow(frame, target);
        Grow(frame, GeoPoint{box.left, box.top});
        Grow(frame, GeoPoint{box.right, box.bottom});
        // From here the target is the middle of the box, which decides the heading. For the square
        // it is the maneuver point again; for a kept box it can lie elsewhere.
        target = GeoPoint{int32_t((int64_t(box.left) + box.right) / 2), int32_t((int64_t(box.top) + box.bottom) / 2)};
        PositionMap(record, &target, &frame, zoomToFit, frameTarget);
        return;
    }
    PositionMap(record, &target, nullptr, zoomToFit, frameTarget);
}

void GuidanceState::ReadChevronMargins(int32_t layoutClass, const char* suffix) {
    chevronMargin2D = MarginSetting("ChevronBufferPct", suffix, 25);
    chevronMargin3D = MarginSetting("ChevronBufferPct3d", suffix, 30);
    marginLayoutClass = layoutClass;
}

// Works in 64ths of the screen: m is the vehicle's margin from its edge, t the target's row from
// the top, v the place along the edge. The order is heading, margins, extent, rotation or
// quadrant, 3D radius, and last the move, since the move relies on the scale set before it.
void GuidanceState::PositionMap(const PositionFix& record, const GeoPoint* target, const Rect* frame, bool zoomToFit,
                                bool frameTarget) {
    GuidanceMapPort& map = Guidance_MapPort();
    const GeoPoint pos = ShownPoint(*this, record);
    // Stays 0 on the early returns below, so lastAnchor and lastAnchorWorld count as current only
    // after a pass that reached the end.
    anchorPlaced = 0;

    // Heading: the road's (or the course) while moving, towards the target when there is one.
    const double speed = std::isfinite(record.speed) ? std::clamp(record.speed, 0.0, kSpeedCeiling) : 0.0;
    if (speed > minMovingSpeed) {
        const bool onLink = record.match.gridId != GpsRoadMatch::kNoGrid;
        const double heading = onLink ? record.match.heading : record.course;
        if (std::isfinite(heading)) mapHeading = WrapHeading(heading);
    }
    // A target overrides the road's heading, even for a standing vehicle. Without one, a standing
    // vehicle keeps the heading it had.
    if (target) mapHeading = WrapHeading(GeoBearing(pos, *target, mapHeading));
    // The remainder matters after rounding: 359.6 rounds to 360 and must become 0.
    const int32_t c = int32_t(std::lround(mapHeading)) % 360;

    int32_t layoutClass = -1;
    char suffix[16] = {};
    map.DisplayLayout(&layoutClass, suffix, int32_t(sizeof suffix));
    if (layoutClass != marginLayoutClass) ReadChevronMargins(layoutClass, suffix);

    int32_t width = 0, height = 0;
    // Also keeps the division by height below from dividing by zero.
    if (!map.GetScreenSize(mapId, &width, &height) || width <= 0 || height <= 0) return;
    const bool threeD = map.Is3D(mapId);
    int32_t m = int32_t(chevronMargin2D * kScreenUnits);
    // The symbol's height in 64ths of the screen: 60 pixels of 480 give 8. The margin is at least
    // that, so 25 percent, which is 16, wins here.
    const int32_t symbol = int32_t(int64_t(std::max(map.ChevronHeight(mapId), 0)) * kScreenUnits / height);
    m = std::clamp(std::max(m, symbol), 0, kMaxChevronMargin);

    bool rotate = headingUp && map.Centered(mapId);
    int32_t t = zoomToFit ? 16 : 6;

    framed = 0;
    if (target && frameTarget) {
        Rect rect = frame ? *frame : Rect{pos.x, pos.y, pos.x, pos.y};
        Grow(rect, *target);
        lastFrame = rect;
        framed = 1;
        // A degree of longitude shrinks with latitude, so the width is scaled before the diagonal
        // is taken: at 60 degrees, 2000 units across count as 1000.
        const double cosLat = std::cos(pos.y * 1e-6 * 3.14159265358979323846 / 180.0);
        const double w = (double(rect.right) - rect.left) * cosLat;
        const double h = double(rect.bottom) - rect.top;
        const int64_t d = std::llround(std::hypot(w, h));
        const bool accepted = headingUp == 1 ? map.IsWidthUnder15Miles(mapId, Clamp32(d)) : rotate;
        const int64_t absWidth = std::llabs(int64_t(rect.right) - rect.left);
        const int64_t absHeight = std::llabs(int64_t(rect.bottom) - rect.top);
        if (accepted) {
            m = std::max(m, 3);
            // The view is turned so that the target lies straight ahead: the whole diagonal has to fit
            // between the top margin and the vehicle's row, so the extent is 64 k high.
            const int64_t k = d / (kScreenUnits - m - t);
            map.SetExtent(mapId, PaddedExtent(rect, 0, std::max<int64_t>(kScreenUnits * k - absHeight, 0)));
        } else {
            rotate = false;
        }
        // Also runs when the width was accepted but the map is not centered; the extent set here
        // then replaces the one above.
        if (!accepted || !rotate) {
            m = std::max(m, 6);
            // With m = 16, k is 1024 / 48 = 21, so a rectangle 6400 wide gains 2100 on each side.
            // The factor 2 is there because PaddedExtent halves its paddings.
            const int64_t k = int64_t(kScreenUnits) * m / (kScreenUnits - m);
            map.SetExtent(mapId, PaddedExtent(rect, 2 * (k * absWidth / kScreenUnits), 2 * (k * absHeight / kScreenUnits)));
        }
    }
    // The 3D margin takes over only after the framing above, which uses the 2D one. A setting of
    // 30 percent gives 19 before the clamp.
    if (threeD) m = std::clamp(int32_t(chevronMargin3D * kScreenUnits), 0, kMaxChevronMargin);

    int32_t v = 32;
    if (rotate) {
        map.SetHeading(mapId, mapHeading);
        viewQuadrant = 8;
        if (zoomToFit && target) {
            // Placing the target is enough: the extent was scaled so that the vehicle falls on its
            // own row. With t = 16 the target stands a quarter of the way down.
            map.MoveWorldPointToScreen(mapId, *target, GeoPoint{width / 2, height * t / kScreenUnits});
            return;
        }
    } else {
        map.SetHeading(mapId, 0.0);
        Rect current;
        if (map.GetExtent(mapId, &current)) map.SetExtent(mapId, PaddedExtent(current, 0, 0));
        // North-up, the vehicle stands near the edge it is heading away from, so most of the view
        // lies ahead; mode 0 keeps it in the middle. Heading 30 gives quadrant 8, the bottom edge,
        // with v = 32 - 16 = 16, a quarter in from the left. Within each quadrant v slides along
        // the edge between 7 and 57.
        if (viewMode == 0) {
            viewQuadrant = 0;
        } else if (c < 45) {
            viewQuadrant = 8;
            v = 32 - c * 25 / 45;
        } else if (c > 315) {
            viewQuadrant = 8;
            v = (360 - c) * 25 / 45 + 32;
        } else if (c <= 135) {
            viewQuadrant = 1;
            v = (90 - c) * 25 / 45 + 32;
        } else if (c <= 224) {
            viewQuadrant = 4;
            v = (c - 180) * 25 / 45 + 32;
        } else {
            viewQuadrant = 2;
            v = (c - 270) * 25 / 45 + 32;
        }
    }

    GeoPoint anchor{width / 2, height / 2};
    // 64-bit products, shifted by 6 to divide by 64. On an 800 by 480 screen, quadrant 8 with m =
    // 16 and v = 32 gives the pixel (400, 360).
    const int64_t W = width, H = height;
    switch (viewQuadrant) {
    case 1: anchor = GeoPoint{int32_t((W * m) >> 6), int32_t((H * v) >> 6)}; break;
    case 2: anchor = GeoPoint{int32_t((W * (kScreenUnits - m)) >> 6), int32_t((H * v) >> 6)}; break;
    case 4: anchor = GeoPoint{int32_t((W * v) >> 6), int32_t((H * m) >> 6)}; break;
    case 8: anchor = GeoPoint{int32_t((W * v) >> 6), int32_t((H * (kScreenUnits - m)) >> 6)}; break;
    default: break;
    }

    if (threeD) {
        const int32_t s = int32_t(std::lround(speed));
        const int32_t level = std::clamp(speedZoomLevel, 0, kMaxSpeedZoomLevel);
        // A new level jumps to its radius at once; a new speed at the same level glides there.
        // Speeds are compared as whole numbers, so small changes do not restart the glide.
        if (level != speedZoomRow) {
            speedZoomRow = level;
            zoomStart = zoomTarget = zoomCurrent = SpeedZoomRadius(level, s);
            zoomSpeed = s;
        } else if (s != zoomSpeed) {
            zoomSpeed = s;
            // Dated 100 ms back so that the first pass already moves a step. Starting from
            // zoomCurrent lets a glide cut short continue from where it stands.
            zoomStartTick = platform::GetTickCount() - 100;
            zoomStart = zoomCurrent;
            zoomTarget = SpeedZoomRadius(level, s);
        }
        if (zoomCurrent != zoomTarget) {
            // Unsigned subtraction stays right when the tick counter wraps.
            const uint32_t elapsed = platform::GetTickCount() - zoomStartTick;
            if (elapsed <= kZoomGlideMs && zoomCurrent != 0)
                zoomCurrent = zoomStart + int32_t(int64_t(zoomTarget - zoomStart) * elapsed / kZoomGlideMs);
            else
                zoomCurrent = zoomTarget;
        }
        map.SetCenter(mapId, nullptr, float(zoomCurrent * 0.001));
    }

    Rect extent;
    // The extent's edges may come in either order, hence min and max. The limits are changed
    // before the move below, and only for a vehicle outside the extent.
    if (map.GetExtent(mapId, &extent) &&
        (pos.x < std::min(extent.left, extent.right) || pos.x > std::max(extent.left, extent.right) ||
         pos.y < std::min(extent.top, extent.bottom) || pos.y > std::max(extent.top, extent.bottom)))
        map.SetRegionLimits(mapId, 0);
    map.MoveWorldPointToScreen(mapId, pos, anchor);
    lastAnchor = anchor;
    lastAnchorWorld = pos;
    anchorPlaced = 1;
}
