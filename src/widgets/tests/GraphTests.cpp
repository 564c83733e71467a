// The bar graph: bar heights against the maximum, column places and gaps, the not-wide-enough report,
// the stacked bar's order and styles, row widgets anchored to their bars, and declarations that
// would divide by zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "widgets/QorGraph.h"
#include "widgets/UIDataSource.h"

namespace {

using namespace uitest;

// Builds dialogs holding one graph and checks the numbers it lays itself out with, not its pixels.
// The graph names the data source "held"; the fixture registers AnswerHeld on the event bus, which
// answers the request with a new HeldRowsSource, so it must be registered before a dialog is
// built. Graph() writes the declarations and rows into a pack and returns the built graph, which
// the tests question through BarRect, Gap, PlanBars and AnchorRect.
int32_t AnswerHeld(uint32_t, CEventPayload* payload) {
    if (payload != nullptr && payload->kind == kPayloadWidgetSource)
        static_cast<DataSourceRequest*>(payload)->result = HeapNew<HeldRowsSource>();
    return 0;
}

std::vector<int> Rect4(const ShortRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

class GraphTest : public WidgetTest {
protected:
    GraphTest() {
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerHeld, &request, 1);
    }
    ~GraphTest() override {
        m_host.Reset();
        GetEventBus()->RemoveCallback(&AnswerHeld);
    }
    // A dialog with the graph "g" of the keys at the rectangle, its rows "Bars" from the list given.
    QorGraph* Graph(const std::string& rect, const std::string& keys, const std::string& rows = "") {
        // A second call in one test destroys the first dialog, so earlier graph pointers must not
        // be used after it. The widgets go before the manager they were built with.
        m_host.Reset();
        if (m_manager) {
            UICfgMgr::SetInstance(nullptr);
            m_manager.reset();
        }
        // The keys end the graph's own section, so each must be a whole line. The bar_row style
        // applies only where a test names it in "datasourcestyle".
        WritePack({{"dlg", "[this]\n\"rect\"=\"0 0 240 320\"\n[g]\n\"widget\"=\"graph\"\n\"rect\"=\"" + rect +
                               "\"\n\"datasource\"=\"held\"\n\"data\"=\"Bars\"\n" + keys},
                   {"ui_ds", "[Bars]\n" + rows},
                   {"styles_datasource", "[bar_row]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 5 5\"\n"
                                         "\"anchorto\"=\"parent;NSEW;0\"\n"},
                   {"error", kErrorDocument},
                   {"guimain", kGuiMainDocument}});
        Manager();
        m_host.MakeRoot(240, 320);
        QorWidget* d = Build();
        return static_cast<QorGraph*>(d->FindChild(W(u"g"), true));
    }
    static std::vector<int> Lefts(QorGraph* g) {
        OwnedPtrArray<QorGraph::Bar> bars(8);
        g->PlanBars(bars);
        std::vector<int> lefts;
        for (uint32_t i = 0; i < bars.Count(); ++i)
            lefts.push_back(bars.GetAt(i)->rect.left);
        return lefts;
    }
};

TEST_F(GraphTest, BarsScaleAgainstTheMaximumAndAreAtLeastOnePixelHigh) {
    QorGraph* g = Graph("0 0 200 100", "");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Kind(), WidgetKind::kGraph);
    // At height 100 and maximum 100 the top is 100 - value, so 74 gives 26. For 0 and -20 the one
    // pixel minimum holds the top at 99.
    struct Case {
        int value;
        int top;
    } const cases[] = {{50, 50}, {0, 99}, {1, 99}, {100, 0}, {74, 26}, {-20, 99}};
    for (const Case& c : cases)
        EXPECT_EQ(g->BarRect(c.value, 0).top, c.top) << c.value;
    EXPECT_EQ(g->BarRect(50, 0).bottom, 100);
}

