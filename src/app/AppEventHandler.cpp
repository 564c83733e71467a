/*
 * Answers the application's share of the event bus. AppEventHandler takes an event number and a
 * payload, lets through only the numbers in kAppEventIds, and Handle then does the work itself or
 * passes the event to a function that another subsystem installed with SetAppEventEntry. Results
 * travel back in the payload, in the return value or in both. AppEventForwarder serves the bus's
 * separate application hook and turns its payload into a posted application event. The kept mute
 * flag links the start and end of a phone call; the remaining functions serve units, day and night
 * style, the welcome prompt and the return-trip offer.
 */
#include "app/AppEventHandler.h"

#include <atomic>

#include "app/AppContainerRoot.h"
#include "app/AppCustomWidgets.h"
#include "app/AppHub.h"
#include "app/DataSourceMgr.h"
#include "app/QorAppContainer.h"
#include "app/WizMgr.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grid/GridDataMgr.h"
#include "grid/GridModule.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/MarkedText.h"
#include "map/MapModule.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechPlayer.h"
#include "speech/SpeechSettings.h"
#include "trip/TripApi.h"
#include "trip/TripOptions.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"
#include "widgets/WidgetFactory.h"

// Both the subscription list given to the bus and the filter in Subscribed. A case in Handle is
// reached only if its number is here too. Keep kAppEventIdCount equal to the entries: a larger
// count fills the tail with zeros, and 0 is itself an event, the quit request.
const uint32_t kAppEventIds[kAppEventIdCount] = {
    0,  4,  28, 29, 2,  5,  30, 33, 34, 31,  32,  35,  7,   8,   10,  12,  13,  14,  15,  16,  52, 58,
    59, 57, 53, 54, 55, 56, 17, 24, 25, 63,  64,  66,  72,  73,  74,  75,  77,  78,  79,  80,  81, 83,
    84, 11, 85, 86, 87, 152, 160, 161, 3, 61, 163, 165, 166, 153, 154, 155, 156, 157, 158, 159};

namespace {

constexpr uint32_t kEventCount = CEventBus::kEventCount;

// Application events and SDK data the handler sends.
constexpr int32_t kAppEventUiState = 19;
// This and the next value are the param of application event 19, posted when a call starts and
// when it ends.
constexpr int32_t kUiStatePhoneCall = 3;
constexpr int32_t kUiStateCallEnded = 2;
constexpr int32_t kGenericHomeScreenAck = 68;
constexpr int32_t kGenericZoomButton = 12;
constexpr uint32_t kTruckRestrictionSign = 0x4000000;
constexpr uint32_t kTruckHazmatSign = 0x8000000;
constexpr int32_t kCacheCount = 5;

// One slot per bus event number, null while nobody has installed a function. The release store and
// acquire load let one thread install an entry while another dispatches.
std::atomic<AppEventEntry> g_entries[kEventCount] = {};
std::atomic<RouteDemoQuery> g_routeDemoQuery{nullptr};

// -1 while no call is held; else the mute flag kept at the call's start.
std::atomic<int32_t> g_keptMute{-1};

using wideliteral::Wide;

// Yields 0 both for a number outside the table and for an empty slot, so a caller can't tell
// "nobody answered" from an answer of 0. The pointer is loaded once into a local, so clearing the
// slot between the test and the call does no harm.
int32_t CallEntry(uint32_t id, CEventPayload* payload) {
    if (id >= kEventCount) return 0;
    AppEventEntry entry = g_entries[id].load(std::memory_order_acquire);
    return entry != nullptr ? entry(id, payload) : 0;
}

// Null when there is no GUI root and also when the root is of another class, so each caller tests
// the result.
AppContainerRoot* AppRoot() {
    return dynamic_cast<AppContainerRoot*>(GetGuiRoot());
}

// The application object that owns the user interface: the one on the bus, else the root's.
QorAppContainer* App() {
    if (QorAppContainer* app = QorAppContainer::Registered()) return app;
    AppContainerRoot* root = AppRoot();
    return root != nullptr ? &root->App() : nullptr;
}

// The kind tag is the only check before the static_cast, so a call must name the payload class
// that belongs to the kind it passes. A null payload or another kind gives null, which the event
// cases treat as nothing to do.
template <class P> P* As(CEventPayload* payload, uint32_t kind) {
    return payload != nullptr && payload->kind == kind ? static_cast<P*>(payload) : nullptr;
}

ValueEventPayload* ValueOf(CEventPayload* payload) {
    return As<ValueEventPayload>(payload, kPayloadValue);
}

void SendGenericData(int32_t id, int32_t value) {
    if (AppContainerRoot* root = AppRoot()) root->Services().SendGenericData(id, value);
}

void ShowWaitCursor(bool on) {
    GuiRoot* root = GetGuiRoot();
    if (CQorSurfaceMgr* manager = root != nullptr ? root->SurfaceManager() : nullptr) manager->ShowWaitCursor(on);
}

QorWidget* ShowDialog(const char16_t* name) {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->ShowDialog(Wide(name), false) : nullptr;
}

// An empty name counts as not open.
bool DialogOpen(const CWideString& name) {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr && !name.IsEmpty() && root->FindDialog(name) != nullptr;
}

bool DialogOpen(const char16_t* name) {
    return DialogOpen(Wide(name));
}

void CloseDialogNamed(const CWideString& name) {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr || name.IsEmpty()) return;
    if (QorWidget* dialog = root->FindDialog(name)) root->CloseDialog(dialog, 1, 1);
}

