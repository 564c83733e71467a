// The client base through a small client of its own (one operation of the live proxy) against the
// project's service and the HTTP test server on 127.0.0.1: the port fallback and the endpoint it saves,
// the data connection, cancelling, faults, the byte counters, time-outs, TLS and the accounts.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "SnapshotClient.h"
#include "testsupport/HttpTestServer.h"
#include "qorwebservices/QorSoapContext.h"
#include "testsupport/TestCertificates.h"

using namespace webclienttest;

namespace {

// An endpoint without a port goes to the scheme's port, then to the list's later ports; the port that
// answered is saved, and the next call goes there at once. A port given is the only one tried.
TEST_F(ClientBaseTest, AnEndpointWithoutAPortFallsBackOverTheListAndKeepsThePortThatAnswered) {
    if (Listening(80)) GTEST_SKIP() << "something listens on port 80 of this machine";
    Service service;
    ASSERT_TRUE(service.Start({})) << service.Output();
    const int refused = RefusedPort();
    SetPorts("80;" + std::to_string(refused) + ";" + std::to_string(service.port));
    SetEndpoint(std::string("http://127.0.0.1") + kPath);

    auto client = std::make_unique<SnapshotClient>();
    EXPECT_EQ(RunOnWorker(*client), kWebCallOk) << ::testing::PrintToString(client->Lines());
    EXPECT_EQ(client->attempts.load(), 3);
    EXPECT_EQ(client->Snapshot(), 1);
    EXPECT_EQ(Setting(kSection, "SoapEndpointUrl"), Url(service.port));
    EXPECT_STREQ(client->endpoint, Url(service.port).c_str());
    EXPECT_EQ(m_events->Opened(), 1) << "one socket opened, by the attempt that answered";

    EXPECT_EQ(RunOnWorker(*client), kWebCallOk);
    EXPECT_EQ(client->attempts.load(), 4) << "the next call goes to the saved port alone";
    EXPECT_EQ(client->Snapshot(), 2);
    EXPECT_TRUE(client->Logged("SOAP Sent: ")) << "counters logged";
    for (const std::string& line : client->Lines()) {
        int bytes = -1;
        if (std::sscanf(line.c_str(), "SOAP Sent: %d bytes", &bytes) == 1 ||
            std::sscanf(line.c_str(), "SOAP Received: %d bytes", &bytes) == 1)
            EXPECT_GT(bytes, 0) << line;
    }

    // A given port that refuses: one attempt, failed, the endpoint as it was.
    const std::string given = Url(RefusedPort());
    SetEndpoint(given);
    client = std::make_unique<SnapshotClient>();
    EXPECT_EQ(RunOnWorker(*client), kWebCallFailed);
    EXPECT_EQ(client->attempts.load(), 1);
    EXPECT_EQ(Setting(kSection, "SoapEndpointUrl"), given);
    EXPECT_TRUE(client->Logged("SOAP Fault: code='"));
}

TEST_F(ClientBaseTest, AServerReachedOnTheSchemesPortIsSavedWithThatPort) {
    SetEndpoint("http://services.trovela.invalid/TrovelaWebService.asmx?v2");
    SnapshotClient client;
    client.AdvancePort(false, 0, 1);
    EXPECT_STREQ(client.endpoint, "http://services.trovela.invalid:80/TrovelaWebService.asmx?v2");
    EXPECT_EQ(Setting(kSection, "SoapEndpointUrl"), client.endpoint);

    // Unreachable: the next port of the list, and without a port once the list is used up; nothing saved.
    SetPorts("80;9880");
    client.SetEndpointText("http://services.trovela.invalid/a");
    client.ApplyEndpoint(0);
    client.AdvancePort(false, kSoapUnreachableTcp, 1);
    EXPECT_STREQ(client.endpoint, "http://services.trovela.invalid:9880/a");
    client.AdvancePort(false, kSoapUnreachableTcp, 2);
    EXPECT_STREQ(client.endpoint, "http://services.trovela.invalid/a");
    EXPECT_EQ(Setting(kSection, "SoapEndpointUrl"),
              "http://services.trovela.invalid:80/TrovelaWebService.asmx?v2");

    // https is saved with its own port, whatever the scheme's case.
    for (const char* https : {"https://services.trovela.invalid/a", "HTTPS://services.trovela.invalid/a"}) {
        SCOPED_TRACE(https);
        client.SetEndpointText(https);
        client.ApplyEndpoint(0);
        client.AdvancePort(false, 0, 1);
        EXPECT_EQ(client.url.port, 443);
        EXPECT_NE(Setting(kSection, "SoapEndpointUrl").find("services.trovela.invalid:443/a"), std::string::npos)
            << client.endpoint;
    }
}

TEST_F(ClientBaseTest, WithoutADataConnectionNothingIsSentAndTheWorkerSendsASecondEnd) {
    Service service;
    ASSERT_TRUE(service.Start({})) << service.Output();
    SetEndpoint(Url(service.port));
    m_connections.mapResult = platform::connmgr::kFail;
    SnapshotClient client;
    client.Start();
    ASSERT_TRUE(m_events->WaitForEnds(2));
    EXPECT_EQ(m_events->Ends(), (std::vector<int32_t>{kWebCallFailed, kWebCallFailed}));
    EXPECT_EQ(CHC::Instance().State(), CHC::kStateFailed);
    EXPECT_EQ(CHC::Instance().Code(), platform::connmgr::kFail);
    EXPECT_EQ(client.attempts.load(), 0);
    EXPECT_EQ(m_events->Opened(), 0);
    EXPECT_EQ(client.Call(), kWebCallFailed) << "and the same when called directly";
}

TEST_F(ClientBaseTest, ACancelWhileTheServerHoldsItsAnswerEndsTheCallWithMinusOne) {
    testsupport::HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    testsupport::HttpTestServer::Resource held;
    held.hold = true;
    held.body = "never read";
    server.Serve(kPath, held);
    SetEndpoint(server.Url(kPath));
    SnapshotClient client;
    client.Start();
    ASSERT_TRUE(server.WaitForRequests(1, kPatienceMs));
    client.Cancel();
    ASSERT_TRUE(m_events->WaitForEnds(1));
    server.Release();
    EXPECT_EQ(m_events->Ends().back(), kWebCallCancelled);
    EXPECT_TRUE(client.Logged("Call cancelled"));
    EXPECT_FALSE(client.Logged("SOAP Fault")) << "no fault lines after a cancel";
    EXPECT_EQ(client.attempts.load(), 1);
}

// What a server answers that is no reply, and endpoints no call may go to: -2, no crash, a huge fault
// text cut to the log's record.
TEST_F(ClientBaseTest, AnswersThatAreNoReplyAndUnusableEndpointsFailTheCall) {
    testsupport::HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    const std::string envelope =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/"
        "envelope/\"><s:Body>";
    const std::string hugeFault = envelope + "<s:Fault><faultcode>s:Client</faultcode><faultstring>" +
                                  std::string(100000, 'F') + "</faultstring></s:Fault></s:Body></s:Envelope>";
    struct Answer {
        const char* path;
        int status;
        std::string body;
        size_t cutAfter;
    };
    const Answer answers[] = {
        {"/fault", 500, hugeFault, testsupport::HttpTestServer::kWholeBody},
        {"/html", 404, "<html><body>Not here</body></html>", testsupport::HttpTestServer::kWholeBody},
        {"/empty", 200, "", testsupport::HttpTestServer::kWholeBody},
        {"/cut", 200, envelope + "<q:TrafficFlowTakeSnapshotResponse xmlns:q=\"x\"><q:Traffic", 40},
    };
    for (const Answer& a : answers) {
        testsupport::HttpTestServer::Resource r;
        r.status = a.status;
        r.body = a.body;
        r.cutAfter = a.cutAfter;
        r.contentType = "text/xml";
        server.Serve(a.path, r);
    }
    const std::vector<std::string> endpoints = {
        server.Url("/fault"),
        server.Url("/html"),
        server.Url("/empty"),
        server.Url("/cut"),
        "127.0.0.1:" + std::to_string(server.Port()) + "/nothing", // no scheme
        "ftp://127.0.0.1/",
        "http://127.0.0.1:70000/",
        "http://127.0.0.1/" + std::string(600, 'p'),
    };
    SetPorts(std::to_string(RefusedPort()));
    for (const std::string& endpoint : endpoints) {
        SCOPED_TRACE(endpoint.substr(0, 60));
        SetEndpoint(endpoint);
        SnapshotClient client;
        EXPECT_EQ(client.Call(), kWebCallFailed);
        EXPECT_EQ(client.Snapshot(), 0);
        EXPECT_LT(std::strlen(client.endpoint), kEndpointBytes);
    }
    EXPECT_EQ(server.RequestCount(), 4u) << "the unusable endpoints send nothing";
    // The huge fault's text reached the log cut to its record.
    const std::string log = AllLogText();
    const size_t at = log.find("SOAP Fault: string='FFF");
    ASSERT_NE(at, std::string::npos);
    const size_t end = log.find('\n', at);
    EXPECT_LE(end - at, 511u);
    EXPECT_GT(end - at, 400u);
}

TEST_F(ClientBaseTest, TheReceiveTimeOutSettingEndsACallToASilentServer) {
    testsupport::HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    testsupport::HttpTestServer::Resource silent;
    silent.neverAnswer = true;
    server.Serve(kPath, silent);
    SetEndpoint(server.Url(kPath));
    ASSERT_EQ(m_store->SetInt("user\\gSOAP", "ReceiveTimeout", 1), 1);
    SnapshotClient client;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Call(), kWebCallFailed);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    // One second asked; the default of 60 would take a minute.
    EXPECT_LT(seconds.count(), 30);
    EXPECT_EQ(server.RequestCount(), 1u);
}

