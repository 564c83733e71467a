// (Last in the executable: the guidance fixture leaves the Config module and its data set up.)
// The controller over real guidance: a T junction sketched and routed, fixes fed as NMEA sentences on
// a clock whose sleeps pass at once, each driving tick running the GPS manager's own tick.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavScreenController.h"
#include "dqorutil/CHeap.h"
#include "gpsdata/GPSData.h"
#include "guidance/tests/RoutedTownFixture.h"
#include "platform/kernel/Clock.h"
#include "testsupport/NoWaitClock.h"

namespace {

using namespace guidancetest;

std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// Degrees and minutes as an RMC writes them (micro-degrees, east and north only).
std::string Minutes(int32_t micro, int degreeDigits) {
    const int32_t degrees = micro / 1000000;
    const double minutes = (micro - degrees * 1000000) * 60.0 / 1e6;
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f", degreeDigits, int(degrees), minutes);
    return text;
}

void Feed(const std::string& body) {
    const std::string s = Sentence(body);
    GPSData::Instance().FeedSentence(s.c_str(), int32_t(s.size()));
}

// The program's engines, but the receiver counts as open (the fixes come as an SDK client's) and
// the tick report of each tick is kept.
class KeptTickEngines final : public DrivingEngines {
public:
    void RunGuidanceTick(GuidanceTick* tick) override {
        DrivingEngines::RunGuidanceTick(tick);
        last = *tick;
    }
    bool ReceiverOpen() override { return true; }
    int32_t ShowMessage(const CWideString&, const char*, uint32_t) override { return 2; }
    GuidanceTick last{};
};

class RealGuidanceTest : public NavigatorMapTest {
protected:
    void SetUp() override {
        NavigatorMapTest::SetUp();
        platform::SetClock(&testsupport::NoWaitClock::Instance());
        SetDrivingEngines(&m_engines);
    }
    void TearDown() override {
        SetDrivingEngines(nullptr);
        platform::SetClock(nullptr);
        NavigatorMapTest::TearDown();
    }
    KeptTickEngines m_engines;
};

TEST_F(RealGuidanceTest, OnTheRouteThePanelHoldsTheManeuverAndTheTicksTexts) {
    Start();
    RouteToC();
    GPSData::Instance().MarkSdkFed();
    GpsManager* gps = Guidance_GetGpsManager();
    ASSERT_NE(gps, nullptr);
    gps->tick.reopenReceiver = 0;
    NavScreenController* controller = HeapNew<NavScreenController>(nullptr);
    ASSERT_NE(controller, nullptr);
    NavPanelInfo panel;
    bool guided = false;
    // Driving east along Main Street towards the turn at B, one fix a second.
    for (int i = 0; i < 8 && !guided; ++i) {
        const GeoPoint p = At("AB", 0.3 + 0.05 * i);
        char time[16];
        std::snprintf(time, sizeof time, "1000%02d", i);
        Feed("GPGSA,A,3,,,,,,,,,,,,,1.71,0.97,1.41");
        Feed("GPRMC," + std::string(time) + ",A," + Minutes(p.y, 2) + ",N," + Minutes(p.x, 3) +
             ",E,020.0,090.0,010101,,");
        testsupport::NoWaitClock::Instance().SleepMs(1000);
        controller->OnGuidanceTick(&panel);
        guided = panel.guidanceKind == PanelKind::kManeuver;
    }
    ASSERT_TRUE(guided) << "kind " << panel.guidanceKind;
    const NextTurnInfo& next = m_engines.last.nextTurn;
    EXPECT_GT(next.fixKind, 0);
    // The turn onto South Road lies ahead.
    EXPECT_GT(next.iconKind, 0);
    EXPECT_EQ(panel.turnArrow, m_engines.ArrowImageOf(next.iconKind));
    EXPECT_EQ(panel.followingManeuver, next.nextTurnCode);
    EXPECT_EQ(panel.fixQuality, 2);
    const char16_t* value = (next.guidanceByte & 1u) ? next.stopNumberText : next.instructionNumberText;
    const char16_t* unit = (next.guidanceByte & 1u) ? next.stopUnitText : next.instructionUnitText;
    EXPECT_EQ(std::u16string(panel.distanceValue), std::u16string(value));
    EXPECT_EQ(std::u16string(panel.distanceUnit), std::u16string(unit));
    EXPECT_TRUE(controller->HasGpsSignal());
    HeapDelete(controller);
}

// A trip guidance drives while the screens plan none (resumed at start from its file, or put there by
// an SDK client, with guidance left in planning): the driving screen names its destination, not "No
// destination".
TEST_F(RealGuidanceTest, TheScreenShowsTheTripGuidanceHoldsWhenNoneIsPlanned) {
    Start();
    GpsManager* gps = Guidance_GetGpsManager();
    ASSERT_NE(gps, nullptr);
    gps->SetGuidanceMode(GpsManager::kModePlan);
    NavScreenController* controller = HeapNew<NavScreenController>(nullptr);
    ASSERT_NE(controller, nullptr);
    char16_t text[NavScreenController::kFieldChars + 1] = {};
    EXPECT_FALSE(controller->GetDestinationText(text)) << "nothing to drive yet";
    CTrip* trip = navigator->GetTrip();
    trip->AppendStop(StopOn("AB", 0.2));
    StopRecord destination = StopOn("BC", 0.8);
    const std::u16string name = u"Town Hall";
    name.copy(destination.Name, name.size());
    trip->AppendStop(destination);
    EXPECT_EQ(DrivingActiveTrip(), trip);
    EXPECT_EQ(GetDrivingEngines().ActiveTripStopCount(), 2);
    ASSERT_TRUE(controller->GetDestinationText(text));
    EXPECT_EQ(std::u16string(text), name);
    HeapDelete(controller);
}

} // namespace
