#include "gpsdata/SerialReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "GpsTestSupport.h"
#include "PtyPair.h"
#include "gpsdata/GPSData.h"

namespace {

using gpstest::Line;
using platform::kWaitObject0;
using platform::WaitForSingleObject;

constexpr uint32_t kGenerousMs = 20000;

// Exposes the open and the read, and can record each open instead of touching a port.
class TestSerialReceiver final : public SerialReceiver {
public:
    explicit TestSerialReceiver(GPSData* store, bool recordOnly = false)
        : SerialReceiver(store), m_recordOnly(recordOnly) {}
    ~TestSerialReceiver() override { Close(); }

    int OpenNow() { return DoOpen(); }
    int32_t ReadNow(uint8_t* buffer, int32_t size) { return Read(buffer, size); }
    std::vector<std::pair<int32_t, int32_t>> Attempts() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_attempts;
    }

protected:
    int DoOpen() override {
        if (!m_recordOnly) return SerialReceiver::DoOpen();
        std::lock_guard<std::mutex> hold(m_lock);
        m_attempts.emplace_back(PortNumber(), BaudRate());
        return kOpenBadPort;
    }

private:
    bool m_recordOnly;
    std::mutex m_lock;
    std::vector<std::pair<int32_t, int32_t>> m_attempts;
};

class CountingExitHook final : public GpsReceiverExitHook {
public:
    void OnReadLoopEnded(GpsReceiver*) override {
        ++ended;
        endedEvent.Set();
    }
    std::atomic<int> ended{0};
    platform::KernelEvent endedEvent{true, false};
};

class SerialReceiverTest : public gpstest::GpsFixture {
protected:
    // The port number maps to the pseudo-terminal; the defaults' USB names are taken out of the way so
    // that whatever this machine has plugged in plays no part.
    void MapPort(int32_t port, const std::string& path) {
        SetText("SerialPorts", ("COM" + std::to_string(port) + ":").c_str(), path.c_str());
    }
    void UnmapDefaults() {
        MapPort(1, "");
        MapPort(2, "");
    }
    void UseSerial(int32_t port, int32_t baud) {
        SetInt("GPSInfo", "PortNum", port);
        SetInt("GPSInfo", "BaudRate", baud);
        SetInt("GPS", "GPSReceiver", kReceiverSerial);
    }
    SerialReceiver* Serial() { return static_cast<SerialReceiver*>(Store().FindReceiver(kReceiverSerial)); }

    gpstest::PtyPair m_pty;
};

TEST_F(SerialReceiverTest, ConcurrentNmeaWrittenToThePortReachesTheStore) {
    UnmapDefaults();
    MapPort(5, m_pty.Path());
    UseSerial(5, 4800);
    GPSData& store = Store();
    ASSERT_EQ(store.GetActiveType(), kReceiverSerial);
    store.OpenGps();
    SerialReceiver* serial = Serial();
    ASSERT_EQ(WaitForSingleObject(&serial->OpenDoneEvent(), kGenerousMs), kWaitObject0);
    ASSERT_EQ(store.IsReceiverOpen(), kReceiverSerial);
    m_pty.Send(Line("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1"));
    ASSERT_EQ(WaitForSingleObject(&serial->DataEvent(), kGenerousMs), kWaitObject0);
    serial->DataEvent().Reset();
    m_pty.Send(Line("GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A"));
    ASSERT_EQ(WaitForSingleObject(&serial->DataEvent(), kGenerousMs), kWaitObject0);
    int32_t lat = 0, lon = 0;
    EXPECT_EQ(store.GetPosition(&lat, &lon, nullptr), 1);
    EXPECT_NEAR(lat, 43743600, 1);
    EXPECT_NEAR(lon, 7428000, 1);
    store.CloseGps();
    EXPECT_EQ(store.IsReceiverOpen(), 0);
}

TEST_F(SerialReceiverTest, BaudRatesOutsideTheListFallBackTo4800) {
    UnmapDefaults();
    MapPort(3, m_pty.Path());
    struct Case {
        int32_t baud;
        int32_t used;
    };
    for (const Case& c : std::vector<Case>{{14400, 14400}, {31250, 4800}, {256000, 256000}, {0, 4800}}) {
        TestSerialReceiver serial(&Store());
        GpsPortConfig config;
        config.port = 3;
        config.baudRate = c.baud;
        serial.Configure(&config, 0);
        EXPECT_EQ(serial.OpenNow(), kOpenOk) << c.baud;
        EXPECT_EQ(serial.BaudRate(), c.used) << c.baud;
        EXPECT_EQ(serial.GetState(), kReceiverSerial);
        serial.Close();
        EXPECT_EQ(serial.GetState(), 0);
    }
}

TEST_F(SerialReceiverTest, PortsAbove256AndUnmappedPortsDoNotOpen) {
    UnmapDefaults();
    TestSerialReceiver serial(&Store());
    GpsPortConfig config;
    config.port = 257;
    config.baudRate = 31250;
    serial.Configure(&config, 0);
    EXPECT_EQ(serial.OpenNow(), -1);
    // Refused before anything else: not even the rate was looked at.
    EXPECT_EQ(serial.BaudRate(), 31250);
    EXPECT_EQ(serial.GetState(), 0);
    config.port = 9;
    serial.Configure(&config, 0);
    EXPECT_EQ(serial.OpenNow(), -1);
    MapPort(9, m_dir.File("not-a-terminal"));
    m_dir.Write("not-a-terminal", "x");
    EXPECT_EQ(serial.OpenNow(), -1);
}

