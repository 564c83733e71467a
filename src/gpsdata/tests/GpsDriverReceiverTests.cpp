// The GPS driver receiver over a real gpsd: gpsfake (Debian package gpsd-clients) replays an NMEA log
// through gpsd on a free loopback port of its own, which the driver is pointed at (never at a gpsd the
// machine may run). The logs are written here from the NMEA 0183 formats.
#include "gpsdata/GpsDriverReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GpsTestSupport.h"
#include "gpsdata/GPSData.h"
#include "platform/gpsdriver/GpsDriver.h"
#include "platform/registry/Registry.h"
#include "testsupport/ChildProcess.h"

namespace {

using gpstest::Line;
using platform::kWaitObject0;
using platform::WaitForSingleObject;

constexpr uint32_t kGenerousMs = 30000;

int FreeLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// A drive north, one epoch (RMC, GGA, GSA) a step, latitudes rising; at most kLongDriveEpochs, which keeps
// the minutes and the latitude's four decimal digits in their fields.
constexpr int kLongDriveEpochs = 1500;
std::string DriveLog(int epochs) {
    std::string log;
    for (int i = 0; i < epochs; ++i) {
        char rmc[128], gga[128];
        std::snprintf(rmc, sizeof rmc, "GPRMC,08%02d%02d.00,A,4344.%04d,N,00725.6800,E,26.1,0.0,140910,,,A",
                      30 + i / 60, i % 60, 1000 + i * 6);
        std::snprintf(gga, sizeof gga,
                      "GPGGA,08%02d%02d.00,4344.%04d,N,00725.6800,E,1,05,1.3,52.0,M,47.6,M,,", 30 + i / 60,
                      i % 60, 1000 + i * 6);
        log += Line(rmc) + Line(gga) + Line("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
    }
    return log;
}

// Told when a receiver's read loop ends; unhooks itself however the test ends.
class EndSignal final : public GpsReceiverExitHook {
public:
    explicit EndSignal(GpsReceiver* receiver) : m_receiver(receiver) { receiver->SetExitHook(this); }
    ~EndSignal() override {
        m_receiver->Close();
        m_receiver->SetExitHook(nullptr);
    }
    void OnReadLoopEnded(GpsReceiver*) override { ended.Set(); }
    platform::KernelEvent ended{true, false};

private:
    GpsReceiver* m_receiver;
};

// The positions a store publishes, as its notifier would hand them on: read at each guidance event.
class PositionSink final : public AppEventSink {
public:
    explicit PositionSink(GPSData*& store) : m_store(store) {}
    bool Enqueue(const AppEvent& event) override {
        if (event.code != kAppEventGuidanceTick || m_store == nullptr) return true;
        int32_t lat = 0, lon = 0;
        GpsFix fix;
        m_store->TakeFix(&fix, 1);
        if (m_store->GetPosition(&lat, &lon, nullptr)) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_latitudes.push_back(lat);
            if (m_latitudes.size() >= kEnough) enough.Set();
        }
        return true;
    }
    static constexpr size_t kEnough = 20;
    platform::KernelEvent enough{true, false};
    std::vector<int32_t> Latitudes() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_latitudes;
    }

private:
    GPSData*& m_store;
    std::mutex m_lock;
    std::vector<int32_t> m_latitudes;
};

class GpsDriverReceiverTest : public gpstest::GpsFixture {
protected:
    void SetUp() override {
        GpsFixture::SetUp();
        ASSERT_TRUE(platform::registry::UseFile(m_dir.File("registry")));
        m_port = FreeLoopbackPort();
        PointAt("127.0.0.1:" + std::to_string(m_port));
    }
    void TearDown() override {
        if (m_store) Store().CloseGps();
        m_gpsfake.Stop(SIGTERM, kGenerousMs);
        GpsFixture::TearDown();
    }
    void PointAt(const std::string& address) {
        ASSERT_TRUE(platform::registry::SetString(platform::registry::kLocalMachine,
                                                  platform::gpsdriver::kSettingsKey,
                                                  platform::gpsdriver::kAddressValue, address));
    }
    // gpsfake replaying the log once through a gpsd on the test's port, up when this returns.
    void StartGpsfake(const std::string& log, const char* cycle = "0.05") {
        ASSERT_TRUE(OnPath("gpsfake")) << "gpsfake is not installed (Debian package gpsd-clients)";
        m_dir.Write("drive.nmea", log);
        ASSERT_TRUE(m_gpsfake.Start(
            "gpsfake", {"-1", "-q", "-c", cycle, "-P", std::to_string(m_port), m_dir.File("drive.nmea")}))
            << m_gpsfake.Output();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
        platform::gpsdriver::DeviceState state;
        while (std::chrono::steady_clock::now() < end) {
            if (platform::gpsdriver::GetDeviceState(&state) == platform::gpsdriver::kStateOk &&
                state.serviceState == platform::gpsdriver::kServiceOn)
                return;
            if (m_gpsfake.WaitForExit(100) != testsupport::ChildProcess::kNotEnded)
                GTEST_SKIP() << "gpsfake cannot run here: " << m_gpsfake.Output();
        }
        FAIL() << "gpsd did not answer on port " << m_port << ": " << m_gpsfake.Output();
    }
    GpsReceiver* Driver() { return Store().FindReceiver(kReceiverGpsDriver); }

    int m_port = 0;
    testsupport::ChildProcess m_gpsfake;
};