// The function receives null for both source and page, so only UI functions that work without a
// widget can be run this way. An unregistered name does nothing.
void RunUIFunction(const char16_t* name) {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return;
    if (UIFunction function = root->GetUIFunction(Wide(name))) function(nullptr, nullptr);
}

// Null counts as hidden, which lets callers pass a lookup's result straight in.
bool IsVisible(QorWidget* widget) {
    return widget != nullptr && widget->TestState(WidgetState::kVisible, false);
}

// Event 5: the pick-on-map pages let the user confirm only once a point is picked.
void EnablePickConfirm(uint32_t value) {
    GuiRoot* root = GetGuiRoot();
    QorWidget* top = root != nullptr ? root->GetTopDialog(true) : nullptr;
    if (top == nullptr) return;
    // With any other dialog on top the event is ignored. The two pages need not name their confirm
    // button alike, hence the search for "ok" first and then "Done".
    if (!top->Name().EqualsText(u"pickonmapdlg") && !top->Name().EqualsText(u"addresswiz_pickonmap")) return;
    QorWidget* button = top->FindChild(Wide(u"ok"), true);
    if (button == nullptr) button = top->FindChild(Wide(u"Done"), true);
    if (button != nullptr) button->SetState(WidgetState::kDisabled, value == 0);
}

// Events 72 and 73: the zoom buttons follow how far the map can still zoom.
void ShowZoomButton(const char16_t* name, uint32_t value) {
    GuiRoot* root = GetGuiRoot();
    QorWidget* top = root != nullptr ? root->GetTopDialog(true) : nullptr;
    // The button changes only while the top dialog has a visible "Map" child; its own name is then
    // looked up in that same dialog.
    if (top == nullptr || !IsVisible(top->FindChild(Wide(u"Map"), true))) return;
    if (QorWidget* button = top->FindChild(Wide(name), true)) button->SetState(WidgetState::kVisible, value != 0);
}

CWideString HomeScreen2() {
    return Config_GetStringObject("Application", "HomeScreen2");
}

