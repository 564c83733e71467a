// Addresses for SDK clients over the Monaco extract (monaco.osm.pbf, OpenStreetMap data (c)
// OpenStreetMap contributors, Open Database License 1.0; see tools/mapset/tests/OsmExtracts.h): the
// geocoder reads the imported set through the trip services' place sources.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "LiveMsg/MsgBytes.h"
#include "app/AppSearchSession.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "geocode/GeoModule.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "msg/MsgQueueExports.h"
#include "msg/MsgResultSets.h"
#include "msg/MsgTracking.h"
#include "msg/tests/OwnNotifierName.h"
#include "msg/tests/RecordingMessenger.h"
#include "qorapp/qorsdkmain/QorSdkGeocode.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "qorapp/qorsdkmain/tests/SdkClientRun.h"
#include "qorsdk/MsgStartUp.h"
#include "qorsdk/Qorsdk.h"
#include "region/tests/RegionTestFiles.h"
#include "testsupport/ChildProcess.h"
#include "trip/tests/KeptModules.h"

namespace {

// The initialiser runs the call ahead of the test bodies. Only its effect matters and nothing
// reads the flag, hence maybe_unused.
[[maybe_unused]] const bool g_ownNotifier = testsupport::UseOwnNotifierName();

// The OSM point of "54 Boulevard d'Italie" and of "10 Avenue Princesse Grace" (addr:housenumber nodes).
constexpr double kItaliePoint[] = {43.748922, 7.434709};
// Both pairs hold latitude first, while GeoDistance takes longitude first, so the calls below pass
// [1] before [0].
constexpr double kGracePoint[] = {43.743377, 7.431721};

// The callbacks from here to TestNextStop fill the slots of SdkTripServices around the place
// sources. They do no work, because the geocoding tests need the sources entry.
int32_t TestTripId() {
    return -1;
}
int TestHere(StopRecord*) {
    return 0;
}
void TestRestart() {}
void TestDraw(AppHub*, int32_t) {}
void TestBox(const char16_t*) {}
void TestRoute(CTrip*) {}
// Both outputs are written, so a caller never reads an unset distance or time.
void TestNextStop(double* miles, int32_t* minutes) {
    *miles = 0;
    *minutes = 0;
}

// Widens byte by byte. The step through uint8_t stops sign extension where char is signed: byte
// 0xE9 becomes 0x00E9, not 0xFFE9. A multi-byte UTF-8 character would become several units, so
// this suits the plain ASCII texts used here.
std::u16string Wide(const char* text) {
    std::u16string out;
    for (const char* p = text; *p; ++p)
        out.push_back(char16_t(uint8_t(*p)));
    return out;
}

TEST(SdkGeocode, TheHouseNumberGoesWhereTheAddressFormatSays) {
    region::RegionTables tables;
    const std::string regions = regiontest::SmallRegions(), countries = regiontest::SmallCountries(),
                      states = regiontest::SmallStates();
    tables.AddRegionData(regions.data(), regions.size());
    tables.AddCountryData(countries.data(), countries.size());
    // Feeds the states one line at a time, newline included. The text has to end in a newline: if
    // find returned npos, end + 1 would wrap to 0 and the loop would start over.
    for (size_t at = 0; at < states.size();) {
        const size_t end = states.find('\n', at);
        tables.AddStateLine(states.substr(at, end - at + 1).c_str());
        at = end + 1;
    }
    tables.ComputeMembers();
    tables.currentRegion = 3; // Europe: its code names no country, states are looked up
    struct Case {
        const region::RegionTables* tables;
        const char* state;
        int32_t number;
        const char16_t* address;
    };
    // The region stays the same and the state varies. The last row passes no tables at all and
    // expects the number after the street; its number is the largest int32_t, so all ten digits
    // must come through. The row with -3 shows that a sign is kept.
    const Case cases[] = {
        {&tables, "TX", 12, u"12 Main St"}, // no such state in the region
        {&tables, "BY", 12, u"Main St 12"}, // Germany's 'A'
        {&tables, "", -3, u"-3 Main St"},   // no jurisdiction, the region's code is no country's
        {&tables, "CA", 7, u"7 Main St"},   // Cantal, France: a format without 'A'
        {nullptr, "TX", 2147483647, u"Main St 2147483647"},
    };
    for (const Case& c : cases) {
        StopRecord stop;
        // std::copy below writes no terminator, so the texts rely on the reset record for the zero
        // that ends them.
        ResetStopRecord(&stop);
        const std::u16string state = Wide(c.state);
        std::copy(state.begin(), state.end(), stop.State);
        std::u16string street = u"Main St";
        std::copy(street.begin(), street.end(), stop.Address);
        // Rewrites stop.Address in place: the street goes in as plain "Main St" and comes back
        // with the number before or after it.
        SdkStreetWithNumber(c.tables, &stop, c.number);
        EXPECT_EQ(std::u16string(stop.Address), std::u16string(c.address)) << c.state << " " << c.number;
    }
    // A street that fills the field keeps it, cut at its end.
    StopRecord full;
    ResetStopRecord(&full);
    // Fills every unit but the last, which is left for the terminator. Putting "54 " in front
    // needs three more units, so three of the x's drop off the end and the length stays
    // kAddressUnits - 1.
    for (int i = 0; i < StopRecord::kAddressUnits - 1; ++i)
        full.Address[i] = u'x';
    SdkStreetWithNumber(&tables, &full, 54);
    EXPECT_EQ(std::u16string(full.Address).size(), size_t(StopRecord::kAddressUnits - 1));
    // The record has no state, so the number goes in front, as in the row with the empty state
    // above.
    EXPECT_EQ(full.Address[0], u'5');

    // Codes of two and of three letters both count, and letter case does not matter. A code
    // missing from the table, an empty one and one of four letters are all unknown.
    EXPECT_EQ(tables.IsKnownCountryCode("de"), 1);
    EXPECT_EQ(tables.IsKnownCountryCode("USA"), 1);
    EXPECT_EQ(tables.IsKnownCountryCode("NA"), 0);
    EXPECT_EQ(tables.IsKnownCountryCode(""), 0);
    EXPECT_EQ(tables.IsKnownCountryCode("XYZW"), 0);
}

// What a client reads from one search answer. The vectors run in parallel: indexes[i] and
// cities[i] come from the same row. kind and more start at -1, so a page that was never filled
// differs from one whose header says 0.
struct AddressPage {
    int32_t kind = -1, more = -1;
    std::vector<int32_t> indexes;
    std::vector<std::string> cities;
};
// Reads an answer back through the exported parser calls, as a client would. The parse returns a
// handle that has to be deleted, so the texts are copied into the page before that happens.
AddressPage ReadAddressPage(const std::vector<uint8_t>& b) {
    AddressPage page;
    const int32_t h = Msg_SearchParse(b.data(), uint32_t(b.size()));
    int32_t status = 0, rows = 0;
    uint8_t more = 0;
    Msg_SearchGetHeader(h, &page.kind, &status, &rows, &more);
    page.more = more;
    for (int32_t r = 0; r < rows; ++r) {
        // Declared inside the loop, so a row the getter leaves unfilled shows up as "" and -1
        // instead of repeating the row before it.
        char city[64] = "";
        int32_t index = -1;
        Msg_SearchGetDetails(h, r, nullptr, 0, city, sizeof city, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                             nullptr, nullptr, nullptr, nullptr, &index);
        page.indexes.push_back(index);
        page.cities.push_back(city);
    }
    Msg_ParserDelete(h);
    return page;
}

// Pages of seven results: each row once, in order, the last page's more 0, then empty pages.
TEST(SdkAddressSearch, PagesOfTheResults) {
    // The messenger in core records what sdk sends. It is declared first and so outlives sdk.
    InstalledCore core;
    QorSdkMain sdk(nullptr);
    // Seven records with the cities "A" to "G". The test keeps no pointer to them and frees none,
    // leaving them to the list.
    for (int i = 0; i < 7; ++i) {
        auto* stop = HeapNew<StopRecord>();
        ResetStopRecord(stop);
        stop->City[0] = char16_t(u'A' + i);
        sdk.searchResults.Append(stop);
    }
    struct Step {
        int32_t kind, page;
        std::vector<int32_t> rows;
        int32_t more;
        bool restart;
    };
    // The steps share sdk.searchNext, so their order matters. Two pages of five give rows 0-4 and
    // 5-6, then nothing is left. The page of 2147483647 must not overflow when added to the
    // position. Sizes 0 and -4 give no rows but leave more at 1, and the page of 3 after them
    // still begins at row 0, so a negative size does not move the position back.
    const Step steps[] = {
        {1, 5, {0, 1, 2, 3, 4}, 1, false},
        {1, 5, {5, 6}, 0, false},
        {1, 5, {}, 0, false},
        {2, 2147483647, {0, 1, 2, 3, 4, 5, 6}, 0, true},
        {1, 0, {}, 1, true},
        {1, -4, {}, 1, false},
        {1, 3, {0, 1, 2}, 1, false},
    };
    for (const Step& s : steps) {
        if (s.restart) sdk.searchNext = 0;
        // Emptied for each step, so that sent[0] is this step's answer and the size check counts
        // nothing older.
        core.messenger.sent.clear();
        sdk.SendAddressResults(s.kind, s.page);
        ASSERT_EQ(core.messenger.sent.size(), 1u);
        const AddressPage page = ReadAddressPage(core.messenger.sent[0].bytes);
        EXPECT_EQ(page.kind, s.kind);
        EXPECT_EQ(page.indexes, s.rows) << s.page;
        EXPECT_EQ(page.more, s.more) << s.page;
        EXPECT_GE(sdk.searchNext, 0);
        EXPECT_LE(sdk.searchNext, 7);
    }
    // A page request of the client (type 5, kind 1) goes on from there.
    core.messenger.sent.clear();
    std::vector<uint8_t> more(64);
    const AddressSearchRequest request(5, 0, 0, 0, 0, 0, 0, "", "", "", "", "", 10);
    // Write returns the number of bytes it used, and the 64-byte buffer is cut to that length
    // before it is sent.
    more.resize(request.Write(more.data(), uint32_t(more.size())));
    sdk.Dispatch(MSG_ID_AddressSearch, SdkMessageView{more.data(), uint32_t(more.size())});
    ASSERT_EQ(core.messenger.sent.size(), 1u);
    // The last step stopped after row 2, so a request for ten rows gets the four that remain.
    EXPECT_EQ(ReadAddressPage(core.messenger.sent[0].bytes).indexes, (std::vector<int32_t>{3, 4, 5, 6}));
}

// The imported set is opened once and shared by the suite, while each test gets its own core and
// sdk. A null s_set means there is no usable extract, and SetUp then skips the test.
class SdkGeocodeMonacoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = mapsettest::OsmExtract("monaco.osm.pbf");
        if (!mapsettest::HaveOsmExtract(path)) return;
        directionstest::KeepModulesUp();
        Geo_GetContextList();
        s_set = new geotest::ImportedGeoSet;
        // A set that fails to open is dropped again, so the tests are skipped just as they are
        // when the extract is absent.
        if (!s_set->Open(path)) {
            delete s_set;
            s_set = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete s_set;
        s_set = nullptr;
    }
    void SetUp() override {
        if (s_set == nullptr) GTEST_SKIP() << "no Monaco extract";
        // The values are matched by position, so their order has to follow the members of
        // SdkTripServices, with the place sources sitting between the callbacks.
        services = {&TestTripId, &TestHere,      &TestRestart, &TestDraw,
                    &TestBox,    s_set->sources, &TestRoute,   &TestNextStop};
        // Registers the address of a fixture member, so TearDown has to take it back before the
        // fixture is destroyed.
        QorSdkMain_SetTripServices(&services);
        core = std::make_unique<InstalledCore>();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a skip in SetUp; in that case nothing was
        // installed.
        if (s_set == nullptr) return;
        core.reset();
        QorSdkMain_SetTripServices(nullptr);
    }

