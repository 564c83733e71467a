/*
 * Sends hand-built routing profile records through the Apply functions and checks what they leave
 * in the current trip's options and speed tables, the settings store and the saved profile files.
 * The way back goes through the Fill functions, whose output is read at fixed byte offsets. Car
 * and Truck make a complete record, and a test alters a few of its fields before applying it.
 * Cases within a test run one after the other on the same trip manager, so each starts from what
 * the one before left. The trip is looked up anew for each check, since loading a profile replaces
 * it.
 */
#include "qorapp/qorsdkmain/RoutingProfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "msg/MsgRecords.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripOptions.h"
#include "trip/tests/TripFixture.h"

using namespace triptest;
using namespace msgwire;

namespace {

// The record offsets of the five road classes' level and speed.
constexpr uint32_t kCarClasses = 44;
// The truck table has the car table's layout: eight bytes a class, the level first and the speed
// four bytes on. The fifth class has its level at 48 + 32 = 80 and its speed at 84, right before
// the length field at 88.
constexpr uint32_t kTruckClasses = 48;
// The index is the place in the record, the value the class number that GetRoadSpeed takes: entry
// 3 is class 6.
constexpr int32_t kClasses[] = {1, 3, 4, 6, 8};

// The values of event 143 in the order they come.
struct OptionEvents final : CEventListener {
    // kIds can go to the base constructor because it is static and needs no finished object.
    // Subscribing waits for the constructor body, when values is already set, so no event can meet
    // an unset pointer.
    explicit OptionEvents(std::vector<int32_t>* out) : CEventListener(kIds, 1), values(out) { Subscribe(); }
    ~OptionEvents() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        if (payload && payload->kind == kPayloadValue)
            values->push_back(int32_t(static_cast<ValueEventPayload*>(payload)->value));
        return 0;
    }
    static constexpr uint32_t kIds[] = {kEventTripOptionChanged};
    std::vector<int32_t>* values;
};

class RoutingProfileTest : public TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        held = std::make_unique<TripModuleHeld>();
        manager = Trip_GetManager();
        ASSERT_NE(manager, nullptr);
        // As the program's start does: the named profiles are known before one is saved.
        manager->ScanProfiles();
        ASSERT_NE(Trip(), nullptr);
    }
    void TearDown() override {
        // The reverse of SetUp: the module hold goes while the base fixture is still up. manager
        // is a bare pointer and must not be used after this.
        held.reset();
        TripTest::TearDown();
    }
    // The current trip as it stands now: loading a profile replaces the trips.
    CTrip* Trip() { return manager->GetTrip(TripManager::kCurrentTrip); }
    int32_t Option(int32_t id) { return Trip()->GetOption(id); }

    // A routing profile: the given vehicle, every class at level 2 and speed 40 + class.
    static std::vector<uint8_t> Car(int32_t vehicle) {
        // The toll choice at 40 is 2, which sets neither toll option. The speeds differ by class
        // (41, 43, 44, 46, 48), so a value that lands on the wrong class shows.
        std::vector<uint8_t> m(kRoutingProfileBytes, 0);
        MsgHeader(MSG_ID_RoutingProfile).Write(m.data());
        PutI32(&m[24], vehicle);
        PutI32(&m[40], 2);
        for (uint32_t i = 0; i < 5; ++i) {
            PutI32(&m[kCarClasses + 8 * i], 2);
            PutI32(&m[kCarClasses + 8 * i + 4], 40 + kClasses[i]);
        }
        return m;
    }
    static std::vector<uint8_t> Truck(uint32_t id) {
        // The toll choice sits at 32 here, and the speeds are 31, 33, 34, 36 and 38. Both message
        // ids get the same length, so only the id tells the two forms apart.
        std::vector<uint8_t> m(kTruckProfileBytes, 0);
        MsgHeader(id).Write(m.data());
        PutI32(&m[32], 2);
        for (uint32_t i = 0; i < 5; ++i) {
            PutI32(&m[kTruckClasses + 8 * i], 2);
            PutI32(&m[kTruckClasses + 8 * i + 4], 30 + kClasses[i]);
        }
        return m;
    }

    std::unique_ptr<TripModuleHeld> held;
    TripManager* manager = nullptr;
};

