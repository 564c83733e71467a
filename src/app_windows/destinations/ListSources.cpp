/*
 * Fills list rows from providers that live elsewhere: the stop lists, the contact rows, the
 * configuration result list and the Bluetooth finder. GetCount comes first and, where the provider
 * needs it, brings the provider up to date; the FillRow calls after it read by index and leave the
 * item alone when the provider or the row is gone. Constructors subscribe as their last step, once
 * the source can answer, and the destructors here unsubscribe while it is still whole.
 */
#include "app_windows/destinations/ListSources.h"

#include <atomic>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/BluetoothFinder.h"
#include "dqorutil/CResultList.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/StopRecord.h"
#include "dqorutil/WideLiteral.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "stopmgr/StopTexts.h"
#include "widgets/QorWidget.h"

namespace {

constexpr const char16_t* kSimIcon = u"phonebook_sim";
constexpr const char16_t* kContactIcon = u"phonebook_contact";
constexpr const char16_t* kIconSection = u"Icon";

std::atomic<StopListDS::Resolver> g_resolver{nullptr};
// Stored with release and loaded with acquire, so a thread that sees a new pointer also sees what
// was written to the object before it was installed. The object is not owned: whoever installs it
// must keep it alive until another pointer or null replaces it.
std::atomic<ContactRows*> g_contacts{nullptr};

using wideliteral::Wide;

// Asked again at each count and each fill, so no list pointer is held between calls and a new
// resolver takes effect at the next one.
StopList* ResolveList(int32_t list) {
    StopListDS::Resolver resolver = g_resolver.load(std::memory_order_acquire);
    return resolver != nullptr ? resolver(list) : StopList_Get(list);
}

// The favourite's kind as the icon the UI texts name for it; none for another code.
CWideString FavouriteIcon(uint8_t code) {
    const char16_t* key = code == kStopCodeHome       ? u"FavListHome"
                          : code == kStopCodeWork     ? u"FavListWork"
                          : code == kStopCodeOrdinary ? u"FavListFavorite"
                                                      : nullptr;
    return key != nullptr ? GetGuiDataString(Wide(kIconSection), Wide(key)) : CWideString();
}

} // namespace

// ---- stop lists ----

StopListDS::StopListDS(uint32_t eventId, int32_t list) : UIDataSource(eventId), m_list(list) {
    Subscribe();
}

StopListDS::~StopListDS() {
    Unsubscribe();
}

void StopListDS::SetResolver(Resolver resolver) {
    g_resolver.store(resolver, std::memory_order_release);
}

uint32_t StopListDS::GetCount() {
    StopList* list = ResolveList(m_list);
    return list != nullptr ? list->Count() : 0;
}

void StopListDS::FillRow(uint32_t index, DSItem& item) {
    StopList* list = ResolveList(m_list);
    StopRecord stop;
    if (list == nullptr || list->GetStop(int32_t(index), &stop) == 0) return;
    char16_t text[kMaxShortText + 1] = {};
    StopRecord_GetShortText(&stop, text, kMaxShortText + 1);
    item.text[0].Assign(text);
    if (m_list == StopList::kFavorites || m_list == StopList::kDavodFavorites)
        item.iconName = FavouriteIcon(stop.Code);
}

// ---- contacts ----

void SetContactRows(ContactRows* rows) {
    g_contacts.store(rows, std::memory_order_release);
}

ContactRows* GetContactRows() {
    return g_contacts.load(std::memory_order_acquire);
}

ContactsDS::ContactsDS(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

ContactsDS::~ContactsDS() {
    Unsubscribe();
}

uint32_t ContactsDS::GetCount() {
    ContactRows* rows = GetContactRows();
    // Count may rebuild the view, so it is called only here and its answer is kept; the fills
    // check their index against m_count instead of asking again.
    m_count = rows != nullptr ? rows->Count(ChangeCount()) : 0;
    return m_count;
}

void ContactsDS::FillRow(uint32_t index, DSItem& item) {
    ContactRows* rows = GetContactRows();
    if (rows == nullptr || index >= m_count) return;
    item.text[0] = rows->Text(index);
}

void PhoneBookDS::FillRow(uint32_t index, DSItem& item) {
    ContactsDS::FillRow(index, item);
    ContactRows* rows = GetContactRows();
    if (rows == nullptr || index >= m_count) return;
    const char16_t* icon = rows->IsSim(index) ? kSimIcon : kContactIcon;
    if (!item.iconName.EqualsText(icon)) item.iconName.Assign(icon);
}

// ---- the settings browser ----

ConfigSettingsDS::ConfigSettingsDS(uint32_t eventId)
    : UIDataSource(eventId), m_list(ConfigModule::Instance().GetResultList()) {
    Subscribe();
}

ConfigSettingsDS::~ConfigSettingsDS() {
    Unsubscribe();
}

uint32_t ConfigSettingsDS::GetCount() {
    if (m_list == nullptr) return m_count = 0;
    m_list->Refresh(int32_t(ChangeCount()));
    m_count = m_list->Items().Count();
    return m_count;
}

void ConfigSettingsDS::FillRow(uint32_t index, DSItem& item) {
    // m_count is the length last answered, Items().Count() the length now. If the list shrank from
    // 10 to 4 entries since the count, rows 4 to 9 are left untouched.
    if (m_list == nullptr || index >= m_count || index >= m_list->Items().Count()) return;
    if (const CResultEntry* entry = m_list->Items().GetAt(index)) item.text[0] = entry->text;
}

// ---- Bluetooth ----

BluetoothDS::BluetoothDS(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

BluetoothDS::~BluetoothDS() {
    Unsubscribe();
}

uint32_t BluetoothDS::GetCount() {
    BluetoothFinder* finder = GetBluetoothFinder();
    if (finder == nullptr) return 0;
    // Only the count updates the finder; FillRow does not, and checks its index against the device
    // count of that moment.
    finder->Update();
    return finder->DeviceCount();
}

void BluetoothDS::FillRow(uint32_t index, DSItem& item) {
    if (BluetoothFinder* finder = GetBluetoothFinder(); finder != nullptr && index < finder->DeviceCount())
        item.text[0] = finder->DeviceName(index);
}

// ---- the rest ----

FacebookDS::FacebookDS(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

FacebookDS::~FacebookDS() {
    Unsubscribe();
}

FilteredItemListDS::FilteredItemListDS(uint32_t eventId, int32_t filter)
    : ItemListDataSource(eventId, filter) {
    // The rows are built before the subscription, so no refresh event reaches the source ahead of
    // its first fill.
    FillRows();
    Subscribe();
}
