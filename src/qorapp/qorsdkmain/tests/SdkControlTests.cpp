// SDK clients as a remote control: Generic Data against the settings and the trip manager of a
// temporary device, the other small requests against recorded map, receiver and live services.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgString.h"
#include "app/AppHub.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgQueueExports.h"
#include "msg/MsgRecords.h"
#include "msg/MsgTracking.h"
#include "msg/ParsedMessageRegistry.h"
#include "msg/SdkCore.h"
#include "msg/tests/OwnNotifierName.h"
#include "msg/tests/RecordingMessenger.h"
#include "qorapp/qorsdkmain/QorSdkControl.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "qorapp/qorsdkmain/tests/SdkClientRun.h"
#include "qorsdk/MsgStartUp.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "testsupport/ChildProcess.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripOptions.h"
#include "trip/tests/TripFixture.h"

namespace {

// Set up during static initialisation, before a test runs. Only the call's effect matters; the
// variable just gives it a place to happen.
[[maybe_unused]] const bool g_ownNotifier = testsupport::UseOwnNotifierName();

// The hub is given this id in SetUp, so the 7 in the recorded zoom and pan calls shows that the
// request went to the main map.
constexpr int32_t kMainMap = 7;

// Holds both the log of calls and the values that the recorded services answer with. It is global
// because the services are plain functions with no context argument, and SetUp replaces it so that
// nothing passes from one test to the next.
struct Recorded {
    std::vector<std::string> calls;
    bool receiver = false;
    uint32_t services = 0;
    int32_t language = 1;
    std::string appVersion = "1.2.3.4";
} g_rec;

int RecZoom(int32_t map, double factor) {
    // std::to_string writes six decimals, so a step of 150 percent is logged as 1.500000. The
    // expected texts depend on that format.
    g_rec.calls.push_back("zoom " + std::to_string(map) + " " + std::to_string(factor));
    return 0;
}
int RecPan(int32_t map, uint32_t flags, float step) {
    g_rec.calls.push_back("pan " + std::to_string(map) + " " + std::to_string(flags) + " " +
                          std::to_string(step));
    return 0;
}
void RecHold(bool open) {
    // Besides the log entry, the state is kept, so that RecHeld answers in line with the last open
    // or close.
    g_rec.calls.push_back(open ? "open" : "close");
    g_rec.receiver = open;
}
bool RecHeld() {
    return g_rec.receiver;
}
uint32_t RecServices(AppHub*) {
    return g_rec.services;
}
void RecSetServices(AppHub*, uint32_t s) {
    // Not logged: the rows check the resulting bits in g_rec.services instead.
    g_rec.services = s;
}
void RecShowDespite(AppHub*, uint8_t flag) {
    g_rec.calls.push_back("despite " + std::to_string(flag));
}
void RecMark(int32_t kind) {
    g_rec.calls.push_back("mark " + std::to_string(kind));
}
// Fixed figures that the detour test finds again as value2 and value3 of the reply.
void RecFigures(int32_t* length, int32_t* time) {
    *length = 12;
    *time = 34;
}
bool RecRoad(char* road, uint32_t roadSize, char* state, uint32_t stateSize) {
    // The name has 46 characters, and snprintf cuts it to the caller's buffer with the terminator
    // kept. The state is short enough to come through whole.
    std::snprintf(road, roadSize, "%s", "Boulevard du Larvotto, a road with a long name");
    std::snprintf(state, stateSize, "%s", "MCO");
    return true;
}
void RecAppVersion(char* out, uint32_t size) {
    std::snprintf(out, size, "%s", g_rec.appVersion.c_str());
}
int32_t RecLanguage() {
    return g_rec.language;
}
// Takes the place of the guidance trip's id, so requests meant for the guided trip reach the
// current trip without any guidance running.
int32_t CurrentTrip() {
    return TripManager::kCurrentTrip;
}

// The entries are matched by position, so their order has to follow the fields of
// SdkControlServices. The table has static storage, as its address is handed over in SetUp.
const SdkControlServices kRecorded{&RecZoom,     &RecPan,         &RecHold,        &RecHeld,
                                   &RecServices, &RecSetServices, &RecShowDespite, &RecMark,
                                   &RecFigures,  &RecRoad,        &RecAppVersion,  &RecLanguage};

// Counts the registry slots that still carry an id. Send expects 0 after each request, so a
// handler that keeps its parsed message fails in whichever test sent it.
uint32_t HeldSlots() {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    uint32_t held = 0;
    for (uint32_t i = 0; i < registry->Count(); ++i)
        if (registry->IdOf(int32_t(i)) != 0) ++held;
    return held;
}

std::vector<uint8_t> GenericData(int32_t dataId, int32_t value) {
    // The data id is at 16 and the value at 20, the same places that Answers reads in a reply. The
    // last four bytes stay 0.
    std::vector<uint8_t> m(28, 0);
    MsgHeader(MSG_ID_GenericData).Write(m.data());
    msgwire::PutI32(&m[16], dataId);
    msgwire::PutI32(&m[20], value);
    return m;
}

// Runs a dispatcher on a temporary device, with the messenger and the control services recorded. A
// test sends one request with Send and then looks at Answers or SentOf, at g_rec and at the
// settings.
class SdkControlTest : public triptest::TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        held = std::make_unique<triptest::TripModuleHeld>();
        ASSERT_NE(Trip_GetManager(), nullptr);
        Trip_GetManager()->ScanProfiles();
        g_rec = Recorded{};
        // A copy of the services in use with one entry replaced, so the other trip functions stay
        // as they were. The address of this member is installed, so TearDown has to take it out
        // again before the fixture goes.
        trips = SdkTripServicesInUse();
        trips.guidanceTripId = &CurrentTrip;
        QorSdkMain_SetTripServices(&trips);
        QorSdkMain_SetControlServices(&kRecorded);
        hub.SetMainMapId(kMainMap);
        // Speech is one object for the whole process, so a test before this one may have changed
        // it. The level 4 set here is what the row with a level out of range expects back.
        Speech& speech = Speech::Instance();
        speech.speechEnabled = false;
        speech.muted = false;
        speech.mutedSaved = false;
        speech.volumeMultiplier = 4;
        SdkCore::SetMenuFlag(1);
    }
    void TearDown() override {
        // Both tables are taken out before the trip module is released and before trips, a member
        // of this fixture, ceases to exist.
        QorSdkMain_SetControlServices(nullptr);
        QorSdkMain_SetTripServices(nullptr);
        held.reset();
        TripTest::TearDown();
    }

    void Send(uint32_t id, const std::vector<uint8_t>& m) {
        // The list is emptied first, so the answers seen after a call belong to that request
        // alone.
        core->messenger.sent.clear();
        sdk.Dispatch(id, SdkMessageView{m.data(), uint32_t(m.size())});
        EXPECT_EQ(HeldSlots(), 0u);
    }
    // The {data id, value} pairs of the Generic Data answers.
    std::vector<std::pair<int32_t, int32_t>> Answers() const {
        // Messages with other ids or under 24 bytes are passed over; the value ends at byte 24.
        // The order of sending is kept, and the comparisons rely on it.
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const SentMessage& s : core->messenger.sent)
            if (s.bytes.size() >= 24 && msgwire::GetU32(s.bytes.data()) == MSG_ID_GenericData)
                out.emplace_back(msgwire::GetI32(s.bytes.data() + 16), msgwire::GetI32(s.bytes.data() + 20));
        return out;
    }
    // The pointer leads into the list of sent messages and is good only until the next Send, which
    // empties that list.
    const SentMessage* SentOf(uint32_t id) const {
        for (const SentMessage& s : core->messenger.sent)
            if (msgwire::GetU32(s.bytes.data()) == id) return &s;
        return nullptr;
    }
    CTrip* Trip() { return Trip_GetManager()->GetTrip(TripManager::kCurrentTrip); }

    std::unique_ptr<triptest::TripModuleHeld> held;
    SdkTripServices trips{};
    // Held by pointer so that a test can drop it early and bring its own messenger. Send, Answers
    // and SentOf need it and can't be used after that.
    std::unique_ptr<InstalledCore> core = std::make_unique<InstalledCore>();
    AppHub hub;
    // Declared after hub, whose address it is given.
    QorSdkMain sdk{&hub};
};

