/*
 * Turns a trip id into a trip and passes the call on, with 0 as the answer when the lookup fails.
 * Loading and saving first ask the manager whether the trip is a user trip, because those are
 * loaded and saved together. The two GPS trip calls work by changing the trip's file name before
 * the load or save, so the order of their steps matters.
 */
#include "trip/TripApi.h"

#include <cstdlib>

#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/DQorUtil.h"
#include "trip/RouteTrackWriter.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/TripDirections.h"

int32_t TripApi_MakeRouteTrack(int32_t tripId, const char16_t* path, const ProgressHandle* progress) {
    TripManager* manager = Trip_GetManager();
    CTrip* trip = manager ? manager->GetTrip(tripId) : nullptr;
    // The writer gets the path and progress here and again in WriteTrack, which sets them under
    // the lock.
    RouteTrackWriter* writer = trip ? trip->GetRouteTrackWriter(path, progress) : nullptr;
    if (writer == nullptr) return 0;
    return writer->WriteTrack(path, RouteTrackWriter::kDefaultSpeedFactor, progress);
}

namespace {

constexpr const char16_t* kGpsTripFile = u"gpstrip.trp";

// managerOut is filled even when no trip is found and may then be null. A non-null trip implies a
// non-null manager, so callers test the trip alone.
CTrip* FindTrip(int32_t tripId, TripManager** managerOut = nullptr) {
    TripManager* manager = Trip_GetManager();
    if (managerOut) *managerOut = manager;
    return manager ? manager->GetTrip(tripId) : nullptr;
}

} // namespace

int32_t TripApi_LoadTrip(int32_t tripId) {
    TripManager* manager = nullptr;
    CTrip* trip = FindTrip(tripId, &manager);
    if (trip == nullptr) return 0;
    const int loaded = manager->IsUserTrip(trip->Id()) ? manager->LoadUserTrips() : trip->LoadFromFile();
    return loaded != 0 ? 1 : 0;
}

int32_t TripApi_LoadGpsTrip(int32_t tripId) {
    TripManager* manager = nullptr;
    CTrip* trip = FindTrip(tripId, &manager);
    if (trip == nullptr) return 0;
    CWideString path;
    ConfigStore* store = GetConfigStore();
    if (store) store->GetDirectoryString("LRSaveDir", path, true);
    path.Append(kGpsTripFile);
    // The name has to change before the load, which goes through TripApi_LoadTrip and so still
    // treats a user trip as one.
    trip->SetFileName(path);
    const int32_t loaded = TripApi_LoadTrip(tripId);
    // Runs whether or not the load succeeded.
    manager->SyncProfiles();
    return loaded;
}

int32_t TripApi_SaveAsGpsTrip(int32_t tripId) {
    CTrip* trip = FindTrip(tripId);
    if (trip == nullptr) return 0;
    CWideString path;
    ConfigStore* store = GetConfigStore();
    if (store) store->GetDirectoryString("LRSaveDir", path, true);
    path.Append(kGpsTripFile);
    // A copy, because SetFileName below replaces the name it was taken from. It is put back even
    // when the save fails.
    const CWideString own = trip->FileName();
    trip->SetFileName(path);
    // Calls SaveToFile directly, for a user trip too: this one trip has to go to the GPS file, not
    // the whole set of user trips.
    const int32_t saved = trip->SaveToFile();
    trip->SetFileName(own);
    return saved;
}

int32_t TripApi_GetOption(int32_t tripId, int32_t optionId) {
    CTrip* trip = FindTrip(tripId);
    if (trip == nullptr) return 0;
    // Tested after the lookup, so an unknown trip gives 0 for this option as well.
    if (optionId == TripOption::kDistUnits) return GetDistUnitsSetting();
    return trip->GetOption(optionId);
}

int32_t TripApi_SetOption(int32_t tripId, int32_t optionId, int32_t value) {
    CTrip* trip = FindTrip(tripId);
    return trip ? trip->SetOption(optionId, value) : 0;
}

int32_t TripApi_SaveTrip(int32_t tripId) {
    TripManager* manager = nullptr;
    CTrip* trip = FindTrip(tripId, &manager);
    if (trip == nullptr) return 0;
    return manager->IsUserTrip(trip->Id()) ? manager->SaveUserTrips() : trip->SaveToFile();
}

int32_t TripApi_GetStopCount(int32_t tripId) {
    CTrip* trip = FindTrip(tripId);
    return trip ? trip->GetStopCount() : 0;
}

int32_t TripApi_DeleteTripFile(int32_t tripId) {
    CTrip* trip = FindTrip(tripId);
    if (trip == nullptr || trip->FileName().IsEmpty()) return 0;
    CFileSystem* fs = GetFileSystem();
    return fs ? fs->DeleteFile(trip->FileName().GetBuffer()) : 0;
}

int32_t TripApi_GetStop(int32_t tripId, int32_t index, StopRecord* out) {
    if (out == nullptr) return 0;
    // Cleared before the lookup, so that a caller who ignores a 0 answer reads an empty stop and
    // not the previous one.
    ResetStopRecord(out);
    const CTrip* trip = FindTrip(tripId);
    const TripStop* stop = trip && index >= 0 ? trip->GetStop(index) : nullptr;
    if (stop == nullptr) return 0;
    StopRecord_Copy(out, &stop->stop);
    return 1;
}

int32_t TripApi_GetManeuverText(int32_t tripId, int32_t n, char16_t* text, int32_t textLimit, char16_t* road,
                                int32_t roadLimit, int32_t* icon, double* distance) {
    CTrip* trip = FindTrip(tripId);
    // Any build answer other than 1 ends here, with the output arguments untouched.
    if (trip == nullptr || trip->BuildDirections(TripDirections::kGuidanceKind) != 1) return 0;
    return trip->GetManeuverText(n, text, textLimit, road, roadLimit, icon, distance);
}

void SplitHoursMinutes(int32_t thousandths, int32_t* hours, int32_t* minutes) {
    constexpr double kHoursPerThousandth = 0.001;
    constexpr double kMinutesPerHour = 60.0;
    // Converted to double before abs, since the lowest 32-bit value has no positive counterpart as
    // an integer.
    const double value = std::abs(double(thousandths)) * kHoursPerThousandth;
    int32_t h = int32_t(value);
    int32_t m = int32_t((value - h) * kMinutesPerHour + 0.5);
    // 1999 thousandths are 1 h and 59.94 min, which rounds to 60; the carry makes it 2 h 0 min.
    if (m == int32_t(kMinutesPerHour)) {
        ++h;
        m = 0;
    }
    // The sign goes on after rounding, so a negative time rounds by its size, just as the positive
    // one does.
    if (thousandths < 0) {
        h = -h;
        m = -m;
    }
    if (hours) *hours = h;
    if (minutes) *minutes = m;
}
