#include "app_windows/driving/DrivingInfoEngines.h"

#include <atomic>
#include <cstring>

#include "app/AppHub.h"
#include "app/AppTripOps.h"
#include "dqorutil/TimeHelpers.h"
#include "geocode/address/PlaceText.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/PositionFix.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "stopmgr/StopTexts.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/TripStop.h"

namespace {

// The receiver whose heading is the map's.
constexpr int32_t kMapHeadingReceiver = 12;
constexpr int32_t kCountyChars = 64;

std::atomic<DrivingInfoEngines*> g_infoEngines{nullptr};

CTrip* ActiveTrip() {
    AppHub* hub = PeekAppHub();
    return AppTrip_CountingTrip(hub != nullptr ? hub->GetCurrentView() : nullptr);
}

GuidanceState* RunningState() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetState() : nullptr;
}

void Clear(char16_t* out, int32_t capacity) {
    if (out != nullptr && capacity > 0) out[0] = 0;
}

// The vehicle's place: the current fix, else the last known position.
bool VehiclePosition(int32_t* longitude, int32_t* latitude) {
    double course = 0.0;
    return GpsData_GetPositionOrLast(longitude, latitude, &course, 1) != 0;
}

} // namespace

DrivingInfoEngines& GetDrivingInfoEngines() {
    static DrivingInfoEngines defaults;
    DrivingInfoEngines* installed = g_infoEngines.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : defaults;
}

void SetDrivingInfoEngines(DrivingInfoEngines* engines) {
    g_infoEngines.store(engines, std::memory_order_release);
}

int32_t DrivingInfoEngines::RestrictionKind(const NextTurnInfo&) {
    const GpsManager* gps = AppTrip_RunningGpsManager();
    return gps != nullptr ? gps->GetRegulationNotice(nullptr, 0) : 0;
}

double DrivingInfoEngines::FixSpeed() {
    GpsPosition fix{};
    GPSData::Instance().GetFix(&fix);
    return fix.speed;
}

void DrivingInfoEngines::SayPrompt(int32_t id) {
    if (SpeechMgr* speech = Speech::Instance().GetSpeechMgr()) speech->SayPrompt(id);
}

bool DrivingInfoEngines::ReadTripWarnings(TripWarnings* out) {
    *out = TripWarnings{};
    CTrip* trip = ActiveTrip();
    if (trip == nullptr) return false;
    out->exists = true;
    out->routed = trip->IsRouted();
    out->restrictedDestination = trip->DestinationRestricted();
    out->restrictedAhead = trip->RestrictionOnRoute();
    trip->GetDestinationStreet(out->destinationRoad);
    trip->GetRestrictionStreet(out->aheadRoad);
    out->aheadDistance = trip->RestrictionDistance();
    out->zoneFlags = trip->ZoneFlags();
    out->zoneChoice = trip->GetOption(TripOption::kCongestionZonesOpen);
    return true;
}

void DrivingInfoEngines::ClearTripRestrictions(bool destination, bool ahead) {
    CTrip* trip = ActiveTrip();
    if (trip == nullptr) return;
    if (destination) trip->SetDestinationRestricted(false);
    if (ahead) trip->SetRestrictionOnRoute(false);
}

bool DrivingInfoEngines::AvoidTripZones() {
    CTrip* trip = ActiveTrip();
    if (trip == nullptr) return false;
    const bool before = trip->CongestionZonesAvoidedFlag();
    trip->SetCongestionZonesAvoided(1);
    return trip->CongestionZonesAvoidedFlag() != before;
}

int32_t DrivingInfoEngines::LanguageId() {
    Language* language = GetLanguage();
    return language != nullptr ? language->CurrentLanguageId() : -1;
}

bool DrivingInfoEngines::RightToLeft() {
    return LanguageIsArabic();
}

bool DrivingInfoEngines::OnRestrictedRoad() {
    // The mark guidance gives trucks on links their access flags close (the tick's link mark).
    const GuidanceState* state = RunningState();
    const CTrip* trip = ActiveTrip();
    return state != nullptr && trip != nullptr &&
           trip->GetOption(TripOption::kVehicleType) == int32_t(TripVehicle::kTruck) &&
           state->IsLinkFlagged() != 0;
}

bool DrivingInfoEngines::Roundabout(int32_t* exitNumber) {
    GpsManager* gps = AppTrip_RunningGpsManager();
    if (gps == nullptr) return false;
    *exitNumber = gps->RoundaboutExit();
    return gps->OnRoundabout();
}

bool DrivingInfoEngines::CurrentViewTripExists() {
    AppHub* hub = PeekAppHub();
    HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
    TripManager* manager = Trip_GetManager();
    return view != nullptr && manager != nullptr && manager->GetTrip(view->tripId) != nullptr;
}

