// The store-service proxy on the in-memory wire: what its requests carry, and how the result types of
// the content operations read whatever the service answers.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "SoapWire.h"
#include "qorwebservices/QorNamespaces.h"
#include "qorwebservices/StoreServiceProxy.h"

namespace {

using qorwebservices_test::SoapWire;

// Lets a literal stand in a request's char* member. Nothing may write through the result.
char* Text(const char* text) {
    return const_cast<char*>(text);
}

class StoreProxyTest : public ::testing::Test {
protected:
    StoreProxyTest() : m_wire(m_proxy.Soap()) {
        // A set endpoint keeps the proxy from taking its default. No connection is made to it, as
        // the wire's Open answers instead.
        m_proxy.endpoint = "http://127.0.0.1:9/service.asmx";
        m_mapSet.soap_default(m_proxy.Soap());
        m_mapSet.mapSetId = 17;
        m_check.soap_default(m_proxy.Soap());
    }
    void Reply(const std::string& body) { m_wire.ReplyXml(SoapWire::Envelope(body)); }
    // The map set reply around the given versions; the call's result.
    int MapSet(const std::string& versions) {
        Reply("<st:GetMapSetInfoResponse><st:GetMapSetInfoResult ID=\"17\" ParentID=\"1\" "
              "ReleaseDate=\"2026\">" +
              versions + "</st:GetMapSetInfoResult></st:GetMapSetInfoResponse>");
        // Clears what an earlier call left, so a failed call cannot pass with old versions.
        m_mapSetResponse.soap_default(m_proxy.Soap());
        return m_proxy.GetMapSetInfo(&m_mapSet, &m_mapSetResponse);
    }
    // Unlike MapSet, this leaves the response as it was, so a null result after a filled one shows
    // that the call itself clears it.
    int Check(const std::string& result) {
        Reply("<st:CheckForContentListUpdateResponse>" + result + "</st:CheckForContentListUpdateResponse>");
        return m_proxy.CheckForContentListUpdate(&m_check, &m_checkResponse);
    }

