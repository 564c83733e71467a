// Trips from SDK clients imported over the Monaco extract (monaco.osm.pbf, OpenStreetMap data (c)
// OpenStreetMap contributors, Open Database License 1.0; see tools/mapset/tests/OsmExtracts.h): the
// geocoder reads the imported set, the trips are the trip manager's in the set's device folder, and
// guidance, the map and the message box are the test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "LiveMsg/MsgBytes.h"
#include "dqorutil/GeoMath.h"
#include "geocode/GeoModule.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgQueueExports.h"
#include "msg/MsgResultSets.h"
#include "msg/MsgText.h"
#include "msg/TripMsg.h"
#include "msg/tests/OwnNotifierName.h"
#include "msg/tests/RecordingMessenger.h"
#include "platform/fs/DeviceFiles.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "qorapp/qorsdkmain/tests/SdkClientRun.h"
#include "qorsdk/MsgStartUp.h"
#include "testsupport/ChildProcess.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/tests/KeptModules.h"

namespace {

[[maybe_unused]] const bool g_ownNotifier = testsupport::UseOwnNotifierName();

constexpr uint32_t kGenericDataId = 0xF1000115;
constexpr uint32_t kResponseId = 0xF1000107;

struct Seen {
    int restarts = 0;
    int boxes = 0;
    std::vector<int32_t> drawn;
    bool haveHere = false;
    StopRecord here;
} g_seen;

int32_t TestTripId() {
    return TripManager::kCurrentTrip;
}
int TestHere(StopRecord* out) {
    if (!g_seen.haveHere) return 0;
    *out = g_seen.here;
    return 1;
}
void TestRestart() {
    ++g_seen.restarts;
}
void TestDraw(AppHub*, int32_t tripId) {
    g_seen.drawn.push_back(tripId);
}
void TestBox(const char16_t*) {
    ++g_seen.boxes;
}
// No vehicle: the trip is planned from its own first stop.
void TestRoute(CTrip* trip) {
    trip->RunRoute(nullptr, false, true);
}
void TestNextStop(double* miles, int32_t* minutes) {
    *miles = 0;
    *minutes = 0;
}

// The address of a stop, as a client writes it.
struct Address {
    const char* street;
    const char* postcode;
    const char* city;
};
constexpr Address kGrace{"10 Avenue Princesse Grace", "98000", "Monaco"};
constexpr Address kItalie{"54 Boulevard d'Italie", "98000", "Monaco"};
// Their OSM points (addr:housenumber nodes of the extract).
constexpr double kGracePoint[] = {43.743377, 7.431721};
constexpr double kItaliePoint[] = {43.748922, 7.434709};

class SdkTripsMonacoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = mapsettest::OsmExtract("monaco.osm.pbf");
        if (!mapsettest::HaveOsmExtract(path)) return;
        directionstest::KeepModulesUp();
        // The geocoder reads its settings at its first use, before the set's are installed.
        Geo_GetContextList();
        s_set = new geotest::ImportedGeoSet;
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
        std::filesystem::create_directories(platform::fs::DeviceRoot() + "/save");
        CWideString save;
        save.Assign(u"\\save\\");
        GetConfigStore()->SetUserDirectory("LRSaveDir", save);
        TripModule::Instance().AddRef();
        manager = Trip_GetManager();
        ASSERT_NE(manager, nullptr);
        Trip()->ClearStops();
        g_seen = Seen{};
        services = {&TestTripId, &TestHere,      &TestRestart, &TestDraw,
                    &TestBox,    s_set->sources, &TestRoute,   &TestNextStop};
        // The route engine reads the set's grids.
        Trip_SetGridOpener(&OpenGrid);
        Grid_SwapIndexes(&s_set->set.Indexes());
        Grid_SwapDataMgr(&s_set->set.Manager());
        QorSdkMain_SetTripServices(&services);
        core = std::make_unique<InstalledCore>();
    }
    void TearDown() override {
        if (s_set == nullptr) return;
        core.reset();
        Trip_SetGridOpener(nullptr);
        Grid_SwapIndexes(nullptr);
        Grid_SwapDataMgr(nullptr);
        QorSdkMain_SetTripServices(nullptr);
        TripModule::Instance().Release();
    }

    CTrip* Trip() { return manager->GetTrip(TripManager::kCurrentTrip); }

    // A Trip New of the addresses (or coordinates, or grid references) with the flags.
    static std::vector<uint8_t> TripNew(int32_t flags, const std::vector<Address>& stops) {
        const int32_t h = Msg_TripLoad(flags, 5, MSG_ID_TripNew);
        for (const Address& a : stops)
            Msg_TripAddStopWithHouseNum(h, a.street, nullptr, a.street, a.city, nullptr, a.postcode, nullptr,
                                        0, 0, 0, nullptr, nullptr, nullptr, 1);
        return Written(h);
    }
    static std::vector<uint8_t> Written(int32_t h) {
        TripMsg* trip = TripMsgOf(h);
        std::vector<uint8_t> m(size_t(trip->WireLength()));
        m.resize(trip->Write(m.data(), uint32_t(m.size()), 0x80000066, 2));
        Msg_ParserDelete(h);
        return m;
    }
    int32_t Dispatch(const std::vector<uint8_t>& m) {
        return sdk.Dispatch(MSG_ID_TripNew, SdkMessageView{m.data(), uint32_t(m.size())});
    }
    // The values of the Generic Data 4 reports, in order.
    std::vector<int32_t> StopCodes() const {
        std::vector<int32_t> codes;
        for (const SentMessage& s : core->messenger.sent)
            if (msgwire::GetU32(s.bytes.data()) == kGenericDataId &&
                msgwire::GetI32(s.bytes.data() + 16) == 4)
                codes.push_back(msgwire::GetI32(s.bytes.data() + 20));
        return codes;
    }
    void AddPlace(const char16_t* name, int32_t latitude, int32_t longitude) {
        StopRecord r;
        ResetStopRecord(&r);
        for (int i = 0; name[i]; ++i)
            r.Name[i] = name[i];
        r.Latitude = latitude;
        r.Longitude = longitude;
        Trip()->AppendStop(r);
    }
    std::u16string NameAt(int32_t i) { return Trip()->GetStop(i)->stop.Name; }

    static int OpenGrid(uint32_t gridId, GridRef& ref) {
        ref = s_set->set.Grid(gridId);
        return ref.Blob() ? kGridDone : kGridNotDone;
    }

    static inline geotest::ImportedGeoSet* s_set = nullptr;
    TripManager* manager = nullptr;
    SdkTripServices services{};
    std::unique_ptr<InstalledCore> core;
    QorSdkMain sdk{nullptr};
};

