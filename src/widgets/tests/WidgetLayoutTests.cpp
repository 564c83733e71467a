/*
 * Builds small widget trees from declarations and compares the boxes, anchor records and error
 * reports that layout leaves behind. Declarations give a rect as left, top, width and height,
 * while Box returns the four edges, so "5 5 20 10" reads back as 5, 5, 25, 15. Tests that look
 * only at anchor parsing build with layout off, and the others let the build place and flex the
 * children. A loop that builds several trees resets the host and then the manager before the next
 * documents are written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetFixture.h"

namespace {

using namespace WidgetState;
using uitest::W;

class WidgetLayoutTest : public uitest::WidgetTest {
protected:
    std::string Label(const std::string& name, const std::string& keys) {
        return "[" + name + "]\n\"widget\"=\"label\"\n" + keys;
    }
};

TEST_F(WidgetLayoutTest, ParentAnchorsPlaceCornersAtAnyScale) {
    const std::string doc = "\"rect\"=\"0 0 100 80\"\n" +
                            Label("nw", "\"rect\"=\"0 0 10 10\"\n\"anchorto\"=\"parent;NW;4\"\n") +
                            Label("se", "\"rect\"=\"0 0 10 10\"\n\"anchorto\"=\"parent;se;0\"\n");
    for (int32_t scale : {64, 128}) {
        // The scale is set before the tree is built, so that the build itself sees it.
        m_graphics.SetScale(scale);
        m_host.Reset();
        m_manager.reset();
        Documents(doc);
        QorWidget* d = Build();
        const int k = scale / 64;
        // Offsets scale along with sizes: at 64 the corner is at 4, at 128 it is at 8 and the
        // widget is 20 wide. For "se" the parent's 100 by 80 less the widget's 10 gives 90 and 70.
        EXPECT_EQ(Box(Get(d, u"nw")), (std::vector<int>{4 * k, 4 * k, 14 * k, 14 * k})) << scale;
        EXPECT_EQ(Box(Get(d, u"se")), (std::vector<int>{90 * k, 70 * k, 100 * k, 80 * k})) << scale;
    }
}

TEST_F(WidgetLayoutTest, ASiblingAnchorPutsTheWidgetBesideItWithItsOwnRecordMirrored) {
    Documents(Label("a", "\"rect\"=\"5 5 20 10\"\n") +
              Label("b", "\"rect\"=\"0 0 10 10\"\n\"anchorto\"=\"a;E;10;parent;N;5\"\n"));
    QorWidget* d = Build();
    QorWidget* b = Get(d, u"b");
    // The right edge of a is 5 + 20 = 25, and the offset of 10 puts b at 35; the parent's top plus
    // 5 gives its y.
    EXPECT_EQ(Box(b), (std::vector<int>{35, 5, 45, 15}));
    ASSERT_EQ(b->Anchors().Count(), 2u);
    // "a;E" means b stands east of a, so b records it on its own west side, together with the
    // offset.
    EXPECT_EQ(b->Anchors()[0].anchorW, 1);
    EXPECT_EQ(b->Anchors()[0].anchorE, 0);
    EXPECT_EQ(b->Anchors()[0].offsetW, 10);
    EXPECT_EQ(Get(d, u"a")->AnchoredWidgets()[0].anchorE, 1) << "the target keeps the letters as written";
}

TEST_F(WidgetLayoutTest, MalformedTriplesAndBadPiecesAreReported) {
    // "two" has two pieces where triples are needed. InitializeLayout stops there, so its "z" is
    // not taken over, while "hflex" was already read at construction.
    Documents(Label("two", "\"anchorto\"=\"parent;N\"\n\"hflex\"=2\n\"z\"=7\n") +
              Label("x", "\"anchorto\"=\"parent;NX;0\"\n") +
              Label("off", "\"anchorto\"=\"parent;N;3x;parent;W;+;parent;E;;parent;S;+3\"\n") +
              Label("who", "\"anchorto\"=\"nobody;N;0\"\n"));
    QorWidget* d = Build(u"dlg", false);
    // A bad direction is reported about the target, here the parent "dlg"; a bad count, offset or
    // name is reported about the widget that declares it.
    ExpectReports({About("dlg\\two", "QorWidget::InitializeLayout() -- Malformed anchor property for widget two."),
                   About("dlg", "QorWidget::AddAnchorRelationship() -- Invalid anchoring direction definition: 'NX'"),
                   About("dlg\\off", "QorWidget::InitializeLayout() -- Offset is not numeric: \"3x\"."),
                   About("dlg\\off", "QorWidget::InitializeLayout() -- Offset is not numeric: \"+\"."),
                   About("dlg\\off", "QorWidget::InitializeLayout() -- Offset is not numeric: \"\"."),
                   About("dlg\\who", "QorWidget::InitializeLayout() -- Cannot find widget named nobody for anchoring.")});
    QorWidget* two = Get(d, u"two");
    EXPECT_EQ(two->HFlex(), 2) << "the constructor's value stays";
    EXPECT_EQ(two->Z(), 0) << "z is not read after a malformed value";
    EXPECT_EQ(Get(d, u"off")->Anchors().Count(), 1u) << "only +3 is numeric";
}

TEST_F(WidgetLayoutTest, PairedSiblingsKeepTheFirstOffsetsAndASideTakesOneWidget) {
    // Both a and b declare the same pairing with different offsets, 4 and 6. For c, the parent's
    // north and a's south both claim its north side.
    Documents(Label("a", "\"rect\"=\"0 0 10 10\"\n\"anchorto\"=\"b;W;4\"\n") +
              Label("b", "\"rect\"=\"0 0 10 10\"\n\"anchorto\"=\"a;E;6\"\n") +
              Label("c", "\"rect\"=\"0 0 10 10\"\n\"anchorto\"=\"parent;N;0;a;S;0\"\n"));
    QorWidget* d = Build(u"dlg", false);
    // The target of a relation reports about it.
    ExpectReports({About("dlg\\a", "QorWidget::AddAnchorRelationship() -- Inconsistent anchoring offset definitions "
                                    "with paired widget [b]."),
                   About("dlg\\a", "QorWidget::AddAnchorRelationship() -- Attempting to anchor paired widget [c] to more "
                                "than one widget in the same direction on the same axis.")});
    // The 4 that a declared was recorded first and stays; the 6 from b is only reported.
    EXPECT_EQ(Get(d, u"b")->Anchors()[0].offsetW, 4);
    // The second claim on the north side is dropped, which leaves the anchor to the parent.
    EXPECT_EQ(Get(d, u"c")->Anchors().Count(), 1u);
}

TEST_F(WidgetLayoutTest, AHiddenSiblingCollapsesUnlessItsStateLeavesLayoutAlone) {
    for (int affects : {1, 0}) {
        m_host.Reset();
        m_manager.reset();
        Documents(Label("a", "\"rect\"=\"0 0 30 10\"\n\"anchorto\"=\"parent;W;5\"\n\"visible\"=0\n"
                             "\"state_affects_layout\"=" + std::to_string(affects) + "\n") +
                  Label("b", "\"rect\"=\"0 0 10 10\"\n\"anchorto\"=\"a;E;2\"\n"));
        QorWidget* d = Build();
        // Shown or counted, a spans 5 to 35 and b starts at 35 + 2 = 37. Collapsed, a has no width
        // and b starts at 5 + 2 = 7.
        EXPECT_EQ(Box(Get(d, u"b"))[0], affects ? 7 : 37) << affects;
    }
}

TEST_F(WidgetLayoutTest, WeightsShareTheSpaceAndTheFirstTakesTheRemainder) {
    // The pair names each other and the parent on the outer sides, which makes one chain across
    // the full 100.
    Documents("\"rect\"=\"0 0 100 50\"\n" +
              Label("a", "\"rect\"=\"0 0 1 10\"\n\"hflex\"=1\n\"anchorto\"=\"parent;W;0;b;W;0\"\n") +
              Label("b", "\"rect\"=\"0 0 1 10\"\n\"hflex\"=2\n\"anchorto\"=\"a;E;0;parent;E;0\"\n"));
    QorWidget* d = Build();
    // Anchored only across, each is centred along the parent's height.
    EXPECT_EQ(Box(Get(d, u"a")), (std::vector<int>{0, 20, 34, 30}));
    // The weights 1 and 2 share 100 as 33 and 66; the 1 left over goes to a, so the border between
    // them is at 34 and b still ends at the parent's edge.
    EXPECT_EQ(Box(Get(d, u"b")), (std::vector<int>{34, 20, 100, 30}));
}

TEST_F(WidgetLayoutTest, FixedMembersWiderThanTheSpaceLeaveTheFlexingOnesAtZero) {
    // The fixed 150 of b exceeds the parent's 100, so the space left for a would be negative.
    Documents("\"rect\"=\"0 0 100 50\"\n" +
              Label("a", "\"rect\"=\"0 0 20 10\"\n\"hflex\"=1\n\"anchorto\"=\"parent;W;0;b;W;0\"\n") +
              Label("b", "\"rect\"=\"0 0 150 10\"\n\"anchorto\"=\"a;E;0;parent;E;0\"\n"));
    QorWidget* d = Build();
    // Every flex of the chain reports again (each sweep and iteration that reaches it).
    const std::vector<std::string> reports = m_errors.Take();
    // Without this check an empty list would pass the loop below without proving anything.
    ASSERT_FALSE(reports.empty());
    for (const std::string& text : reports)
        EXPECT_EQ(text, About("dlg\\a", "QorWidget::FlexOnAxis() -- Flexing failing due to insufficient space."));
    EXPECT_EQ(Box(Get(d, u"a"))[2] - Box(Get(d, u"a"))[0], 0);
}

// A chain a, b (fixed), c between the parent's sides; what was measured for it must not outlive a
// change: the tree laid out again ends where a tree built from the changed declarations does.
TEST_F(WidgetLayoutTest, AChainLaidOutAgainFollowsEveryChangeOfItsMembersAndParent) {
    // The strings describe the declaration after the change, and the function makes the same
    // change on a tree that is already laid out. The two must agree, or the comparison means
    // nothing.
    struct Case {
        const char* what;
        std::string parentRect, bKeys, aFlex;
        void (*change)(QorWidget* d, QorWidget* a, QorWidget* b, QorWidget* c);
    };
    const auto chain = [this](const Case& k, bool changed) {
        // Before any change, the 20 of b and two gaps of 2 leave 76 of the 100, so a and c get 38
        // each. With b at 40 there are 56 left, 28 each.
        return "\"rect\"=\"" + (changed ? k.parentRect : std::string("0 0 100 50")) + "\"\n" +
               Label("a", "\"rect\"=\"0 0 1 10\"\n\"hflex\"=" + (changed ? k.aFlex : std::string("1")) +
                              "\n\"anchorto\"=\"parent;N;0;parent;W;0;b;W;2\"\n") +
               Label("b", (changed ? k.bKeys : std::string("\"rect\"=\"0 0 20 10\"\n")) +
                              "\"anchorto\"=\"parent;N;0;a;E;2;c;W;2\"\n") +
               Label("c", "\"rect\"=\"0 0 1 10\"\n\"hflex\"=1\n\"anchorto\"=\"parent;N;0;b;E;2;parent;E;0\"\n");
    };
    const std::string b20 = "\"rect\"=\"0 0 20 10\"\n";
    const Case cases[] = {
        {"b wider", "0 0 100 50", "\"rect\"=\"0 0 40 10\"\n", "1",
         [](QorWidget*, QorWidget*, QorWidget* b, QorWidget*) {
             const ShortRect r = b->GetRect();
             // SetRect takes a width and a height, unlike the edges that GetRect returns, so the
             // corner is kept and 40 is the new width.
             b->SetRect(r.left, r.top, 40, 10);
         }},
        {"b hidden", "0 0 100 50", b20 + "\"visible\"=0\n", "1",
         [](QorWidget*, QorWidget*, QorWidget* b, QorWidget*) { b->SetState(kVisible, false); }},
        {"a heavier", "0 0 100 50", b20, "3",
         [](QorWidget*, QorWidget* a, QorWidget*, QorWidget*) { a->SetHFlex(3); }},
        {"parent wider", "0 0 150 50", b20, "1",
         [](QorWidget* d, QorWidget* a, QorWidget*, QorWidget* c) {
             d->SetRect(0, 0, 150, 50);
             // The case marks the two flexing members itself, because their widths depend on the
             // parent's new width.
             a->SetState(kNeedsLayout, true);
             c->SetState(kNeedsLayout, true);
         }},
    };
    for (const Case& k : cases) {
        std::vector<std::vector<int>> want;
        // The changed declaration comes first, because its boxes are the result that the second
        // tree has to reach.
        for (bool changed : {true, false}) {
            m_host.Reset();
            m_manager.reset();
            Documents(chain(k, changed));
            QorWidget* d = Build();
            QorWidget *a = Get(d, u"a"), *b = Get(d, u"b"), *c = Get(d, u"c");
            if (changed) {
                want = {Box(a), Box(b), Box(c)};
                continue;
            }
            // If the unchanged tree already had the wanted box, a stale measurement would go
            // unnoticed.
            ASSERT_NE(Box(a), want[0]) << k.what << ": the change must move something";
            k.change(d, a, b, c);
            d->LayoutChildren();
            EXPECT_EQ(Box(a), want[0]) << k.what;
            EXPECT_EQ(Box(b), want[1]) << k.what;
            EXPECT_EQ(Box(c), want[2]) << k.what;
        }
    }
}

TEST_F(WidgetLayoutTest, FlexingAgainSeesAWiderPartnerAndAMemberThatLeft) {
    Documents("\"rect\"=\"0 0 100 50\"\n" +
              Label("a", "\"rect\"=\"0 0 1 10\"\n\"hflex\"=1\n\"anchorto\"=\"parent;W;0;b;W;0\"\n") +
              Label("b", "\"rect\"=\"0 0 1 10\"\n\"hflex\"=1\n\"anchorto\"=\"a;E;0;parent;E;0\"\n"));
    QorWidget* d = Build();
    QorWidget* a = Get(d, u"a");
    // The build already gave each of the two 50, so flexing again resizes nothing and returns 0.
    EXPECT_EQ(a->FlexOnAxis(true), 0);
    // The list is shared between calls and holds the members of the chain that was flexed last,
    // here a and b.
    ASSERT_EQ(FlexChainList()->Count(), 2u);
    d->SetRect(0, 0, 150, 50);
    EXPECT_EQ(a->FlexOnAxis(true), 1) << "the parent is the chain's partner on both sides";
    const std::vector<int> ra = Box(a), rb = Box(Get(d, u"b"));
    // The two equal weights split the new 150 into 75 each. Only widths are compared, since
    // flexing does not move the widgets.
    EXPECT_EQ(ra[2] - ra[0], 75) << "flexing sizes; the next anchor pass places";
    EXPECT_EQ(rb[2] - rb[0], 75);
    Get(d, u"b")->Remove();
    // Remove only queues b; the flush deletes it, so the next flex has to find its chain from the
    // anchors that a still has.
    m_host.Flush();
    EXPECT_EQ(a->FlexOnAxis(true), 0);
    EXPECT_EQ(FlexChainList()->Count(), 1u);
}

// Offsets near the 32-bit limits: positions are summed wide and rectangles keep their low 16 bits.
TEST_F(WidgetLayoutTest, OffsetsAtTheIntegerLimitsWrapPositionsWithoutOverflow) {
    // When leftKnown is false the left edge is not compared, and only the width of 10 has to
    // survive the large sums.
    struct Case {
        const char* anchors;
        bool leftKnown;
        int left;
    };
    const Case cases[] = {
        {"parent;N;0;parent;W;2147483647", true, -1}, // 0x7FFFFFFF keeps 0xFFFF
        {"parent;N;0;parent;E;-2147483648", true, 90}, // 100 + 2^31 - 10 keeps 90
        {"parent;N;0;parent;W;2000000000;parent;E;-2000000000", false, 0}, // centring sums past 2^31
    };
    for (const Case& k : cases) {
        m_host.Reset();
        m_manager.reset();
        Documents("\"rect\"=\"0 0 100 50\"\n" +
                  Label("a", "\"rect\"=\"0 0 10 10\"\n\"anchorto\"=\"" + std::string(k.anchors) + "\"\n"));
        const std::vector<int> box = Box(Get(Build(), u"a"));
        // Right and left are cut to 16 bits in the same way, so their difference holds: a left of
        // -1 goes with a right of 9.
        EXPECT_EQ(box[2] - box[0], 10) << k.anchors;
        if (k.leftKnown) {
            EXPECT_EQ(box[0], k.left) << k.anchors;
        }
    }
}

TEST_F(WidgetLayoutTest, RectanglesAndZAreKeptInRange) {
    Documents(Label("z0", "\"z\"=0\n") + Label("z16", "\"z\"=16\n") + Label("z256", "\"z\"=256\n"));
    QorWidget* d = Build(u"dlg", false);
    // The 256 ends up with the report for values below the minimum and becomes 1 like the 0,
    // instead of being lowered to 15 like the 16.
    ExpectReports({About("dlg\\z0", "QorWidget::SetZ() -- Z order value below minimum (1)."),
                   About("dlg\\z16", "QorWidget::SetZ() -- Z order value above maximum (15)."),
                   About("dlg\\z256", "QorWidget::SetZ() -- Z order value below minimum (1).")});
    EXPECT_EQ(Get(d, u"z0")->Z(), 1);
    EXPECT_EQ(Get(d, u"z16")->Z(), 15);
    QorWidget* w = Get(d, u"z256");
    EXPECT_EQ(w->Z(), 1);
    w->SetRect(1, 2, -5, 3);
    ExpectReports({About("dlg\\z256", "QorWidget::SetRect() -- Attempted to set an invalid width of -5, defaulting to "
                                      "a width of 0.")});
    // A width of 0 puts the right edge on the left one, at 1, while the height of 3 still counts:
    // 2 + 3 = 5.
    EXPECT_EQ(Box(w), (std::vector<int>{1, 2, 1, 5}));
    // Taking the flag also clears it, so that the next check sees only what the second SetRect
    // raises. That call passes the width of 0 which replaced the -5.
    w->TakeRedraw();
    w->SetRect(1, 2, 0, 3);
    EXPECT_FALSE(w->TakeRedraw()) << "the same rectangle raises nothing";
}

TEST_F(WidgetLayoutTest, UnresolvableAnchorsEndAfterTheirSweeps) {
    // a and b wait for each other; loose waits for a; self for itself.
    Documents(Label("loose", "\"anchorto\"=\"a;S;0\"\n") + Label("a", "\"anchorto\"=\"b;S;0\"\n") +
              Label("b", "\"anchorto\"=\"a;N;0\"\n") + Label("self", "\"anchorto\"=\"self;E;0\"\n"));
    // The build has to come back although no order of placing can satisfy these anchors.
    QorWidget* d = Build();
    const std::string again = "QorWidget::AnchorChildren() -- Anchoring appears to be recursing too much; breaking out.";
    const std::string centre =
        "QorWidget::CenterChildAnchors() -- Centering appears to be recursing too much; breaking out.";
    // Both passes give up with one report each, made about the parent whose children they were
    // placing.
    ExpectReports({About("dlg", again), About("dlg", centre)});
    EXPECT_TRUE(Get(d, u"loose")->TestState(kPositioned, false)) << "LayoutChildren settles every child at its end";
}

TEST_F(WidgetLayoutTest, MirroringKeepsEvenWidthsInsideTheParent) {
    Documents("\"rect\"=\"0 0 101 50\"\n" + Label("a", "\"rect\"=\"10 0 21 10\"\n"));
    QorWidget* a = Get(Build(), u"a");
    a->MirrorLayout();
    // The gap of 10 on the left becomes the gap on the right: the new left edge is 101 - 10 - 21 =
    // 70, the new right edge is 91, and 101 - 91 = 10. Top and bottom stay.
    EXPECT_EQ(Box(a), (std::vector<int>{100 - 10 - 20, 0, 70 + 21, 10}));
}

} // namespace