TEST_F(RoutingProfileTest, EachVehicleHasItsTypeAndItsSavedProfile) {
    struct Case {
        int32_t vehicle;
        uint32_t type;
        const char* profile;
    };
    // 9 is no vehicle of the record: driven and saved as a car, not over the walking profile.
    const Case cases[] = {{0, TripVehicle::kAuto, "QORAuto"},
                          {1, TripVehicle::kRV, "QORRV"},
                          {2, TripVehicle::kMotorcycle, "QORMotorcycle"},
                          {3, TripVehicle::kBicycle, "QORBicycle"},
                          {4, TripVehicle::kWalking, "QORWalking"},
                          {9, TripVehicle::kAuto, "QORAuto"}};
    // Vehicle 9 runs right after walking, so its car type and active profile must come from its
    // own call. Its file already exists from the first row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        const std::vector<uint8_t> m = Car(c.vehicle);
        ASSERT_EQ(ApplyRoutingProfile(m.data(), uint32_t(m.size())), 1);
        EXPECT_EQ(Option(TripOption::kVehicleType), int32_t(c.type));
        EXPECT_TRUE(SaveExists(std::string(c.profile) + "_trip.dat"));
        ASSERT_NE(manager->GetActiveProfile(), nullptr);
        EXPECT_STREQ(manager->GetActiveProfile()->name.GetNarrowText(), c.profile);
        // The speeds went into that vehicle's tables, and the reload brought them back from the file.
        EXPECT_EQ(Trip()->GetRoadSpeed(CTrip::kRoadSpeed1Kind, 6), 46);
        // The record has one speed per class, yet both speed kinds are expected to hold it: class
        // 6 is read from the first kind, class 8 from the second.
        EXPECT_EQ(Trip()->GetRoadSpeed(CTrip::kRoadSpeed2Kind, 8), 48);
    }
}

TEST_F(RoutingProfileTest, BreaksLevelsAndTolls) {
    struct Break {
        int32_t time, wait, expectTime, expectWait;
    };
    // A break needs both its time and its wait. If either is 0, as in 30/0 and 0/15, both options
    // become 0.
    for (Break b : {Break{30, 0, 0, 0}, Break{0, 15, 0, 0}, Break{30, 15, 30, 15}}) {
        std::vector<uint8_t> m = Car(0);
        PutI32(&m[16], b.time);
        PutI32(&m[20], b.wait);
        ApplyRoutingProfile(m.data(), uint32_t(m.size()));
        EXPECT_EQ(Option(TripOption::kBreakTime), b.expectTime) << b.time << "/" << b.wait;
        EXPECT_EQ(Option(TripOption::kBreakWaitTime), b.expectWait);
    }
    // Levels to percent, 7 as 100.
    const int32_t levels[] = {0, 1, 3, 4, 7};
    std::vector<uint8_t> m = Car(0);
    for (uint32_t i = 0; i < 5; ++i)
        PutI32(&m[kCarClasses + 8 * i], levels[i]);
    ApplyRoutingProfile(m.data(), uint32_t(m.size()));
    const int32_t percents[] = {200, 150, 75, 50, 100};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Trip()->GetRoadSpeed(CTrip::kRoadWeightKind, kClasses[i]), percents[i]) << i;
    // A round trip keeps the five percents that have a level. 120 and 0 have none and come back as
    // 100.
    for (int32_t percent : {200, 150, 100, 75, 50, 120, 0})
        EXPECT_EQ(ProfileLevelToPercent(ProfilePercentToLevel(percent)),
                  percent == 120 || percent == 0 ? 100 : percent);

    // The toll choice both ways; an unknown choice or pair leaves the other side as it was.
    struct Toll {
        int32_t choice, closed, avoid;
    };
    for (Toll t : {Toll{0, 1, 0}, Toll{1, 0, 1}, Toll{2, 0, 0}}) {
        std::vector<uint8_t> car = Car(0);
        PutI32(&car[40], t.choice);
        ApplyRoutingProfile(car.data(), uint32_t(car.size()));
        EXPECT_EQ(Option(TripOption::kTollClosed), t.closed) << t.choice;
        EXPECT_EQ(Option(TripOption::kTollAvoid), t.avoid) << t.choice;
        uint8_t record[kRoutingProfileBytes] = {};
        // 77 is no toll choice, so reading t.choice back proves that the field was written.
        PutI32(record + 40, 77);
        ASSERT_EQ(FillRoutingProfile(-1, record, sizeof record), 1);
        EXPECT_EQ(GetI32(record + 40), t.choice);
        std::vector<uint8_t> lorry = Truck(MSG_ID_TruckRoutingProfile);
        // The truck is first given a different choice, so the second call has something to change.
        // For choice 2 the first call closes the toll roads and the second must open them again.
        PutI32(&lorry[32], t.choice == 0 ? 1 : 0);
        ApplyTruckRoutingProfile(lorry.data(), uint32_t(lorry.size()), MSG_ID_TruckRoutingProfile);
        PutI32(&lorry[32], t.choice);
        ApplyTruckRoutingProfile(lorry.data(), uint32_t(lorry.size()), MSG_ID_TruckRoutingProfile);
        EXPECT_EQ(Option(TripOption::kTollClosed), t.closed) << "truck " << t.choice;
    }
    std::vector<uint8_t> car = Car(0);
    PutI32(&car[40], 5);
    ApplyRoutingProfile(car.data(), uint32_t(car.size()));
    EXPECT_EQ(Option(TripOption::kTollClosed), 0) << "unchanged from the last case";
    // Closed and avoid together match none of the three choices, so the fill leaves the caller's
    // 77 in place.
    Trip()->SetOption(TripOption::kTollClosed, 1);
    Trip()->SetOption(TripOption::kTollAvoid, 1);
    uint8_t record[kRoutingProfileBytes] = {};
    PutI32(record + 40, 77);
    FillRoutingProfile(-1, record, sizeof record);
    EXPECT_EQ(GetI32(record + 40), 77);
    // A trip preference of 120 percent fills level 2.
    Trip()->SetRoadSpeed(CTrip::kRoadWeightKind, 1, 120);
    FillRoutingProfile(-1, record, sizeof record);
    EXPECT_EQ(GetI32(record + kCarClasses), 2);
}

