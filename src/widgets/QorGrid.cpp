/*
 * Lays out children and data rows in a table of cells whose pages stand side by side, and moves
 * the view from page to page. Changes to the table mark m_cellsDirty; RecomputePages then rebuilds
 * in a fixed order: generated widgets out, pages counted, cells built, widgets assigned, widgets
 * placed. A widget's PageIndex is its index in m_cells, not its page, so the page is that index
 * divided by CellsPerPage, plus one. SetViewport derives m_currentPage from the scroll position
 * and keeps the page it left in m_flipFrom, which the scroll layer needs to paint a flip.
 */
#include "widgets/QorGrid.h"

#include <algorithm>

#include "dqorutil/CritSectionLock.h"
#include "language/Language.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorDlg.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIDataSource.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/WidgetFactory.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

namespace {

int16_t Clamp16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

uint8_t ByteKey(UICfgDecl* d, UIKw key, uint8_t fallback) {
    const int32_t v = d->GetInt(UIKeyword(key), fallback);
    return uint8_t(std::clamp<int32_t>(v, 0, 255));
}

bool IsButtonKind(const QorWidget* w) {
    return w->Kind() == WidgetKind::kButton || w->Kind() == WidgetKind::kExecButton ||
           w->Kind() == WidgetKind::kThumbnail;
}

} // namespace

QorGrid::QorGrid(const CWideString& declPath) : QorPagedGroup(declPath, WidgetKind::kGrid) {
    UICfgDecl* d = Decl();
    m_moreButtonStyle = d->GetString(UIKeyword(UIKw::kMorebuttonstyle), UIKeyword(UIKw::kEmptyText));
    ReadTable(1, 1);
    if (WidgetHost* host = Host())
        m_onPageChange = host->GetUIFunction(d->GetString(UIKeyword(UIKw::kOnPageChange), UIKeyword(UIKw::kEmptyText)));
    m_useMoreButton = d->GetInt(UIKeyword(UIKw::kUsemorebutton), 1) != 0 ? 1 : 0;
}

QorGrid::~QorGrid() {
    m_cells.ResetStorage();
}

// The defaults apply when a key is absent: the constructor passes 1 and 1, Reload passes the
// current table, so counts given through SetColumns or SetRows outlast a reload that doesn't
// declare them.
void QorGrid::ReadTable(uint8_t defaultCols, uint8_t defaultRows) {
    UICfgDecl* d = Decl();
    const uint8_t cols = ByteKey(d, UIKw::kCols, defaultCols);
    const uint8_t rows = ByteKey(d, UIKw::kRows, defaultRows);
    if (cols == m_cols && rows == m_rows) return;
    m_cols = cols;
    m_rows = rows;
    m_cellsDirty = 1;
    SetState(kNeedsLayout, true);
}

// The result is at least 1, so callers can divide a cell index by it.
uint32_t QorGrid::CellsPerPage() const {
    // Rows or columns 0: a single cell.
    return m_rows == 0 || m_cols == 0 ? 1u : uint32_t(m_rows) * m_cols;
}

// Row widgets come first, then the grid's own children: with 5 rows, index 6 is own child 1. The
// index is at least rows at the subtraction, so it can't wrap. Rows count only while the source
// has a row template. An index past both lists goes to QorPagedGroup as GetChildCount().
QorWidget* QorGrid::Child(uint32_t index) {
    UIDataSource* source = DataSource();
    const uint32_t rows = source != nullptr && source->RowTemplate() != nullptr ? source->RowCount() : 0;
    if (index < rows) return source->GetRowWidget(index);
    CDynArray<QorWidget*>& own = ChildList();
    if (index - rows < own.Count()) return own[index - rows];
    return QorPagedGroup::Child(GetChildCount());
}

// ---- pages and cells ----

