/*
 * Edits a text held as UTF-16 units, with a caret and an anchor that mark the selection between
 * them. Typing, deleting, pasting and undo all end in SetText, which cuts the text, keeps the undo
 * snapshot, moves both marks to the end and runs the change function; callers that want another
 * caret position set it afterwards. LayoutText records a box for each unit of the displayed text,
 * and hit testing, the selection and the caret rectangle are worked out from these boxes. The
 * blinking caret is drawn by the layer, apart from the text: m_lock guards its blink flags and
 * m_caretLock its rectangle.
 */
#include "widgets/QorTextEdit.h"

#include <algorithm>
#include <cstdlib>

#include "config/ConfigStore.h"
#include "config/TextLists.h"
#include "grfxengine/FontManager.h"
#include "grfxengine/Surface.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "platform/kernel/Clock.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorDlg.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UIGraphics.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

namespace {

namespace Code {
constexpr uint32_t kKeyDown = 29;
constexpr uint32_t kChar = 31;
constexpr uint32_t kPendingChar = 32;
constexpr uint32_t kActivate = 33;
constexpr uint32_t kDrag = 35;
constexpr uint32_t kPointerDown = 46;
constexpr uint32_t kDeleteBefore = 55;
constexpr uint32_t kCommitPending = 56;
} // namespace Code

// Key values arrive in an event's parameter and not in its code, so kKeyDelete does not collide
// with Code::kPointerDown, though both are 46.
constexpr int32_t kKeyBackspace = 8;
constexpr int32_t kKeyDelete = 46;
constexpr int32_t kKeyLeft = 136;
constexpr int32_t kKeyRight = 138;
constexpr int32_t kHotKeys[] = {'A', 'C', 'V', 'X', 'Z'};
constexpr char16_t kMask = u'*';
constexpr uint32_t kDrawDisabled = 1;
// The draw context's text operation: lay out only, no drawing.
constexpr int32_t kLayoutOnly = 0;
constexpr uint8_t kCaseTitle = 4;

const CWideString& Kw(UIKw id) {
    return UIKeyword(id);
}

bool IsHigh(uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The text without lone surrogate halves, cut at room units without splitting a pair.
CWideString WholeCharacters(const CWideString& text, int32_t room) {
    CWideString out;
    const char16_t* t = text.GetBuffer();
    const int32_t n = int32_t(text.GetLength());
    for (int32_t i = 0; i < n; ++i) {
        int32_t units = 1;
        if (IsHigh(t[i])) {
            // A high half without its low half is dropped and the scan goes on with the next unit.
            if (i + 1 >= n || !IsLow(t[i + 1])) continue;
            units = 2;
        } else if (IsLow(t[i])) {
            continue;
        }
        // A pair that does not fit ends the copy: with room 3, two letters and a pair give the two
        // letters. With room 0 or less the result is empty.
        if (int32_t(out.GetLength()) + units > room) break;
        out.Append(t + i, units);
        i += units - 1;
    }
    return out;
}

// Cut at room units, a pair kept whole (the rest of the text as it came).
CWideString CutToRoom(const CWideString& text, int32_t room) {
    if (int32_t(text.GetLength()) <= room) return text;
    int32_t end = room;
    // If the last unit kept is a high half, its partner lies behind the cut, so the cut moves one
    // back: room 3 on two letters and a pair gives 2.
    if (end > 0 && IsHigh(text.GetBuffer()[end - 1])) --end;
    return text.Mid(0, end);
}

bool KeyListed(const OwnedPtrArray<CWideString>& keys, const CWideString& key) {
    for (uint32_t i = 0; i < keys.Count(); ++i)
        if (const CWideString* k = keys.GetAt(i); k != nullptr && k->Equals(key)) return true;
    return false;
}

bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool PhoneKeypad() {
    CWideString phone;
    phone.Assign(u"phone");
    return Config_GetStringObject("Hardware", "Keyboard").Compare(phone, true) == 0;
}

} // namespace

QorTextEdit::QorTextEdit(const CWideString& declPath) : QorAnimatedWidget(WidgetKind::kTextEdit, declPath) {
    ReadKeys();
}

QorTextEdit::~QorTextEdit() = default;

void QorTextEdit::SplitKeys(const CWideString& text, OwnedPtrArray<CWideString>& keys) {
    CWideString space;
    space.AssignChar(u' ');
    StringSplit(text, space, keys);
}

// The functions for leaving, changing and pasting are looked up through the host, and without a
// host they are not set here. The case mode is settled before any later SetText, which applies it.
// The final cut of a declared text goes straight to the base class, so loading neither runs the
// change function nor touches the undo snapshot.
void QorTextEdit::ReadKeys() {
    UICfgDecl* d = Decl();
    const CWideString& empty = Kw(UIKw::kEmptyText);
    m_protected = d->GetInt(Kw(UIKw::kProtected), 0) != 0 ? 1 : 0;
    SetState(kNoTranslation, d->GetInt(Kw(UIKw::kNotranslation), 1) != 0);
    if (WidgetHost* host = Host()) {
        m_onLeave = host->GetUIFunction(d->GetString(Kw(UIKw::kOnleave), empty));
        m_onTextChange = host->GetUIFunction(d->GetString(Kw(UIKw::kOnTextChange), empty));
        m_onPaste = host->GetUIFunction(d->GetString(Kw(UIKw::kOnpaste), empty));
    }
    SetTextMaxLines(uint8_t(d->GetInt(Kw(UIKw::kTextmaxnumlines), 1) & 0xFF));
    m_selectAllOnTouch = d->GetInt(Kw(UIKw::kSelectallontouch), 0) != 0 ? 1 : 0;
    SetDrawType(d->GetString(Kw(UIKw::kDrawtype), Kw(UIKw::kTextEdit)));
    const int32_t most = d->GetInt(Kw(UIKw::kMaxnumcharacters), kDefaultMaxChars);
    // A declared maximum below 1 becomes 0, which leaves no room for typed characters.
    m_maxChars = most < 1 ? 0 : most;
    if (d->GetInt(Kw(UIKw::kAlphakeysoff), 0) != 0) m_classFilter |= kRejectLetters;
    if (d->GetInt(Kw(UIKw::kNumerickeysoff), 0) != 0) m_classFilter |= kRejectDigits;
    if (d->GetInt(Kw(UIKw::kSpecialkeysoff), 0) != 0) m_classFilter |= kRejectOthers;
    SplitKeys(d->GetString(Kw(UIKw::kKeystodisable), empty), m_keysToDisable);
    SplitKeys(d->GetString(Kw(UIKw::kKeystoenable), empty), m_keysToEnable);
    if (CaseMode() == 0) SetCaseMode(kCaseTitle);
    SetDefaultText(d->GetString(Kw(UIKw::kDefaulttext), empty));
    // A declared text longer than the caret can reach is cut like any other.
    if (Length() > kMaxTextUnits) QorWidget::SetText(CutToRoom(Text(), kMaxTextUnits));
}

// ---- characters and pairs ----

int32_t QorTextEdit::Snap(int32_t index) const {
    // An index between the halves of a pair moves back to the start of the pair. For a letter, a
    // pair and a letter (units 0, 1-2, 3), index 2 becomes 1 and the others stay.
    const char16_t* t = Text().GetBuffer();
    if (index > 0 && index < Length() && IsLow(t[index]) && IsHigh(t[index - 1])) return index - 1;
    return index;
}

// Steps back over a whole character: with a letter, a pair and a letter, 3 gives 1 and 1 gives 0.
// Index 0 stays, so backspace at the start has nothing to delete.
int32_t QorTextEdit::PreviousCharStart(int32_t index) const {
    if (index <= 0) return 0;
    const char16_t* t = Text().GetBuffer();
    if (index >= 2 && IsLow(t[index - 1]) && IsHigh(t[index - 2])) return index - 2;
    return index - 1;
}

// The counterpart of PreviousCharStart: in the same text, 1 gives 3, and the length 4 gives 4.
int32_t QorTextEdit::NextCharEnd(int32_t index) const {
    const int32_t n = Length();
    if (index >= n) return n;
    const char16_t* t = Text().GetBuffer();
    if (index + 1 < n && IsHigh(t[index]) && IsLow(t[index + 1])) return index + 2;
    return index + 1;
}

// ---- caret and selection ----

void QorTextEdit::SetCaret(int32_t index) {
    // Callers may pass any index; it is clamped to the text and kept off the middle of a pair. Hit
    // testing relies on this, since its boxes can cover more units than the text has.
    index = Snap(std::clamp(index, 0, Length()));
    if (index == m_caret) return;
    m_caret = int16_t(index);
    {
        CLockGuard hold(m_lock);
        // Asks OnTimer to show the caret at its next call, whatever the blink phase was.
        m_caretOn = 1;
    }
    // The caret rectangle is computed in LayoutText, so a caret move needs a new layout. Moving
    // the anchor needs a redraw alone.
    SetState(kNeedsLayout, true);
    SetState(kNeedsRedraw, true);
}

void QorTextEdit::SetAnchor(int32_t index) {
    index = Snap(std::clamp(index, 0, Length()));
    if (index == m_anchor) return;
    m_anchor = int16_t(index);
    SetState(kNeedsRedraw, true);
}

// The caret goes to the end and the anchor to the start, so a following drag or shifted arrow
// changes the selection at its end.
void QorTextEdit::SelectAll() {
    SetCaret(Length());
    SetAnchor(0);
}

void QorTextEdit::CollapseSelection() {
    SetCaret(m_caret);
    SetAnchor(m_caret);
}

void QorTextEdit::ShowPlaceholder(bool wanted) {
    // The argument is a wish: the placeholder appears when the text is empty, a default text
    // exists and no character is pending.
    const uint8_t shown = wanted && Text().IsEmpty() && !m_defaultText.IsEmpty() && !m_composing ? 1 : 0;
    if (shown == m_placeholderShown) return;
    m_placeholderShown = shown;
    SetState(kNeedsLayout, true);
    SetState(kNeedsRedraw, true);
}

CWideString QorTextEdit::GetDisplayText() {
    if (m_placeholderShown) {
        Language* language = GetLanguage();
        return language != nullptr ? language->TranslateMarkedText(m_defaultText) : m_defaultText;
    }
    CWideString shown = Text();
    // The mask replaces unit by unit, so the displayed text keeps the length of the real one, and
    // the caret, the anchor and the boxes can use the same indices for both.
    if (m_protected)
        for (uint32_t i = 0; i < shown.GetLength(); ++i)
            shown.SetAt(int32_t(i), kMask);
    // The pending character is not part of Text(); it is shown behind it, one unit beyond
    // Length().
    if (m_composing) shown.Append(&m_pendingChar, 1);
    return shown;
}

CWideString QorTextEdit::GetSelectedText() {
    if (m_caret == m_anchor) return CWideString();
    // The range is held to the real text, which leaves the pending character out. The units come
    // from the displayed text, so a protected field gives out its mask characters.
    const int32_t start = std::min(SelectionStart(), Length());
    const int32_t count = std::min(SelectionEnd() - SelectionStart(), Length() - start);
    return GetDisplayText().Mid(start, count);
}

void QorTextEdit::DeleteRange(int32_t start, int32_t count) {
    const int32_t n = Length();
    start = std::clamp(start, 0, n);
    count = std::clamp(count, 0, n - start);
    if (count == 0) return;
    // A range never leaves half a pair behind at either end.
    int32_t end = start + count;
    start = Snap(start);
    // The start moves back and the end forward to whole pairs. In a letter, a pair and a letter,
    // deleting units 0 and 1 gives end 2, which Snap would move to 1, so it becomes 3 and the
    // whole pair goes.
    end = Snap(end) < end ? end + 1 : end;
    CWideString rest = Text().Mid(0, start);
    rest.Append(Text().GetBuffer() + end, n - end);
    SetText(rest);
    // SetText has put both marks at the end of the text, so they are set back to where the
    // deletion began.
    SetCaret(start);
    SetAnchor(start);
}

void QorTextEdit::SetText(const CWideString& text) {
    const CWideString next = ApplyCaseMode(CutToRoom(text, kMaxTextUnits), CaseMode());
    // A text equal to the present one ends here: the caret stays, no undo snapshot is taken and
    // the change function does not run. The comparison comes after the cut and the case change, so
    // it is made with what would be stored.
    if (next.Equals(Text())) return;
    // The difference of the unsigned ticks stays right when the counter wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    const uint32_t now = platform::GetTickCount();
    // Only an edit after a pause starts a new undo step; a burst of typing is one.
    if (now - m_lastEditTick > kUndoPauseMs) m_undoText = Text();
    m_lastEditTick = now;
    QorWidget::SetText(next);
    // The old marks could lie beyond a shorter text, so they are reset at once, before the change
    // function below can look at the field.
    m_caret = m_anchor = int16_t(next.GetLength());
    SetState(kNeedsLayout, true);
    ShowPlaceholder(next.IsEmpty());
    RunUIFunction(m_onTextChange);
}

void QorTextEdit::SetDefaultText(const CWideString& text) {
    if (text.Equals(m_defaultText)) return;
    m_defaultText = text;
    // The visibility can change if the new default is empty or the placeholder is not shown at
    // present. Otherwise it stays visible and just needs layout and drawing with the new words.
    if (m_defaultText.IsEmpty() || !m_placeholderShown) {
        ShowPlaceholder(!m_defaultText.IsEmpty());
    } else {
        SetState(kNeedsLayout, true);
        SetState(kNeedsRedraw, true);
    }
}

// The key must also leave the disable list, because IsCharAllowed looks there first. The list is
// walked from the end so that a removal does not shift entries still to be visited.
void QorTextEdit::EnableKey(const CWideString& key) {
    if (!KeyListed(m_keysToEnable, key)) m_keysToEnable.Append(HeapNew<CWideString>(key));
    for (uint32_t i = m_keysToDisable.Count(); i-- > 0;)
        if (const CWideString* k = m_keysToDisable.GetAt(i); k != nullptr && k->Equals(key))
            m_keysToDisable.RemoveAt(i);
}

bool QorTextEdit::IsCharAllowed(const CWideString& key) const {
    if (m_classFilter == (kRejectLetters | kRejectDigits | kRejectOthers) || key.IsEmpty()) return true;
    const bool escaped = key.GetBuffer()[0] == u'~';
    const CWideString name = escaped && key.GetLength() > 1 ? key.Mid(1) : key;
    // The disable list is asked before the enable list, and both before the character classes:
    // with digits rejected and 5 on the enable list, 5 is accepted and 6 is not.
    if (KeyListed(m_keysToDisable, name)) return false;
    if (KeyListed(m_keysToEnable, name)) return true;
    if (!escaped) {
        const char16_t ch = key.GetBuffer()[0];
        if ((m_classFilter & kRejectLetters) && IsLetter(ch)) return false;
        if ((m_classFilter & kRejectDigits) && IsDigit(ch)) return false;
        // A surrogate pair is judged by its first unit, which is neither letter nor digit, so it
        // falls under kRejectOthers.
        if ((m_classFilter & kRejectOthers) && !IsLetter(ch) && !IsDigit(ch)) return false;
    }
    return true;
}

// ---- keys ----

void QorTextEdit::HandleKey(const UIEvent& event) {
    const int32_t c = event.parameter;
    if (event.code == Code::kKeyDown) {
        if (c != kKeyBackspace && c != kKeyDelete) return;
        // With a selection, backspace and delete do the same and remove the selection. Otherwise
        // they remove one whole character before or after the caret.
        if (m_caret != m_anchor) {
            DeleteRange(SelectionStart(), SelectionEnd() - SelectionStart());
        } else if (c == kKeyBackspace) {
            if (m_caret >= 1) DeleteRange(PreviousCharStart(m_caret), m_caret - PreviousCharStart(m_caret));
        } else {
            DeleteRange(m_caret, NextCharEnd(m_caret) - m_caret);
        }
        return;
    }
    if (event.code == Code::kChar) {
        TypeUnit(c);
        return;
    }
    if (event.code == Code::kPendingChar) {
        // Half a pair could only be committed as a lone surrogate.
        if (c < 0 || c > 0xFFFF || IsHigh(uint32_t(c)) || IsLow(uint32_t(c))) return;
        if (Length() >= m_maxChars) return;
        // The character stays outside the text until kCommitPending arrives; a further pending
        // character replaces it. The placeholder gives way to it though the text may still be
        // empty.
        m_composing = 1;
        m_pendingChar = char16_t(c);
        ShowPlaceholder(false);
        SetState(kNeedsLayout, true);
        SetState(kNeedsRedraw, true);
    }
}

// Characters arrive one unit at a time, so a high half is held in m_highHalf until its low half
// follows: 0xD83D and then 0xDE00 are inserted as one key. A low half with nothing held is
// dropped, and an ordinary character discards a held half.
void QorTextEdit::TypeUnit(int32_t unit) {
    if (unit < 0 || unit > 0xFFFF) {
        m_highHalf = 0;
        return;
    }
    const char16_t c = char16_t(unit);
    // Takes the held half before it is cleared below.
    char16_t pair[2] = {m_highHalf, c};
    if (IsHigh(c)) {
        m_highHalf = c;
        return;
    }
    CWideString key;
    if (IsLow(c)) {
        if (m_highHalf == 0) return;
        key.Assign(pair, 2);
    } else {
        key.AssignChar(c);
    }
    m_highHalf = 0;
    InsertTyped(key);
}

void QorTextEdit::InsertTyped(const CWideString& key) {
    if (!IsCharAllowed(key)) return;
    // The selection goes first, so the room it frees counts for the new character. The caret is
    // read after this because DeleteRange moves it.
    if (m_caret != m_anchor) DeleteRange(SelectionStart(), SelectionEnd() - SelectionStart());
    int32_t p = m_caret;
    const CWideString& text = Text();
    // A space directly after another space is not inserted.
    if (key.EqualsText(u" ") && !text.IsEmpty() && p > 0 && text.GetBuffer()[p - 1] == u' ') return;
    CWideString next = text;
    const int32_t units = int32_t(key.GetLength());
    const int32_t room = std::min(m_maxChars, kMaxTextUnits);
    // The key goes in whole or not at all: a pair does not enter a field with one unit left.
    if (Length() + units <= room) {
        next.Insert(p, key.GetBuffer(), units);
        p += units;
    }
    SetText(next);
    // Typing at 2 in a text of 3 units makes SetText put the caret at 4; here it is set to 3,
    // behind the new character.
    SetCaret(p);
    SetAnchor(p);
}

void QorTextEdit::ArrowKey(int32_t direction) {
    const int32_t to = direction < 0 ? PreviousCharStart(m_caret) : NextCharEnd(m_caret);
    SetCaret(to);
    GuiRoot* root = GetGuiRoot();
    // With shift held the anchor stays and the selection grows or shrinks; without shift, or
    // without a root, it follows the caret.
    if (root == nullptr || root->shift == 0) SetAnchor(m_caret);
}

int32_t QorTextEdit::HandleEvent(const UIEvent& event) {
    switch (event.code) {
    case Code::kKeyDown: {
        const int32_t key = event.parameter;
        if (key == kKeyBackspace || key == kKeyDelete) {
            HandleKey(event);
            return 1;
        }
        // At either end of the text, and in a field that selects all on touch, the arrow keys go
        // to the base class instead.
        if (!m_selectAllOnTouch && key == kKeyLeft && m_caret > 0) {
            ArrowKey(-1);
            return 1;
        }
        if (!m_selectAllOnTouch && key == kKeyRight && m_caret < Length()) {
            ArrowKey(1);
            return 1;
        }
        return QorAnimatedWidget::HandleEvent(event);
    }
    case Code::kChar:
    case Code::kPendingChar:
        HandleKey(event);
        return 1;
    case Code::kActivate:
        RunUIFunction(OnClickFunction());
        return 1;
    case Code::kDrag:
        // Just the caret follows the drag, while the anchor stays where the pointer went down, and
        // that makes the selection.
        if (!m_selectAllOnTouch) SetCaret(CharIndexAt(event.point));
        return 1;
    case Code::kPointerDown:
        QorAnimatedWidget::HandleEvent(event);
        ShowPlaceholder(false);
        // In this mode a touch with no selection selects everything, and a touch with a selection
        // collapses it at the caret.
        if (m_selectAllOnTouch) {
            if (m_caret == m_anchor)
                SelectAll();
            else
                CollapseSelection();
        } else {
            // The boxes can still be those of the placeholder at this point; the index found is
            // then clamped by SetCaret and SetAnchor to the empty text, giving 0.
            const int32_t at = CharIndexAt(event.point);
            SetCaret(at);
            SetAnchor(at);
        }
        return 1;
    case Code::kDeleteBefore: {
        // The count is the event's: at most the characters there are before the caret.
        for (int32_t i = 0; i < event.parameter && m_caret > 0; ++i)
            DeleteRange(PreviousCharStart(m_caret), m_caret - PreviousCharStart(m_caret));
        m_composing = 0;
        SetState(kNeedsLayout, true);
        return 1;
    }
    case Code::kCommitPending:
        if (m_composing) {
            // Cleared before SetText, so the character is not shown twice, once in the text and
            // once as pending.
            m_composing = 0;
            // Typing since the pending character came may have filled the field.
            if (Length() < std::min(m_maxChars, kMaxTextUnits)) {
                CWideString next = Text();
                // The character goes to the end of the text, where it was displayed, wherever the
                // caret stands. If the field has filled up meanwhile it is dropped.
                next.Append(&m_pendingChar, 1);
                SetText(next);
            }
            SetState(kNeedsLayout, true);
            SetState(kNeedsRedraw, true);
        }
        return 1;
    default:
        return QorAnimatedWidget::HandleEvent(event);
    }
}

int32_t QorTextEdit::CharIndexAt(WidgetPoint point) const {
    const uint32_t n = m_boxes.Count();
    if (n == 0) return 0;
    if (point.y < m_boxes[0].top) return 0;
    if (point.y > m_boxes[n - 1].bottom) return int32_t(n);
    // A point left of a box's middle stands before that character: in a box from 10 to 20, x 14
    // gives its index and x 15 goes on to the next. For a pair the box of its first half is met
    // first, so the index found is the pair's start.
    for (uint32_t i = 0; i < n; ++i) {
        const CharBox& b = m_boxes[i];
        if (b.top < point.y && point.y < b.bottom && point.x < (b.left + b.right) / 2) return int32_t(i);
    }
    return int32_t(n);
}

// ---- clipboard and undo ----

void QorTextEdit::CopySelection() {
    if (GuiRoot* root = GetGuiRoot()) root->SetClipboardString(GetSelectedText());
}

void QorTextEdit::Paste() {
    // A declared paste function replaces the built-in paste altogether, including the removal of
    // the selection.
    if (m_onPaste != nullptr) {
        RunUIFunction(m_onPaste);
        return;
    }
    if (m_caret != m_anchor) DeleteRange(SelectionStart(), SelectionEnd() - SelectionStart());
    GuiRoot* root = GetGuiRoot();
    const CWideString supplied = root != nullptr ? root->GetClipboardString() : CWideString();
    // The clipboard is outside text: no lone halves, and no more than the caret can reach.
    const CWideString pasted = WholeCharacters(supplied, kMaxTextUnits - Length());
    if (pasted.IsEmpty()) return;
    // Read after the selection was deleted, which may have moved the caret.
    const int32_t at = m_caret;
    CWideString next = Text();
    next.Insert(at, pasted.GetBuffer(), int32_t(pasted.GetLength()));
    SetText(next);
    SetCaret(at + int32_t(pasted.GetLength()));
    SetAnchor(at + int32_t(pasted.GetLength()));
}

// The text and its snapshot change places, so a second undo brings back what the first removed.
void QorTextEdit::Undo() {
    const CWideString before = m_undoText;
    m_undoText = Text();
    // The text set next must not take the snapshot it is about to replace.
    m_lastEditTick = platform::GetTickCount();
    SetText(before);
}

int32_t QorTextEdit::InvokeHotKey(int32_t key, int32_t) {
    switch (key) {
    case 'A':
        SelectAll();
        return 1;
    case 'C':
        CopySelection();
        return 1;
    case 'V':
        Paste();
        return 1;
    // The copy must come before the deletion, which collapses the selection.
    case 'X':
        CopySelection();
        DeleteRange(SelectionStart(), SelectionEnd() - SelectionStart());
        return 1;
    case 'Z':
        Undo();
        return 1;
    default:
        return 0;
    }
}

// ---- focus and key target ----

void QorTextEdit::Initialize() {
    // A repeated call must not run the base initialisation or claim the dialog's keys again.
    if (TestState(kInitialized, false)) return;
    QorAnimatedWidget::Initialize();
    // The first edit field to be initialised becomes the dialog's captured widget, unless there is
    // one already. GainFocus, by contrast, takes the place over from another widget.
    if (auto* dialog = dynamic_cast<QorDlg*>(GetDialog(0));
        dialog != nullptr && dialog->CapturedWidget() == nullptr)
        dialog->SetCapturedWidget(this);
}

int32_t QorTextEdit::GetEditMode() {
    if (!TestState(kDisabled, true)) return 1;
    return TestState(kPressed, false) ? 3 : 4;
}

void QorTextEdit::GainFocus() {
    if (auto* dialog = dynamic_cast<QorDlg*>(GetDialog(0))) dialog->SetCapturedWidget(this);
    QorAnimatedWidget::GainFocus();
}

void QorTextEdit::LoseFocus() {
    // The leave function runs before the base class handles the loss of focus.
    RunUIFunction(m_onLeave);
    QorAnimatedWidget::LoseFocus();
}

void QorTextEdit::Activate() {
    if (auto* dialog = dynamic_cast<QorDlg*>(GetDialog(0))) {
        // Earlier registrations of this field are removed first, so activating it twice does not
        // register its keys twice.
        dialog->UnregisterHotKeys(this);
        for (int32_t key : kHotKeys)
            dialog->RegisterHotKey(uint16_t(key), this);
    }
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr && PhoneKeypad()) {
        // Letters rejected means 0 for the hook, otherwise 1. The hook is called when the value
        // differs from the last one stored in the root, and the new value is stored even without a
        // hook.
        const uint8_t wanted = (m_classFilter & kRejectLetters) ? 0 : 1;
        if (wanted != root->inputPanelHookByte) {
            if (root->pendingInputPanelHook != nullptr) root->pendingInputPanelHook(wanted);
            root->inputPanelHookByte = wanted;
        }
    }
    {
        CLockGuard hold(m_lock);
        m_caretOn = 1;
    }
    // This motion has no distance to go; it serves as a timer with the blink period, and OnTimer
    // switches the caret at each turn.
    WidgetMotion blink = WidgetMotion::Idle();
    blink.mode = 0;
    blink.redraw = 0;
    blink.step = StepWhole;
    blink.remaining[0] = 0;
    blink.remaining[1] = 0;
    blink.period = kBlinkPeriodMs;
    blink.animating = 0;
    StartMotion(blink);
}

