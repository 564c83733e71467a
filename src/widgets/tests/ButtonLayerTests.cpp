// The button's layer over the engine tests' surface manager: when it shows, its geometry, its mask, and
// a pressed button composited through the mask (a picture in the gallery).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>
#include <string>

#include "AnimatedFixture.h"
#include "StyleSheetText.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageRef.h"
#include "widgets/QorButton.h"

namespace uitest {
namespace {

using namespace WidgetState;

class ButtonLayerTest : public AnimatedTest {
protected:
    // A real dialog holding the button "b" of the keys at 20 40, 60 x 30, laid out and painted once.
    QorButton* ShowButton(const std::string& keys = "") {
        QorWidget* d = ShowDialog("[b]\n\"widget\"=\"button\"\n\"rect\"=\"20 40 60 30\"\n" + keys, "");
        if (d == nullptr) return nullptr;
        m_root->UpdateScreen();
        return dynamic_cast<QorButton*>(d->FindChild(W(u"b"), true));
    }
    // A surface of the test manager, filled; deleted by the fixture.
    Surface* Made(int32_t w, int32_t h, uint32_t flags, uint32_t fill) {
        Surface* s = m_mgr.CreateSurface();
        if (s == nullptr) return nullptr;
        s->Create(flags, w, h);
        s->SetClipRect(nullptr);
        s->FillRectColor(nullptr, fill, 0, nullptr);
        m_made.emplace_back(s);
        return s;
    }
    static std::vector<int32_t> Corners(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
    static bool Covered(Surface* mask, int32_t x, int32_t y) { return *mask->PixelAddress(x, y) != 0; }

    std::vector<std::unique_ptr<Surface>> m_made;
};

// Press and focus each show the layer at the next prepare pass; without either it stops (and stays
// registered until the button leaves).
TEST_F(ButtonLayerTest, PressedOrFocusedShowsTheLayerOtherwiseItStops) {
    for (uint32_t look : {kPressed, kFocused}) {
        QorButton* b = ShowButton();
        ASSERT_NE(b, nullptr);
        // The show gave the button the focus, and so the layer.
        EXPECT_TRUE(b->TestState(kFocused, false));
        EXPECT_TRUE(b->IsLayerActive());
        m_root->SetFocusWidget(nullptr);
        m_root->UpdateScreen();
        EXPECT_FALSE(b->IsBusy());
        b->SetState(look, true);
        EXPECT_TRUE(b->MotionPending()) << look;
        m_root->UpdateScreen();
        EXPECT_TRUE(b->IsRegistered()) << look;
        EXPECT_TRUE(b->IsLayerActive()) << look;
        EXPECT_TRUE(b->DrawEnabled()) << look;
        EXPECT_EQ(Corners(b->LayerRect()), (std::vector<int32_t>{0, 0, 60, 30}));
        EXPECT_EQ(Corners(b->SourceRect()), (std::vector<int32_t>{0, 0, 60, 30}));
        ASSERT_NE(b->GetMaskSurface(), nullptr);
        EXPECT_EQ(b->GetMaskSurface()->GetWidth(), 60);
        b->SetState(look, false);
        EXPECT_TRUE(m_root->PrepareRequested()) << look;
        m_root->UpdateScreen();
        EXPECT_FALSE(b->IsBusy()) << look;
        EXPECT_TRUE(b->IsRegistered()) << look;
    }
}

// The image's outline: its own mask at (0, 0), 5 pixels smaller on every side when focused, unless the
// image is 10 pixels or less on a side; an image without a mask covers its whole rectangle.
TEST_F(ButtonLayerTest, TheBackgroundOutlineReachesTheMaskShrunkOnlyWhenItCan) {
    const struct {
        int32_t size;
        bool withMask;
        bool shrink;
        int32_t first, last; // covered from first to last on the diagonal
    } cases[] = {{6, true, true, 0, 5},    {6, true, false, 0, 5},   {10, true, true, 0, 9},
                 {20, true, true, 5, 14},  {20, true, false, 0, 19}, {12, false, true, 5, 6},
                 {12, false, false, 0, 11}};
    for (const auto& c : cases) {
        Surface* mask = Made(24, 24, kSurfaceLoadMask, 0);
        ASSERT_NE(mask, nullptr);
        ImageRef image;
        image.width = image.height = c.size;
        image.bitmap = Made(c.size, c.size, 0, 0x0000FF);
        image.mask = c.withMask ? Made(c.size, c.size, kSurfaceLoadMask, 0xFFFFFF) : nullptr;
        QorButton::CoverMaskWithImage(mask, &image, c.shrink);
        for (int32_t i = 0; i < 24; ++i)
            EXPECT_EQ(Covered(mask, i, i), i >= c.first && i <= c.last)
                << c.size << (c.withMask ? " masked" : " plain") << (c.shrink ? " focused" : "") << " at " << i;
        image.bitmap = image.mask = nullptr;
    }
}

// The GUI style sheet of the project, compiled into the device's skin folder, where the root finds it.
bool InstallGuiStyles(testsupport::TempDir& dir) {
    std::ifstream in(TROVELA_SOURCE_DIR "/content/styles/guistyles.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::string sheet, error;
    if (!stylesheet::Compile(text.str(), &sheet, &error)) return false;
    dir.Write("trovela/skin/guistyles.stb", sheet);
    return true;
}

CQorSurfaceMgr* MakeTestManager() {
    return HeapNew<mgrtest::TestSurfaceMgr>();
}

// The engine module's own manager is the test's: rounded shapes are drawn on its work surfaces.
class ButtonPictureTest : public UICfgTest {
protected:
    static constexpr int32_t kScreenW = 120;
    static constexpr int32_t kScreenH = 160;

    ButtonPictureTest() {
        GrfxEngineModule::SetSurfaceMgrFactory(&MakeTestManager);
        GrfxEngineModule::Instance().AddRef();
        m_mgr = dynamic_cast<mgrtest::TestSurfaceMgr*>(GetSurfaceMgr());
        if (m_mgr == nullptr) return;
        m_mgr->threadFrames = false;
        m_opened = m_mgr->OpenDisplay(m_window.handle, nullptr, 0) == 0;
    }
    ~ButtonPictureTest() override {
        HeapDelete(m_root);
        if (m_mgr != nullptr) m_mgr->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        GrfxEngineModule::SetSurfaceMgrFactory(nullptr);
    }
    // The dialog "dlg" with the rounded button "b" at 20 40, 60 x 30, and the pop-up "pop" in the
    // corner, on a root over the test's manager with the project's GUI styles.
    QorButton* ShowButton() {
        if (!InstallGuiStyles(m_dir)) return nullptr;
        WritePack({{"dlg", "[this]\n\"rect\"=\"0 0 120 160\"\n[b]\n\"widget\"=\"button\"\n\"rect\"=\"20 40 60 30\"\n"
                           "\"pendraw\"=1\n\"drawtype\"=\"button\"\n"},
                   {"pop", "[this]\n\"ispopup\"=1\n\"rect\"=\"100 140 20 20\"\n"},
                   {"error", "[this]\n"},
                   {"guimain", std::string(kGuiMainDocument) + "[button]\n\"style\"=\"Button\"\n"},
                   {"styles_scrollbars", "[listbox]\n"}});
        Manager();
        m_root = HeapNew<GuiRoot>(m_mgr);
        m_root->Initialize();
        QorWidget* d = m_root->ShowDialog(W(u"dlg"), true);
        if (d == nullptr) return nullptr;
        m_root->UpdateScreen();
        return dynamic_cast<QorButton*>(d->FindChild(W(u"b"), true));
    }
    uint16_t ScreenPixel(int32_t x, int32_t y) { return *m_mgr->ScreenSurface()->PixelAddress(x, y); }
    uint16_t RootPixel(int32_t x, int32_t y) { return *m_root->DrawingSurface()->PixelAddress(x, y); }
    // The six-bit green of an RGB565 pixel: the buttons here are grey.
    static int32_t Green(uint16_t pixel) { return (pixel >> 5) & 0x3F; }

    mgrtest::TestWindow m_window{kScreenW, kScreenH};
    mgrtest::TestSurfaceMgr* m_mgr = nullptr;
    bool m_opened = false;
    GuiRoot* m_root = nullptr;
};

// A pressed rounded button: the drawing thread composites the layer through the mask of the drawn
// shape, so the corners outside the shape keep the screen's picture.
TEST_F(ButtonPictureTest, APressedButtonIsCompositedThroughItsMask) {
    if (m_mgr == nullptr) GTEST_SKIP() << "the engine module was made earlier in this process with its own manager";
    ASSERT_TRUE(m_opened);
    QorButton* b = ShowButton();
    ASSERT_NE(b, nullptr);
    b->SetState(kPressed, true);
    m_root->UpdateScreen();
    m_mgr->RunTimers();
    m_mgr->DrawLayers(true);
    m_mgr->Present();
    // The rounded corners show (all but the edge's smoothing of) what lies beside the button; the face
    // is the darker pressed look.
    const int32_t beside = Green(ScreenPixel(19, 55)), face = Green(ScreenPixel(50, 55));
    EXPECT_LT(face, beside - 8);
    for (const auto& corner : {std::pair{20, 40}, std::pair{79, 40}, std::pair{20, 69}, std::pair{79, 69}})
        EXPECT_GE(Green(ScreenPixel(corner.first, corner.second)), beside - 4) << corner.first << "," << corner.second;
    testsupport::WriteGalleryRgb565("widgets_button_pressed.png", m_mgr->Frame(m_mgr->Presents() - 1), kScreenW,
                                    kScreenH);
}

// Below the topmost dialog the drawing thread does not show the layer: the dialog's painting
// composites the pressed look itself.
TEST_F(ButtonPictureTest, BelowTheTopDialogThePaintCompositesTheLayer) {
    if (m_mgr == nullptr) GTEST_SKIP() << "the engine module was made earlier in this process with its own manager";
    ASSERT_TRUE(m_opened);
    QorButton* b = ShowButton();
    ASSERT_NE(b, nullptr);
    m_root->SetFocusWidget(nullptr);
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    const int32_t released = Green(RootPixel(50, 55));
    ASSERT_NE(m_root->ShowDialog(W(u"pop"), true), nullptr);
    b->SetState(kPressed, true);
    m_root->UpdateScreen();
    EXPECT_TRUE(b->IsLayerActive());
    EXPECT_FALSE(b->DrawEnabled()) << "not over the top dialog";
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    EXPECT_LT(Green(RootPixel(50, 55)), released - 8) << "the pressed face, darker";
}

} // namespace
} // namespace uitest