void QorGrid::RemoveGenerated() {
    GuiRoot* root = GetGuiRoot();
    bool hadFocus = false;
    for (uint32_t i = m_cells.Count(); i-- > 0;) {
        Cell& cell = m_cells[i];
        if (cell.generated == 0) continue;
        QorWidget* widget = cell.widget;
        // The cell lets go of the widget before it is removed, so a RemoveChild that comes back
        // during Remove finds no cell pointing at it.
        cell.widget = nullptr;
        if (widget == nullptr) continue;
        if (root != nullptr && root->FocusWidget() == widget) hadFocus = true;
        widget->Remove();
    }
    m_cells.SetCount(0);
    if (hadFocus) FocusFromChild(0);
}

// Cells are made page by page and row by row, so their index runs in reading order. Left to right,
// with a width of 300 and three columns, the cell in row 0, column 2 of the second page stands at
// x = 300 + 200 = 500. Sizes round down, so spare pixels stay at the right and bottom of each
// page.
void QorGrid::BuildCells(uint32_t pages) {
    const ShortRect own = GetRect();
    const int32_t W = own.right - own.left, H = own.bottom - own.top;
    const int32_t top = Text().IsEmpty() ? 0 : std::min(TitleHeight(), H);
    m_pageRect = ShortRect{0, Clamp16(top), Clamp16(W), Clamp16(H)};
    // Recorded before the early return, because Layout compares these with the present size and
    // would otherwise rebuild at each pass.
    m_builtSize[0] = W;
    m_builtSize[1] = H;
    m_builtText = !Text().IsEmpty();
    if (m_rows == 0 || m_cols == 0) {
        m_cellSize[0] = Clamp16(W);
        m_cellSize[1] = Clamp16(H - top);
        m_cells.Append(Cell{0, 0, nullptr, 0});
        return;
    }
    m_cellSize[0] = Clamp16(W / m_cols);
    m_cellSize[1] = Clamp16((H - top) / m_rows);
    const bool rtl = LanguageIsArabic();
    for (uint32_t p = 0; p < pages; ++p)
        for (uint32_t r = 0; r < m_rows; ++r)
            for (uint32_t c = 0; c < m_cols && m_cells.Count() < kMaxCells; ++c) {
                // Right to left only mirrors the position: cell 0 of a three-column row stands in
                // column 2, while its index, and so its digit and its page, stay the same.
                const uint32_t column = rtl ? m_cols - 1 - c : c;
                m_cells.Append(Cell{Clamp16(int64_t(p) * W + int64_t(column) * m_cellSize[0]),
                                    Clamp16(int64_t(top) + int64_t(r) * m_cellSize[1]), nullptr, 0});
            }
}

QorWidget* QorGrid::MakeGenerated(const CWideString& suffix) {
    CWideString path = UIKeyword(UIKw::kStylesGroupMoreContentPrefix);
    path.Append(m_moreButtonStyle);
    path.Append(suffix);
    UICfgMgr& manager = UICfgMgr::Instance();
    // An undeclared "more" or filler leaves its cell empty, without a report for every cell.
    UICfgDecl* decl = manager.FindDecl(path, false, true);
    if (decl == nullptr || decl == manager.DefaultDecl()) return nullptr;
    QorWidget* widget = CreateWidget(path, decl->Name(), this);
    if (widget == nullptr) return nullptr;
    widget->Initialize();
    return widget;
}

void QorGrid::AssignCells() {
    // The items are collected before any "more" button or filler is created, so a new generated
    // widget can't be dealt out as an item. Each PageIndex is reset to -1 first: an item for which
    // no cell is left keeps it, and EnsureVisibility and AnchorRect then treat it as having no
    // cell.
    CDynArray<QorWidget*> items{8};
    for (uint32_t i = 0; i < GetChildCount(); ++i)
        if (QorWidget* item = Child(i)) {
            item->SetPageIndex(-1);
            items.Append(item);
        }
    const uint32_t perPage = CellsPerPage();
    // This must agree with the cell that RecomputePages sets aside for the button; otherwise the
    // page count and the cells left for items would not match.
    const bool more = m_useMoreButton && m_pageCount > 1 && perPage > 1;
    uint32_t next = 0;
    for (uint32_t i = 0; i < m_cells.Count(); ++i) {
        Cell& cell = m_cells[i];
        if (more && (i + 1) % perPage == 0) {
            cell.widget = MakeGenerated(UIKeyword(UIKw::kSuffixMore));
            cell.generated = 1;
            // Only a button has click listeners.
            if (auto* button = dynamic_cast<QorButton*>(cell.widget)) button->ClickListeners().Add(&m_pageCallback);
        } else if (next < items.Count()) {
            cell.widget = items[next++];
        } else {
            cell.widget = MakeGenerated(UIKeyword(UIKw::kSuffixEmpty));
            cell.generated = 1;
            if (cell.widget != nullptr) cell.widget->SetState(kInactive, true);
        }
        if (cell.widget != nullptr) cell.widget->SetPageIndex(int16_t(i));
    }
}

