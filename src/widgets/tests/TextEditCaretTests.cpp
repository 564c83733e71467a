// The text edit on a root over the engine's test surface manager, with the DejaVu fonts of the system:
// character boxes and hit tests from a real layout, the caret blinking on the drawing clock without a
// repaint, the selection drawn highlighted (a picture in the gallery), and blinking while typing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "AnimatedFixture.h"
#include "TextEditFixture.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/tests/GraphicsContextRig.h"
#include "testsupport/drawing/MemoryBitmap.h"
#include "widgets/QorTextEdit.h"
#include "testsupport/PassCount.h"

namespace {

using namespace uitest;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint16_t kBlue565 = 0x001F;
constexpr uint16_t kWhite565 = 0xFFFF;

class TextEditCaretTest : public AnimatedTest {
protected:
    void SetUp() override {
        m_dir.Write("skin/keep", "");
        ASSERT_EQ(symlink(kDejaVu, m_dir.File("skin/trovela.cia").c_str()), 0);
        Config_SetUserString("Directories", "SkinDir", "/skin/");
    }
    void TearDown() override {
        HeapDelete(m_root);
        m_root = nullptr;
        if (m_table) m_table->Release();
        if (m_names) m_names->Release();
        AnimatedTest::TearDown();
    }
    // A dialog of the screen's size holding the field "te" (its layout style "label", drawing style
    // "Label"), shown and painted once.
    QorTextEdit* ShowField(const std::string& keys = "") {
        QorWidget* d =
            ShowDialog("[te]\n\"widget\"=\"textedit\"\n\"rect\"=\"10 20 100 24\"\n\"drawtype\"=\"label\"\n"
                       "\"case\"=1\n" +
                           keys,
                       "");
        if (d == nullptr) return nullptr;
        m_dialog = static_cast<QorDlg*>(d);
        UseSheet();
        m_root->UpdateScreen();
        m_root->UpdateScreen();
        return static_cast<QorTextEdit*>(d->FindChild(W(u"te"), true));
    }
    // White field, black text, the selection white on blue.
    void UseSheet() {
        DrawStyle field = gctest::Pen(1, 1, 0x808080);
        field.fillColour = 0xFFFFFF;
        field.fillKind = 1;
        field.fontSize = 12;
        field.textColour = 0x000000;
        DrawStyle focus = field;
        DrawStyle highlight = field;
        highlight.lineColour = gctest::kBlue;
        highlight.fillColour = gctest::kBlue;
        highlight.textColour = 0xFFFFFF;
        const std::string bytes =
            gctest::SheetBytes({{"Label", field}, {"LabelFocus", focus}, {"LabelHighlighted", highlight}});
        m_table =
            StyleTable::FromBytes("test", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
        ASSERT_NE(m_table, nullptr);
        m_names = StyleIndex::Create(*m_table);
        m_root->DrawContext()->SetStyleTable(m_table, m_names);
    }
    void Type(const std::u16string& units) {
        for (char16_t c : units)
            m_dialog->HandleEvent(Event(31, int32_t(c)));
    }

    QorDlg* m_dialog = nullptr;
    StyleTable* m_table = nullptr;
    StyleIndex* m_names = nullptr;
};

TEST_F(TextEditCaretTest, BoxesFollowTheLaidOutCharactersAndAnswerHitTests) {
    QorTextEdit* te = ShowField();
    ASSERT_NE(te, nullptr);
    Type(u"abc");
    m_root->UpdateScreen();
    const auto& boxes = te->Boxes();
    ASSERT_EQ(boxes.Count(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_GT(boxes[i].right, boxes[i].left) << i;
        if (i > 0) {
            EXPECT_EQ(boxes[i].left, boxes[i - 1].right) << "side by side on one line";
        }
    }
    const int32_t y = (boxes[0].top + boxes[0].bottom) / 2;
    const auto mid = [&](uint32_t i) { return (boxes[i].left + boxes[i].right) / 2; };
    const struct {
        int32_t x, y, index;
    } cases[] = {
        {mid(1), boxes[0].top - 1, 0},
        {mid(1), boxes[2].bottom + 1, 3},
        {boxes[0].left, y, 0},
        {mid(0) + 1, y, 1},
        {mid(2) - 1, y, 2},
        {boxes[2].right + 5, y, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(te->CharIndexAt(WidgetPoint{c.x, c.y}), c.index) << c.x << "," << c.y;

    // The caret stands at the right edge of the character before it, one pixel wide, a line high.
    const ShortRect caret = te->CaretRect();
    EXPECT_EQ(caret.left, boxes[2].right);
    EXPECT_EQ(caret.right - caret.left, 1);
    EXPECT_EQ(caret.top, boxes[2].top);
    EXPECT_EQ(caret.bottom - caret.top, te->LineHeight());
    EXPECT_GT(te->LineHeight(), 0);

    // A press places caret and anchor at the character hit.
    te->HandleEvent(Event(46, 0, mid(1) + 1, y));
    EXPECT_EQ(te->Caret(), 2);
    EXPECT_EQ(te->Anchor(), 2);
}

TEST_F(TextEditCaretTest, BothHalvesOfAPairShareOneBoxSoAHitNeverLandsBetweenThem) {
    QorTextEdit* te = ShowField();
    ASSERT_NE(te, nullptr);
    Type(u"a\U0001D400b");
    m_root->UpdateScreen();
    const auto& boxes = te->Boxes();
    ASSERT_EQ(boxes.Count(), 4u);
    EXPECT_EQ(boxes[1].left, boxes[2].left);
    EXPECT_EQ(boxes[1].right, boxes[2].right);
    const int32_t y = (boxes[0].top + boxes[0].bottom) / 2;
    for (int32_t x = boxes[0].left; x <= boxes[3].right + 1; ++x)
        EXPECT_NE(te->CharIndexAt(WidgetPoint{x, y}), 2) << x;
}

TEST_F(TextEditCaretTest, TheCaretBlinksOnTheDrawingClockWithoutARepaint) {
    QorTextEdit* te = ShowField();
    ASSERT_NE(te, nullptr);
    Type(u"ab");
    m_root->UpdateScreen();
    m_root->UpdateScreen();
    ASSERT_TRUE(te->IsRegistered()) << "the field is its dialog's key target, so its caret layer runs";
    std::vector<bool> shown;
    for (int i = 0; i < 4; ++i) {
        Tick(999);
        const bool before = te->BlinkOn();
        Tick(1);
        shown.push_back(te->BlinkOn());
        EXPECT_NE(te->BlinkOn(), before) << "blink " << i << " came at its period";
        EXPECT_FALSE(m_root->UpdateScreen()) << "blink " << i << " repainted";
    }
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_EQ(shown[0], shown[2]);
    EXPECT_EQ(shown[1], shown[3]);

    // Placing the caret shows it for the whole next period, whatever the blink was.
    if (te->BlinkOn()) Tick(1000);
    ASSERT_FALSE(te->BlinkOn());
    te->SetCaret(1);
    m_root->UpdateScreen();
    Tick(1000);
    EXPECT_TRUE(te->BlinkOn());

    // Losing the keys stops the blink.
    m_dialog->SetCapturedWidget(nullptr);
    EXPECT_FALSE(te->BlinkOn());
    EXPECT_FALSE(te->IsLayerActive());
}

TEST_F(TextEditCaretTest, ASelectionIsDrawnHighlightedWithTheCaretBesideIt) {
    QorTextEdit* te = ShowField();
    ASSERT_NE(te, nullptr);
    Type(u"hello");
    m_root->shift = 1;
    te->HandleEvent(Event(29, 136));
    te->HandleEvent(Event(29, 136));
    te->HandleEvent(Event(29, 136));
    m_root->shift = 0;
    ASSERT_EQ(te->Caret(), 2);
    ASSERT_EQ(te->Anchor(), 5);
    m_root->UpdateScreen();
    Tick(1000);
    ASSERT_TRUE(te->BlinkOn());
    const size_t first = m_mgr.Presents();
    m_mgr.DrawLayers(true);
    m_mgr.Present();
    WriteFrames("widgets_textedit_selection.png", first);

    // Widget to screen: the field stands at (10, 20) in a dialog at the origin.
    const auto& boxes = te->Boxes();
    ASSERT_EQ(boxes.Count(), 5u);
    const int32_t top = 20 + te->Lines()[0].y;
    const int32_t bottom = top + te->LineHeight();
    int32_t blue = 0, blueOutside = 0;
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = 10 + boxes[0].left; x < 10 + boxes[4].right; ++x) {
            const bool selected = x >= 10 + boxes[2].left && x < 10 + boxes[4].right;
            if (ScreenPixel(x, y) == kBlue565) ++(selected ? blue : blueOutside);
        }
    }
    EXPECT_GT(blue, (boxes[4].right - boxes[2].left) * te->LineHeight() / 2) << "the selection is filled";
    EXPECT_EQ(blueOutside, 0) << "nothing before it is";
    const ShortRect caret = te->CaretRect();
    EXPECT_EQ(ScreenPixel(10 + caret.left, 20 + caret.top + 1), 0) << "the caret is drawn in colour 0";
    EXPECT_EQ(ScreenPixel(10 + boxes[4].right + 8, 20 + caret.top + 1), kWhite565) << "the field's own fill";
}

TEST_F(TextEditCaretTest, ConcurrentBlinkingWhileTyping) {
    QorTextEdit* te = ShowField();
    ASSERT_NE(te, nullptr);
    m_root->UpdateScreen();
    std::atomic<bool> done{false};
    // The drawing thread's two calls on the layer, onto a surface of its own.
    testsupport::MemoryBitmap<Bitmap565> target{kScreenW, kScreenH};
    testsupport::PassCount drawn;
    std::thread drawing([&] {
        while (!done.load()) {
            te->OnTimer();
            te->Draw(&target);
            drawn.Add();
        }
    });
    // Each key after a blink and a draw, so that drawing and typing interleave.
    int seen = 0;
    int i = 0;
    for (; i < 200 && drawn.WaitPast(&seen); ++i) {
        Type(i % 3 == 2 ? u" " : u"x");
        if (i % 7 == 6) m_dialog->HandleEvent(Event(29, 8));
        m_root->UpdateScreen();
    }
    done.store(true);
    drawing.join();
    ASSERT_EQ(i, 200) << "the drawing stopped";
    EXPECT_EQ(te->Caret(), int32_t(te->Text().GetLength()));
}

} // namespace
