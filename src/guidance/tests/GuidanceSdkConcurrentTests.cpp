/*
 * Runs SDK resize and NMEA messages on a second thread while the main thread adds positions and
 * reads the map width. The two threads pace each other through a pass count, and the final map
 * size shows that the last message took effect.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "GuidanceFixture.h"
#include "guidance/GuidanceSdk.h"
#include "guidance/GuidanceState.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "testsupport/PassCount.h"

using namespace guidancetest;

namespace {

// Lays out id, width and height with the lowest byte first, at offsets 0, 16 and 20; the bytes
// between stay 0. A width of 300 becomes 2C 01 00 00.
std::vector<uint8_t> Resize(int32_t width, int32_t height) {
    std::vector<uint8_t> m(24, 0);
    const uint32_t id = kSdkMsgResizeGuidanceMap;
    for (int i = 0; i < 4; ++i) {
        m[size_t(i)] = uint8_t(id >> (8 * i));
        m[size_t(16 + i)] = uint8_t(uint32_t(width) >> (8 * i));
        m[size_t(20 + i)] = uint8_t(uint32_t(height) >> (8 * i));
    }
    return m;
}

// The SDK core delivers messages on a thread of its own while the UI thread runs guidance.
TEST_F(GuidanceTest, SdkMessagesConcurrentWithTheUiThread) {
    GpsManager* manager = Guidance_GetGpsManager();
    GuidanceState* state = Guidance_GetState();
    ASSERT_NE(AddReceiver(kReceiverCustom), nullptr);
    const std::vector<uint8_t> small = Resize(100, 100);
    const std::vector<uint8_t> large = Resize(200, 300);
    std::vector<uint8_t> nmea(16, 0);
    for (int i = 0; i < 4; ++i)
        nmea[size_t(i)] = uint8_t(kSdkMsgNmea >> (8 * i));
    const std::string text = "$GPGGA,120000,4344.000,N,00725.000,E,1,07,1.0,50.0,M,,M,,*00\r\n";
    // The count's high byte is a fixed 0, so the sentence has to stay under 256 bytes.
    nmea.push_back(uint8_t(text.size()));
    nmea.push_back(0);
    nmea.insert(nmea.end(), text.begin(), text.end());

    std::atomic<bool> done{false};
    std::atomic<int> resized{0};
    testsupport::PassCount positions;
    // Each resize after a position of the UI thread, so that the two interleave.
    std::thread sdk([&] {
        int seen = 0;
        for (int i = 0; i < 200 && positions.WaitPast(&seen); ++i, ++resized) {
            const std::vector<uint8_t>& m = i % 2 ? small : large;
            Guidance_OnSdkResizeGuidanceMap(m.data(), int32_t(m.size()));
            Guidance_OnSdkNmea(nmea.data(), int32_t(nmea.size()));
        }
        // Set even when the wait gives up early, or the loop below would not end.
        done = true;
    });
    const GpsQuality quality{kFix3D, 7, 1.5, 1.0, 1.2, {}};
    int32_t i = 0;
    while (!done) {
        const uint16_t w = manager->GuidanceMapWidth();
        EXPECT_TRUE(w == 320 || w == 100 || w == 200) << w;
        state->AddPosition(43.7, 7.42 + (i++ % 100) * 1e-5, 30.0, 90.0, 10524, 120000, &quality, false, 0);
        positions.Add();
    }
    sdk.join();
    ASSERT_EQ(resized.load(), 200) << "the UI thread stopped";
    // The messages alternate and the last one, i = 199, is odd and so the small one.
    EXPECT_EQ(manager->GuidanceMapWidth(), 100);
    EXPECT_EQ(manager->GuidanceMapHeight(), 100);
}

} // namespace