void QorGrid::PlaceCells() {
    const WidgetPoint origin = GetChildOrigin();
    for (uint32_t i = 0; i < m_cells.Count(); ++i) {
        const Cell& cell = m_cells[i];
        if (cell.widget == nullptr) continue;
        const ShortRect r = cell.widget->GetRect();
        cell.widget->SetRect(cell.x + origin.x, cell.y + origin.y, r.right - r.left, r.bottom - r.top);
    }
    UICfgDecl* d = Decl();
    const CWideString badge = d->GetString(UIKeyword(UIKw::kChildiconname), UIKeyword(UIKw::kEmptyText));
    // Without a badge name no digit keys are registered either.
    if (badge.IsEmpty()) return;
    const uint32_t perPage = CellsPerPage();
    if (auto* dialog = dynamic_cast<QorDlg*>(GetDialog(0)))
        for (uint32_t n = 1; n <= perPage && n <= 9; ++n)
            dialog->RegisterHotKey(uint16_t(u'0' + n), this);
    for (uint32_t i = 0; i < m_cells.Count(); ++i) {
        QorWidget* w = m_cells[i].widget;
        if (w == nullptr || !IsButtonKind(w) || w->TestState(kInactive, false)) continue;
        CWideString name = badge;
        name.Append(UIKeyword(UIKw::kUnderscore));
        // Numbers restart on each page: cell 10 with nine cells a page shows 10 % 9 + 1 = 2, the
        // digit InvokeHotKey answers for it.
        name.Append(CWideString::FromInt(int32_t(i % perPage + 1)));
        w->SetIcon(name, 1);
    }
}

void QorGrid::RecomputePages() {
    // If removing or creating widgets below calls back into the grid, the flag stops a nested
    // rebuild and keeps RemoveChild from marking the cells dirty again.
    if (m_recomputing) return;
    m_recomputing = 1;
    RemoveGenerated();
    const uint32_t items = GetChildCount();
    const uint32_t cells = uint32_t(m_rows) * m_cols;
    // A one-cell page takes no "more" button: it would leave no cell for the items.
    const uint32_t perPage = cells - (m_useMoreButton && items > cells && cells > 1 ? 1 : 0);
    // Rounded up. With a 3 x 3 table, 9 items fill one page without a button; 20 items leave 8
    // places a page, so (20 + 7) / 8 = 3 pages with 24 places, of which 4 get fillers. No items
    // give no page; items in a table with rows or columns 0 give one.
    uint32_t pages = items == 0 ? 0 : (perPage == 0 ? 1 : (items + perPage - 1) / perPage);
    if (pages > kMaxPages) pages = kMaxPages;
    m_pageCount = uint8_t(pages);
    if (m_pageCount < m_currentPage && m_currentPage != kNoPage) m_currentPage = 1;
    BuildCells(pages);
    AssignCells();
    PlaceCells();
    m_cellsDirty = 0;
    m_recomputing = 0;
    LayoutInputsChanged();
}

QorWidget* QorGrid::HitTest(WidgetPoint point) {
    // The cells are placed with the scroll origin already in their rects (PlaceCells): moving the point
    // by the origin again, as a group's rows are hit, gave every page after the first the taps of the
    // first page's places, so its items answered nothing.
    if (!TestState(kVisible, true) || TestState(kInactive, false) || TestState(kDisabled, true)) return nullptr;
    const ShortRect r = GetRect();
    if (!PointInRect(r, point)) return nullptr;
    const WidgetPoint inner{int16_t(point.x - r.left), int16_t(point.y - r.top)};
    for (uint32_t i = GetChildCount(); i-- > 0;)
        if (QorWidget* child = Child(i))
            if (QorWidget* hit = child->HitTest(inner)) return hit;
    return nullptr;
}

