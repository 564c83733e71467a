// The application object as the rest of the program sees it: the entry through which any thread posts
// an application event for the user-interface thread, the prioritised queue behind it, the UI loop that
// every modal run starts on a thread of its own ("UIMsgHandlerThread"), and the dispatch of each event
// code to the GUI root, the key handlers and the application's notification handler.
//
// Posting: input codes (27-56) are dropped while input is blocked; codes outside 1-130, and every code
// while there is no queue, are dropped; points are turned to the display orientation, key-down codes
// are turned by RotateArrowKey; then the record is queued (a refused duplicate calls its completion
// with 0). A sink installed with SetEventSink takes posted events instead of the queue: tests of the
// engines watch what they post there.
//
// Threads: PostEvent from any thread; the sink is called under the container's lock, so once
// SetEventSink has returned no call into the sink it replaced is running. DispatchEvent, the key
// handlers and the loop body run on the UI thread. The flags read by posting threads are atomic.
// Exactly one loop takes events at a time: a nested run starts its loop thread while the outer loop's
// thread waits inside its dispatch.
// Failure: PostEvent answers 0 in every case; a full pool drops the event without its completion.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/AppEvent.h"
#include "app/AppEventQueue.h"
#include "app/AppMainBase.h"
#include "app/MacroThread.h"
#include "dqorutil/CModule.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/Rect.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "platform/kernel/WaitObjects.h"

class CBlockPool;
class AppContainerRoot;
class CEventPayload;
class CThread;
class CTimeZoneService;
class CEventListener;
class CPeriodicTimer;
class CQorSurfaceMgr;
class GuiRoot;
class QorWidget;
struct UIEvent;

// Where posted events go instead of the queue (tests).
class AppEventSink {
public:
    virtual ~AppEventSink() = default;
    // false when the event was refused (a duplicate of one already waiting).
    virtual bool Enqueue(const AppEvent& event) = 0;
};

// One modal run: the widget that runs, set when the run is over, and its result.
struct ModalRun {
    QorWidget* widget = nullptr;
    platform::KernelEvent* done = nullptr;
    int32_t result = 0;
};

// One point of a press's track, at the tick it was taken.
struct TouchSample {
    int32_t x;
    int32_t y;
    uint32_t tick;
};

// The gesture distances and speeds, scaled to the display's pixels per inch.
struct GestureThresholds {
    int32_t flickSpeedSquared = 10000; // (pixels per second)^2
    int32_t speedCap = 1000;           // pixels per second
    int32_t dragDistance = 20;
    int32_t zoomStartDistance = 20;
    int32_t zoomReanchorDistance = 20;
    int32_t zoomStepDistance = 5;

    static GestureThresholds ForDpi(int32_t dpi);
};

// A velocity in pixels per second.
struct FlickVelocity {
    int32_t vx;
    int32_t vy;
};

// UI key codes the key handlers know.
namespace AppKey {
constexpr int32_t kBackspace = 8;
constexpr int32_t kTab = 9;
constexpr int32_t kReturn = 13;
constexpr int32_t kShift = 16;
constexpr int32_t kControl = 17;
constexpr int32_t kCapsLock = 20;
constexpr int32_t kDelete = 46;
constexpr int32_t kArrowFirst = 136; // 136 to 139: the four arrows
constexpr int32_t kArrowLast = 139;
constexpr int32_t kSoftKeyFirst = 257; // 257 to 261 and 265: to the top dialog
constexpr int32_t kSoftKeyLast = 261;
constexpr int32_t kVolumeUp = 262;
constexpr int32_t kVolumeDown = 263;
constexpr int32_t kInitialCallbackKey = 264;
constexpr int32_t kSoftKeyExtra = 265;
} // namespace AppKey

