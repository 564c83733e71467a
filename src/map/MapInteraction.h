// What a finger does to a map. The Map module's touch handler ("Mouse", priority 100) takes every
// pointer event the map itself left: in the drag mode a press, moves and a release drag the map (a
// release that comes as a throw lets it glide on); in the other modes they drag out a rubber band that
// zooms to its box when it is large, or acts on what lies under the finger when it is small (a town's
// label, a road's shield, a road avoided or favoured, a place picked); a tap shows what lies there in
// the tool tip; a hold picks the location there; two fingers zoom about their middle. Results go to
// the screen that owns the map through one callback.
//
// The gesture state lives in the touch handler's shared MouseEventState; every map operation goes
// through the map control functions, so a map destroyed between a press and its release only makes
// the later steps find no map.
//
// Threads: the UI thread only (the touch handler's); no locks.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"
#include "dqorutil/StopRecord.h"
#include "map/MapDrawer.h"
#include "map/MouseHandler.h"

class AvoidFavorStore;
class MapModule;

// The mouse modes beyond those the touch handler names.
enum MapInteractionMode : int32_t {
    kMouseModeLabelRoads = 3,
    kMouseModeFavorRoads = 4,
    kMouseModeAvoidRoads = 5,
    kMouseModeToggleOverrides = 6,
    kMouseModeTogglePermits = 7,
    kMouseModeAddPlaces = 10,
    kMouseModeSelectRect = 11,
    kMouseModeDisabled = 14,
};

// The codes of the callback.
constexpr uint32_t kMapReportSelection = 514;  // a band or a mode's action ended
constexpr uint32_t kMapReportRightClick = 517; // a right release with no band running
constexpr uint32_t kMapReportPicked = 1052;    // a location confirmed while stops are picked
constexpr uint32_t kMapReportHeld = 1053;      // a hold found a location
constexpr uint32_t kMapReportPlace = 8;        // a tap hit a place
constexpr uint32_t kMapReportItem = 0x10000000;

// One report: data is the band's world rectangle (Rect), a picked location (StopRecord), the hit
// record of a place (MapHitInfo), or null.
struct MapInteractionReport {
    int32_t mapId;
    int32_t mode;
    uint32_t code;
    int32_t x, y;
    const void* data;
};
using MapInteractionCallback = int (*)(void* ctx, const MapInteractionReport& report);

// What the interaction asks outside the map; null members are the program's own.
struct MapInteractionSources {
    void* ctx = nullptr;
    // Geo_SnapStopAndNameStreet and Geo_SnapStopToRoad: 1 (or the place look-up's result) when placed.
    int (*snapAndName)(void* ctx, int32_t lon, int32_t lat, StopRecord* stop) = nullptr;
    int (*snapToRoad)(void* ctx, int32_t lon, int32_t lat, StopRecord* stop) = nullptr;
    // Geo_CleanupMatches: the stop's nearest road link into its first slot.
    void (*cleanup)(void* ctx, StopRecord* stop, int32_t mode, int32_t flag) = nullptr;
    // The link's street name (UTF-16, units with the terminator); its length, 0 for none.
    int32_t (*streetName)(void* ctx, uint32_t grid, int32_t link, char16_t* out, int32_t units) = nullptr;
    // The translation of a text key into out (units with the terminator).
    void (*translate)(void* ctx, const char* key, char16_t* out, int32_t units) = nullptr;
    // The place of a place hit: its 8-bit name and its point; false when the hit names none.
    bool (*place)(void* ctx, MapModule& module, int32_t mapId, const MapHitInfo& hit, char* name,
                  int32_t bytes, GeoPoint* where) = nullptr;
    // The town of a city hit (MapControl_GetCityStop): 0 when read.
    int (*cityStop)(void* ctx, MapModule& module, int32_t mapId, const MapHitInfo& hit,
                    StopRecord* out) = nullptr;
    AvoidFavorStore* (*avoidStore)(void* ctx) = nullptr;
    // Kills the window's timer and sets it again with the period.
    void (*rearmTimer)(void* ctx, uintptr_t window, uint32_t id, uint32_t ms) = nullptr;
    // An event of the program's bus, with one value or none.
    void (*sendEvent)(void* ctx, uint32_t id, const uint32_t* value) = nullptr;
};

class MapInteraction final : public MouseEventHandler {
public:
    static constexpr const char* kName = "Map";
    static constexpr int32_t kPriority = 100;
    static constexpr int32_t kLargeBand = 15; // pixels each way
    static constexpr uint32_t kTimerId = 1001;
    static constexpr uint32_t kTimerMs = 3;
    static constexpr int32_t kTipUnits = 128; // 127 characters and the terminator
    static constexpr int32_t kPlaceNameBytes = 257;
    static constexpr int32_t kMapOfHandOver = 2;
    static constexpr int32_t kAvoidLevel = 3;
    static constexpr uint32_t kPinchFlags = 0x1DA73016; // layers a pinch leaves out while it runs
    static constexpr double kPinchDeadLow = 0.99, kPinchDeadHigh = 1.01;
    static constexpr double kPinchMin = 0.1, kPinchMax = 10.0;
    static constexpr uint16_t kBareCoordinate = 6;
    static constexpr uint16_t kCityType = 1;
    static constexpr uint16_t kPlaceType = 5;
    static constexpr int32_t kNoStreetsCleanup = 0x40000000;
    static constexpr const char* kLinkSetName = "Mouse";

