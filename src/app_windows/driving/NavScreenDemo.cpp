// The route demonstration: the built-in demonstration trip of the installed map (or a trip between two
// suitable points) or the current route, driven by the GPS input's route-demonstration player.
#include <iterator>

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavScreenController.h"
#include "config/ConfigStore.h"
#include "dqorutil/WideLiteral.h"
#include "widgets/QorWidget.h"

namespace {

// Picks a trip, hands it to the GPS input's demonstration player and tracks the run through
// m_demoState and m_demoKind. For the built-in kind, StartDemo first stops an earlier
// demonstration, then FindDemoTrip looks for a trip file by map group and country, and
// MakeDemoTrip routes between two points when that fails. For the current route no search is made.
// Old route drawings are cleared before the player starts, and StartDemonstration sets the running
// state only once it has. StopDemo and ResumeDemo act on that same state.
constexpr uint32_t kMessageExclamation = 0x30;
// Event 50's value while a slow or straight-line vehicle's demonstration runs.
constexpr uint32_t kDemoTickStatus = 2;
// Groups are numbered from 1 up to and including this value, while kGroups is indexed from 0.
constexpr int32_t kGroupCount = 8;
// The grid picks tried for endpoints, the last meaning "anywhere".

struct CountryName {
    int32_t code;
    const char16_t* name;
};

// Several codes can share one region and so one trip file: 19, 123 and 151 all lead to
// "demo_benelux". The text becomes part of a file name, so changing it changes which file is
// looked for.
constexpr CountryName kCountryNames[] = {
    {13, u"alps"},        {205, u"alps"},        {16, u"Bahrain"},      {19, u"benelux"},
    {123, u"benelux"},    {151, u"benelux"},     {28, u"brazil"},       {51, u"ceeurope"},
    {54, u"ceeurope"},    {65, u"ceeurope"},     {93, u"ceeurope"},     {116, u"ceeurope"},
    {122, u"ceeurope"},   {193, u"ceeurope"},    {194, u"ceeurope"},    {55, u"scandanavia"},
    {70, u"scandanavia"}, {161, u"scandanavia"}, {204, u"scandanavia"}, {61, u"egypt"},
    {71, u"france"},      {78, u"dach"},         {81, u"greece"},       {99, u"uk"},
    {223, u"uk"},         {102, u"italy"},       {113, u"Kuwait"},      {128, u"malaysia"},
    {145, u"Morocco"},    {162, u"Oman"},        {170, u"philippines"}, {173, u"iberia"},
    {198, u"iberia"},     {175, u"Qatar"},       {179, u"russia"},      {188, u"SaudiArabia"},
    {192, u"singapore"},  {197, u"Africa"},      {207, u"taiwan"},      {210, u"thailand"},
    {222, u"mideast"},
};

// The codes are tried first, in order, then the file that stands for the whole group. A null file
// means the group has country trips only; null codes need a count of 0 so that the loop over them
// does not run.
struct DemoGroup {
    const int32_t* codes;
    uint32_t count;
    const char16_t* file;
};

constexpr int32_t kGroup1[] = {145, 197, 61};
constexpr int32_t kGroup2[] = {207, 210, 222, 16, 162, 113, 175, 188};
// The order is the preference: with several of these countries present, the first whose trip loads
// is used.
constexpr int32_t kGroup3[] = {223, 99, 78, 71,  102, 173, 198, 19,  123,
                               151, 55, 70, 161, 204, 13,  205, 179, 81};
constexpr int32_t kGroup8[] = {207, 210, 192, 170, 128};

// The position carries the group number: group 1 is the first entry, group 8 the last. Inserting
// or reordering entries would assign trips to the wrong groups.
constexpr DemoGroup kGroups[kGroupCount] = {
    {kGroup1, std::size(kGroup1), u"demo_africa"},
    {kGroup2, std::size(kGroup2), nullptr},
    {kGroup3, std::size(kGroup3), nullptr},
    {nullptr, 0, u"demo_na"},
    {nullptr, 0, u"demo_australia"},
    {nullptr, 0, u"demo_brazil"},
    {nullptr, 0, u"demo_africa"},
    {kGroup8, std::size(kGroup8), nullptr},
};

// Without a configuration store a setting reads as 0, the same as one that is switched off.
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

using wideliteral::Wide;

// No separator is added between the parts, so the directory has to end with one.
CWideString Joined(const CWideString& directory, const char16_t* name) {
    CWideString path = directory;
    path.Append(Wide(name));
    return path;
}

} // namespace