// Event 79: what an SDK client asks the home screen to do. Every request is acknowledged.
void HomeScreenAction(uint32_t id, CEventPayload* payload, uint32_t value) {
    // Numbers outside 1 to 10 start nothing and go straight to the acknowledgement.
    if (value >= 1 && value <= 10) {
        // Request 6 shows the HomeScreen2 dialog itself, so it alone doesn't close it beforehand.
        if (value != 6) {
            CloseDialogNamed(HomeScreen2());
            CloseDialogNamed(Wide(u"tips_and_tricks"));
        }
        // While either of these dialogs is open no action starts, although the closing above has
        // already happened and the acknowledgement still goes out.
        if (!DialogOpen(u"route_routing") && !DialogOpen(u"tripdlg")) {
            switch (value) {
            case 1: ShowDialog(u"menu_main"); break;
            case 2: RunUIFunction(u"AddHome"); break;
            case 3: RunUIFunction(u"ShowRecentWizard"); break;
            case 4: RunUIFunction(u"ShowFavoriteWizard"); break;
            case 5: RunUIFunction(u"ShowAddressWiz"); break;
            case 6:
                if (GuiRoot* root = GetGuiRoot(); root != nullptr && !HomeScreen2().IsEmpty())
                    root->ShowDialog(HomeScreen2(), false);
                break;
            // The route preview and its demonstration belong to the route screens.
            case 7: CallEntry(id, payload); break;
            case 8:
                if (WizMgr* wizards = WizMgr::Instance()) {
                    wizards->Reset(nullptr);
                    wizards->StartWizard_Internal(Wide(u"Routing"), false, false);
                }
                break;
            case 9: ShowDialog(u"settings_routing_profiles"); break;
            case 10: ShowDialog(u"tripdlg"); break;
            default: break;
            }
        }
    }
    // Stands outside every condition so that a refused request is answered too. The client gets
    // its own number back: request 3 is acknowledged with value 3.
    SendGenericData(kGenericHomeScreenAck, int32_t(value));
}

// Event 163: the caches the diagnostics page shows, by number, in KB. A module not started yet holds
// nothing, and asking must not start it. The polygon cache (2) and the link cache of the current map
// (4) are the map screens' to answer.
int32_t CacheSizeKB(uint32_t cache) {
    constexpr uint32_t kGrid = 0, kImages = 1, kPreload = 3;
    if (cache == kGrid) {
        GridModule& grid = GridModule::Instance();
        GridDataMgr* manager = grid.IsInitialised() ? grid.DataMgr() : nullptr;
        // Bytes to KB, rounded down: 2047 bytes show as 1.
        return manager != nullptr ? int32_t(manager->UsedBytes() >> 10) : 0;
    }
    if (cache == kImages || cache == kPreload) {
        GrfxEngineModule& engine = GrfxEngineModule::Instance();
        ImageCache* images = engine.IsInitialised() ? engine.GetImageCache() : nullptr;
        if (images == nullptr) return 0;
        return (cache == kImages ? images->BytesInUse() : images->PreloadBytes()) >> 10;
    }
    if (cache >= uint32_t(kCacheCount)) return 0;
    // Only 2 and 4 get this far. The entry installed for event 163 receives a value payload
    // holding the cache number, not the text payload of the bus request, and its return value is
    // the size. Calling the entry directly rather than Handle avoids coming back here.
    ValueEventPayload query(cache);
    return CallEntry(163, &query);
}

