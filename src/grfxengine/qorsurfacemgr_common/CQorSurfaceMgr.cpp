/*
 * Composes a window's picture from a base image and a list of layers and presents it, either from
 * a worker thread paced by the layers' timers or directly when a new base image is shown. m_base
 * keeps the background without layers, and m_screen is what the layers are drawn on. m_lock guards
 * the layer list and the surfaces and is taken before a layer's own lock or m_dirtyLock; it is
 * taken again by nested calls, so it must be re-entrant. Code that changes the picture from
 * outside the worker pauses it first and resumes it afterwards.
 */
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"

#include <algorithm>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/qorsurfacemgr_common/WaitCursor.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/GfxLayer.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr const char* kThreadName = "CQorSurfaceMgr";
constexpr int kThreadPriorityClass = 2;
constexpr uint32_t kThreadStackBytes = 8192;
constexpr uint32_t kLayerGrowBy = 8;
constexpr const char* kUserSettings = "User Settings";
constexpr const char* kAfterFrameKey = "AppSleepNormal";
constexpr int32_t kAfterFrameDefault = -1;
constexpr const char* kGraphics = "Graphics";
constexpr const char* kRotateKey = "RotateDisplay";
constexpr int32_t kRotateDefault = 1;

int32_t ReadInt(const char* section, const char* key, int32_t fallback) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : fallback;
}

// Closes the gap by moving the later entries down, so A, B, C without B becomes A, C. A layer that
// is not listed leaves the list as it is.
void RemoveItem(CDynArray<GfxLayer*>& list, GfxLayer* layer) {
    const int at = list.Find(layer);
    if (at < 0) return;
    GfxLayer** items = list.Data();
    // The slot is emptied before it closes: the list only refers to layers, it never deletes one.
    items[at] = nullptr;
    std::copy(items + at + 1, items + list.Count(), items + at);
    list.SetCount(list.Count() - 1);
}

// Compares tick counts across the counter's wrap: 5 minus 0xFFFFFFFB gives 10, so 5 counts as
// later. It holds while the two are less than 2^31 ticks apart.
int32_t SignedDifference(uint32_t a, uint32_t b) {
    return int32_t(a - b);
}

// What the sorts compare, read under each layer's lock so that no field is read while an owner on
// another thread changes it.
struct LayerKeys {
    GfxLayer* layer;
    bool visible;
    uint32_t due;
    uint32_t last;
    uint32_t z;
};

} // namespace

CQorSurfaceMgr::CQorSurfaceMgr() : CWorkerThread(kThreadName, kThreadPriorityClass, kThreadStackBytes), m_layers(kLayerGrowBy), m_dirty(kLayerGrowBy) {
    // Negative settings, the default of -1 among them, become 0, which AfterFrame takes as no
    // pause.
    m_afterFramePause = std::max(0, ReadInt(kUserSettings, kAfterFrameKey, kAfterFrameDefault));
    m_waitCursor = HeapNew<WaitCursorLayer>(this);
    if (m_waitCursor) AddLayer(m_waitCursor);
}

CQorSurfaceMgr::~CQorSurfaceMgr() {
    // The worker has to be stopped before the layers go, as its frames walk the same list.
    Stop();
    if (m_waitCursor) {
        RemoveLayer(m_waitCursor);
        HeapDelete(m_waitCursor);
        m_waitCursor = nullptr;
    }
    m_layers.SetCount(0);
    m_dirty.SetCount(0);
}

void CQorSurfaceMgr::Signal() {
    m_wake.Release(1);
}

// First waits until the next layer is due, or until Stop sets m_timerEvent, then blocks until
// Signal has released the semaphore. A timeout of 0 skips the timed part.
void CQorSurfaceMgr::WaitForWork() {
    const uint32_t timeout = m_timeout.load(std::memory_order_acquire);
    if (timeout > 0) platform::WaitOnClock(&m_timerEvent, timeout);
    m_wake.Acquire(platform::kInfinite);
}

