/*
 * Answers the connection calls from a replaceable service, by default one whose link has a fixed
 * state taken from an environment variable. The ConnMgr functions check the pointers they must
 * dereference and forward to the current service. A caller maps an address to a destination,
 * establishes a connection with it, reads the status and finally releases the connection, which
 * deletes it. The installed service, the report sink and the last keep-cached flag are
 * process-wide atomics, so they can be exchanged while other threads make calls.
 */
#include "platform/connmgr/ConnectionManager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform::connmgr {

namespace {

constexpr const char* kNoNetwork = "none";
constexpr const char* kFailingNetwork = "failing";
constexpr size_t kLineBytes = 64;

// A connection of the always-on service: its status never changes after it was made, so its handle is
// signalled once, for the first status.
class SteadyConnection final : public Connection {
public:
    // Setting the event during construction lets a wait made right after Establish return at once.
    // The handle is auto-reset, so that wait uses up the signal and a second one runs into its
    // time-out.
    explicit SteadyConnection(uint32_t status) : m_status(status) { m_changed.Set(); }
    WaitObject* StatusChanged() override { return &m_changed; }
    uint32_t Status() const { return m_status; }

private:
    const uint32_t m_status;
    KernelEvent m_changed{false, false};
};

// The scheme of the address, ignoring letter case.
bool HasScheme(const char16_t* url, const char* scheme) {
    // Only the address is lowered, so the scheme must be given in lower case. A short address ends
    // the loop safely: its terminating zero differs from the scheme's character there. "http:/x"
    // fails at index 6, where 'x' meets '/'.
    size_t i = 0;
    for (; scheme[i] != 0; ++i) {
        char16_t c = url[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != char16_t(scheme[i])) return false;
    }
    return true;
}

void WriteToStandardError(const char* line) {
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

// Null stands for the default service and for standard error; neither pointer owns what it points
// to.
std::atomic<ConnectionService*> g_service{nullptr};
std::atomic<ReportSink> g_sink{nullptr};
// Shared by all AlwaysOnService objects; releases through another service leave it alone.
std::atomic<int32_t> g_lastKeepCached{-1};

} // namespace

// {9B8F3A1E-5C2D-4E6F-8A7B-1C2D3E4F5A6B}: our own name for the internet destination.
const Guid kInternetDestination = {0x9B8F3A1E, 0x5C2D, 0x4E6F, {0x8A, 0x7B, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x6B}};

bool operator==(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// ---- the always-on service ----

uint32_t AlwaysOnService::SettingStatus() {
    // The match is exact and case-sensitive, so "None" counts as connected.
    const char* state = std::getenv(kNetworkVariable);
    if (state && std::strcmp(state, kNoNetwork) == 0) return kStatusDisconnected;
    if (state && std::strcmp(state, kFailingNetwork) == 0) return kStatusConnectionFailed;
    return kStatusConnected;
}

int32_t AlwaysOnService::MapUrl(const char16_t* url, Guid* destination) {
    if (url == nullptr || destination == nullptr) return kInvalidArgument;
    // Nothing after the scheme is examined, and a refused address leaves *destination as it was.
    if (!HasScheme(url, "http://") && !HasScheme(url, "https://")) return kInvalidArgument;
    *destination = kInternetDestination;
    return kOk;
}

// The time-out is ignored because the status is settled when the connection is made. kOk means
// that a connection object exists, not that the link is up: with "none" the call succeeds and
// *status is 0x20. The caller has to release the connection in that case too.
int32_t AlwaysOnService::EstablishSync(const ConnectionInfo& info, Connection** connection, uint32_t,
                                       uint32_t* status) {
    const int32_t r = Establish(info, connection);
    if (r < 0) return r;
    if (status) *status = static_cast<SteadyConnection*>(*connection)->Status();
    return kOk;
}

int32_t AlwaysOnService::Establish(const ConnectionInfo& info, Connection** connection) {
    if (connection == nullptr) return kInvalidArgument;
    *connection = nullptr;
    // The destination counts only with its flag set, so a default ConnectionInfo, whose params are
    // 0, is refused. The output was cleared beforehand, so a refusal here leaves the caller with
    // null.
    if (!(info.params & ConnectionInfo::kDestinationGiven) || !(info.destination == kInternetDestination))
        return kInvalidArgument;
    // The setting is read once here; changing the variable later affects new connections, not this
    // one. The nothrow form turns a failed allocation into a result code.
    SteadyConnection* made = new (std::nothrow) SteadyConnection(SettingStatus());
    if (made == nullptr) return kOutOfMemory;
    *connection = made;
    return kOk;
}

// The cast is unchecked: the connection must have been made by this service and not yet released.
int32_t AlwaysOnService::GetStatus(Connection* connection, uint32_t* status) {
    if (connection == nullptr || status == nullptr) return kInvalidArgument;
    *status = static_cast<SteadyConnection*>(connection)->Status();
    return kOk;
}

int32_t AlwaysOnService::Release(Connection* connection, int32_t keepCached) {
    if (connection == nullptr) return kInvalidArgument;
    g_lastKeepCached.store(keepCached, std::memory_order_release);
    // The event behind StatusChanged is a member of the connection and goes with it, so no wait on
    // it may be in progress.
    delete connection;
    return kOk;
}

int32_t AlwaysOnService::ProviderMessage(Connection* connection, const Guid&, uint8_t* buffer, uint32_t size) {
    // No provider here has anything to say: the message succeeds and leaves the buffer as it came.
    if (connection == nullptr || (buffer == nullptr && size != 0)) return kInvalidArgument;
    return kOk;
}

int32_t AlwaysOnService::LastKeepCached() const {
    return g_lastKeepCached.load(std::memory_order_acquire);
}

// ---- the calls ----

int32_t ConnMgrMapURL(const char16_t* url, Guid* destination, uint32_t* index) {
    const int32_t r = CurrentConnectionService().MapUrl(url, destination);
    // A failed mapping leaves *index untouched.
    if (r >= 0 && index) *index = 0;
    return r;
}

int32_t ConnMgrEstablishConnectionSync(const ConnectionInfo* info, Connection** connection, uint32_t timeoutMs,
                                       uint32_t* status) {
    // The service takes the info by reference, so null has to be stopped here.
    if (info == nullptr || connection == nullptr) return kInvalidArgument;
    return CurrentConnectionService().EstablishSync(*info, connection, timeoutMs, status);
}

int32_t ConnMgrEstablishConnection(const ConnectionInfo* info, Connection** connection) {
    if (info == nullptr || connection == nullptr) return kInvalidArgument;
    return CurrentConnectionService().Establish(*info, connection);
}

int32_t ConnMgrConnectionStatus(Connection* connection, uint32_t* status) {
    return CurrentConnectionService().GetStatus(connection, status);
}

int32_t ConnMgrReleaseConnection(Connection* connection, int32_t keepCached) {
    return CurrentConnectionService().Release(connection, keepCached);
}

int32_t ConnMgrProviderMessage(Connection* connection, const Guid* provider, uint8_t* buffer, uint32_t size) {
    if (provider == nullptr) return kInvalidArgument;
    return CurrentConnectionService().ProviderMessage(connection, *provider, buffer, size);
}

void ReportNetworkError(uint32_t status) {
    // The longest line is 16 characters of text, 8 hexadecimal digits and the terminator, 25 bytes
    // in all. The buffer ends with this call, so a sink that keeps the line must copy it.
    char line[kLineBytes];
    std::snprintf(line, sizeof line, "Network error 0x%x", status);
    ReportSink sink = g_sink.load(std::memory_order_acquire);
    (sink ? sink : WriteToStandardError)(line);
}

void SetReportSink(ReportSink sink) {
    g_sink.store(sink, std::memory_order_release);
}

void SetConnectionService(ConnectionService* service) {
    // Connections still held from the previous service should be released before the exchange,
    // since later calls on them go to the new one.
    g_service.store(service, std::memory_order_release);
}

ConnectionService& CurrentConnectionService() {
    // Loaded once, so a concurrent reset to null cannot fall between the test and the use.
    ConnectionService* service = g_service.load(std::memory_order_acquire);
    return service ? *service : DefaultConnectionService();
}

AlwaysOnService& DefaultConnectionService() {
    // Never destroyed: the connection holders' own shut-down at exit (the CHC module among them) still
    // releases its connections through it, whatever order the statics go in.
    static AlwaysOnService* const service = new AlwaysOnService;
    return *service;
}

} // namespace platform::connmgr
