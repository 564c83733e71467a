// The weather client against the HTTP test server's replies and the project's service: when it asks
// again and when the held answer serves, on the program's clock; its texts.
#include <climits>
#include <string>

#include "platform/kernel/Clock.h"
#include "qorapp/qorweather/WeatherClient.h"
#include "qorapp/tests/WebClientFixture.h"
#include "testsupport/FakeClock.h"
#include "testsupport/HttpTestServer.h"

using namespace webclienttest;

namespace {

constexpr char kPath[] = "/TrovelaWebService.asmx";
// Micro-degrees of latitude in half a mile and in two miles (69.05 miles to the degree).
constexpr int32_t kHalfMile = 7241, kTwoMiles = 28965;
// 43.731 degrees north, 7.424 east.
constexpr int32_t kMonacoLat = 43731000, kMonacoLon = 7424000;

// Builds one conditions block under the given tag. The icon name also serves as the description
// and as the end of the URL, so a test can tell from any of these texts which block it came from.
std::string Conditions(const char* tag, int temperature, const char* icon) {
    return std::string("<q:") + tag + "><q:Description>" + icon +
           "</q:Description><q:TempUnit>Celsius</q:TempUnit>" + "<q:Temperature>" +
           std::to_string(temperature) + "</q:Temperature><q:Icon>" + icon +
           "</q:Icon><q:IsDaylight>true</q:IsDaylight><q:Url>http://w/" + icon + "</q:Url></q:" + tag + ">";
}

// A whole SOAP reply with three days. Daytime temperatures run 20, 21, 22 and night ones 10, 11,
// 12, so a mix-up of day and night shows: index 2 at night must read 12. The minutes are passed
// through unchecked, which lets the cases send 0, -1 and INT_MAX.
std::string Reply(int cacheMinutes) {
    std::string days;
    const char* names[] = {"Saturday", "Sunday", "Monday"};
    for (int d = 0; d < 3; ++d)
        days += std::string("<q:ForecastDay><q:DayName>") + names[d] + "</q:DayName>" +
                Conditions("DaytimeConditions", 20 + d, "sunny") +
                Conditions("NighttimeConditions", 10 + d, "clear") + "</q:ForecastDay>";
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/"
           "\"><s:Body><q:WeatherConditionsResponse>"
           "<q:WeatherConditionsResult><q:CacheMinutes>" +
           std::to_string(cacheMinutes) + "</q:CacheMinutes><q:LocationName>Monaco</q:LocationName>" +
           Conditions("CurrentConditions", 21, "sunny") + "<q:ForecastDays>" + days +
           "</q:ForecastDays></q:WeatherConditionsResult></q:WeatherConditionsResponse></s:Body></"
           "s:Envelope>";
}

// A null narrow text becomes "", because a std::string must not be built from a null pointer.
std::string Narrow(const CWideString& text) {
    return text.GetNarrowText() ? text.GetNarrowText() : "";
}

// 1 January of the year, 00:00 UTC, in seconds since 1970 (Gregorian; valid from 1970).
int64_t YearStart(int year) {
    int64_t days = 0;
    // Adds the length of each full year before the given one. For 1973 that is 365 + 365 + 366 =
    // 1096 days, or 94694400 seconds.
    for (int y = 1970; y < year; ++y)
        days += (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
    return days * 86400;
}

class WeatherTest : public WebClientTest {
protected:
    // The endpoint has to be in the settings before a test constructs its client, because the
    // constructor loads it. The default reply holds for 30 minutes, and from here on the client
    // reads its time from m_clock.
    void SetUp() override {
        WebClientTest::SetUp();
        ASSERT_TRUE(m_server.IsRunning());
        ASSERT_EQ(Config_SetUserString(kWeatherSection, kSoapEndpointUrlKey, m_server.Url(kPath).c_str()), 1);
        Answer(30);
        platform::SetClock(&m_clock);
    }
    // The program keeps a pointer to m_clock, a member of the fixture, so it has to be taken back
    // before the fixture is destroyed.
    void TearDown() override { platform::SetClock(nullptr); }
    // Replaces what the server gives at kPath from the next request on. Any status but 200 comes
    // with a page that is no SOAP reply, as from a service that is down.
    void Answer(int cacheMinutes, int status = 200) {
        testsupport::HttpTestServer::Resource r;
        r.body = status == 200 ? Reply(cacheMinutes) : "<html>down</html>";
        r.status = status;
        r.contentType = "text/xml; charset=utf-8";
        m_server.Serve(kPath, r);
    }

    testsupport::HttpTestServer m_server;
    testsupport::FakeClock m_clock;
};

// Within the distance, in the same units and language, before the answer runs out: no request.
TEST_F(WeatherTest, TheHeldAnswerServesNearbyUntilItsMinutesRunOut) {
    struct Case {
        const char* name;
        int64_t start; // UTC seconds of the first request
        int cacheMinutes;
        int64_t later; // seconds after it that the second request comes
        int32_t moved; // micro-degrees north
        bool reused;
    };
    const int64_t december31 = YearStart(2026) - 10 * 60;                       // 31 Dec 2025 23:50
    // 31 + 27 full days lead to 28 February, and 85800 seconds are 23 hours 50 minutes. Half an
    // hour later it is 29 February in 2024 but 1 March in 2025, so the expiry crosses a different
    // date in each.
    const int64_t february28Leap = YearStart(2024) + (31 + 27) * 86400 + 85800; // 28 Feb 2024 23:50
    const int64_t february28 = YearStart(2025) + (31 + 27) * 86400 + 85800;     // 28 Feb 2025 23:50
    const int64_t midnight = YearStart(2026) + 100 * 86400 + 86100;             // 23:55 of an ordinary day
    // The distance rows come 60 seconds later, well inside the 30 minutes, so only the move can
    // decide them; they need an EquivalenceDistance between half a mile and two. The time rows do
    // not move at all. At exactly 30 minutes the answer has already expired. INT_MAX minutes are
    // about 128.8 billion seconds, so 365000 days, about 31.5 billion, still lie within them;
    // arithmetic in 32 bits would fail this row.
    const Case cases[] = {
        {"half a mile on", midnight, 30, 60, kHalfMile, true},
        {"two miles on", midnight, 30, 60, kTwoMiles, false},
        {"across midnight, before", midnight, 30, 29 * 60, 0, true},
        {"across midnight, after", midnight, 30, 31 * 60, 0, false},
        {"across the year, before", december31, 30, 29 * 60, 0, true},
        {"across the year, after", december31, 30, 30 * 60, 0, false},
        {"28 February of a leap year", february28Leap, 30, 29 * 60, 0, true},
        {"28 February, after", february28, 30, 31 * 60, 0, false},
        {"no minutes", midnight, 0, 1, 0, false},
        {"negative minutes", midnight, -1, 1, 0, false},
        {"the most minutes", midnight, INT_MAX, 365LL * 86400 * 1000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.cacheMinutes);
        m_clock.SetUtcSeconds(c.start);
        WeatherClient client;
        client.latitude = kMonacoLat;
        client.longitude = kMonacoLon;
        ASSERT_EQ(client.Call(), kWebCallOk);
        // The server is shared by all the cases and its count keeps growing, so the second call is
        // measured against the count after the first. requestsSent starts at 0 with each new
        // client.
        const size_t asked = m_server.RequestCount();
        m_clock.SetUtcSeconds(c.start + c.later);
        client.latitude += c.moved;
        EXPECT_EQ(client.Call(), kWebCallOk);
        EXPECT_EQ(m_server.RequestCount(), c.reused ? asked : asked + 1);
        EXPECT_EQ(client.requestsSent, c.reused ? 1 : 2);
    }
}

TEST_F(WeatherTest, OtherUnitsOrNoEquivalenceDistanceAskAgain) {
    m_clock.SetUtcSeconds(YearStart(2026));
    {
        WeatherClient client;
        ASSERT_EQ(client.Call(), kWebCallOk);
        // The clock and the position stay the same, so the unit alone can cause the second
        // request. The same client sees the change because Invoke reads the unit on every call;
        // the value 1 goes out as Celsius.
        ASSERT_EQ(m_store->SetInt("user\\WeatherSettings", "TempUnits", 1), 1);
        ASSERT_EQ(client.Call(), kWebCallOk);
        EXPECT_EQ(client.requestsSent, 2);
        EXPECT_NE(m_server.Requests().back().body.find("<qor3:tempUnit>Celsius</qor3:tempUnit>"),
                  std::string::npos);
        ASSERT_EQ(client.Call(), kWebCallOk);
        EXPECT_EQ(client.requestsSent, 2) << "the same units again: held";
    }
    ASSERT_EQ(m_store->SetString("user\\WeatherSettings", "EquivalenceDistance", ""), 1);
    // A new client is needed, since the distance is read in the constructor. The empty setting
    // counts as 0 miles, and a move of 0 is not below 0, so even the same place at the same second
    // is asked for again.
    WeatherClient client;
    ASSERT_EQ(client.Call(), kWebCallOk);
    ASSERT_EQ(client.Call(), kWebCallOk);
    EXPECT_EQ(client.requestsSent, 2);
}

TEST_F(WeatherTest, TheForecastTextsAndAFailureThatKeepsThem) {
    m_clock.SetUtcSeconds(YearStart(2026));
    WeatherClient client;
    client.latitude = kMonacoLat;
    client.longitude = kMonacoLon;
    ASSERT_EQ(client.Call(), kWebCallOk);
    ASSERT_EQ(client.ForecastDayCount(), 3);
    EXPECT_EQ(Narrow(client.GetForecastDayName(0)), "Today");
    EXPECT_EQ(Narrow(client.GetForecastDayName(1)), "Tomorrow");
    EXPECT_EQ(Narrow(client.GetForecastDayName(2)), "Monday");
    // The narrow text is UTF-8, where the degree sign takes the two bytes C2 B0.
    EXPECT_EQ(Narrow(client.GetCurrentTemperatureText()), "21\xc2\xb0");
    EXPECT_EQ(Narrow(client.GetForecastTemperatureText(2, false)), "12\xc2\xb0");
    EXPECT_EQ(Narrow(client.GetForecastIconName(1, true, true)), "w_sunny_sm");
    EXPECT_EQ(Narrow(client.GetForecastIconName(1, false, false)), "w_clear");
    EXPECT_EQ(Narrow(client.GetForecastUrl(0)), "http://w/sunny");
    EXPECT_EQ(Narrow(client.GetForecastDescription(0, false)), "clear");
    // One below the first index, one past the last of the three days, and the largest value.
    for (int32_t index : {-1, 3, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(client.GetForecastDayName(index).IsEmpty());
        EXPECT_TRUE(client.GetForecastIconName(index, true, true).IsEmpty());
    }
    // No map data here: the service's name; a name the screens set wins.
    EXPECT_EQ(Narrow(client.GetLocationName()), "Monaco");
    std::strcpy(client.placeName, "Monte-Carlo");
    EXPECT_EQ(Narrow(client.GetLocationName()), "Monte-Carlo");

    // Somewhere else, the service down: the answer held stays.
    Answer(30, 503);
    // About 20 miles north, far enough that the held answer cannot serve and the client has to
    // meet the 503. The forecast must survive that failure.
    client.latitude += 10 * kTwoMiles;
    EXPECT_EQ(client.Call(), kWebCallFailed);
    EXPECT_EQ(client.ForecastDayCount(), 3);
    EXPECT_EQ(Narrow(client.GetForecastDayName(2)), "Monday");
}

// Runs the reuse through Start instead of Call. A call that sends nothing must still report its
// end, or a screen waiting for the event would wait forever.
TEST_F(WeatherTest, AHeldAnswerEndsTheCallOnTheWorkerWithZeroConcurrent) {
    m_clock.SetUtcSeconds(YearStart(2026));
    WeatherClient client;
    client.Start();
    // The first call has to end before latitude changes, because Invoke reads the position on the
    // worker thread.
    ASSERT_TRUE(m_events->WaitForEnds(1));
    client.latitude += kHalfMile;
    client.Start();
    ASSERT_TRUE(m_events->WaitForEnds(2));
    EXPECT_EQ(m_events->Ends(), (std::vector<int32_t>{kWebCallOk, kWebCallOk}));
    // Two ends but one request: the second call, half a mile on at the same second, was served
    // from the held answer.
    EXPECT_EQ(m_server.RequestCount(), 1u);
}

} // namespace
