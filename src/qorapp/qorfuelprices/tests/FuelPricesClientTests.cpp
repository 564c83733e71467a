// The fuel-price client against the HTTP test server's replies: what it asks, the stations it holds,
// their texts, and the flag of an answer over the service's limit.
#include <climits>
#include <string>

#include "gpsdata/GPSData.h"
#include "qorapp/qorfuelprices/FuelPricesClient.h"
#include "qorapp/tests/WebClientFixture.h"
#include "testsupport/HttpTestServer.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

using namespace webclienttest;

namespace {

constexpr char kPath[] = "/TrovelaWebService.asmx";

// The title also goes into the description, and the longitude is fixed at that of the tests'
// search centre, so the latitude alone decides a station's distance. It is passed as text so that
// a test can send "NaN". The prices go in as ready-made XML, none by default.
std::string Station(const std::string& title, const std::string& brand, const std::string& lat,
                    const std::string& prices = "") {
    return "<q:FuelPriceResult><q:Title>" + title + "</q:Title><q:Description>Quai " + title +
           "</q:Description><q:Phone>+377 2</q:Phone><q:Latitude>" + lat +
           "</q:Latitude><q:Longitude>7.4240</q:Longitude><q:Brand>" + brand + "</q:Brand>" + prices +
           "</q:FuelPriceResult>";
}

// The tag is a parameter because two elements share this shape: an entry of GradePrices and the
// single PreferredGradePrice. The value is text too, so a price of "NaN" can be sent.
std::string GradePrice(const char* tag, const char* grade, const char* currency, const char* value) {
    return std::string("<q:") + tag + "><q:Grade>" + grade + "</q:Grade><q:Price><q:Code>" + currency +
           "</q:Code><q:Value>" + value +
           "</q:Value></q:Price><q:UpdatedDate>2026-12-19</q:UpdatedDate></q:" + tag + ">";
}

std::string Reply(const std::string& stations, bool limitExceeded = false) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/"
           "\"><s:Body><q:FuelPriceSearchResponse>"
           "<q:FuelPriceSearchResult LimitExceeded=\"" +
           std::string(limitExceeded ? "true" : "false") + "\">" + stations +
           "</q:FuelPriceSearchResult></q:FuelPriceSearchResponse></s:Body></s:Envelope>";
}

// GetNarrowText may give null, and a std::string must not be built from a null pointer; such a
// text compares as empty.
std::string Narrow(const CWideString& text) {
    return text.GetNarrowText() ? text.GetNarrowText() : "";
}

class FuelPricesTest : public WebClientTest {
protected:
    // The grade list asks the GPS module for the position: up with the utility module, and down again
    // before it.
    FuelPricesTest() { GPSData::Instance().AddRef(); }
    // The body of this destructor runs before that of WebClientTest, which is what takes the GPS
    // module down ahead of the modules the base brought up.
    ~FuelPricesTest() override { GPSData::Instance().Release(); }
    void SetUp() override {
        WebClientTest::SetUp();
        ASSERT_TRUE(m_server.IsRunning());
        // The address is known only once the server runs, so it is written as a setting here
        // rather than held as a constant.
        ASSERT_EQ(Config_SetUserString(kFuelPricesSection, kSoapEndpointUrlKey, m_server.Url(kPath).c_str()),
                  1);
    }
    // A later Answer takes the place of the earlier one at the same path, so one client can be
    // given different replies in turn.
    void Answer(const std::string& body) {
        testsupport::HttpTestServer::Resource r;
        r.body = body;
        r.contentType = "text/xml; charset=utf-8";
        m_server.Serve(kPath, r);
    }
    // Gives an empty text when nothing was sent, since back() on an empty list is undefined; a
    // search in it then fails as an ordinary expectation.
    std::string LastRequest() const {
        const auto requests = m_server.Requests();
        return requests.empty() ? "" : requests.back().body;
    }

    testsupport::HttpTestServer m_server;
};

