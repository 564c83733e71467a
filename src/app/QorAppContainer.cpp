/*
 * Carries application events from the posting thread to the user-interface thread and runs the
 * loops that consume them. Post turns and filters an event, copies it into a pool record and
 * queues it; RunModalLoop takes records out, passes them to DispatchEvent, calls their completion
 * and returns them to the pool. RunModal starts such a loop on a new thread and blocks its caller
 * until the loop ends, which is how runs nest. StartQueue has to come first, because a post that
 * finds neither queue nor sink is refused. Paths of removed drives travel beside the queue as ids,
 * and whoever takes one out must delete it.
 */
#include "app/QorAppContainer.h"

#include <new>
#include <thread>

#include "app/AppContainerRoot.h"
#include "app/UiThreadState.h"
#include "config/ConfigStore.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CPeriodicTimer.h"
#include "dqorutil/CProgressRegistry.h"
#include "dqorutil/CThread.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "platform/kernel/Clock.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "speech/SpeechSettings.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorDlg.h"
#include "widgets/QorWidget.h"

namespace {

// Program events the dispatcher sends.
constexpr uint32_t kBusLanguageReloaded = 52;
constexpr uint32_t kBusRegistryDestination = 53;
constexpr uint32_t kBusSharedDestination = 54;
constexpr uint32_t kBusContactDestination = 55;
constexpr uint32_t kBusDayNight = 56;
constexpr uint32_t kBusWelcome = 61;

constexpr uint32_t kHalfMask = 0xFFFF;
constexpr int32_t kHalfShift = 16;
// The orientation types of the arrows' turn: the panel at its own orientation, or turned a quarter.
constexpr int32_t kOrientationOwn = 1;
constexpr int32_t kOrientationTurned = 2;

UIEvent ToUiEvent(const AppEvent& event) {
    return UIEvent{uint32_t(event.code), event.source, event.param, event.tick, {event.x, event.y}};
}

// Picks the codes that DispatchEvent hands to the root's HandlePointerEvent. The gaps at 40 and 44
// matter: those two fall through to the switch, which ignores them.
bool IsPointerCode(int32_t code) {
    return code == 34 || code == 35 || code == 38 || code == 39 || (code >= 41 && code <= 43) ||
           (code >= 45 && code <= 54);
}

void SendBus(uint32_t id, CEventPayload* payload = nullptr) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, payload);
}

// A missing store reads as 0, and the callers are built for that: Pause then yields instead of
// sleeping, the display change adds no delay, and AfterFirstEvent skips both of its optional
// steps.
int32_t SettingInt(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

void DefaultSleep(int32_t ms) {
    if (ms == 0) std::this_thread::yield();
    else platform::Sleep(uint32_t(ms));
}

// The dialog's own focused widget: the widget that captures its keyboard input.
QorWidget* FocusIn(QorWidget* dialog) {
    // The cast gives null for a null pointer as well as for a widget that is no QorDlg, so
    // OnKeyDown may pass the top dialog before testing whether there is one.
    auto* owner = dynamic_cast<QorDlg*>(dialog);
    return owner != nullptr ? owner->CapturedWidget() : nullptr;
}

} // namespace

QorAppContainer::QorAppContainer() = default;

QorAppContainer::~QorAppContainer() {
    // Its thread posts here.
    StopPlayer();
    ShutDownAtExit();
    // Its ticks post here.
    DeleteHoldTimer();
    // The queue goes after the threads that post into it and before the path list: records still
    // waiting are dropped through DropRecord, which takes their paths out. The loop below then
    // frees only copies that no record claimed.
    StopQueue();
    CLockGuard guard(m_pathLock);
    for (uint32_t i = 0; i < m_paths.Count(); ++i)
        DeleteWideString(m_paths[i].path);
    m_paths.SetCount(0);
}

QorAppContainer& QorAppContainer::Instance() {
    static QorAppContainer container;
    return container;
}

