// Place searches from SDK clients over the imported Monaco extract (monaco.osm.pbf, OpenStreetMap data
// (c) OpenStreetMap contributors, Open Database License 1.0; see tools/mapset/tests/OsmExtracts.h): the
// POI sets the importer writes, scanned by a manager of the suite; the position, the route cells and
// the distance unit are the test's.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "LiveMsg/MsgBytes.h"
#include "config/ConfigStore.h"
#include "msg/MsgQueueExports.h"
#include "msg/MsgResultSets.h"
#include "msg/tests/OwnNotifierName.h"
#include "msg/tests/RecordingMessenger.h"
#include "poi/MainPOISet.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "qorapp/qorsdkmain/tests/SdkClientRun.h"
#include "qorapp/qorsdkmain/QorSdkPoi.h"
#include "qorsdk/MsgStartUp.h"
#include "qorsdk/Qorsdk.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

// Searches go to a dispatcher as encoded request bytes, and the tests check the single page each
// one answers with. The suite set-up imports the extract once and fills the manager, which the
// service functions hand out together with the values in g_fakes. Search starts a search and Next
// continues it: the found results and the place reached live in the sdk object, so the order of
// calls within a test matters. Expected values come from the search object itself, from a second
// search run directly on the manager, or from the test's own settings. The last test takes the
// same route through a separate client process.
[[maybe_unused]] const bool g_ownNotifier = testsupport::UseOwnNotifierName();

// Byte offset of the request kind in a written search request; cutting a message to this length
// keeps bytes 0 to 39 and drops the kind and what follows.
constexpr uint32_t kRequestKindAt = 40;
// The Casino and the place the pharmacies are searched around.
constexpr int32_t kCasinoLat = 43739300, kCasinoLon = 7427700;
// Coordinates are whole millionths of a degree: 43731000 is 43.7310, the figure the client test
// passes as text.
constexpr int32_t kPharmaciesLat = 43731000, kPharmaciesLon = 7424000;
constexpr int32_t kPharmacyCategory = 351;
// The root of the category tree: a search for it takes places of every kind, and the category list
// must leave it out.
constexpr int32_t kEveryCategory = 2;

// What the service functions answer with. SetUp puts the defaults back before each test, so a test
// may change a value and leave it changed.
struct Fakes {
    bool havePosition = true;
    int32_t lat = kCasinoLat, lon = kCasinoLon;
    int32_t distUnits = 0;
    std::vector<uint32_t> routeCells;
    // Stays at -1 until the route cells are asked for, so a radius seen here proves the request
    // got that far.
    double routeRadius = -1;
} g_fakes;

// Owned by the suite: made in SetUpTestSuite, deleted and nulled in TearDownTestSuite, and reached
// by the dispatcher through TestManager.
POISetManager* g_manager = nullptr;
POISetManager* TestManager() {
    return g_manager;
}
// Longitude comes first here, while requests carry latitude first. With no position it returns 0
// and leaves both outputs untouched.
int TestPosition(int32_t* lon, int32_t* lat) {
    if (!g_fakes.havePosition) return 0;
    *lon = g_fakes.lon;
    *lat = g_fakes.lat;
    return 1;
}
// The radius is recorded even when there are no cells, so a test can check the value asked for
// although the answer is false and nothing is found.
bool TestRouteCells(int32_t, int32_t, double radius, int32_t, CDynArray<uint32_t>& out) {
    g_fakes.routeRadius = radius;
    for (uint32_t cell : g_fakes.routeCells)
        out.Append(cell);
    return !g_fakes.routeCells.empty();
}
int32_t TestDistUnits() {
    return g_fakes.distUnits;
}
// Filled by position, so the order must follow the fields of SdkPoiServices. It is installed by
// address, which is why it lives at namespace scope and not in SetUp.
const SdkPoiServices kServices{&TestManager, &TestPosition, &TestRouteCells, &TestDistUnits};

