// The Wi-Fi positioning fallback: the thread "skyhook" that the tick starts once, the kit's answers
// good and bad (behind a loader of the test's own that counts loads and frees), a fix that arrives
// while the kit works, the teardown of a manager whose kit is slow, and the kit's stand-in loaded from
// the program's folder. Waits are on the kit's calls, never on time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GuidanceFixture.h"
#include "dqorutil/PackedDateTime.h"
#include "guidance/GuidanceMapPort.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "platform/loader/LibraryLoader.h"
#include "platform/wps/WpsInterface.h"
#include "testsupport/TempDir.h"

using namespace guidancetest;

namespace {

namespace wps = platform::wps;

// An upper bound for waits that a passing run does not reach: each wait ends as soon as its
// condition holds, so only a failure costs the 30 seconds.
constexpr auto kGenerous = std::chrono::seconds(30);

// What the scripted kit answers and what was done to it.
struct Kit {
    // Guards the counters in Note and WaitFor. The scripted answers are set before the kit runs,
    // and the tests read counters directly only after a synchronous call or a joined teardown.
    std::mutex lock;
    std::condition_variable changed;
    int loads = 0;
    int unloads = 0;
    int calls = 0;
    bool exported = true;
    int32_t answer = wps::kOk;
    bool nullRecord = false;
    wps::Location location{};
    std::string user, realm;
    // Runs inside the call: a fix arriving, a slow kit.
    std::function<void()> during;

    // Takes a pointer to member so that loads, unloads and calls share one path: count under the
    // lock, then wake whoever sits in WaitFor.
    void Note(int Kit::*counter) {
        std::lock_guard<std::mutex> guard(lock);
        ++(this->*counter);
        changed.notify_all();
    }
    // True once the counter has reached count, false after the time limit. The predicate is tested
    // before sleeping, so an event that came before the wait is not missed.
    bool WaitFor(int Kit::*counter, int count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, kGenerous, [&] { return this->*counter >= count; });
    }
};

// The kit's entry is a plain function without a context argument, so ScriptedLocate can reach the
// running test's kit only through this pointer. The fixture sets it in SetUp and clears it in
// TearDown.
Kit* g_kit = nullptr;

int32_t ScriptedLocate(const wps::Authentication* account, int32_t, wps::Location** location) {
    // A null account or name is recorded as empty text, since a std::string must not be assigned a
    // null pointer.
    g_kit->user = account && account->username ? account->username : "";
    g_kit->realm = account && account->realm ? account->realm : "";
    if (g_kit->during) g_kit->during();
    *location = g_kit->nullRecord ? nullptr : &g_kit->location;
    // Counted after the hook has run, so calls tells how many calls have got past it, not how many
    // have begun.
    g_kit->Note(&Kit::calls);
    return g_kit->answer;
}

std::u16string Text(const char16_t* key) {
    return key ? std::u16string(key) : std::u16string();
}

// Hands out the address of its own member as the library handle, so FindEntry and Unload can
// recognise it and a foreign handle is neither served nor counted.
class KitLoader final : public platform::LibraryLoader {
public:
    platform::LibraryHandle Load(const char16_t* key) override {
        if (Text(key) != wps::kLibraryKey) return nullptr;
        g_kit->Note(&Kit::loads);
        return &m_token;
    }
    void* FindEntry(platform::LibraryHandle library, const char* entry) override {
        // With exported off the library still loads but has no entry, which lets a test check that
        // it is freed on that path too.
        if (library != &m_token || !g_kit->exported || std::string(entry) != wps::kLocationEntry) return nullptr;
        return reinterpret_cast<void*>(&ScriptedLocate);
    }
    bool Unload(platform::LibraryHandle library) override {
        if (library != &m_token) return false;
        g_kit->Note(&Kit::unloads);
        return true;
    }

private:
    int m_token = 0;
};

