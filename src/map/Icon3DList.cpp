/*
 * Collects icons from several drawers and, when the last registered one finishes, sorts, thins and
 * draws them together. Reset comes first in a frame, then every Register before the first Finish,
 * because drawing starts as soon as the pending count reaches zero. The list holds bare pointers,
 * so the items must live until that last Finish. What thinning decided is kept in the items' own
 * flags and in the last level, which both outlast the frame.
 */
#include "map/Icon3DList.h"

#include <algorithm>

#include "dqorutil/SafeSort.h"
#include "map/MapView.h"

namespace {

// Far (small y) first; on one row the larger x first.
int CompareDepth(const void* a, const void* b) {
    const Icon3DItem* ia = *static_cast<Icon3DItem* const*>(a);
    const Icon3DItem* ib = *static_cast<Icon3DItem* const*>(b);
    if (ia->screen.y != ib->screen.y) return ia->screen.y < ib->screen.y ? -1 : 1;
    if (ia->screen.x != ib->screen.x) return ia->screen.x > ib->screen.x ? -1 : 1;
    return 0;
}

} // namespace

int32_t Icon3DList::SpacingFeet(int32_t level) {
    if (level < 7) return kSpacingFeetFar;
    if (level == 7) return kSpacingFeet7;
    if (level == 8) return kSpacingFeet8;
    return kSpacingFeetNear;
}

void Icon3DList::Reset() {
    m_items.SetCount(0);
    m_pending = 0;
    m_anyThins = false;
}

void Icon3DList::Add(Icon3DItem* item) {
    if (item == nullptr || m_items.Append(item) == CDynArray<Icon3DItem*>::kFailed) return;
    if (item->flags & Icon3DItem::kThins) m_anyThins = true;
}

void Icon3DList::Finish(bool skip, const MapView* view) {
    // The count stops at zero, so a Finish without a Register draws at once whatever was added.
    if (m_pending > 0) --m_pending;
    // The items of drawers that finished earlier wait for the last one.
    if (m_pending > 0) return;
    if (!skip && m_items.Count() > 0) {
        Sort();
        if (m_anyThins) Thin(view);
        for (uint32_t i = 0; i < m_items.Count(); ++i)
            if (m_items[i]->visible) m_items[i]->Draw3D(m_context);
    }
    m_items.SetCount(0);
}

void Icon3DList::Sort() {
    if (m_items.Count() > 1)
        SortElements(m_items.Data(), m_items.Count(), sizeof(Icon3DItem*), &CompareDepth);
}

void Icon3DList::Thin(const MapView* view) {
    const uint32_t count = m_items.Count();
    const uint32_t limit = std::min(count, kShownLimit);
    // The stored level starts at 0 and this one is at least 1, so the first thinning counts as a
    // level change. Without a view, level 1 gives 700 ft.
    const int32_t level = std::clamp(view ? view->ZoomOffset() + view->ZoomLevel() : 1, 1, 12);
    const bool levelChanged = level != m_level;
    m_level = level;
    const double spacing = SpacingFeet(level);
    uint32_t shown = 0;
    // Walks from the nearest item back, so the visibility of everything nearer is settled before a
    // farther item is measured against it.
    for (uint32_t i = count; i > 0; --i) {
        Icon3DItem* item = m_items[i - 1];
        if (!(item->flags & Icon3DItem::kThins)) continue;
        if ((!item->visible && (item->flags & Icon3DItem::kHiddenByLimit)) || levelChanged) {
            item->flags = uint8_t(
                item->flags & ~(Icon3DItem::kHiddenByLimit | (levelChanged ? Icon3DItem::kHiddenNear : 0)));
            item->visible = 1;
        }
        if (item->flags & Icon3DItem::kHiddenNear) continue;
        // With 50 items the limit is 35, and shown has to reach 36 before an item is hidden here.
        if (shown > limit) {
            item->visible = 0;
            item->flags |= Icon3DItem::kHiddenByLimit;
            continue;
        }
        for (uint32_t j = i; j < count && item->visible; ++j) {
            const Icon3DItem* nearer = m_items[j];
            if (!(nearer->flags & Icon3DItem::kThins) || !nearer->visible || nearer->Group() != item->Group())
                continue;
            if (GeoOffset(item->world, nearer->world, kGeoUnitFeet) < spacing) {
                item->visible = 0;
                item->flags |= Icon3DItem::kHiddenNear;
            }
        }
        if (item->visible) ++shown;
    }
}
