// The platform's connection manager: which network a destination address is reached through, and
// connections to that network asked for synchronously (with a time-out) or watched asynchronously
// through a handle that is signalled at every change of the connection's status.
//
// The handheld brought a data link up on demand. Here the link is always on, in the state the platform
// settings give: the environment variable TROVELA_NETWORK unset (or anything else) is connected (status
// 0x10 at once), "none" disconnected (0x20), "failing" a failed connection (0x21). Tests install a
// scripted service (SetConnectionService) that reports any statuses they choose.
//
// Threads: every call may come from any thread; the service guards its own state. A connection handle
// belongs to its caller until it is released, and is used by one thread at a time.
#pragma once

#include <cstdint>

#include "platform/kernel/WaitObjects.h"

namespace platform::connmgr {

// Results, as the platform's calls answer them: 0 or more succeeded.
constexpr int32_t kOk = 0;
constexpr int32_t kFail = int32_t(0x80004005u);
constexpr int32_t kInvalidArgument = int32_t(0x80070057u);
constexpr int32_t kOutOfMemory = int32_t(0x8007000Eu);

// Connection statuses: 0x10 connected; bit 0x20 not connected (exactly 0x20 disconnected, any other
// value with it a failure); bit 0x40 waiting for the connection.
constexpr uint32_t kStatusUnknown = 0x00;
constexpr uint32_t kStatusConnected = 0x10;
constexpr uint32_t kStatusDisconnected = 0x20;
constexpr uint32_t kStatusConnectionFailed = 0x21;
constexpr uint32_t kStatusWaitingConnection = 0x40;

constexpr const char* kNetworkVariable = "TROVELA_NETWORK";

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};
bool operator==(const Guid& a, const Guid& b);

// The one destination network every http and https address maps to.
extern const Guid kInternetDestination;

// What a connection is asked for.
struct ConnectionInfo {
    static constexpr uint32_t kSize = 64;
    static constexpr uint32_t kDestinationGiven = 0x1;
    static constexpr uint32_t kPriorityUserInteractive = 0x8000;

    uint32_t size = kSize;
    uint32_t params = 0;
    uint32_t flags = 0;
    uint32_t priority = 0;
    bool exclusive = false;
    bool disabled = false;
    Guid destination;
};

// A connection handed out by the service; it stays the caller's until ConnMgrReleaseConnection.
class Connection {
public:
    virtual ~Connection() = default;
    // Auto-reset; set at every change of the connection's status.
    virtual WaitObject* StatusChanged() = 0;
};

class ConnectionService {
public:
    virtual ~ConnectionService() = default;
    virtual int32_t MapUrl(const char16_t* url, Guid* destination) = 0;
    // Waits up to timeoutMs of the program clock for the connection; *status is the last status seen.
    virtual int32_t EstablishSync(const ConnectionInfo& info, Connection** connection, uint32_t timeoutMs,
                                  uint32_t* status) = 0;
    virtual int32_t Establish(const ConnectionInfo& info, Connection** connection) = 0;
    virtual int32_t GetStatus(Connection* connection, uint32_t* status) = 0;
    // Gives the connection back; keepCached 1 lets the service keep the link up for later users.
    virtual int32_t Release(Connection* connection, int32_t keepCached) = 0;
    virtual int32_t ProviderMessage(Connection* connection, const Guid& provider, uint8_t* buffer,
                                    uint32_t size) = 0;
};

// The service of this machine: the state of TROVELA_NETWORK, read at each establish.
class AlwaysOnService final : public ConnectionService {
public:
    int32_t MapUrl(const char16_t* url, Guid* destination) override;
    int32_t EstablishSync(const ConnectionInfo& info, Connection** connection, uint32_t timeoutMs,
                          uint32_t* status) override;
    int32_t Establish(const ConnectionInfo& info, Connection** connection) override;
    int32_t GetStatus(Connection* connection, uint32_t* status) override;
    int32_t Release(Connection* connection, int32_t keepCached) override;
    int32_t ProviderMessage(Connection* connection, const Guid& provider, uint8_t* buffer,
                            uint32_t size) override;

    // The keep-cached flag of the last release, -1 before the first.
    int32_t LastKeepCached() const;
    // The status of TROVELA_NETWORK's state.
    static uint32_t SettingStatus();
};

// The program's calls, on the current service. MapURL answers the destination of an address
// (index, when given, gets 0: the only network of its kind).
int32_t ConnMgrMapURL(const char16_t* url, Guid* destination, uint32_t* index);
int32_t ConnMgrEstablishConnectionSync(const ConnectionInfo* info, Connection** connection, uint32_t timeoutMs,
                                       uint32_t* status);
int32_t ConnMgrEstablishConnection(const ConnectionInfo* info, Connection** connection);
int32_t ConnMgrConnectionStatus(Connection* connection, uint32_t* status);
int32_t ConnMgrReleaseConnection(Connection* connection, int32_t keepCached);
int32_t ConnMgrProviderMessage(Connection* connection, const Guid* provider, uint8_t* buffer, uint32_t size);

// The network-error reporter: one line naming the status in hexadecimal, to standard error unless a
// sink is installed (null restores it).
void ReportNetworkError(uint32_t status);
using ReportSink = void (*)(const char* line);
void SetReportSink(ReportSink sink);

// Null restores the always-on service. The service must outlive its installation.
void SetConnectionService(ConnectionService* service);
ConnectionService& CurrentConnectionService();
AlwaysOnService& DefaultConnectionService();

} // namespace platform::connmgr
