#include "gpsdata/SdkNmeaReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "GpsTestSupport.h"
#include "gpsdata/GPSData.h"

namespace {

using gpstest::Line;
using platform::kWaitObject0;
using platform::WaitForSingleObject;

constexpr uint32_t kGenerousMs = 20000;
constexpr uint32_t kPollMs = 100;

class TestSdkReceiver final : public SdkNmeaReceiver {
public:
    using SdkNmeaReceiver::SdkNmeaReceiver;
    ~TestSdkReceiver() override { Close(); }
    int OpenNow() { return DoOpen(); }
    int32_t ReadNow(uint8_t* buffer, int32_t size) { return Read(buffer, size); }
};

class SdkNmeaReceiverTest : public gpstest::GpsFixture {};

// A 70-byte sentence, as an SDK client sends it.
std::string Sentence70() {
    std::string s = Line("GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A");
    s.resize(70, ' ');
    return s;
}

TEST_F(SdkNmeaReceiverTest, ReadsHandOutTheBlockInPiecesOfTheBufferSize) {
    struct Case {
        int32_t buffer;
        std::vector<int32_t> reads;
    } cases[] = {{1024, {70}}, {32, {32, 32, 6}}, {70, {70}}, {69, {69, 1}}};
    const std::string sentence = Sentence70();
    for (const Case& c : cases) {
        TestSdkReceiver receiver(&Store());
        ASSERT_EQ(receiver.OpenNow(), kOpenOk);
        ASSERT_EQ(receiver.Write(sentence.data(), int32_t(sentence.size())), 1);
        std::string got;
        std::vector<int32_t> reads;
        std::vector<uint8_t> buffer(size_t(c.buffer));
        for (size_t i = 0; i < c.reads.size(); ++i) {
            int32_t n = receiver.ReadNow(buffer.data(), c.buffer);
            reads.push_back(n);
            got.append(reinterpret_cast<const char*>(buffer.data()), size_t(n > 0 ? n : 0));
        }
        EXPECT_EQ(reads, c.reads) << c.buffer;
        EXPECT_EQ(got, sentence) << c.buffer;
        EXPECT_EQ(receiver.QueuedBlocks(), 0u) << c.buffer;
    }
}

TEST_F(SdkNmeaReceiverTest, WritesWhileClosedAndBeforeAnOpenAreDropped) {
    TestSdkReceiver receiver(&Store());
    const std::string sentence = Sentence70();
    EXPECT_EQ(receiver.Write(sentence.data(), int32_t(sentence.size())), 0);
    EXPECT_EQ(receiver.QueuedBlocks(), 0u);
    ASSERT_EQ(receiver.OpenNow(), kOpenOk);
    EXPECT_EQ(receiver.GetState(), kReceiverCustom);
    ASSERT_EQ(receiver.Write(sentence.data(), int32_t(sentence.size())), 1);
    EXPECT_EQ(receiver.Write(sentence.data(), 0), 0);
    // Opening again starts from nothing.
    ASSERT_EQ(receiver.OpenNow(), kOpenOk);
    uint8_t buffer[1024];
    EXPECT_EQ(receiver.ReadNow(buffer, sizeof buffer), 0);
    receiver.Close();
    EXPECT_EQ(receiver.GetState(), 0);
    EXPECT_EQ(receiver.Write(sentence.data(), int32_t(sentence.size())), 0);
}

TEST_F(SdkNmeaReceiverTest, AnEmptyReadWaitsOnlyItsReadWait) {
    TestSdkReceiver receiver(&Store());
    ASSERT_EQ(receiver.OpenNow(), kOpenOk);
    uint8_t buffer[64];
    // The wait is bounded by the receiver's 250 ms: the test only needs it to come back with nothing.
    EXPECT_EQ(receiver.ReadNow(buffer, sizeof buffer), 0);
    // A block without a line end is handed out as it is.
    ASSERT_EQ(receiver.Write("$GPGGA", 6), 1);
    EXPECT_EQ(receiver.ReadNow(buffer, sizeof buffer), 6);
}

TEST_F(SdkNmeaReceiverTest, ConcurrentSdkSentencesReachTheStoreThroughTheCustomReceiver) {
    GPSData& store = Store();
    auto* custom = store.FindReceiver(kReceiverCustom);
    ASSERT_NE(custom, nullptr);
    // The first sentence of a client is written right after the open it caused.
    store.OpenCustomReceiver();
    ASSERT_EQ(store.GetReceiverState(kReceiverCustom), kReceiverCustom);
    EXPECT_EQ(store.GetActiveType(), kReceiverCustom);
    // The writer is another thread, as the SDK's message handler is; the sentence comes cut in two.
    std::thread writer([&store] {
        const std::string gsa = Line("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
        const std::string rmc = Line("GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A");
        for (const std::string& block : {gsa, rmc.substr(0, 20), rmc.substr(20)})
            EXPECT_EQ(store.WriteToCustomReceiver(block.data(), int32_t(block.size())), 1);
    });
    writer.join();
    int32_t lat = 0, lon = 0;
    // Each accepted sentence sets the data event; reset before looking, so none is missed.
    for (uint32_t waited = 0; waited < kGenerousMs; waited += kPollMs) {
        custom->DataEvent().Reset();
        if (store.GetPosition(&lat, &lon, nullptr)) break;
        WaitForSingleObject(&custom->DataEvent(), kPollMs);
    }
    EXPECT_NEAR(lat, 43743600, 1);
    EXPECT_NEAR(lon, 7428000, 1);
    // A reopen after a fix time-out reopens the feed rather than the receiver of the settings.
    store.OpenGps();
    ASSERT_EQ(WaitForSingleObject(&custom->OpenDoneEvent(), kGenerousMs), kWaitObject0);
    EXPECT_EQ(store.GetReceiverState(kReceiverCustom), kReceiverCustom);
    EXPECT_EQ(m_config->GetInt("GPS", "GPSReceiver"), 0);
    store.CloseGps();
    EXPECT_EQ(store.GetReceiverState(kReceiverCustom), 0);
    EXPECT_EQ(store.WriteToCustomReceiver("x", 1), 0);
}

} // namespace
