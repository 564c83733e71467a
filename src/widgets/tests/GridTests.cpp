// Grids: children spread over cells and pages with "more" buttons and fillers, pages turned by the page
// operations, the view, focus and the "more" click, digit keys on the page in view, and the page flip's
// slide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimatedFixture.h"
#include "LanguageSwitch.h"
#include "dqorutil/CEventBus.h"
#include "language/LanguageTable.h"
#include "widgets/QorButton.h"
#include "widgets/QorGrid.h"

namespace uitest {
namespace {

using namespace WidgetState;

// Shows a dialog with one grid of small buttons and reads back how the grid spread them over pages
// and cells. ShowGrid writes the declarations from a test's keys, builds a fresh root and lays it
// out; the tests then turn pages, move the viewport, press digits or click, and compare cell
// names, positions and logged calls. The handlers are plain functions, so they reach the running
// test's log through the global g_calls, which the fixture sets and clears. The flip test fills
// two pages with coloured widgets instead and checks the presented frames.
void NoPause(uint32_t) {}

std::vector<std::string>* g_calls = nullptr;
// The grid already holds its new page when this runs, so the log shows where a turn ended: "page
// 3" for a step back from page 1 of 3.
int32_t PageChanged(QorWidget* source, QorWidget*) {
    if (g_calls != nullptr && source != nullptr)
        g_calls->push_back("page " + std::to_string(static_cast<QorGrid*>(source)->CurrentPage()));
    return 0;
}
int32_t Clicked(QorWidget* source, QorWidget*) {
    if (g_calls != nullptr && source != nullptr) g_calls->push_back("click " + Narrow(source->Name()));
    return 0;
}

class GridTest : public AnimatedTest {
protected:
    // Contents for the generated cells. ShowGrid's default "morebuttonstyle"="m" goes with m_more
    // and m_empty here; with a style that has no such sections those cells stay without a widget.
    static constexpr const char* kMoreContent = "[More_Content]\n"
                                                "[More_Content\\m_more]\n\"widget\"=\"button\"\n\"rect\"=\"0 0 30 30\"\n"
                                                "[More_Content\\m_empty]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 30 30\"\n";

    GridTest() {
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
        // NoPause returns at once, so clicks in these tests do not wait in it. The setting is
        // static and would outlive the test, which is why the destructor takes it out again.
        QorButton::SetClickPause(&NoPause);
        g_calls = &m_calls;
    }
    ~GridTest() override {
        // The root goes while g_calls still points at a live log, in case a handler runs during
        // teardown. g_calls must be cleared afterwards because m_calls dies with the fixture.
        HeapDelete(m_root);
        m_root = nullptr;
        QorButton::SetClickPause(nullptr);
        g_calls = nullptr;
    }

    // A grid "g" of 120 x 150 with the keys and n buttons b0, b1, ... of 30 x 30.
    QorGrid* ShowGrid(const std::string& keys, int n, const std::string& more = "\"morebuttonstyle\"=\"m\"\n") {
        // Tears down the screen of an earlier call, root before manager, so widget pointers
        // fetched before a second ShowGrid are dead. m_calls is not emptied: a test clears it
        // before the step it wants to log.
        HeapDelete(m_root);
        m_root = nullptr;
        m_manager.reset();
        std::string sections = "[g]\n\"widget\"=\"group\"\n\"rect\"=\"0 0 120 150\"\n" + more + keys;
        for (int i = 0; i < n; ++i)
            sections += "[g\\b" + std::to_string(i) + "]\n\"widget\"=\"button\"\n\"rect\"=\"0 0 30 30\"\n\"onclick\"=\"Clicked\"\n";
        WritePack({{"dlg", "[this]\n\"widget\"=\"testdlg\"\n\"rect\"=\"0 0 120 160\"\n" + sections},
                   {"error", "[this]\n\"widget\"=\"testdlg\"\n"},
                   {"guimain", kGuiMainDocument},
                   {"styles_group", kMoreContent},
                   {"styles_scrollbars", kScrollbars}});
        Manager();
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        m_root->RegisterUIFunction(W(u"PageChanged"), &PageChanged);
        m_root->RegisterUIFunction(W(u"Clicked"), &Clicked);
        m_dialog = m_root->ShowDialog(W(u"dlg"), true);
        m_root->UpdateScreen();
        return static_cast<QorGrid*>(m_dialog->FindChild(W(u"g"), true));
    }
    // Each cell as the name of its widget ("-" for none), "more" and "fill" for the generated ones.
    static std::vector<std::string> CellNames(QorGrid* g) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < g->Cells().Count(); ++i) {
            const QorGrid::Cell& c = g->Cells()[i];
            // A generated widget not called m_more counts as "fill", whatever its name is.
            if (c.widget == nullptr) out.push_back("-");
            else if (c.generated) out.push_back(c.widget->Name().EqualsText(u"m_more") ? "more" : "fill");
            else out.push_back(Narrow(c.widget->Name()));
        }
        return out;
    }
    static std::vector<int> Pos(QorWidget* w) {
        const ShortRect r = w->GetRect();
        return {r.left, r.top};
    }
    // Only one character is appended, so i must be 0 to 9; b10 and above cannot be fetched this
    // way.
    QorWidget* B(int i) { return m_dialog->FindChild(W((u"b" + std::u16string(1, char16_t(u'0' + i))).c_str()), true); }

