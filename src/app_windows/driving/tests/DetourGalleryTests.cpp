// The detour menu and the detour preview drawn on an 800 x 480 screen (the base layout doubled) into
// the gallery.
#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include "app_windows/driving/AvoidControls.h"
#include "testsupport/Gallery.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

// Swallows the prompts, since only the drawn pixels matter here; the fixture still installs a sink
// so that one is set while the pages are shown.
void SayNothing(int32_t) {}

class DetourGalleryTest : public uitest::DrawnRootTest {
protected:
    DetourGalleryTest() : DrawnRootTest(kScreenW, kScreenH) {
        // Layout class and scale are set before the test builds its first root, so both pages open
        // under the same doubled layout.
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        RegisterDrivingScreen();
        SetDrivingEngines(&engines);
        SetAvoidPromptSink(&SayNothing);
    }
    // The order matters: the dialog and the hub go while the root and the fake engines still
    // exist. The global engines pointer is cleared here because the engines member dies right
    // after this body, which would leave the pointer dangling.
    ~DetourGalleryTest() override {
        NavDlg::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        DeleteRoot();
        SetDrivingEngines(nullptr);
        SetAvoidPromptSink(nullptr);
    }
    drivingtest::FakeEngines engines;
    drivingtest::MapWidgetMaker maker;
};

TEST_F(DetourGalleryTest, TheDetourMenuAndPreviewDraw) {
    std::vector<packwriter::Entry> documents = {
        {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")},
        {"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")},
        {"guidata", drivingtest::ReadSource("content/ui/guidata.cfg")},
        {"error", "[this]\n"}};
    const char* const pages[] = {"menu_detour", "detour_preview"};
    for (const char* name : pages)
        documents.push_back({name, drivingtest::ReadSource(std::string("content/ui/") + name + ".cfg")});
    WritePack(documents);
    Manager();
    // A routed drive with a detour of the road ahead that added 2.4 miles and 7 minutes.
    engines.routed = true;
    engines.detourRoad = 2;
    // Thousandths of a mile: 2360 is 2.36, worded as +2.4.
    engines.detourDistance = 2360;
    engines.detourMinutes = 7;
    for (const char* name : pages) {
        // Each page gets its own root, and the dialog instance and root are deleted at the end of
        // the round, so nothing from the menu reaches the preview's picture. If the assertion
        // below leaves early, the fixture's destructor does that cleanup.
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        BindDrivingUIHandlers(m_root);
        CWideString wide;
        wide.AssignNarrow(name);
        QorWidget* page = m_root->ShowDialog(wide, false);
        ASSERT_NE(page, nullptr) << name;
        m_root->FlushDeletions();
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(std::string(name) + "_800x480.png", Pixels(), kScreenW, kScreenH);
        NavDlg::DeleteInstance();
        DeleteRoot();
    }
}

} // namespace