AppEventSink* QorAppContainer::SetEventSink(AppEventSink* sink) {
    CLockGuard guard(m_lock);
    AppEventSink* previous = m_sink;
    m_sink = sink;
    return previous;
}

// Answers 1 for a fresh start and also when the queue already runs, 0 when the pool cannot be
// allocated. The two pauses are read from the settings only when a queue is really built.
int QorAppContainer::StartQueue() {
    CLockGuard guard(m_lock);
    if (m_queue) return 1;
    // The pool has a lock of its own because ReleaseRecord frees blocks on the UI thread without
    // m_lock, while Post allocates under it.
    m_pool = HeapNew<CBlockPool>(uint32_t(sizeof(AppEvent)), CSyncLock::kCriticalSection, kPoolPageBytes);
    if (m_pool == nullptr) return 0;
    m_queue = std::make_unique<AppEventQueue>(m_pool, &m_merge, DropRecord, this);
    m_sleepNormal = SettingInt("User Settings", "AppSleepNormal");
    m_sleepSpeak = SettingInt("User Settings", "AppSleepSpeak");
    ListenForTapQuery();
    return 1;
}

// Takes queue and pool out together under the lock, so a Post running at the same time finds
// either both or neither. They are destroyed outside the lock, the queue first, since its waiting
// records live in the pool's blocks. The loops must have ended before this, because RunModalLoop
// uses the queue without holding m_lock.
void QorAppContainer::StopQueue() {
    StopTapQuery();
    std::unique_ptr<AppEventQueue> queue;
    CBlockPool* pool = nullptr;
    {
        CLockGuard guard(m_lock);
        queue = std::move(m_queue);
        pool = m_pool;
        m_pool = nullptr;
    }
    queue.reset();
    HeapDelete(pool);
}

void QorAppContainer::ReleaseRecord(AppEvent* record) {
    if (record != nullptr && m_pool != nullptr) m_pool->Free(record);
}

// The queue calls this for a record that ends without being dispatched. Only the removed-path
// event owns something outside its record: param is the id of a kept copy, which would stay in
// m_paths if it were not taken out here.
void QorAppContainer::DropRecord(AppEvent* record, void* context) {
    auto* self = static_cast<QorAppContainer*>(context);
    if (record->code == AppCode::kStoragePathRemoved) DeleteWideString(self->TakePath(record->param));
}

// ---- posting ----

DisplayInfo QorAppContainer::CurrentDisplay() {
    return m_surfaceMgr != nullptr ? m_surfaceMgr->GetDisplayInfo(false) : DisplayInfo{};
}

void QorAppContainer::TurnPoint(AppPoint* point) {
    if (m_surfaceMgr == nullptr) return;
    RectPoint p{point->x, point->y};
    m_surfaceMgr->MapPointToDisplay(&p);
    point->x = p.x;
    point->y = p.y;
}

int32_t QorAppContainer::RotateArrowKey(int32_t key) {
    if (key < AppKey::kArrowFirst || key > AppKey::kArrowLast) return key;
    const DisplayInfo info = CurrentDisplay();
    const int32_t type = IsRotated(info) ? kOrientationTurned : kOrientationOwn;
    // An unrotated display turns the arrows when it is wider than high, a rotated one when it is
    // higher than wide, and a square one never does. Unrotated at 800 by 480, key 137 becomes 136;
    // the same size marked as rotated leaves it at 137.
    const bool turned = (type == kOrientationTurned && info.height > info.width) ||
                        (type == kOrientationOwn && info.width > info.height);
    if (!turned) return key;
    // 136 -> 139, 137 -> 136, 138 -> 137, 139 -> 138.
    return key == AppKey::kArrowFirst ? AppKey::kArrowLast : key - 1;
}

int QorAppContainer::PostEvent(int32_t code, int32_t param, AppPoint point, const AppEventCompletion* completion,
                               bool fromPlayer) {
    return Post(code, param, point, completion, fromPlayer, true);
}