void CQorSurfaceMgr::RunFrame() {
    CLockGuard hold(m_lock);
    // Without a timer that fired, the frame ends here and nothing is redrawn.
    if (!RunTimers()) return;
    if (!DrawLayers(true)) return;
    if (IsDrawingEnabled()) Present();
}

void CQorSurfaceMgr::AfterFrame() {
    if (m_afterFramePause > 0) platform::Sleep(uint32_t(m_afterFramePause));
}

int CQorSurfaceMgr::InitAcceleration() {
    m_accelerationActive.store(0, std::memory_order_release);
    return 0;
}

bool CQorSurfaceMgr::EnsureAcceleration() {
    if (!m_accelerationPending.load(std::memory_order_acquire)) return AccelerationActive();
    // TryLock keeps the caller from waiting behind a frame in progress; it gets false and can ask
    // again later.
    if (!IsDisplayOpen() || !m_lock.TryLock()) return false;
    // Checked again under the lock, because another thread may have finished the setup or closed
    // the display since the first test. The pending flag is cleared even if InitAcceleration
    // fails, so the next call goes straight to AccelerationActive.
    if (m_accelerationPending.load(std::memory_order_relaxed) && IsDisplayOpen()) {
        if (InitAcceleration() == 0) PrepareAcceleration();
        m_accelerationPending.store(false, std::memory_order_release);
    }
    m_lock.Unlock();
    return AccelerationActive();
}

int CQorSurfaceMgr::GetClientSize(int32_t* width, int32_t* height) {
    platform::window::WindowRect rect;
    // A failed query counts as an empty window: both sizes come back as 0 and the result is
    // kSurfaceMgrFail, as it is when just one side is 0.
    if (!platform::window::GetWindowRect(m_window, &rect)) rect = {};
    if (width) *width = rect.right - rect.left;
    if (height) *height = rect.bottom - rect.top;
    return rect.right - rect.left == 0 || rect.bottom - rect.top == 0 ? kSurfaceMgrFail : 0;
}

namespace {

// Sorting works on this snapshot because std::sort needs an ordering that does not change while it
// runs. The caller holds m_lock, so the list keeps its length until PutOrder writes it back.
std::vector<LayerKeys> TakeKeys(CDynArray<GfxLayer*>& list) {
    std::vector<LayerKeys> keys;
    keys.reserve(list.Count());
    for (uint32_t i = 0; i < list.Count(); ++i) {
        GfxLayer* layer = list[i];
        layer->Lock();
        keys.push_back({layer, layer->IsVisible(), layer->DueTick(), layer->LastTick(), layer->ZOrder()});
        layer->Unlock();
    }
    return keys;
}

void PutOrder(CDynArray<GfxLayer*>& list, const std::vector<LayerKeys>& keys) {
    for (uint32_t i = 0; i < keys.size(); ++i)
        list[i] = keys[i].layer;
}

// Visible layers first, then the earliest due, then the least recently ticked.
void SortTimerOrder(CDynArray<GfxLayer*>& list) {
    if (list.Count() < 2) return;
    std::vector<LayerKeys> keys = TakeKeys(list);
    std::sort(keys.begin(), keys.end(), [](const LayerKeys& a, const LayerKeys& b) {
        // Putting visible layers first lets RunTimers learn from entry 0 alone whether any layer
        // is visible and when the next one is due.
        if (a.visible != b.visible) return a.visible;
        if (a.due != b.due) return SignedDifference(a.due, b.due) < 0;
        return SignedDifference(a.last, b.last) < 0;
    });
    PutOrder(list, keys);
}

// The lowest z comes first and is drawn first, so higher layers cover it. This reorders the same
// list that SortTimerOrder sorts, which is why each user sorts before relying on the order.
void SortZOrder(CDynArray<GfxLayer*>& list) {
    if (list.Count() < 2) return;
    std::vector<LayerKeys> keys = TakeKeys(list);
    std::sort(keys.begin(), keys.end(), [](const LayerKeys& a, const LayerKeys& b) { return a.z < b.z; });
    PutOrder(list, keys);
}

} // namespace

