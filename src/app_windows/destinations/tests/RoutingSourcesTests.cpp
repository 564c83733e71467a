// The routing screens' lists: the five item lists' rows by vehicle and region as one table, the
// profiles of the real trip manager (saved into a temporary save folder) and the alert distances in
// both units.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppHub.h"
#include "app_windows/destinations/RoutingSources.h"
#include "config/ConfigStore.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/tests/TripFixture.h"

namespace {

using triptest::W;

// The parameter is const, so GetNarrowText is called on a copy. The std::string takes the
// characters over before that temporary goes at the end of the statement.
std::string Narrow(const CWideString& text) {
    return std::string(CWideString(text).GetNarrowText());
}

// Turns each row into "key=value" in list order, so comparing one vector checks keys, values and
// order together. The longest list in the table has seven rows, so a room of sixteen never cuts
// one short.
std::vector<std::string> Keys(RoutingList list, int32_t vehicle, int32_t region) {
    RoutingRow rows[16];
    const uint32_t n = RoutingRows(list, vehicle, region, rows, 16);
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < n; ++i) {
        std::string key;
        // The cast keeps one char for each UTF-16 unit, which is enough because the expected keys
        // are plain ASCII.
        for (const char16_t* c = rows[i].key; *c; ++c)
            key += char(*c);
        keys.push_back(key + "=" + std::to_string(rows[i].value));
    }
    return keys;
}

// These are the values the kVehicleType rows carry: vehicleauto=0, vehiclerv=2 and vehicletruck=3.
constexpr int32_t kCar = 0;
constexpr int32_t kRV = 2;
constexpr int32_t kTruck = 3;

TEST(RoutingRows, EachListByVehicleAndRegion) {
    using V = std::vector<std::string>;
    // Rows are compared in order, and the values are not sorted by it. For a truck's profile
    // options, region 3 has routingwarnings=5 in the fifth place where region 4 has routingmisc=1,
    // with the other five rows equal.
    const struct {
        RoutingList list;
        int32_t vehicle;
        int32_t region;
        V rows;
    } cases[] = {
        {RoutingList::kRoutingType, kCar, 4,
         V{"routingquickest=0", "routingshortest=1", "routingavoidmajorna=2", "routingeconomic=3"}},
        // The avoid-major type stays in every region (the profile page's own text differs there).
        {RoutingList::kRoutingType, kCar, 3,
         V{"routingquickest=0", "routingshortest=1", "routingavoidmajorna=2", "routingeconomic=3"}},
        {RoutingList::kRoutingType, kTruck, 4, V{"routingquickesttruck=0", "routingshortest=1"}},
        {RoutingList::kRoutingType, kTruck, 3, V{"routingquickesttruck=0", "routingshortest=1"}},
        {RoutingList::kProfileOptions, kTruck, 3,
         V{"routingcustom=6", "routingtolls=0", "hazmat=4", "truckdimensions=2", "routingwarnings=5",
           "routingoptions=7"}},
        {RoutingList::kProfileOptions, kTruck, 4,
         V{"routingcustom=6", "routingtolls=0", "hazmat=4", "truckdimensions=2", "routingmisc=1",
           "routingoptions=7"}},
        {RoutingList::kProfileOptions, kRV, 1,
         V{"routingcustom=6", "routingtolls=0", "routingrvrestr=3", "routingmisc=1", "routingoptions=7"}},
        {RoutingList::kProfileOptions, kCar, 3, V{"routingcustom=6", "routingtolls=0", "routingoptions=7"}},
        {RoutingList::kTruckHazmat, kTruck, 3,
         V{"hazmatnone=0", "hazmatgeneral=1", "hazmatexplosive=2", "hazmatflammable=6", "hazmatwater=7"}},
        {RoutingList::kTruckHazmat, kTruck, 4,
         V{"hazmatnone=0", "hazmatgeneral=1", "hazmatexplosive=2", "hazmatflammable=6", "hazmatinhalant=3",
           "hazmatcaustic=5", "hazmatradio=4"}},
        {RoutingList::kRoutingOptions, kTruck, 4,
         V{"routingscenic=27", "routingnational=23", "routing53ft=24", "routingovrd=11", "routingintl=19"}},
        {RoutingList::kRoutingOptions, kTruck, 3, V{"routingscenic=27", "routingovrd=11"}},
        {RoutingList::kRoutingOptions, kCar, 4,
         V{"routingavoidferries=41", "routingscenic=27", "routingavoidpropane=28", "routingintl=19"}},
        {RoutingList::kRoutingOptions, kCar, 3, V{"routingavoidferries=41", "routingscenic=27"}},
        {RoutingList::kVehicleType, kTruck, 3,
         V{"vehicletruck=3", "vehicleauto=0", "vehiclemotor=6", "vehiclebicycle=7", "vehiclewalking=8",
           "vehiclerv=2"}},
    };
    for (const auto& c : cases) {
        // The expectation runs in a loop, so the trace is what tells which list, vehicle and
        // region a failure belongs to.
        SCOPED_TRACE("list " + std::to_string(int(c.list)) + " vehicle " + std::to_string(c.vehicle) +
                     " region " + std::to_string(c.region));
        EXPECT_EQ(Keys(c.list, c.vehicle, c.region), c.rows);
    }
    // This list has seven rows for a truck in region 4. With room for two the function returns the
    // two it wrote, not the seven there are, and a null array gives 0 even when the room is stated
    // as 8.
    RoutingRow few[2];
    EXPECT_EQ(RoutingRows(RoutingList::kTruckHazmat, kTruck, 4, few, 2), 2u) << "never past the room";
    EXPECT_EQ(RoutingRows(RoutingList::kTruckHazmat, kTruck, 4, nullptr, 8), 0u);
}

