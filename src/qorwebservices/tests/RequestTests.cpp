// What the requests look like on the wire: the header record, the enumerations and basic types, the
// four flow requests and the three search requests, each sent through the generated stub.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SoapTestContext.h"

using qorwebservices_test::SoapContextTest;

namespace {

// What is sent is looked at through m_wire. The path matters, though: it must come back in the
// POST line that the namespace test checks.
constexpr char kEndpoint[] = "http://127.0.0.1:1/TrovelaWebService.asmx";

// The generated members are plain char pointers, so literals need the const removed. This is only
// for requests that are written out; storing through such a pointer would be undefined behaviour.
char* Text(const char* text) {
    return const_cast<char*>(text);
}

// The tests fill a request, send it through its generated stub and then compare what the wire
// recorded: SentHeaderPart for the SOAP header, SentBodyContent for the message and
// AnnouncedLength for the length given ahead of it.
class RequestTest : public SoapContextTest {
protected:
    // Any request will do to see the header; the snapshot request is the smallest.
    int SendSnapshot() {
        _qor3__TrafficFlowTakeSnapshot request;
        request.soap_default(&m_soap);
        // The null after the endpoint leaves the SOAP action to the stub, which supplies its own;
        // the namespace test checks the resulting SOAPAction line.
        return soap_send___qor3__TrafficFlowTakeSnapshot(&m_soap, kEndpoint, nullptr, &request);
    }
    void SetHeader(qor1__AuthHeader* store, qor3__AuthHeader* live) {
        // This makes sure that a header record exists, so it must run before the two assignments
        // that write through m_soap.header. Both pointers are set each time, null included, so no
        // entry survives from an earlier call. The record only points to the entries, which must
        // live until the request has been sent.
        soap_header(&m_soap);
        m_soap.header->qor1__AuthHeader_ = store;
        m_soap.header->qor3__AuthHeader_ = live;
    }
};

// What a request looks like when nothing but the defaults was set: numbers are written as 0
// instead of being left out, and units appears as English, the name of value 0.
constexpr char kSnapshotBody[] = "<qor3:TrafficFlowTakeSnapshot Lat1=\"0\" Lon1=\"0\" Lat2=\"0\" Lon2=\"0\" "
                                 "units=\"English\" Frcs=\"0\" Height=\"0\" Width=\"0\" Pen=\"0\">"
                                 "</qor3:TrafficFlowTakeSnapshot>";

TEST_F(RequestTest, TheHeaderHoldsWhatTheRecordPointsToAndBothPassesWriteTheSameBytes) {
    // The result of the fixture's setup is checked first, so that a context that was not prepared
    // is reported as such and not as a wrong header text.
    ASSERT_EQ(m_setUp, SOAP_OK);
    qor1__AuthHeader store;
    store.soap_default(&m_soap);
    store.Username = Text("shop user");
    store.Password = Text("shop secret");
    qor3__AuthHeader live;
    live.soap_default(&m_soap);
    live.Username = Text("driver");
    live.Password = Text("s3cret");

    // The record flag separates two cases that look alike: without a record there is no Header
    // element, while a record whose pointers are both null still writes an empty one.
    struct Case {
        const char* name;
        bool record;
        qor1__AuthHeader* store;
        qor3__AuthHeader* live;
        std::string header;
    };
    const std::vector<Case> cases = {
        {"no record", false, nullptr, nullptr, ""},
        {"both null", true, nullptr, nullptr, "<SOAP-ENV:Header></SOAP-ENV:Header>"},
        {"live only", true, nullptr, &live,
         "<SOAP-ENV:Header><qor3:AuthHeader "
         "SOAP-ENV:mustUnderstand=\"1\"><qor3:Username>driver</qor3:Username>"
         "<qor3:Password>s3cret</qor3:Password></qor3:AuthHeader></SOAP-ENV:Header>"},
        {"store only", true, &store, nullptr,
         "<SOAP-ENV:Header><qor1:AuthHeader SOAP-ENV:mustUnderstand=\"1\"><qor1:Username>shop "
         "user</qor1:Username>"
         "<qor1:Password>shop secret</qor1:Password></qor1:AuthHeader></SOAP-ENV:Header>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from no record keeps the rows independent: the first row needs the null itself,
        // and the others get a record of their own through SetHeader.
        m_soap.header = nullptr;
        if (c.record) SetHeader(c.store, c.live);
        ASSERT_EQ(SendSnapshot(), SOAP_OK);
        EXPECT_EQ(SentHeaderPart(), c.header);
        // The must-understand mark of a header entry never passes on to the body.
        EXPECT_EQ(SentBodyContent(), kSnapshotBody);
        // The runtime goes over the message twice, once to count its length and once to write it.
        // If the passes differed by a single byte, the announced length would no longer match the
        // body, and the receiver would wait for more or cut it short.
        EXPECT_EQ(AnnouncedLength(), static_cast<long>(m_wire->SentBody().size()));
    }
}

TEST_F(RequestTest, EveryEnvelopeDeclaresTheSevenNamespacesInTableOrder) {
    ASSERT_EQ(SendSnapshot(), SOAP_OK);
    const std::string body = m_wire->SentBody();
    const std::vector<std::string> declarations = {
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"",
        "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"",
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"",
        "xmlns:qor1=\"http://services.trovela.invalid/\"",
        "xmlns:qor2=\"https://trovela.invalid/WebService/definitions.xsd\"",
        "xmlns:qor3=\"http://services.trovela.invalid/TrovelaWebService/\"",
    };
    // Each search starts where the previous declaration was found, so a declaration that is
    // present but too early is not found and the test fails. This is how the loop checks order as
    // well as presence.
    size_t at = 0;
    for (const std::string& d : declarations) {
        const size_t found = body.find(d, at);
        ASSERT_NE(found, std::string::npos) << d;
        at = found;
    }
    EXPECT_NE(m_wire->SentHeader().find("SOAPAction: \"http://services.trovela.invalid/TrovelaWebService/"
                                        "TrafficFlowTakeSnapshot\""),
              std::string::npos);
    // The position must be 0, so the POST line with the endpoint's path is the very first thing
    // sent.
    EXPECT_EQ(m_wire->SentHeader().find("POST /TrovelaWebService.asmx HTTP/1.1"), 0u);
}

// One row per enumeration: its names in value order and its two converters.
struct EnumTable {
    const char* type;
    std::vector<const char*> names;
    std::function<const char*(struct soap*, int)> toText;
    std::function<int(struct soap*, const char*, int*)> fromText;
};

// The enumeration type is deduced from the two converters, so passing converters of two different
// enumerations does not compile. The lambdas translate between int and that type at the edge.
template <class E>
EnumTable Table(const char* type, std::vector<const char*> names, const char* (*toText)(struct soap*, E),
                int (*fromText)(struct soap*, const char*, E*)) {
    return {type, std::move(names), [toText](struct soap* s, int v) { return toText(s, static_cast<E>(v)); },
            [fromText](struct soap* s, const char* t, int* out) {
                // The local starts with the caller's value, and whatever the converter leaves in
                // it is copied back whether or not the conversion worked. The return value alone
                // tells if it may be used.
                E value = static_cast<E>(*out);
                int r = fromText(s, t, &value);
                *out = static_cast<int>(value);
                return r;
            }};
}

// The order of the names is what is being tested: GERMAN at position 2 has to be value 2. A name
// inserted in the middle would shift all those behind it. The language list has 31 names, so its
// highest value is 30, which the strict-mode check relies on.
std::vector<EnumTable> EnumTables() {
    return {
        Table("qor3:Units", {"English", "Metric"}, soap_qor3__Units2s, soap_s2qor3__Units),
        Table("qor3:TempUnit", {"Fahrenheit", "Celsius"}, soap_qor3__TempUnit2s, soap_s2qor3__TempUnit),
        Table("qor3:Languages",
              {"USENGLISH",   "UKENGLISH", "GERMAN",    "FRENCH",        "SPANISH",   "ITALIAN",
               "AUSTRALIAN",  "DUTCH",     "SWEDISH",   "CZECH",         "DANISH",    "PORTUGUESE",
               "NORWEGIAN",   "FINNISH",   "GREEK",     "TURKISH",       "POLISH",    "RUSSIAN",
               "ARABIC",      "HUNGARIAN", "SLOVENIAN", "CATALAN",       "BULGARIAN", "ROMANIAN",
               "SMPCHINESE",  "CHINESE",   "CROATIAN",  "BRZPORTUGUESE", "SERBIAN",   "SLOVAKIAN",
               "LATAMSPANISH"},
              soap_qor3__Languages2s, soap_s2qor3__Languages),
        Table("qor3:SortBy", {"Default", "Distance", "LowestPrice"}, soap_qor3__SortBy2s,
              soap_s2qor3__SortBy),
        Table("qor3:FuelGrades",
              {"None",
               "Unleaded",
               "Midgrade",
               "Premium",
               "Diesel",
               "SuperUnleaded",
               "LRP",
               "UltimateDiesel",
               "LPG",
               "Unleaded95",
               "Unleaded98",
               "E10",
               "E85",
               "DieselPlus",
               "Biodiesel",
               "Regular",
               "Super",
               "SuperPlus",
               "HighPowerDiesel",
               "RedDiesel",
               "DieselSelf",
               "UnleadedSelf",
               "Methane"},
              soap_qor3__FuelGrades2s, soap_s2qor3__FuelGrades),
        Table("qor3:CurrencyCode",
              {"ARS", "AUD", "BRL", "CAD", "CHF", "CZK", "DKK", "EUR", "GBP", "HKD", "INR",
               "ISK", "JPY", "KRW", "MXN", "NOK", "NZD", "RUB", "SAR", "SEK", "SGD", "USD"},
              soap_qor3__CurrencyCode2s, soap_s2qor3__CurrencyCode),
    };
}

TEST_F(RequestTest, EveryEnumerationNameAndValueConvertBothWays) {
    for (const EnumTable& table : EnumTables()) {
        SCOPED_TRACE(table.type);
        for (size_t v = 0; v < table.names.size(); ++v) {
            EXPECT_STREQ(table.toText(&m_soap, static_cast<int>(v)), table.names[v]);
            // It starts at -1, which no table position has, so a converter that reported success
            // without storing anything would be noticed even for value 0.
            int value = -1;
            EXPECT_EQ(table.fromText(&m_soap, table.names[v], &value), SOAP_OK);
            EXPECT_EQ(value, static_cast<int>(v));
        }
        // A number past the table is kept and written back as that number; the callers range-check.
        const int past = static_cast<int>(table.names.size()) + 3;
        int value = 0;
        EXPECT_EQ(table.fromText(&m_soap, std::to_string(past).c_str(), &value), SOAP_OK);
        EXPECT_EQ(value, past);
        // With no name to give, the converter writes the number as digits, so such a value
        // survives being read and written again.
        EXPECT_EQ(std::string(table.toText(&m_soap, past)), std::to_string(past));
    }
}

TEST_F(RequestTest, EnumerationAndBooleanTextsAreReadExactly) {
    struct Case {
        const char* text;
        int result;
        int value; // when read
    };
    // Names must match in case and without a leading blank, and a number must not be followed by
    // other characters. Numbers that have no name, 7 and -1 here, are still accepted and kept, so
    // reading without an error does not prove that the value is in range.
    const std::vector<Case> units = {
        {"Metric", SOAP_OK, 1}, {"metric", SOAP_TYPE, 0}, {" Metric", SOAP_TYPE, 0}, {"1", SOAP_OK, 1},
        {"7", SOAP_OK, 7},      {"-1", SOAP_OK, -1},      {"1x", SOAP_TYPE, 0},
    };
    for (const Case& c : units) {
        SCOPED_TRACE(c.text);
        qor3__Units value = qor3__Units__English;
        // A refused text leaves its error in the context. Clearing it for each row keeps a failure
        // from showing up in the result of the next one.
        m_soap.error = SOAP_OK;
        EXPECT_EQ(soap_s2qor3__Units(&m_soap, c.text, &value), c.result);
        if (c.result == SOAP_OK) EXPECT_EQ(static_cast<int>(value), c.value);
    }
    // In strict mode, which the program never uses, only the table's range is taken.
    soap_set_imode(&m_soap, SOAP_XML_STRICT);
    qor3__Languages language = qor3__Languages__USENGLISH;
    // The languages run from 0 to 30, so 31 is the first number past the end, and together with -1
    // it tests both sides of the range.
    EXPECT_EQ(soap_s2qor3__Languages(&m_soap, "31", &language), SOAP_TYPE);
    EXPECT_EQ(soap_s2qor3__Languages(&m_soap, "-1", &language), SOAP_TYPE);
    // The mode belongs to the context, not to a single call, so it has to be taken back before the
    // boolean checks, which are meant for normal reading.
    soap_clr_imode(&m_soap, SOAP_XML_STRICT);

    // Unlike enumerations, booleans accept no other numbers: 2 is refused here, where an
    // enumeration would keep it.
    const std::vector<Case> booleans = {
        {"true", SOAP_OK, 1}, {"false", SOAP_OK, 0},  {"1", SOAP_OK, 1},     {"0", SOAP_OK, 0},
        {"2", SOAP_TYPE, 0},  {"TRUE", SOAP_TYPE, 0}, {"yes", SOAP_TYPE, 0},
    };
    for (const Case& c : booleans) {
        SCOPED_TRACE(c.text);
        bool value = true;
        m_soap.error = SOAP_OK;
        EXPECT_EQ(soap_s2bool(&m_soap, c.text, &value), c.result);
        if (c.result == SOAP_OK) EXPECT_EQ(value, c.value != 0);
    }
    EXPECT_STREQ(soap_bool2s(&m_soap, true), "true");
    EXPECT_STREQ(soap_bool2s(&m_soap, false), "false");
}

TEST_F(RequestTest, NumbersAreWrittenAndReadInTheRuntimesFormats) {
    EXPECT_STREQ(soap_double2s(&m_soap, 45.5), "45.5");
    // Doubles are written with up to 17 significant digits, enough to get the identical double
    // back. The price is a tail such as the final 1 here, which is not an error.
    EXPECT_STREQ(soap_double2s(&m_soap, 0.1), "0.10000000000000001");
    EXPECT_STREQ(soap_double2s(&m_soap, 45.1), "45.100000000000001");
    EXPECT_STREQ(soap_float2s(&m_soap, NAN), "NaN");
    EXPECT_STREQ(soap_float2s(&m_soap, 2.5f), "2.5");

    // What the generated readers convert with: never an infinity.
    float f = 0;
    // Infinities are turned into the largest finite value of the same sign, so later arithmetic
    // does not start from an infinity. NaN is not replaced, so callers have to test for it
    // themselves.
    EXPECT_EQ(QorSoap_s2float(&m_soap, "INF", &f), SOAP_OK);
    EXPECT_EQ(f, FLT_MAX);
    EXPECT_EQ(QorSoap_s2float(&m_soap, "-INF", &f), SOAP_OK);
    EXPECT_EQ(f, -FLT_MAX);
    EXPECT_EQ(QorSoap_s2float(&m_soap, "NaN", &f), SOAP_OK);
    EXPECT_TRUE(std::isnan(f));
    double d = 0;
    EXPECT_EQ(QorSoap_s2double(&m_soap, "45.100000000000001", &d), SOAP_OK);
    // An exact comparison is intended: this is the text written for 45.1 above, so it shows that a
    // double survives the way out and back.
    EXPECT_EQ(d, 45.1);
    m_soap.error = SOAP_OK;
    const int big = QorSoap_s2double(&m_soap, "1e999", &d);
    // 1e999 is far above what a double can hold. The reader may refuse it or give the largest
    // finite double, but it must not return an infinity with SOAP_OK.
    EXPECT_TRUE(big == SOAP_TYPE || (big == SOAP_OK && d == DBL_MAX)) << big << " " << d;
    int i = 0;
    EXPECT_EQ(soap_s2int(&m_soap, "12x", &i), SOAP_TYPE);
    m_soap.error = SOAP_OK;
    unsigned char byte = 0;
    EXPECT_EQ(soap_s2unsignedByte(&m_soap, "255", &byte), SOAP_OK);
    EXPECT_EQ(byte, 255);
    EXPECT_EQ(soap_s2unsignedByte(&m_soap, "256", &byte), SOAP_TYPE);
}

// The request bodies, each whole: attributes of the flow requests, children of the search requests.
TEST_F(RequestTest, RequestsAreWrittenInTheServicesOrder) {
    char* tmcs[] = {Text("1+01234"), Text("1-01235"), Text("1+01236")};
    _qor3__TrafficFlowRoute route;
    route.soap_default(&m_soap);
    // The count has to agree with the array, because a bare pointer does not tell the writer how
    // many entries follow.
    route.__sizetmcs = 3;
    route.tmcs = tmcs;
    route.deviceId = Text("dev");
    route.tmcSupported = true;
    route.snapshotId = 12;

    qor3__LocRoad roadPoint;
    roadPoint.soap_default(&m_soap);
    roadPoint.Lat = 43737000;
    roadPoint.Lon = 7421000;
    roadPoint.RdNo = Text("A8");
    qor3__Loc plainPoint;
    plainPoint.soap_default(&m_soap);
    plainPoint.Lat = -1;
    plainPoint.Lon = 2;
    // The array holds base class pointers, and the second one points to a road location. The
    // writer goes by the real type, so only that entry gets an xsi:type and its RdNo.
    qor3__Loc* points[] = {&plainPoint, &roadPoint};
    _qor3__TrafficFlowRoute byPoints;
    byPoints.soap_default(&m_soap);
    byPoints.__sizelatLongs = 2;
    byPoints.latLongs = points;
    byPoints.units = qor3__Units__Metric;
    // An empty text is not the same as none: this request is written with an empty pk attribute,
    // while the request by TMC, where pk stays null, has no such attribute.
    byPoints.pk = Text("");

    qor3__LocationPairWithFrc box;
    box.soap_default(&m_soap);
    box.Lat1 = 43720000;
    box.Lon1 = 7400000;
    box.Lat2 = 43760000;
    box.Lon2 = 7440000;
    box.Frcs = 4;
    qor3__LocationPairWithFrc* boxes[] = {&box};
    _qor3__TrafficFlowBox flowBox;
    flowBox.soap_default(&m_soap);
    flowBox.__sizeboxes = 1;
    flowBox.boxes = boxes;
    flowBox.tmcSupported = true;

    _qor3__TrafficFlowBoxImage image;
    image.soap_default(&m_soap);
    image.Lat1 = 1;
    image.Lon1 = 2;
    image.Lat2 = 3;
    image.Lon2 = 4;
    // 255 is the highest value a byte can hold and must appear as a number, not as a character.
    image.Frcs = 255;
    image.Height = 48;
    image.Width = 64;
    image.Pen = 2;
    image.snapshotId = 9;

    _qor3__LocalSearch search;
    search.soap_default(&m_soap);
    search.latitude = 45.5;
    search.longitude = 0.1;
    // Here the radius is a double and is written as 0.10000000000000001. The fuel request below
    // has a float radius of the same 0.1, which comes out as 0.100000001, since a float gets 9
    // digits.
    search.radius = 0.1;
    search.numResults = 10;

    _qor3__WeatherConditions weather;
    weather.soap_default(&m_soap);
    weather.deviceId = Text("dev");
    // A whole number in a double is written without a decimal point, so this becomes -12.
    weather.latitude = -12;
    weather.tempUnit = qor3__TempUnit__Celsius;
    weather.lang = qor3__Languages__GERMAN;

    _qor3__FuelPriceSearch fuel;
    fuel.soap_default(&m_soap);
    fuel.radius = 0.1f;
    fuel.offset = 20;
    fuel.sortBy = qor3__SortBy__LowestPrice;
    fuel.preferredGrade = qor3__FuelGrades__Diesel;
    // The two characters have a meaning in XML, so the writer must replace them: the expected text
    // is k, then the escaped ampersand, then the escaped less-than sign.
    fuel.prodKey = Text("k&<");

    struct Case {
        const char* name;
        std::function<int()> send;
        std::string body;
    };
    // The lambdas refer to the request objects above and send them only when the loop runs. The
    // expected texts fix the order of attributes and children completely, including members left
    // at their defaults, such as the offset of 0 in the local search.
    const std::vector<Case> cases = {
        {"route by TMC",
         [&] { return soap_send___qor3__TrafficFlowRoute(&m_soap, kEndpoint, nullptr, &route); },
         "<qor3:TrafficFlowRoute deviceId=\"dev\" units=\"English\" tmcSupported=\"true\" snapshotId=\"12\">"
         "<qor3:tmcs>1+01234</qor3:tmcs><qor3:tmcs>1-01235</qor3:tmcs><qor3:tmcs>1+01236</qor3:tmcs>"
         "</qor3:TrafficFlowRoute>"},
        {"route by points",
         [&] { return soap_send___qor3__TrafficFlowRoute(&m_soap, kEndpoint, nullptr, &byPoints); },
         "<qor3:TrafficFlowRoute units=\"Metric\" tmcSupported=\"false\" snapshotId=\"0\" pk=\"\">"
         "<qor3:latLongs Lat=\"-1\" Lon=\"2\"></qor3:latLongs>"
         "<qor3:latLongs xsi:type=\"qor3:LocRoad\" Lat=\"43737000\" Lon=\"7421000\" "
         "RdNo=\"A8\"></qor3:latLongs>"
         "</qor3:TrafficFlowRoute>"},
        {"box", [&] { return soap_send___qor3__TrafficFlowBox(&m_soap, kEndpoint, nullptr, &flowBox); },
         "<qor3:TrafficFlowBox units=\"English\" tmcSupported=\"true\" snapshotId=\"0\">"
         "<qor3:boxes Lat1=\"43720000\" Lon1=\"7400000\" Lat2=\"43760000\" Lon2=\"7440000\" Frcs=\"4\">"
         "</qor3:boxes></qor3:TrafficFlowBox>"},
        {"box image",
         [&] { return soap_send___qor3__TrafficFlowBoxImage(&m_soap, kEndpoint, nullptr, &image); },
         "<qor3:TrafficFlowBoxImage Lat1=\"1\" Lon1=\"2\" Lat2=\"3\" Lon2=\"4\" Frcs=\"255\" Height=\"48\" "
         "Width=\"64\" Pen=\"2\" snapshotId=\"9\"></qor3:TrafficFlowBoxImage>"},
        {"local search", [&] { return soap_send___qor3__LocalSearch(&m_soap, kEndpoint, nullptr, &search); },
         "<qor3:LocalSearch><qor3:latitude>45.5</qor3:latitude><qor3:longitude>0.10000000000000001"
         "</qor3:longitude><qor3:radius>0.10000000000000001</qor3:radius><qor3:offset>0</qor3:offset>"
         "<qor3:numResults>10</qor3:numResults></qor3:LocalSearch>"},
        {"weather",
         [&] { return soap_send___qor3__WeatherConditions(&m_soap, kEndpoint, nullptr, &weather); },
         "<qor3:WeatherConditions><qor3:deviceId>dev</qor3:deviceId><qor3:latitude>-12</qor3:latitude>"
         "<qor3:longitude>0</qor3:longitude><qor3:tempUnit>Celsius</qor3:tempUnit><qor3:lang>GERMAN</"
         "qor3:lang>"
         "</qor3:WeatherConditions>"},
        {"fuel prices", [&] { return soap_send___qor3__FuelPriceSearch(&m_soap, kEndpoint, nullptr, &fuel); },
         "<qor3:FuelPriceSearch><qor3:latitude>0</qor3:latitude><qor3:longitude>0</qor3:longitude>"
         "<qor3:radius>0.100000001</qor3:radius><qor3:offset>20</qor3:offset><qor3:numResults>0</"
         "qor3:numResults>"
         "<qor3:sortBy>LowestPrice</qor3:sortBy><qor3:preferredGrade>Diesel</qor3:preferredGrade>"
         "<qor3:prodKey>k&amp;&lt;</qor3:prodKey></qor3:FuelPriceSearch>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT, because after a failed send the wire could still hold the text of the row
        // before, and the comparisons would then say nothing about this one.
        ASSERT_EQ(c.send(), SOAP_OK);
        EXPECT_EQ(SentBodyContent(), c.body);
        EXPECT_EQ(AnnouncedLength(), static_cast<long>(m_wire->SentBody().size()));
        // Document/literal: no encoding style, no ids or references.
        EXPECT_EQ(m_wire->SentBody().find("encodingStyle"), std::string::npos);
        EXPECT_EQ(m_wire->SentBody().find(" id=\""), std::string::npos);
    }
}

} // namespace