void QorTextEdit::Deactivate() {
    if (auto* dialog = dynamic_cast<QorDlg*>(GetDialog(0))) dialog->UnregisterHotKeys(this);
    Stop();
    CLockGuard hold(m_lock);
    // Draw(Surface*) returns while this is false, so a caret caught in its visible phase does not
    // stay on the screen.
    m_blinkOn = false;
}

void QorTextEdit::Detach() {
    auto* dialog = dynamic_cast<QorDlg*>(GetDialog(0));
    GuiRoot* root = GetGuiRoot();
    // The dialog and its captured widget are looked up before the base class detaches the field.
    // Another captured widget keeps the input panel setting as it is.
    if (dialog != nullptr && root != nullptr && dialog->CapturedWidget() == this &&
        root->inputPanelHookByte != 0) {
        if (root->pendingInputPanelHook != nullptr) root->pendingInputPanelHook(0);
        root->inputPanelHookByte = 0;
    }
    QorAnimatedWidget::Detach();
}

bool QorTextEdit::TakeRedraw() {
    // The caret is the only thing the layer draws: the widget itself is painted as any other.
    const bool any = QorWidget::TakeRedraw();
    // Placement is taken whether or not a redraw is due, because the caret layer draws from root
    // coordinates.
    if (IsAttached()) TakePlacement();
    return any;
}