bool DrivingInfoEngines::ActiveTripStopName(int32_t index, char16_t* out, int32_t capacity) {
    Clear(out, capacity);
    const CTrip* trip = ActiveTrip();
    const TripStop* stop =
        trip != nullptr && index >= 0 && index < trip->GetStopCount() ? trip->GetStop(index) : nullptr;
    if (stop == nullptr) return false;
    StopRecord_GetDisplayName(&stop->stop, out, capacity, StopDisplayStyle::kFirstPart, false);
    return true;
}

void DrivingInfoEngines::CurrentRoadText(char16_t* out, int32_t capacity) {
    Clear(out, capacity);
    if (!GuidanceModule::Instance().IsInitialised()) return;
    if (Navigator* navigator = Guidance_GetNavigator())
        navigator->GetCurrentRoadText(out, capacity, 0, nullptr, nullptr);
    if (capacity > 0) out[capacity - 1] = 0;
}

void DrivingInfoEngines::CrossroadText(char16_t* out, int32_t capacity) {
    Clear(out, capacity);
    GpsManager* gps = AppTrip_RunningGpsManager();
    if (gps == nullptr || capacity <= 0) return;
    char16_t streets[Navigator::kCrossStreetChars + 1] = {};
    gps->GetCrossStreetText(streets);
    int32_t i = 0;
    for (; streets[i] != 0 && i + 1 < capacity; ++i)
        out[i] = streets[i];
    out[i] = 0;
}

void DrivingInfoEngines::NearestMajorRoad(char* out, int32_t capacity) {
    // The navigator keeps no nearest major road yet: the field shows its label.
    if (out != nullptr && capacity > 0) out[0] = 0;
}

bool DrivingInfoEngines::NearestCityState(char16_t* city, int32_t cityCapacity, char16_t* state,
                                          int32_t stateCapacity) {
    Clear(city, cityCapacity);
    Clear(state, stateCapacity);
    int32_t longitude = 0, latitude = 0;
    if (!VehiclePosition(&longitude, &latitude)) return false;
    char16_t county[kCountyChars] = {};
    return Geo_GetNearestCityAndStateW(longitude, latitude, city, cityCapacity, state, stateCapacity, county,
                                       kCountyChars, 0, nullptr, nullptr) > 0 &&
           city[0] != 0;
}

bool DrivingInfoEngines::LatLonTexts(char* latitude, char* longitude, int32_t capacity) {
    latitude[0] = longitude[0] = 0;
    GPSData& gps = GPSData::Instance();
    if (gps.GetPosition(nullptr, nullptr, nullptr) == 0) return false;
    gps.GetCoordinateTexts(latitude, size_t(capacity), longitude, size_t(capacity));
    return true;
}

void DrivingInfoEngines::ElevationText(bool metric, char* out, int32_t capacity) {
    GPSData::Instance().GetAltitudeText(metric, out, size_t(capacity));
}

void DrivingInfoEngines::LocalTimeText(char16_t* out, int32_t capacity) {
    Clear(out, capacity);
    CalendarTime now{};
    GetLocalTimeFields(&now);
    if (SystemTime_FormatTime(kTimeNoSeconds, &now, out, capacity) == 0) Clear(out, capacity);
}

bool DrivingInfoEngines::MapHeadingReceiverActive() {
    return GPSData::Instance().GetReceiverState(kMapHeadingReceiver) != 0;
}

void DrivingInfoEngines::HeadingText(char16_t* out, int32_t capacity) {
    Clear(out, capacity);
    GPSData::Instance().GetCourseText(out, size_t(capacity));
}

bool DrivingInfoEngines::MapRotates() {
    const GuidanceState* state = RunningState();
    return state != nullptr && state->headingUp != 0;
}

bool DrivingInfoEngines::MapHeading(double* degrees) {
    AppHub* hub = PeekAppHub();
    if (hub == nullptr || !MapModule::Instance().IsInitialised()) return false;
    return Map_GetHeading(hub->CurrentMapId(), degrees) == 0;
}

bool DrivingInfoEngines::LatestHeading(double* degrees) {
    const GuidanceState* state = RunningState();
    const PositionFix* latest = state != nullptr ? state->GetLatestPosition() : nullptr;
    if (latest == nullptr) return false;
    *degrees = latest->course;
    return true;
}

void DrivingInfoEngines::SpeedText(bool metric, char* out, int32_t capacity) {
    GPSData::Instance().GetSpeedText(metric, out, size_t(capacity));
}

double DrivingInfoEngines::TimeText(int32_t kind, char* out, int32_t capacity) {
    if (out != nullptr && capacity > 0) out[0] = 0;
    GpsManager* gps = AppTrip_RunningGpsManager();
    return gps != nullptr ? gps->GetArrivalTimeText(out, capacity, kind == 1) : -1.0;
}
