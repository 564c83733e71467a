// The route requester, the guidance's route and monitoring messages, traffic along a routed trip and a
// received "Traffic" turned into alerts: over a sketched map routed by the real route engine, with a
// recording messenger in the SDK core standing for the server (its answers dispatched through the
// options table as a connection thread would).
#include "qorapp/qorlivemain/live/LiveRoute.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "alert/AlertType.h"
#include "alert/TrafficEvent.h"
#include "alert/tests/RoutedSketchFixture.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "language/Language.h"
#include "msg/TrafficMessages.h"
#include "msg/tests/OwnNotifierName.h"
#include "msg/tests/RecordingMessenger.h"
#include "qorapp/qorlivemain/live/LiveModule.h"
#include "tools/mapset/TmcTables.h"
#include "trip/directions/TripDirections.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kShortWaitMs = 50;
constexpr int32_t kServerLink = int32_t(0x80000001u);

// The size must cover at least the 16 header bytes, which are written unchecked. The number at 16
// to 19 is left out when the message is too short for it, so cut answers can be built here too.
Bytes Answer(uint32_t id, uint32_t number, uint32_t size) {
    Bytes m(size, 0);
    MsgHeader(id).Write(m.data());
    if (size >= 20) msgwire::PutU32(m.data() + 16, number);
    return m;
}

// The count tells the requester how many answers make up the route, this summary included: with 3,
// the wait ends once summary, segments and image have come, in whatever order.
Bytes Summary(uint32_t number, int32_t count, int32_t value) {
    Bytes m = Answer(MSG_ID_RouteSummary, number, kRouteSummaryBytes);
    msgwire::PutI32(m.data() + kRouteSummaryCountAt, count);
    msgwire::PutI32(m.data() + kRouteSummaryValueAt, value);
    return m;
}

// Two maneuvers of 1000 and 500 thousandths of a mile.
Bytes Segments(uint32_t number, uint32_t size = kSegmentsRecordsAt + 2 * ManeuverList::kSegmentRecordBytes) {
    Bytes m = Answer(MSG_ID_Segments, number, size);
    // A record is written only if it fits whole, so a test can ask for a cut message without
    // writing past the buffer.
    for (uint32_t r = 0; r < 2 && kSegmentsRecordsAt + (r + 1) * ManeuverList::kSegmentRecordBytes <= size; ++r) {
        uint8_t* at = m.data() + kSegmentsRecordsAt + r * ManeuverList::kSegmentRecordBytes;
        // The distances are chosen so that the running total at the second maneuver is 1000 + 500
        // = 1500.
        msgwire::PutU32(at + 8, r == 0 ? 1000 : 500);
        msgwire::PutU16(at + 24, 'R');
    }
    return m;
}

// Each image byte holds its own offset in the message. With the default 40 bytes the image is the
// four bytes 36 to 39, and its first byte shows that the copy began at the right place. A size of
// 35 leaves no image at all.
Bytes MapImage(uint32_t number, uint32_t size = 40) {
    Bytes m = Answer(MSG_ID_MapResponse, number, size);
    for (uint32_t i = kMapResponseImageAt; i < size; ++i)
        m[i] = uint8_t(i);
    return m;
}

// "Traffic" items as a server writes them: links 1 km apart eastwards.
struct TrafficWireItems {
    std::vector<std::unique_ptr<TrafficItem>> items;
    void Add(const char* text, int32_t code, uint8_t kind, uint32_t links) {
        auto item = std::make_unique<TrafficItem>();
        SetTextField(item->text, text);
        item->value2 = code;
        item->kind = kind;
        for (uint32_t i = 0; i < links; ++i) {
            // At 43.73 degrees north, 12000 millionths of a degree of longitude are about 965 m.
            TrafficLinkRef ref{7420000 + 12000 * int32_t(i), 43730000};
            item->links.AppendCopy(&ref);
        }
        items.push_back(std::move(item));
    }
    // Adds up the sizes first and writes in a second pass, so the buffer never grows while pos
    // points into it. The end passed to Write bounds each item.
    Bytes Message() const {
        uint32_t size = kMsgHeaderBytes;
        for (const auto& item : items)
            size += item->WireSize();
        Bytes m(size, 0);
        MsgHeader(MSG_ID_Traffic).Write(m.data());
        uint8_t* pos = m.data() + kMsgHeaderBytes;
        for (const auto& item : items)
            pos = item->Write(pos, m.data() + m.size());
        return m;
    }
};

