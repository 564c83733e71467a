// One connection description of the messenger: where to connect or listen, and the identity the link
// logs in with. The messenger keeps its primary description (index 0 when it starts; the description
// of each connection it makes while it starts them) and every connection a copy of its own.
//
// Settings: the sections "ConnectionInfo0" to "ConnectionInfo9" (where, how) and "ClientInfo" (who,
// shared by all descriptions). A negative "ListenForSockets" of an index above 0 ends the list.
#pragma once

#include <cstdint>

constexpr int32_t kConnectionInfoMaxIndex = 9;
constexpr uint32_t kConnectionTextBytes = 32; // 31 characters and the terminator
constexpr uint32_t kPlatformNameBytes = 64;
constexpr uint32_t kConnectionGroups = 4;

// Role word bits.
constexpr uint16_t kRoleClient = 0x0001;
constexpr uint16_t kRoleMonitor = 0x0002;
constexpr uint16_t kRoleRelayNode = 0x0004;
constexpr uint16_t kRoleRelayWatcher = 0x0008;
constexpr uint16_t kRoleRelay20 = 0x0020;
constexpr uint16_t kRoleRelay40 = 0x0040;
constexpr uint16_t kRoleRelay80 = 0x0080;
constexpr uint16_t kRoleSimulator = 0x0100;

// Device types.
constexpr uint16_t kDeviceOther = 1;
constexpr uint16_t kDevicePocket = 2;
constexpr uint16_t kDeviceTablet = 3;
constexpr uint16_t kDeviceBrowser = 4;
constexpr uint16_t kDevicePhone = 5;

// Protocols (as the socket channel's).
constexpr int32_t kConnectionUdp = 1;
constexpr int32_t kConnectionTcp = 2;

// Trivially copyable: connections copy it under their lock.
struct ConnectionInfo {
    bool enabled = true;
    int32_t protocol = kConnectionTcp;
    int32_t id = 0;
    int32_t groups[kConnectionGroups] = {-1, -1, -1, -1};
    uint32_t groupCount = 0;
    uint16_t loginType = 2;
    uint16_t deviceType = kDeviceOther;
    int32_t connectionType = 1; // kConnectionServer; kConnectionSdk = 2
    uint16_t roles = kRoleClient;
    uint16_t vehicleType = 0;
    uint16_t port = 0;
    uint16_t port2 = 0;
    char address[kConnectionTextBytes] = {};
    char screenName[kConnectionTextBytes] = {};
    char deviceId[kConnectionTextBytes] = {};
    char loginName[kConnectionTextBytes] = {};
    char password[kConnectionTextBytes] = {};
    bool listen = false;
    char platformName[kPlatformNameBytes] = {}; // UTF-8
    bool featureFlag = false;
    bool compression = false;

    // The group list holds id (the "UserIDs" rule: only ids of 0 or more are kept).
    bool HasGroup(int32_t group) const;
    void ClearGroups() { groupCount = 0; }
    void AddGroup(int32_t group);
    bool SharesGroupWith(const ConnectionInfo& other) const;
    // Same screen name, device id, login name, login type, feature flag and port.
    bool SameIdentity(const ConnectionInfo& other) const;
};

// A fresh description for a port.
void ConnectionInfo_Init(ConnectionInfo& info, uint16_t port);
// Reads description index (0 to 9) from the settings; false when that section does not exist (a
// negative "ListenForSockets" above index 0). forceNamed makes every log-in a named one.
bool ConnectionInfo_Read(ConnectionInfo& info, int32_t index, bool forceNamed);
// Copies text into a description field, cut at 31 bytes on a character boundary.
void ConnectionInfo_SetText(char (&field)[kConnectionTextBytes], const char* text);

// Writes "Enabled" into the user layer of every description whose "ConnectionType" is not "SDK".
void SetServerConnectionsEnabled(bool enabled);