struct Row {
    std::string name, address, city;
    int32_t lat = 0, lon = 0, number = 0;
    double distance = 0;
};
struct Page {
    std::vector<Row> rows;
    // A page that was read holds 0 or 1 here; -1 remains only where Ask had no answer to read.
    int32_t more = -1;
};

// Decodes an answer through the client-side parser functions and copies every row into strings of
// its own before the parser is deleted. Fields the tests don't compare are passed as null with
// size 0.
Page ReadPage(const std::vector<uint8_t>& bytes) {
    Page page;
    const int32_t h = Msg_POIParse(bytes.data(), uint32_t(bytes.size()));
    // The count starts at 0, so a header that could not be read and wrote nothing gives an empty
    // page instead of a loop over garbage.
    int32_t status = 0, count = 0;
    uint8_t more = 0;
    EXPECT_EQ(Msg_POIGetHeader(h, &status, &count, &more), 1);
    page.more = more;
    for (int32_t i = 0; i < count; ++i) {
        Row r;
        char name[256] = "", address[256] = "", city[256] = "";
        Msg_POIGetDetails(h, i, name, sizeof name, address, sizeof address, city, sizeof city, nullptr, 0,
                          nullptr, 0, nullptr, 0, &r.lat, &r.lon, nullptr, 0, nullptr, 0, &r.number,
                          &r.distance);
        r.name = name;
        r.address = address;
        r.city = city;
        page.rows.push_back(r);
    }
    Msg_ParserDelete(h);
    return page;
}

class SdkPoiMonacoTest : public ::testing::Test {
protected:
    // Without the extract it returns quietly and the tests skip; a failed import or an empty scan
    // is reported as a failure first. Either way s_ready stays false, and whatever was already
    // made is deleted by TearDownTestSuite.
    static void SetUpTestSuite() {
        testsupport::KeepUtilityModuleUp();
        const std::string path = mapsettest::OsmExtract("monaco.osm.pbf");
        if (!mapsettest::HaveOsmExtract(path)) return;
        s_dir = new testsupport::TempDir;
        std::string error;
        OsmImportOptions options;
        options.poiCategoryFile = std::string(TROVELA_SOURCE_DIR) + "/content/poi/categories.txt";
        if (!testsupport::ImportOsmExtractShared(path, options, s_dir->Path(), &error)) {
            ADD_FAILURE() << error;
            return;
        }
        s_data = new ToolDataSet(ToolDataFolder(s_dir->Path()));
        g_manager = new POISetManager;
        CWideString places;
        places.AssignNarrow("\\places");
        if (!s_data->HasGrids() || g_manager->ScanFolder(places) == 0) {
            ADD_FAILURE() << "no POI sets in " << s_dir->Path();
            return;
        }
        // These sources point into s_data, so they are usable only as long as the data set lives.
        s_places.registry = &s_data->Registry();
        s_places.links = {&s_data->Indexes(), &s_data->Manager(), nullptr};
        for (uint32_t i = 0; i < g_manager->SetCount(); ++i)
            if (auto* set = dynamic_cast<MainPOISet*>(g_manager->SetAt(i))) set->SetPlaceSources(s_places);
        // Set last, after every step has succeeded: SetUp and TearDown rely on this flag alone.
        s_ready = true;
    }
    static void TearDownTestSuite() {
        // The manager goes first because its sets were given sources pointing into the data set,
        // and the folder goes last because the data set was opened on it.
        delete g_manager;
        delete s_data;
        delete s_dir;
        g_manager = nullptr;
        s_data = nullptr;
        s_dir = nullptr;
        s_ready = false;
    }
    // Each test gets a new dispatcher, hence no search and no page position left over from the
    // test before.
    void SetUp() override {
        if (!s_ready) GTEST_SKIP() << "no imported Monaco extract";
        g_fakes = Fakes{};
        QorSdkMain_SetPoiServices(&kServices);
        core = std::make_unique<InstalledCore>();
        sdk = std::make_unique<QorSdkMain>(nullptr);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after SetUp has skipped, when nothing was installed.
        if (!s_ready) return;
        // Reverse order of SetUp: the dispatcher goes while the core and the services it was made
        // with are still in place.
        sdk.reset();
        core.reset();
        QorSdkMain_SetPoiServices(nullptr);
    }

