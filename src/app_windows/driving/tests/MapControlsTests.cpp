// The map controls and the view controls of the driving screen on the content's driving documents:
// handlers run by their bound names from the documents' own buttons, against a recording main map.
#include <gtest/gtest.h>

#include <cmath>

#include "DrivingFixture.h"
#include "app/UIHandlers.h"
#include "app_windows/driving/MapControls.h"
#include "app_windows/driving/ViewControls.h"
#include "dqorutil/StopRecord.h"

using drivingtest::DrivingTest;
using uitest::W;

namespace {

class RecordingMap final : public MapControlOps {
public:
    int32_t id = 3;
    double pitch = 0, convergence = 1, heading = 0;
    bool dragged = false, openGL = false;
    int32_t panPercent = 0, panPercentReads = 0;
    std::vector<std::string> calls;

    int32_t MainMapId() override { return id; }
    bool Is3D(int32_t) override { return pitch > 0.001; }
    bool Pitch(int32_t, double* p) override {
        *p = pitch;
        return id > 0;
    }
    void SetPitch(int32_t, double p) override { pitch = p; }
    bool Convergence(int32_t, double* c) override {
        *c = convergence;
        return true;
    }
    void SetConvergence(int32_t, double c) override {
        convergence = c;
        calls.push_back("convergence");
    }
    void Zoom(int32_t, double f) override { calls.push_back("zoom " + std::to_string(f).substr(0, 3)); }
    void StepZoomLevel(int32_t step) override { calls.push_back("step " + std::to_string(step)); }
    bool Heading(int32_t, double* h) override {
        *h = heading;
        return true;
    }
    void SetHeading(int32_t, double h) override { heading = h; }
    void SetDragged(int32_t, bool d) override { dragged = d; }
    void Pan(int32_t, uint32_t directions, float fraction) override {
        calls.push_back("pan " + std::to_string(directions) + " " + std::to_string(fraction).substr(0, 4));
    }
    int32_t PanPercent() override {
        ++panPercentReads;
        return panPercent;
    }
    bool UsesOpenGL() override { return openGL; }
    void ShowToolTip(int32_t, int32_t x, int32_t y, const char* text) override {
        calls.push_back("tooltip " + std::to_string(x) + "," + std::to_string(y) + " " + text);
    }
};

class RecordingViews final : public ViewControlOps {
public:
    std::vector<std::string> calls;
    bool recognizer = false;
    int32_t width = 0, height = 0;
    bool display = false, orientationTest = true;
    bool known = true;
    StopRecord wizardStop{};
    void SaveActiveProfile() override { calls.push_back("save profile"); }
    void Recalculate() override { calls.push_back("recalculate"); }
    bool RecognizerInstalled() override { return recognizer; }
    bool Display(int32_t* w, int32_t* h, bool* test) override {
        *w = width;
        *h = height;
        *test = orientationTest;
        return display;
    }
    void SetFollowMode(int32_t mode) override { calls.push_back("follow " + std::to_string(mode)); }
    void ClearMapDragged() override { calls.push_back("undragged"); }
    void RecentreOnLatestPosition() override { calls.push_back("recentre"); }
    bool BestKnownPosition(int32_t* lon, int32_t* lat) override {
        *lon = 7427700;
        *lat = 43739300;
        return known;
    }
    void SetWizardStop(const StopRecord& stop) override { wizardStop = stop; }
};

class MapControlsTest : public DrivingTest {
protected:
    MapControlsTest() {
        SetMapControlOps(&map);
        SetViewControlOps(&views);
        ResetMainMapPanFraction();
        DrivingRoot();
        NavDlg::GetInstance();
        Controller()->ApplyViewMode();
    }
    ~MapControlsTest() override {
        SetMapControlOps(nullptr);
        SetViewControlOps(nullptr);
    }
    QorWidget* Dialog() { return NavDlg::GetInstance()->Dialog(); }
    QorWidget* Button(const char16_t* name) {
        QorWidget* dialog = Dialog();
        return dialog != nullptr ? dialog->FindChild(W(name), true) : nullptr;
    }
    // The handler the button's document binds, run as the framework runs it.
    void Press(const char16_t* name, const char16_t* function) {
        QorWidget* button = Button(name);
        ASSERT_NE(button, nullptr) << W(name).GetNarrowText();
        UIFunction f = m_root->GetUIFunction(W(function));
        ASSERT_NE(f, nullptr) << W(function).GetNarrowText();
        f(button, Dialog());
    }
    std::string DocumentShown() {
        m_root->FlushDeletions();
        return Top();
    }
    RecordingMap map;
    RecordingViews views;
};

TEST_F(MapControlsTest, TiltingDownFromFlatOpensTheThreeDimensionalViewAndUpReturnsToFlat) {
    ASSERT_EQ(DocumentShown(), "navdlg_2d");
    Press(u"MapTilt", u"MapPowerToysPerspectiveDown");
    EXPECT_EQ(map.pitch, kPitchFloor);
    EXPECT_EQ(Controller()->ViewState(), 4);
    EXPECT_EQ(m_store->GetInt("User Settings", "HybridView"), 3);
    EXPECT_EQ(DocumentShown(), "navdlg_3d");
    map.pitch = 0.04;
    Press(u"MapFlatten", u"MapPowerToysPerspectiveUp");
    EXPECT_EQ(map.pitch, 0.0) << "0.028 is below 1/32: flat";
    EXPECT_EQ(Controller()->ViewState(), 1);
    EXPECT_FALSE(Controller()->Preference()->threeDimensional);
    EXPECT_EQ(m_store->GetInt("User Settings", "HybridView"), 2);
    EXPECT_EQ(DocumentShown(), "navdlg_2d");
}

TEST_F(MapControlsTest, PitchStepsAreClampedAndConvergenceOnlyChangesInThreeDimensions) {
    const struct {
        double from;
        bool down;
        double to;
    } pitches[] = {{1.0, false, kPitchStepUp}, {1.0, true, kPitchStepDown}, {100.0, true, kPitchCeiling},
                   {kPitchCeiling, true, kPitchCeiling}, {0.05, false, 0.05 * kPitchStepUp}};
    for (const auto& c : pitches) {
        map.pitch = c.from;
        c.down ? NavDlgView::PerspectiveDown() : NavDlgView::PerspectiveUp();
        EXPECT_DOUBLE_EQ(map.pitch, c.to) << c.from << (c.down ? " down" : " up");
    }
    const struct {
        double pitch, from;
        const char16_t* handler;
        double to;
    } convergences[] = {{0, 1, u"MapPowerToysConvergenceUp", 1},
                        {1, 1, u"MapPowerToysConvergenceUp", kPitchStepDown},
                        {1, 0.04, u"MapPowerToysConvergenceDown", kConvergenceFloor},
                        {1, 30, u"MapPowerToysConvergenceUp", kConvergenceCeiling}};
    for (const auto& c : convergences) {
        map.pitch = c.pitch;
        map.convergence = c.from;
        map.calls.clear();
        m_root->GetUIFunction(W(c.handler))(nullptr, Dialog());
        EXPECT_DOUBLE_EQ(map.convergence, c.to) << c.pitch << " " << c.from;
        EXPECT_EQ(map.calls.empty(), c.pitch == 0) << "a flat map keeps its convergence";
    }
}

TEST_F(MapControlsTest, RotationZoomAndPanOfTheMainMap) {
    const struct {
        const char16_t* button;
        double from, to;
    } rotations[] = {{u"MapRotate_Right", 5, 355}, {u"MapRotate_Left", 355, 5}, {u"MapZoomIn", 40, 40}};
    for (const auto& c : rotations) {
        map.heading = c.from;
        map.dragged = false;
        Press(c.button, u"MapRotate");
        EXPECT_NEAR(map.heading, c.to, 1e-9) << W(c.button).GetNarrowText();
        EXPECT_TRUE(map.dragged) << "a rotated map no longer follows by itself";
    }
    map.calls.clear();
    Press(u"MapZoomIn", u"MapZoomIn");
    Press(u"MapZoomOut", u"MapZoomOut");
    map.pitch = 1.0;
    Press(u"MapZoomIn", u"MapZoomIn");
    Press(u"MapZoomOut", u"MapZoomOut");
    EXPECT_EQ(map.calls, (std::vector<std::string>{"zoom 0.5", "zoom 2.0", "step 1", "step -1"}));

    // "PanPercent" 0 pans nothing and is read again on the next pan.
    map.calls.clear();
    PanMainMap(0x80);
    PanMainMap(0x80);
    EXPECT_TRUE(map.calls.empty());
    EXPECT_EQ(map.panPercentReads, 2);
    map.panPercent = 20;
    PanMainMap(0x10);
    PanMainMap(0x10);
    EXPECT_EQ(map.panPercentReads, 3) << "a fraction once read is kept";
    map.openGL = true;
    PanMainMap(0x20);
    EXPECT_EQ(map.calls, (std::vector<std::string>{"pan 16 0.20", "pan 16 0.20", "pan 32 0.05"}));
    map.id = 0;
    map.calls.clear();
    Press(u"MapZoomIn", u"MapZoomIn");
    PanMainMap(0x10);
    Press(u"MapRotate_Left", u"MapRotate");
    EXPECT_TRUE(map.calls.empty()) << "no main map: nothing";
}

TEST_F(MapControlsTest, TheToolTipStandsAtTheCentreOfAnOddSizedWidget) {
    QorWidget* button = Button(u"MapZoomIn"); // 34 x 26 at 362, 30
    ASSERT_NE(button, nullptr);
    button->SetRect(362, 30, 35, 27);
    ShowWidgetTooltip(button, "Zoom");
    ShowWidgetTooltip(nullptr, "none");
    const ShortRect r = button->GetAbsoluteRect();
    EXPECT_EQ(map.calls, (std::vector<std::string>{"tooltip " + std::to_string(r.left + 17) + "," +
                                                   std::to_string(r.top + 13) + " Zoom"}));
}

} // namespace
