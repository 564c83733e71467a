// The program's start on the user-interface thread and its end there: the UI start-up step, the
// first-run language wizard, the start-up services with the first-run wizard, and the UI shut-down
// step; the UI functions of the first-run pages, the quit, and the device information file.
//
// What the steps reach in the rest of the program goes through StartUpEntries. Each default does what
// the program can do today; entries of parts that are not in the program yet (the traffic state,
// content updates, the place checks, the information document) do nothing, and the SDK's and the
// driving screen's call what their libraries install. Tests install recording fakes with
// SetStartUpEntries.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "app/AppContainerRoot.h"
#include "dqorutil/CWideString.h"

class GuiRoot;
class QorWidget;

// The region number whose speed-limit display is switched off at every start.
constexpr int32_t kRegionNoSpeedLimitDisplay = 4;
// The region number whose truck pages are "truck_eu".
constexpr int32_t kRegionTruckEu = 3;
constexpr const char16_t* kDeviceInfoFile = u"DeviceInfo.xml";

class StartUpEntries {
public:
    virtual ~StartUpEntries() = default;

    // ---- the UI start-up step ----
    virtual void SetEventForwarder();
    virtual void SubscribeAppEvents();
    // The port list of the web-service clients is filled from TCP\Ports when first asked for.
    virtual void SubscribePortListRefresh();
    virtual void BindBaseUIHandlers(GuiRoot* root);

    // The application's wizard manager reset without a stop, the wizard run modally; its end code.
    virtual int32_t RunWizard(const CWideString& name);

    // ---- the start-up services ----
    // Loads the Bluetooth port helper quietly and asks it once whether a search has finished.
    virtual void ProbeBluetoothHelper();
    virtual void LoadRoutingProfiles();
    // The SDK messaging module's entries (SetSdkStartUpEntries); none: false and nothing.
    virtual bool SdkConnectionOpen();
    virtual void StartSdkMessaging();
    // The hub's drawer factories ("Friends", "MapViewerSearch") for map sections of module "qorapp".
    virtual void RegisterMapDrawerFactory();
    virtual void EnableTrafficAlertType() {}
    // The radio as TMC\Enabled says (the receiver opened or closed).
    virtual void RefreshGpsTrafficState();
    virtual bool DataSetReady();
    virtual void StartContentUpdateCheck() {}
    virtual int32_t CurrentRegion();
    virtual void PoiStartCheck();
    virtual void ReloadUiIfAsked() {}
    virtual void StartGpsSearch();
    virtual int32_t CurrentTripStopCount();
    virtual void GoHome(GuiRoot* root, bool showDestinationEntry);
    // The application information document written to path by the writer the screens registered
    // (SetAppInfoWriter); false when it could not be or there is none.
    virtual bool WriteAppInfoDocument(const CWideString& path);
    // The folder the device information file goes to, with its separator ("" when unknown).
    virtual CWideString GlobalSaveDir();

    // ---- the first-run pages and the quit ----
    virtual void SaveActiveRoutingProfile();
    virtual void MarkUserSettingsForReset();
    virtual bool ReplayRunning() { return false; }
    virtual void StopReplay(uint32_t /*tick*/) {}
    // A running content download is confirmed first; true lets the quit go on.
    virtual bool ConfirmQuit() { return true; }
    virtual void ShowWaitCursor(AppContainerRoot* root);
    virtual void RequestQuit(AppContainerRoot* root);
    // The current view's trip becomes the way back to the stored return point (the trip operations'
    // ReturnTrip).
    virtual void MakeReturnTrip();

    // ---- the UI shut-down step ----
    virtual void RemoveAppEvents();
    // The driving screen's library installs its step (SetDrivingScreenDestroyer); none: nothing.
    virtual void DestroyDrivingScreen();
    // The receiver the setting opened is closed (asked only with TMC\EnableAltGpsPort set).
    virtual void ShutDownTmcReceiver();
    virtual void DeleteHub();
    virtual void DestroyStyleTable() {}
    virtual void DeleteDataSources();
    virtual void DeleteWizMgr();
    virtual void DestroySettingsBindings();
    virtual void DestroyWidgetPool();
};

// The step that deletes the driving screen object at the UI end (the driving screen's library sets it).
using DrivingScreenDestroyer = void (*)();
void SetDrivingScreenDestroyer(DrivingScreenDestroyer destroyer);

// The places' start-up check (the POI import wizard installs it): PoiStartCheck's default runs it.
using PoiStartCheckEntry = void (*)();
void SetPoiStartCheck(PoiStartCheckEntry entry);

// What the start-up services ask of the live messaging controller's module: whether a messenger
// connection is open, and the messenger's start (the module installs both; null members: none).
struct SdkStartUpEntries {
    bool (*connectionOpen)() = nullptr;
    void (*startMessaging)() = nullptr;
};
void SetSdkStartUpEntries(SdkStartUpEntries entries);

// The screens' library binds its UI functions after the application's own (null: none).
using ScreenHandlerBinder = void (*)(GuiRoot* root);
void SetScreenHandlerBinder(ScreenHandlerBinder binder);

// The entries in force (the defaults unless a test installed its own); null puts the defaults back.
StartUpEntries& GetStartUpEntries();
void SetStartUpEntries(StartUpEntries* entries);
// The writer of the application information document (the driving screen's); null: none.
using AppInfoWriter = bool (*)(const CWideString& path);
void SetAppInfoWriter(AppInfoWriter writer);

// The root's start and end steps for the program.
class UiStartUpServices : public AppRootServices {
public:
    void UiStartUp() override;
    int32_t LanguageWizardFirstRun() override;
    void BindUIHandlers(GuiRoot* root, int32_t which) override;
    void StartUpServices() override;
    // The GUI root's one-second timer ("App_OneSecondTimer", event 60): dialogs time out by it.
    void RestartOneSecondTimer() override;
    void StopOneSecondTimer() override;
    void UiShutDown() override;
};

// The program's root services (one for the process).
UiStartUpServices& ProgramStartUpServices();

// 1 when no first run is needed or the first-run wizard completed, else 0.
int32_t FirstRunWizard();
void EnableTrafficAlerts();
// Writes the device information file; without force an existing file is kept. 1 when written.
int32_t WriteDeviceInfo(bool force);
void QuitApplication();

// The root the first-run functions act on: the one whose handlers were bound last (null before).
AppContainerRoot* StartUpRoot();
void SetStartUpRoot(AppContainerRoot* root);

// UI functions of the first-run pages.
int32_t FirstRunComplete(QorWidget* source, QorWidget* dialog);
int32_t OnClickAcceptEULA(QorWidget* source, QorWidget* dialog);
int32_t OnClickDeclineEULA(QorWidget* source, QorWidget* dialog);
int32_t OnClickQuitTrovela(QorWidget* source, QorWidget* dialog);
int32_t RestoreConfigDefaults(QorWidget* source, QorWidget* dialog);
int32_t ReturnToOriginCheck(QorWidget* source, QorWidget* dialog);
