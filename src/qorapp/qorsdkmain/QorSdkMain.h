// The navigator's SDK dispatcher: every SDK request the live messaging controller's router does not
// handle itself comes to Dispatch, which logs it by its table text ("MSG_ID_..."), calls its handler
// and reports whether the request was taken. The handlers answer through the SDK's message functions
// on the connection the request came on (replyTo), never to every client, since one client's searches,
// routes and places are not the others'; a result set is built in a parsed-message registry slot that
// the handler frees on every path.
//
// One per process, a row of the application hub (HubRow::kSdkMain): QorSdkMain_Register gives the hub
// its maker, the hub makes it on first use with itself as owner and deletes it when it goes.
//
// Requests are any peer's bytes: each handler reads its fields only within the view's length.
//
// Threads: the UI thread only; no lock of its own (the engines it drives take theirs).
#pragma once

#include <cstdint>

#include "app/AppHub.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "geocode/address/PlaceText.h"

class CTrip;
class POISearchWrapper;
class SearchSession;
struct AddressSearchResult;
struct GenericInformationResult;
struct StopGridText;

// A received request: the whole message from its header on.
struct SdkMessageView {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

// One route leg as Generic Information 6, 13 and 14 record it.
struct SdkLegRecord {
    int32_t rawTime = 0;   // the leg's time value as the route engine stores it
    double distance = 0.0; // in the user's distance unit
};

// Trip New flags the SDK path reads.
namespace SdkTripFlag {
constexpr int32_t kAppendWith8 = 0x0001;
constexpr int32_t kEmptyFirst = 0x0002;
constexpr int32_t kAppendWith1 = 0x0008;
constexpr int32_t kImport = 0x0100;
constexpr int32_t kWarningsFail = 0x0300; // both bits
constexpr int32_t kResultSets = 0x0400;
constexpr int32_t kCrossStreets = 0x0800;
constexpr int32_t kOptimizeKeepEnds = 0x1000;
constexpr int32_t kRefuseCandidates = 0x2000;
constexpr int32_t kBoxOffMap = 0x4000;
constexpr int32_t kOptimizeAll = 0x8000;
} // namespace SdkTripFlag

// Per-stop result codes of an imported trip.
namespace SdkStopCode {
constexpr int32_t kLocated = 0;
constexpr int32_t kNoCoordinates = 2;
constexpr int32_t kBadGrid = 3;
constexpr int32_t kOffMap = 11;
constexpr int32_t kUnusable = 14;
constexpr int32_t kCandidates = 255;
} // namespace SdkStopCode

// A trip of 252 stops or more is dropped without a reply.
constexpr int32_t kSdkTripStopLimit = 252;

// What the trip requests ask of guidance, the map and the user interface: the program's answers unless a
// test installs its own (null restores them). The caller keeps the record alive.
struct SdkTripServices {
    // The GPS manager's trip id; -1 (the current trip) without a GPS manager.
    int32_t (*guidanceTripId)();
    // The vehicle's place as a stop: above 0 when filled.
    int (*currentLocationStop)(StopRecord* out);
    // Guidance picks the changed trip up: instructions restarted, the guidance mode applied again.
    void (*restartGuidance)();
    // The "Route" drawer of the owner's main map shows the trip.
    void (*drawTripRoute)(AppHub* owner, int32_t tripId);
    // A message box that is not waited for.
    void (*showMessage)(const char16_t* text);
    // The map data the geocoder reads (null members: the modules').
    GeoPlaceSources geoSources;
    // The guidance trip planned from the vehicle's place: its first stop replaced by it, the route
    // calculated.
    void (*routeFromHere)(CTrip* trip);
    // What guidance says of the next stop: the road distance (miles) and the minutes to it.
    void (*nextStop)(double* miles, int32_t* minutes);
};
void QorSdkMain_SetTripServices(const SdkTripServices* services);
const SdkTripServices& SdkTripServicesInUse();

// The result code of a failed geocoding by its two quality words.
int32_t GeocodeResultCode(uint32_t first, uint32_t second);

class QorSdkMain final : public AppHubMember {
public:
    static constexpr uint32_t kLegTableGrowBy = 8;
    static constexpr uint32_t kSearchResultsGrowBy = 8;

    using Handler = void (QorSdkMain::*)(uint32_t id, const SdkMessageView& message);
    // A row of the dispatch table: the log text (null: no record) and the handler (null for the
    // profiles and Trip New, which Dispatch handles itself).
    struct DispatchRow {
        uint32_t id;
        const char* logText;
        Handler handler;
    };

    explicit QorSdkMain(AppHub* hub);
    ~QorSdkMain() override;
    QorSdkMain(const QorSdkMain&) = delete;
    QorSdkMain& operator=(const QorSdkMain&) = delete;

    // 0 for an empty message and for a Trip New the SDK path did not take (the router then hands it to
    // the user); 1 for everything else, ids outside the table among them (no record, no reply).
    int32_t Dispatch(uint32_t id, const SdkMessageView& message);
    // The table's row of the id; null outside it.
    static const DispatchRow* FindRow(uint32_t id);
    // Dispatch's handling of a row's request.
    int32_t Handle(const DispatchRow& row, const SdkMessageView& message);

