/*
 * Runs the program's UI start and end as fixed sequences of calls on a replaceable StartUpEntries
 * object: the steps hold the order, the entries hold the work. UiStartUp hooks the app events and
 * binds the base handler names, StartUpServices brings up the other services and the first-run
 * wizard, and UiShutDown takes the parts down and forgets the root. The steps share g_root with
 * the UI functions of the first-run pages. Functions that other libraries install are kept in
 * atomic pointers, and a null one makes its entry do nothing or answer false.
 */
#include "app/UiStartUp.h"

#include <atomic>

#include <dlfcn.h>

#include "app/AppCustomWidgets.h"
#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "app/AppTripOps.h"
#include "app/DataSourceMgr.h"
#include "app/PortListLoader.h"
#include "app/QorAppContainer.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CPeriodicTimer.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsPortConfig.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/MapModule.h"
#include "platform/kernel/Clock.h"
#include "qortmc/receiver/QORTmc.h"
#include "region/RegionModule.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

// The map sections whose "Module" is this name take their drawers from the hub's factories.
constexpr const char* kAppDrawerModule = "qorapp";

// Not owned. Null selects the default object, so whoever installs another keeps it alive until it
// is replaced.
StartUpEntries* g_entries = nullptr;
// The release stores pair with the acquire loads in the entries: what a library wrote before it
// installed its function is visible to the thread that calls it.
std::atomic<bool (*)()> g_sdkConnectionOpen{nullptr};
std::atomic<void (*)()> g_startSdkMessaging{nullptr};
// Not owned. UiStartUp fills it when it is null, BindUIHandlers replaces it with each application
// root it is given, and UiShutDown clears it.
AppContainerRoot* g_root = nullptr;

// A local static is made on first use, so the entries can be asked for from any file's
// initializers.
StartUpEntries& DefaultEntries() {
    static StartUpEntries entries;
    return entries;
}

// Without a store each setting reads as 0, which the steps below take as no first run, no GPS
// search and no update check.
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

} // namespace

StartUpEntries& GetStartUpEntries() {
    return g_entries != nullptr ? *g_entries : DefaultEntries();
}

void SetStartUpEntries(StartUpEntries* entries) {
    g_entries = entries;
}

AppContainerRoot* StartUpRoot() {
    return g_root;
}

void SetStartUpRoot(AppContainerRoot* root) {
    g_root = root;
}

// ---- the default entries ----

void StartUpEntries::SetEventForwarder() {
    if (CEventBus* bus = GetEventBus()) bus->SetAppHook(&AppEventForwarder);
}

void StartUpEntries::MakeReturnTrip() {
    if (AppHub* hub = GetAppHub()) ReturnTrip(hub->GetCurrentView());
}

void StartUpEntries::SubscribeAppEvents() {
    RegisterAppEventHandler();
}

void StartUpEntries::SubscribePortListRefresh() {
    PortListLoader_Subscribe();
}

void StartUpEntries::BindBaseUIHandlers(GuiRoot* root) {
    RunUIHandlerBinder(root, UIBind::kBase);
}

// A missing manager answers kNotRun, which both first-run callers treat like a cancelled wizard.
int32_t StartUpEntries::RunWizard(const CWideString& name) {
    WizMgr* manager = WizMgr::Instance();
    if (manager == nullptr) return WizardResult::kNotRun;
    manager->Reset(nullptr);
    return manager->StartWizard_Internal(name, true, false);
}

void StartUpEntries::ProbeBluetoothHelper() {
    // Only present with its Bluetooth stack; its absence is normal and says nothing.
    void* library = dlopen("libBluvane.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Reading the error also clears it, so a later dlerror check elsewhere does not report
        // this expected failure.
        dlerror();
        return;
    }
    using SearchFinished = int (*)();
    // The answer is dropped, and a library without the symbol is just closed again.
    if (auto finished = reinterpret_cast<SearchFinished>(dlsym(library, "WidCommBT_IsSearchFinished")))
        finished();
    dlclose(library);
}

