#include "trip/directions/TripDirections.h"

#include "config/ConfigStore.h"

namespace {

constexpr const char* kUserSettings = "User Settings";
constexpr const char* kNextTurnKey = "DirectionNextTurn";

int32_t ReadNextTurnSetting() {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(kUserSettings, kNextTurnKey) : 0;
}

} // namespace

TripDirections::TripDirections(CTrip* trip)
    : m_trip(trip), m_maneuvers(trip), m_nextTurnSetting(ReadNextTurnSetting()) {}

bool TripDirections::IsCondensedKind(int32_t kind) {
    return kind == 1 || kind == 2 || kind == 3 || kind == 6;
}

int TripDirections::BuildManeuvers() {
    return 1;
}

int TripDirections::Build(int32_t kind) {
    if (kind < 0 || kind >= kKindCount) return 0;
    ++m_buildCount;
    return 1;
}

int32_t TripDirections::FindReusableTail(int32_t* segment, int32_t* leg, int32_t* index) const {
    if (segment) *segment = kNoIndex;
    if (leg) *leg = kNoIndex;
    if (index) *index = kNoIndex;
    return -1;
}

int TripDirections::AnalyseLegs(int32_t, int32_t) {
    return 1;
}

int TripDirections::RebuildHead(int32_t, int32_t, int32_t) {
    return 1;
}

void TripDirections::RunAccessPass() {}

int32_t TripDirections::LegCount() const {
    return 0;
}

void HoursToHoursMinutes(double, int32_t* wholeHours, int32_t* minutes) {
    if (wholeHours) *wholeHours = 0;
    if (minutes) *minutes = 0;
}
