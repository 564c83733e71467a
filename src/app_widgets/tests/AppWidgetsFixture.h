// What the map screens' widget tests stand on: the GUI root's fixture with documents, the shell's
// factory case answering event 8 with the map screens' maker registered, and sources that record every
// map call and answer from fields the test sets.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/AppCustomWidgets.h"
#include "app/AppHub.h"
#include "app_widgets/AppWidgetSources.h"
#include "app_widgets/AppWidgets.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CHeadingSensor.h"
#include "widgets/WidgetFactory.h"
#include "widgets/tests/GuiRootFixture.h"

namespace widgettest {

// Lets widget tests run the map screens without a map engine behind them. AppWidgetTest registers
// the widgets and installs its RecordingSources, so what a widget asks of the map ends up as text
// in calls, messages and events, and what it is told comes from plain fields. ShellFactory answers
// the request that a document's custom widget type raises and hands back the widget made. Tests
// set the fields before they open a document, because a widget already asks its questions while it
// is initialised. Teardown runs the other way: widgets, then hub, then the installed pointers.
class ShellFactory final : public CEventListener {
public:
    ShellFactory() : CEventListener(kEventCustomWidget, 0) { Subscribe(); }
    ~ShellFactory() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        // The cast is unchecked; it holds because the listener is registered for
        // kEventCustomWidget alone, whose payload is this request.
        auto* request = static_cast<CustomWidgetRequest*>(payload);
        QorWidget* made = nullptr;
        // A request that already carries a widget is left alone, so a second answer cannot replace
        // the first and lose it. An unknown type leaves created null.
        if (request->created == nullptr && CreateCustomWidget(request->type, request->path, &made))
            request->created = made;
        return 0;
    }
};

// The heading is answered even while available is false, so a caller that skips the availability
// check shows up as a wrong bearing in the tests.
class FakeSensor final : public CHeadingSensor {
public:
    bool available = false;
    double heading = kNoHeading;
    bool IsAvailable() override { return available; }
    double GetHeading() override { return heading; }
};

class RecordingSources final : public AppWidgetSources {
public:
    // Entries keep the order of the calls, so a test can compare a whole sequence and not only
    // whether a call happened.
    std::vector<std::string> calls;
    // Keyed by section, backslash and key, as in "User Settings\ShowCompass". The map lives as
    // long as the fixture, so a setting written by one widget is still there for the next one
    // opened in the same test.
    std::map<std::string, int32_t> settings;
    // Maps: the next id CreateMap answers (0 or less: failure), which ids have a view, 3D, busy.
    int32_t nextId = 1;
    // threeD is what a map instance reports about itself, controllerThreeD is what the controller
    // prefers; a test of a tilted dynamic map sets both.
    bool hasView = true, threeD = false, busy = false, controllerThreeD = false, touchScreen = true;
    int32_t zoomRadius = 250;
    Rect visible{1, 2, 3, 4};
    double mapHeading = 0;
    bool hasMap = true;
    std::vector<std::string> drawers;
    // Bearings.
    bool qiblaValid = false;
    double qibla = 0;
    bool deviceHeading = false;
    FakeSensor sensor;
    bool fixValid = false;
    double fixCourse = 0;
    bool mapFollowed = false;
    bool latestValid = false;
    double latest = 0;
    bool flowLoading = false;

