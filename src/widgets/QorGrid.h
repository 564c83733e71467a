// The grid of the documents ("group" with "autolayout" 1, the default): its children and row widgets in
// a table of cells, rows x columns per page, the pages side by side. The last cell of each page holds a
// "more" button that turns the page when there is more than one page; empty cells get fillers; digit
// keys press the cell of that number on the page in view; buttons may carry a number badge.
//
// The grid moves its own view between pages and refuses pointer scrolling (IsScrollEnabled answers 0),
// so drags and throws go on to its parent and it never has a scrollbar. A page flip slides the old page
// out and the new one in through the grid's layer. User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "widgets/QorButton.h"
#include "widgets/QorPagedGroup.h"

class QorGrid : public QorPagedGroup {
public:
    // The page of a viewport without width.
    static constexpr uint8_t kNoPage = 255;
    // Pages stop at 254: 255 means none.
    static constexpr uint32_t kMaxPages = 254;
    // A table of 255 x 255 would make a filler for every empty cell: the cells stop here, far beyond any
    // screen's.
    static constexpr uint32_t kMaxCells = 4096;
    // The flip's marks.
    static constexpr int32_t kFlipPeriodMs = 1;

    struct Cell {
        int16_t x;
        int16_t y;
        QorWidget* widget;
        uint8_t generated;
    };

    explicit QorGrid(const CWideString& declPath);
    ~QorGrid() override;

    ShortRect AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget) override;
    QorWidget* Child(uint32_t index) override;
    void EnsureVisibility(QorWidget* child) override;
    void GainFocus() override;
    int32_t InvokeHotKey(int32_t key, int32_t state) override;
    void Layout(GuiDrawContext* context, uint32_t flags) override;
    void RemoveChild(QorWidget* child) override;
    void Reload() override;
    void OnMotionFinished() override;
    bool IsScrollEnabled() override { return false; }
    void GetContentBounds(ShortRect* out) override;
    QorWidget* HitTest(WidgetPoint point) override;
    int32_t SetViewport(const ShortRect& viewport) override;
    void CreateScrollbar() override {}
    void RenderScrollLayer() override;
    void LayoutScrollLayer() override;

    void ShowPage(int32_t page);
    void NextPage();
    void PrevPage();
    void SetColumns(int32_t count);
    // The same for the rows of a page (the page indicator of a menu is one row of a cell per page).
    void SetRows(int32_t count);
    void RecomputePages();

    uint8_t CurrentPage() const { return m_currentPage; }
    uint8_t PageCount() const { return m_pageCount; }
    uint8_t Rows() const { return m_rows; }
    uint8_t Cols() const { return m_cols; }
    const CDynArray<Cell>& Cells() const { return m_cells; }
    const ShortRect& PageRect() const { return m_pageRect; }
    // The page the running or last flip left (0 without one).
    uint8_t FlipFrom() const { return m_flipFrom; }

private:
    class PageTurner final : public ClickListener {
    public:
        explicit PageTurner(QorGrid* grid) : m_grid(grid) {}
        void OnClickNotify(int32_t) override { m_grid->NextPage(); }

    private:
        QorGrid* m_grid;
    };

    void RecomputeIfDirty() {
        if (m_cellsDirty) RecomputePages();
    }
    void ReadTable(uint8_t defaultCols, uint8_t defaultRows);
    void RemoveGenerated();
    void BuildCells(uint32_t pages);
    void AssignCells();
    void PlaceCells();
    // A "more" button or a filler from "styles_group\More_Content\<stem><suffix>"; null when none is
    // declared.
    QorWidget* MakeGenerated(const CWideString& suffix);
    uint32_t CellsPerPage() const;
    bool FocusIsOnCurrentPage();
    void Flip(int32_t page, int32_t distance);

    PageTurner m_pageCallback{this};
    CWideString m_moreButtonStyle;
    CDynArray<Cell> m_cells{8};
    int16_t m_cellSize[2] = {0, 0};
    ShortRect m_pageRect{0, 0, 0, 0};
    uint8_t m_cols = 0;
    uint8_t m_rows = 0;
    uint8_t m_currentPage = 0;
    uint8_t m_pageCount = 0;
    UIFunction m_onPageChange = nullptr;
    uint8_t m_useMoreButton = 1;
    uint8_t m_cellsDirty = 0;
    uint8_t m_recomputing = 0;
    uint8_t m_flipFrom = 0;
    // What the cells were built for.
    int32_t m_builtSize[2] = {-1, -1};
    bool m_builtText = false;
};
