// The application object's start and end and its answers to the system: the module's dependency
// list, Start, Init's steps, the "QorMain" thread, the splash, the program events answered on the
// sending thread, the memory clean-up, the data card and the storage card.
#include <malloc.h>

#include <atomic>
#include <cctype>
#include <cstring>

#include "alert/AlertUnits.h"
#include "app/AppContainerRoot.h"
#include "app/AppSdkGuidance.h"
#include "app/AppFlowTraffic.h"
#include "app/AppTmcReceiver.h"
#include "app/AppTrafficAlerts.h"
#include "app/UiStartUp.h"
#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/QorAppContainer.h"
#include "app/UiThreadState.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CPeriodicTimer.h"
#include "dqorutil/CThread.h"
#include "dqorutil/CTimeZoneService.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/WideLiteral.h"
#include "geocode/GeoModule.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grfxengine/qorsurfacemgr_common/GfxLayer.h"
#include "grid/GridModule.h"
#include "guidance/GuidanceMapDrawers.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "msg/MsgRecords.h"
#include "msg/SdkCore.h"
#include "map/MapModule.h"
#include "platform/kernel/Clock.h"
#include "platform/power/Power.h"
#include "platform/window/MessageQueue.h"
#include "poi/POIModule.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "stopmgr/StopListModule.h"
#include "traffic/TrafficModule.h"
#include "trip/TripModule.h"
#include "widgets/QorWidget.h"
#include "app/CHC/CHC.h"

namespace {

namespace win = platform::window;

// Parameters of event 19: OnShow posts the first of these, OnHide the second.
constexpr uint32_t kUiStateShown = 0;
constexpr uint32_t kUiStateHidden = 3;
constexpr int32_t kEventUiState = 19;
constexpr int32_t kEventPowerNotice = 6;
constexpr int32_t kStorageRetries = 7;
constexpr int32_t kStorageSleepMs = 1000;
constexpr int32_t kCardBackSleepMs = 100;
// The guidance map's subscriber destinations: every client, and the shared-memory notifier.
constexpr int32_t kSdkAllDestinations = -1;
constexpr int32_t kSdkSharedMemory = -2;

// Gives 0 when the store does not exist, so a caller that takes 0 as "off" (recording, splash,
// soft keyboard) works without one. Where 0 is a meaningful value the caller has to test the store
// itself, as ApplyTimeZoneOverride does.
int32_t SettingInt(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

using wideliteral::Wide;

// Tries the word at each position of the text and ignores letter case, so it also matches inside a
// longer word: "/ForceDims" contains "forcedims". An empty text contains nothing. The casts to
// unsigned char are needed because tolower is undefined for negative char values.
bool ContainsNoCase(const char* text, const char* word) {
    const size_t n = std::strlen(word);
    for (const char* p = text; *p != '\0'; ++p) {
        size_t i = 0;
        while (i < n && p[i] != '\0' &&
               std::tolower(static_cast<unsigned char>(p[i])) == std::tolower(static_cast<unsigned char>(word[i])))
            ++i;
        if (i == n) return true;
    }
    return false;
}

// The heap gives unused memory back to the system; nothing finer exists here.
class MemoryCleanupListener final : public CEventListener {
public:
    // Construction only names the event; Init subscribes it afterwards. The destructor
    // unsubscribes, so resetting the owning pointer is enough to end it.
    MemoryCleanupListener() : CEventListener(kEventReleaseCaches, 0) {}
    ~MemoryCleanupListener() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        // The argument is the slack to leave at the top of the heap: with 0 as much as possible
        // goes back.
        malloc_trim(0);
        return 0;
    }
};

// The application whose program-event callbacks are registered (the bus calls plain functions).
std::atomic<QorAppContainer*> g_registered{nullptr};

// The GPS manager's requirement on the display, as the platform holds it.
std::atomic<platform::power::RequirementHandle> g_displayRequirement{0};

// Plain function handed to the GPS manager by Init. It keeps at most one requirement at a time,
// with 0 standing for none, and a call with hold false just gives up the one held, whatever the
// device argument.
void HoldDevicePower(const char* device, bool hold) {
    namespace power = platform::power;
    // The new requirement is taken before the old one is released, so holding twice in a row
    // leaves no gap in which the display could power down. The exchange gives each old handle to
    // exactly one caller, which releases it once.
    const power::RequirementHandle taken =
        hold ? power::SetPowerRequirement(device, power::kDeviceStateD0, power::kRequirementByName) : 0;
    if (const power::RequirementHandle before = g_displayRequirement.exchange(taken))
        power::ReleasePowerRequirement(before);
}

} // namespace

