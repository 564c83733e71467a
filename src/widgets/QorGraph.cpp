/*
 * Draws the rows of a data source as vertical bars, side by side or stacked at one place. Layout
 * has to run first: it divides the leftover width into m_gap, and BarRect, Positions and Draw all
 * read that gap. BarRect is the one place where a value becomes a rectangle, so the bars that
 * PlanBars lists and the rectangles that AnchorRect gives to row widgets agree. Draw paints the
 * backgrounds and then the planned bars in list order, so later bars cover earlier ones.
 */
#include "widgets/QorGraph.h"

#include <algorithm>

#include "dqorutil/CHeap.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UIDataSource.h"
#include "widgets/UIGraphics.h"
#include "widgets/UIKeywordTable.h"

namespace {

constexpr const char16_t* kDefaultBarStyle = u"Graph";
constexpr int32_t kDefaultBarWidth = 10; // base-layout pixels
constexpr int32_t kDefaultMaximum = 100;
constexpr int32_t kDefaultColumns = 1;
constexpr int32_t kMinBarHeight = 1;

int16_t Clamp16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

} // namespace

QorGraph::QorGraph(const CWideString& declPath) : QorWidget(WidgetKind::kGraph, declPath) {
    UICfgDecl* d = Decl();
    const CWideString& empty = UIKeyword(UIKw::kEmptyText);
    m_barStyle = d->GetString(UIKeyword(UIKw::kBarStyle), wideliteral::Wide(kDefaultBarStyle));
    m_barBgStyle = d->GetString(UIKeyword(UIKw::kBarBgStyle), empty);
    m_barBackground = d->GetString(UIKeyword(UIKw::kBarBackground), empty);
    m_type = d->GetInt(UIKeyword(UIKw::kGraphType), kColumnGraph);
    // A negative width is no bar; any width stays within what a 16-bit rectangle holds.
    m_barWidth = std::clamp<int32_t>(GetUIGraphics().ScaleX(d->GetInt(UIKeyword(UIKw::kBarWidth), kDefaultBarWidth)),
                                     0, INT16_MAX);
    m_maximum = d->GetInt(UIKeyword(UIKw::kMaxValue), kDefaultMaximum);
    if (m_maximum == 0) m_maximum = 1;
    m_columns = std::max<int32_t>(d->GetInt(UIKeyword(UIKw::kNumColumns), kDefaultColumns), 1);
}

QorGraph::~QorGraph() {
    for (uint32_t i = 0; i < m_sorted.Count(); ++i)
        HeapDelete(m_sorted[i]);
}

// Adding half the maximum before the division rounds to the nearest pixel. With a height of 120
// and a maximum of 100, value 50 gives (6000 + 50) / 100 = 60, a bar from y 60 down to 120; value
// 0 still gets kMinBarHeight. The 64-bit arithmetic keeps a large value times the height from
// overflowing. The index counts only for a column graph.
ShortRect QorGraph::BarRect(int32_t value, int32_t index) const {
    const ShortRect r = StoredRect();
    const int64_t height = int64_t(r.bottom) - r.top;
    const int64_t h = std::max<int64_t>((int64_t(value) * height + m_maximum / 2) / m_maximum, kMinBarHeight);
    int64_t left;
    if (m_type == kStackedBar) left = m_gap / 2;
    else if (m_type == kColumnGraph) left = int64_t(index) * (m_gap + m_barWidth) + m_gap / 2;
    else return ShortRect{0, 0, 0, 0};
    return ShortRect{Clamp16(left), Clamp16(height - h), Clamp16(left + m_barWidth), Clamp16(height)};
}

// A step of 0, with bar width and gap both 0, gives no places instead of a division by zero.
int32_t QorGraph::Positions() const {
    const int32_t step = m_gap + m_barWidth;
    const ShortRect r = StoredRect();
    return step > 0 ? (int32_t(r.right) - r.left) / step : 0;
}

void QorGraph::Layout(GuiDrawContext*, uint32_t) {
    const int64_t bars = m_type == kStackedBar ? 1 : m_columns;
    const ShortRect r = StoredRect();
    const int64_t width = int64_t(r.right) - r.left;
    if (width < bars * m_barWidth) {
        ShowUIConfigError(this, "QorGraph::Layout() -- Widget is not wide enough to display full graph.");
        m_gap = 0;
    } else {
        // Each bar gets an equal share of the spare width, rounded down: width 320 with three bars
        // of 10 leaves 290, so the gap is 96. BarRect puts half of it, 48, before each bar.
        m_gap = int32_t((width - bars * m_barWidth) / bars);
    }
    LayoutInputsChanged();
}

