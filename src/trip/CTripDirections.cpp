// Building a trip's directions of one kind.
#include "trip/CTrip.h"
#include "trip/directions/TripDirections.h"

// Answers 1 at once for a kind already built, otherwise builds it into the shared directions
// object; a failed build deletes that object and clears the flags of every kind.
int CTrip::BuildDirections(int32_t kind) {
    if (kind < 0 || kind >= kDirectionsKinds) return 0;
    if (m_directionsBuilt[kind]) return 1;
    if (!m_routed && (m_directions == nullptr || !m_directions->Maneuvers().built)) return 0;
    TripDirections* directions = GetDirections();
    if (directions == nullptr) return 0;
    const int built = directions->Build(kind);
    if (built) {
        m_directionsBuilt[kind] = 1;
        return built;
    }
    DropDirections();
    return 0;
}
