// The sample address entry on an 800 x 480 screen, where base-layout lengths double: every widget must
// stay on the screen and every caption must be drawn inside its own widget. A document written in
// screen pixels instead of base-layout units drew everything at twice its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawnRootFixture.h"
#include "KeyboardFixture.h"
#include "testsupport/Gallery.h"
#include "widgets/QorWidget.h"

namespace {

using namespace uitest;

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
// Wide screens lay out for 400 x 240: class 8, twice the base at this size (64ths).
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

class ScaledScreenTest : public DrawnRootTest {
protected:
    ScaledScreenTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
    }
};

TEST_F(ScaledScreenTest, TheSampleEntryKeepsItsCaptionsInsideItsWidgets) {
    const std::string sample = ReadSourceFile("src/widgets/tests/data/entrysample.cfg");
    const std::string layouts = ReadSourceFile("content/ui/keyboard.cfg");
    ASSERT_FALSE(sample.empty());
    ASSERT_FALSE(layouts.empty());
    WritePack({{"entrysample", sample},
               {"ui_ds", ReadSourceFile("src/widgets/tests/data/ui_ds.cfg")},
               {"keyboard", layouts},
               {"error", "[this]\n"},
               {"guimain", ReadSourceFile("content/ui/guimain.cfg")},
               {"styles_scrollbars", ReadSourceFile("content/ui/styles_scrollbars.cfg")}});
    Manager();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    QorWidget* dialog = m_root->ShowDialog(W(u"entrysample"), true);
    ASSERT_NE(dialog, nullptr);
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();

    Surface* surface = m_root->DrawingSurface();
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->GetWidth(), kScreenW);
    ASSERT_EQ(surface->GetHeight(), kScreenH);
    testsupport::WriteGalleryRgb565("widgets_entrysample_800x480.png", Pixels(), kScreenW, kScreenH);

    const ShortRect whole = dialog->GetRect();
    EXPECT_EQ(whole.right - whole.left, kScreenW);
    EXPECT_EQ(whole.bottom - whole.top, kScreenH);
    std::vector<ShortRect> rects;
    for (uint32_t i = 0; i < dialog->GetChildCount(); ++i) {
        const ShortRect r = dialog->Child(i)->GetRect();
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kScreenW && r.bottom <= kScreenH)
            << dialog->Child(i)->Name().GetNarrowText() << " leaves the screen: " << r.left << " " << r.top << " "
            << r.right << " " << r.bottom;
        rects.push_back(r);
    }

    // Captions are black on the surface's grey (no sheet): every black pixel belongs to a widget, and
    // the title's letters are inside the title.
    auto inside = [](const ShortRect& r, int32_t x, int32_t y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    const ShortRect title = dialog->FindChild(W(u"Title"), true)->GetRect();
    int titleInk = 0, strayInk = 0;
    for (int32_t y = 0; y < kScreenH; ++y)
        for (int32_t x = 0; x < kScreenW; ++x) {
            if (Pixel(x, y) != 0) continue;
            if (inside(title, x, y)) ++titleInk;
            bool owned = false;
            for (const ShortRect& r : rects)
                owned = owned || inside(r, x, y);
            if (!owned) ++strayInk;
        }
    EXPECT_GT(titleInk, 20);
    EXPECT_EQ(strayInk, 0);
}

} // namespace