    int32_t SettingInt(const char* section, const char* key) override {
        // Looked up with find, so reading a missing setting answers 0 without adding an entry.
        auto it = settings.find(std::string(section) + "\\" + key);
        return it != settings.end() ? it->second : 0;
    }
    void SetSettingInt(const char* section, const char* key, int32_t value) override {
        settings[std::string(section) + "\\" + key] = value;
    }
    void SetSettingBool(const char* section, const char* key, bool value) override {
        // Stored as 1 or 0 in the same map as the numbers, so SettingInt reads a flag back.
        settings[std::string(section) + "\\" + key] = value ? 1 : 0;
    }
    // The value is written even when the answer is false, as in FixCourse, LatestPositionHeading
    // and MapHeading below. A caller must go by the returned flag, not by a changed value.
    bool QiblaBearing(double* b) override {
        *b = qibla;
        return qiblaValid;
    }
    bool UsesDeviceHeading() override { return deviceHeading; }
    CHeadingSensor* HeadingSensor() override { return &sensor; }
    bool FixCourse(double* c) override {
        *c = fixCourse;
        return fixValid;
    }
    bool MapHeadingFollowed() override { return mapFollowed; }
    bool LatestPositionHeading(double* h) override {
        *h = latest;
        return latestValid;
    }
    void PlayFeedbackSound() override { calls.push_back("sound"); }
    bool FlowTrafficLoading() override { return flowLoading; }
    bool MapHeading(int32_t, double* h) override {
        *h = mapHeading;
        return hasMap && hasView;
    }
    bool ControllerThreeD() override { return controllerThreeD; }
    bool HasTouchScreen() override { return touchScreen; }
    // The id is not counted up: two maps opened in one test both get nextId, and only the order of
    // the calls tells them apart.
    int32_t CreateMap(const char* section) override {
        calls.push_back(std::string("create ") + section);
        return nextId;
    }
    int32_t DestroyMap(int32_t id) override {
        calls.push_back("destroy " + std::to_string(id));
        return 0;
    }
    bool Is3D(int32_t) override { return threeD; }
    bool ZoomRadiusx100(int32_t id, int32_t* r) override {
        // A failure leaves *r untouched. The id check makes a map that was not created (id 0 or
        // less) answer like one without a view.
        if (id <= 0 || !hasView) return false;
        *r = zoomRadius;
        return true;
    }
    int32_t ShowDrawer(int32_t, const char* name, bool show) override {
        calls.push_back(std::string("show ") + name + " " + (show ? "1" : "0"));
        return 0;
    }
    bool HasDrawer(int32_t, const char* name) override {
        // Names are compared exactly, case included, and the list starts empty, so a drawer exists
        // only after a test names it.
        for (const std::string& d : drawers)
            if (d == name) return true;
        return false;
    }
    int32_t SetCenterAndHeading(int32_t, const Rect& w) override {
        calls.push_back("rect " + std::to_string(w.left) + "," + std::to_string(w.top) + "," +
                        std::to_string(w.right) + "," + std::to_string(w.bottom));
        return 0;
    }
    int32_t SetDefaultZoom(int32_t) override {
        // Records the stored zoom instead of the id: with 375 in the settings the entry reads
        // "default zoom 375", which shows what the new map would take over.
        calls.push_back("default zoom " +
                        std::to_string(SettingInt("User Settings", "MapDefault2DZoomRadiusx100")));
        return 0;
    }
    void ApplySpeedZoom(int32_t) override { calls.push_back("speed zoom"); }
    void SetPitch(int32_t id, double pitch) override {
        // std::to_string prints a double with six decimals, so a pitch of 0.03125 is recorded as
        // "0.031250".
        calls.push_back("pitch " + std::to_string(id) + " " + std::to_string(pitch));
    }
    void ResetCustomChevron(int32_t) override {}
    void SelectDayNightStyle(bool day) override { calls.push_back(day ? "day" : "night"); }
    bool IsDaytime() override { return true; }
    bool HasGpsManager() override { return true; }
    void SetFollowMode(bool up) override { calls.push_back(std::string("follow ") + (up ? "up" : "north")); }
    void AttachGuidanceMap(int32_t id) override { calls.push_back("attach " + std::to_string(id)); }
    bool pickStopMode = false;
    void SetPickStopMode(bool on) override { pickStopMode = on; }
    int32_t SetMouseMode(int32_t, int32_t mode) override {
        calls.push_back("mouse mode " + std::to_string(mode));
        return 0;
    }
    void SetToolTipHideAfterDelay(int32_t, bool hide) override {
        calls.push_back(std::string("tooltip hide ") + (hide ? "1" : "0"));
    }
    // While busy the answer is an error code and the rectangle is not filled in.
    int32_t GetViewport(int32_t, Rect*) override { return busy ? -1026 : 0; }
    bool PrepareDrawers(int32_t) override { return true; }
    bool InstanceBusy(int32_t) override { return busy; }
    bool SetViewport(int32_t, Surface*, const Rect& s, bool) override {
        // Recorded before the answer is given, so the attempt is visible even when hasView makes
        // it fail.
        calls.push_back("viewport " + std::to_string(s.left) + "," + std::to_string(s.top) + "," +
                        std::to_string(s.right) + "," + std::to_string(s.bottom));
        return hasView;
    }
    bool VisibleWorldRect(int32_t, Rect* out) override {
        *out = visible;
        return hasView;
    }
    void DrawMap(int32_t id) override { calls.push_back("draw " + std::to_string(id)); }
    bool GuidanceMapSubscribed() override { return false; }
    std::vector<std::string> messages;
    intptr_t SendInput(int32_t, uint32_t message, uintptr_t w, intptr_t l) override {
        // The point is packed with x in the low 16 bits and y in the high 16: (6 << 16) | 5 comes
        // out as "5,6". The mask drops the sign, so a coordinate of -1 would read 65535.
        messages.push_back(std::to_string(message) + " " + std::to_string(w) + " " +
                           std::to_string(l & 0xFFFF) + "," + std::to_string((l >> 16) & 0xFFFF));
        return 0;
    }
    intptr_t SendGesture(int32_t, uint32_t message, uintptr_t, intptr_t) override {
        // Only the message number is kept; the two parameters are not recorded, so tests cannot
        // compare a gesture's points.
        messages.push_back("gesture " + std::to_string(message));
        return 0;
    }
    void Pan(int32_t, uint32_t direction) override { calls.push_back("pan " + std::to_string(direction)); }
    std::vector<std::string> events;
    void SendEvent(uint32_t id, const int32_t* value) override {
        // A null value leaves the id alone, "24", while a given one follows it, "17 77"; the two
        // cases stay distinguishable.
        events.push_back(std::to_string(id) + (value ? " " + std::to_string(*value) : std::string()));
    }
};

class AppWidgetTest : public uitest::GuiRootTest {
protected:
    AppWidgetTest() {
        RegisterAppWidgets();
        SetAppWidgetSources(&sources);
    }
    ~AppWidgetTest() override {
        // The widgets go first because their destructors still call the sources, to destroy the
        // map and keep its zoom. A test that deleted the root itself has set m_root to null, and
        // this then has nothing to delete.
        HeapDelete(m_root);
        m_root = nullptr;
        if (PeekAppHub() != nullptr) DeleteAppHub();
        // Both pointers are global and sources dies with this fixture, so they are cleared before
        // its members are destroyed.
        SetAppWidgetSources(nullptr);
        SetScreenWidgetMaker(nullptr);
    }
    RecordingSources sources;
    ShellFactory factory;
};

} // namespace widgettest
