// The vertical list of the documents ("listbox"): the rows of its data source as equal-height lines of
// up to five columns, an optional icon in the first, the first selected row highlighted, tap and key
// selection, the click sound and "onclick". A drop-down uses the same class as its pop-up list, which
// slides in and out and removes itself after sliding out.
//
// Row i spans i * h to i * h + h + 1 in content coordinates (neighbours share their boundary line).
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "widgets/QorScrollableWidget.h"

class PopupList;
struct DSItem;

class QorListBox : public QorScrollableWidget {
public:
    static constexpr uint32_t kMaxColumns = 5;
    static constexpr int32_t kDefaultRowHeight = 24;
    static constexpr int32_t kInset = 4;
    // The click sound plays at once on the caller's thread.
    static constexpr int32_t kClickSoundMode = 3;
    static constexpr int32_t kPopupRedrawWord = 3;
    static constexpr int32_t kPopupPeriodMs = 10;

    struct Column {
        int32_t width;
        uint8_t fixed;
    };

    // Where one row's parts go, in the frame the row rectangle is given in.
    struct RowLayout {
        bool hasIcon = false;
        ShortRect icon{0, 0, 0, 0};
        // Per column: its text rectangle, and whether it is drawn at all (width above 0).
        ShortRect text[kMaxColumns] = {};
        bool shown[kMaxColumns] = {};
    };

    explicit QorListBox(const CWideString& declPath);
    ~QorListBox() override;

    ShortRect AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget) override;
    int32_t HandleEvent(const UIEvent& event) override;
    int32_t MoveFocus(int32_t dx, int32_t dy) override;
    void CollectTexts(VoiceCommandList& list) override;
    int32_t QueryTree(int32_t value) override;
    void Click() override { FireClick(); }
    void Draw(GuiDrawContext* context) override;
    using QorScrollableWidget::Draw;
    void DrawBackground(GuiDrawContext* context) override;
    bool CanFocus() override;
    void OnSelectionChanged() override;
    void OnMotionFinished() override;
    bool IsScrollEnabled() override { return true; }
    void GetContentBounds(ShortRect* out) override;
    int32_t UpdateScrollGeometry() override;
    void CreateScrollbar() override;
    void RenderScrollLayer() override;

    void EnsureRowVisible(int32_t row);
    void SelectRowAt(WidgetPoint point);
    void FireClick();
    void StartPopupMotion();

    // The row's rectangle in the widget's frame (moved by the scroll origin).
    ShortRect RowRect(int32_t row);
    // The parts of a row in rect; imageW and imageH are the icon image's size (0 without one).
    RowLayout LayoutRow(const DSItem& row, const ShortRect& rect, int32_t imageW, int32_t imageH, bool rightToLeft);
    // The column widths again for the viewport's width.
    void DistributeColumns();

    const CDynArray<Column>& Columns() const { return m_columns; }
    uint16_t RowHeight() const { return m_rowHeight; }
    void SetOpensUpward(bool on) { m_opensUpward = on ? 1 : 0; }
    // The drop-down whose pop-up this list is; the list is the open one while the root's open pop-up is it.
    void SetPopupOwner(PopupList* owner) { m_popupOwner = owner; }
    bool IsOpenPopupList();
    // Below 1 is reported and taken as 1.
    void SetRowHeight(int32_t pixels);

private:
    void ReadColumnWidths(const CWideString& text);
    void DrawRow(GuiDrawContext* context, int32_t index, const ShortRect& rect);
    void SelectRowStyle(GuiDrawContext* context, const DSItem& row, bool selected);

    CDynArray<Column> m_columns{8};
    uint16_t m_rowHeight = 1;
    uint8_t m_opensUpward = 0;
    PopupList* m_popupOwner = nullptr;
};
