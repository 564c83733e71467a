// The fuel-price client's markets and grades over the Monaco import, the GPS position fed as a receiver
// sentence: the page of the centre's market, and a preferred grade the country does not sell.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dqorutil/MessageBoxHandler.h"
#include "gpsdata/GPSData.h"
#include "qorapp/qorfuelprices/FuelPricesClient.h"
#include "testsupport/HttpTestServer.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

constexpr char kPath[] = "/TrovelaWebService.asmx";
// Millionths of a degree, the same point as the GPS sentence gives, so the centre and the
// receiver's position agree until a test moves the centre.
constexpr int32_t kMonacoLat = 43731000, kMonacoLon = 7424000;
// The jurisdiction the import gives Monaco's roads.
constexpr int32_t kImportedMonaco = 2;

// Takes the place of the real message box: it answers OK at once, so a call that shows a message
// does not wait for a user, and the texts can be counted afterwards.
class RecordingBox final : public MessageBoxHandler {
public:
    int Show(const char16_t* text, const char*, uint32_t) override {
        CWideString wide;
        wide.Assign(text);
        // The narrow text belongs to the local string; the vector keeps a std::string copy, which
        // outlives it.
        shown.push_back(wide.GetNarrowText());
        return kAnswerOk;
    }
    void PostQuit(int) override {}
    std::vector<std::string> shown;
};

// A sentence with its checksum.
std::string Nmea(const char* body) {
    // An NMEA checksum is the exclusive or of the characters between "$" and "*", written as two
    // hex digits. The letters "GP" alone, 0x47 and 0x50, would give 17.
    unsigned sum = 0;
    for (const char* p = body; *p; ++p)
        sum ^= unsigned(uint8_t(*p));
    char sentence[128];
    std::snprintf(sentence, sizeof sentence, "$%s*%02X\r\n", body, sum);
    return sentence;
}

class FuelPricesMonacoTest : public tooltest::ImportedMonacoTest {};