// One row per request: the state before, the request, the answers and what was written.
TEST_F(SdkControlTest, GenericDataRequestsAnswerTheStoredValue) {
    // An empty answers list means that no Generic Data reply may come; another kind of message
    // still can, as for the road guidance. check runs after the answers are compared.
    struct Row {
        const char* what;
        std::function<void()> before;
        int32_t dataId, value;
        std::vector<std::pair<int32_t, int32_t>> answers;
        std::function<void()> check;
    };
    Speech& speech = Speech::Instance();
    // The rows build on each other and can't be freely reordered. The report with -1 reads the 1
    // that the row before it stored, and language 18 stays set for the rows after the one that
    // chooses it. Some replies carry the request's own data id (91, 77, 78), others a different
    // one (11 is answered as 12, 41 as 42).
    const Row rows[] = {
        {"voice guidance on by any non-zero value",
         [] {},
         11,
         5,
         {{12, 1}},
         [&] { EXPECT_TRUE(speech.speechEnabled); }},
        {"only a report", [] {}, 11, -1, {{12, 1}}, [] {}},
        {"unmute while sound is on changes nothing",
         [] {},
         20,
         1,
         {{21, 1}},
         [&] { EXPECT_FALSE(speech.muted); }},
        {"mute", [] {}, 20, 0, {{21, 0}}, [&] { EXPECT_TRUE(speech.muted && speech.mutedSaved); }},
        {"zip match 1 is refused",
         [&] { Store().SetInt("user\\Geocoding", "RelaxZipMatch", 3); },
         91,
         1,
         {{91, 3}},
         [] {}},
        {"zip match 2", [] {}, 91, 2, {{91, 2}}, [] {}},
        {"compass 2 stores 1", [] {}, 77, 2, {{77, 1}}, [] {}},
        {"compass under language 18 stores 2", [] { g_rec.language = 18; }, 77, 1, {{77, 2}}, [] {}},
        {"compass out of range",
         [&] { Store().SetInt("user\\User Settings", "ShowCompass", 1); },
         77,
         3,
         {{77, 1}},
         [] {}},
        {"live service 0 toggles bit 0",
         [&] { g_rec.services = 6; },
         78,
         0,
         {{78, 0}},
         [] { EXPECT_EQ(g_rec.services, 7u); }},
        {"live service -1 only answers",
         [&] { g_rec.services = 6; },
         78,
         -1,
         {{78, 0}},
         [] { EXPECT_EQ(g_rec.services, 6u); }},
        {"zoom by the step",
         [] {},
         6,
         150,
         {{6, 0}},
         [] { EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"zoom 7 1.500000"})); }},
        {"type-ahead", [] {}, 53, 7, {{54, 7}}, [] {}},
        {"speech level outside the players' range", [] {}, 41, 11, {{42, 4}}, [] {}},
        {"speech level", [] {}, 41, 8, {{42, 8}}, [] {}},
        {"menu flag", [] {}, 28, 0, {{29, 0}}, [] { EXPECT_EQ(SdkCore::MenuFlag(), 0); }},
        {"receiver opened",
         [] {},
         26,
         1,
         {{27, 1}},
         [] { EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"open"})); }},
        {"show despite distance",
         [] {},
         98,
         1,
         {{98, 1}},
         [] { EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"despite 1"})); }},
        {"show despite distance 2 refused",
         [] {},
         98,
         2,
         {{98, 1}},
         [] { EXPECT_TRUE(g_rec.calls.empty()); }},
        {"route type",
         [] {},
         30,
         1,
         {{31, 1}},
         [&] { EXPECT_EQ(Trip()->GetOption(TripOption::kRouteType), 1); }},
        {"truck warnings without the alert manager", [] {}, 93, 1, {{93, 0}}, [] {}},
        {"truck warning mode without the alert manager", [] {}, 95, 0, {{95, 2}}, [] {}},
        {"the POI search starts again", [] {}, 55, 0, {{55, 0}}, [] {}},
        {"the address results go",
         [&] { sdk.searchResults.Append(HeapNew<StopRecord>()); },
         56,
         0,
         {{56, 0}},
         [&] { EXPECT_EQ(sdk.searchResults.Count(), 0u); }},
        {"the window without a GUI root", [] {}, 62, 1, {{63, 0}}, [] {}},
        {"an id outside the table", [] {}, 9, 1, {}, [] {}},
        {"an id far outside", [] {}, INT32_MIN, INT32_MAX, {}, [] {}},
        {"the road guidance reported, cut",
         [] {},
         17,
         0,
         {},
         [&] {
             const SentMessage* s = SentOf(MSG_ID_CurrentLocation);
             ASSERT_NE(s, nullptr);
             const uint8_t* end = s->bytes.data() + s->bytes.size();
             // Four texts follow one another from byte 44, each starting where the one before
             // ended. Reaching the end exactly shows that nothing is left over and nothing was cut
             // off.
             const uint8_t* pos = s->bytes.data() + 44;
             MsgString texts[4];
             for (MsgString& t : texts)
                 pos = MsgString::Read(t, pos, end);
             ASSERT_EQ(pos, end);
             EXPECT_TRUE(texts[0].text.IsEmpty() && texts[1].text.IsEmpty());
             EXPECT_TRUE(texts[2].text.EqualsText(u"Boulevard du Larvotto, a road w")) << "31 characters";
             EXPECT_TRUE(texts[3].text.EqualsText(u"MCO"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Only the log is cleared between rows. Settings, speech state, language and service bits
        // carry over unless a row's before sets them.
        g_rec.calls.clear();
        row.before();
        Send(MSG_ID_GenericData, GenericData(row.dataId, row.value));
        EXPECT_EQ(Answers(), row.answers);
        row.check();
    }
}

TEST_F(SdkControlTest, TripModeOffDeletesTheDestinationOnce) {
    // Two stops at slightly different latitudes: one to be deleted and one to remain.
    for (int32_t i = 0; i < 2; ++i) {
        StopRecord r;
        ResetStopRecord(&r);
        r.Latitude = 43740000 + i;
        r.Longitude = 7420000;
        Trip()->AppendStop(r);
    }
    // Data id 3 switches the trip mode on and data id 2 switches it off. Both are answered under
    // 67.
    Send(MSG_ID_GenericData, GenericData(3, 0));
    EXPECT_EQ(Answers(), (std::vector<std::pair<int32_t, int32_t>>{{67, 0}}));
    EXPECT_TRUE(sdk.sdkTripMode);
    // Cleared here so that the single mark expected below can come only from the two requests to
    // switch off.
    g_rec.calls.clear();
    Send(MSG_ID_GenericData, GenericData(2, 0));
    EXPECT_EQ(Answers(), (std::vector<std::pair<int32_t, int32_t>>{{67, 0}}));
    // The second request finds the mode already off: it answers -1, deletes no further stop and
    // adds no second mark.
    Send(MSG_ID_GenericData, GenericData(2, 0));
    EXPECT_EQ(Answers(), (std::vector<std::pair<int32_t, int32_t>>{{67, -1}}));
    // The log's stop mark: the trip ends.
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"mark 2"}));
    EXPECT_EQ(Trip()->GetStopCount(), 1);
    EXPECT_FALSE(sdk.sdkTripMode);
}

