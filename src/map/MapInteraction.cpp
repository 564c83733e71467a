/*
 * Turns a map window's pointer, hold, pinch and timer messages into panning, rotating, band
 * selection, zooming, road and city marks, place picking and tool tips. HandleEvent dispatches a
 * message; the press chooses the gesture by setting flags in the shared MouseEventState, moves
 * carry it on from m_last, and the release finishes it and acts by mouse mode. Hit tests go
 * through HitAt, picked locations through PickLocation, and results leave through Report. Code
 * that works on a MapInstance takes a counted reference and releases it before returning. Hooks in
 * m_sources, where given, replace the program's own modules.
 */
#include "map/MapInteraction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "geocode/address/StopSnap.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "link/CleanupMatches.h"
#include "link/StreetNames.h"
#include "map/CachedLink.h"
#include "map/CityDrawer.h"
#include "map/InteractionDrawers.h"
#include "map/LinkCache.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/PlaceDrawer.h"
#include "map/ShieldDrawer.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "poi/POIRecords.h"
#include "stopmgr/StopTexts.h"
#include "trip/AvoidFavorStore.h"
#include "trip/TripModule.h"

namespace {

namespace win = platform::window;

constexpr const char* kMouse = "Mouse";
constexpr const char* kNoName = "No Name";
constexpr uint32_t kEventControlA = 85;
constexpr uint32_t kEventControlB = 86;
constexpr uint32_t kEventControl = 87;
constexpr int32_t kCleanupMode = 7;
// Positions along a link run from 0 to 10000, so 2500 is a quarter of its length and 5000 its
// middle.
constexpr uint16_t kMaxPercent = 10000;
constexpr uint16_t kMiddlePercent = 5000;

// The fallback counts only when there is no configuration store; with one, GetInt's answer is
// passed on unchanged.
int32_t Setting(const char* section, const char* key, int32_t fallback) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : fallback;
}

// Copies at most units - 1 UTF-16 units, never half of a surrogate pair; always terminated.
void CopyUnits(char16_t* out, int32_t units, const char16_t* text) {
    if (units <= 0) return;
    int32_t n = 0;
    while (text && text[n] != 0 && n < units - 1)
        ++n;
    // Here the room ran out before the text did. If the last unit kept is the first half of a
    // surrogate pair, its partner was cut off, so it goes too: with units 4 and "ab" followed by a
    // pair, n falls from 3 to 2. A null text leaves n at 0 and is never read.
    if (n == units - 1 && n > 0 && text[n] != 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    std::copy(text, text + n, out);
    out[n] = 0;
}

// A text filled up to its last unit by someone else ends on a whole character.
void DropHalfPair(char16_t* text, int32_t units) {
    int32_t n = 0;
    while (n < units && text[n] != 0)
        ++n;
    // Without a terminator inside the buffer, the last unit gives way to one, which may itself
    // split a pair; the next test removes the half left over. units must be at least 1, or the
    // index falls before the buffer.
    if (n == units) text[--n] = 0;
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) text[n - 1] = 0;
}

// Appends behind what out already holds, within the same total size. With units 8 and "Reno" in
// place, 4 units remain and 3 of them can carry text. A full buffer without a terminator leaves 0
// units, and CopyUnits then writes nothing.
void AppendUnits(char16_t* out, int32_t units, const char16_t* text) {
    int32_t used = 0;
    while (used < units && out[used] != 0)
        ++used;
    CopyUnits(out + used, units - used, text);
}

// The 8-bit (UTF-8) text as UTF-16 into out, cut as CopyUnits.
void FromNarrow(char16_t* out, int32_t units, const char* text) {
    CWideString wide;
    wide.AssignNarrow(text ? text : "");
    CopyUnits(out, units, wide.GetBuffer());
}

// The point at percent / 10000 of the length of the link's cached shape; false when it is not cached.
bool PointAlongLink(MapModule& module, uint32_t gridId, uint32_t link, uint16_t percent, GeoPoint* out) {
    LinkCache* cache = module.GetLinkCache();
    if (cache == nullptr) return false;
    // Held until the last point is read, since grid, link and points are reached through pointers
    // into the cache. There is no return between here and Unlock, and an early one would leave the
    // cache locked.
    cache->Lock();
    bool found = false;
    const LinkCacheGrid* grid = cache->FindEntry(gridId);
    if (grid && link < grid->links.Count()) {
        const CachedLink& l = grid->links[link];
        // The range is checked against the grid's points before any is read, with the sum taken in
        // 64 bits so that it cannot wrap. A link without shape points fails here and the caller
        // gets false.
        if (l.firstShape >= 0 && l.shapeCount >= 1 &&
            uint64_t(l.firstShape) + l.shapeCount <= grid->points.Count()) {
            const GeoPoint* p = grid->points.Data() + l.firstShape;
            double total = 0;
            for (uint32_t i = 1; i < l.shapeCount; ++i)
                total += std::hypot(double(p[i].x) - p[i - 1].x, double(p[i].y) - p[i - 1].y);
            // The distance still to walk. With pieces of 40 and 160 and percent 2500, left starts
            // at 50; the first piece uses up 40, and the point lies 10 / 160 = 0.0625 of the way
            // along the second.
            double left = total * percent / kMaxPercent;
            *out = p[0];
            for (uint32_t i = 1; i < l.shapeCount; ++i) {
                const double piece = std::hypot(double(p[i].x) - p[i - 1].x, double(p[i].y) - p[i - 1].y);
                // Two equal neighbouring points make a piece of length 0, which would divide by
                // zero when left is 0 as well. If rounding leaves a rest after the last piece, out
                // already holds the last point, because it is moved on with each piece passed.
                if (piece >= left && piece > 0) {
                    const double f = left / piece;
                    *out = GeoPoint{int32_t(std::lround(p[i - 1].x + f * (double(p[i].x) - p[i - 1].x))),
                                    int32_t(std::lround(p[i - 1].y + f * (double(p[i].y) - p[i - 1].y)))};
                    break;
                }
                left -= piece;
                *out = p[i];
            }
            found = true;
        }
    }
    cache->Unlock();
    return found;
}