TEST_F(RoutingProfileTest, TruckProfilesAndTheirHazardousGoods) {
    std::vector<uint8_t> m = Truck(MSG_ID_TruckRoutingProfile);
    // The switch at 42 is off while the type at 44 is 5: the trip gets 0, but the 5 is still kept
    // in the settings. With the switch on, further down, the trip gets the 5 too.
    PutI16(&m[42], 0);
    PutI32(&m[44], 5);
    PutI32(&m[88], 2000);
    PutI32(&m[100], 40000);
    PutI32(&m[104], 9000);
    const int32_t axleBefore = Option(TripOption::kWeightPerAxle);
    ASSERT_EQ(ApplyTruckRoutingProfile(m.data(), uint32_t(m.size()), MSG_ID_TruckRoutingProfile), 1);
    EXPECT_EQ(Option(TripOption::kHazType), 0);
    EXPECT_EQ(Store().GetInt("User Settings", "HazmatType"), 5);
    EXPECT_EQ(Option(TripOption::kLength), 2000);
    EXPECT_EQ(Option(TripOption::kWeight), 40000);
    EXPECT_EQ(Option(TripOption::kWeightPerAxle), axleBefore) << "only the Ex form carries it";
    EXPECT_EQ(Option(TripOption::kRestrTrucks), 1) << "truck roads required with the field 0";
    EXPECT_TRUE(SaveExists("QORTruck_trip.dat"));

    std::vector<uint8_t> ex = Truck(MSG_ID_TruckRoutingProfileEx);
    // The field at 36 works in reverse of the option: 1 here gives kRestrTrucks 0, while the 0
    // above gave 1.
    PutI16(&ex[36], 1);
    PutI16(&ex[42], 1);
    PutI32(&ex[44], 5);
    PutI32(&ex[88], 2100);
    PutI32(&ex[104], 9000);
    ASSERT_EQ(ApplyTruckRoutingProfile(ex.data(), uint32_t(ex.size()), MSG_ID_TruckRoutingProfileEx), 1);
    EXPECT_EQ(Option(TripOption::kWeightPerAxle), 9000);
    EXPECT_EQ(Option(TripOption::kHazType), 5);
    EXPECT_EQ(Option(TripOption::kRestrTrucks), 0);

    // Filling: the short reply leaves 104 on as the caller made them; the Ex form writes them.
    uint8_t record[kTruckProfileBytes];
    // The buffer has the full size although the call is told the short one, so a write past the
    // short form shows as a byte that is no longer 0xAB.
    std::memset(record, 0xAB, sizeof record);
    ASSERT_EQ(FillTruckRoutingProfile(-1, record, kTruckProfileShortBytes, MSG_ID_TruckRoutingProfile), 1);
    for (uint32_t i = 104; i < sizeof record; ++i)
        ASSERT_EQ(record[i], 0xAB) << i;
    EXPECT_EQ(GetI16(record + 42), 1);
    EXPECT_EQ(GetI32(record + 44), 5);
    EXPECT_EQ(GetI32(record + 88), 2100);
    ASSERT_EQ(FillTruckRoutingProfile(-1, record, sizeof record, MSG_ID_TruckRoutingProfileEx), 1);
    EXPECT_EQ(GetI32(record + 104), 9000);
    for (uint32_t i = 108; i < sizeof record; ++i)
        EXPECT_EQ(record[i], 0) << i;
    EXPECT_EQ(GetI32(record + kTruckClasses + 4), 31) << "class 1 speed of the second table";
    // The Ex form is refused when the buffer has only the short form's size.
    EXPECT_EQ(FillTruckRoutingProfile(-1, record, kTruckProfileShortBytes, MSG_ID_TruckRoutingProfileEx), 0);
}

