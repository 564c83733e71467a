// The text view: one layout per new text, the wrapped text's height as the scrolled content, scrolling
// to the last line, and an empty text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "AnimatedFixture.h"
#include "widgets/QorTextView.h"

namespace {

using namespace uitest;
using namespace WidgetState;

class TextViewTest : public AnimatedTest {
protected:
    // A 120 x 160 dialog holding the view "tv" over its upper half.
    QorTextView* View(const std::string& text) {
        // The text goes into the document as it stands, so it has to fit on one line. A line break
        // in it would end the value there, which is why the multi-line tests use Lines() and
        // SetText instead.
        QorWidget* d = ShowDialog("[tv]\n\"widget\"=\"textview\"\n\"rect\"=\"0 0 120 80\"\n\"text\"=\"" + text + "\"\n");
        // Runs the pending layout, so that a test starts with the layout flag clear and with
        // measured rectangles.
        m_root->UpdateScreen();
        // The cast is unchecked and passes a null result through, so each test asserts the pointer
        // before using it.
        return static_cast<QorTextView*>(d->FindChild(W(u"tv"), true));
    }
    // n lines, given through SetText (a document's "\\n" is not turned into a line break by every parser state).
    static CWideString Lines(int n) {
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
        CWideString wide;
        wide.AssignNarrow(text.c_str());
        return wide;
    }
};

TEST_F(TextViewTest, TheSameTextTwiceLaysOutOnce) {
    QorTextView* tv = View("first");
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->Kind(), WidgetKind::kTextView);
    EXPECT_FALSE(tv->TestState(kNeedsLayout, false));
    EXPECT_EQ(tv->TextDrawRect().bottom, tv->TextRect().bottom) << "a text that fits keeps its rectangle";
    // Setting the text it already has must leave the flag clear. The different text below sets it,
    // and it stays set because no screen update follows.
    tv->SetText(tv->Text());
    EXPECT_FALSE(tv->TestState(kNeedsLayout, false));
    tv->SetText(W(u"second"));
    EXPECT_TRUE(tv->TestState(kNeedsLayout, false));
    EXPECT_EQ(Narrow(tv->Text()), "second");
}

TEST_F(TextViewTest, TwelveLinesMakeTheContentTwelveLinesHighAndScrollByTheExcess) {
    QorTextView* tv = View("");
    ASSERT_NE(tv, nullptr);
    tv->SetText(Lines(12));
    m_root->UpdateScreen();
    EXPECT_EQ(tv->LineCount(), 12);
    // With a line height of zero the height checks below would also hold for a view that had laid
    // out nothing.
    ASSERT_GT(tv->LineHeight(), 0);
    const ShortRect text = tv->TextRect();
    const ShortRect content = tv->TextContent();
    EXPECT_EQ(content.top, text.top);
    EXPECT_EQ(content.bottom - content.top, 12 * tv->LineHeight());
    // 80 is the view's height in View(). The margins are what the text rectangle leaves free above
    // and below: a rectangle from 4 to 76 would give 4 + 4 = 8.
    const int margins = text.top + (80 - text.bottom);
    EXPECT_EQ(tv->ContentRect().bottom, 12 * tv->LineHeight() + margins);
    ASSERT_GT(tv->ContentRect().bottom, 80) << "taller than the view";
    EXPECT_EQ(tv->TextDrawRect().top, text.top) << "drawn from the top, not placed as a text that fits";
    EXPECT_EQ(tv->TextDrawRect().bottom, content.bottom);
    ASSERT_NE(tv->Scrollbar(), nullptr);
    // The step is far more than there is to scroll, so the position must stop at content height
    // minus view height. With a content height of 128 the top would end at 48.
    tv->ScrollBy(0, 10000, StepWhole);
    EXPECT_EQ(tv->Viewport().top, tv->ContentRect().bottom - 80) << "the last line comes wholly into view";
}

TEST_F(TextViewTest, AnEmptyTextHasNoHeightAndDoesNotScroll) {
    QorTextView* tv = View("");
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->TextContent().bottom - tv->TextContent().top, 0);
    EXPECT_EQ(tv->Scrollbar(), nullptr);
    EXPECT_EQ(tv->ContentRect().bottom, 80) << "the view's own height";
}

// The licence page of the first start, as shipped: forty lines scroll to their end.
TEST_F(TextViewTest, TheLicencePageScrollsAFortyLineLicenceToItsEnd) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/ui/firstrun_eula.cfg");
    std::stringstream page;
    page << in.rdbuf();
    // The pack has to be complete before Manager() below, because the manager takes the pack into
    // memory when it is made.
    WritePack({{"firstrun_eula", page.str()}, {"error", "[this]\n\"widget\"=\"testdlg\"\n"},
               {"guimain", kGuiMainDocument}, {"styles_scrollbars", kScrollbars}});
    Manager();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    QorWidget* dialog = m_root->ShowDialog(W(u"firstrun_eula"), true);
    ASSERT_NE(dialog, nullptr);
    auto* view = static_cast<QorTextView*>(dialog->FindChild(W(u"eula_text_view"), true));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Kind(), WidgetKind::kTextView);
    view->SetText(Lines(40));
    m_root->UpdateScreen();
    EXPECT_EQ(view->LineCount(), 40);
    // The view need not start at the top of its parent, so its height is taken as bottom minus
    // top.
    const ShortRect box = view->GetRect();
    ASSERT_GT(view->ContentRect().bottom, box.bottom - box.top) << "longer than the page shows";
    view->ScrollBy(0, 32000, StepWhole);
    m_root->UpdateScreen();
    EXPECT_EQ(view->Viewport().bottom, view->ContentRect().bottom);
    EXPECT_GE(view->Viewport().bottom, view->TextContent().bottom) << "the last line is in view";
}

} // namespace
