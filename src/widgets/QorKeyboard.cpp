/*
 * Builds an on-screen keyboard from a declared list of tokens and turns presses on it into
 * character and key events for the GuiRoot. ConfigureKeys parses the tokens into m_keys, and
 * LayoutKeys then gives the keys their rectangles and merges equal neighbours; drawing and
 * anchoring work from those rectangles. A key's position in m_keys also fixes its page, row and
 * column, so one list holds all pages. HandleEvent and MoveFocus choose m_selectedKey, and
 * ActivateKey performs that key's function, which may replace the whole list.
 */
#include "widgets/QorKeyboard.h"

#include <algorithm>

#include "config/ConfigStore.h"
#include "config/TextLists.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/Rounding.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorAnimatedWidget.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

namespace {

namespace Code {
constexpr uint32_t kKeyDown = 29;
constexpr uint32_t kChar = 31;
constexpr uint32_t kActivate = 33;
constexpr uint32_t kDrag = 35;
constexpr uint32_t kPointerLeft = 37;
constexpr uint32_t kClick = 45;
constexpr uint32_t kPointerDown = 46;
constexpr uint32_t kPointerUp = 47;
constexpr uint32_t kHoldTick = 53;
} // namespace Code

constexpr int32_t kBackspace = 8;
constexpr int32_t kSpaceCode = 32;
constexpr int32_t kLastCodePoint = 0x10FFFF;
// Keys read from one layout; further tokens are dropped by the split.
constexpr uint32_t kMaxKeys = kMaxSplitPieces;

// Image-cache states of a key.
constexpr uint32_t kImageNormal = 512;
constexpr uint32_t kImagePressed = 4;
constexpr uint32_t kImageFocused = 2;
constexpr uint32_t kImageDisabled = 1;
constexpr uint32_t kImageMirrored = 0x10;
// The icon of a key with the icon at the bottom stands this far above the key's bottom edge.
constexpr int32_t kBottomIconGap = 7;
constexpr int32_t kTextModeDraw = -1;

// Language ids with a layout of their own.
constexpr int32_t kGermanLayout = 2;
constexpr int32_t kFrenchLayout = 3;
constexpr int32_t kGreekLayout = 14;
constexpr int32_t kRussianLayout = 17;
constexpr int32_t kArabicLayout = 18;
constexpr int32_t kChineseALayout = 24;
constexpr int32_t kChineseBLayout = 25;

// Text flags of the voice texts: the first letter in lower case and a space after it.
constexpr uint32_t kVoiceTextFlags = 2 | 16;
constexpr int32_t kVoiceTextChars = 128;
constexpr const char* kNumberWords[QorKeyboard::kVoiceTexts] = {"one", "two",   "three", "four", "five",
                                                                "six", "seven", "eight", "nine", "ten"};

const CWideString& Kw(UIKw id) {
    return UIKeyword(id);
}

using wideliteral::Wide;

int16_t Clamp16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

bool IsSurrogate(int64_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

int32_t HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The hexadecimal value after the first character, up to the first character that is no digit;
// digits: how many were read. Values beyond every code point saturate, so that they stay invalid.
int32_t HexAfterFirst(const CWideString& token, int32_t* digits) {
    int64_t value = 0;
    *digits = 0;
    const char16_t* t = token.GetBuffer();
    for (uint32_t i = 1; i < token.GetLength(); ++i) {
        const int32_t d = HexDigit(t[i]);
        if (d < 0) break;
        ++*digits;
        // Capped at each digit, so the 64-bit product can't overflow however long the token is.
        // "+41" gives 65 with two digits read; "+4G" stops at the G and gives 4 with one; a lone
        // "+" gives 0 with none.
        value = std::min<int64_t>(value * 16 + d, INT32_MAX);
    }
    return int32_t(value);
}

// A code as the UTF-16 text of one character; empty for a value that is none.
CWideString CodeText(int32_t code) {
    CWideString s;
    if (code <= 0 || code > kLastCodePoint || IsSurrogate(code)) return s;
    if (code <= 0xFFFF) {
        s.AssignChar(char16_t(code));
        return s;
    }
    // Above 0xFFFF the character needs a surrogate pair. 0x1F600 leaves 0xF600 after the
    // subtraction: its upper bits, 0x3D, give 0xD83D and its lower ten bits, 0x200, give 0xDE00.
    const uint32_t v = uint32_t(code) - 0x10000;
    const char16_t pair[2] = {char16_t(0xD800 + (v >> 10)), char16_t(0xDC00 + (v & 0x3FF))};
    s.Assign(pair, 2);
    return s;
}

struct SpecialToken {
    const char16_t* name;
    int32_t kind;
    int32_t code;
    UIKw style;
    const char16_t* icon;
    bool showsText;
    bool iconAtBottom;
};

// Marks a table entry that leaves the key's style as it is; ParseKeyToken compares against it and
// never looks up a style for it.
constexpr UIKw kNoStyle = UIKw::kEmptyText;

const SpecialToken kSpecials[] = {
    {u"~DEL", KeyKind::kDelete, kBackspace, UIKw::kDelete, u"key_backspace_icon", false, false},
    {u"~SP", KeyKind::kSpace, kSpaceCode, kNoStyle, u"keyboard_space_icon", false, true},
    {u"~NXT", KeyKind::kNextPage, 0, UIKw::kSpecial, u"keyboard_next", false, false},
    {u"~LFT", KeyKind::kPreviousCandidates, 0, kNoStyle, nullptr, true, false},
    {u"~RT", KeyKind::kNextCandidates, 0, kNoStyle, nullptr, true, false},
    {u"~LET", KeyKind::kLetters, 0, UIKw::kSpecial, nullptr, true, false},
    {u"~123", KeyKind::kNumbers, 0, UIKw::kSpecial, nullptr, true, false},
    {u"~POP", KeyKind::kPopup, 0, UIKw::kSpecial, u"language", false, false},
    {u"~MIN", KeyKind::kMinimise, 0, UIKw::kSpecial, u"keyboard", false, false},
    {u"~SHF", KeyKind::kShift, 0, UIKw::kSpecial, u"keyboard_shift", false, false},
};

GuiRoot* Root() {
    return GetGuiRoot();
}

// Shift and caps lock cancel each other: both on gives lower case.
bool ShiftedUp() {
    GuiRoot* root = Root();
    return root != nullptr && root->shift != root->capsLock;
}

int32_t SettingInt(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

} // namespace

// The first character decides how a token is read: "~" starts a special key, "+hex" a character,
// "^hex" a symbol, a digit a digit key, and anything else stands for itself. A literal "+", "^" or
// "~" therefore has to be written by its code, as "+2B", "+5E" or "+7E". Every token yields a key,
// so that key index and token index stay equal.
KeyboardKey ParseKeyToken(const CWideString& token) {
    KeyboardKey key;
    key.showsText = 1;
    key.kind = KeyKind::kCharacter;
    const char16_t* t = token.GetBuffer();
    const uint32_t n = token.GetLength();
    if (n == 0) {
        // StringSplit gives empty pieces for doubled spaces: an empty key keeps the grid as written.
        key.kind = KeyKind::kEmpty;
        key.showsText = 0;
        key.style = Kw(UIKw::kEmptyKey);
        return key;
    }
    if (t[0] == u'~') {
        if (n == 1) {
            key.kind = KeyKind::kEmpty;
            key.showsText = 0;
            key.style = Kw(UIKw::kEmptyKey);
            return key;
        }
        for (const SpecialToken& s : kSpecials) {
            if (!token.EqualsText(s.name)) continue;
            key.kind = s.kind;
            key.code = s.code;
            if (s.style != kNoStyle) key.style = Kw(s.style);
            if (s.icon != nullptr) key.icon.Assign(s.icon);
            key.showsText = s.showsText ? 1 : 0;
            key.iconAtBottom = s.iconAtBottom ? 1 : 0;
            return key;
        }
        // An unknown "~" token becomes a letters key, which leads back to the language's layout.
        key.kind = KeyKind::kLetters;
        key.style = Kw(UIKw::kSpecial);
        return key;
    }
    if (t[0] == u'+' || t[0] == u'^') {
        int32_t digits = 0;
        const int32_t value = HexAfterFirst(token, &digits);
        if (t[0] == u'^') {
            key.kind = KeyKind::kSymbol;
            key.code = value;
        } else if (digits == 0 || value == 0) {
            // "+" and "+0" carry no character: they mark a place for a candidate, which
            // IsKeyEnabled refuses while its code is 0.
            key.kind = KeyKind::kCandidate;
        } else {
            key.code = value;
        }
        return key;
    }
    if (t[0] >= u'0' && t[0] <= u'9') {
        // "5" becomes a digit key, whose text ignores shift; "+35" gives an ordinary character key
        // for the same character.
        key.kind = KeyKind::kDigit;
        key.code = t[0];
        key.style = Kw(UIKw::kNum);
        return key;
    }
    // Only the first UTF-16 unit counts: "abc" gives an "a" key, and a character above 0xFFFF has
    // to be written in the "+hex" form, since half a surrogate pair makes no text in CodeText.
    key.code = t[0];
    return key;
}

QorKeyboard::QorKeyboard(const CWideString& declPath) : QorWidget(WidgetKind::kKeyboard, declPath) {
    m_minimised = SettingInt("Application", "MinimizedKeyboards") != 0 ? 1 : 0;
    GuiRoot* root = Root();
    if (root != nullptr && root->touchScreen == 0)
        ShowUIConfigError(this, "QorKeyboard() -- Keyboards are not required for devices that have hardware keyboards.");
}

QorKeyboard::~QorKeyboard() = default;

// ---- layouts ----

CWideString QorKeyboard::LayoutPath(const CWideString& layoutName) const {
    // An empty layout name gives the path of the character set itself, which ConfigureKeys reads
    // as a layout like the named ones.
    CWideString path = Kw(UIKw::kKeyboardPrefix);
    path.Append(m_characterSet);
    if (!layoutName.IsEmpty()) {
        path.Append(u"\\");
        path.Append(layoutName);
    }
    return path;
}

CWideString QorKeyboard::GetLanguageLayoutName() const {
    int32_t id = m_languageLayout;
    // -1 means the current language; any other value is used as the language id itself. An id
    // without a case, or no language at all, gives an empty name and so the character set's own
    // layout.
    if (id == -1) {
        Language* language = GetLanguage();
        id = language != nullptr ? language->CurrentLanguageId() : 0;
    }
    switch (id) {
    // Their letters in the order of the keyboards German and French drivers know (qwertz, azerty).
    case kGermanLayout: return wideliteral::Wide(u"german");
    case kFrenchLayout: return wideliteral::Wide(u"french");
    case kGreekLayout: return Kw(UIKw::kGreek);
    case kRussianLayout: return Kw(UIKw::kRussian);
    case kArabicLayout: return Kw(UIKw::kArabic);
    case kChineseALayout:
    case kChineseBLayout: return Kw(UIKw::kChineseBoPoMoFo);
    default: return CWideString();
    }
}

void QorKeyboard::InitializeLayout() {
    QorWidget::InitializeLayout();
    UICfgDecl* d = Decl();
    m_characterSet = d->GetString(Kw(UIKw::kCharacterset), Wide(u"default"));
    CWideString layout = d->GetString(Kw(UIKw::kDefaultlayout), Kw(UIKw::kEmptyText));
    if (layout.IsEmpty()) {
        // The driver's letter order (Application\PreferredKeyLayout) comes before the language's:
        // "QWE" the default letters, "AZE" the French order where the character set has it; any
        // other text leaves the order to the language.
        const CWideString preferred = Config_GetStringObject("Application", "PreferredKeyLayout");
        const CWideString language =
            preferred.EqualsText(u"AZE") ? wideliteral::Wide(u"french")
            : preferred.EqualsText(u"QWE") ? CWideString()
                                           : GetLanguageLayoutName();
        // The wish is taken only if the character set declares a child of that name; without this
        // check ConfigureKeys could find no layout and leave the keyboard without keys. Otherwise
        // the layout name stays empty and the set's own keys are used.
        UICfgDecl* set = UICfgMgr::Instance().FindDecl(LayoutPath(CWideString()), false, true);
        if (!language.IsEmpty() && set != nullptr && set != UICfgMgr::Instance().DefaultDecl() &&
            set->FindChild(language) != nullptr)
            layout = language;
    }
    ConfigureKeys(layout);
}

void QorKeyboard::Reload() {
    m_characterSet = Decl()->GetString(Kw(UIKw::kCharacterset), Kw(UIKw::kEmptyText));
    QorWidget::Reload();
}

void QorKeyboard::ConfigureKeys(const CWideString& layoutName) {
    // The whole key list is replaced, so key indexes and pointers from before the call are no
    // longer valid. The page, the minimise key's index, the composition and the candidates belong
    // to the old list and are reset with it. If the layout isn't found, the keyboard is left with
    // no keys and no selection.
    m_keys.ClearFrom(0);
    m_page = 0;
    m_minimiseKey = -1;
    m_composition[0] = 0;
    m_candidates[0] = 0;
    m_candidateKeys = 0;

    const CWideString path = LayoutPath(layoutName);
    UICfgMgr& manager = UICfgMgr::Instance();
    UICfgDecl* d = manager.FindDecl(path, false, true);
    if (d == nullptr || d == manager.DefaultDecl()) {
        ShowUIConfigError(this, "QorKeyboard::ConfigureKeys() -- Layout '%S' was not found.", path.GetBuffer());
        SetSelectedKey(-1);
        SetState(kNeedsRedraw, true);
        return;
    }
    // Counts below 1 would give keys of negative width: they count as one.
    m_columns = std::max(d->GetInt(Kw(UIKw::kCols), 1), 1);
    m_rows = std::max(d->GetInt(Kw(UIKw::kRows), 1), 1);
    m_keyPadding = d->GetInt(Kw(UIKw::kKeypadding), 0);

    OwnedPtrArray<CWideString> tokens{16};
    StringSplit(d->GetString(Kw(UIKw::kKeys), Kw(UIKw::kDefaultKeyList)), Kw(UIKw::kSpace), tokens);
    for (uint32_t i = 0; i < tokens.Count() && i < kMaxKeys; ++i) {
        const CWideString* token = tokens.GetAt(i);
        KeyboardKey key = ParseKeyToken(token != nullptr ? *token : CWideString());
        if (key.kind == KeyKind::kMinimise && m_minimiseKey < 0) m_minimiseKey = int32_t(i);
        m_keys.AppendCopy(&key);
    }

    // The letters key's text: "+hex" pieces are characters, others stand as written.
    const CWideString language = GetLanguageLayoutName();
    OwnedPtrArray<CWideString> pieces{4};
    StringSplit(d->GetString(Kw(UIKw::kKeysymbol), language), Kw(UIKw::kSpace), pieces);
    CWideString symbol;
    for (uint32_t i = 0; i < pieces.Count(); ++i) {
        const CWideString* piece = pieces.GetAt(i);
        if (piece == nullptr || piece->IsEmpty()) continue;
        if (piece->GetBuffer()[0] == u'+') {
            int32_t digits = 0;
            symbol.Append(CodeText(HexAfterFirst(*piece, &digits)));
        } else {
            symbol.Append(*piece);
        }
    }
    // The resolved text replaces the declared one, because KeyText reads the symbol back from the
    // declaration. It looks there by the path of the letters layout, also while another layout is
    // shown.
    d->SetString(Kw(UIKw::kKeysymbol), symbol, true);

    SetSelectedKey(IsKeyEnabled(0) ? 0 : -1);
    SetState(kNeedsLayout, true);
    SetState(kNeedsRedraw, true);
}

// ---- key layout ----

int32_t QorKeyboard::KeysPerPage() const {
    return m_rows * m_columns;
}

int32_t QorKeyboard::PageCount() const {
    const int32_t per = KeysPerPage();
    if (per <= 0) return 0;
    return (int32_t(m_keys.Count()) + per - 1) / per;
}

// All pages lie over the same area: the row is taken modulo m_rows, so with ten columns and four
// rows key 52 stands where key 12 does, in column 2 of row 1. A key with span 0 is covered by an
// earlier one and gets no rectangle here, so other code must test the span before it uses the
// rectangle.
void QorKeyboard::LayoutKeys(int32_t width, int32_t height) {
    m_columns = std::max(m_columns, 1);
    m_rows = std::max(m_rows, 1);
    const int32_t pad = m_keyPadding;
    m_rowHeight = height / m_rows;
    m_columnWidth = width / m_columns;
    const int32_t keyHeight = m_rowHeight - 2 * pad;
    // The pixels the division leaves over are shared between both sides: width 324 with ten
    // columns gives columns of 32 and a margin of 2, unless the padding is larger.
    const int32_t hMargin = std::max(pad, RoundToInt(double(width - int64_t(m_columnWidth) * m_columns) * 0.5));
    const int32_t vMargin = std::max(pad, RoundToInt(double(height - int64_t(m_rows) * m_rowHeight) * 0.5));
    m_candidateKeys = 0;
    // Keys in index order are the pages, rows and columns in order: only the keys that exist are walked.
    KeyboardKey* runFirst = nullptr;
    int32_t runLength = 0;
    for (uint32_t i = 0; i < m_keys.Count(); ++i) {
        KeyboardKey* key = m_keys.GetAt(i);
        const int32_t c = int32_t(i % uint32_t(m_columns));
        const int32_t r = int32_t((i / uint32_t(m_columns)) % uint32_t(m_rows));
        const KeyboardKey* before = i > 0 ? m_keys.GetAt(i - 1) : nullptr;
        // Equal neighbours in one row become one wide key, as with a space bar written as several
        // "~SP" tokens. The test for c > 0 ends a run at the end of its row. Empty keys never
        // merge.
        bool merge = c > 0 && runFirst != nullptr && before != nullptr && key->kind != KeyKind::kEmpty &&
                     key->code == before->code && key->kind == before->kind;
        // Neighbouring candidate places look alike, so without this limit a row of them would
        // become one key. At two places each, five such tokens in a row give three candidate keys.
        if (merge && key->kind == KeyKind::kCandidate && runLength >= 2) merge = false;
        if (merge) {
            key->span = 0;
            // A whole column is added, padding included: three places of 32 with padding 2 give 28
            // + 32 + 32 = 92, which is 96 less the padding on both sides.
            runFirst->rect.right = Clamp16(int64_t(runFirst->rect.right) + m_columnWidth);
            ++runFirst->span;
            ++runLength;
            continue;
        }
        const int64_t left = int64_t(hMargin) + int64_t(c) * m_columnWidth;
        const int64_t top = int64_t(vMargin) + int64_t(r) * m_rowHeight;
        key->rect = ShortRect{Clamp16(left), Clamp16(top), Clamp16(left + m_columnWidth - 2 * int64_t(pad)),
                              Clamp16(top + keyHeight)};
        key->span = 1;
        runFirst = key;
        runLength = 1;
        if (key->kind == KeyKind::kCandidate) ++m_candidateKeys;
    }
}

void QorKeyboard::Layout(GuiDrawContext* context, uint32_t flags) {
    const ShortRect r = GetRect();
    LayoutKeys(r.right - r.left, r.bottom - r.top);
    QorWidget::Layout(context, flags);
}

// ---- keys ----

uint32_t QorKeyboard::CandidateLength() const {
    uint32_t n = 0;
    while (n < kTextChars && m_candidates[n] != 0)
        ++n;
    return n;
}

int32_t QorKeyboard::CandidatePages() const {
    if (m_candidateKeys <= 0) return 0;
    return (int32_t(CandidateLength()) + m_candidateKeys - 1) / m_candidateKeys;
}

// A disabled key can't be selected, and Draw shows it in the disabled style. Symbol keys give way
// while there are candidates; a candidate key counts only with a character in it.
bool QorKeyboard::IsKeyEnabled(int32_t index) const {
    if (index < 0 || uint32_t(index) >= m_keys.Count()) return false;
    const KeyboardKey* key = m_keys.GetAt(uint32_t(index));
    switch (key->kind) {
    case KeyKind::kCandidate: return key->code != 0;
    case KeyKind::kPreviousCandidates: return m_candidatePage > 0;
    case KeyKind::kNextCandidates: return CandidatePages() != m_candidatePage + 1;
    case KeyKind::kSymbol: return m_candidates[0] == 0;
    default: return true;
    }
}

// Choosing a key goes through here so that a disabled one is never taken: asking for a disabled
// key, or for one outside the list, clears the selection instead.
void QorKeyboard::SetSelectedKey(int32_t index) {
    const int32_t chosen = IsKeyEnabled(index) ? index : -1;
    if (chosen == m_selectedKey) return;
    m_selectedKey = chosen;
    SetState(kNeedsRedraw, true);
}

// With columns of 32, rows of 40, ten columns and four rows, the point (70, 45) on m_page 1 is
// column 2, row 1, and so index 2 + 10 * (1 + 4) = 52. Margins and padding are not cut out, so a
// point between two keys still meets one of them.
int32_t QorKeyboard::KeyIndexAt(WidgetPoint point) const {
    if (m_columnWidth <= 0 || m_rowHeight <= 0 || point.x < 0 || point.y < 0) return -1;
    const int32_t column = std::min(point.x / m_columnWidth, m_columns - 1);
    // The bottom margin belongs to the last row, not to the next page.
    const int32_t row = std::min(point.y / m_rowHeight, m_rows - 1);
    int64_t index = int64_t(column) + int64_t(m_columns) * (row + int64_t(m_page) * m_rows);
    if (index >= int64_t(m_keys.Count())) return -1;
    const int64_t pageStart = int64_t(m_page) * KeysPerPage();
    // A place merged into the key on its left leads back to the key that has the rectangle; the
    // walk never leaves the page.
    while (index > pageStart && m_keys.GetAt(uint32_t(index))->span == 0)
        --index;
    return int32_t(index);
}

// Letters follow shift both ways, so a layout may list them in either case. Codes above 0xFFFF
// don't fit the one-unit case mapping and pass unchanged.
int32_t QorKeyboard::ShiftedCode(int32_t code) {
    if (code <= 0 || code > 0xFFFF) return code;
    return ShiftedUp() ? ToUpperChar(char16_t(code)) : ToLowerChar(char16_t(code));
}

void QorKeyboard::PostCharacter(int32_t code) {
    GuiRoot* root = Root();
    const CWideString units = CodeText(code);
    if (root == nullptr) return;
    // One event goes out for each UTF-16 unit: a character above 0xFFFF arrives as two events,
    // high surrogate first.
    for (uint32_t i = 0; i < units.GetLength(); ++i)
        root->PostAppEvent(int32_t(Code::kChar), int32_t(units.GetBuffer()[i]));
}

void QorKeyboard::ActivateKey(int32_t index) {
    if (index < 0 || uint32_t(index) >= m_keys.Count()) return;
    // A copy, because the letters and numbers keys call ConfigureKeys, which empties m_keys. Index
    // -1, meaning no selected key, has already returned above without sound or click function.
    const KeyboardKey key = *m_keys.GetAt(uint32_t(index));
    GuiRoot* root = Root();
    switch (key.kind) {
    case KeyKind::kEmpty:
    case KeyKind::kSymbol: break;
    case KeyKind::kCandidate:
        m_composition[0] = 0;
        m_candidates[0] = 0;
        m_candidatePage = 0;
        PostCharacter(key.code);
        break;
    case KeyKind::kDelete:
        if (m_composition[0] == 0 && root != nullptr) root->PostAppEvent(int32_t(Code::kKeyDown), kBackspace);
        break;
    case KeyKind::kNextPage:
        if (KeysPerPage() != 0) {
            ++m_page;
            if (m_page >= PageCount()) m_page = 0;
            SetState(kNeedsRedraw, true);
        }
        break;
    case KeyKind::kPreviousCandidates:
        if (m_candidatePage > 0) --m_candidatePage;
        break;
    case KeyKind::kNextCandidates:
        if (m_candidateKeys > 0 && m_candidatePage < CandidatePages() - 1) ++m_candidatePage;
        break;
    case KeyKind::kLetters: ConfigureKeys(GetLanguageLayoutName()); break;
    case KeyKind::kNumbers: ConfigureKeys(Kw(UIKw::kDigits123)); break;
    case KeyKind::kPopup: {
        UICfgDecl* keyboard = UICfgMgr::Instance().FindDecl(Kw(UIKw::kKeyboard), false, true);
        const CWideString name = keyboard->GetString(Kw(UIKw::kPopupname), Kw(UIKw::kEmptyText));
        if (name.IsEmpty() || root == nullptr) break;
        QorWidget* dialog = root->ShowDialog(name, true);
        if (auto* animated = dynamic_cast<QorAnimatedWidget*>(dialog)) {
            const ShortRect r = dialog->GetRect();
            WidgetMotion slide;
            slide.mode = MotionMode::kSlideIn;
            slide.redraw = 1;
            slide.step = StepQuarter;
            slide.remaining[0] = 0;
            slide.remaining[1] = Clamp16(-(int32_t(r.bottom) - r.top));
            slide.period = 1;
            slide.animating = 1;
            animated->StartMotion(slide);
        }
        break;
    }
    case KeyKind::kMinimise: SetMinimized(m_minimised == 0); break;
    case KeyKind::kShift:
        if (root != nullptr) {
            // Shift stays on until the key is pressed again; posting a character doesn't clear it
            // here.
            root->shift = root->shift ? 0 : 1;
            SetState(kNeedsRedraw, true);
        }
        break;
    default: PostCharacter(ShiftedCode(key.code)); break;
    }
    // Reached by every kind of key, the empty ones included, and only after the key's own work is
    // done, so the click function already meets the new page or layout.
    if (SettingInt("User Settings", "FeedbackSoundEnabled") != 0)
        Speech::Instance().PlayAudioFile(Kw(UIKw::kSoundDefault).GetBuffer(), 0, true);
    RunUIFunction(OnClickFunction());
}

CWideString QorKeyboard::KeyText(uint32_t index) const {
    const KeyboardKey* key = m_keys.GetAt(index);
    if (key == nullptr || !key->showsText) return CWideString();
    switch (key->kind) {
    case KeyKind::kCharacter: return CodeText(ShiftedCode(key->code));
    case KeyKind::kCandidate:
    case KeyKind::kSymbol:
    case KeyKind::kDigit: return CodeText(key->code);
    case KeyKind::kPreviousCandidates: return Kw(UIKw::kLess);
    case KeyKind::kNextCandidates: return Kw(UIKw::kGreater);
    case KeyKind::kNumbers: return Kw(UIKw::kDigits123);
    case KeyKind::kLetters: {
        UICfgDecl* d = UICfgMgr::Instance().FindDecl(LayoutPath(GetLanguageLayoutName()), false, true);
        return d != nullptr ? d->GetString(Kw(UIKw::kKeysymbol), Kw(UIKw::kABC)) : Kw(UIKw::kABC);
    }
    default: return CWideString();
    }
}

WidgetPoint QorKeyboard::KeyCentre(uint32_t index) const {
    const KeyboardKey* key = m_keys.GetAt(index);
    if (key == nullptr) return WidgetPoint{-1, -1};
    return WidgetPoint{(key->rect.left + key->rect.right) / 2, (key->rect.top + key->rect.bottom) / 2};
}

// The end of the range is exclusive. The code is compared after shifting, as ActivateKey would
// send it: with shift off "a" is found and "A" is not. Places merged into another key are passed
// over.
int32_t QorKeyboard::FindSender(int32_t code, int64_t first, int64_t last) const {
    for (int64_t i = std::max<int64_t>(first, 0); i < last && i < int64_t(m_keys.Count()); ++i) {
        const KeyboardKey* key = m_keys.GetAt(uint32_t(i));
        const bool sends = key->kind == KeyKind::kCharacter || key->kind == KeyKind::kSpace ||
                           key->kind == KeyKind::kDigit;
        if (key->span > 0 && sends && ShiftedCode(key->code) == code) return int32_t(i);
    }
    return -1;
}

int32_t QorKeyboard::FindKind(int32_t kind, int64_t first, int64_t last) const {
    for (int64_t i = std::max<int64_t>(first, 0); i < last && i < int64_t(m_keys.Count()); ++i)
        if (m_keys.GetAt(uint32_t(i))->kind == kind && m_keys.GetAt(uint32_t(i))->span > 0) return int32_t(i);
    return -1;
}

// Tells which key to press next on the way to a character, to be asked again after each press. The
// character's own key comes first, then the page key if another page has the character, then the
// numbers key, then the letters key; -1 means that this page offers none of them. For "5" on a
// page of letters it gives the numbers key, and after that press the digit itself if the new
// layout has it.
int32_t QorKeyboard::NextPressFor(int32_t code) const {
    const int64_t first = int64_t(m_page) * KeysPerPage();
    const int64_t last = first + KeysPerPage();
    if (const int32_t key = FindSender(code, first, last); key >= 0) return key;
    const int32_t next = FindKind(KeyKind::kNextPage, first, last);
    if (next >= 0 && FindSender(code, 0, int64_t(m_keys.Count())) >= 0) return next;
    const int32_t numbers = FindKind(KeyKind::kNumbers, first, last);
    return numbers >= 0 ? numbers : FindKind(KeyKind::kLetters, first, last);
}

// ---- events and focus ----

int32_t QorKeyboard::HandleEvent(const UIEvent& event) {
    switch (event.code) {
    case Code::kDrag:
    case Code::kPointerDown:
        m_holdTicks = 0;
        QorWidget::HandleEvent(event);
        if (m_rowHeight > 0 && m_columnWidth > 0) SetSelectedKey(KeyIndexAt(event.point));
        return 1;
    case Code::kPointerLeft:
        m_holdTicks = 0;
        SetSelectedKey(-1);
        return QorWidget::HandleEvent(event);
    case Code::kClick:
    case Code::kPointerUp:
        m_holdTicks = 0;
        // The first of the two events clears the press, so a click and a pointer-up for the same
        // touch activate the key once. The selection is cleared after ActivateKey, which may have
        // built a new key list and selected its first key.
        if (TestState(kPressed, false)) {
            ActivateKey(m_selectedKey);
            SetState(kPressed, false);
            if (m_selectedKey != -1) {
                m_selectedKey = -1;
                SetState(kNeedsRedraw, true);
            }
        }
        return 1;
    case Code::kHoldTick:
        if (!TestState(kPressed, false)) return 1;
        ++m_holdTicks;
        // A held key repeats at every tick from kRepeatFromTick on; a release, a drag or a new
        // press starts the count again.
        if (m_holdTicks >= kRepeatFromTick) ActivateKey(m_selectedKey);
        return 1;
    case Code::kActivate: ActivateKey(m_selectedKey); return 1;
    default: return QorWidget::HandleEvent(event);
    }
}

int32_t QorKeyboard::MoveFocus(int32_t dx, int32_t dy) {
    // The grid of the page shown: on a later page the keys' indexes start past the first page's.
    const int64_t first = int64_t(m_page) * KeysPerPage();
    const int64_t last = first + KeysPerPage() - 1;
    // Each attempt lengthens the step: the walk ends outside the grid at the latest.
    for (int32_t stepX = dx, stepY = dy;;) {
        // Within the page the step is by index alone: moving right from key 9 of ten columns
        // reaches key 10, the first of the next row. If the target is disabled, the step grows:
        // downwards from 12 it tries 22, then 32.
        const int64_t target = int64_t(m_selectedKey) + stepX + int64_t(m_columns) * stepY;
        // A zero step never grows, so it has to leave here too, or the loop wouldn't end on a
        // disabled key.
        if (target < first || target > last || (stepX == 0 && stepY == 0)) {
            if (m_selectedKey != -1) {
                m_selectedKey = -1;
                SetState(kNeedsRedraw, true);
            }
            return QorWidget::MoveFocus(dx, dy);
        }
        if (IsKeyEnabled(int32_t(target))) {
            SetSelectedKey(int32_t(target));
            return 1;
        }
        stepX += (stepX > 0) - (stepX < 0);
        stepY += (stepY > 0) - (stepY < 0);
    }
}

void QorKeyboard::GainFocus() {
    if (m_selectedKey == -1) SetSelectedKey(IsKeyEnabled(0) ? 0 : -1);
}

// Each entry joins the word for select and one number word, as in "select three". All carry the
// keyboard's own name, so only the text tells them apart.
void QorKeyboard::CollectTexts(VoiceCommandList& list) {
    Language* language = GetLanguage();
    for (int32_t i = 0; i < kVoiceTexts; ++i) {
        VoiceCommandEntry entry;
        if (language != nullptr) {
            char16_t select[kVoiceTextChars];
            char16_t number[kVoiceTextChars];
            language->Translate("Select", select, kVoiceTextChars, kVoiceTextFlags);
            language->Translate(kNumberWords[i], number, kVoiceTextChars, 0);
            entry.text.Assign(select);
            entry.text.Append(number);
        } else {
            // Without a language the keys stand for themselves, as a missing translation does.
            CWideString word;
            word.AssignNarrow(kNumberWords[i]);
            entry.text.AssignNarrow("select ");
            entry.text.Append(word);
        }
        entry.name = Name();
        list.AppendCopy(&entry);
    }
}

// ---- minimised keyboard ----

void QorKeyboard::SetMinimized(bool minimised) {
    const uint8_t flag = minimised ? 1 : 0;
    if (flag == m_minimised) return;
    m_minimised = flag;
    LayoutInputsChanged();
    // AnchorRect answers differently from now on, so the widgets anchored to the keyboard need a
    // new layout as well.
    MarkAnchoredForLayout();
    SetState(kNeedsRedraw, true);
}

// Minimised, the keyboard offers only its minimise key as the anchor: an area starting at (0, 300)
// and a key from (0, 120) to (40, 160) give (0, 420) to (40, 460). A layout without such a key
// gives a strip of no height at the bottom edge, so anchored neighbours can take the whole area.
ShortRect QorKeyboard::AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget) {
    ShortRect r = QorWidget::AnchorRect(east, south, west, north, forWidget);
    if (!m_minimised) return r;
    if (const KeyboardKey* key = m_minimiseKey >= 0 ? m_keys.GetAt(uint32_t(m_minimiseKey)) : nullptr) {
        const int32_t w = key->rect.right - key->rect.left, h = key->rect.bottom - key->rect.top;
        const int32_t left = r.left + key->rect.left, top = r.top + key->rect.top;
        return ShortRect{Clamp16(left), Clamp16(top), Clamp16(left + w), Clamp16(top + h)};
    }
    r.top = r.bottom;
    return r;
}

// Minimised, only the area of the minimise key counts as a hit; with a layout that has no such
// key, the keyboard is never hit.
QorWidget* QorKeyboard::HitTest(WidgetPoint point) {
    if (!m_minimised) return QorWidget::HitTest(point);
    const KeyboardKey* key = m_minimiseKey >= 0 ? m_keys.GetAt(uint32_t(m_minimiseKey)) : nullptr;
    if (key == nullptr) return nullptr;
    const ShortRect r = GetRect();
    const WidgetPoint at{point.x - r.left, point.y - r.top};
    if (at.x < key->rect.left || at.x > key->rect.right || at.y < key->rect.top || at.y > key->rect.bottom)
        return nullptr;
    return QorWidget::HitTest(point);
}

// ---- drawing ----

void QorKeyboard::SelectKeyStyle(GuiDrawContext* context, const CWideString& style, const CWideString& suffix) {
    if (context == nullptr) return;
    const CWideString& base = Kw(UIKw::kDefaultKeyboard);
    const CWideString& dot = Kw(UIKw::kDot);
    CWideString full = base;
    if (!style.IsEmpty()) {
        full.Append(dot);
        full.Append(style);
    }
    if (!suffix.IsEmpty()) {
        full.Append(dot);
        full.Append(suffix);
    }
    // The name remembered is the one asked for, not the one found, so a style that fell back to a
    // plainer one isn't searched again for the next key. Draw has to empty it at its start, since
    // the context's style may have changed since the last drawing.
    if (full.Equals(m_lastStyle)) return;
    m_lastStyle = full;
    CWideString candidates[4];
    uint32_t count = 0;
    // Tried from the most exact to the plainest: base.style.suffix, base.suffix, base.style, base.
    // The suffix outranks the style, so a disabled special key without a disabled style of its own
    // looks disabled rather than special.
    if (!style.IsEmpty() && !suffix.IsEmpty()) candidates[count++] = full;
    if (!suffix.IsEmpty()) {
        candidates[count] = base;
        candidates[count].Append(dot);
        candidates[count++].Append(suffix);
    }
    if (!style.IsEmpty()) {
        candidates[count] = base;
        candidates[count].Append(dot);
        candidates[count++].Append(style);
    }
    candidates[count++] = base;
    int32_t index = -1;
    for (uint32_t i = 0; i < count && index < 0; ++i)
        index = context->FindStyleIndex(candidates[i].GetNarrowText());
    context->SelectStyle(index, nullptr);
}

void QorKeyboard::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    // No key's style name is empty: the first key always selects its style.
    m_lastStyle = CWideString();
    const ShortRect own = GetRect();
    if (!m_minimised) {
        const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
        SelectTextStyle(context, style.textStyle, GetDrawState(context));
        context->DrawRect(ShortRect{0, 0, int16_t(own.right - own.left), int16_t(own.bottom - own.top)});
    }
    const bool rtl = LanguageIsArabic();
    const bool shiftOn = Root() != nullptr && Root()->shift != 0;
    const int64_t first = int64_t(m_page) * KeysPerPage();
    const int64_t last = std::min<int64_t>(first + KeysPerPage(), int64_t(m_keys.Count()));
    ImageCache* cache = GetImageCache();
    for (int64_t i = first; i < last; ++i) {
        const KeyboardKey* key = m_keys.GetAt(uint32_t(i));
        if (key->span <= 0) continue;
        if (m_minimised && key->kind != KeyKind::kMinimise) continue;
        uint32_t imageState = kImageNormal;
        const char16_t* suffix = u"";
        if (!IsKeyEnabled(int32_t(i))) {
            imageState = kImageDisabled;
            suffix = u"Disabled";
        } else if (int32_t(i) == m_selectedKey) {
            const bool pressed = TestState(kPressed, false);
            imageState = pressed ? kImagePressed : kImageFocused;
            suffix = pressed ? u"Pressed" : u"Focus";
        }
        CWideString icon = key->icon;
        if (key->kind == KeyKind::kMinimise) icon.Append(Kw(m_minimised ? UIKw::kSuffixMaximize : UIKw::kSuffixMinimize));
        // This test comes after the others, so a shift that is on looks focused even while its key
        // is pressed.
        if (key->kind == KeyKind::kShift && shiftOn) {
            imageState = kImageFocused;
            suffix = u"Focus";
        }
        if ((key->kind == KeyKind::kDelete || key->kind == KeyKind::kNextPage) && rtl) imageState |= kImageMirrored;
        SelectKeyStyle(context, key->style, Wide(suffix));
        context->DrawRect(key->rect);
        const CWideString text = KeyText(uint32_t(i));
        int32_t textHeight = 0;
        if (key->showsText) {
            context->DrawText(key->rect, text, nullptr, uint32_t(key->iconAtBottom), kTextModeDraw);
            textHeight = context->MeasureText(text.GetBuffer(), int32_t(text.GetLength())).bottom;
        }
        if (icon.IsEmpty() || cache == nullptr) continue;
        ImageRef* image = cache->GetImage(icon.GetBuffer(), imageState, &context->Style());
        if (image == nullptr) continue;
        const TextSize size = context->GetImageSize(icon);
        const int32_t keyW = key->rect.right - key->rect.left, keyH = key->rect.bottom - key->rect.top;
        const int32_t left = key->rect.left + (keyW - size.width) / 2;
        // An icon at the bottom ignores the text: with the key's bottom at 160 and an icon 20 high
        // it starts at 133. Any other icon is centred in the height the text leaves free: in a key
        // 60 high with text of 20, a 24-pixel icon starts 40 / 2 - 12 = 8 below the key's top.
        const int32_t top = key->iconAtBottom ? key->rect.bottom - size.height - kBottomIconGap
                                              : key->rect.top + (keyH - textHeight) / 2 - size.height / 2;
        context->DrawImage(ShortRect{Clamp16(left), Clamp16(top), Clamp16(left + size.width), Clamp16(top + size.height)},
                           image, 0, 0, 1);
    }
    // With candidate keys but no candidates, the composition is written over the strip of the
    // first key, across the full width. It is drawn after the keys so that it covers them.
    if (m_candidateKeys > 0 && m_candidates[0] == 0 && m_keys.Count() > 0) {
        SelectKeyStyle(context, Kw(UIKw::kCompKeyCodes), CWideString());
        ShortRect box = m_keys.GetAt(0)->rect;
        box.left = 0;
        box.right = int16_t(own.right - own.left);
        context->DrawRect(box);
        CWideString composition;
        composition.Assign(m_composition);
        context->DrawText(box, composition, nullptr, 0, kTextModeDraw);
    }
}