uint32_t QorTextEdit::GetDrawState(GuiDrawContext*) {
    uint32_t flags = State() & kFocused;
    if (TestState(kDisabled, true)) flags |= kDrawDisabled;
    return flags;
}

// ---- layout and drawing ----

void QorTextEdit::LayoutText(GuiDrawContext* context) {
    QorAnimatedWidget::LayoutText(context);
    // Lines, boxes and line height are emptied together and stay empty without fonts; PlaceCaret
    // then gives a caret of height 0.
    m_lines.SetCount(0);
    m_boxes.SetCount(0);
    m_lineHeight = 0;
    FontManager* fonts = context != nullptr ? context->Fonts() : nullptr;
    if (fonts != nullptr) {
        const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
        // Measured in the font it is drawn in.
        SelectTextStyle(context, style.textStyle, GetDrawState(context));
        const CWideString shown = GetDisplayText();
        const ShortRect& r = TextRect();
        context->GuiDrawContext::DrawText(shown.GetBuffer(), Rect{r.left, r.top, r.right, r.bottom},
                                          style.textAnchor, kLayoutOnly, TextMaxLines());
        // The line positions are copied out before BuildBoxes measures further text through the
        // same context.
        const TextLayout& layout = fonts->Layout();
        // The engine places lines on the target: back to widget coordinates.
        for (uint32_t i = 0; i < layout.LineCount(); ++i) {
            const TextLine* line = layout.GetLine(i);
            m_lines.Append(LineSpan{int16_t(line->x - context->origin.x),
                                    int16_t(line->y - context->origin.y), int16_t(line->start),
                                    int16_t(line->length)});
        }
        m_lineHeight = int16_t(layout.lineHeight);
        BuildBoxes(context, shown);
    }
    PlaceCaret();
}