// Since every path answers 0, a poster learns the outcome only through its completion. The order
// of the steps counts: a sink takes the event before turning and filtering and so sees the
// poster's own coordinates and key codes, while the queue receives the turned and filtered ones.
int QorAppContainer::Post(int32_t code, int32_t param, AppPoint point, const AppEventCompletion* completion,
                          bool fromPlayer, bool turnPoints) {
    // A post that goes no farther tells its poster, who may be waiting for it (and a dropped 5 takes its
    // path copy with it).
    auto refuse = [completion] {
        if (completion && completion->callback) completion->callback(kAppEventRefused, completion->userData);
        return 0;
    };
    auto dropPath = [&] {
        if (code == AppCode::kStoragePathRemoved) DeleteWideString(TakePath(param));
        refuse();
    };
    // Neither of these two refusals has a path to free: code 5 is no input code and lies inside
    // the valid range.
    if (InputBlocked() && code >= AppCode::kFirstInput && code <= AppCode::kLastInput) return refuse();
    if (code < kAppEventFirstCode || code > kAppEventLastCode) return refuse();
    AppEvent event;
    event.source = kAppEventSourcePosted;
    event.tick = platform::GetTickCount();
    // Callback and user data are copied into the event, so the caller's AppEventCompletion need
    // only last until this call returns. Whatever userData refers to must last until the callback
    // has run, which for a queued event is later and on the UI thread.
    if (completion) {
        event.completion = completion->callback;
        event.userData = completion->userData;
    }
    {
        CLockGuard guard(m_lock);
        if (m_sink != nullptr) {
            event.code = code;
            event.param = param;
            event.x = point.x;
            event.y = point.y;
            // An accepted event leaves its completion to the sink. For a refused one it is called
            // here, with m_lock still held.
            if (!m_sink->Enqueue(event) && event.completion) event.completion(kAppEventRefused, event.userData);
            return 0;
        }
    }
    if (!m_queue) {
        dropPath();
        return 0;
    }
    if (turnPoints) TurnPoint(&point);
    if (turnPoints && code >= AppCode::kZoomFirst && code <= AppCode::kZoomLast) {
        // A zoom event carries its second point packed in param, x in the low 16 bits and y in the
        // high 16: (100, 200) travels as 200 * 65536 + 100 = 13107300. It has to be unpacked,
        // turned like the first point and packed again, or the two points would lie in different
        // orientations.
        AppPoint second{int32_t(uint32_t(param) & kHalfMask), int32_t((uint32_t(param) >> kHalfShift) & kHalfMask)};
        TurnPoint(&second);
        param = int32_t((uint32_t(second.x) & kHalfMask) | ((uint32_t(second.y) & kHalfMask) << kHalfShift));
    }
    if (code == AppCode::kKeyDown) param = RotateArrowKey(param);
    // The filter may replace the code, so the posted one is kept to decide whether a dropped event
    // had a path to free.
    const int32_t postedCode = code;
    if (PreFilterInput(&code, &param, &point, fromPlayer) != 0) {
        if (postedCode == AppCode::kStoragePathRemoved) DeleteWideString(TakePath(param));
        return refuse();
    }
    {
        CLockGuard guard(m_lock);
        // Tested a second time because the filter ran without the lock, and StopQueue may have
        // taken the queue away since the first test.
        if (!m_queue) {
            dropPath();
            return 0;
        }
        void* block = m_pool->Alloc();
        // An exhausted pool is reported like a missing queue: a kept path is freed and the
        // completion is called with kAppEventRefused.
        if (block == nullptr) {
            dropPath();
            return 0;
        }
        AppEvent* record = new (block) AppEvent(event);
        record->code = code;
        record->param = param;
        record->x = point.x;
        record->y = point.y;
        // A refused record has gone back to the pool (and its path with it).
        if (m_queue->Enqueue(record) == AppEventQueue::kRefused) return refuse();
    }
    // From here on the record belongs to the queue, and the UI thread may already have handled and
    // released it. The recording is therefore made from the local copy, brought up to the filtered
    // code and the turned point. Refused events never get this far.
    if (Recording()) {
        event.code = code;
        event.param = param;
        event.x = point.x;
        event.y = point.y;
        RecordInput(event);
    }
    // Outside the container's lock: stopping the hold timer waits for its tick, which posts here.
    PostFilterInput(code, param, point);
    return 0;
}

