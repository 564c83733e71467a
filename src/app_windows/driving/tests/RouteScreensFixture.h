// What the route screens' tests stand on: the driving screen's fixture with the content's confirmation
// page and route calculation screen, wizard pages shown through event 2 as the application shows them,
// and route-screen engines whose answers the test sets and whose calls are recorded.
#pragma once

#include <string>
#include <vector>

#include "DrivingFixture.h"
#include "app/WizMgr.h"
#include "app_windows/driving/RouteCalcScreen.h"
#include "app_windows/driving/RouteScreenEngines.h"
#include "app_windows/driving/RouteScreens.h"
#include "app_windows/settings/UIHandlerRegistry.h"

namespace drivingtest {

// Answers the route screens from plain fields that a test sets, and records the actions asked of
// it as short strings in one list, in the order they came. RouteScreensTest installs one such fake
// for its whole life, and its ScreensRoot builds the root from the content's documents plus a few
// plain dialogs, then binds the handlers. PageShower turns event 2 into a dialog on the current
// root, so a wizard walk ends in something a test can look up. A test sets the fields first, then
// opens a screen or calls a handler, and last compares TakeCalls with the sequence it expects.
class FakeRouteEngines final : public RouteScreenEngines {
public:
    bool hasTrip = true;
    std::vector<StopRecord> stops;
    int32_t vehicle = 0;
    int32_t zones = 1;
    // Results of the route runs in order (the last repeats); 0 when empty.
    std::vector<int32_t> routeResults;
    // The length and the summary text are independent: a test that sets the length to 100 still
    // reads "1.5 mi" in the summary.
    double length = 1.5;
    CWideString summary;
    // Answers of the zone questions in order; no when empty.
    std::vector<bool> zoneAnswers;
    // The five switches are answered separately, so a test can have a last fix without a present
    // one, or a position that does not snap to a street.
    bool fix = true, lastFix = true, position = true, snaps = true, hasHere = true;
    StopRecord here{};
    bool hasFavourite = false;
    StopRecord favourite{};
    // What AddToStopList returns. The screen takes it as the place of the stop in the list, so 3
    // leads to a code set at index 3, and -1 counts as a failure.
    int32_t addAnswer = 3;
    std::vector<std::string> calls;
    int holds = 0, releases = 0;

    // The position in here is what the tests recognise the vehicle's place by: a start whose
    // latitude became 43739300 can only have come from it.
    FakeRouteEngines() {
        ResetStopRecord(&here);
        here.Longitude = 7427700;
        here.Latitude = 43739300;
        ResetStopRecord(&favourite);
        summary.AssignNarrow("Trip  1.5 mi, 4 min");
    }

