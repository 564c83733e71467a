/*
 * Feeds raw SDK messages to the guidance handlers and checks what they change, store and send
 * back, then follows the guidance map image from the map port to its receivers. The first half
 * builds messages byte by byte, broken ones included, and reads the replies from the fixture's
 * record. The second half replaces the map port and the peers with recording ones, whose callbacks
 * reach the running test through a static pointer. That pointer has to be set before a callback
 * runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DirtyMapPort.h"
#include "GuidanceFixture.h"
#include "guidance/GuidanceSdk.h"
#include "guidance/gpsmanager/GpsManager.h"

using namespace guidancetest;

namespace {

// An SDK message: the 16-byte header with the id, then the body.
std::vector<uint8_t> Message(uint32_t id, const std::vector<uint8_t>& body = {}) {
    // The 12 header bytes after the id stay 0.
    std::vector<uint8_t> m(16, 0);
    for (int i = 0; i < 4; ++i)
        m[size_t(i)] = uint8_t(id >> (8 * i));
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// Two 32-bit values, lowest byte first. The unsigned cast keeps the bit pattern of a negative
// number, so -5 becomes FB FF FF FF.
std::vector<uint8_t> Ints(int32_t a, int32_t b) {
    std::vector<uint8_t> out;
    for (int32_t v : {a, b})
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return out;
}

// A text field: its 16-bit count, then the bytes (the caller adds the NUL or leaves it out).
std::vector<uint8_t> Text(const std::string& bytes, int32_t count) {
    // The count is written as given and not taken from the bytes, so a case can state a wrong one:
    // 500 becomes F4 01 in front of six bytes.
    std::vector<uint8_t> out{uint8_t(count), uint8_t(count >> 8)};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Width is held to 64 to 3200 and height to 64 to 2400. A payload that is not complete counts as
// none: the seven bytes would give a width of 0x04030201, which would be limited to 3200, yet the
// result is 64 by 64.
TEST_F(GuidanceTest, AResizeIsLimitedStoredAndAnswered) {
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        int32_t width, height;
    };
    const Case cases[] = {
        {"no payload", Message(kSdkMsgResizeGuidanceMap), 64, 64},
        {"half a payload", Message(kSdkMsgResizeGuidanceMap, {1, 2, 3, 4, 5, 6, 7}), 64, 64},
        {"too wide, too low", Message(kSdkMsgResizeGuidanceMap, Ints(5000, 10)), 3200, 64},
        {"too high", Message(kSdkMsgResizeGuidanceMap, Ints(100, 3000)), 100, 2400},
        {"negative", Message(kSdkMsgResizeGuidanceMap, Ints(-5, 65)), 64, 65},
    };
    GpsManager* manager = Guidance_GetGpsManager();
    EXPECT_EQ(manager->GuidanceMapWidth(), 320);
    EXPECT_EQ(manager->GuidanceMapHeight(), 240);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the single answer counted below belongs to this message.
        m_sent.generic.clear();
        Guidance_OnSdkResizeGuidanceMap(c.message.data(), int32_t(c.message.size()));
        EXPECT_EQ(manager->GuidanceMapWidth(), c.width);
        EXPECT_EQ(manager->GuidanceMapHeight(), c.height);
        EXPECT_EQ(UserInt("user\\SDK", "GuidanceMapWidth"), c.width);
        EXPECT_EQ(UserInt("user\\SDK", "GuidanceMapHeight"), c.height);
        ASSERT_EQ(m_sent.generic.size(), 1u);
        EXPECT_EQ(m_sent.generic[0].id, 92u);
        EXPECT_EQ(m_sent.generic[0].destination, -1);
    }
    m_sent.generic.clear();
    // One byte less than the header. Neither this call nor the one with a null pointer may answer
    // or touch the size, so the width is still the 64 of the last case.
    const std::vector<uint8_t> shortMessage(15, 0);
    Guidance_OnSdkResizeGuidanceMap(shortMessage.data(), 15);
    Guidance_OnSdkResizeGuidanceMap(nullptr, 24);
    EXPECT_TRUE(m_sent.generic.empty()) << "shorter than its header: no message";
    EXPECT_EQ(manager->GuidanceMapWidth(), 64);
}

// The text written ends at the first of three limits: the stated count, the bytes really there,
// and 1022 characters. A terminator within the count is not passed on, and an empty or missing
// text causes no write at all.
TEST_F(GuidanceTest, NmeaTextGoesToTheSdkFedReceiverCutAtItsEnd) {
    ScriptedReceiver* sdk = AddReceiver(kReceiverCustom);
    ASSERT_NE(sdk, nullptr);
    const std::string sentence = "$GPRMC,120000,A,4344.000,N,00725.000,E,0.0,0.0,010524,,*00\r\n";
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        std::string written;
    };
    const Case cases[] = {
        {"one sentence", Message(kSdkMsgNmea, Text(sentence + '\0', int32_t(sentence.size() + 1))), sentence},
        {"a count beyond the bytes", Message(kSdkMsgNmea, Text("$GPGGA", 500)), "$GPGGA"},
        {"bytes beyond the count", Message(kSdkMsgNmea, Text("$GPGSAxyz", 6)), "$GPGSA"},
        {"too long", Message(kSdkMsgNmea, Text(std::string(1500, 'A'), 1501)), std::string(1022, 'A')},
        {"empty", Message(kSdkMsgNmea, Text("", 0)), ""},
        {"no text field", Message(kSdkMsgNmea, {7}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdk->written.clear();
        Guidance_OnSdkNmea(c.message.data(), int32_t(c.message.size()));
        // Holds in the first pass and in the later ones, so the receiver is opened by the first
        // message and not again for the next.
        EXPECT_EQ(sdk->opens, 1) << "opened once, then kept";
        if (c.written.empty()) {
            EXPECT_TRUE(sdk->written.empty());
        } else {
            ASSERT_EQ(sdk->written.size(), 1u);
            EXPECT_EQ(sdk->written[0], c.written);
        }
    }
    EXPECT_TRUE(GPSData::Instance().IsSdkFed());
}

// The fix carries unsigned degrees with hemisphere letters, and the report signs them: 33.8688 S
// becomes -33.8688 and 70.5 W becomes -70.5. The altitude is rounded to a whole number, 12.5 to
// 13, where cutting it off would give 12.
TEST_F(GuidanceTest, AGpsRequestIsAnsweredWithSignedDegrees) {
    GpsFix fix;
    fix.Reset();
    fix.position.latitude = 33.8688;
    fix.position.latHemisphere = 'S';
    fix.position.longitude = 70.5;
    fix.position.lonHemisphere = 'W';
    fix.position.altitude = 12.5;
    fix.position.speed = 31.0;
    fix.position.course = 270.0;
    fix.utcTime = 101500;
    fix.utcDate = 10524;
    fix.quality.fixKind = kFix3D;
    fix.changeFlags = GPSFIX_POSITION | GPSFIX_ALTITUDE | GPSFIX_TIME | GPSFIX_QUALITY;
    GPSData::Instance().SubmitFix(fix);
    // The request is a bare header; the answer comes from the fix submitted just before.
    const std::vector<uint8_t> request = Message(kSdkMsgGpsRequest);
    Guidance_OnSdkGpsRequest(request.data(), int32_t(request.size()));
    ASSERT_EQ(m_sent.gps.size(), 1u);
    const SdkGpsReport& r = m_sent.gps[0];
    EXPECT_DOUBLE_EQ(r.latitude, -33.8688);
    EXPECT_DOUBLE_EQ(r.longitude, -70.5);
    EXPECT_EQ(r.altitude, 13);
    EXPECT_EQ(r.speed, 31.0);
    EXPECT_EQ(r.course, 270.0);
    EXPECT_EQ(r.time, 101500);
    EXPECT_EQ(r.date, 10524);
    EXPECT_EQ(r.quality.fixKind, kFix3D);
}

} // namespace

namespace {

// A guidance map whose images are recorded and answered as the case says.
class ImagePort final : public DirtyPort {
public:
    struct Render {
        int32_t id, width, height, kind;
    };
    // The call is recorded even when it is told to fail. A size is reported on success alone, and
    // a failure gives 0.
    int RenderImage(int32_t id, int32_t width, int32_t height, uint32_t* outSize, int32_t kind) override {
        renders.push_back({id, width, height, kind});
        *outSize = renderAnswer == 0 ? imageSize : 0;
        return renderAnswer;
    }
    // Refuses a buffer smaller than the image, otherwise fills it with 1, 2, 3 and so on, so that
    // a test can recognise the bytes at the far end.
    int CopyImage(int32_t, uint8_t* dest, const uint32_t* size) override {
        if (*size < imageSize) return -1022;
        for (uint32_t i = 0; i < imageSize; ++i) dest[i] = uint8_t(i + 1);
        return 0;
    }
    // Keeps the size it was given, which the tests compare with the size that RenderImage
    // reported.
    int ExportImage(int32_t, uint32_t size) override {
        exports.push_back(size);
        return exportAnswer;
    }
    std::vector<Render> renders;
    std::vector<uint32_t> exports;
    int renderAnswer = 0, exportAnswer = 0;
    uint32_t imageSize = 5;
};

// What the replaced peers saw and how they shall answer. The callbacks capture nothing, so they
// find the current test's object through Current().
struct ImageClients {
    int32_t subscribedDestination = 0; // the destination that subscribed "Guidance Map", 0 none
    int notified = 0;
    std::vector<uint8_t> sent;
    static ImageClients*& Current() {
        static ImageClients* current = nullptr;
        return current;
    }
};

// The subscription question is answered with 1 for the guidance map message at the chosen
// destination and with 0 otherwise.
GuidancePeers ImagePeers() {
    GuidancePeers peers;
    peers.sdkSubscribed = [](uint32_t id, int32_t destination) {
        return id == kSdkMsgGuidanceMap && destination == ImageClients::Current()->subscribedDestination ? 1 : 0;
    };
    peers.notifySharedImage = [] { ++ImageClients::Current()->notified; };
    peers.sendGuidanceMap = [](const uint8_t* image, int32_t size) {
        // Copies the bytes, so the test can compare them after the call has returned.
        ImageClients::Current()->sent.assign(image, image + size);
        return int32_t(1);
    };
    return peers;
}

// The guidance fixture with the recording port and clients installed (after its own peers).
class GuidanceMapImageTest : public GuidanceTest {
protected:
    // The peers and the port are set before the manager is asked for, because that call may start
    // guidance, which should already find them.
    void SetUp() override {
        GuidanceTest::SetUp();
        ImageClients::Current() = &clients;
        Guidance_SetPeers(&peers);
        Guidance_SetMapPort(&port);
        manager = Guidance_GetGpsManager();
    }
    // The port is a member of this fixture, so it is detached before the base class shuts guidance
    // down and before the member is destroyed.
    void TearDown() override {
        Guidance_SetMapPort(nullptr);
        ImageClients::Current() = nullptr;
        GuidanceTest::TearDown();
    }
    ImagePort port;
    ImageClients clients;
    const GuidancePeers peers = ImagePeers();
    GpsManager* manager = nullptr;
};

} // namespace

// Each step depends on the one before: without a subscriber nothing is rendered, without an image
// nothing is exported, and without a successful export nobody is notified. A subscription at -1 or
// at -2 is enough to start the chain.
TEST_F(GuidanceMapImageTest, TheGuidanceMapGoesToTheSharedBlockOnlyWhenSubscribedAndExported) {
    // Set directly on the manager, 48 by 32 is taken as it is; the minimum of 64 applied to the
    // resize message does not apply here.
    manager->SetGuidanceMapSize(48, 32);
    struct Case {
        const char* name;
        int32_t destination;
        int renderAnswer, exportAnswer;
        size_t renders, exports;
        int notified;
    } cases[] = {
        {"nobody subscribed", 0, 0, 0, 0, 0, 0},
        {"every client", -1, 0, 0, 1, 1, 1},
        {"the shared block", -2, 0, 0, 1, 1, 1},
        {"no image", -2, -1009, 0, 1, 0, 0},
        {"larger than the block", -2, 0, -1022, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.renders.clear();
        port.exports.clear();
        clients.notified = 0;
        clients.subscribedDestination = c.destination;
        port.renderAnswer = c.renderAnswer;
        port.exportAnswer = c.exportAnswer;
        manager->SendGuidanceMapIfSubscribed();
        ASSERT_EQ(port.renders.size(), c.renders);
        EXPECT_EQ(port.exports.size(), c.exports);
        EXPECT_EQ(clients.notified, c.notified);
        // The first entry exists just in the cases that expect a render.
        if (c.renders) {
            EXPECT_EQ(port.renders[0].id, Guidance_GetGuidanceMapId());
            EXPECT_EQ(port.renders[0].width, 48);
            EXPECT_EQ(port.renders[0].height, 32);
            EXPECT_EQ(port.renders[0].kind, GpsManager::kImageRaw) << "the default format";
        }
        if (c.exports) EXPECT_EQ(port.exports[0], port.imageSize);
    }
}

// A zero width ends the call with 0 and no render. Otherwise the result is 0 on success, not the 1
// that the sending peer returns, and a render error such as -1009 comes back unchanged with
// nothing sent.
TEST_F(GuidanceMapImageTest, TheGuidanceMapMessageCarriesTheGifOfTheMap) {
    manager->SetGuidanceMapSize(0, 32);
    EXPECT_EQ(Guidance_SendGuidanceMapImage(), 0);
    EXPECT_TRUE(port.renders.empty()) << "no size, no image";
    manager->SetGuidanceMapSize(48, 32);
    EXPECT_EQ(Guidance_SendGuidanceMapImage(), 0);
    ASSERT_EQ(port.renders.size(), 1u);
    EXPECT_EQ(port.renders[0].kind, 2) << "a GIF";
    EXPECT_EQ(clients.sent, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    clients.sent.clear();
    port.renderAnswer = -1009;
    EXPECT_EQ(Guidance_SendGuidanceMapImage(), -1009);
    EXPECT_TRUE(clients.sent.empty());
}
