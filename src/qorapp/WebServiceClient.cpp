/*
 * Runs SOAP calls with port fallback, cancellation and a worker thread. Start counts a request and
 * wakes the worker; Run then makes one Call, which checks the connection and the endpoint, lets
 * the subclass's Invoke talk to the server and turns the outcome into a result that Run sends as
 * an event. The gSOAP connect and close hooks record the open socket under a lock, which lets
 * Cancel on another thread break a blocked transfer. Three things are shared between the threads:
 * the cancel flag, the socket number and the pair of request counters. The order in which each is
 * written and read is what keeps a cancel or a start from being lost.
 */
#include "qorapp/WebServiceClient.h"

#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "app/CHC/CHC.h"
#include "config/ConfigStore.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "platform/kernel/Clock.h"
#include "plugin/logging.h"
#include "qorwebservices/QorSoapContext.h"
#include "soapH.h"

namespace {

constexpr char kSoapSection[] = "gSOAP";
constexpr char kConnectTimeoutKey[] = "ConnectTimeout";
constexpr char kSendTimeoutKey[] = "SendTimeout";
constexpr char kReceiveTimeoutKey[] = "ReceiveTimeout";
constexpr char kExchangeTimeoutKey[] = "ExchangeTimeout";
constexpr int32_t kHighestPort = 65535;
constexpr char kHttpScheme[] = "http://";
constexpr char kHttpsScheme[] = "https://";
constexpr int32_t kHttpPort = 80;
constexpr int32_t kHttpsPort = 443;
// Slices in which the worker's loop looks for a stop while it waits for the gate.
constexpr uint32_t kGateSliceMs = 10;

// The runtime's own connect and close, saved once for every context (they are the same functions on
// all of them, so the last writer wins harmlessly).
std::atomic<SOAP_SOCKET (*)(struct soap*, const char*, const char*, int)> g_savedOpen{nullptr};
std::atomic<int (*)(struct soap*, SOAP_SOCKET)> g_savedCloseSocket{nullptr};

// Without a store the answer is 0, which gSOAP takes as no time-out for connect, send and receive.
int32_t SoapTimeout(const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(kSoapSection, key) : 0;
}

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// The context's callbacks, reaching their client through the context's user pointer.
struct SoapEndpointHooks {
    // The user pointer is a SoapEndpointClient* stored by InstallConnectHook; the cast back from
    // void* is valid only for that exact type. It must not be set to a subclass pointer or to
    // other data.
    static SoapEndpointClient* ClientOf(struct soap* soap) {
        return soap != nullptr ? static_cast<SoapEndpointClient*>(soap->user) : nullptr;
    }

    static SOAP_SOCKET Open(struct soap* soap, const char* endpoint, const char* host, int port) {
        auto saved = g_savedOpen.load(std::memory_order_acquire);
        if (saved == nullptr) return SOAP_INVALID_SOCKET;
        const SOAP_SOCKET socket = saved(soap, endpoint, host, port);
        if (socket == SOAP_INVALID_SOCKET) return socket;
        if (SoapEndpointClient* client = ClientOf(soap)) {
            // Storing the socket and testing the flag under one lock closes the gap with Cancel,
            // which sets the flag before it takes this lock: either Cancel finds the socket, or
            // this code finds the flag.
            std::lock_guard<std::mutex> guard(client->m_socketLock);
            client->m_openSocket = int(socket);
            // A cancel that came while connecting ends this attempt too.
            if (client->m_cancelled.load(std::memory_order_acquire)) ::shutdown(int(socket), SHUT_RDWR);
        }
        // Sent after the lock is released, so a handler that calls Cancel does not block on a
        // mutex this thread still holds.
        if (CEventBus* bus = GetEventBus()) bus->Send(kEventWebConnectionOpened, nullptr);
        return socket;
    }

