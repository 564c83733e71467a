// The traffic receiver's GPS port over a driver stated here, the sentences the traffic module hands
// over, and the Bluetooth stack's browser setting in the registry.
#include "gpsdata/GpsTmcPortReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "GpsTestSupport.h"
#include "gpsdata/GPSData.h"
#include "platform/registry/Registry.h"

namespace {

using gpstest::Line;
using platform::registry::kLocalMachine;

// The traffic module's driver as the test wants it: what starts, and what it was asked.
struct DriverLog {
    std::mutex lock;
    std::vector<std::pair<int32_t, int32_t>> starts;
    int stops = 0;
    int clears = 0;
    bool starting = true;
};
DriverLog* g_log = nullptr;

int InitReceiver(int32_t port, int32_t baud) {
    std::lock_guard<std::mutex> hold(g_log->lock);
    g_log->starts.emplace_back(port, baud);
    return g_log->starting ? 1 : 0;
}
void Uninit() {
    std::lock_guard<std::mutex> hold(g_log->lock);
    ++g_log->stops;
}
void ClearState() {
    std::lock_guard<std::mutex> hold(g_log->lock);
    ++g_log->clears;
}
const GpsTmcDriver kDriver{&InitReceiver, &Uninit, &ClearState};

class TrafficPortTest : public gpstest::GpsFixture {
protected:
    void SetUp() override {
        GpsFixture::SetUp();
        g_log = &m_log;
        GpsTmcPortReceiver::InstallDriver(&kDriver);
    }
    void TearDown() override {
        ReleaseStore();
        GpsTmcPortReceiver::InstallDriver(nullptr);
        g_log = nullptr;
        GpsFixture::TearDown();
    }
    GpsTmcPortReceiver* Port() {
        return static_cast<GpsTmcPortReceiver*>(Store().FindReceiver(kReceiverTrafficPort));
    }
    DriverLog m_log;
};

TEST_F(TrafficPortTest, OpenStartsTheDriverAndCloseLeavesItForTraffic) {
    GpsTmcPortReceiver* port = Port();
    // The port settings as the defaults give them on first use.
    EXPECT_EQ(port->PortNumber(), 4);
    EXPECT_EQ(port->BaudRate(), 115200);
    EXPECT_EQ(port->Open(), kOpenOk);
    EXPECT_EQ(port->GetState(), kReceiverTrafficPort);
    ASSERT_EQ(m_log.starts.size(), 1u);
    EXPECT_EQ(m_log.starts[0], std::make_pair(4, 115200));
    // Stopped and cleared before every start.
    EXPECT_EQ(m_log.stops, 1);
    EXPECT_EQ(m_log.clears, 1);
    // TMC\EnableAltGpsPort 1 (the default): the traffic receiver keeps running.
    port->Close();
    EXPECT_EQ(port->GetState(), 0);
    EXPECT_EQ(m_log.stops, 1);
    SetInt("TMC", "EnableAltGpsPort", 0);
    port->Open();
    const int stops = m_log.stops;
    port->Close();
    EXPECT_EQ(m_log.stops, stops + 1);
    EXPECT_EQ(m_log.clears, stops + 1);
    // A driver that does not start, or none at all: -4.
    m_log.starting = false;
    EXPECT_EQ(port->Open(), kOpenDriverFailed);
    EXPECT_EQ(port->GetState(), 0);
    GpsTmcPortReceiver::InstallDriver(nullptr);
    EXPECT_EQ(port->Open(), kOpenDriverFailed);
}

TEST_F(TrafficPortTest, ASearchTriesTheSettingThenEveryPortAtEveryRate) {
    SetText("SerialPorts", "COM1:", "");
    SetText("SerialPorts", "COM2:", "");
    m_log.starting = false;
    GpsTmcPortReceiver* port = Port();
    EXPECT_EQ(port->GetProbeCount(nullptr), 10 * 8 + 1);
    EXPECT_EQ(port->Probe(nullptr), 0);
    std::vector<std::pair<int32_t, int32_t>> expected = {{4, 115200}};
    for (int32_t baud : {115200, 4800, 9600, 57600, 38400, 1200, 2400, 19200})
        for (int32_t p : {8, 4, 5, 6, 7, 9, 10, 3, 2, 1})
            expected.emplace_back(p, baud);
    EXPECT_EQ(m_log.starts, expected);
    // Every setting tried was saved.
    EXPECT_EQ(m_config->GetInt("GPSInfo", "PortNum"), 1);
    EXPECT_EQ(m_config->GetInt("GPSInfo", "BaudRate"), 19200);
}

TEST_F(TrafficPortTest, ConcurrentAProbeSucceedsWhileTheTrafficModuleFeedsSentences) {
    GPSData& store = Store();
    GpsTmcPortReceiver* port = Port();
    port->SetScanConfigured(true);
    std::atomic<bool> done{false};
    std::thread traffic([&] {
        const std::string rmc = Line("GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A");
        for (int i = 0; i < 100000 && !done.load(); ++i) {
            store.FeedTmcSentence(rmc.c_str(), int32_t(rmc.size()));
            std::this_thread::yield();
        }
        // Without a signal from the sentences the probe's wait for data ends only on the clock.
        if (!done.load()) m_clock.Advance(GpsReceiver::kDataWaitMs);
    });
    const int found = port->Probe(nullptr);
    done = true;
    traffic.join();
    EXPECT_EQ(found, 1);
    EXPECT_EQ(store.GetActiveType(), kReceiverTrafficPort);
    EXPECT_EQ(m_config->GetInt("GPS", "GPSReceiver"), kReceiverTrafficPort);
}

TEST_F(TrafficPortTest, SentencesOfTheTrafficModuleAreIgnoredWhileATrackPlays) {
    GPSData& store = Store();
    const std::string gsa = Line("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
    EXPECT_EQ(store.FeedTmcSentence(gsa.c_str(), int32_t(gsa.size())), 1);
    // Longer than the driver's buffer holds: cut, so its check digits are gone.
    const std::string longer = "$GPGSA" + std::string(300, ',') + "*00\r\n";
    EXPECT_EQ(store.FeedTmcSentence(longer.c_str(), int32_t(longer.size())), 0);
    const std::string before = Line("GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A");
    const std::string after = Line("GPRMC,083110.00,A,4344.7160,N,00725.6800,E,26.1,52.0,140910,,,A");
    m_dir.Write("tracks/t.gps", before + after);
    CWideString folder;
    folder.AssignNarrow("\\tracks\\");
    m_config->SetUserDirectory("LRGPSSaveDir", folder);
    ASSERT_EQ(store.StartTrackPlayback("t.gps"), 1);
    // The track waits out its minute's gap (six seconds at the factor 3.0) with no position yet.
    ASSERT_TRUE(m_clock.WaitForSleeperUntil(m_clock.NowMs() + 2000, 20000));
    EXPECT_EQ(store.GetReceiverState(kReceiverTrackPlayback), 2);
    const std::string rmc = Line("GPRMC,090000.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A");
    EXPECT_EQ(store.FeedTmcSentence(gsa.c_str(), int32_t(gsa.size())), 0);
    EXPECT_EQ(store.FeedTmcSentence(rmc.c_str(), int32_t(rmc.size())), 0);
    int32_t stamp[2];
    store.GetFixTimestamp(stamp);
    EXPECT_EQ(stamp[0], 83010);
    store.CloseGps();
}

class BluetoothBrowserTest : public gpstest::GpsFixture {
protected:
    static constexpr const char* kApplication = "Software\\WidComm\\BtConfig\\Applications\\0001";
    static constexpr const char* kAutoConnect = "Software\\WidComm\\BtConfig\\AutoConnect\\0007";
    void SetUp() override {
        GpsFixture::SetUp();
        LetTheStoreEndTheUtilityModule();
        ASSERT_TRUE(platform::registry::UseFile(m_dir.File("registry")));
    }
    uint32_t Browser() {
        uint32_t value = 99;
        platform::registry::GetDword(kLocalMachine, kAutoConnect, "BtBrowserEnabled", &value);
        return value;
    }
};

TEST_F(BluetoothBrowserTest, TheBrowserIsSwitchedOnceAndTheStacksValueComesBack) {
    ASSERT_TRUE(platform::registry::SetDword(kLocalMachine, kApplication, "ComPortNumber", 7));
    ASSERT_TRUE(platform::registry::SetDword(kLocalMachine, kAutoConnect, "BtBrowserEnabled", 1));
    GPSData& store = Store();
    store.HadFix();
    store.SetBluetoothBrowser(0);
    EXPECT_EQ(Browser(), 0u);
    // The stack turns it on again; the same request writes nothing this time.
    ASSERT_TRUE(platform::registry::SetDword(kLocalMachine, kAutoConnect, "BtBrowserEnabled", 1));
    store.SetBluetoothBrowser(0);
    EXPECT_EQ(Browser(), 1u);
    store.SetBluetoothBrowser(-1);
    EXPECT_EQ(Browser(), 1u);
    ASSERT_TRUE(platform::registry::SetDword(kLocalMachine, kAutoConnect, "BtBrowserEnabled", 0));
    // At shut-down the value the stack had at first is put back.
    ReleaseStore();
    EXPECT_EQ(Browser(), 1u);
}

// A run that found no value to keep puts nothing back; the next run must still write its first
// request, whatever the stack did meanwhile.
TEST_F(BluetoothBrowserTest, ANewRunWritesItsFirstRequestAgain) {
    ASSERT_TRUE(platform::registry::SetDword(kLocalMachine, kApplication, "ComPortNumber", 7));
    Store().HadFix();
    Store().SetBluetoothBrowser(0);
    EXPECT_EQ(Browser(), 0u);
    ReleaseStore();
    EXPECT_EQ(Browser(), 0u) << "nothing was kept, nothing put back";
    ASSERT_TRUE(platform::registry::SetDword(kLocalMachine, kAutoConnect, "BtBrowserEnabled", 1));
    Store().HadFix();
    Store().SetBluetoothBrowser(0);
    EXPECT_EQ(Browser(), 0u);
    ReleaseStore();
    EXPECT_EQ(Browser(), 1u);
}

TEST_F(BluetoothBrowserTest, MissingKeysAndValuesOfAnotherKindChangeNothing) {
    GPSData& store = Store();
    store.HadFix();
    store.SetBluetoothBrowser(0);
    EXPECT_FALSE(platform::registry::KeyExists(kLocalMachine, kAutoConnect));
    ASSERT_TRUE(platform::registry::SetString(kLocalMachine, kApplication, "ComPortNumber", "7"));
    store.SetBluetoothBrowser(1);
    EXPECT_FALSE(platform::registry::KeyExists(kLocalMachine, kAutoConnect));
    ASSERT_TRUE(platform::registry::SetDword(kLocalMachine, kApplication, "ComPortNumber", 7));
    ASSERT_TRUE(platform::registry::SetString(kLocalMachine, kAutoConnect, "BtBrowserEnabled", "yes"));
    store.SetBluetoothBrowser(0);
    std::string text;
    EXPECT_TRUE(platform::registry::GetString(kLocalMachine, kAutoConnect, "BtBrowserEnabled", &text));
    EXPECT_EQ(text, "yes");
    // Nothing was saved: nothing is put back.
    ReleaseStore();
    EXPECT_TRUE(platform::registry::GetString(kLocalMachine, kAutoConnect, "BtBrowserEnabled", &text));
    EXPECT_EQ(text, "yes");
}

} // namespace
