// What the driving warnings', instruction line's and info bar's tests stand on: the driving fixture
// with engines whose trip restrictions, zones, GPS texts and guidance answers are set by each case
// and whose calls are recorded.
#pragma once

#include <string>
#include <vector>

#include "DrivingFixture.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "dqorutil/CHeap.h"

namespace drivingtest {

// Stands in for the driving info engines so that a case decides what the screens are told. A case
// sets plain fields on the fake, the code under test reads them through the overridden calls, and
// the case then checks the recorded vectors, counters and log. Text answers go through the two
// CopyInto overloads, which cut to the caller's capacity and end with a zero. The fixture installs
// the fake before a case runs and takes it out before the fake is destroyed, so a controller made
// by a case must not outlive the fixture.
inline void CopyInto(char16_t* out, int32_t capacity, const std::u16string& text) {
    // With no room there is no place even for the terminator, so the buffer stays untouched.
    if (capacity <= 0) return;
    int32_t i = 0;
    // The last unit is kept for the terminator: "Monaco" into a capacity of 4 gives "Mon" and a
    // zero.
    for (; i < int32_t(text.size()) && i + 1 < capacity; ++i)
        out[i] = text[size_t(i)];
    // The loop ends with i at most capacity - 1, so this write stays inside the buffer; an empty
    // text just sets the first unit to zero.
    out[i] = 0;
}

// The byte-text twin, picked by the type of the buffer; it keeps the same bounds as the wide one.
inline void CopyInto(char* out, int32_t capacity, const std::string& text) {
    if (capacity <= 0) return;
    int32_t i = 0;
    for (; i < int32_t(text.size()) && i + 1 < capacity; ++i)
        out[i] = text[size_t(i)];
    out[i] = 0;
}

// Answers are read from the fields at the moment of the call, so a case may change them between
// two calls. Some calls also write to those fields, and a later read then sees the new state.
class FakeInfoEngines final : public DrivingInfoEngines {
public:
    // The warnings.
    bool subscribed = false;
    // Given for whatever turn is asked about; the turn itself is ignored.
    int32_t restrictionKind = 0;
    double speed = 0;
    std::vector<int32_t> prompts;
    // The ids asked for, in order, whatever the answer was, so a case can also tell that no
    // question was put.
    std::vector<uint32_t> subscriptionQueries;
    // Not just input: ClearTripRestrictions and AvoidTripZones change it, and the next
    // ReadTripWarnings hands out the changed trip.
    TripWarnings trip;
    int avoided = 0;
    std::vector<std::string> cleared;
    int32_t RestrictionKind(const NextTurnInfo&) override { return restrictionKind; }
    bool SdkSubscribed(uint32_t id) override {
        subscriptionQueries.push_back(id);
        return subscribed;
    }
    double FixSpeed() override { return speed; }
    void SayPrompt(int32_t id) override { prompts.push_back(id); }
    // The trip is copied out even when it does not exist; only the returned value tells the caller
    // so.
    bool ReadTripWarnings(TripWarnings* out) override {
        *out = trip;
        return trip.exists;
    }
    // Drops just the restrictions named by the flags and leaves the other one standing.
    void ClearTripRestrictions(bool destination, bool ahead) override {
        if (destination) trip.restrictedDestination = false;
        if (ahead) trip.restrictedAhead = false;
        // Both flags give "destination ahead", the first alone "destination", the second alone "
        // ahead" with its leading space. A call with neither still adds an empty entry.
        cleared.push_back(std::string(destination ? "destination" : "") + (ahead ? " ahead" : ""));
    }
    bool AvoidTripZones() override {
        ++avoided;
        // The trip's old route no longer counts, so the next reading of the warnings finds it
        // unrouted. The separate routed field of the turn list is not touched.
        trip.routed = false;
        return true;
    }
    // The instruction line.
    int32_t language = 0;
    bool rightToLeft = false;
    bool onRestrictedRoad = false;
    bool roundabout = false;
    int32_t exitNumber = 0;
    int32_t LanguageId() override { return language; }
    bool RightToLeft() override { return rightToLeft; }
    bool OnRestrictedRoad() override { return onRestrictedRoad; }
    // The exit number is written even when the answer is false, so a case can check that the
    // caller heeds the returned value.
    bool Roundabout(int32_t* exit) override {
        *exit = exitNumber;
        return roundabout;
    }
    // The info-bar fields.
    bool viewTrip = true;
    // Serves ActiveTripStopName alone; ActiveTripStop reads the stops vector, and a case that
    // needs both must fill both.
    std::vector<std::u16string> stopNames;
    std::u16string currentRoad, crossroad, city, state, localTime, headingText;
    std::string majorRoad, latitude, longitude, elevation, speedText;
    bool cityKnown = false, hasPosition = false;
    bool mapReceiver = false, mapRotates = false, mapHeadingKnown = false, latestKnown = false;
    double mapHeading = 0, latestHeading = 0;
    // Shared by ElevationText and SpeedText, so it holds the flag of whichever was called last.
    bool metricAsked = false;
    std::string timeTexts[2];
    double timeValues[2] = {0, 0};
    bool CurrentViewTripExists() override { return viewTrip; }
    // The buffer is emptied before the index is checked, so a failed call leaves an empty text and
    // not an old one. With two names, index 2 gives "" and false.
    bool ActiveTripStopName(int32_t index, char16_t* out, int32_t capacity) override {
        CopyInto(out, capacity, u"");
        if (index < 0 || index >= int32_t(stopNames.size())) return false;
        CopyInto(out, capacity, stopNames[size_t(index)]);
        return true;
    }
    void CurrentRoadText(char16_t* out, int32_t capacity) override { CopyInto(out, capacity, currentRoad); }
    void CrossroadText(char16_t* out, int32_t capacity) override { CopyInto(out, capacity, crossroad); }
    void NearestMajorRoad(char* out, int32_t capacity) override { CopyInto(out, capacity, majorRoad); }
    // One flag governs both texts: with the city unknown, both buffers come back empty even if the
    // case had set the names.
    bool NearestCityState(char16_t* c, int32_t cc, char16_t* s, int32_t sc) override {
        CopyInto(c, cc, cityKnown ? city : u"");
        CopyInto(s, sc, cityKnown ? state : u"");
        return cityKnown;
    }
    // The one capacity holds for each of the two buffers.
    bool LatLonTexts(char* lat, char* lon, int32_t capacity) override {
        CopyInto(lat, capacity, hasPosition ? latitude : "");
        CopyInto(lon, capacity, hasPosition ? longitude : "");
        return hasPosition;
    }
    void ElevationText(bool metric, char* out, int32_t capacity) override {
        metricAsked = metric;
        CopyInto(out, capacity, elevation);
    }
    void LocalTimeText(char16_t* out, int32_t capacity) override { CopyInto(out, capacity, localTime); }
    bool MapHeadingReceiverActive() override { return mapReceiver; }
    void HeadingText(char16_t* out, int32_t capacity) override { CopyInto(out, capacity, headingText); }
    bool MapRotates() override { return mapRotates; }
    // The heading is written even when it is reported as unknown; LatestHeading does the same.
    bool MapHeading(double* degrees) override {
        *degrees = mapHeading;
        return mapHeadingKnown;
    }
    bool LatestHeading(double* degrees) override {
        *degrees = latestHeading;
        return latestKnown;
    }
    void SpeedText(bool metric, char* out, int32_t capacity) override {
        metricAsked = metric;
        CopyInto(out, capacity, speedText);
    }
    // Kind 1 takes the second slot and any other kind the first, so kind 0 and kind 2 read the
    // same text and value.
    double TimeText(int32_t kind, char* out, int32_t capacity) override {
        CopyInto(out, capacity, timeTexts[kind == 1 ? 1 : 0]);
        return timeValues[kind == 1 ? 1 : 0];
    }

