// Zoom to Stop from an SDK client without map data: the stop cannot be placed, and the client hears so.
#include <gtest/gtest.h>

#include "../../msg/tests/RecordingMessenger.h"
#include "GuidanceFixture.h"
#include "guidance/GuidanceSdk.h"
#include "msg/MsgMapRequests.h"

namespace {

using guidancetest::GuidanceTest;

class ZoomToStopTest : public GuidanceTest {
protected:
    // The answer to the request, or 1 when none came.
    int32_t Answer(const char* letters, const char* northing, const char* easting, int32_t lat = 0, int32_t lon = 0,
                   uint32_t cut = 0) {
        m_core.messenger.sent.clear();
        if (Msg_ZoomToStop("", "", "", "", "", "", lat, lon, letters, northing, easting, -1, -1) != 1) return 1;
        std::vector<uint8_t> m = m_core.messenger.sent.back().bytes;
        m.resize(m.size() - cut);
        m_sent.generic.clear();
        Guidance_OnSdkZoomToStop(m.data(), int32_t(m.size()));
        if (m_sent.generic.size() != 1 || m_sent.generic[0].id != kSdkMsgZoomToStop) return 1;
        return m_sent.generic[0].a;
    }
    InstalledCore m_core;
};

TEST_F(ZoomToStopTest, AStopThatDoesNotGeocodeAnswersMinusOne) {
    // Nowhere: no map holds the stop, whatever its reference or coordinates say.
    EXPECT_EQ(Answer("TQ", "8090", "3080"), kSdkZoomNotPlaced);
    EXPECT_EQ(Answer("", "", "", 43738400, 7424600), kSdkZoomNotPlaced);
    EXPECT_EQ(Answer("TQ", "8090", "3080", 0, 0, 1), kSdkZoomNotPlaced);
}

TEST_F(ZoomToStopTest, AMessageShorterThanItsHeaderIsNotAnswered) {
    const uint8_t shortOne[8] = {0x01, 0x0D, 0x00, 0xF1};
    Guidance_OnSdkZoomToStop(shortOne, sizeof shortOne);
    EXPECT_TRUE(m_sent.generic.empty());
}

} // namespace
