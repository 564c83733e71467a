// The stop flags: a flag image at each stop of the trip whose route is on the map ("flag_origin" at
// the first, "flag_destination" at the last, "flag_stop" between), standing on its point, with the
// stop's name, street or town beside it when the user asked for stop texts. Each flag claims a small
// square of the label grid; a flag whose square is taken is left out, so of two stops on one spot
// only the first shows.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/StopRecord.h"
#include "map/MapDrawer.h"

class CTrip;
struct ImageRef;
struct RectPoint;

class StopDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "Stop";
    static constexpr const char* kOriginImage = "flag_origin";
    static constexpr const char* kStopImage = "flag_stop";
    static constexpr const char* kDestinationImage = "flag_destination";
    static constexpr const char* kStyleName = kLabelStyleName;
    static constexpr const char* kSkyImage = "sk3";
    static constexpr const char* kSettingsSection = "User Settings";
    static constexpr const char* kTextKey = "DisplayStopText";
    static constexpr int32_t kSquareHalf = 4;
    static constexpr int32_t kTextUnits = 255;
    static constexpr int32_t kTextBytes = 255;
    // The image anchor mode that stands an image on its point (bottom centre).
    static constexpr int32_t kAnchorBottom = 3;

    ~StopDrawer() override;

    // Replaces the stops by copies of the trip's when showStops (the route's show-stops option) is on;
    // otherwise, or without a trip, the list is left empty. 0.
    int SetTripStops(const CTrip* trip, bool showStops);
    // The same from records (the trip's stops in order); what SetTripStops ends in.
    void SetStops(const StopRecord* stops, uint32_t count);
    uint32_t StopCount() const { return m_stops.Count(); }
    const StopRecord* Stops() const { return m_stops.Data(); }

    void OnStylesChanged() override { LoadStyles(); }
    void LoadStyles();
    int Draw(MapContext* context) override;
    void LoadResources(MapContext* context) override;
    int32_t LabelStyle() const { return m_labelStyle; }
    int32_t TopLimit3D() const { return m_topLimit3D; }

    // The label of a stop (UTF-16, terminated, at most kTextUnits): its name, else its street, else
    // "City, State[, Zip]"; empty without any of them. Fields are read only up to their end.
    static int32_t ComposeStopText(const StopRecord& stop, char16_t (&out)[kTextUnits + 1]);
    // Draws the label at the point with the current style; nothing for an empty label.
    void DrawStopText(MapContext* context, const StopRecord& stop, RectPoint at);

protected:
    // The image by name (lent by the image cache); what drawing is done with, replaceable for tests.
    virtual ImageRef* FindImage(const char* name);
    virtual int32_t DisplayStopText();
    virtual void PaintImage(MapContext* context, RectPoint at, ImageRef* image);
    virtual void PaintText(MapContext* context, RectPoint at, const char* utf8);

private:
    CDynArray<StopRecord> m_stops{8};
    int32_t m_labelStyle = -1;
    int32_t m_topLimit3D = 0;
};