// This and the next function drop the context argument, so that they have the same signature as
// the hooks in m_sources and can stand in for a null one.
int DefaultSnapAndName(void*, int32_t lon, int32_t lat, StopRecord* stop) {
    return Geo_SnapStopAndNameStreet(lon, lat, stop);
}
int DefaultSnapToRoad(void*, int32_t lon, int32_t lat, StopRecord* stop) {
    return Geo_SnapStopToRoad(lon, lat, 0, stop);
}

} // namespace

MapInteraction::MapInteraction(MapModule* module, const MapInteractionSources& sources)
    : m_module(module), m_sources(sources) {
    SetPriority(kPriority);
    ResetStopRecord(&m_picked);
}

// A handler made without a module works on the program's single one.
MapModule& MapInteraction::Module() const {
    return m_module ? *m_module : MapModule::Instance();
}

// Without an attached state, reads and writes land in one static spare, so callers need no null
// test. That spare is shared by all handlers in this position, and flags set in it stay set
// between calls.
MouseEventState& MapInteraction::S() const {
    static MouseEventState none;
    return State() ? *State() : none;
}

// The result is 1 for a message that was dealt with and 0 for one left to others, though several
// cases pass on what their gesture method answers. Releases, holds and pinches can therefore
// answer either way, depending on the state.
int MapInteraction::HandleEvent(int32_t mapId, uint32_t message, int32_t x, int32_t y, uintptr_t wParam) {
    switch (message) {
    case win::kWmLButtonDown:
        OnPress(mapId, x, y);
        return 1;
    case win::kWmMouseMove:
        OnMove(mapId, x, y);
        return 1;
    case win::kWmLButtonUp:
        return OnRelease(mapId, x, y, wParam);
    case kMapMessageThrow:
        // The message code travels in wParam's place, which is how OnRelease tells a throw from a
        // plain release.
        return OnRelease(mapId, x, y, kMapMessageThrow);
    case win::kWmRButtonDown:
        // Only the point is noted; a city or place search in PickLocation looks there.
        m_selectionStart = RectPoint{x, y};
        return 0;
    case win::kWmRButtonUp:
        OnRightRelease(mapId, x, y);
        return 1;
    case kMapMessageHoldDown:
        return OnHold(mapId, x, y);
    case kMapMessageMultiTouchDown:
        // In the pinch messages wParam carries the second finger, x in the low 16 bits and y in
        // the next 16, while x and y are the first finger.
        return OnPinchStart(mapId, x, y, uint32_t(wParam));
    case kMapMessageMultiTouchMove:
        return OnPinchMove(mapId, x, y, uint32_t(wParam));
    case kMapMessageMultiTouchUp:
        return OnPinchEnd(mapId);
    case win::kWmLButtonDoubleClick:
        return 1;
    case win::kWmTimer:
        // Only the handler's own timer is started afresh; other timer ids pass through untouched.
        if (wParam == kTimerId) {
            if (m_sources.rearmTimer) {
                m_sources.rearmTimer(m_sources.ctx, S().window, kTimerId, kTimerMs);
            } else if (S().window != 0) {
                win::KillTimer(S().window, kTimerId);
                win::SetTimer(S().window, kTimerId, kTimerMs);
            }
        }
        return 0;
    default:
        return 0;
    }
}

// Turns the map by the finger's way from m_last to the new point, so the caller may move m_last on
// only afterwards. RotateByDrag wants points relative to the view: with the origin at (100, 50), a
// last point of (300, 250) becomes (200, 200).
void MapInteraction::Turn(int32_t mapId, int32_t x, int32_t y) {
    MapInstance* map = MapControl_Acquire(Module(), mapId);
    if (map == nullptr) return;
    if (MapView* view = map->View()) {
        const RectPoint origin = view->ScreenOrigin();
        map->RotateByDrag(GeoPoint{m_last.x - origin.x, m_last.y - origin.y},
                          GeoPoint{x - origin.x, y - origin.y});
        map->Redraw();
    }
    map->Release();
}

int MapInteraction::Report(int32_t mapId, uint32_t code, int32_t x, int32_t y, const void* data) {
    // A selection goes to the map's own client when it registered one.
    if (code == kMapReportSelection) {
        MapInstance* map = MapControl_Acquire(Module(), mapId);
        // Decided while the reference is held, since the map may be deleted by the Release below.
        // With a client registered, its answer is final, even when it is 0, and the handler's own
        // callback is not asked.
        const bool client = map && map->ClientCallback();
        const int result = client ? MapInput_NotifyClient(map, mapId, code, x, y, data) : 0;
        if (map) map->Release();
        if (client) return result;
    }
    if (m_callback) {
        const MapInteractionReport report = {mapId, S().mouseMode, code, x, y, data};
        return m_callback(m_callbackCtx, report);
    }
    // The last resort passes on only the code and the data; the map id, the mouse mode and the
    // point do not reach it.
    return Map_ReportMouse(code, static_cast<const int32_t*>(data));
}