    static std::vector<uint8_t> Request(const char* name, int32_t category, int32_t radius, int32_t page,
                                        int32_t lat, int32_t lon, int32_t type, int32_t kind) {
        PoiSearchRequest request;
        request.categoryId = category;
        request.radius = radius;
        request.pageSize = page;
        request.latitude = lat;
        request.longitude = lon;
        request.searchType = type;
        request.requestKind = kind;
        SetTextField(request.nameText, name);
        std::vector<uint8_t> bytes(request.WireSize());
        // The buffer is sized by WireSize and then cut to what Write reports, so the message has
        // no unwritten tail.
        bytes.resize(request.Write(bytes.data(), uint32_t(bytes.size())));
        return bytes;
    }
    // The page the dispatcher answers the request with.
    Page Ask(const std::vector<uint8_t>& bytes) {
        // Earlier answers are dropped so that the count below covers this request alone: exactly
        // one message, neither silence nor a second page.
        core->messenger.sent.clear();
        sdk->Dispatch(MSG_ID_PoiSearch, SdkMessageView{bytes.data(), uint32_t(bytes.size())});
        EXPECT_EQ(core->messenger.sent.size(), 1u);
        // EXPECT lets the test run on, so this return keeps the lines below from indexing an empty
        // list.
        if (core->messenger.sent.empty()) return {};
        EXPECT_EQ(msgwire::GetU32(core->messenger.sent[0].bytes.data()), MSG_ID_PoiSearch);
        return ReadPage(core->messenger.sent[0].bytes);
    }
    Page Search(const char* name, int32_t category, int32_t radius, int32_t page, int32_t lat, int32_t lon,
                int32_t type = SdkPoiArea::kCircleToo5) {
        return Ask(Request(name, category, radius, page, lat, lon, type, kPoiNewSearch));
    }
    // Carries no name, category or place: only the page size counts, and the results are those of
    // the last search on this dispatcher.
    Page Next(int32_t page) { return Ask(Request("", 0, 0, page, 0, 0, 0, kPoiNextPage)); }

    static inline testsupport::TempDir* s_dir = nullptr;
    static inline ToolDataSet* s_data = nullptr;
    static inline GeoPlaceSources s_places;
    static inline bool s_ready = false;
    std::unique_ptr<InstalledCore> core;
    std::unique_ptr<QorSdkMain> sdk;
};

TEST_F(SdkPoiMonacoTest, PagesFollowEachOtherToTheLastResult) {
    const Page first = Search("", kEveryCategory, 1, 10, kCasinoLat, kCasinoLon);
    ASSERT_NE(sdk->poiSearch, nullptr);
    const int32_t count = int32_t(sdk->poiSearch->GetCount());
    // At least 25 results make three pages of ten, so there is a page in the middle as well as a
    // first and a last.
    ASSERT_GE(count, 25) << "the Casino has many places within a mile";
    std::vector<Row> all = first.rows;
    std::vector<int32_t> mores{first.more};
    for (Page p = first; p.more == 1;) {
        p = Next(10);
        all.insert(all.end(), p.rows.begin(), p.rows.end());
        mores.push_back(p.more);
    }
    ASSERT_EQ(int32_t(all.size()), count);
    // Rounded up: 25 results give 34 / 10 = 3 pages, while 20 give 29 / 10 = 2, with no empty page
    // at the end. The first page is counted in mores too.
    const size_t pages = size_t((count + 9) / 10);
    ASSERT_EQ(mores.size(), pages);
    for (size_t k = 0; k + 1 < pages; ++k)
        EXPECT_EQ(mores[k], 1) << k;
    EXPECT_EQ(mores.back(), 0);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].distance, all[i].distance) << "nearest first, at " << i;
    // After the last: empty, nothing more.
    const Page after = Next(10);
    EXPECT_TRUE(after.rows.empty());
    EXPECT_EQ(after.more, 0);

    // A page size of 0 moves nothing but tells results remain; one of 2^31 - 1 takes them all once.
    Search("", kEveryCategory, 1, 3, kCasinoLat, kCasinoLon);
    const Page none = Next(0);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.more, 1);
    const Page negative = Next(-5);
    EXPECT_TRUE(negative.rows.empty());
    EXPECT_EQ(negative.more, 1);
    const Page rest = Next(2147483647);
    // The search took three rows and the pages of 0 and -5 took none, so all but three are left
    // and the first of them is all[3] of the earlier, identical search.
    EXPECT_EQ(int32_t(rest.rows.size()), count - 3);
    EXPECT_EQ(rest.more, 0);
    ASSERT_FALSE(rest.rows.empty());
    EXPECT_EQ(rest.rows[0].name, all[3].name) << "the page goes on where the last stopped";
}

