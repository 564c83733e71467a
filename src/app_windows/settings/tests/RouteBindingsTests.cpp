// The settings binding table with the routing and unit bindings on the real trip module: names found by
// their exact spelling in the table's buckets, options and road speeds written through the trip (event
// 143, the change mask), the region-dependent rows, speed steps in both units and the units switch.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/AppHub.h"
#include "app/UIHandlers.h"
#include "app_windows/settings/RouteBindings.h"
#include "config/ConfigStore.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "trip/CTrip.h"
#include "trip/TripEvents.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/tests/TripFixture.h"

namespace {

using triptest::W;
using namespace TripOption;

// Copies the array into a standard vector so that an expectation compares the whole list at once,
// order and length included, and prints it on a mismatch.
std::vector<int32_t> Of(const CDynArray<int32_t>& values) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < values.Count(); ++i)
        out.push_back(values[i]);
    return out;
}

// An empty list gives an array with no elements, which is how the tests state a selection with
// nothing chosen.
CDynArray<int32_t> Values(std::initializer_list<int32_t> list) {
    CDynArray<int32_t> values{8};
    for (int32_t v : list)
        values.Append(v);
    return values;
}

// Every test runs with a new binding table, the trip module held and the region tables held. The
// region is shared state that the tests overwrite, so it is saved in SetUp and put back in
// TearDown.
class RouteBindingsTest : public triptest::TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        m_held = std::make_unique<triptest::TripModuleHeld>();
        ASSERT_NE(Trip_GetManager(), nullptr);
        InstallSettingBindings();
        // Destroying the table right after the install makes the next GetSettingBindingTable build
        // a new one, so an entry that one test inserts, like the loader of 77 below, cannot show
        // up in another.
        DestroySettingBindingTable();
        ASSERT_NE(GetSettingBindingTable(), nullptr);
        // Held here so that the trip module's release in a test leaves the tables.
        RegionModule::Instance().AddRef();
        // The pointer leads into the region module's own tables, so it is fetched only after the
        // reference above is taken, and the region is read before a test can change it.
        m_region = GetRegionTables();
        ASSERT_NE(m_region, nullptr);
        m_savedRegion = m_region->currentRegion.load();
    }
    // The region is written back while the module is still referenced, because m_region points
    // into it. The trip module goes after the table and the hub, and the base fixture comes last.
    void TearDown() override {
        m_region->currentRegion.store(m_savedRegion);
        RegionModule::Instance().Release();
        DestroySettingBindingTable();
        SetSettingBindingRegistrar(nullptr);
        DeleteAppHub();
        m_held.reset();
        TripTest::TearDown();
    }
    // The trip is looked up at every call instead of being kept, since one test releases the whole
    // trip module. It needs a live manager, so it may not be called while the module is released.
    CTrip* Trip() { return Trip_GetManager()->GetTrip(TripManager::kCurrentTrip); }
    // The loader appends to an array that starts empty, so the result is exactly what the binding
    // supplied. {-1} marks a name without a binding; {} is a bound setting with nothing chosen.
    std::vector<int32_t> Load(const char16_t* name) {
        CDynArray<int32_t> values{8};
        LoadBoundSetting(GetSettingBindingTable(), W(name), values);
        return Of(values);
    }
    // Returns the change mask of the save. It is 0 when the value was already stored, was refused,
    // or the name has no binding, so a test that must tell these apart also reads the option back.
    int32_t Save(const char16_t* name, std::initializer_list<int32_t> list) {
        return SaveBoundSetting(W(name), Values(list));
    }
    // The screens show the trip of the current view; its units decide the speed lists.
    void ShowCurrentTrip(int32_t distUnits) {
        GetAppHub()->GetCurrentView()->tripId = Trip_GetManager()->CurrentTripId();
        Config_SetUserInt("User Settings", "DistUnits", distUnits);
    }
    // Writes straight into the shared tables; bindings that depend on the region pick it up at
    // their next load or save.
    void SetRegion(int32_t region) { m_region->currentRegion.store(region); }

    std::unique_ptr<triptest::TripModuleHeld> m_held;
    region::RegionTables* m_region = nullptr;
    int32_t m_savedRegion = 0;
};