    // ---- handlers (each family of requests fills its own) ----
    void OnGenericData(uint32_t id, const SdkMessageView& message);
    void OnGenericInformation(uint32_t id, const SdkMessageView& message);
    void OnVersionInfo(uint32_t id, const SdkMessageView& message);
    void OnReverseGeocode(uint32_t id, const SdkMessageView& message);
    void OnRequestRoutingProfile(uint32_t id, const SdkMessageView& message);
    void OnRequestTruckRoutingProfile(uint32_t id, const SdkMessageView& message);
    void OnStopInfoRequest(uint32_t id, const SdkMessageView& message);
    void OnTripStopInfoRequest(uint32_t id, const SdkMessageView& message);
    // 1 when the SDK path did not take the trip (it then goes to the user), 0 when it did.
    int32_t OnTripNew(uint32_t id, const SdkMessageView& message);
    void OnShowDetour(uint32_t id, const SdkMessageView& message);
    void OnResize(uint32_t id, const SdkMessageView& message);
    void OnTripDetour(uint32_t id, const SdkMessageView& message);
    void OnRequestGeocode(uint32_t id, const SdkMessageView& message);
    void OnCustomInfobar(uint32_t id, const SdkMessageView& message);
    void OnPOISearch(uint32_t id, const SdkMessageView& message);
    void OnMapPan(uint32_t id, const SdkMessageView& message);
    void OnAddressSearch(uint32_t id, const SdkMessageView& message);

    // ---- trips from clients ----
    // Locates, reports and adds each stop; fewer than kSdkTripStopLimit stops.
    void ImportTripStops(int32_t flags, OwnedPtrArray<StopRecord>& stops, OwnedPtrArray<StopGridText>& grids);
    // Empties the guidance trip and answers the sender (source and connection of the trip's header).
    void ClearTripForSdk(int32_t flags, int32_t sender, int32_t connection);
    // ---- arrival times (Generic Information 6, 12, 13, 14) ----
    // Plans the guidance trip from the vehicle and answers one row per leg (6) or one summary (13, 14);
    // each leg is appended to legTable.
    void AnswerLegTimes(GenericInformationResult* reply, uint32_t infoId, int32_t infoValue);
    // The legs still to drive (12, answered as 6): the first from guidance, the others from legTable.
    void AnswerRemainingLegTimes(GenericInformationResult* reply);

    // ---- remote control (Generic Data) ----
    // Sends the current value of the reply id as Generic Data; other ids send nothing.
    void AnswerGenericData(int32_t replyId);
    void ToggleSdkTripMode();
    void SendCurrentLocation();
    // The road name (at most 31 bytes) and state (at most 3) guidance last reported; empty without one.
    void GetReportedRoad(char* road, uint32_t roadSize, char* state, uint32_t stateSize);

    // 0 when the stop was located (replaced by the best candidate, its own name kept), -1 when not; the
    // candidates as rows of the result set when one is given.
    int32_t GeocodeSdkStop(StopRecord* stop, int32_t index, AddressSearchResult* results, int32_t* count,
                           uint32_t* first, uint32_t* second, bool crossStreets);

    // ---- address searches (QorSdkAddressSearch.cpp) ----
    // The next page of searchResults from searchNext, rows of the kind (1 to 4).
    void SendAddressResults(int32_t kind, int32_t pageSize);
    // The street list of the session for searchText, from its second entry, as the first page of kind 3.
    void SendStreetCandidates(SearchSession* session);

    // ---- place searches (QorSdkPoi.cpp) ----
    // The next page of the search from poiNext; a page size below 1 sends an empty page.
    void SendPOIResults(int32_t pageSize);
    // Generic Data 55: the search forgets its results and its page.
    void ResetPoiSearch();
    // Generic Information 4: one row per category {id, translated name}.
    void AnswerPoiCategories(GenericInformationResult* reply);

    // ---- what the handlers keep between requests ----
    AppHub* owner;
    // One record per leg of the last computation that Generic Information 6, 13 or 14 made.
    CDynArray<SdkLegRecord> legTable{kLegTableGrowBy};
    // The last address search's results (owned copies), emptied by Generic Data 56 and each new search.
    OwnedPtrArray<StopRecord> searchResults{kSearchResultsGrowBy};
    int32_t poiNext = 0;
    // The one search of every POI Search, registered with the set manager while it lives.
    POISearchWrapper* poiSearch = nullptr;
    int32_t searchNext = 0;
    int32_t searchPageSize = 0;
    CWideString searchText;
    // The stop the application's search session fills while an address search runs.
    StopRecord searchStop;
    // Switched by Generic Data 2 and 3, read and inverted by the start/end-trip screen.
    bool sdkTripMode = false;
    // The connection the request in hand came on (the receive path names it in the destination): its
    // answers go there and to no other client. -1 outside Dispatch.
    int32_t replyTo = -1;
};

// Gives the application hub the maker of its SDK dispatcher row.
void QorSdkMain_Register();
// The hub's dispatcher, made on first use; null without a hub, without the maker or without memory.
QorSdkMain* AppHub_GetSdkMain(AppHub* hub);