// The UI declarations' texts of the traffic keys: the key without its "traffic_".
class DeclaredTexts final : public CEventListener {
public:
    // Subscribed from construction to destruction, so a fixture that has this as a member gets its
    // texts answered during the whole test and leaves no listener behind.
    DeclaredTexts() : CEventListener(11, 0) { Subscribe(); }
    ~DeclaredTexts() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        // Payloads of other types, and text requests without a key, pass through untouched.
        auto* text = dynamic_cast<TextKeyPayload*>(payload);
        if (text == nullptr || text->key == nullptr) return 0;
        const std::u16string key(text->key);
        // rfind from position 0 succeeds only when the key starts with the prefix, whose length is
        // 8: "traffic_Northbound" gives "Northbound". Keys of other kinds are left without a text.
        if (key.rfind(u"traffic_", 0) == 0) text->output.Assign(key.substr(8).c_str());
        return 0;
    }
};

class LiveRouteTest : public alerttest::RoutedSketchTest {
protected:
    static void SetUpTestSuite() {
        testsupport::UseOwnNotifierName();
        SdkCore::Instance().AddRef();
    }
    void SetUp() override {
        // The base comes first, as it sets up the map and trips the tests work on; TearDown
        // releases the module before the base goes.
        RoutedSketchTest::SetUp();
        LiveModule::Instance().AddRef();
        core.messenger.links = {{kServerLink, kConnectionServer, false}};
        requester = LiveModule::GetRouteRequester();
        ASSERT_NE(requester, nullptr);
    }
    void TearDown() override {
        // Some hooks capture locals of the test body by reference, and those are gone by now.
        // Clearing the hook first keeps a send during the release from reaching them.
        core.messenger.onSend = nullptr;
        LiveModule::SetReplyWaitMs(0);
        LiveModule::Instance().Release();
        RoutedSketchTest::TearDown();
    }
    // The server answers a RouteRequest with these messages, built for the request's number.
    void AnswerRoute(std::vector<Bytes (*)(uint32_t)> answers) {
        core.messenger.onSend = [this, answers](const uint8_t* m, uint32_t length) {
            // Requests other than a whole RouteRequest get no answer, which also keeps the read at
            // offset 72 inside the message.
            if (length < kRouteRequestBytes || MsgId(m) != MSG_ID_RouteRequest) return;
            for (auto make : answers) {
                // The request's number is not known until it goes out, so the answers are given as
                // functions of the number and not as finished messages.
                const Bytes a = make(msgwire::GetU32(m + 72));
                MsgOptions::Dispatch(core.options.Find(MsgId(a.data())), a.data(), uint32_t(a.size()));
            }
        };
    }
    // Makes a trip with just these stops and runs no route on it, so maneuvers found in its
    // directions later came from the server's answers. The manager owns the trip; the caller gets
    // its id.
    int32_t TripWith(std::vector<StopRecord> stops) {
        TripManager* manager = Trip_GetManager();
        const int32_t id = manager->CreateTrip();
        CTrip* trip = manager->GetTrip(id);
        trip->ClearStops();
        for (const StopRecord& s : stops)
            trip->AppendStop(s);
        return id;
    }
    Bytes LastSent() { return core.messenger.sent.empty() ? Bytes() : core.messenger.sent.back().bytes; }

    InstalledCore core;
    RouteRequester* requester = nullptr;
};

