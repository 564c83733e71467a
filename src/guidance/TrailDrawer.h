// The breadcrumb trail ("Trail", made by guidance's drawer lookup): the recent path of the vehicle as
// a row of dots, the records of the guidance state's trail ring oldest first, each optionally with a
// short stroke along its heading whose length grows with the speed. It shows only in a flat view
// closer than zoom level 7 while User Settings\DisplayBreadcrumbTrail is set, and only while the view's
// draw flags carry the trail bit.
//
// Threads: the sprite pass draws on the map's drawing thread while the UI thread pushes new records;
// each crumb is copied out of the ring under the state's trail lock, one at a time, so a push between
// two crumbs shows either the old or the new newest crumb and never half a record.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"
#include "map/SpriteDrawer.h"

class GuidanceState;
class MapView;
struct PositionFix;

class TrailDrawer : public SpriteDrawer {
public:
    static constexpr const char* kName = "Trail";
    static constexpr const char* kStyleName = "Trail";
    static constexpr int32_t kDotHalf = 5; // pixels
    static constexpr int32_t kMinZoomLevel = 7;
    // The heading stroke: 5 pixels plus the speed below 15 mph, 20 at 15, then 0.4 pixel per mph more,
    // at most 60.
    static constexpr double kStrokeBase = 5.0;
    static constexpr double kStrokeKnee = 15.0; // mph
    static constexpr double kStrokeAtKnee = 20.0;
    static constexpr double kStrokePerMph = 0.4;
    static constexpr double kStrokeMax = 60.0;

    // The trail of the state given, or of the guidance module's state when null.
    explicit TrailDrawer(GuidanceState* state = nullptr) : m_state(state) {}

    void InitViewMask() override;
    void OnStylesChanged() override;
    // 1 when the setting is on, the view flat and its zoom level above 6.
    int ShouldDraw(const MapView* view);
    int Draw(MapContext* context) override;
    // 1 when the crumb was visible. Virtual so that tests can see the order.
    virtual int DrawCrumb(MapView* view, MapContext* context, const PositionFix& record, bool withHeading);
    // The stroke's two screen points into out; the number of them visible (out zeroed when not both).
    int HeadingStroke(const MapView* view, double course, double speed, int32_t x, int32_t y, GeoPoint out[2]);
    // Pixels at a speed in mph.
    static double StrokeLength(double speed);

    // What the last Draw drew.
    uint32_t DrawnCrumbs() const { return m_drawn; }

protected:
    // User Settings; tests state their own.
    virtual int32_t Setting(const char* key);

private:
    GuidanceState* State() const;

    GuidanceState* m_state;
    int32_t m_styleIndex = -1;
    bool m_styleRead = false;
    uint32_t m_drawn = 0;
};
