/*
 * Moves blob references between handles and points table views at the records inside a blob. A
 * view's constructor or a caller goes through BindTable, which looks up the slot, and Attach then
 * copies its pointers and limits into the view. Those pointers stay good because the view takes
 * its own reference in the same call.
 */
#include "grid/GridRef.h"

#include "grid/GridDataMgr.h"
#include "grid/GridModule.h"

namespace {

const uint8_t* DefaultOf(uint32_t tableId) {
    const uint8_t* record = GridSchema::DefaultRecord(tableId);
    // A table without a schema entry reads zeros rather than nothing, so no reader dereferences null.
    return record ? record : GridSchema::ZeroRecord();
}

} // namespace

GridRef& GridRef::operator=(GridRef&& other) noexcept {
    if (this != &other) {
        GridBlob* old = m_blob;
        m_blob = other.m_blob;
        other.m_blob = nullptr;
        if (old) old->Release();
    }
    return *this;
}

void GridRef::SetBlob(GridBlob* blob) {
    // Referencing before the release matters when both are the same blob: its count could
    // otherwise reach zero in between.
    if (blob) blob->AddRef();
    GridBlob* old = m_blob;
    m_blob = blob;
    if (old) old->Release();
}

void GridRef::Adopt(GridBlob* blob) {
    GridBlob* old = m_blob;
    m_blob = blob;
    if (old) old->Release();
}

int GridRef::Open(uint32_t gridId) {
    SetBlob(nullptr);
    return GetGridHeader(GetGridDataMgr(), gridId, *this, false, false);
}

int GridRef::BindTable(GridTableView& view) const {
    if (m_blob == nullptr) {
        view.Attach(nullptr, *this);
        return kGridNotDone;
    }
    const GridTable* slot = m_blob->GetTable(view.GetTableId());
    view.Attach(slot, *this);
    // Done means the slot exists; Attach may still have left the view reading defaults.
    return slot ? kGridDone : kGridNotDone;
}

GridTableView::GridTableView(uint32_t tableId, uint32_t recordLength)
    : m_tableId(tableId), m_recordLength(recordLength), m_default(DefaultOf(tableId)) {}

GridTableView::GridTableView(uint32_t tableId, uint32_t recordLength, const GridRef& grid)
    : GridTableView(tableId, recordLength) {
    grid.BindTable(*this);
}

void GridTableView::Attach(const GridTable* slot, const GridRef& grid) {
    m_grid = grid;
    m_keyMap = nullptr;
    m_maxIndex = kGridNoRow;
    m_count = 0;
    m_records = nullptr;
    // The fields are already cleared, so returning here leaves every row on the default record.
    if (slot == nullptr || slot->Records() == nullptr || slot->RecordLength() != m_recordLength) return;
    m_records = slot->Records();
    m_count = slot->Count();
    if (!slot->IsKeyed()) {
        m_maxIndex = int32_t(m_count) - 1;
        return;
    }
    // One look at the map: another thread may be installing it.
    uint32_t length = 0;
    m_keyMap = slot->ReadKeyMap(&length);
    // A map of 500 entries gives a largest key of 499, however few records there are.
    m_maxIndex = m_keyMap ? int32_t(length) - 1 : kGridNoRow;
}

void GridTableView::Reset() {
    Attach(nullptr, GridRef());
}
