// The text view: one layout per new text, the wrapped text's height as the scrolled content, scrolling
// to the last line, and an empty text.
#include <gtest/gtest.h>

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
        QorWidget* d = ShowDialog("[tv]\n\"widget\"=\"textview\"\n\"rect\"=\"0 0 120 80\"\n\"text\"=\"" + text + "\"\n");
        m_root->UpdateScreen();
        return static_cast<QorTextView*>(d->FindChild(W(u"tv"), true));
    }
    static std::string Lines(int n) {
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += (i > 1 ? "\\n" : "") + std::string("line ") + std::to_string(i);
        return text;
    }
};

TEST_F(TextViewTest, TheSameTextTwiceLaysOutOnce) {
    QorTextView* tv = View("first");
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->Kind(), WidgetKind::kTextView);
    EXPECT_FALSE(tv->TestState(kNeedsLayout, false));
    tv->SetText(tv->Text());
    EXPECT_FALSE(tv->TestState(kNeedsLayout, false));
    tv->SetText(W(u"second"));
    EXPECT_TRUE(tv->TestState(kNeedsLayout, false));
    EXPECT_EQ(Narrow(tv->Text()), "second");
}

TEST_F(TextViewTest, TwelveLinesMakeTheContentTwelveLinesHighAndScrollByTheExcess) {
    QorTextView* tv = View(Lines(12));
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->LineCount(), 12);
    ASSERT_GT(tv->LineHeight(), 0);
    const ShortRect text = tv->TextRect();
    const ShortRect content = tv->TextContent();
    EXPECT_EQ(content.top, text.top);
    EXPECT_EQ(content.bottom - content.top, 12 * tv->LineHeight());
    const int margins = text.top + (80 - text.bottom);
    EXPECT_EQ(tv->ContentRect().bottom, 12 * tv->LineHeight() + margins);
    ASSERT_GT(tv->ContentRect().bottom, 80) << "taller than the view";
    ASSERT_NE(tv->Scrollbar(), nullptr);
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

} // namespace