// Builds a box for each unit of the displayed text, so that a text index is also a box index.
// Boxes advance by the measured width from the line's start: with 10 wide characters and lines at
// x 5 beginning at units 0 and 3, the boxes start at 5, 15, 25 and again at 5 on the second line.
void QorTextEdit::BuildBoxes(GuiDrawContext* context, const CWideString& shown) {
    const char16_t* t = shown.GetBuffer();
    const int32_t n = int32_t(shown.GetLength());
    int32_t x = 0, y = 0;
    uint32_t nextLine = 0;
    if (m_lines.Count() > 0) {
        x = m_lines[0].x;
        y = m_lines[0].y;
        nextLine = 1;
    }
    for (int32_t i = 0; i < n; ++i) {
        // A loop rather than a single test, since several lines may begin at or before this unit,
        // as empty lines do; the last of them counts.
        while (nextLine < m_lines.Count() && i >= m_lines[nextLine].first) {
            x = m_lines[nextLine].x;
            y = m_lines[nextLine].y;
            ++nextLine;
        }
        const bool pair = IsHigh(t[i]) && i + 1 < n && IsLow(t[i + 1]);
        const ShortRect size = context->MeasureText(t + i, pair ? 2 : 1);
        const CharBox box{int16_t(x), int16_t(y), int16_t(x + size.right), int16_t(y + size.bottom)};
        m_boxes.Append(box);
        // Both halves of a pair share one box, so that a hit never lands between them.
        if (pair) {
            m_boxes.Append(box);
            ++i;
        }
        x += size.right;
    }
}

