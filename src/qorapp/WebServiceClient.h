// The base of every SOAP client of the live services: one web-service operation at a time, run on the
// client's own worker thread ("WorkerThread"), never on the screens' thread.
//
// SoapEndpointClient is what one synchronous call needs: the endpoint (kept in the client's settings
// section), the data connection through the connection manager, the runtime's time-outs and string
// mode, the byte counters of the runtime's logging plug-in, the fault lines, and the port fallback
// over the program's port list (TCP\Ports): an endpoint without a port is tried on the scheme's port,
// then on the list's later ports; once a server answered, the endpoint with the port that worked is
// saved. WebServiceClient adds the worker: Start asks for one call and returns at once; the end of
// every call is sent on the event bus as event 70 with 0, -1 (cancelled) or -2 (failed), on the worker
// thread.
//
// Accounts: each client's section holds SoapUserName and SoapPassword; when both are empty, the
// service's own section (TrovelaWebService or WebStoreSettings) with Username and Password. The
// password is kept enciphered in the settings, deciphered for one call only, and goes only into the
// SOAP header: never to a plain http endpoint other than this machine (-2 before anything is sent),
// never into a log line.
//
// Threads: construction, Start, Cancel and reading results on the UI thread; the hooks, Call and
// the events 68 and 70 on the worker. Calls never overlap: the call lock is held for the whole call and
// its event 70. A subclass stops the worker (StopWorker) first thing in its destructor, since the
// worker calls its hooks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "dqorutil/CEventHandle.h"
#include "dqorutil/CUrl.h"
#include "dqorutil/CWorkerThread.h"
#include "dqorutil/CritSectionLock.h"
#include "platform/kernel/WaitObjects.h"
#include "qorwebservices/QorServiceCredentials.h"

struct soap;

// Bus events of the web-service calls.
constexpr uint32_t kEventWebConnectionOpened = 68;
constexpr uint32_t kEventCancelWebCall = 69;
// kEventWebCallEnded (70) is the utility library's (CEventBus.h).

// Results of Call and payloads of event 70.
constexpr int32_t kWebCallOk = 0;
constexpr int32_t kWebCallCancelled = -1;
constexpr int32_t kWebCallFailed = -2;

// Bytes of the endpoint buffer, terminator included.
constexpr size_t kEndpointBytes = 512;
// Default of each gSOAP time-out setting, in seconds.
constexpr int32_t kDefaultSoapTimeoutSeconds = 60;
// The runtime's errors that mean the server was not reached (SOAP_EOF, SOAP_TCP_ERROR).
constexpr int kSoapUnreachableEof = -1;
constexpr int kSoapUnreachableTcp = 28;

constexpr char kWebServiceLogCategory[] = "WebService";
// Levels of the log manager the clients log at.
constexpr uint32_t kWebLogLevelError = 2;
constexpr uint32_t kWebLogLevelInfo = 5;
constexpr char kSoapUserNameKey[] = "SoapUserName";
constexpr char kSoapPasswordKey[] = "SoapPassword";
constexpr char kSoapEndpointUrlKey[] = "SoapEndpointUrl";
constexpr char kConnectionManagerName[] = "Connection Manager";

class SoapEndpointClient {
public:
    SoapEndpointClient();
    virtual ~SoapEndpointClient();
    SoapEndpointClient(const SoapEndpointClient&) = delete;
    SoapEndpointClient& operator=(const SoapEndpointClient&) = delete;

    // Modes, time-outs and the byte counters on the context GetSoap answers; 0 without one, else 1.
    int InitSoap();
    // One whole call on the calling thread: 0, -1 cancelled, -2 failed.
    int Call();
    // The fallback step after each attempt of Invoke (attempt counts from 1).
    void AdvancePort(bool explicitPort, int result, int attempt);

    // ---- hooks, in slot order ----
    virtual int OnCallFailed();
    virtual struct soap* GetSoap() { return nullptr; }
    // Points the proxy at the endpoint buffer and parses the URL again; save 1 also stores the buffer
    // in the client's endpoint setting.
    virtual void ApplyEndpoint(int /*save*/) {}
    virtual void SetAuthHeader() {}
    // 0 aborts the call before anything is sent.
    virtual int PrepareRequest() { return 1; }
    virtual int Invoke() { return kWebCallFailed; }
    virtual void OnWorkerEnd() {}
    virtual bool UseCompression() { return false; }
    virtual bool UseUtf8Strings() { return false; }
    virtual void Reserved() {}
    virtual void OnSuccess() {}
    virtual void LogInfo(const char* /*format*/, int /*value*/) {}
    virtual void LogError(const char* /*format*/, const char* /*text*/) {}