    // The proxy is declared before the wire, because the wire hooks into its context when built
    // and restores it when destroyed.
    StoreServiceProxy m_proxy;
    SoapWire m_wire;
    _qor1__GetMapSetInfo m_mapSet;
    _qor1__GetMapSetInfoResponse m_mapSetResponse;
    _qor1__CheckForContentListUpdate m_check;
    _qor1__CheckForContentListUpdateResponse m_checkResponse;
};

TEST_F(StoreProxyTest, RequestsCarryTheirFieldsInOrderUnderTheStoresActions) {
    // The response type has no such element; the call must pass over it and still succeed.
    Reply("<st:SubmitGPSTracksResponse><st:Anything>skipped</st:Anything></st:SubmitGPSTracksResponse>");
    // In groups of six bits these bytes are 51, 58, 58 and 25, which base64 writes as z66Z,
    // without padding.
    unsigned char bytes[] = {0xCF, 0xAE, 0x99};
    xsd__base64Binary pack;
    pack.soap_default(m_proxy.Soap());
    pack.__ptr = bytes;
    pack.__size = 3;
    _qor1__SubmitGPSTracks upload;
    upload.soap_default(m_proxy.Soap());
    upload.gpsTracks = &pack;
    upload.gpsTracksFileName = Text("gpstracks.pds");
    upload.emailBody = Text("Name: Trovela Client<br>");
    _qor1__SubmitGPSTracksResponse uploaded;
    ASSERT_EQ(m_proxy.SubmitGPSTracks(&upload, &uploaded), SOAP_OK);
    EXPECT_NE(m_wire.SentBody().find("<SOAP-ENV:Body><qor1:SubmitGPSTracks>"), std::string::npos)
        << "literal";
    EXPECT_NE(m_wire.SentHeader().find("SOAPAction: \"http://services.trovela.invalid/SubmitGPSTracks\""),
              std::string::npos);
    // One search string spans all three fields, so it checks their order and that nothing stands
    // between them. The markup in the mail text must arrive escaped.
    EXPECT_NE(m_wire.SentBody().find("<qor1:SubmitGPSTracks><qor1:gpsTracks>z66Z</qor1:gpsTracks>"
                                     "<qor1:gpsTracksFileName>gpstracks.pds</qor1:gpsTracksFileName>"
                                     "<qor1:emailBody>Name: Trovela Client&lt;br&gt;</qor1:emailBody>"
                                     "</qor1:SubmitGPSTracks>"),
              std::string::npos)
        << m_wire.SentBody();

    // An empty pack gives an empty element; a null one none. An empty text an empty element.
    pack.__size = 0;
    // A null text leaves its element out altogether, unlike the empty versionInfo further down.
    upload.emailBody = nullptr;
    // No new reply is set: with a null response the call returns once the request is out.
    ASSERT_EQ(m_proxy.SubmitGPSTracks(&upload, nullptr), SOAP_OK) << "sent, the reply never read";
    EXPECT_NE(m_wire.SentBody().find("<qor1:gpsTracks></qor1:gpsTracks>"), std::string::npos)
        << m_wire.SentBody();
    EXPECT_EQ(m_wire.SentBody().find("encodingStyle"), std::string::npos) << "literal, every call";
    EXPECT_EQ(m_wire.SentBody().find("emailBody"), std::string::npos);
    m_mapSet.versionInfo = Text("");
    // Only the request matters here, so the result is not looked at. The 17 comes from the
    // fixture.
    MapSet("");
    EXPECT_NE(m_wire.SentBody().find("<qor1:GetMapSetInfo><qor1:mapSetId>17</qor1:mapSetId>"
                                     "<qor1:versionInfo/></qor1:GetMapSetInfo>"),
              std::string::npos)
        << m_wire.SentBody();
    EXPECT_NE(m_wire.SentHeader().find("/GetMapSetInfo\""), std::string::npos);

    // A null endpoint makes the call fill in the default and keep it in the proxy, which the next
    // checks read back.
    m_proxy.endpoint = nullptr;
    Check("");
    EXPECT_STREQ(m_proxy.endpoint, kStoreServiceDefaultEndpoint);
    EXPECT_EQ(m_wire.Host(), "services.trovela.invalid");
    // Position 0 means that the request line opens the message.
    EXPECT_EQ(m_wire.SentHeader().find("POST /service.asmx HTTP/1.1"), 0u);
}

TEST_F(StoreProxyTest, MapSetVersionsAreReadInOrderWithNullsAndUnknownsBetween) {
    // A result without versions is still an object: count 0, a null array, and its own attributes
    // read.
    ASSERT_EQ(MapSet(""), SOAP_OK);
    ASSERT_NE(m_mapSetResponse.GetMapSetInfoResult, nullptr);
    EXPECT_EQ(m_mapSetResponse.GetMapSetInfoResult->__sizeVersions, 0);
    EXPECT_EQ(m_mapSetResponse.GetMapSetInfoResult->Versions, nullptr);
    EXPECT_EQ(m_mapSetResponse.GetMapSetInfoResult->ID, 17);

    // Four entries come out of five elements. IDs 1 and 2 take indexes 0 and 1, the unknown
    // element is skipped together with the version 99 inside it, the nil one holds index 2 as a
    // null pointer, and ID 3 lands at index 3. Code that walks the array must therefore test each
    // pointer.
    ASSERT_EQ(
        MapSet("<st:Versions ID=\"1\" URL=\"http://a/1\" FileSize=\"100\" Available=\"1\" ReleaseDate=\"x\">"
               "<st:Prices><st:MapDataPrice CurrencyId=\"7\" Price=\"INF\" UpgradePrice=\"1.5\"/>"
               "</st:Prices></st:Versions>"
               "<st:Versions ID=\"2\" Available=\"true\"/>"
               "<st:Unknown><st:Versions ID=\"99\"/></st:Unknown>"
               "<st:Versions xsi:nil=\"true\"/>"
               "<st:Versions ID=\"3\" URL=\"http://a/3\"/>"),
        SOAP_OK);
    const qor1__DownloadableMapData& data = *m_mapSetResponse.GetMapSetInfoResult;
    ASSERT_EQ(data.__sizeVersions, 4);
    ASSERT_NE(data.Versions[0], nullptr);
    EXPECT_EQ(data.Versions[0]->ID, 1);
    EXPECT_STREQ(data.Versions[0]->URL, "http://a/1");
    EXPECT_EQ(data.Versions[0]->FileSize, 100);
    EXPECT_TRUE(data.Versions[0]->Available);
    ASSERT_NE(data.Versions[0]->Prices, nullptr);
    ASSERT_EQ(data.Versions[0]->Prices->__sizeMapDataPrice, 1);
    // INF arrives as the largest finite float, so a test for infinity would not find it.
    EXPECT_EQ(data.Versions[0]->Prices->MapDataPrice[0]->Price, FLT_MAX);
    EXPECT_EQ(data.Versions[0]->Prices->MapDataPrice[0]->CurrencyId, 7);
    ASSERT_NE(data.Versions[1], nullptr);
    EXPECT_TRUE(data.Versions[1]->Available);
    // A missing text attribute is a null pointer, a missing number 0.
    EXPECT_EQ(data.Versions[1]->URL, nullptr);
    EXPECT_EQ(data.Versions[1]->FileSize, 0);
    EXPECT_EQ(data.Versions[2], nullptr) << "the nil entry, counted";
    ASSERT_NE(data.Versions[3], nullptr);
    EXPECT_EQ(data.Versions[3]->ID, 3);

    // Texts that are no value fail the call.
    struct Case {
        const char* version;
        int result;
    };
    // An empty price has an error code of its own, apart from that of a malformed text. The last
    // case is the counterpart that must pass: 0 is a valid boolean, and a negative size is read
    // without a range check.
    const Case cases[] = {
        {"<st:Versions Available=\"yes\"/>", SOAP_TYPE},
        {"<st:Versions FileSize=\"12x\"/>", SOAP_TYPE},
        {"<st:Versions><st:Prices><st:MapDataPrice Price=\"\"/></st:Prices></st:Versions>", SOAP_EMPTY},
        {"<st:Versions Available=\"0\" FileSize=\"-5\"/>", SOAP_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(MapSet(c.version), c.result);
    }
}

// Pins the limit from both sides: 100000 entries pass, 100001 fail.
TEST_F(StoreProxyTest, AHundredThousandVersionsAreReadAndOneMoreIsRefused) {
    std::string many;
    // Each ID equals its index, so the check of entry 99999 shows that order and count both held
    // up to the end.
    for (int i = 0; i < 100000; ++i)
        many += "<st:Versions ID=\"" + std::to_string(i) + "\"/>";
    ASSERT_EQ(MapSet(many), SOAP_OK);
    ASSERT_EQ(m_mapSetResponse.GetMapSetInfoResult->__sizeVersions, 100000);
    EXPECT_EQ(m_mapSetResponse.GetMapSetInfoResult->Versions[99999]->ID, 99999);
    // Only failure is required, not a particular error code.
    EXPECT_NE(MapSet(many + "<st:Versions/>"), SOAP_OK);
    // Frees what the calls read into the context; m_mapSetResponse must not be followed after
    // this.
    m_proxy.Destroy();
}

TEST_F(StoreProxyTest, AContentResultTakesItsFirstValuesAndDefaultsTheMissingOnes) {
    // The URL comes twice and the first must win; the missing flag must read as false, not fail
    // the call.
    ASSERT_EQ(Check("<st:CheckForContentListUpdateResult><st:ContentType>CVL</st:ContentType>"
                    "<st:DownloadURL>http://a/first.pds</st:DownloadURL><st:DownloadURL>http://a/second</"
                    "st:DownloadURL>"
                    "</st:CheckForContentListUpdateResult>"),
              SOAP_OK);
    const qor1__ContentQueryResult* result = m_checkResponse.CheckForContentListUpdateResult;
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->UpdateAvailable) << "missing: false";
    EXPECT_STREQ(result->DownloadURL, "http://a/first.pds");
    EXPECT_STREQ(result->ContentType, "CVL");

    ASSERT_EQ(Check("<st:CheckForContentListUpdateResult><st:UpdateAvailable>true</st:UpdateAvailable>"
                    "</st:CheckForContentListUpdateResult>"),
              SOAP_OK);
    EXPECT_TRUE(m_checkResponse.CheckForContentListUpdateResult->UpdateAvailable);
    // The call before left a result, so null here means that the nil element replaced it. An
    // absent element, tried next, gives null as well.
    ASSERT_EQ(Check("<st:CheckForContentListUpdateResult xsi:nil=\"true\"/>"), SOAP_OK);
    EXPECT_EQ(m_checkResponse.CheckForContentListUpdateResult, nullptr);
    ASSERT_EQ(Check(""), SOAP_OK);
    EXPECT_EQ(m_checkResponse.CheckForContentListUpdateResult, nullptr);
    // The flag is as strict in an element as Available is in an attribute: yes is no boolean.
    EXPECT_EQ(Check("<st:CheckForContentListUpdateResult><st:UpdateAvailable>yes</st:UpdateAvailable>"
                    "</st:CheckForContentListUpdateResult>"),
              SOAP_TYPE);

    _qor1__GetContentFile file;
    file.soap_default(m_proxy.Soap());
    file.contentType = Text("Speech_English");
    _qor1__GetContentFileResponse fileResponse;
    // The fault's own children carry no prefix, as SOAP 1.1 has them, and Envelope writes that
    // version by default.
    Reply("<s:Fault><faultcode>s:Client</faultcode><faultstring>No such content</faultstring></s:Fault>");
    EXPECT_EQ(m_proxy.GetContentFile(&file, &fileResponse), SOAP_FAULT);
    EXPECT_STREQ(m_proxy.FaultString(), "No such content");
    // The request was recorded before the fault was read, so it can be checked although the call
    // failed.
    EXPECT_NE(m_wire.SentBody().find("<qor1:contentType>Speech_English</qor1:contentType>"),
              std::string::npos);
}

} // namespace