class CentringPort final : public GuidanceMapPort {
public:
    // Atomic, so that ShowInitialView may be called from the positioning thread as well as from
    // the test's own.
    std::atomic<int> shown{0};
    std::atomic<int32_t> shownId{0};
    void ShowInitialView(int32_t id) override {
        // The id is stored before the count goes up, so a reader that sees the new count also
        // finds an id that belongs to it.
        shownId = id;
        shown.fetch_add(1);
    }
    bool GetScreenSize(int32_t, int32_t*, int32_t*) override { return false; }
    bool Is3D(int32_t) override { return false; }
    bool Centered(int32_t) override { return true; }
    bool Dragged(int32_t) override { return false; }
    void ClearDragged(int32_t) override {}
    void MarkDirty(int32_t) override {}
    void ClearToolTip(int32_t) override {}
    int SetHeading(int32_t, double) override { return 0; }
    int SetCenter(int32_t, const GeoPoint*, float) override { return 0; }
    int Zoom(int32_t, double) override { return 0; }
    int MoveWorldPointToScreen(int32_t, GeoPoint, GeoPoint) override { return 0; }
    bool GetExtent(int32_t, Rect*) override { return false; }
    void SetExtent(int32_t, const Rect&) override {}
    bool IsWidthUnder15Miles(int32_t, int32_t) override { return true; }
    int SetRegionLimits(int32_t, int32_t) override { return -1; }
    int SetViewFlags(int32_t, uint32_t, uint32_t) override { return 0; }
    int32_t ChevronHeight(int32_t) override { return 0; }
    int32_t ArrowLength(int32_t) override { return 0; }
    void DisplayLayout(int32_t* layoutClass, char* suffix, int32_t capacity) override {
        *layoutClass = 0;
        if (capacity > 0) suffix[0] = 0;
    }
};

