// The live-service proxy's call sequence and base operations, on the in-memory wire.
#include <gtest/gtest.h>

#include <string>

#include "SoapWire.h"
#include "qorwebservices/QorNamespaces.h"
#include "qorwebservices/TrovelaWebServiceProxy.h"

namespace {

using qorwebservices_test::SoapWire;

char* Text(const char* text) {
    return const_cast<char*>(text);
}

class ProxyTest : public ::testing::Test {
protected:
    ProxyTest() : m_wire(m_proxy.Soap()) {
        m_live.soap_default(m_proxy.Soap());
        m_live.Username = Text("driver");
        m_live.Password = Text("s3cret");
        m_search.soap_default(m_proxy.Soap());
        m_search.searchQuery = Text("cafe");
    }
    void Reply(const std::string& body, int version = 1) {
        m_wire.ReplyXml(SoapWire::Envelope(body, version));
    }

    TrovelaWebServiceProxy m_proxy;
    SoapWire m_wire;
    qor3__AuthHeader m_live;
    _qor3__LocalSearch m_search;
};

const char kSearchReply[] =
    "<q:LocalSearchResponse><q:LocalSearchResult><q:EstimatedTotal>3</q:EstimatedTotal>"
    "</q:LocalSearchResult></q:LocalSearchResponse>";

TEST_F(ProxyTest, ANullEndpointPostsToTheCompiledDefaultAndKeepsIt) {
    Reply(kSearchReply);
    _qor3__LocalSearchResponse response;
    ASSERT_EQ(m_proxy.LocalSearch(&m_search, &response), SOAP_OK);
    EXPECT_STREQ(m_proxy.endpoint, kTrovelaWebServiceDefaultEndpoint);
    EXPECT_EQ(m_wire.Host(), "services.trovela.invalid");
    EXPECT_EQ(m_wire.SentHeader().find("POST /TrovelaWebService.asmx HTTP/1.1"), 0u);
    ASSERT_NE(response.LocalSearchResult, nullptr);
    EXPECT_EQ(response.LocalSearchResult->EstimatedTotal, 3);

    _qor3__TrafficFlowBoxImage image;
    image.soap_default(m_proxy.Soap());
    m_proxy.endpoint = "http://127.0.0.1:9/TrovelaWebService.asmx";
    Reply("<q:TrafficFlowBoxImageResponse/>");
    _qor3__TrafficFlowBoxImageResponse imageResponse;
    ASSERT_EQ(m_proxy.TrafficFlowBoxImage(&image, &imageResponse), SOAP_OK);
    EXPECT_NE(m_wire.SentHeader().find("SOAPAction: \"http://services.trovela.invalid/TrovelaWebService/"
                                       "TrafficFlowBoxImage\""),
              std::string::npos);
    EXPECT_EQ(m_wire.Host(), "127.0.0.1");
    // The first call's result is still there after the second.
    EXPECT_EQ(response.LocalSearchResult->EstimatedTotal, 3);
    m_proxy.Destroy();
    EXPECT_EQ(m_proxy.Soap()->fault, nullptr);
    EXPECT_EQ(m_proxy.GetHeader(), nullptr);
}

TEST_F(ProxyTest, ANullResponseSendsAndReadsNothing) {
    Reply(kSearchReply);
    EXPECT_EQ(m_proxy.LocalSearch(&m_search, nullptr), SOAP_OK);
    EXPECT_NE(m_wire.SentBody().find("<qor3:searchQuery>cafe</qor3:searchQuery>"), std::string::npos);
}

TEST_F(ProxyTest, AFaultGivesItsNumberAndTextsAndTheResponseItsDefaults) {
    Reply("<s:Fault><faultcode>s:Client</faultcode><faultstring>Unknown user</faultstring>"
          "<detail><why>no account</why></detail></s:Fault>");
    _qor3__LocalSearchResponse response;
    EXPECT_EQ(m_proxy.LocalSearch(&m_search, &response), SOAP_FAULT);
    EXPECT_EQ(response.LocalSearchResult, nullptr);
    EXPECT_STREQ(m_proxy.FaultString(), "Unknown user");
    ASSERT_NE(m_proxy.FaultDetail(), nullptr);
    EXPECT_NE(std::string(m_proxy.FaultDetail()).find("no account"), std::string::npos);

    m_proxy.Destroy();
    Reply("<s:Fault><s:Code><s:Value>s:Sender</s:Value></s:Code><s:Reason><s:Text>Later</s:Text></s:Reason>"
          "</s:Fault>",
          2);
    EXPECT_EQ(m_proxy.LocalSearch(&m_search, &response), SOAP_FAULT);
    EXPECT_STREQ(m_proxy.FaultString(), "Later");
}

TEST_F(ProxyTest, RepliesThatAreNeitherResponseNorFaultFail) {
    struct Case {
        const char* name;
        std::string reply;
    };
    const Case cases[] = {
        {"another element", SoapWire::Envelope("<q:Other/>")},
        {"an empty body", SoapWire::Envelope("")},
        {"cut", SoapWire::Envelope(kSearchReply).substr(0, 300)},
        {"a stray envelope element",
         SoapWire::Envelope("<q:LocalSearchResponse><s:Oops/></q:LocalSearchResponse>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_wire.ReplyXml(c.reply);
        _qor3__LocalSearchResponse response;
        EXPECT_NE(m_proxy.LocalSearch(&m_search, &response), SOAP_OK);
        EXPECT_EQ(response.LocalSearchResult, nullptr);
        m_proxy.Destroy();
    }
    m_wire.ReplyRaw(
        "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: 20\r\n\r\n"
        "<html>broken</html>\n");
    _qor3__LocalSearchResponse response;
    EXPECT_NE(m_proxy.LocalSearch(&m_search, &response), SOAP_OK);
    // A missing result is no failure.
    Reply("<q:LocalSearchResponse><q:Other/></q:LocalSearchResponse>");
    EXPECT_EQ(m_proxy.LocalSearch(&m_search, &response), SOAP_OK);
    EXPECT_EQ(response.LocalSearchResult, nullptr);
}

TEST_F(ProxyTest, TheHeaderRecordIsMadeOnceAndNoHeaderSendsNone) {
    m_proxy.endpoint = "http://127.0.0.1:9/";
    m_proxy.SetHeader(nullptr, &m_live);
    SOAP_ENV__Header* header = m_proxy.GetHeader();
    ASSERT_NE(header, nullptr);
    m_proxy.SetHeader(nullptr, &m_live);
    EXPECT_EQ(m_proxy.GetHeader(), header) << "reused";
    Reply(kSearchReply);
    _qor3__LocalSearchResponse response;
    ASSERT_EQ(m_proxy.LocalSearch(&m_search, &response), SOAP_OK);
    EXPECT_NE(m_wire.SentBody().find("<qor3:Password>s3cret</qor3:Password>"), std::string::npos)
        << "to this machine over http";
    EXPECT_EQ(m_proxy.GetHeader(), nullptr) << "the reply had no header";

    m_proxy.SetHeader(nullptr, &m_live);
    m_proxy.NoHeader();
    Reply(kSearchReply);
    ASSERT_EQ(m_proxy.LocalSearch(&m_search, &response), SOAP_OK);
    EXPECT_EQ(m_wire.SentBody().find("SOAP-ENV:Header"), std::string::npos);
}

TEST_F(ProxyTest, APasswordGoesOverPlainHttpOnlyToThisMachine) {
    struct Case {
        const char* endpoint;
        bool refused;
    };
    const Case cases[] = {
        {"http://192.0.2.1/TrovelaWebService.asmx", true},
        {"http://127.0.0.1:1/ http://192.0.2.1/", true},
        {"http://localhost:8080/x", false},
        {"http://[::1]:8080/x", false},
        {"http://127.0.0.1.example.invalid/x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        m_proxy.endpoint = c.endpoint;
        m_proxy.SetHeader(nullptr, &m_live);
        Reply(kSearchReply);
        const int connects = m_wire.Connects();
        _qor3__LocalSearchResponse response;
        const int result = m_proxy.LocalSearch(&m_search, &response);
        if (c.refused) {
            EXPECT_EQ(result, kSoapPasswordInClear);
            EXPECT_EQ(m_wire.Connects(), connects) << "nothing was connected";
        } else {
            EXPECT_EQ(result, SOAP_OK);
        }
    }
    // Without a password any endpoint will do.
    m_live.Password = nullptr;
    m_proxy.endpoint = "http://192.0.2.1/TrovelaWebService.asmx";
    m_proxy.SetHeader(nullptr, &m_live);
    Reply(kSearchReply);
    _qor3__LocalSearchResponse response;
    EXPECT_EQ(m_proxy.LocalSearch(&m_search, &response), SOAP_OK);
}

} // namespace