// Events that need a payload do nothing and return 0 when it is null or of the wrong kind. Most
// cases return 0 even after doing their work; 3, 7, 10 and 163 return a meaningful value, and the
// default case returns whatever the installed entry gives.
int32_t Handle(uint32_t id, CEventPayload* payload) {
    switch (id) {
    case 0:
        // The cursor stays: the program is on its way out.
        ShowWaitCursor(true);
        if (QorAppContainer* app = App()) app->RequestQuit();
        return 0;
    case 2:
        if (auto* request = As<TextEventPayload>(payload, kPayloadText))
            if (GuiRoot* root = GetGuiRoot()) root->ShowDialog(request->text, false);
        return 0;
    case 3:
        if (auto* box = As<MessageBoxPayload>(payload, kPayloadMessageBox)) {
            // Tested before the call because CallEntry's 0 would otherwise overwrite the result
            // the sender put in the box when no entry is installed.
            if (g_entries[id].load(std::memory_order_acquire) == nullptr) return 0;
            box->result = CallEntry(id, payload);
            return box->result;
        }
        return 0;
    case 5:
        if (ValueEventPayload* value = ValueOf(payload)) EnablePickConfirm(value->value);
        return 0;
    case 7:
        if (auto* request = As<DataSourceRequest>(payload, kPayloadWidgetSource)) {
            DataSourceMgr* manager = GetDataSourceMgr();
            request->result = manager != nullptr ? manager->CreateDataSource(request->name) : nullptr;
            // 1 tells the sender a source was created; the pointer itself is in the request.
            return request->result != nullptr ? 1 : 0;
        }
        return 0;
    case 8:
        if (auto* request = As<CustomWidgetRequest>(payload, kPayloadWidgetCreate)) {
            QorWidget* made = nullptr;
            // The created field is written only on success, so after a failure it still holds what
            // the sender put there.
            if (CreateCustomWidget(request->type, request->path, &made)) request->created = made;
        }
        return 0;
    case 10:
        if (auto* request = As<TextVariableRequest>(payload, kPayloadLanguage)) return AppDistUnitText(request);
        return 0;
    case 11:
        if (auto* request = As<TextKeyPayload>(payload, kPayloadTextKey))
            request->output = GetGuiDataString(request->input, Wide(request->key ? request->key : u""));
        return 0;
    case 52:
        if (Language* language = GetLanguage()) language->SetLanguage(0, true);
        return 0;
    case 61: PlayTRVOWelcome(nullptr, nullptr); return 0;
    // Accepted without any action. An entry installed for 63 or 64 is never called, since these
    // cases return first.
    case 63:
    case 64: return 0;
    case 72:
    case 73:
        if (ValueEventPayload* value = ValueOf(payload)) ShowZoomButton(id == 72 ? u"ZoomIn" : u"ZoomOut", value->value);
        return 0;
    case 74:
        if (ValueEventPayload* value = ValueOf(payload)) SendGenericData(kGenericZoomButton, int32_t(value->value));
        return 0;
    case 79:
        if (ValueEventPayload* value = ValueOf(payload)) HomeScreenAction(id, payload, value->value);
        return 0;
    case 81:
        if (ValueEventPayload* value = ValueOf(payload))
            if (GuiRoot* root = GetGuiRoot()) root->SetDialogsAllowed(value->value != 0);
        return 0;
    case 84: OfferReturnTrip(); return 0;
    case 86:
        // The wizard moves on only while the search results are showing; otherwise the event has
        // no effect.
        if (GuiRoot* root = GetGuiRoot(); root != nullptr && IsVisible(root->FindDialog(Wide(u"local_search_results"))))
            if (WizMgr* wizards = WizMgr::Instance()) wizards->Next(1);
        return 0;
    case 87:
        if (ValueEventPayload* value = ValueOf(payload)) {
            // Compared as whole values, not tested as bits: a value carrying both signs,
            // 0xC000000, opens neither list.
            if (value->value == kTruckRestrictionSign) ShowDialog(u"popup_truck_restr_list");
            else if (value->value == kTruckHazmatSign) ShowDialog(u"popup_truck_hazmat_list");
        }
        return 0;
    case 160: OnPhoneCallStarted(); return 0;
    case 161: OnPhoneCallEnded(); return 0;
    case 163:
        if (auto* query = As<TextEventPayload>(payload, kPayloadText)) {
            // The highest cache number is kCacheCount - 1, which is 4. The size goes into the
            // payload as well as the return value, so a sender may read either.
            query->result = query->value <= 4 ? CacheSizeKB(query->value) : 0;
            return query->result;
        }
        return 0;
    case 166:
        if (ValueEventPayload* value = ValueOf(payload))
            Config_SetUserInt("Application", "TimeZoneOverride", int32_t(value->value));
        return 0;
    // The payload is passed on unchecked, so the installed entry must test for null and for the
    // kind itself.
    default: return CallEntry(id, payload);
    }
}

bool Subscribed(uint32_t id) {
    for (uint32_t subscribed : kAppEventIds)
        if (subscribed == id) return true;
    return false;
}

struct UnitText {
    char16_t part;
    const char16_t* kilometres;
    const char16_t* miles;
};

// One row per part letter. The search in AppDistUnitText keeps the last match, so a second row
// with the same letter would override the first.
constexpr UnitText kUnitTexts[] = {
    {u'S', u"km", u"mile"}, {u'P', u"km", u"miles"},  {u'A', u"km", u"mi"},
    {u'Y', u"meters", u"yards"}, {u'M', u"m", u"yds"}, {u'U', u"km/h", u"mph"},
};

constexpr char16_t kDistUnitKey[] = u"DistUnit";

} // namespace