TEST_F(SdkControlTest, FerriesClosedOnTheTripAndSavedInTheProfile) {
    Send(MSG_ID_GenericData, GenericData(58, 1));
    EXPECT_EQ(Answers(), (std::vector<std::pair<int32_t, int32_t>>{{59, 1}}));
    EXPECT_EQ(Trip()->GetOption(TripOption::kFerryClosed), 1);
    // -1 only asks, so the answer repeats the 1 stored by the request before.
    Send(MSG_ID_GenericData, GenericData(58, -1));
    EXPECT_EQ(Answers(), (std::vector<std::pair<int32_t, int32_t>>{{59, 1}}));
}

TEST_F(SdkControlTest, PansByDirectionCode) {
    struct Case {
        int32_t code, percent;
        std::vector<std::string> pans;
        int32_t result;
    };
    // A code can stand for two directions and then gives two pans in a fixed order: 3 pans with
    // flag 32 and then 64, each by 50 / 100 = 0.5. Code 15 is still accepted, while 16 and -1 are
    // refused with -1 and no pan.
    const Case cases[] = {{3, 50, {"pan 7 32 0.500000", "pan 7 64 0.500000"}, 0},
                          {8, 10, {"pan 7 16 0.100000"}, 0},
                          {15, 100, {"pan 7 16 1.000000", "pan 7 128 1.000000"}, 0},
                          {16, 50, {}, -1},
                          {-1, 50, {}, -1}};
    for (const Case& c : cases) {
        g_rec.calls.clear();
        std::vector<uint8_t> m(24, 0);
        MsgHeader(0xF1000D02).Write(m.data());
        msgwire::PutI32(&m[16], c.code);
        msgwire::PutI32(&m[20], c.percent);
        Send(0xF1000D02, m);
        EXPECT_EQ(g_rec.calls, c.pans) << c.code;
        // The answer is a Generic Data message whose data id is the request's own message id,
        // which turns negative as a signed number.
        EXPECT_EQ(Answers(), (std::vector<std::pair<int32_t, int32_t>>{{int32_t(0xF1000D02), c.result}}))
            << c.code;
    }
    // Short, or with another id in its header: nothing panned, -1.
    for (uint32_t headerId : {0xF1000D02u, 0xF1000115u}) {
        g_rec.calls.clear();
        // The right id comes with 23 bytes, one too few, and the wrong id with the full 24, so
        // each request has just one fault. Both are dispatched under the pan id.
        std::vector<uint8_t> m(headerId == 0xF1000D02 ? 23 : 24, 0);
        MsgHeader(headerId).Write(m.data());
        Send(0xF1000D02, m);
        EXPECT_TRUE(g_rec.calls.empty());
        EXPECT_EQ(Answers(), (std::vector<std::pair<int32_t, int32_t>>{{int32_t(0xF1000D02), -1}}));
    }
}