    // The turn list: a trip of scripted maneuvers; what the map is asked for is logged.
    struct ScriptedManeuver {
        std::u16string road;
        int32_t kind = 0;
        double distance = 0;
        // When false, ManeuverText fails for this maneuver, though it still counts in the totals
        // and keeps its position and shape.
        bool readable = true;
        int32_t x = 0, y = 0;
        // Handed out in the order given here; nothing is reversed, so the case lists the points
        // already running backwards.
        std::vector<GeoPoint> shapeBack;
    };
    std::vector<ScriptedManeuver> maneuvers;
    // The turn list's own flag: RouteActiveTrip sets it, and it is independent of trip.routed.
    bool routed = true;
    int32_t legs = 1;
    int32_t mapId = 3;
    // A scripted answer: ShowArrow and ClearArrows are logged but do not change it.
    int32_t arrows = 0;
    std::vector<StopRecord> stops;
    // Shared by the turn list and the route preview, so one vector shows the order of calls across
    // both.
    std::vector<std::string> log;
    int32_t HubMapId() override { return mapId; }
    void UseTurnListMap(int32_t id) override { log.push_back("turn list map " + std::to_string(id)); }
    bool ActiveTripRouted() override { return routed; }
    int32_t ActiveTripLegCount() override { return legs; }
    // Routing succeeds at once: after it BuildActiveDirections gives the scripted maneuvers where
    // it gave 0 before.
    bool RouteActiveTrip(const char* name, int32_t range) override {
        log.push_back(std::string("route ") + name + " " + std::to_string(range));
        routed = true;
        return true;
    }
    // An unrouted trip has no directions, while ActiveManeuverCount ignores the flag: three
    // maneuvers on an unrouted trip give 0 here and 3 there.
    int32_t BuildActiveDirections() override { return routed ? int32_t(maneuvers.size()) : 0; }
    int32_t ActiveManeuverCount() override { return int32_t(maneuvers.size()); }
    // Has two ways to fail. An index out of range leaves an empty road and zeros; an unreadable
    // maneuver leaves those too, except that its distance is filled in.
    bool ManeuverText(int32_t n, char16_t* road, int32_t capacity, int32_t* kind, double* distance) override {
        CopyInto(road, capacity, u"");
        *kind = 0;
        *distance = 0;
        if (n < 0 || n >= int32_t(maneuvers.size())) return false;
        const ScriptedManeuver& m = maneuvers[size_t(n)];
        *distance = m.distance;
        // Stands after the distance is set and before the road and kind, which is what makes the
        // half-filled answer.
        if (!m.readable) return false;
        CopyInto(road, capacity, m.road);
        *kind = m.kind;
        return true;
    }
    // On an index out of range the two outputs keep what the caller had in them.
    bool ManeuverPosition(int32_t n, int32_t* x, int32_t* y) override {
        if (n < 0 || n >= int32_t(maneuvers.size())) return false;
        *x = maneuvers[size_t(n)].x;
        *y = maneuvers[size_t(n)].y;
        return true;
    }
    // Gives the number of points copied, not the number there are: five points into a capacity of
    // 3 give 3.
    int32_t ManeuverShapeBackwards(int32_t n, GeoPoint* out, int32_t capacity) override {
        if (n < 0 || n >= int32_t(maneuvers.size())) return 0;
        int32_t count = 0;
        for (const GeoPoint& p : maneuvers[size_t(n)].shapeBack)
            if (count < capacity) out[count++] = p;
        return count;
    }
    bool ActiveTripStop(int32_t index, StopRecord* out) override {
        if (index < 0 || index >= int32_t(stops.size())) return false;
        *out = stops[size_t(index)];
        return true;
    }
    void ClearArrows(int32_t id) override { log.push_back("clear arrows " + std::to_string(id)); }
    int32_t ArrowCount(int32_t) override { return arrows; }
    void ShowArrow(int32_t id, int32_t trip, int32_t maneuver) override {
        log.push_back("arrow " + std::to_string(id) + " trip " + std::to_string(trip) + " maneuver " +
                      std::to_string(maneuver));
    }
    // A stop is logged by its latitude alone, so cases give their stops different latitudes to
    // tell them apart.
    void ZoomToStop(int32_t id, const StopRecord& stop) override {
        log.push_back("zoom " + std::to_string(id) + " to " + std::to_string(stop.Latitude));
    }
    void CenterMapOn(int32_t id, int32_t left, int32_t bottom, int32_t right, int32_t top) override {
        log.push_back("centre " + std::to_string(id) + " " + std::to_string(left) + " " +
                      std::to_string(bottom) + " " + std::to_string(right) + " " + std::to_string(top));
    }
    std::vector<double> headings;
    void SetMapHeading(int32_t, double heading) override { headings.push_back(heading); }