    // Returns a copy, which stays valid when a test clears the sent list. It is empty if nothing
    // was sent.
    std::vector<uint8_t> Last() const {
        return core->messenger.sent.empty() ? std::vector<uint8_t>() : core->messenger.sent.back().bytes;
    }
    static std::vector<uint8_t> Geocode(int32_t house, const char* street, const char* postcode,
                                        const char* city) {
        // Layout: the header in front, the house number at byte 16, the address record from byte
        // 20. The vector is resized to the record's wire size before its pointers are taken, since
        // resizing can move the data.
        std::vector<uint8_t> m(20);
        MsgHeader(MSG_ID_RequestGeocode).Write(m.data());
        msgwire::PutI32(m.data() + 16, house);
        const GeocodeRequestRecord record("", street, city, "", postcode, "", 0, 0);
        m.resize(20 + record.WireSize());
        record.Write(m.data() + 20, m.data() + m.size());
        return m;
    }
    // The code and the place of a Generic Information 9 answer.
    static bool ReadGeocode(const std::vector<uint8_t>& b, int32_t* code, int32_t* lat, int32_t* lon) {
        const int32_t h = Msg_GenericInformationParse(b.data(), uint32_t(b.size()));
        uint32_t infoId = 0;
        int32_t rows = 0;
        Msg_GenericInformationGetHeader(h, &infoId, code, &rows);
        // Without a row, lat and lon keep their old values, so a caller that reuses its variables
        // has to check the result first.
        if (rows > 0)
            Msg_GenericInformationGetDetails(h, 0, lat, lon, nullptr, nullptr, nullptr, 0, nullptr, 0);
        Msg_ParserDelete(h);
        // True only for a geocode answer with exactly one row. The code is not judged here; the
        // tests compare it themselves.
        return infoId == kSdkInfoGeocode && rows == 1;
    }
    static std::vector<uint8_t> Reverse(double lat, double lon) {
        // Latitude goes at byte 16 and longitude at byte 20, both in millionths of a degree:
        // 43.743377 is sent as 43743377.
        std::vector<uint8_t> m(24);
        MsgHeader(MSG_ID_ReverseGeocode).Write(m.data());
        msgwire::PutI32(m.data() + 16, MsgMicroDegrees(lat));
        msgwire::PutI32(m.data() + 20, MsgMicroDegrees(lon));
        return m;
    }
    // The id is passed apart from the one in the message header, which lets a test send two that
    // disagree. The view points into m, which lives until Dispatch returns.
    void Send(uint32_t id, const std::vector<uint8_t>& m) {
        sdk.Dispatch(id, SdkMessageView{m.data(), uint32_t(m.size())});
    }