    std::vector<std::string> m_calls;
    QorWidget* m_dialog = nullptr;
};

std::string About(const std::string& path, const std::string& text) {
    return "[" + path + "]\n" + text;
}

// The call keeps the commas of the list inside parentheses; a bare brace list would be split into
// several arguments by the EXPECT macros.
std::vector<std::string> Names(std::initializer_list<const char*> list) {
    return std::vector<std::string>(list.begin(), list.end());
}

TEST_F(GridTest, PagesCellsMoreButtonsAndFillers) {
    struct Case {
        const char* keys;
        int buttons;
        int pages;
        std::vector<std::string> cells;
    };
    // A "more" button takes the last cell of a page only if there are several pages: 9 buttons
    // fill one 3 x 3 page, while 10 go eight to a page, and page 2 holds b8, b9, six fillers and
    // its own "more". With "usemorebutton" 0, page 2 holds b9 and eight fillers.
    const Case cases[] = {
        {"\"rows\"=3\n\"cols\"=3\n", 9, 1, Names({"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8"})},
        {"\"rows\"=3\n\"cols\"=3\n", 10, 2,
         Names({"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "more", "b8", "b9", "fill", "fill", "fill", "fill", "fill",
                "fill", "more"})},
        {"\"rows\"=3\n\"cols\"=3\n\"usemorebutton\"=0\n", 10, 2,
         Names({"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9", "fill", "fill", "fill", "fill", "fill", "fill",
                "fill", "fill"})},
        {"\"rows\"=0\n\"cols\"=3\n", 2, 1, Names({"b0"})},
        // One cell a page takes no "more" button: each child gets a page of its own.
        {"", 3, 3, Names({"b0", "b1", "b2"})},
        {"\"rows\"=2\n\"cols\"=2\n", 0, 0, Names({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + std::to_string(c.buttons) + " buttons");
        QorGrid* g = ShowGrid(c.keys, c.buttons);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Kind(), WidgetKind::kGrid);
        EXPECT_EQ(g->PageCount(), c.pages);
        EXPECT_EQ(CellNames(g), c.cells);
    }
}

TEST_F(GridTest, CellsSitInTheirPlacesBelowATitleAndFromTheRightRightToLeft) {
    QorGrid* g = ShowGrid("\"rows\"=3\n\"cols\"=3\n", 10);
    // 120 / 3 = 40 wide, 150 / 3 = 50 high; page 2 starts one grid width on.
    EXPECT_EQ(Pos(B(0)), (std::vector<int>{0, 0}));
    // b4 is in row 1, column 1, so it sits at 1 * 40 and 1 * 50. Page 1 takes eight buttons and a
    // "more", which makes b8 the first of page 2.
    EXPECT_EQ(Pos(B(4)), (std::vector<int>{40, 50}));
    EXPECT_EQ(Pos(B(8)), (std::vector<int>{120, 0})) << "the first cell of page 2";
    g = ShowGrid("\"rows\"=3\n\"cols\"=3\n\"text\"=\"Menu\"\n\"titleh\"=30\n", 4);
    EXPECT_EQ(g->PageRect().top, 30);
    EXPECT_EQ(Pos(B(0)), (std::vector<int>{0, 30}));
    EXPECT_EQ(Pos(B(3)), (std::vector<int>{0, 70})) << "(150 - 30) / 3 = 40 high";
    {
        LanguageSwitch arabic(kLanguageArabic);
        g = ShowGrid("\"rows\"=3\n\"cols\"=3\n", 4);
        EXPECT_EQ(Pos(B(0)), (std::vector<int>{80, 0})) << "column 0 at the right";
        EXPECT_EQ(Pos(B(2)), (std::vector<int>{0, 0}));
        // Deleted inside the block, so the right-to-left dialog is gone before the language switch
        // goes out of scope.
        HeapDelete(m_root);
        m_root = nullptr;
    }
}

TEST_F(GridTest, ButtonsCarryTheBadgeOfTheirPlaceOnTheirPage) {
    // Places start again at 1 on page 2, and the "more" button counts as one. With four cells a
    // page b4 is at index 5, and 5 - 4 + 1 = 2.
    QorGrid* g = ShowGrid("\"rows\"=2\n\"cols\"=2\n\"childiconname\"=\"badge\"\n", 5);
    EXPECT_EQ(CellNames(g), Names({"b0", "b1", "b2", "more", "b3", "b4", "fill", "more"}));
    EXPECT_EQ(Narrow(B(0)->Icon2()), "badge_1");
    EXPECT_EQ(Narrow(B(2)->Icon2()), "badge_3");
    EXPECT_EQ(Narrow(B(4)->Icon2()), "badge_2") << "the second place of page 2";
    EXPECT_EQ(Narrow(g->Cells()[3].widget->Icon2()), "badge_4") << "a \"more\" button is a button";
    EXPECT_EQ(Narrow(g->Cells()[6].widget->Icon2()), "") << "a filler is inactive";
}

TEST_F(GridTest, PageOperationsWrapAndTheViewDecidesThePage) {
    QorGrid* g = ShowGrid("\"rows\"=3\n\"cols\"=3\n\"on_page_change\"=\"PageChanged\"\n", 20);
    // Beside a "more" button a page holds eight children, so 20 buttons make pages of 8, 8 and 4.
    ASSERT_EQ(g->PageCount(), 3);
    EXPECT_EQ(g->CurrentPage(), 1);
    m_calls.clear();
    g->PrevPage();
    EXPECT_EQ(g->CurrentPage(), 3) << "back from page 1 is the last";
    g->NextPage();
    EXPECT_EQ(g->CurrentPage(), 1) << "on from the last is page 1";
    EXPECT_EQ(m_calls, Names({"page 3", "page 1"}));
    m_calls.clear();
    // The centre of the view crossing into page 2 changes the page once.
    for (int x : {30, 59, 61, 80, 100})
        g->SetViewport(ShortRect{int16_t(x), 0, int16_t(x + 120), 150});
    // The centre is x + 60 and page 2 starts at 120: x = 59 gives 119, still page 1, and x = 61
    // gives 121, page 2. The views at 80 and 100 stay on page 2, so the handler is not called
    // again.
    EXPECT_EQ(g->CurrentPage(), 2);
    EXPECT_EQ(m_calls, Names({"page 2"}));
    g->SetViewport(ShortRect{0, 0, 0, 150});
    EXPECT_EQ(g->CurrentPage(), QorGrid::kNoPage) << "no width, no page";
    // Pages 0 and past the count are reported and do not move the view.
    g->SetViewport(ShortRect{0, 0, 120, 150});
    for (int page : {0, 4}) {
        g->ShowPage(page);
        ExpectReports({About("dlg\\g", "Can't show page #" + std::to_string(page) + ". PageCount: 3")});
        EXPECT_EQ(g->Viewport().left, 0);
    }
}

TEST_F(GridTest, DigitsPressACellOfThePageInViewOnly) {
    QorGrid* g = ShowGrid("\"rows\"=3\n\"cols\"=3\n", 20);
    g->ShowPage(2);
    m_root->UpdateScreen();
    ASSERT_EQ(g->CurrentPage(), 2);
    m_calls.clear();
    EXPECT_EQ(g->InvokeHotKey('5', 0), 1);
    // Page 2 holds b8 to b15: its fifth cell is b12.
    EXPECT_EQ(m_calls, Names({"click b12"}));
    m_calls.clear();
    // 0x10031 has the code of '1' in its low 16 bits, so it would press a button if the key were
    // cut to 16 bits. '0' has no cell because the digits count from 1.
    for (int key : {int('0'), int('a'), -1, 0x10031})
        EXPECT_EQ(g->InvokeHotKey(key, 0), 0) << key;
    EXPECT_EQ(g->InvokeHotKey('9', 0), 1) << "the ninth cell is the \"more\" button: page 3";
    EXPECT_EQ(g->CurrentPage(), 3);
    // The "more" button declares no "onclick" and this grid no "on_page_change", so the turn
    // leaves nothing in the log.
    EXPECT_EQ(m_calls, Names({}));

    g = ShowGrid("\"rows\"=2\n\"cols\"=2\n", 3);
    EXPECT_EQ(g->InvokeHotKey('9', 0), 0) << "past the cells of a 2 x 2 page";
    EXPECT_EQ(g->InvokeHotKey('4', 0), 0) << "the fourth cell is a filler";
    g->SetViewport(ShortRect{0, 0, 0, 150});
    EXPECT_EQ(g->InvokeHotKey('1', 0), 0) << "no page in view";
    EXPECT_EQ(m_calls, Names({}));
}

TEST_F(GridTest, BeforeTheFirstScrollUpdateDigitsPressNothing) {
    // ShowGrid cannot be used here, as it shows the dialog and updates the screen, which gives the
    // grid its page. m_dialog stays unset too, so the lookup goes through dlg and not through B().
    HeapDelete(m_root);
    m_root = nullptr;
    m_manager.reset();
    WritePack({{"dlg", "[this]\n\"widget\"=\"testdlg\"\n\"rect\"=\"0 0 120 160\"\n[g]\n\"widget\"=\"group\"\n"
                       "\"rect\"=\"0 0 120 150\"\n[g\\b0]\n\"widget\"=\"button\"\n\"onclick\"=\"Clicked\"\n"},
               {"error", "[this]\n\"widget\"=\"testdlg\"\n"},
               {"guimain", kGuiMainDocument}});
    Manager();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    m_root->RegisterUIFunction(W(u"Clicked"), &Clicked);
    // Built and not laid out: no scroll update yet.
    QorWidget* dlg = BuildPlainWidget(W(u"dlg"), m_root, false);
    auto* g = static_cast<QorGrid*>(dlg->FindChild(W(u"g"), true));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->CurrentPage(), 0);
    EXPECT_EQ(g->InvokeHotKey('1', 0), 0);
    EXPECT_EQ(m_calls, Names({}));
}

