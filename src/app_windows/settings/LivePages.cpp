/*
 * Runs the live service's settings page: it shows the stored account, takes edits, switches the
 * connection, and sends the panic call and tracked-trip reports. Handlers are reached by name
 * through the table at the end, while the setting binding is registered separately. Account edits
 * are validated first, then written to the store with messaging switched off around the write.
 * Panic and trip messages share one way of reading the GPS fix, and the trip button's state
 * follows the controller's trip mode. Going online from no enabled service first passes through a
 * modal question, whose answer travels back as the modal result.
 */
#include "app_windows/settings/LivePages.h"

#include "app/UIHandlers.h"
#include "app_windows/driving/LiveButtons.h"
#include "app_windows/settings/BoundPages.h"
#include "app_windows/settings/CommonPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/WideLiteral.h"
#include "gpsdata/GPSData.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/ArgumentSubstitution.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgText.h"
#include "qorapp/qorlivemain/LiveMessaging.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"
#include "qorsdk/MsgStartUp.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

constexpr const char* kClientInfo = "ClientInfo";
constexpr const char* kUserSection = "User Settings";
constexpr const char16_t* kQuestionDialog = u"dataconnectmsg";
// Bytes the store's account texts are read with.
constexpr size_t kAccountBytes = 128;
// A longer screen name is cut to this length without a message, unlike the account and password,
// whose faults stop the save.
constexpr uint32_t kMaxScreenNameUnits = 255;
// The low three service bits, taken down and brought back together while the account is rewritten.
constexpr uint32_t kMessagingBits = 0x7;
// Generic Data values of a tracked trip's start and end, and the prompt after a panic.
constexpr int32_t kTripStartValue = 2;
constexpr int32_t kTripEndValue = 3;
constexpr int32_t kPanicPrompt = 25;
constexpr int32_t kActionStart = 0;
constexpr int32_t kActionEnd = 1;
// Idle value of the controller's tripReportValue; 0 and 1 are real actions, so zero cannot mean
// "none".
constexpr int32_t kNoAction = -1;
// Stop 1: the next stop of the guided trip.
constexpr int32_t kNextStop = 1;
constexpr int32_t kModalYes = 1;

// Never null: SetLiveMessagePopup turns a null into the default popup, so callers invoke it
// without a test.
LiveMessageFn g_popup = &ShowMessagePopup;

using wideliteral::Wide;

CWideString Text(const char16_t* key) {
    return GetGuiDataString(Wide(u"text"), Wide(key));
}

QorWidget* Child(QorWidget* page, const char16_t* name) {
    return page != nullptr ? page->GetChildByName(Wide(name), true) : nullptr;
}

CWideString StoredText(const char* key) {
    return Config_GetStringObject(kClientInfo, key);
}

// The text with its first "%s" replaced.
CWideString WithValue(const CWideString& pattern, const CWideString& value) {
    const std::u16string whole(pattern.GetBuffer() != nullptr ? pattern.GetBuffer() : u"",
                               pattern.GetLength());
    const size_t at = whole.find(u"%s");
    if (at == std::u16string::npos) return pattern;
    std::u16string out = whole.substr(0, at);
    out.append(value.GetBuffer() != nullptr ? value.GetBuffer() : u"", value.GetLength());
    out.append(whole.substr(at + 2));
    return Wide(out.c_str());
}

LiveMessagingController* Controller() {
    return GetLiveMessagingController();
}

CQorSurfaceMgr* Surfaces() {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->SurfaceManager() : nullptr;
}

void WaitCursor(bool on) {
    if (CQorSurfaceMgr* surfaces = Surfaces()) surfaces->ShowWaitCursor(on);
}

// Three conditions must hold: a controller, its live flag up, and the messaging module started. A
// null controller counts as not connected, so a merely peeked one can be passed.
bool Connected(LiveMessagingController* controller) {
    return controller != nullptr && controller->liveUp != 0 && Msg_HasStarted() != 0;
}

// Looks the trip up by the id the GPS manager is guiding, which need not be the current trip. Null
// when either manager is absent or the id has no trip, so the result must be tested.
CTrip* GuidedTrip(GpsManager* gps) {
    TripManager* trips = TripModule::Instance().IsInitialised() ? Trip_GetManager() : nullptr;
    return trips != nullptr && gps != nullptr ? trips->GetTrip(gps->TripId()) : nullptr;
}