// Ids start at 1, which leaves 0 to mean that no copy could be kept; PostRemovedDrivePath then
// posts nothing. The heap copy is made before the lock is taken and is deleted again if the list
// cannot grow.
int32_t QorAppContainer::KeepPath(const CWideString& path) {
    CWideString* copy = HeapNew<CWideString>(path);
    if (copy == nullptr) return 0;
    CLockGuard guard(m_pathLock);
    const int32_t id = m_nextPathId++;
    if (m_paths.Append(KeptPath{id, copy}) == CDynArray<KeptPath>::kFailed) {
        DeleteWideString(copy);
        return 0;
    }
    return id;
}

// Passes ownership to the caller. The entry leaves the list under the lock, so when handling and
// dropping both ask for one id, only the first gets the pointer and the copy is deleted once. With
// ids 4, 5 and 6 kept, taking 5 moves 6 down and leaves 4 and 6.
CWideString* QorAppContainer::TakePath(int32_t id) {
    CLockGuard guard(m_pathLock);
    for (uint32_t i = 0; i < m_paths.Count(); ++i) {
        if (m_paths[i].id != id) continue;
        CWideString* path = m_paths[i].path;
        for (uint32_t j = i + 1; j < m_paths.Count(); ++j)
            m_paths[j - 1] = m_paths[j];
        m_paths.SetCount(m_paths.Count() - 1);
        return path;
    }
    return nullptr;
}

void QorAppContainer::PostRemovedDrivePath(const char16_t* path) {
    if (path == nullptr) return;
    CWideString copy;
    copy.Assign(path);
    const int32_t id = KeepPath(copy);
    if (id != 0) PostEvent(AppCode::kStoragePathRemoved, id, AppPoint{}, nullptr, false);
}

uint32_t QorAppContainer::KeptPaths() {
    CLockGuard guard(m_pathLock);
    return m_paths.Count();
}

// ---- the loop ----

void QorAppContainer::Pause() {
    // The pause after each turn of a loop has its own value while speech is playing. A negative
    // value skips the pause, 0 lets DefaultSleep yield the processor, and a positive one sleeps
    // that many milliseconds.
    const int32_t ms = DQorUtil::Instance().IsSpeaking() ? m_sleepSpeak : m_sleepNormal;
    if (ms < 0) return;
    (m_sleep != nullptr ? m_sleep : DefaultSleep)(ms);
}