// Returns null for a code that is not in the table. The text is a literal, so the caller must not
// free it.
const char16_t* DemoRegionName(int32_t countryCode) {
    for (const CountryName& entry : kCountryNames)
        if (entry.code == countryCode) return entry.name;
    return nullptr;
}

// An unknown kind is refused before the wait cursor appears; each return after that point takes
// the cursor off again.
bool NavScreenController::StartDemo(int32_t kind) {
    DrivingEngines& engines = GetDrivingEngines();
    if (kind != DemoKind::kBuiltIn && kind != DemoKind::kCurrentRoute) return false;
    engines.ShowWaitCursor(true);
    if (kind == DemoKind::kBuiltIn) {
        if (m_demoState != DemoState::kNone) StopDemo();
        // Points are searched for only when no trip file could be loaded and routed.
        if (!FindDemoTrip() && !MakeDemoTrip()) {
            m_demoState = DemoState::kNotFound;
            engines.ShowWaitCursor(false);
            engines.ShowMessage(GetGuiDataString(Wide(u"text"), Wide(u"no_demo_found")), "Play Demo",
                                kMessageExclamation);
            return false;
        }
    } else {
        engines.WriteFullGpsDemoFile();
        engines.SetGuidanceMode(0);
    }
    // This has to come before StartDemonstration, which draws the active trip; afterwards it could
    // remove the route just drawn.
    ClearDemoRoutes();
    bool started = false;
    if (engines.StartRouteDemoPlayer()) {
        StartDemonstration(kind);
        started = true;
    }
    if (kind == DemoKind::kCurrentRoute && Setting("Internal", "DisplayDemoButtons") == 0) {
        SetViewState(int32_t(NavViewState::RouteDemo3D));
        ApplyViewMode();
    }
    engines.ShowWaitCursor(false);
    return started;
}

void NavScreenController::StartDemonstration(int32_t kind) {
    DrivingEngines& engines = GetDrivingEngines();
    m_demoState = DemoState::kRunning;
    m_demoKind = kind;
    engines.DrawTripRoute(engines.ActiveTripId());
    const int32_t vehicle = engines.CurrentVehicleType();
    if (vehicle == 7 || vehicle == 8 || vehicle == 9)
        SendDrivingEventValue(kEventDrivingTick, kDemoTickStatus);
}

// The receiver is closed first and restored last, so the trip and its drawing are cleared in
// between.
void NavScreenController::StopDemo() {
    DrivingEngines& engines = GetDrivingEngines();
    engines.CloseReceiver();
    // The kind is read here before it is reset below; in the other order the stops of a built-in
    // trip would stay.
    if (m_demoKind == DemoKind::kBuiltIn) engines.ClearGpsTripStops();
    SendDrivingEventValue(kEventDrivingTick, 0);
    m_demoState = DemoState::kNone;
    m_demoKind = DemoKind::kNone;
    engines.RemoveTripRoute(engines.GpsTripId());
    engines.RedrawMapFully();
    engines.RestoreReceiver();
}

// Works from the paused state only; in any other state nothing changes and the result is false.
bool NavScreenController::ResumeDemo() {
    if (m_demoState != DemoState::kPaused) return false;
    DrivingEngines& engines = GetDrivingEngines();
    engines.SetResumeTime();
    if (m_demoKind == DemoKind::kTrack) engines.UnpauseReceiver();
    m_demoState = DemoState::kRunning;
    SendDrivingEventValue(kEventDrivingTick, 0);
    return true;
}

void NavScreenController::ClearDemoRoutes() {
    DrivingEngines& engines = GetDrivingEngines();
    engines.RemoveTripRoute(engines.GpsTripId());
    if (m_hub != nullptr)
        if (HubCurrentView* view = m_hub->GetCurrentView()) engines.RemoveTripRoute(view->tripId);
    engines.ResetAlertTypes();
}