// The fix's latitude and longitude, south and west negative.
double SignedLatitude(const GpsPosition& fix) {
    // The stored value carries no sign of its own: 33.5 with 'S' becomes -33.5, and any other
    // letter, including the zero of an unread fix, leaves it as it is.
    return fix.latHemisphere == 'S' ? -fix.latitude : fix.latitude;
}
double SignedLongitude(const GpsPosition& fix) {
    return fix.lonHemisphere == 'W' ? -fix.longitude : fix.longitude;
}

// The fix as it stands; all zero while the GPS module is not running (asking would start it).
struct FixNow {
    GpsPosition fix{};
    int32_t stamp[2] = {};
    GpsQuality quality{};
};
// Position, timestamp and quality are taken by three calls into one value, which both senders then
// use unchanged. Without a running GPS module the message still goes out, with zero coordinates
// and whatever validity a zeroed fix carries.
FixNow ReadFix() {
    FixNow now;
    GPSData& gps = GPSData::Instance();
    if (!gps.IsInitialised()) return now;
    gps.GetFix(&now.fix);
    gps.GetFixTimestamp(now.stamp);
    gps.GetFixQuality(&now.quality);
    return now;
}

// Row 0 is the only box of the group: appending 0 ticks it, and an empty list leaves it clear. A
// missing store reads as unticked, so the question keeps being asked.
void LoadNeverAsk(CDynArray<int32_t>& values) {
    ConfigStore* store = GetConfigStore();
    if (store != nullptr && store->GetInt(kUserSection, "DataConnectNotDisplayWarning") != 0)
        values.Append(0);
}

void SaveNeverAsk(const CDynArray<int32_t>& values, int32_t&) {
    Config_SetUserInt(kUserSection, "DataConnectNotDisplayWarning", values.Count() > 0 ? 1 : 0);
}

} // namespace

void SetLiveMessagePopup(LiveMessageFn popup) {
    g_popup = popup != nullptr ? popup : &ShowMessagePopup;
}

void RegisterLiveBindings(SettingBindingTable& table) {
    table.Insert(u"DataConnectCheckBoxGroup", &LoadNeverAsk, &SaveNeverAsk);
}

int32_t OnLoadLiveSettingsPage(QorWidget* source, QorWidget* page) {
    return PopulateDialog(source, page);
}

// Refreshes everything on the page that can change between visits. The two labels may be absent
// from a page and are then skipped.
int32_t OnShowLiveSettingsPage(QorWidget*, QorWidget* page) {
    if (page == nullptr) return 0;
    CWideString name = StoredText("ScreenName");
    WrapTranslationKey(name);
    CWideString account = StoredText("LoginName");
    WrapTranslationKey(account);
    if (QorWidget* label = page->FindChild(Wide(u"DeviceNameLabel"), true))
        label->SetText(WithValue(Text(u"amicor_displayname"), name));
    if (QorWidget* label = page->FindChild(Wide(u"AccountNameLabel"), true))
        label->SetText(WithValue(Text(u"amicor_trovelaid"), account));
    Language* language = GetLanguage();
    // Without a language object the text is shown untranslated rather than left out.
    CWideString signUp =
        language != nullptr ? language->TranslateMarkedText(Text(u"LiveSignUp")) : Text(u"LiveSignUp");
    signUp.Append(u"\n\n");
    Child(page, u"TextList")->SetText(signUp);
    // The panic call and the trip report go out only over the live service: offered while it is connected.
    LiveMessagingController* controller = PeekLiveMessagingController();
    // Peeked, not requested, so merely showing the page does not ask for a controller; null then
    // gives disabled-state arguments for both buttons.
    const bool connected = Connected(controller);
    UpdatePanicButton(page, connected);
    UpdateTripTrackingButton(page, connected, controller != nullptr && controller->IsSdkTripMode());
    return 0;
}

int32_t LiveLoadAccountInfo(QorWidget*, QorWidget* page) {
    if (page == nullptr) return 0;
    Child(page, u"DeviceNameText")->SetText(StoredText("ScreenName"));
    Child(page, u"AccountNameText")->SetText(StoredText("LoginName"));
    // The password is never shown: the entry stays empty, and left so it keeps the stored one.
    Child(page, u"PasswordText")->SetText(CWideString());
    return 0;
}

