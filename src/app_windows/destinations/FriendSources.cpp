#include "app_windows/destinations/FriendSources.h"

#include <algorithm>
#include <atomic>

#include "dqorutil/WideLiteral.h"
#include "widgets/QorWidget.h"

namespace {

std::atomic<FriendTable*> g_table{nullptr};

using wideliteral::Wide;

QorWidget* Child(QorWidget* row, const char16_t* name) {
    return row->FindChild(Wide(name), true);
}

struct SortKey {
    FriendRecord* record;
    bool web;
    bool online;
    CWideString alias;
};

} // namespace

void SetFriendTable(FriendTable* table) {
    g_table.store(table, std::memory_order_release);
}

FriendListDS::FriendListDS(uint32_t eventId) : UIDataSource(eventId) {
    Reload();
    m_loadedAt = ChangeCount();
    Subscribe();
}

FriendListDS::~FriendListDS() {
    Unsubscribe();
    ReleaseAll();
}

void FriendListDS::ReleaseAll() {
    for (FriendRecord* record : m_friends)
        record->Release();
    m_friends.clear();
}

void FriendListDS::Reload() {
    FriendTable* table = g_table.load(std::memory_order_acquire);
    std::vector<FriendRecord*> copied;
    // Without the table the list stays as it was.
    if (table == nullptr || !table->CopyAll(&copied)) return;
    ReleaseAll();
    // Each flag once, under the friend's lock, before the ordering compares them.
    std::vector<SortKey> keys;
    keys.reserve(copied.size());
    for (FriendRecord* record : copied)
        if (record != nullptr)
            keys.push_back(SortKey{record, record->IsWebUser(), record->IsOnline(), record->Alias()});
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (a.web != b.web) return !a.web;
        if (a.online != b.online) return a.online;
        return a.alias.Compare(b.alias) < 0;
    });
    for (const SortKey& key : keys)
        m_friends.push_back(key.record);
}

uint32_t FriendListDS::GetCount() {
    const uint32_t changes = ChangeCount();
    if (changes != m_loadedAt) {
        Reload();
        m_loadedAt = changes;
    }
    return uint32_t(m_friends.size());
}

bool FriendListDS::Greyed(FriendRecord* record) {
    if (record->IsWebUser()) return record->HoursToExpiry() < 1;
    return record->IsBlocked() || record->IsPending();
}

void FriendListDS::FillRow(uint32_t index, DSItem& item) {
    if (index >= m_friends.size() || item.rowWidget == nullptr) return;
    FriendRecord* record = m_friends[index];
    QorWidget* row = item.rowWidget;
    const bool greyed = Greyed(record);
    if (QorWidget* alias = Child(row, u"Alias")) {
        alias->SetText(record->Alias());
        alias->SetState(WidgetState::kDisabled, greyed);
    }
    if (QorWidget* status = Child(row, u"StatusMessage")) {
        status->SetText(record->StatusText());
        status->SetState(WidgetState::kDisabled, greyed);
    }
    if (QorWidget* icon = Child(row, u"StatusIcon")) icon->SetIcon(record->StatusIcon(), 0);
    if (QorWidget* check = Child(row, u"FriendCheck"))
        check->SetState(WidgetState::kVisible, !record->IsPending() && !record->IsBlocked());
    item.value = record->Id();
}