    // The route preview entry: stop lists that hold latitudes, open dialogs, the current view's trip.
    std::vector<int32_t> lists[3];
    // Runs parallel to lists: the code at an index belongs to the stop at the same index, so both
    // must grow together.
    std::vector<uint8_t> codes[3];
    std::vector<std::string> openDialogs;
    std::vector<int32_t> viewStops;
    bool hasLocation = true;
    std::vector<std::string> posted;
    // Gives -1 for an unknown list, 0 for a stop already there, and otherwise the index of the new
    // entry. With 10 and 20 held, 30 at the back gives 2, 30 at the front gives 0, and 20 again
    // gives 0 and adds nothing.
    int32_t AddListStop(int32_t list, const StopRecord& stop, bool front, bool) override {
        if (list < 0 || list > 2) return -1;
        std::vector<int32_t>& l = lists[size_t(list)];
        std::vector<uint8_t>& c = codes[size_t(list)];
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i] == stop.Latitude) return 0;
        // Worked out before the inserts, while both vectors have the same length, so it is a valid
        // place in each.
        const size_t at = front ? 0 : l.size();
        l.insert(l.begin() + long(at), stop.Latitude);
        c.insert(c.begin() + long(at), uint8_t(0));
        return int32_t(at);
    }
    void SetListStopCode(int32_t list, int32_t index, uint8_t code) override {
        // The list number is not checked and must be 0 to 2; an index past the end throws through
        // at().
        codes[size_t(list)].at(size_t(index)) = code;
        log.push_back("code " + std::to_string(list) + " " + std::to_string(index));
    }
    bool DialogOpen(const char16_t* name) override {
        CWideString n;
        n.Assign(name);
        return std::find(openDialogs.begin(), openDialogs.end(), n.GetNarrowText()) != openDialogs.end();
    }
    // Only logs the request. The name stays in openDialogs, so DialogOpen keeps answering true
    // until the case removes it.
    void CloseDialogNamed(const char16_t* name) override {
        CWideString n;
        n.Assign(name);
        log.push_back(std::string("close ") + n.GetNarrowText());
    }
    void RunDialogHandler(const char16_t* handler, const char16_t* dialog) override {
        CWideString h, d;
        h.Assign(handler);
        d.Assign(dialog);
        log.push_back(std::string("run ") + h.GetNarrowText() + " on " + d.GetNarrowText());
    }
    int32_t ViewTripStopCount() override { return int32_t(viewStops.size()); }
    void ViewTripAppend(const StopRecord& stop) override { viewStops.push_back(stop.Latitude); }
    void ViewTripInsert(int32_t index, const StopRecord& stop) override {
        // The index must lie between 0 and the current count, the count itself meaning the end.
        viewStops.insert(viewStops.begin() + index, stop.Latitude);
    }
    void ViewTripClear() override { viewStops.clear(); }
    bool CurrentLocationStop(StopRecord* out) override {
        // Only the latitude is set, also when there is no location. The 1 lets a case recognise
        // the current location among the latitudes in lists and viewStops.
        out->Latitude = 1;
        return hasLocation;
    }
    void SaveGpsTrip() override { log.push_back("save"); }
    void StartWizard(const char16_t* name) override {
        CWideString n;
        n.Assign(name);
        log.push_back(std::string("wizard ") + n.GetNarrowText());
    }
    void ResetTrafficAlerts() override { log.push_back("traffic alerts reset"); }
    void RefreshActiveRouteDrawer() override { log.push_back("route drawer"); }
    void PostSocialStatus(const CWideString& text) override { posted.push_back(text.GetNarrowText()); }
    std::string tripLabel = "Trip";
    CWideString Translate(const char* key, uint32_t flags) override {
        CWideString out;
        // The status's phrases show their flags: "<key/flags>".
        std::string text = key;
        // This key gets the case's label whatever the flags are. Any other key comes back as it is
        // with flags 0, and "Arrive" with flags 4 becomes "<Arrive/4>".
        if (text == "Trip")
            text = tripLabel;
        else if (flags != 0)
            text = "<" + text + "/" + std::to_string(flags) + ">";
        out.AssignNarrow(text.c_str());
        return out;
    }

    // The trip summary.
    bool directionsTotals = false;
    double directionsMiles = 0, directionsTime = 0;
    // Both stay at -1 unless the case sets them, and ActiveLegTotals hands them out as they are.
    int32_t legDistance = -1, legTime = -1;
    bool ViewDirectionsTotals(double* miles, double* time) override {
        *miles = directionsMiles;
        *time = directionsTime;
        return directionsTotals;
    }
    void ActiveLegTotals(int32_t* distance, int32_t* time) override {
        *distance = legDistance;
        *time = legTime;
    }
};

