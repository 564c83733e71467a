/*
 * Keeps a cached copy of a source's rows in step with the source by counting changes. DataChanged
 * raises the count, then refreshes directly on the UI thread or posts a request from elsewhere.
 * Refresh has Cache_Sync rebuild the rows when the count differs from the last synced one, then
 * prunes the selection and tells the owner. HeldRowsSource supplies rows from its own list under
 * the lock that also guards the count. DataSourceUpdateGuard holds back the refreshes, not the
 * counting, so one Refresh at its end catches up.
 */
#include "widgets/UIDataSource.h"

#include <atomic>
#include <thread>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/WidgetFactory.h"

namespace {

std::atomic<UiThreadTest> g_uiThreadTest{nullptr};

bool HandlersSuppressed() {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr && root->SuppressHandlers();
}

} // namespace

void SetUiThreadTest(UiThreadTest test) {
    g_uiThreadTest.store(test, std::memory_order_release);
}

bool IsWidgetUiThread() {
    if (UiThreadTest test = g_uiThreadTest.load(std::memory_order_acquire)) return test();
    return WidgetHostThread() == std::this_thread::get_id();
}

const CWideString& DSItem::Column(uint32_t c) const {
    static const CWideString empty;
    if (c < 3) return text[c];
    if (c == 3) return styleSuffix;
    if (c == 4) return iconName;
    return empty;
}

UIDataSource::UIDataSource(uint32_t eventId) : CEventListener(eventId, 0) {
    m_selection.SetDefaultItem(-1);
}

UIDataSource::~UIDataSource() {
    Unsubscribe();
    for (uint32_t i = 0; i < m_rows.Count(); ++i)
        FreeRow(i);
}

int32_t UIDataSource::OnEvent(uint32_t, CEventPayload*) {
    DataChanged();
    return 0;
}

void UIDataSource::AddRow(const DSItem&) {}
void UIDataSource::ClearRows() {}

uint8_t UIDataSource::SwapSuspendNotify(uint8_t value) {
    CLockGuard guard(m_lock);
    const uint8_t old = m_suspendNotify;
    m_suspendNotify = value;
    return old;
}

void UIDataSource::SetOwner(QorWidget* owner) {
    if (owner == nullptr) {
        ShowUIConfigError(nullptr, "UIDataSource::SetOwner() -- Invalid widget pointer.");
        return;
    }
    m_owner = owner;
    UICfgDecl* decl = owner->Decl();
    const CWideString& empty = UIKeyword(UIKw::kEmptyText);
    WidgetHost* host = GetWidgetHost();
    // Both handlers are looked up before SetRowStyle, because a changed template refreshes at once
    // and that Refresh already runs m_onDataChange.
    m_onSelectionChange = host ? host->GetUIFunction(decl->GetString(UIKeyword(UIKw::kDataSourceIndexEvent), empty))
                               : nullptr;
    m_onDataChange = host ? host->GetUIFunction(decl->GetString(UIKeyword(UIKw::kDataSourceUpdateEvent), empty))
                          : nullptr;
    SetRowStyle(decl->GetString(UIKeyword(UIKw::kDatasourcestyle), empty));
    // The change count starts at 1, so a synced count of 0 makes the Refresh below rebuild even
    // when the source has reported nothing new.
    m_syncedChangeCount = 0;
    Refresh();
}

void UIDataSource::SetRowStyle(const CWideString& name) {
    UICfgDecl* found = nullptr;
    if (!name.IsEmpty()) {
        UICfgMgr& manager = UICfgMgr::Instance();
        found = manager.FindDecl(CWideString::Concat(UIKeyword(UIKw::kStylesDatasourcePrefix), name));
        // The default declaration counts as no template; otherwise rows of an unknown style would
        // get widgets built from it.
        if (found == manager.DefaultDecl()) found = nullptr;
    }
    if (found == m_rowTemplate) return;
    m_syncedChangeCount = 0;
    m_rowTemplate = found;
    Refresh();
}

