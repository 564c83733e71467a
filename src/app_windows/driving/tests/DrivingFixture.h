// What the driving screen's tests stand on: the GUI root's fixture (a settings store of its own, packed
// documents, test dialogs), the hub with the controller's row registered, and engines whose guidance
// tick is scripted and whose calls are recorded.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppCustomWidgets.h"
#include "app/AppHub.h"
#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "app_windows/driving/DrivingScreen.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/NavScreenController.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "guidance/gpsmanager/GuidanceTick.h"
#include "widgets/WidgetFactory.h"
#include "widgets/tests/GuiRootFixture.h"

namespace drivingtest {

// A tick report with a usable position on a route: GPS level 5, a new fix, the next-maneuver block.
inline GuidanceTick SteadyTick() {
    // The braces zero the whole report before the named fields are set, so a case that takes this
    // copy and changes one field knows the value of the rest. The return is by value: changing it
    // does not affect the next caller.
    GuidanceTick tick{};
    tick.gpsStatus = 5;
    tick.changeFlags = 1;
    tick.positionChanged = 1;
    tick.nextTurn.fixKind = 2;
    tick.nextTurn.iconKind = 3;
    tick.nextTurn.nextTurnCode = -1;
    return tick;
}

// Answers come from public fields which a case sets directly, and actions are appended as short
// text lines to calls, messages, events and similar lists. Most answers are independent of each
// other. A few actions also change state that a later question reads back, such as the guidance
// mode, the receiver and the detour road. A fixture hands the object to the driving code through
// SetDrivingEngines and has to withdraw it before the object dies.
class FakeEngines final : public DrivingEngines {
public:
    // The next reports of RunGuidanceTick, in order; an empty script gives zeroed reports.
    std::vector<GuidanceTick> script;
    GuidanceTick steady{};
    // Keeps the last report of the script in place, so that any number of further ticks see it. It
    // has no effect while more than one report is left, nor on an empty script.
    bool repeatLast = false;
    int ticksRun = 0;
    bool hasManager = true;
    bool wantsTick = false;
    int32_t mode = 0;
    // One id answers for the GPS trip, the active trip and the detour trip. Changing it moves all
    // three together.
    int32_t tripId = 7;
    double toDestination = 1.0;
    // Stops of the active trip only. The GPS trip has its own count in gpsTripStops, so the two
    // can differ in a case.
    int32_t stops = 2;
    int32_t vehicle = 0;
    bool receiverOpen = true;
    bool night = false; // the map shows the night sheet
    bool connected = true;
    int32_t fixKind = 2;
    int32_t satellites = 8;
    int32_t positions = 10;
    int backlightUpdates = 0;
    bool sdkConnected = false;
    int32_t answer = 2; // Cancel
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    std::vector<std::string> events;
    // Runs inside ShowMessage, after the message is recorded and before answer is read. A hook can
    // therefore look at the screen while the question is open, or set answer for this very
    // message.
    std::function<void()> onMessage;

