// The local-search client against the HTTP test server's replies and the project's service on
// 127.0.0.1: what it asks, the page it holds, its texts and positions, and replies that are odd.
#include <climits>
#include <cstdio>
#include <string>

#include "gpsdata/GPSData.h"
#include "qorapp/qorlocalsearch/LocalSearchClient.h"
#include "qorapp/tests/WebClientFixture.h"
#include "testsupport/HttpTestServer.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

using namespace webclienttest;

namespace {

constexpr char kPath[] = "/TrovelaWebService.asmx";

// Coordinates are passed as text so that a test can send values such as "NaN" or "1e300" that a
// number could not spell out.
std::string Result(const std::string& title, const std::string& lat, const std::string& lon,
                   const std::string& phone = "+377 1") {
    return "<q:LocalSearchResult><q:Title>" + title + "</q:Title><q:Description>d-" + title +
           "</q:Description><q:Phone>" + phone + "</q:Phone><q:Latitude>" + lat +
           "</q:Latitude><q:Longitude>" + lon + "</q:Longitude></q:LocalSearchResult>";
}

// The total of 99 matches no page in these tests, so a client that took its count from it instead
// of from the items would fail them.
std::string Reply(const std::string& results, bool withArray = true) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/\"><s:Body><q:LocalSearchResponse>"
           "<q:LocalSearchResult><q:EstimatedTotal>99</q:EstimatedTotal>" +
           (withArray ? "<q:Results>" + results + "</q:Results>" : "") +
           "</q:LocalSearchResult></q:LocalSearchResponse></s:Body></s:Envelope>";
}

// A null narrow text becomes an empty string, so it can be compared like any other.
std::string Narrow(const CWideString& text) {
    return text.GetNarrowText() ? text.GetNarrowText() : "";
}

class LocalSearchTest : public WebClientTest {
protected:
    void SetUp() override {
        // The endpoint is stored here, before a test creates its client, because the client's
        // constructor loads it.
        WebClientTest::SetUp();
        ASSERT_TRUE(m_server.IsRunning());
        ASSERT_EQ(Config_SetUserString(kLocalSearchSection, kSoapEndpointUrlKey, m_server.Url(kPath).c_str()),
                  1);
    }
    // Sets what the path serves from now on; a test calls it again before a search that should get
    // a different reply. A status other than 200 lets it serve a fault.
    void Answer(const std::string& body, int status = 200) {
        testsupport::HttpTestServer::Resource r;
        r.body = body;
        r.status = status;
        r.contentType = "text/xml; charset=utf-8";
        m_server.Serve(kPath, r);
    }
    // The body of the newest request, or an empty string when nothing has arrived.
    std::string LastRequest() const {
        const auto requests = m_server.Requests();
        return requests.empty() ? "" : requests.back().body;
    }

    testsupport::HttpTestServer m_server;
};