// A server that trickles a byte every five seconds, each well within the receive time-out, is given
// up at the exchange's deadline; one that floods a start tag with attributes is refused as it arrives.
// Either way the call fails with an error of its own that the fault lines name.
TEST_F(ClientBaseTest, TheExchangeDeadlineEndsATrickleAndAnAttributeFloodIsRefused) {
    testsupport::HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    const std::string envelope =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/"
        "envelope/\"><s:Body><q:TrafficFlowTakeSnapshotResponse xmlns:q=\"http://services.trovela.invalid/"
        "TrovelaWebService/\"";
    testsupport::HttpTestServer::Resource trickle;
    trickle.body = envelope + "><q:TrafficFlowTakeSnapshotResult>7</q:TrafficFlowTakeSnapshotResult>"
                              "</q:TrafficFlowTakeSnapshotResponse></s:Body></s:Envelope>";
    trickle.contentType = "text/xml";
    trickle.trickleMs = 5000;
    server.Serve("/trickle", trickle);
    std::string attributes;
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + std::to_string(i) + "=\"1\"";
    testsupport::HttpTestServer::Resource flood;
    flood.body = envelope + attributes + "/></s:Body></s:Envelope>";
    flood.contentType = "text/xml";
    server.Serve("/flood", flood);
    ASSERT_EQ(m_store->SetInt("user\\gSOAP", "ExchangeTimeout", 2), 1);

    struct Case {
        const char* path;
        int error;
    };
    for (const Case& c : {Case{"/trickle", kSoapDeadlinePassed}, Case{"/flood", kSoapAttributesRefused}}) {
        SCOPED_TRACE(c.path);
        SetEndpoint(server.Url(c.path));
        SnapshotClient client;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(client.Call(), kWebCallFailed);
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        // Two seconds asked; without the deadline the trickle takes hours, the flood a minute and a half.
        EXPECT_LT(seconds.count(), 30);
        EXPECT_EQ(client.lastResult, c.error);
        EXPECT_EQ(client.attempts.load(), 1);
        EXPECT_TRUE(client.Logged("SOAP Fault: code='"));
    }
    EXPECT_EQ(server.RequestCount(), 2u);
}

