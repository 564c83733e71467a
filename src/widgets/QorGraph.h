// The bar graph of the documents ("graph", kind 5): the rows of its data source as vertical bars, their
// height the row's value against "max_value". Type 1 ("graph_type") is a column graph, one bar per row
// side by side in "num_columns" places; type 2 one stacked bar whose rows overlap from the largest value
// down, each in the row's style suffix or the bar style. Row widgets anchored to the graph take their
// row's bar as the rectangle they anchor to.
//
// "max_value" 0 reads as 1 and "num_columns" 0 as 1 (each divides); a type other than 1 and 2 draws
// nothing and lays out as a column graph. User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "widgets/QorWidget.h"

struct DSItem;

class QorGraph : public QorWidget {
public:
    static constexpr int32_t kColumnGraph = 1;
    static constexpr int32_t kStackedBar = 2;

    // One bar as Draw draws it, in widget coordinates: the style selected for it.
    struct Bar {
        ShortRect rect;
        CWideString style;
    };

    explicit QorGraph(const CWideString& declPath);
    ~QorGraph() override;

    ShortRect AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget) override;
    void Layout(GuiDrawContext* context, uint32_t flags) override;
    void Draw(GuiDrawContext* context) override;

    // The bar of a row of that value at that place.
    ShortRect BarRect(int32_t value, int32_t index) const;
    // The bars in drawing order (the backgrounds are not among them).
    void PlanBars(OwnedPtrArray<Bar>& out);

    int32_t Gap() const { return m_gap; }
    int32_t BarWidth() const { return m_barWidth; }
    int32_t GraphType() const { return m_type; }
    // Places of a column graph: the widget's width over one bar and its gap.
    int32_t Positions() const;

private:
    void DrawBarBackground(GuiDrawContext* context, int32_t x);
    void SelectNamedStyle(GuiDrawContext* context, const CWideString& name);

    int32_t m_maximum;
    int32_t m_barWidth;
    int32_t m_gap = 0;
    int32_t m_columns;
    int32_t m_type;
    CWideString m_barStyle;
    CWideString m_barBgStyle;
    CWideString m_barBackground;
    // The stacked bar's rows, sorted at each draw (owned, emptied again).
    CDynArray<DSItem*> m_sorted{kGrowBy};
};