ShortRect QorGraph::AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget) {
    // Only a direct child can be a row widget; any other widget anchors by the base rules. A child
    // that belongs to no row gets an empty rectangle.
    if (forWidget == nullptr || forWidget->Parent() != this)
        return QorWidget::AnchorRect(east, south, west, north, forWidget);
    UIDataSource* source = DataSource();
    const uint32_t rows = source != nullptr ? source->RowCount() : 0;
    for (uint32_t i = 0; i < rows; ++i) {
        if (source->GetRowWidget(i) != forWidget) continue;
        return BarRect(GetRowValue(int32_t(i)), int32_t(i));
    }
    return ShortRect{0, 0, 0, 0};
}

void QorGraph::PlanBars(OwnedPtrArray<Bar>& out) {
    out.ClearFrom(0);
    Bar bar;
    if (m_type == kColumnGraph) {
        const int32_t n = Positions();
        bar.style = m_barStyle;
        for (int32_t e = 0; e < n; ++e) {
            bar.rect = BarRect(GetRowValue(e), e);
            out.AppendCopy(&bar);
        }
        return;
    }
    if (m_type != kStackedBar) return;
    UIDataSource* source = DataSource();
    const uint32_t rows = source != nullptr ? source->RowCount() : 0;
    for (uint32_t i = 0; i < rows; ++i) {
        // The rows are read into m_sorted for sorting and freed again below. A row that can't be
        // allocated or appended is left out, and the others are still drawn.
        DSItem* row = HeapNew<DSItem>();
        if (row == nullptr) continue;
        source->GetRow(i, *row);
        if (m_sorted.Append(row) == CDynArray<DSItem*>::kFailed) HeapDelete(row);
    }
    // Largest first, so that each smaller value is drawn over the larger ones; equal values keep their order.
    std::stable_sort(m_sorted.Data(), m_sorted.Data() + m_sorted.Count(),
                     [](const DSItem* a, const DSItem* b) { return a->value > b->value; });
    for (uint32_t k = 0; k < m_sorted.Count(); ++k) {
        const DSItem* row = m_sorted[k];
        bar.style = row->styleSuffix.IsEmpty() ? m_barStyle : row->styleSuffix;
        bar.rect = BarRect(row->value, int32_t(k));
        out.AppendCopy(&bar);
    }
    for (uint32_t k = 0; k < m_sorted.Count(); ++k)
        HeapDelete(m_sorted[k]);
    // The rows are already deleted, so the array must be emptied here: the next plan appends to
    // it, and the destructor deletes whatever it still holds.
    m_sorted.SetCount(0);
}

void QorGraph::SelectNamedStyle(GuiDrawContext* context, const CWideString& name) {
    context->SelectStyle(context->FindStyleIndex(name.GetNarrowText()), nullptr);
}

void QorGraph::DrawBarBackground(GuiDrawContext* context, int32_t x) {
    const int16_t height = StoredRect().Height();
    if (!m_barBgStyle.IsEmpty()) {
        SelectNamedStyle(context, m_barBgStyle);
        context->DrawRect(ShortRect{Clamp16(x), 0, Clamp16(int64_t(x) + m_barWidth), height});
    }
    if (!m_barBackground.IsEmpty()) {
        ImageCache* cache = GetImageCache();
        if (ImageRef* image = cache != nullptr ? cache->GetImage(m_barBackground.GetBuffer()) : nullptr)
            context->DrawImage(ShortRect{Clamp16(x), 0, Clamp16(x), 0}, image, 0, 0, 1);
    }
}

void QorGraph::Draw(GuiDrawContext* context) {
    if (context == nullptr || (m_type != kColumnGraph && m_type != kStackedBar)) return;
    const bool background = !m_barBgStyle.IsEmpty() || !m_barBackground.IsEmpty();
    if (background) {
        if (m_type == kStackedBar) {
            // Half the gap before the bar matches the left edge in BarRect, so that background and
            // bar line up.
            DrawBarBackground(context, m_gap / 2);
        } else {
            for (int32_t e = 0, n = Positions(); e < n; ++e)
                DrawBarBackground(context, e * (m_gap + m_barWidth) + m_gap / 2);
        }
    }
    OwnedPtrArray<Bar> bars(kGrowBy);
    PlanBars(bars);
    for (uint32_t i = 0; i < bars.Count(); ++i) {
        const Bar* bar = bars.GetAt(i);
        SelectNamedStyle(context, bar->style);
        context->DrawRect(bar->rect);
    }
}