// Only a code of 1 counts as a hit. The raw code stays in m_hitCode, because PickLocation must
// tell a map that found nothing from one that could not answer. The record is cleared first, so a
// miss never shows words from an earlier test.
int MapInteraction::HitAt(int32_t mapId, int32_t x, int32_t y, uint32_t kinds, GeoPoint* world,
                          MapHitInfo* hit) {
    *hit = MapHitInfo{};
    int32_t kind = int32_t(kinds);
    m_hitCode = MapControl_HitTest(Module(), mapId, x, y, &kind, world, hit);
    return m_hitCode == 1 ? 1 : 0;
}

void MapInteraction::HideToolTip(int32_t mapId) {
    MapControl_ShowToolTip(Module(), mapId, 0, 0, 0, nullptr, nullptr, 0);
}

// Works from m_picked, so a new pick has to be stored there before this is called.
void MapInteraction::KeepToolTipItem(int32_t mapId) {
    if (MapInstance* map = MapControl_Acquire(Module(), mapId)) {
        map->SetToolTipItem(m_picked);
        map->Release();
    }
}

int MapInteraction::OnPress(int32_t mapId, int32_t x, int32_t y) {
    MouseEventState& s = S();
    // Closes a band left open by an earlier press. TrackSelection takes its first call as the
    // starting corner, so without this the new press would only move the old band's second corner.
    MapControl_EndSelection(Module(), mapId, x, y, nullptr);
    m_selectionStart = RectPoint{0, 0};
    m_press = RectPoint{x, y};
    m_pressed = true;
    // The rotate drag starts on the rotate button (a view that lists "RotateButton").
    MapHitInfo hit;
    // The rotate button comes before everything else: a hit on it starts no band, hides no tool
    // tip and leaves the drag flags alone. m_last is set here so that the first move turns from
    // the pressed point.
    if (HitAt(mapId, x, y, kHitRotate, nullptr, &hit)) {
        if (hit.words[0] != kHitRotate) return 1;
        s.InRotate = 1;
        m_last = RectPoint{x, y};
        return 1;
    }
    HideToolTip(mapId);
    // In pick mode a new press first settles the previous pick. m_last is not updated until the
    // end of this method, so the report names the earlier point, not the one just pressed.
    if (s.PickStop) {
        KeepToolTipItem(mapId);
        Report(mapId, kMapReportPicked, m_last.x, m_last.y, nullptr);
    }
    const int32_t mode = s.mouseMode;
    bool start = false;
    if (mode == kMouseModeDragMap) {
        start = true;
    } else if (mode == kMouseModeDisabled) {
        start = false;
    } else if (mode == kMouseModeSelectCircle) {
        start = MapControl_TrackSelection(Module(), mapId, x, y, s.shape, 0) >= 0 ||
                MapControl_TrackSelection(Module(), mapId, x, y, s.shape, 0) >= 0;
    } else {
        // Selecting a rectangle draws the band in the "DataCarving" style; the other modes that
        // arrive here use "BoxZoom". OnMove has to make the same choice, or the band would change
        // its look at the first move.
        const int32_t boxZoom = mode == kMouseModeSelectRect ? 0 : 1;
        start = MapControl_TrackSelection(Module(), mapId, x, y, s.shape, boxZoom) >= 0;
    }
    if (start) {
        m_selectionStart = RectPoint{x, y};
        s.SelectingRect = mode != kMouseModeDragMap;
        // Drag mode pans unless a rotation is under way, and each other mode that got this far
        // holds a band. SelectingRect and InDrag are thus never both set by one press.
        s.InDrag = mode == kMouseModeDragMap && !s.InRotate;
        if (!s.InDrag) MapControl_EndDrag(Module(), mapId);
    }
    m_last = RectPoint{x, y};
    return 1;
}

int MapInteraction::OnMove(int32_t mapId, int32_t x, int32_t y) {
    MouseEventState& s = S();
    m_mapId = mapId;
    // Panning and turning are tied to drag mode, so switching the mode in mid-gesture stops them
    // even with a flag still set. When both flags are set, panning wins.
    if (s.mouseMode == kMouseModeDragMap && (s.InDrag || s.InRotate)) {
        if (s.InDrag) {
            if (x == m_last.x && y == m_last.y) return 1;
            const GeoPoint from = {m_last.x, m_last.y}, to = {x, y};
            MapControl_Drag(Module(), mapId, &from, &to);
        } else {
            Turn(mapId, x, y);
        }
        // Moved on only after the step is done: each step runs from the previous point, and m_last
        // is the "from" of both the drag and the turn.
        m_last = RectPoint{x, y};
        return 1;
    }
    if (s.SelectingRect) {
        const int32_t boxZoom =
            s.mouseMode == kMouseModeSelectRect || s.mouseMode == kMouseModeSelectCircle ? 0 : 1;
        // The sprites are redrawn only when the map took the point; a negative code means the band
        // did not change.
        if (MapControl_TrackSelection(Module(), mapId, x, y, s.shape, boxZoom) >= 0) s.RedrawSprites = 1;
    }
    s.InStopped = 0;
    m_last = RectPoint{x, y};
    return 1;
}