TEST_F(RouteBindingsTest, TheTableFindsItsNamesExactlyInTheirBuckets) {
    SettingBindingTable* table = GetSettingBindingTable();
    const char16_t* names[] = {u"vehicletype",
                               u"RVHeightRestriction",
                               u"routingtype",
                               u"routingtollroad",
                               u"routingcheckboxes",
                               u"routingcheckboxes_na",
                               u"routingcheckboxes_eu",
                               u"optimize_check",
                               u"routingcheckboxes_laptoptruck",
                               u"routingcheckboxes_truck_na",
                               u"routingcheckboxes_truck_eu",
                               u"hazmat",
                               u"hazmat_na",
                               u"hazmat_eu",
                               u"congestion",
                               u"take_break",
                               u"break_every",
                               u"break_for",
                               u"SkipConfirmProfile",
                               u"routing_profile_spin",
                               u"freeways",
                               u"freeways_speed",
                               u"divided_highways",
                               u"divided_highways_speed",
                               u"primary_highways",
                               u"primary_highways_speed",
                               u"secondary_roads",
                               u"secondary_roads_speed",
                               u"local_streets",
                               u"local_streets_speed",
                               u"mapunits",
                               u"units",
                               u"Profile_Select",
                               u"DataConnectCheckBoxGroup",
                               u"truckwarnings"};
    // The list above holds 35 names: the routing pages' 33, the data-connection group and the
    // truck warnings. The other 48 entries (30 + 18) are checked by the count alone, so a binding
    // added on any page changes this number.
    EXPECT_EQ(table->Count(), 83u) << "the routing pages' 33, the guidance and map pages' 30, the "
                                      "data-connection question's, the device pages' 18 and the truck-warning page's";
    for (const char16_t* name : names)
        EXPECT_NE(table->Find(W(name)), nullptr) << W(name).GetNarrowText();
    // Bucket examples of the table's hash.
    EXPECT_EQ(table->Bucket(W(u"vehicletype")), 193u);
    EXPECT_EQ(table->Bucket(W(u"Mute")), 83u);
    EXPECT_EQ(table->Bucket(W(u"a")), 163u);
    EXPECT_EQ(table->Bucket(W(u"")), 0u);
    // One name differs only in case and one only by a trailing space, so the lookup neither folds
    // case nor trims. A load of an unbound name gives {-1} and a save reports no change.
    for (const char16_t* unbound : {u"VehicleType", u"", u"vehicletype ", u"timezone"}) {
        EXPECT_EQ(Load(unbound), std::vector<int32_t>{-1}) << W(unbound).GetNarrowText();
        EXPECT_EQ(Save(unbound, {1}), 0) << W(unbound).GetNarrowText();
    }
    // A later entry of a name hides the first: head-first, no duplicate check.
    table->Insert(
        u"routingtype", [](CDynArray<int32_t>& v) { v.Append(77); }, nullptr);
    EXPECT_EQ(Load(u"routingtype"), std::vector<int32_t>{77});
}

