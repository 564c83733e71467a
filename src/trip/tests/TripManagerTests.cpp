/*
 * Drives TripManager through its id slots, its user trip list and its profiles, mostly by writing
 * small files, loading them and comparing what comes back. Text helpers build the file contents,
 * and name helpers turn the manager's lists into vectors that compare in order. Two tests make a
 * read or a save fail through hooks. The hooks are plain functions, so they share state with their
 * test through file-level variables, and a test must set that state before the call and take the
 * hook out afterwards. Region tables and the fake environment are likewise set before the call
 * that reads them.
 */
#include <gtest/gtest.h>

#include "TripFixture.h"
#include "config/ConfigFileIo.h"
#include "dqorutil/CHeap.h"
#include "trip/CTrip.h"
#include "trip/TripFile.h"
#include "trip/TripManager.h"
#include "trip/TripText.h"
#include "trip/route/RouteCostParams.h"

using namespace triptest;

namespace {

// The text of one trip file: per name a trip with that name and the given stop count.
std::u16string TripsText(const std::vector<std::pair<std::u16string, int>>& trips) {
    // {u"Auto", 2} gives one trip record, then stops "Stop 0" and "Stop 1", each followed by an
    // option record whose cost is the stop's own number. A stop number is written as a single
    // character, so counts above 10 would run past the digit 9. With no stops, a bare End Stop
    // closes the trip.
    std::u16string text;
    for (const auto& [name, stops] : trips) {
        text += u"Data Version:1.2.3\r\nStart Trip=" + name + u"\r\nHasStopOptions=1\r\nEnd Trip\r\n\r\n";
        for (int i = 0; i < stops; ++i) {
            const std::u16string n = std::u16string(1, char16_t(u'0' + i));
            text += u"Start Stop=Stop " + n + u"\r\nLongitude=" + n + u"\r\nSequence=" + n +
                    u"\r\nEnd Stop\r\n\r\n";
            text += u"Start StopOpt=Stop " + n + u"\r\nCost=" + n + u"\r\nEnd StopOpt\r\n\r\n";
        }
        if (stops == 0) text += u"End Stop\r\n\r\n";
    }
    return text;
}

// Each record is named x whatever trip it is meant for, so a test that finds cost 4 under Truck
// after {3, 4} shows that records go to user trips by position and not by name.
std::u16string StopOptionsText(const std::vector<int>& costs) {
    std::u16string text;
    for (int cost : costs)
        text +=
            u"Start StopOpt=x\r\nCost=" + std::u16string(1, char16_t(u'0' + cost)) + u"\r\nEnd StopOpt\r\n";
    return text;
}

// The user list holds ids, so each name takes two lookups: list index to id, then id to trip. An
// id that leads to no trip gives "?", which fails the comparison instead of crashing the test.
std::vector<std::u16string> UserTripNames(const TripManager& manager) {
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < manager.UserTripCount(); ++i) {
        CTrip* trip = manager.GetTrip(manager.UserTripId(i));
        names.push_back(trip ? U(trip->FileName()) : u"?");
    }
    return names;
}

// Keeps the manager's order, so comparing with a literal list checks the sorting as well as the
// names.
std::vector<std::u16string> ProfileNames(const TripManager& manager) {
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < manager.ProfileCount(); ++i)
        names.push_back(U(manager.GetProfile(i)->name));
    return names;
}

class TripManagerTest : public TripTest {};

} // namespace

// Ids start at 1. Both -1 and 0 answer with the first slot while no trip is current; once one is,
// -1 means that trip. An id past the last slot, 3 here, gives null.
TEST_F(TripManagerTest, GetTripByIdCurrentAndFirstSlot) {
    TripManager manager;
    EXPECT_EQ(manager.GetTrip(-1), nullptr) << "no trips at all";
    const int32_t a = manager.CreateTrip();
    const int32_t b = manager.CreateTrip();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(manager.GetTrip(-1), manager.GetTrip(1)) << "no current trip: the first slot";
    EXPECT_EQ(manager.GetTrip(0), manager.GetTrip(1));
    EXPECT_EQ(manager.GetTrip(3), nullptr);
    manager.SetCurrentTripId(b);
    EXPECT_EQ(manager.GetTrip(-1)->Id(), b);
    EXPECT_TRUE(manager.IsUserTrip(-1)) << "without looking at the list";
    // Trips from CreateTrip do not join the user list by themselves, not even when made current.
    EXPECT_FALSE(manager.IsUserTrip(b));
}