TEST_F(SdkPoiMonacoTest, TheCentreRadiusAndAreaOfTheSearch) {
    // 0x0FFFFFFF in either coordinate: around the position, whatever the other says.
    Search("", kEveryCategory, 1, 5, kSdkOwnPosition, 123);
    ASSERT_NE(sdk->poiSearch, nullptr);
    EXPECT_EQ(sdk->poiSearch->Params().centreX, kCasinoLon);
    EXPECT_EQ(sdk->poiSearch->Params().centreY, kCasinoLat);
    EXPECT_EQ(sdk->poiSearch->Params().originX, kCasinoLon);
    // Kept to show further down that a later search reuses this object.
    POISearchWrapper* const search = sdk->poiSearch;

    // Kilometres: the radius is searched in miles.
    g_fakes.distUnits = 1;
    Search("", kEveryCategory, 10, 5, kCasinoLat, kCasinoLon, SdkPoiArea::kCircle);
    EXPECT_DOUBLE_EQ(sdk->poiSearch->Radius(), 6.21371192237334);
    EXPECT_EQ(sdk->poiSearch, search) << "one search object, reset and reused";

    // An area kind outside 1 to 5 starts nothing: the first page of what the last search found.
    const uint32_t found = sdk->poiSearch->GetCount();
    // It asks for pharmacies, yet the count must stay that of the previous search: the category
    // was ignored and only the page position went back to the start.
    const Page again = Search("", kPharmacyCategory, 1, 5, kCasinoLat, kCasinoLon, 9);
    EXPECT_EQ(sdk->poiSearch->GetCount(), found);
    EXPECT_EQ(again.rows.size(), 5u);
    EXPECT_EQ(again.more, found > 5 ? 1 : 0);

    // Along the route: the cells the guidance gives, nothing without them.
    g_fakes.distUnits = 0;
    const Page alongNothing =
        Search("", kEveryCategory, 3, 5, kCasinoLat, kCasinoLon, SdkPoiArea::kAlongRoute);
    EXPECT_TRUE(alongNothing.rows.empty());
    EXPECT_EQ(alongNothing.more, 0);
    EXPECT_EQ(g_fakes.routeRadius, 3.0);

    // No position at all: nothing searched, an empty page.
    g_fakes.havePosition = false;
    // Here the marker stands in the longitude, the other coordinate from the first search of this
    // test.
    const Page lost = Search("", kEveryCategory, 1, 5, 7, kSdkOwnPosition);
    EXPECT_TRUE(lost.rows.empty());
    EXPECT_EQ(lost.more, 0);

    // The reset Generic Data 55 asks for: the next page is empty.
    g_fakes.havePosition = true;
    // Leaves results waiting, so that the empty page below can only come from the reset.
    Search("", kEveryCategory, 1, 5, kCasinoLat, kCasinoLon);
    sdk->ResetPoiSearch();
    const Page reset = Next(5);
    EXPECT_TRUE(reset.rows.empty());
    EXPECT_EQ(reset.more, 0);
}

