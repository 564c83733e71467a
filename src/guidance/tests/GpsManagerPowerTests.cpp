// The GPS manager's power side: the display kept lit by the backlight setting, the GPS switched off
// on a low battery or a vehicle standing still (supply folders written by the test), the day or night
// of the sun on the 24-hour circle, and the map's night style from the tick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "GuidanceFixture.h"
#include "gpsdata/LastFix.h"
#include "grfxengine/StyleSheet.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapModule.h"
#include "platform/kernel/Clock.h"
#include "platform/power/Power.h"
#include "platform/window/Shell.h"
#include "testsupport/NoWaitClock.h"

using namespace guidancetest;

namespace powertest {

// What the GPS manager asked of the display's power, in order; any thread.
struct PowerLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> calls;

    static PowerLog& Instance() {
        static PowerLog log;
        return log;
    }
    static void Record(const char*, bool hold) {
        PowerLog& log = Instance();
        std::lock_guard<std::mutex> guard(log.lock);
        log.calls.push_back(hold ? "hold" : "release");
        log.changed.notify_all();
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock);
        calls.clear();
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    // Waits (real time, generously) until count calls are there.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [&] { return calls.size() >= count; });
    }
};

std::string Nmea(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

void Feed(const std::string& body) {
    const std::string s = Nmea(body);
    GPSData::Instance().FeedSentence(s.c_str(), int32_t(s.size()));
}

class GpsManagerPowerTest : public GuidanceTest {
protected:
    void SetUp() override {
        m_supply = m_dir.File("power_supply");
        setenv(platform::power::kSupplyDirVariable, m_supply.c_str(), 1);
        m_queueName = "PowerMsgQueue-test-" + std::to_string(getpid());
        GpsManager::SetPowerQueueName(m_queueName.c_str());
        PowerLog::Instance().Clear();
        GpsManager::SetBacklightPower(&PowerLog::Record);
        GuidanceTest::SetUp();
        platform::SetClock(&testsupport::NoWaitClock::Instance());
    }
    void TearDown() override {
        GuidanceTest::TearDown();
        platform::SetClock(nullptr);
        GpsManager::SetBacklightPower(nullptr);
        GpsManager::SetPowerQueueName(nullptr);
        unsetenv(platform::power::kSupplyDirVariable);
    }
    // The supply folder of a device on its battery (or on line) with that much left; an empty folder
    // for a desktop (battery < 0).
    void Supply(bool online, int battery) {
        m_dir.Write("power_supply/.keep", "");
        std::remove((m_supply + "/AC/online").c_str());
        std::remove((m_supply + "/BAT0/capacity").c_str());
        if (battery < 0) return;
        m_dir.Write("power_supply/AC/type", "Mains\n");
        m_dir.Write("power_supply/AC/online", online ? "1\n" : "0\n");
        m_dir.Write("power_supply/BAT0/type", "Battery\n");
        m_dir.Write("power_supply/BAT0/capacity", std::to_string(battery) + "\n");
    }
    GpsManager* Manager() {
        GpsManager* manager = Guidance_GetGpsManager();
        EXPECT_NE(manager, nullptr);
        return manager;
    }
    // The fix the checks see: a position near Monaco moved east by metres, or none.
    static void PlaceFix(GpsManager* m, bool haveFix, double eastMetres = 0.0) {
        m->fix = GpsFix{};
        m->fix.quality.fixKind = haveFix ? 2 : 0;
        m->fix.position.latitude = 43.73;
        m->fix.position.longitude = 7.42 + eastMetres / 80500.0;
        m->fix.position.latHemisphere = 'N';
        m->fix.position.lonHemisphere = 'E';
    }
    // One call of the check that is due now.
    static int32_t CheckNow(GpsManager* m) {
        m->tick.powerCheckCounter = -1;
        return m->CheckPowerLevel();
    }

    std::string m_supply;
    std::string m_queueName;
};

// The check at ten-minute intervals: a device on its battery switches the GPS off when the battery is
// low, when the vehicle stood within 0.3 mile at the last two checks with at most 74 % left, or when
// four checks in a row found no fix; on line it never does, nor without any status.
TEST_F(GpsManagerPowerTest, TheGpsGoesOffOnlyWhenItDrainsTheBattery) {
    const struct {
        const char* what;
        bool online;
        int battery;
        bool haveFix;
        double metresPerCheck;
        int32_t third, fourth; // results of the third and the fourth check
    } cases[] = {
        {"74 % standing", false, 74, true, 100.0, 3, 3},
        {"75 % standing", false, 75, true, 100.0, 0, 0},
        {"74 % driving", false, 74, true, 600.0, 0, 0},
        {"no fix four times", false, 90, false, 5000.0, 0, 3},
        {"below 10 %", false, 9, true, 5000.0, 2, 2},
        {"on line, standing, no fix, low", true, 5, false, 0.0, 0, 0},
        {"a desktop", false, -1, false, 0.0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Supply(c.online, c.battery);
        auto* receiver = dynamic_cast<ScriptedReceiver*>(GPSData::Instance().FindReceiver(kReceiverSerial));
        if (receiver == nullptr) receiver = AddReceiver(kReceiverSerial, true);
        ASSERT_NE(receiver, nullptr);
        GpsManager* m = Manager();
        m->ResetGuidance();
        int32_t results[4] = {};
        for (int i = 0; i < 4; ++i) {
            PlaceFix(m, c.haveFix, c.metresPerCheck * i);
            receiver->SetOpen(true);
            results[i] = CheckNow(m);
        }
        if (c.third != GpsManager::kPowerLowBattery) {
            EXPECT_EQ(results[0], 0);
            EXPECT_EQ(results[1], 0);
        }
        EXPECT_EQ(results[2], c.third);
        EXPECT_EQ(results[3], c.fourth);
        if (c.fourth != 0) {
            EXPECT_EQ(receiver->GetState(), 0) << "the GPS closed";
            EXPECT_FALSE(m->PowerOn());
            EXPECT_FALSE(m->BacklightHeld());
        } else {
            EXPECT_EQ(receiver->GetState(), kReceiverSerial);
            EXPECT_TRUE(m->PowerOn());
        }
        StopGuidance();
        StartGuidance();
    }
}

// The check acts on the first tick and then once every 600 s of 100 ms ticks.
TEST_F(GpsManagerPowerTest, TheCheckRunsOnceEveryTenMinutesOfTicks) {
    Supply(false, 5);
    GpsManager* m = Manager();
    std::vector<int> acted;
    for (int tick = 1; tick <= 12001; ++tick)
        if (m->CheckPowerLevel() != 0) acted.push_back(tick);
    EXPECT_EQ(acted, (std::vector<int>{1, 6001, 12001}));
}

// Settings 0 and 1 hold the display's requirement while the device is on, 2 only keeps the idle timer
// reset, 3 neither; a GPS switched off for the battery lets the display go until forced.
TEST_F(GpsManagerPowerTest, TheBacklightSettingHoldsTheDisplayOrOnlyTheIdleTimer) {
    const struct {
        int32_t setting;
        bool held, idleReset;
    } cases[] = {{0, true, true}, {1, true, true}, {2, false, true}, {3, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        StopGuidance();
        SetUser("User Settings", "PrevBacklight", c.setting);
        StartGuidance();
        GpsManager* m = Manager();
        EXPECT_EQ(UserInt("User Settings", "Backlight"), c.setting) << "the setting of the last run";
        const uint32_t resets = platform::window::CurrentShellRecord().idleResets;
        m->UpdateBacklightRequirement(false);
        EXPECT_EQ(m->BacklightHeld(), c.held);
        EXPECT_EQ(platform::window::CurrentShellRecord().idleResets - resets, c.idleReset ? 1u : 0u);
    }
    StopGuidance();
    SetUser("User Settings", "PrevBacklight", 0);
    StartGuidance();
    GpsManager* m = Manager();
    ASSERT_TRUE(m->BacklightHeld());
    m->SwitchOffGps();
    EXPECT_FALSE(m->BacklightHeld());
    m->UpdateBacklightRequirement(false);
    EXPECT_FALSE(m->BacklightHeld()) << "the device counts as off";
    m->UpdateBacklightRequirement(true);
    EXPECT_TRUE(m->BacklightHeld()) << "forced";
}

// The dispatcher's suspension lets the display go for this run; the next start restores the setting.
TEST_F(GpsManagerPowerTest, SuspendedBacklightControlComesBackAtTheNextStart) {
    StopGuidance();
    SetUser("User Settings", "PrevBacklight", 1);
    StartGuidance();
    GpsManager* m = Manager();
    ASSERT_TRUE(m->BacklightHeld());
    m->SuspendBacklightControl();
    EXPECT_FALSE(m->BacklightHeld());
    EXPECT_EQ(UserInt("User Settings", "Backlight"), 3);
    EXPECT_EQ(UserInt("User Settings", "PrevBacklight"), 1);
    const uint32_t resets = platform::window::CurrentShellRecord().idleResets;
    m->UpdateBacklightRequirement(false);
    EXPECT_FALSE(m->BacklightHeld());
    EXPECT_EQ(platform::window::CurrentShellRecord().idleResets, resets) << "setting 3 keeps nothing awake";
    StopGuidance();
    StartGuidance();
    EXPECT_EQ(Manager()->Settings().backlightMode, 1);
    EXPECT_EQ(UserInt("User Settings", "Backlight"), 1);
    EXPECT_TRUE(Manager()->BacklightHeld());
}

// Sun times in universal time run past 24 h west of Greenwich and below 0 east of it: the hour is
// day when it lies between them on the day's circle. Seattle (47.6 N, 122.3 W) and Tokyo (35.7 N,
// 139.7 E) on 21 June 2010, on both sides of midnight universal time.
TEST_F(GpsManagerPowerTest, DayOrNightOnTheDaysCircle) {
    double rise = 0.0, set = 0.0;
    ASSERT_EQ(ComputeSunriseSunset(2010, 6, 21, -122.3, 47.6, &rise, &set), 0);
    EXPECT_NEAR(rise, 11.48, 0.02);
    EXPECT_NEAR(set, 28.89, 0.02);
    EXPECT_EQ(ComputeSunriseSunset(2010, 12, 21, 25.0, 90.0, &rise, &set), -1) << "the pole in December";
    EXPECT_EQ(ComputeSunriseSunset(2010, 6, 21, 0.0, -90.0, &rise, &set), -1);
    EXPECT_EQ(ComputeSunriseSunset(2010, 6, 21, 180.0, 89.9, &rise, &set), 1) << "across the date line";

    const struct {
        double lat, lon;
        int32_t hhmmss;
        uint8_t day;
    } cases[] = {
        {47.6, -122.3, 20000, 1},  {47.6, -122.3, 80000, 0},  {47.6, -122.3, 110000, 0},
        {47.6, -122.3, 120000, 1}, {47.6, -122.3, 235959, 1}, {35.7, 139.7, 200000, 1},
        {35.7, 139.7, 120000, 0},  {35.7, 139.7, 30000, 1},   {35.7, 139.7, 160000, 0},
    };
    GpsManager* m = Manager();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << "," << c.lon << " " << c.hhmmss);
        m->fix = GpsFix{};
        m->fix.quality.fixKind = 2;
        m->fix.utcTime = c.hhmmss;
        m->fix.utcDate = 210610;
        m->fix.position.latitude = c.lat < 0 ? -c.lat : c.lat;
        m->fix.position.longitude = c.lon < 0 ? -c.lon : c.lon;
        m->fix.position.latHemisphere = c.lat < 0 ? 'S' : 'N';
        m->fix.position.lonHemisphere = c.lon < 0 ? 'W' : 'E';
        ASSERT_EQ(m->HasValidFixTime(), 1);
        m->Sun().computed = 0;
        EXPECT_EQ(m->IsDaytime(), c.day);
    }
}

// The override, the edges of the day, and fix times or dates that cannot be used.
TEST_F(GpsManagerPowerTest, OverridesEdgesAndUnusableFixTimes) {
    GpsManager* m = Manager();
    m->fix = GpsFix{};
    m->fix.quality.fixKind = 2;
    m->fix.utcDate = 210610;
    GpsSunState& sun = m->Sun();
    sun.computed = 1;
    sun.dayOverride = 0;
    sun.sunrise = 6.5;
    sun.sunset = 20.0;
    const struct {
        int32_t hhmmss;
        uint8_t day;
    } edges[] = {{62900, 0}, {63000, 1}, {200000, 1}, {200100, 0}};
    for (const auto& e : edges)
        EXPECT_EQ((m->fix.utcTime = e.hhmmss, m->IsDaytime()), e.day) << e.hhmmss;
    sun.dayOverride = -1;
    EXPECT_EQ((m->fix.utcTime = 120000, m->IsDaytime()), 0) << "always night";
    sun.dayOverride = 1;
    EXPECT_EQ((m->fix.utcTime = 0, m->IsDaytime()), 1) << "always day";

    const struct {
        int32_t time, date;
        int16_t kind;
        uint8_t valid;
    } times[] = {{120000, 210610, 2, 1}, {235959, 281212, 1, 1}, {235960, 210610, 2, 0},
                 {-1, 210610, 2, 0},     {120000, 210610, 0, 0}, {120000, 310610, 2, 0},
                 {120000, 290211, 2, 0}, {120000, 290212, 2, 1}, {120000, 1310, 2, 0},
                 {120000, 0, 2, 0}};
    for (const auto& t : times) {
        m->fix.utcTime = t.time;
        m->fix.utcDate = t.date;
        m->fix.quality.fixKind = t.kind;
        EXPECT_EQ(m->HasValidFixTime(), t.valid) << t.time << " " << t.date << " " << t.kind;
    }
}

// Without a fix and without a last known position every hour is day, even at midnight.
TEST_F(GpsManagerPowerTest, WithoutAnyPositionItIsAlwaysDay) {
    struct MidnightClock final : platform::Clock {
        uint32_t NowMs() override { return testsupport::NoWaitClock::Instance().NowMs(); }
        void SleepMs(uint32_t ms) override { testsupport::NoWaitClock::Instance().SleepMs(ms); }
        int64_t UtcSeconds() override { return 1797638400; } // 2026-12-21 00:00 UT
    } midnight;
    platform::SetClock(&midnight);
    GpsManager* m = Manager();
    GpsPosition known{};
    LastFix* last = GPSData::Instance().GetLastFix();
    ASSERT_TRUE(last == nullptr || last->Get(&known, nullptr) == 0) << "the test's device has no gpssave.dat";
    m->fix = GpsFix{};
    m->Sun().computed = 0;
    EXPECT_EQ(m->IsDaytime(), 1);
    EXPECT_EQ(m->Sun().dayOverride, 0);
    platform::SetClock(&testsupport::NoWaitClock::Instance());
}

// Fixes near Monaco on 21 June 2010: at 20:30 universal time the tick gives the map its night style
// within 21 filled blocks; at 10:00 it stays day.
TEST_F(GpsManagerPowerTest, TheTickTurnsTheMapToItsNightStyle) {
    m_dir.Write("skin/international.stb", "");
    m_dir.Write("skin/autumn.stb", "");
    CWideString skin;
    skin.AssignNarrow("\\skin\\");
    GetConfigStore()->SetUserDirectory("SkinDir", skin);
    GPSData::Instance().MarkSdkFed();
    MapModule& map = MapModule::Instance();
    const struct {
        int hour;
        const char* style;
        uint8_t isDaytime;
    } cases[] = {{20, "autumn", 0}, {10, "international", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hour);
        GpsManager* m = Manager();
        m->tick.reopenReceiver = 0;
        map.SelectDayNightStyle(true, true);
        ASSERT_NE(map.GetStyleSheet(), nullptr);
        GuidanceTick report{};
        int fills = 0;
        std::string style;
        for (int second = 0; second < 21; ++second) {
            char rmc[120];
            std::snprintf(rmc, sizeof rmc, "GPRMC,%02d30%02d,A,4343.8000,N,00725.0000,E,020.0,090.0,210610,,",
                          c.hour, second);
            Feed("GPGSA,A,3,,,,,,,,,,,,,1.71,0.97,1.41");
            Feed(rmc);
            testsupport::NoWaitClock::Instance().SleepMs(100);
            m->Update(&report);
            if (report.positionChanged) ++fills;
            style = map.GetStyleSheet()->Name().GetNarrowText();
        }
        EXPECT_EQ(fills, 21);
        EXPECT_EQ(style, c.style);
        EXPECT_EQ(report.nextTurn.isDaytime, c.isDaytime);
        StopGuidance();
        StartGuidance();
    }
}

} // namespace powertest
