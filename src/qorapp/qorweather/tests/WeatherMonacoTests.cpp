// The place name the weather page shows, over the Monaco import: the name the screen set, else the
// road the position snaps to, else the name the service gave.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qorapp/qorweather/WeatherClient.h"
#include "testsupport/HttpTestServer.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

constexpr char kPath[] = "/TrovelaWebService.asmx";
// Place du Casino, Monte-Carlo, and a point of the Atlantic far from any road, micro-degrees.
constexpr int32_t kCasinoLat = 43739300, kCasinoLon = 7427700;
constexpr int32_t kOceanLat = 0, kOceanLon = -30000000;

std::string Narrow(const CWideString& text) {
    return text.GetNarrowText() ? text.GetNarrowText() : "";
}

class WeatherMonacoTest : public tooltest::ImportedMonacoTest {};

TEST_F(WeatherMonacoTest, TheSetNameElseTheSnappedRoadElseTheServicesName) {
    ToolDataSet set(ToolDataFolder(s_dir->File("monaco")));
    ASSERT_TRUE(set.HasGrids());
    testsupport::HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    testsupport::HttpTestServer::Resource reply;
    reply.contentType = "text/xml";
    reply.body = "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                 "xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/\"><s:Body>"
                 "<q:WeatherConditionsResponse><q:WeatherConditionsResult><q:CacheMinutes>30</q:CacheMinutes>"
                 "<q:LocationName>Service Town</q:LocationName><q:ForecastDays><q:ForecastDay>"
                 "<q:DayName>Saturday</q:DayName></q:ForecastDay></q:ForecastDays>"
                 "</q:WeatherConditionsResult></q:WeatherConditionsResponse></s:Body></s:Envelope>";
    server.Serve(kPath, reply);
    ASSERT_EQ(set.Store().SetString("user\\WeatherSettings", "SoapEndpointUrl", server.Url(kPath).c_str()),
              1);

    WeatherClient client;
    client.latitude = kOceanLat;
    client.longitude = kOceanLon;
    EXPECT_TRUE(client.GetLocationName().IsEmpty()) << "no road within miles, no answer yet";
    ASSERT_EQ(client.Call(), kWebCallOk);
    EXPECT_EQ(Narrow(client.GetLocationName()), "Service Town") << "no road: the service's name";

    client.latitude = kCasinoLat;
    client.longitude = kCasinoLon;
    const std::string snapped = Narrow(client.GetLocationName());
    // The display form may add the state code the region tables give the city ("Monaco, MC").
    EXPECT_EQ(snapped.rfind("Monaco", 0), 0u)
        << snapped << ": the Casino's square names no street here: the city";

    std::strncpy(client.placeName, "Fontvieille", sizeof client.placeName - 1);
    EXPECT_EQ(Narrow(client.GetLocationName()), "Fontvieille") << "the screen's name comes first";
}

} // namespace