void SetSdkStartUpEntries(SdkStartUpEntries entries) {
    g_sdkConnectionOpen.store(entries.connectionOpen, std::memory_order_release);
    g_startSdkMessaging.store(entries.startMessaging, std::memory_order_release);
}

// False also when nothing is installed, so StartUpServices then goes on to StartSdkMessaging,
// which has its own null check.
bool StartUpEntries::SdkConnectionOpen() {
    bool (*open)() = g_sdkConnectionOpen.load(std::memory_order_acquire);
    return open != nullptr && open();
}

void StartUpEntries::StartSdkMessaging() {
    if (void (*start)() = g_startSdkMessaging.load(std::memory_order_acquire)) start();
}

void StartUpEntries::RefreshGpsTrafficState() {
    QORTmc_ApplyEnabledSetting();
}

void StartUpEntries::ShutDownTmcReceiver() {
    QORTmc_CloseEnabledReceiver();
}

void StartUpEntries::RegisterMapDrawerFactory() {
    MapModule::Instance().RegisterDrawerFactory(&AppHub::FindDrawerFactory, kAppDrawerModule);
}

void StartUpEntries::LoadRoutingProfiles() {
    if (TripManager* trips = Trip_GetManager()) trips->ScanProfiles();
}

namespace {
std::atomic<PoiStartCheckEntry> g_poiStartCheck{nullptr};
} // namespace

void SetPoiStartCheck(PoiStartCheckEntry entry) {
    g_poiStartCheck.store(entry, std::memory_order_release);
}

void StartUpEntries::PoiStartCheck() {
    if (PoiStartCheckEntry entry = g_poiStartCheck.load(std::memory_order_acquire)) entry();
}

// Only a Setup result of exactly 1 counts as ready; any other result, or no data set information,
// skips the content check.
bool StartUpEntries::DataSetReady() {
    DataSetInfo* info = ConfigModule::Instance().GetDataSetInfo();
    return info != nullptr && info->Setup(false, false) == 1;
}

// 0 without tables. That equals neither of the region constants, so no regional special case
// applies.
int32_t StartUpEntries::CurrentRegion() {
    region::RegionTables* tables = GetRegionTables();
    return tables != nullptr ? tables->currentRegion.load() : 0;
}

void StartUpEntries::StartGpsSearch() {
    GpsPortConfig config;
    GPSData::Instance().StartScan(nullptr, config);
}

int32_t StartUpEntries::CurrentTripStopCount() {
    TripManager* trips = Trip_PeekManager();
    if (trips == nullptr) return 0;
    CTrip* trip = trips->GetTrip(trips->CurrentTripId());
    return trip != nullptr ? trip->GetStopCount() : 0;
}

void StartUpEntries::GoHome(GuiRoot* root, bool showDestinationEntry) {
    if (root != nullptr) root->ShowHomeScreen(showDestinationEntry);
}

CWideString StartUpEntries::GlobalSaveDir() {
    CWideString folder;
    ConfigStore* store = GetConfigStore();
    // A failed lookup answers a new empty string, so nothing the call may have left in folder gets
    // out.
    if (store == nullptr || store->GetDirectoryString("LRGlobalSaveDir", folder, true) == 0) return CWideString();
    return folder;
}

void StartUpEntries::SaveActiveRoutingProfile() {
    TripManager* trips = Trip_GetManager();
    if (trips == nullptr) return;
    // The save works on the active profile, so one named "Default" is made active first when there
    // is none.
    if (trips->GetActiveProfile() == nullptr) {
        CWideString name;
        name.Assign(u"Default");
        trips->SetActiveProfile(name);
    }
    trips->SaveActiveProfile();
}

void StartUpEntries::MarkUserSettingsForReset() {
    if (ConfigStore* store = GetConfigStore()) store->MarkUserLayerForReset();
}

void StartUpEntries::ShowWaitCursor(AppContainerRoot* root) {
    // The surface manager's count: the root's busy byte is what its destruction waits on, and a quit that
    // set it would leave the closing root waiting for itself.
    if (CQorSurfaceMgr* manager = root != nullptr ? root->SurfaceManager() : nullptr) manager->ShowWaitCursor(true);
}