int32_t AppEventHandler(uint32_t id, CEventPayload* payload) {
    if (!Subscribed(id)) return 0;
    return Handle(id, payload);
}

int32_t AppEventForwarder(uint32_t id, CEventPayload* payload) {
    auto* event = As<AppEventPayload>(payload, kPayloadAppEvent);
    // A payload that isn't an application event returns the event number unchanged, so 12 gives
    // 12; a recognised one returns the result of PostEvent, or 0 without an application object.
    if (event == nullptr) return int32_t(id);
    QorAppContainer* app = App();
    if (app == nullptr) return 0;
    return app->PostEvent(int32_t(event->code), int32_t(event->param), AppPoint{int32_t(event->x), int32_t(event->y)},
                          nullptr, false);
}

void RegisterAppEventHandler() {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    // Removed first so that registering again doesn't leave the handler on the bus twice.
    bus->RemoveCallback(&AppEventHandler);
    bus->AddCallback(&AppEventHandler, kAppEventIds, kAppEventIdCount);
}

void RemoveAppEventHandler() {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    bus->RemoveCallback(&AppEventHandler);
    // The hook is cleared only if it is still this forwarder; one installed by somebody else
    // stays.
    if (bus->GetAppHook() == &AppEventForwarder) bus->SetAppHook(nullptr);
}

// Returns 1 with the text in target and its length in written, or 0 with the request untouched
// when the name isn't a known unit variable.
int32_t AppDistUnitText(TextVariableRequest* request) {
    if (request == nullptr || request->target == nullptr) return 0;
    // The name is terminated within its array; the key is "DistUnit" exactly, then ":" and the part.
    const char16_t* name = request->name;
    // The array size includes the terminator, so 9 - 1 gives 8. In "DistUnit:S" the colon is at
    // index 8 and the part at 9. A shorter name fails the comparison at its own terminator, so
    // nothing past it is read.
    const uint32_t keyLength = sizeof kDistUnitKey / sizeof kDistUnitKey[0] - 1;
    for (uint32_t i = 0; i < keyLength; ++i)
        if (name[i] != kDistUnitKey[i]) return 0;
    if (name[keyLength] != u':') return 0;
    const char16_t part = name[keyLength + 1];
    // The part is a single letter followed by the end or another colon: "DistUnit:S" and
    // "DistUnit:S:" pass, "DistUnit:SX" doesn't. Testing for 0 first keeps the next index from
    // being read after the terminator.
    if (part == 0 || (name[keyLength + 2] != 0 && name[keyLength + 2] != u':')) return 0;
    const UnitText* row = nullptr;
    for (const UnitText& candidate : kUnitTexts)
        if (candidate.part == part) row = &candidate;
    if (row == nullptr) return 0;
    // Only 1 means kilometres; any other value, including the 0 returned without a current view,
    // gives miles.
    const char16_t* text = GetDistanceUnits() == 1 ? row->kilometres : row->miles;
    int32_t written = 0;
    // Copies at most room characters and adds no terminator, so the caller must go by written.
    // With room for 4, "meters" becomes "mete" and still counts as answered.
    for (; text[written] != 0 && written < request->room; ++written)
        request->target[written] = text[written];
    request->written = written;
    return 1;
}

// An unchanged value is not written again. This sets the user setting, whereas GetDistanceUnits
// reads the option of the current view's trip.
void SetDistanceUnits(int32_t value) {
    ConfigStore* store = GetConfigStore();
    if (store != nullptr && store->GetInt("User Settings", "DistUnits") == value) return;
    Config_SetUserInt("User Settings", "DistUnits", value);
}

void ApplyDayNightMode(int32_t value) {
    Config_SetUserInt("User Settings", "DayNightMode", value);
    // Engines are asked only when running: asking starts them. Without a map there is no style to
    // select; the setting holds the choice for the map's start.
    MapModule& map = MapModule::Instance();
    if (!map.IsInitialised()) return;
    // Without running guidance or a GPS manager the time of day is unknown and the selection below
    // assumes day.
    GpsManager* gps = GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
    // Not forced: the mode just written decides, the time of day only for the automatic mode.
    map.SelectDayNightStyle(gps == nullptr || gps->IsDaytime() != 0, false);
}

