// The cancel screen of the project's own document drawn on an 800 x 480 screen (base-layout lengths
// doubled) half-way through its time-out, with the skin's bar images and the GUI style sheet: the
// message, the bar and the disabled Cancel inside the screen; the picture goes to the gallery.
#include <gtest/gtest.h>

#include <string>

#include "StyleSheetText.h"
#include "app/WizMgr.h"
#include "app_windows/settings/CancelScreen.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/ProgressHandle.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "testsupport/Gallery.h"
#include "widgets/QorProgressBar.h"
#include "widgets/tests/DrawnRootFixture.h"
#include "widgets/tests/KeyboardFixture.h"

namespace {

using namespace uitest;

// Builds a small skin and document pack in the fixture's directory, opens the cancel screen on a
// real root and steps its progress by hand, so the picture depends on no clock. The fixture
// prepares the images, the compiled style sheet and the display before a root exists. The test
// then binds the handlers, sets the text and time-out that the screen takes up as it opens, and
// reaches the bar's progress through its shared name.
constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

class CancelScreenDrawTest : public DrawnRootTest {
protected:
    CancelScreenDrawTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        for (const char* image : {"progress_on", "progress_off"}) {
            // The skin's segment size, for the layout; the picture itself for the drawing.
            m_graphics.SetImageSize(image, 15, 12);
            m_dir.Write(std::string("skin/") + image + ".png",
                        ReadSourceFile(std::string("content/skin/pack/") + image + ".png"));
        }
        std::string sheet, error;
        EXPECT_TRUE(stylesheet::Compile(ReadSourceFile("content/styles/guistyles.txt"), &sheet, &error)) << error;
        m_dir.Write("skin/guistyles.stb", sheet);
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
    }
    ~CancelScreenDrawTest() override {
        // The root goes first, while the image cache and the display its widgets draw with still
        // exist; the module reference taken in the constructor is given back only after the
        // display is closed.
        DeleteRoot();
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        WizMgr::DeleteInstance();
    }
    // Initialised before the constructor's body, which needs its handle for OpenDisplay, and
    // destroyed after the destructor's body has closed the display.
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

TEST_F(CancelScreenDrawTest, HalfWayTheBarIsHalfFullAndCancelWaitsForTheConnection) {
    WritePack({{"popup_cancel_screen", ReadSourceFile("content/ui/popup_cancel_screen.cfg")},
               {"wizmgr", "[this]\n"},
               {"error", "[this]\n"},
               {"guimain", ReadSourceFile("content/ui/guimain.cfg")}});
    Manager();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    BindUIHandlers(m_root, UIPass::kBase);
    BindUIHandlers(m_root, UIPass::kFull);
    ASSERT_NE(WizMgr::Instance(), nullptr);
    // Set before ShowDialog, because the screen's load handler copies the text into PopUp; the
    // time-out below is likewise read at that moment for the bar's range.
    WizMgr::Instance()->CancelScreenText = W(u"Searching for pharmacies nearby");
    Config_SetUserInt("gSOAP", "ConnectTimeout", 60);
    QorWidget* screen = m_root->ShowDialog(W(kCancelScreenDialog), false);
    ASSERT_NE(screen, nullptr);
    ProgressHandle bar(kCancelScreenProgress);
    // Calls the tick handler directly, without the event bus or a timer. With a range of 60, 30
    // ticks give 30 / 60 = 50 %.
    for (int tick = 0; tick < 30; ++tick)
        AdvanceCancelScreenProgress(4, nullptr);
    EXPECT_EQ(bar.GetPercent(), 50);
    auto* drawn = static_cast<QorProgressBar*>(screen->FindChild(W(u"Progress"), true));
    ASSERT_NE(drawn, nullptr);
    // An odd count shows the rounding: 15 segments give (15 + 1) / 2 = 8 filled, 14 give 7.
    EXPECT_EQ(drawn->Filled(), (drawn->Segments() + 1) / 2) << "half, rounded up";
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    testsupport::WriteGalleryRgb565("popup_cancel_screen.png", Pixels(), kScreenW, kScreenH);

    const ShortRect box = screen->GetRect();
    for (const char16_t* name : {u"PopUp", u"Progress", u"CancelButton"}) {
        // Absolute rectangles, since a widget may be nested in another; touching the screen's edge
        // still counts as inside.
        const ShortRect r = screen->FindChild(W(name), true)->GetAbsoluteRect();
        EXPECT_TRUE(r.left >= box.left && r.top >= box.top && r.right <= box.right && r.bottom <= box.bottom)
            << Narrow(W(name)) << " leaves the screen";
    }
    EXPECT_EQ(Narrow(screen->FindChild(W(u"PopUp"), true)->Text()), "Searching for pharmacies nearby");
    // No connection event was sent, so the button keeps its disabled state however far the bar has
    // moved.
    EXPECT_TRUE(screen->FindChild(W(u"CancelButton"), true)->TestState(WidgetState::kDisabled, false));
    m_root->CloseDialog(screen, 1, 1);
}

} // namespace
