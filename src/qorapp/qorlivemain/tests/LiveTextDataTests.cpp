// The SDK text-data commands against recorded services: what each data id does and answers, the
// peer's file names taken only when bare, and the guidance map record read field by field.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../../../LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "LiveRecordingServices.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"
#include "qorapp/qorlivemain/LiveTextData.h"

using namespace livetest;

namespace {

// Feeds hand-built Generic Text Data messages to a LiveMessagingController and checks which
// service calls, bus events and answers they lead to. TextData lays out the bytes, Send passes
// them through RouteMessage, and the recording services object keeps what came of it. That
// recorder only appends, so the table tests empty it before each row. The last test skips the
// controller and calls the record reader and the name check directly.
constexpr uint32_t kGenericTextData = 0xF1000122;

// A Generic Text Data message from the client: data id, value, and the text with its length field
// (the terminator is the peer's to send or not).
Bytes TextData(int32_t dataId, int32_t value, const std::string& text, bool withText = true,
               int32_t connection = kClient) {
    // The fixed part is 36 bytes, with the data id at 20, the value at 24, the text length at 32
    // and the text from 36. No terminator is added, so "monaco" gives 42 bytes and a length of 6.
    Bytes m(36 + (withText ? text.size() : 0), 0);
    MsgHeader(kGenericTextData, connection).Write(m.data());
    msgwire::PutI32(m.data() + 20, dataId);
    msgwire::PutI32(m.data() + 24, value);
    msgwire::PutI32(m.data() + 32, withText ? int32_t(text.size()) : 0);
    if (withText) std::copy(text.begin(), text.end(), m.begin() + 36);
    return m;
}

class LiveTextDataTest : public messengertest::MessengerFixture {
protected:
    // EnabledServices is written before the controller is built, so the setting is already in
    // place during its construction.
    void SetUp() override {
        MessengerFixture::SetUp();
        Config_SetUserInt("Messenger", "EnabledServices", 0);
        m_controller = std::make_unique<LiveMessagingController>(nullptr, &m_services);
    }
    // The controller holds a pointer to m_services and is dropped before the base fixture is torn
    // down.
    void TearDown() override {
        m_controller.reset();
        MessengerFixture::TearDown();
    }
    int32_t Send(const Bytes& m) {
        return m_controller->RouteMessage(kGenericTextData, m.data(), uint32_t(m.size()));
    }
    // Reduces the recorded answers to pairs of data id and value, checking on the way that each
    // was addressed to -1.
    std::vector<std::pair<int32_t, int32_t>> Answers() const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& a : m_services.genericData) {
            EXPECT_EQ(a.destination, -1);
            out.push_back({a.dataId, a.value});
        }
        return out;
    }

    // Declared before m_controller, so it is destroyed after the controller that points to it.
    RecordingServices m_services;
    std::unique_ptr<LiveMessagingController> m_controller;
};