    bool HasGpsManager() override { return hasManager; }
    // The guidance panels: speed and limit in mph, metric trips, the sounds played.
    double speedMph = 0;
    int32_t speedLimit = 0;
    bool kilometres = false;
    std::vector<std::string> sounds;
    double CurrentSpeedMph() override { return speedMph; }
    double MovingSpeedMph() override { return 2.0; }
    int32_t CurrentSpeedLimitMph() override { return speedLimit; }
    // The region (4 North America), the road's country and the border messages sent to SDK clients.
    int32_t region = 3;
    int32_t jurisdiction = -1;
    std::vector<std::string> borderMessages;
    int32_t RegionKind() override { return region; }
    int32_t LatestJurisdiction() override { return jurisdiction; }
    // Joins the five texts with bars in the order country, message, driving, units, currency,
    // which gives one string to compare. A bar is written only once the line holds something, so
    // empty texts at the start leave no bar: "", "Hi", "", "", "" becomes "Hi|||". A null narrow
    // text counts as empty.
    void SendCountryBorder(const CWideString& country, const CWideString& message, const CWideString& driving,
                           const CWideString& units, const CWideString& currency) override {
        std::string line;
        for (const CWideString* text : {&country, &message, &driving, &units, &currency})
            line += std::string(line.empty() ? "" : "|") + (text->GetNarrowText() ? text->GetNarrowText() : "");
        borderMessages.push_back(line);
    }
    bool TripUsesKilometres() override { return kilometres; }
    // Names arrive as UTF-16 and are kept narrow, so cases can compare them with plain string
    // literals. OpenPopup does the same for popups.
    void PlaySound(const char16_t* name) override {
        CWideString text;
        text.Assign(name);
        sounds.push_back(text.GetNarrowText());
    }
    int32_t LayoutClass() override { return 0; }
    bool LandscapeDisplay() override { return false; }
    // Copies the front report of the script and then removes it. With a script of A, B, four ticks
    // give A, B, zeroed, zeroed; with repeatLast they give A, B, B, B. ticksRun counts the call in
    // either case, so it also shows ticks that found the script empty.
    void RunGuidanceTick(GuidanceTick* tick) override {
        ++ticksRun;
        *tick = GuidanceTick{};
        if (!script.empty()) {
            *tick = script.front();
            // The report has been copied out by now, so erasing the front element cannot harm the
            // caller's tick. The size test holds back only the final report.
            if (!(repeatLast && script.size() == 1)) script.erase(script.begin());
        }
    }
    bool WantsDrivingTick(int32_t) override { return wantsTick; }
    int32_t GuidanceMode() override { return mode; }
    // Recorded and stored: GuidanceMode returns the new value from here on, so the code under test
    // sees its own change. A case that wants a starting mode without an entry in calls sets the
    // field mode instead.
    void SetGuidanceMode(int32_t m) override {
        mode = m;
        calls.push_back("mode " + std::to_string(m));
    }
    int32_t GpsTripId() override { return tripId; }
    void UpdateBacklightRequirement() override { ++backlightUpdates; }
    bool IsDaytime() override { return true; }
    bool NightStyleShown() override { return night; }
    void SetFraming(int32_t framing) override { calls.push_back("framing " + std::to_string(framing)); }
    void ResumeVehicleTracking() override { calls.push_back("resume"); }
    bool FollowingRoute() override { return false; }
    // This and the two methods below leave no entry in calls, so a case that compares the whole
    // list is not disturbed by them. FollowingRoute stays false whatever is set here.
    void SetFollowingRoute(bool) override {}
    void ResetGuidanceProgress() override {}
    void DiscardDirections() override {}
    void SetNorthUpFollow() override { calls.push_back("north up"); }
    int32_t PositionCount() override { return positions; }
    double DistanceToNextManeuver() override { return 1.0; }
    double DistanceToDestination() override { return toDestination; }
    void RestartRouteDemo() override { calls.push_back("restart demo"); }
    void SetSlowVehicle(bool on) override { calls.push_back(std::string("slow ") + (on ? "1" : "0")); }
    int32_t ActiveTripId() override { return tripId; }
    int32_t ActiveTripStopCount() override { return stops; }
    int32_t CurrentVehicleType() override { return vehicle; }
    bool ReceiverOpen() override { return receiverOpen; }
    // Changes receiverOpen as well as recording the call, so a check of ReceiverOpen right after
    // opening or closing gives the matching answer. Opening twice records two entries.
    void OpenReceiver() override {
        receiverOpen = true;
        calls.push_back("open gps");
    }
    void CloseReceiver() override {
        receiverOpen = false;
        calls.push_back("close gps");
    }
    void SetReceiverEnabled(bool) override {}
    bool ReceiverConnected() override { return connected; }
    int32_t FixKind() override { return fixKind; }
    int32_t SatellitesUsed() override { return satellites; }
    void FillGpsTexts(GpsStatusInfo*) override {}
    void InstallPositionNotifier() override { calls.push_back("notifier"); }
    // The entry spells out both flags: day with force gives "style day forced", night without it
    // "style night". The field night is not touched, so NightStyleShown keeps the answer the case
    // chose.
    void SelectDayNightStyle(bool day, bool force) override {
        calls.push_back(std::string("style ") + (day ? "day" : "night") + (force ? " forced" : ""));
    }
    bool ZoomToTripStop(int32_t index) override {
        calls.push_back("zoom stop " + std::to_string(index));
        return true;
    }
    void ZoomToActiveRoute() override { calls.push_back("zoom route"); }
    bool SdkServerConnected() override { return sdkConnected; }
    // The recorded line is caption, type and text parted by blanks. The type is written as a
    // decimal number, so expected strings need the sum of the flags and not their names.
    int32_t ShowMessage(const CWideString& text, const char* caption, uint32_t type) override {
        messages.push_back(std::string(caption) + " " + std::to_string(type) + " " + text.GetNarrowText());
        if (onMessage) onMessage();
        return answer;
    }
    void RequestQuit() override { calls.push_back("quit"); }
    // Records the event as text and then passes it on to the base class. The id comes first,
    // followed by what the payload kind offers: id 5 with value 3 gives "5 3", with code 1 and
    // value 2 it gives "5 1,2". A null payload or one of another kind leaves the id alone. The
    // kind is tested before each cast, since the cast itself checks nothing.
    void SendEvent(uint32_t id, CEventPayload* payload) override {
        std::string line = std::to_string(id);
        if (payload != nullptr && payload->kind == kPayloadValue)
            line += " " + std::to_string(static_cast<ValueEventPayload*>(payload)->value);
        if (payload != nullptr && payload->kind == kPayloadCodeValue)
            line += " " + std::to_string(static_cast<CodeValueEventPayload*>(payload)->code) + "," +
                    std::to_string(static_cast<CodeValueEventPayload*>(payload)->value);
        if (payload != nullptr && payload->kind == kPayloadText)
            line += std::string(" ") + static_cast<TextEventPayload*>(payload)->text.GetNarrowText();
        // Stored before the base class handles the event, so events that are sent from within that
        // call come later in the list and the order reads as cause, then effect.
        events.push_back(line);
        DrivingEngines::SendEvent(id, payload);
    }
    // The alert manager's shown lists by type (a recording alert source), the entries taken off, the
    // popups opened, the turn list's first row.
    std::vector<TrafficEvent> shownAlerts[4];
    int removedAlerts = 0;
    bool noOvertaking = false;
    int32_t alertUnits = 0;
    bool trafficAlert = false;
    bool liveConnected = false;
    std::vector<std::string> popups;
    std::string turnRow;
    int32_t ShownAlertCount(int32_t type) override {
        return type >= 0 && type < 4 ? int32_t(shownAlerts[type].size()) : 0;
    }
    // The type is checked before it is used as an index into the array of four lists. A type or
    // index out of range returns false and leaves out as it was.
    bool ShownAlert(int32_t type, int32_t index, TrafficEvent* out) override {
        if (type < 0 || type >= 4 || index < 0 || size_t(index) >= shownAlerts[type].size()) return false;
        *out = shownAlerts[type][size_t(index)];
        return true;
    }
    // Erasing the first entry moves the others up, so the next alert is then found at index 0.
    // removedAlerts counts real removals: a call on an empty list or with a type outside 0 to 3
    // does not raise it.
    void RemoveFirstShownAlert(int32_t type) override {
        if (type < 0 || type >= 4 || shownAlerts[type].empty()) return;
        shownAlerts[type].erase(shownAlerts[type].begin());
        ++removedAlerts;
    }
    bool TrafficAlertShown() override { return trafficAlert; }
    // The name is made from the number alone, for example "cat_poi_12" for category 12, so a case
    // can tell from an icon which category was asked for.
    CWideString CategoryIcon(uint16_t category) override {
        CWideString icon;
        icon.AssignNarrow(("cat_poi_" + std::to_string(category)).c_str());
        return icon;
    }
    int32_t AlertDistanceUnits() override { return alertUnits; }
    bool NoOvertakingForTrucks() override { return noOvertaking; }
    void OpenPopup(const char16_t* name) override {
        CWideString text;
        text.Assign(name);
        popups.push_back(text.GetNarrowText());
    }
    bool LiveConnected() override { return liveConnected; }
    // An empty turnRow means that the list has no first row; the caller's text is then left
    // unchanged.
    bool FirstTurnListRow(CWideString* text) override {
        if (turnRow.empty()) return false;
        text->AssignNarrow(turnRow.c_str());
        return true;
    }
    // Detours: rows 0..itineraryRows-1 map to segments 100 + row.
    int32_t itineraryRows = 0;
    int32_t detourRoad = -1;
    bool routed = false;
    // With itineraryRows at 3, row 2 gives segment 102, while rows 3 and -1 give -1. The offset of
    // 100 keeps a row number from being mistaken for a segment in the recorded calls.
    int32_t ItineraryRowSegment(int32_t row) override {
        return row >= 0 && row < itineraryRows ? 100 + row : -1;
    }
    void ClearGpsDetourState() override { calls.push_back("clear detour state"); }
    void NavigatorAvoidSegment(int32_t segment, int32_t kind) override {
        calls.push_back("navigator avoids " + std::to_string(segment) + " kind " + std::to_string(kind));
    }
    void GuidanceAvoidSegment(int32_t segment) override {
        calls.push_back("guidance avoids " + std::to_string(segment));
    }
    void ClearDetourAvoids(bool recalculate) override {
        calls.push_back(std::string("clear avoids") + (recalculate ? " recalculating" : ""));
    }
    void DropLastDetourAvoids(int32_t n) override { calls.push_back("drop last " + std::to_string(n)); }
    void RequestDetour() override { calls.push_back("detour"); }
    int32_t NavigatorDetourRoad() override { return detourRoad; }
    // Puts detourRoad back to its starting value of -1, so NavigatorDetourRoad no longer reports
    // the road that was dropped.
    void DropDetourRoad() override {
        calls.push_back("drop detour road");
        detourRoad = -1;
    }
    void RecalculateRoute(bool planning) override {
        calls.push_back(std::string("recalculate") + (planning ? " planning" : ""));
    }
    void RefreshGuidance() override { calls.push_back("refresh"); }
    bool NavigatorTripRouted() override { return routed; }
    // The detour's figures and its preview's map: the box of the changed route (none without a trip).
    int32_t avoided = 0;
    int32_t detourDistance = 0, detourMinutes = 0;
    bool hasDetourTrip = true;
    int32_t detourBox[4] = {};
    int32_t AvoidedSegmentCount() override { return avoided; }
    int32_t DetourTripId() override { return tripId; }
    int32_t DetourAddedDistance() override { return detourDistance; }
    int32_t DetourAddedMinutes() override { return detourMinutes; }
    void DrawDetourRoute(int32_t id) override { calls.push_back("draw detour " + std::to_string(id)); }
    // The four values are copied out even when there is no trip, so callers have to go by the
    // returned flag and not by the contents of the box. ClearDetourBox only records its call and
    // leaves detourBox filled.
    bool DetourBox(int32_t box[4]) override {
        std::copy(detourBox, detourBox + 4, box);
        return hasDetourTrip;
    }
    void ClearDetourBox() override { calls.push_back("clear box"); }
    void CentreMapOn(const int32_t box[4]) override {
        calls.push_back("centre " + std::to_string(box[0]) + "," + std::to_string(box[1]) + "," +
                        std::to_string(box[2]) + "," + std::to_string(box[3]));
    }
    void FitMapToRoute(int32_t id) override { calls.push_back("fit route " + std::to_string(id)); }
    // std::to_string writes six decimals, and the cut keeps the first three characters: 1.5 is
    // recorded as "zoom 1.5". The rest is cut off, not rounded, so 1.96 becomes "zoom 1.9".
    void ZoomMap(double factor) override { calls.push_back("zoom " + std::to_string(factor).substr(0, 3)); }
    bool liveController = false, liveFlow = false, alertsOn = false, positionKnown = false;
    int32_t gpsTripStops = 2;
    bool HasLiveController() override { return liveController; }
    bool LiveCanRequestFlow() override { return liveFlow; }
    bool TrafficAlertsOn() override { return alertsOn; }
    bool PositionKnown() override { return positionKnown; }
    int32_t GpsTripStopCount() override { return gpsTripStops; }
    bool dragged = false;
    int32_t dragMode = 0;
    bool MapDragged() override { return dragged; }
    int32_t DragMode() override { return dragMode; }
    // The map: centre and visible size in degrees; none when hasMap is false.
    bool hasMap = false;
    double mapLat = 0, mapLon = 0, mapWidth = 0, mapHeight = 0;
    bool hasFix = false;
    double fixLat = 0, fixLon = 0;
    // Without a map the four outputs stay unwritten, so a caller must test the result before it
    // uses them. FixPosition follows the same rule with hasFix.
    bool MapViewFrame(double* lat, double* lon, double* width, double* height) override {
        if (!hasMap) return false;
        *lat = mapLat;
        *lon = mapLon;
        *width = mapWidth;
        *height = mapHeight;
        return true;
    }
    bool FixPosition(double* lat, double* lon) override {
        if (!hasFix) return false;
        *lat = fixLat;
        *lon = fixLon;
        return true;
    }
    // The demonstration: a player that starts or not, present countries and groups, files by path,
    // files whose stops cannot be placed, trips that route or not.
    bool playerStarts = true;
    std::vector<int32_t> countries, groups;
    // files answers FileExists, unplaceable makes PlaceGpsTripStops fail for a path, and loads
    // keeps the paths loaded, in order. The lists are independent: a path can be loaded without
    // being in files.
    std::vector<std::string> files, unplaceable, loads;
    std::string loadedFile;
    bool routesTrip = true;
    // Answers for RouteGpsTripBetween, used up one per call. Once the list is empty each further
    // pair fails to route, so a case lists results up to the last success it needs.
    std::vector<bool> pairRoutes;
    bool settingsEndpoints = false, stopListEndpoints = false;
    std::vector<int32_t> gridPicks;
    bool StartRouteDemoPlayer() override {
        calls.push_back("player");
        return playerStarts;
    }
    void RestoreReceiver() override { calls.push_back("restore receiver"); }
    void PauseReceiver() override { calls.push_back("pause track"); }
    void UnpauseReceiver() override { calls.push_back("unpause track"); }
    double DemoSpeed() override { return demoSpeed; }
    void SetDemoSpeed(double speed) override { demoSpeed = speed; }
    // The percentage is cut to a whole number before it is recorded: kind 1 at 37.9 with track
    // gives "jump 1 37 track".
    void JumpDemo(int32_t kind, double percent, bool track) override {
        calls.push_back("jump " + std::to_string(kind) + " " + std::to_string(int(percent)) +
                        (track ? " track" : ""));
    }
    void ReloadGpsTrip() override { calls.push_back("reload gps trip"); }
    bool needsReopen = false;
    bool ReceiverNeedsReopen() override { return needsReopen; }
    void ReopenReceiver() override { calls.push_back("reopen gps"); }
    void ReloadMapData() override { calls.push_back("reload map"); }
    void SetActiveTripVehicleAuto() override { calls.push_back("vehicle auto"); }
    void HoldMainLayer() override { calls.push_back("hold"); }
    void ReleaseMainLayer() override { calls.push_back("release"); }
    void ShowDrivingScreen() override { calls.push_back("show driving"); }
    double demoSpeed = 3.0;
    void ClearGpsTripStops() override { calls.push_back("clear trip"); }
    void DrawTripRoute(int32_t id) override { calls.push_back("draw " + std::to_string(id)); }
    void RemoveTripRoute(int32_t id) override { calls.push_back("remove " + std::to_string(id)); }
    void RedrawMapFully() override {}
    void WriteFullGpsDemoFile() override { calls.push_back("demo file"); }
    void ShowWaitCursor(bool) override {}
    std::string demoDir = "\\demos\\";
    CWideString DemoDirectory() override {
        CWideString d;
        d.AssignNarrow(demoDir.c_str());
        return d;
    }
    bool CountryPresent(int32_t code) override {
        return std::find(countries.begin(), countries.end(), code) != countries.end();
    }
    bool GroupPresent(int32_t g) override {
        return std::find(groups.begin(), groups.end(), g) != groups.end();
    }
    // An exact comparison, case and separators included. Entries in files must be spelled just as
    // the code under test builds the path.
    bool FileExists(const CWideString& path) override {
        return std::find(files.begin(), files.end(), path.GetNarrowText()) != files.end();
    }
    // Succeeds for any path and remembers it in loadedFile, which PlaceGpsTripStops looks up next.
    // Loading has to come before placing, or the check runs against the previous path.
    bool LoadGpsTrip(const CWideString& path) override {
        loadedFile = path.GetNarrowText();
        loads.push_back(loadedFile);
        return true;
    }
    // The latitudes 1 and 2 only mark the stops as placed and tell first from last. Both records
    // stay unchanged when the loaded file is listed as unplaceable.
    bool PlaceGpsTripStops(StopRecord* first, StopRecord* last) override {
        if (std::find(unplaceable.begin(), unplaceable.end(), loadedFile) != unplaceable.end()) return false;
        first->Latitude = 1;
        last->Latitude = 2;
        return true;
    }
    bool RouteGpsTrip() override { return routesTrip; }
    // The entry carries the start's latitude, which shows where the start came from:
    // DemoFromSettings writes 10, DemoFromFavourite 20 and DemoSearch 30 plus its offset. The call
    // is recorded even when the pair does not route.
    bool RouteGpsTripBetween(const StopRecord& start, const StopRecord&) override {
        calls.push_back("route from " + std::to_string(start.Latitude));
        if (pairRoutes.empty()) return false;
        const bool ok = pairRoutes.front();
        pairRoutes.erase(pairRoutes.begin());
        return ok;
    }
    // The latitude is written before the answer is chosen, so it is set even when the result is 0.
    // The favourite and search variants below behave the same way.
    int DemoFromSettings(StopRecord* start, StopRecord*) override {
        start->Latitude = 10;
        return settingsEndpoints ? 1 : 0;
    }
    int DemoFromFavourite(StopRecord* start, StopRecord*) override {
        start->Latitude = 20;
        return stopListEndpoints ? 1 : 0;
    }
    // Finds something only at the offsets listed in gridPicks. With gridPicks holding 2, offset 2
    // returns 1 and a start at latitude 32, while offset 1 returns 0.
    int DemoSearch(int32_t offset, StopRecord* start, StopRecord*) override {
        start->Latitude = 30 + offset;
        return std::find(gridPicks.begin(), gridPicks.end(), offset) != gridPicks.end() ? 1 : 0;
    }
    // Hands over the list and leaves an empty one behind, so the next comparison covers only what
    // happened since this call. TakeEvents does the same for events.
    std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }
    std::vector<std::string> TakeEvents() { return std::exchange(events, {}); }
};