    // The socket is forgotten before it is closed, so Cancel never touches a number the system may
    // already have given to another file.
    static int CloseSocket(struct soap* soap, SOAP_SOCKET socket) {
        if (SoapEndpointClient* client = ClientOf(soap)) {
            std::lock_guard<std::mutex> guard(client->m_socketLock);
            // Only the recorded socket is forgotten; closing a different one leaves the record
            // alone.
            if (client->m_openSocket == int(socket)) client->m_openSocket = -1;
        }
        auto saved = g_savedCloseSocket.load(std::memory_order_acquire);
        return saved != nullptr ? saved(soap, socket) : ::close(int(socket));
    }
};

uint32_t WebService_PortCount() {
    CDynArray<uint32_t>* ports = GetTcpPortList();
    return ports != nullptr ? ports->Count() : 0;
}

// A missing list or an index past its end gives 0, which AdvancePort stores as "no port".
int32_t WebService_PortAt(uint32_t i) {
    CDynArray<uint32_t>* ports = GetTcpPortList();
    if (ports == nullptr || i >= ports->Count()) return 0;
    return int32_t((*ports)[i]);
}

// ---- SoapEndpointClient ----

SoapEndpointClient::SoapEndpointClient() {
    if (CLogMgr* log = GetLogMgr()) logCategory = log->GetCategory(kWebServiceLogCategory);
    url.Clear();
}

SoapEndpointClient::~SoapEndpointClient() {
    if (logCategory >= 0)
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(logCategory);
    url.Clear();
    m_account.Clear();
}

// GetSoap answers null in this class, so a subclass calls this once its own context exists. A
// plug-in that fails to register is logged, yet the answer is still 1.
int SoapEndpointClient::InitSoap() {
    struct soap* soap = GetSoap();
    if (soap == nullptr) return 0;
    // Both directions are set, so that char strings hold UTF-8 in requests and replies alike.
    if (UseUtf8Strings()) {
        soap_set_imode(soap, SOAP_C_UTFSTRING);
        soap_set_omode(soap, SOAP_C_UTFSTRING);
    }
    soap->connect_timeout = SoapTimeout(kConnectTimeoutKey);
    soap->send_timeout = SoapTimeout(kSendTimeoutKey);
    soap->recv_timeout = SoapTimeout(kReceiveTimeoutKey);
    // Without settings the context keeps its own deadline: a call never waits without end.
    if (GetConfigStore() != nullptr) QorSoap_SetExchangeSeconds(soap, SoapTimeout(kExchangeTimeoutKey));
    // Only the plug-in's byte counters are used: it writes no log files.
    if (soap_lookup_plugin(soap, LOGGING_ID) == nullptr &&
        soap_register_plugin_arg(soap, logging, nullptr) != SOAP_OK) {
        LogError("%s", "Logging plugin failed to register");
        OnCallFailed();
    }
    return 1;
}

void SoapEndpointClient::InstallConnectHook() {
    struct soap* soap = GetSoap();
    if (soap == nullptr) return;
    soap->user = this;
    // Without this test a second call would save the hook as the runtime's own function, and Open
    // would then call itself without end. The same holds for the close hook below.
    if (soap->fopen != &SoapEndpointHooks::Open) {
        g_savedOpen.store(soap->fopen, std::memory_order_release);
        soap->fopen = &SoapEndpointHooks::Open;
    }
    if (soap->fclosesocket != &SoapEndpointHooks::CloseSocket) {
        g_savedCloseSocket.store(soap->fclosesocket, std::memory_order_release);
        soap->fclosesocket = &SoapEndpointHooks::CloseSocket;
    }
}

// Holding the lock keeps CloseSocket from closing the descriptor meanwhile. shutdown only ends the
// traffic; the descriptor stays open until the runtime closes it through the hook.
bool SoapEndpointClient::ShutDownOpenSocket() {
    std::lock_guard<std::mutex> guard(m_socketLock);
    if (m_openSocket < 0) return false;
    ::shutdown(m_openSocket, SHUT_RDWR);
    return true;
}

bool SoapEndpointClient::EndpointUsable() const {
    if (endpoint[0] == 0) return true; // the proxy's compiled default
    if (!StartsWithNoCase(endpoint, kHttpScheme) && !StartsWithNoCase(endpoint, kHttpsScheme)) return false;
    // Port 0 passes because it stands for a URL without a port; 70000 is refused.
    return url.port >= 0 && url.port <= kHighestPort;
}

int SoapEndpointClient::Call() {
    struct soap* soap = GetSoap();
    if (soap == nullptr) return kWebCallFailed;

    int32_t connection = 0;
    if (CHC* chc = CHC_GetModule()) {
        // A non-zero answer from the connection step counts as failure. When there is no module,
        // the step is skipped and the call goes on.
        CLockGuard guard(chc->Lock());
        connection = CHC_EstablishConnection(kConnectionManagerName, 1);
        if (connection != 0) chc->SetState(CHC::kStateFailed, connection);
    }
    if (connection != 0) {
        ValueEventPayload payload{uint32_t(kWebCallFailed)};
        if (CEventBus* bus = GetEventBus()) bus->Send(kEventWebCallEnded, &payload);
        return kWebCallFailed;
    }

    if (PrepareRequest() == 0) return kWebCallFailed;
    // Comes before the checks because EndpointUsable reads url.port, which this hook parses again
    // from the buffer. The password test likewise follows PrepareRequest and SetAuthHeader, so it
    // sees an account loaded by either.
    ApplyEndpoint(0);
    SetAuthHeader();
    int result = kWebCallFailed;
    if (!EndpointUsable()) {
        // The refusals here and below bypass OnCallFailed: nothing was exchanged, so there is no
        // fault to log, and lastResult keeps its earlier value.
        LogError("Unusable endpoint '%s'", endpoint);
    } else if (m_account.Password() != nullptr && endpoint[0] != 0 &&
               !QorService_UrlMayCarryPassword(endpoint)) {
        // The proxy refuses this too; refused here, the endpoint is not taken for a reached server.
        LogError("%s", "A password goes only over https or to this machine");
    } else {
        if (UseCompression()) soap_set_omode(soap, SOAP_ENC_ZLIB);
        // Counting restarts here, so the figures logged below cover this Invoke with all its
        // attempts.
        if (soap_lookup_plugin(soap, LOGGING_ID) != nullptr) soap_reset_logging_stats(soap);
        const uint32_t started = platform::GetTickCount();
        lastResult = Invoke();
        const uint32_t ended = platform::GetTickCount();
        if (UseCompression()) soap_clr_omode(soap, SOAP_ENC_ZLIB);
        if (lastResult != 0) {
            // The hook chooses the result, which is how WebServiceClient turns a failure into a
            // cancelled call.
            result = OnCallFailed();
        } else {
            OnSuccess();
            result = kWebCallOk;
        }
        size_t sent = 0, received = 0;
        soap_logging_stats(soap, &sent, &received);
        LogInfo("SOAP Sent: %d bytes", int(sent));
        LogInfo("SOAP Received: %d bytes", int(received));
        // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives
        // 32 ms.
        LogInfo("Elapsed time %dms", int(ended - started));
    }
    m_account.Clear();
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        // With the call over, ShutDownOpenSocket finds nothing to shut until the connect hook
        // records a new socket.
        m_openSocket = -1;
    }
    return result;
}