// Four calls on one client, in an order that matters: the later ones check what the earlier ones
// left in the page, the count and the selection.
TEST_F(LocalSearchTest, APageIsAskedFromItsOffsetAndReplacesTheHeldOneOnlyWithResults) {
    LocalSearchClient client;
    client.aroundCurrentPosition = 0;
    // The accented letter is given as its two UTF-8 bytes, and the same bytes are expected in the
    // request after the trip through the wide text.
    client.searchText.AssignNarrow("pharmacie \xc3\xa9toile");
    client.centreLatitude = 43731000;
    client.centreLongitude = 7424000;
    Answer(Reply(Result("First", "43.7394", "7.4276") + Result("Second", "43.7300", "7.4200")));
    ASSERT_EQ(client.Call(), kWebCallOk);
    EXPECT_EQ(client.GetCount(), 2);
    EXPECT_NE(LastRequest().find("<qor3:searchQuery>pharmacie \xc3\xa9toile</qor3:searchQuery>"),
              std::string::npos)
        << LastRequest();
    // Compares only the start of the number, since 43731000 * 0.000001 need not print as exactly
    // 43.731.
    EXPECT_NE(LastRequest().find("<qor3:latitude>43.73"), std::string::npos) << LastRequest();
    // The test sets neither the radius nor the page size; both come from the settings the client
    // reads in its constructor.
    EXPECT_NE(LastRequest().find("<qor3:radius>250</qor3:radius>"), std::string::npos);
    EXPECT_NE(LastRequest().find("<qor3:offset>0</qor3:offset><qor3:numResults>10</qor3:numResults>"),
              std::string::npos);
    EXPECT_EQ(Narrow(client.GetResultTitle(1)), "Second");
    const ResultPoint p = client.GetLatLongAt(0);
    // x is the longitude and y the latitude: 7.4276 and 43.7394 degrees in micro-degrees.
    EXPECT_EQ(p.x, 7427600);
    EXPECT_EQ(p.y, 43739400);

    // The next page: offset 10 goes out, the selection goes back to none.
    ASSERT_TRUE(client.SetSelected(1));
    EXPECT_EQ(Narrow(client.GetSelectedPhone()), "+377 1");
    // 0 + 10 = 10, the offset expected in the second request.
    client.offset = client.offset + client.resultsPerPage;
    Answer(Reply(Result("Eleventh", "43.74", "7.43")));
    ASSERT_EQ(client.Call(), kWebCallOk);
    EXPECT_NE(LastRequest().find("<qor3:offset>10</qor3:offset>"), std::string::npos);
    EXPECT_EQ(client.GetCount(), 1);
    // Index 1 was selected on the first page, and the new page has only index 0, so a kept
    // selection would point past its end.
    EXPECT_EQ(client.GetSelected(), -1);
    EXPECT_EQ(Narrow(client.GetResultTitle(0)), "Eleventh");

    // Nothing found: the count reads 0, the page stays held.
    Answer(Reply(""));
    ASSERT_EQ(client.Call(), kWebCallOk);
    // GetCount reads the count of the last answer, HeldCount the size of the stored page, so they
    // differ after an empty answer.
    EXPECT_EQ(client.GetCount(), 0);
    EXPECT_EQ(client.HeldCount(), 1u);
    EXPECT_EQ(Narrow(client.GetResultTitle(0)), "Eleventh");

    // A fault changes nothing.
    ASSERT_TRUE(client.SetSelected(0));
    Answer("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<s:Fault><faultcode>s:Server</faultcode><faultstring>Busy</faultstring></s:Fault></s:Body></"
           "s:Envelope>",
           500);
    client.offset = 0;
    EXPECT_EQ(client.Call(), kWebCallFailed);
    // The count is still the 0 left by the empty answer, not a value set by the fault.
    EXPECT_EQ(client.GetCount(), 0);
    EXPECT_EQ(client.GetSelected(), 0);
    EXPECT_EQ(Narrow(client.GetResultTitle(0)), "Eleventh");
}

TEST_F(LocalSearchTest, TextsDistancesAndTheExtentOfTheHeldResults) {
    LocalSearchClient client;
    client.aroundCurrentPosition = 0;
    client.centreLatitude = 43731000;
    client.centreLongitude = 7424000;
    // Both results share the centre's longitude, so only latitude counts: 0.009 degrees is about
    // 1.0 km or 0.6 miles, and 0.1 degrees about 11.1 km or 6.9 miles.
    Answer(Reply(Result("Caf\xc3\xa9", "43.7400", "7.4240") + Result("Far", "43.8310", "7.4240")));
    ASSERT_EQ(client.Call(), kWebCallOk);
    // No trip: miles, one decimal, a blank, the unit.
    EXPECT_EQ(Narrow(client.GetResultDistanceText(0)), "0.6 mi");
    EXPECT_EQ(Narrow(client.GetResultDetails(0)), "Caf\xc3\xa9 (0.6 mi) - d-Caf\xc3\xa9");
    EXPECT_EQ(Narrow(client.GetResultDistanceText(1)), "6.9 mi");

    // First and last are both 0, so the extent covers one point with 3000 micro-degrees on either
    // side: 6000 * 1.2 = 7200, still centred on the point.
    Rect extent{0, 0, 0, 0};
    ASSERT_EQ(client.GetResultsExtent(&extent, 0, 0), 1);
    EXPECT_EQ(extent.right - extent.left, 7200) << "6000 micro-degrees scaled by 1.2";
    EXPECT_EQ(extent.bottom - extent.top, 7200);
    EXPECT_EQ((extent.left + extent.right) / 2, 7424000);
    EXPECT_EQ((extent.top + extent.bottom) / 2, 43740000);

    // Indexes outside the page: empty texts, {0, 0}, no selection.
    for (int32_t index : {-1, 2, INT_MAX, INT_MIN}) {
        // With two items held, 2 is the first index past the end and -1 is the value that means no
        // selection; the two extremes check that the range test survives the change to unsigned.
        SCOPED_TRACE(index);
        EXPECT_TRUE(client.GetResultTitle(index).IsEmpty());
        EXPECT_TRUE(client.GetResultDistanceText(index).IsEmpty());
        EXPECT_EQ(client.GetLatLongAt(index).x, 0);
        EXPECT_FALSE(client.SetSelected(index));
    }
    // Every SetSelected above was refused, so the selection is still -1.
    StopRecord stop;
    client.GetSelectedStop(&stop);
    EXPECT_EQ(stop.Latitude, 0) << "no selection: the stop stays reset";
}

