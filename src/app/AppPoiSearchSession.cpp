/*
 * Wraps the GPS store's position calls as plain functions, hands them to a PoiSearchSession as its
 * sources and registers its maker with the hub. Registration has to come before the first lookup,
 * which gives null while the row is empty.
 */
#include "app/AppPoiSearchSession.h"

#include "dqorutil/CHeap.h"
#include "gpsdata/GPSData.h"

namespace {

int Position(int32_t* lat, int32_t* lon, double* course, void*) {
    return GPSData::Instance().GetPosition(lat, lon, course);
}

int ExternalPosition(int32_t* lat, int32_t* lon, double* course, void*) {
    return GPSData::Instance().GetExternalPosition(lat, lon, course, nullptr);
}

// Longitude comes first here, unlike in the two functions above; both are int32_t pointers, so a
// swapped pair would still compile.
int LastKnownPosition(int32_t* lon, int32_t* lat, double* course, void*) {
    return GPSData::Instance().GetLastKnownPosition(lon, lat, course);
}

bool HasFix(void*) {
    GpsQuality quality{};
    GPSData::Instance().GetFixQuality(&quality);
    return quality.fixKind > 0;
}

AppHubMember* MakePoiSearchSession(AppHub*) {
    PoiSearchSessionSources sources;
    sources.getPosition = Position;
    sources.getExternalPosition = ExternalPosition;
    sources.getLastKnownPosition = LastKnownPosition;
    sources.hasFix = HasFix;
    return HeapNew<AppPoiSearchSession>(sources);
}

} // namespace

void AppPoiSearchSession_Register() {
    AppHub::RegisterMaker(HubRow::kPoiSearchSession, MakePoiSearchSession);
}

PoiSearchSession* AppHub_GetPoiSearchSession(AppHub* hub) {
    auto* row = hub ? dynamic_cast<AppPoiSearchSession*>(hub->GetPoiSearchSession()) : nullptr;
    return row ? &row->session : nullptr;
}
