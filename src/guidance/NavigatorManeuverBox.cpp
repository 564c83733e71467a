// The screen box of the next maneuver: the part of the map that must stay in view while the arrow of
// that maneuver is drawn, so the maneuver's own box is grown by a share of the arrow's length.
#include <algorithm>
#include <climits>
#include <cmath>

#include "guidance/GuidanceModule.h"
#include "guidance/Navigator.h"
#include "map/ArrowDrawer.h"
#include "trip/CTrip.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"

namespace {

constexpr double kArrowShare = 0.15;
constexpr double kMicroDegreesPerMetre = 8.99928;
constexpr uint8_t kRoundaboutStretchClass = 7;

int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

int32_t Navigator::ManeuverBoxMargin(int32_t arrowMetres) {
    const int32_t metres = int32_t(kArrowShare * arrowMetres);
    return int32_t(std::lround(metres * kMicroDegreesPerMetre));
}

int Navigator::GetNextManeuverBox(GeoPoint* point, Rect* box, int32_t* type, bool announced) const {
    if (point) *point = GeoPoint{0, 0};
    if (box) *box = Rect{0, 0, 0, 0};
    if (type) *type = 0;
    if (m_matchState != 1) return 0;
    CTrip* trip = GetTrip();
    TripDirections* directions = trip ? trip->Directions() : nullptr;
    if (directions == nullptr) return 0;
    const ManeuverList& list = directions->Maneuvers();
    const int32_t current = std::max(m_currentManeuver, 0);
    const Maneuver* now = list.Get(current);
    const bool inRoundabout =
        now && (now->roadClass == kRoundaboutStretchClass || Maneuver::IsRoundaboutForm(now->linkForm));
    const int32_t index = inRoundabout ? current + 1 : list.FindNextAnnounced(current, 1, announced);
    const Maneuver* next = index >= 0 ? list.Get(index) : nullptr;
    if (next == nullptr) return 0;

    const int64_t margin = ManeuverBoxMargin(Map_GetArrowLength(Guidance_GetGuidanceMapId()));
    const GeoPoint at{next->startPoint.x, next->startPoint.y};
    int64_t left = next->bounds[0], top = next->bounds[1], right = next->bounds[2], bottom = next->bounds[3];
    // A maneuver without points has its box still empty: the box is the point's.
    if (left > right || top > bottom) {
        left = right = at.x;
        top = bottom = at.y;
    }
    if (point) *point = at;
    if (box) {
        Rect grown{Clamp32(left - margin), Clamp32(top - margin), Clamp32(right + margin), Clamp32(bottom + margin)};
        if (grown.left > grown.right) std::swap(grown.left, grown.right);
        if (grown.top > grown.bottom) std::swap(grown.top, grown.bottom);
        *box = grown;
    }
    if (type) *type = next->roadClass;
    return 1;
}