// Make takes the controller from HeapNew, so it has to go back through HeapDelete; the default
// deleter would use plain delete.
struct ControllerDeleter {
    void operator()(NavScreenController* c) const { HeapDelete(c); }
};
using ControllerPtr = std::unique_ptr<NavScreenController, ControllerDeleter>;

// The program's texts under the root, the fake engines installed; each case makes its controller.
class InfoTest : public DrivingTest {
protected:
    // Without withRoot the case makes its root itself.
    explicit InfoTest(bool withRoot = true) {
        if (withRoot) RootWith({});
        // The engines are a member, so they are built before this body runs and their address is
        // good for the whole case.
        SetDrivingInfoEngines(&info);
    }
    // Runs before the member and the base fixture are destroyed, so nothing in their teardown can
    // reach the fake through the installed pointer.
    ~InfoTest() override { SetDrivingInfoEngines(nullptr); }
    // The returned pointer owns the controller; held in a local of the case, it goes before the
    // fixture does.
    ControllerPtr Make() { return ControllerPtr(HeapNew<NavScreenController>(nullptr)); }
    static std::string Narrow(const CWideString& text) { return text.GetNarrowText(); }
    int Count(const std::vector<std::string>& lines, const std::string& line) {
        return int(std::count(lines.begin(), lines.end(), line));
    }
    FakeInfoEngines info;
};

} // namespace drivingtest
