#include "guidance/Navigator.h"

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "guidance/GuidanceSettings.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace {

// Stop 1, or stop 0 of a trip with a single stop; null without stops.
const StopRecord* NextStop(const CTrip* trip) {
    if (trip == nullptr) return nullptr;
    const int32_t count = trip->GetStopCount();
    const TripStop* stop = trip->GetStop(count == 1 ? 0 : 1);
    return stop ? &stop->stop : nullptr;
}

} // namespace

Navigator::Navigator() {
    m_progress.Copy(nullptr);
    if (TripManager* manager = Trip_GetManager()) {
        // The manager answers 0 when it has no memory for the trip, and 0 would name its first trip,
        // which the teardown would then delete.
        const int32_t id = manager->CreateTrip();
        m_tripId = id > 0 ? id : -1;
    }
    m_largeResponse = GuidanceSetting("Davod", "LargeResponse");
    m_smallResponse = GuidanceSetting("Davod", "SmallResponse");
}

Navigator::~Navigator() {
    HeapDelete(m_workingTrip);
    m_workingTrip = nullptr;
    if (m_tripId != -1) {
        if (GuidanceSetting("User Settings", "EraseTripOnExit") != 0) TripApi_DeleteTripFile(m_tripId);
        if (TripManager* manager = Trip_GetManager()) manager->DeleteTrip(m_tripId);
    }
    m_tripId = -1;
}

CTrip* Navigator::GetTrip() const {
    if (m_tripId == -1) return nullptr;
    TripManager* manager = Trip_GetManager();
    return manager ? manager->GetTrip(m_tripId) : nullptr;
}

int32_t Navigator::GetDestinationStatus() const {
    const CTrip* trip = GetTrip();
    const StopRecord* next = NextStop(trip);
    if (next == nullptr || (next->Longitude == 0 && next->Latitude == 0)) return kNoUsableStop;
    int32_t status = 0;
    if (trip->RouteChangedFlag()) status |= kStopsChanged;
    if (next->Grid[0] == -1 || next->Link[0] == -1) status |= kStopNotOnRoad;
    return status;
}

int Navigator::HasDestination() const {
    const CTrip* trip = GetTrip();
    if (trip == nullptr || trip->GetStopCount() < 2) return 0;
    const TripStop* stop = trip->GetStop(1);
    return stop && (stop->stop.Longitude != 0 || stop->stop.Latitude != 0) ? 1 : 0;
}

const StopRecord* Navigator::FindNextShownStop(const CTrip* trip) {
    if (trip == nullptr) return nullptr;
    for (int32_t i = 1; i < trip->GetStopCount(); ++i) {
        const TripStop* stop = trip->GetStop(i);
        if (stop && stop->stop.Show) return &stop->stop;
    }
    return nullptr;
}

int32_t Navigator::GetNextStopLongitude() const {
    const StopRecord* stop = FindNextShownStop(GetTrip());
    return stop ? stop->Longitude : 0;
}

int32_t Navigator::GetNextStopLatitude() const {
    const StopRecord* stop = FindNextShownStop(GetTrip());
    return stop ? stop->Latitude : 0;
}

void Navigator::DiscardDirections() {
    if (CTrip* trip = GetTrip()) trip->DropDirections();
}
