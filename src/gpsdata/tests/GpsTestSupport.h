// Shared helpers of the GPS input tests: NMEA sentences with their check digits, a settings store and a
// registry in a temporary device folder, a fake clock, a sink for application events, and a byte
// feeder that hands bytes to the device listener the way a receiver's read loop does.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/QorAppContainer.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "gpsdata/CGpsDeviceListener.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/NmeaParser.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/gpsdriver/GpsDriver.h"
#include "platform/registry/Registry.h"
#include "testsupport/FakeClock.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace gpstest {

// NMEA 0183: the check value is the exclusive-or of every character between "$" and "*", written as
// two upper-case hexadecimal digits.
inline std::string Checked(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    return "$" + body + "*" + digits;
}

// A whole line as a receiver sends it.
inline std::string Line(const std::string& body) {
    return Checked(body) + "\r\n";
}

class RecordingAppSink final : public AppEventSink {
public:
    bool Enqueue(const AppEvent& event) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_codes.push_back(event.code);
        return true;
    }
    std::vector<int32_t> Codes() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_codes;
    }
    size_t Count(int32_t code) {
        std::lock_guard<std::mutex> hold(m_lock);
        size_t n = 0;
        for (int32_t c : m_codes)
            n += c == code;
        return n;
    }

private:
    std::mutex m_lock;
    std::vector<int32_t> m_codes;
};

// The read loop's framing: one byte at a time into a 256-byte line buffer that starts again (from its
// last "$") when full.
class ByteFeeder {
public:
    static constexpr int32_t kLineBytes = 256;

    int Feed(CGpsDeviceListener& listener, const std::string& bytes) {
        int taken = 0;
        for (char c : bytes) {
            m_line[m_fill++] = static_cast<uint8_t>(c);
            int32_t length = m_fill;
            taken += listener.Feed(m_line, length) != 0;
            m_fill = length;
            if (m_fill >= kLineBytes) m_fill = CGpsDeviceListener::KeepTailAfterOverflow(m_line, m_fill);
        }
        return taken;
    }

private:
    uint8_t m_line[kLineBytes] = {};
    int32_t m_fill = 0;
};

// A settings store with the built-in defaults in a fresh device folder, the fake clock and the
// application sink; the store under test is made by the test (settings are read by its Init).
class GpsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Releasing the store may shut the utility module down; the next test of the process would
        // find it without services.
        testsupport::KeepUtilityModuleUp();
        platform::fs::SetDeviceRoot(m_dir.Path());
        ASSERT_EQ(ConfigDefaults::RegisterAll(m_defaults), 1);
        m_config = std::make_unique<ConfigStore>(&m_defaults, "/");
        SetConfigStoreInstance(m_config.get());
        m_previousSink = QorAppContainer::Instance().SetEventSink(&m_events);
        // The platform's GPS driver asks a gpsd at the registry's address: the test's own registry
        // names a port where none listens, so that a gpsd this machine may run plays no part.
        ASSERT_TRUE(platform::registry::UseFile(m_dir.File("registry")));
        ASSERT_TRUE(platform::registry::SetString(platform::registry::kLocalMachine,
                                                  platform::gpsdriver::kSettingsKey,
                                                  platform::gpsdriver::kAddressValue, kNoGpsd));
    }
    static constexpr const char* kNoGpsd = "127.0.0.1:1";

    void TearDown() override {
        ReleaseStore();
        QorAppContainer::Instance().SetEventSink(m_previousSink);
        SetConfigStoreInstance(nullptr);
        m_config.reset();
        ConfigDefaults::DestroyAll(m_defaults);
        platform::fs::SetDeviceRoot("");
        if (m_storeEndsModule) testsupport::KeepUtilityModuleUp();
    }

    // For tests of what happens when the store, the utility module's last user, goes (the module
    // unloads its libraries, the store puts settings back): once the store is made, the process's
    // kept reference is given back until the test ends.
    void LetTheStoreEndTheUtilityModule() { m_storeEndsModule = true; }

    void SetInt(const char* section, const char* key, int32_t value) {
        ASSERT_EQ(Config_SetUserInt(section, key, value), 1);
    }
    void SetText(const char* section, const char* key, const char* text) {
        ASSERT_EQ(Config_SetUserString(section, key, text), 1);
    }

    // The store, brought up with the settings as they stand.
    GPSData& Store() {
        if (!m_store) {
            m_store = MakeStore();
            m_store->AddRef();
            if (m_storeEndsModule) testsupport::ReleaseKeptUtilityModule();
        }
        return *m_store;
    }
    virtual std::unique_ptr<GPSData> MakeStore() { return std::make_unique<GPSData>(); }
    void ReleaseStore() {
        if (!m_store) return;
        m_store->Release();
        m_store.reset();
    }

    // Feeds the lines through the listener as a read loop would; the number of frames taken.
    int Feed(const std::string& bytes) { return m_feeder.Feed(*Store().GetListener(), bytes); }
    // Feeds the bytes one at a time and collects (latitude, longitude) of every fix that carried a
    // position, each taken as the guidance tick takes it.
    std::vector<std::pair<int32_t, int32_t>> FedPositions(const std::string& bytes) {
        GPSData& store = Store();
        std::vector<std::pair<int32_t, int32_t>> positions;
        for (char c : bytes) {
            Feed(std::string(1, c));
            GpsFix fix;
            store.TakeFix(&fix, 1);
            if (!(fix.changeFlags & GPSFIX_POSITION)) continue;
            int32_t lat, lon;
            store.GetPosition(&lat, &lon, nullptr);
            positions.emplace_back(lat, lon);
        }
        return positions;
    }
    int FeedLines(const std::vector<std::string>& bodies) {
        std::string all;
        for (const std::string& b : bodies)
            all += Line(b);
        return Feed(all);
    }

    testsupport::FakeClock m_clock{100000};
    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_config;
    RecordingAppSink m_events;
    AppEventSink* m_previousSink = nullptr;
    std::unique_ptr<GPSData> m_store;
    ByteFeeder m_feeder;
    bool m_storeEndsModule = false;
};

// A parser of its own over a working record: each sentence parsed as the listener parses it, the
// epoch flags starting from 0.
class ParserFixture : public GpsFixture {
protected:
    void SetUp() override {
        GpsFixture::SetUp();
        m_target.working.Reset();
        m_parser = std::make_unique<NmeaParser>(m_target);
    }
    void TearDown() override {
        m_parser.reset();
        GpsFixture::TearDown();
    }
    int Parse(const std::string& sentence) {
        m_target.epochFlags = 0;
        return m_parser->Parse(sentence.c_str(), int32_t(sentence.size()), true);
    }
    GpsFix& Fix() { return m_target.working; }

    GpsParseTarget m_target;
    std::unique_ptr<NmeaParser> m_parser;
};

} // namespace gpstest