// Ids 1 to 4 exist and 2 is deleted. The next trip fills the gap as 2, and with no gap left the
// one after it gets 5. An id kept past a delete can therefore come to mean a different trip.
TEST_F(TripManagerTest, AFreedSlotIsTakenAgain) {
    TripManager manager;
    for (int i = 0; i < 4; ++i)
        manager.CreateTrip();
    manager.DeleteTrip(2);
    EXPECT_EQ(manager.GetTrip(2), nullptr);
    EXPECT_NE(manager.GetTrip(3), nullptr) << "other ids do not move";
    EXPECT_EQ(manager.CreateTrip(), 2);
    EXPECT_EQ(manager.GetTrip(2)->Id(), 2);
    EXPECT_EQ(manager.CreateTrip(), 5);
}

// A new trip starts as a copy of the current one, stops included, so the current trip has to be
// set up before the CreateTrip call.
TEST_F(TripManagerTest, NewTripsCopyTheCurrentTrip) {
    TripManager manager;
    manager.SetCurrentTripId(manager.CreateTrip());
    CTrip* current = manager.GetTrip(-1);
    current->StoreOption(TripOption::kVehicleType, 3);
    current->AppendStop(Stop(5, 5));
    CTrip* made = manager.GetTrip(manager.CreateTrip());
    EXPECT_EQ(made->GetOption(TripOption::kVehicleType), 3);
    EXPECT_EQ(made->GetStopCount(), 1);
    EXPECT_EQ(made->GetOption(TripOption::kAccessRule), 0) << "no region tables, no access rules";
    FakeRegions regions;
    // The access rule survives the copy once region tables are installed, so the tables must be in
    // place before the trip is made.
    Trip_SetRegionTables(&regions);
    current->StoreOption(TripOption::kAccessRule, 1);
    EXPECT_EQ(manager.GetTrip(manager.CreateTrip())->GetOption(TripOption::kAccessRule), 1);
}

// A swap moves the trip objects between slots and renumbers them, so pointers stay valid but their
// ids change: the object that was trip 1 answers 2 afterwards.
TEST_F(TripManagerTest, SwapAndReplaceKeepIdsInStep) {
    TripManager manager;
    manager.CreateTrip();
    manager.CreateTrip();
    CTrip* one = manager.GetTrip(1);
    CTrip* two = manager.GetTrip(2);
    manager.SwapTrips(1, 2);
    EXPECT_EQ(manager.GetTrip(1), two);
    EXPECT_EQ(two->Id(), 1);
    EXPECT_EQ(one->Id(), 2);
    // ReplaceTrip hands the displaced trip back to the caller, who must free it, while the new one
    // stays with the manager. Both sides use the heap functions, hence HeapNew here and HeapDelete
    // below.
    CTrip* outsider = HeapNew<CTrip>(0);
    EXPECT_EQ(manager.ReplaceTrip(2, outsider), one);
    EXPECT_EQ(manager.GetTrip(2), outsider);
    HeapDelete(one);
}