void QorAppContainer::RunModalLoop(ModalRun* run) {
    // This thread becomes the UI thread for the length of the run. The previous id is put back at
    // the end, because the outer loop's thread, blocked in RunModal until then, carries on as the
    // UI thread.
    const std::thread::id outer = SetUiThreadId(std::this_thread::get_id());
    QorWidget* widget = run->widget;
    m_runs.Append(run);
    if (BeginModal(widget) == 0) {
        if (QuitRequested()) EndModal(widget, kQuitResult);
    } else {
        for (;;) {
            // Both end conditions are tested before the wait, since Dequeue may block without
            // limit. Clearing the modal state from elsewhere is therefore not enough to end a run;
            // an event has to arrive as well, which is why EndModal posts one.
            if (!widget->TestState(WidgetState::kModal, false)) {
                if (QuitRequested()) EndModal(widget, kQuitResult);
                break;
            }
            if (QuitRequested()) {
                EndModal(widget, kQuitResult);
                break;
            }
            AppEventQueue* queue = m_queue.get();
            AppEvent* record = queue ? queue->Dequeue(AppEventQueue::kInfinite) : nullptr;
            if (record != nullptr) {
                DispatchEvent(*record);
                // The completion is called after the handling and before the release, because the
                // callback and its data are read from the pool block that ReleaseRecord gives
                // back.
                if (record->completion) record->completion(kAppEventHandled, record->userData);
                ReleaseRecord(record);
            }
            Pause();
        }
    }
    // The run has to leave the list before done is set. It lives on the stack of RunModal, which
    // wakes on that event and returns, while EndModal writes results through the pointers in this
    // list.
    const int at = m_runs.Find(run);
    if (at >= 0) {
        for (uint32_t i = uint32_t(at) + 1; i < m_runs.Count(); ++i)
            m_runs[i - 1] = m_runs[i];
        m_runs.SetCount(m_runs.Count() - 1);
    }
    widget->Close(1, 1);
    SetUiThreadId(outer);
    if (run->done) run->done->Set();
}

int32_t QorAppContainer::BeginModal(QorWidget* widget) {
    AppContainerRoot* root = Root();
    return root != nullptr && widget == root ? root->BeginAppModal() : 1;
}

uint32_t QorAppContainer::LoopThread(void* argument) {
    auto* pair = static_cast<std::pair<QorAppContainer*, ModalRun*>*>(argument);
    pair->first->RunModalLoop(pair->second);
    return 0;
}

// Blocks the calling thread for the whole run. The event, the run and the argument pair all live
// on this stack, and the new thread works on them through pointers, so the wait for done must not
// be given a time limit or be left early.
int32_t QorAppContainer::RunModal(QorWidget* widget) {
    if (widget == nullptr) return -1;
    platform::KernelEvent done(true, false);
    ModalRun run{widget, &done, kNoModalResult};
    // Set before the thread starts, because the loop ends at the first turn that finds this state
    // clear. It is taken back below when no thread could be started.
    widget->SetState(WidgetState::kModal, true);
    std::pair<QorAppContainer*, ModalRun*> argument{this, &run};
    // The new loop's first turn redraws. Queued before the loop starts, it is that loop's first event
    // whatever else waits (it is of the first class) and however soon the thread runs.
    PostEvent(AppCode::kRedraw, 0, AppPoint{}, nullptr, false);
    CThread* thread = StartThread(kLoopThreadName, &LoopThread, &argument, CThread::kPriorityNormal,
                                  kLoopThreadStack);
    if (thread == nullptr || thread->Handle() == nullptr) {
        if (thread) thread->Release();
        widget->SetState(WidgetState::kModal, false);
        return kNoModalResult;
    }
    platform::WaitForSingleObject(&done, AppEventQueue::kInfinite);
    CThread::StopAndRelease(thread, true, false, CThread::kNoTimeLimit);
    return run.result;
}

void QorAppContainer::EndModal(QorWidget* widget, int32_t value) {
    if (widget == nullptr || !widget->TestState(WidgetState::kModal, false)) return;
    // The result is stored before the state is cleared, since the loop may leave as soon as it
    // sees the state gone. The first call wins: a second one finds the widget no longer modal and
    // returns without touching the result.
    for (uint32_t i = m_runs.Count(); i-- > 0;)
        if (m_runs[i]->widget == widget) m_runs[i]->result = value;
    widget->SetState(WidgetState::kModal, false);
    // Wakes the loop so that it sees the end.
    PostEvent(AppCode::kRedraw, 0, AppPoint{}, nullptr, false);
}

// ---- dispatch ----

