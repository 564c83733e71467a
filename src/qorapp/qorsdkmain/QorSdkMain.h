// The navigator's SDK dispatcher: every SDK request the live messaging controller's router does not
// handle itself comes to Dispatch, which logs it by its table text ("MSG_ID_..."), calls its handler
// and reports whether the request was taken. The handlers answer through the SDK's message functions
// with destination -1; a result set is built in a parsed-message registry slot that the handler frees
// on every path.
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

    // ---- what the handlers keep between requests ----
    AppHub* owner;
    // One record per leg of the last computation that Generic Information 6, 13 or 14 made.
    CDynArray<SdkLegRecord> legTable{kLegTableGrowBy};
    // The last address search's results (owned copies), emptied by Generic Data 56 and each new search.
    OwnedPtrArray<StopRecord> searchResults{kSearchResultsGrowBy};
    int32_t poiNext = 0;
    int32_t searchNext = 0;
    int32_t searchPageSize = 0;
    CWideString searchText;
    // The stop the application's search session fills while an address search runs.
    StopRecord searchStop;
    // Switched by Generic Data 2 and 3, read and inverted by the start/end-trip screen.
    bool sdkTripMode = false;
};

// Gives the application hub the maker of its SDK dispatcher row.
void QorSdkMain_Register();
// The hub's dispatcher, made on first use; null without a hub, without the maker or without memory.
QorSdkMain* AppHub_GetSdkMain(AppHub* hub);
