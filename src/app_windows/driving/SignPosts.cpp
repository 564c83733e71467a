/*
 * Fills the road-sign widgets of the driving screen from JunctionLanes records, finding each child
 * by name and setting its text, style and visibility. UpdateSignPostGroup shows a single sign, the
 * first one on the route, while UpdateJunctionSignPanels pairs "sign0", "sign1" and so on with the
 * signs by index. Both get their texts from the Format functions or the heads-up context, and pass
 * shields and arrow counts to SignPanel_Update. Nothing is remembered here between calls: the
 * state lives in the widgets, their data sources and the caller's variants array. Child, Show and
 * SetText accept null, so a layout that lacks a named child just skips that step.
 */
#include "app_windows/driving/SignPosts.h"

#include <cstdio>
#include <cstring>

#include "app/AppCustomWidgets.h"
#include "app_windows/destinations/SignPanelSources.h"
#include "widgets/QorGrid.h"
#include "widgets/QorWidget.h"

RouteShieldList RouteShieldList_FromSign(const JunctionLanes& sign) {
    RouteShieldList list;
    const uint32_t n = sign.signValues.Count();
    // Values past the fourth are dropped: a sign with six gives count 4, which keeps the loop
    // inside the fixed shields array.
    list.count = n < signposts::kMaxShields ? n : signposts::kMaxShields;
    for (uint32_t i = 0; i < list.count; ++i)
        list.shields[i] = RouteNumRecord::Read(sign.signValues[i].bytes);
    list.style = sign.jurisdiction;
    return list;
}

namespace {

// Null when the panel, the named child or its source is missing; the dynamic_cast of the callers
// then yields null too and the update is skipped.
UIDataSource* ListSource(QorWidget* panel, const char16_t* name) {
    if (panel == nullptr) return nullptr;
    CWideString wanted;
    wanted.Assign(name);
    QorWidget* list = panel->FindChild(wanted, false);
    return list != nullptr ? list->DataSource() : nullptr;
}

bool SameShields(const RouteShieldDS& source, const RouteShieldList& list) {
    // The style counts only when there are shields to paint. Two empty lists are equal whatever
    // their styles, so a sign without shields does not trigger a reload just because its
    // jurisdiction differs.
    if (source.ShieldCount() != list.count || (list.count > 0 && source.Style() != list.style)) return false;
    for (uint32_t i = 0; i < list.count; ++i)
        if (std::memcmp(&source.Entries()[i], &list.shields[i], sizeof(RouteNumRecord)) != 0) return false;
    return true;
}

} // namespace

void SignPanel_Update(QorWidget* panel, const JunctionLanes* sign, int32_t arrows) {
    if (auto* shields = dynamic_cast<RouteShieldDS*>(ListSource(panel, u"shields"))) {
        // No sign becomes a default list with count 0, which clears shields left from the previous
        // sign.
        const RouteShieldList list = sign != nullptr ? RouteShieldList_FromSign(*sign) : RouteShieldList{};
        if (!SameShields(*shields, list)) shields->SetShields(list.shields, list.count, list.style);
    }
    if (auto* strip = dynamic_cast<SignArrowsDS*>(ListSource(panel, u"sign_arrows"))) {
        // A negative count must not reach the unsigned conversion, where -1 would become over four
        // billion arrows.
        const uint32_t count = sign != nullptr && arrows > 0 ? uint32_t(arrows) : 0;
        if (strip->ArrowCount() != count) strip->SetArrowCount(count);
    }
}