class QorAppContainer : public AppMainBase, public CModule, private MacroHost {
public:
    // The window message that ends the main window, posted when the user interface has ended or
    // could not start; the launcher's splash window gets it too.
    static constexpr uint32_t kExitMessage = 1279;
    static constexpr int32_t kStartFailed = -1;
    static constexpr const char* kMainThreadName = "QorMain";
    static constexpr uint32_t kMainThreadStack = 8192;
    // Program events the application answers on the sending thread.
    static constexpr uint32_t kBusPostAppEvent = 9;
    static constexpr uint32_t kBusDisplayTypeChanged = 38;
    static constexpr uint32_t kBusPowerNotice = 75;
    static constexpr uint32_t kBusDataCardBack = 58;
    static constexpr uint32_t kBusDataCardGone = 59;
    // How long GPS activity keeps guidance busy.
    static constexpr uint32_t kGuidanceActivityMs = 1000;
    // The folder of the splash images when the program's own folder is not known.
    static constexpr const char16_t* kDefaultProgramDir = u"\\program files\\trovela\\";

    // The result of every modal run that ends because the program quits.
    static constexpr int32_t kQuitResult = 0x7FFFFFFE;
    static constexpr uint32_t kPoolPageBytes = 4096;
    static constexpr const char* kLoopThreadName = "UIMsgHandlerThread";
    static constexpr uint32_t kLoopThreadStack = 65536;
    // The result of a modal run that ends without EndModal (its begin step refused the loop).
    static constexpr int32_t kNoModalResult = -1;
    // The input recording: a bare name, which the file system puts at the device's root.
    static constexpr const char* kRecordingFile = "user_input.bin";

    using SleepFn = void (*)(int32_t ms);

    QorAppContainer();
    virtual ~QorAppContainer();
    QorAppContainer(const QorAppContainer&) = delete;
    QorAppContainer& operator=(const QorAppContainer&) = delete;

    // The program's one application object.
    static QorAppContainer& Instance();
    // The object whose bus callbacks are installed (its Init ran), or null.
    static QorAppContainer* Registered();

    // ---- the application's start and end ----
    // Reads the options, references the modules, runs Init once and installs the window's callbacks
    // in the root; 0, or kStartFailed when Init failed (the reference dropped again; Init has also
    // posted the exit message).
    int32_t Start(platform::window::HWND window, const char* commandLine,
                  const AppWindowCallbacks* callbacks) override;
    // Waits for the user interface to end, then drops the reference Start took; 0.
    int32_t WaitAndRelease() override;
    const char* GetName() const override { return "QorAppContainer"; }
    const char16_t* GetAppName() override { return u"Trovela"; }
    // The body of "QorMain": splash, the launcher's splash closed, the root's run, the end signalled.
    static uint32_t QorMainThread(void* window);
    uint32_t RunMainThread();
    // 0 shown or skipped, -1 without a surface manager, else the surface manager's answer.
    int32_t ShowSplash(bool storageMode);
    // Set once the user interface has ended (or never started).
    platform::KernelEvent& EndedEvent() { return m_endedEvent; }
    bool HideOption() const { return m_hideOption; }
    bool ForceDimsOption() const { return m_forceDimsOption; }
    bool AsrGrammarOption() const { return m_asrGrammarOption; }
    // The restart step keeps timers and threads alive through Uninit.
    void SetRestartInProgress(bool on) { m_restartInProgress = on; }
    bool MainThreadRunning() const { return m_mainThread != nullptr; }
    bool CleanupTimerRunning() const { return m_cleanupTimer != nullptr; }
    CPeriodicTimer* CleanupTimer() const { return m_cleanupTimer.get(); }
    // Application\TimeZoneOverride given to the service when 0 or more; zone 0 without a store.
    static void ApplyTimeZoneOverride(CTimeZoneService* service);