TEST_F(FuelPricesMonacoTest, TheCentresMarketSetsThePageAndAnUnsoldGradeIsReset) {
    // The market is found from the jurisdiction in the map data at the centre, so the pages below
    // depend on this import being open with its grids.
    ToolDataSet set(ToolDataFolder(s_dir->File("monaco")));
    ASSERT_TRUE(set.HasGrids());
    GPSData::Instance().AddRef();
    // The fix quality, then the position at Monaco (43 43.86' N, 7 25.44' E): the store merges them.
    for (const std::string& sentence :
         {Nmea("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1"),
          Nmea("GPRMC,120000.00,A,4343.8600,N,00725.4400,E,10.0,90.0,191226,,,A")})
        GPSData::Instance().FeedSentence(sentence.c_str(), int32_t(sentence.size()));
    int32_t lon = 0, lat = 0;
    // Checked before anything relies on it: without a position the preferred grade would stay as
    // it is and the reset could not be seen.
    ASSERT_GT(GpsData_GetPositionOrLast(&lon, &lat, nullptr, 1), 0);
    RecordingBox box;
    SetMessageBoxHandler(&box);
    testsupport::HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    testsupport::HttpTestServer::Resource reply;
    reply.contentType = "text/xml";
    // A result without stations is enough, since this test looks at what was asked and not at what
    // came back.
    reply.body =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/\"><s:Body><q:FuelPriceSearchResponse>"
        "<q:FuelPriceSearchResult "
        "LimitExceeded=\"false\"/></q:FuelPriceSearchResponse></s:Body></s:Envelope>";
    server.Serve(kPath, reply);
    ConfigStore& store = set.Store();
    ASSERT_EQ(store.SetString("user\\FuelPricesSettings", "SoapEndpointUrl", server.Url(kPath).c_str()), 1);
    // The two lists are matched by place: market 224 goes with 10 and Monaco's 2 with 7, so a
    // centre in Monaco must ask for 7.
    ASSERT_EQ(store.SetString("user\\FuelPricesSettings", "SupportedMarkets",
                              ("224;" + std::to_string(kImportedMonaco)).c_str()),
              1);
    ASSERT_EQ(store.SetString("user\\FuelPricesSettings", "MarketResultsPerPage", "10;7"), 1);
    // The country sells grades 0, 1 and 4, so the preferred 13 set below is not among them.
    ASSERT_EQ(store.SetString("user\\FuelGradesAvail", std::to_string(kImportedMonaco).c_str(), "0;1;4"), 1);
    ASSERT_EQ(store.SetInt("user\\FuelPricesSettings", "PreferredGrade", 13), 1);
    {
        FuelPricesClient client;
        client.aroundCurrentPosition = 0;
        client.centreLatitude = kMonacoLat;
        client.centreLongitude = kMonacoLon;
        ASSERT_EQ(client.Call(), kWebCallOk);
        const std::string sent = server.Requests().back().body;
        EXPECT_NE(sent.find("<qor3:numResults>7</qor3:numResults>"), std::string::npos) << sent;
        // The reset happens before the request is filled in: grade 0 goes out as None within the
        // same call.
        EXPECT_NE(sent.find("<qor3:preferredGrade>None</qor3:preferredGrade>"), std::string::npos) << sent;
        EXPECT_EQ(store.GetInt("FuelPricesSettings", "PreferredGrade"), 0);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0], kGradeResetMessage);
        ASSERT_EQ(client.AvailableGradeCount(), 3);
        // The index is a place in the country's list and not a grade: place 2 of "0;1;4" is grade
        // 4, Diesel.
        EXPECT_EQ(std::string(client.GetAvailableGradeName(2).GetNarrowText()), "Diesel");

        // A grade the country sells stays; a centre in no market asks the page of 10.
        ASSERT_EQ(store.SetInt("user\\FuelPricesSettings", "PreferredGrade", 4), 1);
        // Only the centre moves, to 0 N 30 W; the GPS position is still in Monaco. The page
        // follows the centre and the grade check the GPS position, so the two can differ.
        client.centreLatitude = 0;
        client.centreLongitude = -30000000;
        ASSERT_EQ(client.Call(), kWebCallOk);
        const std::string again = server.Requests().back().body;
        EXPECT_NE(again.find("<qor3:numResults>10</qor3:numResults>"), std::string::npos) << again;
        EXPECT_NE(again.find("<qor3:preferredGrade>Diesel</qor3:preferredGrade>"), std::string::npos);
        // Still the one message from the first call: a grade that is in the list brings up no
        // other.
        EXPECT_EQ(box.shown.size(), 1u);
    }
    // The handler points to a local object, so it is taken out before the test returns.
    SetMessageBoxHandler(nullptr);
    GPSData::Instance().Release();
}