TEST_F(RoutingProfileTest, TheRoadClassesGoInThreePasses) {
    const std::vector<uint8_t> m = Car(1);
    std::vector<int32_t> values;
    // Declared after values, so it unsubscribes before the vector it writes to is gone.
    OptionEvents recorder(&values);
    ApplyRoutingProfile(m.data(), uint32_t(m.size()));
    // Options by id (break times, vehicle, route type, congestion zones), the three passes by kind, the
    // toll pair.
    const std::vector<int32_t> expected = {8, 9, 1, 0, 20, 0, 0, 0, 0, 0,  1,
                                           1, 1, 1, 1, 2,  2, 2, 2, 2, 40, 22};
    // More events may follow the 22 expected ones, so only the start is compared. The size check
    // must stop the test first, or the range below would run past the end.
    ASSERT_GE(values.size(), expected.size());
    // The break fields are 0 in this record, yet the first two values are 8 and 9: the event tells
    // which option changed, not its new value. Each kind goes through all five classes before the
    // next kind starts.
    EXPECT_EQ(std::vector<int32_t>(values.begin(), values.begin() + long(expected.size())), expected);
}

TEST_F(RoutingProfileTest, WithoutTheTripNothingChangesAndFillsReadZeros) {
    constexpr int32_t kNoTrip = 77;
    uint8_t car[kRoutingProfileBytes];
    // Filled with a pattern first, so the zeros read below must have been written by the call.
    std::memset(car, 0x5A, sizeof car);
    ASSERT_EQ(FillRoutingProfile(kNoTrip, car, sizeof car), 1);
    EXPECT_EQ(GetI32(car + 24), 0);
    EXPECT_EQ(GetI32(car + 40), 2);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(GetI32(car + kCarClasses + 8 * i), 2);
        EXPECT_EQ(GetI32(car + kCarClasses + 8 * i + 4), 0);
    }
    uint8_t truck[kTruckProfileBytes] = {};
    ASSERT_EQ(FillTruckRoutingProfile(kNoTrip, truck, sizeof truck, MSG_ID_TruckRoutingProfileEx), 1);
    EXPECT_EQ(GetI16(truck + 36), 1);
    EXPECT_EQ(GetI32(truck + 32), 2);
    EXPECT_EQ(FillRoutingProfile(kNoTrip, car, kRoutingProfileBytes - 1), 0);
    // A record shorter than its form is not read.
    const std::vector<uint8_t> m = Car(1);
    // The buffer is whole and only the stated length is one byte short. Had the record been read,
    // the vehicle type would be kRV.
    EXPECT_EQ(ApplyRoutingProfile(m.data(), kRoutingProfileBytes - 1), 0);
    EXPECT_EQ(Option(TripOption::kVehicleType), int32_t(TripVehicle::kAuto));
}

} // namespace