    // ---- what the window and the SDK ask ----
    int32_t IsGuidanceBusy() override;
    void OnHide() override;
    void OnShow() override;
    int32_t IsDrawingActive() override;
    int32_t IsHideBlocked() { return 0; }
    // Both mute flags of the speech module; the value.
    int32_t SetMute(int32_t value);
    // The SDK side: only answers the flag while no SDK server is connected; else 0 clears, 1 sets it.
    int32_t SetInputBlocked(int32_t value);

    // The splash image's name: "sdout" in storage mode, "splash_truck" for ShowSplash 2, else "splash".
    static const char16_t* SplashImageName(bool storageMode, int32_t showSplash);
    // The answer to program events 9, 75 and 38 on the sending thread.
    int32_t AnswerBusEvent(uint32_t id, CEventPayload* payload);
    // Set when the device has come back from suspend: a storage notice then waits for the card.
    void SetResumedFromSuspend(bool on) { m_resumedFromSuspend.store(on, std::memory_order_release); }
    bool StorageLossHandled() const { return m_storageLossHandled; }

    // ---- the data card (UI thread) ----
    // -1 when the map folder is gone (the storage splash shown, the window hidden), else 0.
    int32_t OnDataCardGone();
    // -1 while the map folder is still missing, else 0 (the window shown again).
    int32_t OnDataCardBack();

    // Queues an event for the UI thread. completion may be null. fromPlayer marks events replayed by
    // the input player. Always 0.
    int PostEvent(int32_t code, int32_t param, AppPoint point, const AppEventCompletion* completion,
                  bool fromPlayer) override;
    // ---- input recording and playback ----
    // Input recording on or off (Internal\UserInput_Record, read by Init).
    void SetRecording(bool on) { m_recording.store(on ? 1 : 0, std::memory_order_release); }
    bool Recording() const { return m_recording.load(std::memory_order_acquire) != 0; }
    // Appends the queued event to the recording when recording is on and its code is an input code.
    void RecordInput(const AppEvent& event);
    // Before the user interface starts: the player of Internal\UserInput_Replay_Bin (a recording) or
    // else of UserInput_Replay_Log (a script) in the program folder, started and waiting for the first
    // dispatched event; without either the old recording is deleted, so that recording starts afresh.
    void SetUpInputReplay();
    // The player, while one is there (tests look at it; it goes with StopPlayer).
    MacroThread* Player();

    // Installs the sink that takes posted events instead of the queue (null: none); answers the one it
    // replaces.
    AppEventSink* SetEventSink(AppEventSink* sink);

    // The queue and its record pool, with the pauses read from the settings; StopQueue deletes both
    // (waiting records are dropped). The queue part of the application's start and end.
    int StartQueue();
    void StopQueue();
    AppEventQueue* Queue() const { return m_queue.get(); }
    // A record taken from the queue goes back to the pool.
    void ReleaseRecord(AppEvent* record);

    // The surface manager that turns points and tells the orientation; null leaves both alone. Its dpi
    // scales the gesture thresholds (96 without one).
    void SetSurfaceMgr(CQorSurfaceMgr* manager);
    void SetGestureThresholds(const GestureThresholds& thresholds);
    GestureThresholds Thresholds();

    // The gesture filter on the way into the queue: 0 lets the event go on (code, param and point may
    // have changed), non-zero drops it. Runs on the posting thread.
    virtual int32_t PreFilterInput(int32_t* code, int32_t* param, AppPoint* point, bool fromPlayer);
    // After the event was queued: the gesture state follows it.
    virtual void PostFilterInput(int32_t code, int32_t param, AppPoint point);
    // The velocity of a track of at least two samples, capped at speedCap keeping the direction.
    static FlickVelocity ComputeFlickVelocity(const TouchSample* samples, uint32_t n, int32_t speedCap);
    // The tap query of program event 71: 1 clears the pending tap; any other value answers 1 once after
    // a press (clearing it), else 0.
    int32_t AnswerTapQuery(int32_t value);
    // The hold timer ("MouseHoldDown", 53, every 200 ms while a press neither moved nor ended).
    void StopHoldTimer();
    bool HoldTimerRunning() const { return m_holdRunning.load(std::memory_order_acquire); }
    // Ends the hold timer's thread (the application's end, or a test whose clock goes first).
    void DeleteHoldTimer();
    uint32_t TouchSampleCount();