// A time source of the panel's arrival text: the GPS manager's arrival clock as a case gives it.
class ArrivalClockEngines final : public DrivingInfoEngines {
public:
    // The object registers itself for as long as it lives, and its destructor sets the source to
    // null instead of restoring an earlier one. Two of them should not overlap, since the first to
    // go also unregisters the other. Only the pointer to the clock text is kept, so that text must
    // outlive the object.
    explicit ArrivalClockEngines(const char* clock) : m_clock(clock) { SetDrivingInfoEngines(this); }
    ~ArrivalClockEngines() override { SetDrivingInfoEngines(nullptr); }
    // No room at all returns -1 without touching the buffer. Otherwise the buffer is ended first,
    // so a kind other than 0 gives an empty text along with -1. Kind 0 copies the clock, cut to
    // fit: "12:45" with a capacity of 4 becomes "12:".
    double TimeText(int32_t kind, char* out, int32_t capacity) override {
        if (capacity <= 0) return -1.0;
        out[0] = 0;
        if (kind != 0) return -1.0;
        std::snprintf(out, size_t(capacity), "%s", m_clock);
        return 1.0;
    }

private:
    const char* m_clock;
};

// The observer the controller tells, recording.
class RecordingObserver final : public NavScreenObserver {
public:
    void ChooseDocument(int32_t viewMode) override { chosen.push_back(viewMode); }
    // The question is stored before onQuestion runs, so the hook already finds it in questions and
    // can act while the controller is still inside its call.
    void ConfirmQuit(const char* caption, const CWideString& text) override {
        questions.push_back(std::string(caption) + " " + text.GetNarrowText());
        if (onQuestion) onQuestion();
    }
    std::vector<int32_t> chosen;
    std::vector<std::string> questions;
    std::function<void()> onQuestion;
};