void QorTextEdit::PlaceCaret() {
    const int32_t width = std::max(GetUIGraphics().ScaleX(1), 1);
    int32_t x = 0, y = 0;
    // The caret stands at the right edge of the character before it. At the start of a wrapped
    // line it therefore shows at the end of the line above. At index 0 it stands at the first
    // line's start.
    if (m_caret >= 1 && uint32_t(m_caret - 1) < m_boxes.Count()) {
        const CharBox& b = m_boxes[uint32_t(m_caret - 1)];
        x = b.left + std::abs(b.right - b.left);
        y = b.top;
    } else if (m_lines.Count() > 0) {
        x = m_lines[0].x;
        y = m_lines[0].y;
    }
    CLockGuard hold(m_caretLock);
    m_caretRect = ShortRect{int16_t(x), int16_t(y), int16_t(x + width), int16_t(y + m_lineHeight)};
}

void QorTextEdit::DrawText(GuiDrawContext* context) {
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
    SelectTextStyle(context, style.textStyle, GetDrawState(context));
    const CWideString shown = GetDisplayText();
    context->DrawText(TextRect(), shown, this, style.textAnchor, TextMaxLines());
    // The selection is painted over the text already drawn. The placeholder is not part of the
    // text and cannot be selected.
    if (!m_placeholderShown && m_caret != m_anchor) DrawSelection(context, shown);
}

