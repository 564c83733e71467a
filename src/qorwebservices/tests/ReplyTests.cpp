// Reading replies (and, for the project's own service, requests) through the generated readers, the
// faults of both SOAP versions, the header rules and the runtime's limits on hostile input.
#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SoapTestContext.h"

using qorwebservices_test::SoapContextTest;
using qorwebservices_test::SoapWire;

namespace {

// Each test puts a reply on m_wire, runs a generated reader on m_soap, then checks the returned
// number before looking at the object. What a reader creates belongs to m_soap: soap_destroy
// followed by soap_end releases it, so pointers taken from an earlier reply must not be used after
// that pair. The small fault helpers read the fault record that the last failing read left in the
// context.
class ReplyTest : public SoapContextTest {
protected:
    // The version picks the envelope: 1 for SOAP 1.1, 2 for SOAP 1.2. Bodies use the prefixes q,
    // s, st and xsi without declaring them and rely on the envelope to bind them; text handed
    // straight to ReplyXml without an envelope has to declare its own.
    void Reply(const std::string& body, int version = 1, const std::string& header = "") {
        m_wire->ReplyXml(SoapWire::Envelope(body, version, header));
    }
    // Reads the body's first element as T the way the service side reads a request.
    template <class T> int ReadRequest(T* object, const char* tag) {
        // Defaults go in first because the reader touches only the members it finds. An object
        // used for several reads, such as box in the conversion test, would otherwise keep values
        // from the read before.
        object->soap_default(&m_soap);
        // The calls must follow the order of the message: start of input, envelope, header, body.
        // The || chain stops at the first one that fails, and m_soap.error then holds that call's
        // number.
        if (soap_begin_recv(&m_soap) || soap_envelope_begin_in(&m_soap) || soap_recv_header(&m_soap) ||
            soap_body_begin_in(&m_soap))
            return m_soap.error;
        // The tag is given with the runtime's own prefix qor3 while the text says q. The two match
        // because names are compared by namespace, not by prefix. A null result means the element
        // was missing or a value in it did not convert.
        if (object->soap_get(&m_soap, tag, nullptr) == nullptr) return m_soap.error;
        // The end tags are consumed too, so a message that breaks off after a good request element
        // still counts as a failed read.
        if (soap_body_end_in(&m_soap) || soap_envelope_end_in(&m_soap) || soap_end_recv(&m_soap))
            return m_soap.error;
        return SOAP_OK;
    }
    // The runtime hands out the address of a text pointer, so there are two things that can be
    // null: the address and the text behind it. Both become an empty string, which makes a
    // comparison fail with a message instead of crashing the test run.
    std::string FaultString() {
        const char** s = soap_faultstring(&m_soap);
        return s && *s ? *s : "";
    }
    // The code comes back with the runtime's own envelope prefix: a reply that says s:Server is
    // reported as SOAP-ENV:Server, whatever prefix the peer chose.
    std::string FaultCode() {
        const char** s = soap_faultcode(&m_soap);
        return s && *s ? *s : "";
    }
    // For a detail with child elements this is their XML as text, for a detail of plain words just
    // those words, so tests on structured details search inside the string.
    std::string FaultDetail() {
        const char** s = soap_faultdetail(&m_soap);
        return s && *s ? *s : "";
    }
};

TEST_F(ReplyTest, FlowResultsKeepTheirFlowsInDocumentOrder) {
    // Three Flows stand directly under the result, with speeds 10, 20 and 30. A fourth with speed
    // 99 sits inside an unknown element, and an element without a namespace lies between the
    // second and third, so the list has to survive interruptions.
    Reply("<q:TrafficFlowRouteResponse><q:TrafficFlowRouteResult Time=\"12:00\">"
          "<q:Flows Spd=\"10\" RefSpd=\"50\" Tmc=\"1+01000\" Len=\"INF\">"
          "<q:Start Lat=\"1\" Lon=\"2\" RdNo=\"A8\"/><q:Start Lat=\"9\" Lon=\"9\"/>"
          "<q:End xsi:type=\"q:LocRoad\" Lat=\"3\" Lon=\"4\" RdName=\"Quai\"/></q:Flows>"
          "<q:Other><q:Flows Spd=\"99\"/></q:Other>"
          "<q:Flows Spd=\"20\" RefSpd=\"50\" Tmc=\"1+01001\" Len=\"0.5\"/>"
          "<Unqualified/>"
          "<q:Flows Spd=\"30\"/>"
          "</q:TrafficFlowRouteResult></q:TrafficFlowRouteResponse>");
    _qor3__TrafficFlowRouteResponse response;
    ASSERT_EQ(soap_recv___qor3__TrafficFlowRoute(&m_soap, &response), SOAP_OK);
    qor3__FlowResults* result = response.TrafficFlowRouteResult;
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->Time, "12:00");
    // An ASSERT, because the lines below index Flows[0] to Flows[2]; with a shorter list they
    // would read past its end.
    ASSERT_EQ(result->__sizeFlows, 3) << "the flow inside an unknown element is skipped with it";
    EXPECT_EQ(result->Flows[0]->Spd, 10);
    EXPECT_EQ(result->Flows[1]->Spd, 20);
    EXPECT_EQ(result->Flows[2]->Spd, 30);
    // The text INF becomes the largest finite float, so the comparison can be exact; a real
    // infinity would not equal FLT_MAX.
    EXPECT_EQ(result->Flows[0]->Len, FLT_MAX) << "never an infinity";
    EXPECT_FLOAT_EQ(result->Flows[1]->Len, 0.5f);
    EXPECT_STREQ(result->Flows[1]->Tmc, "1+01001");
    // An attribute that is absent leaves a null pointer, not an empty string, so code that uses
    // Tmc must test for null first.
    EXPECT_EQ(result->Flows[2]->Tmc, nullptr);
    ASSERT_NE(result->Flows[0]->Start, nullptr);
    EXPECT_EQ(result->Flows[0]->Start->Lat, 1) << "the second Start is skipped";
    EXPECT_STREQ(result->Flows[0]->Start->RdNo, "A8");
    // End carries an xsi:type and Start does not, yet the road members of both are filled. The
    // type mark is accepted here but is not needed to get RdNo or RdName.
    ASSERT_NE(result->Flows[0]->End, nullptr);
    EXPECT_STREQ(result->Flows[0]->End->RdName, "Quai");
    // The second flow has no Start child, so its pointer stays null; nothing is carried over from
    // the flow before it.
    EXPECT_EQ(result->Flows[1]->Start, nullptr);
}