    static inline geotest::ImportedGeoSet* s_set = nullptr;
    SdkTripServices services{};
    std::unique_ptr<InstalledCore> core;
    QorSdkMain sdk{nullptr};
};

TEST_F(SdkGeocodeMonacoTest, AnAddressIsGeocodedWithItsCode) {
    Send(MSG_ID_RequestGeocode, Geocode(54, "Boulevard d'Italie", "98000", "Monaco"));
    int32_t code = -1, lat = 0, lon = 0;
    ASSERT_TRUE(ReadGeocode(Last(), &code, &lat, &lon));
    EXPECT_EQ(code, 0);
    // The place may lie up to 150 metres from the OSM point; an exact match is not required.
    EXPECT_LE(GeoDistance(lon, lat, MsgMicroDegrees(kItaliePoint[1]), MsgMicroDegrees(kItaliePoint[0]),
                          kGeoUnitMetres),
              150.0)
        << lat << "," << lon;
    // A street without a number is one place; the beginning of several streets' names has several
    // candidates.
    Send(MSG_ID_RequestGeocode, Geocode(0, "Boulevard d'Italie", "98000", "Monaco"));
    ASSERT_TRUE(ReadGeocode(Last(), &code, &lat, &lon));
    EXPECT_EQ(code, 0);
    Send(MSG_ID_RequestGeocode, Geocode(0, "Avenue Saint", "98000", "Monaco"));
    ASSERT_TRUE(ReadGeocode(Last(), &code, &lat, &lon));
    // An ambiguous street still comes with a place: ReadGeocode has already required one row.
    EXPECT_EQ(code, 255);
}