// The extension is added for this check only. The paths given to LoadDemoTrip carry none.
bool NavScreenController::DemoTripExists(const CWideString& directory, const CWideString& name) {
    CWideString path = directory;
    path.Append(name);
    path.Append(Wide(u".trp"));
    return GetDrivingEngines().FileExists(path);
}

// An empty result means no usable trip: unknown code, country not present or file missing. Code 78
// gives "dach", so demo_dach.trp is checked and the directory plus "demo_dach" is returned.
CWideString NavScreenController::DemoTripForCountry(int32_t code, const CWideString& directory) {
    const char16_t* region = DemoRegionName(code);
    if (region == nullptr || !GetDrivingEngines().CountryPresent(code)) return CWideString();
    CWideString name = Wide(u"demo_");
    name.Append(Wide(region));
    if (!DemoTripExists(directory, name)) return CWideString();
    CWideString path = directory;
    path.Append(name);
    return path;
}

// The member endpoints are written only after both loading and placing the stops succeeded, so a
// failure leaves the earlier pair in place.
bool NavScreenController::LoadDemoTrip(const CWideString& path) {
    DrivingEngines& engines = GetDrivingEngines();
    if (!engines.LoadGpsTrip(path)) return false;
    StopRecord first, last;
    ResetStopRecord(&first);
    ResetStopRecord(&last);
    if (!engines.PlaceGpsTripStops(&first, &last)) return false;
    StopRecord_Copy(&m_demoStart, &first);
    StopRecord_Copy(&m_demoEnd, &last);
    return true;
}

bool NavScreenController::FindDemoTrip() {
    DrivingEngines& engines = GetDrivingEngines();
    const CWideString directory = engines.DemoDirectory();
    if (directory.IsEmpty()) return false;
    for (int32_t group = 1; group <= kGroupCount; ++group) {
        if (!engines.GroupPresent(group)) continue;
        const DemoGroup& g = kGroups[group - 1];
        for (uint32_t i = 0; i < g.count; ++i) {
            const CWideString file = DemoTripForCountry(g.codes[i], directory);
            // Once a trip has loaded, its routing result is final: if routing fails, no further
            // country or group is tried.
            if (!file.IsEmpty() && LoadDemoTrip(file)) return engines.RouteGpsTrip();
        }
        if (g.file != nullptr && DemoTripExists(directory, Wide(g.file)) &&
            LoadDemoTrip(Joined(directory, g.file)))
            return engines.RouteGpsTrip();
    }
    return false;
}

bool NavScreenController::MakeDemoTrip() {
    DrivingEngines& engines = GetDrivingEngines();
    // A pair found by an earlier search is reused, which saves the search; if it no longer routes,
    // the search runs again.
    if (m_services.demoEndpointsChosen && engines.RouteGpsTripBetween(m_demoStart, m_demoEnd)) return true;
    StopRecord start, end;
    // Captures by reference, so each call sees the points filled in just before it. The pair is
    // remembered only when it routes.
    auto tryPair = [&]() {
        if (!engines.RouteGpsTripBetween(start, end)) return false;
        StopRecord_Copy(&m_demoStart, &start);
        StopRecord_Copy(&m_demoEnd, &end);
        m_services.demoEndpointsChosen = true;
        return true;
    };
    // The region's configured pair, then around home, then a search of the map's grids.
    ResetStopRecord(&start);
    ResetStopRecord(&end);
    if (engines.DemoFromSettings(&start, &end) == 1 && tryPair()) return true;
    // Both records are emptied before each attempt, so points left by a failed one cannot mix into
    // the next.
    ResetStopRecord(&start);
    ResetStopRecord(&end);
    if (engines.DemoFromFavourite(&start, &end) == 1 && tryPair()) return true;
    for (int32_t offset : kDemoSearchOffsets) {
        ResetStopRecord(&start);
        ResetStopRecord(&end);
        if (engines.DemoSearch(offset, &start, &end) == 1 && tryPair()) return true;
    }
    return false;
}