// The user's unit holds only while there is a current trip: without one the distance stays in miles.
TEST_F(LocalSearchTest, KilometresNeedTheUnitAndACurrentTrip) {
    TripManager* trips = Trip_GetManager();
    ASSERT_NE(trips, nullptr);
    ASSERT_NE(trips->GetTrip(TripManager::kCurrentTrip), nullptr)
        << "the module starts with its current trip";
    LocalSearchClient client;
    client.aroundCurrentPosition = 0;
    client.centreLatitude = 43731000;
    client.centreLongitude = 7424000;
    // 0.0117 degrees of latitude north of the centre: 1.30 km, 0.81 miles.
    Answer(Reply(Result("North", "43.7427", "7.4240")));
    ASSERT_EQ(client.Call(), kWebCallOk);
    // One combination of the unit setting and the presence of a current trip, with the distance
    // text it should give.
    struct Case {
        int32_t distUnits;
        bool currentTrip;
        const char* text;
    };
    // Kilometres appear only for unit 1 with a trip; changing either one alone brings back miles.
    for (const Case& c : {Case{1, true, "1.3 km"}, Case{0, true, "0.8 mi"}, Case{1, false, "0.8 mi"}}) {
        SCOPED_TRACE(c.text);
        // The unit is changed after the search and no new call is made, because the distance text
        // is worked out each time it is asked for.
        ASSERT_EQ(Config_SetUserInt("User Settings", "DistUnits", c.distUnits), 1);
        // Without a current trip: the module's taken out of its slot for the case, then put back.
        CTrip* taken = c.currentTrip ? nullptr : trips->ReplaceTrip(TripManager::kCurrentTrip, nullptr);
        // Confirms that the slot really is in the state the case describes before its text is
        // checked.
        EXPECT_EQ(trips->GetTrip(TripManager::kCurrentTrip) != nullptr, c.currentTrip);
        EXPECT_EQ(Narrow(client.GetResultDistanceText(0)), c.text);
        EXPECT_EQ(Narrow(client.GetResultDetails(0)), std::string("North (") + c.text + ") - d-North");
        // The trip is put back before the next case, and the module has its current trip again
        // when the test ends.
        if (taken != nullptr) trips->ReplaceTrip(TripManager::kCurrentTrip, taken);
    }
}