TEST_F(SdkPoiMonacoTest, PharmaciesAndMuseumsOfMonaco) {
    // The page of 50 must hold every pharmacy found, since its size is compared with the full
    // count of the direct search.
    const Page pharmacies = Search("", kPharmacyCategory, 2, 50, kPharmaciesLat, kPharmaciesLon);
    ASSERT_FALSE(pharmacies.rows.empty());
    // The set search's own answer for the same question.
    std::unique_ptr<POISearchWrapper> direct(g_manager->CreateSearch());
    direct->SetCategory(uint16_t(kPharmacyCategory));
    direct->SetCircle(kPharmaciesLon, kPharmaciesLat, 2.0);
    direct->SetReferencePoint(kPharmaciesLon, kPharmaciesLat);
    direct->Start(true, nullptr, true);
    ASSERT_EQ(direct->GetCount(), pharmacies.rows.size());
    for (size_t i = 0; i < pharmacies.rows.size(); ++i) {
        // The record belongs to the direct search and is read while that is alive; y is the
        // latitude and x the longitude.
        const auto* r = static_cast<const POIRecord*>(direct->GetResultAt(uint32_t(i)));
        EXPECT_EQ(pharmacies.rows[i].name, r->Name()) << i;
        // Compared exactly: both sides are the same calculation, and the message must carry the
        // double unrounded.
        EXPECT_EQ(pharmacies.rows[i].distance, r->distance) << i;
        EXPECT_EQ(pharmacies.rows[i].lat, r->y);
        EXPECT_EQ(pharmacies.rows[i].lon, r->x);
        EXPECT_LE(pharmacies.rows[i].distance, 2.0);
        if (i > 0) EXPECT_LE(pharmacies.rows[i - 1].distance, pharmacies.rows[i].distance);
    }

    const Page ocean = Search("Ocean", kEveryCategory, 2, 10, kCasinoLat, kCasinoLon);
    bool museum = false;
    for (const Row& r : ocean.rows) {
        EXPECT_NE(r.name.find("Ocean"), std::string::npos) << r.name;
        museum = museum || r.name == "Oceanographic Museum";
    }
    EXPECT_TRUE(museum);
}

TEST_F(SdkPoiMonacoTest, TheCategoryRows) {
    core->messenger.sent.clear();
    // Message id at byte 0, the wanted information at byte 16, zero elsewhere; the answer must
    // repeat the 4 as its information id.
    uint8_t request[24] = {};
    msgwire::PutU32(request, MSG_ID_GenericInformation);
    msgwire::PutI32(request + 16, 4);
    sdk->Dispatch(MSG_ID_GenericInformation, SdkMessageView{request, sizeof request});
    ASSERT_EQ(core->messenger.sent.size(), 1u);
    const std::vector<uint8_t>& b = core->messenger.sent[0].bytes;
    const int32_t h = Msg_GenericInformationParse(b.data(), uint32_t(b.size()));
    uint32_t infoId = 0;
    int32_t count = 0;
    ASSERT_EQ(Msg_GenericInformationGetHeader(h, &infoId, nullptr, &count), 1);
    EXPECT_EQ(infoId, 4u);
    bool pharmacy = false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        char name[64] = "";
        Msg_GenericInformationGetDetails(h, i, &id, nullptr, nullptr, nullptr, name, sizeof name, nullptr, 0);
        EXPECT_NE(id, kEveryCategory) << "the root is no category of its own";
        pharmacy = pharmacy || (id == kPharmacyCategory && std::string(name) == "Pharmacy");
    }
    EXPECT_TRUE(pharmacy);
    Msg_ParserDelete(h);
}