int SoapEndpointClient::OnCallFailed() {
    if (struct soap* soap = GetSoap()) LogFault(soap);
    return kWebCallFailed;
}

void SoapEndpointClient::LogFault(struct soap* soap) {
    // Has the runtime fill in the fault before it is read. SOAP 1.2 (version 2) nests code and
    // text in sub-structures that may be absent, while 1.1 keeps them as direct members, hence the
    // two branches.
    soap_fault(soap);
    const SOAP_ENV__Fault* fault = soap->fault;
    const char* code = nullptr;
    const char* text = nullptr;
    if (fault != nullptr) {
        if (soap->version == 2) {
            code = fault->SOAP_ENV__Code ? fault->SOAP_ENV__Code->SOAP_ENV__Value : nullptr;
            text = fault->SOAP_ENV__Reason ? fault->SOAP_ENV__Reason->SOAP_ENV__Text : nullptr;
        } else {
            code = fault->faultcode;
            text = fault->faultstring;
        }
    }
    const char** detail = soap_faultdetail(soap);
    LogError("SOAP Fault: code='%s'", OrEmpty(code));
    LogError("SOAP Fault: string='%s'", OrEmpty(text));
    LogError("SOAP Fault: detail='%s'", OrEmpty(detail ? *detail : nullptr));
}