    // Hit kinds.
    static constexpr uint32_t kHitRoad = 1, kHitPlace = 8, kHitCity = 16, kHitTraffic = 0x4000;
    static constexpr uint32_t kHitHandOver = 0x10000, kHitRotate = 0x100000;
    static constexpr uint32_t kHitControlA = 0x1000000, kHitControlB = 0x2000000;
    static constexpr uint32_t kHitControlC = 0x4000000, kHitControlD = 0x8000000, kHitControlE = 0x10000000;
    static constexpr uint32_t kTapKinds =
        kHitPlace | kHitControlA | kHitControlB | kHitControlC | kHitControlD | kHitControlE;
    static constexpr uint32_t kTipKinds = kHitRoad | kHitPlace | kHitCity | kHitTraffic;

    explicit MapInteraction(MapModule* module = nullptr, const MapInteractionSources& sources = {});

    int HandleEvent(int32_t mapId, uint32_t message, int32_t x, int32_t y, uintptr_t wParam) override;
    const char* GetName() const override { return kName; }
    void ResetPriority() override { SetPriority(kPriority); }

    void SetCallback(MapInteractionCallback callback, void* ctx) {
        m_callback = callback;
        m_callbackCtx = ctx;
    }
    void SetSources(const MapInteractionSources& sources) { m_sources = sources; }

    int OnPress(int32_t mapId, int32_t x, int32_t y);
    int OnMove(int32_t mapId, int32_t x, int32_t y);
    int OnRelease(int32_t mapId, int32_t x, int32_t y, uintptr_t wParam);
    int OnRightRelease(int32_t mapId, int32_t x, int32_t y);
    int OnHold(int32_t mapId, int32_t x, int32_t y);
    int ShowTapInfo(int32_t mapId);
    bool PickLocation(int32_t mapId, int32_t x, int32_t y, StopRecord* out);
    int OnPinchStart(int32_t mapId, int32_t x1, int32_t y1, uint32_t second);
    int OnPinchMove(int32_t mapId, int32_t x1, int32_t y1, uint32_t second);
    int OnPinchEnd(int32_t mapId);
    // The zoom factor of fingers now width x height apart after they were recordedW x recordedH:
    // 1.0 inside 0.99..1.01, below 0.1 and above 10.
    static double PinchFactor(int32_t width, int32_t height, int32_t recordedW, int32_t recordedH);

    const StopRecord& Picked() const { return m_picked; }
    uint32_t SavedFlags() const { return m_savedFlags; }
    bool PinchActive() const { return m_pinch.active; }

private:
    struct Pinch {
        bool active = false;
        int32_t centreX = 0, centreY = 0;
        int32_t width = 0, height = 0;
    };

    MapModule& Module() const;
    MouseEventState& S() const;
    int Report(int32_t mapId, uint32_t code, int32_t x, int32_t y, const void* data);
    int HitAt(int32_t mapId, int32_t x, int32_t y, uint32_t kinds, GeoPoint* world, MapHitInfo* hit);
    void HideToolTip(int32_t mapId);
    // One step of the rotate button's drag, from the last point to this one.
    void Turn(int32_t mapId, int32_t x, int32_t y);
    void KeepToolTipItem(int32_t mapId);
    void ZoomToBand(int32_t mapId, const Rect& world, double heading);
    bool ToggleRoad(int32_t mapId, const MapHitInfo& hit, uint32_t kind, int32_t linkSet);
    int32_t EnsureLinkSet(AvoidFavorStore* store, int32_t linkSet);
    void ToggleCityLabel(int32_t mapId, const MapHitInfo& hit);
    void RecordPinch(int32_t x1, int32_t y1, uint32_t second);
    void RestoreFlags(int32_t mapId);
    void SendEvent(uint32_t id, const uint32_t* value);
    int32_t StreetName(uint32_t grid, int32_t link, char16_t* out, int32_t units);
    void Translate(const char* key, char16_t* out, int32_t units);
    void Cleanup(StopRecord* stop, int32_t mode, int32_t flag);
    int CityStop(int32_t mapId, const MapHitInfo& hit, StopRecord* out);
    bool PlaceOf(int32_t mapId, const MapHitInfo& hit, char* name, int32_t bytes, GeoPoint* where);
    int SnapAndName(int32_t lon, int32_t lat, StopRecord* stop);
    int SnapToRoad(int32_t lon, int32_t lat, StopRecord* stop);
    AvoidFavorStore* Store();

    MapModule* m_module;
    MapInteractionSources m_sources;
    MapInteractionCallback m_callback = nullptr;
    void* m_callbackCtx = nullptr;
    RectPoint m_selectionStart = {0, 0};
    RectPoint m_last = {0, 0};
    int32_t m_mapId = 0;
    StopRecord m_picked = {};
    uint32_t m_savedFlags = 0;
    bool m_flagsSaved = false;
    MapHitInfo m_hit = {};
    int m_hitCode = 0; // of the last hit test: negative when the map did not answer
    RectPoint m_press = {0, 0};
    bool m_pressed = false;
    Pinch m_pinch;
};

// The "Mouse" factory of the Map module's touch handler registry.
class MapInteractionFactory final : public MouseHandlerFactory {
public:
    explicit MapInteractionFactory(MapModule* module) : m_module(module) {}
    MouseEventHandler* CreateHandler() override;

private:
    MapModule* m_module;
};

// The module's interaction object, null before the touch handler built its handlers.
MapInteraction* MapControl_GetInteraction(MapModule& module);
