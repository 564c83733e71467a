/*
 * Turns a received SDK request into a call of the member function that answers it. Dispatch finds
 * the id's row in a fixed table, logs the row's text and sets replyTo from the message header;
 * Handle then either applies a profile, passes a new trip on or calls the row's handler. Handlers
 * read replyTo to address their answers, so it has to be set before they run and put back
 * afterwards. The object also keeps search results and leg times from one request to the next, and
 * its destructor releases them.
 */
#include "qorapp/qorsdkmain/QorSdkMain.h"

#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "msg/MsgExportLog.h"
#include "msg/MsgRecords.h"
#include "msg/MsgTracking.h"
#include "msg/TripMsg.h"
#include "poi/POISearchWrapper.h"
#include "qorapp/qorsdkmain/RoutingProfile.h"

namespace {

constexpr const char* kLogSource = "qorsdkmain";
constexpr const char* kLogCategory = "sdkmessage";

// Request ids that no other header of the program names.
constexpr uint32_t kIdStopInfoRequest = 0xF1000215;
constexpr uint32_t kIdTripStopInfoRequest = 0xF1000282;
constexpr uint32_t kIdShowDetour = 0xF100031B;
constexpr uint32_t kIdRequestGeocode = 0xF1000410;
constexpr uint32_t kIdPoiSearch = 0xF1000A03;
constexpr uint32_t kIdMapPan = 0xF1000D02;

using Q = QorSdkMain;

// The dispatch table, one row per request id.
constexpr Q::DispatchRow kTable[] = {
    {MSG_ID_GenericData, "MSG_ID_GenericData", &Q::OnGenericData},
    {MSG_ID_GenericInformation, "MSG_ID_GenericInformation", &Q::OnGenericInformation},
    {MSG_ID_VersionInfo, "MSG_ID_VersionInfo", &Q::OnVersionInfo},
    {MSG_ID_ReverseGeocode, "MSG_ID_ReverseGeocode", &Q::OnReverseGeocode},
    {MSG_ID_RequestRoutingProfile, "MSG_ID_RequestRoutingProfile", &Q::OnRequestRoutingProfile},
    {MSG_ID_RequestTruckRoutingProfile, "MSG_ID_RequestTruckRoutingProfile",
     &Q::OnRequestTruckRoutingProfile},
    {MSG_ID_RequestTruckRoutingProfileEx, "MSG_ID_RequestTruckRoutingProfile",
     &Q::OnRequestTruckRoutingProfile},
    {MSG_ID_TruckRoutingProfileEx, "MSG_ID_TruckRoutingProfile", nullptr},
    {MSG_ID_TruckRoutingProfile, "MSG_ID_TruckRoutingProfile", nullptr},
    {kIdStopInfoRequest, "MSG_ID_StopInfoRequest", &Q::OnStopInfoRequest},
    {kIdTripStopInfoRequest, "MSG_ID_TripStopInfoRequest", &Q::OnTripStopInfoRequest},
    {MSG_ID_TripNew, "MSG_ID_TripNew", nullptr},
    {MSG_ID_RoutingProfile, "MSG_ID_RoutingProfile", nullptr},
    {kIdShowDetour, "MSG_ID_TripDetour", &Q::OnShowDetour},
    {MSG_ID_ResizeTrovela, "MSG_ID_ResizeTrovela", &Q::OnResize},
    {MSG_ID_TripDetourExtra, "MSG_ID_TripDetour", &Q::OnTripDetour},
    {kIdRequestGeocode, "MSG_ID_RequestGeocode", &Q::OnRequestGeocode},
    {MSG_ID_CustomInfobar, nullptr, &Q::OnCustomInfobar},
    {kIdPoiSearch, "MSG_ID_POISearch", &Q::OnPOISearch},
    {kIdMapPan, "MSG_ID_MapPan", &Q::OnMapPan},
    {MSG_ID_AddressSearch, "MSG_ID_AddressSearch", &Q::OnAddressSearch},
};

// One INFO record of the SDK's category while the messenger's logging is on.
void LogRequest(const char* text, int32_t line) {
    // A row without a text, such as Custom Infobar's, leaves no record. The text goes through "%s"
    // so that it is never read as a format itself.
    if (text == nullptr || !MsgExportLoggingOn()) return;
    CLogMgr* log = GetLogMgr();
    log->Printf(log->FindOrAddCategory(kLogCategory), kLogInfo, kLogSource, line, "%s", text);
}

AppHubMember* MakeSdkMain(AppHub* hub) {
    return HeapNew<QorSdkMain>(hub);
}

} // namespace

QorSdkMain::QorSdkMain(AppHub* hub) : owner(hub) {
    ResetStopRecord(&searchStop);
}

QorSdkMain::~QorSdkMain() {
    // poiSearch is a plain pointer that this object owns; deleting it is harmless when no search
    // was ever made and it is still null.
    delete poiSearch;
    searchText.Release();
    searchResults.RemoveAll();
    legTable.ResetStorage();
}

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const QorSdkMain::DispatchRow* QorSdkMain::FindRow(uint32_t id) {
    for (const DispatchRow& row : kTable)
        if (row.id == id) return &row;
    return nullptr;
}

int32_t QorSdkMain::Dispatch(uint32_t id, const SdkMessageView& message) {
    if (message.length == 0 || message.bytes == nullptr) return 0;
    const DispatchRow* row = FindRow(id);
    // An unknown id counts as taken, and it leaves before the log record and before replyTo is
    // touched.
    if (row == nullptr) return 1;
    LogRequest(row->logText, __LINE__);
    // Kept across a nested request (none is made today) and -1 again after it.
    const int32_t outer = replyTo;
    // The connection is the four bytes at offset 8 of the header. A message shorter than a header
    // is still handled, with -1 as its connection.
    replyTo = message.length >= kMsgHeaderBytes ? msgwire::GetI32(message.bytes + 8) : -1;
    const int32_t taken = Handle(*row, message);
    // There must be no return between setting replyTo and this line, or later work would see the
    // connection of a finished request.
    replyTo = outer;
    return taken;
}

int32_t QorSdkMain::Handle(const DispatchRow& row, const SdkMessageView& message) {
    const uint32_t id = row.id;
    // The four rows with a null handler are each caught by a case here. The default calls through
    // the pointer unchecked, so a new row without a handler needs its own case.
    switch (id) {
    case MSG_ID_RoutingProfile:
        // A profile of any other length is ignored, yet the request still counts as taken.
        if (message.length == kRoutingProfileBytes) ApplyRoutingProfile(message.bytes, message.length);
        return 1;
    case MSG_ID_TruckRoutingProfile:
    case MSG_ID_TruckRoutingProfileEx:
        // Both truck ids share one length and one function, which is given the id to tell them
        // apart.
        if (message.length == kTruckProfileBytes) ApplyTruckRoutingProfile(message.bytes, message.length, id);
        return 1;
    case MSG_ID_TripNew:
        // The meaning turns round here: OnTripNew returns 1 for a trip it did not take, and
        // Dispatch reports that as 0.
        return OnTripNew(id, message) ? 0 : 1;
    default:
        (this->*row.handler)(id, message);
        return 1;
    }
}

void QorSdkMain_Register() {
    AppHub::RegisterMaker(HubRow::kSdkMain, &MakeSdkMain);
}

QorSdkMain* AppHub_GetSdkMain(AppHub* hub) {
    // The cast also gives null when the hub has no dispatcher or its row holds another type, so
    // callers have to test the result.
    return hub ? dynamic_cast<QorSdkMain*>(hub->GetSdkMain()) : nullptr;
}