// Loading numbers the user trips from 1 in file order and makes the first one current, so Auto is
// trip 1 and Truck is trip 2.
TEST_F(TripManagerTest, UserTripsLoadFromTheSaveFolder) {
    WriteSave("usertrip.dat", Utf16File(TripsText({{u"Auto", 2}, {u"Truck", 1}})));
    WriteSave("userstop.dat", Utf16File(StopOptionsText({3, 4})));
    TripManager manager;
    EXPECT_EQ(manager.LoadUserTrips(), 1);
    EXPECT_EQ(UserTripNames(manager), (std::vector<std::u16string>{u"Auto", u"Truck"}));
    CTrip* current = manager.GetTrip(-1);
    EXPECT_EQ(U(current->FileName()), u"Auto");
    EXPECT_EQ(current->GetStopCount(), 2);
    // TripsText gives stop 1 the cost 1. The 3 from userstop.dat belongs to the trip's defaults
    // for stops and does not replace the cost of a stop already in the file.
    EXPECT_EQ(current->GetStopOption(1, CTrip::kStopCost), 1);
    EXPECT_EQ(manager.GetTrip(3), nullptr) << "the trip made for a third read is gone";
    ASSERT_NE(manager.GetStopDefaults(W(u"TRUCK")), nullptr) << "names compare folded";
    EXPECT_EQ(manager.GetStopDefaults(W(u"Truck"))->Cost, 4);
    EXPECT_EQ(manager.GetStopDefaults(W(u""))->Cost, 3) << "empty: the current trip's";
    EXPECT_EQ(manager.GetStopDefaults(W(u"Bus")), nullptr);
    EXPECT_EQ(manager.FindUserTripByName(W(u"truck")), manager.GetTrip(2));
}

// Two unusable user files are tried, one with no bytes and one with valid text written without its
// mark. In both cases the trips come from deftrip.dat, and the load still reports success.
TEST_F(TripManagerTest, EmptyOrUnmarkedUserFilesFallBackToTheDefaults) {
    WriteInfo("deftrip.dat", Utf16File(TripsText({{u"Installed", 0}})));
    for (const std::string& user : {std::string(), Utf16File(TripsText({{u"Mine", 0}}), false)}) {
        WriteSave("usertrip.dat", user);
        TripManager manager;
        EXPECT_EQ(manager.LoadUserTrips(), 1);
        EXPECT_EQ(UserTripNames(manager), (std::vector<std::u16string>{u"Installed"}));
    }
}

namespace {

// Holds the size to refuse. The hook receives nothing but a size, so the test passes it this way
// and must set it before installing the hook.
size_t g_unreadableBlock = 0;
// Fails the block a whole-file read of the unreadable file asks for (its size and a terminator).
bool FailTheFilesBlock(size_t size) {
    // True lets the allocation go ahead. Only a block of exactly this size fails, so the rest of
    // the load can still get memory and reach the defaults.
    return size != g_unreadableBlock;
}

} // namespace

// A user file that is there but cannot be read is kept: the defaults stand in for the run, and no
// save writes over the user's trips until a load has read them.
TEST_F(TripManagerTest, AUserFileThatCannotBeReadIsNeverSavedOver) {
    WriteInfo("deftrip.dat", Utf16File(TripsText({{u"Installed", 0}})));
    const std::string mine = Utf16File(TripsText({{u"Mine", 1}, {u"Also mine", 0}}));
    WriteSave("usertrip.dat", mine);
    TripManager manager;
    // The hook watches the process heap, so the pools are switched off to keep the read from being
    // served by them. The earlier setting is remembered and put back, because it is shared by the
    // whole process.
    const bool pools = CHeap::PoolsInUse();
    CHeap::SetPoolsInUse(false);
    g_unreadableBlock = mine.size() + 1;
    CHeap::SetProcessHeapFaultHook(FailTheFilesBlock);
    EXPECT_EQ(manager.LoadUserTrips(), 1);
    CHeap::SetProcessHeapFaultHook(nullptr);
    CHeap::SetPoolsInUse(pools);
    EXPECT_EQ(UserTripNames(manager), (std::vector<std::u16string>{u"Installed"}));
    // The manager now holds the installed defaults, and saving them would replace the user's two
    // trips. The save reports 0 and the file must keep its exact bytes.
    EXPECT_EQ(manager.SaveUserTrips(), 0);
    EXPECT_EQ(ReadSave("usertrip.dat"), mine);

    // The same manager loads again with the hook gone. The list is replaced, not extended:
    // Installed disappears and the two trips from the file take its place.
    EXPECT_EQ(manager.LoadUserTrips(), 1);
    EXPECT_EQ(UserTripNames(manager), (std::vector<std::u16string>{u"Mine", u"Also mine"}));
    EXPECT_EQ(manager.SaveUserTrips(), 1) << "read now, so it may be saved";
}