// Fits the map to the band's world rectangle. The heading is given along because the call sets
// both; OnRelease passes the one it read before ending the band, so the map keeps its turn.
void MapInteraction::ZoomToBand(int32_t mapId, const Rect& world, double heading) {
    MapControl_SetCenterAndHeading(Module(), mapId, &world, heading, nullptr);
}

// Returns the id of a set that the store holds, which may differ from the one asked for, so
// callers must go on with the result. The new id is saved under the key OnRelease reads; otherwise
// each tap would make another set.
int32_t MapInteraction::EnsureLinkSet(AvoidFavorStore* store, int32_t linkSet) {
    if (store->FindGroupIndex(linkSet) >= 0) return linkSet;
    // The configured set may be gone (the store starts empty each run): the taps get one of their own.
    const int32_t made = store->NewGroup(kLinkSetName);
    Config_SetUserInt(kMouse, "LinkIDSet", made);
    return made;
}

bool MapInteraction::ToggleRoad(int32_t mapId, const MapHitInfo& hit, uint32_t kind, int32_t linkSet) {
    // A link number past what the store's 16 bits hold would name another link.
    if (int32_t(hit.words[1]) != mapId || hit.words[3] > UINT16_MAX) return false;
    AvoidFavorStore* store = Store();
    if (store == nullptr) return false;
    const int32_t group = EnsureLinkSet(store, linkSet);
    store->EnableGroup(group);
    const uint32_t grid = hit.words[2];
    const uint16_t link = uint16_t(hit.words[3]);
    // Both marks are asked for at once, as the outcome depends on the pair. Tapping to avoid a
    // plain road adds the mark, and tapping again removes it. Tapping to avoid a favoured road
    // removes the favour first and then adds the avoid mark, so the road does not carry both. The
    // result tells whether the store took the change.
    const uint32_t now = store->GetLinkFlags(grid, link, kAvoidFlag | kFavourFlag);
    const uint32_t other = kind == kFavourFlag ? kAvoidFlag : kFavourFlag;
    if (now & kind) return store->RemoveLink(group, grid, link) == 1;
    if (now & other) store->RemoveLink(group, grid, link);
    return store->AddLink(group, 0, grid, link, kind, kind, false) >= 0;
}

// Flips the label of the city that was hit. A LabelFlag other than 1 counts as unlabelled, so the
// tap then sets the mark. A hit on another map, or a view without the city drawer, changes
// nothing.
void MapInteraction::ToggleCityLabel(int32_t mapId, const MapHitInfo& hit) {
    if (int32_t(hit.words[1]) != mapId) return;
    MapDrawer* drawer = nullptr;
    if (MapControl_GetDrawer(Module(), mapId, CityDrawer::kName, &drawer) != 0) return;
    if (auto* towns = dynamic_cast<CityDrawer*>(drawer))
        towns->SetCityMark(&hit, towns->LabelFlag(&hit) == 1 ? 0 : 1);
}