TEST_F(SdkTripsMonacoTest, WithoutTheImportBitTheTripGoesToTheUser) {
    AddPlace(u"A", 43740000, 7420000);
    EXPECT_EQ(Dispatch(TripNew(0x0002, {kGrace})), 0);
    EXPECT_EQ(Trip()->GetStopCount(), 1);
    EXPECT_TRUE(core->messenger.sent.empty());
}

TEST_F(SdkTripsMonacoTest, WithoutStopsTheTripIsEmptiedAndTheSenderAnswered) {
    AddPlace(u"A", 43740000, 7420000);
    EXPECT_EQ(Dispatch(TripNew(0x0100, {})), 1);
    EXPECT_EQ(Trip()->GetStopCount(), 0);
    EXPECT_EQ(StopCodes(), (std::vector<int32_t>{0}));
    ASSERT_FALSE(core->messenger.sent.empty());
    const std::vector<uint8_t>& response = core->messenger.sent.front().bytes;
    EXPECT_EQ(msgwire::GetU32(response.data()), kResponseId);
    EXPECT_EQ(msgwire::GetU32(response.data() + 16), MSG_ID_TripNew);
    EXPECT_EQ(msgwire::GetI32(response.data() + 24), 7);
    // A trip cut inside its stop changes nothing.
    AddPlace(u"B", 43740000, 7420000);
    const std::vector<uint8_t> whole = TripNew(0x0100, {kGrace});
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 3);
    EXPECT_EQ(Dispatch(cut), 1);
    EXPECT_EQ(Trip()->GetStopCount(), 1);
}

