/*
 * Checks the generic information replies about a trip's legs: one row per leg with its arrival,
 * the remaining legs, and trip summaries in the user's distance unit. The fixture builds a trip of
 * three stops and registers callbacks that supply its route and the next stop, and Ask sends a
 * request through Dispatch and decodes the recorded reply. The services must be registered before
 * a request and withdrawn before the trip module is released.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "dqorutil/TimeHelpers.h"
#include "msg/MsgResultSets.h"
#include "msg/tests/RecordingMessenger.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "trip/TripManager.h"
#include "trip/tests/TripFixture.h"

using namespace triptest;

namespace {

// The legs the test's route gives: thousandths of a mile and of an hour (15 and 90 minutes).
constexpr int32_t kLegDistances[] = {1000, 2500};
constexpr int32_t kLegTimes[] = {250, 1500};

// Lays a route and then overwrites its legs with the fixed figures. The fixture's three stops give
// two legs, which is as many as the arrays hold.
void RouteWithTwoLegs(CTrip* trip) {
    GiveStraightRoute(*trip);
    for (int32_t k = 0; k < trip->GetLegCount(); ++k) {
        trip->GetLeg(k)->distance = kLegDistances[k];
        trip->GetLeg(k)->time = kLegTimes[k];
    }
}
// Differs on purpose from the first leg's 1.0 mile and 15 minutes, so a test can tell guidance
// figures from route figures.
void NextStop(double* miles, int32_t* minutes) {
    *miles = 0.8;
    *minutes = 7;
}
int32_t CurrentTrip() {
    return TripManager::kCurrentTrip;
}

struct Row {
    int32_t number1, number2;
    double a, b;
};

// Minutes since local midnight, 0 to 1439.
int32_t Minute() {
    CalendarTime now{};
    GetLocalTimeFields(&now);
    return now.hour * 60 + now.minute;
}

class SdkLegTimesTest : public TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        held = std::make_unique<TripModuleHeld>();
        CTrip* trip = Trip_GetManager()->GetTrip(TripManager::kCurrentTrip);
        ASSERT_NE(trip, nullptr);
        trip->ClearStops();
        for (int32_t lon : {7420000, 7425000, 7430000})
            trip->AppendStop(Stop(lon, 43740000));
        services.guidanceTripId = &CurrentTrip;
        services.routeFromHere = &RouteWithTwoLegs;
        services.nextStop = &NextStop;
        QorSdkMain_SetTripServices(&services);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the services point into this fixture and go first, then the
        // module, then the base.
        QorSdkMain_SetTripServices(nullptr);
        held.reset();
        TripTest::TearDown();
    }

    // Asks for the information and answers the reply's id and rows.
    std::vector<Row> Ask(int32_t infoId, int32_t infoValue, uint32_t* replyId) {
        std::vector<uint8_t> m(24, 0);
        MsgHeader(0xF1000125).Write(m.data());
        msgwire::PutI32(&m[16], infoId);
        msgwire::PutI32(&m[20], infoValue);
        core.messenger.sent.clear();
        sdk.Dispatch(0xF1000125, SdkMessageView{m.data(), uint32_t(m.size())});
        std::vector<Row> rows;
        // Anything but exactly one reply gives no rows and leaves replyId untouched.
        if (core.messenger.sent.size() != 1) return rows;
        const std::vector<uint8_t>& b = core.messenger.sent[0].bytes;
        const int32_t h = Msg_GenericInformationParse(b.data(), uint32_t(b.size()));
        int32_t count = 0, value = 0;
        Msg_GenericInformationGetHeader(h, replyId, &value, &count);
        for (int32_t i = 0; i < count; ++i) {
            Row r{};
            // Each double arrives as two 32-bit halves in a pair of integers. Writing both halves
            // into eight bytes and reading them back as one double restores the value.
            int32_t pairs[2][2];
            Msg_GenericInformationGetDetails(h, i, &r.number1, &r.number2, pairs[0], pairs[1], nullptr, 0,
                                             nullptr, 0);
            uint8_t bytes[8];
            msgwire::PutI32(bytes, pairs[0][0]);
            msgwire::PutI32(bytes + 4, pairs[0][1]);
            r.a = msgwire::GetDouble(bytes);
            msgwire::PutI32(bytes, pairs[1][0]);
            msgwire::PutI32(bytes + 4, pairs[1][1]);
            r.b = msgwire::GetDouble(bytes);
            rows.push_back(r);
        }
        Msg_ParserDelete(h);
        return rows;
    }

    std::unique_ptr<TripModuleHeld> held;
    SdkTripServices services{};
    InstalledCore core;
    QorSdkMain sdk{nullptr};
};

TEST_F(SdkLegTimesTest, OneRowPerLegWithItsArrival) {
    // The clock is read on both sides of the request, because the minute may change in between.
    const int32_t before = Minute();
    uint32_t id = 0;
    const std::vector<Row> rows = Ask(6, 0, &id);
    const int32_t after = Minute();
    EXPECT_EQ(id, 6u);
    ASSERT_EQ(rows.size(), 2u);
    // Times add up along the trip, 15 and then 15 + 90, while distances stay those of the single
    // leg. A start at minute 600 gives arrivals at 615 and 705.
    const double elapsed[] = {15, 105};
    const double miles[] = {1.0, 2.5};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i].number1, i + 1);
        EXPECT_EQ(rows[i].a, elapsed[i]);
        EXPECT_DOUBLE_EQ(rows[i].b, miles[i]);
        // The start is the minute of the day the request came in.
        const int32_t start = rows[i].number2 - int32_t(elapsed[i]);
        EXPECT_TRUE(start == before || start == after) << start;
    }
    EXPECT_EQ(sdk.legTable.Count(), 2u);

    // The remaining legs (12, answered as 6): the first from guidance, the rest as computed.
    const std::vector<Row> remaining = Ask(12, 0, &id);
    EXPECT_EQ(id, 6u);
    ASSERT_EQ(remaining.size(), 2u);
    EXPECT_EQ(remaining[0].a, 7);
    EXPECT_DOUBLE_EQ(remaining[0].b, 0.8);
    // Guidance's 7 minutes replace the first leg's 15, and the second leg adds its own 90.
    EXPECT_EQ(remaining[1].a, 97);
    EXPECT_DOUBLE_EQ(remaining[1].b, 2.5);

    // A second computation keeps only its own legs.
    Ask(6, 0, &id);
    EXPECT_EQ(sdk.legTable.Count(), 2u);
}

TEST_F(SdkLegTimesTest, SummariesInTheUsersUnit) {
    Store().SetInt("user\\User Settings", "DistUnits", 1);
    uint32_t id = 0;
    std::vector<Row> rows = Ask(13, 2, &id);
    EXPECT_EQ(id, 13u);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number2, 105);
    const int32_t start = rows[0].number1 - 105; // the last leg's arrival
    EXPECT_TRUE(start >= 0 && start < 24 * 60) << start;
    // The legs total 3.5 miles, or 5.632704 kilometres. The other number is that total divided by
    // the infoValue of 2, which is 2.816352.
    EXPECT_DOUBLE_EQ(rows[0].b, 3.5 * 1.609344);
    EXPECT_DOUBLE_EQ(rows[0].a, 3.5 * 1.609344 / 2);
    // An infoValue of 0 divides in floating point.
    rows = Ask(14, 0, &id);
    EXPECT_EQ(id, 14u);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(std::isinf(rows[0].a));
    // Another information id is not answered here.
    EXPECT_TRUE(Ask(9, 0, &id).empty());
    // Ask also returns no rows when several replies come, so this confirms that none was sent.
    EXPECT_TRUE(core.messenger.sent.empty());
}

} // namespace