TEST_F(GridTest, MoreClicksFocusVisibilityAndRemovedChildren) {
    QorGrid* g = ShowGrid("\"rows\"=3\n\"cols\"=3\n", 10);
    auto* more = static_cast<QorButton*>(g->Cells()[8].widget);
    ASSERT_NE(more, nullptr);
    more->Click();
    EXPECT_EQ(g->CurrentPage(), 2) << "the \"more\" click turns the page";
    m_root->UpdateScreen();
    EXPECT_EQ(g->CurrentPage(), 2);
    // Focus to a widget of page 1 shows page 1.
    ASSERT_TRUE(m_root->SetFocusWidget(B(2)));
    EXPECT_EQ(m_root->FocusWidget(), B(2)) << "the page shown for it keeps the focus there";
    EXPECT_EQ(g->CurrentPage(), 1);
    g->EnsureVisibility(m_dialog);
    ExpectReports({About("dlg\\g", "QorGrid::EnsureVisibility() -- Widget must be parent to ensure visibility.")});
    EXPECT_EQ(g->CurrentPage(), 1);
    // A removed child empties its cell; the next layout fills it with the next one.
    B(1)->Remove();
    EXPECT_EQ(CellNames(g)[1], "-");
    m_root->UpdateScreen();
    m_root->FlushDeletions();
    // The nine buttons left fill the nine cells exactly, so the second page goes, and the "more"
    // buttons and fillers with it.
    EXPECT_EQ(g->PageCount(), 1);
    EXPECT_EQ(CellNames(g), Names({"b0", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"}));
}

TEST_F(GridTest, BadDeclarationsStayInsideTheCells) {
    // For these declarations the test expects no exact cells, just at least one page, and that
    // digit keys, other keys and page turns run through.
    for (const char* keys : {"\"rows\"=255\n\"cols\"=1\n", "\"rows\"=1\n\"cols\"=255\n", "\"rows\"=-4\n\"cols\"=70000\n",
                             "\"rows\"=2\n\"cols\"=2\n\"morebuttonstyle\"=\"nothing\"\n"}) {
        SCOPED_TRACE(keys);
        QorGrid* g = ShowGrid(keys, 6, "");
        ASSERT_NE(g, nullptr);
        EXPECT_GE(g->PageCount(), 1);
        for (int key = 0; key < 0x80; ++key)
            g->InvokeHotKey(key, 0);
        g->NextPage();
        g->PrevPage();
        m_root->UpdateScreen();
    }
    // Without "more" and filler declarations their cells stay empty.
    QorGrid* g = ShowGrid("\"rows\"=2\n\"cols\"=2\n", 5, "\"morebuttonstyle\"=\"nothing\"\n");
    // The cell of the "more" button stays reserved even with no widget to put there: three buttons
    // go on page 1 and b3 starts page 2.
    EXPECT_EQ(CellNames(g), Names({"b0", "b1", "b2", "-", "b3", "b4", "-", "-"}));
}

TEST_F(GridTest, AFlipSlidesTheOldPageOutAndTheNewIn) {
    QorGrid* g = ShowGrid("\"rows\"=1\n\"cols\"=1\n", 2);
    // Two pages of one green and one red widget filling the page.
    HeapDelete(m_root);
    m_root = nullptr;
    m_manager.reset();
    WritePack({{"dlg", "[this]\n\"widget\"=\"testdlg\"\n\"rect\"=\"0 0 120 160\"\n[g]\n\"widget\"=\"group\"\n"
                       "\"rect\"=\"0 0 120 160\"\n[g\\a]\n\"widget\"=\"animated\"\n\"rect\"=\"0 0 120 160\"\n"
                       "[g\\b]\n\"widget\"=\"animated\"\n\"rect\"=\"0 0 120 160\"\n"},
               {"error", "[this]\n\"widget\"=\"testdlg\"\n"},
               {"guimain", kGuiMainDocument}});
    Manager();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    QorWidget* dlg = m_root->ShowDialog(W(u"dlg"), true);
    g = static_cast<QorGrid*>(dlg->FindChild(W(u"g"), true));
    // Going by the pixels expected below, the high byte of a colour lands in the low five bits of
    // a pixel: 0xFF0000 shows as 0x001F, and 0x00FF00 as 0x07E0.
    static_cast<TestAnimated*>(dlg->FindChild(W(u"a"), true))->colour = 0x00FF00;
    static_cast<TestAnimated*>(dlg->FindChild(W(u"b"), true))->colour = 0xFF0000;
    m_root->UpdateScreen();
    ASSERT_EQ(g->PageCount(), 2);
    // The count before the turn is also the index of the first frame presented after it.
    const size_t first = m_mgr.Presents();
    g->NextPage();
    m_root->UpdateScreen();
    // The limit of 100 ticks ends the loop even if the flip never reports that it is finished.
    for (int i = 0; i < 100 && !g->IsFinished(); ++i) {
        Tick(1);
        m_mgr.DrawLayers(true);
        m_mgr.Present();
    }
    m_root->UpdateScreen();
    EXPECT_EQ(g->CurrentPage(), 2);
    // At least three new frames are needed, so that first + 1 is neither the first nor the last of
    // them.
    ASSERT_GT(m_mgr.Presents(), first + 2);
    // A frame in the middle of the slide: green (the old page) on the left, red (the new) on the right.
    const std::vector<uint16_t> middle = m_mgr.Frame(first + 1);
    ASSERT_FALSE(middle.empty());
    EXPECT_EQ(middle[80 * kScreenW + 2], 0x07E0);
    EXPECT_EQ(middle[80 * kScreenW + kScreenW - 2], 0x001F);
    const std::vector<uint16_t> last = m_mgr.Frame(m_mgr.Presents() - 1);
    EXPECT_EQ(last[80 * kScreenW + 2], 0x001F) << "the new page in place";
    WriteFrames("widgets_grid_flip.png", first);

    // A child removed while a flip runs: the layer paints what is left, the next layout fills the cells.
    g->PrevPage();
    m_root->UpdateScreen();
    Tick(1);
    m_mgr.DrawLayers(true);
    // Page 1 is sliding back in here, and this is its only widget. It goes after one drawn step,
    // so the layer has to finish the slide without it.
    dlg->FindChild(W(u"a"), true)->Remove();
    for (int i = 0; i < 100 && !g->IsFinished(); ++i) {
        Tick(1);
        m_mgr.DrawLayers(true);
        m_mgr.Present();
    }
    m_root->UpdateScreen();
    m_root->FlushDeletions();
    EXPECT_EQ(g->PageCount(), 1);
    EXPECT_EQ(CellNames(g), Names({"b"}));
}

} // namespace
} // namespace uitest