TEST_F(GraphTest, ColumnsShareTheWidthAndANarrowGraphReportsAndTouches) {
    QorGraph* g = Graph("0 0 200 100", "\"num_columns\"=4\n", "\"0\"=\"a;40\"\n\"1\"=\"b;80\"\n");
    ASSERT_NE(g, nullptr);
    // Bars are 10 wide here: (200 - 4 * 10) / 4 = 40. Half a gap precedes the first bar and each
    // step is 10 + 40.
    EXPECT_EQ(g->Gap(), 40);
    EXPECT_EQ(Lefts(g), (std::vector<int>{20, 70, 120, 170}));
    OwnedPtrArray<QorGraph::Bar> bars(8);
    g->PlanBars(bars);
    EXPECT_EQ(Rect4(bars.GetAt(1)->rect), (std::vector<int>{70, 20, 80, 100}));
    EXPECT_EQ(bars.GetAt(3)->rect.top, 99) << "a place without a row shows a bar 1 high";
    EXPECT_EQ(Narrow(bars.GetAt(0)->style), "Graph");

    QorGraph* narrow = Graph("0 0 30 100", "\"num_columns\"=4\n");
    ExpectReports({About("dlg\\g", "QorGraph::Layout() -- Widget is not wide enough to display full graph.")});
    // Four bars of 10 need 40 pixels and there are 30, so the gap drops to 0 and only the three
    // bars that fit are planned.
    EXPECT_EQ(narrow->Gap(), 0);
    EXPECT_EQ(Lefts(narrow), (std::vector<int>{0, 10, 20}));
}

TEST_F(GraphTest, TheStackedBarDrawsTheLargestFirstInTheRowsStyles) {
    QorGraph* g = Graph("0 0 40 100", "\"graph_type\"=2\n\"bar_style\"=\"Bar\"\n",
                        "\"0\"=\"a;10\"\n\"1\"=\"b;60\"\n\"2\"=\"c;30\"\n");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Gap(), 30);
    // This row carries its own style suffix and is drawn in "Red"; the rows without one fall back
    // to "Bar".
    DSItem styled;
    styled.value = 45;
    styled.styleSuffix.Assign(u"Red");
    g->DataSource()->AddRow(styled);
    OwnedPtrArray<QorGraph::Bar> bars(8);
    g->PlanBars(bars);
    std::vector<std::string> drawn;
    for (uint32_t i = 0; i < bars.Count(); ++i) {
        EXPECT_EQ(bars.GetAt(i)->rect.left, 15);
        EXPECT_EQ(bars.GetAt(i)->rect.bottom, 100);
        drawn.push_back(std::to_string(100 - bars.GetAt(i)->rect.top) + " " + Narrow(bars.GetAt(i)->style));
    }
    // The bars share one column, so the order matters: a 60 drawn last would cover the 45, 30 and
    // 10.
    EXPECT_EQ(drawn, (std::vector<std::string>{"60 Bar", "45 Red", "30 Bar", "10 Bar"}));
}

TEST_F(GraphTest, ARowWidgetAnchoredToTheGraphTakesItsBar) {
    QorGraph* g = Graph("10 10 200 100", "\"num_columns\"=4\n\"datasourcestyle\"=\"bar_row\"\n",
                        "\"0\"=\"a;40\"\n\"1\"=\"b;80\"\n");
    ASSERT_NE(g, nullptr);
    UIDataSource* source = g->DataSource();
    ASSERT_NE(source, nullptr);
    QorWidget* second = source->GetRowWidget(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Rect4(g->AnchorRect(1, 1, 1, 1, second)), (std::vector<int>{70, 20, 80, 100}));
    // The label is 5 x 5 and the bar 10 x 80, so 70 + 2.5 and 20 + 37.5 come out as 73 and 58.
    EXPECT_EQ(Rect4(second->GetRect()), (std::vector<int>{73, 58, 78, 63})) << "centred on its bar";
}

TEST_F(GraphTest, DeclarationsThatWouldDivideByZeroOrNameNoTypeDrawNothingUnusual) {
    QorGraph* g = Graph("0 0 200 100", "\"max_value\"=0\n\"num_columns\"=0\n\"bar_width\"=-5\n");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->BarRect(1, 0).top, 0) << "maximum 1";
    EXPECT_EQ(g->BarWidth(), 0);
    // The negative bar width counts as 0, which leaves the full 200 as gap and puts the bar at
    // half of it.
    EXPECT_EQ(g->Gap(), 200) << "one column";
    EXPECT_EQ(Lefts(g), (std::vector<int>{100}));

    QorGraph* odd = Graph("0 0 200 100", "\"graph_type\"=7\n\"num_columns\"=2\n\"bar_width\"=30000\n");
    ExpectReports({About("dlg\\g", "QorGraph::Layout() -- Widget is not wide enough to display full graph.")});
    EXPECT_EQ(odd->BarWidth(), 30000);
    EXPECT_EQ(odd->Gap(), 0) << "laid out as a column graph";
    // Type 7 still gets a column layout, but its bar rectangle is empty, and no bar 30000 wide
    // fits into 200.
    EXPECT_EQ(Rect4(odd->BarRect(50, 1)), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Lefts(odd), (std::vector<int>{}));
}

} // namespace