TEST_F(LiveTextDataTest, TripsAreSavedAndLoadedByBareNameOnlyAndAnswered) {
    using Answer = std::vector<std::pair<int32_t, int32_t>>;
    // Value 0 saves and 1 loads; other values are neither handled nor answered. Only a service
    // result of 1 is answered with 3, while 0 and -1 both give 4. A refused name also gives 4, but
    // without a service call. The longest name taken is 255 characters; 256 is refused.
    struct Case {
        int32_t value;
        std::string name;
        int32_t serviceResult;
        std::vector<std::string> handled;
        Answer answer;
    } cases[] = {
        {0, "monaco", 1, {"save monaco.trp"}, {{33, 3}}},
        {0, "monaco", 0, {"save monaco.trp"}, {{33, 4}}},
        {1, "monaco", 1, {"load monaco.trp"}, {{33, 3}}},
        {1, "missing", 0, {"load missing.trp"}, {{33, 4}}},
        {1, "old", -1, {"load old.trp"}, {{33, 4}}},
        {2, "monaco", 1, {}, {}},
        {-1, "monaco", 1, {}, {}},
        // A peer's name that would leave the save folder, or is none: refused and answered.
        {0, "../x", 1, {}, {{33, 4}}},
        {1, "/tmp/x", 1, {}, {{33, 4}}},
        {0, "a\\b", 1, {}, {{33, 4}}},
        {0, "c:x", 1, {}, {{33, 4}}},
        {0, "a..b", 1, {}, {{33, 4}}},
        {0, "", 1, {}, {}}, // no text at all: no answer
        {0, std::string(256, 'n'), 1, {}, {{33, 4}}},
        {0, std::string(65536, 'n'), 1, {}, {{33, 4}}},
        {0, std::string(255, 'n'), 1, {"save " + std::string(255, 'n') + ".trp"}, {{33, 3}}},
    };
    for (const Case& c : cases) {
        // Cut to 20 characters, since one of the names is 65536 long.
        SCOPED_TRACE(std::to_string(c.value) + " " + c.name.substr(0, 20));
        m_services.handled.clear();
        m_services.genericData.clear();
        m_services.saveResult = m_services.loadResult = c.serviceResult;
        // Routing returns 0 even for a refused name, so the peer learns of the refusal from the
        // answer alone.
        EXPECT_EQ(Send(TextData(33, c.value, c.name)), 0);
        EXPECT_EQ(m_services.handled, c.handled);
        EXPECT_EQ(Answers(), c.answer);
    }
    // A text sent without its terminator is read only as far as its length says.
    m_services.handled.clear();
    // The text holds nine characters but its length field is set to 6, so "XYZ" is in the message
    // and must not reach the file name.
    Bytes cut = TextData(33, 0, "monacoXYZ");
    msgwire::PutI32(cut.data() + 32, 6);
    Send(cut);
    EXPECT_EQ(m_services.handled, std::vector<std::string>{"save monaco.trp"});
    // A length past the message's end is no text.
    m_services.handled.clear();
    m_services.genericData.clear();
    // Only nine bytes of text follow, so the claimed 65536 counts as no text. That differs from a
    // bad name, which is answered.
    msgwire::PutI32(cut.data() + 32, 65536);
    Send(cut);
    EXPECT_TRUE(m_services.handled.empty());
    EXPECT_TRUE(m_services.genericData.empty());
}

TEST_F(LiveTextDataTest, ValuesGoToTheBusWithOrWithoutTextAndOtherIdsDoNothing) {
    // Id 34 raises event 66 and id 68 raises event 79, each with the message's value. Id 99 is
    // unknown, and id 57 needs both value 1 and a text, so the last three sends leave no trace.
    Send(TextData(34, 7, "", false));
    Send(TextData(68, 9, "ignored"));
    Send(TextData(99, 1, "x"));
    Send(TextData(57, 0, "drive"));
    Send(TextData(57, 1, "", false));
    EXPECT_EQ(m_services.events, (std::vector<uint32_t>{66, 79}));
    EXPECT_EQ(m_services.eventValues, (std::vector<uint32_t>{7, 9}));
    EXPECT_TRUE(m_services.handled.empty());
    EXPECT_TRUE(m_services.genericData.empty());

    // Only a client may send commands.
    Send(TextData(68, 1, "", false, kServer));
    // The same id 68 raised an event when a client sent it; from the server link the count stays
    // at two.
    EXPECT_EQ(m_services.events.size(), 2u);
}

TEST_F(LiveTextDataTest, ATrackIsPlayedByBareName) {
    // The recorder is not emptied between the three sends, so the single entry shows that both
    // path names were refused.
    Send(TextData(57, 1, "drive"));
    Send(TextData(57, 1, "../drive"));
    Send(TextData(57, 1, "/tmp/drive"));
    EXPECT_EQ(m_services.handled, std::vector<std::string>{"play drive.gps"});
}

