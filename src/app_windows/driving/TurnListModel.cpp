/*
 * Builds the list of turns of the active trip and shows a chosen row on the map. Build routes the
 * trip if needed, then turns its maneuvers into rows framed by a start row and an end row. ShowRow
 * uses those rows, together with the map id that Build stored, to zoom to a stop or to centre on a
 * turn, draw its arrow and rotate the map. Build therefore has to run first, and again when the
 * trip changes, because rows hold maneuver and stop indexes.
 */
#include "app_windows/driving/TurnListModel.h"

#include <cmath>
#include <cstdio>

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "widgets/QorWidget.h"

namespace {

// Row names are cut to this many characters.
constexpr int32_t kNameChars = 255;
// From this many units on the distance shows no decimals.
constexpr double kWholeUnitsFrom = 100.0;
constexpr double kMicroDegreesPerMile = 14482.937354437941;
constexpr double kPi = 3.14159265358979323846;
constexpr double kFullCircle = 360.0;
constexpr double kQuarterCircle = 90.0;
// The approach shape read for a turn's heading, points.
constexpr int32_t kApproachPoints = 512;

CWideString Text(const char16_t* key) {
    CWideString section;
    section.Assign(u"text");
    CWideString name;
    name.Assign(key);
    return GetGuiDataString(section, name);
}

// Rounds halves away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where a plain floor(v
// + 0.5) would give -2. Interpolated coordinates can be negative.
int32_t RoundAway(double v) {
    return int32_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

} // namespace

AppHubMember* MakeTurnListModel(AppHub*) {
    return HeapNew<TurnListModel>();
}

TurnListModel* TurnListModel::Get() {
    AppHub* hub = GetAppHub();
    // Null without a hub or when its turn list is of another type; callers have to check.
    return hub != nullptr ? dynamic_cast<TurnListModel*>(hub->GetTurnList()) : nullptr;
}

double ApproachHeading(GeoPoint from, GeoPoint to) {
    // Turns an angle in radians into degrees with the opposite sense of rotation and the zero a
    // quarter circle away. An angle of 0 gives 90; an angle of pi gives -90, which the next step
    // lifts to 270.
    double heading = kQuarterCircle - GeoAngle(from, to) * 180.0 / kPi;
    if (heading < 0) heading += kFullCircle;
    return heading;
}

// The points run backwards from the turn, which is points[0]. With pieces of 0.03 and 0.05 km and
// back 0.05, the second piece is entered with 0.02 left, so the result lies at 0.4 of it. A shape
// shorter than back gives its last point.
GeoPoint PointBeforeTurn(const GeoPoint* points, int32_t count, double back) {
    if (count <= 0) return GeoPoint{0, 0};
    double walked = 0.0;
    for (int32_t i = 1; i < count; ++i) {
        const GeoPoint& near = points[i - 1];
        const GeoPoint& far = points[i];
        const double piece = GeoDistance(near.x, near.y, far.x, far.y, kGeoUnitKilometres);
        if (walked + piece > back && piece > 0) {
            const double f = (back - walked) / piece;
            return GeoPoint{RoundAway(near.x + (double(far.x) - near.x) * f),
                            RoundAway(near.y + (double(far.y) - near.y) * f)};
        }
        walked += piece;
    }
    return points[count - 1];
}

CWideString FormatTurnDistance(double value) {
    char text[48];
    // The test uses the unrounded value: 123.4 gives "123", but 99.96 still takes the decimal form
    // and gives "100.0".
    if (value >= kWholeUnitsFrom)
        std::snprintf(text, sizeof text, "%d", int(std::lround(value)));
    else
        std::snprintf(text, sizeof text, "%.1f", value);
    CWideString out;
    out.AssignNarrow(text);
    return out;
}

void TurnListModel::AppendRow(const TurnRow& row) {
    TurnRow copy = row;
    m_rows.AppendCopy(&copy);
}

void TurnListModel::Build() {
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    DrivingEngines& engines = GetDrivingEngines();
    m_mapId = info.HubMapId();
    info.UseTurnListMap(m_mapId);
    // Kilometres while the current view's trip exists and the user chose them.
    ConfigStore* store = GetConfigStore();
    const bool metric =
        info.CurrentViewTripExists() && store != nullptr && store->GetInt("User Settings", "DistUnits") == 1;
    const CWideString unit = info.Translate(metric ? "km" : "mi", 0);
    m_rows.Clear();
    m_lastShown = -1;
    // Without an active trip the list stays empty, since the old rows are already cleared.
    if (engines.ActiveTripId() < 0) return;

    if (!info.ActiveTripRouted()) {
        const int32_t legs = info.ActiveTripLegCount();
        info.RouteActiveTrip("InitializeTurnMaps", legs > 0 ? legs * kProgressPerLeg : 0);
    }
    const int32_t count = info.BuildActiveDirections();
    double accumulated = 0.0;
    double lastDistance = 0.0;
    int32_t previous = -1;
    int32_t stopNumber = 0;
    // One step before the maneuvers (-1) makes the start row and one after them (count) the end
    // row. A row shows the length driven to reach it, which belongs to the maneuver before:
    // maneuvers of 0.2, 1.5 and 3.0 give rows of 0.0, 0.2, 1.5 and 3.0.
    for (int32_t i = -1; i <= count; ++i) {
        TurnRow row;
        char16_t name[kNameChars + 1] = {};
        int32_t kind = 0;
        if (i == -1 || i == count) {
            kind = TurnRow::kStartArrow;
            info.ActiveTripStopName(stopNumber, name, kNameChars + 1);
        } else {
            double distance = 0.0;
            const bool read = info.ManeuverText(i, name, kNameChars + 1, &kind, &distance);
            lastDistance = distance;
            if (!read) {
                // Its distance goes into the next row.
                accumulated += distance;
                continue;
            }
        }
        // Maneuver 0, the departure, is the start row's.
        if (i == -1 || previous >= 0) {
            row.distance = FormatTurnDistance(accumulated);
            accumulated = 0.0;
            if (kind == TurnRow::kStartArrow && i != -1) kind = TurnRow::kStopArrow;
            row.arrow = i == -1 || i == count ? kind : engines.ArrowImageOf(kind);
            if (row.IsStop()) {
                // The number advances only after the stop's name was read with it, so intermediate
                // stops and the end row get successive indexes.
                row.stopIndex = stopNumber++;
            } else {
                info.ManeuverPosition(i, &row.x, &row.y);
            }
            row.maneuverIndex = i;
            row.name.Assign(name);
            if (row.name.IsEmpty()) row.name = Text(u"UnnamedRoad");
            row.unit = unit;
            AppendRow(row);
        }
        // Stays -1 through the start row. With no maneuvers at all the end row is therefore left
        // out and only the start row remains.
        if (i >= 0) previous = i;
        accumulated += i >= 0 && i < count ? lastDistance : 0.0;
    }
    m_lastShown = -1;
}

bool TurnListModel::ShowRow(int32_t index) {
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    // Arrows are cleared before the index is checked, so a bad index also leaves the map without
    // them. m_lastShown changes only on success.
    info.ClearArrows(m_mapId);
    const TurnRow* row = Row(index);
    if (row == nullptr) return false;
    if (row->IsStop()) {
        StopRecord stop;
        ResetStopRecord(&stop);
        if (!info.ActiveTripStop(row->stopIndex, &stop)) return false;
        info.ZoomToStop(m_mapId, stop);
        m_lastShown = index;
        return true;
    }
    if (info.ArrowCount(m_mapId) > 0) return false;
    // The arrow drawn is that of the maneuver before the row's own: row maneuver 3 shows arrow 2,
    // while 0 stays 0. The map is still centred on the row's own position.
    const int32_t m = row->maneuverIndex > 0 ? row->maneuverIndex - 1 : row->maneuverIndex;
    if (m < 0 || m >= info.ActiveManeuverCount()) return false;
    // The distance markers' drawer is not in the map yet.
    const int32_t g = int32_t(std::floor(kTurnBoxMiles * kMicroDegreesPerMile + 0.5));
    info.CenterMapOn(m_mapId, row->x - g, row->y - g, row->x + g, row->y + g);
    info.ShowArrow(m_mapId, GetDrivingEngines().ActiveTripId(), m);
    ShowTurnHeading(m);
    m_lastShown = index;
    return true;
}

void TurnListModel::ShowTurnHeading(int32_t m) {
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    GeoPoint shape[kApproachPoints];
    const int32_t count = info.ManeuverShapeBackwards(m, shape, kApproachPoints);
    // A heading needs two points; with fewer the map keeps the heading it has.
    if (count < 2) return;
    const GeoPoint from = PointBeforeTurn(shape, count, kApproachKm);
    info.SetMapHeading(m_mapId, ApproachHeading(from, shape[0]));
}