TEST_F(SdkControlTest, ResizeIsAnsweredWithOrWithoutTheWindow) {
    // Short, or another id: the four values are -1; without a GUI root nothing is resized.
    for (uint32_t length : {20u, 32u}) {
        std::vector<uint8_t> m(length, 0);
        MsgHeader(MSG_ID_ResizeTrovela).Write(m.data());
        Send(MSG_ID_ResizeTrovela, m);
        // The reply is the same for the short record and the longer one.
        EXPECT_EQ(Answers(), (std::vector<std::pair<int32_t, int32_t>>{{65, 1}})) << length;
    }
}

std::vector<uint8_t> Infobar(const std::vector<const char*>& texts) {
    CustomInfobarRecord r;
    // Texts that are not given stay empty, and those beyond the fourth are ignored.
    const char* four[4] = {"", "", "", ""};
    for (size_t i = 0; i < texts.size() && i < 4; ++i)
        four[i] = texts[i];
    SetTextField(r.text1, four[0]);
    SetTextField(r.text2, four[1]);
    SetTextField(r.text3, four[2]);
    SetTextField(r.text4, four[3]);
    // The size is asked for only after the texts are set, so the buffer fits what Write puts
    // behind the 16-byte header.
    std::vector<uint8_t> m(16 + r.WireSize(), 0);
    MsgHeader(MSG_ID_CustomInfobar).Write(m.data());
    r.Write(m.data() + 16, m.data() + m.size());
    return m;
}