// ---- the module ----

void QorAppContainer::AddDependencies() {
    // The order is the release order at the end; the two engines come first and again later.
    AddDependency(ConfigModule::Instance());
    AddDependency(GrfxEngineModule::Instance());
    AddDependency(CHC::Instance());
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(GeoModule::Instance());
    AddDependency(GPSData::Instance());
    AddDependency(GrfxEngineModule::Instance());
    AddDependency(GridModule::Instance());
    AddDependency(GuidanceModule::Instance());
    AddDependency(MapModule::Instance());
    AddDependency(POIModule::Instance());
    AddDependency(StopListModule::Instance());
    AddDependency(TripModule::Instance());
    AddDependency(TrafficModule::Instance());
}

// Called by the window with its command line. On success the reference taken here stays until
// WaitAndRelease drops it; on failure it is dropped before returning. Options and window are
// stored before EnsureInit because Init passes them to the display and the thread it starts reads
// the hide option for the splash.
int32_t QorAppContainer::Start(win::HWND window, const char* commandLine, const AppWindowCallbacks* callbacks) {
    if (commandLine != nullptr) {
        m_hideOption = ContainsNoCase(commandLine, "hide");
        m_forceDimsOption = ContainsNoCase(commandLine, "forcedims");
        m_asrGrammarOption = ContainsNoCase(commandLine, "output_asr_grammar");
    }
    m_window = window;
    AddRef();
    if (DataSetInfo* dataSet = ConfigModule::Instance().GetDataSetInfo()) dataSet->Setup(false, false);
    if (!IsInitialised() && !IsShutDown()) EnsureInit();
    // The window would otherwise end through its exit path with status 0, a failed start reported as
    // success: it hears of the failure here and tears down with its error.
    if (m_initFailed) {
        Release();
        return kStartFailed;
    }
    AppContainerRoot* root = Root();
    if (callbacks != nullptr) {
        // The root holds them: the key handlers and the SDK's window requests reach the window there.
        if (root != nullptr) {
            root->initialHook = callbacks->initial;
            root->stateHook = callbacks->showHide;
            root->resizeHook = callbacks->resize;
            root->inputPanelQueryHook = callbacks->inputPanelQuery;
            root->lastHook = callbacks->last;
        }
        // The hooks are in the root before this call, so whatever the window does in answer finds
        // them set.
        if (callbacks->initial != nullptr) callbacks->initial(0);
    }
    if (root != nullptr) {
        // The window is told to hide through its own hook, so without callbacks the hide option
        // merely suppresses the splash.
        if (m_hideOption && root->stateHook != nullptr) root->stateHook(0, 1);
        root->asrGrammarOutput = m_asrGrammarOption;
    }
    return 0;
}

CQorSurfaceMgr* QorAppContainer::AcquireSurfaceMgr() { return GetSurfaceMgr(); }

// The root receives m_surfaceMgr as it stands now, so SetSurfaceMgr has to come first; Init keeps
// that order.
AppContainerRoot* QorAppContainer::CreateRoot(win::HWND window) {
    return HeapNew<AppContainerRoot>(window, *this, m_surfaceMgr, &ProgramStartUpServices());
}

// Leaves m_mainThread either null or pointing to a thread with a handle.
bool QorAppContainer::StartMainThread() {
    m_mainThread = StartThread(kMainThreadName, &QorAppContainer::QorMainThread, this, CThread::kPriorityNormal,
                               kMainThreadStack);
    // A thread object can come back without a running thread behind it. It is released and
    // forgotten here, so that StopMainThread, which tests for null alone, does not wait for a
    // thread that never ran.
    if (m_mainThread != nullptr && m_mainThread->Handle() == nullptr) {
        m_mainThread->Release();
        m_mainThread = nullptr;
    }
    return m_mainThread != nullptr;
}

// The surface manager takes a plain function, so the object is looked up here. Init opens the
// display before RegisterBusCallbacks has stored the application, and for a call in that time
// Instance() stands in.
void QorAppContainer::RelayoutRoot() {
    QorAppContainer* app = g_registered.load(std::memory_order_acquire);
    (app != nullptr ? *app : Instance()).Relayout();
}

