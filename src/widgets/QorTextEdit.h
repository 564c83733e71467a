// The single-line (or few-line) text entry field: one editable UTF-16 text with a caret and a
// selection, filtered by the declared key rules, limited in length, with one level of undo, copy, cut
// and paste through the GUI root's clipboard, a translated placeholder while empty, masking, and a
// caret that blinks on the surface manager's drawing thread without repainting the widget.
//
// Text is kept whole in characters: a high surrogate waits for its low half and the pair goes in
// together (or not at all), lone halves are dropped, and caret, anchor, deletion and the hit boxes
// step over a pair as one character. Texts are cut at 32767 units because caret and anchor are 16-bit.
//
// Threads: everything but the caret runs on the user-interface thread. The drawing thread's OnTimer
// toggles the blink under the layer lock; its Draw reads the caret rectangle under the caret lock,
// which LayoutText writes.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "widgets/QorAnimatedWidget.h"

class QorTextEdit final : public QorAnimatedWidget {
public:
    static constexpr int32_t kDefaultMaxChars = 512;
    static constexpr int32_t kMaxTextUnits = 32767;
    static constexpr uint32_t kUndoPauseMs = 500;
    static constexpr int32_t kBlinkPeriodMs = 1000;
    // Class filter bits.
    static constexpr int32_t kRejectLetters = 1;
    static constexpr int32_t kRejectDigits = 2;
    static constexpr int32_t kRejectOthers = 4;

    struct CharBox {
        int16_t left;
        int16_t top;
        int16_t right;
        int16_t bottom;
    };
    struct LineSpan {
        int16_t x;
        int16_t y;
        int16_t first;
        int16_t count;
    };

    explicit QorTextEdit(const CWideString& declPath);
    ~QorTextEdit() override;

    using QorWidget::Draw;

    // Caret and selection; indices are clamped to the text and never land inside a surrogate pair.
    void SetCaret(int32_t index);
    void SetAnchor(int32_t index);
    void SelectAll();
    void CollapseSelection();
    void ShowPlaceholder(bool wanted);
    // The placeholder translated, or the text (masked when protected) with the pending character.
    CWideString GetDisplayText();
    CWideString GetSelectedText();
    void DeleteRange(int32_t start, int32_t count);
    void SetDefaultText(const CWideString& text);
    void EnableKey(const CWideString& key);
    bool IsCharAllowed(const CWideString& key) const;
    // Key down (8, 46), character (31) and pending character (32).
    void HandleKey(const UIEvent& event);
    // The character index for a point in widget coordinates, from the boxes of the last layout.
    int32_t CharIndexAt(WidgetPoint point) const;
    void Paste();
    // Swaps the text with the one before the last burst of edits: a second undo redoes.
    void Undo();

    // Replaced widget operations.
    void Initialize() override;
    void SetText(const CWideString& text) override;
    int32_t HandleEvent(const UIEvent& event) override;
    int32_t GetEditMode() override;
    void GainFocus() override;
    void LoseFocus() override;
    void Activate() override;
    void Deactivate() override;
    int32_t InvokeHotKey(int32_t key, int32_t state) override;
    void LayoutText(GuiDrawContext* context) override;
    void DrawText(GuiDrawContext* context) override;
    uint32_t GetDrawState(GuiDrawContext* context) override;
    void Detach() override;
    bool TakeRedraw() override;
    void LayoutLayer() override {}

    // The caret layer, on the drawing thread.
    void OnTimer() override;
    void Draw(Surface* target) override;

    // State, for tools and tests.
    int32_t Caret() const { return m_caret; }
    int32_t Anchor() const { return m_anchor; }
    int32_t MaxChars() const { return m_maxChars; }
    int32_t ClassFilter() const { return m_classFilter; }
    bool IsProtected() const { return m_protected != 0; }
    bool PlaceholderShown() const { return m_placeholderShown != 0; }
    bool SelectAllOnTouch() const { return m_selectAllOnTouch != 0; }
    bool Composing() const { return m_composing != 0; }
    char16_t PendingChar() const { return m_pendingChar; }
    const CWideString& DefaultText() const { return m_defaultText; }
    const CWideString& UndoText() const { return m_undoText; }
    const CDynArray<CharBox>& Boxes() const { return m_boxes; }
    const CDynArray<LineSpan>& Lines() const { return m_lines; }
    int16_t LineHeight() const { return m_lineHeight; }
    ShortRect CaretRect();
    bool BlinkOn();

private:
    void ReadKeys();
    static void SplitKeys(const CWideString& text, OwnedPtrArray<CWideString>& keys);
    // A character of one unit or a whole pair, checked, placed and counted against the maximum.
    void InsertTyped(const CWideString& key);
    void TypeUnit(int32_t unit);
    // The start of the character before index and the end of the one at index.
    int32_t PreviousCharStart(int32_t index) const;
    int32_t NextCharEnd(int32_t index) const;
    // The index moved off the low half of a pair (to the pair's start).
    int32_t Snap(int32_t index) const;
    int32_t Length() const { return int32_t(Text().GetLength()); }
    int32_t SelectionStart() const { return m_caret < m_anchor ? m_caret : m_anchor; }
    int32_t SelectionEnd() const { return m_caret < m_anchor ? m_anchor : m_caret; }
    void CopySelection();
    void ArrowKey(int32_t direction);
    void BuildBoxes(GuiDrawContext* context, const CWideString& shown);
    void PlaceCaret();
    void DrawSelection(GuiDrawContext* context, const CWideString& shown);

    CWideString m_undoText;
    uint32_t m_lastEditTick = 0;
    CWideString m_defaultText;
    uint8_t m_placeholderShown = 0;
    uint8_t m_selectAllOnTouch = 0;
    // Set when the caret is placed; the next blink then shows it rather than toggling (layer lock).
    uint8_t m_caretOn = 0;
    uint8_t m_protected = 0;
    CDynArray<LineSpan> m_lines{4};
    int16_t m_lineHeight = 0;
    CDynArray<CharBox> m_boxes{32};
    UIFunction m_onLeave = nullptr;
    UIFunction m_onTextChange = nullptr;
    UIFunction m_onPaste = nullptr;
    int32_t m_maxChars = kDefaultMaxChars;
    OwnedPtrArray<CWideString> m_keysToDisable{4};
    OwnedPtrArray<CWideString> m_keysToEnable{4};
    int32_t m_classFilter = 0;
    int16_t m_caret = 0;
    int16_t m_anchor = 0;
    uint8_t m_composing = 0;
    char16_t m_pendingChar = 0;
    // A typed high surrogate waiting for its low half.
    char16_t m_highHalf = 0;
    ShortRect m_caretRect{0, 0, 0, 0};
    CritSectionLock m_caretLock;
    // Toggled by the drawing thread (layer lock).
    bool m_blinkOn = false;
};