void QorTextEdit::DrawSelection(GuiDrawContext* context, const CWideString& shown) {
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
    // The highlight style is found by name: the field's text style with "Highlighted" added.
    CWideString highlight = style.textStyle;
    highlight.Append(u"Highlighted");
    SelectTextStyle(context, highlight, TestState(kDisabled, true) ? kDrawDisabled : 0);
    const int32_t from = SelectionStart(), to = SelectionEnd();
    const int32_t boxes = int32_t(m_boxes.Count());
    for (uint32_t i = 0; i < m_lines.Count(); ++i) {
        const LineSpan& line = m_lines[i];
        // The selection is cut to each line: for lines of units 0 to 4 and 5 to 8 and a selection
        // from 3 to 7, the first line shows 3 and 4 and the second 5 and 6. The limit by the box
        // count keeps the indices below valid.
        const int32_t a = std::max<int32_t>(line.first, from);
        const int32_t b = std::min<int32_t>(std::min<int32_t>(line.first + line.count, to), boxes);
        if (a >= b) continue;
        int32_t left = m_boxes[uint32_t(a)].left, right = m_boxes[uint32_t(a)].right;
        for (int32_t k = a; k < b; ++k) {
            left = std::min<int32_t>(left, std::min(m_boxes[uint32_t(k)].left, m_boxes[uint32_t(k)].right));
            right = std::max<int32_t>(right, std::max(m_boxes[uint32_t(k)].left, m_boxes[uint32_t(k)].right));
        }
        const ShortRect area{int16_t(left), line.y, int16_t(right), int16_t(line.y + m_lineHeight)};
        context->DrawRect(area);
        context->DrawText(area, shown.Mid(a, b - a), this, style.textAnchor, GuiDrawContext::kOneLine);
    }
}

