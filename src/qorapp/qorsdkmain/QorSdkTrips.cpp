// Trips from SDK clients: a "Trip New" that asks for the SDK path is imported without the user (each
// stop located by grid reference, geocoding or its coordinates, reported, then inserted or appended),
// and the two stop-information requests answer with the guidance trip's stops.
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/address/StopSnap.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/RouteDrawer.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgResultSets.h"
#include "msg/SdkCore.h"
#include "msg/MsgText.h"
#include "msg/TripMsg.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"

namespace {

// Generic Data 4 carries a stop's result code.
constexpr int32_t kGenericDataStopResult = 4;
// "Response" code to a Trip New imported without stops.
constexpr int32_t kResponseNoStops = 7;
// Program event 80, {1, 0}: the trip changed from outside.
constexpr uint32_t kEventTripImported = 80;
constexpr int32_t kSeqKeepEnds = 0;
constexpr int32_t kSeqAll = 1;
// At this confidence GeocodeSdkStop replaces the client's stop with the best match and returns 0.
// At 79 the stop keeps what the client sent and the call returns -1.
constexpr int32_t kAcceptedConfidence = 80;
// Grid references: two square letters and digit groups of equal length, 2 to 5 digits.
constexpr size_t kGridLetters = 2;
constexpr size_t kGridDigitsMin = 2;
constexpr size_t kGridDigitsMax = 5;
// The narrow texts of a Geocode Result Set row (bytes, without the terminator).
constexpr uint32_t kRowAddress = 63, kRowCity = 31, kRowPostcode = 11, kRowState = 3, kRowCounty = 31;
constexpr const char16_t* kOffMapText =
    u"No map data on the latitude and longitude you entered, please try again!";
constexpr const char* kBoxTitle = "Trovela";
constexpr const char* kGeocodingSection = "Geocoding";
constexpr const char* kCrossStreetsKey = "SDKFindCrossStreets";

// The quality bits of GeocodeResultCode in the order they are tested, with their codes.
struct QualityCode {
    uint32_t bit;
    int32_t code;
};
// The order is a priority, as the first bit found decides: 0x00C has both 0x004 and 0x008 set and
// gives 13, not 7.
constexpr QualityCode kFirstWordCodes[] = {{0x001, 1}, {0x002, 12}, {0x004, 13}, {0x008, 7},
                                           {0x040, 8}, {0x080, 9},  {0x100, 10}};
// Not sorted by bit: 0x040 is tested before 0x020, so 0x060 gives 5.
constexpr QualityCode kSecondWordCodes[] = {{0x040, 5}, {0x020, 6}, {0x100, 4}};

// Without a GPS manager the current trip stands in, so a request still has a trip id to work with.
int32_t ProgramGuidanceTripId() {
    GpsManager* gps = Guidance_GetGpsManager();
    return gps ? gps->TripId() : TripManager::kCurrentTrip;
}

// Without a GPS manager this returns 0 and leaves the record as it was. Callers therefore reset
// the record first and use it only on a result above 0.
int ProgramCurrentLocation(StopRecord* out) {
    GpsManager* gps = Guidance_GetGpsManager();
    return gps ? gps->GetCurrentLocationStop(out) : 0;
}

// Only a routed trip restarts guidance and then runs its instructions. The guidance mode is set
// again to its present value in either case, so for an unrouted trip that is the only step.
void ProgramRestartGuidance() {
    GpsManager* gps = Guidance_GetGpsManager();
    if (gps == nullptr) return;
    const CTrip* trip = gps->GetTrip();
    if (trip && trip->IsRouted()) {
        gps->RestartGuidance();
        gps->RunInstructions();
    }
    gps->SetGuidanceMode(gps->GuidanceMode());
}

// A missing owner gives map id 0, and ids of 0 or below draw nothing.
void ProgramDrawTripRoute(AppHub* owner, int32_t tripId) {
    const int32_t mapId = owner ? owner->CurrentMapId() : 0;
    if (mapId > 0) Map_AddTripRoute(mapId, tripId, nullptr);
}

void ProgramShowMessage(const char16_t* text) {
    DQorUtil::Instance().ShowMessageBox(text, false, kBoxTitle, 0, true);
}

// The current location takes the place of stop 0 when there is one. Otherwise the trip is routed
// from the first stop it already has.
void ProgramRouteFromHere(CTrip* trip) {
    StopRecord here;
    ResetStopRecord(&here);
    if (ProgramCurrentLocation(&here) > 0) trip->ReplaceStop(0, here);
    trip->RunRoute(nullptr, false, true);
}

// Guidance keeps the road distance to the next stop; the time to it is not kept apart from the route.
void ProgramNextStop(double* miles, int32_t* minutes) {
    // Both outputs are written on every call. A distance of 0.0 is also the answer when there is
    // no GPS manager.
    GpsManager* gps = Guidance_GetGpsManager();
    *miles = gps ? gps->GetNextStopDistance(false) : 0.0;
    *minutes = 0;
}

// The entries are matched to the members of SdkTripServices by position, so a change of order
// there must be repeated here.
const SdkTripServices kProgramServices{
    &ProgramGuidanceTripId, &ProgramCurrentLocation, &ProgramRestartGuidance, &ProgramDrawTripRoute,
    &ProgramShowMessage,    GeoPlaceSources{},       &ProgramRouteFromHere,   &ProgramNextStop};
const SdkTripServices* g_services = &kProgramServices;

// One of the two append bits alone is not enough: both must be set, or kEmptyFirst. In every other
// case ImportTripStops inserts the new stops from position 0, ahead of those the trip already has.
bool AppendMode(int32_t flags) {
    const int32_t both = SdkTripFlag::kAppendWith1 | SdkTripFlag::kAppendWith8;
    return (flags & both) == both || (flags & SdkTripFlag::kEmptyFirst) != 0;
}

// The trip saved where it belongs: the user trips together, any other one in its own file.
void SaveTrip(TripManager* manager, CTrip* trip) {
    if (manager == nullptr || trip == nullptr) return;
    if (manager->IsUserTrip(trip->Id()))
        manager->SaveUserTrips();
    else
        trip->SaveToFile();
}

// An empty run passes, so the caller has to check the length itself. IsGridForm does so earlier in
// the same condition.
bool IsDigits(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// The form Geo_ParseGridReference takes: two letters, digit groups of equal length from 2 to 5.
bool IsGridForm(const StopGridText& grid) {
    // strnlen stops at the array's size, so a field filled to its last byte without a terminator
    // is not read past its end. Groups "123" and "456" pass, while "12" and "345" fail because
    // their lengths differ.
    const size_t letters = strnlen(grid.letters, sizeof grid.letters);
    const size_t north = strnlen(grid.northing, sizeof grid.northing);
    const size_t east = strnlen(grid.easting, sizeof grid.easting);
    return letters == kGridLetters && north == east && north >= kGridDigitsMin && north <= kGridDigitsMax &&
           IsDigits(grid.northing, north) && IsDigits(grid.easting, east);
}

// A record's UTF-16 text as UTF-8 of at most limit bytes, cut on a whole character.
void Narrow(const char16_t* text, char* out, uint32_t limit) {
    // The output buffer must hold limit + 1 bytes, as the terminator is written after the cut
    // text.
    CWideString wide;
    wide.Assign(text);
    const char* utf8 = wide.IsEmpty() ? "" : wide.GetNarrowText();
    size_t n = utf8 ? std::strlen(utf8) : 0;
    if (n > limit) {
        n = limit;
        // The byte tested is the first one dropped. If it continues a character, the cut moves
        // back to where that character starts. With limit 3, "Zoë" is 5A 6F C3 AB: AB is a
        // continuation byte, so n goes from 3 to 2 and "Zo" is kept.
        while (n > 0 && (uint8_t(utf8[n]) & 0xC0) == 0x80)
            --n;
    }
    // An empty result skips the copy, which also covers a null narrow text.
    if (n) std::memcpy(out, utf8, n);
    out[n] = 0;
}

// Each buffer is one byte longer than its limit, to leave room for Narrow's terminator. The index
// is the row's rank among the candidates of one stop, not the stop's place in the trip.
void AddResultRow(AddressSearchResult* results, const StopRecord& stop, int32_t index) {
    char address[kRowAddress + 1], city[kRowCity + 1], postcode[kRowPostcode + 1], state[kRowState + 1],
        county[kRowCounty + 1];
    Narrow(stop.Address, address, kRowAddress);
    Narrow(stop.City, city, kRowCity);
    Narrow(stop.Zip, postcode, kRowPostcode);
    Narrow(stop.State, state, kRowState);
    Narrow(stop.County, county, kRowCounty);
    AddressSearchResult_AddRow(results, stop.Latitude, stop.Longitude, 0, 0, 0, index, address, city,
                               postcode, state, county);
}

// The stop's texts as the exports take them: UTF-8 cut to the StopRecord's capacities.
struct StopTexts {
    // The object holds its own copies, so the pointers handed to the message calls are good for as
    // long as it lives. The capacities serve as byte counts with the terminator included, so
    // letters that take several bytes in UTF-8 use them up sooner than plain ones.
    char name[StopRecord::kNameUnits], address[StopRecord::kAddressUnits], city[StopRecord::kCityUnits],
        state[StopRecord::kStateUnits], zip[StopRecord::kZipUnits], county[StopRecord::kCountyUnits];
    explicit StopTexts(const StopRecord& stop) {
        Narrow(stop.Name, name, sizeof name - 1);
        Narrow(stop.Address, address, sizeof address - 1);
        Narrow(stop.City, city, sizeof city - 1);
        Narrow(stop.State, state, sizeof state - 1);
        Narrow(stop.Zip, zip, sizeof zip - 1);
        Narrow(stop.County, county, sizeof county - 1);
    }
};

} // namespace

// Only the pointer is kept, so the table must outlive its use. The import calls its entries
// without a null test, so a replacement has to fill them in.
void QorSdkMain_SetTripServices(const SdkTripServices* services) {
    g_services = services ? services : &kProgramServices;
}

// The routing profile requests get their trip id through this too, so a replaced table also
// changes the trip they describe.
const SdkTripServices& SdkTripServicesInUse() {
    return *g_services;
}

// The second word counts only when the first is 0. A first word with none of the listed bits, such
// as 0x010, gives 0 even if the second is 0x040. ImportTripStops reads 0 as no verdict and keeps
// the code it has.
int32_t GeocodeResultCode(uint32_t first, uint32_t second) {
    if (first != 0) {
        for (const QualityCode& q : kFirstWordCodes)
            if (first & q.bit) return q.code;
        return 0;
    }
    for (const QualityCode& q : kSecondWordCodes)
        if (second & q.bit) return q.code;
    return 0;
}

// Returns 1, with nothing changed, when the message does not ask for the SDK import. Returns 0 in
// every other case, including a cut message that was dropped.
int32_t QorSdkMain::OnTripNew(uint32_t, const SdkMessageView& message) {
    // Stops and grid texts are paired by index. Both lists live here until the import has
    // returned, since it works on references to them.
    OwnedPtrArray<StopRecord> stops;
    OwnedPtrArray<StopGridText> grids;
    OwnedPtrArray<StopOptionValues> options;
    TripExtractLists lists;
    lists.stops = &stops;
    lists.gridTexts = &grids;
    lists.optionValues = &options;
    int32_t flags = 0, source = -1, destination = -1;
    const int32_t whole = Trip_ExtractMessage(message.bytes, message.length, nullptr, 0, nullptr, 0, &flags,
                                              &source, &destination, nullptr, nullptr, lists);
    // The flags are tested before completeness, so a cut message without the import flag still
    // returns 1.
    if ((flags & SdkTripFlag::kImport) == 0) return 1;
    // A cut trip has no stops, and must not empty the trip as a trip without stops does: it changes
    // nothing.
    if (!whole) return 0;
    if (stops.Count() > 0)
        ImportTripStops(flags, stops, grids);
    else
        ClearTripForSdk(flags, source, destination);
    return 0;
}

// Each stop is located, given a code, reported to the client and only then added and saved.
// Guidance, map and event follow once, after the last stop. Without a trip the stops are still
// located and reported, but none is added.
void QorSdkMain::ImportTripStops(int32_t flags, OwnedPtrArray<StopRecord>& stops,
                                 OwnedPtrArray<StopGridText>& grids) {
    // The limit itself is already too many. This comes before the trip is touched, so a refused
    // request leaves the old stops in place even with kEmptyFirst.
    if (int32_t(stops.Count()) >= kSdkTripStopLimit) return;
    TripManager* manager = Trip_GetManager();
    const int32_t tripId = g_services->guidanceTripId();
    CTrip* trip = manager ? manager->GetTrip(tripId) : nullptr;
    // The emptied trip is saved at once, so it stays empty even if no new stop is accepted.
    if (trip && (flags & SdkTripFlag::kEmptyFirst)) {
        trip->ClearStops();
        SaveTrip(manager, trip);
    }
    // The client's flag alone does not turn on cross streets: the configuration must allow them as
    // well, and without a store they are off.
    const bool crossStreets = (flags & SdkTripFlag::kCrossStreets) != 0 && GetConfigStore() &&
                              GetConfigStore()->GetInt(kGeocodingSection, kCrossStreetsKey) != 0;
    const bool resultSets = (flags & SdkTripFlag::kResultSets) != 0;
    // Advances only when a stop is inserted, so refused stops leave no gap: if the first and third
    // of three are accepted, they go to positions 0 and 1.
    int32_t insertAt = -1;
    for (uint32_t i = 0; i < stops.Count(); ++i) {
        StopRecord* stop = stops.GetAt(i);
        const StopGridText* grid = grids.GetAt(i);
        int32_t code = SdkStopCode::kLocated;
        // A well-formed grid reference would give the coordinates here; the reference parser is not
        // there yet, so only its form is checked.
        if (grid && grid->letters[0] && (grid->northing[0] || grid->easting[0]) && stop->Latitude == 0 &&
            stop->Longitude == 0 && !IsGridForm(*grid))
            code = SdkStopCode::kBadGrid;

        int32_t count = 0;
        uint32_t first = 0, second = 0;
        int32_t located;
        // The parser slot is needed only for result sets or cross streets. Without a registry the
        // stop takes the plain geocoder below, even if either was asked for.
        ParsedMessageRegistry* registry = resultSets || crossStreets ? SdkCore::GetRegistry() : nullptr;
        const int32_t slot = registry ? registry->CreateParser(MSG_ID_GeocodeResultSet) : -1;
        auto* results = registry ? dynamic_cast<AddressSearchResult*>(registry->GetQueue(slot)) : nullptr;
        if (registry) {
            if (results) results->rows.RemoveAll();
            located = GeocodeSdkStop(stop, int32_t(i), results, &count, &first, &second, crossStreets);
        } else {
            located = Geo_GeocodeStop(stop, &count, &first, &second, g_services->geoSources);
        }
        // A quality code replaces whatever was set before. A stop that failed although it has
        // coordinates ends as kOffMap regardless, while one without coordinates becomes
        // kNoCoordinates only if nothing more specific was found.
        if (located != 0) {
            if (const int32_t quality = GeocodeResultCode(first, second)) code = quality;
            if (located == -1) {
                if (stop->Latitude == 0 && stop->Longitude == 0) {
                    if (code == SdkStopCode::kLocated) code = SdkStopCode::kNoCoordinates;
                } else {
                    if (flags & SdkTripFlag::kBoxOffMap) g_services->showMessage(kOffMapText);
                    code = SdkStopCode::kOffMap;
                }
            }
        } else if (count >= 2) {
            code = SdkStopCode::kCandidates;
        } else if ((flags & SdkTripFlag::kWarningsFail) == SdkTripFlag::kWarningsFail && (first || second)) {
            code = SdkStopCode::kUnusable;
        }
        // Last check before the reply: a stop still counted as located needs both coordinates, and
        // 0 in either one is taken as missing.
        if (code == SdkStopCode::kLocated && (stop->Latitude == 0 || stop->Longitude == 0))
            code = SdkStopCode::kUnusable;

        // Every stop gets its own answer, whether or not it is added later. If the result set
        // could not be created, the code goes out as Generic Data instead.
        if (resultSets && results) {
            results->status = code;
            AddressSearchResult_Send(results, MSG_ID_GeocodeResultSet, replyTo);
        } else {
            Msg_SendGenericData(kGenericDataStopResult, code, 0, replyTo);
        }
        // The results belong to this slot, so it is released only after they are sent, and each
        // stop starts with a new one.
        if (registry) Msg_ParserDelete(slot);

        const bool add = code == SdkStopCode::kLocated ||
                         (code == SdkStopCode::kCandidates && (flags & SdkTripFlag::kRefuseCandidates) == 0);
        if (!add || trip == nullptr) continue;
        if (AppendMode(flags)) {
            // An empty trip first gets the current location as its start. This happens only before
            // the first added stop, as the count is above 0 afterwards. With no known position,
            // the client's stop becomes the first.
            if (trip->GetStopCount() == 0) {
                StopRecord here;
                ResetStopRecord(&here);
                if (g_services->currentLocationStop(&here) > 0 && here.Longitude != 0 && here.Latitude != 0)
                    trip->AppendStop(here);
            }
            trip->AppendStop(*stop);
        } else {
            trip->InsertStop(++insertAt, *stop);
        }
        SaveTrip(manager, trip);
    }

    // Stop order: the option is set; the trip module has no stop optimisation yet to run on it.
    if (trip && (flags & SdkTripFlag::kOptimizeAll)) {
        trip->SetOption(TripOption::kSeqType, kSeqAll);
        SaveTrip(manager, trip);
    } else if (trip && (flags & SdkTripFlag::kOptimizeKeepEnds)) {
        trip->SetOption(TripOption::kSeqType, kSeqKeepEnds);
        SaveTrip(manager, trip);
    }
    // Runs after the loop, so guidance, map and listeners see the finished trip rather than one
    // step per stop.
    g_services->restartGuidance();
    g_services->drawTripRoute(owner, trip ? trip->Id() : tripId);
    if (CEventBus* bus = GetEventBus()) {
        CodeValueEventPayload payload(1, 0);
        bus->Send(kEventTripImported, &payload);
    }
}

// The client gets a Response with code 7, addressed by the source and destination read from its
// message. A second answer then goes to replyTo, in the form a stop's result would have taken.
void QorSdkMain::ClearTripForSdk(int32_t flags, int32_t sender, int32_t connection) {
    TripManager* manager = Trip_GetManager();
    if (CTrip* trip = manager ? manager->GetTrip(g_services->guidanceTripId()) : nullptr) trip->ClearStops();
    SendResponse(MSG_ID_TripNew, 0, kResponseNoStops, sender, connection);
    if (flags & SdkTripFlag::kResultSets) {
        ParsedMessageRegistry* registry = SdkCore::GetRegistry();
        const int32_t slot = registry ? registry->CreateParser(MSG_ID_GeocodeResultSet) : -1;
        if (auto* results =
                registry ? dynamic_cast<AddressSearchResult*>(registry->GetQueue(slot)) : nullptr) {
            results->rows.RemoveAll();
            results->status = 0;
            AddressSearchResult_Send(results, MSG_ID_GeocodeResultSet, replyTo);
        }
        if (registry) Msg_ParserDelete(slot);
    } else {
        Msg_SendGenericData(kGenericDataStopResult, 0, 0, replyTo);
    }
}

// Returns 0 when the stop was located and -1 otherwise. A stop with coordinates is snapped to a
// road, any other is geocoded from its texts. For a snapped stop both quality words stay 0.
int32_t QorSdkMain::GeocodeSdkStop(StopRecord* stop, int32_t, AddressSearchResult* results, int32_t* count,
                                   uint32_t* first, uint32_t* second, bool crossStreets) {
    *count = 0;
    *first = *second = 0;
    GeoContextList* contexts = Geo_GetContextList();
    // Created before the branch and deleted at the single exit, so a new early return in between
    // would leak it.
    const int32_t context = contexts ? contexts->Create(g_services->geoSources) : -1;
    int32_t result = -1;
    // One coordinate other than 0 is enough to choose snapping, and the texts are then not
    // geocoded.
    if (stop->Longitude != 0 || stop->Latitude != 0) {
        if (Geo_SnapStopToRoad(stop->Longitude, stop->Latitude, 0, stop, g_services->geoSources) >= 1 &&
            results) {
            AddResultRow(results, *stop, 0);
            *count = 1;
            result = 0;
        }
    } else if (context >= 0) {
        // These strings own the buffers passed to the geocoder and must live until it returns.
        CWideString postcode, city, state, county, address;
        postcode.Assign(stop->Zip);
        city.Assign(stop->City);
        state.Assign(stop->State);
        county.Assign(stop->County);
        address.Assign(stop->Address);
        int32_t confidence = 0;
        // Asked for cross streets, the ranking lists the streets meeting the matched one.
        *count = Geo_GeocodeAddress(context, postcode.GetBuffer(true), city.GetBuffer(true),
                                    state.GetBuffer(true), county.GetBuffer(true), address.GetBuffer(true), 0,
                                    &confidence, first, second, crossStreets ? 1 : 0);
        if (*count >= 1) {
            StopRecord best;
            ResetStopRecord(&best);
            Geo_GetBestResultSnapped(context, &best);
            if (confidence >= kAcceptedConfidence) {
                // The match overwrites the whole stop, so the client's name is copied into it
                // first. In the other order the name would be lost.
                std::memcpy(best.Name, stop->Name, sizeof best.Name);
                *stop = best;
                result = 0;
            }
        }
        // Candidates are listed even when the confidence was too low to accept one. A sole match
        // is taken from the stop, which holds the snapped record once accepted. Several are
        // fetched from the context by rank, so this must come before its deletion.
        for (int32_t i = 0; results && i < *count; ++i) {
            StopRecord candidate;
            ResetStopRecord(&candidate);
            if (*count == 1)
                candidate = *stop;
            else
                Geo_GetResultAt(context, i, &candidate, true);
            AddResultRow(results, candidate, i);
        }
    }
    if (contexts && context >= 0) contexts->Delete(context);
    return result;
}

// The handle names one outgoing message: stops are added between loading and sending, then it is
// deleted. Without a trip the loop is skipped and a message without stops is sent.
void QorSdkMain::OnTripStopInfoRequest(uint32_t, const SdkMessageView&) {
    TripManager* manager = Trip_GetManager();
    const CTrip* trip = manager ? manager->GetTrip(g_services->guidanceTripId()) : nullptr;
    const int32_t handle = Msg_TripLoad(kTripDefaultFlags, 0, MSG_ID_Trip);
    for (int32_t i = 0; trip && i < trip->GetStopCount(); ++i) {
        const TripStop* s = trip->GetStop(i);
        if (s == nullptr) continue;
        const StopTexts t(s->stop);
        Msg_TripAddStop(handle, t.name, t.address, t.city, t.state, t.zip, t.county, s->stop.Latitude,
                        s->stop.Longitude, 0, nullptr, nullptr, nullptr);
    }
    Msg_SendTrip(handle, replyTo, -1);
    // A negative handle means no message was created, so there is nothing to delete.
    if (handle >= 0) Msg_ParserDelete(handle);
}

// Walks the trip as OnTripStopInfoRequest does, but answers with a Trip New message whose stops
// also carry their Show value. The house number is passed as null and the address text goes out
// undivided.
void QorSdkMain::OnStopInfoRequest(uint32_t, const SdkMessageView&) {
    TripManager* manager = Trip_GetManager();
    const CTrip* trip = manager ? manager->GetTrip(g_services->guidanceTripId()) : nullptr;
    const int32_t handle = Msg_TripLoad(kTripDefaultFlags, 0, MSG_ID_TripNew);
    for (int32_t i = 0; trip && i < trip->GetStopCount(); ++i) {
        const TripStop* s = trip->GetStop(i);
        // Missing entries are skipped, so the answer can hold fewer stops than the trip counts.
        if (s == nullptr) continue;
        const StopTexts t(s->stop);
        Msg_TripAddStopWithHouseNum(handle, t.name, nullptr, t.address, t.city, t.state, t.zip, t.county,
                                    s->stop.Latitude, s->stop.Longitude, 0, nullptr, nullptr, nullptr,
                                    s->stop.Show);
    }
    Msg_SendTrip(handle, replyTo, -1);
    if (handle >= 0) Msg_ParserDelete(handle);
}