// Stands in for the map widget (which comes with the map screens): a widget of the map kind; the
// application's own custom widgets (the turn arrow among them) are the real ones.
class MapWidgetMaker final : public CEventListener {
public:
    // Listens from construction to destruction. It has to exist before a document with custom
    // widgets is loaded, which is why the fixtures hold it as a member.
    MapWidgetMaker() : CEventListener(kEventCustomWidget, 0) { Subscribe(); }
    ~MapWidgetMaker() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        // The cast relies on the subscription: the listener is registered for the custom widget
        // event, whose payload is this request.
        auto* request = static_cast<CustomWidgetRequest*>(payload);
        if (request->type.EqualsText(u"mapwidget"))
            request->created = HeapNew<QorWidget>(WidgetKind::kMap, request->path);
        if (request->type.EqualsText(u"compass"))
            request->created = HeapNew<QorWidget>(WidgetKind::kCompass, request->path);
        // Reached for the other types. The null test keeps the plain map and compass widgets made
        // above from being replaced by the application's own.
        if (request->created == nullptr) CreateCustomWidget(request->type, request->path, &request->created);
        return 0;
    }
};

// The fourteen driving documents.
inline const std::vector<std::string>& DrivingDocuments() {
    // Built on the first call and shared afterwards, so the returned reference stays valid. Each
    // name is both the name in the pack and that of a .cfg file under content/ui; a new entry
    // needs such a file.
    static const std::vector<std::string> names = {
        "navdlg_2d",           "navdlg_2d_minimized",  "navdlg_3d",
        "navdlg_3d_minimized", "navdlg_safety",        "navdlg_itinerary",
        "navdlg_hybrid_2d",    "navdlg_hybrid_3d",     "navdlg_turnview",
        "navdlg_mapviewer_2d", "navdlg_cursormode_2d", "navdlg_routedemo_2d",
        "navdlg_routedemo_3d", "navdlg_crow"};
    return names;
}