namespace {
// Both entries may be installed from another thread than the one that calls them. The release
// store and the acquire load make whatever the installer wrote beforehand visible to the entry
// when it runs.
std::atomic<AppNotificationEntry> g_notificationEntry{nullptr};
std::atomic<QuitConfirmEntry> g_quitConfirmEntry{nullptr};
} // namespace

void SetAppNotificationEntry(AppNotificationEntry entry) {
    g_notificationEntry.store(entry, std::memory_order_release);
}

void SetQuitConfirmEntry(QuitConfirmEntry entry) { g_quitConfirmEntry.store(entry, std::memory_order_release); }

void QorAppContainer::DispatchAppNotification(const AppEvent& event) {
    if (AppNotificationEntry entry = g_notificationEntry.load(std::memory_order_acquire)) entry(this, event);
}

int32_t QorAppContainer::ConfirmQuitWhileDownloading() {
    QuitConfirmEntry entry = g_quitConfirmEntry.load(std::memory_order_acquire);
    return entry != nullptr ? entry(this) : 1;
}

// With focusFirst the event goes to the widget that has captured the top dialog's input and is
// dropped when there is none; it does not fall back to the dialog. Without it the dialog itself
// gets the event, even while a widget has the capture.
void QorAppContainer::DeliverToTop(const UIEvent& event, bool focusFirst) {
    GuiRoot* root = GetGuiRoot();
    QorWidget* top = root ? root->GetTopDialog(true) : nullptr;
    if (top == nullptr) return;
    QorWidget* focus = FocusIn(top);
    if (focusFirst && focus == nullptr) return;
    (focus != nullptr && focusFirst ? focus : top)->HandleEvent(event);
}

