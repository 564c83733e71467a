#include "app_windows/driving/AppNotifications.h"

#include <atomic>

#include "app/AppEvent.h"
#include "app/AppHub.h"
#include "app/QorAppContainer.h"
#include "app/VoiceCommand.h"
#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavDlg.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/WideLiteral.h"
#include "gpsdata/GPSData.h"
#include "grid/GridModule.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UITimer.h"

namespace {

std::atomic<PlaceSearchRow> g_placeSearching{nullptr};
std::atomic<PlaceSearchRow> g_placeSearchDone{nullptr};
std::atomic<PlaceSearchRow> g_placeImportEnded{nullptr};
std::atomic<PlaceSearchRow> g_regridEnded{nullptr};

PlaceSearchRow PlaceSearchRowOf(int32_t code) {
    return (code == int32_t(AppNotification::kPlaceSearching) ? g_placeSearching : g_placeSearchDone)
        .load(std::memory_order_acquire);
}

// The backlight mode that keeps the display lit while the application is in front.
constexpr int32_t kBacklightKeptOn = 3;
constexpr uint32_t kMessageOk = 0;
constexpr uint32_t kMessageYesNo = 4;
constexpr int32_t kAnswerYes = 6;

std::atomic<AppNotificationOwners*> g_owners{nullptr};
std::atomic<LiveNotificationEntry> g_liveEntry{nullptr};

using wideliteral::Wide;

CWideString GuiText(const char16_t* key) {
    return GetGuiDataString(Wide(u"text"), Wide(key));
}

void Relay(ProgramEvent id, const int32_t* value) {
    if (value != nullptr) {
        SendDrivingEventValue(uint32_t(id), uint32_t(*value));
    } else {
        GetDrivingEngines().SendEvent(uint32_t(id), nullptr);
    }
}

bool Initialised(const CModule& module) {
    return module.IsInitialised();
}

} // namespace

AppNotificationOwners& GetAppNotificationOwners() {
    static AppNotificationOwners defaults;
    AppNotificationOwners* owners = g_owners.load(std::memory_order_acquire);
    return owners != nullptr ? *owners : defaults;
}

void SetAppNotificationOwners(AppNotificationOwners* owners) {
    g_owners.store(owners, std::memory_order_release);
}

void AppNotificationOwners::KeepBacklightOn() {
    if (!GuidanceModule::Instance().IsInitialised()) return;
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return;
    Config_SetUserInt("User Settings", "PrevBacklight", store->GetInt("User Settings", "Backlight"));
    GpsManager::SetBacklightMode(kBacklightKeptOn);
}

bool AppNotificationOwners::AskQuitWhileDownloading() {
    return GetDrivingEngines().ShowMessage(GuiText(u"ota_quitwhiledownloading"), "Quit Trovela",
                                           kMessageYesNo) == kAnswerYes;
}

void AppNotificationOwners::ReloadDataSet(QorAppContainer* app) {
    ::ReloadDataSet(app);
}

int32_t PostAppEventValue(QorAppContainer* app, int32_t code, int32_t value) {
    if (app == nullptr) return 0;
    return app->PostEvent(code, value, AppPoint{}, nullptr, false);
}

int32_t ConfirmQuitWhileDownloading(QorAppContainer*) {
    AppNotificationOwners& owners = GetAppNotificationOwners();
    if (!owners.DownloadRunning()) return 1;
    return owners.AskQuitWhileDownloading() ? 1 : 0;
}

void SetLiveNotificationEntry(LiveNotificationEntry entry) {
    g_liveEntry.store(entry, std::memory_order_release);
}

void SetPlaceSearchRows(PlaceSearchRow searching, PlaceSearchRow done) {
    g_placeSearching.store(searching, std::memory_order_release);
    g_placeSearchDone.store(done, std::memory_order_release);
}

void SetPlaceImportRows(PlaceSearchRow importEnded, PlaceSearchRow regridEnded) {
    g_placeImportEnded.store(importEnded, std::memory_order_release);
    g_regridEnded.store(regridEnded, std::memory_order_release);
}

