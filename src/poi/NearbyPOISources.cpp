/*
 * Feeds a type-ahead list with places around a fixed point. Each source sets up its one search
 * wrapper with either a text query or a list of category ids, then hands over to RunAndDeliver,
 * which adds the circle and the limit, runs the search on the calling thread and turns the records
 * into list items. Records are read only while the results are locked, and items go to the
 * listener after the lock is released. A source without a manager has no wrapper, and its Search
 * does nothing.
 */
#include "poi/NearbyPOISources.h"

#include <new>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "poi/POIRecords.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"

namespace {

// Callers widen to 64 bits before subtracting, so the difference of two int32 values cannot
// overflow: -2147483648 minus 1 still answers -1.
int Sign(int64_t v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int32_t StandardLimit() {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt("POI", "StandardResultsLimit") : 0;
}

// A text longer than the name cannot be its beginning, so the length test comes first and also
// keeps the comparison of n characters inside the name.
bool BeginsWithFolded(const CWideString& name, const CWideString& text) {
    CTextConverter* converter = GetTextConverter();
    const int32_t n = int32_t(text.GetLength());
    if (converter == nullptr || name.GetLength() < text.GetLength()) return false;
    return converter->CompareWideFoldedN(name.GetBuffer(), text.GetBuffer(), n) == 0;
}

void CollectUnder(const POICategoryRef& node, const CWideString& text, CDynArray<uint16_t>& out, int depth) {
    // The tree is small and shallow; the bound only guards against a malformed one.
    if (depth > 32) return;
    const uint32_t n = POICategoryRef::GetEntryCount(node);
    for (uint32_t i = 0; i < n; ++i) {
        POICategoryRef child;
        POICategoryRef::GetEntry(node, child, i);
        // The any entry lists the node itself again.
        if (child.IsNull() || child.Node() == node.Node() || child.Id() == 0) continue;
        // A match does not end the descent: the categories below are still tested by their own
        // names, and a parent's id comes before those of its children.
        if (BeginsWithFolded(child->GetName(), text)) out.Append(child.Id());
        CollectUnder(child, text, out, depth + 1);
    }
}

} // namespace

int POISearchParams::Differs(const POISearchParams& a, const POISearchParams& b) {
    const bool same = a.query.GetLength() == b.query.GetLength() && a.query.Compare(b.query) == 0 &&
                      a.matchMode == b.matchMode && a.setTypeFilter == b.setTypeFilter &&
                      a.centreX == b.centreX && a.centreY == b.centreY && a.originX == b.originX &&
                      a.originY == b.originY && a.radiusOn == b.radiusOn && a.detailFlag == b.detailFlag &&
                      a.stateFilter == b.stateFilter;
    return same ? 0 : 1;
}

// Ids are added to what out already holds, and the name of the tree's top node itself is not
// tested. A null tree leaves out as it was.
void CollectMatchingCategoryIds(const POICategoryRef& tree, const CWideString& text, CDynArray<uint16_t>& out) {
    if (tree.IsNull()) return;
    CollectUnder(tree, text, out, 0);
}

POIItem::POIItem(const CWideString& name, const CWideString& icon, int32_t value, int32_t index, int32_t set)
    : CResultEntry(name, icon, value, false, &m_info), poiIndex(index), setId(set) {
    // The base receives the address of m_info before that member is constructed, so the kind can
    // only be filled in here, once the member exists.
    m_info.kind = NearbyPOI::kItemKind;
}

// The kind is compared first because the cast below relies on the other entry being a POIItem too.
// With equal kinds, set 3 against set 5 answers -1 whatever the indices are.
int POIItem::IsSameAs(const CResultEntry& other) const {
    if (other.Kind() != Kind()) return Sign(int64_t(Kind()) - other.Kind());
    const auto& o = static_cast<const POIItem&>(other);
    if (setId != o.setId) return Sign(int64_t(setId) - o.setId);
    return Sign(int64_t(poiIndex) - o.poiIndex);
}

NearbyPOISource::NearbyPOISource(POISetManager* manager, int32_t sourceKind, int32_t x, int32_t y)
    : m_manager(manager), m_x(x), m_y(y) {
    kind = sourceKind;
    // m_search stays null without a manager or when memory runs out; both Search methods test for
    // that before they use it.
    if (manager) m_search = new (std::nothrow) POISearchWrapper(manager, POISearchWrapper::Order::kDistance, false);
}

NearbyPOISource::~NearbyPOISource() {
    // The wrapper cancels its run and leaves the manager's searches itself.
    delete m_search;
}

void NearbyPOISource::Destroy() {
    HeapDelete(this);
}

// Needs a non-null m_search whose query or categories are already set. The limit is read from the
// configuration again for each run.
void NearbyPOISource::RunAndDeliver(int32_t value) {
    m_search->SetWiden(false);
    m_search->SetLimit(StandardLimit());
    m_search->SetCircle(m_x, m_y, NearbyPOI::kRadiusMiles);
    m_search->SetReferencePoint(m_x, m_y);
    POIProgressSpec spec;
    // The run shares the source's own progress object, so cancelling the source also reaches a
    // search in progress.
    spec.progress = &progress;
    m_search->RunNamedSync(&spec);
    if (listener) listener->Hold(1);
    // Cancelling ends the loop rather than the method, so the Hold(0) that matches Hold(1) still
    // follows.
    for (uint32_t i = 0; i < m_search->GetCount() && listener && !progress.IsCancelled(); ++i) {
        m_search->LockResults();
        const POIPlainRecord* record = m_search->GetResultAt(i);
        CWideString name, icon;
        int32_t index = 0, set = 0;
        if (record) {
            // A record that is not a named one leaves the name empty; the item is still delivered.
            if (const auto* named = dynamic_cast<const POINamedRecord*>(record)) name.AssignNarrow(named->Name());
            icon = m_manager->GetCategoryIcon(record->typeCode);
            index = record->poiIndex;
            set = record->setId;
        }
        m_search->UnlockResults();
        if (record == nullptr) continue;
        auto* item = HeapNew<POIItem>(name, icon, value, index, set);
        if (item == nullptr) continue;
        // This reference keeps the item alive during delivery; after Release it must not be
        // touched here.
        item->AddRef();
        listener->Deliver(item);
        item->Release();
    }
    if (listener) listener->Hold(0);
}

POINameSource::POINameSource(POISetManager* manager, int32_t x, int32_t y)
    : NearbyPOISource(manager, NearbyPOI::kNameSourceKind, x, y) {
    if (m_search) {
        m_search->SetWiden(false);
        m_search->SetLimit(StandardLimit());
    }
}

void POINameSource::Search(const CWideString& text) {
    // Only both coordinates being 0 counts as having no position; x 0 with y 5 is still searched.
    if (m_search == nullptr || text.GetLength() == 0 || (m_x == 0 && m_y == 0)) return;
    m_search->SetQuery(text, kPOIMatchAnywhere);
    RunAndDeliver(NearbyPOI::kNameValue);
}

POICategorySource::POICategorySource(POISetManager* manager, int32_t x, int32_t y)
    : NearbyPOISource(manager, NearbyPOI::kCategorySourceKind, x, y) {}

void POICategorySource::Search(const CWideString& text) {
    // With the minimum at 3, "caf" is ignored and "cafe" is searched. A non-null m_search also
    // implies a manager, which the next lines use.
    if (m_search == nullptr || text.GetLength() <= NearbyPOI::kCategoryMinChars || (m_x == 0 && m_y == 0)) return;
    CDynArray<uint16_t> ids(8);
    CollectMatchingCategoryIds(m_manager->GetCategoryTree(0), text, ids);
    if (ids.Count() == 0) return;
    // Reset comes before the categories are set, so that each text starts from a fresh search and
    // not from the previous one's settings.
    m_search->Reset();
    m_search->SetCategories(ids, true);
    RunAndDeliver(NearbyPOI::kCategoryValue);
}