TEST_F(SerialReceiverTest, ConcurrentProbeTriesTheSettingThenEveryPortAtEveryRate) {
    UnmapDefaults();
    UseSerial(5, 4800);
    TestSerialReceiver serial(&Store(), true);
    EXPECT_EQ(serial.GetProbeCount(nullptr), 81);
    EXPECT_EQ(serial.Probe(nullptr), 0);
    std::vector<std::pair<int32_t, int32_t>> expected = {{5, 4800}};
    for (int32_t baud : SerialReceiver::kSearchBauds)
        for (int32_t port : SerialReceiver::kSearchPorts)
            expected.emplace_back(port, baud);
    EXPECT_EQ(serial.Attempts(), expected);
    // Nothing found: the receiver keeps the setting it had.
    EXPECT_EQ(serial.PortNumber(), 5);
    EXPECT_EQ(serial.BaudRate(), 4800);
}

TEST_F(SerialReceiverTest, ASearchConfiguredForOnePortTriesOnlyThatOne) {
    UnmapDefaults();
    UseSerial(5, 4800);
    TestSerialReceiver serial(&Store(), true);
    serial.SetScanConfigured(true);
    EXPECT_EQ(serial.GetProbeCount(nullptr), 1);
    EXPECT_EQ(serial.Probe(nullptr), 0);
    EXPECT_EQ(serial.Attempts().size(), 1u);
    EXPECT_FALSE(serial.ScanConfigured());
}

TEST_F(SerialReceiverTest, PortListHoldsTheMappedDevicesThatExist) {
    UnmapDefaults();
    MapPort(3, m_pty.Path());
    MapPort(7, m_dir.File("missing"));
    CDynArray<int32_t> ports;
    Store();
    SerialReceiver::GetComPortList(ports);
    ASSERT_EQ(ports.Count(), 1u);
    EXPECT_EQ(ports[0], 3);
    TestSerialReceiver serial(&Store(), true);
    EXPECT_EQ(serial.GetProbeCount(nullptr), 1 * 8 + 1);
}

TEST_F(SerialReceiverTest, IdleReadReturnsAfterTheReadTimeOut) {
    UnmapDefaults();
    MapPort(3, m_pty.Path());
    TestSerialReceiver serial(&Store());
    GpsPortConfig config;
    config.port = 3;
    config.baudRate = 9600;
    serial.Configure(&config, 0);
    ASSERT_EQ(serial.OpenNow(), kOpenOk);
    uint8_t buffer[64];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(serial.ReadNow(buffer, sizeof buffer), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(240));
}

TEST_F(SerialReceiverTest, ConcurrentCloseEndsTheReadLoopThatWaitsOnThePort) {
    UnmapDefaults();
    MapPort(3, m_pty.Path());
    UseSerial(3, 4800);
    SerialReceiver* serial = Serial();
    CountingExitHook hook;
    serial->SetExitHook(&hook);
    serial->Open();
    ASSERT_EQ(WaitForSingleObject(&serial->OpenDoneEvent(), kGenerousMs), kWaitObject0);
    ASSERT_EQ(serial->GetState(), kReceiverSerial);
    serial->Close();
    EXPECT_EQ(hook.ended.load(), 1);
    EXPECT_EQ(serial->GetState(), 0);
    serial->SetExitHook(nullptr);
}

TEST_F(SerialReceiverTest, ConcurrentHangUpClosesTheReceiverAndDropsItsFix) {
    UnmapDefaults();
    MapPort(3, m_pty.Path());
    UseSerial(3, 4800);
    GPSData& store = Store();
    SerialReceiver* serial = Serial();
    CountingExitHook hook;
    serial->SetExitHook(&hook);
    struct Unhook {
        SerialReceiver* serial;
        ~Unhook() {
            serial->Close();
            serial->SetExitHook(nullptr);
        }
    } unhook{serial};
    store.OpenGps();
    ASSERT_EQ(WaitForSingleObject(&serial->OpenDoneEvent(), kGenerousMs), kWaitObject0);
    for (const char* body : {"GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1",
                             "GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A"}) {
        serial->DataEvent().Reset();
        m_pty.Send(Line(body));
        ASSERT_EQ(WaitForSingleObject(&serial->DataEvent(), kGenerousMs), kWaitObject0);
    }
    ASSERT_EQ(store.GetPosition(nullptr, nullptr, nullptr), 1);
    m_pty.HangUp();
    ASSERT_EQ(WaitForSingleObject(&hook.endedEvent, kGenerousMs), kWaitObject0);
    EXPECT_EQ(store.IsReceiverOpen(), 0);
    EXPECT_EQ(store.GetActiveType(), kReceiverSerial);
    EXPECT_EQ(store.GetPosition(nullptr, nullptr, nullptr), 0);
    // Closing what is already gone is harmless.
    store.CloseGps();
    EXPECT_EQ(hook.ended.load(), 1);
}

TEST_F(SerialReceiverTest, SettingsAreSavedWhenApplied) {
    UnmapDefaults();
    SerialReceiver* serial = Serial();
    GpsPortConfig config;
    config.port = 2;
    config.baudRate = 9600;
    serial->Configure(&config, 1);
    EXPECT_EQ(m_config->GetInt("GPSInfo", "PortNum"), 2);
    EXPECT_EQ(m_config->GetInt("GPSInfo", "BaudRate"), 9600);
    GpsPortConfig out;
    EXPECT_EQ(serial->GetSettings(&out), 1);
    EXPECT_EQ(out.port, 2);
    EXPECT_EQ(out.baudRate, 9600);
}

} // namespace