void DispatchAppNotification(QorAppContainer* app, const AppEvent& event) {
    if (app == nullptr) return;
    const int32_t code = event.code;
    if (code < int32_t(AppNotification::kFirst) || code > int32_t(AppNotification::kLast)) return;
    const int32_t value = event.param;
    AppNotificationOwners& owners = GetAppNotificationOwners();
    GuiRoot* root = GetGuiRoot();
    const bool uiUp = DQorUtil::Instance().IsUiRunning() && Initialised(*app);
    if (code == int32_t(AppNotification::kLiveIncoming) || code == int32_t(AppNotification::kLiveDrain))
        if (LiveNotificationEntry live = g_liveEntry.load(std::memory_order_acquire)) {
            live(code, value);
            return;
        }
    switch (AppNotification(code)) {
    case AppNotification::kGridReadyTick:
        if (Initialised(GridModule::Instance())) Relay(ProgramEvent::kDrivingTick, &value);
        break;
    case AppNotification::kKeepBacklight:
        if (uiUp) owners.KeepBacklightOn();
        break;
    case AppNotification::kWatchPhone:
        if (uiUp) owners.Pending(code, value);
        break;
    case AppNotification::kUiTimer:
        if (root != nullptr && root->GetUITimer() != nullptr) root->GetUITimer()->Tick();
        break;
    case AppNotification::kOneSecond:
        if (!app->TicksSuspended() && root != nullptr) root->OnOneSecond();
        break;
    case AppNotification::kDrivingTick:
        if (!app->TicksSuspended())
            if (NavDlg* dlg = NavDlg::GetInstance()) dlg->OnTick();
        break;
    case AppNotification::kRelayout:
        // Also the tick of the maps' sprite animation timer: the sprites step before the screen is
        // laid out and drawn again.
        if (Initialised(MapModule::Instance())) Map_AnimateSprites();
        if (root != nullptr) root->SetState(WidgetState::kNeedsLayout, true);
        break;
    case AppNotification::kShutdownTimer:
    case AppNotification::kQuit:
        // The quit flag also ends every nested run (a question waiting for its answer among them).
        if (root != nullptr) root->SetState(WidgetState::kNeedsRedraw, true);
        app->RequestQuit();
        break;
    case AppNotification::kCancelEnabled:
        if (root != nullptr)
            if (QorWidget* screen = root->FindDialog(Wide(u"popup_cancel_screen")))
                if (QorWidget* cancel = screen->FindChild(Wide(u"CancelButton"), true))
                    cancel->SetState(WidgetState::kDisabled, false);
        break;
    case AppNotification::kRelay77:
        Relay(ProgramEvent::kRelay77, &value);
        break;
    case AppNotification::kRelay78:
        Relay(ProgramEvent::kRelay78, &value);
        break;
    case AppNotification::kRelay70:
        Relay(ProgramEvent::kRelay70, &value);
        break;
    case AppNotification::kRelay69:
        Relay(ProgramEvent::kRelay69, &value);
        break;
    case AppNotification::kRelay68:
        Relay(ProgramEvent::kRelay68, &value);
        break;
    case AppNotification::kRelay153:
        Relay(ProgramEvent::kRelay153, nullptr);
        break;
    case AppNotification::kRelay154:
        Relay(ProgramEvent::kRelay154, nullptr);
        break;
    case AppNotification::kRelay158:
        Relay(ProgramEvent::kRelay158, nullptr);
        break;
    case AppNotification::kRelay27:
        Relay(ProgramEvent::kRelay27, nullptr);
        break;
    case AppNotification::kSocialSettings:
        if (root != nullptr) root->ShowDialog(Wide(u"settings_facebook"), true);
        break;
    case AppNotification::kReloadDataSet:
        owners.ReloadDataSet(app);
        break;
    case AppNotification::kLocationServicesOff:
        GetDrivingEngines().ShowMessage(GuiText(u"iphonelbs_disabled"), "Warning", kMessageOk);
        break;
    case AppNotification::kDropDownKey:
        VoiceCommand();
        break;
    case AppNotification::kReloadRequest:
    case AppNotification::kReloadRequest2:
        // Through the queue: the reload runs one dispatch later, after what is being handled now.
        PostAppEventValue(app, int32_t(AppNotification::kReloadDataSet), value);
        break;
    case AppNotification::kPlaceSearching:
    case AppNotification::kPlaceSearchDone:
        if (PlaceSearchRow row = PlaceSearchRowOf(code)) {
            row();
            break;
        }
        owners.Pending(code, value);
        break;
    case AppNotification::kPlaceImportStep:
    case AppNotification::kRegriddingStatus:
        if (PlaceSearchRow row = (code == int32_t(AppNotification::kPlaceImportStep) ? g_placeImportEnded
                                                                                     : g_regridEnded)
                                     .load(std::memory_order_acquire)) {
            row();
            break;
        }
        owners.Pending(code, value);
        break;
    case AppNotification::kShowOrHide:
    case AppNotification::kLocalSearchEnded:
    case AppNotification::kFuelPriceEnded:
    case AppNotification::kWeatherEnded:
    case AppNotification::kTrafficError:
    case AppNotification::kSurfaceHold:
    case AppNotification::kContentError:
    case AppNotification::kUnpackProgress:
    case AppNotification::kUnpackComplete:
    case AppNotification::kUnpackFailed:
    case AppNotification::kDownloadEnded:
    case AppNotification::kDownloadStarted:
    case AppNotification::kDownloadComplete:
    case AppNotification::kDownloadFailed:
    case AppNotification::kDownloadEnded2:
    case AppNotification::kContentCheckDone:
    case AppNotification::kGpsSearchResult:
    case AppNotification::kLiveIncoming:
    case AppNotification::kLiveDrain:
    case AppNotification::kTrafficRedraw:
    case AppNotification::kTrafficResult:
    case AppNotification::kOnRouteTraffic:
    case AppNotification::kTrafficSidebar:
    case AppNotification::kTrafficSidebar2:
    case AppNotification::kTrackUploadDone:
    case AppNotification::kSocialPending:
    case AppNotification::kSocialRefresh:
    case AppNotification::kMusicPopup:
    case AppNotification::kMusicState:
    case AppNotification::kMusicTrack:
        owners.Pending(code, value);
        break;
    default:
        break;
    }
}

void ReloadDataSet(QorAppContainer* app) {
    // The modules that stay up through the reload.
    CModule* kept[] = {&DQorUtil::Instance(), &GPSData::Instance()};
    for (CModule* module : kept)
        module->AddRef();
    NavDlg::DeleteInstance();
    DeleteAppHub();
    GuiRoot* root = GetGuiRoot();
    // The dialogs' maps leave the map instance list with the map widget, which holds their ids.
    // The installed data set is read again and the map data with it (grids, link lists, data files,
    // polygons). The application module's restart (its dependencies released and referenced again)
    // would run its start on this thread again: the modules stay up instead.
    (void)app;
    ConfigModule& config = ConfigModule::Instance();
    if (config.IsInitialised())
        if (DataSetInfo* data = config.GetDataSetInfo()) data->RebuildRegionList();
    MapModule& map = MapModule::Instance();
    if (map.IsInitialised()) map.ReloadMapData();
    if (root != nullptr)
        for (uint32_t i = 0; i < root->DialogCount(); ++i)
            if (QorWidget* dialog = root->DialogAt(i)) dialog->Reload();
    for (CModule* module : kept)
        module->Release();
}