    // The UI loop of one modal run; the body of every "UIMsgHandlerThread".
    void RunModalLoop(ModalRun* run);
    // Runs the widget modally on a loop thread of its own and waits for its result: the value given to
    // EndModal, kNoModalResult when the run ended without one (or the thread could not start).
    int32_t RunModal(QorWidget* widget);
    // Ends the widget's modal run with the value; nothing when the widget is not running modally.
    void EndModal(QorWidget* widget, int32_t value);

    // 1 for a code outside 1-130, else 0.
    int32_t DispatchEvent(const AppEvent& event);
    void OnKeyDown(const AppEvent& event);
    void OnKeyUp(const AppEvent& event);
    int32_t RotateArrowKey(int32_t key);

    // The application's root container (set and cleared by the root itself); its own modal run begins
    // with its start-up step.
    void SetRoot(AppContainerRoot* root) { m_root.store(root, std::memory_order_release); }
    AppContainerRoot* Root() const { return m_root.load(std::memory_order_acquire); }

    // Flags.
    void BlockInput(bool on) { m_inputBlocked.store(on, std::memory_order_release); }
    bool InputBlocked() const { return m_inputBlocked.load(std::memory_order_acquire); }
    void RequestQuit() { m_quitRequested.store(true, std::memory_order_release); }
    bool QuitRequested() const { return m_quitRequested.load(std::memory_order_acquire); }
    void ClearQuit() { m_quitRequested.store(false, std::memory_order_release); }
    // While set, the one-second tick and the driving tick (60, 61) do nothing.
    void SetTicksSuspended(bool on) { m_ticksSuspended.store(on, std::memory_order_release); }
    bool TicksSuspended() const { return m_ticksSuspended.load(std::memory_order_acquire); }
    bool FirstDispatchPending() const { return m_firstDispatchPending; }
    AppMergeState& MergeState() { return m_merge; }
    void SetSleepFunction(SleepFn sleep) { m_sleep = sleep; }
    int32_t SleepNormal() const { return m_sleepNormal; }
    int32_t SleepSpeak() const { return m_sleepSpeak; }
    void SetSleeps(int32_t normal, int32_t speak) {
        m_sleepNormal = normal;
        m_sleepSpeak = speak;
    }
    bool ControlDown() const { return m_ctrlDown; }

    // A removed drive's path rides with event 5 as an id of the copy kept here; the copy is freed when
    // the event is handled or dropped.
    int32_t KeepPath(const CWideString& path);
    // The copy, taken out; null for an id not kept.
    CWideString* TakePath(int32_t id);
    // Event 5 for a removed drive's path (the main window's notice): a copy kept, posted by its id, and
    // freed wherever the event ends.
    void PostRemovedDrivePath(const char16_t* path) override;
    uint32_t KeptPaths();

protected:
    // The handlers of the codes the table gives to the application; each runs on the UI thread.
    virtual void OnDisplayChanged(const AppEvent& event);
    virtual void OnDeviceArrived();
    virtual void OnStorageNotice(int32_t forced);
    virtual void OnStoragePathRemoved(const CWideString& path);
    virtual void OnMemoryCleanupTimer();

