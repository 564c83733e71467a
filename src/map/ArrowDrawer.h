// The manoeuvre arrow: over the route line, for each manoeuvre guidance or the turn list asked for, a
// band along the route's shape for a fixed ground length before the manoeuvre point and after it,
// ending in a head, so that the driver sees on the map which way to turn. In 2D an outlined thick line
// with a flat triangular head; in 3D a ground ribbon whose head grows towards the horizon. The head's
// edges are marked in the label grid so that labels keep clear of it.
//
// Threads: the map functions run on the UI thread and Draw on the drawing thread inside the frame; the
// arrow list and the trip id change under the view's frame lock (MapView::LockFrame), which the frame
// holds, so no frame walks a list being changed.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "map/MapDrawer.h"

class CTrip;
class ManeuverList;
class MapModule;
class RouteDrawer;

struct ArrowEntry {
    int32_t maneuver;
    uint8_t continueFlag; // the arrow runs on through the following manoeuvre
};

class ArrowDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "Arrow";
    static constexpr uint32_t kFeatureBit = 0x40000;
    static constexpr const char* kOuterStyle = "ArrowOuter";
    static constexpr const char* kInnerStyle = "ArrowInner";
    static constexpr int32_t kMinPixelLength = 12;
    static constexpr int32_t kDefaultLengthMetres = 75;
    // In 3D the last stretch is cut to this share of the length, unless the next manoeuvre's direction
    // code is kNoCutDirection.
    static constexpr double kLastStretchShare = 0.4;
    static constexpr int32_t kNoCutDirection = 2;
    static constexpr int32_t kMinOutlineWidth = 3;

    ArrowDrawer();
    ~ArrowDrawer() override;

    // A manoeuvre already listed keeps one entry whose continue flag is the OR of both.
    void AddManeuver(int32_t maneuver, bool continueFlag);
    void ClearArrows();
    // A different trip discards the arrows of the old one.
    void SetTrip(int32_t tripId);
    int32_t TripId() const { return m_tripId; }
    uint32_t ArrowCount() const { return m_arrows.Count(); }
    const ArrowEntry* Arrows() const { return m_arrows.Data(); }
    // The ground length on each side of the manoeuvre, kilometres.
    double ArrowLength() const { return m_arrowLength; }
    int32_t MinPixelLength() const { return m_minPixelLength; }

    void FreeCaches() override;
    void OnStylesChanged() override { LoadStyles(); }
    void LoadStyles();
    int PrepareDraw(MapContext* context) override;
    int Draw(MapContext* context) override;
    void InitViewMask() override { SetViewMask(kFeatureBit); }

    // Appends the route points of manoeuvre k to out (forward from its start or backward from its
    // end; with the limit only the arrow's length of them). False when the manoeuvre's leg is gone:
    // the arrows are then cleared.
    bool CollectManeuver(CTrip& trip, const ManeuverList& list, int32_t k, bool forward, bool limit,
                         CDynArray<GeoPoint>& out);
    // The list's length on screen (pixels, rounded); 0 for fewer than two points.
    int32_t ScreenLength(const CDynArray<GeoPoint>& points) const;
    // The points of the last arrow drawn (the tests' and the tools' view of a frame).
    const CDynArray<GeoPoint>& LastArrow() const { return m_lastArrow; }
    uint32_t ArrowsDrawn() const { return m_drawn; }
    void SetSmoothing(bool on) { m_smoothing = on; }

protected:
    virtual CTrip* FindTrip(int32_t tripId);
    virtual ManeuverList* Maneuvers(CTrip& trip);
    virtual int32_t ScalePixels(int32_t length);
    // Whether the display stretches the layout to the screen.
    virtual bool StretchedDisplay();

private:
    void Draw2D(MapContext* context, const CDynArray<GeoPoint>& points, int32_t w);
    void Draw3D(MapContext* context, CDynArray<GeoPoint>& points, int32_t w);
    void MarkTriangle(const GeoPoint* screen, uint32_t count);
    void Smooth(const CDynArray<GeoPoint>& in, CDynArray<GeoPoint>& out);
    void LockFrame(bool lock);

    int32_t m_worldWidth2 = 0;
    int32_t m_widthAdjScale = 0;
    int32_t m_innerColour = -1;
    RouteDrawer* m_route = nullptr;
    CDynArray<ArrowEntry> m_arrows{5};
    double m_arrowLength = 0.075;
    int32_t m_tripId = 0;
    int32_t m_viewHeight = 0;
    bool m_displayRead = false;
    int32_t m_minPixelLength = kMinPixelLength;
    int32_t m_headWidthScale = 120;
    int32_t m_headHeightScale = 200;
    int32_t m_outlinePixels = 1;
    int32_t m_outlineWidth = kMinOutlineWidth;
    int32_t m_outerStyle = -1;
    int32_t m_innerStyle = -1;
    bool m_smoothing = true;
    CDynArray<GeoPoint> m_lastArrow{16};
    uint32_t m_drawn = 0;
};

// The "Arrow" drawer of the map. Each answers the drawer lookup's result (0, -1001, -1007, -1011)
// unless said otherwise.
int MapControl_SetArrowTrip(MapModule& module, int32_t mapId, int32_t tripId);
int MapControl_AddArrowManeuver(MapModule& module, int32_t mapId, int32_t maneuver, bool continueFlag);
// Metres on each side of the manoeuvre; 0 without the drawer.
int32_t MapControl_GetArrowLength(MapModule& module, int32_t mapId);
// The arrow entries; 0 without the drawer.
int32_t MapControl_GetArrowCount(MapModule& module, int32_t mapId);
int Map_SetArrowTrip(int32_t mapId, int32_t tripId);
int Map_AddArrowManeuver(int32_t mapId, int32_t maneuver, bool continueFlag);
int32_t Map_GetArrowLength(int32_t mapId);
int32_t Map_GetArrowCount(int32_t mapId);
