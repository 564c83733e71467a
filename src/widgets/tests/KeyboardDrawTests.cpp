// The shipped default layout drawn on a root over the engine's test surface manager, with the DejaVu
// fonts of the system and a small sheet of key styles: one loose picture in the gallery, checked by
// the fills of a few keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DrawnRootFixture.h"
#include "KeyboardFixture.h"
#include "UICfgFixture.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/Surface.h"
#include "grfxengine/tests/GraphicsContextRig.h"
#include "grfxengine/tests/SurfaceMgrTestRig.h"
#include "testsupport/Gallery.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorKeyboard.h"

namespace {

using namespace uitest;

// The screen size is repeated as text in the "dlg" document's rects; change them together.
constexpr int32_t kScreenW = 400;
constexpr int32_t kScreenH = 160;
// 0x00BBGGRR, and the same in RGB565.
constexpr uint32_t kFrame = 0x404040;
constexpr uint32_t kKey = 0xFFFFFF;
constexpr uint32_t kSpecial = 0xD0A080;
constexpr uint32_t kFocus = 0x30A0F0;
constexpr uint16_t kKey565 = 0xFFFF;
// kFrame worked through To565: each channel is 0x40, giving 8 << 11, 16 << 5 and 8, together
// 0x4208.
constexpr uint16_t kFrame565 = 0x4208;

// Red sits in the low byte of the input but in the top bits of the result. kFocus 0x30A0F0 has r
// 240, g 160 and b 48, which become 30, 40 and 6, packed as 0xF506. The dropped low bits mean that
// two close colours can compare equal.
uint16_t To565(uint32_t bgr) {
    const uint32_t r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

class KeyboardDrawTest : public DrawnRootTest {
protected:
    KeyboardDrawTest() : DrawnRootTest(kScreenW, kScreenH) {}
    ~KeyboardDrawTest() override {
        // The root's draw context was given the table and the index, so the root goes before they
        // are released. Both are null when UseSheet has not run.
        DeleteRoot();
        if (m_table) m_table->Release();
        if (m_names) m_names->Release();
    }
    // Needs an initialised m_root. A failed ASSERT here leaves only this method, not the test that
    // called it.
    void UseSheet() {
        DrawStyle frame = gctest::Pen(1, 1, kFrame);
        frame.fillColour = kFrame;
        frame.fillKind = 1;
        DrawStyle key = gctest::Pen(1, 1, 0x808080);
        key.fillColour = kKey;
        key.fillKind = 1;
        key.fontSize = 14;
        key.textColour = 0x000000;
        // Special and focus differ from the plain key in their fill alone, so the fill is enough
        // to tell which style a key was drawn with.
        DrawStyle special = key;
        special.fillColour = kSpecial;
        DrawStyle focus = key;
        focus.fillColour = kFocus;
        const std::string bytes = gctest::SheetBytes({{"Keyboard", frame},
                                                      {"DefaultKeyboard", key},
                                                      {"DefaultKeyboard.Special", special},
                                                      {"DefaultKeyboard.Focus", focus}});
        m_table = StyleTable::FromBytes("test", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
        ASSERT_NE(m_table, nullptr);
        m_names = StyleIndex::Create(*m_table);
        m_root->DrawContext()->SetStyleTable(m_table, m_names);
    }
    StyleTable* m_table = nullptr;
    StyleIndex* m_names = nullptr;
};

TEST_F(KeyboardDrawTest, TheDefaultLayoutDrawsItsKeysInTheirStyles) {
    // The key numbers checked below (0, 1 and 20) follow the order of keys in this shipped file
    // and move when its first layout is rearranged.
    const std::string layouts = ReadSourceFile("content/ui/keyboard.cfg");
    ASSERT_FALSE(layouts.empty());
    WritePack({{"dlg", "[this]\n\"rect\"=\"0 0 400 160\"\n[kb]\n\"widget\"=\"keyboard\"\n\"rect\"=\"0 0 400 160\"\n"
                       "\"drawtype\"=\"Keyboard\"\n"},
               {"keyboard", layouts},
               {"error", "[this]\n"},
               {"guimain", std::string(kGuiMainDocument) + "[Keyboard]\n\"style\"=\"Keyboard\"\n"}});
    Manager();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    QorWidget* dialog = m_root->ShowDialog(W(u"dlg"), true);
    ASSERT_NE(dialog, nullptr);
    UseSheet();
    // The styles arrive after the dialog was shown, so a full repaint is forced before the pixels
    // are read.
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    auto* kb = static_cast<QorKeyboard*>(dialog->FindChild(W(u"kb"), true));
    ASSERT_NE(kb, nullptr);
    ASSERT_EQ(kb->SelectedKey(), 0);

    Surface* surface = m_root->DrawingSurface();
    ASSERT_NE(surface, nullptr);
    testsupport::WriteGalleryRgb565("widgets_keyboard_default.png", Pixels(), kScreenW, kScreenH);

    // A key's fill a few pixels inside its top-left corner, clear of its text in the middle.
    auto fillOf = [&](uint32_t index) {
        // The key's rect serves directly as screen coordinates, which holds because dialog and
        // keyboard both start at 0,0.
        const ShortRect r = kb->Key(index)->rect;
        return Pixel(r.left + 4, r.top + 4);
    };
    EXPECT_EQ(fillOf(0), To565(kFocus)) << "the selected key";
    EXPECT_EQ(fillOf(1), kKey565) << "a letter";
    EXPECT_EQ(fillOf(20), To565(kSpecial)) << "the shift key";
    EXPECT_EQ(Pixel(1, 1), kFrame565) << "the keyboard's frame around the keys";
    // The letter is drawn: dark pixels inside key 1 ("w").
    const ShortRect w = kb->Key(1)->rect;
    // Counts exactly black pixels. The text colour is the only black in the key's style, so
    // blended edge pixels are left out, and the low limit of 5 leaves room for differences between
    // fonts.
    int dark = 0;
    for (int32_t y = w.top; y < w.bottom; ++y)
        for (int32_t x = w.left; x < w.right; ++x)
            dark += Pixel(x, y) == 0 ? 1 : 0;
    EXPECT_GT(dark, 5);
}

} // namespace