// These wrappers have the exact one-argument type AnswerRoute takes; the default arguments of the
// functions they call are not part of a function pointer's type.
Bytes Summary3(uint32_t n) { return Summary(n, 3, 940); }
Bytes Segments2(uint32_t n) { return Segments(n); }
Bytes Image(uint32_t n) { return MapImage(n); }
// It announces a single answer. If the requester took it despite its old number, the wait would
// end too early, before the segments had come.
Bytes OlderSummary(uint32_t n) { return Summary(n - 1, 1, 0); }
Bytes OtherId(uint32_t n) { return Answer(0xF1000302, n, 24); }

// The two stops lie 24 bytes apart in the request: longitudes at 36 and 60, latitudes at 40 and
// 64. The second half of the test depends on the first, because it checks that those coordinates
// are sent again.
TEST_F(LiveRouteTest, TheRouteRequestCarriesTheTripsStopsTheLanguageAndTheImageSize) {
    AnswerRoute({&Summary3, &Segments2, &Image});
    const int32_t two = TripWith({StopOn("AB", 0.2), StopOn("CD", 0.8)});
    ASSERT_EQ(requester->RequestAndWait(two, 320, 240), kRouteAnswered);
    const Bytes m = LastSent();
    ASSERT_EQ(m.size(), 92u);
    EXPECT_EQ(MsgId(m.data()), MSG_ID_RouteRequest);
    EXPECT_EQ(msgwire::GetU32(m.data() + 12), 0u) << "four zero flag bytes";
    EXPECT_EQ(msgwire::GetU32(m.data() + 20), MSG_ID_PositionRecord);
    EXPECT_EQ(msgwire::GetI32(m.data() + 36), StopOn("AB", 0.2).Longitude);
    EXPECT_EQ(msgwire::GetI32(m.data() + 40), StopOn("AB", 0.2).Latitude);
    EXPECT_EQ(msgwire::GetI32(m.data() + 60), StopOn("CD", 0.8).Longitude);
    EXPECT_EQ(msgwire::GetU32(m.data() + 68), kRouteKindWithImage);
    EXPECT_EQ(msgwire::GetU32(m.data() + 72), requester->RequestNumber());
    // The language goes out one higher than its number here, so language 0 is sent as 1.
    EXPECT_EQ(m[85], uint8_t(LiveLanguageNumber() + 1));
    EXPECT_EQ(msgwire::GetU16(m.data() + 86), 320u);
    EXPECT_EQ(msgwire::GetU16(m.data() + 88), 240u);
    EXPECT_EQ(requester->SummaryValue(), 940);

    // A trip of one stop goes with the coordinates of the request before.
    const int32_t one = TripWith({StopOn("BE", 0.5)});
    ASSERT_EQ(requester->RequestAndWait(one, 0, 0), kRouteAnswered);
    EXPECT_EQ(msgwire::GetI32(LastSent().data() + 36), StopOn("AB", 0.2).Longitude);
    EXPECT_EQ(msgwire::GetI32(LastSent().data() + 64), StopOn("CD", 0.8).Latitude);
}

// The summary may come last, so answers have to be counted before their expected number is known.
// In the third order an older summary lies in between and must neither count nor set that number.
TEST_F(LiveRouteTest, TheThreeAnswersCompleteTheWaitInAnyOrderAndTheManeuversReachTheDirections) {
    const std::vector<std::vector<Bytes (*)(uint32_t)>> orders = {
        {&Summary3, &Segments2, &Image}, {&Segments2, &Image, &Summary3}, {&Image, &OlderSummary, &Summary3, &Segments2}};
    for (size_t o = 0; o < orders.size(); ++o) {
        SCOPED_TRACE(o);
        AnswerRoute(orders[o]);
        // A new trip for each order, so the two maneuvers cannot be left over from the round
        // before.
        const int32_t id = TripWith({StopOn("AB", 0.2), StopOn("CD", 0.8)});
        ASSERT_EQ(requester->RequestAndWait(id, 320, 240), kRouteAnswered);
        EXPECT_EQ(requester->Received(), 3);
        CTrip* trip = Trip_GetManager()->GetTrip(id);
        const ManeuverList& list = trip->GetDirections()->Maneuvers();
        ASSERT_EQ(list.Count(), 2u);
        EXPECT_DOUBLE_EQ(list.GetAt(1)->tripDistance, 1500.0) << "the times and totals recomputed";
        uint32_t length = 0;
        // The copy belongs to the caller, who gives it back with ProgramFree.
        uint8_t* image = requester->CopyImage(&length);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(length, 4u);
        EXPECT_EQ(image[0], 36);
        ProgramFree(image);
        // Another id counts nothing, even with the current number.
        const Bytes other = OtherId(requester->RequestNumber());
        EXPECT_EQ(requester->OnMessage(other.data(), uint32_t(other.size())), 0);
        EXPECT_EQ(requester->Received(), 3);
        Trip_GetManager()->DeleteTrip(id);
    }
}

