// The menus of the project's own documents drawn on an 800 x 480 screen (base-layout lengths doubled)
// with a position known and speech on: every item inside the screen, the main menu's second page after
// a turn; each picture goes to the gallery.
#include <gtest/gtest.h>

#include <string>

#include "StyleSheetText.h"
#include "app/WizMgr.h"
#include "app_windows/settings/MainMenu.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CEventBus.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "testsupport/Gallery.h"
#include "widgets/QorGrid.h"
#include "widgets/UIDataSource.h"
#include "widgets/WidgetMotion.h"
#include "widgets/tests/DrawnRootFixture.h"
#include "widgets/tests/KeyboardFixture.h"

namespace {

using namespace uitest;

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

class KnownPosition final : public MenuFacts {
public:
    bool HasLastFix() override { return true; }
    bool PositionKnown() override { return true; }
    bool HasLastKnownPosition() override { return true; }
    int32_t SearchablePlaces() override { return 25; }
    int32_t CurrentFixKind() override { return 2; }
    int32_t DataRegion() override { return 2; }
    bool GuidedTripHasStops() override { return true; }
};

int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    if (auto* request = static_cast<DataSourceRequest*>(payload)) request->result = HeapNew<HeldRowsSource>();
    return 0;
}

class MenuDrawTest : public DrawnRootTest {
protected:
    MenuDrawTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        SetMenuFacts(&m_facts);
        m_dir.Write("skin/menu_sound_off.png", ReadSourceFile("content/skin/pack/menu_sound_off.png"));
        // The project's GUI style sheet, compiled into the skin folder, gives the buttons their looks.
        std::string sheet, error;
        EXPECT_TRUE(stylesheet::Compile(ReadSourceFile("content/styles/guistyles.txt"), &sheet, &error))
            << error;
        m_dir.Write("skin/guistyles.stb", sheet);
        // The image cache that finds the icons in the skin folder.
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
    }
    ~MenuDrawTest() override {
        DeleteRoot();
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        WizMgr::DeleteInstance();
        SetMenuFacts(nullptr);
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
    }
    // Draws the menu as shown, checks its items lie on the screen and writes the picture.
    void Draw(QorWidget* page, const std::string& picture) {
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(picture, Pixels(), kScreenW, kScreenH);
        auto* grid = static_cast<QorGrid*>(page->FindChild(W(u"mainmenu"), true));
        ASSERT_NE(grid, nullptr);
        const ShortRect screen{0, 0, int16_t(kScreenW), int16_t(kScreenH)};
        int shown = 0;
        for (uint32_t i = 0; i < grid->GetChildCount(); ++i) {
            QorWidget* item = grid->Child(i);
            if (item->PageIndex() / (grid->Rows() * grid->Cols()) != grid->CurrentPage() - 1) continue;
            ++shown;
            const ShortRect r = item->GetAbsoluteRect();
            EXPECT_TRUE(r.left >= screen.left && r.top >= screen.top && r.right <= screen.right &&
                        r.bottom <= screen.bottom)
                << Narrow(item->Name()) << " leaves the screen";
        }
        EXPECT_GT(shown, 0) << picture;
    }
    KnownPosition m_facts;
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

TEST_F(MenuDrawTest, EachMenuDrawsItsItemsOnTheScreen) {
    std::vector<packwriter::Entry> documents;
    for (const char* name : {"menu_main", "menu_destination", "menu_myplaces", "menu_coordinates", "guidata",
                             "wizmgr", "guimain"})
        documents.push_back({name, ReadSourceFile(std::string("content/ui/") + name + ".cfg")});
    documents.push_back({"error", "[this]\n"});
    WritePack(documents);
    Manager();
    ImageCache* cache = GetImageCache();
    ASSERT_NE(cache, nullptr);
    cache->ResetImageDirectories();
    cache->SetDisplayClass();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    BindUIHandlers(m_root, UIPass::kBase);
    BindUIHandlers(m_root, UIPass::kFull);

    QorWidget* main = m_root->ShowDialog(W(u"menu_main"), true);
    ASSERT_NE(main, nullptr);
    Draw(main, "settings_menu_main.png");
    // The second page in view at once: a turn would slide it in over frames of the drawing thread.
    auto* grid = static_cast<QorGrid*>(main->FindChild(W(u"mainmenu"), true));
    ASSERT_EQ(grid->PageCount(), 2);
    grid->ScrollContentBy(grid->PageRect().right - grid->PageRect().left, 0, StepWhole);
    grid->OnMotionFinished();
    m_root->UpdateScreen();
    ASSERT_EQ(grid->CurrentPage(), 2);
    m_root->GetUIFunction(W(u"UpdateMenuPage"))(main, main);
    Draw(main, "settings_menu_main_page2.png");
    for (const char16_t* name : {u"menu_destination", u"menu_myplaces", u"menu_coordinates"}) {
        QorWidget* page = m_root->ShowDialog(W(name), true);
        ASSERT_NE(page, nullptr);
        Draw(page, "settings_" + Narrow(W(name)) + ".png");
        m_root->CloseDialog(page, 1, 1);
    }
}

} // namespace