// ---- the caret layer ----

void QorTextEdit::OnTimer() {
    const uint32_t now = platform::GetTickCount();
    CLockGuard hold(m_lock);
    // A caret just placed shows for a whole period before it blinks again.
    if (m_caretOn) {
        m_blinkOn = true;
        m_caretOn = 0;
    } else {
        m_blinkOn = !m_blinkOn;
    }
    m_lastTick = now;
    // The next turn is counted from now and not from the previous due time, so a late call does
    // not bring a quick series of blinks.
    m_dueTick = now + uint32_t(kBlinkPeriodMs);
}

void QorTextEdit::Draw(Surface* target) {
    if (target == nullptr) return;
    CLockGuard hold(m_lock);
    if (!m_blinkOn) return;
    ShortRect caret;
    {
        // Taken while m_lock is held, so code needing both locks must take them in this order.
        // PlaceCaret holds m_caretLock alone.
        CLockGuard caretHold(m_caretLock);
        caret = m_caretRect;
    }
    const Rect& v = m_visibleInRoot;
    // The caret is moved to root coordinates and cut to the visible part. At x 20 to 21 in a field
    // at 100 it covers 120 to 121; if the visible part ends at 120, nothing is left and nothing is
    // filled.
    const Rect at{std::max(caret.left + m_rootOrigin.x, v.left), std::max(caret.top + m_rootOrigin.y, v.top),
                  std::min(caret.right + m_rootOrigin.x, v.right),
                  std::min(caret.bottom + m_rootOrigin.y, v.bottom)};
    if (at.right - at.left <= 0 || at.bottom - at.top <= 0) return;
    target->FillRectColor(&at, 0, 0, nullptr);
}

ShortRect QorTextEdit::CaretRect() {
    CLockGuard hold(m_caretLock);
    return m_caretRect;
}

bool QorTextEdit::BlinkOn() {
    CLockGuard hold(m_lock);
    return m_blinkOn;
}