// Validates, pauses messaging, writes the account and name, then resumes. Both refusals return
// before the wait cursor and before any write, so a refused entry leaves the store and the
// connection as they were.
int32_t LiveRestartComm(QorWidget*, QorWidget* page) {
    if (page == nullptr) return 0;
    const CWideString password = Child(page, u"PasswordText")->Text();
    const CWideString account = Child(page, u"AccountNameText")->Text();
    if (!account.IsEmailAddress()) {
        g_popup(0, Text(u"licactinvalidemail"), Wide(u"Invalid Email"));
        return 0;
    }
    char storedName[kAccountBytes] = {}, storedPassword[kAccountBytes] = {};
    Config_GetLogin(storedName, sizeof storedName, storedPassword, sizeof storedPassword);
    // An empty entry is accepted only if a password is already stored. With none stored, the empty
    // entry has length 0 and fails the minimum of 6, just as a typed "abc" does.
    const bool keepPassword = password.IsEmpty() && storedPassword[0] != 0;
    if (!keepPassword && password.GetLength() < kLivePasswordMinUnits) {
        g_popup(0, Text(u"licactinvalidpwd"), Wide(u"Invalid Password"));
        return 0;
    }
    WaitCursor(true);
    LiveMessagingController* controller = Controller();
    const uint32_t services = controller != nullptr ? controller->EnabledServices() : 0;
    // Remembers whether this call really takes messaging down; only then is it brought up again,
    // so saving the account never connects a user who was offline.
    const bool stopped = controller != nullptr && (services & kLiveServiceMessaging) != 0 &&
                         Msg_HasStarted() != 0 && (services & kMessagingBits) != 0;
    // Only the messaging bits go: with 0xF enabled, 0x8 stays up while the account changes.
    if (stopped) controller->SetEnabledServices(services & ~kMessagingBits);
    // The login type is rewritten only when the account name differs from the stored one; a change
    // of password alone leaves it.
    if (account.GetNarrowText() != std::string(storedName))
        Config_SetUserString(kClientInfo, "LoginType", "ACCT");
    CWideString screenName = Child(page, u"DeviceNameText")->Text();
    if (screenName.GetLength() > kMaxScreenNameUnits) screenName.SetLength(kMaxScreenNameUnits);
    Config_SetUserStringObject(kClientInfo, "ScreenName", screenName);
    // An empty password is not stored: the stored one stays.
    Config_SetLogin(account, password, false);
    // The earlier bits are merged into the present ones, not assigned, so a service enabled in the
    // meantime is kept: 0x8 with 0xF gives 0xF again.
    if (stopped) controller->SetEnabledServices(controller->EnabledServices() | services);
    WaitCursor(false);
    return 0;
}

int32_t LiveToggleConnection(QorWidget*, QorWidget*) {
    WaitCursor(true);
    LiveMessagingController* controller = Controller();
    if (controller != nullptr) {
        const uint32_t services = controller->EnabledServices();
        // The question is asked only when no service is enabled at all. The exclusive-or flips the
        // messaging bit alone, so the same button connects and disconnects while other services
        // keep their state.
        if (services != 0 || ConfirmDataConnection() != 0)
            controller->SetEnabledServices(services ^ kLiveServiceMessaging);
    }
    WaitCursor(false);
    return 0;
}

// Sends at once with no question and no check of the fix; the validity flag and fix kind travel
// along for the receiver to judge. The prompt is spoken whatever the send returned, and only if
// speech is already up.
int32_t LivePanic(QorWidget*, QorWidget*) {
    const FixNow now = ReadFix();
    const GpsPosition& fix = now.fix;
    const int32_t* stamp = now.stamp;
    const GpsQuality& quality = now.quality;
    SendPanic(SignedLatitude(fix), SignedLongitude(fix), fix.speed, fix.course, int32_t(fix.altitude),
              fix.statusValid, stamp[0], stamp[1], quality.fixKind, quality.satellitesUsed,
              int16_t(quality.hdop));
    if (SpeechMgr* speech = Speech::Instance().SpeechMgrIfUp()) speech->SayPrompt(kPanicPrompt);
    return 0;
}

