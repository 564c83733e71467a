// The turn list of the active trip's route: a row for the start, one for each maneuver after the
// departure and one for the end, each with its road, arrow, the distance driven since the row before
// and its place on the map. Selecting a row shows that turn on the model's map (centred, the approach
// pointing up, its arrow drawn). The model is the hub's row HubRow::kTurnList, made on first use.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "app/AppHub.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/OwnedPtrArray.h"

struct TurnRow {
    // Arrow images of the stop rows.
    static constexpr int32_t kStartArrow = 8;
    static constexpr int32_t kStopArrow = 9;
    static constexpr int32_t kLastStopArrow = 10;

    CWideString name;
    int32_t arrow = 0;
    // The running stop number of a stop row, -1 for a maneuver.
    int32_t stopIndex = -1;
    // The maneuver's place in micro-degrees; 0 for stop rows.
    int32_t x = 0;
    int32_t y = 0;
    CWideString distance;
    CWideString unit;
    // The maneuver's index in the directions: -1 the start row, the maneuver count the end row.
    int32_t maneuverIndex = -1;

    bool IsStop() const { return arrow >= kStartArrow && arrow <= kLastStopArrow; }
};

class TurnListModel final : public AppHubMember {
public:
    static constexpr uint32_t kRowsGrowBy = 8;
    // The distance back from a turn whose direction the map turns up, kilometres.
    static constexpr double kApproachKm = 0.075;
    // Half the side of the box a turn is shown in, miles.
    static constexpr double kTurnBoxMiles = 0.2;
    // Progress steps of each leg while the list routes its trip.
    static constexpr int32_t kProgressPerLeg = 21;

    TurnListModel() = default;
    ~TurnListModel() override = default;
    TurnListModel(const TurnListModel&) = delete;
    TurnListModel& operator=(const TurnListModel&) = delete;

    // The hub's model (made on first use); null without a hub.
    static TurnListModel* Get();

    // The rows again from the active trip, which is routed first when it is not (empty without a trip).
    void Build();
    // Shows the row on the model's map; false when it could not (the arrows are cleared in every case).
    bool ShowRow(int32_t index);
    // Appends a copy of the row.
    void AppendRow(const TurnRow& row);
    // Turns the map so that the approach to maneuver m points up.
    void ShowTurnHeading(int32_t m);

    uint32_t RowCount() const { return m_rows.Count(); }
    const TurnRow* Row(int32_t index) const {
        return index >= 0 && uint32_t(index) < m_rows.Count() ? m_rows.GetAt(uint32_t(index)) : nullptr;
    }
    int32_t MapId() const { return m_mapId; }
    int32_t LastShown() const { return m_lastShown; }
    // The turn maps step the selection before they show it, so a row that cannot be shown still moves it.
    void SetLastShown(int32_t index) { m_lastShown = index; }

private:
    int32_t m_mapId = 0;
    int32_t m_lastShown = -1;
    bool m_detailed = false;
    OwnedPtrArray<TurnRow> m_rows{kRowsGrowBy};
};

// The hub's maker of the row.
AppHubMember* MakeTurnListModel(AppHub* hub);

// The map heading (degrees, 0-360) that puts the direction from one point to the other up.
double ApproachHeading(GeoPoint from, GeoPoint to);
// The point `back` kilometres before the end of a route shape given from its end backwards (points[0]
// is the turn); the last point when the shape is shorter. Coordinates round half away from zero.
GeoPoint PointBeforeTurn(const GeoPoint* points, int32_t count, double back);
// "%d" of the rounded value from 100 on, else "%.1f" (chosen on the value as it is).
CWideString FormatTurnDistance(double value);