TEST_F(SdkGeocodeMonacoTest, ReverseGeocodingAnswersTheRequestsCoordinates) {
    Send(MSG_ID_ReverseGeocode, Reverse(kGracePoint[0], kGracePoint[1]));
    std::vector<uint8_t> b = Last();
    ASSERT_FALSE(b.empty());
    int32_t lat = 0, lon = 0, house = -1;
    char street[128] = "", city[64] = "", state[8] = "", zip[24] = "", county[64] = "";
    ASSERT_EQ(Msg_ReverseGeocodeInfo(b.data(), uint32_t(b.size()), &lat, &lon, &house, street, sizeof street,
                                     city, sizeof city, state, sizeof state, zip, sizeof zip, county,
                                     sizeof county),
              1);
    // The answer repeats the requested coordinates exactly, not a point moved onto the street.
    EXPECT_EQ(lat, MsgMicroDegrees(kGracePoint[0]));
    EXPECT_EQ(lon, MsgMicroDegrees(kGracePoint[1]));
    EXPECT_NE(std::string(street), "") << "a street of Monaco";
    EXPECT_EQ(std::string(city), "Monaco");

    // Nothing to snap at (0, 0), nor for a request cut before its coordinates: the coordinates asked,
    // empty texts, house number 0.
    std::vector<uint8_t> cut = Reverse(1, 1);
    // Twenty bytes keep the header and the latitude of 1000000 but lose the longitude, which the
    // answer then gives as 0.
    cut.resize(20);
    for (const std::vector<uint8_t>& m : {Reverse(0, 0), cut}) {
        const int32_t asked = msgwire::GetI32(m.data() + 16);
        core->messenger.sent.clear();
        Send(MSG_ID_ReverseGeocode, m);
        b = Last();
        ASSERT_FALSE(b.empty());
        // house is set to -1 and the texts still hold the Monaco answer, so the zero and the empty
        // strings below must have been written by this reply.
        house = -1;
        Msg_ReverseGeocodeInfo(b.data(), uint32_t(b.size()), &lat, &lon, &house, street, sizeof street, city,
                               sizeof city, state, sizeof state, zip, sizeof zip, county, sizeof county);
        EXPECT_EQ(lat, asked);
        EXPECT_EQ(lon, 0);
        EXPECT_EQ(house, 0);
        EXPECT_STREQ(street, "");
        EXPECT_STREQ(city, "");
    }
}