// https: the chain and the host name are checked against the authorities SSL_CERT_FILE names.
TEST_F(ClientBaseTest, OverHttpsOnlyACertificateOfATrustedAuthorityForTheHostIsTaken) {
    struct Case {
        const char* name;
        const char* subjectAltName;
        bool selfSigned;
        int result;
    };
    const Case cases[] = {
        {"trusted", "IP:127.0.0.1", false, kWebCallOk},
        {"self-signed", "IP:127.0.0.1", true, kWebCallFailed},
        {"another name", "DNS:other.invalid", false, kWebCallFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TestCertificateFiles files;
        ASSERT_TRUE(
            testsupport::MakeTestCertificates(m_dir.Path(), c.name, c.subjectAltName, c.selfSigned, &files));
        Service service;
        ASSERT_TRUE(service.Start({"--tls", files.serverKeyAndCertificate})) << service.Output();
        setenv("SSL_CERT_FILE", files.caCertificate.c_str(), 1);
        SetEndpoint("https://127.0.0.1:" + std::to_string(service.port) + kPath);
        SnapshotClient client;
        EXPECT_EQ(client.Call(), c.result);
        EXPECT_EQ(client.Snapshot(), c.result == kWebCallOk ? 1 : 0);
        unsetenv("SSL_CERT_FILE");
    }
}

// The account: the client's section first, the service's keys when that is empty; the password only in
// the header, never in a log or in clear in the settings, never over plain http to another machine.
TEST_F(ClientBaseTest, TheAccountOfTheSectionOrTheServiceGoesOnlyIntoTheHeader) {
    const std::string passwordFile = m_dir.File("password");
    std::ofstream(passwordFile) << kPassword << "\n";
    Service service;
    ASSERT_TRUE(service.Start({"--user", kUser, "--password-file", passwordFile})) << service.Output();
    SetEndpoint(Url(service.port));

    struct Case {
        const char* name;
        bool section, serviceKeys;
        const char* sectionPassword;
        int result;
    };
    const Case cases[] = {
        {"section only", true, false, kPassword, kWebCallOk},
        {"service keys only", false, true, nullptr, kWebCallOk},
        {"both: the section's", true, true, "wrong-one", kWebCallFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAccount(kSection, kSoapUserNameKey, kSoapPasswordKey, c.section ? kUser : "",
                   c.section ? c.sectionPassword : "");
        SetAccount(kLiveServiceSection, kServiceUsernameKey, kServicePasswordKey, c.serviceKeys ? kUser : "",
                   c.serviceKeys ? kPassword : "");
        SnapshotClient client;
        EXPECT_EQ(client.Call(), c.result);
        if (c.result != kWebCallOk) {
            EXPECT_TRUE(client.Logged("SOAP Fault: code='SOAP-ENV:Client'"))
                << ::testing::PrintToString(client.Lines());
            EXPECT_TRUE(client.Logged("SOAP Fault: string='Authentication failed'"));
            EXPECT_TRUE(client.Logged("SOAP Fault: detail='The user name or password is wrong'"));
        }
    }

    // Plain http to another machine: refused before anything is sent.
    SetAccount(kSection, kSoapUserNameKey, kSoapPasswordKey, kUser, kPassword);
    SetEndpoint("http://192.0.2.1:8080/TrovelaWebService.asmx");
    {
        SnapshotClient client;
        EXPECT_EQ(client.Call(), kWebCallFailed);
        EXPECT_EQ(client.attempts.load(), 0);
        EXPECT_EQ(m_events->Opened(), 3);
    }
    EXPECT_EQ(AllSettingsFiles().find(kPassword), std::string::npos);
    EXPECT_EQ(AllSettingsFiles().find("wrong-one"), std::string::npos);
    EXPECT_EQ(service.Output().find(kPassword), std::string::npos);
    const std::string log = AllLogText();
    EXPECT_NE(log.find("SOAP Received"), std::string::npos) << "the lines went to the module's log";
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    EXPECT_EQ(log.find("wrong-one"), std::string::npos);
}

TEST(PortListLoader, KeepsOnlyPortNumbersOfTheSetting) {
    struct Case {
        const char* text;
        std::vector<uint32_t> ports;
    };
    const Case cases[] = {
        {"80;9880;8080", {80, 9880, 8080}},
        {"80;x;;-5;99999", {80}},
        {"1;65535;65536;0;8o;443 ", {1, 65535, 443}},
        {"", {}},
    };
    DQorUtil::Instance().AddRef();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CDynArray<uint32_t>* list = GetTcpPortList();
        ASSERT_NE(list, nullptr);
        list->SetCount(0);
        EXPECT_EQ(PortListLoader_Append(c.text), c.ports.size());
        std::vector<uint32_t> got;
        for (uint32_t i = 0; i < list->Count(); ++i)
            got.push_back((*list)[i]);
        EXPECT_EQ(got, c.ports);
    }
    DQorUtil::Instance().Release();
}

// The first web address of the run asks for the list (event 82); the loader fills it from the setting.
TEST_F(ClientBaseTest, TheFirstAddressOfTheRunHasTheLoaderFillTheListFromTheSetting) {
    ASSERT_EQ(m_store->SetString("user\\TCP", "Ports", "81;9881"), 1);
    GetTcpPortList()->SetCount(0);
    PortListLoader_Subscribe();
    PortListLoader_Subscribe(); // once, however often
    CUrl::ResetPortListCheckForTesting();
    CUrl first, second;
    ASSERT_EQ(WebService_PortCount(), 2u);
    EXPECT_EQ(WebService_PortAt(0), 81);
    EXPECT_EQ(WebService_PortAt(1), 9881);
    EXPECT_EQ(WebService_PortAt(2), 0);
}

} // namespace