// Does nothing until the root exists, which is the case while Init opens the display. It just
// marks the root for layout and redraw, where OnDisplayChanged lays the children out at once.
void QorAppContainer::Relayout() {
    AppContainerRoot* root = Root();
    if (root == nullptr || m_surfaceMgr == nullptr) return;
    const DisplayInfo info = m_surfaceMgr->GetDisplayInfo(false);
    root->SetRect(0, 0, LogicalWidth(info), LogicalHeight(info));
    root->SetState(WidgetState::kNeedsLayout, true);
    root->SetState(WidgetState::kNeedsRedraw, true);
}

// Without a settings store the override is set to 0. With one, a negative setting leaves the
// service as it is: -1 changes nothing, while 0 or 60 is passed on.
void QorAppContainer::ApplyTimeZoneOverride(CTimeZoneService* service) {
    if (service == nullptr) return;
    if (GetConfigStore() == nullptr) {
        service->SetOverride(0);
        return;
    }
    const int32_t zone = SettingInt("Application", "TimeZoneOverride");
    if (zone >= 0) service->SetOverride(zone);
}

// Each failing step breaks out of the block with ok still false, and the tail then signals the
// end. The event is reset first because WaitAndRelease waits on it and an earlier run may have
// left it set.
int QorAppContainer::Init() {
    m_endedEvent.Reset();
    bool ok = false;
    do {
        CQorSurfaceMgr* manager = AcquireSurfaceMgr();
        if (manager == nullptr) break;
        // Stored before the display is opened, since the re-layout callback handed to
        // RotateDisplay reads it, and so do CreateRoot and ShowSplash later.
        SetSurfaceMgr(manager);
        // A display that is already open is kept as it is; otherwise any answer but 0 from
        // RotateDisplay ends the start.
        if (!manager->IsDisplayOpen() &&
            manager->RotateDisplay(m_window, &QorAppContainer::RelayoutRoot, m_forceDimsOption ? 1u : 0u) != 0)
            break;
        // Has to be settled before the main thread starts, because RunMainThread asks Recording()
        // to decide whether to set up the input replay.
        SetRecording(SettingInt("Internal", "UserInput_Record") != 0);
        // A display that reports no usable density counts as 96 dpi, so the gesture thresholds
        // never come from 0 or a negative number.
        const int32_t dpi = manager->GetDpi();
        SetGestureThresholds(GestureThresholds::ForDpi(dpi > 0 ? dpi : 96));
        // The queue reads the two pauses itself.
        if (StartQueue() == 0) break;
        // Before the root's screens make their maps, which read the drawer sections (the chevron's
        // among them) when they load.
        Guidance_RegisterMapDrawers();
        // Before the GPS manager is made: it takes the display's requirement at once.
        GpsManager::SetBacklightPower(&HoldDevicePower);
        if (SdkCore::Instance().IsInitialised()) App_JoinGuidanceToSdk();
        // The alert texts and settings are in the user's distance units.
        AlertMgr_SetDistanceUnitsSource(GetDistanceUnits);
        AppTrafficAlerts_Install();
        AppFlowTraffic_Install();
        AppTmcReceiver_Install();
        // Root() is tested as well as the returned pointer, because the later steps reach the root
        // through Root().
        if (CreateRoot(m_window) == nullptr || Root() == nullptr) break;
        m_merge.keyboardKind.store(Root()->GetKeyboardType(), std::memory_order_release);
        m_merge.deviceSoftKeyboard.store(SettingInt("Hardware", "UseDeviceSoftkeyboard") != 0,
                                         std::memory_order_release);
        // Comes after StartQueue, because the callbacks answer bus events by posting into the
        // queue.
        RegisterBusCallbacks();
        // The one place where ok can become true: Init succeeds exactly when the main thread runs.
        // The steps below do not change the result.
        ok = StartMainThread();
        m_memoryListener = std::make_unique<MemoryCleanupListener>();
        m_memoryListener->Subscribe();
        // Drives the memory clean-up: OnMemoryCleanupTimer sends kEventReleaseCaches on the bus,
        // and the listener subscribed just above trims the heap in answer.
        m_cleanupTimer = std::make_unique<CPeriodicTimer>(kTimerMemoryCleanupId, kTimerMemoryCleanup,
                                                          kTimerMemoryCleanupPeriodMs, true);
        m_cleanupTimer->Restart();
        ApplyTimeZoneOverride(GetTimeZoneService());
    } while (false);
    // Start reads this flag to tell the window of the failure by its return value.
    m_initFailed = !ok;
    if (!ok) {
        // No main thread will set the event after a failed start, so it is set here; otherwise
        // WaitAndRelease would wait for ever.
        m_endedEvent.Set();
        win::PostMessage(m_window, kExitMessage, 0, 0);
    }
    return ok ? 1 : 0;
}

