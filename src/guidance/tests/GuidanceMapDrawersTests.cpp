// What guidance gives the map (the chevron's factory and source), the backlight mode and the
// daylight bias of a time zone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuidanceFixture.h"
#include "guidance/GuidanceMapDrawers.h"
#include "guidance/GuidanceState.h"
#include "guidance/TimeZoneBias.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/ChevronDrawer.h"
#include "map/DrawerFactory.h"

using namespace guidancetest;

namespace {

std::vector<std::string> g_power;

void RecordPower(const char* device, bool hold) {
    g_power.push_back(std::string(device) + (hold ? " hold" : " release"));
}

class GuidanceBacklightTest : public GuidanceTest {
protected:
    void SetUp() override {
        GuidanceTest::SetUp();
        g_power.clear();
        GpsManager::SetBacklightPower(&RecordPower);
    }
    void TearDown() override {
        GpsManager::SetBacklightPower(nullptr);
        GuidanceTest::TearDown();
    }
};

TEST_F(GuidanceBacklightTest, ModesZeroAndOneKeepTheDisplayLitAndEveryModeIsSaved) {
    ASSERT_NE(Guidance_GetGpsManager(), nullptr);
    struct Case {
        int32_t mode;
        bool held;
    };
    for (const Case& c : {Case{2, false}, Case{0, true}, Case{1, true}, Case{7, false}, Case{-1, false}}) {
        g_power.clear();
        GpsManager::SetBacklightMode(c.mode);
        EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "Backlight"), c.mode);
        EXPECT_EQ(Guidance_GetGpsManager()->Settings().backlightMode, c.mode);
        EXPECT_EQ(Guidance_GetGpsManager()->BacklightHeld(), c.held) << c.mode;
        // Applied at once, even when the requirement was already in that state.
        EXPECT_EQ(g_power, std::vector<std::string>{std::string("BKL1:") + (c.held ? " hold" : " release")});
    }
    g_power.clear();
    Guidance_GetGpsManager()->UpdateBacklightRequirement(false);
    EXPECT_TRUE(g_power.empty());

    // Without guidance nothing is stored.
    StopGuidance();
    GpsManager::SetBacklightMode(0);
    EXPECT_TRUE(g_power.empty());
}

CalendarTime Date(uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0) {
    CalendarTime t{};
    t.year = 2026;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    return t;
}

TEST(TimeZoneRecordTest, DaylightBiasAppliesFromTheStartDateUpToTheEndDate) {
    guidance::TimeZoneRecord north;
    north.bias = 300;
    north.daylightBias = -60;
    north.startDate = Date(3, 8, 2);
    north.endDate = Date(11, 1, 2);
    guidance::TimeZoneRecord south = north; // daylight time across the turn of the year
    south.startDate = Date(10, 4, 2);
    south.endDate = Date(4, 5, 3);
    guidance::TimeZoneRecord none = north;
    none.startDate.month = 0;
    struct Case {
        const guidance::TimeZoneRecord* zone;
        CalendarTime now;
        int32_t bias;
    };
    const Case cases[] = {
        {&north, Date(1, 15), 300},       {&north, Date(3, 8, 1, 59), 300}, {&north, Date(3, 8, 2), 240},
        {&north, Date(7, 1), 240},        {&north, Date(11, 1, 1, 59), 240}, {&north, Date(11, 1, 2), 300},
        {&south, Date(12, 31, 23, 59), 240}, {&south, Date(1, 1), 240},   {&south, Date(4, 5, 3), 300},
        {&south, Date(6, 20), 300},       {&south, Date(10, 4, 2), 240},   {&none, Date(7, 1), 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.zone->GetBiasAt(c.now), c.bias) << c.now.month << "/" << c.now.day << " " << c.now.hour;
    // The zone without daylight time answers its bias whatever the clock says.
    EXPECT_EQ(none.GetCurrentBias(), 300);
}

TEST_F(GuidanceTest, TheLookupKnowsThreeTypesByTheirExactNamesAndMakesTheChevron) {
    for (const char* other : {"trail", "TRAFFIC", "Chevron ", "", "Route"})
        EXPECT_EQ(Guidance_FindDrawerFactory(other), nullptr) << other;
    EXPECT_EQ(Guidance_FindDrawerFactory(nullptr), nullptr);
    for (const char* waiting : {"Traffic", "Trail"}) {
        DrawerFactory* factory = Guidance_FindDrawerFactory(waiting);
        ASSERT_NE(factory, nullptr) << waiting;
        EXPECT_EQ(factory->Create(), nullptr);
        factory->Release();
    }
    DrawerFactory* factory = Guidance_FindDrawerFactory("Chevron");
    ASSERT_NE(factory, nullptr);
    MapDrawer* drawer = factory->Create();
    ASSERT_NE(drawer, nullptr);
    EXPECT_NE(dynamic_cast<ChevronDrawer*>(drawer), nullptr);
    EXPECT_EQ(drawer->RefCount(), 1);
    drawer->Release();
    factory->Release();
}

TEST_F(GuidanceTest, TheChevronSourceReadsTheNewestPositionAndTheStandingSpeed) {
    ChevronSource* source = Guidance_GetChevronSource();
    GuidanceState* state = Guidance_GetState();
    ASSERT_NE(state, nullptr);
    state->straightLineMode = 1;
    state->AddPosition(43.7393, 7.4277, 31.0, 120.0, 10126, 120000, nullptr, false, 0);
    ChevronScene scene;
    ASSERT_TRUE(source->ReadScene(&scene));
    EXPECT_EQ(scene.positionCount, 1);
    EXPECT_EQ(scene.newest.raw.x, 7427700);
    EXPECT_EQ(scene.newest.raw.y, 43739300);
    EXPECT_DOUBLE_EQ(scene.newest.speed, 31.0);
    EXPECT_DOUBLE_EQ(scene.newest.gpsHeading, 120.0);
    EXPECT_EQ(scene.newest.matchedGrid, -1);
    EXPECT_DOUBLE_EQ(scene.headingSpeedThreshold, state->minMovingSpeed);
    EXPECT_TRUE(scene.straightLine);
    EXPECT_FALSE(scene.hasDestination);

    StopGuidance();
    EXPECT_FALSE(source->ReadScene(&scene));
}

} // namespace