// The registered container is the way out when there is no root, as before the first binding or
// after UiShutDown has cleared g_root.
void StartUpEntries::RequestQuit(AppContainerRoot* root) {
    if (root != nullptr) root->App().RequestQuit();
    else if (QorAppContainer* app = QorAppContainer::Registered()) app->RequestQuit();
}

void StartUpEntries::RemoveAppEvents() {
    RemoveAppEventHandler();
    // The hook is cleared only while it is still this program's forwarder; one that somebody else
    // has installed since stays in place.
    if (CEventBus* bus = GetEventBus())
        if (bus->GetAppHook() == &AppEventForwarder) bus->SetAppHook(nullptr);
}

namespace {
std::atomic<DrivingScreenDestroyer> g_drivingScreenDestroyer{nullptr};
std::atomic<ScreenHandlerBinder> g_screenHandlerBinder{nullptr};
} // namespace

void SetScreenHandlerBinder(ScreenHandlerBinder binder) {
    g_screenHandlerBinder.store(binder, std::memory_order_release);
}

void SetDrivingScreenDestroyer(DrivingScreenDestroyer destroyer) {
    g_drivingScreenDestroyer.store(destroyer, std::memory_order_release);
}

void StartUpEntries::DestroyDrivingScreen() {
    if (DrivingScreenDestroyer destroyer = g_drivingScreenDestroyer.load(std::memory_order_acquire)) destroyer();
}

void StartUpEntries::DeleteHub() {
    DeleteAppHub();
}

void StartUpEntries::DeleteDataSources() {
    DeleteDataSourceMgr();
}

void StartUpEntries::DeleteWizMgr() {
    WizMgr::DeleteInstance();
}

void StartUpEntries::DestroySettingsBindings() {
    DestroySettingBindingTable();
}

void StartUpEntries::DestroyWidgetPool() {
    DestroyWidgetBlockPool();
}

// ---- the steps ----

UiStartUpServices& ProgramStartUpServices() {
    static UiStartUpServices services;
    return services;
}

void UiStartUpServices::UiStartUp() {
    // A root that SetStartUpRoot or an earlier binding has set is kept; the registered container
    // is asked only when there is none.
    if (g_root == nullptr)
        if (QorAppContainer* app = QorAppContainer::Registered()) g_root = app->Root();
    StartUpEntries& entries = GetStartUpEntries();
    entries.SetEventForwarder();
    entries.SubscribeAppEvents();
    entries.SubscribePortListRefresh();
    entries.BindBaseUIHandlers(g_root);
}

void UiStartUpServices::BindUIHandlers(GuiRoot* root, int32_t which) {
    // A root of another type is still bound below but leaves g_root as it was.
    if (auto* appRoot = dynamic_cast<AppContainerRoot*>(root)) g_root = appRoot;
    AppRootServices::BindUIHandlers(root, which);
    // The screens' names go in during pass 0 only, after the application's own; the base pass
    // leaves them out.
    if (which == UIBind::kApplication)
        if (ScreenHandlerBinder binder = g_screenHandlerBinder.load(std::memory_order_acquire)) binder(root);
}

// Answers 1 when there is nothing to ask or the wizard finished, else 0.
int32_t UiStartUpServices::LanguageWizardFirstRun() {
    if (Setting("Application", "LanguageWizardFirstRun") == 0) return 1;
    CWideString name;
    name.Assign(u"Language");
    // Any end but a completed walk (a cancel, a wizard that never ran, a quit during it) asks again at
    // the next start.
    if (GetStartUpEntries().RunWizard(name) != WizardResult::kFinished) return 0;
    // Cleared here and not by a page of the wizard, unlike the setting FirstRunWizard reads, which
    // FirstRunComplete clears.
    Config_SetUserInt("Application", "LanguageWizardFirstRun", 0);
    return 1;
}

void EnableTrafficAlerts() {
    StartUpEntries& entries = GetStartUpEntries();
    entries.EnableTrafficAlertType();
    entries.RefreshGpsTrafficState();
}

