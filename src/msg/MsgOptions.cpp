#include "msg/MsgOptions.h"

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgHeader.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/LogRecord.h"
#include "msg/MsgControl.h"
#include "msg/MsgMinimumLengths.h"
#include "msg/MsgSystem.h"
#include "msg/SdkCore.h"

namespace {

// Enabled, queued and relayed, announced with OnQueuedMessage.
const uint32_t kQueuedIds[] = {
    0xF1000502, // Text
    0xF1000206, // Trip
    0xF1000284, // Trip New
    0xF1000702, // Traffic
    0xF1000705, // No Traffic
    0xF1000107, // Response
    0xF1000210, // Reverse Geocode
    0xF1000125, // Generic Information
    0xF1000A03, // POI Search
    0xF1000410, // Request Geocode
    0xF1000805, // Custom Infobar
    0xF1000E00, // Address Search
    0xF100031E, // Resize Trovela
    0xF1000F02, // Friend List Response
    0xF1000F04, // Friend Options Change Response
    0xF1000F06, // Friend States Response
    0xF1000F08, // Friend Positions Response
    0xF1000F0A, // Friend Invitation Extension
    0xF1000F0D, // Friend Alias Change Response
    0xF1000F0E, // Friend2Friend Text Message
    0xF1000F0F, // Add New Friend
    0xF1000F11, // Amicor Visibility Response
    0xF1000F13, // Delete Friend Rsp
    0xF1000F14, // Friend Trip
    0xF10001FF, // Error Response
    0xF100010A, // Exit Application Request
    0xF1000211, // Request Routing Profile
    0xF100031B, // Trip Detour
    0xF1000122,
};
// Enabled, queued and relayed, no callback.
const uint32_t kQueuedPlainIds[] = {
    0xF1000703, // TrafficReq
    0xF1000704, // TrafficRadius
    0xF1000901, // Tracking Numbers Request
    0xF1000902, // Tracking Number Response
    0xF1000803, // Window Size (absolute)
    0xF1000804, // Window Size (scaled)
    0xF100028C, // OptimizedTrip
    0xF100028D, // GeoResults
    0xF1000A01, // Create POI List
    0xF1000A04, // Request POI Types
    0xF1000F01, // Friend List Request
    0xF1000F03, // Friend Options Change Request
    0xF1000F05, // Friend States Request
    0xF1000F07, // Friend Positions Request
    0xF1000F0B, // Friend Invitation Response
    0xF1000F0C, // Friend Alias Change Request
    0xF1000F10, // Amicor Visibility Request
    0xF1000F12, // Delete Friend Req
};
// Enabled and queued, not relayed.
const uint32_t kQueuedNotRelayedIds[] = {
    0xF100028B, // Truck Routing Profile
    0xF1000213, // Truck Routing Profile Ex
    0xF100032B, // Truck Warning
    0xF100032E, // Truck Alert
    0xF100012D, // TMC Message
    0xF100012E, // TMC Collision
    0xF1000130, // Version Info
};

constexpr uint32_t kIdPosition = 0xF1000201;
constexpr uint32_t kIdPing = 0xF1000104;
constexpr uint32_t kIdSubscription = 0xF1000110;
constexpr uint32_t kIdNmea = 0xF1000208;
constexpr uint32_t kIdDisconnect = 0xF1000103;
constexpr uint32_t kIdAck = 0xF1000114;

constexpr const char* kExportLogCategory = "sdkmessage";
constexpr const char* kExportLogSource = "msgoptions";

// The export's own line, while "SDK\EnableSDKMessageLogging" is on.
int Logged(int result, int32_t line, const char* format) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || store->GetInt("SDK", "EnableSDKMessageLogging") == 0) return result;
    CLogMgr* log = GetLogMgr();
    if (log == nullptr) return result;
    // The category's own file is the SDK core's to open; the line reaches "all" in any case.
    log->Printf(log->FindOrAddCategory(kExportLogCategory), kLogInfo, kExportLogSource, line, format, result);
    return result;
}

} // namespace

void MsgOptionEntry::SetCallback(MsgCallback fn, int32_t kind) {
    CLockGuard guard(m_dispatchLock);
    m_callback = fn;
    m_callKind = kind;
}

void MsgOptionEntry::SetHandler(MsgHandler* handler) {
    CLockGuard guard(m_dispatchLock);
    m_handler = handler;
}

MsgCallback MsgOptionEntry::Callback() {
    CLockGuard guard(m_dispatchLock);
    return m_callback;
}

int32_t MsgOptionEntry::CallKind() {
    CLockGuard guard(m_dispatchLock);
    return m_callKind;
}

MsgHandler* MsgOptionEntry::Handler() {
    CLockGuard guard(m_dispatchLock);
    return m_handler;
}

int MsgOptionEntry::Run(const uint8_t* message, uint32_t length) {
    CLockGuard guard(m_dispatchLock);
    if (m_handler) return m_handler->OnMessage(message, length);
    if (m_callback && m_callKind >= 0 && m_callKind <= kMsgCallKindMax) return m_callback(message, length);
    return 0;
}