    // The runtime's result of the last Invoke (0 = SOAP_OK).
    int32_t lastResult = 0;
    // The subclass's own.
    int32_t status = 0;
    char endpoint[kEndpointBytes] = {};
    int32_t logCategory = -1;
    CUrl url;

protected:
    // Copies text into the endpoint buffer (at most 511 bytes).
    void SetEndpointText(const char* text);
    // The URL parsed again from the endpoint buffer (cleared when it is empty).
    void ReparseUrl();
    // The endpoint as the proxy takes it: null when the buffer is empty (the proxy's compiled default).
    const char* EndpointForProxy() const { return endpoint[0] ? endpoint : nullptr; }
    // Reads the endpoint setting of section into the buffer and parses it.
    void LoadEndpoint(const char* section);
    // Stores the buffer under section's endpoint key in the user layer.
    void SaveEndpoint(const char* section);

    // The account of one call: section's SoapUserName/SoapPassword, else serviceSection's
    // Username/Password. Wiped again when the call ends.
    void LoadAccount(const char* section, const char* serviceSection);
    const QorServiceCredentials& Account() const { return m_account; }

    // The Invoke loop over the port list around one attempt of the proxy's operation.
    template <typename Attempt> int InvokeWithFallback(Attempt attempt);
    uint32_t PortListLength() const;

    // The connect hook on the context (after InitSoap): event 68 for every socket opened, and the open
    // socket known to Cancel.
    void InstallConnectHook();
    // Shuts the open socket down, so a blocked send or receive ends at once. True when one was open.
    bool ShutDownOpenSocket();
    // A line through the log manager (its record holds at most 511 characters).
    void LogThrough(int32_t category, uint32_t level, const char* format, const char* text);
    void LogThrough(int32_t category, uint32_t level, const char* format, int value);

    std::atomic<uint8_t> m_cancelled{0};

private:
    friend struct SoapEndpointHooks;
    void LogFault(struct soap* soap);
    // False when the endpoint buffer holds a URL no call may go to (a scheme other than http and
    // https, a port outside 1-65535).
    bool EndpointUsable() const;

    QorServiceCredentials m_account;
    std::mutex m_socketLock;
    int m_openSocket = -1; // guarded by m_socketLock
};

class WebServiceClient : public SoapEndpointClient {
public:
    static constexpr int32_t kWorkerPriorityClass = 2;
    static constexpr uint32_t kWorkerStackBytes = 8192;

    WebServiceClient();
    ~WebServiceClient() override;

    // Asks the worker for one call and returns; waits only while a call runs. Starts asked before a call
    // begins merge into it; one asked while a call runs gets a call of its own after it.
    void Start();
    // For use while a call runs: the open connection is shut, the call ends with -1.
    void Cancel();

    int OnCallFailed() override;

    // The worker's thread has ended (set after OnWorkerEnd).
    platform::KernelEvent& WorkerEndedEvent() { return m_workerEnded; }

protected:
    // Ends the worker and waits for it; every subclass calls it first in its destructor.
    void StopWorker();

private:
    class Worker;
    friend class Worker;

    // ---- worker hooks ----
    int ReleaseToken();
    int AcquireToken();
    int Run();
    int OnThreadStart();
    int OnThreadEnd();
    void OnIdle() {}

    CEventHandle m_token{0, CEventHandle::kNoBound};
    CritSectionLock m_callLock;
    platform::KernelEvent m_workerEnded{true, false};
    Worker* m_worker = nullptr;
    std::atomic<bool> m_workerStopped{false};
    // Starts asked, and how many of them the running (or last) call had seen when it began.
    std::atomic<uint32_t> m_startRequests{0};
    std::atomic<uint32_t> m_requestsSeenByRun{0};
};

// The port list's length and element i (0 when i is not below the length).
uint32_t WebService_PortCount();
int32_t WebService_PortAt(uint32_t i);

template <typename Attempt> int SoapEndpointClient::InvokeWithFallback(Attempt attempt) {
    const bool explicitPort = url.port > 0;
    const uint32_t ports = PortListLength();
    uint32_t attempts = 0;
    int result = kWebCallFailed;
    do {
        result = attempt();
        ++attempts;
        AdvancePort(explicitPort, result, int(attempts));
        // A server that answered (even with a fault) carries the port from now on; a cancelled call
        // goes to no further port.
        if (result != kSoapUnreachableEof && result != kSoapUnreachableTcp) break;
        if (m_cancelled.load(std::memory_order_acquire)) break;
    } while (attempts < ports && !explicitPort);
    return result;
}