TEST_F(TripManagerTest, WithoutAnyFileOneBuiltInTripIsCurrent) {
    WriteSave("userstop.dat", Utf16File(StopOptionsText({7})));
    TripManager manager;
    EXPECT_EQ(manager.LoadUserTrips(), 1);
    ASSERT_EQ(manager.UserTripCount(), 1u);
    EXPECT_EQ(manager.CurrentTripId(), manager.UserTripId(0));
    // No trip file exists, so this value can come only from the built-in trip.
    EXPECT_EQ(manager.GetTrip(-1)->GetOption(TripOption::kTollAdjust), 175);
    // The stop defaults are read even when the trips are built in, and the first record goes to
    // that single trip.
    EXPECT_EQ(manager.GetStopDefaults(W(u""))->Cost, 7);
}

TEST_F(TripManagerTest, SavedUserTripsReadBackTheSame) {
    WriteSave("usertrip.dat", Utf16File(TripsText({{u"Auto", 2}, {u"Truck", 1}})));
    WriteSave("userstop.dat", Utf16File(StopOptionsText({3, 4})));
    {
        // The inner scope ends this manager before the second one loads, so whatever the second
        // finds must have come through the files.
        TripManager manager;
        manager.LoadUserTrips();
        // The trip file is itself made of lines, so a line break inside a memo has to be stored in
        // a way that does not end the field early.
        manager.GetTrip(-1)->SetMemo(W(u"two\r\nlines"));
        EXPECT_EQ(manager.SaveUserTrips(), 1);
    }
    EXPECT_FALSE(SaveExists("usertrip.dat.tmp"));
    TripManager again;
    EXPECT_EQ(again.LoadUserTrips(), 1);
    EXPECT_EQ(UserTripNames(again), (std::vector<std::u16string>{u"Auto", u"Truck"}));
    EXPECT_EQ(U(again.GetTrip(-1)->Memo()), u"two\r\nlines");
    EXPECT_EQ(again.GetTrip(-1)->GetStopCount(), 2);
    EXPECT_EQ(again.GetStopDefaults(W(u"Truck"))->Cost, 4);
    const std::u16string stops = TextOf(ReadSave("userstop.dat"));
    // The loaded record was named x, and saving writes the trip's name instead. The 19 characters
    // are 14 for "Start StopOpt=", 4 for "Auto" and 1 for the carriage return, which proves that
    // the name ends there.
    EXPECT_EQ(stops.substr(0, 19), u"Start StopOpt=Auto\r");
}

namespace {

int g_faultCalls = 0;
// Abandons the save once its second temporary file is written, as a crash there would.
bool AbandonAtSecondFile(const char*) {
    // Counts first, then compares: call 1 gives false and the save goes on, call 2 gives true and
    // it stops. Later calls give false again, so the counter must be reset before each save that
    // is meant to fail.
    return ++g_faultCalls == 2;
}

} // namespace