    bool HasCurrentViewTrip() override { return hasTrip; }
    // Without a trip the count is 0 even when stops is filled, so hasTrip alone switches the trip
    // off.
    int32_t CurrentViewStopCount() override { return hasTrip ? int32_t(stops.size()) : 0; }
    bool CurrentViewStop(int32_t i, StopRecord* out) override {
        if (!hasTrip || i < 0 || i >= int32_t(stops.size())) return false;
        *out = stops[size_t(i)];
        return true;
    }
    // Index 0 of an empty trip appends, while any other index must already exist. With no stops, 0
    // gives a trip of one stop and 1 is refused; a refusal is not recorded.
    bool ReplaceCurrentViewStop(int32_t i, const StopRecord& stop) override {
        if (!hasTrip) return false;
        if (stops.empty() && i == 0)
            stops.push_back(stop);
        else if (i >= 0 && i < int32_t(stops.size()))
            stops[size_t(i)] = stop;
        else
            return false;
        calls.push_back("replace " + std::to_string(i));
        return true;
    }
    // An index equal to the count is allowed and appends, which replacing refuses except for an
    // empty trip.
    bool InsertCurrentViewStop(int32_t i, const StopRecord& stop) override {
        if (!hasTrip || i < 0 || i > int32_t(stops.size())) return false;
        stops.insert(stops.begin() + i, stop);
        calls.push_back("insert " + std::to_string(i));
        return true;
    }
    // Options other than 1 and 20 read as 0; without a trip each of them is -1, whatever vehicle
    // and zones hold.
    int32_t CurrentViewOption(int32_t id) override {
        if (!hasTrip) return -1;
        return id == 1 ? vehicle : id == 20 ? zones : 0;
    }
    void ClearCongestionZonePermission() override { calls.push_back("zones reset"); }
    int32_t RunActiveRoute() override {
        calls.push_back("route");
        if (routeResults.empty()) return 0;
        const int32_t r = routeResults.front();
        // The last result stays in place: {-1, 0} fails the first run and lets the later ones
        // succeed, while {-101} fails them all.
        if (routeResults.size() > 1) routeResults.erase(routeResults.begin());
        return r;
    }
    void BuildTurnList() override { calls.push_back("turn list"); }
    int32_t TripDistanceAndTime(double* d, int32_t* h, int32_t* m) override {
        *d = length;
        *h = 0;
        *m = 4;
        return 0;
    }
    CWideString TripSummary() override { return summary; }
    void AddActiveRouteToMap() override { calls.push_back("add route"); }
    void AddOrUpdateActiveRoute() override { calls.push_back("draw route"); }
    void UpdateCurrentViewRoute() override { calls.push_back("update route"); }
    void ZoomToActiveRoute() override { calls.push_back("zoom route"); }
    void RequestMapRedraw() override { calls.push_back("redraw"); }
    void ZoomToFirstStop() override { calls.push_back("zoom stop 0"); }
    bool HasFix() override { return fix; }
    bool HasLastFix() override { return lastFix; }
    // Takes its coordinates from here but has a switch of its own, so the bare position can fail
    // while CurrentLocationStop still answers, and the other way round.
    bool CurrentPosition(int32_t* lon, int32_t* lat) override {
        if (!position) return false;
        *lon = here.Longitude;
        *lat = here.Latitude;
        return true;
    }
    bool CurrentLocationStop(StopRecord* stop) override {
        if (!hasHere) return false;
        *stop = here;
        return true;
    }
    void RaiseReturnTripFlag() override { calls.push_back("return trip"); }
    void GoToWizardStop(bool keepOut, bool insert) override {
        // The two digits are keepOut and then insert, so "go to stop 00" means both were false.
        calls.push_back(std::string("go to stop ") + (keepOut ? "1" : "0") + (insert ? "1" : "0"));
    }
    // A refusal leaves the stop untouched. Success writes the given place and the address "X", by
    // which a test can tell that the stop went through here.
    bool SnapAndNameStreet(int32_t lon, int32_t lat, StopRecord* stop) override {
        if (!snaps) return false;
        stop->Longitude = lon;
        stop->Latitude = lat;
        stop->Address[0] = u'X';
        stop->Address[1] = 0;
        return true;
    }
    // The code has to match as well, so asking for work does not find a favourite kept as home.
    bool FindFavourite(uint8_t code, StopRecord* out) override {
        if (!hasFavourite || favourite.Code != code) return false;
        *out = favourite;
        return true;
    }
    // The stop itself is not kept: only the list and the end it went to are recorded, and the
    // answer is the test's own.
    int32_t AddToStopList(int32_t list, const StopRecord&, bool front) override {
        calls.push_back("add to list " + std::to_string(list) + (front ? " front" : ""));
        return addAnswer;
    }
    void SetStopListCode(int32_t list, int32_t i, uint8_t code) override {
        calls.push_back("code " + std::to_string(list) + "," + std::to_string(i) + "=" +
                        std::to_string(code));
    }
    CWideString CategoryIcon(uint16_t category) override {
        CWideString s;
        s.AssignNarrow(("cat_poi_" + std::to_string(category)).c_str());
        return s;
    }
    CWideString DescribeStop(const StopRecord&) override {
        CWideString s;
        s.AssignNarrow("7 Avenue Albert II\nMonaco");
        return s;
    }
    bool AskCongestionZone() override {
        calls.push_back("zone question");
        // Each answer is used up, unlike the route results, and the list ends in no. A screen that
        // routes again after each yes therefore comes to an end.
        if (zoneAnswers.empty()) return false;
        const bool yes = zoneAnswers.front();
        zoneAnswers.erase(zoneAnswers.begin());
        return yes;
    }
    void ShowPendingWarnings() override { calls.push_back("warnings"); }
    void ResetTrafficRouteAlerts() override { calls.push_back("traffic reset"); }
    void DropLiveRouteHandlers() override { calls.push_back("live handlers"); }
    void ResetFlowRouteRequest() override { calls.push_back("flow request"); }
    void HoldMainLayer() override {
        ++holds;
        calls.push_back("hold");
    }
    void ReleaseMainLayer() override {
        ++releases;
        calls.push_back("release");
    }
    // Empties the list as it hands it over, so a check sees only the calls made since the last
    // take.
    std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }
};