// Follows single options through load and save: the mask names what must be recalculated, and a
// save that stores nothing new returns 0.
TEST_F(RouteBindingsTest, OptionSavesReportTheChangeMaskOnlyWhenSomethingChanged) {
    triptest::EventLog& events = Events();
    EXPECT_EQ(Load(u"vehicletype"), std::vector<int32_t>{0});
    // Cleared after the load, so that the one event counted below can only come from the save.
    events.Clear();
    EXPECT_EQ(Save(u"vehicletype", {3}), kChangeRoute);
    EXPECT_EQ(Trip()->GetOption(kVehicleType), 3);
    EXPECT_EQ(events.Count(kEventTripOptionChanged), 1);
    EXPECT_EQ(Save(u"vehicletype", {3}), 0) << "no change";
    // Both values lie outside the accepted range. They are refused, not clamped, so the 3 stored
    // before stays.
    for (int32_t outside : {12, -1}) {
        EXPECT_EQ(Save(u"vehicletype", {outside}), 0);
        EXPECT_EQ(Trip()->GetOption(kVehicleType), 3);
    }
    // The option holds 3 here, so falling back to 0 is a real change and the route mask is
    // reported.
    EXPECT_EQ(Save(u"vehicletype", {}), kChangeRoute) << "an empty selection is the default element, 0";
    EXPECT_EQ(Trip()->GetOption(kVehicleType), 0);
    // A single check box is a list with one row: {0} is ticked and {} is unticked. Each of the two
    // saves flips the option, so both report a change, and it concerns the directions, not the
    // route.
    EXPECT_EQ(Save(u"take_break", {0}), kChangeDirections);
    EXPECT_EQ(Load(u"take_break"), std::vector<int32_t>{0});
    EXPECT_EQ(Save(u"take_break", {}), kChangeDirections);
    EXPECT_EQ(Load(u"take_break"), std::vector<int32_t>{});

    // Tolls: 1 avoided, 0 closed, 2 allowed.
    const struct { int32_t avoid, closed, shown; } tolls[] = {{1, 0, 1}, {1, 1, 1}, {0, 1, 0}, {0, 0, 2}};
    // The options are stored directly so that combinations the page itself need not produce are
    // covered too. With both set, {1, 1}, the page shows 1: avoidance is shown ahead of closure.
    for (const auto& c : tolls) {
        Trip()->StoreOption(kTollAvoid, c.avoid);
        Trip()->StoreOption(kTollClosed, c.closed);
        EXPECT_EQ(Load(u"routingtollroad"), std::vector<int32_t>{c.shown}) << c.avoid << c.closed;
    }
    Save(u"routingtollroad", {2});
    EXPECT_EQ(Trip()->GetOption(kTollAvoid), 0);
    EXPECT_EQ(Trip()->GetOption(kTollClosed), 0);
    // Choosing 0 leaves the pair at avoid 0 and closed 1, which is the {0, 1} case above and so
    // loads as 0 again.
    Save(u"routingtollroad", {0});
    EXPECT_EQ(Trip()->GetOption(kTollAvoid), 0);
    EXPECT_EQ(Trip()->GetOption(kTollClosed), 1);

    // Values the page cannot show are not shown; values the trip cannot take are not written.
    Trip()->StoreOption(kHazType, 9);
    // The page has no row for 9, so nothing is chosen instead of some other row.
    EXPECT_EQ(Load(u"hazmat_eu"), std::vector<int32_t>{});
    Trip()->StoreOption(kCongestionZonesOpen, 5);
    // Congestion treats a value beyond its rows differently from hazmat: the stored 5 shows as row
    // 2. The load does not write that back, and the refused 3 does not either, so the trip still
    // holds 5.
    EXPECT_EQ(Load(u"congestion"), std::vector<int32_t>{2});
    EXPECT_EQ(Save(u"congestion", {3}), 0);
    EXPECT_EQ(Trip()->GetOption(kCongestionZonesOpen), 5);
    EXPECT_EQ(Save(u"congestion", {1}), kChangeRoute);
}

TEST_F(RouteBindingsTest, CheckGroupsWriteTheRowsTheirRegionShows) {
    // North America has the propane and border rows; region 3 only the first two.
    SetRegion(3);
    // These two options belong to rows 2 and 3, which region 3 hides. They are set beforehand to
    // show whether a save touches what the user cannot see.
    Trip()->StoreOption(kPropaneRestricted, 1);
    Trip()->StoreOption(kBordersOpen, 1);
    EXPECT_EQ(Load(u"routingcheckboxes"), std::vector<int32_t>{});
    Save(u"routingcheckboxes", {0, 1});
    EXPECT_EQ(Trip()->GetOption(kFerryClosed), 1);
    EXPECT_EQ(Trip()->GetOption(kScenicRoute), 1);
    EXPECT_EQ(Trip()->GetOption(kPropaneRestricted), 1) << "a row region 3 does not show keeps its value";
    EXPECT_EQ(Trip()->GetOption(kBordersOpen), 1);
    EXPECT_EQ(Load(u"routingcheckboxes"), (std::vector<int32_t>{0, 1}));
    // The name ending in _na lists all four rows even though the region is still 3: ferries,
    // scenic, propane and borders, as rows 0 to 3.
    EXPECT_EQ(Load(u"routingcheckboxes_na"), (std::vector<int32_t>{0, 1, 2, 3}));
    SetRegion(4);
    // In region 4 all four rows are shown, so each row missing from the selection is written as 0.
    // The same kind of save in region 3 left propane and borders alone.
    Save(u"routingcheckboxes", {1});
    EXPECT_EQ(Trip()->GetOption(kFerryClosed), 0);
    EXPECT_EQ(Trip()->GetOption(kPropaneRestricted), 0);
    EXPECT_EQ(Trip()->GetOption(kBordersOpen), 0);

    // Row 3 of the truck group is "trucks restricted": RestrTrucks is its opposite.
    EXPECT_EQ(Trip()->GetOption(kRestrTrucks), 1);
    EXPECT_EQ(Load(u"routingcheckboxes_laptoptruck"), std::vector<int32_t>{0}) << "scenic only";
    Save(u"routingcheckboxes_laptoptruck", {0, 3});
    EXPECT_EQ(Trip()->GetOption(kRestrTrucks), 0);
    EXPECT_EQ(Load(u"routingcheckboxes_laptoptruck"), (std::vector<int32_t>{0, 3}));
    Save(u"routingcheckboxes_laptoptruck", {0});
    EXPECT_EQ(Trip()->GetOption(kRestrTrucks), 1);
    SetRegion(3);
    // The truck option sits at row 3 in region 4 but at row 1 in region 3. A row index therefore
    // means something only together with the region that is set when it is saved.
    Save(u"routingcheckboxes_laptoptruck", {1});
    EXPECT_EQ(Trip()->GetOption(kRestrTrucks), 0) << "row 1 in region 3";
    EXPECT_EQ(Trip()->GetOption(kScenicRoute), 0);
}