void QorAppContainer::StopMainThread() {
    if (m_mainThread == nullptr) return;
    CThread::StopAndRelease(m_mainThread, true, false, CThread::kNoTimeLimit);
    m_mainThread = nullptr;
}

// Undoes Init. The sources of new work (timers, listener, bus callbacks) go first, then the main
// thread, and the queue after it, so that nothing registered here still posts into a stopped
// queue. While a restart is in progress everything is left standing. The answer is 1 either way.
int QorAppContainer::Uninit(int, int) {
    if (m_restartInProgress.load(std::memory_order_acquire)) return 1;
    m_cleanupTimer.reset();
    m_memoryListener.reset();
    DeleteHoldTimer();
    StopPlayer();
    RemoveBusCallbacks();
    StopMainThread();
    StopQueue();
    DeleteDataSourceMgr();
    AppTrafficAlerts_Remove();
    AppFlowTraffic_Remove();
    AppTmcReceiver_Remove();
    AlertMgr_SetDistanceUnitsSource(nullptr);
    App_LeaveGuidanceSdk();
    // The function is withdrawn before the requirement is dropped; the other way round the GPS
    // manager could take a new one in between, which nothing here would release.
    GpsManager::SetBacklightPower(nullptr);
    HoldDevicePower(nullptr, false);
    return 1;
}

// The counterpart of a successful Start: blocks until RunMainThread ends, or returns at once if
// Init has failed, then drops the reference Start took. The object must not be used by this caller
// afterwards.
int32_t QorAppContainer::WaitAndRelease() {
    platform::WaitForSingleObject(&m_endedEvent, AppEventQueue::kInfinite);
    Release();
    return 0;
}

// ---- "QorMain" ----

uint32_t QorAppContainer::QorMainThread(void* self) { return static_cast<QorAppContainer*>(self)->RunMainThread(); }

// The body of the user-interface thread. RunModal keeps it here for as long as the root runs;
// after that the event and the exit message tell the window that the program may end. The splash's
// status becomes the thread's exit code, so 0 is the normal end.
uint32_t QorAppContainer::RunMainThread() {
    const int32_t splash = ShowSplash(false);
    if (splash == 0) {
        if (Recording()) SetUpInputReplay();
        // A separate launcher may show its own splash window, found by class and title. It is
        // asked to close once ShowSplash has answered 0, which includes the case where the splash
        // is switched off.
        const win::HWND launcher = win::FindWindow("Splash WndCls", u"Splash");
        if (launcher != win::kNoWindow) win::PostMessage(launcher, kExitMessage, 0, 0);
        if (AppContainerRoot* root = Root()) root->RunModal(root);
    }
    // Also when the splash failed: the window waits for this end before it lets the program go.
    m_endedEvent.Set();
    win::PostMessage(m_window, kExitMessage, 0, 0);
    return uint32_t(splash);
}

// The storage image wins over the setting. Otherwise 2 picks the truck image and any other value,
// such as 1, the plain one.
const char16_t* QorAppContainer::SplashImageName(bool storageMode, int32_t showSplash) {
    if (storageMode) return u"sdout";
    return showSplash == 2 ? u"splash_truck" : u"splash";
}

// Answers 0 both when the splash is shown and when it is deliberately skipped, so that
// RunMainThread goes on; -1 means there is no surface manager. With the hide option m_splashOn
// still follows the setting, though nothing is drawn.
int32_t QorAppContainer::ShowSplash(bool storageMode) {
    CQorSurfaceMgr* manager = m_surfaceMgr;
    if (manager == nullptr) return -1;
    const int32_t setting = SettingInt("User Settings", "ShowSplash");
    m_splashOn = setting != 0;
    if (!m_splashOn || m_hideOption) return 0;
    CWideString folder;
    if (ConfigStore* store = GetConfigStore()) folder = store->GetRuntimeDir();
    // The folder must end in a separator: a runtime directory "C:\App" becomes "C:\App\", while
    // one ending in "\" or "/" stays. An empty one is replaced by the default, which is used as it
    // is.
    if (folder.GetLength() == 0) folder = Wide(kDefaultProgramDir);
    else if (const char16_t last = folder.GetBuffer()[folder.GetLength() - 1]; last != u'\\' && last != u'/')
        folder.Append(u"\\");
    return manager->ShowSplash(folder, SplashImageName(storageMode, setting));
}

