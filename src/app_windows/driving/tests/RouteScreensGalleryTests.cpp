// The confirmation page and the route calculation screen drawn on an 800 x 480 screen (the base layout
// doubled) into the gallery, with the skin's icons.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "RouteScreensFixture.h"
#include "testsupport/Gallery.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

// Draws the confirmation page and the route calculation screen with the skin's pictures and writes
// the pixels to two gallery files. The fixture sets the layout class and the scale first, links
// the skin into the test's folder, packs the content's documents and only then creates the root
// and binds the handlers. Engines set by the test feed both screens, so the pictures do not depend
// on a real trip or receiver.
constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

class RouteScreensGalleryTest : public uitest::DrawnRootTest {
protected:
    RouteScreensGalleryTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        RegisterDrivingScreen();
        SetDrivingEngines(&engines);
        SetRouteScreenEngines(&route);
        // The skin's pictures beside its fonts.
        const std::string pack = std::string(TROVELA_SOURCE_DIR) + "/content/skin/pack";
        // Linked rather than copied. The result of symlink is not looked at, so a name that
        // already exists in the folder keeps its own file.
        for (const auto& entry : std::filesystem::directory_iterator(pack))
            symlink(entry.path().c_str(), m_dir.File("skin/" + entry.path().filename().string()).c_str());
        std::vector<packwriter::Entry> documents;
        for (const char* name :
             {"confirm_destination", "route_calc", "route_go", "wizmgr", "guimain", "guidata"})
            documents.push_back({name, drivingtest::ReadSource(std::string("content/ui/") + name + ".cfg")});
        documents.push_back({"error", "[this]\n"});
        WritePack(documents);
        Manager();
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
    }
    // The engines are taken away only after the root is deleted, so whatever the closing screens
    // call still finds them.
    ~RouteScreensGalleryTest() override {
        WizMgr::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        DeleteRoot();
        SetRouteScreenEngines(nullptr);
        SetDrivingEngines(nullptr);
    }
    // A failed assertion here returns from Draw only; the test goes on and meets its own checks on
    // the dialog.
    void Draw(const char16_t* name, const std::string& file) {
        ASSERT_NE(m_root->ShowDialog(uitest::W(name), true), nullptr);
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        m_root->FlushDeletions();
        testsupport::WriteGalleryRgb565(file, Pixels(), kScreenW, kScreenH);
    }
    drivingtest::FakeEngines engines;
    drivingtest::FakeRouteEngines route;
    drivingtest::MapWidgetMaker maker;
};

TEST_F(RouteScreensGalleryTest, TheConfirmationPageAndTheRouteScreenDrawOnTheScreen) {
    WizMgr* wizards = WizMgr::Instance();
    ASSERT_NE(wizards, nullptr);
    wizards->Reset(nullptr);
    // Kind 1 is the one for which the page takes the favorite_home icon checked below.
    wizards->DestSource = 1;
    const char16_t name[] = u"Home";
    // The count includes the closing zero, so five units are copied for "Home" and the name ends
    // properly.
    for (size_t i = 0; i < sizeof name / sizeof name[0]; ++i)
        wizards->Stop.Name[i] = name[i];
    Draw(u"confirm_destination", "route_confirm_destination_800x480.png");
    QorWidget* page = m_root->FindDialog(uitest::W(u"confirm_destination"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(std::string(page->FindChild(uitest::W(u"Icon"), true)->Icon().GetNarrowText()),
              "favorite_home");
    m_root->CloseDialog(page, 1, 1);
    // Two default stops are enough, since the fake's route succeeds whatever they hold and the
    // summary is a fixed text.
    route.stops.resize(2);
    Draw(u"route_calc", "route_calc_800x480.png");
    QorWidget* screen = m_root->FindDialog(uitest::W(u"route_calc"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(std::string(screen->FindChild(uitest::W(u"routecalctripinfo"), true)->Text().GetNarrowText()),
              "Trip  1.5 mi, 4 min");
}

} // namespace
