// The proxy against an HTTP peer that writes what the project's service never does: SOAP 1.2 faults,
// odd orders, nils and "INF", cut, held and never-answered replies.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <thread>

#include "SoapWire.h"
#include "qorwebservices/TrovelaWebServiceProxy.h"
#include "testsupport/HttpTestServer.h"

namespace {

using qorwebservices_test::SoapWire;
using testsupport::HttpTestServer;

constexpr uint32_t kGenerousMs = 30000;
constexpr char kPath[] = "/TrovelaWebService.asmx";

class HttpPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.IsRunning());
        m_url = m_server.Url(kPath);
        m_proxy.endpoint = m_url.c_str();
        m_request.soap_default(m_proxy.Soap());
        m_request.tmcSupported = true;
    }
    void Serve(const std::string& body, int status = 200, const char* type = "text/xml; charset=utf-8") {
        HttpTestServer::Resource r;
        r.body = body;
        r.status = status;
        r.contentType = type;
        m_server.Serve(kPath, r);
    }

    HttpTestServer m_server;
    std::string m_url;
    TrovelaWebServiceProxy m_proxy;
    _qor3__TrafficFlowRoute m_request;
};

TEST_F(HttpPeerTest, TheRequestArrivesAsAPostWithItsAction) {
    Serve(SoapWire::Envelope("<q:TrafficFlowRouteResponse><q:TrafficFlowRouteResult Time=\"t\">"
                             "<q:Flows Len=\"INF\" Tmc=\"950+00001\"><q:End xsi:nil=\"true\"/></q:Flows>"
                             "</q:TrafficFlowRouteResult></q:TrafficFlowRouteResponse>"));
    _qor3__TrafficFlowRouteResponse response;
    ASSERT_EQ(m_proxy.TrafficFlowRoute(&m_request, &response), SOAP_OK);
    ASSERT_NE(response.TrafficFlowRouteResult, nullptr);
    ASSERT_EQ(response.TrafficFlowRouteResult->__sizeFlows, 1);
    EXPECT_EQ(response.TrafficFlowRouteResult->Flows[0]->Len, FLT_MAX);
    EXPECT_EQ(response.TrafficFlowRouteResult->Flows[0]->End, nullptr);
    ASSERT_EQ(m_server.RequestCount(), 1u);
    const HttpTestServer::Request request = m_server.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, kPath);
    EXPECT_EQ(request.Header("soapaction"),
              "\"http://services.trovela.invalid/TrovelaWebService/TrafficFlowRoute\"");
    EXPECT_NE(request.body.find("<qor3:TrafficFlowRoute units=\"English\" tmcSupported=\"true\""),
              std::string::npos);
    EXPECT_EQ(request.Header("content-length"), std::to_string(request.body.size()));
}

TEST_F(HttpPeerTest, ASoap12FaultOverHttp500GivesItsReason) {
    Serve(SoapWire::Envelope("<s:Fault><s:Code><s:Value>s:Receiver</s:Value></s:Code><s:Reason>"
                             "<s:Text xml:lang=\"en\">Flow store down</s:Text></s:Reason></s:Fault>",
                             2),
          500, "application/soap+xml; charset=utf-8");
    _qor3__TrafficFlowRouteResponse response;
    EXPECT_NE(m_proxy.TrafficFlowRoute(&m_request, &response), SOAP_OK);
    EXPECT_STREQ(m_proxy.FaultString(), "Flow store down");
    EXPECT_EQ(response.TrafficFlowRouteResult, nullptr);

    Serve("<html><body>Internal error</body></html>", 500, "text/html");
    EXPECT_NE(m_proxy.TrafficFlowRoute(&m_request, &response), SOAP_OK) << "HTML is no reply";
    EXPECT_EQ(response.TrafficFlowRouteResult, nullptr);
}

TEST_F(HttpPeerTest, ConcurrentCutHeldAndSilentRepliesEndInAnError) {
    HttpTestServer::Resource cut;
    cut.body = SoapWire::Envelope("<q:TrafficFlowRouteResponse><q:TrafficFlowRouteResult Time=\"t\"/>"
                                  "</q:TrafficFlowRouteResponse>");
    cut.cutAfter = cut.body.size() / 2;
    cut.contentType = "text/xml";
    m_server.Serve(kPath, cut);
    _qor3__TrafficFlowRouteResponse response;
    EXPECT_NE(m_proxy.TrafficFlowRoute(&m_request, &response), SOAP_OK);

    // Held: the answer comes once the test lets it go, and reads whole.
    HttpTestServer::Resource held = cut;
    held.cutAfter = HttpTestServer::kWholeBody;
    held.hold = true;
    m_server.Serve(kPath, held);
    int result = -1;
    std::thread call([&] { result = m_proxy.TrafficFlowRoute(&m_request, &response); });
    ASSERT_TRUE(m_server.WaitForRequests(2, kGenerousMs));
    m_server.Release();
    call.join();
    EXPECT_EQ(result, SOAP_OK);
    ASSERT_NE(response.TrafficFlowRouteResult, nullptr);

    // Silent: the receive time-out the caller sets ends the call.
    HttpTestServer::Resource silent = held;
    silent.hold = false;
    silent.neverAnswer = true;
    m_server.Serve(kPath, silent);
    m_proxy.Soap()->recv_timeout = 1;
    EXPECT_NE(m_proxy.TrafficFlowRoute(&m_request, &response), SOAP_OK);
    EXPECT_EQ(m_server.RequestCount(), 3u);
}

} // namespace
