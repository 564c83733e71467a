#include "msg/MsgIdFilter.h"

#include <cstdio>
#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"

namespace {

constexpr uint32_t kIdPrefixBits = 0xF1000000;
constexpr uint32_t kServerKind8 = 8;
constexpr uint32_t kServerKind32 = 32;
constexpr uint32_t kServerKind64 = 64;
// "Msg" and a decimal number.
constexpr size_t kKeyBytes = 16;

// 0x0C
const uint32_t kFlags0CIds[] = {
    0xF1000120, // LiveCheckReq
    0xF1000121, // LiveCheckRsp
    0xF1000286, // PosLog
    0xF1000287, // PosLogAck
    0xF1000900, // Tracking Number
    0xF1000901, // Tracking Numbers Request
    0xF1000902, // Tracking Number Response
    0xF1000903, // Tracking Number Edit
    0xF1000904, // Tracking Number Email
    0xF1000905, // Tracking Number Delete
    0xF1000B02, // NewMon2Mon
    0xF1000F01, // Friend List Request
    0xF1000F02, // Friend List Response
    0xF1000F03, // Friend Options Change Request
    0xF1000F04, // Friend Options Change Response
    0xF1000F05, // Friend States Request
    0xF1000F06, // Friend States Response
    0xF1000F07, // Friend Positions Request
    0xF1000F09, // Friend Invitation Origination
    0xF1000F0A, // Friend Invitation Extension
    0xF1000F0B, // Friend Invitation Response
    0xF1000F0C, // Friend Alias Change Request
    0xF1000F0D, // Friend Alias Change Response
    0xF1000F0E, // Friend2Friend Text Message
    0xF1000F0F, // Add New Friend
    0xF1000F10, // Amicor Visibility Request
    0xF1000F11, // Amicor Visibility Response
    0xF1000F12, // Delete Friend Req
    0xF1000F13, // Delete Friend Rsp
    0xF1000F14, // Friend Trip
    0xF1000F15, // Amicor Msg Ack
};
// 0x10
const uint32_t kFlags10Ids[] = {
    0xF100010A, // Exit Application Request
    0xF100010B, // Set COM port
    0xF1000110, // Subscription
    0xF1000111, // Generic Fielded Buffer
    0xF1000126, // Routing Event
    0xF1000128, // Generic Event
    0xF100012A, // Voice Event
    0xF100012B, // Over Speed Limit Event
    0xF100012D, // TMC Message
    0xF100012E, // TMC Collision
    0xF1000130, // Version Info
    0xF1000131,
    0xF1000208, // NMEA
    0xF1000211, // Request Routing Profile
    0xF1000212, 0xF1000214,
    0xF1000213, // Truck Routing Profile Ex
    0xF1000215, 0xF1000280, 0xF1000281,
    0xF1000282, // Request Stop Information
    0xF1000285, // Routing Profile
    0xF100028A, // Current Location
    0xF100028B, // Truck Routing Profile
    0xF1000300,
    0xF100030C, // Turn Distances
    0xF100030D, // Guidance Map
    0xF100030E, // Turn Instructions
    0xF1000310, // Resize Guidance Map
    0xF1000311, // Trip Report
    0xF1000312, // Trip Report Format
    0xF1000313, // Trip Report Request
    0xF1000316, // Confirm Arrival
    0xF1000317, // Reset Total Trip Mileage and Time
    0xF100031B, // Trip Detour
    0xF100031E, // Resize Trovela
    0xF100032B, // Truck Warning
    0xF100032E, // Truck Alert
    0xF100032F,
    0xF1000410, // Request Geocode
    0xF1000411, // Geocode Result Set
    0xF1000800,
    0xF1000801, // GUI Mode
    0xF1000802, // Window Mode
    0xF1000803, // Window Size (absolute)
    0xF1000804, // Window Size (scaled)
    0xF1000805, // Custom Infobar
    0xF1000A03, // POI Search
    0xF1000D01, // Zoom to Stop
    0xF1000D02, // Pan Stop
    0xF1000E00, // Address Search
};
// 0x14
const uint32_t kFlags14Ids[] = {
    0xF1000100, 0xF1000105, 0xF1000106, 0xF1000109,
    0xF1000114, // Acknowledge Message
    0xF1000125, // Generic Information
    0xF100012C, 0xF1000200,
    0xF1000210, // Reverse Geocode
    0xF100028C, // OptimizedTrip
    0xF100028D, // GeoResults
    0xF100031D, 0xF1001003,
};
// 0x1C
const uint32_t kFlags1CIds[] = {
    0xF1000103, // Disconnect
    0xF1000107, // Response
    0xF1000115, // Generic Data
    0xF1000122,
    0xF10001FF, // Error Response
    0xF1000201, // Position
    0xF1000206, // Trip
    0xF1000207, // ETA
    0xF1000283, // Panic
    0xF1000284, // Trip New
    0xF1000500,
    0xF1000502, // Text
    0xF1000503,
};
// 0x24
const uint32_t kFlags24Ids[] = {
    0xF1000701,
    0xF1000702, // Traffic
    0xF1000703, // TrafficReq
    0xF1000704, // TrafficRadius
    0xF1000705, // No Traffic
};
// 0x44
const uint32_t kFlags44Ids[] = {
    0xF1000301, // RouteRequest
    0xF1000314, // WAV Request
    0xF1000319, // Map Request
    0xF100032C, // PolygonReq
    0xF100040E, // Ask Num City Addresses
    0xF1000A01, // Create POI List
    0xF1000A04, // Request POI Types
};
// 0x7C
const uint32_t kFlags7CIds[] = {
    0xF1000101, // UserIDs
    0xF1000102, // Login
    0xF1000104, // Ping
    0xF1000129, // Login (ext)
};

struct FlagGroup {
    uint16_t value;
    const uint32_t* ids;
    size_t count;
};
template <size_t N> constexpr FlagGroup Group(uint16_t value, const uint32_t (&ids)[N]) {
    return {value, ids, N};
}
const FlagGroup kGroups[] = {
    Group(0x0C, kFlags0CIds), Group(0x10, kFlags10Ids), Group(0x14, kFlags14Ids), Group(0x1C, kFlags1CIds),
    Group(0x24, kFlags24Ids), Group(0x44, kFlags44Ids), Group(0x7C, kFlags7CIds),
};

// The word index of an id, or kMsgIdFilterWords when it has none.
uint32_t IndexOf(uint32_t id) {
    const uint32_t index = id & ~kIdPrefixBits;
    return index < kMsgIdFilterWords ? index : kMsgIdFilterWords;
}

} // namespace

