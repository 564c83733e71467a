#include <gtest/gtest.h>

#include "TripFixture.h"
#include "dqorutil/CPageHeap.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/MileageLog.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

using namespace triptest;

namespace {

std::u16string OneTrip(const std::u16string& name) {
    return u"Data Version:\r\nStart Trip=" + name +
           u"\r\nHasStopOptions=1\r\nEnd Trip\r\n\r\nEnd Stop\r\n\r\n";
}

// The module referenced for one test; its last release stops it.
class TripModuleTest : public TripTest {
protected:
    void Start() {
        TripModule::Instance().AddRef();
        m_started = true;
    }
    void StopModule() {
        if (m_started) TripModule::Instance().Release();
        m_started = false;
    }
    void TearDown() override {
        StopModule();
        TripModule::SetManagerFactory(nullptr);
        TripTest::TearDown();
    }

private:
    bool m_started = false;
};

// Asks for the manager from inside the start, as the trips the load makes do.
TripManager* g_seenDuringStart = nullptr;
int g_regionCalls = 0;

class ReentrantRegions final : public FakeRegions {
public:
    bool HasAccessRules() const override {
        if (g_regionCalls++ == 0) g_seenDuringStart = Trip_GetManager();
        return true;
    }
};

TripManager* NoManager() {
    return nullptr;
}

} // namespace

TEST_F(TripModuleTest, FirstAccessLoadsTheUserTrips) {
    WriteSave("usertrip.dat", Utf16File(OneTrip(u"Mine")));
    Start();
    TripManager* manager = Trip_GetManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(U(manager->GetTrip(-1)->FileName()), u"Mine");
    EXPECT_EQ(Trip_GetManager(), manager);
    EXPECT_NE(Trip_GetAvoidFavorStore(), nullptr);
    EXPECT_NE(Trip_GetMileageLog(), nullptr);
    ASSERT_NE(TripModule::Instance().GetSearchHeap(), nullptr);
    EXPECT_EQ(TripModule::Instance().GetSearchHeap()->RegionSize(), TripModule::kSearchHeapPageBytes);
    EXPECT_STREQ(TripModule::Instance().GetName(), "Trip");
    EXPECT_EQ(TripModule::Instance().Tuning().gridLimitLevel0, 20);
    EXPECT_EQ(TripModule::Instance().Tuning().unionDistance, 4.0);
    StopModule();
    EXPECT_EQ(Trip_GetManager(), nullptr) << "after the stop";
    EXPECT_EQ(Trip_GetAvoidFavorStore(), nullptr);
}

TEST_F(TripModuleTest, AnAccessorReachedDuringTheStartAnswersTheManagerMadeSoFar) {
    ReentrantRegions regions;
    Trip_SetRegionTables(&regions);
    g_seenDuringStart = nullptr;
    g_regionCalls = 0;
    Start();
    TripManager* manager = Trip_GetManager();
    EXPECT_GT(g_regionCalls, 0) << "the load made a trip";
    EXPECT_EQ(g_seenDuringStart, manager);
    EXPECT_NE(manager, nullptr);
}

TEST_F(TripModuleTest, AFailedManagerLeavesTheOtherMembers) {
    TripModule::SetManagerFactory(NoManager);
    Start();
    EXPECT_EQ(Trip_GetManager(), nullptr);
    EXPECT_NE(Trip_GetAvoidFavorStore(), nullptr);
}

TEST_F(TripModuleTest, NewStopsTakeTheDefaultsOfTheFollowedUserTrip) {
    const std::u16string stops = u"Start StopOpt=A\r\nCost=3\r\nLoaded=0\r\nEnd StopOpt\r\n"
                                 u"Start StopOpt=B\r\nCost=4\r\nEnd StopOpt\r\n";
    WriteSave("usertrip.dat", Utf16File(OneTrip(u"A") + OneTrip(u"B")));
    WriteSave("userstop.dat", Utf16File(stops));
    Start();
    TripManager* manager = Trip_GetManager();
    CTrip* trip = manager->GetTrip(manager->CreateTrip());
    trip->ClearStops();
    trip->AppendStop(Stop(1, 1));
    EXPECT_EQ(trip->GetStopOption(0, CTrip::kStopCost), 3) << "no default trip: the current one";
    EXPECT_EQ(trip->GetStopOption(0, CTrip::kStopLoaded), 0);
    trip->SetDefaultTrip(W(u"B"));
    trip->AppendStop(Stop(2, 2));
    EXPECT_EQ(trip->GetStopOption(1, CTrip::kStopCost), 4);
    trip->SetDefaultTrip(W(u"Nobody"));
    trip->AppendStop(Stop(3, 3));
    EXPECT_EQ(trip->GetStopOption(2, CTrip::kStopCost), 0) << "built-in";
}
