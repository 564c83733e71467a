/*
 * Checks what a widget does outside of placing: reading its keys, changing state bits, finding
 * children, going away, offering voice commands and being made by the factory. Most trees come
 * from a declared document, but some widgets are made by hand with a path as their name, either to
 * use a class of the test or to reach a case that no declaration gives. State changes are judged
 * by their return value and by the layout and redraw flags they raise, so pending flags are
 * cleared before a measured change. Removal is split in two: a widget leaves its parent at once
 * and is deleted at the flush.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "dqorutil/CEventBus.h"
#include "widgets/UIKeywordTable.h"

namespace {

using namespace WidgetState;
using uitest::Narrow;
using uitest::W;

class WidgetBaseTest : public uitest::WidgetTest {};

TEST_F(WidgetBaseTest, TheConstructorReadsTheKeysWithTheirDefaults) {
    Documents("[a]\n\"widget\"=\"label\"\n\"text\"=\"Hello\"\n\"iconindex\"=300\n"
              "[b]\n\"widget\"=\"label\"\n\"pendraw\"=1\n\"visible\"=0\n\"reversebg\"=0\n");
    QorWidget* d = Build();
    // The section is [a], so the lookup by name ignores case.
    QorWidget* a = Get(d, u"A");
    QorWidget* b = Get(d, u"b");
    EXPECT_EQ(Narrow(a->Text()), "Hello");
    EXPECT_EQ(Narrow(a->DrawType()), "default");
    // The mask compares four bits at once. None of them is set by a key here, so this shows the
    // defaults, including that a label starts out inactive.
    EXPECT_EQ(a->State() & (kVisible | kReverseBackground | kStateAffectsLayout | kInactive),
              kVisible | kReverseBackground | kStateAffectsLayout | kInactive);
    EXPECT_FALSE(a->TestState(kPenDraw, false)) << "labels draw no pen unless asked";
    EXPECT_TRUE(b->TestState(kPenDraw, false));
    EXPECT_FALSE(b->TestState(kVisible, false));
    EXPECT_FALSE(b->TestState(kReverseBackground, false));
    EXPECT_TRUE(d->TestState(kPenDraw, false)) << "the base draws its pen by default";
    EXPECT_EQ(a->Z(), 1);
    EXPECT_EQ(a->Kind(), WidgetKind::kLabel);
}

TEST_F(WidgetBaseTest, BadValuesAreReportedAndReplacedByTheirDefaults) {
    // Each section carries its own fault, so every report can be told apart by its path; "vflex"
    // is valid and must survive the bad "hflex" beside it.
    Documents("[c5]\n\"widget\"=\"label\"\n\"case\"=5\n"
              "[cm]\n\"widget\"=\"label\"\n\"case\"=-1\n\"hflex\"=-2\n\"vflex\"=3\n"
              "[seven]\n\"widget\"=\"label\"\n\"autoshrinkfontsizes\"=\"20;18;16;14;12;10;8\"\n"
              "[two]\n\"widget\"=\"label\"\n\"autoshrinkfontsizes\"=\"20;18\"\n");
    QorWidget* d = Build();
    ExpectReports({About("dlg\\c5", "'Case' key has invalid value: '5'"),
                   About("dlg\\cm", "'Case' key has invalid value: '-1'"),
                   About("dlg\\cm", "QorWidget::SetHFlex() -- Horizontal flex must be a positive value."),
                   About("dlg\\seven", "Too many autoshrink font sizes"),
                   // Initialize reads the weights again.
                   About("dlg\\cm", "QorWidget::SetHFlex() -- Horizontal flex must be a positive value.")});
    EXPECT_EQ(Get(d, u"c5")->CaseMode(), 0);
    EXPECT_EQ(Get(d, u"cm")->HFlex(), 0);
    EXPECT_EQ(Get(d, u"cm")->VFlex(), 3);
    std::vector<int> seven, two;
    for (uint32_t i = 0; i < 5; ++i) {
        seven.push_back(Get(d, u"seven")->AutoShrinkSize(i));
        two.push_back(Get(d, u"two")->AutoShrinkSize(i));
    }
    // Five sizes are kept. Of the seven declared the last two are dropped, and a shorter list is
    // filled up with zeros.
    EXPECT_EQ(seven, (std::vector<int>{20, 18, 16, 14, 12}));
    EXPECT_EQ(two, (std::vector<int>{20, 18, 0, 0, 0}));
}

TEST_F(WidgetBaseTest, ToggledIsRefusedUnlessToggleableAndAButton) {
    Documents("[l]\n\"widget\"=\"label\"\n");
    QorWidget* label = Get(Build(), u"l");
    // Made without a parent and under the label's path, so both refusals below are reported about
    // the same path although they come from two widgets.
    QorWidget button(WidgetKind::kButton, W(u"dlg\\l"));
    EXPECT_EQ(button.SetState(kToggled, true), 0);
    // With the label toggleable the first check passes, so the refusal that follows comes from the
    // check of the kind.
    label->SetState(kToggleable, true);
    EXPECT_EQ(label->SetState(kToggled, true), 0);
    ExpectReports({About("dlg\\l", "QorWidget::SetState() -- Widget is not 'toggleable' so it cannot assume a "
                                   "'toggled' state."),
                   About("dlg\\l", "QorWidget::SetState() -- Non-button widgets cannot assume a 'toggled' state.")});
    button.SetState(kToggleable, true);
    EXPECT_EQ(button.SetState(kToggled, true), 1);
}

TEST_F(WidgetBaseTest, AnEqualBitChangesNothingAndHidingMarksParentAndOutsidePartners) {
    // The anchor makes b a partner of a: b takes its place from a's east edge, so hiding a can
    // move it.
    Documents("[a]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 10 10\"\n"
              "[b]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 10 10\"\n\"anchorto\"=\"a;E;0\"\n");
    QorWidget* d = Build(u"dlg", false);
    QorWidget* a = Get(d, u"a");
    QorWidget* b = Get(d, u"b");
    // Layout, redraw flag and prepare request are settled here; otherwise the checks for "nothing
    // raised" would find leftovers of the build.
    m_host.root->LayoutChildren();
    d->TakeRedraw();
    m_host.root->UpdateScreen();
    // Visible is already set, so the call returns 0 and raises no flag on the widget, its parent
    // or the root.
    EXPECT_EQ(a->SetState(kVisible, true), 0);
    EXPECT_FALSE(d->TakeRedraw());
    EXPECT_FALSE(d->TestState(kNeedsLayout, false));
    EXPECT_FALSE(m_host.root->PrepareRequested());
    EXPECT_EQ(a->SetState(kVisible, false), 1);
    EXPECT_TRUE(d->TestState(kNeedsLayout, false));
    EXPECT_TRUE(b->TestState(kNeedsLayout, false));
    EXPECT_TRUE(m_host.root->TestState(kNeedsLayout, false)) << "layout needs climb to the root";
    EXPECT_TRUE(m_host.root->PrepareRequested());
    EXPECT_TRUE(a->TakeRedraw());
}

TEST_F(WidgetBaseTest, VisibleAndDisabledCountThroughAncestors) {
    Documents("[g]\n\"widget\"=\"label\"\n\"visible\"=0\n\"disabled\"=1\n[g\\in]\n\"widget\"=\"label\"\n");
    QorWidget* inner = Get(Build(), u"in");
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->TestState(kVisible, false));
    // With ancestors counted, a widget is visible only if its ancestors are too, but it is
    // disabled as soon as one of them is.
    EXPECT_FALSE(inner->TestState(kVisible, true));
    EXPECT_FALSE(inner->TestState(kDisabled, false));
    EXPECT_TRUE(inner->TestState(kDisabled, true));
    // The two bits in one mask are tested on the widget alone, and both have to be set. The inner
    // widget is visible but not disabled.
    EXPECT_FALSE(inner->TestState(kVisible | kDisabled, true)) << "other bits are the widget's own";
    EXPECT_FALSE(inner->IsActive());
}

// Records the order in which widgets go.
std::vector<std::string> g_deleted;
// Reports its own deletion by name, so that the order within a tree can be compared.
class Tracked final : public QorWidget {
public:
    Tracked(const char16_t* path) : QorWidget(WidgetKind::kCustom, W(path)) {}
    // Name() can still be read here, because the base class is destroyed after this body.
    ~Tracked() override { g_deleted.push_back(Narrow(Name())); }
};

TEST_F(WidgetBaseTest, ADeletedParentDeletesItsChildrenLastFirstAndPartnersForgetThem) {
    // The widgets are made by hand below, but the document is still needed: InitializeLayout reads
    // the anchor of "out" from it.
    Documents("[p]\n[p\\one]\n[p\\two]\n[p\\three]\n[out]\n\"anchorto\"=\"p;S;0\"\n");
    QorWidget* d = HeapNew<QorWidget>(WidgetKind::kCustom, W(u"dlg"));
    d->SetParent(m_host.root, true);
    Tracked* p = HeapNew<Tracked>(u"dlg\\p");
    p->SetParent(d, true);
    // The parent takes ownership of what is attached to it; nothing in this test deletes these
    // widgets directly.
    for (const char16_t* name : {u"dlg\\p\\one", u"dlg\\p\\two", u"dlg\\p\\three"})
        HeapNew<Tracked>(name)->SetParent(p, true);
    QorWidget* out = HeapNew<QorWidget>(WidgetKind::kCustom, W(u"dlg\\out"));
    out->SetParent(d, true);
    out->InitializeLayout();
    ASSERT_EQ(out->Anchors().Count(), 1u);
    // The list outlives a single test, so it is emptied before the removal that is measured.
    g_deleted.clear();
    p->Remove();
    EXPECT_TRUE(g_deleted.empty()) << "deletion waits for the end of the event";
    EXPECT_EQ(d->IndexOfChild(p), -1);
    m_host.Flush();
    // The parent's own destructor body runs first, then the base deletes the children.
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"p", "three", "two", "one"}));
    // The anchor of "out" pointed at p, and it must be gone once p is deleted.
    EXPECT_EQ(out->Anchors().Count(), 0u);
    m_host.GetRootHolder()->Remove();
    EXPECT_EQ(m_host.root->QueuedDeletions(), 0u) << "the holder label is never removed";
}

TEST_F(WidgetBaseTest, FindChildPrefersDirectChildrenAndGetChildByNameNeverAnswersNull) {
    Documents("[a]\n\"widget\"=\"label\"\n[b]\n\"widget\"=\"label\"\n");
    QorWidget* d = Build();
    QorWidget* a = Get(d, u"a");
    // Its path ends in "b" too, so two widgets answer to that name. It hangs under a, which stands
    // before the direct child b, so a search that went into a first would find the wrong one.
    QorWidget deep(WidgetKind::kCustom, W(u"dlg\\b"));
    deep.SetParent(a, true);
    EXPECT_EQ(d->FindChild(W(u"B"), true), Get(d, u"b"));
    EXPECT_EQ(d->FindChild(W(u"b"), false), Get(d, u"b"));
    // An unknown name gives the root's holder label together with a report, so the caller gets a
    // widget to work with.
    EXPECT_EQ(d->GetChildByName(W(u"zz"), true), m_host.GetRootHolder());
    EXPECT_EQ(d->FindChildByKind(WidgetKind::kLabel), a);
    EXPECT_EQ(d->Child(5), nullptr);
    ExpectReports({About("dlg", "Can't find widget named 'zz'"),
                   About("dlg", "QorWidget::Child() -- Unable to return child at index 5.")});
    // A parent deletes its children, and this one lives on the stack, so it has to be detached
    // before the tree goes.
    a->RemoveChild(&deep);
}

TEST_F(WidgetBaseTest, VoiceCommandsTakeTheTextOrAltTextOnce) {
    Documents("[a]\n\"widget\"=\"label\"\n\"text\"=\"Go\"\n[b]\n\"widget\"=\"label\"\n\"alttext\"=\"Back\"\n");
    QorWidget* d = Build();
    VoiceCommandList list(8);
    for (QorWidget* w : {Get(d, u"a"), Get(d, u"b")}) {
        // Labels start out inactive, so the bit is cleared before the entries are asked for.
        w->SetState(kInactive, false);
        w->AddVoiceCommandEntry(list);
        w->AddVoiceCommandEntry(list);
    }
    // Four calls give two entries, because the second call for a widget adds nothing.
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(Narrow(list.GetAt(1)->text), "Back");
    EXPECT_EQ(Narrow(list.GetAt(1)->name), "b");
}

// Stands in for the part of a program that knows custom widget types. It is subscribed exactly as
// long as it lives, and it answers through the payload by filling in the created widget.
class Listener final : public CEventListener {
public:
    Listener() : CEventListener(kEventCustomWidget, 0) { Subscribe(); }
    ~Listener() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        auto* request = static_cast<CustomWidgetRequest*>(payload);
        // For other types the payload stays untouched, which leaves the request unanswered.
        if (request->type.EqualsText(u"compass"))
            request->created = HeapNew<QorWidget>(WidgetKind::kCompass, request->path);
        return 0;
    }
};

TEST_F(WidgetBaseTest, TheFactoryBuildsLabelsAsksForCustomTypesAndReportsTheRest) {
    Documents("[l]\n\"widget\"=\"label\"\n\"rect\"=\"1 2 3 4\"\n[L2]\n\"widget\"=\"Label\"\n"
              "[c]\n\"widget\"=\"compass\"\n[none]\n");
    // It has to exist before the build, since the factory asks for "compass" during it.
    Listener listener;
    QorWidget* d = Build(u"dlg", false);
    // The type is matched with its case, so "Label" is as unknown as the empty type of a section
    // without "widget". Each failure gives two reports, and the build goes on with the next
    // section.
    ExpectReports({About("dlg", "L2 in dlg.cfg:\nUnrecognized widget type: 'Label'"),
                   About("dlg", "Unrecognized key 'L2' in dlg.cfg"),
                   About("dlg", "none in dlg.cfg:\nUnrecognized widget type: ''"),
                   About("dlg", "Unrecognized key 'none' in dlg.cfg")});
    // Only "l" and "c" became children; the two unknown sections left nothing behind.
    EXPECT_EQ(d->GetChildCount(), 2u);
    EXPECT_EQ(Box(Get(d, u"l")), (std::vector<int>{1, 2, 4, 6}));
    EXPECT_EQ(Get(d, u"c")->Kind(), WidgetKind::kCompass);
    EXPECT_EQ(CreateWidget(W(u"dlg\\l"), W(u"this"), d), nullptr);
}

} // namespace