int32_t UIDataSource::Cache_Sync() {
    m_lock.Lock();
    // The count is taken before the rows are read. If it is 5 here and a worker raises it to 6
    // during the fetch, 5 is stored as synced and the next call rebuilds; reading it at the end
    // would lose that change.
    const uint32_t seen = m_changeCount;
    m_lock.Unlock();
    if (seen == m_syncedChangeCount) return 0;
    for (uint32_t i = 0; i < m_rows.Count(); ++i)
        FreeRow(i);
    uint32_t n = GetCount();
    if (n > kMaxRows) {
        ShowUIConfigError(m_owner, "UIDataSource::Cache_Sync() -- Data source returned %u results; limiting the "
                                   "returned results to %d.",
                          unsigned(n), int(kMaxRows));
        n = kMaxRows;
    }
    if (n != m_rows.Count()) {
        // A count the array cannot hold leaves the cache empty rather than half-sized.
        if (!m_rows.SetCount(n)) m_rows.SetCount(0);
        if (m_owner != nullptr) m_owner->OnRowCountChanged();
    }
    for (uint32_t i = 0; i < m_rows.Count(); ++i)
        FetchRow(i);
    m_syncedChangeCount = seen;
    return 1;
}

void UIDataSource::Refresh() {
    if (Cache_Sync() == 0) return;
    const int32_t count = int32_t(m_rows.Count());
    // Walks from the end because Deselect shrinks the list, and checks i again because the handler
    // it runs may change the list too. With 3 rows and a selection of {1, 5, 4}, 4 goes first,
    // then 5, and 1 stays.
    for (uint32_t i = m_selection.Count(); i-- > 0;)
        if (i < m_selection.Count() && m_selection[i] >= count) Deselect(m_selection[i]);
    if (m_owner == nullptr) return;
    RunHandler(m_onDataChange);
    m_owner->OnDataRefreshed();
}

void UIDataSource::FetchRow(uint32_t index) {
    if (index >= m_rows.Count()) return;
    DSItem* item = HeapNew<DSItem>();
    // Stored before the widget is made, because CreateRowWidget writes its result through
    // m_rows[index]; FillRow comes last and finds the widget in the record.
    m_rows[index] = item;
    if (item == nullptr) return;
    CreateRowWidget(index);
    FillRow(index, *item);
}

void UIDataSource::CreateRowWidget(uint32_t index) {
    if (m_rowTemplate == nullptr || m_owner == nullptr || index >= m_rows.Count() || m_rows[index] == nullptr) return;
    CWideString name = m_owner->Name();
    name.Append(u"_data_wid_");
    name.Append(CWideString::FromInt(int32_t(index)));
    // The row widget is reached through the owner's row count, not its own child list.
    QorWidget* widget = CreateWidget(m_rowTemplate->Path(), name, nullptr);
    if (widget == nullptr) return;
    m_rows[index]->rowWidget = widget;
    widget->SetParent(m_owner, false);
    // CreateWidget uses the name only for a check and its messages, so it is set here, ahead of
    // Initialize. Row 4 of an owner named list becomes list_data_wid_4.
    widget->SetName(name);
    widget->Initialize();
}

void UIDataSource::FreeRow(uint32_t index) {
    if (index >= m_rows.Count()) return;
    DSItem* item = m_rows[index];
    if (item == nullptr) return;
    // The slot is emptied first, so a call that comes back here while the widget is being removed
    // finds nothing to free.
    m_rows[index] = nullptr;
    if (QorWidget* widget = item->rowWidget) {
        // Deleted at the end of the event, perhaps after its owner: nothing of it may point there.
        widget->ClearAnchors();
        const bool queued = GetWidgetHost() != nullptr;
        widget->Remove();
        if (queued) widget->SetParent(nullptr, false);
    }
    HeapDelete(item);
}

void UIDataSource::GetRow(uint32_t index, DSItem& item) {
    if (index >= m_rows.Count()) return;
    if (m_rows[index] == nullptr) FetchRow(index);
    if (const DSItem* cached = m_rows[index]) item = *cached;
}

QorWidget* UIDataSource::GetRowWidget(uint32_t index) {
    DSItem row;
    GetRow(index, row);
    return row.rowWidget;
}

void UIDataSource::Select(int32_t index) {
    if (index < 0 || uint32_t(index) >= m_rows.Count() || IsSelected(index)) return;
    // Emptied without a notification, so moving a single selection from 2 to 4 reports once, not
    // twice.
    if (m_multiSelect == 0) m_selection.SetCount(0);
    m_selection.Append(index);
    NotifySelectionChanged();
}