TEST_F(RouteBindingsTest, RoadClassesWriteBothClassesOrTablesAndSpeedsStepInTheShownUnits) {
    triptest::EventLog& events = Events();
    events.Clear();
    // One row of the page covers road classes 1 and 2. Each class is written on its own, hence two
    // events for one save.
    EXPECT_EQ(Save(u"freeways", {80}), kChangeRoute);
    EXPECT_EQ(events.Count(kEventTripOptionChanged), 2);
    EXPECT_EQ(Trip()->GetRoadSpeed(CTrip::kRoadWeightKind, 1), 80);
    EXPECT_EQ(Trip()->GetRoadSpeed(CTrip::kRoadWeightKind, 2), 80);
    EXPECT_EQ(Load(u"freeways"), std::vector<int32_t>{80});
    events.Clear();
    // Index 10 is (10 + 1) x 5 = 55 mph. The speed goes into both speed tables for the class,
    // which again makes two events.
    EXPECT_EQ(Save(u"freeways_speed", {10}), kChangeRoute);
    EXPECT_EQ(events.Count(kEventTripOptionChanged), 2);
    EXPECT_EQ(Trip()->GetRoadSpeed(CTrip::kRoadSpeed1Kind, 1), 55);
    EXPECT_EQ(Trip()->GetRoadSpeed(CTrip::kRoadSpeed2Kind, 1), 55);

    // Index i is (i + 1) x 5 mph, or (i + 1) x 10 km/h with metric units on the shown trip.
    const struct {
        int32_t distUnits;
        int32_t mph, index, savedBack;
    } speeds[] = {{0, 55, 10, 55}, {1, 55, 8, 56}, {1, 56, 8, 56}, {0, 3, 0, 5}, {1, 3, 0, 6}, {0, 0, 0, 5}};
    // Speeds are stored in whole mph, so metric steps do not always come back unchanged. 55 mph is
    // about 88.5 km/h and shows as index 8, which is 90 km/h and saves as 56 mph; 56 then stays
    // 56. A stored 0 has no step of its own: it shows as index 0 and saves as 5 mph.
    for (const auto& c : speeds) {
        ShowCurrentTrip(c.distUnits);
        EXPECT_EQ(SpeedIndexFromMph(c.mph), c.index) << c.mph << " units " << c.distUnits;
        EXPECT_EQ(MphFromSpeedIndex(c.index), c.savedBack) << c.index << " units " << c.distUnits;
    }
    EXPECT_EQ(MphFromSpeedIndex(-4), 5) << "a negative index counts as one step";
    ShowCurrentTrip(1);
    Save(u"local_streets_speed", {8});
    EXPECT_EQ(Trip()->GetRoadSpeed(CTrip::kRoadSpeed2Kind, 8), 56);
    EXPECT_EQ(Load(u"local_streets_speed"), std::vector<int32_t>{8});
    // Without a shown trip the lists are in miles.
    GetAppHub()->GetCurrentView()->tripId = 99;
    EXPECT_EQ(Load(u"local_streets_speed"), std::vector<int32_t>{10});
    EXPECT_EQ(Load(u"units"), std::vector<int32_t>{0});
}