    // The module's life: the dependency list, the twelve start steps, the end in order.
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;
    // The main window, as Start keeps it (tests that initialise without Start).
    void SetWindow(platform::window::HWND window) { m_window = window; }
    // Seams of the start and of the card handlers; tests replace them.
    virtual CQorSurfaceMgr* AcquireSurfaceMgr();
    virtual AppContainerRoot* CreateRoot(platform::window::HWND window);
    virtual bool StartMainThread();
    virtual void SleepMs(int32_t ms);
    // The configuration store's own storage card path ("" when none).
    virtual CWideString StorageCardPath();
    // The map data folder and whether it is there; false when the setting cannot be read.
    virtual bool ReadMapFolder(CWideString* folder);
    virtual bool FolderExists(const CWideString& folder);
    // 1 while an SDK server connection exists.
    virtual bool SdkServerConnected() { return false; }
    // An SDK client has subscribed to the guidance map for every destination or the shared memory.
    virtual bool GuidanceMapSubscribed();
    // The GPS manager busy, or active within the last second; no such record is kept yet.
    virtual bool GuidanceBusy() { return false; }
    // The storage card's loss: the GPS closed, the message shown, the user interface ended.
    virtual void HandleStorageLoss();
    // The GPS link around the data card and a device's arrival.
    virtual void CloseGps();
    virtual void ReopenGps();
    virtual bool ReceiverOpen();
    // The route demonstration's receiver runs: a device's arrival opens no receiver then.
    virtual bool SimulatedReceiverRunning();
    // The surface manager's main (map) layer waits for the next present.
    void MarkMainLayerDirty();
    // Application notifications (codes 1, 115 and above, and every code without handling of its own): the
    // screens' dispatcher installed with SetAppNotificationEntry, ignored while none is.
    virtual void DispatchAppNotification(const AppEvent& event);
    // Asked before a close ends the program; non-zero lets it end. The screens' entry decides (1
    // while none is installed).
    virtual int32_t ConfirmQuitWhileDownloading();
    // The run's begin step; 0 skips the loop. The root's run begins with the application's start.
    virtual int32_t BeginModal(QorWidget* widget);
    // The display record for the arrows' turn.
    virtual DisplayInfo CurrentDisplay();
    // The input player, when one runs; a real press stops it (and is not delivered). StopPlayer waits
    // for the player's thread to end and deletes the player.
    virtual bool PlayerRunning();
    virtual void StopPlayer();
    // The hold timer's thread: started from now, paused. Tests replace them to keep the thread out.
    virtual void StartHoldTicks();
    virtual void StopHoldTicks();

private:
    struct ZoomPair {
        AppPoint a;
        AppPoint b;
    };
    // Gesture steps; each runs under the gesture lock and says through stopTimer when the hold timer
    // must stop once the lock is let go (the timer waits for its tick, which takes the lock).
    int32_t FilterMove(int32_t* code, AppPoint point, bool* stopTimer);
    void FilterRelease(int32_t* code, AppPoint* point);
    int32_t FilterZoomMove(int32_t* code, AppPoint a, AppPoint b);
    bool CheckZoomReanchor(AppPoint a, AppPoint b);
    bool IsZoomStepDue(AppPoint a, AppPoint b);
    void BeginZoom(AppPoint a, AppPoint b);
    void AppendSample(AppPoint point, uint32_t now);
    void DropOldSamples(uint32_t now);
    void RestartHoldTimer();
    // Program event 71 answered from here while the queue runs.
    void ListenForTapQuery();
    void StopTapQuery();
    static void PostHoldTick(void* self);

    // PostEvent's body; the filter re-posts points it has already turned.
    int Post(int32_t code, int32_t param, AppPoint point, const AppEventCompletion* completion, bool fromPlayer,
             bool turnPoints);
    void TurnPoint(AppPoint* point);
    void Pause();
    void AfterFirstEvent();
    void DeliverToTop(const UIEvent& event, bool focusFirst);
    static void DropRecord(AppEvent* record, void* context);
    static uint32_t LoopThread(void* argument);
    static int32_t OnBusEvent(uint32_t id, CEventPayload* payload);
    void RegisterBusCallbacks();
    void RemoveBusCallbacks();
    void Relayout();
    static void RelayoutRoot();
    void StopMainThread();
    // A close while a recording plays in a loop pauses the player instead; true when it did.
    bool PausePlayerForClose();