int32_t QorAppContainer::DispatchEvent(const AppEvent& event) {
    const int32_t code = event.code;
    if (code < kAppEventFirstCode || code > kAppEventLastCode) return 1;
    GuiRoot* root = GetGuiRoot();
    const UIEvent ui = ToUiEvent(event);
    if (code == 1 || code >= AppCode::kFirstNamedFunction) {
        DispatchAppNotification(event);
    } else if (IsPointerCode(code)) {
        if (root) root->HandlePointerEvent(ui);
    } else {
        switch (code) {
        case AppCode::kDisplayChanged: {
            OnDisplayChanged(event);
            const int32_t pause = SettingInt("User Settings", "ScreenResizeSleep");
            if (pause > 0) platform::Sleep(uint32_t(pause));
            break;
        }
        case AppCode::kDeviceArrived: OnDeviceArrived(); break;
        case AppCode::kStorageRemoved: OnStorageNotice(0); break;
        case AppCode::kStoragePathRemoved:
            if (CWideString* path = TakePath(event.param)) {
                // The handler only borrows the path. It was taken out of the list by the id in
                // param and is deleted as soon as the handler returns.
                OnStoragePathRemoved(*path);
                DeleteWideString(path);
            }
            break;
        case AppCode::kPowerNotice:
        case AppCode::kMemoryCleanup: OnMemoryCleanupTimer(); break;
        case AppCode::kRedraw:
            if (root) root->SetState(WidgetState::kNeedsRedraw, true);
            break;
        case AppCode::kLanguageReload: SendBus(kBusLanguageReloaded); break;
        case AppCode::kRegistryDestination: SendBus(kBusRegistryDestination); break;
        case AppCode::kDayNight: SendBus(kBusDayNight); break;
        case AppCode::kSharedDestination:
        case AppCode::kContactDestination:
            // While a wizard runs, both destinations are put off with their param and point
            // instead of being sent to the bus.
            if (root && root->WizardRunning()) {
                root->DeferEvent(code, event.param, event.x, event.y);
            } else if (code == AppCode::kSharedDestination) {
                SendBus(kBusSharedDestination);
            } else {
                // The payload lives on this stack, so a receiver must be done with it by the time
                // Send returns.
                AppEventPayload payload(uint32_t(code), uint32_t(event.param), uint32_t(event.x), uint32_t(event.y));
                SendBus(kBusContactDestination, &payload);
            }
            break;
        case AppCode::kClose:
            // A demonstration that loops goes on after a pause.
            if (PausePlayerForClose()) break;
            // RequestQuit only raises a flag. The running loop sees it at its next turn and ends
            // with kQuitResult; that lets the loop outside it take its next turn and end in the
            // same way, from the innermost run outwards.
            if (ConfirmQuitWhileDownloading() != 0) {
                MarkMainLayerDirty();
                RequestQuit();
            }
            break;
        case AppCode::kKeyDown: OnKeyDown(event); break;
        case AppCode::kKeyUp: OnKeyUp(event); break;
        case AppCode::kCharacter:
            if (root) {
                root->SetLastKey(event.param);
                if (QorWidget* top = root->GetTopDialog(true)) top->HandleEvent(ui);
            }
            break;
        case AppCode::kFocusCharacter:
            if (root) {
                root->SetLastKey(event.param);
                DeliverToTop(ui, true);
            }
            break;
        case AppCode::kFlick:
            if (root && root->FocusWidget()) root->FocusWidget()->HandleEvent(ui);
            break;
        case AppCode::kFocusKeyFirst:
        case AppCode::kFocusKeyLast: DeliverToTop(ui, false); break;
        case AppCode::kProgress: {
            CProgressRegistry* registry = DQorUtil::Instance().GetProgressRegistry();
            CProgress* progress = registry ? registry->FindById(uint32_t(event.param)) : nullptr;
            if (progress != nullptr) {
                // The listeners are called with the registry locked, so OnRefresh runs under that
                // lock. The progress object is released only after the unlock.
                registry->Lock();
                CDynArray<CProgressListener*>& listeners = progress->Listeners();
                for (uint32_t i = 0; i < listeners.Count(); ++i)
                    listeners[i]->OnRefresh();
                registry->Unlock();
                registry->Release(progress);
            }
            break;
        }
        case AppCode::kDataChanged:
            if (root) root->Refresh();
            break;
        case AppCode::kScreenCapture:
            // The request paints at once; the capture waits for a dialog to take when none is up.
            if (root) root->SetCaptureFlag(CaptureFlag::kPending, true);
            break;
        case AppCode::kPanelLayout:
            if (root) root->OnSoftInputPanelEvent(event.param);
            break;
        case AppCode::kRepaint:
            if (root) {
                root->SetState(WidgetState::kNeedsRedraw, true);
                root->UpdateScreen();
            }
            break;
        // These codes are used up without any action of their own. Listing them keeps them out of
        // the default branch, which would pass them to the notification entry.
        case AppCode::kActivate:
        case AppCode::kPointerLeft:
        case 8: case 10: case 15: case 17: case 18: case 23: case 24: case 25: case 27: case 28: case 40:
        case 44: case 57: case 58: case 64: case 77: case 78: case 79: case 80: case 81: case 84: case 111:
        case 127:
            break;
        default: DispatchAppNotification(event); break;
        }
    }
    // Reached by every code in range, the ignored ones included. The kRedraw case depends on it:
    // it only sets a state and leaves the call of UpdateScreen to this step.
    if (root) {
        root->UpdateScreen();
        root->FlushDeletions();
    }
    if (m_firstDispatchPending) AfterFirstEvent();
    return 0;
}

// Runs once, after the first event in range whatever its code, because it clears the flag that
// leads here. The two settings exclude each other: with HomeScreenUseFirstRun on, the voices are
// matched and the welcome event is not sent even if PlayWelcome is set.
void QorAppContainer::AfterFirstEvent() {
    if (SettingInt("Application", "HomeScreenUseFirstRun") != 0) {
        if (SpeechSettings* speech = GetSpeechSettings()) {
            speech->ScanVoices();
            speech->MatchTtsVoices();
        }
    } else if (SettingInt("Application", "PlayWelcome") != 0) {
        SendBus(kBusWelcome);
    }
    if (GuiRoot* root = GetGuiRoot()) root->SetState(WidgetState::kNeedsRedraw, true);
    SetStartingUp(false);
    {
        // The waiting player is released and the flag cleared in one step under the player lock,
        // so code holding that lock never sees one without the other.
        CLockGuard guard(m_playerLock);
        if (m_player) m_player->Release();
        m_firstDispatchPending = false;
    }
}