int32_t GetDistanceUnits() {
    AppHub* hub = GetAppHub();
    HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
    if (view == nullptr) return 0;
    return TripApi_GetOption(view->tripId, TripOption::kDistUnits);
}

// Mutes speech for the call and remembers the earlier state. With speech on, 0 is kept and the end
// of the call turns it on again; if the user had it muted, 1 is kept and it stays muted. The old
// flag must be read before the store below.
void OnPhoneCallStarted() {
    Speech& speech = Speech::Instance();
    int32_t none = -1;
    // A second notice of the same call must not keep the mute the first one set.
    g_keptMute.compare_exchange_strong(none, speech.muted.load() ? 1 : 0);
    speech.muted.store(true);
    QorAppContainer* app = App();
    if (app != nullptr) app->PostEvent(kAppEventUiState, kUiStatePhoneCall, AppPoint{}, nullptr, false);
    if (AppContainerRoot* root = AppRoot()) root->ShowMainWindow();
}

void OnPhoneCallEnded() {
    // Takes the kept flag and resets it to -1 in one step, so a second end notice, or one without
    // a start, leaves the mute alone. The application event is posted either way.
    const int32_t kept = g_keptMute.exchange(-1);
    if (kept >= 0) Speech::Instance().muted.store(kept != 0);
    if (QorAppContainer* app = App()) app->PostEvent(kAppEventUiState, kUiStateCallEnded, AppPoint{}, nullptr, false);
}

// A kept 0 also means a call is on, hence the comparison with 0 rather than a test for nonzero.
bool PhoneCallActive() {
    return g_keptMute.load() >= 0;
}

// Null removes an entry and a number outside the table is ignored. Besides the events of Handle's
// default case, entries are used for 3, for request 7 of event 79 and for caches 2 and 4 of event
// 163.
void SetAppEventEntry(uint32_t id, AppEventEntry entry) {
    if (id < kEventCount) g_entries[id].store(entry, std::memory_order_release);
}

AppEventEntry GetAppEventEntry(uint32_t id) {
    return id < kEventCount ? g_entries[id].load(std::memory_order_acquire) : nullptr;
}

int32_t GetCacheSizeKB(uint32_t cache) {
    return CacheSizeKB(cache);
}

int32_t PlayTRVOWelcome(QorWidget*, QorWidget*) {
    constexpr int32_t kWelcomePrompt = 8;
    ConfigStore* store = GetConfigStore();
    const bool sayWelcome = store != nullptr && store->GetInt("User Settings", "SayWelcome") != 0;
    AppHub* hub = GetAppHub();
    HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
    // With a route planned already the welcome would talk over its first instruction.
    const int32_t stops = view != nullptr ? TripApi_GetStopCount(view->tripId) : 0;
    // Fewer than two stops means no route yet. The other branch, which selects the configured
    // voice, runs when the welcome is switched off or a route exists, but not when the welcome is
    // due and there is no speech manager.
    if (sayWelcome && stops < 2) {
        if (SpeechMgr* speech = GetSpeechMgr()) speech->SayPrompt(kWelcomePrompt);
    } else if (SpeechSettings* settings = GetSpeechSettings()) {
        settings->Load();
        settings->ScanVoices();
        settings->MatchTtsVoices();
        settings->SelectVoice(Config_GetStringObject("Speech", "VoiceName"), 3);
    }
    return 0;
}

void OfferReturnTrip() {
    ConfigStore* store = GetConfigStore();
    // Without a configuration store the popup is withheld, the same as with popups switched off.
    if (store == nullptr || store->GetInt("User Settings", "ShowPopups") == 0) return;
    // A demonstration's arrival offers no way back.
    if (const RouteDemoQuery demo = g_routeDemoQuery.load(std::memory_order_acquire);
        demo != nullptr && demo())
        return;
    ShowDialog(u"popup_returntrip");
}

// Null removes the query, and OfferReturnTrip then treats every arrival as a real one.
void SetRouteDemoQuery(RouteDemoQuery query) {
    g_routeDemoQuery.store(query, std::memory_order_release);
}