    // What the player asks of the application (its own thread).
    void PostPlayed(int32_t code, int32_t param, AppPoint point) override;
    bool DuplicateWaiting(const AppEvent& probe) override;
    int32_t ScaleX(int32_t length) override;
    int32_t ScaleY(int32_t length) override;
    bool ShowWidget(const CWideString& name, AppPoint* at, platform::KernelEvent* stop) override;

    // The application's own state.
    platform::window::HWND m_window = platform::window::kNoWindow;
    platform::KernelEvent m_endedEvent{true, false};
    CritSectionLock m_appLock;
    CThread* m_mainThread = nullptr;
    std::unique_ptr<CPeriodicTimer> m_cleanupTimer;
    std::unique_ptr<CEventListener> m_memoryListener;
    bool m_busCallbacks = false;
    bool m_hideOption = false;
    bool m_forceDimsOption = false;
    bool m_asrGrammarOption = false;
    bool m_splashOn = true;
    std::atomic<int32_t> m_recording{0};
    // One writer of the recording file at a time.
    CritSectionLock m_recordLock;
    CritSectionLock m_playerLock;
    std::unique_ptr<MacroThread> m_player; // player lock
    bool m_storageLossHandled = false;
    bool m_initFailed = false;
    std::atomic<bool> m_restartInProgress{false};
    std::atomic<bool> m_resumedFromSuspend{false};
    std::atomic<bool> m_ticksSuspended{false};

    CritSectionLock m_lock;
    AppEventSink* m_sink = nullptr; // m_lock
    CBlockPool* m_pool = nullptr;
    std::unique_ptr<AppEventQueue> m_queue;
    CQorSurfaceMgr* m_surfaceMgr = nullptr;
    AppMergeState m_merge;
    std::atomic<AppContainerRoot*> m_root{nullptr};
    std::atomic<bool> m_inputBlocked{false};
    std::atomic<bool> m_quitRequested{false};
    bool m_firstDispatchPending = true;
    std::atomic<bool> m_ctrlDown{false};
    int32_t m_sleepNormal = 0;
    int32_t m_sleepSpeak = 0;
    SleepFn m_sleep = nullptr;
    // Runs in progress, innermost last (UI thread).
    CDynArray<ModalRun*> m_runs{4};
    struct KeptPath {
        int32_t id;
        CWideString* path;
    };
    CritSectionLock m_pathLock;
    CDynArray<KeptPath> m_paths{4}; // path lock
    int32_t m_nextPathId = 1;

    // Gesture state: the window thread, the player and the hold timer's thread meet here.
    CritSectionLock m_gestureLock;
    GestureThresholds m_thresholds;       // gesture lock
    CDynArray<TouchSample> m_samples{8};  // gesture lock
    bool m_buttonHeld = false;            // gesture lock
    bool m_dragging = false;              // gesture lock
    bool m_tapPending = false;            // gesture lock
    bool m_zoomActive = false;            // gesture lock
    bool m_zoomReanchorDone = false;      // gesture lock
    bool m_zoomStarted = false;           // gesture lock
    ZoomPair m_zoomAnchor{};              // gesture lock
    ZoomPair m_lastZoom{};                // gesture lock
    CritSectionLock m_holdLock;
    std::unique_ptr<CPeriodicTimer> m_holdTimer; // hold lock
    std::atomic<bool> m_holdRunning{false};
    std::unique_ptr<CEventListener> m_tapListener;
};

// The screens' library installs the dispatcher of the application notifications and the quit
// confirmation (null: none).
using AppNotificationEntry = void (*)(QorAppContainer* app, const AppEvent& event);
using QuitConfirmEntry = int32_t (*)(QorAppContainer* app);
void SetAppNotificationEntry(AppNotificationEntry entry);
void SetQuitConfirmEntry(QuitConfirmEntry entry);