// Prepares the endpoint for the next attempt, or settles it once a server has answered. With the
// ports 80, 8080 and no port in the URL, a first unreachable attempt picks element 1, 8080; a
// second asks for element 2, gets 0, and the URL is without a port again as the loop ends. A port
// given by the user is never replaced.
void SoapEndpointClient::AdvancePort(bool explicitPort, int result, int attempt) {
    if (explicitPort) {
        ApplyEndpoint(0);
        return;
    }
    const bool unreachable = result == kSoapUnreachableEof || result == kSoapUnreachableTcp;
    // Every other result, faults included, counts as an answer from the server, so the port in use
    // is kept and saved.
    if (unreachable) {
        url.port = attempt >= 0 ? WebService_PortAt(uint32_t(attempt)) : 0;
    } else if (url.port == 0) {
        // The port the scheme went to: an https endpoint saved with 80 would next speak TLS to port 80.
        url.port = StartsWithNoCase(endpoint, kHttpsScheme) ? kHttpsPort : kHttpPort;
    }
    CWideString composed;
    url.GetUrl(composed);
    char text[kEndpointBytes] = {};
    WideToNarrow(composed.GetBuffer(), int32_t(composed.GetLength()), text, int32_t(sizeof text));
    // The buffer has to be rewritten before ApplyEndpoint, which points the proxy at it and parses
    // the URL from it; otherwise the new port would be lost.
    SetEndpointText(text);
    ApplyEndpoint(unreachable ? 0 : 1);
}

uint32_t SoapEndpointClient::PortListLength() const {
    return WebService_PortCount();
}

// The buffer is wiped first, so text must not point into it. The copy stops one byte short, which
// keeps the terminator: 600 bytes are cut to 511. Null empties the endpoint.
void SoapEndpointClient::SetEndpointText(const char* text) {
    std::memset(endpoint, 0, sizeof endpoint);
    if (text != nullptr) std::strncpy(endpoint, text, sizeof endpoint - 1);
}

void SoapEndpointClient::ReparseUrl() {
    // Cleared even when the endpoint is empty, so no port from an earlier URL remains.
    url.Clear();
    if (endpoint[0] == 0) return;
    CWideString wide;
    wide.AssignNarrow(endpoint);
    url.Parse(wide);
}

void SoapEndpointClient::LoadEndpoint(const char* section) {
    char text[kEndpointBytes] = {};
    if (ConfigStore* store = GetConfigStore())
        store->GetString(section, kSoapEndpointUrlKey, text, sizeof text);
    SetEndpointText(text);
    ReparseUrl();
}

void SoapEndpointClient::SaveEndpoint(const char* section) {
    Config_SetUserString(section, kSoapEndpointUrlKey, endpoint);
}

void SoapEndpointClient::LoadAccount(const char* section, const char* serviceSection) {
    if (m_account.Load(section, kSoapUserNameKey, kSoapPasswordKey) == 0) m_account.Load(serviceSection);
}

// Null text is logged as an empty string, since printf's %s must not get a null pointer. The
// format may hold one %s at most.
void SoapEndpointClient::LogThrough(int32_t category, uint32_t level, const char* format, const char* text) {
    LogPrintf(category, level, nullptr, 0, format, OrEmpty(text));
}

void SoapEndpointClient::LogThrough(int32_t category, uint32_t level, const char* format, int value) {
    LogPrintf(category, level, nullptr, 0, format, value);
}

// ---- WebServiceClient ----

// The worker loop's steps, handed to the client's hooks.
class WebServiceClient::Worker final : public CWorkerThread {
public:
    explicit Worker(WebServiceClient& client)
        : CWorkerThread("WorkerThread", kWorkerPriorityClass, kWorkerStackBytes), m_client(client) {}
    // Stops the thread while the overrides below still exist; a loop running past this point would
    // call into a destroyed object.
    ~Worker() override { Stop(true); }

    void Take() { TakeGate(); }
    void Give() { ReleaseGate(); }
    // The gate for the loop's own step: a Stop holds the gate while it waits for the loop to end, so
    // the loop gives up once a stop is asked instead of waiting for it for ever.
    bool TakeUnlessStopping() {
        while (!TryTakeGate(kGateSliceMs))
            if (StopRequested()) return false;
        return true;
    }

protected:
    void Interrupt() override { m_client.ReleaseToken(); }
    // The answer of AcquireToken is dropped here; it steers the loop through the wake event
    // instead.
    void Prepare() override { m_client.AcquireToken(); }
    void DoWork() override { m_client.Run(); }
    int OnThreadStart() override { return m_client.OnThreadStart(); }
    int OnThreadEnd() override { return m_client.OnThreadEnd(); }
    void PauseBetweenPasses() override { m_client.OnIdle(); }

private:
    WebServiceClient& m_client;
};