// The fix is read before the broadcast, so the report describes the position at the moment of the
// action. The position report goes out even if the broadcast failed, but the result tells of the
// broadcast alone.
int32_t SendTripStartStop(int32_t action) {
    const FixNow now = ReadFix();
    const GpsPosition& fix = now.fix;
    const int32_t* stamp = now.stamp;
    const GpsQuality& quality = now.quality;
    const int32_t sent = SendGenericDataBroadcast(action == kActionStart ? kTripStartValue : kTripEndValue);
    // The pending value stands only during the broadcast. Here action is a copy, so clearing the
    // controller's field does not alter it.
    if (LiveMessagingController* controller = PeekLiveMessagingController())
        controller->tripReportValue = kNoAction;
    SendPositionReport(SignedLatitude(fix), SignedLongitude(fix), fix.speed, fix.course,
                       int32_t(fix.altitude), fix.statusValid, stamp[0], stamp[1], quality.fixKind,
                       quality.satellitesUsed, int16_t(quality.hdop));
    return sent;
}

// One button for both ends of a tracked trip; the controller's mode decides which. Starting from
// outside a trip gives action 0, a broadcast of 2, and a button drawn for a running trip. If the
// broadcast fails, the mode, the buttons and the guided trip all stay unchanged, so the user can
// press again.
int32_t StartEndTrip(QorWidget*, QorWidget* page) {
    LiveMessagingController* controller = Controller();
    if (controller == nullptr) return 0;
    const bool ending = controller->IsSdkTripMode();
    controller->tripReportValue = ending ? kActionEnd : kActionStart;
    if (SendTripStartStop(controller->tripReportValue) == 0) {
        controller->tripReportValue = kNoAction;
        return 0;
    }
    if (ending) {
        // Only an end the service was told of takes the stop and the route.
        GpsManager* gps = GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
        // A nonzero autoStopDelete leaves the stop and route alone here.
        if (gps != nullptr && gps->Settings().autoStopDelete == 0) {
            if (CTrip* trip = GuidedTrip(gps)) {
                trip->DeleteStop(kNextStop);
                trip->SetRouted(false);
                trip->DiscardRoute(true);
            }
        }
    }
    const bool connected = Connected(controller);
    UpdatePanicButton(page, connected);
    // The mode is toggled only afterwards, so the button is given the coming state, the opposite
    // of ending.
    UpdateTripTrackingButton(page, connected, !ending);
    controller->ToggleSdkTripMode();
    return 0;
}

// The stored "do not ask" choice answers 1 without a dialog. A missing root, a question already
// open, a dialog that fails to show, or any modal result other than 1 all count as staying
// offline.
int32_t ConfirmDataConnection() {
    ConfigStore* store = GetConfigStore();
    if (store != nullptr && store->GetInt(kUserSection, "DataConnectNotDisplayWarning") != 0) return 1;
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr || root->FindDialog(Wide(kQuestionDialog)) != nullptr) return 0;
    QorWidget* dialog = root->ShowDialog(Wide(kQuestionDialog), true);
    if (dialog == nullptr) return 0;
    return root->RunModal(dialog) == kModalYes ? 1 : 0;
}

int32_t DataConnectMsgOk(QorWidget* source, QorWidget* page) {
    if (page == nullptr) return 0;
    // The tick is saved while the dialog is still open, then the modal result releases the waiting
    // ConfirmDataConnection.
    SaveDialog(source, page);
    if (GuiRoot* root = GetGuiRoot()) root->EndModal(page, kModalYes);
    return 0;
}

// Ends with -1, which the caller reads as "no", and saves nothing: a box ticked before cancelling
// is forgotten.
int32_t DataConnectMsgCancel(QorWidget*, QorWidget* page) {
    if (page == nullptr) return 0;
    if (GuiRoot* root = GetGuiRoot()) root->EndModal(page, -1);
    return 0;
}

namespace {

const UIFunctionEntry kLivePageFunctions[] = {
    {u"DataConnectMsgCancel", &DataConnectMsgCancel},
    {u"DataConnectMsgOk", &DataConnectMsgOk},
    {u"LiveLoadAccountInfo", &LiveLoadAccountInfo},
    {u"LivePanic", &LivePanic},
    {u"LiveRestartComm", &LiveRestartComm},
    {u"LiveToggleConnection", &LiveToggleConnection},
    {u"OnLoadLiveSettingsPage", &OnLoadLiveSettingsPage},
    {u"OnShowLiveSettingsPage", &OnShowLiveSettingsPage},
    {u"StartEndTrip", &StartEndTrip},
};

} // namespace

// The count may be null; the table is static, so the returned pointer stays valid for the whole
// run.
const UIFunctionEntry* LivePageFunctions(uint32_t* count) {
    if (count != nullptr) *count = sizeof kLivePageFunctions / sizeof kLivePageFunctions[0];
    return kLivePageFunctions;
}