TEST_F(TripManagerTest, AFailedSaveLeavesBothOldFiles) {
    const std::string oldTrips = Utf16File(TripsText({{u"Old", 0}}));
    const std::string oldStops = Utf16File(StopOptionsText({1}));
    WriteSave("usertrip.dat", oldTrips);
    WriteSave("userstop.dat", oldStops);
    TripManager manager;
    manager.LoadUserTrips();
    // Changes what a save would write, so a trip file that was replaced by mistake would differ
    // from the old bytes.
    manager.GetTrip(-1)->SetFileName(W(u"New"));

    g_faultCalls = 0;
    ConfigFileIo::SetSaveFaultHook(AbandonAtSecondFile);
    EXPECT_EQ(manager.SaveUserTrips(), 0);
    ConfigFileIo::SetSaveFaultHook(nullptr);
    EXPECT_EQ(ReadSave("usertrip.dat"), oldTrips) << "the first file was not cut before the second was known";
    EXPECT_EQ(ReadSave("userstop.dat"), oldStops);

    // A stop file that cannot be replaced (a folder sits where its temporary file goes).
    // A profile's two files the same way: an existing profile keeps both of its files.
    const std::string oldProfile = Utf16File(TripsText({{u"Bus", 0}}));
    WriteSave("Bus_trip.dat", oldProfile);
    WriteSave("Bus_stop.dat", oldStops);
    // Without this reset the count would go on from 2, no call would match again, and the profile
    // save would go through.
    g_faultCalls = 0;
    ConfigFileIo::SetSaveFaultHook(AbandonAtSecondFile);
    EXPECT_EQ(manager.SaveProfile(W(u"Bus")), 0);
    ConfigFileIo::SetSaveFaultHook(nullptr);
    EXPECT_EQ(ReadSave("Bus_trip.dat"), oldProfile);
    EXPECT_EQ(Events().Count(kEventProfilesChanged), 0) << "nothing was saved";

    std::remove(m_dir.File("save/userstop.dat.tmp").c_str()); // left by the abandoned save
    // Writing a file below that name turns the name into a folder, so the stop file's temporary
    // cannot be created. The leftover file of the same name had to be removed first.
    m_dir.Write("save/userstop.dat.tmp/.keep", "");
    EXPECT_EQ(manager.SaveUserTrips(), 0);
    EXPECT_EQ(ReadSave("usertrip.dat"), oldTrips);
    EXPECT_FALSE(SaveExists("usertrip.dat.tmp")) << "the written temporary file is cleaned up";
}

// A profile is a pair of files, name_trip.dat and name_stop.dat, found by scanning the save
// folder. Default is listed without such a pair and stays first, although Auto sorts before it.
TEST_F(TripManagerTest, ProfilesDefaultFirstThenSorted) {
    WriteSave("Truck_trip.dat", Utf16File(TripsText({{u"T", 0}})));
    WriteSave("Truck_stop.dat", Utf16File(StopOptionsText({1})));
    WriteSave("Auto_trip.dat", Utf16File(TripsText({{u"A", 0}})));
    WriteSave("Auto_stop.dat", Utf16File(StopOptionsText({1})));
    TripManager manager;
    manager.LoadUserTrips();
    manager.ScanProfiles();
    EXPECT_EQ(manager.ProfileCount(), 3u);
    EXPECT_EQ(U(manager.GetProfile(0)->name), u"Default");
    EXPECT_EQ(manager.SaveProfile(W(u"Bus")), 1);
    EXPECT_EQ(ProfileNames(manager), (std::vector<std::u16string>{u"Default", u"Auto", u"Bus", u"Truck"}));
    EXPECT_TRUE(SaveExists("Bus_trip.dat"));
    EXPECT_TRUE(SaveExists("Bus_stop.dat"));
    // One event, from SaveProfile: neither the load nor the scan before it announced a change.
    EXPECT_EQ(Events().Count(kEventProfilesChanged), 1);

    // Loading a profile does three things: it replaces the user trips, marks the profile active
    // and stores its name in the settings.
    EXPECT_EQ(manager.LoadProfile(W(u"Truck")), 1);
    EXPECT_EQ(UserTripNames(manager), (std::vector<std::u16string>{u"T"}));
    EXPECT_EQ(U(manager.GetActiveProfile()->name), u"Truck");
    EXPECT_EQ(U(Config_GetStringObject("User Settings", "ActiveProfileName")), u"Truck");

    EXPECT_EQ(manager.DeleteProfile(W(u"Default")), 0);
    EXPECT_EQ(manager.DeleteProfile(W(u"Truck")), 1);
    EXPECT_FALSE(SaveExists("Truck_trip.dat"));
    EXPECT_EQ(U(manager.GetActiveProfile()->name), u"Default") << "the active profile went: back to Default";
    EXPECT_EQ(ProfileNames(manager), (std::vector<std::u16string>{u"Default", u"Auto", u"Bus"}));
}