// Positions that are no positions, nil items and texts that are not UTF-8: held without a position,
// never converted out of range.
TEST_F(LocalSearchTest, OddItemsAreHeldWithoutAPosition) {
    LocalSearchClient client;
    client.aroundCurrentPosition = 0;
    // The first three fail as not a number, as a latitude beyond 90 and as a longitude beyond 180;
    // then come a nil item, an infinite latitude with bytes that are not UTF-8, and an item with a
    // good position but no texts.
    Answer(Reply(Result("NaN", "NaN", "7.4") + Result("Huge", "1e300", "7.4") +
                 Result("West", "43.7", "-181") + "<q:LocalSearchResult xsi:nil=\"true\"/>" +
                 Result("Bytes\xff\xfe", "INF", "7.4") +
                 "<q:LocalSearchResult><q:Latitude>43.7</q:Latitude><q:Longitude>7.4</q:Longitude>"
                 "</q:LocalSearchResult>"));
    ASSERT_EQ(client.Call(), kWebCallOk);
    // Odd items are counted too, so the good one keeps index 5.
    ASSERT_EQ(client.GetCount(), 6);
    // Stops before index 5, whose position is valid and checked below.
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(client.GetLatLongAt(i).x, 0);
        EXPECT_EQ(client.GetLatLongAt(i).y, 0);
        EXPECT_TRUE(client.GetResultDistanceText(i).IsEmpty());
    }
    EXPECT_TRUE(client.GetResultTitle(3).IsEmpty()) << "the nil item";
    EXPECT_TRUE(client.GetResultTitle(5).IsEmpty()) << "no title";
    EXPECT_EQ(client.GetLatLongAt(5).y, 43700000);
}

// Wraps a sentence body in "$", "*" and its checksum, the exclusive or of the body's characters as
// two hex digits: "AB" gives 41 ^ 42 = 03, so "$AB*03". A body may have at most 121 characters;
// beyond that the buffer cuts off the ending.
std::string Nmea(const char* body) {
    unsigned sum = 0;
    for (const char* p = body; *p; ++p)
        sum ^= unsigned(uint8_t(*p));
    char sentence[128];
    std::snprintf(sentence, sizeof sentence, "$%s*%02X\r\n", body, sum);
    return sentence;
}

// Measured from the current position: the distance from it, the extent reaching to it.
TEST_F(LocalSearchTest, AroundTheCurrentPositionTheDistanceAndTheExtentReachIt) {
    // Held until the Release at the end, with the client in an inner block so that it is gone by
    // then. The sentence gives degrees and minutes: 4342.0000 is 43 + 42 / 60 = 43.7, and
    // 00725.4400 is 7 + 25.44 / 60 = 7.424.
    GPSData::Instance().AddRef();
    // The fix quality, then a position at 43.7000 N, 7.4240 E.
    for (const std::string& sentence :
         {Nmea("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1"),
          Nmea("GPRMC,120000.00,A,4342.0000,N,00725.4400,E,10.0,90.0,191226,,,A")})
        GPSData::Instance().FeedSentence(sentence.c_str(), int32_t(sentence.size()));
    {
        // Unlike the other tests, this one leaves aroundCurrentPosition at its default, which
        // makes the client measure from the fix.
        LocalSearchClient client;
        client.centreLatitude = 43731000;
        client.centreLongitude = 7424000;
        Answer(Reply(Result("Cafe", "43.7400", "7.4240")));
        ASSERT_EQ(client.Call(), kWebCallOk);
        // 43.7400 - 43.7000 is 0.04 degrees, about 4.4 km or 2.8 miles; from the centre it would
        // be 0.6.
        EXPECT_EQ(Narrow(client.GetResultDistanceText(0)), "2.8 mi") << "from the position, not the centre";
        Rect extent{0, 0, 0, 0};
        ASSERT_EQ(client.GetResultsExtent(&extent, 0, 0), 1);
        // From 43.7000 to 43.7430 (the point and its margin), scaled by 1.2.
        EXPECT_NEAR(extent.bottom - extent.top, (43743000 - 43700000) * 1.2, 2);
        // The scaling widens the box beyond the position itself, so the position does not lie on
        // the edge.
        EXPECT_LT(extent.top, 43700000);
    }
    GPSData::Instance().Release();
}

TEST_F(LocalSearchTest, TheCallOnTheWorkerEndsWithItsEventConcurrent) {
    // The reply must be in place before Start, as the worker may send its request at once.
    Answer(Reply(Result("One", "43.74", "7.42")));
    LocalSearchClient client;
    client.aroundCurrentPosition = 0;
    client.Start();
    // The results may be read only after the end event, since until then the worker can still be
    // writing them.
    ASSERT_TRUE(m_events->WaitForEnds(1));
    EXPECT_EQ(m_events->Ends().back(), kWebCallOk);
    EXPECT_EQ(client.GetCount(), 1);
}

} // namespace