// ---- program events ----

void QorAppContainer::RegisterBusCallbacks() {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr || m_busCallbacks) return;
    // The tap query (71) is the queue's own listener.
    static const uint32_t kIds[] = {kBusPostAppEvent, kBusPowerNotice, kBusDisplayTypeChanged};
    // Stored before the callback is added, so that an event arriving immediately already finds its
    // application in OnBusEvent.
    g_registered.store(this, std::memory_order_release);
    bus->AddCallback(&QorAppContainer::OnBusEvent, kIds, 3);
    bus->SetAppHook(&AppEventForwarder);
    m_busCallbacks = true;
}

// May be called without a registration or twice; the flag makes the extra call do nothing.
void QorAppContainer::RemoveBusCallbacks() {
    if (!m_busCallbacks) return;
    if (CEventBus* bus = GetEventBus()) {
        bus->RemoveCallback(&QorAppContainer::OnBusEvent);
        // The hook is cleared only while it is still ours, so a hook set by someone else survives.
        if (bus->GetAppHook() == &AppEventForwarder) bus->SetAppHook(nullptr);
    }
    QorAppContainer* self = this;
    // Clears the pointer only if it still names this object. The local copy is needed because a
    // failed exchange writes the value it found into it.
    g_registered.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    m_busCallbacks = false;
}

// Runs on the sender's thread. After RemoveBusCallbacks has cleared the pointer, a late event is
// answered with 0.
int32_t QorAppContainer::OnBusEvent(uint32_t id, CEventPayload* payload) {
    QorAppContainer* app = g_registered.load(std::memory_order_acquire);
    return app != nullptr ? app->AnswerBusEvent(id, payload) : 0;
}

int32_t QorAppContainer::AnswerBusEvent(uint32_t id, CEventPayload* payload) {
    switch (id) {
    case kBusPostAppEvent:
        // The kind is checked before the cast, because the payload's type is known from nothing
        // else.
        if (payload != nullptr && payload->kind == kPayloadAppEvent) {
            auto* event = static_cast<AppEventPayload*>(payload);
            const AppPoint point{int32_t(event->x), int32_t(event->y)};
            // The payload carries the answer back: the event code that came in is overwritten with
            // PostEvent's result, so the sender must not expect to find its code there afterwards.
            event->code = uint32_t(PostEvent(int32_t(event->code), int32_t(event->param), point, nullptr, false));
        }
        return 0;
    case kBusPowerNotice:
        Post(kEventPowerNotice, 0, AppPoint{}, nullptr, false, true);
        return 0;
    case kBusDisplayTypeChanged:
        // The root's widgets belong to the UI thread: from elsewhere the re-layout goes there as event 2.
        if (IsUiThread()) OnDisplayChanged(AppEvent{});
        else PostEvent(AppCode::kDisplayChanged, 0, AppPoint{}, nullptr, false);
        return 0;
    default: return 0;
    }
}

QorAppContainer* QorAppContainer::Registered() {
    return g_registered.load(std::memory_order_acquire);
}

// The timer is paused while the listeners release their caches and restarted afterwards, so the
// next period counts from the end of the clean-up, however long it took.
void QorAppContainer::OnMemoryCleanupTimer() {
    if (m_cleanupTimer) m_cleanupTimer->Pause();
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventReleaseCaches, nullptr);
    if (m_cleanupTimer) m_cleanupTimer->Restart();
}

// ---- showing, hiding and what the window asks ----

void QorAppContainer::OnShow() {
    if (!IsInitialised()) return;
    PostEvent(kEventUiState, int32_t(kUiStateShown), AppPoint{}, nullptr, false);
    if (m_surfaceMgr) m_surfaceMgr->Resume();
}

