// The group of the documents ("group" with "autolayout" 0), and the base of the grid: a scrolling
// container whose rows come from a data source, with a title height, radio or check behaviour for its
// row buttons and its selection loaded from and saved to the application's settings bindings under the
// source's data name.
//
// The row buttons' Toggled bits are never the truth: they are derived from the source's selection at
// every data or selection change. User-interface thread only.
#pragma once

#include <cstdint>

#include "widgets/QorScrollableWidget.h"

class QorPagedGroup : public QorScrollableWidget {
public:
    static constexpr int32_t kDefaultTitleHeight = 20;
    // A title taller than any screen is a typing error; held to this many base-layout pixels.
    static constexpr int32_t kMaxTitleHeight = 2048;

    // kind: WidgetKind::kPagedGroup, or kGrid for the grid built on it.
    QorPagedGroup(const CWideString& declPath, uint8_t kind = 7);
    ~QorPagedGroup() override;

    void BroadcastValue(int32_t value) override;
    int32_t QueryTree(int32_t value) override;
    int32_t OnChildEvent(QorWidget* child, const UIEvent& event) override;
    QorWidget* HitTest(WidgetPoint point) override;
    void CreateDataSource() override;
    void OnDataRefreshed() override { SyncRowToggles(); }
    void OnSelectionChanged() override { SyncRowToggles(); }

    void SyncRowToggles();

    int32_t TitleHeight() const { return m_titleHeight; }
    bool RadioMode() const { return m_radioMode != 0; }
    bool CheckMode() const { return m_checkMode != 0; }

private:
    // The row whose widget the child is, scanning from the last row; -1 when it is none.
    int32_t RowOfWidget(const QorWidget* child);
    bool HasRows();

    int32_t m_titleHeight = 0;
    uint8_t m_radioMode = 0;
    uint8_t m_checkMode = 0;
};