TEST_F(TripManagerTest, ProfileNamesThatCouldNameOtherFilesAreRefused) {
    WriteSave("usertrip.dat", Utf16File(TripsText({{u"Auto", 0}})));
    // These lie one level above the save folder, where "../victim" followed by "_trip.dat" would
    // lead. Their unchanged content shows that no refused call reached them.
    m_dir.Write("victim_trip.dat", "keep");
    m_dir.Write("victim_stop.dat", "keep");
    TripManager manager;
    manager.LoadUserTrips();
    manager.ScanProfiles();
    for (const char16_t* name : {u"../victim", u"..\\victim", u"a/b", u"c:x", u"tab\tname", u"", u".."}) {
        SCOPED_TRACE(std::string(W(name).GetNarrowText()));
        EXPECT_FALSE(TripManager::IsAcceptableProfileName(W(name)));
        EXPECT_EQ(manager.SaveProfile(W(name)), 0);
        EXPECT_EQ(manager.LoadProfile(W(name)), 0);
        EXPECT_EQ(manager.DeleteProfile(W(name)), 0);
    }
    EXPECT_EQ(m_dir.Read("victim_trip.dat"), "keep");
    EXPECT_EQ(manager.ProfileCount(), 1u);
    // Single dots and spaces are allowed; it is the name ".." that is refused above.
    EXPECT_TRUE(TripManager::IsAcceptableProfileName(W(u"Truck 2.0")));
}

// The unknown name is not stored. The setting becomes Default, while the listed Default profile is
// not marked active by this call.
TEST_F(TripManagerTest, SetActiveProfileWithAnUnknownNameStoresDefault) {
    TripManager manager;
    manager.LoadUserTrips();
    manager.ScanProfiles();
    manager.SetActiveProfile(W(u"Nowhere"));
    EXPECT_FALSE(manager.GetProfile(0)->active);
    EXPECT_EQ(U(Config_GetStringObject("User Settings", "ActiveProfileName")), u"Default");
}

TEST_F(TripManagerTest, FirstRunChoosesUnitsForTheInstalledRegion) {
    struct Case {
        const char* region;
        const char16_t* country;
        int32_t units;
        bool saved;
    };
    // Both the region and the country code count: EU with 49 switches the units to 1, but EU with
    // 44 or 1 leaves them at 0. The file is written just in the cases where the units changed.
    const Case cases[] = {{"EU", u"49", 1, true},
                          {"EU", u"44", 0, false},
                          {"EU", u"1", 0, false},
                          {"OC", u"61", 1, true},
                          {"NA", u"1", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.region) + " " + std::string(W(c.country).GetNarrowText()));
        // A case that switches the units saves a file, and the next case would load it instead of
        // starting without one.
        std::remove(m_dir.File("save/usertrip.dat").c_str());
        FakeRegions regions;
        regions.regionText = c.region;
        Trip_SetRegionTables(&regions);
        FakeEnvironment::firstRun = true;
        FakeEnvironment::countryCode = c.country;
        TripManager manager;
        manager.LoadUserTrips();
        EXPECT_EQ(manager.GetTrip(-1)->GetOption(TripOption::kDistUnits), c.units);
        EXPECT_EQ(SaveExists("usertrip.dat"), c.saved);
    }
    FakeEnvironment::firstRun = false;
    FakeRegions regions;
    regions.regionText = "EU";
    Trip_SetRegionTables(&regions);
    std::remove(m_dir.File("save/usertrip.dat").c_str());
    TripManager later;
    later.LoadUserTrips();
    EXPECT_EQ(later.GetTrip(-1)->GetOption(TripOption::kDistUnits), 0) << "only on the first run";
}

