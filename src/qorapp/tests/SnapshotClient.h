// A small client of the live service's snapshot operation on the client base, for the base's tests;
// it keeps its log lines in memory as well as logging them.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "WebClientFixture.h"
#include "qorapp/WebServiceClient.h"
#include "qorwebservices/TrovelaWebServiceProxy.h"

namespace webclienttest {

// SnapshotClient reads its endpoint and its first choice of account from this section, so whatever
// ClientBaseTest sets up has to be written under it.
constexpr char kSection[] = "TestClientSettings";
constexpr char kUser[] = "driver";
constexpr char kPassword[] = "pw-Monaco-42";
constexpr char kPath[] = "/TrovelaWebService.asmx";

// A client of the live service's snapshot operation, keeping its log lines in memory as well.
class SnapshotClient final : public WebServiceClient {
public:
    // All members exist once this body runs, so a virtual call the base makes from here reaches
    // the overrides below and a constructed m_proxy. The request and the header are defaulted on
    // the proxy's own soap context, the one GetSoap hands out.
    SnapshotClient() {
        InitSoap();
        InstallConnectHook();
        LoadEndpoint(kSection);
        m_request.soap_default(m_proxy.Soap());
        m_header.soap_default(m_proxy.Soap());
    }
    // The worker has to end while m_proxy, m_request and the overrides still exist. By the time a
    // base destructor runs they are gone, and a run still going would use destroyed members.
    ~SnapshotClient() override { StopWorker(); }

    struct soap* GetSoap() override {
        return m_proxy.Soap();
    }
    // The new address takes effect in memory for any value of save; only 1 also writes it to the
    // settings.
    void ApplyEndpoint(int save) override {
        m_proxy.endpoint = EndpointForProxy();
        ReparseUrl();
        if (save == 1) SaveEndpoint(kSection);
    }
    void SetAuthHeader() override {
        LoadAccount(kSection, kLiveServiceSection);
        Account().Fill(&m_header);
    }
    int Invoke() override {
        // The increment is atomic, so a second call entering before the first has left reads 2.
        // The flag is never reset, so one overlap stays visible to the end of the test.
        if (++m_inCall != 1) overlapped = true;
        const int result = InvokeWithFallback([&] {
            ++attempts;
            // Setting the header inside the lambda gives it to each attempt, not just the first.
            // With two refused ports before the one that answers, a single run makes three
            // attempts.
            m_proxy.SetHeader(nullptr, &m_header);
            return m_proxy.TrafficFlowTakeSnapshot(&m_request, &m_response);
        });
        --m_inCall;
        ++runs;
        return result;
    }
    void LogInfo(const char* format, int value) override {
        Keep(format, value);
        LogThrough(logCategory, kWebLogLevelInfo, format, value);
    }
    void LogError(const char* format, const char* text) override {
        Keep(format, text);
        LogThrough(logCategory, kWebLogLevelError, format, text);
    }

    using SoapEndpointClient::AdvancePort;
    using SoapEndpointClient::SetEndpointText;
    using WebServiceClient::StopWorker;
    int Snapshot() const { return m_response.TrafficFlowTakeSnapshotResult; }
    // Returns a copy made under the lock, so a caller can walk the lines while the worker adds
    // more.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(m_linesLock);
        return m_lines;
    }
    bool Logged(const std::string& text) {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::atomic<int> attempts{0};
    std::atomic<int> runs{0};
    std::atomic<bool> overlapped{false};

private:
    template <typename T> void Keep(const char* format, T value) {
        // A line longer than this buffer is cut and still terminated. Formatting is done before
        // the lock is taken, which then covers only the append.
        char line[kEndpointBytes];
        std::snprintf(line, sizeof line, format, value);
        std::lock_guard<std::mutex> guard(m_linesLock);
        m_lines.push_back(line);
    }

    TrovelaWebServiceProxy m_proxy;
    _qor3__TrafficFlowTakeSnapshot m_request;
    _qor3__TrafficFlowTakeSnapshotResponse m_response;
    qor3__AuthHeader m_header;
    std::atomic<int> m_inCall{0};
    std::mutex m_linesLock;
    std::vector<std::string> m_lines;
};

class ClientBaseTest : public WebClientTest {
protected:
    void SetEndpoint(const std::string& url) {
        ASSERT_EQ(Config_SetUserString(kSection, kSoapEndpointUrlKey, url.c_str()), 1);
    }
    void SetAccount(const char* section, const char* userKey, const char* passwordKey, const char* user,
                    const char* password) {
        ASSERT_EQ(Config_SetUserString(section, userKey, user), 1);
        ASSERT_EQ(QorService_StorePasswordAs(section, passwordKey, password), 1);
    }
    // A call on the worker and the result its event 70 carried.
    int RunOnWorker(SnapshotClient& client) {
        // Ends are counted before Start, so that an end left by an earlier call is not taken for
        // this one's. The result 999 means no event came in time.
        const size_t before = m_events->Ends().size();
        client.Start();
        if (!m_events->WaitForEnds(before + 1)) return 999;
        return m_events->Ends().back();
    }
};

inline std::string Url(int port, const char* path = kPath) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

} // namespace webclienttest
