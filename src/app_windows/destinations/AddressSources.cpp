/*
 * Supplies the rows of the address search's candidate lists and of the live address matches, and
 * passes one bus event on to the application. A widget first asks a source for its count, which
 * for the candidate lists also brings the sorted view up to date, and then has rows filled by
 * index from that view. Where the lists come from, whether voice commands listen and which live
 * matches are shown are three replaceable hooks held in atomics, read anew on each call. Null in a
 * hook means the hub's session, not listening and no matches.
 */
#include "app_windows/destinations/AddressSources.h"

#include <atomic>
#include <string>

#include "app/AppHub.h"
#include "app/AppSearchSession.h"
#include "app/WizMgr.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CResultList.h"
#include "dqorutil/WideLiteral.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

constexpr const char16_t* kTextSection = u"text";
constexpr const char16_t* kUnnamedRoadKey = u"UnnamedRoad";

// Each hook is loaded once into a local before it is tested and called, so a change from another
// thread cannot put null between the test and the call. The sources own none of what is installed.
std::atomic<AddressResultLists> g_lists{nullptr};
std::atomic<ListeningTest> g_listening{nullptr};
std::atomic<AddressMatches*> g_matches{nullptr};

using wideliteral::Wide;

// The hub's search session's list whose id is the event (made on first use when its maker is there).
CResultList* SessionList(uint32_t id) {
    SearchSession* session = AppHub_GetSearchSession(GetAppHub());
    if (session == nullptr) return nullptr;
    // The session numbers its lists from 1, while callers pass event ids, so the id 93 means the
    // list whose event id is 93 and not the 93rd list.
    for (uint32_t n = 1; n <= SearchSessionLists::kListCount; ++n)
        if (CResultList* list = session->List(n); list != nullptr && list->EventId() == id) return list;
    return nullptr;
}

CResultList* ListOf(uint32_t id) {
    AddressResultLists lists = g_lists.load(std::memory_order_acquire);
    // An installed function replaces the session entirely: if it answers null, the session is not
    // asked as well.
    return lists != nullptr ? lists(id) : SessionList(id);
}

CWideString UnnamedRoad() {
    const CWideString text = GetGuiDataString(Wide(kTextSection), Wide(kUnnamedRoadKey));
    Language* language = GetLanguage();
    // Without a language loaded the text is shown untranslated rather than left out.
    return language != nullptr ? language->TranslateMarkedText(text) : text;
}

void Number(DSItem& item, uint32_t index) {
    // Rows count from 0 and the dots from 1, so row 0 carries the number 1.
    item.iconName.Assign(AddressListDS::kNumberedIcon);
    item.iconNumber = int32_t(index) + 1;
}

} // namespace

void SetAddressResultLists(AddressResultLists lists) {
    g_lists.store(lists, std::memory_order_release);
}

void SetListeningTest(ListeningTest test) {
    g_listening.store(test, std::memory_order_release);
}

bool VoiceCommandsListening() {
    ListeningTest test = g_listening.load(std::memory_order_acquire);
    return test != nullptr && test();
}

AddressListDS::AddressListDS(uint32_t eventId, DSClass kind) : UIDataSource(eventId), m_kind(kind) {
    // The subscription lasts exactly as long as the source; the destructor ends it so that no
    // event is delivered to a destroyed object.
    Subscribe();
}

AddressListDS::~AddressListDS() {
    Unsubscribe();
}

uint32_t AddressListDS::GetCount() {
    // The first event id names the list. A source without ids looks for list 0.
    CResultList* list = ListOf(Ids().Count() > 0 ? Ids()[0] : 0);
    if (list == nullptr) return 0;
    // The list keeps its view while the count is the one it was last built for.
    list->Refresh(int32_t(ChangeCount()));
    return list->Items().Count();
}

void AddressListDS::FillRow(uint32_t index, DSItem& item) {
    CResultList* list = ListOf(Ids().Count() > 0 ? Ids()[0] : 0);
    // The view is read without a refresh, so the index belongs to the view the last GetCount left.
    // An entry that is no longer there leaves the item untouched.
    const CResultEntry* entry = list != nullptr ? list->Items().GetAt(index) : nullptr;
    if (entry == nullptr) return;
    item.text[0] = entry->text;
    item.enabled = 1;
    const bool listening = VoiceCommandsListening();
    const bool streets = m_kind == DSClass::kTAStreet || m_kind == DSClass::kTARecentStreet;
    if (streets && item.text[0].IsEmpty()) item.text[0] = UnnamedRoad();
    switch (m_kind) {
    case DSClass::kTARecentCity:
        if (listening) {
            Number(item, index);
            item.iconOffset = kRecentCityIconOffset;
        } else {
            // All three icon fields are cleared, so an item filled earlier while voice commands
            // listened does not keep its number or offset.
            item.iconName = CWideString();
            item.iconNumber = 0;
            item.iconOffset = 0;
        }
        break;
    case DSClass::kTAStreet:
        if (listening) {
            item.iconName.Assign(kNumberedIconPrefix);
            const std::string digits = std::to_string(index);
            item.iconName.Append(std::u16string(digits.begin(), digits.end()).c_str());
        } else {
            WizMgr* wizards = WizMgr::Instance();
            // The entry's second text serves as the icon name here, and only in type-anything
            // mode; otherwise the name is emptied.
            item.iconName =
                wizards != nullptr && wizards->TypeAnythingMode != 0 ? entry->secondText : CWideString();
        }
        break;
    case DSClass::kTAExactMatch:
        Number(item, index);
        break;
    default:
        if (listening) Number(item, index);
        if (m_kind == DSClass::kTAHouseNum && item.rowWidget != nullptr)
            item.rowWidget->SetText(item.text[0]);
        break;
    }
}

// ---- live address matches ----

void SetAddressMatches(AddressMatches* matches) {
    g_matches.store(matches, std::memory_order_release);
}

AddressMatchDS::AddressMatchDS(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

AddressMatchDS::~AddressMatchDS() {
    Unsubscribe();
}

uint32_t AddressMatchDS::GetCount() {
    AddressMatches* matches = g_matches.load(std::memory_order_acquire);
    return matches != nullptr ? matches->Count() : 0;
}

void AddressMatchDS::FillRow(uint32_t index, DSItem& item) {
    // The texts go straight into the row's own widgets, so a row without one has nothing to fill.
    if (item.rowWidget == nullptr) return;
    AddressMatch match;
    if (AddressMatches* matches = g_matches.load(std::memory_order_acquire)) matches->Get(index, &match);
    if (QorWidget* address = item.rowWidget->FindChild(Wide(u"address"), true))
        address->SetText(match.address);
    if (QorWidget* city = item.rowWidget->FindChild(Wide(u"city"), true)) {
        // Builds one line from three fields: Springfield, IL and 62701 become "Springfield, IL
        // 62701".
        CWideString line = match.city;
        line.Append(u", ");
        line.Append(match.state);
        line.Append(u" ");
        line.Append(match.postcode);
        city->SetText(line);
    }
}

int32_t ForwardEventToApp(uint32_t, CEventPayload* payload) {
    // The cast is valid only after the kind has been tested. Another kind of payload, or none,
    // still posts the notification, with 0.
    int32_t value = 0;
    if (payload != nullptr && payload->kind == kPayloadValue)
        value = int32_t(static_cast<ValueEventPayload*>(payload)->value);
    if (GuiRoot* root = GetGuiRoot()) root->PostAppEvent(kForwardedAppEvent, value);
    return 0;
}