// The answers come on a thread of their own, as a connection thread hands them over, while the
// requesting thread waits; the maneuvers reach the trip only through the waiting thread.
using LiveRouteConcurrentTest = LiveRouteTest;

// The connection thread just stores the segments; the waiting thread parses them into the trip.
// That is why the trip is read after RequestAndWait has returned, and why no segment bytes may be
// pending then.
TEST_F(LiveRouteConcurrentTest, AnswersFromAConnectionThreadCompleteTheWaitAndReachTheTripAfterIt) {
    std::thread connection;
    core.messenger.onSend = [&](const uint8_t* m, uint32_t length) {
        if (length < kRouteRequestBytes || MsgId(m) != MSG_ID_RouteRequest) return;
        const uint32_t n = msgwire::GetU32(m + 72);
        // The number is copied into the thread, since the request's bytes need not outlive the
        // send. The thread itself is kept in the test's local so that it can be joined.
        connection = std::thread([this, n] {
            for (const Bytes& a : {Segments(n), MapImage(n), Summary(n, 3, 1)})
                MsgOptions::Dispatch(core.options.Find(MsgId(a.data())), a.data(), uint32_t(a.size()));
        });
    };
    const int32_t id = TripWith({StopOn("AB", 0.2), StopOn("CD", 0.8)});
    // The result is kept and checked after the join. A failing ASSERT returns from the test, and
    // destroying a thread that is still joinable would end the whole program.
    const int32_t result = requester->RequestAndWait(id, 320, 240);
    connection.join();
    ASSERT_EQ(result, kRouteAnswered);
    EXPECT_EQ(Trip_GetManager()->GetTrip(id)->GetDirections()->Maneuvers().Count(), 2u);
    EXPECT_EQ(requester->PendingSegmentBytes(), 0u);
}

TEST_F(LiveRouteTest, BrokenAnswersCountOrStoreNothingTheyDoNotHold) {
    // Three of the four cases end by running out of time, so the wait is made short.
    LiveModule::SetReplyWaitMs(kShortWaitMs);
    struct Case {
        const char* name;
        int32_t summaryCount;
        uint32_t segmentsSize;
        uint32_t imageSize;
        int32_t result;
        uint32_t maneuvers;
        bool image;
    };
    // Counting and content are separate. In the first case three messages meet the count of 3 and
    // the wait succeeds, though neither segments nor image hold anything usable. In the others the
    // count can never be met by three answers, so the wait fails, yet the two maneuvers and the
    // four image bytes are stored.
    for (const Case& c : {Case{"segments of 123 bytes, an image of 35", 3, 123, 35, kRouteAnswered, 0, false},
                          Case{"a summary count of -1", -1, 268, 40, kRouteNotAnswered, 2, true},
                          Case{"a summary count of 0", 0, 268, 40, kRouteNotAnswered, 2, true},
                          Case{"a summary count of 2^31 - 1", 2147483647, 268, 40, kRouteNotAnswered, 2, true}}) {
        SCOPED_TRACE(c.name);
        core.messenger.onSend = [&](const uint8_t* m, uint32_t length) {
            if (length < kRouteRequestBytes || MsgId(m) != MSG_ID_RouteRequest) return;
            const uint32_t n = msgwire::GetU32(m + 72);
            for (const Bytes& a : {Segments(n, c.segmentsSize), MapImage(n, c.imageSize), Summary(n, c.summaryCount, 0)})
                MsgOptions::Dispatch(core.options.Find(MsgId(a.data())), a.data(), uint32_t(a.size()));
        };
        // The image of the request before is dropped only by a new Map Response.
        const int32_t id = TripWith({StopOn("AB", 0.2), StopOn("CD", 0.8)});
        EXPECT_EQ(requester->RequestAndWait(id, 1, 1), c.result);
        EXPECT_EQ(Trip_GetManager()->GetTrip(id)->GetDirections()->Maneuvers().Count(), c.maneuvers);
        uint32_t length = 0;
        uint8_t* image = requester->CopyImage(&length);
        EXPECT_EQ(image != nullptr && length == 4, c.image);
        ProgramFree(image);
        Trip_GetManager()->DeleteTrip(id);
    }
    // Messages cut before their request number, or without one, count nothing.
    const uint8_t shortOne[18] = {};
    // 18 bytes end inside the number at 16 to 19, so there is nothing to compare with the current
    // request.
    EXPECT_EQ(requester->OnMessage(shortOne, sizeof shortOne), 0);
    // The length alone would pass; the null pointer has to be noticed by itself.
    EXPECT_EQ(requester->OnMessage(nullptr, 100), 0);
}