// Fires the due timers of visible layers, sets the wait for the next round and returns whether one
// fired.
bool CQorSurfaceMgr::RunTimers() {
    CLockGuard hold(m_lock);
    // Stays 0 if no layer is visible; the thread then waits on the semaphore alone until someone
    // signals.
    m_timeout.store(0, std::memory_order_release);
    SortTimerOrder(m_layers);
    bool anyVisible = false, fired = false;
    for (uint32_t i = 0; i < m_layers.Count(); ++i) {
        GfxLayer* layer = m_layers[i];
        CLockGuard layerHold(layer->m_lock);
        if (!layer->m_visible) continue;
        anyVisible = true;
        if (SignedDifference(layer->m_dueTick, platform::GetTickCount()) <= 0) {
            layer->OnTimer();
            fired = true;
        }
    }
    // The thread keeps cycling while a layer is visible; the timed wait paces it.
    if (anyVisible) Signal();
    // Sorted again because OnTimer may have moved due times or changed visibility.
    SortTimerOrder(m_layers);
    if (m_layers.Count() > 0) {
        GfxLayer* first = m_layers[0];
        CLockGuard layerHold(first->m_lock);
        if (first->m_visible) {
            // A layer due in 40 ticks gives a timeout of 40; one already overdue gives 0, so the
            // next round starts without delay.
            const int32_t left = SignedDifference(first->m_dueTick, platform::GetTickCount());
            m_timeout.store(left > 0 ? uint32_t(left) : 0, std::memory_order_release);
        }
    }
    return fired;
}

bool CQorSurfaceMgr::DrawLayers(bool restore) {
    CLockGuard hold(m_lock);
    if (m_screen == nullptr) return false;
    // Copying the base wipes the layers of the previous frame. PresentStep passes false because it
    // has just brought the screen up to date from the base itself.
    if (restore && m_base != nullptr) m_screen->CopyPixels(m_base);
    SortZOrder(m_layers);
    bool drawn = false;
    for (uint32_t i = 0; i < m_layers.Count(); ++i) {
        GfxLayer* layer = m_layers[i];
        CLockGuard layerHold(layer->m_lock);
        if (!layer->m_visible || !layer->m_drawEnabled) continue;
        layer->Draw(m_screen);
        drawn = true;
    }
    return drawn;
}

// A fade repeats PresentStep with rising opacity, blending into the base left by the step before;
// steps past kFadeBlendedSteps are drawn without blending. The result is that of the last step.
int CQorSurfaceMgr::PresentSurface(Surface* surface, int32_t mode) {
    if (!IsDrawingEnabled()) return 0;
    if (mode != kPresentFade) return PresentStep(surface, false, 0);
    int result = 0;
    for (int32_t step = 1; step <= kFadeSteps; ++step) {
        const bool blend = step <= kFadeBlendedSteps;
        result = PresentStep(surface, blend, blend ? kFadeOpacityStep * step : 0);
        platform::Sleep(kFadeStepMs);
    }
    return result;
}

int CQorSurfaceMgr::PresentStep(Surface* surface, bool blend, int32_t opacity) {
    // While another window is in front the step is dropped and reported as success.
    if (platform::window::GetForegroundWindow() != m_window) return 0;
    if (m_screen == nullptr || m_base == nullptr || surface == nullptr) return kSurfaceMgrFail;
    // Must come before m_lock is taken: Pause waits for the worker to fall idle, and a worker
    // inside RunFrame may itself be waiting for that lock.
    Pause();
    int result = 0;
    {
        CLockGuard hold(m_lock);
        // Without blending a same-size image is one block copy; otherwise it is drawn with its magenta
        // pixels left out, at the fade's opacity when blending.
        auto take = [&](Surface* to, Surface* from) {
            const bool same = to->GetWidth() == from->GetWidth() && to->GetHeight() == from->GetHeight();
            if (!blend && same) {
                to->CopyPixels(from);
            } else {
                to->Blt(nullptr, from, nullptr, blend ? kSurfaceUseAlpha : 0, &opacity);
            }
        };
        // The base is updated first since the screen is then filled from it, and later frames
        // restore from it too.
        take(m_base, surface);
        take(m_screen, m_base);
        FlushDirty();
        RunTimers();
        DrawLayers(false);
        result = Present();
    }
    Resume();
    return result;
}