// ---- keys ----

void QorAppContainer::OnKeyDown(const AppEvent& event) {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return;
    const int32_t key = event.param;
    root->SetLastKey(key);
    // Through the root, not the bytes: the focused widgets switch their case mode with the modifier.
    if (key == AppKey::kShift) {
        root->SetShift(true);
        return;
    }
    if (key == AppKey::kControl) {
        // A held key repeats its key-down message; testing the flag first asks for the redraw only
        // once per press.
        if (!m_ctrlDown) root->SetState(WidgetState::kNeedsRedraw, true);
        m_ctrlDown = true;
        root->control = 1;
        return;
    }
    if (key == AppKey::kCapsLock) {
        root->SetCapsLock(root->capsLock == 0);
        return;
    }
    QorWidget* top = root->GetTopDialog(true);
    QorWidget* captured = FocusIn(top);
    QorWidget* target = captured != nullptr ? captured : top;
    if (target == nullptr) return;
    const UIEvent ui = ToUiEvent(event);
    // These three go to the dialog even when one of its widgets has captured the input. top cannot
    // be null here, since without a top dialog target is null too and the method has returned. A
    // key that fits none of the branches is only remembered as the last key.
    if (key == AppKey::kBackspace || key == AppKey::kTab || key == AppKey::kDelete) {
        top->HandleEvent(ui);
    } else if (key == AppKey::kReturn) {
        // Without a key target (a touch screen's page) Return presses the widget the focus stands on in
        // the top dialog, as the arrows move it: sent to the dialog itself it pressed nothing.
        if (captured == nullptr)
            if (QorWidget* focus = root->FocusWidget(); focus != nullptr && focus != top && focus->GetDialog(0) == top)
                target = focus;
        // Return arrives as kActivate and not as a key code, with param -1 and a fresh tick in
        // place of the posted values.
        target->HandleEvent(UIEvent{uint32_t(AppCode::kActivate), kAppEventSourceUi, -1, platform::GetTickCount(),
                                    {0, 0}});
    } else if (key >= AppKey::kArrowFirst && key <= AppKey::kArrowLast) {
        target->HandleEvent(ui);
    }
}

void QorAppContainer::OnKeyUp(const AppEvent& event) {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return;
    const int32_t key = event.param;
    if (key == AppKey::kShift) {
        root->SetShift(false);
    } else if (key == AppKey::kControl) {
        m_ctrlDown = false;
        if (root->control) {
            root->control = 0;
            root->SetState(WidgetState::kNeedsRedraw, true);
        }
    } else if ((key >= AppKey::kSoftKeyFirst && key <= AppKey::kSoftKeyLast) || key == AppKey::kSoftKeyExtra) {
        if (QorWidget* top = root->GetTopDialog(true)) top->HandleEvent(ToUiEvent(event));
    } else if (key == AppKey::kVolumeUp || key == AppKey::kVolumeDown) {
        // The volume keys act on release: OnKeyDown has no branch for them, so repeated key-downs
        // while one is held run nothing. A name without a registered function is ignored.
        CWideString name;
        name.Assign(key == AppKey::kVolumeUp ? u"HWButtonVolumeUp" : u"HWButtonVolumeDown");
        if (UIFunction function = root->GetUIFunction(name)) function(nullptr, nullptr);
    } else if (key == AppKey::kInitialCallbackKey) {
        if (root->initialHook != nullptr) root->initialHook(0);
    }
}