TEST_F(GpsDriverReceiverTest, ConcurrentALogReplayedThroughGpsdReachesTheStoreInOrder) {
    GPSData* published = nullptr;
    PositionSink sink(published);
    QorAppContainer::Instance().SetEventSink(&sink);
    SetInt("GPS", "GPSReceiver", kReceiverGpsDriver);
    // A log far longer than the fixes awaited: gpsfake plays it once, and a receiver slowed down (a busy
    // machine, a sanitizer) must still find fixes coming when it connects.
    StartGpsfake(DriveLog(kLongDriveEpochs));
    if (IsSkipped() || HasFatalFailure()) return;
    GPSData& store = Store();
    published = &store;
    store.InstallPositionNotifier();
    ASSERT_EQ(store.GetActiveType(), kReceiverGpsDriver);
    EXPECT_EQ(Driver()->IsAvailable(), 1);
    EndSignal end(Driver());
    store.OpenGps();
    ASSERT_EQ(WaitForSingleObject(&Driver()->OpenDoneEvent(), kGenerousMs), kWaitObject0);
    ASSERT_EQ(store.IsReceiverOpen(), kReceiverGpsDriver);
    // gpsd takes a few sentences to know the device; then the fixes come, each further north.
    ASSERT_EQ(WaitForSingleObject(&sink.enough, 60000), kWaitObject0);
    // gpsd goes away: the connection is lost and the receiver closes by itself.
    m_gpsfake.Stop(SIGTERM, kGenerousMs);
    ASSERT_EQ(WaitForSingleObject(&end.ended, kGenerousMs), kWaitObject0);
    EXPECT_EQ(store.IsReceiverOpen(), 0);
    published = nullptr;
    const std::vector<int32_t> latitudes = sink.Latitudes();
    for (size_t i = 1; i < latitudes.size(); ++i)
        EXPECT_GT(latitudes[i], latitudes[i - 1]) << i;
    QorAppContainer::Instance().SetEventSink(&m_events);
}

TEST_F(GpsDriverReceiverTest, ConcurrentTheDefaultReceiverIsLookedForAgainAtEveryStart) {
    // A first start while nothing listens on the test's port: Bluetooth stands in, and nothing is
    // written, so the next start looks again.
    EXPECT_EQ(GpsDriverReceiver(nullptr).IsAvailable(), 0);
    EXPECT_EQ(Store().GetActiveType(), kReceiverBluetooth);
    EXPECT_EQ(m_config->GetInt("GPS", "GPSReceiver"), 0);
    StartGpsfake(DriveLog(400), "0.1");
    if (IsSkipped() || HasFatalFailure()) return;
    // The next start, gpsd now running.
    Store().SelectConfiguredReceiver();
    EXPECT_EQ(Store().GetActiveType(), kReceiverGpsDriver);
    EXPECT_EQ(m_config->GetInt("GPS", "GPSReceiver"), 0);
    // A search finds it: its probe opens the port and hears NMEA, and what a search found is kept.
    EXPECT_EQ(Driver()->Probe(nullptr), 1);
    EXPECT_EQ(Store().IsReceiverOpen(), kReceiverGpsDriver);
    EXPECT_EQ(m_config->GetInt("GPS", "GPSReceiver"), kReceiverGpsDriver);
    // Closed while its read waits.
    Driver()->Close();
    EXPECT_EQ(Store().IsReceiverOpen(), 0);
    // A receiver the user chose stays chosen while gpsd is there.
    SetInt("GPS", "GPSReceiver", kReceiverSerial);
    Store().SelectConfiguredReceiver();
    EXPECT_EQ(Store().GetActiveType(), kReceiverSerial);
    EXPECT_EQ(m_config->GetInt("GPS", "GPSReceiver"), kReceiverSerial);
}

TEST_F(GpsDriverReceiverTest, ConcurrentGpsdRestartedUnderTheStoreIsReadAgainByItself) {
    StartGpsfake(DriveLog(300));
    if (IsSkipped() || HasFatalFailure()) return;
    Store().SelectConfiguredReceiver();
    ASSERT_EQ(Store().GetActiveType(), kReceiverGpsDriver);
    GpsReceiver* driver = Driver();
    EndSignal end(driver);
    Store().OpenGps();
    ASSERT_EQ(WaitForSingleObject(&driver->DataEvent(), 60000), kWaitObject0);
    m_gpsfake.Stop(SIGTERM, kGenerousMs);
    ASSERT_EQ(WaitForSingleObject(&end.ended, kGenerousMs), kWaitObject0);
    // gpsd comes back on its address; nobody opens the GPS again.
    driver->DataEvent().Reset();
    StartGpsfake(DriveLog(300));
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(WaitForSingleObject(&driver->DataEvent(), 90000), kWaitObject0);
    EXPECT_EQ(Store().IsReceiverOpen(), kReceiverGpsDriver);
}

TEST_F(GpsDriverReceiverTest, ConcurrentAfterGpsdRestartsReopeningReadsAgain) {
    SetInt("GPS", "GPSReceiver", kReceiverGpsDriver);
    for (int run = 0; run < 2; ++run) {
        StartGpsfake(DriveLog(300));
        if (IsSkipped() || HasFatalFailure()) return;
        GpsReceiver* driver = Driver();
        EndSignal end(driver);
        driver->DataEvent().Reset();
        // What the guidance tick does while no receiver is open.
        Store().OpenGps();
        ASSERT_EQ(WaitForSingleObject(&driver->DataEvent(), 60000), kWaitObject0) << run;
        m_gpsfake.Stop(SIGTERM, kGenerousMs);
        ASSERT_EQ(WaitForSingleObject(&end.ended, kGenerousMs), kWaitObject0) << run;
        EXPECT_EQ(Store().IsReceiverOpen(), 0) << run;
    }
}

} // namespace