void CQorSurfaceMgr::FlushDirty() {
    CDynArray<GfxLayer*> pending(kLayerGrowBy);
    {
        CLockGuard hold(m_dirtyLock);
        // The list is taken over in one go so that m_dirtyLock is free again before the layers are
        // invalidated.
        pending.TakeOver(m_dirty);
    }
    for (uint32_t i = 0; i < pending.Count(); ++i) {
        GfxLayer* layer = pending[i];
        if (layer != nullptr && layer->IsDirty()) GfxLayer::Invalidate(layer, false, false);
    }
}

void CQorSurfaceMgr::AppendDirty(GfxLayer* layer) {
    CLockGuard hold(m_dirtyLock);
    if (m_dirty.Find(layer) < 0) m_dirty.Append(layer);
}

void CQorSurfaceMgr::AddFrameRequest() {
    CLockGuard hold(m_animationLock);
    ++m_outstanding;
}

// Only wakes the waiter; the count is lowered by WaitForAnimations once it has taken the release.
// Two requests thus need two completions and two passes of its loop.
void CQorSurfaceMgr::CompleteFrameRequest() {
    bool any;
    {
        CLockGuard hold(m_animationLock);
        any = m_outstanding >= 1;
    }
    if (any) m_frameDone.Release(1);
}

int32_t CQorSurfaceMgr::OutstandingRequests() {
    CLockGuard hold(m_animationLock);
    return m_outstanding;
}

void CQorSurfaceMgr::WaitForAnimations() {
    while (IsDrawingEnabled()) {
        {
            CLockGuard hold(m_animationLock);
            if (m_outstanding < 1) return;
        }
        // If the next timer is kFarTimeout or more away, the request is counted off without
        // waiting for its completion.
        if (m_timeout.load(std::memory_order_acquire) < kFarTimeout) m_frameDone.Acquire(platform::kInfinite);
        CLockGuard hold(m_animationLock);
        --m_outstanding;
    }
}

int CQorSurfaceMgr::OpenDisplay(platform::window::HWND window, RedrawCallback redraw, uint32_t flags) {
    CLockGuard hold(m_lock);
    if (IsDisplayOpen()) return 0;
    m_window = window;
    m_redraw = redraw;
    m_openFlags = flags;
    m_rotateSetting = ReadInt(kGraphics, kRotateKey, kRotateDefault);
    int result = OpenDevice(flags);
    if (result != 0) return result;
    m_pixelFormat = QueryPixelFormat();
    result = CreateScreenSurface();
    // The back surface takes its size from the screen surface, so the screen has to exist first.
    if (result == 0) result = CreateBackSurface();
    if (result != 0) {
        // A half-open display would be opened over again by the next attempt, and its device lost.
        ReleaseScreenSurface();
        CloseDevice();
        return result;
    }
    // The acceleration waits for EnsureAcceleration; once up, its pbuffer follows the display's size.
    PrepareAcceleration();
    PublishDisplayScale();
    OnDisplayOpened();
    Resume();
    // Set last, so that whoever sees the display as open finds the device and both surfaces in
    // place.
    m_displayOpen.store(true, std::memory_order_release);
    return 0;
}

int CQorSurfaceMgr::CreateBackSurface() {
    // An existing base is refused and not replaced, which would lose the only pointer to it.
    if (m_screen == nullptr || m_base != nullptr) return kSurfaceMgrFail;
    Surface* base = CreateSurface();
    if (base == nullptr) return kSurfaceMgrFail;
    const int result = base->Create(0, m_screen->GetWidth(), m_screen->GetHeight());
    if (result != 0) {
        delete base;
        return result;
    }
    m_base = base;
    return 0;
}

int CQorSurfaceMgr::CloseDisplay() {
    // Paused before the lock is taken, for the same reason as in PresentStep.
    Pause();
    CLockGuard hold(m_lock);
    OnDisplayClosing();
    int result = ReleaseScreenSurface();
    // If the screen surface cannot be released, the base and the open flag stay as they are.
    if (result != 0) return result;
    delete m_base;
    m_base = nullptr;
    result = CloseDevice();
    if (result == 0) m_displayOpen.store(false, std::memory_order_release);
    return result;
}

