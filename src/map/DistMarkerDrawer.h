// Distance marks along the route: small marks that count down the distance still to go to the end of
// the leg the vehicle is on (the next stop), one wherever that distance is a whole multiple of a step
// (0.25 of the display unit up to zoom level 7, 0.1 from level 8 and in 3D). Guidance tells the drawer
// where the vehicle is on each trip (maneuver, grid and link); the marks start there. They are drawn
// for the routes the "Route" drawer holds whose show-markers option is set, at its line width, and only
// in the detailed zoom levels (7 and up) or in 3D.
//
// Units: the maneuver list's lengths are thousandths of the display unit; link lengths thousandths of
// a mile, turned into kilometres by 1648 / 1024 when the display unit is the kilometre.
//
// Threads: SetTripPosition runs on the UI thread (guidance, the turn list), Draw on the drawing thread;
// the positions change under the view's frame lock (MapView::LockFrame), which the frame holds.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "map/MapDrawer.h"

class CTrip;
class ManeuverList;
class MapModule;
class RouteDrawer;
struct Maneuver;
class RouteLeg;
struct RouteSegment;
struct RoutePoint;

struct DistMarkerPosition {
    int32_t tripId;
    int32_t maneuver;
    int32_t gridId; // -1: not known
    uint16_t link;  // 0x1FFF: not known
};

class DistMarkerDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "DistMarker";
    static constexpr const char* kStyleName = "DistMarker";
    static constexpr const char* kSkyImage = "sk3";
    static constexpr uint32_t kRouteFeature = 0x8;
    static constexpr uint32_t kMarkerFeature = 0x1000000;
    static constexpr int32_t kNoGrid = -1;
    static constexpr uint16_t kNoLink = 0x1FFF;
    static constexpr int32_t kMinDetailLevel = 7;
    static constexpr int32_t kCoarseStep = 250; // thousandths of the unit, detail level 7 and below
    static constexpr int32_t kFineStep = 100;   // from level 8, and in 3D
    static constexpr uint32_t kMaxMarksPerManeuver = 50;
    static constexpr int32_t kDefaultWidthAdjScale = 48;
    static constexpr int32_t kDefaultWidthAdjPixel = 1;
    static constexpr int32_t kMinRadius = 2; // pixels
    static constexpr int64_t kKilometreNumerator = 1648, kKilometreDenominator = 1024;

    DistMarkerDrawer();
    ~DistMarkerDrawer() override;

    // Updates the trip's record or appends one.
    void SetTripPosition(int32_t tripId, int32_t maneuver, int32_t gridId, uint16_t link);
    // The trip's record; false without one.
    bool GetTripPosition(int32_t tripId, DistMarkerPosition* out) const;

    void FreeCaches() override;
    int BeginDraw() override;
    void OnStylesChanged() override { LoadStyles(); }
    void LoadStyles();
    int Draw(MapContext* context) override;

    // The marks of one trip appended to the frame's marks (world points); how many.
    uint32_t ComputeTripMarkers(MapContext* context, int32_t tripId);
    // What the last frame collected and drew (the tests' and the tools' view).
    const CDynArray<GeoPoint>& Marks() const { return m_marks; }
    uint32_t MarksDrawn() const { return m_drawn; }
    int32_t LastRadius() const { return m_lastRadius; }
    // The remaining distance the last computation started its walk with (after the position's segments).
    int64_t StartDistance() const { return m_startDistance; }
    void SetSmoothing(bool on) { m_smoothing = on; }
    // The "GPS" settings read at construction, for tools and tests that run without a store.
    void SetWidthAdjustments(int32_t scale, int32_t pixel) {
        m_widthAdjScale = scale;
        m_widthAdjPixel = pixel;
    }

protected:
    virtual CTrip* FindTrip(int32_t tripId);
    virtual ManeuverList* Maneuvers(CTrip& trip);
    virtual int32_t DisplayUnit();
    // The view's detail level (its zoom level).
    virtual int32_t DetailLevel();
    virtual int32_t ScalePixels(int32_t length);
    virtual int32_t MeasureSkyHeight();
    // The mark's shape: a square of radius r about the screen point (flat), or a joint of the world
    // radius about the world point (3D).
    virtual void DrawFlatMark(MapContext* context, GeoPoint screen, int32_t r);
    virtual void DrawTiltedMark(MapContext* context, GeoPoint world, int32_t worldRadius, int32_t pen);

private:
    struct Walk {
        int64_t remaining; // D
        int32_t startSegment;
        uint32_t placed; // marks of the maneuver being measured
    };
    void PlaceMarks(MapContext* context, RouteLeg& leg, const Maneuver& maneuver, Walk& walk,
                    bool kilometres);
    void DrawMarks(MapContext* context, uint32_t from);
    RouteDrawer* FindRoute();
    void LockFrame(bool lock);

    CDynArray<DistMarkerPosition> m_positions{1};
    CDynArray<GeoPoint> m_marks{5};
    CDynArray<GeoPoint> m_scratch{8};
    CDynArray<GeoPoint> m_smoothed{8};
    int32_t m_widthAdjScale = 0;
    int32_t m_widthAdjPixel = 0;
    int32_t m_style = -1;
    int32_t m_skyHeight = 0;
    bool m_skyMeasured = false;
    RouteDrawer* m_route = nullptr;
    bool m_smoothing = true;
    uint32_t m_drawn = 0;
    int32_t m_lastRadius = 0;
    int64_t m_startDistance = 0;
};

// The map's "DistMarker" drawer: the vehicle's place on the trip. The drawer lookup's answer (0, or the
// lookup's error).
int MapControl_SetDistMarkerPosition(MapModule& module, int32_t mapId, int32_t tripId, int32_t maneuver,
                                     int32_t gridId, uint16_t link);
int Map_SetDistMarkerPosition(int32_t mapId, int32_t tripId, int32_t maneuver, int32_t gridId, uint16_t link);