// Nothing here clears HomeScreenUseFirstRun. FirstRunComplete does, so a run that ends without
// reaching it comes up again at the next start.
int32_t FirstRunWizard() {
    if (Setting("Application", "HomeScreenUseFirstRun") == 0) return 1;
    StartUpEntries& entries = GetStartUpEntries();
    // Must come before RunWizard, which is modal: placed after it, the search would begin only
    // once the user had left the pages.
    if (Setting("GPS", "AutoSearchOnFirstRun") != 0) entries.StartGpsSearch();
    CWideString name;
    name.Assign(u"FirstRun");
    return entries.RunWizard(name) == WizardResult::kFinished ? 1 : 0;
}

void UiStartUpServices::RestartOneSecondTimer() {
    // The general GUI root stands in while g_root is null. A root without a timer is passed over,
    // here and in StopOneSecondTimer.
    GuiRoot* root = g_root != nullptr ? g_root : GetGuiRoot();
    if (root != nullptr && root->OneSecondTimer() != nullptr) root->OneSecondTimer()->Restart();
}

void UiStartUpServices::StopOneSecondTimer() {
    GuiRoot* root = g_root != nullptr ? g_root : GetGuiRoot();
    if (root != nullptr && root->OneSecondTimer() != nullptr) root->OneSecondTimer()->Pause();
}

void UiStartUpServices::StartUpServices() {
    StartUpEntries& entries = GetStartUpEntries();
    entries.ProbeBluetoothHelper();
    entries.LoadRoutingProfiles();
    // Messaging is started only when no connection is open yet.
    if (!entries.SdkConnectionOpen()) entries.StartSdkMessaging();
    entries.RegisterMapDrawerFactory();
    EnableTrafficAlerts();
    // The setting is tested first because DataSetReady runs the data set's Setup, which is not
    // wanted when updates are off.
    if (Setting("User Settings", "UpdateContentOnStart") != 0 && entries.DataSetReady())
        entries.StartContentUpdateCheck();
    // Written at each start in this region, so switching the display on there lasts only until the
    // next start.
    if (entries.CurrentRegion() == kRegionNoSpeedLimitDisplay)
        Config_SetUserInt("Speed Warnings", "DisplaySpeedLimit", 0);
    entries.PoiStartCheck();
    entries.ReloadUiIfAsked();
    // With 0 or 1 stops GoHome gets true, with 2 or more false. A wizard that did not finish skips
    // the home screen altogether.
    if (FirstRunWizard() == 1) entries.GoHome(g_root, entries.CurrentTripStopCount() <= 1);
    // An existing file is kept here; the forced write in UiShutDown is what renews it.
    WriteDeviceInfo(false);
}

void UiStartUpServices::UiShutDown() {
    StartUpEntries& entries = GetStartUpEntries();
    // App events are cut off first, so that none is forwarded while the parts below are being
    // deleted.
    entries.RemoveAppEvents();
    // Written while the hub and the data sources still exist.
    WriteDeviceInfo(true);
    entries.DestroyDrivingScreen();
    if (Setting("TMC", "EnableAltGpsPort") != 0) entries.ShutDownTmcReceiver();
    entries.DeleteHub();
    entries.DestroyStyleTable();
    entries.DeleteDataSources();
    entries.DeleteWizMgr();
    entries.DestroySettingsBindings();
    entries.DestroyWidgetPool();
    // From here on the timer functions and RequestQuit use their fallbacks instead of a root that
    // is going away.
    g_root = nullptr;
}

namespace {
std::atomic<AppInfoWriter> g_appInfoWriter{nullptr};
} // namespace

void SetAppInfoWriter(AppInfoWriter writer) {
    g_appInfoWriter.store(writer, std::memory_order_release);
}

bool StartUpEntries::WriteAppInfoDocument(const CWideString& path) {
    // Loaded once, so that the null test and the call see the same function even if another thread
    // replaces it in between.
    const AppInfoWriter writer = g_appInfoWriter.load(std::memory_order_acquire);
    return writer != nullptr && writer(path);
}

