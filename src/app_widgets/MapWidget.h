// The window of a screen onto a map instance ("mapwidget"): it makes its map from a named view section
// when it is initialised, keeps the application's current map, draws the map into its rectangle, turns
// touches and keys into the map's input messages and, when it goes, keeps the 2D zoom for the next map.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "widgets/QorScrollableWidget.h"

class MapWidget final : public QorScrollableWidget {
public:
    // The pitch the driving screen's tilted map opens at, the one Tilt gives the flat map first.
    static constexpr double kOpeningTiltPitch = 0.03125;

    explicit MapWidget(const CWideString& declPath);
    ~MapWidget() override;

    void Initialize() override;
    int32_t HandleEvent(const UIEvent& event) override;
    void Draw(GuiDrawContext* context) override;
    void Paint(GuiDrawContext* context, const ShortRect& clip) override;

    int32_t MapId() const { return m_mapId; }
    const CWideString& ViewType() const { return m_viewType; }
    const CWideString& Group() const { return m_group; }
    bool PickStopOn() const { return m_pickStopOn; }
    bool PickStopSetting() const { return m_pickStopSetting; }
    bool MapPopups() const { return m_mapPopups; }
    bool ToolTipAlwaysOn() const { return m_toolTipAlwaysOn; }
    bool JunctionView() const { return m_junctionView; }
    int32_t HoldCount() const { return m_holdCount; }

private:
    void CreateMap();
    void ApplySettings();
    // The hub's current map becomes this widget's (settings applied again) when it was another.
    void TakeCurrentMap();
    bool IsDrivingMap() const;
    void Send(uint32_t message, int32_t x, int32_t y);

    int32_t m_mapId = 0;
    CWideString m_viewType;
    CWideString m_group;
    bool m_pickStopOn = false;
    bool m_pickStopSetting = false;
    bool m_mapPopups = false;
    bool m_toolTipAlwaysOn = false;
    bool m_junctionView = false;
    int32_t m_holdCount = 0;
    bool m_drawing = false;
};

// What the map's touch handler reports to the screens: 1053 sends program event 24, 8 event 17 with
// the record's value, 1052 event 5 with 1 when a record is given, else 0; 0x10000000 is taken without
// action. These answer 1, every other message 0.
int MapWidgetMouseCallback(uint32_t message, const int32_t* value);