// Keeps the order of the rest: {3, 7, 9} without position 0 becomes {7, 9}. The position must be
// below the count, which therefore cannot be 0.
void UIDataSource::RemoveSelectionAt(uint32_t at) {
    for (uint32_t i = at; i + 1 < m_selection.Count(); ++i)
        m_selection[i] = m_selection[i + 1];
    m_selection.SetCount(m_selection.Count() - 1);
}

void UIDataSource::Deselect(int32_t index) {
    const int at = m_selection.Find(index);
    if (at < 0) return;
    RemoveSelectionAt(uint32_t(at));
    NotifySelectionChanged();
}

void UIDataSource::ClearSelection() {
    while (m_selection.Count() > 0) {
        m_selection.SetCount(m_selection.Count() - 1);
        NotifySelectionChanged();
    }
}

void UIDataSource::RunHandler(UIFunction function) {
    if (function == nullptr || m_owner == nullptr || HandlersSuppressed()) return;
    function(m_owner, m_owner->GetDialog(0));
}

// The root's suppression stops only the configured handler; the owner's own OnSelectionChanged
// still runs.
void UIDataSource::NotifySelectionChanged() {
    if (m_owner == nullptr) return;
    RunHandler(m_onSelectionChange);
    m_owner->OnSelectionChanged();
}

void UIDataSource::DataChanged() {
    m_lock.Lock();
    // Counted even while suspended, or the guard's final Refresh would find nothing to do.
    ++m_changeCount;
    const bool suspended = m_suspendNotify != 0;
    // Released before Refresh, which takes the lock again in Cache_Sync and runs handlers.
    m_lock.Unlock();
    if (suspended) return;
    if (IsWidgetUiThread()) {
        Refresh();
        return;
    }
    AppEventPayload payload(kAppEventDataChanged, 0, 0, 0);
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventPostAppEvent, &payload);
}

uint32_t UIDataSource::ChangeCount() {
    CLockGuard hold(m_lock);
    return m_changeCount;
}

HeldRowsSource::HeldRowsSource() : UIDataSource(kNoModuleEvent) {
    Subscribe();
}

HeldRowsSource::~HeldRowsSource() {
    Unsubscribe();
    FreeHeld();
}

void HeldRowsSource::FreeHeld() {
    CLockGuard hold(Lock());
    for (uint32_t i = 0; i < m_held.Count(); ++i)
        HeapDelete(m_held[i]);
    m_held.SetCount(0);
}

void HeldRowsSource::AddRow(const DSItem& item) {
    if (DSItem* copy = HeapNew<DSItem>(item)) {
        // A copied row's widget stays with the list it came from.
        copy->rowWidget = nullptr;
        // This guard ends with the block, before DataChanged takes the same lock.
        CLockGuard hold(Lock());
        if (m_held.Append(copy) == CDynArray<DSItem*>::kFailed) HeapDelete(copy);
    }
    DataChanged();
}

void HeldRowsSource::ClearRows() {
    FreeHeld();
    DataChanged();
}

uint32_t HeldRowsSource::GetCount() {
    CLockGuard hold(Lock());
    return m_held.Count();
}

void HeldRowsSource::FillRow(uint32_t index, DSItem& item) {
    CLockGuard hold(Lock());
    if (index >= m_held.Count() || m_held[index] == nullptr) return;
    // Held copies carry a null rowWidget, so the assignment alone would lose the widget
    // CreateRowWidget has just stored.
    QorWidget* widget = item.rowWidget;
    item = *m_held[index];
    item.rowWidget = widget;
}

DataSourceUpdateGuard::DataSourceUpdateGuard(uint8_t value, QorWidget* widget) : m_widget(widget) {
    if (widget == nullptr) return;
    if (widget->DataSource() == nullptr) widget->CreateDataSource();
    if (UIDataSource* source = widget->DataSource()) m_saved = source->SwapSuspendNotify(value);
}

DataSourceUpdateGuard::~DataSourceUpdateGuard() {
    if (m_widget == nullptr) return;
    if (m_widget->DataSource() == nullptr) m_widget->CreateDataSource();
    UIDataSource* source = m_widget->DataSource();
    if (source == nullptr) return;
    source->SwapSuspendNotify(m_saved);
    // With two nested guards of value 1, the inner one saved 1 and restores it without a refresh;
    // the outer one saved 0 and refreshes once for the whole batch.
    if (m_saved == 0) source->Refresh();
}
