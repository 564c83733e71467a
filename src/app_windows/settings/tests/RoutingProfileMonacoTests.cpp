// A saved routing profile changes the route the router plans: on the imported Monaco extract
// (OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0), two profiles saved by
// the trip manager (a car on the quickest route, a walker on the shortest) are loaded in turn and the
// current trip routed from the Casino to the Prince's Palace under each. Skipped when the extract is
// not there.
#include <gtest/gtest.h>

#include <cstdio>

#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteLeg.h"
#include "trip/tests/MonacoFixture.h"

namespace {

constexpr int32_t kCar = 0;
constexpr int32_t kWalking = 8;
constexpr int32_t kQuickest = 0;
constexpr int32_t kShortest = 1;

CWideString Name(const char16_t* text) {
    CWideString name;
    name.Assign(text);
    return name;
}

class RoutingProfileMonacoTest : public routetest::MonacoTest {
protected:
    void SetUp() override {
        routetest::MonacoTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        TripModule::Instance().AddRef();
        m_held = true;
        ASSERT_NE(Trip_GetManager(), nullptr);
        ASSERT_TRUE(Snap(43.7393, 7.4277, &m_from));
        ASSERT_TRUE(Snap(43.7314, 7.4200, &m_to));
    }
    void TearDown() override {
        if (m_held) TripModule::Instance().Release();
        routetest::MonacoTest::TearDown();
    }
    static CTrip* Current() { return Trip_GetManager()->GetTrip(TripManager::kCurrentTrip); }
    void SaveAs(const char16_t* name, int32_t vehicle, int32_t routeType) {
        CTrip* trip = Current();
        ASSERT_NE(trip, nullptr);
        trip->SetOption(TripOption::kVehicleType, vehicle);
        trip->SetOption(TripOption::kRouteType, routeType);
        ASSERT_EQ(Trip_GetManager()->SaveProfile(Name(name)), 1);
    }
    // The current trip's route from the Casino to the Palace under the loaded profile, in thousandths of
    // a mile.
    int32_t RouteUnder(const char16_t* name) {
        EXPECT_EQ(Trip_GetManager()->LoadProfile(Name(name)), 1);
        CTrip* trip = Current();
        if (trip == nullptr) return -1;
        trip->ClearStops();
        trip->AppendStop(m_from);
        trip->AppendStop(m_to);
        EXPECT_EQ(trip->RunRoute(nullptr, false, false), 0) << "under " << Name(name).GetNarrowText();
        const RouteLeg* leg = trip->GetLeg(0);
        return leg != nullptr ? leg->distance : -1;
    }

    StopRecord m_from{};
    StopRecord m_to{};
    bool m_held = false;
};

TEST_F(RoutingProfileMonacoTest, TheLoadedProfilesVehicleAndRoutingTypeChangeThePlannedRoute) {
    Trip_GetManager()->ScanProfiles();
    SaveAs(u"Car", kCar, kQuickest);
    SaveAs(u"Walk", kWalking, kShortest);
    const int32_t car = RouteUnder(u"Car");
    EXPECT_EQ(Current()->GetOption(TripOption::kVehicleType), kCar);
    const int32_t walk = RouteUnder(u"Walk");
    EXPECT_EQ(Current()->GetOption(TripOption::kVehicleType), kWalking);
    std::printf("Casino to the Palace: %d thousandths of a mile by car, %d walking\n", car, walk);
    ASSERT_GT(car, 0);
    ASSERT_GT(walk, 0);
    EXPECT_LT(walk, car) << "the walker's shortest route is shorter than the car's quickest";
    EXPECT_EQ(RouteUnder(u"Car"), car) << "the car's profile again plans the car's route";
}

} // namespace