// The new trip is copied from the current trip, Auto, and then told to follow Truck by name.
// Vehicle type 3 was stored on Truck alone, so it can reach the trip only through SyncProfiles.
TEST_F(TripManagerTest, SyncProfilesCopiesTheFollowedSettings) {
    WriteSave("usertrip.dat", Utf16File(TripsText({{u"Auto", 0}, {u"Truck", 0}})));
    TripManager manager;
    manager.LoadUserTrips();
    manager.GetTrip(2)->StoreOption(TripOption::kVehicleType, 3);
    CTrip* other = manager.GetTrip(manager.CreateTrip());
    other->SetDefaultTrip(W(u"Truck"));
    other->AppendStop(Stop(1, 1));
    manager.SyncProfiles();
    EXPECT_EQ(other->GetOption(TripOption::kVehicleType), 3);
    EXPECT_EQ(other->GetStopCount(), 1) << "settings only";
}

// Profiles are synchronised at every guidance start and trip save; only a change of what the route was
// planned with may cost a routed trip its route.
TEST_F(TripManagerTest, SyncProfilesDropsARouteOnlyWhenItsSettingsChange) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and work
        // on the trip they are handed.
        void (*change)(CTrip& followed);
        bool kept;
    };
    const Case cases[] = {
        {"nothing", [](CTrip&) {}, true},
        {"the memo only", [](CTrip& t) { t.SetMemo(W(u"new memo")); }, true},
        {"an option", [](CTrip& t) { t.StoreOption(TripOption::kTollAvoid, 1); }, false},
        {"the cost parameters", [](CTrip& t) { t.CostParams()->SetWholeLevelMask(1); }, false},
        {"a road speed", [](CTrip& t) { t.SetRoadSpeed(CTrip::kRoadSpeed1Kind, 3, 41); }, false},
        {"a road weight", [](CTrip& t) { t.SetRoadSpeed(CTrip::kRoadWeightKind, 3, 7); }, false},
        {"jurisdiction speeds", [](CTrip& t) { t.AllocJurisdictionSpeeds(); }, false},
    };
    WriteSave("usertrip.dat", Utf16File(TripsText({{u"Auto", 0}})));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegions regions;
        regions.states = {{1, "A"}, {2, "B"}};
        Trip_SetRegionTables(&regions);
        TripManager manager;
        manager.LoadUserTrips();
        // The trip made below names no default trip, so it follows the current one, and that is
        // where each case makes its change.
        CTrip* followed = manager.GetTrip(TripManager::kCurrentTrip);
        ASSERT_NE(followed, nullptr);
        CTrip* trip = manager.GetTrip(manager.CreateTrip());
        trip->AppendStop(Stop(1, 1));
        trip->AppendStop(Stop(2, 2));
        GiveStraightRoute(*trip);
        // Both flags start cleared, so a stops-changed flag seen after the sync was set by the
        // sync and not by building the trip.
        trip->SetStopsChangedFlag(false);
        trip->SetRouteChangedFlag(false);
        c.change(*followed);
        // Cleared after the change and right before the sync, so that events raised by the setup
        // are not counted.
        Events().Clear();

        manager.SyncProfiles();
        EXPECT_EQ(trip->IsRouted(), c.kept);
        EXPECT_EQ(trip->GetLeg(0) != nullptr, c.kept);
        EXPECT_EQ(trip->StopsChangedFlag(), !c.kept) << "guidance learns of a dropped route";
        EXPECT_EQ(Events().Count(kEventTripChanged), c.kept ? 0 : 1);
        EXPECT_TRUE(trip->PlansAs(*followed)) << "the settings are followed either way";
        EXPECT_EQ(U(trip->Memo()), U(followed->Memo()));
        // The tables live on this pass's stack, so the global pointer to them is taken back before
        // they go out of scope.
        Trip_SetRegionTables(nullptr);
    }
}