TEST_F(SdkGeocodeMonacoTest, BadGeocodeRequests) {
    // Another id in the header: ignored.
    std::vector<uint8_t> other = Geocode(54, "Boulevard d'Italie", "98000", "Monaco");
    // Only the header changes; the body stays a valid geocode request, so the mismatched id alone
    // causes the silence.
    MsgHeader(MSG_ID_ReverseGeocode).Write(other.data());
    Send(MSG_ID_RequestGeocode, other);
    EXPECT_TRUE(core->messenger.sent.empty());
    // Texts of 1000 bytes, odd house numbers, and the request cut anywhere: one answer each.
    const std::string long1000(1000, 'a');
    const std::vector<std::vector<uint8_t>> cases = {
        Geocode(0, long1000.c_str(), long1000.c_str(), long1000.c_str()),
        Geocode(-5, "Rue Grimaldi", "", "Monaco"), Geocode(2147483647, "Rue Grimaldi", "98000", "Monaco")};
    for (const std::vector<uint8_t>& m : cases) {
        core->messenger.sent.clear();
        Send(MSG_ID_RequestGeocode, m);
        EXPECT_EQ(core->messenger.sent.size(), 1u);
    }
    const std::vector<uint8_t> whole = Geocode(54, "Boulevard d'Italie", "98000", "Monaco");
    // Starts with 16 bytes, the header without a house number. Steps of five move the cut through
    // all four alignments of a 32-bit field: 16, 21, 26, 31.
    for (size_t n = 16; n < whole.size(); n += 5) {
        core->messenger.sent.clear();
        Send(MSG_ID_RequestGeocode, std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
        EXPECT_EQ(core->messenger.sent.size(), 1u) << n;
    }
}

TEST_F(SdkGeocodeMonacoTest, CitySearchesOnTheAddressSession) {
    SearchSessionSources sources;
    sources.geo = s_set->sources;
    // Registered before any search, so that the hub's search session is made over the Monaco
    // sources. The maker is process-wide and is taken out again at the end of the test.
    AppSearchSession_Register(sources);
    AppHub hub;
    QorSdkMain withHub(&hub);
    // Remembered to check at the end that searches with their own maximum leave the user's setting
    // as it was.
    const int32_t typeAhead = GetConfigStore()->GetInt("User Settings", "MaxTypeAhead");
    // Sends one search and requires exactly one answer. The returned page holds the rows sent to
    // the client, while withHub.searchResults keeps the full results for the checks that follow.
    auto search = [&](int32_t type, const char* text, const char* state, int32_t max, int32_t choice = 0,
                      int32_t number = 0) {
        core->messenger.sent.clear();
        const AddressSearchRequest request(type, 0, 0, 0, 0, number, choice, text, "", "", state, "", max);
        std::vector<uint8_t> m(request.WireSize());
        m.resize(request.Write(m.data(), uint32_t(m.size())));
        withHub.Dispatch(MSG_ID_AddressSearch, SdkMessageView{m.data(), uint32_t(m.size())});
        EXPECT_EQ(core->messenger.sent.size(), 1u);
        return core->messenger.sent.empty() ? AddressPage{} : ReadAddressPage(core->messenger.sent[0].bytes);
    };
    const AddressPage mona = search(1, "Mona", "", 5);
    EXPECT_EQ(mona.kind, 1);
    ASSERT_FALSE(mona.cities.empty());
    EXPECT_EQ(mona.cities[0], "Monaco");
    ASSERT_FALSE(withHub.searchResults.Count() == 0);
    // The state filter: the place's own state in other letters keeps it, another state drops it.
    const std::string own = [&] {
        char text[8] = {};
        WideToNarrow(withHub.searchResults.GetAt(0)->State, -1, text, sizeof text);
        // tolower is undefined for negative values other than EOF, hence the uint8_t step. The
        // zero bytes stay zero, so the string still ends in the right place.
        for (char& c : text)
            c = char(std::tolower(uint8_t(c)));
        return std::string(text);
    }();
    // Skipped for a place without a state, because an empty filter would prove nothing.
    if (!own.empty()) EXPECT_FALSE(search(1, "Mona", own.c_str(), 5).cities.empty()) << own;
    EXPECT_TRUE(search(1, "Mona", "CA", 5).cities.empty());
    // Odd requests: a page each, nothing more.
    for (int32_t type : {-1, 0, 9})
        EXPECT_TRUE(search(type, "Mona", "", 5).cities.empty()) << type;
    // The pages are not looked at; the check inside search that one answer comes is the test.
    for (int32_t max : {0, -1, 2147483647})
        search(1, "Mona", "", max);
    // Streets of the first city: never the street list's first entry, as many as asked.
    search(1, "Monaco", "", 5);
    const AddressPage streets = search(3, "Boulevard", "", 3);
    EXPECT_EQ(streets.kind, 3);
    SearchSession* session = AppHub_GetSearchSession(&hub);
    ASSERT_NE(session, nullptr);
    const CResultList& list = *session->List(2);
    ASSERT_GE(list.Items().Count(), 2u) << "Monaco has boulevards";
    EXPECT_LE(streets.indexes.size(), 3u);
    // searchResults holds every street but the first entry, even though the page sent was limited
    // to three. The casts keep the subtraction signed.
    EXPECT_EQ(int64_t(withHub.searchResults.Count()), int64_t(list.Items().Count()) - 1);
    if (const auto* first = dynamic_cast<const StreetResultItem*>(list.Items().GetAt(0))) {
        const std::u16string firstName = Wide(first->streetName.GetBuffer());
        for (uint32_t i = 0; i < withHub.searchResults.Count(); ++i)
            EXPECT_NE(std::u16string(withHub.searchResults.GetAt(i)->Address), firstName) << i;
    }
    // A choice naming no street: an empty page of kind 4.
    const AddressPage none = search(4, "", "", 5, 999);
    EXPECT_EQ(none.kind, 4);
    EXPECT_TRUE(none.indexes.empty());
    EXPECT_TRUE(search(4, "", "", 5, 2147483647).indexes.empty());
    EXPECT_TRUE(search(4, "", "", 5, -2).indexes.empty());

    // A street chosen among the candidates, with a house number: the house, where the whole-address
    // geocoder puts "7 Avenue Albert II, 98000 Monaco" (43.728928, 7.415387).
    search(1, "Monaco", "", 5);
    search(3, "Avenue Albert II", "", 50);
    int32_t albert = -1;
    // A choice is sent as an index into these results, so the street is found by its name instead
    // of a fixed position.
    for (uint32_t i = 0; i < withHub.searchResults.Count() && albert < 0; ++i)
        if (std::u16string(withHub.searchResults.GetAt(i)->Address) == u"Avenue Albert II") albert = int32_t(i);
    ASSERT_GE(albert, 0) << "the candidates name Avenue Albert II";
    search(4, "", "", 5, albert, 7);
    ASSERT_EQ(withHub.searchResults.Count(), 1u) << "one house";
    // The record belongs to searchResults, so it is read before the next search refills the list.
    const StopRecord* house = withHub.searchResults.GetAt(0);
    EXPECT_LE(GeoDistance(house->Longitude, house->Latitude, MsgMicroDegrees(7.415387), MsgMicroDegrees(43.728928),
                          kGeoUnitMetres),
              50.0)
        << house->Latitude << "," << house->Longitude;
    const AddressPage noHouse = search(4, "", "", 5, albert, 9999);
    EXPECT_EQ(noHouse.kind, 4);
    EXPECT_TRUE(noHouse.indexes.empty());
    // A number the street does not have selects no single house: an empty page.
    EXPECT_EQ(withHub.searchResults.Count(), 0u);
    EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "MaxTypeAhead"), typeAhead);
    AppHub::RegisterMaker(HubRow::kSearchSession, nullptr);
}


