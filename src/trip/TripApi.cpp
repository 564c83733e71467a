#include "trip/TripApi.h"

#include "trip/RouteTrackWriter.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

int32_t TripApi_MakeRouteTrack(int32_t tripId, const char16_t* path, const ProgressHandle* progress) {
    TripManager* manager = Trip_GetManager();
    CTrip* trip = manager ? manager->GetTrip(tripId) : nullptr;
    RouteTrackWriter* writer = trip ? trip->GetRouteTrackWriter(path, progress) : nullptr;
    if (writer == nullptr) return 0;
    return writer->WriteTrack(path, RouteTrackWriter::kDefaultSpeedFactor, progress);
}