// Reads from the source tree, whose path the build supplies as a macro. A file that cannot be
// opened gives an empty string and no error, so a mistyped name first shows when the document is
// used.
inline std::string ReadSource(const std::string& relative) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DrivingTest : public uitest::GuiRootTest {
protected:
    // The members exist before this body runs, so the address given to SetDrivingEngines is that
    // of a finished object.
    DrivingTest() {
        // The built-in defaults of the product differ: the cases start from settings that are unset.
        Config_SetUserInt("User Settings", "DefaultMapView", 0);
        Config_SetUserInt("User Settings", "SaveView", 0);
        Config_SetUserInt("SafetyView", "ShowMapNearTurn", 0);
        Config_SetUserInt("GPS", "NumExtrapolationPts", 0);
        RegisterDrivingScreen();
        SetDrivingEngines(&engines);
    }
    ~DrivingTest() override {
        // The dialog object and the hub go first, while the engines are still registered, so
        // whatever they call on their way out still finds them. The pointer is cleared last,
        // before the member engines is destroyed.
        NavDlg::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        SetDrivingEngines(nullptr);
    }
    // The root with the program's texts and the given documents.
    void RootWith(std::vector<packwriter::Entry> documents) {
        documents.push_back({"guidata", ReadSource("content/ui/guidata.cfg")});
        Root(std::move(documents));
    }
    // The root with the driving documents of the content, a main menu and a popup, the driving
    // screen's handlers bound.
    void DrivingRoot() {
        // Loads all the driving documents into one pack, so a case can switch between views
        // without building a new root. The small dialogs added below are written inline, as the
        // cases need only their names and a few settings.
        std::vector<packwriter::Entry> documents;
        for (const std::string& name : DrivingDocuments())
            documents.push_back({name, ReadSource("content/ui/" + name + ".cfg")});
        documents.push_back(Dialog("menu_main"));
        documents.push_back(
            Dialog("popup_cancel_screen", "[CancelButton]\n\"widget\"=\"button\"\n\"disabled\"=1\n"));
        documents.push_back({"timed", "[this]\n\"rect\"=\"0 0 240 320\"\n\"autoclosetime\"=2\n"});
        documents.push_back({"guimain", ReadSource("content/ui/guimain.cfg")});
        documents.push_back({"styles_group", ReadSource("content/ui/styles_group.cfg")});
        RootWith(std::move(documents));
        // Has to follow RootWith, which creates m_root, and come before a case shows a dialog,
        // because the binding of a dialog to the driving screen happens in its show handler.
        BindDrivingUIHandlers(m_root);
    }
    // Gives the name of the top dialog, or an empty string when none is open, so a case can
    // compare it directly without a null check.
    std::string Top() {
        QorWidget* top = m_root->GetTopDialog(true);
        return top != nullptr ? top->Name().GetNarrowText() : "";
    }
    // Being a member, it is subscribed before the body of a case runs and thus before documents
    // are loaded there.
    MapWidgetMaker m_mapMaker;
    NavScreenController* Controller() { return NavScreenController::Get(); }
    std::string Text(const NavPanelInfo& panel) {
        CWideString text;
        text.Assign(panel.turnInstruction);
        return text.GetNarrowText();
    }

    // Public fields of this object are the controls of a case: set the answers, run a tick or an
    // action, then compare the recorded lists.
    FakeEngines engines;
};

} // namespace drivingtest