TEST_F(FuelPricesTest, TheRequestCarriesThePageTheSortAndAGradeKeptWithoutAFix) {
    ASSERT_EQ(Config_SetUserInt(kFuelPricesSection, "PreferredGrade", 4), 1);
    FuelPricesClient client;
    // With this at 0 the search uses the centre set below. Coordinates are in millionths of a
    // degree: 43731000 is 43.731 N and 7424000 is 7.424 E.
    client.aroundCurrentPosition = 0;
    client.centreLatitude = 43731000;
    client.centreLongitude = 7424000;
    Answer(Reply(Station("A", "A", "43.74")));
    ASSERT_EQ(client.Call(), kWebCallOk);
    const std::string sent = LastRequest();
    // No map data: in no market, the page of 10.
    EXPECT_NE(sent.find("<qor3:numResults>10</qor3:numResults>"), std::string::npos) << sent;
    EXPECT_NE(sent.find("<qor3:radius>100</qor3:radius>"), std::string::npos) << sent;
    EXPECT_NE(sent.find("<qor3:sortBy>Distance</qor3:sortBy>"), std::string::npos);
    EXPECT_NE(sent.find("<qor3:preferredGrade>Diesel</qor3:preferredGrade>"), std::string::npos)
        << "without a position and a country's list the user's grade stays";
    // The stored setting is checked as well as the request, because a reset would write 0 here.
    EXPECT_EQ(m_store->GetInt(kFuelPricesSection, "PreferredGrade"), 4);
}

// The radius is set in the user's unit and sent in miles: kilometres only with a current trip.
TEST_F(FuelPricesTest, AKilometreRadiusGoesOutInMilesOnlyWithACurrentTrip) {
    TripManager* trips = Trip_GetManager();
    ASSERT_NE(trips, nullptr);
    ASSERT_NE(trips->GetTrip(TripManager::kCurrentTrip), nullptr)
        << "the module starts with its current trip";
    // The setting stays at kilometres for both cases, so the trip alone makes the difference
    // between them.
    ASSERT_EQ(Config_SetUserInt("User Settings", "DistUnits", 1), 1);
    FuelPricesClient client;
    client.aroundCurrentPosition = 0;
    client.centreLatitude = 43731000;
    client.centreLongitude = 7424000;
    // The station lies 0.0117 degrees north of the centre (43.7427 - 43.731), about 1.30 km or
    // 0.81 miles, hence the two distance texts below.
    Answer(Reply(Station("A", "A", "43.7427",
                         "<q:GradePrices>" + GradePrice("GradePrice", "Diesel", "EUR", "1.659") + "</q:GradePrices>")));
    struct Case {
        bool currentTrip;
        const char* radius;
        const char* distance;
    };
    // 100 km: the single-precision product 100 x 0.6213712, 62.1371193 as a float prints.
    for (const Case& c :
         {Case{true, "<qor3:radius>62.1371193<", "1.3 km"}, Case{false, "<qor3:radius>100<", "0.8 mi"}}) {
        SCOPED_TRACE(c.radius);
        // Without a current trip: the module's taken out of its slot for the case, then put back.
        CTrip* taken = c.currentTrip ? nullptr : trips->ReplaceTrip(TripManager::kCurrentTrip, nullptr);
        // The reply served above answers both calls; only the radius sent and the texts differ.
        ASSERT_EQ(client.Call(), kWebCallOk);
        // The "<" that ends each expected radius pins the whole number: without it "100" would
        // also match 1000 or 100.5.
        EXPECT_NE(LastRequest().find(c.radius), std::string::npos) << LastRequest();
        // The text is read while the trip is still out of its slot, because its unit depends on
        // the current trip just as the radius does. After the trip is put back it would no longer
        // show the case.
        EXPECT_EQ(Narrow(client.GetResultDistanceText(0)), c.distance);
        if (taken != nullptr) trips->ReplaceTrip(TripManager::kCurrentTrip, taken);
    }
}