void QorGrid::SetColumns(int32_t count) {
    const uint8_t cols = uint8_t(std::clamp<int32_t>(count, 0, 255));
    if (cols == m_cols) return;
    m_cols = cols;
    m_cellsDirty = 1;
    SetState(kNeedsLayout, true);
}

void QorGrid::SetRows(int32_t count) {
    const uint8_t rows = uint8_t(std::clamp<int32_t>(count, 0, 255));
    if (rows == m_rows) return;
    m_rows = rows;
    m_cellsDirty = 1;
    SetState(kNeedsLayout, true);
}

void QorGrid::GetContentBounds(ShortRect* out) {
    RecomputeIfDirty();
    const int32_t W = m_pageRect.right - m_pageRect.left, H = m_pageRect.bottom - m_pageRect.top;
    *out = ShortRect{m_pageRect.left, m_pageRect.top, Clamp16(int64_t(m_pageRect.left) + int64_t(m_pageCount) * W),
                     Clamp16(int64_t(m_pageRect.top) + H)};
}

ShortRect QorGrid::AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget) {
    if (forWidget != nullptr && forWidget->Parent() == this && forWidget->PageIndex() >= 0 &&
        uint32_t(forWidget->PageIndex()) < m_cells.Count()) {
        const Cell& cell = m_cells[uint32_t(forWidget->PageIndex())];
        const WidgetPoint o = GetChildOrigin();
        return ShortRect{Clamp16(int64_t(cell.x) + o.x), Clamp16(int64_t(cell.y) + o.y),
                         Clamp16(int64_t(cell.x) + o.x + m_cellSize[0]), Clamp16(int64_t(cell.y) + o.y + m_cellSize[1])};
    }
    return QorPagedGroup::AnchorRect(east, south, west, north, forWidget);
}

void QorGrid::Layout(GuiDrawContext* context, uint32_t flags) {
    // Rebuilt when something changed, or for a new size: a rebuild at every layout pass would make new
    // "more" buttons and fillers each time, and each asks for another pass.
    const ShortRect own = GetRect();
    if (m_cellsDirty || m_builtSize[0] != own.right - own.left || m_builtSize[1] != own.bottom - own.top ||
        m_builtText != !Text().IsEmpty())
        RecomputePages();
    QorWidget::Layout(context, flags);
}

int32_t QorGrid::SetViewport(const ShortRect& viewport) {
    if (!QorPagedGroup::SetViewport(viewport)) return 0;
    const int32_t w = viewport.right - viewport.left;
    // The page changes halfway through a scroll: for a width of 300, left 140 gives (140 + 150) /
    // 300 + 1 = 1 and left 160 gives 310 / 300 + 1 = 2.
    const int32_t page = w > 0 ? (viewport.left + w / 2) / w + 1 : kNoPage;
    const uint8_t value = uint8_t(std::clamp<int32_t>(page, 0, kNoPage));
    if (value != m_currentPage) {
        // Saved before m_currentPage changes, because RenderScrollLayer needs the page being left.
        m_flipFrom = m_currentPage;
        m_currentPage = value;
        // A page shown for the widget that is taking the focus keeps it there.
        if (!FocusIsOnCurrentPage()) GainFocus();
        RunUIFunction(m_onPageChange);
        SetState(kNeedsRedraw, true);
    }
    return 1;
}

// ---- pages turned ----

void QorGrid::ShowPage(int32_t page) {
    RecomputeIfDirty();
    if (page < 1 || page > m_pageCount) {
        ShowUIConfigError(this, "Can't show page #%i. PageCount: %i", page, int(m_pageCount));
        return;
    }
    const ShortRect& v = Viewport();
    const int32_t w = v.right - v.left;
    // The distance from the present left edge to the page's own: with a viewport from 0 to 300,
    // page 3 gives 900 - 300 = 600, and the page already in view gives 0.
    ScrollContentBy(page * w - v.right, 0, StepQuarter);
}

