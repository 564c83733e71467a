// (Last in the executable: the guidance fixture leaves the Config module and its data set up.)
// The controller over real guidance: a T junction sketched and routed, fixes fed as NMEA sentences on
// a clock whose sleeps pass at once, each driving tick running the GPS manager's own tick.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app_windows/driving/CountryInfo.h"
#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavScreenController.h"
#include "dqorutil/CHeap.h"
#include "gpsdata/GPSData.h"
#include "guidance/tests/RoutedTownFixture.h"
#include "platform/kernel/Clock.h"
#include "testsupport/NoWaitClock.h"
#include "tools/mapset/MapSetFiles.h"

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

// Monaco's road (country 2, 50 km/h) meets France's (country 1, no limit), which runs on into a ramp:
// the posted limits as the import stores them, and the set's country file as the import writes it.
class BorderTownTest : public RealGuidanceTest {
protected:
    testsupport::MapSketch Sketch() const override {
        testsupport::MapSketch sketch(R"(
        A----B----C----D
    )",
                                      {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1,
                                       .originColumn = 8});
        sketch.Way("AB", {{"class", "4"}, {"country", "2"}, {"maxspeed", "50"}});
        sketch.Way("BC", {{"class", "4"}, {"country", "1"}, {"maxspeed", "none"}});
        sketch.Way("CD", {{"class", "7"}, {"country", "1"}, {"maxspeed", "30"}});
        return sketch;
    }
    static int32_t Count(uint32_t id, CEventPayload* payload) {
        if (id == 2 && payload && payload->kind == kPayloadText &&
            static_cast<TextEventPayload*>(payload)->text.EqualsText(u"popup_countryborder"))
            ++Popups();
        if (id == 46 && payload && payload->kind == kPayloadCodeValue)
            Limits().push_back(int32_t(static_cast<CodeValueEventPayload*>(payload)->value));
        return 0;
    }
    static int& Popups() {
        static int popups = 0;
        return popups;
    }
    static std::vector<int32_t>& Limits() {
        static std::vector<int32_t> limits;
        return limits;
    }
};

TEST_F(BorderTownTest, TheRoadsLimitFollowsTheCarAndTheBorderOpensTheWelcomeOnce) {
    RoadRegions regions;
    RoadCountry france, monaco;
    france.code = 1;
    france.name = "France";
    france.iso2Code = "FR";
    monaco.code = 2;
    monaco.name = "Monaco";
    monaco.iso2Code = "MC";
    regions.countries = {france, monaco};
    ASSERT_EQ(WriteMapSetInfoFiles(m_installed->Root(), regions), MapSetResult::kOk);
    Start();
    Popups() = 0;
    Limits().clear();
    const uint32_t ids[] = {2, 46};
    GetEventBus()->AddCallback(&Count, ids, 2);
    const struct {
        const char* link;
        int32_t limit; // mph
        int popups;
        int32_t country;
    } legs[] = {{"AB", 31, 0, 2}, {"BC", 255, 1, 1}, {"CD", 0, 1, 1}};
    for (const auto& leg : legs) {
        for (double share : {0.3, 0.5, 0.7})
            NewFix(At(leg.link, share), 90.0);
        EXPECT_EQ(m_engines.CurrentSpeedLimitMph(), leg.limit) << leg.link << (leg.limit == 0 ? ": a ramp" : "");
        EXPECT_EQ(Popups(), leg.popups) << leg.link;
        EXPECT_EQ(m_engines.LatestJurisdiction(), leg.country) << leg.link;
    }
    GetEventBus()->RemoveCallback(&Count);
    EXPECT_EQ(Limits(), (std::vector<int32_t>{31, 255, 0})) << "one event a road";
    CountryInfo country;
    ASSERT_EQ(ReadCountryInfo(&country, m_engines.LatestJurisdiction()), 1);
    EXPECT_STREQ(country.name.GetNarrowText(), "France");
    EXPECT_STREQ(country.units.GetNarrowText(), "km");
    EXPECT_STREQ(country.signStyle.GetNarrowText(), "EU");
}

} // namespace
