/*
 * Applies the stored default zoom to a map, reports its viewport and passes gestures and mouse
 * events along. The Map_ functions taking an id forward to their MapControl_ counterparts with the
 * module singleton. Where a map is acquired here, one exit path releases it. The mouse callback is
 * a single atomic pointer shared by all maps.
 */
#include <atomic>
#include <cmath>

#include "config/ConfigStore.h"
#include "map/MapControl.h"
#include "map/MapModule.h"

namespace {

constexpr const char* kUserSettings = "User Settings";
constexpr const char* kDefaultZoomKey = "MapDefault2DZoomRadiusx100";
constexpr float kHundredths = 100.0f;

std::atomic<MapMouseCallback> g_mouseCallback{nullptr};

} // namespace

// Half the shorter side of the extent, converted to miles at the centre's latitude: 1.234 miles
// gives 123. Without an extent the answer is 0.
int32_t MapView::GetZoomRadiusx100() const {
    if (!ExtentSet()) return 0;
    const int32_t shorter = ExtentWidth() < ExtentHeight() ? ExtentWidth() : ExtentHeight();
    const double miles = LongitudeSpanToMiles(double(shorter) / 2.0, Center().y);
    const double hundredths = std::round(miles * 100.0);
    // Written as a negated comparison so that NaN also ends up as 0; the next line saturates
    // before the cast could overflow.
    if (!(hundredths > 0.0)) return 0;
    return hundredths >= 2147483647.0 ? 2147483647 : int32_t(hundredths);
}

int MapControl_SetDefaultZoom(MapModule& module, int32_t id) {
    MapInstance* map = MapControl_Acquire(module, id);
    if (map == nullptr) return kMapErrorNoSuchMap;
    int result = 0;
    ConfigStore* store = GetConfigStore();
    // A missing store reads as 0, and values of 0 or below leave the zoom alone. A stored 250
    // becomes a radius of 2.5.
    const int32_t stored = store != nullptr ? store->GetInt(kUserSettings, kDefaultZoomKey) : 0;
    if (map->View() == nullptr)
        result = kMapErrorNoView;
    else if (stored > 0)
        result = map->SetCenter(nullptr, float(stored) / kHundredths);
    map->Release();
    return result;
}

int MapControl_GetViewport(MapModule& module, int32_t id, Rect* out) {
    MapInstance* map = MapControl_Acquire(module, id);
    if (map == nullptr) return kMapErrorNoSuchMap;
    int result = 0;
    // Busy is tested before the view is looked at, and out is written only on success.
    if (map->Busy())
        result = kMapErrorOtherWindow;
    else if (map->View() == nullptr)
        result = kMapErrorNoView;
    else if (out != nullptr)
        *out = map->View()->ScreenRect();
    map->Release();
    return result;
}

intptr_t MapControl_SendGesture(MapModule& module, int32_t id, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) {
    return MapControl_HandleMessage(module, id, message, wParam, lParam);
}

int Map_SetDefaultZoom(int32_t id) {
    return MapControl_SetDefaultZoom(MapModule::Instance(), id);
}
int Map_GetViewport(int32_t id, Rect* out) {
    return MapControl_GetViewport(MapModule::Instance(), id, out);
}
intptr_t Map_SendGesture(int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return MapControl_SendGesture(MapModule::Instance(), id, message, wParam, lParam);
}

void Map_SetMouseCallback(MapMouseCallback callback) {
    g_mouseCallback.store(callback, std::memory_order_release);
}
MapMouseCallback Map_GetMouseCallback() {
    return g_mouseCallback.load(std::memory_order_acquire);
}
int Map_ReportMouse(uint32_t message, const int32_t* value) {
    // One load into a local, so the pointer tested is the pointer called even if another thread
    // replaces it in between.
    const MapMouseCallback callback = Map_GetMouseCallback();
    return callback != nullptr ? callback(message, value) : 0;
}