TEST_F(SdkControlTest, TheInfobarByMode) {
    auto get = [&](const char* key) { return Store().GetInt("User Settings", key); };
    Send(MSG_ID_CustomInfobar, Infobar({"Dual", "", "", "Speed"}));
    EXPECT_EQ(get("InfobarDisplayType"), 1);
    EXPECT_EQ(get("InfobarLeftSideIndex"), 6) << "an empty name";
    // The cycle moves the display type on from 1 to 2 and leaves the left side's index alone.
    Send(MSG_ID_CustomInfobar, Infobar({"Cycle Infobar"}));
    EXPECT_EQ(get("InfobarDisplayType"), 2);
    EXPECT_EQ(get("InfobarLeftSideIndex"), 6);
    Send(MSG_ID_CustomInfobar, Infobar({"dual", "", "", ""}));
    EXPECT_EQ(get("InfobarDisplayType"), 2) << "modes compare exactly";
    // The mode's text runs past the end, or is not terminated: nothing.
    std::vector<uint8_t> cut = Infobar({"Single"});
    // Four bytes are left after the header, too few for the six letters of the mode.
    cut.resize(16 + 4);
    Send(MSG_ID_CustomInfobar, cut);
    EXPECT_EQ(get("InfobarDisplayType"), 2);
    std::vector<uint8_t> open = Infobar({"Single"});
    // 16 for the header, 2 ahead of the text and 6 for the letters of Single: the record ends just
    // where the terminator would be.
    open.resize(16 + 2 + 6);
    Send(MSG_ID_CustomInfobar, open);
    EXPECT_EQ(get("InfobarDisplayType"), 2);
    // Send empties the list each time, so this speaks for the last request only.
    EXPECT_TRUE(core->messenger.sent.empty());
}