int MapInteraction::OnRelease(int32_t mapId, int32_t x, int32_t y, uintptr_t wParam) {
    MouseEventState& s = S();
    // OnHold has already acted on this press. Its release only ends the hold, and clearing
    // m_pressed keeps it from being taken for a tap.
    if (s.HoldingDown) {
        s.HoldingDown = 0;
        m_pressed = false;
        return 0;
    }
    const int32_t mode = s.mouseMode;
    if (mode == kMouseModeDragMap && s.InDrag) {
        s.Refresh = 1;
        // The request pairs the release point with m_last, still the point of the last move, so
        // this has to come before the tap code below overwrites it. Refresh is taken back once a
        // throw has been requested.
        if (wParam == kMapMessageThrow && Setting("Features", "MapAllowThrow", 1) != 0) {
            const MapThrowRequest request = {x, y, m_last.x, m_last.y};
            MapControl_Throw(Module(), mapId, &request);
            s.Refresh = 0;
        }
        s.InDrag = 0;
        MapControl_EndDrag(Module(), mapId);
    } else if (mode == kMouseModeDragMap && s.InRotate) {
        s.Refresh = 1;
        s.InRotate = 0;
    } else if (s.SelectingRect) {
        double heading = 0.0;
        // The heading starts at 0.0 and is read before the band ends, for the zooms in the switch
        // below.
        MapControl_GetHeading(Module(), mapId, &heading);
        Rect world = {0, 0, 0, 0};
        if (MapControl_EndSelection(Module(), mapId, x, y, &world) == 0) s.Refresh = 1;
        const int32_t linkSet = Setting(kMouse, "LinkIDSet", 0);
        // Differences taken as 16-bit values, as the packed points they came in.
        const bool large = std::abs(int32_t(int16_t(x - m_selectionStart.x))) >= kLargeBand &&
                           std::abs(int32_t(int16_t(y - m_selectionStart.y))) >= kLargeBand;
        MapHitInfo hit;
        // A band counts as large only when both its sides reach kLargeBand; one that is long in a
        // single direction is handled as a tap. In the label and road modes a large band zooms the
        // map and a small one acts on the item hit. The label modes look where the press began,
        // the road modes where it ended.
        switch (mode) {
        case kMouseModeLabelCities:
            if (large) {
                ZoomToBand(mapId, world, heading);
            } else if (HitAt(mapId, m_selectionStart.x, m_selectionStart.y, kHitCity, nullptr, &hit) &&
                       hit.words[0] == kHitCity) {
                ToggleCityLabel(mapId, hit);
                Report(mapId, kMapReportSelection, x, y, nullptr);
            }
            break;
        case kMouseModeLabelRoads:
            MapControl_ClearLinkHighlight(Module(), mapId);
            if (large) {
                ZoomToBand(mapId, world, heading);
            } else if (HitAt(mapId, m_selectionStart.x, m_selectionStart.y, kHitRoad, nullptr, &hit) &&
                       hit.words[0] == kHitRoad) {
                MapControl_ToggleLinkShield(Module(), mapId, &hit);
                Report(mapId, kMapReportSelection, x, y, nullptr);
            }
            break;
        case kMouseModeFavorRoads:
        case kMouseModeAvoidRoads:
            if (large) {
                ZoomToBand(mapId, world, heading);
            } else if (HitAt(mapId, x, y, kHitRoad, nullptr, &hit) && hit.words[0] == kHitRoad) {
                // Reported only when the store took the change.
                if (ToggleRoad(mapId, hit, mode == kMouseModeFavorRoads ? kFavourFlag : kAvoidFlag, linkSet))
                    Report(mapId, kMapReportSelection, x, y, nullptr);
            }
            break;
        case kMouseModeToggleOverrides:
        case kMouseModeTogglePermits:
            if (large) {
                ZoomToBand(mapId, world, heading);
            } else if (HitAt(mapId, x, y, kHitRoad, nullptr, &hit) && hit.words[0] == kHitRoad) {
                if (AvoidFavorStore* store = Store()) store->EnableGroup(EnsureLinkSet(store, linkSet));
            }
            break;
        case kMouseModeAddPlaces:
            if (large) ZoomToBand(mapId, world, heading);
            if (PickLocation(mapId, x, y, &m_picked)) Report(mapId, kMapReportSelection, x, y, &m_picked);
            break;
        case kMouseModeSelectRect:
        case kMouseModeSelectCircle:
            // The data points to a local rectangle, so a receiver that wants to keep it must copy
            // it during the call.
            if (large) Report(mapId, kMapReportSelection, x, y, &world);
            break;
        default:
            if (large) {
                ZoomToBand(mapId, world, heading);
                Report(mapId, kMapReportSelection, x, y, nullptr);
            } else {
                s.Refresh = 1;
            }
            break;
        }
        // Reset only after the switch, because the size test, the label hit tests and PickLocation
        // all read the starting point.
        m_selectionStart = RectPoint{0, 0};
        s.SelectingRect = 0;
    }
    // The tail.
    if (s.PickStop) KeepToolTipItem(mapId);
    const bool popups = Setting(kMouse, "EnableMousePopups", 1) != 0;
    // A tap needs a press seen earlier and a release on exactly the same point; one pixel of
    // movement rules it out. m_pressed is cleared next, so a second release without a press cannot
    // count.
    const bool tap = m_pressed && x == m_press.x && y == m_press.y;
    m_pressed = false;
    if (tap) {
        m_last = RectPoint{x, y};
        MapHitInfo hit;
        // When a stop is being picked or popups are off, places and the later controls do not end
        // the tap here: it goes on to ShowTapInfo. A place is reported in either case.
        const bool quiet = s.PickStop || !popups;
        if (HitAt(mapId, x, y, kTapKinds, nullptr, &hit)) {
            // Copied into a member so that the pointer given to Report stays valid after this
            // method returns, until a later tap replaces the contents.
            m_hit = hit;
            switch (hit.words[0]) {
            case kHitPlace:
                Report(mapId, kMapReportPlace, x, y, &m_hit);
                if (!quiet) return 1;
                break;
            case kHitControlA:
                SendEvent(kEventControlA, nullptr);
                break;
            case kHitControlB:
                SendEvent(kEventControlB, nullptr);
                break;
            case kHitControlC:
            case kHitControlD:
                if (!quiet) {
                    const uint32_t kind = hit.words[0];
                    SendEvent(kEventControl, &kind);
                    return 1;
                }
                break;
            case kHitControlE:
                if (!quiet) {
                    if (MapInstance* map = MapControl_Acquire(Module(), mapId)) {
                        // The item is stored before the report, so a screen that asks the map for
                        // it while handling the report finds this one and not the previous.
                        map->SetSelectedItem(hit);
                        map->Release();
                    }
                    Report(mapId, kMapReportItem, x, y, nullptr);
                    return 1;
                }
                break;
            default:
                break;
            }
        }
        ShowTapInfo(mapId);
        s.Refresh = 1;
    }
    return 1;
}

int MapInteraction::OnRightRelease(int32_t mapId, int32_t x, int32_t y) {
    MouseEventState& s = S();
    MapHitInfo hit;
    // A hit on the hand-over item repeats the click for the other map. The test on mapId ends this
    // after one step, as the second call already carries kMapOfHandOver.
    if (mapId != kMapOfHandOver && HitAt(mapId, x, y, kHitHandOver, nullptr, &hit) &&
        hit.words[0] == kHitHandOver)
        return OnRightRelease(kMapOfHandOver, x, y);
    // A right click while a band is open only cancels it: the world rectangle is dropped and no
    // right click is reported.
    if (s.SelectingRect) {
        MapControl_EndSelection(Module(), mapId, x, y, nullptr);
        s.SelectingRect = 0;
        return 1;
    }
    Report(mapId, kMapReportRightClick, x, y, nullptr);
    return 1;
}

