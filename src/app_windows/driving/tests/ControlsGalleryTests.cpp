// The driving screen's control popups (toolbar, vehicle, avoid road) drawn over the flat driving
// document on an 800 x 480 screen (the base layout doubled) into the gallery.
#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include "app_windows/driving/ViewControls.h"
#include "testsupport/Gallery.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

// No surface manager or speech folder to ask: the display is landscape, no recogniser.
class FixedViews final : public ViewControlOps {
public:
    bool RecognizerInstalled() override { return false; }
    bool Display(int32_t* w, int32_t* h, bool* test) override {
        *w = kScreenW;
        *h = kScreenH;
        *test = true;
        return true;
    }
};

// The engines and view answers are members handed out as plain pointers, so the registrations have
// to be withdrawn before the fixture is gone.
class ControlsGalleryTest : public uitest::DrawnRootTest {
protected:
    ControlsGalleryTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        Config_SetUserInt("User Settings", "DefaultMapView", 0);
        Config_SetUserInt("User Settings", "SaveView", 0);
        RegisterDrivingScreen();
        SetDrivingEngines(&engines);
        SetViewControlOps(&views);
    }
    ~ControlsGalleryTest() override {
        // The dialog object goes before the root whose widgets it is bound to, and the engines are
        // detached last because the teardown may still ask them. The hub is looked at without
        // creating it and deleted only if it exists.
        NavDlg::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        DeleteRoot();
        SetDrivingEngines(nullptr);
        SetViewControlOps(nullptr);
    }
    drivingtest::FakeEngines engines;
    drivingtest::MapWidgetMaker maker;
    FixedViews views;
};

TEST_F(ControlsGalleryTest, ThePopupsDrawOverTheDrivingScreen) {
    std::vector<packwriter::Entry> documents = {
        {"navdlg_2d", drivingtest::ReadSource("content/ui/navdlg_2d.cfg")},
        {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")},
        {"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")},
        {"guidata", drivingtest::ReadSource("content/ui/guidata.cfg")},
        {"error", "[this]\n"}};
    // Each name serves both as the document in the pack and as the file it is read from.
    const char* const popups[] = {"popup_toolbar", "popup_vehicle", "popup_avoidroad", "popup_demo_controls", "popup_returntrip"};
    for (const char* name : popups)
        documents.push_back({name, drivingtest::ReadSource(std::string("content/ui/") + name + ".cfg")});
    WritePack(documents);
    Manager();
    for (const char* name : popups) {
        // Each popup gets a root of its own, so no earlier popup shows in its picture.
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        BindDrivingUIHandlers(m_root);
        // The driving document goes up first so that the popup lies over it.
        ASSERT_NE(m_root->ShowDialog(uitest::W(u"navdlg_2d"), false), nullptr);
        CWideString wide;
        wide.AssignNarrow(name);
        QorWidget* popup = m_root->ShowDialog(wide, false);
        ASSERT_NE(popup, nullptr) << name;
        m_root->FlushDeletions();
        // The pixels still hold the previous round's frame, so the whole screen is drawn again.
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        // The picture is written for viewing and compared with nothing; the test itself fails only
        // when a document does not open.
        testsupport::WriteGalleryRgb565(std::string("driving_") + name + "_800x480.png", Pixels(), kScreenW,
                                        kScreenH);
        NavDlg::DeleteInstance();
        DeleteRoot();
    }
}

} // namespace
