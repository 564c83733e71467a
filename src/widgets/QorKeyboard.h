// The on-screen keyboard: a grid of keys read from a layout declaration ("keyboard\<set>\<layout>"),
// paged when the layout holds more keys than rows x columns, drawn key by key in the
// "DefaultKeyboard..." drawing styles, and sending what a key gives to the focused widget as the
// application's ordinary character (31) and key-down (29) events, posted through the GUI root, so that
// a text edit cannot tell it from a hardware keyboard. Special keys delete, page, shift, switch to the
// numbers or letters layout, open a popup and minimise the keyboard.
//
// Characters beyond 16 bits are posted as their two surrogate units, one character event each (the
// text edit joins them); a key whose value is not a character (above 0x10FFFF, or a lone surrogate)
// sends nothing.
//
// User-interface thread only: no locks.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "widgets/QorWidget.h"

namespace KeyKind {
constexpr int32_t kEmpty = 0;
constexpr int32_t kCharacter = 1;
constexpr int32_t kCandidate = 2;
constexpr int32_t kDelete = 3;
constexpr int32_t kSpace = 4;
constexpr int32_t kNextPage = 5;
constexpr int32_t kPreviousCandidates = 6;
constexpr int32_t kNextCandidates = 7;
constexpr int32_t kLetters = 8;
constexpr int32_t kNumbers = 9;
constexpr int32_t kPopup = 10;
constexpr int32_t kMinimise = 11;
constexpr int32_t kShift = 12;
constexpr int32_t kSymbol = 13;
constexpr int32_t kDigit = 14;
} // namespace KeyKind

struct KeyboardKey {
    uint8_t showsText = 0;
    int32_t iconAtBottom = 0;
    int32_t code = 0;
    int32_t kind = KeyKind::kEmpty;
    CWideString style;
    CWideString icon;
    ShortRect rect{0, 0, 0, 0};
    // Columns covered; 0 for a key merged into its left neighbour.
    int32_t span = 0;
};

using KeyboardKeyArray = OwnedPtrArray<KeyboardKey>;

// One token of a layout's "keys" value as a key (rectangle zero, span 0).
KeyboardKey ParseKeyToken(const CWideString& token);

class QorKeyboard final : public QorWidget {
public:
    static constexpr uint32_t kTextChars = 32;
    // Hold-down ticks after which each further tick repeats the key.
    static constexpr int32_t kRepeatFromTick = 5;
    static constexpr int32_t kVoiceTexts = 10;

    explicit QorKeyboard(const CWideString& declPath);
    ~QorKeyboard() override;

    // Rebuilds every key from "keyboard\<character set>[\<name>]"; paging starts again.
    void ConfigureKeys(const CWideString& layoutName);
    // "greek", "russian", "arabic" or "Chinese_BoPoMoFo" for the language whose layout is used, else empty.
    CWideString GetLanguageLayoutName() const;
    void SetCharacterSet(const CWideString& name) { m_characterSet = name; }
    void SetLanguageLayout(int32_t languageId) { m_languageLayout = languageId; }
    void SetMinimized(bool minimised);
    void SetSelectedKey(int32_t index);
    bool IsKeyEnabled(int32_t index) const;
    // The key under a point in keyboard coordinates (the first key of a merged run).
    int32_t KeyIndexAt(WidgetPoint point) const;
    void ActivateKey(int32_t index);
    // The key layout of a keyboard width x height (Layout runs it with the widget's own size).
    void LayoutKeys(int32_t width, int32_t height);
    // The drawing style chosen for a key style and suffix, selected unless it is the last one chosen.
    void SelectKeyStyle(GuiDrawContext* context, const CWideString& style, const CWideString& suffix);

    // Replaced widget operations.
    ShortRect AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget) override;
    int32_t HandleEvent(const UIEvent& event) override;
    int32_t MoveFocus(int32_t dx, int32_t dy) override;
    void CollectTexts(VoiceCommandList& list) override;
    void GainFocus() override;
    void Layout(GuiDrawContext* context, uint32_t flags) override;
    void InitializeLayout() override;
    void Draw(GuiDrawContext* context) override;
    QorWidget* HitTest(WidgetPoint point) override;
    void Reload() override;

    // State, for tools and tests.
    uint32_t KeyCount() const { return m_keys.Count(); }
    const KeyboardKey* Key(uint32_t index) const { return m_keys.GetAt(index); }
    int32_t SelectedKey() const { return m_selectedKey; }
    int32_t MinimiseKey() const { return m_minimiseKey; }
    int32_t Columns() const { return m_columns; }
    int32_t Rows() const { return m_rows; }
    int32_t KeyPadding() const { return m_keyPadding; }
    int32_t RowHeight() const { return m_rowHeight; }
    int32_t ColumnWidth() const { return m_columnWidth; }
    int32_t Page() const { return m_page; }
    int32_t PageCount() const;
    bool Minimized() const { return m_minimised != 0; }
    const CWideString& CharacterSet() const { return m_characterSet; }
    int32_t CandidateKeys() const { return m_candidateKeys; }
    // What the key shows as text ("" for keys that show none), in the shift state of now.
    CWideString KeyText(uint32_t index) const;
    // Where the centre of the key is in keyboard coordinates.
    WidgetPoint KeyCentre(uint32_t index) const;
    // The key a person presses next on the way to typing the character: the key that sends it when it
    // is shown, else the next-page key when another page has it, else the numbers or letters key; -1
    // when none of these is there. Tools and tests type through it.
    int32_t NextPressFor(int32_t code) const;

private:
    // The declaration name of a layout of the character set.
    CWideString LayoutPath(const CWideString& layoutName) const;
    // The posted character event(s) of one value; nothing for a value that is no character.
    static void PostCharacter(int32_t code);
    // The code in the letter case the root's shift and caps state give.
    static int32_t ShiftedCode(int32_t code);
    int32_t CandidatePages() const;
    // The index of the key that sends the code, searched over [first, last); -1 when none.
    int32_t FindSender(int32_t code, int64_t first, int64_t last) const;
    int32_t FindKind(int32_t kind, int64_t first, int64_t last) const;
    int32_t KeysPerPage() const;
    uint32_t CandidateLength() const;

    int32_t m_selectedKey = -1;
    int32_t m_minimiseKey = -1;
    int32_t m_columns = 1;
    int32_t m_rows = 1;
    int32_t m_keyPadding = 0;
    int32_t m_rowHeight = 0;
    int32_t m_columnWidth = 0;
    int32_t m_page = 0;
    KeyboardKeyArray m_keys{16};
    uint8_t m_minimised = 0;
    int32_t m_languageLayout = -1;
    CWideString m_characterSet;
    char16_t m_composition[kTextChars] = {};
    char16_t m_candidates[kTextChars] = {};
    int32_t m_candidateKeys = 0;
    int32_t m_candidatePage = 0;
    int32_t m_holdTicks = 0;
    // The last style name SelectKeyStyle selected during one drawing.
    CWideString m_lastStyle;
};