// One row per reply or request whose reading must fail or give a fixed value.
TEST_F(ReplyTest, ValuesThatDoNotConvertFailTheWholeRead) {
    // The read is held as a function without arguments, so that rows for different message types,
    // some read as requests and some as responses, fit in one table.
    struct Case {
        const char* name;
        std::string body;
        std::function<int()> read;
        int result;
    };
    // These objects must be declared before the table and outlive it: the lambdas capture them by
    // reference and fill them only when the loop calls them.
    _qor3__TrafficFlowBox box;
    _qor3__TrafficFlowTakeSnapshotResponse snapshot;
    _qor3__TrafficFlowRouteResponse route;
    _qor3__WeatherConditions weather;
    _qor3__FuelPriceSearchResponse fuel;
    // Each row spoils one value. 256 is the first number past a byte's 255, 12a has a letter after
    // its digits, and Kerosene is not among the grade names. GERMAN would be a good language, but
    // the row fails because its xsi:type names a different type from the one the member has.
    const std::vector<Case> cases = {
        {"Frcs 256", "<q:TrafficFlowBox><q:boxes Frcs=\"256\"/></q:TrafficFlowBox>",
         [&] { return ReadRequest(&box, "qor3:TrafficFlowBox"); }, SOAP_TYPE},
        {"units unknown", "<q:TrafficFlowBox units=\"Imperial\"/>",
         [&] { return ReadRequest(&box, "qor3:TrafficFlowBox"); }, SOAP_TYPE},
        {"snapshot not a number",
         "<q:TrafficFlowTakeSnapshotResponse><q:TrafficFlowTakeSnapshotResult>12a"
         "</q:TrafficFlowTakeSnapshotResult></q:TrafficFlowTakeSnapshotResponse>",
         [&] { return soap_recv___qor3__TrafficFlowTakeSnapshot(&m_soap, &snapshot); }, SOAP_TYPE},
        {"speed not a number",
         "<q:TrafficFlowRouteResponse><q:TrafficFlowRouteResult><q:Flows Spd=\"fast\"/>"
         "</q:TrafficFlowRouteResult></q:TrafficFlowRouteResponse>",
         [&] { return soap_recv___qor3__TrafficFlowRoute(&m_soap, &route); }, SOAP_TYPE},
        {"lang typed as a temperature unit",
         "<q:WeatherConditions><q:lang xsi:type=\"q:TempUnit\">GERMAN</q:lang></q:WeatherConditions>",
         [&] { return ReadRequest(&weather, "qor3:WeatherConditions"); }, SOAP_TYPE},
        {"unknown grade",
         "<q:FuelPriceSearchResponse><q:FuelPriceSearchResult><q:FuelPriceResult><q:GradePrices>"
         "<q:GradePrice><q:Grade>Kerosene</q:Grade></q:GradePrice></q:GradePrices></q:FuelPriceResult>"
         "</q:FuelPriceSearchResult></q:FuelPriceSearchResponse>",
         [&] { return soap_recv___qor3__FuelPriceSearch(&m_soap, &fuel); }, SOAP_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply(c.body);
        // EXPECT and not ASSERT, so a wrong row is reported under its trace name and the rows
        // after it still run.
        EXPECT_EQ(c.read(), c.result);
        // Objects are destroyed before the context's plain memory is released, because they may
        // still point into that memory. After both calls the pointers left in box, route and the
        // others are stale until the next read sets them again.
        soap_destroy(&m_soap);
        soap_end(&m_soap);
    }
}

TEST_F(ReplyTest, RequestMembersAreReadInAnyOrderEachOnce) {
    // Enumerations may arrive as a number or as a name, and this body has one of each: sortBy as 2
    // and preferredGrade as Diesel.
    const std::string inOrder =
        "<q:FuelPriceSearch><q:deviceId>d</q:deviceId><q:latitude>43.7</q:latitude>"
        "<q:longitude>7.4</q:longitude><q:radius>2.5</q:radius><q:offset>10</q:offset>"
        "<q:numResults>5</q:numResults><q:sortBy>2</q:sortBy>"
        "<q:preferredGrade>Diesel</q:preferredGrade><q:prodKey>k</q:prodKey>"
        "</q:FuelPriceSearch>";
    // This is not an exact reversal. A latitude of 43.7 stands near the front and a second one of
    // 1 near the end, so the check on 43.7 below shows that the first value wins and the repeat
    // does not overwrite it.
    const std::string reversed =
        "<q:FuelPriceSearch><q:prodKey>k</q:prodKey><q:latitude>43.7</q:latitude>"
        "<q:preferredGrade>Diesel</q:preferredGrade><q:sortBy>2</q:sortBy>"
        "<q:numResults>5</q:numResults><q:offset>10</q:offset><q:radius>2.5</q:radius>"
        "<q:longitude>7.4</q:longitude><q:latitude>1</q:latitude>"
        "<q:deviceId>d</q:deviceId></q:FuelPriceSearch>";
    for (const std::string& body : {inOrder, reversed}) {
        Reply(body);
        // Declared inside the loop so that the second order starts from a fresh object; with a
        // shared one, values from the first pass could hide members that the second failed to
        // read.
        _qor3__FuelPriceSearch request;
        ASSERT_EQ(ReadRequest(&request, "qor3:FuelPriceSearch"), SOAP_OK);
        EXPECT_STREQ(request.deviceId, "d");
        EXPECT_DOUBLE_EQ(request.latitude, 43.7) << "the second latitude is skipped";
        EXPECT_DOUBLE_EQ(request.longitude, 7.4);
        EXPECT_FLOAT_EQ(request.radius, 2.5f);
        EXPECT_EQ(request.offset, 10);
        EXPECT_EQ(request.numResults, 5);
        // The names count from zero: Default is 0, Distance 1 and LowestPrice 2, so the text 2
        // gives LowestPrice.
        EXPECT_EQ(request.sortBy, qor3__SortBy__LowestPrice);
        EXPECT_EQ(request.preferredGrade, qor3__FuelGrades__Diesel);
        EXPECT_STREQ(request.prodKey, "k");
    }
    // A request element with nothing in it keeps every default.
    Reply("<q:WeatherConditions/>");
    _qor3__WeatherConditions weather;
    ASSERT_EQ(ReadRequest(&weather, "qor3:WeatherConditions"), SOAP_OK);
    // Both enumeration defaults are the entries with value 0, so a request that leaves these
    // elements out cannot be told from one that names Fahrenheit and USENGLISH.
    EXPECT_EQ(weather.tempUnit, qor3__TempUnit__Fahrenheit);
    EXPECT_EQ(weather.lang, qor3__Languages__USENGLISH);
    EXPECT_EQ(weather.deviceId, nullptr);
}

TEST_F(ReplyTest, SearchResultsAreReadWithTheirListsNilsAndDerivedTypes) {
    // The first station mixes everything that can disturb a list: members out of order, a repeated
    // Title, a grade as the number 4 beside one by name, an unknown element between two prices and
    // a nil price. The second station has only a Title, to show that the outer list goes on.
    Reply("<q:FuelPriceSearchResponse><q:FuelPriceSearchResult LimitExceeded=\"1\">"
          "<q:FuelPriceResult><q:Longitude>7.4</q:Longitude><q:Title>Station A</q:Title>"
          "<q:Title>ignored</q:Title><q:Latitude>43.7</q:Latitude><q:Brand>B</q:Brand>"
          "<q:GradePrices><q:GradePrice><q:Grade>4</q:Grade><q:Price><q:Code>EUR</q:Code>"
          "<q:Value>1.799</q:Value></q:Price></q:GradePrice><q:Other/><q:GradePrice><q:Grade>Super</q:Grade>"
          "</q:GradePrice></q:GradePrices><q:PreferredGradePrice xsi:nil=\"true\"/></q:FuelPriceResult>"
          "<q:FuelPriceResult><q:Title>Station B</q:Title></q:FuelPriceResult>"
          "</q:FuelPriceSearchResult></q:FuelPriceSearchResponse>");
    _qor3__FuelPriceSearchResponse fuel;
    ASSERT_EQ(soap_recv___qor3__FuelPriceSearch(&m_soap, &fuel), SOAP_OK);
    qor3__ArrayOfFuelPriceResult* list = fuel.FuelPriceSearchResult;
    ASSERT_NE(list, nullptr);
    // The attribute is written as 1; booleans are read from the digits 1 and 0 as well as from
    // true and false.
    EXPECT_TRUE(list->LimitExceeded);
    ASSERT_EQ(list->__sizeFuelPriceResult, 2);
    qor3__FuelPriceResult* a = list->FuelPriceResult[0];
    EXPECT_STREQ(a->Title, "Station A");
    EXPECT_DOUBLE_EQ(a->Latitude, 43.7);
    EXPECT_DOUBLE_EQ(a->Longitude, 7.4);
    EXPECT_STREQ(a->Brand, "B");
    // An element that is present but marked nil gives the same null pointer as one that is absent,
    // so a caller cannot tell the two apart by looking at this member.
    EXPECT_EQ(a->PreferredGradePrice, nullptr) << "nil";
    ASSERT_NE(a->GradePrices, nullptr);
    // The unknown element between the two prices is passed over without ending the list or taking
    // a place in it.
    ASSERT_EQ(a->GradePrices->__sizeGradePrice, 2);
    // The grade text is 4, and counting None, Unleaded, Midgrade, Premium from zero makes Diesel
    // the fourth value.
    EXPECT_EQ(a->GradePrices->GradePrice[0]->Grade, qor3__FuelGrades__Diesel);
    ASSERT_NE(a->GradePrices->GradePrice[0]->Price, nullptr);
    EXPECT_EQ(a->GradePrices->GradePrice[0]->Price->Code, qor3__CurrencyCode__EUR);
    EXPECT_DOUBLE_EQ(a->GradePrices->GradePrice[0]->Price->Value, 1.799);
    EXPECT_EQ(a->GradePrices->GradePrice[1]->Grade, qor3__FuelGrades__Super);
    EXPECT_STREQ(list->FuelPriceResult[1]->Title, "Station B");

    // Without attribute or children: not exceeded, no list.
    soap_destroy(&m_soap);
    // From here on list and a point to released memory; the checks below go through fuel again
    // after it has been filled anew.
    soap_end(&m_soap);
    Reply("<q:FuelPriceSearchResponse><q:FuelPriceSearchResult/></q:FuelPriceSearchResponse>");
    ASSERT_EQ(soap_recv___qor3__FuelPriceSearch(&m_soap, &fuel), SOAP_OK);
    // An empty result element still creates a result object, unlike a missing one, which leaves
    // the pointer null. Callers therefore need both the null test and the size test.
    ASSERT_NE(fuel.FuelPriceSearchResult, nullptr);
    // The same response variable held a true flag a moment ago, so this also shows that nothing of
    // the first reply remains.
    EXPECT_FALSE(fuel.FuelPriceSearchResult->LimitExceeded);
    EXPECT_EQ(fuel.FuelPriceSearchResult->__sizeFuelPriceResult, 0);
    EXPECT_EQ(fuel.FuelPriceSearchResult->FuelPriceResult, nullptr);

    // A search result named by its base type is created as the type its xsi:type names.
    soap_destroy(&m_soap);
    soap_end(&m_soap);
    // There is no envelope here: the search result itself is the root element, so it declares its
    // namespaces. Its name, Anything, tells the reader nothing, and only the xsi:type says what to
    // create.
    m_wire->ReplyXml("<q:Anything xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/\" "
                     "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"q:FuelPriceResult\">"
                     "<q:Brand>C</q:Brand><q:Title>T</q:Title></q:Anything>");
    ASSERT_EQ(soap_begin_recv(&m_soap), SOAP_OK);
    // The null tag accepts an element of whatever name, and with no object passed in, the reader
    // creates one. That lets it pick the derived class, which would not be possible with a base
    // object supplied by the caller.
    qor3__SearchResult* found = soap_in_qor3__SearchResult(&m_soap, nullptr, nullptr, nullptr);
    ASSERT_NE(found, nullptr);
    // An ASSERT, since the cast below is only valid when the object really is the derived type;
    // soap_type answers for the actual object, not for the type of the pointer.
    ASSERT_EQ(found->soap_type(), SOAP_TYPE_qor3__FuelPriceResult);
    EXPECT_STREQ(static_cast<qor3__FuelPriceResult*>(found)->Brand, "C");
    EXPECT_STREQ(found->Title, "T");
}

// Each row brings its own check as well as its own read, because the result sits in a differently
// named member of a different type in each response.
TEST_F(ReplyTest, MissingResultsAreNullWithoutAnError) {
    struct Case {
        const char* name;
        std::string body;
        std::function<int()> read;
        std::function<bool()> isDefault;
    };
    _qor3__LocalSearchResponse search;
    _qor3__WeatherConditionsResponse weather;
    _qor3__TrafficFlowBoxImageResponse image;
    _qor3__TrafficFlowTakeSnapshotResponse snapshot;
    // The first row has an unknown child in place of the result and the others are empty. Three
    // results are pointers and default to null; the snapshot result is a number, so a missing one
    // looks the same as a returned 0.
    const std::vector<Case> cases = {
        {"local search", "<q:LocalSearchResponse><q:Other/></q:LocalSearchResponse>",
         [&] { return soap_recv___qor3__LocalSearch(&m_soap, &search); },
         [&] { return search.LocalSearchResult == nullptr; }},
        {"weather", "<q:WeatherConditionsResponse/>",
         [&] { return soap_recv___qor3__WeatherConditions(&m_soap, &weather); },
         [&] { return weather.WeatherConditionsResult == nullptr; }},
        {"image", "<q:TrafficFlowBoxImageResponse/>",
         [&] { return soap_recv___qor3__TrafficFlowBoxImage(&m_soap, &image); },
         [&] { return image.TrafficFlowBoxImageResult == nullptr; }},
        {"snapshot", "<q:TrafficFlowTakeSnapshotResponse/>",
         [&] { return soap_recv___qor3__TrafficFlowTakeSnapshot(&m_soap, &snapshot); },
         [&] { return snapshot.TrafficFlowTakeSnapshotResult == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply(c.body);
        EXPECT_EQ(c.read(), SOAP_OK);
        EXPECT_TRUE(c.isDefault());
    }
}

TEST_F(ReplyTest, ImageBytesComeAsBase64) {
    Reply("<q:TrafficFlowBoxImageResponse><q:TrafficFlowBoxImageResult>iVBORw0KGgo="
          "</q:TrafficFlowBoxImageResult></q:TrafficFlowBoxImageResponse>");
    _qor3__TrafficFlowBoxImageResponse image;
    ASSERT_EQ(soap_recv___qor3__TrafficFlowBoxImage(&m_soap, &image), SOAP_OK);
    ASSERT_NE(image.TrafficFlowBoxImageResult, nullptr);
    // The text has 12 characters including one pad sign: 12 / 4 * 3 gives 9 bytes, less one for
    // the pad makes 8.
    ASSERT_EQ(image.TrafficFlowBoxImageResult->__size, 8);
    // Compared with memcmp and a length because image data has no terminating zero. In the literal
    // the escape stops after 89, since P is not a hexadecimal digit.
    EXPECT_EQ(std::memcmp(image.TrafficFlowBoxImageResult->__ptr, "\x89PNG\r\n\x1a\n", 8), 0);

    // Zero bytes: an empty element, read back as size 0.
    xsd__base64Binary empty;
    empty.soap_default(&m_soap);
    _qor3__TrafficFlowBoxImageResponse out;
    out.soap_default(&m_soap);
    // The response only borrows this pointer. The object lives on the stack and must stay alive
    // until the sending is finished.
    out.TrafficFlowBoxImageResult = &empty;
    soap_begin_send(&m_soap);
    // A null encoding style asks for plain literal output, without an encodingStyle attribute.
    m_soap.encodingStyle = nullptr;
    // The message object is written directly instead of through a stub, so no envelope is put
    // around it and the element can be checked alone.
    ASSERT_EQ(out.soap_out(&m_soap, "qor3:TrafficFlowBoxImageResponse", 0, nullptr), SOAP_OK);
    // Ending the send flushes what the runtime still holds in its buffer; looking at Sent before
    // this call could show an incomplete text.
    soap_end_send(&m_soap);
    // A pointer to an object of size 0 still produces the element, written as a start and an end
    // tag with nothing between them.
    EXPECT_NE(m_wire->Sent().find("<qor3:TrafficFlowBoxImageResult></qor3:TrafficFlowBoxImageResult>"),
              std::string::npos)
        << m_wire->Sent();
}

TEST_F(ReplyTest, FaultsOfBothVersionsGiveCodeTextAndDetail) {
    // The SOAP 1.1 form: faultcode, faultstring and detail carry no prefix. The repeated
    // faultstring checks the same rule as for ordinary members, that the first one counts.
    Reply("<s:Fault><faultcode>s:Server</faultcode><faultstring>Bad box</faultstring>"
          "<faultstring>second</faultstring><detail><x:Why xmlns:x=\"urn:x\" a=\"1\">too big</x:Why></detail>"
          "</s:Fault>");
    _qor3__TrafficFlowBoxResponse box;
    EXPECT_EQ(soap_recv___qor3__TrafficFlowBox(&m_soap, &box), SOAP_FAULT);
    // A fault in place of the response leaves the result null, so a caller who ignored the return
    // value would still find no flows.
    EXPECT_EQ(box.TrafficFlowBoxResult, nullptr);
    EXPECT_EQ(FaultCode(), "SOAP-ENV:Server");
    EXPECT_EQ(FaultString(), "Bad box") << "the second faultstring is skipped";
    EXPECT_NE(FaultDetail().find("too big"), std::string::npos) << FaultDetail();
    EXPECT_NE(FaultDetail().find("Why"), std::string::npos) << "kept as literal XML";
    // This compares two addresses, not two texts: for version 1.1 both functions return the very
    // same slot.
    EXPECT_EQ(soap_faultsubcode(&m_soap), soap_faultcode(&m_soap)) << "SOAP 1.1 has no subcode";

    soap_destroy(&m_soap);
    soap_end(&m_soap);
    // The old fault record is dropped so that the second half starts without one. Nothing of the
    // first fault, such as its text Bad box, can then pass for something read from the second.
    m_soap.fault = nullptr;
    Reply("<s:Fault><s:Code><s:Value>s:Sender</s:Value></s:Code><s:Reason><s:Text xml:lang=\"en\">No access"
          "</s:Text></s:Reason><s:Detail>plain words</s:Detail></s:Fault>",
          2);
    EXPECT_EQ(soap_recv___qor3__TrafficFlowBox(&m_soap, &box), SOAP_FAULT);
    // The version is taken from the namespace of the envelope that arrived, so reading a 1.2 reply
    // switches the context to 2.
    EXPECT_EQ(m_soap.version, 2);
    EXPECT_EQ(FaultCode(), "SOAP-ENV:Sender");
    EXPECT_EQ(FaultString(), "No access");
    EXPECT_EQ(FaultDetail(), "plain words");
    ASSERT_NE(m_soap.fault->SOAP_ENV__Code, nullptr);
    // This check has to come before the call to soap_faultsubcode below, because that call changes
    // the record it looks at: Subcode is null here and no longer null afterwards.
    EXPECT_EQ(m_soap.fault->SOAP_ENV__Code->SOAP_ENV__Subcode, nullptr);
    const char** subcode = soap_faultsubcode(&m_soap);
    ASSERT_NE(subcode, nullptr);
    EXPECT_NE(m_soap.fault->SOAP_ENV__Code->SOAP_ENV__Subcode, nullptr) << "created on demand";
}

TEST_F(ReplyTest, HeadersOfRepliesFollowTheMustUnderstandRules) {
    // The same good body goes with every header, so a difference in the outcome can only come from
    // the header.
    const std::string response = "<q:TrafficFlowTakeSnapshotResponse><q:TrafficFlowTakeSnapshotResult>7"
                                 "</q:TrafficFlowTakeSnapshotResult></q:TrafficFlowTakeSnapshotResponse>";
    struct Case {
        const char* name;
        std::string header;
        int result;
    };
    // The store header row must stay last, because the checks after the loop look at the header
    // that the final reply left in the context. The first two rows differ only in the actor: an
    // entry addressed to someone else may be ignored even when it is marked as must understand.
    const std::vector<Case> cases = {
        {"unknown, must understand", "<x:Session xmlns:x=\"urn:x\" s:mustUnderstand=\"1\">1</x:Session>",
         SOAP_MUSTUNDERSTAND},
        {"unknown, for another actor",
         "<x:Session xmlns:x=\"urn:x\" s:mustUnderstand=\"1\" s:actor=\"urn:someone-else\">1</x:Session>",
         SOAP_OK},
        {"unknown, optional", "<x:Session xmlns:x=\"urn:x\">1</x:Session>", SOAP_OK},
        {"store header", "<st:AuthHeader><st:Username>back</st:Username></st:AuthHeader>", SOAP_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply(response, 1, c.header);
        // A new object for each row, so a 7 found below was read from this reply and not left by
        // the one before.
        _qor3__TrafficFlowTakeSnapshotResponse snapshot;
        EXPECT_EQ(soap_recv___qor3__TrafficFlowTakeSnapshot(&m_soap, &snapshot), c.result);
        // The value is checked only for accepted replies; when the header is refused, the read
        // ends before it gets to the body.
        if (c.result == SOAP_OK) EXPECT_EQ(snapshot.TrafficFlowTakeSnapshotResult, 7);
    }
    // The last reply's header replaced the context's record.
    ASSERT_NE(m_soap.header, nullptr);
    ASSERT_NE(m_soap.header->qor1__AuthHeader_, nullptr);
    EXPECT_STREQ(m_soap.header->qor1__AuthHeader_->Username, "back");
    // The reply carried only the store's entry, so the pointer for the other service is null;
    // reading a header gives no mixture of old and new entries.
    EXPECT_EQ(m_soap.header->qor3__AuthHeader_, nullptr);
    // A reply without a header leaves none.
    Reply(response);
    _qor3__TrafficFlowTakeSnapshotResponse snapshot;
    EXPECT_EQ(soap_recv___qor3__TrafficFlowTakeSnapshot(&m_soap, &snapshot), SOAP_OK);
    // Code that needs its header for the next request must therefore set it again after a reply,
    // since receiving one without a header clears the record.
    EXPECT_EQ(m_soap.header, nullptr);
}

TEST_F(ReplyTest, EnvelopeElementsAndMessageTypesAreNeverTakenForOthers) {
    // An element of the envelope's namespace where none belongs is never skipped.
    Reply("<q:TrafficFlowTakeSnapshotResponse><s:Stray/></q:TrafficFlowTakeSnapshotResponse>");
    _qor3__TrafficFlowTakeSnapshotResponse snapshot;
    // An unknown element of another namespace in the same place is skipped without an error, as
    // the local search row with q:Other shows; only the envelope's own namespace makes this a
    // mismatch.
    EXPECT_EQ(soap_recv___qor3__TrafficFlowTakeSnapshot(&m_soap, &snapshot), SOAP_TAG_MISMATCH);

    // A message element is found by its tag only, never through xsi:type.
    m_wire->ReplyXml(
        "<q:Other xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"q:TrafficFlowRoute\"/>");
    ASSERT_EQ(soap_begin_recv(&m_soap), SOAP_OK);
    int type = 0;
    // With no reader named in advance, the runtime chooses one from the element it meets. The
    // xsi:type here names a message it does know, yet the call gives null because the element's
    // own name is Other.
    EXPECT_EQ(soap_getelement(&m_soap, nullptr, &type), nullptr);
    EXPECT_EQ(m_soap.error, SOAP_TAG_MISMATCH);
    m_wire->ReplyXml("<q:TrafficFlowRoute xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/\" "
                     "snapshotId=\"4\"/>");
    ASSERT_EQ(soap_begin_recv(&m_soap), SOAP_OK);
    void* message = soap_getelement(&m_soap, nullptr, &type);
    ASSERT_NE(message, nullptr);
    // The returned pointer has no type, so this number is the only thing that tells which class
    // the cast below may use.
    EXPECT_EQ(type, SOAP_TYPE__qor3__TrafficFlowRoute);
    EXPECT_EQ(static_cast<_qor3__TrafficFlowRoute*>(message)->snapshotId, 4);

    // After the response, an element a binding knows is read and kept; one no binding knows is
    // skipped (the runtime's current form: it no longer fails the call).
    Reply("<q:TrafficFlowTakeSnapshotResponse><q:TrafficFlowTakeSnapshotResult>5"
          "</q:TrafficFlowTakeSnapshotResult></q:TrafficFlowTakeSnapshotResponse><x:Extra xmlns:x=\"urn:x\"/>"
          "<q:FlowResults Time=\"t\"/>");
    // Both extra elements stand in the body after the response. The call still succeeds, and the
    // response's own value of 5 is unaffected by them.
    EXPECT_EQ(soap_recv___qor3__TrafficFlowTakeSnapshot(&m_soap, &snapshot), SOAP_OK);
    EXPECT_EQ(snapshot.TrafficFlowTakeSnapshotResult, 5);
}

// The dispatchers by type id (the derived classes an xsi:type names are created while a reply is
// parsed, above): known ids give their objects, unknown ids nothing.
TEST_F(ReplyTest, TheTypeDispatchersCreateAndWriteByTypeId) {
    size_t size = 0;
    void* road = soap_instantiate(&m_soap, SOAP_TYPE_qor3__LocRoad, nullptr, nullptr, &size);
    ASSERT_NE(road, nullptr);
    // The question goes through a pointer to the base class on purpose: the answer LocRoad shows
    // that the object has the derived type.
    EXPECT_EQ(static_cast<qor3__Loc*>(road)->soap_type(), SOAP_TYPE_qor3__LocRoad);
    EXPECT_EQ(size, sizeof(qor3__LocRoad));
    // An unknown id gives null and not a fallback object, so the result must be tested before it
    // is used.
    EXPECT_EQ(soap_instantiate(&m_soap, 99999, nullptr, nullptr, &size), nullptr);
    int value = 3;
    // SOAP_OK here does not mean that something was written: an id no writer knows is passed over
    // silently.
    EXPECT_EQ(soap_putelement(&m_soap, &value, "x", 0, 99999), SOAP_OK) << "nothing written";
}

// Replies from a broken or hostile peer: each ends in an error number, memory stays bounded.
TEST_F(ReplyTest, HostileRepliesEndInAnErrorNumber) {
    // The complete envelope is built and then cut just before the body's end tag. What remains
    // leaves the result element open, so generated text lands inside it and the input ends without
    // closing anything.
    const std::string open = SoapWire::Envelope("<q:TrafficFlowRouteResponse><q:TrafficFlowRouteResult>");
    const std::string start = open.substr(0, open.find("</s:Body>"));
    _qor3__TrafficFlowRouteResponse route;

    m_wire->ReplyXml(start);
    // The input simply ends inside the open elements. Only failure is required, not a particular
    // number.
    EXPECT_NE(soap_recv___qor3__TrafficFlowRoute(&m_soap, &route), SOAP_OK) << "cut";

    // The last argument is a length in characters: the element has 10, so ten million characters
    // make a million flows. The list limit must stop the read with SOAP_OCCURS before all of them
    // become objects.
    m_wire->ReplyGenerated(start, "<q:Flows/>", 10 * 1000 * 1000);
    EXPECT_EQ(soap_recv___qor3__TrafficFlowRoute(&m_soap, &route), SOAP_OCCURS) << "a million flows";
    soap_destroy(&m_soap);
    soap_end(&m_soap);

    // Unknown elements are skipped by counting levels, without recursion, to the end of the input.
    m_wire->ReplyGenerated(start, "<x>", 10000 * 3);
    // Each tag has 3 characters, so 30000 characters open ten thousand levels that are never
    // closed, and the skipping ends with an error at the end of the input.
    EXPECT_NE(soap_recv___qor3__TrafficFlowRoute(&m_soap, &route), SOAP_OK) << "ten thousand deep";

    const std::string image =
        SoapWire::Envelope("<q:TrafficFlowBoxImageResponse><q:TrafficFlowBoxImageResult>");
    const std::string imageStart = image.substr(0, image.find("</s:Body>"));
    // Four base64 characters stand for three bytes, so 100 million characters would decode to 75
    // million bytes if nothing stopped them.
    m_wire->ReplyGenerated(imageStart, "AAAA", 100 * 1000 * 1000);
    _qor3__TrafficFlowBoxImageResponse boxImage;
    const int big = soap_recv___qor3__TrafficFlowBoxImage(&m_soap, &boxImage);
    // Either number is accepted, as both end the read; the value is printed so that a third
    // outcome is easy to identify.
    EXPECT_TRUE(big == SOAP_EOF || big == SOAP_LENGTH) << "a 100 MB image: " << big;
    soap_destroy(&m_soap);
    soap_end(&m_soap);

    const std::string fine = "<q:TrafficFlowRouteResponse><q:TrafficFlowRouteResult Time=\"%s\"/>"
                             "</q:TrafficFlowRouteResponse>";
    // The %s is only a marker for find and replace, not a format, so percent signs or entities in
    // the inserted text have no effect on the building of the body. The 2 is the marker's length.
    auto withTime = [&](const std::string& time) {
        std::string body = fine;
        body.replace(body.find("%s"), 2, time);
        return SoapWire::Envelope(body);
    };
    // An entity nothing declares is never expanded into anything.
    m_wire->ReplyXml(withTime("&unknown;"));
    const int entity = soap_recv___qor3__TrafficFlowRoute(&m_soap, &route);
    // The reader may refuse the reference or leave it as text. As written it has 9 characters, so
    // a longer result would mean it had been expanded.
    if (entity == SOAP_OK) EXPECT_LE(std::strlen(route.TrafficFlowRouteResult->Time), 9u);
    m_wire->ReplyXml(withTime("a&lt;b&#65;"));
    ASSERT_EQ(soap_recv___qor3__TrafficFlowRoute(&m_soap, &route), SOAP_OK);
    // References that XML itself defines are resolved: lt gives the less-than sign and character
    // 65 gives A.
    EXPECT_STREQ(route.TrafficFlowRouteResult->Time, "a<bA");
    // A document type has to stand before the root element and after the one XML declaration. The
    // declaration is therefore written here, and the first 38 characters of the wrapped text are
    // dropped, the length of a declaration that names UTF-8. If the envelope's opening text
    // changes, this number has to change with it.
    m_wire->ReplyXml("<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaa\">]>" +
                     withTime("&a;").substr(38));
    // The entity would expand to just four letters; the refusal is for the document type as such,
    // not for the size of what it defines.
    EXPECT_EQ(soap_recv___qor3__TrafficFlowRoute(&m_soap, &route), kSoapDtdRefused) << "a document type";
    // Where the readers recurse (fault codes hold codes), the nesting limit stops them; the fault that
    // cannot be read leaves the HTTP status as the error.
    std::string codes;
    // Each round opens a Subcode without closing it, so ten thousand of them lie inside one
    // another, and a reader that calls itself once per level needs a limit to keep its stack.
    for (int i = 0; i < 10000; ++i)
        codes += "<s:Subcode><s:Value>s:x</s:Value>";
    m_wire->ReplyXml(SoapWire::Envelope("<s:Fault><s:Code><s:Value>s:Sender</s:Value>" + codes, 2));
    EXPECT_NE(soap_recv___qor3__TrafficFlowRoute(&m_soap, &route), SOAP_OK);
    // The two bytes ff and fe cannot occur in valid UTF-8. The text that looks like a comment
    // stands inside the quoted Time value, so it is part of that value.
    m_wire->ReplyXml(withTime("\xff\xfe<!-- fine -->"));
    const int bytes = soap_recv___qor3__TrafficFlowRoute(&m_soap, &route);
    // Passing the bytes through and refusing them are both acceptable; the test only rules out
    // other errors.
    EXPECT_TRUE(bytes == SOAP_OK || bytes == SOAP_UTF_ERROR) << bytes;
}

// A start tag may carry a few hundred attributes; past that the message is refused as it arrives, before
// the runtime's attribute list (searched once per attribute) is built. Equals signs in quoted values,
// in text and in end tags count nothing.
TEST_F(ReplyTest, AStartTagWithMoreAttributesThanAnyMessageHasIsRefused) {
    // Time is the first attribute and the loop starts at 1, so the tag has exactly the number
    // asked for: 3 gives Time, x1 and x2. Time is in double quotes and the rest in single ones,
    // which makes the counter handle both kinds.
    auto result = [](unsigned attributes, const std::string& inValue) {
        std::string tag = "<q:TrafficFlowRouteResult Time=\"" + inValue + "\"";
        for (unsigned i = 1; i < attributes; ++i)
            tag += " x" + std::to_string(i) + "='1'";
        return SoapWire::Envelope("<q:TrafficFlowRouteResponse>" + tag +
                                  "/>a=b=c</q:TrafficFlowRouteResponse>");
    };
    struct Case {
        unsigned attributes;
        std::string inValue;
        int error;
    };
    // The first and last rows stand on either side of the limit: the maximum passes and one more
    // is refused. The middle row has 5000 equals signs, a closing bracket and a single quote
    // inside a double-quoted value; counting a sign there, or ending the tag or value early, would
    // change its outcome.
    const Case cases[] = {
        {kSoapMaxAttributes, "t", SOAP_OK},
        {kSoapMaxAttributes, std::string(5000, '=') + ">'", SOAP_OK},
        {kSoapMaxAttributes + 1, "t", kSoapAttributesRefused},
    };
    _qor3__TrafficFlowRouteResponse route;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        m_wire->ReplyXml(result(c.attributes, c.inValue));
        EXPECT_EQ(soap_recv___qor3__TrafficFlowRoute(&m_soap, &route), c.error);
    }
    // A flood of one element, generated as it is read: refused at once, not after a minute and a half.
    const std::string open = SoapWire::Envelope("<q:TrafficFlowRouteResponse><q:TrafficFlowRouteResult ");
    // One repetition has 6 characters, so this makes 100000 attributes in a tag that never closes.
    // The count has to be kept while the text arrives, because waiting for the end of the tag
    // would mean taking in the whole flood.
    m_wire->ReplyGenerated(open.substr(0, open.find("</s:Body>")), "a=\"1\" ", 100000 * 6);
    EXPECT_EQ(soap_recv___qor3__TrafficFlowRoute(&m_soap, &route), kSoapAttributesRefused);
}

} // namespace