// Frames a sentence with the NMEA checksum, the exclusive or of the characters between the dollar
// sign and the star. For the body "AB" that is 0x41 ^ 0x42 = 0x03, giving "$AB*03" and the line
// end.
std::string Nmea(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    // Star, two hex digits, line end and terminator take six bytes; an exclusive or of single
    // bytes stays within two digits.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

void Feed(const std::string& body) {
    const std::string s = Nmea(body);
    GPSData::Instance().FeedSentence(s.c_str(), int32_t(s.size()));
}

// A GSA sentence reporting a 3D fix, then a valid RMC one. 4343.8000 N is 43 degrees 43.8 minutes,
// or 43.73, and 00725.0000 E is about 7.4167, well away from the location the kit answers in the
// test that uses this.
void FeedFix() {
    Feed("GPGSA,A,3,,,,,,,,,,,,,1.71,0.97,1.41");
    Feed("GPRMC,100001,A,4343.8000,N,00725.0000,E,020.0,090.0,010101,,");
}

class WifiPositioningConcurrentTest : public GuidanceTest {
protected:
    // Kit, loader and port go in before the base SetUp and come out after the base TearDown, so
    // whatever the base starts or ends, a late positioning thread included, still finds them.
    void SetUp() override {
        g_kit = &m_kit;
        platform::SetLibraryLoader(&m_loader);
        Guidance_SetMapPort(&m_port);
        GuidanceTest::SetUp();
        SetUserText("User Settings", "SkyhookUser", "fleet-7");
        SetUserText("User Settings", "SkyhookRealm", "depot");
    }
    void TearDown() override {
        GuidanceTest::TearDown();
        Guidance_SetMapPort(nullptr);
        platform::SetLibraryLoader(nullptr);
        g_kit = nullptr;
    }
    GpsManager& Manager() {
        GpsManager* m = Guidance_GetGpsManager();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so works
        // only in void functions.
        EXPECT_NE(m, nullptr);
        return *m;
    }
    bool LastKnown(int32_t* lon, int32_t* lat) {
        return GPSData::Instance().GetLastKnownPosition(lon, lat, nullptr) != 0;
    }

    Kit m_kit;
    KitLoader m_loader;
    CentringPort m_port;
};

// Only a 0 answer with a usable record leads on; the library is freed in every case.
TEST_F(WifiPositioningConcurrentTest, OnlyAUsableAnswerIsStoredAndTheKitIsAlwaysFreed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row spoils one aspect and leaves the rest usable, so a refusal can be put down to it:
    // code 5 comes with the good position 12, 7. The value 1e300 is finite, so a check for NaN
    // alone would pass it, yet in millionths of a degree it does not fit an int32_t.
    const struct {
        const char* what;
        bool exported;
        int32_t answer;
        bool nullRecord;
        double lat, lon;
    } refused[] = {
        {"a failure code", true, 5, false, 12.0, 7.0},      {"a null record", true, wps::kOk, true, 12.0, 7.0},
        {"no export", false, wps::kOk, false, 12.0, 7.0},   {"nan,7", true, wps::kOk, false, nan, 7.0},
        {"91,181", true, wps::kOk, false, 91.0, 181.0},     {"1e300,7", true, wps::kOk, false, 1e300, 7.0},
    };
    GpsManager& manager = Manager();
    int n = 0;
    for (const auto& c : refused) {
        ++n;
        m_kit.exported = c.exported;
        m_kit.answer = c.answer;
        m_kit.nullRecord = c.nullRecord;
        m_kit.location = {c.lat, c.lon};
        manager.LocateByWifi();
        int32_t lon = 0, lat = 0;
        EXPECT_FALSE(LastKnown(&lon, &lat)) << c.what;
        // The counters run on over the rows, so after row n both must be n: one load and one free
        // per call, even where the entry is missing.
        EXPECT_EQ(m_kit.loads, n) << c.what;
        EXPECT_EQ(m_kit.unloads, n) << c.what;
        EXPECT_EQ(m_port.shown.load(), 0) << c.what;
    }

    m_kit.exported = true;
    m_kit.answer = wps::kOk;
    m_kit.nullRecord = false;
    // Positions are kept in millionths of a degree. 12.3456789 becomes 12345678.9 and is stored as
    // 12345678, where rounding would give 12345679; -98765432.1 becomes -98765432, where rounding
    // down would give -98765433.
    m_kit.location = {12.3456789, -98.7654321};
    PackedDateTime before{}, after{};
    PackedDateTime_NowUtc(&before);
    manager.LocateByWifi();
    PackedDateTime_NowUtc(&after);
    EXPECT_EQ(m_kit.user, "fleet-7");
    EXPECT_EQ(m_kit.realm, "depot");
    int32_t lon = 0, lat = 0;
    ASSERT_TRUE(LastKnown(&lon, &lat));
    EXPECT_EQ(lat, 12345678) << "truncated towards zero";
    EXPECT_EQ(lon, -98765432);
    GpsPosition stored{};
    PackedDateTime at{};
    ASSERT_NE(GPSData::Instance().GetLastFix()->Get(&stored, &at), 0);
    EXPECT_EQ(stored.latHemisphere, 'N');
    EXPECT_EQ(stored.lonHemisphere, 'W');
    // The run may cross midnight UTC between the two readings, so either date is right.
    EXPECT_TRUE(at.date == before.date || at.date == after.date) << at.date;
    // Times compare only within one day: after midnight the time starts again below the earlier
    // reading, and the changed date then excuses it.
    EXPECT_TRUE(at.time >= before.time || at.date != before.date) << at.time << " " << before.time;
    EXPECT_EQ(m_kit.unloads, n + 1);
    EXPECT_EQ(m_port.shown.load(), 1) << "the guidance map opens there";
}

// A fix that comes while the kit works wins: the kit's location is dropped.
TEST_F(WifiPositioningConcurrentTest, AFixWhileTheKitWorksWins) {
    m_kit.location = {10.0, 20.0};
    m_kit.during = [] { FeedFix(); };
    Manager().LocateByWifi();
    int32_t lon = 0, lat = 0;
    // The fix fed during the call may itself leave a last known position, so the check rules out
    // only the kit's own 10, 20 in millionths and does not ask for an empty store.
    EXPECT_FALSE(LastKnown(&lon, &lat) && lat == 10000000 && lon == 20000000);
    EXPECT_EQ(m_kit.unloads, 1);
    EXPECT_EQ(m_port.shown.load(), 0);
}

// With the setting on, the first tick without a fix starts the thread; no later tick starts another.
// With it off the kit is never loaded.
TEST_F(WifiPositioningConcurrentTest, TheTickStartsTheThreadOncePerManagerAndOnlyWhenOn) {
    // The order matters: loads is never reset, so with the off pass first it must be 0 after that
    // pass and 1 after the next, the same as the setting. Stopping and starting guidance gives
    // each pass a new manager.
    for (int on : {0, 1}) {
        StopGuidance();
        SetUser("User Settings", "Skyhook", on);
        StartGuidance();
        GpsManager& manager = Manager();
        GPSData::Instance().MarkSdkFed();
        manager.tick.reopenReceiver = 0;
        m_kit.location = {43.7393, 7.4277};
        GuidanceTick report{};
        for (int i = 0; i < 3; ++i) {
            // Mode 1 in a GSA sentence means no fix. It is fed again before each update, so all
            // three ticks run without one and a start per tick would show up as extra loads.
            Feed("GPGSA,A,1,,,,,,,,,,,,,,,");
            manager.Update(&report);
        }
        if (on) {
            // The free is the last kit step that is counted, so seeing it means the thread has
            // already loaded the kit and had its answer.
            ASSERT_TRUE(m_kit.WaitFor(&Kit::unloads, 1));
        }
        StopGuidance(); // joins a thread still running
        EXPECT_EQ(m_kit.loads, on) << on;
        StartGuidance();
    }
    int32_t lon = 0, lat = 0;
    ASSERT_TRUE(LastKnown(&lon, &lat));
    EXPECT_EQ(lat, 43739300);
    EXPECT_EQ(lon, 7427700);
}

// The module's teardown waits for a kit still answering before the GPS manager goes.
TEST_F(WifiPositioningConcurrentTest, TeardownWaitsForASlowKit) {
    std::mutex gate;
    std::condition_variable opened;
    bool go = false;
    // Holds the kit's answer back until go is set. The wait is bounded, so a teardown that never
    // begins fails the test and does not hang it.
    m_kit.during = [&] {
        std::unique_lock<std::mutex> guard(gate);
        opened.wait_for(guard, kGenerous, [&] { return go; });
    };
    SetUser("User Settings", "Skyhook", 1);
    StopGuidance();
    StartGuidance();
    ASSERT_TRUE(Manager().StartWifiPositioning());
    // The kit is let go only once the teardown has begun.
    std::thread releaser([&] {
        // StopGuidance blocks the test's thread while the kit is held, so another thread has to
        // open the gate. It takes the module no longer being initialised as the sign that teardown
        // has begun.
        const auto end = std::chrono::steady_clock::now() + kGenerous;
        while (GuidanceModule::Instance().IsInitialised() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        // Setting go under the gate's mutex keeps the wake-up from falling between the waiter's
        // check and its sleep.
        std::lock_guard<std::mutex> guard(gate);
        go = true;
        opened.notify_all();
    });
    StopGuidance();
    // Read straight after StopGuidance, without WaitFor: waiting here would hide a teardown that
    // returned too early.
    EXPECT_EQ(m_kit.unloads, 1) << "the teardown returned before the thread ended";
    releaser.join();
    StartGuidance();
}

// The stand-in from the program's folder answers the file TROVELA_WPS_LOCATION names, and fails
// without one.
TEST_F(WifiPositioningConcurrentTest, TheStandInAnswersItsFile) {
    // Sets the scripted loader aside, so this test's loads go through the platform's own loader
    // and the folder given next.
    platform::SetLibraryLoader(nullptr);
    platform::SetLibraryFolderSource([] { return TROVELA_PROGRAM_LIBRARY_DIR; });
    testsupport::TempDir dir;
    const std::string file = dir.Path() + "/where.txt";
    const struct {
        const char* text; // null: no file
        bool answers;
        double lat, lon;
    } cases[] = {{nullptr, false, 0, 0}, {"", false, 0, 0}, {"x,7", false, 0, 0}, {"47.1,9.52\n", true, 47.1, 9.52}};
    for (const auto& c : cases) {
        if (c.text) dir.Write("where.txt", c.text);
        // The row without text names a file that is never written, which keeps a missing file
        // apart from the empty one in the next row.
        setenv("TROVELA_WPS_LOCATION", c.text ? file.c_str() : (dir.Path() + "/none.txt").c_str(), 1);
        platform::LibraryLoader& loader = platform::CurrentLibraryLoader();
        platform::LibraryHandle library = loader.Load(wps::kLibraryKey);
        ASSERT_NE(library, nullptr);
        auto locate = reinterpret_cast<wps::LocationFn>(loader.FindEntry(library, wps::kLocationEntry));
        ASSERT_NE(locate, nullptr);
        const wps::Authentication account{"", ""};
        wps::Location* at = nullptr;
        const int32_t answer = locate(&account, 0, &at);
        EXPECT_EQ(answer == wps::kOk, c.answers) << (c.text ? c.text : "no file");
        // The record is handed out by the library, so it is read before the library is unloaded
        // below.
        if (c.answers && at) {
            EXPECT_DOUBLE_EQ(at->latitude, c.lat);
            EXPECT_DOUBLE_EQ(at->longitude, c.lon);
        }
        loader.Unload(library);
    }
    // The environment variable and the folder source belong to the whole process and would
    // otherwise carry over into later tests.
    unsetenv("TROVELA_WPS_LOCATION");
    platform::SetLibraryFolderSource(nullptr);
}

} // namespace