MsgOptions::MsgOptions(MsgCallback subscription) {
    for (uint32_t id : kQueuedIds)
        Add(id, true, true, true, OnQueuedMessage);
    for (uint32_t id : kQueuedPlainIds)
        Add(id, true, true, true, nullptr);
    Add(kIdPosition, true, true, true, OnPositionMessage);
    for (uint32_t id : kQueuedNotRelayedIds)
        Add(id, true, true, false, nullptr);
    Add(kIdPing, true, false, true, OnPingMessage);
    Add(kIdSubscription, true, false, true, subscription);
    Add(kIdNmea, true, false, true, nullptr);
    Add(kIdDisconnect, true, false, false, OnDisconnectMessage);
    Add(kIdAck, true, false, false, nullptr);
}

MsgOptions::~MsgOptions() {
    for (uint32_t i = 0; i < m_entries.Count(); ++i)
        HeapDelete(m_entries[i]);
}

int32_t MsgOptions::Add(uint32_t id, bool enabled, bool queue, bool relay, MsgCallback callback) {
    MsgOptionEntry* entry = HeapNew<MsgOptionEntry>(id, enabled, queue, relay, callback);
    if (entry == nullptr) return -1;
    CLockGuard guard(m_lock);
    if (m_entries.Append(entry) == CDynArray<MsgOptionEntry*>::kFailed) {
        HeapDelete(entry);
        return -1;
    }
    return int32_t(m_entries.Count()) - 1;
}

MsgOptionEntry* MsgOptions::Find(uint32_t id) {
    CLockGuard guard(m_lock);
    for (uint32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i]->id == id) return m_entries[i];
    return nullptr;
}

int32_t MsgOptions::AddDefault(uint32_t id) {
    return Add(id, true, false, true, nullptr);
}

int32_t MsgOptions::AddWithCallback(uint32_t id, MsgCallback callback) {
    return Add(id, true, false, true, callback);
}

MsgOptionEntry* MsgOptions::FindOrAdd(uint32_t id) {
    // Search and add under one hold, so that two threads cannot add the same id.
    CLockGuard guard(m_lock);
    if (MsgOptionEntry* entry = Find(id)) return entry;
    return At(AddDefault(id));
}

MsgOptionEntry* MsgOptions::At(int32_t index) {
    CLockGuard guard(m_lock);
    if (index < 0 || uint32_t(index) >= m_entries.Count()) return nullptr;
    return m_entries[uint32_t(index)];
}

uint32_t MsgOptions::Count() {
    CLockGuard guard(m_lock);
    return m_entries.Count();
}

int MsgOptions::Dispatch(MsgOptionEntry* entry, const uint8_t* message, uint32_t length) {
    if (entry == nullptr || message == nullptr || length < kMsgHeaderBytes) return 0;
    uint8_t* restored = nullptr;
    if (MsgFlags(message) & MSGFLAG_COMPRESSED) {
        restored = DecompressMessage(message, &length);
        message = restored;
    }
    // A callback may read it with a getter that takes no length (the queue counts such a drop).
    const bool shortOfItsId = MsgShorterThanItsId(message, length);
    const int result = (message && length && !shortOfItsId) ? entry->Run(message, length) : 0;
    ProgramFree(restored);
    return result;
}

MsgReceiveRoute MsgRouteReceived(uint32_t messengerFlags, int32_t connectionType, MsgOptionEntry* entry,
                                 uint8_t headerFlags) {
    MsgReceiveRoute route;
    const bool relayOn = (messengerFlags & kMessengerRelay) != 0;
    const bool sdk = connectionType == kConnectionSdk;
    route.relay = relayOn;
    route.queue = (messengerFlags & kMessengerQueueAll) != 0 || sdk;
    if (entry) {
        if (!entry->enabled.load()) {
            route.queue = false;
            route.relay = false;
        } else {
            if (!relayOn)
                route.queue = route.queue || entry->queue.load();
            else
                route.relay = entry->relay.load();
            if (sdk) route.queue = entry->queue.load();
            route.dispatch = true;
        }
    }
    route.atFront = route.queue && (headerFlags & MSGFLAG_PRIORITY) != 0;
    return route;
}

int Msg_UpdateOptions(uint32_t id, int enabled, int queue, MsgCallback callback, int32_t callKind) {
    constexpr const char* kLine = "Msg_UpdateOptions - Return %d";
    MsgOptions* options = SdkCore::GetOptions();
    MsgOptionEntry* entry = options ? options->FindOrAdd(id) : nullptr;
    if (entry == nullptr) return Logged(0, __LINE__, kLine);
    entry->enabled = enabled != 0;
    entry->queue = queue != 0;
    entry->SetCallback(callback, callKind);
    return Logged(1, __LINE__, kLine);
}

int Msg_SetCallback(uint32_t id, MsgCallback callback, int32_t /*reserved*/, int32_t callKind) {
    constexpr const char* kLine = "Msg_SetCallback - Return %d";
    MsgOptions* options = SdkCore::GetOptions();
    MsgOptionEntry* entry = options ? options->FindOrAdd(id) : nullptr;
    if (entry == nullptr) return Logged(0, __LINE__, kLine);
    entry->SetCallback(callback, callKind);
    return Logged(1, __LINE__, kLine);
}

int MsgOptions_SetHandler(uint32_t id, MsgHandler* handler) {
    MsgOptions* options = SdkCore::GetOptions();
    if (options == nullptr) return 0;
    MsgOptionEntry* entry = options->FindOrAdd(id);
    if (entry == nullptr) return 0;
    entry->SetHandler(handler);
    return 1;
}
