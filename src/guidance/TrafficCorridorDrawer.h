// The traffic corridor ("Traffic", made by guidance's drawer lookup): the stretches of road the
// current traffic events cover, drawn as lines into a layer of their own that is laid over the map in
// the look of the style "TrafficCorridor", with the icon of the event's incident type (construction,
// weather, traffic jam, accident, any other incident) at its first and last point. Taps on those icons
// are hits of kind 0x4000.
//
// The events are the traffic alert type's: its shown list while that holds any, else its whole event
// list. An event's incident type is its event code (1 construction, 2 weather, 3 traffic jam, 4
// accident) and its points are its reported location points along the road.
//
// Threads: Draw and HitTest copy the events out under the alert type's own lock, which producers and
// screens take on their threads; nothing else is shared.
#pragma once

#include <cstdint>
#include <vector>

#include "dqorutil/GeoMath.h"
#include "map/MapDrawer.h"
#include "map/PoiIconSet.h"

class AlertType;

class TrafficCorridorDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "Traffic";
    static constexpr const char* kStyleName = "TrafficCorridor";
    static constexpr const char* kIconPrefix = "traffic_map_";
    static constexpr uint32_t kHitKind = 0x4000;
    static constexpr double kHitPixels = 10.0;
    static constexpr double kTurnedHitFactor = 1.41421356;
    // Taps farther out than this (micro-degrees) are never near an icon, however small the scale.
    static constexpr double kMaxHitRadius = 1e8;
    // The corridor lines are drawn from this zoom level on; only the icons below it.
    static constexpr int32_t kMinLineZoom = 3;
    // The corridor is this much wider than the road (pixels of the base layout).
    static constexpr int32_t kWidening = 4;
    // The road class whose layer-1 pen the corridor is widened from: the major roads.
    static constexpr int32_t kCorridorRoadClass = 3;
    static constexpr int32_t kMaxPen = 127;

    // The events of a copy, as drawn and hit-tested.
    struct Event {
        int32_t index;     // in its list
        uint16_t type;     // the incident type
        std::vector<GeoPoint> points;
    };

    // The traffic type given, or the alert manager's when null.
    explicit TrafficCorridorDrawer(AlertType* source = nullptr);

    void OnStylesChanged() override;
    int Draw(MapContext* context) override;
    // Only for the kind 0x4000: the nearest first or last point of an event within 10 pixels of the
    // tap (the later one of equally near points). The record gets the kind, the event's index in its
    // list, the point's index and the list (0 the shown list, 1 the event list); the record's kind is
    // answered.
    int HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) override;

    // "construction", "weather", "trafficjam", "accident", or "incident" for any other type.
    static const char* IconName(uint16_t type);
    // The events in use; true when they are the shown list's.
    bool CopyEvents(std::vector<Event>* out);
    void SetDrawLines(bool on) { m_drawLines = on; }

    // What the last Draw did.
    uint32_t DrawnEvents() const { return m_drawnEvents; }
    uint32_t DrawnSegments() const { return m_drawnSegments; }
    uint32_t DrawnIcons() const { return m_drawnIcons; }

protected:
    // The icon at a world point; tests record them.
    virtual void DrawIcon(MapContext* context, const char* name, GeoPoint world, bool is3D);
    // How much wider than the road the corridor is, in pixels of this display.
    virtual int32_t Widening();

private:
    AlertType* Source() const;
    // The pen of the road style the corridor follows at the view's detail level, widened.
    int32_t CorridorPen(MapContext* context, int32_t level);
    void DrawLines(MapContext* context, const std::vector<Event>& events);

    AlertType* m_source;
    PoiIconSet m_icons{kIconPrefix};
    int32_t m_style = -1;
    bool m_styleRead = false;
    bool m_drawLines = true;
    uint32_t m_drawnEvents = 0;
    uint32_t m_drawnSegments = 0;
    uint32_t m_drawnIcons = 0;
};