int MapInteraction::OnHold(int32_t mapId, int32_t x, int32_t y) {
    MouseEventState& s = S();
    // Further hold messages are ignored until OnRelease clears the flag, so one long press gives
    // at most one report.
    if (s.HoldingDown) return 0;
    m_mapId = mapId;
    m_last = RectPoint{x, y};
    HideToolTip(mapId);
    // Set before the pick, so the coming release is swallowed even when no location is found.
    s.HoldingDown = 1;
    if (!PickLocation(mapId, x, y, &m_picked)) return 0;
    KeepToolTipItem(mapId);
    Report(mapId, kMapReportHeld, x, y, &m_picked);
    return 1;
}

// Builds the text for the item at m_last, finds the location there and shows both as a tool tip.
// The caller must have set m_last. A hit whose words name another map gives no text.
int MapInteraction::ShowTapInfo(int32_t mapId) {
    MouseEventState& s = S();
    char16_t text[kTipUnits] = {};
    const bool popups = Setting(kMouse, "EnableMousePopups", 1) != 0;
    MapHitInfo hit;
    uint32_t kind = 0;
    if (HitAt(mapId, m_last.x, m_last.y, kTipKinds, nullptr, &hit) && int32_t(hit.words[1]) == mapId) {
        kind = hit.words[0];
        if (kind == kHitRoad) {
            // A road without a name shows the translated "No Name", so that tapping it still gives
            // a tip.
            if (StreetName(hit.words[2], int32_t(hit.words[3]), text, kTipUnits) <= 0 || text[0] == 0)
                Translate(kNoName, text, kTipUnits);
            DropHalfPair(text, kTipUnits);
        } else if (kind == kHitPlace) {
            char name[kPlaceNameBytes] = {};
            GeoPoint where = {0, 0};
            if (!popups && PlaceOf(mapId, hit, name, sizeof name, &where)) FromNarrow(text, kTipUnits, name);
        } else if (kind == kHitCity) {
            StopRecord city;
            ResetStopRecord(&city);
            if (CityStop(mapId, hit, &city) == 0) {
                // Empty parts are left out together with their comma: "Reno" with state "NV" and
                // county "Washoe" reads "Reno, NV, Washoe", and without a state "Reno, Washoe".
                CopyUnits(text, kTipUnits, city.City);
                if (city.State[0] != 0) {
                    AppendUnits(text, kTipUnits, u", ");
                    AppendUnits(text, kTipUnits, city.State);
                }
                if (city.County[0] != 0) {
                    AppendUnits(text, kTipUnits, u", ");
                    AppendUnits(text, kTipUnits, city.County);
                }
            }
        }
        // A traffic event's text belongs to the traffic drawer, which answers no tip query yet.
    }
    // While a stop is being picked, the location matters even when there is no text, so the pick
    // is made then too.
    if (text[0] != 0 || s.PickStop) {
        StopRecord where;
        if (PickLocation(mapId, m_last.x, m_last.y, &where)) {
            // A point with no item behind it has no name to show; its short text replaces whatever
            // was built above.
            if (where.Type == kBareCoordinate) {
                StopRecord_GetShortText(&where, text, kTipUnits);
                DropHalfPair(text, kTipUnits);
            }
            CWideString wide;
            wide.Assign(text);
            MapControl_ShowToolTip(Module(), mapId, 1, m_last.x, m_last.y, wide.GetNarrowText(), &where,
                                   int32_t(kind));
            // Hidden only after it was set: the call above always shows the tip, even with an
            // empty text or for a place while popups are on.
            if (text[0] == 0 || (kind == kHitPlace && popups)) HideToolTip(mapId);
            if (s.PickStop) {
                // m_picked has to be filled first, as KeepToolTipItem reads it and the report
                // points to it.
                m_picked = where;
                KeepToolTipItem(mapId);
                Report(mapId, kMapReportPicked, m_last.x, m_last.y, &m_picked);
            }
        }
    }
    // Reached whether or not a tip was shown, so no tap leaves a band, drag or rotation open.
    s.SelectingRect = s.InDrag = s.InRotate = 0;
    MapControl_EndDrag(Module(), mapId);
    return 0;
}