// Holds the trip module for the length of one test, so the sources under test read the real trip
// manager.
class RoutingSourcesTest : public triptest::TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        m_held = std::make_unique<triptest::TripModuleHeld>();
        ASSERT_NE(Trip_GetManager(), nullptr);
    }
    // Undoes the set-up from the outside in: the hub, whose view may name a trip by its id, goes
    // while the trip module is still held, and the base fixture goes last.
    void TearDown() override {
        DeleteAppHub();
        m_held.reset();
        TripTest::TearDown();
    }
    // Each row gets a new DSItem, so a field that FillRow leaves alone cannot show the value of
    // the row before. The count is asked again on every turn.
    static std::vector<std::string> Rows(UIDataSource& source) {
        std::vector<std::string> rows;
        for (uint32_t i = 0; i < source.GetCount(); ++i) {
            DSItem item;
            source.FillRow(i, item);
            rows.push_back(Narrow(item.text[0]) + "=" + std::to_string(item.value));
        }
        return rows;
    }
    std::unique_ptr<triptest::TripModuleHeld> m_held;
};

// The profiles are saved as Lorry, then Camper, but listed as Default, Camper, Lorry. The active
// one is named "lorry" in small letters and still marks "Lorry", so the match ignores case.
TEST_F(RoutingSourcesTest, ProfilesMarkExactlyTheActiveOneAndRowMinusOneIsTheFirst) {
    TripManager* trips = Trip_GetManager();
    trips->ScanProfiles();
    ASSERT_EQ(trips->SaveProfile(W(u"Lorry")), 1);
    ASSERT_EQ(trips->SaveProfile(W(u"Camper")), 1);
    trips->SetActiveProfile(W(u"lorry"));
    RoutingProfilesDS source(89);
    EXPECT_EQ(Rows(source), (std::vector<std::string>{"Default=0", "Camper=0", "Lorry=1"}));
    DSItem first;
    // The index is unsigned, so -1 arrives as 4294967295. It has to be taken as the first row and
    // not as a row past the end.
    source.FillRow(uint32_t(-1), first);
    EXPECT_EQ(Narrow(first.text[0]), "Default");
    // Past the last profile: the default name, never marked.
    DSItem past;
    source.FillRow(7, past);
    EXPECT_EQ(Narrow(past.text[0]), "Default");
    EXPECT_EQ(past.value, 0);
    // Index 2 is Lorry, the active profile. Once it is deleted the mark moves to Default, and the
    // same source object shows it without being made again.
    ASSERT_EQ(trips->DeleteProfileAt(2), 1);
    EXPECT_EQ(Rows(source), (std::vector<std::string>{"Default=1", "Camper=0"})) << "read at each count";
}

TEST_F(RoutingSourcesTest, AlertDistancesInMilesThenKilometres) {
    // One source serves the whole test, so each change of unit or trip has to show in the next
    // GetCount.
    SettingSafetyDS source(131);
    // The distances fall by a tenth of a mile and each value is the row's own index, so 0.7 mi is
    // row 3.
    EXPECT_EQ(Rows(source), (std::vector<std::string>{"1.0 mi=0", "0.9 mi=1", "0.8 mi=2", "0.7 mi=3",
                                                      "0.6 mi=4", "0.5 mi=5", "0.4 mi=6", "0.3 mi=7"}));
    Config_SetUserInt("User Settings", "DistUnits", 1);
    EXPECT_EQ(source.GetCount(), 8u) << "kilometres need a trip in the current view";
    // With the unit already set to 1, naming a trip in the view is the only change, and it takes
    // the list from eight rows to three.
    GetAppHub()->GetCurrentView()->tripId = Trip_GetManager()->CurrentTripId();
    EXPECT_EQ(source.GetCount(), 3u);
    // The trip stays in the view here, so the return to eight rows comes from the unit alone: the
    // short list needs both conditions.
    Config_SetUserInt("User Settings", "DistUnits", 0);
    EXPECT_EQ(source.GetCount(), 8u);
}

// Four and two are the lengths of the kRoutingType rows for a car and a truck in the table above.
// They are the same in both regions listed there, so no region is set here.
TEST_F(RoutingSourcesTest, TheItemListsFollowTheCurrentTripsVehicle) {
    CTrip* trip = Trip_GetManager()->GetTrip(TripManager::kCurrentTrip);
    ASSERT_NE(trip, nullptr);
    trip->SetOption(TripOption::kVehicleType, kCar);
    // The source is made while the trip is still a car's, so a count of 2 later can only come from
    // a rebuild of this same object.
    RoutingItemListDS types(143, 1, RoutingList::kRoutingType);
    EXPECT_EQ(types.GetCount(), 4u);
    trip->SetOption(TripOption::kVehicleType, kTruck);
    // The option's event (143 with the option id 1) rebuilds the list.
    EXPECT_EQ(types.GetCount(), 2u);
}

} // namespace
