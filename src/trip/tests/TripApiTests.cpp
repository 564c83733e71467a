/*
 * Checks the trip calls that work on a trip id, by running them on trips of the manager and
 * comparing stop counts, options, file names and saved files. A test makes a trip, changes it
 * directly through its CTrip pointer, then goes through the call with the id. The fixture takes a
 * reference on the trip module before it asks for the manager and gives it back before the base
 * fixture is torn down. The last test needs no trip and checks how thousandths of an hour are
 * split into hours and minutes.
 */
#include <gtest/gtest.h>

#include "TripFixture.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"

using namespace triptest;

namespace {

class TripApiTest : public TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        // The reference is taken first, so the module is held for as long as the test uses the
        // manager pointer.
        TripModule::Instance().AddRef();
        m_manager = Trip_GetManager();
        ASSERT_NE(m_manager, nullptr);
    }
    void TearDown() override {
        TripModule::Instance().Release();
        TripTest::TearDown();
    }

    // A trip of the manager with these stops (the copy of the current trip's stops dropped).
    int32_t MakeTrip(std::initializer_list<int32_t> longitudes) {
        const int32_t id = m_manager->CreateTrip();
        CTrip* trip = m_manager->GetTrip(id);
        // Without this a trip would start with stops nobody asked for. The tests that load into
        // MakeTrip({}) rely on 0 stops, so that a count of 3 can only come from the file.
        trip->ClearStops();
        for (int32_t longitude : longitudes)
            trip->AppendStop(Stop(longitude, 1));
        return id;
    }

    TripManager* m_manager = nullptr;
};

// An id the manager is expected not to know.
constexpr int32_t kNoSuchTrip = 77;

TEST_F(TripApiTest, TheGpsTripIsSavedAndLoadedInTheSaveFolder) {
    const int32_t saved = MakeTrip({10, 20, 30});
    CTrip* trip = m_manager->GetTrip(saved);
    // Saved by hand under the name that the GPS trip is loaded from, which tests the loading apart
    // from TripApi_SaveAsGpsTrip.
    trip->SetFileName(W(u"\\save\\gpstrip.trp"));
    ASSERT_EQ(trip->SaveToFile(), 1);

    const int32_t loaded = MakeTrip({});
    EXPECT_EQ(TripApi_LoadGpsTrip(loaded), 1);
    EXPECT_EQ(TripApi_GetStopCount(loaded), 3);
    EXPECT_EQ(U(m_manager->GetTrip(loaded)->FileName()), u"\\save\\gpstrip.trp") << "the name stays";

    // The trip took over the file name when it was loaded, so deleting its file removes the GPS
    // trip itself.
    EXPECT_EQ(TripApi_DeleteTripFile(loaded), 1);
    EXPECT_FALSE(SaveExists("gpstrip.trp"));
    EXPECT_EQ(TripApi_LoadGpsTrip(loaded), 0) << "no file any more";
}

TEST_F(TripApiTest, TheTripBeingDrivenIsSavedAsTheGpsTripAndReadsBack) {
    const int32_t driven = MakeTrip({10, 20, 30});
    CTrip* trip = m_manager->GetTrip(driven);
    // A name other than the GPS trip's, so that a save which renamed the trip would be noticed.
    trip->SetFileName(W(u"\\save\\own.trp"));
    EXPECT_EQ(TripApi_SaveAsGpsTrip(driven), 1);
    EXPECT_TRUE(SaveExists("gpstrip.trp"));
    EXPECT_EQ(U(trip->FileName()), u"\\save\\own.trp") << "its own name kept";
    const int32_t loaded = MakeTrip({});
    EXPECT_EQ(TripApi_LoadGpsTrip(loaded), 1);
    EXPECT_EQ(TripApi_GetStopCount(loaded), 3);
    EXPECT_EQ(TripApi_SaveAsGpsTrip(kNoSuchTrip), 0);
}

TEST_F(TripApiTest, LoadingTheGpsTripKeepsTheRoutesOfOtherTrips) {
    // Guidance loads its trip when it starts; a trip routed before (a drawn route) must keep its route.
    const int32_t routed = MakeTrip({10, 20});
    // The trip needs its route before the load, since the test is about the load leaving that
    // route alone.
    GiveStraightRoute(*m_manager->GetTrip(routed));
    TripApi_LoadGpsTrip(MakeTrip({}));
    EXPECT_TRUE(m_manager->GetTrip(routed)->IsRouted());
    EXPECT_NE(m_manager->GetTrip(routed)->GetLeg(0), nullptr);
}