void QorGrid::Flip(int32_t page, int32_t distance) {
    // The view is sent to the new page before the motion starts. The distance carries the
    // direction in its sign and is one viewport width even when the page wraps round.
    ShowPage(page);
    WidgetMotion motion;
    motion.mode = MotionMode::kScroll;
    motion.redraw = kScrollRedrawWord;
    motion.step = StepQuarter;
    motion.remaining[0] = Clamp16(distance);
    motion.period = kFlipPeriodMs;
    motion.animating = 1;
    StartMotion(motion);
}

void QorGrid::NextPage() {
    RecomputeIfDirty();
    if (m_pageCount < 2) return;
    const ShortRect& v = Viewport();
    // Wraps to page 1 from the last page; kNoPage, being above every page count, goes there too.
    const int32_t page = m_currentPage >= m_pageCount ? 1 : m_currentPage + 1;
    Flip(page, v.right - v.left);
}

void QorGrid::PrevPage() {
    RecomputeIfDirty();
    if (m_pageCount < 2) return;
    const ShortRect& v = Viewport();
    // Page 0 and kNoPage go to the last page, as page 1 does.
    const int32_t page = m_currentPage <= 1 || m_currentPage > m_pageCount ? m_pageCount : m_currentPage - 1;
    Flip(page, -(v.right - v.left));
}

void QorGrid::EnsureVisibility(QorWidget* child) {
    if (child == nullptr || child->Parent() != this) {
        ShowUIConfigError(this, "QorGrid::EnsureVisibility() -- Widget must be parent to ensure visibility.");
        return;
    }
    RecomputeIfDirty();
    if (child->PageIndex() < 0) return;
    ShowPage(int32_t(uint32_t(child->PageIndex()) / CellsPerPage()) + 1);
}

bool QorGrid::FocusIsOnCurrentPage() {
    GuiRoot* root = GetGuiRoot();
    QorWidget* focus = root != nullptr ? root->FocusWidget() : nullptr;
    if (focus == nullptr || focus->Parent() != this || focus->PageIndex() < 0 || m_currentPage < 1) return false;
    return uint32_t(focus->PageIndex()) / CellsPerPage() + 1 == m_currentPage;
}

// Gives the focus to the first widget of the page in view that accepts it, trying the next when
// SetFocusWidget refuses, and runs the base handling in either case. SetViewport calls this after
// a page change unless the focus is already on that page.
void QorGrid::GainFocus() {
    RecomputeIfDirty();
    GuiRoot* root = GetGuiRoot();
    const uint32_t perPage = CellsPerPage();
    if (root != nullptr && m_currentPage >= 1 && m_currentPage <= m_pageCount) {
        const uint32_t first = (uint32_t(m_currentPage) - 1) * perPage;
        for (uint32_t i = first; i < first + perPage && i < m_cells.Count(); ++i) {
            QorWidget* w = m_cells[i].widget;
            if (w != nullptr && w->CanFocus() && root->SetFocusWidget(w)) break;
        }
    }
    QorPagedGroup::GainFocus();
}

int32_t QorGrid::InvokeHotKey(int32_t key, int32_t state) {
    if (key < '1' || key > '9') return 0;
    RecomputeIfDirty();
    const uint32_t n = uint32_t(key - '0');
    const uint32_t perPage = CellsPerPage();
    // Only a digit of a cell on a page in view presses it: digit 0, a digit past the cells, and the
    // page before the first scroll update (0) or of no viewport (255) press nothing.
    if (n > perPage || m_currentPage < 1 || m_currentPage > m_pageCount) return 0;
    // Key '3' on page 2 with nine cells a page is cell 9 + 3 - 1 = 11.
    const uint32_t index = (uint32_t(m_currentPage) - 1) * perPage + n - 1;
    if (index >= m_cells.Count()) return 0;
    QorWidget* w = m_cells[index].widget;
    if (w == nullptr || !w->CanFocus()) return 0;
    return w->InvokeHotKey(key, state);
}