// Shows the dialog each wizard page names, as the application does for event 2.
class PageShower final : public CEventListener {
public:
    // Subscribed for exactly the life of the object; the destructor takes the listener off the bus
    // again.
    PageShower() : CEventListener(2, 0) { Subscribe(); }
    ~PageShower() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        // The cast is unchecked: it relies on event 2 carrying a text payload that names the page.
        const CWideString name = static_cast<TextEventPayload*>(payload)->text;
        shown.push_back(name.GetNarrowText());
        // The name is recorded before this, so shown also keeps pages announced while there is no
        // root.
        if (GuiRoot* root = GetGuiRoot()) root->ShowDialog(name, false);
        return 0;
    }
    std::vector<std::string> shown;
};

class RouteScreensTest : public DrivingTest {
protected:
    RouteScreensTest() {
        SetRouteScreenEngines(&route);
        engines.tripId = 7;
    }
    // The members are destroyed only after this body, so the engines are uninstalled while route
    // still exists. The fix wait goes first, as it may still be registered by a screen that a test
    // left open.
    ~RouteScreensTest() override {
        RemoveGpsFixWait();
        SetRouteScreenEngines(nullptr);
        WizMgr::DeleteInstance();
    }
    // The content's screens, the given wizards, a next page and a trip dialog; the registry bound.
    // routeCalc (when given) stands in for the content's route calculation screen.
    void ScreensRoot(const std::string& wizards, const std::string& routeCalc = "") {
        std::vector<packwriter::Entry> documents;
        for (const char* name : {"confirm_destination", "route_calc", "route_go"})
            documents.push_back({name, ReadSource(std::string("content/ui/") + name + ".cfg")});
        // Index 1 is route_calc by the order of the names above; changing that order would replace
        // another document.
        if (!routeCalc.empty()) documents[1].bytes = routeCalc;
        documents.push_back({"wizmgr", "[this]\n" + wizards});
        documents.push_back({"guimain", ReadSource("content/ui/guimain.cfg")});
        documents.push_back(Dialog("next_page"));
        documents.push_back(Dialog("tripdlg"));
        documents.push_back(Dialog("navdlg_2d"));
        documents.push_back(Dialog("popup_routewarning"));
        RootWith(std::move(documents));
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
    }
    // A null dialog gives a null widget, so lookups can be nested without a check in between.
    QorWidget* Widget(QorWidget* dialog, const char16_t* name) {
        return dialog != nullptr ? dialog->FindChild(uitest::W(name), true) : nullptr;
    }
    // A missing widget counts as not visible, and in Disabled as not disabled. A false answer
    // therefore does not prove that the widget exists.
    bool Visible(QorWidget* dialog, const char16_t* name) {
        QorWidget* w = Widget(dialog, name);
        return w != nullptr && w->TestState(WidgetState::kVisible, false);
    }
    bool Disabled(QorWidget* dialog, const char16_t* name) {
        QorWidget* w = Widget(dialog, name);
        return w != nullptr && w->TestState(WidgetState::kDisabled, false);
    }
    std::string TextOf(QorWidget* dialog, const char16_t* name) {
        QorWidget* w = Widget(dialog, name);
        return w != nullptr ? w->Text().GetNarrowText() : "<none>";
    }
    static StopRecord StopAt(int32_t lon, int32_t lat) {
        StopRecord s;
        ResetStopRecord(&s);
        s.Longitude = lon;
        s.Latitude = lat;
        return s;
    }
    FakeRouteEngines route;
    PageShower pages;
};

} // namespace drivingtest