void CQorSurfaceMgr::AddLayer(GfxLayer* layer) {
    if (layer == nullptr) return;
    CLockGuard hold(m_lock);
    if (m_layers.Find(layer) < 0) m_layers.Append(layer);
    CLockGuard layerHold(layer->m_lock);
    layer->m_attached = true;
}

// Takes the layer off both the layer list and the dirty list, so that no later frame or flush
// reaches it through them. The destructor relies on this before it deletes the wait cursor.
void CQorSurfaceMgr::RemoveLayer(GfxLayer* layer) {
    if (layer == nullptr) return;
    CLockGuard hold(m_lock);
    RemoveItem(m_layers, layer);
    {
        CLockGuard dirtyHold(m_dirtyLock);
        RemoveItem(m_dirty, layer);
    }
    CLockGuard layerHold(layer->m_lock);
    layer->m_attached = false;
}

uint32_t CQorSurfaceMgr::LayerCount() {
    CLockGuard hold(m_lock);
    return m_layers.Count();
}

void CQorSurfaceMgr::Pause() {
    TakeGate();
    WakeEvent().Reset();
    WaitFor(&IdleEvent());
    ReleaseGate();
}

void CQorSurfaceMgr::Resume() {
    // Does nothing while drawing is suspended, so the Resume at the end of a PresentStep cannot
    // undo SuspendDrawing.
    if (!IsDrawingEnabled()) return;
    TakeGate();
    WakeEvent().Set();
    ReleaseGate();
    m_threadStarted.store(true, std::memory_order_release);
    EnsureRunning();
}

void CQorSurfaceMgr::Stop() {
    // Ends a timed wait in WaitForWork early, so that stopping does not have to sit out the
    // timeout.
    m_timerEvent.Set();
    // Starting the thread only to stop it would run it while the subclass may already be gone.
    if (m_threadStarted.load(std::memory_order_acquire)) CWorkerThread::Stop(true);
}

int CQorSurfaceMgr::SuspendDrawing() {
    // Cleared before the release below, so that a thread woken in WaitForAnimations sees drawing
    // disabled and leaves its loop.
    m_drawingEnabled.store(false, std::memory_order_release);
    m_frameDone.Release(1);
    Pause();
    return 0;
}

int CQorSurfaceMgr::ResumeDrawing() {
    // Has to be set before Resume, which returns at once while drawing is disabled.
    m_drawingEnabled.store(true, std::memory_order_release);
    // Uses up releases left over from before, the one from SuspendDrawing included; otherwise the
    // next WaitForAnimations would take them for finished frames.
    while (m_frameDone.Acquire(0) == 1) {
    }
    {
        CLockGuard hold(m_animationLock);
        m_outstanding = 0;
    }
    Resume();
    return 0;
}

Surface* CQorSurfaceMgr::CreateSizedSurface(int32_t width, int32_t height) {
    Surface* surface = CreateSurface();
    if (surface != nullptr) surface->Create(0, width, height);
    return surface;
}

// Draws the picture slightly shrunken and in inverted colours inside its own border. Every path
// returns -1, so the result does not tell success from failure.
int CQorSurfaceMgr::ApplyPressedEffect(Surface* surface) {
    constexpr int kAlways = -1;
    if (surface == nullptr) return kAlways;
    Surface* copy = CreateSurface();
    if (copy == nullptr) return kAlways;
    if (copy->CopyFrom(surface) == 0) {
        // The whole surface is inverted, the untouched copy is drawn into the inset, and
        // everything is inverted again. The border is thus inverted twice and looks as before,
        // while the inset picture is inverted once.
        surface->InvertRect(nullptr);
        const Rect inset{kPressedInset, kPressedInset, surface->GetWidth() - kPressedInset,
                         surface->GetHeight() - kPressedInset};
        surface->StretchBlt(&inset, copy, nullptr, 0, nullptr);
        surface->InvertRect(nullptr);
    }
    delete copy;
    return kAlways;
}