TEST_F(SdkControlTest, DetourCommandsHoldTheReceiver) {
    struct Case {
        int32_t command, automatic;
        std::vector<std::string> calls;
        bool reply;
    };
    // The receiver's state carries over between the cases: command 2 opens it, so command 1 has
    // something to close, and command 8 opens it again. Command 5 runs with automatic acceptance
    // on and replies without touching the receiver.
    const Case cases[] = {{2, 0, {"open"}, false}, {1, 0, {"close"}, true}, {5, 1, {}, true},
                          {8, 0, {"open"}, false}, {9, 0, {}, false},       {0, 0, {}, false}};
    for (const Case& c : cases) {
        g_rec.calls.clear();
        Store().SetInt("user\\SDK", "AutomaticAcceptDetour", c.automatic);
        std::vector<uint8_t> m(28, 0);
        MsgHeader(MSG_ID_TripDetourExtra).Write(m.data());
        msgwire::PutI32(&m[16], c.command);
        Send(MSG_ID_TripDetourExtra, m);
        EXPECT_EQ(g_rec.calls, c.calls) << c.command;
        const SentMessage* s = SentOf(MSG_ID_TripDetourExtra);
        // Has to stop the test on a mismatch, since the code below reads the reply only if there
        // is one.
        ASSERT_EQ(s != nullptr, c.reply) << c.command;
        EXPECT_EQ(core->messenger.sent.size(), c.reply ? 1u : 0u);
        if (s) {
            TripDetourExtra back;
            ReadTripDetourExtra(back, s->bytes.data(), uint32_t(s->bytes.size()));
            // The reply repeats the command and adds the two numbers from RecFigures.
            EXPECT_EQ(back.value1, c.command);
            EXPECT_EQ(back.value2, 12);
            EXPECT_EQ(back.value3, 34);
        }
    }
}

TEST_F(SdkControlTest, ProfilesAnswerAtTheirLengths) {
    std::vector<uint8_t> request(16, 0);
    struct Case {
        uint32_t request, reply, length;
    };
    for (const Case& c : {Case{0xF1000212, 0xF100028B, 104}, Case{0xF1000214, 0xF1000213, 116},
                          Case{0xF1000211, 0xF1000285, 84}}) {
        // The requests are bare 16-byte headers, so one buffer serves all three with its header
        // rewritten. Each reply has an id of its own, different from the request's.
        MsgHeader(c.request).Write(request.data());
        Send(c.request, request);
        ASSERT_EQ(core->messenger.sent.size(), 1u);
        EXPECT_EQ(msgwire::GetU32(core->messenger.sent[0].bytes.data()), c.reply);
        EXPECT_EQ(core->messenger.sent[0].bytes.size(), c.length);
    }
}

// The receive path names the connection a request came on in its destination; every answer goes there.
TEST_F(SdkControlTest, AnswersGoToTheConnectionTheRequestCameOn) {
    constexpr int32_t kAsking = int32_t(0x80000070u);
    std::vector<uint8_t> bare(16, 0);
    for (uint32_t id : {uint32_t(MSG_ID_GenericData), 0xF1000211u, 0xF1000212u, uint32_t(MSG_ID_VersionInfo)}) {
        // The Generic Data request only asks (-1), so it gets an answer without changing a
        // setting. The other ids need no more than the header.
        std::vector<uint8_t> request = id == MSG_ID_GenericData ? GenericData(11, -1) : bare;
        // Written over the header that GenericData made, as that one names no connection.
        MsgHeader(id, kAsking).Write(request.data());
        Send(id, request);
        // Without this check the loop below would pass when nothing was sent at all.
        ASSERT_FALSE(core->messenger.sent.empty()) << std::hex << id;
        for (const SentMessage& m : core->messenger.sent)
            EXPECT_EQ(m.destination, kAsking) << std::hex << id;
    }
}