TEST_F(TripApiTest, DistanceUnitsComeFromTheUserSetting) {
    const int32_t id = MakeTrip({1});
    CTrip* trip = m_manager->GetTrip(id);
    // The trip stores 0 while the user setting says 1, so the answer 1 shows that the setting
    // wins. The vehicle type is answered from the trip itself.
    trip->StoreOption(TripOption::kDistUnits, 0);
    trip->StoreOption(TripOption::kVehicleType, TripVehicle::kWalking);
    Store().SetInt("user\\User Settings", "DistUnits", 1);
    EXPECT_EQ(TripApi_GetOption(id, TripOption::kDistUnits), 1);
    EXPECT_EQ(TripApi_GetOption(id, TripOption::kVehicleType), int32_t(TripVehicle::kWalking));
    EXPECT_EQ(TripApi_GetOption(id, 999), 0) << "no such option";
}

TEST_F(TripApiTest, AnOptionSetAndSavedIsReadBackFromTheFile) {
    const int32_t id = MakeTrip({10, 20});
    CTrip* trip = m_manager->GetTrip(id);
    trip->SetFileName(W(u"\\save\\options.trp"));
    TripApi_SetOption(id, TripOption::kFerryClosed, 1);
    EXPECT_EQ(TripApi_SaveTrip(id), 1);
    // Changes the value in memory after saving, so that the 1 read at the end must come from the
    // file.
    trip->StoreOption(TripOption::kFerryClosed, 0);
    EXPECT_EQ(TripApi_LoadTrip(id), 1);
    EXPECT_EQ(TripApi_GetOption(id, TripOption::kFerryClosed), 1);
}

TEST_F(TripApiTest, AMissingTripAnswersTheFailureValues) {
    EXPECT_EQ(TripApi_SetOption(kNoSuchTrip, TripOption::kFerryClosed, 1), 0);
    EXPECT_EQ(TripApi_SaveTrip(kNoSuchTrip), 0);
    EXPECT_EQ(TripApi_LoadTrip(kNoSuchTrip), 0);
    EXPECT_EQ(TripApi_LoadGpsTrip(kNoSuchTrip), 0);
    EXPECT_EQ(TripApi_GetOption(kNoSuchTrip, TripOption::kDistUnits), 0);
    EXPECT_EQ(TripApi_GetStopCount(kNoSuchTrip), 0);
    EXPECT_EQ(TripApi_DeleteTripFile(kNoSuchTrip), 0);
    const int32_t unnamed = MakeTrip({1});
    // This trip exists but has no file name, which gives the same 0 as a missing trip.
    m_manager->GetTrip(unnamed)->SetFileName(W(u""));
    EXPECT_EQ(TripApi_DeleteTripFile(unnamed), 0) << "nothing to delete";
}

// Whole hours and minutes rounded half up, 60 minutes carried, the signs of a negative time on both.
TEST(SplitHoursMinutesTest, HoursAndMinutesWithTheirSigns) {
    // The thousandths left over are multiplied by 60 / 1000: 83 gives 4.98 and so 5 minutes, 8
    // gives 0.48 and so 0, 9 gives 0.54 and so 1. For 1999 the 59.94 rounds to 60 and becomes
    // another hour. INT32_MIN is there because its positive counterpart does not fit into 32 bits;
    // its last 648 give 38.88, so 39 minutes.
    const struct {
        int32_t thousandths, hours, minutes;
    } cases[] = {{1750, 1, 45},  {1083, 1, 5}, {1999, 2, 0},    {0, 0, 0},
                 {8, 0, 0},      {9, 0, 1},    {-500, 0, -30},  {-1750, -1, -45},
                 {-1999, -2, 0}, {-1, 0, 0},   {25500, 25, 30}, {INT32_MIN, -2147483, -39}};
    for (const auto& c : cases) {
        // Starting at 99 makes an output that was never written fail the check, even where 0 is
        // expected.
        int32_t h = 99, m = 99;
        SplitHoursMinutes(c.thousandths, &h, &m);
        EXPECT_EQ(h, c.hours) << c.thousandths;
        EXPECT_EQ(m, c.minutes) << c.thousandths;
    }
}

} // namespace
