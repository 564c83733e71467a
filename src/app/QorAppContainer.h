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

    // The surface manager that turns points and tells the orientation; null leaves both alone.
    void SetSurfaceMgr(CQorSurfaceMgr* manager) { m_surfaceMgr = manager; }

    // The UI loop of one modal run; the body of every "UIMsgHandlerThread".
    void RunModalLoop(ModalRun* run);
    // Runs the widget modally on a loop thread of its own and waits for its result.
    int32_t RunModal(QorWidget* widget);
    // Ends the widget's modal run with the value; nothing when the widget is not running modally.
    void EndModal(QorWidget* widget, int32_t value);

    // 1 for a code outside 1-130, else 0.
    int32_t DispatchEvent(const AppEvent& event);
    void OnKeyDown(const AppEvent& event);
    void OnKeyUp(const AppEvent& event);
    int32_t RotateArrowKey(int32_t key);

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
    // The run's begin step; 0 skips the loop.
    virtual int32_t BeginModal(QorWidget*) { return 1; }
    // The display record for the arrows' turn.
    virtual DisplayInfo CurrentDisplay();
    // The input gesture filter's two calls: PreFilterInput false drops the event.
    virtual bool PreFilterInput(int32_t* /*code*/, int32_t* /*param*/, AppPoint* /*point*/) { return true; }
    virtual void PostFilterInput(int32_t /*code*/, int32_t /*param*/, AppPoint /*point*/) {}

private:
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
    std::atomic<bool> m_inputBlocked{false};
    std::atomic<bool> m_quitRequested{false};
    bool m_firstDispatchPending = true;
    bool m_ctrlDown = false;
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
};
