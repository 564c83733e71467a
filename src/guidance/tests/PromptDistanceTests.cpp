// When the warnings of a maneuver are heard: a straight approach of 2.2 km to one turn, driven through
// the whole tick at 50 and 110 km/h, in kilometres and in miles. Each prompt the default table enables
// (2 and 1 units, the 0.3-mile or 500-metre prompt, the at-turn prompt 9.5 s ahead) is heard once, in
// order, at its distance: within the window about it, or at the first fix past a window that a fix a
// second apart stepped over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RoutedTownFixture.h"
#include "SpeechRecorder.h"
#include "dqorutil/GeoMath.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsSimulator.h"
#include "testsupport/NoWaitClock.h"

using namespace guidancetest;

namespace {

constexpr double kApproachMetres = 2200.0;
constexpr double kKilometresPerMile = 1.609344;
constexpr double kMetresPerMile = 1609.344;
constexpr double kAtTurnSeconds = 8.0 + 1.5; // the at-turn cut-off's seconds and the engine's margin

// A straight road of some 2.7 km east from A to B, where the route turns south to C.
testsupport::MapSketch LongApproach() {
    testsupport::MapSketch sketch(
        R"(
        A----------B
                   |
                   |
                   C
    )",
        {.metresPerCell = 350, .origin = {9500000, 47100000}, .originLine = 1, .originColumn = 8});
    sketch.Way("AB", {{"class", "4"}, {"name", "Long Road"}});
    sketch.Way("BC", {{"class", "4"}, {"name", "Cross Road"}});
    return sketch;
}

struct Announcement {
    int32_t kind;
    double metres; // route distance to the turn when it was said
};

class PromptDistanceTest : public NavigatorMapTest {
protected:
    testsupport::MapSketch Sketch() const override { return LongApproach(); }
    void StopStarted() {
        if (m_started) GuidanceModule::Instance().Release();
        m_started = false;
    }

    // Drives the approach at the speed and answers what was said, with where.
    std::vector<Announcement> Approach(double kmh) {
        platform::SetClock(&testsupport::NoWaitClock::Instance());
        GPSData::Instance().MarkSdkFed();
        Start();
        GpsManager* manager = Guidance_GetGpsManager();
        manager->tick.reopenReceiver = 0;
        GuidanceTick report{};
        manager->Update(&report);
        CTrip* trip = navigator->GetTrip();
        trip->AppendStop(StopOn("AB", 0.05));
        trip->AppendStop(StopOn("BC", 0.8));
        EXPECT_EQ(trip->RunRoute(nullptr, false, false), 0);
        trip->SetGuidanceFlag(true);
        manager->SetGuidanceMode(GpsManager::kModeFollow);

        SpeechRecorder speech;
        const GeoPoint a = m_sketch->Point('A'), b = m_sketch->Point('B');
        const double length = GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMetres);
        EXPECT_GT(length, kApproachMetres + 100.0);
        char gsa[GpsSimulator::kLineBytes];
        GpsSimulator::AppendCheckDigits("$GPGSA,A,3,,,,,,,,,,,,,1.71,0.97,1.41", gsa, sizeof gsa);
        const double step = kmh / 3.6;
        const double mph = kmh / kKilometresPerMile;
        std::vector<Announcement> heard;
        for (int second = 0; kApproachMetres - step * second > 5.0; ++second) {
            const double before = kApproachMetres - step * second; // metres before B
            const double share = before / length;
            const RoutePoint at{b.x + int32_t(std::lround((a.x - b.x) * share)),
                                b.y + int32_t(std::lround((a.y - b.y) * share))};
            char rmc[GpsSimulator::kLineBytes];
            GpsSimulator::FormatRmc(GpsSimulator::kStartSeconds + second, at, mph, 90.0, rmc, sizeof rmc);
            GPSData::Instance().FeedSentence(gsa, int32_t(std::strlen(gsa)));
            GPSData::Instance().FeedSentence(rmc, int32_t(std::strlen(rmc)));
            for (int t = 0; t < 10; ++t) {
                testsupport::NoWaitClock::Instance().SleepMs(100);
                const size_t said = speech.heard.size();
                manager->Update(&report);
                for (size_t i = said; i < speech.heard.size(); ++i)
                    if (speech.heard[i].what == "say") heard.push_back({speech.heard[i].kind, before});
            }
        }
        EXPECT_EQ(navigator->RerouteCount(), 0);
        platform::SetClock(nullptr);
        return heard;
    }
};

TEST_F(PromptDistanceTest, EachWarningIsHeardOnceAtItsDistance) {
    struct Stage {
        int32_t kind;
        double metres; // the cut-off's distance; 0: the at-turn prompt (time ahead)
        double window; // half-width of the window about it, metres
    };
    const struct Case {
        const char* what;
        int32_t units;
        double kmh;
    } cases[] = {{"kilometres at 50 km/h", 1, 50.0},
                 {"kilometres at 110 km/h", 1, 110.0},
                 {"miles at 50 km/h", 0, 50.0},
                 {"miles at 110 km/h", 0, 110.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUser("User Settings", "DistUnits", c.units);
        const double step = c.kmh / 3.6;
        const double atTurn = kAtTurnSeconds * step;
        // 2 km is within the approach; 2 miles are not: that prompt is heard at once, at the start.
        const std::vector<Stage> stages =
            c.units == 1
                ? std::vector<Stage>{{13, 2000.0, 50.0}, {11, 1000.0, 50.0}, {3, 500.0, 15.5}, {9, 0.0, 0.0}}
                : std::vector<Stage>{{12, kApproachMetres, 0.0},
                                     {10, kMetresPerMile, 0.05 * kMetresPerMile},
                                     {2, 0.3 * kMetresPerMile, 0.05 * kMetresPerMile},
                                     {8, 0.0, 0.0}};
        const std::vector<Announcement> heard = Approach(c.kmh);
        ASSERT_EQ(heard.size(), stages.size());
        for (size_t i = 0; i < stages.size(); ++i) {
            const Stage& s = stages[i];
            SCOPED_TRACE(testing::Message() << "prompt " << i << " heard at " << heard[i].metres << " m");
            EXPECT_EQ(heard[i].kind, s.kind);
            // The engine looks a second ahead: a fix at m metres counts as m less one second's drive.
            const double ahead = heard[i].metres - step;
            if (s.metres == kApproachMetres) {
                EXPECT_DOUBLE_EQ(heard[i].metres, kApproachMetres) << "heard at the first fix";
            } else if (s.metres == 0.0) {
                EXPECT_LE(ahead, atTurn + 1.0);
                EXPECT_GT(ahead, atTurn - step - 1.0);
            } else {
                EXPECT_LE(ahead, s.metres + s.window + 1.0);
                EXPECT_GT(ahead, s.metres - s.window - step - 1.0);
            }
        }
        StopStarted();
    }
}

} // namespace