TEST_F(SdkTripsMonacoTest, TwoAddressesAreGeocodedAndInsertedBeforeTheTripsStops) {
    AddPlace(u"A", 43740000, 7420000);
    AddPlace(u"B", 43745000, 7425000);
    EXPECT_EQ(Dispatch(TripNew(0x0100, {kGrace, kItalie})), 1);
    EXPECT_EQ(StopCodes(), (std::vector<int32_t>{0, 0}));
    ASSERT_EQ(Trip()->GetStopCount(), 4);
    EXPECT_EQ(NameAt(0), u"10 Avenue Princesse Grace") << "the client's name stays";
    EXPECT_EQ(NameAt(2), u"A");
    EXPECT_EQ(NameAt(3), u"B");
    const double* points[] = {kGracePoint, kItaliePoint};
    for (int i = 0; i < 2; ++i) {
        const StopRecord& s = Trip()->GetStop(i)->stop;
        EXPECT_LE(GeoDistance(s.Longitude, s.Latitude, int32_t(points[i][1] * 1e6),
                              int32_t(points[i][0] * 1e6), kGeoUnitMetres),
                  150.0)
            << i << " at " << s.Latitude << "," << s.Longitude;
    }
    EXPECT_EQ(g_seen.restarts, 1);
    EXPECT_EQ(g_seen.drawn.size(), 1u);

    // The stop information answers with the trip's four stops, as "Trip" and as "Trip New".
    sdk.Dispatch(0xF1000282, SdkMessageView{core->messenger.sent.front().bytes.data(), 16});
    sdk.Dispatch(0xF1000215, SdkMessageView{core->messenger.sent.front().bytes.data(), 16});
    const size_t n = core->messenger.sent.size();
    ASSERT_GE(n, 2u);
    for (size_t k = n - 2; k < n; ++k) {
        const std::vector<uint8_t>& b = core->messenger.sent[k].bytes;
        const int32_t h = Msg_TripParse(b.data(), uint32_t(b.size()), MSG_ID_Trip);
        int32_t count = 0;
        ASSERT_EQ(Msg_TripGet(h, nullptr, nullptr, &count, nullptr, nullptr, nullptr, 0, 0), 1);
        EXPECT_EQ(count, 4);
        char name[8];
        Msg_TripGetStopInfo(h, 2, name, sizeof name, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                            0, nullptr, nullptr);
        EXPECT_STREQ(name, "A");
        Msg_ParserDelete(h);
    }
    EXPECT_EQ(msgwire::GetU32(core->messenger.sent[n - 2].bytes.data()), MSG_ID_Trip);
    EXPECT_EQ(msgwire::GetU32(core->messenger.sent[n - 1].bytes.data()), MSG_ID_TripNew);
}

TEST_F(SdkTripsMonacoTest, AppendingToAnEmptyTripStartsAtTheVehicle) {
    g_seen.haveHere = true;
    ResetStopRecord(&g_seen.here);
    g_seen.here.Latitude = 43735000;
    g_seen.here.Longitude = 7421000;
    g_seen.here.Name[0] = u'H';
    EXPECT_EQ(Dispatch(TripNew(0x0103, {kGrace})), 1);
    ASSERT_EQ(Trip()->GetStopCount(), 2);
    EXPECT_EQ(NameAt(0), u"H");
    EXPECT_EQ(NameAt(1), u"10 Avenue Princesse Grace");
}