// Any client's bytes: each request answers one page, none reads past the message.
TEST_F(SdkPoiMonacoTest, BadRequestsAnswerAPageAndNoMore) {
    EXPECT_TRUE(Next(10).rows.empty()) << "a page before any search";
    // Must outlive the table below, which keeps only a pointer to its characters.
    const std::string longName(300, 'x');
    struct Case {
        const char* what;
        int32_t radius, page, type, kind;
        const char* name;
    };
    const Case cases[] = {
        {"radius 0", 0, 10, 5, 1, ""},
        {"negative radius", -4, 10, 5, 1, ""},
        {"huge radius", 2147483647, 3, 1, 1, ""},
        {"page 0", 1, 0, 5, 1, ""},
        {"negative page", 1, -7, 5, 1, ""},
        {"page 10^6", 1, 1000000, 5, 1, ""},
        {"long name", 1, 10, 5, 1, longName.c_str()},
        {"kind 0", 1, 10, 5, 0, ""},
        {"kind 7", 1, 10, 5, 7, ""},
        {"type -1", 1, 10, -1, 1, ""},
        {"type 0", 1, 10, 0, 1, ""},
    };
    for (const Case& c : cases) {
        const Page p =
            Ask(Request(c.name, kEveryCategory, c.radius, c.page, kCasinoLat, kCasinoLon, c.type, c.kind));
        if (c.page < 1) EXPECT_TRUE(p.rows.empty()) << c.what;
        EXPECT_LE(int64_t(p.rows.size()), int64_t(c.page < 1 ? 0 : c.page)) << c.what;
        // The place reached must stay between 0 and the result count whatever the page size, or
        // the next page would start outside the results. A search object need not exist yet, hence
        // the test for null.
        if (sdk->poiSearch) EXPECT_LE(sdk->poiNext, int32_t(sdk->poiSearch->GetCount())) << c.what;
        EXPECT_GE(sdk->poiNext, 0) << c.what;
    }
    // Cut anywhere: an answer from what is there.
    const std::vector<uint8_t> whole = Request("Ocean", kEveryCategory, 1, 5, kCasinoLat, kCasinoLon, 5, 1);
    // Lengths 16, 19, 22 and so on: steps of 3 make the cuts fall inside four-byte fields as well
    // as between them. Ask checks that each still gets exactly one answer.
    for (size_t n = 16; n < whole.size(); n += 3) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        Ask(cut);
    }
    // A cut next-page request is a new search in the decoder's eyes only when its kind is missing.
    std::vector<uint8_t> next = Request("", 0, 0, 5, 0, 0, 0, kPoiNextPage);
    next.resize(kRequestKindAt);
    Ask(next);
}


// The whole way: sdkclient against the SDK library's messenger listening in this process, its queued
// requests handed to the dispatcher.
TEST_F(SdkPoiMonacoTest, AClientListsCategoriesAndPlaces) {
    // The library stays up after this client's shut-down for the suites that follow in this process.
    [[maybe_unused]] static const bool kept_up = (Qorsdk::Instance().AddRef(), true);
    // The recording messenger has to leave before the listener starts, because this test needs the
    // library's real one. The sdk object and the services stay in use.
    core.reset();
    sdkclienttest::ClientListener listener;
    ASSERT_TRUE(listener.Listening());
    auto run = [&](const std::vector<std::string>& words) { return listener.Output(*sdk, words); };
    const std::string categories = run({"categories"});
    EXPECT_NE(categories.find("category 351 Pharmacy\n"), std::string::npos) << categories;

    // The same centre and radius as in the direct pharmacy test, written in degrees and with the
    // category given by name.
    const std::string pharmacies =
        run({"poi", "pharmacy", "--near", "43.7310,7.4240", "--radius", "2", "--page", "5"});
    EXPECT_NE(pharmacies.find("poi 0 "), std::string::npos) << pharmacies;
    EXPECT_NE(pharmacies.find(" results in "), std::string::npos) << pharmacies;
    EXPECT_EQ(pharmacies.find("poi: 0 results"), std::string::npos) << pharmacies;

    // Around the navigator's position (the Casino): real places of Monaco.
    const std::string near = run({"poi", "2", "--name", "Ocean", "--radius", "2"});
    EXPECT_NE(near.find("Oceanographic Museum"), std::string::npos) << near;
}

} // namespace