// Three stations cover the ways a reply can be incomplete: one with everything, one without a
// usable latitude and with only a preferred price, and one whose prices are all NaN.
TEST_F(FuelPricesTest, StationsTheirPricesAndTheLimitFlag) {
    FuelPricesClient client;
    client.aroundCurrentPosition = 0;
    client.centreLatitude = 43731000;
    client.centreLongitude = 7424000;
    Answer(Reply(Station("Station du Port", "Trovela Fuel", "43.7400",
                         "<q:GradePrices>" + GradePrice("GradePrice", "Unleaded95", "EUR", "1.789") +
                             GradePrice("GradePrice", "Diesel", "EUR", "1.659") + "</q:GradePrices>" +
                             GradePrice("PreferredGradePrice", "Diesel", "EUR", "1.659")) +
                 Station("Total", "Total", "NaN", GradePrice("PreferredGradePrice", "LPG", "GBP", "0.8")) +
                 Station("No Prices", "Any", "43.7400",
                         "<q:GradePrices>" + GradePrice("GradePrice", "Diesel", "EUR", "NaN") + "</q:GradePrices>" +
                             GradePrice("PreferredGradePrice", "Diesel", "EUR", "NaN"))));
    ASSERT_EQ(client.Call(), kWebCallOk);
    // Three were sent and two are held: the station without a single usable price is left out.
    ASSERT_EQ(client.GetCount(), 2);
    EXPECT_EQ(client.limitExceeded, 0);
    EXPECT_EQ(Narrow(client.GetResultBrand(0)), "Trovela Fuel");
    // The literal is split because a hex escape takes every hex digit that follows, so "\xac1"
    // would swallow the 1 of the price. The value 1.659 is shown rounded to two decimals.
    EXPECT_EQ(Narrow(client.GetResultPriceText(0)), "\xe2\x82\xac"
                                                    "1.66");
    // 0.8 is filled up to two decimals, and the symbol follows the price's own currency.
    EXPECT_EQ(Narrow(client.GetResultPriceText(1)), "\xc2\xa3"
                                                    "0.80");
    // 43.7400 - 43.731 is 0.009 degrees, about 1.0 km or 0.62 miles.
    EXPECT_EQ(Narrow(client.GetResultDistanceText(0)), "0.6 mi");
    EXPECT_TRUE(client.GetResultDistanceText(1).IsEmpty()) << "no position";
    EXPECT_EQ(client.GetLatLongAt(1).x, 0);

    ASSERT_TRUE(client.SetSelected(0));
    // The preferred Diesel price does not add a second Diesel line: the price lines follow
    // GradePrices.
    EXPECT_EQ(Narrow(client.GetSelectedDetails()),
              "Trovela Fuel (0.6 mi)\nStation du Port\nQuai Station du Port\n"
              "Unleaded 95: \xe2\x82\xac"
              "1.79\nDiesel: \xe2\x82\xac"
              "1.66");
    ASSERT_TRUE(client.SetSelected(1));
    // This station has a preferred price but no GradePrices, so no price line appears, and without
    // a position there is no distance after the brand.
    EXPECT_EQ(Narrow(client.GetSelectedDetails()), "Total\nQuai Total")
        << "the title equal to the brand: no line";
    EXPECT_EQ(Narrow(client.GetSelectedPhone()), "+377 2");

    // Over the service's limit: the count stays, the flag is set.
    Answer(Reply(Station("X", "X", "43.7"), true));
    ASSERT_EQ(client.Call(), kWebCallOk);
    // The new reply carried one station, X, so a count of 2 shows that the earlier results were
    // kept and not replaced.
    EXPECT_EQ(client.GetCount(), 2);
    EXPECT_EQ(client.limitExceeded, 1);
    // With two stations held, 2 is the first index past the end; -1 and INT_MAX are the extremes
    // on either side.
    for (int32_t index : {-1, 2, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(client.GetResultBrand(index).IsEmpty());
        EXPECT_TRUE(client.GetResultPriceText(index).IsEmpty());
        EXPECT_FALSE(client.SetSelected(index));
    }
}

// Both lookups are static and need no client, so this runs without the fixture and its settings.
TEST(FuelGrades, NamesAndCurrencySymbols) {
    struct Grade {
        int32_t number;
        const char* name;
    };
    // 22 is the last grade with a name, so 23 tests the first number past the names; numbers
    // outside them read as grade 0 does.
    for (const Grade& g :
         {Grade{0, "Any Grade"}, Grade{23, "Any Grade"}, Grade{-1, "Any Grade"}, Grade{INT_MAX, "Any Grade"},
          Grade{1, "Unleaded"}, Grade{13, "Diesel Plus"}, Grade{22, "Methane"}})
        EXPECT_EQ(Narrow(FuelPricesClient::GetGradeName(g.number)), g.name) << g.number;
    EXPECT_EQ(Narrow(FuelPricesClient::GetCurrencySymbol(7)), "\xe2\x82\xac");
    EXPECT_EQ(Narrow(FuelPricesClient::GetCurrencySymbol(8)), "\xc2\xa3");
    EXPECT_EQ(Narrow(FuelPricesClient::GetCurrencySymbol(21)), "$");
    // An unknown currency gives an empty text, where an unknown grade gives a name.
    EXPECT_TRUE(FuelPricesClient::GetCurrencySymbol(0).IsEmpty());
    EXPECT_TRUE(FuelPricesClient::GetCurrencySymbol(999).IsEmpty());
}

} // namespace