void QorAppContainer::OnHide() {
    if (!IsInitialised()) return;
    // An SDK client that takes the guidance map keeps the screens running behind the hidden window.
    if (!GuidanceMapSubscribed())
        PostEvent(kEventUiState, int32_t(kUiStateHidden), AppPoint{}, nullptr, false);
    // Drawing pauses even when a client subscribes to the guidance map; only the hidden state is
    // withheld from the screens in that case.
    if (m_surfaceMgr) m_surfaceMgr->Pause();
}

bool QorAppContainer::GuidanceMapSubscribed() {
    // Asking would start the SDK core; without a running core no client has subscribed.
    if (!SdkCore::Instance().IsInitialised()) return false;
    // Either subscription alone is enough to count as a client.
    return IsSubscribed(MSG_ID_GuidanceMap, kSdkAllDestinations) ||
           IsSubscribed(MSG_ID_GuidanceMap, kSdkSharedMemory);
}

int32_t QorAppContainer::IsDrawingActive() {
    if (!IsInitialised() || m_surfaceMgr == nullptr) return 0;
    return m_surfaceMgr->IsDrawingEnabled() ? 1 : 0;
}

int32_t QorAppContainer::IsGuidanceBusy() {
    if (!IsInitialised()) return 0;
    return GuidanceBusy() ? 1 : 0;
}

// Any value other than 0 mutes. The value comes back as given, but before initialisation nothing
// is changed and the answer is 0.
int32_t QorAppContainer::SetMute(int32_t value) {
    if (!IsInitialised()) return 0;
    Speech& speech = Speech::Instance();
    speech.muted.store(value != 0);
    speech.mutedSaved.store(value != 0);
    return value;
}

// Only 0 and 1 change the state, and only with an SDK server connected. Any other value, 5 for
// example, is a plain query: the answer is the state after the call.
int32_t QorAppContainer::SetInputBlocked(int32_t value) {
    if (!SdkServerConnected()) return InputBlocked() ? 1 : 0;
    if (value == 0) BlockInput(false);
    else if (value == 1) BlockInput(true);
    return InputBlocked() ? 1 : 0;
}

// ---- display and devices ----

void QorAppContainer::OnDisplayChanged(const AppEvent&) {
    CQorSurfaceMgr* manager = m_surfaceMgr;
    if (manager == nullptr) return;
    if (!manager->IsDisplayOpen()) manager->RotateDisplay(m_window, &QorAppContainer::RelayoutRoot, 0);
    AppContainerRoot* root = Root();
    if (root != nullptr) {
        // The root's display record and drawing surface follow the new orientation and size first;
        // the root holds the drawing thread itself while it swaps the surface.
        const DisplayInfo info = manager->GetDisplayInfo(true);
        root->OnDisplayChanged(info.nativeOrientation);
    }
    // Drawing pauses while the root's rectangle and children change, so that no frame shows a
    // half-finished layout.
    manager->Pause();
    if (root != nullptr) {
        const DisplayInfo info = manager->GetDisplayInfo(false);
        root->SetRect(0, 0, LogicalWidth(info), LogicalHeight(info));
        root->SetState(WidgetState::kNeedsLayout, true);
        // Laid out at once rather than at the next pass, so the widgets fit the new size before
        // drawing resumes.
        root->LayoutChildren();
        root->SetState(WidgetState::kNeedsRedraw, true);
    }
    // Drawing that another step switched off (the orientation switch sends 38 inside its own
    // suspension) stays off.
    if (manager->IsDrawingEnabled()) manager->Resume();
}

bool QorAppContainer::SimulatedReceiverRunning() {
    return GPSData::Instance().GetReceiverState(kReceiverRouteDemo) == 1;
}

bool QorAppContainer::ReceiverOpen() {
    return GPSData::Instance().IsReceiverOpen() != 0;
}

void QorAppContainer::OnDeviceArrived() {
    // A device plugged in during a route demonstration must not take over from the demo's positions.
    if (SimulatedReceiverRunning()) return;
    // A receiver that is already open is left alone, so a second device does not interrupt its
    // positions.
    if (!ReceiverOpen()) ReopenGps();
}

void QorAppContainer::SleepMs(int32_t ms) {
    if (ms > 0) platform::Sleep(uint32_t(ms));
}

// False without a store, with the caller's string untouched, and false for an empty setting. True
// says that a path is configured, not that it exists; callers ask FolderExists for that.
bool QorAppContainer::ReadMapFolder(CWideString* folder) {
    if (GetConfigStore() == nullptr) return false;
    *folder = Config_GetStringObject("Directories", "LRGridDir");
    return folder->GetLength() > 0;
}