TEST_F(SdkGeocodeMonacoTest, AClientGeocodesAndReverseGeocodes) {
    // The static runs AddRef once per process and no release follows here, so the instance keeps a
    // reference beyond this test.
    [[maybe_unused]] static const bool kept_up = (Qorsdk::Instance().AddRef(), true);
    // The recording messenger goes before the listener is made, since this test reads what a
    // client prints and not the recorded messages. TearDown's second reset then does nothing.
    core.reset();
    sdkclienttest::ClientListener listener;
    ASSERT_TRUE(listener.Listening());
    SearchSessionSources sources;
    sources.geo = s_set->sources;
    AppSearchSession_Register(sources);
    AppHub hub;
    QorSdkMain navigator(&hub);
    // Runs the client with these command words against navigator and returns the printed text.
    auto run = [&](const std::vector<std::string>& words) { return listener.Output(navigator, words); };
    const std::string geocode = run(
        {"geocode", "--house", "54", "--street", "Boulevard d'Italie", "--zip", "98000", "--city", "Monaco"});
    const size_t at = geocode.find("geocode code 0 ");
    ASSERT_NE(at, std::string::npos) << geocode;
    double lat = 0, lon = 0;
    // Scans from the position found above, so anything printed earlier does not matter. Both
    // numbers must parse.
    ASSERT_EQ(std::sscanf(geocode.c_str() + at, "geocode code 0 %lf,%lf", &lat, &lon), 2) << geocode;
    EXPECT_LE(GeoDistance(MsgMicroDegrees(lon), MsgMicroDegrees(lat), MsgMicroDegrees(kItaliePoint[1]),
                          MsgMicroDegrees(kItaliePoint[0]), kGeoUnitMetres),
              150.0)
        << geocode;
    // The match begins after the house number and runs to the end of the line, so the street,
    // postcode and city are fixed but the number is not.
    EXPECT_NE(geocode.find(" Boulevard d'Italie | 98000 Monaco\n"), std::string::npos) << geocode;
    // Options stand anywhere; without --verbose the link's states are not printed.
    EXPECT_EQ(geocode.find("state "), std::string::npos) << geocode;
    const std::string reverse = run({"reverse", "43.743377,7.431721"});
    EXPECT_NE(reverse.find("address "), std::string::npos) << reverse;
    EXPECT_NE(reverse.find(" | Monaco | "), std::string::npos) << reverse;
    const std::string cities = run({"search", "city", "Mona", "--max", "5", "--wait", "10"});
    // Fixes only the whole degrees of the first result's latitude.
    EXPECT_NE(cities.find("result 0 43."), std::string::npos) << cities;
    EXPECT_NE(cities.find(" | Monaco | "), std::string::npos) << cities;
    EXPECT_NE(cities.find("\nmore "), std::string::npos) << cities;
    AppHub::RegisterMaker(HubRow::kSearchSession, nullptr);
}

} // namespace
