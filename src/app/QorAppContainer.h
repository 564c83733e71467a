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
#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/Rect.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "platform/kernel/WaitObjects.h"

class CBlockPool;
class AppContainerRoot;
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

class QorAppContainer {
public:
    // The result of every modal run that ends because the program quits.
    static constexpr int32_t kQuitResult = 0x7FFFFFFE;
    static constexpr uint32_t kPoolPageBytes = 4096;
    static constexpr const char* kLoopThreadName = "UIMsgHandlerThread";
    static constexpr uint32_t kLoopThreadStack = 65536;
    // The result of a modal run that ends without EndModal (its begin step refused the loop).
    static constexpr int32_t kNoModalResult = -1;

    using SleepFn = void (*)(int32_t ms);

    QorAppContainer();
    virtual ~QorAppContainer();
    QorAppContainer(const QorAppContainer&) = delete;
    QorAppContainer& operator=(const QorAppContainer&) = delete;

    // The program's one application object.
    static QorAppContainer& Instance();

    // Queues an event for the UI thread. completion may be null. fromPlayer marks events replayed by
    // the input player. Always 0.
    int PostEvent(int32_t code, int32_t param, AppPoint point, const AppEventCompletion* completion,
                  bool fromPlayer);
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
    void SetInputBlocked(bool on) { m_inputBlocked.store(on, std::memory_order_release); }
    bool InputBlocked() const { return m_inputBlocked.load(std::memory_order_acquire); }
    void RequestQuit() { m_quitRequested.store(true, std::memory_order_release); }
    bool QuitRequested() const { return m_quitRequested.load(std::memory_order_acquire); }
    void ClearQuit() { m_quitRequested.store(false, std::memory_order_release); }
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
    void PostRemovedDrivePath(const char16_t* path);
    uint32_t KeptPaths();

protected:
    // The handlers of the codes the table gives to the application; each runs on the UI thread.
    virtual void OnDisplayChanged(const AppEvent&) {}
    virtual void OnDeviceArrived() {}
    virtual void OnStorageNotice(int32_t /*forced*/) {}
    virtual void OnStoragePathRemoved(const CWideString& /*path*/) {}
    virtual void OnMemoryCleanupTimer() {}
    // Application notifications (codes 1, 115 and above, and every code without handling of its own);
    // ignored until the screens that handle them exist.
    virtual void DispatchAppNotification(const AppEvent&) {}
    // Asked before a close ends the program; non-zero lets it end.
    virtual int32_t ConfirmQuitWhileDownloading() { return 1; }
    // The run's begin step; 0 skips the loop. The root's run begins with the application's start.
    virtual int32_t BeginModal(QorWidget* widget);
    // The display record for the arrows' turn.
    virtual DisplayInfo CurrentDisplay();
    // The input player, when one runs; a real press stops it (and is not delivered).
    virtual bool PlayerRunning() { return false; }
    virtual void StopPlayer() {}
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