// Finds the best location for a point, trying in turn a city, a place, a road and at last the
// nearest road to the bare coordinate. With "SnapToStreet" on, only a road that was hit will do.
// The result tells whether out holds a usable location; on false its contents mean nothing.
bool MapInteraction::PickLocation(int32_t mapId, int32_t x, int32_t y, StopRecord* out) {
    if (out == nullptr) return false;
    ResetStopRecord(out);
    const bool snap = Setting("User Settings", "SnapToStreet", 0) != 0;
    const bool useStreets = Setting(kMouse, "UseStreets", 1) != 0;
    const int32_t cleanupFlag = useStreets ? 0 : kNoStreetsCleanup;
    MapHitInfo hit;
    if (!snap) {
        if (HitAt(mapId, m_selectionStart.x, m_selectionStart.y, kHitCity, nullptr, &hit) &&
            hit.words[0] == kHitCity) {
            if (CityStop(mapId, hit, out) == 0) {
                Cleanup(out, kCleanupMode, cleanupFlag);
                out->Type = kCityType;
                // A Grid[0] of -1 marks a record without a link. Such a city is not accepted, and
                // the search goes on with the road.
                if (out->Grid[0] != -1) return true;
            }
        } else if (HitAt(mapId, m_selectionStart.x, m_selectionStart.y, kHitPlace, nullptr, &hit) &&
                   hit.words[0] == kHitPlace) {
            char name[kPlaceNameBytes] = {};
            GeoPoint where = {0, 0};
            if (PlaceOf(mapId, hit, name, sizeof name, &where)) {
                SnapAndName(where.x, where.y, out);
                // The place's own name goes in after snapping, which fills the record from the
                // street, and before the cleanup works on it. The type is written last, so it
                // holds whatever the two calls left there.
                FromNarrow(out->Name, StopRecord::kNameUnits, name);
                Cleanup(out, 0, cleanupFlag);
                out->Type = kPlaceType;
                if (out->Grid[0] != -1) return true;
            }
        }
    }
    GeoPoint world = {0, 0};
    bool found = false;
    if (HitAt(mapId, x, y, kHitRoad, &world, &hit) && hit.words[0] == kHitRoad) {
        SnapAndName(world.x, world.y, out);
        if (!useStreets) Cleanup(out, 0, cleanupFlag);
        if (snap) {
            // With snapping on, the link comes from the hit itself and not from the search by
            // coordinate, so the stop lies on the road that was tapped.
            out->Grid[0] = int32_t(hit.words[2]);
            out->Link[0] = int32_t(hit.words[3]);
            // Limited before it is narrowed to 16 bits: 70000 would otherwise become 4464 and not
            // 10000.
            out->Percent[0] = uint16_t(std::min<uint32_t>(hit.words[5], kMaxPercent));
            GeoPoint onLink = {0, 0};
            // When the link's shape is not in the cache, the coordinates set by SnapAndName stay.
            if (PointAlongLink(Module(), hit.words[2], hit.words[3], out->Percent[0], &onLink)) {
                out->Longitude = onLink.x;
                out->Latitude = onLink.y;
            }
            // The other slots are emptied, as they may still hold links from the search, and the
            // stop would then lie on several roads.
            for (int i = 1; i < StopRecord::kLinkSlots; ++i) {
                out->Grid[i] = out->Link[i] = -1;
                out->Distance[i] = 0;
                out->Percent[i] = kMiddlePercent;
            }
        }
        found = true;
    }
    // Only a map that answered the hit test gave the world point.
    if (!found && !snap && m_hitCode >= 0) {
        // The attempts above may have left parts of a city, place or street behind, so the record
        // starts afresh.
        ResetStopRecord(out);
        out->Longitude = world.x;
        out->Latitude = world.y;
        if (SnapToRoad(world.x, world.y, out) > 0) {
            out->Type = kBareCoordinate;
            found = true;
        }
    }
    return found;
}

void MapInteraction::RecordPinch(int32_t x1, int32_t y1, uint32_t second) {
    // The halves are unsigned: 0x012C00C8 gives x = 200 and y = 300.
    const int32_t x2 = int32_t(second & 0xFFFF), y2 = int32_t(second >> 16);
    m_pinch.width = x2 - x1;
    m_pinch.height = y2 - y1;
    // Halved in doubles and rounded down, so the centre moves evenly across 0: -3 and 0 give -2,
    // where an integer division would give -1.
    m_pinch.centreX = int32_t(std::floor((double(x1) + x2) / 2.0));
    m_pinch.centreY = int32_t(std::floor((double(y1) + y2) / 2.0));
}

int MapInteraction::OnPinchStart(int32_t mapId, int32_t x1, int32_t y1, uint32_t second) {
    // Flags are saved once per pinch. A second start message would find them already off and save
    // 0, and RestoreFlags could not bring them back.
    if (!m_pinch.active && !m_flagsSaved) {
        if (MapInstance* map = MapControl_Acquire(Module(), mapId)) {
            if (MapView* view = map->View()) {
                m_savedFlags = view->DrawFlags() & kPinchFlags;
                m_flagsSaved = true;
                if (m_savedFlags) view->SetDrawFlags(view->DrawFlags() & ~kPinchFlags);
            }
            map->Release();
        }
    }
    RecordPinch(x1, y1, second);
    m_pinch.active = true;
    return 1;
}

// The factor is the recorded finger distance over the present one: fingers going from 100 to 200
// apart give 0.5, fingers closing from 200 to 100 give 2. A result of 1.0 means no zoom; it also
// stands for fingers on one point, a change inside the dead zone and one outside the limits.
double MapInteraction::PinchFactor(int32_t width, int32_t height, int32_t recordedW, int32_t recordedH) {
    // Squares of two 16-bit spans overflow 32 bits: the sums are taken in doubles.
    const double d2 = double(width) * width + double(height) * height;
    if (d2 == 0.0) return 1.0;
    const double r2 = double(recordedW) * recordedW + double(recordedH) * recordedH;
    const double f = std::sqrt(r2 / d2);
    if ((f > kPinchDeadLow && f < kPinchDeadHigh) || f < kPinchMin || f > kPinchMax) return 1.0;
    return f;
}

int MapInteraction::OnPinchMove(int32_t mapId, int32_t x1, int32_t y1, uint32_t second) {
    // Without a start message the fingers are only recorded and active stays unset, so such moves
    // never zoom.
    if (!m_pinch.active) {
        RecordPinch(x1, y1, second);
        return 1;
    }
    const int32_t x2 = int32_t(second & 0xFFFF), y2 = int32_t(second >> 16);
    const double f = PinchFactor(x2 - x1, y2 - y1, m_pinch.width, m_pinch.height);
    // Leaves before the new spread is recorded, so small movements add up until together they pass
    // the dead zone. The comparison with 1.0 is exact because PinchFactor returns that very value.
    if (f == 1.0) return 1;
    // Only the spread is moved on. The centre stays as recorded at the start, so the whole pinch
    // zooms about one screen point.
    m_pinch.width = x2 - x1;
    m_pinch.height = y2 - y1;
    const GeoPoint centre = {m_pinch.centreX, m_pinch.centreY};
    GeoPoint world = {0, 0};
    if (MapControl_ScreenToWorld(Module(), mapId, &centre, &world) == 0)
        MapControl_ZoomAt(Module(), mapId, f, &world, 0, 0);
    return 1;
}