// Settings as a hand or an old version may leave them: lists of unequal lengths, pieces that are no
// numbers, a page size below one, a country list longer than the grades, grades that are none.
TEST_F(FuelPricesMonacoTest, OddSettingsGiveDefaultPagesAndOnlyGradesTheServiceKnows) {
    ToolDataSet set(ToolDataFolder(s_dir->File("monaco")));
    ASSERT_TRUE(set.HasGrids());
    GPSData::Instance().AddRef();
    for (const std::string& sentence :
         {Nmea("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1"),
          Nmea("GPRMC,120000.00,A,4343.8600,N,00725.4400,E,10.0,90.0,191226,,,A")})
        GPSData::Instance().FeedSentence(sentence.c_str(), int32_t(sentence.size()));
    RecordingBox box;
    SetMessageBoxHandler(&box);
    testsupport::HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    testsupport::HttpTestServer::Resource reply;
    reply.contentType = "text/xml";
    reply.body =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/\"><s:Body><q:FuelPriceSearchResponse>"
        "<q:FuelPriceSearchResult "
        "LimitExceeded=\"false\"/></q:FuelPriceSearchResponse></s:Body></s:Envelope>";
    server.Serve(kPath, reply);
    ConfigStore& store = set.Store();
    ASSERT_EQ(store.SetString("user\\FuelPricesSettings", "SoapEndpointUrl", server.Url(kPath).c_str()), 1);
    const std::string monaco = std::to_string(kImportedMonaco);
    struct Case {
        std::string markets, pages;
        const char* numResults;
    };
    // Traced by place: in the first case Monaco is fourth and there are only three pages, so 10.
    // In the second it is fourth again and gets the fourth page, 4, which shows that unreadable
    // pieces still hold their place. Then a page that is no number gives 10. With Monaco listed
    // twice the first entry counts, and its 0 gives 10, not the 9 of the second. A number too
    // large for int32_t gives 10 as well.
    for (const Case& c : {Case{"224;x;;" + monaco, "7;;-5", "10"},
                          Case{"x;;-5;" + monaco, "1;2;3;4;5;6", "4"}, Case{monaco, "x;;-5", "10"},
                          Case{monaco + ";" + monaco, "0;9", "10"}, Case{monaco, "2147483647999", "10"}}) {
        SCOPED_TRACE(c.markets + " / " + c.pages);
        ASSERT_EQ(store.SetString("user\\FuelPricesSettings", "SupportedMarkets", c.markets.c_str()), 1);
        ASSERT_EQ(store.SetString("user\\FuelPricesSettings", "MarketResultsPerPage", c.pages.c_str()), 1);
        // The markets are kept in the client, so each case gets a new one and cannot see the lists
        // of the case before.
        FuelPricesClient client;
        client.aroundCurrentPosition = 0;
        client.centreLatitude = kMonacoLat;
        client.centreLongitude = kMonacoLon;
        ASSERT_EQ(client.Call(), kWebCallOk);
        const std::string sent = server.Requests().back().body;
        EXPECT_NE(sent.find(std::string("<qor3:numResults>") + c.numResults + "</qor3:numResults>"),
                  std::string::npos)
            << sent;
    }

    // Forty grades, more than the service names: all are listed, those past the names read "Any Grade",
    // and one of them as the preferred grade stays the user's but goes out as any grade.
    std::string forty;
    // Builds "0;1;2" and so on up to 39, with the separator before each number but the first.
    for (int grade = 0; grade < 40; ++grade)
        forty += (grade ? ";" : "") + std::to_string(grade);
    ASSERT_EQ(store.SetString("user\\FuelGradesAvail", monaco.c_str(), forty.c_str()), 1);
    ASSERT_EQ(store.SetInt("user\\FuelPricesSettings", "PreferredGrade", 39), 1);
    ASSERT_EQ(store.SetInt("user\\FuelPricesSettings", "SortOption", 7), 1);
    {
        FuelPricesClient client;
        client.aroundCurrentPosition = 0;
        client.centreLatitude = kMonacoLat;
        client.centreLongitude = kMonacoLon;
        // Asked before any Call, so the list of grades does not depend on a request having been
        // made.
        EXPECT_EQ(std::string(client.GetAvailableGradeName(22).GetNarrowText()), "Methane");
        ASSERT_EQ(client.AvailableGradeCount(), 40);
        EXPECT_EQ(std::string(client.GetAvailableGradeName(39).GetNarrowText()), "Any Grade");
        // 40 is the first index past the list and gives an empty text, unlike index 39, which is
        // listed but has no name of its own.
        EXPECT_TRUE(client.GetAvailableGradeName(40).IsEmpty());
        EXPECT_TRUE(client.GetAvailableGradeName(-1).IsEmpty());
        ASSERT_EQ(client.Call(), kWebCallOk);
        const std::string sent = server.Requests().back().body;
        // 39 is in the country's list, so the check keeps the setting and shows nothing; only the
        // request falls back to None.
        EXPECT_NE(sent.find("<qor3:preferredGrade>None</qor3:preferredGrade>"), std::string::npos) << sent;
        // The sort option 7 set above is not one the service knows, and the request falls back to
        // sorting by distance.
        EXPECT_NE(sent.find("<qor3:sortBy>Distance</qor3:sortBy>"), std::string::npos) << sent;
        EXPECT_EQ(store.GetInt("FuelPricesSettings", "PreferredGrade"), 39);
        EXPECT_TRUE(box.shown.empty());
    }
    SetMessageBoxHandler(nullptr);
    GPSData::Instance().Release();
}

} // namespace