TEST_F(SdkControlTest, VersionsOfTheProgramAndItsData) {
    m_dir.Write("grid/version.dat", "Product Name: Monaco\nData Version: 2026.12\n");
    std::vector<uint8_t> request(16, 0);
    MsgHeader(MSG_ID_VersionInfo).Write(request.data());
    auto texts = [&] {
        // If there is no reply, or it can't be read, the list stays empty and the size check after
        // the call stops the test before an index is used.
        const SentMessage* s = SentOf(MSG_ID_VersionInfo);
        std::vector<std::u16string> out;
        VersionInfoMsg v;
        if (s && v.Read(s->bytes.data(), uint32_t(s->bytes.size())))
            for (const MsgString& t : v.texts)
                out.emplace_back(t.text.GetBuffer());
        return out;
    };
    Send(MSG_ID_VersionInfo, request);
    std::vector<std::u16string> got = texts();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], u"1.2.3.4");
    // Product name and data version from the file written above, joined by a dot.
    EXPECT_EQ(got[1], u"Monaco.2026.12");
    EXPECT_EQ(got[3], u"") << "no place sets";
    // Without a program version the no-version text comes first, as for a data folder without one.
    g_rec.appVersion.clear();
    Send(MSG_ID_VersionInfo, request);
    got = texts();
    ASSERT_EQ(got.size(), 4u);
    // Compared with the reply's own third text, so the test doesn't depend on the wording.
    EXPECT_EQ(got[0], got[2]);
}


// The whole way: sdkclient changes a setting and reads the versions through the SDK library's
// messenger listening in this process as the navigator's does, the queued requests handed to the
// dispatcher.
TEST_F(SdkControlTest, AClientChangesASettingAndReadsTheVersions) {
    m_dir.Write("grid/version.dat", "Product Name: Monaco\nData Version: 2026.12\n");
    // The core stays up for the rest of the process: the client's shut-down must not take the parsed-
    // message registry from the tests after this one.
    static const bool coreKept = [] {
        // This extra reference is never given back. The static makes it happen once per process,
        // even if the test is repeated.
        SdkCore::Instance().AddRef();
        return true;
    }();
    (void)coreKept;
    // The recording messenger has to go before the listener installs its real one. From here on
    // the answers can be seen only through the clients.
    core.reset();
    sdkclienttest::ClientListener listener;
    ASSERT_TRUE(listener.Listening());
    // Another client, logged in all along, reads none of the first one's answers.
    using namespace messengertest;
    RawPeer other;
    // Tried until it succeeds, since the listener may not accept connections at once.
    ASSERT_TRUE(WaitUntil([&] { return other.Connect(listener.Port()); }));
    Bytes ids;
    UserIdsMsg assigned;
    // The order matters: the assigned id is needed for the login, and both opening messages must
    // be read off now, or the check at the end would take them for answers to the first client.
    ASSERT_TRUE(other.ReadId(MSG_ID_UserIDs, ids));
    ASSERT_TRUE(assigned.Read(ids.data(), uint32_t(ids.size())));
    ASSERT_TRUE(other.ReadId(MSG_ID_GenericData, ids)); // the compression announcement
    ASSERT_TRUE(other.Send(Login("Other", "dev-other", "", "", assigned.assignedId)));
    // Output also expects exit status 0, so each call checks that the client succeeded.
    auto run = [&](const std::vector<std::string>& words) { return listener.Output(sdk, words); };
    // SetUp switched the guidance off, so the 1 that the client prints shows that it read this
    // process's state.
    Speech::Instance().speechEnabled = true;
    EXPECT_NE(run({"data", "11", "-1"}).find("data 12 1\n"), std::string::npos);
    EXPECT_NE(run({"data", "53", "7"}).find("data 54 7\n"), std::string::npos);
    // The client is a separate process, so finding the 7 in this store shows that the request was
    // carried out here.
    EXPECT_EQ(Store().GetInt("User Settings", "MaxTypeAhead"), 7);
    const std::string version = run({"version"});
    EXPECT_NE(version.find("app 1.2.3.4\nmap Monaco.2026.12\n"), std::string::npos) << version;
    Bytes got;
    // Pings are allowed; anything else that arrives is an answer meant for the first client, and
    // its id is reported.
    while (other.ReadNotPing(got, 300))
        ADD_FAILURE() << "the other client read 0x" << std::hex << msgwire::GetU32(got.data());
}

} // namespace