bool QorAppContainer::FolderExists(const CWideString& folder) { return DirectoryExists(folder.GetBuffer()) != 0; }

CWideString QorAppContainer::StorageCardPath() { return Config_GetStringObject("Directories", "StorageCard"); }

void QorAppContainer::CloseGps() { GPSData::Instance().CloseGps(); }

void QorAppContainer::ReopenGps() { GPSData::Instance().OpenGps(); }

// Decides by the map folder and not by the notice: if the folder can still be reached, the
// receiver is reopened and the answer is 0. If it is gone, the bus is told, the storage image is
// shown, the screens are hidden and the answer is -1.
int32_t QorAppContainer::OnDataCardGone() {
    if (!IsInitialised()) return 0;
    CloseGps();
    CWideString folder;
    if (!ReadMapFolder(&folder)) return 0;
    if (!FolderExists(folder)) {
        if (CEventBus* bus = GetEventBus()) bus->Send(kBusDataCardGone, nullptr);
        ShowSplash(true);
        OnHide();
        return -1;
    }
    ReopenGps();
    return 0;
}

int32_t QorAppContainer::OnDataCardBack() {
    if (!IsInitialised()) return 0;
    // Gives the card a moment to be mounted before the folder is looked for; if it is still not
    // there the answer is -1 and the screens stay as they are.
    SleepMs(kCardBackSleepMs);
    CWideString folder;
    if (!ReadMapFolder(&folder) || !FolderExists(folder)) return -1;
    OnShow();
    if (CEventBus* bus = GetEventBus()) bus->Send(kBusDataCardBack, nullptr);
    return 0;
}

void QorAppContainer::OnStoragePathRemoved(const CWideString& path) {
    const CWideString card = StorageCardPath();
    // An empty card setting matches no path. A removed card is reported as forced, so the loss is
    // handled even if the map folder can still be reached.
    if (card.GetLength() > 0 && path.Compare(card, true) == 0) OnStorageNotice(1);
}

// Waits before judging, because storage can vanish briefly. Normally that is one second; after a
// suspend up to seven more, ending as soon as the folder appears: found after the third retry, the
// wait was four seconds. Unless forced, a folder that is there ends the matter.
void QorAppContainer::OnStorageNotice(int32_t forced) {
    CWideString folder;
    if (!ReadMapFolder(&folder)) return;
    SleepMs(kStorageSleepMs);
    if (m_resumedFromSuspend.load(std::memory_order_acquire)) {
        for (int32_t i = 0; i < kStorageRetries && !FolderExists(folder); ++i) SleepMs(kStorageSleepMs);
        // Cleared after use, so the longer wait applies to the first notice after a resume and not
        // to later ones.
        m_resumedFromSuspend.store(false, std::memory_order_release);
    }
    if ((FolderExists(folder) && forced == 0) || m_storageLossHandled) return;
    // Set before the handling, so that a second notice cannot show the message and ask to quit
    // again.
    m_storageLossHandled = true;
    HandleStorageLoss();
    RequestQuit();
}

void QorAppContainer::HandleStorageLoss() {
    CloseGps();
    // What is saved from now on stays in main memory, beside the settings.
    if (ConfigStore* store = GetConfigStore()) {
        // Both save directories move to the settings' own folder before the message appears, so
        // that anything saved while it is open or during the quit no longer goes to the lost card.
        const CWideString own = store->GetConfigDirectory();
        store->SetUserDirectory("LRSaveDir", own);
        store->SetUserDirectory("LRGlobalSaveDir", own);
    }
    if (CEventBus* bus = GetEventBus()) {
        MessageBoxPayload box(0, Config_GetStringObject("GUI", "StorageCardRemoved"), Wide(u"Trovela"));
        bus->Send(kEventMessageBox, &box);
    }
    DQorUtil::Instance().SetUiRunning(false);
    MarkMainLayerDirty();
}

void QorAppContainer::MarkMainLayerDirty() {
    // Deferred: the map layer waits for the next present rather than drawing over the ending screen.
    if (m_surfaceMgr == nullptr) return;
    if (GfxLayer* layer = m_surfaceMgr->MainLayer()) GfxLayer::Invalidate(layer, true, false);
}