TEST_F(SdkTripsMonacoTest, GridReferencesAndStopsOffTheMap) {
    // Square letters with digit groups of four and three: not the form, code 3.
    int32_t h = Msg_TripLoad(0x0100, 0, MSG_ID_TripNew);
    Msg_TripAddStop(h, "Grid", "", "", "", "", "", 0, 0, 0, "1234", "567", "TQ");
    EXPECT_EQ(Dispatch(Written(h)), 1);
    EXPECT_EQ(StopCodes(), (std::vector<int32_t>{3}));
    EXPECT_EQ(Trip()->GetStopCount(), 0);

    // Two stops far off the map: 11 each, with 0x4000 one box per stop.
    core->messenger.sent.clear();
    h = Msg_TripLoad(0x4100, 0, MSG_ID_TripNew);
    Msg_TripAddStop(h, "Sea", "", "", "", "", "", 10000000, 10000000, 0, nullptr, nullptr, nullptr);
    Msg_TripAddStop(h, "Sea", "", "", "", "", "", 11000000, 10000000, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(Dispatch(Written(h)), 1);
    EXPECT_EQ(StopCodes(), (std::vector<int32_t>{11, 11}));
    EXPECT_EQ(g_seen.boxes, 2);
    EXPECT_EQ(Trip()->GetStopCount(), 0);
}

TEST_F(SdkTripsMonacoTest, ResultSetsReportEachStop) {
    EXPECT_EQ(Dispatch(TripNew(0x0500, {kGrace})), 1);
    ASSERT_EQ(core->messenger.sent.size(), 1u);
    const std::vector<uint8_t>& b = core->messenger.sent[0].bytes;
    EXPECT_EQ(msgwire::GetU32(b.data()), MSG_ID_GeocodeResultSet);
    const int32_t h = Msg_SearchParse(b.data(), uint32_t(b.size()));
    int32_t kind = 0, status = -1, rows = 0;
    uint8_t more = 0;
    ASSERT_EQ(Msg_SearchGetHeader(h, &kind, &status, &rows, &more), 1);
    EXPECT_EQ(status, 0);
    EXPECT_GE(rows, 1);
    Msg_ParserDelete(h);
    EXPECT_EQ(Trip()->GetStopCount(), 1);
}

TEST_F(SdkTripsMonacoTest, SeveralCandidatesAndTooManyStops) {
    // A text several streets' names begin with has several candidates: 255, added unless 0x2000 says
    // otherwise. (A whole street without a number is one place.)
    const Address street{"Avenue Saint", "98000", "Monaco"};
    EXPECT_EQ(Dispatch(TripNew(0x2100, {street})), 1);
    EXPECT_EQ(StopCodes(), (std::vector<int32_t>{255}));
    EXPECT_EQ(Trip()->GetStopCount(), 0);
    core->messenger.sent.clear();
    EXPECT_EQ(Dispatch(TripNew(0x0100, {street})), 1);
    EXPECT_EQ(StopCodes(), (std::vector<int32_t>{255}));
    EXPECT_EQ(Trip()->GetStopCount(), 1);

    // 252 stops: dropped whole, without a reply.
    core->messenger.sent.clear();
    g_seen = Seen{};
    const std::vector<Address> many(252, kGrace);
    EXPECT_EQ(Dispatch(TripNew(0x0102, many)), 1);
    EXPECT_TRUE(core->messenger.sent.empty());
    EXPECT_EQ(Trip()->GetStopCount(), 1);
    EXPECT_EQ(g_seen.restarts, 0);
}


// The whole way of a client's route: sdkclient, the SDK library's messenger listening in this process as
// the navigator's does, the received requests handed to the dispatcher, the replies back to the client.
TEST_F(SdkTripsMonacoTest, AClientRoutesBetweenTwoAddresses) {
    // The library's own messenger this time, in the core until the test ends (the core started before
    // the library could give it its maker).
    core.reset();
    sdkclienttest::ClientListener listener;
    ASSERT_TRUE(listener.Listening());
    const std::string out = listener.Output(sdk, {"route", "10 Avenue Princesse Grace, 98000 Monaco",
                                                  "54 Boulevard d'Italie, 98000 Monaco"});
    EXPECT_NE(out.find("stop 0 code 0 43.74"), std::string::npos) << out;
    EXPECT_NE(out.find("stop 1 code 0 43.74"), std::string::npos) << out;
    double distance = 0;
    const size_t at = out.find("route: 1 legs ");
    ASSERT_NE(at, std::string::npos) << out;
    distance = std::atof(out.c_str() + at + std::strlen("route: 1 legs "));
    // At least the air distance between the two (0.41 mi), at most a few times it.
    EXPECT_GE(distance, 0.41) << out;
    EXPECT_LE(distance, 3.2) << out;

    const std::string stops = listener.Output(sdk, {"stops"});
    EXPECT_NE(stops.find("stop 0 10 Avenue Princesse Grace, 98000 Monaco | "), std::string::npos) << stops;
    EXPECT_NE(stops.find("stops: 2\n"), std::string::npos) << stops;
}

TEST(SdkTrips, ResultCodesOfTheQualityWords) {
    struct Case {
        uint32_t first, second;
        int32_t code;
    };
    const Case cases[] = {{0x001, 0, 1}, {0x002, 0, 12}, {0x004, 0, 13}, {0x008, 0, 7},    {0x040, 0, 8},
                          {0x080, 0, 9}, {0x100, 0, 10}, {0x003, 0, 1},  {0x200, 0x40, 0}, {0, 0x040, 5},
                          {0, 0x020, 6}, {0, 0x100, 4},  {0, 0x160, 5},  {0, 0x001, 0},    {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GeocodeResultCode(c.first, c.second), c.code) << std::hex << c.first << " " << c.second;
}

} // namespace