TEST_F(LiveRouteTest, NoMessengerSendsNothingAndWaitsForNothing) {
    AbsentMember<MessengerPort> none(&SdkCore::SetMessenger);
    const int32_t id = TripWith({StopOn("AB", 0.2), StopOn("CD", 0.8)});
    // The reply wait is not shortened here: with nothing sent there is nothing to wait for.
    EXPECT_EQ(requester->RequestAndWait(id, 320, 240), kRouteNotAnswered);
    EXPECT_EQ(SendGuidanceRouteRequest(1, 2, 3, 4, 5, 6, 7, 8, 9), 0);
}

TEST_F(LiveRouteTest, TheGuidancesMessagesHaveTheirSizesAndFieldsInTheirOrder) {
    ASSERT_EQ(Live_GuidanceRouteRequest(7420000, 43730000, 90.04, 30.05, 7430000, 43740000, 55, 0, 76), 1);
    Bytes m = LastSent();
    ASSERT_EQ(m.size(), 92u);
    EXPECT_EQ(msgwire::GetU16(m.data() + 44), 301u) << "speed x 10, half away from zero";
    // 90.04 x 10 is 900.4 and becomes 900, while 30.05 x 10 is 300.5 and becomes 301. On the wire
    // the speed comes first, the reverse of the argument order.
    EXPECT_EQ(msgwire::GetU16(m.data() + 46), 900u);
    EXPECT_EQ(msgwire::GetU32(m.data() + 68), kRouteKindGuidance);
    // The number is the caller's own, at the same offset where the requester puts its number, so
    // answers to both kinds of request look alike but for its value.
    EXPECT_EQ(msgwire::GetU32(m.data() + 72), 55u);
    EXPECT_EQ(msgwire::GetU16(m.data() + 76), 76u);
    EXPECT_EQ(msgwire::GetU16(m.data() + 86), 0u);

    // The guidance's answers carry its number, not the requester's: they count nothing.
    const Bytes summary = Summary(55, 1, 0);
    EXPECT_EQ(requester->OnMessage(summary.data(), uint32_t(summary.size())), 0);

    // Emptied so that the size check below counts just the messages of the maneuver report.
    core.messenger.sent.clear();
    Live_ManeuverReport(12, 1);
    ASSERT_EQ(core.messenger.sent.size(), 1u);
    m = LastSent();
    ASSERT_EQ(m.size(), 56u);
    EXPECT_EQ(MsgId(m.data()), MSG_ID_NewMon2Mon);
    EXPECT_EQ(core.messenger.sent.back().destination, RecordingMessenger::kOnConnection - kServerLink);
    EXPECT_EQ(msgwire::GetI32(m.data() + 40), 12);
    EXPECT_EQ(msgwire::GetI32(m.data() + 44), 1);
    EXPECT_EQ(SendNewMon2Mon(1, 2, 3, 4, 5, 6, 7, 8), 1);
    m = LastSent();
    // The wire order is not the argument order: arguments 4 to 7 go to 16, 20, 28 and 32, the
    // first three to 40, 44 and 48, and the eighth to 52. Distinct values from 1 to 8 make a swap
    // of two fields show. The report above fills 40 and 44 in the same way.
    for (const auto& [at, value] : {std::pair{16, 4}, {20, 5}, {28, 6}, {32, 7}, {40, 1}, {44, 2}, {48, 3}, {52, 8}})
        EXPECT_EQ(msgwire::GetI32(m.data() + at), value) << at;

    Live_TravelTimeRequest(1, 2, 3, 4, 5, 6);
    m = LastSent();
    ASSERT_EQ(m.size(), 44u);
    EXPECT_EQ(MsgId(m.data()), MSG_ID_TravTimeReq);
    // The six arguments follow the 16-byte header in their order and end at byte 39.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(msgwire::GetI32(m.data() + 16 + 4 * i), i + 1);
}