WebServiceClient::WebServiceClient() {
    m_worker = HeapNew<Worker>(*this);
}

WebServiceClient::~WebServiceClient() {
    // Covers a subclass that has not stopped the worker itself; after one that has, this returns
    // at once.
    StopWorker();
    HeapDelete(m_worker);
    m_worker = nullptr;
}

void WebServiceClient::StopWorker() {
    // The exchange lets only the first caller stop the thread. The flag is never cleared, so later
    // Starts do nothing.
    if (m_worker == nullptr || m_workerStopped.exchange(true)) return;
    m_worker->Stop(true);
}

void WebServiceClient::Start() {
    if (m_worker == nullptr || m_workerStopped.load()) return;
    m_worker->Take();
    // Counted before the event is set, and both under the gate, so AcquireToken cannot compare the
    // counters in between and reset the wake-up of this request.
    m_startRequests.fetch_add(1, std::memory_order_acq_rel);
    m_worker->WakeEvent().Set();
    m_worker->EnsureRunning();
    m_worker->Give();
}

void WebServiceClient::Cancel() {
    if (GetSoap() == nullptr) return;
    // The flag goes first: the shutdown makes the transfer fail, and OnCallFailed must already
    // find the flag to report a cancel instead of a fault.
    m_cancelled.store(1, std::memory_order_release);
    ShutDownOpenSocket();
}

// Reached only on failure, so a cancel that arrives after the server's answer was received does
// not change a successful result.
int WebServiceClient::OnCallFailed() {
    if (m_cancelled.load(std::memory_order_acquire)) {
        LogInfo("Call cancelled", 0);
        return kWebCallCancelled;
    }
    return SoapEndpointClient::OnCallFailed();
}

int WebServiceClient::ReleaseToken() {
    m_token.Release(1);
    return 1;
}

// The first pass of a thread finds the token left by OnThreadStart and takes it. Later passes find
// none and decide, under the gate, whether the wake event may be reset: with 3 starts asked and 3
// seen it is; with 3 asked and 2 seen it stays set for another run.
int WebServiceClient::AcquireToken() {
    if (m_token.Count() == 0) {
        if (!m_worker->TakeUnlessStopping()) return 0;
        // A Start that came after the last run began (it waited for that run to end) gets its own run.
        if (m_startRequests.load(std::memory_order_acquire) ==
            m_requestsSeenByRun.load(std::memory_order_acquire))
            m_worker->WakeEvent().Reset();
        m_worker->EnsureRunning();
        m_worker->Give();
        return 0;
    }
    // A failed wait takes nothing and still lets the pass go on.
    m_token.Acquire();
    return 1;
}

int WebServiceClient::Run() {
    CLockGuard guard(m_callLock);
    // Taken before Call, so starts counted up to here merge into this run and later ones make the
    // counters differ.
    m_requestsSeenByRun.store(m_startRequests.load(std::memory_order_acquire), std::memory_order_release);
    // Drops a cancel left from before this run, which would otherwise end the new call.
    m_cancelled.store(0, std::memory_order_release);
    const int result = Call();
    // The payload is unsigned: -1 travels as 0xFFFFFFFF and -2 as 0xFFFFFFFE, so a receiver
    // converts it back to int32_t.
    ValueEventPayload payload{uint32_t(result)};
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventWebCallEnded, &payload);
    return 1;
}

int WebServiceClient::OnThreadStart() {
    // Drains tokens left by an earlier thread or an interrupt, so the new thread starts with
    // exactly one.
    while (m_token.Count() > 0)
        m_token.Acquire(0);
    ReleaseToken();
    m_cancelled.store(0, std::memory_order_release);
    return 1;
}

int WebServiceClient::OnThreadEnd() {
    OnWorkerEnd();
    // Set last, so whoever waits for this event knows that OnWorkerEnd has finished.
    m_workerEnded.Set();
    return 1;
}
