// The road signs of the driving screen over the content's documents: the sign post of the normal
// views, the lane-assist group and the junction signs of the turn view, from sign records filled here.
#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include <cstring>

#include "app/AppCustomWidgets.h"
#include "app/DataSourceMgr.h"
#include "dqorutil/CEventBus.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/SignPanelSources.h"
#include "app_windows/driving/SignPosts.h"
#include "widgets/GuiRoot.h"

using drivingtest::DrivingTest;
using uitest::W;

namespace {

// Builds a heap record whose caller takes ownership; the tests here hand it to an OwnedPtrArray.
// The sign post flag is set on each record, so a test that needs it clear resets it afterwards.
// Names keep their order in signTexts, which the formatting tests rely on.
JunctionLanes* Sign(std::vector<const char16_t*> names, int16_t exit, bool onRoute, uint32_t shields = 0) {
    auto* sign = HeapNew<JunctionLanes>();
    sign->exitNumber = exit;
    sign->onRoute = onRoute ? 1 : 0;
    sign->signPostFlag = 1;
    for (const char16_t* name : names) {
        auto* text = HeapNew<JunctionSignText>();
        text->text.Assign(name);
        sign->signTexts.Append(text);
    }
    // These shield values are all zero: they serve tests where only the presence of shields
    // matters, not what the shields say.
    for (uint32_t i = 0; i < shields; ++i)
        sign->signValues.Append(JunctionSignValue{});
    return sign;
}

// Copies by stored length instead of stopping at a terminator, so a comparison also catches a
// wrong length.
std::u16string U(const CWideString& text) {
    return std::u16string(text.GetBuffer(), text.GetLength());
}

TEST(SignTexts, ExitAndSignTextsOfARecord) {
    OwnedPtrArray<JunctionLanes> signs{1};
    signs.Append(Sign({u"A8", u"Nice", u"Monaco", u"Menton"}, 56, true));
    const JunctionLanes& sign = *signs.GetAt(0);
    // The limit counts the leading route name too: of the four texts, 3 keeps A8, Nice and Monaco
    // and drops Menton, with no separator left at the end.
    EXPECT_EQ(U(signposts::FormatSignText(sign, 3)), u"A8 \u00B7 Nice \u00B7 Monaco");
    // A limit above the number of texts is no error: all four come out and nothing is padded.
    EXPECT_EQ(U(signposts::FormatSignText(sign, 5)), u"A8 \u00B7 Nice \u00B7 Monaco \u00B7 Menton");
    // A negative limit means no limit here, so it must match the result of 5, which already covers
    // all four texts.
    EXPECT_EQ(U(signposts::FormatSignText(sign, -1)), U(signposts::FormatSignText(sign, 5)));
    EXPECT_EQ(U(signposts::FormatExitText(sign)), u"56");
    JunctionLanes affixed;
    affixed.exitNumber = 12;
    affixed.exitPrefix[0] = u'E';
    affixed.exitSuffix[0] = u'a';
    EXPECT_EQ(U(signposts::FormatExitText(affixed)), u"E12a");
    // Zero stands for no exit number. The prefix and suffix are still set from above, yet they
    // must not come out alone as "Ea".
    affixed.exitNumber = 0;
    EXPECT_TRUE(signposts::FormatExitText(affixed).IsEmpty());
    // Five digits with both affixes make seven characters, so a buffer sized for common two or
    // three digit exits would fail here.
    affixed.exitNumber = 31000;
    EXPECT_EQ(U(signposts::FormatExitText(affixed)), u"E31000a");
    // A name longer than the text's room is cut to it.
    const std::u16string long_(1000, u'x');
    OwnedPtrArray<JunctionLanes> longSigns{1};
    // The first name alone overfills the text, so neither the separator nor "Nice" may be added
    // after it. The length must equal the limit exactly.
    longSigns.Append(Sign({long_.c_str(), u"Nice"}, 1, true));
    EXPECT_EQ(signposts::FormatSignText(*longSigns.GetAt(0), 3).GetLength(),
              uint32_t(signposts::kSignTextChars));
}

TEST(SignTexts, HeadsUpBelowItsDistanceInNorthAmericaOnOwnMaps) {
    // The threshold is in tenths of a mile and exclusive: with 5 tenths, 0.49 miles applies and
    // 0.5 does not. With 0 tenths even a distance of 0.0 fails, as it is not below zero. The last
    // three rows turn off one flag each at 0.1 miles, well inside the threshold, so the false
    // result can only come from that flag.
    const struct {
        bool us, own, exit;
        double miles;
        int32_t tenths;
        bool applies;
    } cases[] = {
        {true, true, true, 0.49, 5, true},  {true, true, true, 0.5, 5, false},
        {true, true, true, 0.0, 0, false},  {false, true, true, 0.1, 5, false},
        {true, false, true, 0.1, 5, false}, {true, true, false, 0.1, 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(signposts::HeadsUpApplies(c.us, c.own, c.exit, c.miles, c.tenths), c.applies)
            << c.us << c.own << c.exit << " " << c.miles << " " << c.tenths;
}

// Fixture for the widget tests. ShowDocument must run first, because Find searches in the dialog
// it stores and does not check for null.
class SignPostsTest : public DrivingTest {
protected:
    QorWidget* ShowDocument(const char16_t* name) {
        DrivingRoot();
        m_dialog = m_root->ShowDialog(W(name), false);
        return m_dialog;
    }
    QorWidget* Find(const char16_t* name) { return m_dialog->FindChild(W(name), true); }
    // Searches below one widget only. The turn view needs this, since its sign panels repeat child
    // names such as SignPost_Text and one panel can hold ExitNum inside a named exit group.
    QorWidget* In(QorWidget* parent, const char16_t* name) { return parent->FindChild(W(name), true); }
    // Reads the widget's own visible bit and not its parents', so a child can count as shown
    // inside a hidden group. A null widget counts as not shown.
    static bool Shown(QorWidget* w) { return w != nullptr && (w->State() & WidgetState::kVisible) != 0; }
    static std::u16string TextOf(QorWidget* w) { return U(w->Text()); }
    QorWidget* m_dialog = nullptr;
};

TEST_F(SignPostsTest, TheSignPostShowsTheRouteSignsExitAndThreeNames) {
    ShowDocument(u"navdlg_2d");
    QorWidget* group = Find(u"SignPost_Group");
    ASSERT_NE(group, nullptr);
    OwnedPtrArray<JunctionLanes> signs{1};
    // The sign off the route comes first and has its own exit and name, so the 56 and the A8 text
    // below prove that the route flag picks the sign, not its position.
    signs.Append(Sign({u"Menton"}, 55, false));
    signs.Append(Sign({u"A8", u"Nice", u"Monaco", u"Menton"}, 56, true));
    signposts::SignContext eu;
    EXPECT_TRUE(signposts::UpdateSignPostGroup(group, signs, eu));
    EXPECT_TRUE(Shown(group));
    EXPECT_TRUE(Shown(In(group, u"ExitNum_Group")));
    EXPECT_EQ(TextOf(In(group, u"ExitNum")), u"56");
    EXPECT_EQ(TextOf(In(group, u"SignPost_Text")), u"A8 \u00B7 Nice \u00B7 Monaco");
    QorWidget* background = In(group, u"background");
    EXPECT_EQ(U(background->DrawType()), u"navdlg_sign_background_eu");
    // The same style again asks for no redraw; North America's style does.
    background->SetState(WidgetState::kNeedsRedraw, false);
    signposts::UpdateSignPostGroup(group, signs, eu);
    EXPECT_FALSE(background->TestState(WidgetState::kNeedsRedraw, true));
    signposts::SignContext us;
    us.usRegion = true;
    signposts::UpdateSignPostGroup(group, signs, us);
    EXPECT_EQ(U(background->DrawType()), u"navdlg_sign_background");
    EXPECT_TRUE(background->TestState(WidgetState::kNeedsRedraw, true));
}

TEST_F(SignPostsTest, TheSignPostHidesWithoutARouteSignOrANameAndHeadsUpStandsIn) {
    ShowDocument(u"navdlg_2d");
    QorWidget* group = Find(u"SignPost_Group");
    signposts::SignContext context;
    // An exit number without names: the exit shows but the empty text hides the sign post.
    OwnedPtrArray<JunctionLanes> exitOnly{1};
    // With no names the update returns false and hides the group, although the exit group inside
    // it keeps its own visible bit.
    exitOnly.Append(Sign({}, 12, true));
    EXPECT_FALSE(signposts::UpdateSignPostGroup(group, exitOnly, context));
    EXPECT_FALSE(Shown(group));
    EXPECT_TRUE(Shown(In(group, u"ExitNum_Group")));
    // Signs, none on the route.
    OwnedPtrArray<JunctionLanes> offRoute{1};
    offRoute.Append(Sign({u"Nice"}, 12, false));
    EXPECT_FALSE(signposts::UpdateSignPostGroup(group, offRoute, context));
    EXPECT_FALSE(Shown(group));
    // Heads-up: the guidance state's texts, even over a sign that has its own.
    context.headsUp = true;
    // Both texts differ from the record's own 12 and "Nice", so the checks below can tell which
    // source was used.
    context.headsUpExit.Assign(u"49B");
    context.headsUpSign.Assign(u"Downtown");
    OwnedPtrArray<JunctionLanes> onRoute{1};
    onRoute.Append(Sign({u"Nice"}, 12, true));
    EXPECT_TRUE(signposts::UpdateSignPostGroup(group, onRoute, context));
    EXPECT_EQ(TextOf(In(group, u"ExitNum")), u"49B");
    EXPECT_EQ(TextOf(In(group, u"SignPost_Text")), u"Downtown");
    // The context still carries the heads-up texts here. They replace a route sign's texts but do
    // not stand in for a missing sign.
    const OwnedPtrArray<JunctionLanes> none{1};
    EXPECT_FALSE(signposts::UpdateSignPostGroup(group, none, context)) << "heads-up texts but no route sign";
}

TEST_F(SignPostsTest, TheLaneGroupFollowsTheLanes) {
    ShowDocument(u"navdlg_2d");
    QorWidget* lanes = Find(u"LaneAssist_Group");
    ASSERT_NE(lanes, nullptr);
    ASSERT_NE(In(lanes, u"LaneAssist"), nullptr);
    // The first flag decides whether the group shows, the second picks the style: false gives the
    // European background, as the region flag does for the sign post.
    signposts::UpdateLaneAssistGroup(lanes, true, false);
    EXPECT_TRUE(Shown(lanes));
    EXPECT_EQ(U(In(lanes, u"Background")->DrawType()), u"navdlg_sign_background_eu");
    signposts::UpdateLaneAssistGroup(lanes, false, false);
    EXPECT_FALSE(Shown(lanes));
}

TEST_F(SignPostsTest, JunctionSignLayoutsByArrowCounts) {
    ShowDocument(u"navdlg_turnview");
    QorWidget* panel = Find(u"signposts");
    ASSERT_NE(panel, nullptr);
    // Each row holds the sign count, the arrows per sign and the expected variant per sign. A
    // variant depends on the neighbours too: a sign with one arrow gets 1 in 2-1-1, 2 in 2-1-2 and
    // 4 in 3-2-1. Two signs with 2-1 give 3 and 2, while three signs with 2-1-1 give 2, 1 and 1,
    // so the sign count matters as well.
    const struct {
        int32_t n, a0, a1, a2;
        uint8_t v0, v1, v2;
    } rows[] = {
        {2, 2, 1, 0, 3, 2, 0}, {2, 1, 2, 0, 2, 3, 0}, {2, 1, 1, 0, 1, 1, 0}, {3, 3, 2, 1, 7, 5, 4},
        {3, 2, 1, 1, 2, 1, 1}, {3, 3, 1, 2, 7, 4, 5}, {3, 2, 1, 3, 5, 4, 7}, {3, 2, 1, 2, 3, 2, 3},
        {3, 2, 3, 1, 5, 7, 4}, {3, 1, 3, 2, 4, 7, 5}, {3, 1, 2, 1, 1, 2, 1}, {3, 1, 2, 3, 4, 5, 7},
        {3, 1, 2, 2, 2, 3, 3}, {3, 2, 2, 1, 3, 3, 2}, {3, 1, 1, 2, 1, 1, 2}, {3, 1, 1, 1, 1, 1, 1},
    };
    QorWidget* sign0 = In(panel, u"sign0");
    QorWidget* sign2 = In(panel, u"sign2");
    for (const auto& row : rows) {
        // The array is both input and output: the call compares the new variants with those passed
        // in. Starting from zero makes each variant in the table a change.
        uint8_t variants[3] = {0, 0, 0};
        // Cleared for each row, or a request left by the row before would satisfy the check below.
        sign2->SetState(WidgetState::kNeedsLayout, false);
        const int32_t a[3] = {row.a0, row.a1, row.a2};
        signposts::LayoutJunctionSigns(a, row.n, panel, variants);
        EXPECT_EQ(variants[0], row.v0) << row.n << " " << row.a0 << row.a1 << row.a2;
        EXPECT_EQ(variants[1], row.v1) << row.n << " " << row.a0 << row.a1 << row.a2;
        EXPECT_EQ(variants[2], row.v2) << row.n << " " << row.a0 << row.a1 << row.a2;
        // With two signs the third variant stays 0, so the third panel must not be asked for a
        // layout; with three signs it goes from 0 to a real variant and must be.
        EXPECT_EQ(sign2->TestState(WidgetState::kNeedsLayout, true), row.v2 != 0);
    }
    // One and four signs leave the variants; the same variants again ask for no new layout.
    for (int32_t n : {1, 4}) {
        // No row of the table yields 6, so finding it again shows that the call wrote nothing.
        uint8_t variants[3] = {6, 6, 6};
        const int32_t a[3] = {1, 2, 3};
        signposts::LayoutJunctionSigns(a, n, panel, variants);
        EXPECT_EQ(variants[0], 6);
        EXPECT_EQ(variants[2], 6);
    }
    // Equal arrow counts give variant 1 to both signs, whether one arrow each or two. Passing 1
    // and 1 in therefore means no change and no layout request.
    uint8_t variants[3] = {1, 1, 0};
    sign0->SetState(WidgetState::kNeedsLayout, false);
    const int32_t equal[3] = {2, 2, 0};
    signposts::LayoutJunctionSigns(equal, 2, panel, variants);
    EXPECT_FALSE(sign0->TestState(WidgetState::kNeedsLayout, true));
}

TEST_F(SignPostsTest, JunctionSignPanelsShowTheirSignsAndTheTrussWithThem) {
    ShowDocument(u"navdlg_turnview");
    QorWidget* panel = Find(u"signposts");
    QorWidget* truss = Find(u"signtruss");
    ASSERT_NE(truss, nullptr);
    OwnedPtrArray<JunctionLanes> signs{1};
    // Six names against a limit of five on these panels, so "Roma" must be missing from the text
    // below.
    signs.Append(Sign({u"A8", u"Nice", u"Monaco", u"Menton", u"Genova", u"Roma"}, 56, true, 6));
    signs.Append(Sign({}, 57, false));
    signposts::SignContext eu;
    uint8_t variants[3] = {};
    // No arrows are passed, which is why the Arrows child of the first panel must stay hidden
    // further down.
    EXPECT_EQ(signposts::UpdateJunctionSignPanels(panel, truss, signs, nullptr, 0, eu, variants), 2);
    QorWidget* sign0 = In(panel, u"sign0");
    QorWidget* sign1 = In(panel, u"sign1");
    QorWidget* sign2 = In(panel, u"sign2");
    EXPECT_TRUE(Shown(sign0));
    EXPECT_EQ(TextOf(In(sign0, u"SignPost_Text")),
              u"A8 \u00B7 Nice \u00B7 Monaco \u00B7 Menton \u00B7 Genova");
    EXPECT_TRUE(Shown(In(sign0, u"Exit_Group_EU")));
    EXPECT_FALSE(Shown(In(sign0, u"Exit_Group")));
    EXPECT_EQ(TextOf(In(In(sign0, u"Exit_Group_EU"), u"ExitNum")), u"56");
    EXPECT_TRUE(Shown(In(sign0, u"shields")));
    EXPECT_FALSE(Shown(In(sign0, u"Arrows")));
    EXPECT_FALSE(sign0->TestState(WidgetState::kDisabled, true));
    // An exit number alone: the "Just_Exit" pair, the panel drawn disabled off the route.
    EXPECT_TRUE(Shown(sign1));
    EXPECT_TRUE(Shown(In(sign1, u"Just_Exit_Group_EU")));
    EXPECT_FALSE(Shown(In(sign1, u"Exit_Group_EU")));
    EXPECT_TRUE(sign1->TestState(WidgetState::kDisabled, true));
    // No third sign: a placeholder, hidden.
    EXPECT_FALSE(Shown(sign2));
    EXPECT_TRUE(sign2->TestState(WidgetState::kStateAffectsLayout, true));
    EXPECT_TRUE(Shown(truss));
    // Signs with nothing to show: every panel hidden, and the truss with them.
    OwnedPtrArray<JunctionLanes> bare{1};
    bare.Append(Sign({}, 0, true));
    // Sign sets this flag, so it is cleared to leave a record without name, exit number, shield or
    // flag.
    bare.GetAt(0)->signPostFlag = 0;
    signposts::UpdateJunctionSignPanels(panel, truss, bare, nullptr, 0, eu, variants);
    EXPECT_FALSE(Shown(sign0));
    EXPECT_FALSE(Shown(truss));
    // Heads-up shows a bare sign whose arrows lead along the route, with the guidance state's texts.
    signposts::SignContext headsUp;
    headsUp.usRegion = true;
    headsUp.headsUp = true;
    headsUp.headsUpExit.Assign(u"12");
    headsUp.headsUpSign.Assign(u"Nice");
    const signposts::SignArrows arrows[1] = {{2, true}};
    // The same bare record that hid the panels a moment ago now shows; only the arrows and the
    // context differ between the two calls.
    signposts::UpdateJunctionSignPanels(panel, truss, bare, arrows, 1, headsUp, variants);
    EXPECT_TRUE(Shown(sign0));
    EXPECT_TRUE(Shown(In(sign0, u"Exit_Group")));
    EXPECT_EQ(TextOf(In(sign0, u"SignPost_Text")), u"Nice");
    EXPECT_TRUE(Shown(In(sign0, u"Arrows")));
    EXPECT_EQ(U(In(sign0, u"background")->DrawType()), u"sign_background");
}

// The shields of a junction sign: its first four values as route-number records, painted in the sign
// link's jurisdiction; the shield widgets past the sign's count hidden.
TEST_F(SignPostsTest, JunctionSignShieldsAreTheSignsFirstFourRouteNumbers) {
    ShowDocument(u"navdlg_turnview");
    QorWidget* panel = Find(u"signposts");
    OwnedPtrArray<JunctionLanes> signs{1};
    signs.Append(Sign({u"Nice"}, 56, true));
    JunctionLanes& sign = *signs.GetAt(0);
    sign.jurisdiction = 3;
    // Six values with codes 8 to 13, two more than are used: the fourth and last one taken has
    // code 11.
    for (int32_t i = 0; i < 6; ++i) {
        JunctionSignValue value{};
        value.bytes[0] = uint8_t('A');
        value.bytes[4] = uint8_t(8 + i); // the route's code, little-endian
        sign.signValues.Append(value);
    }
    const RouteShieldList list = RouteShieldList_FromSign(sign);
    ASSERT_EQ(list.count, 4u);
    EXPECT_EQ(list.style, 3);
    EXPECT_EQ(list.shields[0].prefix[0], 'A');
    EXPECT_EQ(list.shields[3].code, 11);
    signposts::SignContext eu;
    uint8_t variants[3] = {};
    // The truss is optional: null is passed where only the shields matter.
    signposts::UpdateJunctionSignPanels(panel, nullptr, signs, nullptr, 0, eu, variants);
    QorWidget* shields = In(In(panel, u"sign0"), u"shields");
    ASSERT_TRUE(Shown(shields));
    for (int32_t i = 0; i < 4; ++i) {
        // Builds the child's name from the index, so 2 gives "shield2"; the closing 0 ends the
        // string.
        const char16_t name[] = {u's', u'h', u'i', u'e', u'l', u'd', char16_t(u'0' + i), 0};
        auto* shield = dynamic_cast<RouteShieldWidget*>(In(shields, name));
        ASSERT_NE(shield, nullptr) << i;
        EXPECT_TRUE(Shown(shield)) << i;
        EXPECT_EQ(shield->ShieldRecord().code, 8 + i);
        EXPECT_EQ(shield->ShieldStyle(), 3);
    }
    // One value: one shield shows, the other three widgets hide.
    sign.signValues.SetCount(1);
    signposts::UpdateJunctionSignPanels(panel, nullptr, signs, nullptr, 0, eu, variants);
    EXPECT_TRUE(Shown(In(shields, u"shield0")));
    for (const char16_t* name : {u"shield1", u"shield2", u"shield3"})
        EXPECT_FALSE(Shown(In(shields, name)));
    // None: the group hides.
    sign.signValues.SetCount(0);
    signposts::UpdateJunctionSignPanels(panel, nullptr, signs, nullptr, 0, eu, variants);
    EXPECT_FALSE(Shown(shields));
}

} // namespace

namespace {

// A sign's shield value: the prefix word and the route's code word.
JunctionSignValue ShieldValue(const char* prefix, int32_t code) {
    JunctionSignValue value{};
    RouteNumRecord record{};
    // Copies at most four characters and no terminator. The record starts zeroed, so a shorter
    // prefix such as "A" is followed by zero bytes.
    std::memcpy(record.prefix, prefix, std::strlen(prefix) < 4 ? std::strlen(prefix) : 4);
    record.code = code;
    record.Write(value.bytes);
    return value;
}

TEST_F(SignPostsTest, TheSignPostHandsItsShieldsToItsListOnlyWhenTheyChange) {
    // The source types and the answering callback are set up before the document is shown, so that
    // the shield list's request for its data source finds an answer.
    RegisterListDataSources(GetDataSourceMgr());
    const uint32_t request = kEventDataSourceRequest;
    GetEventBus()->AddCallback(&drivingtest::AnswerFromFactory, &request, 1);
    // Removes the callback when the test function is left, also when a failed ASSERT returns
    // early, so later tests do not inherit it.
    struct Unhook {
        ~Unhook() { GetEventBus()->RemoveCallback(&drivingtest::AnswerFromFactory); }
    } unhook;
    ShowDocument(u"navdlg_2d");
    QorWidget* group = Find(u"SignPost_Group");
    ASSERT_NE(group, nullptr);
    QorWidget* list = In(group, u"shields");
    ASSERT_NE(list, nullptr);
    auto* shields = dynamic_cast<RouteShieldDS*>(list->DataSource());
    ASSERT_NE(shields, nullptr);
    OwnedPtrArray<JunctionLanes> signs{1};
    JunctionLanes* sign = Sign({u"Nice"}, 56, true);
    sign->signValues.Append(ShieldValue("A", 8));
    sign->signValues.Append(ShieldValue("E", 80));
    sign->jurisdiction = 5;
    signs.Append(sign);
    const signposts::SignContext eu;
    ASSERT_TRUE(signposts::UpdateSignPostGroup(group, signs, eu));
    ASSERT_EQ(shields->GetCount(), 2u);
    EXPECT_EQ(shields->Entries()[1].code, 80);
    EXPECT_EQ(shields->Style(), 5);
    // The count is taken after the first hand-over. An equal count after the second update shows
    // that an unchanged sign does not touch the list again.
    const uint32_t handed = shields->ChangeCount();
    signposts::UpdateSignPostGroup(group, signs, eu);
    EXPECT_EQ(shields->ChangeCount(), handed) << "the same sign again";
    // With no sign left the update must also empty the list, or the shields of the exit just
    // passed would stay in it.
    const OwnedPtrArray<JunctionLanes> none{1};
    signposts::UpdateSignPostGroup(group, none, eu);
    EXPECT_EQ(shields->GetCount(), 0u) << "past the exit";
}

} // namespace