// Adds the saved flags to the present ones, so other flags changed during the pinch are kept. The
// saved state is cleared even when the map is gone; otherwise the next pinch would not save its
// own flags.
void MapInteraction::RestoreFlags(int32_t mapId) {
    if (MapInstance* map = MapControl_Acquire(Module(), mapId)) {
        if (MapView* view = map->View())
            if ((view->DrawFlags() & m_savedFlags) != m_savedFlags)
                view->SetDrawFlags(view->DrawFlags() | m_savedFlags);
        map->Release();
    }
    m_savedFlags = 0;
    m_flagsSaved = false;
}

int MapInteraction::OnPinchEnd(int32_t mapId) {
    // An end without a pinch under way changes nothing on the map. The flags come back before the
    // redraw is asked for, so the next frame can show what they had turned off.
    if (m_pinch.active) {
        RestoreFlags(mapId);
        if (MapInstance* map = MapControl_Acquire(Module(), mapId)) {
            if (map->View()) map->View()->SetRedraw();
            map->Release();
        }
        S().Refresh = 1;
    }
    m_pinch.active = false;
    return 1;
}

void MapInteraction::SendEvent(uint32_t id, const uint32_t* value) {
    if (m_sources.sendEvent) {
        m_sources.sendEvent(m_sources.ctx, id, value);
        return;
    }
    CEventBus* bus = GetEventBus();
    // Without an event bus the event is dropped silently.
    if (bus == nullptr) return;
    if (value) {
        // The payload lives on the stack, only until Send returns.
        ValueEventPayload payload(*value);
        bus->Send(id, &payload);
    } else {
        bus->Send(id, nullptr);
    }
}

int32_t MapInteraction::StreetName(uint32_t grid, int32_t link, char16_t* out, int32_t units) {
    if (m_sources.streetName) return m_sources.streetName(m_sources.ctx, grid, link, out, units);
    return Link_GetStreetNameW(grid, link, out, units, true, true, true, 0, 0, false, GetLanguage());
}

void MapInteraction::Translate(const char* key, char16_t* out, int32_t units) {
    if (m_sources.translate) {
        m_sources.translate(m_sources.ctx, key, out, units);
        return;
    }
    if (Language* language = GetLanguage()) language->Translate(key, out, units - 1, 0);
    // An empty out is the sign that nothing was translated, so it should be empty on entry; the
    // key itself is then shown.
    if (out[0] == 0) FromNarrow(out, units, key);
}

void MapInteraction::Cleanup(StopRecord* stop, int32_t mode, int32_t flag) {
    if (m_sources.cleanup)
        m_sources.cleanup(m_sources.ctx, stop, mode, flag);
    else
        Geo_CleanupMatches(stop, nullptr, mode, flag, 0);
}

int MapInteraction::CityStop(int32_t mapId, const MapHitInfo& hit, StopRecord* out) {
    if (m_sources.cityStop) return m_sources.cityStop(m_sources.ctx, Module(), mapId, hit, out);
    return MapControl_GetCityStop(Module(), mapId, &hit, out);
}

bool MapInteraction::PlaceOf(int32_t mapId, const MapHitInfo& hit, char* name, int32_t bytes,
                             GeoPoint* where) {
    if (m_sources.place) return m_sources.place(m_sources.ctx, Module(), mapId, hit, name, bytes, where);
    POIRecord record;
    // On failure name and where are left as they were, so callers may use them only after true. A
    // record without a name still succeeds, with an empty name, and a long one is cut to fit.
    if (MapControl_GetPlace(Module(), mapId, &hit, &record) < 1) return false;
    std::snprintf(name, size_t(bytes), "%s", record.Name() ? record.Name() : "");
    *where = GeoPoint{record.x, record.y};
    return true;
}

int MapInteraction::SnapAndName(int32_t lon, int32_t lat, StopRecord* stop) {
    return (m_sources.snapAndName ? m_sources.snapAndName : &DefaultSnapAndName)(m_sources.ctx, lon, lat,
                                                                                 stop);
}

int MapInteraction::SnapToRoad(int32_t lon, int32_t lat, StopRecord* stop) {
    return (m_sources.snapToRoad ? m_sources.snapToRoad : &DefaultSnapToRoad)(m_sources.ctx, lon, lat, stop);
}

// The result may be null, so callers test it before use.
AvoidFavorStore* MapInteraction::Store() {
    return m_sources.avoidStore ? m_sources.avoidStore(m_sources.ctx) : Trip_GetAvoidFavorStore();
}

MouseEventHandler* MapInteractionFactory::CreateHandler() {
    // Handlers are deleted by their last Release.
    return new (std::nothrow) MapInteraction(m_module);
}

MapInteraction* MapControl_GetInteraction(MapModule& module) {
    MouseHandler* touch = module.GetMouseHandler();
    // The handlers must have been built before one can be looked up. The cast gives null when the
    // handler named "Mouse" is of another type, so callers must expect null.
    if (touch == nullptr || !touch->BuildHandlers()) return nullptr;
    return dynamic_cast<MapInteraction*>(touch->FindHandler("Mouse"));
}