MsgIdFilter::MsgIdFilter() {
    m_words =
        static_cast<uint16_t*>(AllocBlock(kMsgIdFilterWords * sizeof(uint16_t), "MsgIdFilter", true, false));
    Reset();
}

MsgIdFilter::~MsgIdFilter() {
    ProgramFree(m_words);
}

void MsgIdFilter::Reset() {
    CLockGuard guard(*this);
    if (m_words == nullptr) return;
    for (uint32_t i = 0; i < kMsgIdFilterWords; ++i)
        m_words[i] = kFilterGeneralServer;
    for (const FlagGroup& g : kGroups) {
        for (size_t i = 0; i < g.count; ++i) {
            const uint32_t index = IndexOf(g.ids[i]);
            if (index == kMsgIdFilterWords) continue;
            m_words[index] = g.value;
        }
    }
}

void MsgIdFilter::ApplySection(bool enable, const char* section) {
    ConfigStore* store = GetConfigStore();
    CLockGuard guard(*this);
    if (m_words == nullptr || store == nullptr || section == nullptr) return;
    char key[kKeyBytes];
    for (int n = 0;; ++n) {
        std::snprintf(key, sizeof key, "Msg%d", n);
        const uint32_t id = uint32_t(store->GetInt(section, key));
        if (id == 0) return;
        const uint32_t index = IndexOf(id);
        if (index == kMsgIdFilterWords) continue;
        if (enable)
            m_words[index] = uint16_t(m_words[index] | kFilterGeneralServer);
        else
            m_words[index] = uint16_t(m_words[index] & ~kFilterGeneralServer);
    }
}

bool MsgIdFilter::Test(uint32_t id, uint16_t bit) {
    CLockGuard guard(*this);
    const uint32_t index = IndexOf(id);
    return m_words && index != kMsgIdFilterWords && (m_words[index] & bit) != 0;
}

bool MsgIdFilter::Allows(int32_t connectionType, uint32_t connectionKind, uint32_t id) {
    if (connectionType == kConnectionSdk) return Test(id, kFilterSdk);
    if (connectionType != kConnectionServer) return false;
    switch (connectionKind) {
    case kServerKind8:
        return Test(id, kFilterServerKind8);
    case kServerKind32:
        return Test(id, kFilterServerKind32);
    case kServerKind64:
        return Test(id, kFilterServerKind64);
    default:
        return Test(id, kFilterGeneralServer);
    }
}

bool MsgIdFilter::Accepts(int32_t connectionType, uint32_t id) {
    if (connectionType == kConnectionSdk) return Test(id, kFilterSdk);
    return connectionType == kConnectionServer && Test(id, kFilterGeneralServer);
}

uint16_t MsgIdFilter::Word(uint32_t id) {
    CLockGuard guard(*this);
    const uint32_t index = IndexOf(id);
    return (m_words && index != kMsgIdFilterWords) ? m_words[index] : 0;
}