void QorGrid::RemoveChild(QorWidget* child) {
    // The cell is cleared before the base class removes the child, or m_cells would keep a pointer
    // to a widget that has left the grid. The comparison is needed because an old PageIndex could
    // name a cell that holds another widget by now.
    if (child != nullptr && child->PageIndex() >= 0 && uint32_t(child->PageIndex()) < m_cells.Count() &&
        m_cells[uint32_t(child->PageIndex())].widget == child)
        m_cells[uint32_t(child->PageIndex())].widget = nullptr;
    if (!m_recomputing) {
        m_cellsDirty = 1;
        SetState(kNeedsLayout, true);
    }
    QorPagedGroup::RemoveChild(child);
}

void QorGrid::Reload() {
    ReadTable(m_cols, m_rows);
    const WidgetPoint o = GetChildOrigin();
    // Scrolls back to the first page: the child origin is the negative of the scroll position, so
    // adding it brings the position to 0.
    ScrollContentBy(o.x, o.y, StepWhole);
    QorAnimatedWidget::Reload();
}

void QorGrid::OnMotionFinished() {
    Stop();
    SetState(kNeedsRedraw, true);
}

// ---- the page flip's layer ----

void QorGrid::LayoutScrollLayer() {
    CLockGuard hold(m_lock);
    const ShortRect& v = Viewport();
    const int32_t vw = v.right - v.left, vh = v.bottom - v.top;
    const int32_t d = m_current.remaining[0];
    const int32_t distance = d < 0 ? -d : d;
    // With a 300-wide viewport and 300 remaining, the layer is 600 wide and the slide starts by
    // showing 0 to 300; with -300 it starts at 300 to 600, because RenderScrollLayer then paints
    // the new page on the left.
    GfxLayer::SetRect(Rect{0, 0, vw + distance, vh});
    m_drawOffset = {0, 0};
    // The slide starts on the page being left: at 0 going forward, at the distance going back.
    const int32_t start = d > 0 ? 0 : distance;
    m_sourceRect = Rect{start, 0, start + vw, vh};
}

void QorGrid::RenderScrollLayer() {
    RecomputeIfDirty();
    const ShortRect& v = Viewport();
    const int32_t vw = v.right - v.left;
    if (vw <= 0) return;
    const int32_t d = CurrentMotion().remaining[0];
    const int32_t distance = d < 0 ? -d : d;
    // Forward the old page comes first and the new one last; back the other way round.
    const int32_t from = d > 0 ? m_flipFrom : m_currentPage, to = d > 0 ? m_currentPage : m_flipFrom;
    const int32_t passes = std::min<int32_t>(distance / vw + 1, int32_t(m_pageCount) + 1);
    GuiDrawContext* context = BeginLayerPaint(GuiOrigin{0, 0});
    if (context == nullptr) return;
    const WidgetPoint o = GetChildOrigin();
    const ShortRect own = GetRect();
    const int32_t W = own.right - own.left, H = own.bottom - own.top;
    for (int32_t k = 0; k < passes; ++k) {
        // The last pass takes the end page directly, so a wrap from page 3 to page 1 shows those
        // two rather than 3 and 4. A page that doesn't exist, such as 0 before the first scroll,
        // leaves its place unpainted.
        const int32_t page = k == passes - 1 ? to : from + k;
        if (page < 1 || page > m_pageCount) continue;
        // The page's content at layer x = k page widths.
        context->origin = GuiOrigin{Clamp16(int64_t(k) * vw - int64_t(page - 1) * W - o.x), Clamp16(-o.y)};
        const ShortRect shown{Clamp16(int64_t(page - 1) * W + o.x), Clamp16(o.y), Clamp16(int64_t(page) * W + o.x),
                              Clamp16(int64_t(H) + o.y)};
        context->SetClip(shown);
        if (TestState(kPenDraw, false)) {
            const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
            SelectTextStyle(context, style.textStyle, 0);
            context->DrawRect(shown);
        }
        for (uint32_t i = 0; i < GetChildCount(); ++i) {
            QorWidget* c = Child(i);
            if (c != nullptr && c->TestState(kVisible, false)) c->Paint(context, shown);
        }
    }
    EndLayerPaint(context);
}