// Traffic references: the route's first point in each level-0 cell it enters.
TEST_F(LiveRouteTest, ARouteInsideOneCellAsksWithOneReferencePoint) {
    const int32_t id = RouteAlongMainStreet();
    ASSERT_GT(RequestRouteTraffic(id, -1, true), 0);
    const Bytes m = LastSent();
    ASSERT_EQ(m.size(), 30u);
    EXPECT_EQ(MsgId(m.data()), MSG_ID_TrafficReq);
    // Header byte 13 follows the last argument: 4 for true here, 0 for false in the long route's
    // test.
    EXPECT_EQ(m[13], 4);
    // The number of reference points, which a whole route inside one cell keeps at 1.
    EXPECT_EQ(msgwire::GetU32(m.data() + 16), 1u);
    EXPECT_EQ(RequestRouteTraffic(TripWith({StopOn("AB", 0.2)}), -1, true), 0) << "no route, nothing asked";
}

class LongRouteTest : public LiveRouteTest {
protected:
    testsupport::MapSketch Sketch() const override {
        testsupport::MapSketch sketch("\n        A----B----C\n    ",
                                      {.metresPerCell = 2000, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
        sketch.Way("ABC", {{"class", "4"}, {"name", "Long Road"}});
        return sketch;
    }
};

TEST_F(LongRouteTest, ALookAheadDropsTheTrailingPointsBeyondItAndANegativeOneKeepsAll) {
    TripManager* manager = Trip_GetManager();
    const int32_t id = manager->CreateTrip();
    CTrip* trip = manager->GetTrip(id);
    const std::vector<MapSetLinkRef> ab = m_map->Links("AB"), bc = m_map->Links("BC");
    // Places a stop directly on a link. Percent counts in ten-thousandths along the link's own
    // direction, so on a reversed piece 500 becomes 9500 to mean the same spot.
    auto stop = [&](const MapSetLinkRef& piece, const GeoPoint& p, int16_t percent) {
        StopRecord r;
        ResetStopRecord(&r);
        r.Longitude = p.x;
        r.Latitude = p.y;
        r.Grid[0] = int32_t(piece.gridId);
        r.Link[0] = int16_t(piece.link);
        r.Percent[0] = int16_t(piece.reversed ? 10000 - percent : percent);
        r.Direction = 3;
        return r;
    };
    // The stops lie just inside the two ends of the road, on the first piece of AB and the last of
    // BC, so the route covers nearly all of it.
    trip->AppendStop(stop(ab.front(), m_sketch->Point('A'), 500));
    trip->AppendStop(stop(bc.back(), m_sketch->Point('C'), 9500));
    ASSERT_EQ(trip->RunRoute(nullptr, false, false), 0);
    ASSERT_GT(RequestRouteTraffic(id, -1, false), 0);
    const uint32_t all = msgwire::GetU32(LastSent().data() + 16);
    ASSERT_GE(all, 2u) << "20 km east cross level-0 cells";
    EXPECT_EQ(LastSent()[13], 0);
    ASSERT_GT(RequestRouteTraffic(id, 0.5, false), 0);
    EXPECT_EQ(msgwire::GetU32(LastSent().data() + 16), 1u) << "within 0 whole miles only the first";
    // 1000 miles reach far beyond a road of 20 km, so no point is dropped and the count equals
    // that of -1.
    ASSERT_GT(RequestRouteTraffic(id, 1000, false), 0);
    EXPECT_EQ(msgwire::GetU32(LastSent().data() + 16), all);
    manager->DeleteTrip(id);
}

// Received traffic as alerts, read back from the alert manager's traffic type.
class LiveTrafficTest : public LiveRouteTest {
protected:
    void SetUp() override {
        LiveRouteTest::SetUp();
        const std::string folder = m_installed->Root() + "/NA/data";
        std::filesystem::create_directories(folder);
        // The stream is a temporary, closed at the end of this statement, so the table is complete
        // on disk before it is registered below. Code 999 is left out on purpose for the test of
        // unknown events.
        std::ofstream(folder + "/tmcevtcode.dat", std::ios::binary) << std::string([] {
            const Bytes b = TmcEventCodeBytes({{36, 0, 1, "listed"}, {101, 0, 1, "queue"}, {201, 'U', 3, "accident"}});
            return std::string(b.begin(), b.end());
        }());
        m_events.Register(TmcFileId::kEventCodes, "LRGridDir", "tmcevtcode.dat");
        m_language.ClearTmcEventTexts();
        // The sources point at members of this fixture, which live as long as the test.
        sources.events = &m_events;
        sources.language = &m_language;
        sources.languageNumber = 0;
    }
    // The message parsed into the registry, applied; the events the traffic type holds afterwards.
    std::vector<TrafficEvent> Apply(const TrafficWireItems& items, int32_t* accepted = nullptr) {
        // The handle ties the steps together: the message is parsed into the queue behind it,
        // applied by handle, and deleted afterwards. The parsed pointer must not be used after
        // that.
        const int32_t handle = GetParsedMessageRegistry()->CreateParser(MSG_ID_Traffic);
        auto* parsed = dynamic_cast<TrafficResult*>(GetParsedMessageRegistry()->GetQueue(handle));
        EXPECT_NE(parsed, nullptr);
        const Bytes m = items.Message();
        ParseTrafficMessage(parsed, m.data(), uint32_t(m.size()));
        const int32_t n = ApplyTrafficMessage(handle, -1, 0, 0, sources);
        if (accepted) *accepted = n;
        Msg_ParserDelete(handle);
        std::vector<TrafficEvent> out;
        AlertType* type = AlertMgr_GetAlertType(AlertTypeIndex::kTraffic);
        for (int32_t i = 0; type && i < type->EventCount(); ++i) {
            // Events are copied out, so the returned list stays valid when a test resets the alert
            // type for its next round.
            TrafficEvent e;
            if (type->GetEventCopy(i, &e)) out.push_back(e);
        }
        return out;
    }

    DataFileRegistry m_events;
    Language m_language{nullptr};
    LiveTrafficSources sources;
    DeclaredTexts texts;
};

// An empty wide text may have no narrow form; building a std::string from a null pointer would be
// undefined.
std::string Narrow(const CWideString& w) {
    return w.GetNarrowText() ? w.GetNarrowText() : "";
}

// A part counts only when a star closes it. "A8*queue" therefore gives the road A8 but no event,
// and plain "A8" gives no road either. The direction follows after a space even when the location
// is empty, hence " Southbound". With language 2 no direction is added.
TEST_F(LiveTrafficTest, TheTextIsCutAtItsStarsAndTheDirectionAdded) {
    struct Case {
        const char* text;
        uint8_t kind;
        int32_t language;
        const char* road;
        const char* event;
        const char* location;
    };
    for (const Case& c : {Case{"A8*queue*Nice*", 'N', 0, "A8", "queue", "Nice Northbound"},
                          Case{"A8*queue", 'S', 0, "A8", "", " Southbound"},
                          Case{"A8", 'E', 0, "", "", " Eastbound"},
                          Case{"A8*queue*Nice*", 'W', 2, "A8", "queue", "Nice"}}) {
        SCOPED_TRACE(c.text);
        // The alert type keeps its events between rounds, so without this the count of one would
        // fail from the second case on.
        AlertMgr_GetAlertType(AlertTypeIndex::kTraffic)->ResetAll();
        sources.languageNumber = c.language;
        TrafficWireItems items;
        items.Add(c.text, 101, c.kind, 1);
        const std::vector<TrafficEvent> events = Apply(items);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(Narrow(events[0].roadText), c.road);
        EXPECT_EQ(Narrow(events[0].descriptionText), c.event);
        EXPECT_EQ(Narrow(events[0].locationText), c.location);
    }
}

// A single point has no order to reverse, so one event stands for both directions. With more links
// the item becomes two events, one for each direction of travel, and the accepted count is that of
// events, not items: one item gives 2.
TEST_F(LiveTrafficTest, BothDirectionsGoOnceWithOneLinkAndTwiceReversedWithMore) {
    TrafficWireItems one;
    one.Add("A8*queue*Nice*", 101, 'A', 1);
    int32_t accepted = 0;
    std::vector<TrafficEvent> events = Apply(one, &accepted);
    EXPECT_EQ(accepted, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Narrow(events[0].locationText), "Nice (Bothsides)");

    AlertMgr_GetAlertType(AlertTypeIndex::kTraffic)->ResetAll();
    TrafficWireItems three;
    three.Add("A8*queue*Nice*", 101, 'A', 3);
    events = Apply(three, &accepted);
    EXPECT_EQ(accepted, 2);
    ASSERT_EQ(events.size(), 2u);
    // The order in which the alert type holds the two events is not assumed; the one whose
    // location is plain "Nice" is the forward one.
    const TrafficEvent& ahead = Narrow(events[0].locationText) == "Nice" ? events[0] : events[1];
    const TrafficEvent& back = &ahead == &events[0] ? events[1] : events[0];
    EXPECT_EQ(Narrow(back.locationText), "NiceBothsides");
    ASSERT_EQ(ahead.locationPoints.Count(), 3u);
    ASSERT_EQ(back.locationPoints.Count(), 3u);
    // The links were written at x 7420000, 7432000 and 7444000, so the reversed event starts with
    // the point where the forward one ends. Each event's own position is its first point.
    EXPECT_EQ(back.locationPoints[0].x, ahead.locationPoints[2].x);
    EXPECT_EQ(ahead.x, ahead.locationPoints[0].x);
    EXPECT_EQ(back.x, back.locationPoints[0].x);

    AlertMgr_GetAlertType(AlertTypeIndex::kTraffic)->ResetAll();
    TrafficWireItems none;
    none.Add("A8*queue*Nice*", 101, 'N', 0);
    EXPECT_TRUE(Apply(none, &accepted).empty()) << "an item without links makes no event";
    EXPECT_EQ(accepted, 0);
}

TEST_F(LiveTrafficTest, TheTypeComesFromTheEventTable) {
    // Codes 36 and 101 differ in the table only in number and text and still get types 2 and 3.
    // Code 201 gets 5, and 999, which has no row, falls back to 4.
    for (const auto& [code, type] : {std::pair{36, 2}, {201, 5}, {101, 3}, {999, 4}}) {
        SCOPED_TRACE(code);
        AlertMgr_GetAlertType(AlertTypeIndex::kTraffic)->ResetAll();
        TrafficWireItems items;
        items.Add("A8*e*l*", code, 'N', 1);
        const std::vector<TrafficEvent> events = Apply(items);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, type);
    }
}

} // namespace
