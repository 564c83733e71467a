// The local-search client's memory over many calls, measured by the sanitizer's allocator (the test is
// skipped where its interface is missing).
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#define TROVELA_ALLOCATED_BYTES 1
#endif

#include <string>

#include "qorapp/qorlocalsearch/LocalSearchClient.h"
#include "qorapp/tests/WebClientFixture.h"
#include "testsupport/HttpTestServer.h"

using namespace webclienttest;

namespace {

constexpr char kPath[] = "/TrovelaWebService.asmx";

std::string Result(const std::string& title) {
    return "<q:LocalSearchResult><q:Title>" + title +
           "</q:Title><q:Latitude>43.74</q:Latitude><q:Longitude>7.42"
           "</q:Longitude></q:LocalSearchResult>";
}

std::string Reply(const std::string& results) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/\"><s:Body><q:LocalSearchResponse>"
           "<q:LocalSearchResult><q:Results>" +
           results + "</q:Results></q:LocalSearchResult></q:LocalSearchResponse></s:Body></s:Envelope>";
}

class LocalSearchMemoryTest : public WebClientTest {};

// Each reply's records go with the call: two hundred searches hold what one does.
TEST_F(LocalSearchMemoryTest, ManyCallsHoldNoMoreThanOne) {
#ifndef TROVELA_ALLOCATED_BYTES
    GTEST_SKIP() << "no allocator interface in this tree";
#else
    testsupport::HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    ASSERT_EQ(Config_SetUserString(kLocalSearchSection, kSoapEndpointUrlKey, server.Url(kPath).c_str()), 1);
    std::string page;
    for (int i = 0; i < 10; ++i)
        page += Result("Place " + std::to_string(i) + std::string(200, 'x'));
    testsupport::HttpTestServer::Resource r;
    r.body = Reply(page);
    r.contentType = "text/xml";
    server.Serve(kPath, r);
    LocalSearchClient client;
    client.aroundCurrentPosition = 0;
    ASSERT_EQ(client.Call(), kWebCallOk);
    ASSERT_EQ(client.Call(), kWebCallOk);
    const size_t afterTwo = __sanitizer_get_current_allocated_bytes();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(client.Call(), kWebCallOk);
    const size_t after = __sanitizer_get_current_allocated_bytes();
    // The test server keeps every request it read (about a kilobyte each); a reply kept would be 8 KB.
    EXPECT_LT(after, afterTwo + 200 * 2048) << (after - afterTwo) / 200 << " bytes a call";
    EXPECT_EQ(client.GetCount(), 10);
#endif
}

} // namespace