// 0 covers two cases, a file that was kept and a write that failed; callers here ignore the
// answer.
int32_t WriteDeviceInfo(bool force) {
    StartUpEntries& entries = GetStartUpEntries();
    CWideString path = entries.GlobalSaveDir();
    // The folder brings its own separator, so the name is appended directly.
    path.Append(kDeviceInfoFile);
    if (!force) {
        CFileSystem* files = GetFileSystem();
        // A folder of that name is no file to keep: the writer is left to fail on it.
        if (files != nullptr && files->IsFile(path.GetBuffer()) != 0) return 0;
    }
    // A file that cannot be written changes nothing of the start or the end.
    return entries.WriteAppInfoDocument(path) ? 1 : 0;
}

// During a replay the request ends only the replay, and a second one is needed to leave the
// program. A refused confirmation returns before the wait cursor is shown.
void QuitApplication() {
    StartUpEntries& entries = GetStartUpEntries();
    if (entries.ReplayRunning()) {
        entries.StopReplay(platform::GetTickCount());
        return;
    }
    if (!entries.ConfirmQuit()) return;
    entries.ShowWaitCursor(g_root);
    entries.RequestQuit(g_root);
}

// ---- the first-run pages ----

int32_t FirstRunComplete(QorWidget*, QorWidget*) {
    WizMgr* manager = WizMgr::Instance();
    // A non-zero NewRoutingProfile skips the save once: it is read here and reset to 0 just below.
    // Without a manager the profile is saved.
    if (manager == nullptr || manager->NewRoutingProfile == 0) GetStartUpEntries().SaveActiveRoutingProfile();
    if (manager != nullptr) manager->NewRoutingProfile = 0;
    Config_SetUserInt("Application", "HomeScreenUseFirstRun", 0);
    if (manager != nullptr) manager->Next(1);
    return 0;
}

int32_t OnClickAcceptEULA(QorWidget*, QorWidget*) {
    WizMgr* manager = WizMgr::Instance();
    // The truck fork is taken once. The setting is cleared before the fork, so a later acceptance
    // takes the plain Next(1). Region 3 gives "truck_eu"; any other number, 0 for unknown
    // included, gives "truck".
    if (Setting("Application", "TruckRoutingFirstRun") != 0) {
        Config_SetUserInt("Application", "TruckRoutingFirstRun", 0);
        CWideString fork;
        fork.Assign(GetStartUpEntries().CurrentRegion() == kRegionTruckEu ? u"truck_eu" : u"truck");
        if (manager != nullptr) manager->TakeFork(fork, true);
        return 0;
    }
    if (manager != nullptr) manager->Next(1);
    return 0;
}

// Does not go through QuitApplication, so neither a running replay nor ConfirmQuit can hold back
// the quit after a refusal.
int32_t OnClickDeclineEULA(QorWidget*, QorWidget*) {
    if (WizMgr* manager = WizMgr::Instance()) manager->Cancel();
    StartUpEntries& entries = GetStartUpEntries();
    // The cursor stays on until the program has gone.
    entries.ShowWaitCursor(g_root);
    entries.RequestQuit(g_root);
    return 0;
}

int32_t OnClickQuitTrovela(QorWidget*, QorWidget*) {
    QuitApplication();
    return 0;
}

int32_t RestoreConfigDefaults(QorWidget*, QorWidget*) {
    // The user layer is only marked here, and this must precede the quit request.
    GetStartUpEntries().MarkUserSettingsForReset();
    QuitApplication();
    return 0;
}

int32_t ReturnToOriginCheck(QorWidget* source, QorWidget* dialog) {
    // Only the button named "ReturnBtn" changes the trip; any other source just closes the dialog.
    // The trip is changed before the dialog closes.
    if (source != nullptr && source->Name().EqualsText(u"ReturnBtn")) GetStartUpEntries().MakeReturnTrip();
    if (dialog != nullptr) dialog->Close(1, 0);
    return 0;
}