TEST_F(RouteBindingsTest, AUnitsSwitchResetsTheSafetyViewAndDropsTheDirections) {
    ShowCurrentTrip(0);
    Config_SetUserInt("SafetyView", "SafetyViewDist", 3);
    // GetDirections builds the list, while Directions only returns what is there. That lets the
    // checks below see whether a save dropped it.
    Trip()->GetDirections();
    ASSERT_NE(Trip()->Directions(), nullptr);
    Save(u"mapunits", {1});
    EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "DistUnits"), 1);
    EXPECT_EQ(GetConfigStore()->GetInt("SafetyView", "SafetyViewDist"), 7);
    EXPECT_EQ(Trip()->Directions(), nullptr);
    // Saved under "mapunits" and loaded under "units": both names are bound to the same setting.
    EXPECT_EQ(Load(u"units"), std::vector<int32_t>{1});

    // The same units again: only the units are written.
    Config_SetUserInt("SafetyView", "SafetyViewDist", 3);
    Trip()->GetDirections();
    Save(u"units", {1});
    EXPECT_EQ(GetConfigStore()->GetInt("SafetyView", "SafetyViewDist"), 3);
    EXPECT_NE(Trip()->Directions(), nullptr);
    Save(u"units", {5});
    EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "DistUnits"), 0) << "anything but 1 is miles";
}

TEST_F(RouteBindingsTest, TheProfileSpinMakesAProfileActiveAndIgnoresOthers) {
    TripManager* trips = Trip_GetManager();
    ASSERT_EQ(trips->SaveProfile(W(u"Towing")), 1);
    trips->ScanProfiles();
    ASSERT_EQ(trips->ProfileCount(), 2u);
    // The index is looked up because the tests below rely only on there being two profiles, not on
    // their order.
    const int32_t towing = trips->FindProfile(W(u"Towing"));
    ASSERT_GE(towing, 0);
    Save(u"routing_profile_spin", {towing});
    EXPECT_EQ(trips->GetActiveProfileIndex(), towing);
    EXPECT_EQ(Config_GetStringObject("User Settings", "ActiveProfileName").GetNarrowText(),
              std::string("Towing"));
    EXPECT_EQ(Load(u"Profile_Select"), std::vector<int32_t>{towing});
    // With two profiles the valid indices are 0 and 1, so 5 is ignored and the active profile
    // stays.
    Save(u"routing_profile_spin", {5});
    EXPECT_EQ(trips->GetActiveProfileIndex(), towing);
    // 1 - towing is the index of the other profile. It is valid, so it is the binding that does
    // nothing here, not a range check.
    EXPECT_EQ(Save(u"Profile_Select", {1 - towing}), 0);
    EXPECT_EQ(trips->GetActiveProfileIndex(), towing) << "the second spin only shows";

    Save(u"SkipConfirmProfile", {0});
    EXPECT_EQ(Load(u"SkipConfirmProfile"), std::vector<int32_t>{0});
    Save(u"SkipConfirmProfile", {});
    EXPECT_EQ(Load(u"SkipConfirmProfile"), std::vector<int32_t>{});
}

TEST_F(RouteBindingsTest, WithoutATripLoadsShowTheirDefaultsAndSavesWriteNothing) {
    // Drops the trip module in the middle of the test. The region tables survive because SetUp
    // took its own reference to them.
    m_held.reset();
    // If something else still held the module, the loads below would read a live trip and prove
    // nothing about the defaults.
    ASSERT_FALSE(TripModule::Instance().IsInitialised());
    EXPECT_EQ(Load(u"routingtollroad"), std::vector<int32_t>{2});
    EXPECT_EQ(Load(u"routingcheckboxes_truck_na"), std::vector<int32_t>{3}) << "trucks restricted";
    EXPECT_EQ(Load(u"hazmat"), std::vector<int32_t>{0});
    EXPECT_EQ(Load(u"freeways_speed"), std::vector<int32_t>{0});
    EXPECT_EQ(Save(u"freeways_speed", {3}), 0);
    EXPECT_EQ(Save(u"routingtype", {1}), 0);
    // Taken again so that TearDown finds the module in the state SetUp left it in.
    m_held = std::make_unique<triptest::TripModuleHeld>();
}

} // namespace
