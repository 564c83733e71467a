#include "app/DataSourceMgr.h"

#include <atomic>
#include <mutex>

#include "dqorutil/CHeap.h"
#include "widgets/ConfigHelper.h"
#include "widgets/QorWidget.h"

namespace {

std::mutex g_managerLock;
DataSourceMgr* g_manager = nullptr;

// What a refresh event carries for the filter: -1 without a payload; a payload without a value never
// matches.
bool PayloadValue(CEventPayload* payload, int32_t* value) {
    if (payload == nullptr) {
        *value = -1;
        return true;
    }
    if (payload->kind == kPayloadValue) {
        *value = int32_t(static_cast<ValueEventPayload*>(payload)->value);
        return true;
    }
    if (payload->kind == kPayloadCodeValue) {
        *value = int32_t(static_cast<CodeValueEventPayload*>(payload)->value);
        return true;
    }
    return false;
}

} // namespace

ItemListDataSource::ItemListDataSource(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

ItemListDataSource::ItemListDataSource(uint32_t eventId, int32_t filter)
    : UIDataSource(eventId), m_filter(filter), m_hasFilter(true) {}

ItemListDataSource::~ItemListDataSource() {
    Unsubscribe();
    CLockGuard hold(Lock());
    for (uint32_t i = 0; i < m_items.Count(); ++i)
        HeapDelete(m_items[i]);
    m_items.SetCount(0);
}

int32_t ItemListDataSource::OnEvent(uint32_t id, CEventPayload* payload) {
    if (!m_hasFilter) return UIDataSource::OnEvent(id, payload);
    int32_t value = 0;
    if (!PayloadValue(payload, &value) || value != m_filter) return 0;
    ClearRows();
    FillRows();
    DataChanged();
    return 0;
}

void ItemListDataSource::AddRow(const DSItem& item) {
    DSItem* copy = HeapNew<DSItem>(item);
    if (copy == nullptr) return;
    copy->rowWidget = nullptr;
    {
        CLockGuard hold(Lock());
        if (m_items.Append(copy) == CDynArray<DSItem*>::kFailed) {
            HeapDelete(copy);
            return;
        }
    }
    DataChanged();
}

void ItemListDataSource::ClearRows() {
    {
        CLockGuard hold(Lock());
        for (uint32_t i = 0; i < m_items.Count(); ++i)
            HeapDelete(m_items[i]);
        m_items.SetCount(0);
    }
    DataChanged();
}

uint32_t ItemListDataSource::GetCount() {
    CLockGuard hold(Lock());
    return m_items.Count();
}

void ItemListDataSource::FillRow(uint32_t index, DSItem& item) {
    CLockGuard hold(Lock());
    if (index >= m_items.Count()) return;
    QorWidget* const rowWidget = item.rowWidget;
    item = *m_items[index];
    item.rowWidget = rowWidget;
    // A row built from a template without a text of its own shows the row's.
    if (rowWidget != nullptr && rowWidget->Text().IsEmpty()) rowWidget->SetText(item.text[0]);
}

DataSourceMgr::DataSourceMgr() {
    m_makers.AllocBuckets();
}

DataSourceMgr::~DataSourceMgr() {
    CLockGuard hold(m_lock);
    m_makers.Destroy();
}

DataSourceMaker DataSourceMgr::FindMaker(const CWideString& name) {
    CLockGuard hold(m_lock);
    const StrHashMap::Node* node = m_makers.Find(name);
    return node != nullptr ? reinterpret_cast<DataSourceMaker>(node->value) : nullptr;
}

UIDataSource* DataSourceMgr::CreateDataSource(const CWideString& name) {
    if (DataSourceMaker maker = FindMaker(name)) return maker(name);
    if (!name.IsEmpty()) ShowUIConfigError(nullptr, "Invalid DS name: %S", name.GetBuffer());
    return HeapNew<ItemListDataSource>(kFallbackRefreshEvent);
}

bool DataSourceMgr::Register(const CWideString& name, DataSourceMaker maker) {
    if (maker == nullptr) return false;
    CLockGuard hold(m_lock);
    if (m_makers.AllocBuckets() == nullptr) return false;
    return m_makers.Insert(name, reinterpret_cast<uintptr_t>(maker)) != nullptr;
}

uint32_t DataSourceMgr::MakerCount() {
    CLockGuard hold(m_lock);
    return m_makers.Count();
}

DataSourceMgr* GetDataSourceMgr() {
    std::lock_guard<std::mutex> hold(g_managerLock);
    if (g_manager == nullptr) g_manager = HeapNew<DataSourceMgr>();
    return g_manager;
}

void DeleteDataSourceMgr() {
    DataSourceMgr* manager;
    {
        std::lock_guard<std::mutex> hold(g_managerLock);
        manager = g_manager;
        g_manager = nullptr;
    }
    HeapDelete(manager);
}