TEST_F(LiveTextDataTest, TheGuidanceMapIsCentredNorthUpRenderedAndAnnounced) {
    // A record is width;height;longitude;latitude;half size. Centring, rendering and notifying run
    // in that order, and a failure stops the rest and becomes the result. A record that is short,
    // out of range or not finite does nothing and returns 0, whereas a missing map returns -1001.
    // The size limit lies at 800x480: 801 wide gives -1031 with no call made.
    struct Case {
        std::string record;
        int32_t map, centre, render, result;
        std::vector<std::string> handled;
    } cases[] = {
        {"320;240;7427700;43739300;0.5", 2, 0, 0, 0,
         {"centre 2 7427700 43739300 0.500000", "render 2 320x240", "notifier"}},
        {"320;240;7427700;43739300", 2, 0, 0, 0, {}},
        {"320;240", 2, 0, 0, 0, {}},
        {"nan", 2, 0, 0, 0, {}},
        {"320;240;1;2;nan", 2, 0, 0, 0, {}},
        {"320;240;1;2;inf", 2, 0, 0, 0, {}},
        {"99999999999;240;1;2;0.5", 2, 0, 0, 0, {}},
        {"0;0;0;0;0", 2, 0, -1031, -1031, {"centre 2 0 0 0.000000", "render 2 0x0"}},
        // Larger than the shared region: refused before the map moves.
        {"99999;99999;0;0;1", 2, 0, 0, -1031, {}},
        {"801;480;0;0;1", 2, 0, 0, -1031, {}},
        {"800;480;0;0;1", 2, 0, 0, 0, {"centre 2 0 0 1.000000", "render 2 800x480", "notifier"}},
        {"320;240;0;0;1", 2, -1007, 0, -1007, {"centre 2 0 0 1.000000"}},
        {"320;240;0;0;1", 0, 0, 0, -1001, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        m_services.handled.clear();
        m_services.guidanceMap = c.map;
        m_services.centreResult = c.centre;
        m_services.renderResult = c.render;
        // Each row needs a fresh controller because a found map id is kept; a reused one would
        // still hold 2 in the last row, where no map exists.
        LiveMessagingController controller(nullptr, &m_services);
        const Bytes m = TextData(35, 0, c.record);
        // The router hands the result on.
        EXPECT_EQ(controller.RouteMessage(kGenericTextData, m.data(), uint32_t(m.size())), c.result);
        EXPECT_EQ(m_services.handled, c.handled);
        EXPECT_TRUE(m_services.genericData.empty());
    }
    // The map's id is looked up once it exists and kept.
    LiveMessagingController controller(nullptr, &m_services);
    // A lookup that yields 0 is not kept, so the next message finds 5. Once 5 is held, the change
    // to 6 goes unnoticed.
    m_services.guidanceMap = 0;
    controller.RenderGuidanceMap("1;1;0;0;0");
    m_services.guidanceMap = 5;
    const Bytes m = TextData(35, 0, "1;1;0;0;0");
    controller.OnGenericTextData(m.data(), uint32_t(m.size()));
    m_services.guidanceMap = 6;
    controller.OnGenericTextData(m.data(), uint32_t(m.size()));
    EXPECT_EQ(controller.guidanceMapId, 5);
    // No text: nothing.
    m_services.handled.clear();
    const Bytes none = TextData(35, 0, "", false);
    EXPECT_EQ(controller.OnGenericTextData(none.data(), uint32_t(none.size())), 0);
    EXPECT_TRUE(m_services.handled.empty());
}

TEST_F(LiveTextDataTest, TheRecordReaderAndTheNameCheck) {
    GuidanceMapRecord r;
    // The return value counts the fields read before the first bad one. Leading spaces, signs and
    // exponents are accepted, and a negative height is still read.
    EXPECT_EQ(ReadGuidanceMapRecord(" 320; -240;+7;-43;1e-1", &r), 5);
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(r.height, -240);
    EXPECT_EQ(r.longitude, 7);
    EXPECT_EQ(r.latitude, -43);
    EXPECT_DOUBLE_EQ(r.halfSize, 0.1);
    // Reading stops at "x", so the valid 5 after it is not counted.
    EXPECT_EQ(ReadGuidanceMapRecord("1;2;3;x;5", &r), 3);
    EXPECT_EQ(ReadGuidanceMapRecord("1,2,3,4,5", &r), 1);
    EXPECT_EQ(ReadGuidanceMapRecord("", &r), 0);
    EXPECT_EQ(ReadGuidanceMapRecord(nullptr, &r), 0);
    // One above the int32 maximum, so the field is rejected instead of wrapping to a negative
    // width.
    EXPECT_EQ(ReadGuidanceMapRecord("2147483648;1;1;1;1", &r), 0);

    // Single dots and spaces are allowed, but "..", a slash, a backslash or a colon anywhere makes
    // a name unfit.
    for (const char* good : {"monaco", "a.b", "x", "trip 1"}) EXPECT_TRUE(IsBareFileName(good)) << good;
    for (const char* bad : {"", "..", "../x", "/tmp/x", "a\\b", "c:", "a/b", "x.."})
        EXPECT_FALSE(IsBareFileName(bad)) << bad;
    EXPECT_FALSE(IsBareFileName(nullptr));
}

} // namespace