namespace signposts {

namespace {

constexpr const char16_t* kJunctionPanels[3] = {u"sign0", u"sign1", u"sign2"};
constexpr int32_t kMaxPanels = 64;
constexpr double kTenthMile = 0.1;

CWideString Wide(const char16_t* text) {
    CWideString out;
    out.Assign(text);
    return out;
}

QorWidget* Child(QorWidget* parent, const char16_t* name) {
    return parent != nullptr ? parent->FindChild(Wide(name), false) : nullptr;
}

void Show(QorWidget* widget, bool on) {
    if (widget != nullptr) widget->SetState(WidgetState::kVisible, on);
}

void SetText(QorWidget* widget, const CWideString& text) {
    if (widget != nullptr) widget->SetText(text);
}

// At most chars characters of text.
CWideString Cut(const CWideString& text, int32_t chars) {
    // The text comes back whole when it has exactly chars characters; only a longer one is copied
    // in part.
    if (int32_t(text.GetLength()) <= chars) return text;
    CWideString out;
    out.Assign(text.GetBuffer(), chars);
    return out;
}

void AppendAffix(CWideString& out, const char16_t* affix) {
    uint32_t n = 0;
    // The affix is a fixed array that may be filled without a terminating zero, so the scan stops
    // after kAffixUnits - 1 units at the latest.
    while (n + 1 < uint32_t(JunctionLanes::kAffixUnits) && affix[n] != 0)
        ++n;
    if (n > 0) {
        CWideString part;
        part.Assign(affix, n);
        out.Append(part);
    }
}

// The flag alone is not enough: a flagged sign with no exit number, no route values and no texts
// has nothing to show.
bool HasContent(const JunctionLanes& sign) {
    return sign.signPostFlag != 0 &&
           (sign.exitNumber > 0 || sign.signValues.Count() > 0 || sign.signTexts.Count() > 0);
}

// A grid of pages shows as many columns as it has items.
void FollowColumns(QorWidget* widget, int32_t count) {
    // The kind is checked first because the cast below is unchecked. A count of 0 leaves the old
    // number of columns in place; the callers hide the widget in that case.
    if (widget != nullptr && widget->Kind() == WidgetKind::kGrid && count > 0)
        static_cast<QorGrid*>(widget)->SetColumns(count);
}

// The list's shields into the "shield0".."shield3" shield widgets of the group, the others hidden.
void FillShields(QorWidget* group, const RouteShieldList& list) {
    for (uint32_t i = 0; group != nullptr && i < kMaxShields; ++i) {
        // The digit is built from a single character, which works while kMaxShields is at most 10.
        const char16_t name[] = {u's', u'h', u'i', u'e', u'l', u'd', char16_t(u'0' + i), 0};
        auto* shield = dynamic_cast<RouteShieldWidget*>(Child(group, name));
        if (shield == nullptr) continue;
        const bool shown = i < list.count;
        if (shown) {
            shield->SetShield(list.shields[i], list.style);
            shield->SetState(WidgetState::kNeedsRedraw, true);
        }
        Show(shield, shown);
    }
}

// The variants (sign0, sign1, sign2) of three signs by their arrow counts; 0 leaves one unchanged.
void ThreeSignVariants(int32_t a0, int32_t a1, int32_t a2, uint8_t out[3]) {
    // The variant depends on how the three counts rank, not on their size. All different: the
    // largest gets 7, the middle 5, the smallest 4, so counts 3, 1, 2 give 7, 4, 5. One larger
    // than two equal ones: 2 against 1 and 1. Two equal ones larger than the third: 3 and 3
    // against 2. All equal: 1 each.
    auto set = [out](uint8_t v0, uint8_t v1, uint8_t v2) {
        out[0] = v0;
        out[1] = v1;
        out[2] = v2;
    };
    if (a1 < a0) {
        if (a2 < a1)
            set(7, 5, 4);
        else if (a2 == a1)
            set(2, 1, 1);
        else if (a2 < a0)
            set(7, 4, 5);
        else if (a0 < a2)
            set(5, 4, 7);
        else
            set(3, 2, 3);
    } else if (a0 < a1) {
        if (a2 < a0)
            set(5, 7, 4);
        else if (a2 == a0)
            set(1, 2, 1);
        else if (a2 < a1)
            set(4, 7, 5);
        else if (a1 < a2)
            set(4, 5, 7);
        else
            set(2, 3, 3);
    } else {
        if (a2 < a1)
            set(3, 3, 2);
        else if (a1 < a2)
            set(1, 1, 2);
        else
            set(1, 1, 1);
    }
}

} // namespace

bool HeadsUpApplies(bool usRegion, bool ownVendor, bool hasExitText, double distance, int32_t limitTenths) {
    // A limit of 5 means below 0.5 miles, the limit itself excluded; with a limit of 0 no distance
    // from 0 up qualifies.
    return usRegion && ownVendor && hasExitText && distance < limitTenths * kTenthMile;
}

CWideString FormatExitText(const JunctionLanes& sign) {
    CWideString out;
    // Without a number the prefix and suffix are not shown either. With prefix "A", number 12 and
    // suffix "B" the result is "A12B".
    if (sign.exitNumber <= 0) return out;
    AppendAffix(out, sign.exitPrefix);
    char number[16];
    std::snprintf(number, sizeof number, "%d", int(sign.exitNumber));
    CWideString digits;
    digits.AssignNarrow(number);
    out.Append(digits);
    AppendAffix(out, sign.exitSuffix);
    return Cut(out, kExitTextChars);
}

CWideString FormatSignText(const JunctionLanes& sign, int32_t count) {
    CWideString out;
    const uint32_t n = sign.signTexts.Count();
    // A negative count or one beyond the list takes all names: 5 asked of 3 gives 3. A null entry
    // still uses up one of the count.
    const uint32_t take = count < 0 || uint32_t(count) > n ? n : uint32_t(count);
    CWideString separator = Wide(kSignSeparator);
    for (uint32_t i = 0; i < take; ++i) {
        const JunctionSignText* name = sign.signTexts.GetAt(i);
        if (name == nullptr) continue;
        // Tested on the output rather than on the index, so skipped entries at the front leave no
        // leading separator.
        if (!out.IsEmpty()) out.Append(separator);
        out.Append(name->text);
        if (int32_t(out.GetLength()) >= kSignTextChars) break;
    }
    return Cut(out, kSignTextChars);
}

void ShowExitGroup(QorWidget* group, bool usStyleGroup, bool usRegion, const CWideString& text) {
    if (group == nullptr) return;
    // Callers offer the same text to a US group and an "_EU" group; this comparison lets only the
    // one matching the region appear. The hidden one keeps its old text.
    const bool show = !text.IsEmpty() && usStyleGroup == usRegion;
    if (show) SetText(Child(group, u"ExitNum"), text);
    Show(group, show);
}

CWideString SignStyle(bool junctionSign, bool usRegion) {
    CWideString style = Wide(junctionSign ? u"sign_background" : u"navdlg_sign_background");
    if (!usRegion) style.Append(Wide(u"_eu"));
    return style;
}

bool UpdateSignPostGroup(QorWidget* group, const OwnedPtrArray<JunctionLanes>& signs,
                         const SignContext& context) {
    if (group == nullptr) return false;
    bool shown = false;
    // Without signs and without heads-up the group is hidden and its lists are emptied in the else
    // branch.
    if (signs.Count() > 0 || context.headsUp) {
        const JunctionLanes* sign = nullptr;
        // Null entries and signs off the route are passed over; the first sign on the route wins
        // even if others follow.
        for (uint32_t i = 0; i < signs.Count() && sign == nullptr; ++i)
            if (signs.GetAt(i) != nullptr && signs.GetAt(i)->onRoute != 0) sign = signs.GetAt(i);
        if (sign != nullptr) {
            if (QorWidget* background = Child(group, u"background"))
                background->SetDrawType(SignStyle(false, context.usRegion));
            shown = true;
        }
        CWideString exitText, signText;
        // Heads-up texts replace the sign's own here, even when the sign has texts. In the
        // junction panels they only fill in what the sign lacks. They do not make the group
        // visible by themselves: shown still needs a sign on the route.
        if (context.headsUp) {
            exitText = Cut(context.headsUpExit, kExitTextChars);
            signText = Cut(context.headsUpSign, kSignTextChars);
        } else if (sign != nullptr) {
            exitText = FormatExitText(*sign);
            signText = FormatSignText(*sign, kSignPostNames);
        }
        QorWidget* exitGroup = Child(group, u"ExitNum_Group");
        Show(exitGroup, !exitText.IsEmpty());
        if (!exitText.IsEmpty()) SetText(Child(exitGroup, u"ExitNum"), exitText);
        QorWidget* text = Child(group, u"SignPost_Text");
        Show(text, !signText.IsEmpty());
        if (!signText.IsEmpty()) SetText(text, signText);
        // A sign post says where the exit leads: without a sign text it says nothing.
        if (signText.IsEmpty()) shown = false;
        // The lists follow the final value of shown, so this has to come after the check of the
        // sign text; a hidden post gives up its shields.
        SignPanel_Update(group, shown ? sign : nullptr, 0);
    } else {
        SignPanel_Update(group, nullptr, 0);
    }
    Show(group, shown);
    return shown;
}

void UpdateLaneAssistGroup(QorWidget* group, bool hasLanes, bool usRegion) {
    if (group == nullptr) return;
    Show(group, hasLanes);
    if (!hasLanes) return;
    if (QorWidget* background = Child(group, u"Background"))
        background->SetDrawType(SignStyle(false, usRegion));
}

void LayoutJunctionSigns(const int32_t arrows[3], int32_t n, QorWidget* panel, uint8_t variants[3]) {
    // Starting from the current variants means that for any n other than 2 or 3 nothing differs
    // below and the panels keep their layout. With n 2 the third variant stays as well.
    uint8_t next[3] = {variants[0], variants[1], variants[2]};
    if (n == 2) {
        const int32_t a0 = arrows[0], a1 = arrows[1];
        // The sign with more arrows gets 3 and the other 2, equal counts get 1 each: arrows 2 and
        // 1 give variants 3 and 2.
        next[0] = a1 < a0 ? 3 : a0 < a1 ? 2 : 1;
        next[1] = a1 < a0 ? 2 : a0 < a1 ? 3 : 1;
    } else if (n == 3) {
        ThreeSignVariants(arrows[0], arrows[1], arrows[2], next);
    }
    for (int32_t i = 0; i < 3; ++i) {
        // Only a real change marks the panel, which spares a new layout when the signs are the
        // same as in the last call.
        if (next[i] == variants[i]) continue;
        variants[i] = next[i];
        if (QorWidget* sign = Child(panel, kJunctionPanels[i]))
            sign->SetState(WidgetState::kNeedsLayout, true);
    }
}

int32_t UpdateJunctionSignPanels(QorWidget* signposts, QorWidget* truss,
                                 const OwnedPtrArray<JunctionLanes>& signs, const SignArrows* arrows,
                                 uint32_t arrowCount, const SignContext& context, uint8_t variants[3]) {
    if (signposts == nullptr) return 0;
    int32_t counted = 0;
    bool anyShown = false;
    int32_t remembered[kRememberedArrows] = {};
    for (int32_t i = 0; i < kMaxPanels; ++i) {
        // The rest of the array is zero, so the name stays terminated after one digit or two: i =
        // 7 gives "sign7", i = 12 gives "sign12".
        char16_t name[8] = u"sign";
        if (i < 10) {
            name[4] = char16_t(u'0' + i);
        } else {
            name[4] = char16_t(u'0' + i / 10);
            name[5] = char16_t(u'0' + i % 10);
        }
        QorWidget* panel = Child(signposts, name);
        // Panels must be numbered without a gap; the first missing name ends the walk, even if
        // signs remain.
        if (panel == nullptr) break;
        const JunctionLanes* sign = uint32_t(i) < signs.Count() ? signs.GetAt(uint32_t(i)) : nullptr;
        if (sign == nullptr) {
            // Set for a panel that has no sign and cleared below for one that has, also when that
            // sign ends up hidden.
            panel->SetState(WidgetState::kStateAffectsLayout, true);
            SignPanel_Update(panel, nullptr, 0);
            Show(panel, false);
            continue;
        }
        panel->SetState(WidgetState::kStateAffectsLayout, false);
        // Counts signs that have a panel, shown or not, so the returned number can be larger than
        // the number of visible panels.
        ++counted;
        const SignArrows* arrow = uint32_t(i) < arrowCount ? &arrows[i] : nullptr;
        const bool content = HasContent(*sign);
        // A sign without content of its own still appears when heads-up is on and its arrows lead
        // along the route; it then shows the heads-up texts alone.
        const bool headsUpOnly = !content && context.headsUp && arrow != nullptr && arrow->onRoute;
        const bool shown = content || headsUpOnly;
        Show(panel, shown);
        const int32_t arrowTotal = arrow != nullptr ? arrow->count : 0;
        if (i < kRememberedArrows) remembered[i] = arrowTotal;
        SignPanel_Update(panel, shown ? sign : nullptr, arrowTotal);
        // The texts, groups and background of a hidden panel stay as they were; they are set again
        // when it is next shown.
        if (!shown) continue;
        anyShown = true;
        if (QorWidget* background = Child(panel, u"background"))
            background->SetDrawType(SignStyle(true, context.usRegion));
        CWideString exitText, signText;
        if (content) {
            exitText = FormatExitText(*sign);
            if (exitText.IsEmpty() && context.headsUp) exitText = Cut(context.headsUpExit, kExitTextChars);
            signText = FormatSignText(*sign, kJunctionSignNames);
            if (signText.IsEmpty() && context.headsUp) signText = Cut(context.headsUpSign, kSignTextChars);
        } else {
            exitText = Cut(context.headsUpExit, kExitTextChars);
            signText = Cut(context.headsUpSign, kSignTextChars);
        }
        const bool named = sign->signValues.Count() > 0 || sign->signTexts.Count() > 0;
        // An exit number alone goes into the "Just_Exit" pair, which has the panel to itself.
        const bool justExit = content && !named;
        const CWideString none;
        // All four groups are set on each pass so that the one used by the previous sign
        // disappears. The text goes to one pair and the region picks within it, so at most one
        // shows: exit 12 without names in the US region appears in "Just_Exit_Group" only.
        ShowExitGroup(Child(panel, u"Exit_Group"), true, context.usRegion, justExit ? none : exitText);
        ShowExitGroup(Child(panel, u"Exit_Group_EU"), false, context.usRegion, justExit ? none : exitText);
        ShowExitGroup(Child(panel, u"Just_Exit_Group"), true, context.usRegion, justExit ? exitText : none);
        ShowExitGroup(Child(panel, u"Just_Exit_Group_EU"), false, context.usRegion,
                      justExit ? exitText : none);
        QorWidget* text = Child(panel, u"SignPost_Text");
        SetText(text, signText);
        Show(text, !signText.IsEmpty());
        QorWidget* shields = Child(panel, u"shields");
        const RouteShieldList list = RouteShieldList_FromSign(*sign);
        Show(shields, list.count > 0);
        FollowColumns(shields, int32_t(list.count));
        FillShields(shields, list);
        QorWidget* arrowList = Child(panel, u"Arrows");
        Show(arrowList, arrowTotal > 0);
        FollowColumns(arrowList, arrowTotal);
        // With heads-up on, the arrow record decides whether the panel is on the route; without
        // heads-up or without a record for this index, the sign's own flag does.
        const bool disabled = context.headsUp && arrow != nullptr ? !arrow->onRoute : sign->onRoute == 0;
        panel->SetState(WidgetState::kDisabled, disabled);
    }
    int32_t firstThree[3] = {remembered[0], remembered[1], remembered[2]};
    // Has to wait for the end of the loop, since the variants compare the arrow counts of all
    // counted signs.
    LayoutJunctionSigns(firstThree, counted, signposts, variants);
    Show(truss, anyShown);
    return counted;
}

} // namespace signposts
