// The surface manager: owner of the screen. The application hands it finished screen images
// (PresentSurface), which it copies into its base surface (the last image presented) and its screen
// surface (the display's drawing buffer) and presents. Its drawing thread "CQorSurfaceMgr" runs the
// layers' timers and, whenever one fell due, restores the screen surface from the base surface, lets
// every visible layer draw on it in z order and presents it. It also keeps the display description
// (GetDisplayInfo, ScaleX, ScaleY) and the orientation switch.
//
// The class is abstract: making surfaces, opening the display device and presenting belong to the
// concrete manager (the display-backed one). A subclass calls Stop() first in its destructor, since
// the drawing thread calls the subclass's operations until it ends.
//
// Threads: the drawing thread runs RunFrame (RunTimers, DrawLayers, Present); the user-interface
// thread calls PresentSurface, WaitForAnimations, OpenDisplay and CloseDisplay; any thread calls
// GfxLayer::Invalidate. Times are ticks of the replaceable clock (platform/kernel/Clock.h): the timer
// wait, the fade's steps and the after-frame pause all wait on it, so tests drive time.
//
// Locks, outermost first: the worker's gate (Pause) before the manager lock; the manager lock before a
// layer's lock; innermost, never holding anything else, the dirty-list lock, the animation lock and
// the display-record lock. OpenDisplay resumes the thread under the manager lock, which is safe only
// because the thread is paused then (it never holds the gate while the display is closed).
//
// Failures are results: 0, E_FAIL (kSurfaceMgrFail) or a surface's or device's own code.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventHandle.h"
#include "dqorutil/CWorkerThread.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/Rect.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "platform/kernel/WaitObjects.h"
#include "platform/window/Window.h"

class GfxLayer;
class Surface;
class WaitCursorLayer;

constexpr int32_t kSurfaceMgrFail = int32_t(0x80004005);
// Pixel formats of the display: RGB555, RGB565, none yet.
constexpr int32_t kPixelFormat555 = 0;
constexpr int32_t kPixelFormat565 = 1;
constexpr int32_t kPixelFormatNone = 4;
// Present modes.
constexpr int32_t kPresentFade = 1;
// Event of the event bus sent when the layout class changes.
constexpr uint32_t kDisplayLayoutChangedEvent = 38;

class CQorSurfaceMgr : public CWorkerThread {
public:
    using RedrawCallback = void (*)();

    // Fade: 19 blended steps of 12/255 opacity, then two plain ones, 15 ms apart.
    static constexpr int32_t kFadeSteps = 21;
    static constexpr int32_t kFadeBlendedSteps = 19;
    static constexpr int32_t kFadeOpacityStep = 12;
    static constexpr uint32_t kFadeStepMs = 15;
    // WaitForAnimations does not wait when no layer is due within this many milliseconds.
    static constexpr uint32_t kFarTimeout = 0x1FFFFFFF;
    // The pressed look keeps this border of the picture.
    static constexpr int32_t kPressedInset = 5;

    CQorSurfaceMgr();
    ~CQorSurfaceMgr() override;

    // The manager lock.
    void Lock() { m_lock.Lock(); }
    bool TryLock() { return m_lock.TryLock(); }
    void Unlock() { m_lock.Unlock(); }

    // The drawing thread's steps.
    // Posts one requested frame.
    virtual void Signal();
    virtual void WaitForWork();
    virtual void RunFrame();
    virtual void AfterFrame();

    // What the concrete manager supplies.
    // A new surface of the display's pixel format without pixels, or null.
    virtual Surface* CreateSurface() = 0;
    virtual void SetGdiPresent(bool) {}
    virtual int InitAcceleration();
    virtual int UninitAcceleration() { return 0; }
    virtual int PrepareAcceleration() { return 0; }
    // The window's size; kSurfaceMgrFail when either side is 0 or there is no window.
    virtual int GetClientSize(int32_t* width, int32_t* height);
    virtual bool MakeAccelerationCurrent(bool) { return false; }
    // The map's 3D landmarks are rendered: the acceleration came up (any thread may ask).
    bool AccelerationActive() const { return m_accelerationActive.load() != 0; }
    // Sets the acceleration up at the first call after the display opened, for the view that draws
    // through it: the GL library (with its driver, tens of megabytes resident) is loaded only then, so
    // a program that never shows a 3D view never loads it. Tried once per manager; true when active.
    // Any thread may ask: it takes the manager lock only if free (or its own), so a drawing thread
    // that holds a lock the manager's own frame waits for cannot deadlock; then it answers false and
    // the next call tries again.
    bool EnsureAcceleration();
    virtual int ReadAccelerationRows(Surface*, int32_t, int32_t, int32_t, int32_t, int32_t) { return kSurfaceMgrFail; }
    virtual int OpenDevice(uint32_t flags) = 0;
    virtual int CloseDevice() = 0;
    virtual int CreateScreenSurface() = 0;
    virtual int ReleaseScreenSurface() = 0;
    virtual int QueryPixelFormat() = 0;
    virtual int Reserved() = 0;
    virtual int MapPointToDisplay(RectPoint* point) = 0;
    virtual int GetDpi() = 0;
    // Shows the screen surface.
    virtual int Present() = 0;
    // The application's way to show a finished screen image; kPresentFade fades it in. 0 at once while
    // drawing is disabled or the manager's window is not in front.
    virtual int PresentSurface(Surface* surface, int32_t mode);

    // Binds the manager to a window and opens display, screen and base surface; 0 when already open.
    // A failure leaves the display closed.
    int OpenDisplay(platform::window::HWND window, RedrawCallback redraw, uint32_t flags);
    // Other chapters' name for OpenDisplay.
    int RotateDisplay(platform::window::HWND window, RedrawCallback redraw, uint32_t flags) {
        return OpenDisplay(window, redraw, flags);
    }
    // Pauses the thread (until the next OpenDisplay) and closes display and surfaces.
    int CloseDisplay();

    void AddLayer(GfxLayer* layer);
    void RemoveLayer(GfxLayer* layer);
    // The thread idles between frames until Resume.
    void Pause();
    void Resume();
    void Stop();
    int SuspendDrawing();
    int ResumeDrawing();
    // Waits, on the user-interface thread, until every requested animation is done.
    void WaitForAnimations();
    // A new surface with pixels of the size, or null.
    Surface* CreateSizedSurface(int32_t width, int32_t height);
    // The picture's 5-pixel border around an inverted, shrunk copy of it: the pressed look. Always -1.
    int ApplyPressedEffect(Surface* surface);

    // The start-up picture: directory + base name + the splash class's suffix (+ "_vga" on a display
    // stretched two-fold) + ".png", falling back to the name without "_vga" and then "splash.png";
    // drawn over the "Graphics\SplashColor" fill and presented. 0, 2 (nothing to show), 3 (no
    // surface) or the surface's failure.
    int ShowSplash(const CWideString& directory, const char16_t* baseName);
    // The path the last ShowSplash tried last.
    const CWideString& LastSplashPath() const { return m_lastSplashPath; }
    // Busy requests from the user-interface thread: the first shows the wait cursor, the last hides it.
    void ShowWaitCursor(bool show);
    // The cursor's image fetched again from the image cache ("wait_cursor_strip"), so that it follows
    // the current layout class; released when the display closes.
    void ReloadWaitCursorImage();
    void ReleaseWaitCursorImage();
    WaitCursorLayer* WaitCursor() const { return m_waitCursor; }

    // The main (map) layer's hold, counted, from the user-interface thread: the first hold marks the
    // layer dirty, the last release redraws it, so that a change made in several steps shows in one
    // redraw. Releases beyond the holds are ignored. Without a main layer only the count changes.
    void SetMainLayer(GfxLayer* layer) { m_mainLayer.store(layer, std::memory_order_release); }
    GfxLayer* MainLayer() const { return m_mainLayer.load(std::memory_order_acquire); }
    void HoldMainLayer();
    void ReleaseMainLayer();
    int32_t MainLayerHolds() const { return m_mainLayerHolds.load(std::memory_order_acquire); }

    // The frame's parts, public for the tests that step them.
    bool RunTimers();
    bool DrawLayers(bool restore);

    // The display description. refresh (or a record never computed) recomputes it first.
    DisplayInfo GetDisplayInfo(bool refresh);
    int32_t ScaleX(int32_t length);
    int32_t ScaleY(int32_t length);
    int32_t StretchAxis();
    // Stores "ForceOrientation" and recomputes the record with drawing suspended; event 38 when the
    // layout class changed.
    void SetForceOrientation(int32_t value);
    void ToggleOrientation();
    // Hands the window size and the layout scale to the utility library's memory budget.
    void PublishDisplayScale();

    // State, for callers and tests.
    Surface* ScreenSurface() const { return m_screen; }
    Surface* BaseSurface() const { return m_base; }
    platform::window::HWND Window() const { return m_window; }
    RedrawCallback Redraw() const { return m_redraw; }
    bool IsDisplayOpen() const { return m_displayOpen.load(std::memory_order_acquire); }
    bool IsDrawingEnabled() const { return m_drawingEnabled.load(std::memory_order_acquire); }
    int32_t PixelFormat() const { return m_pixelFormat; }
    int32_t RotateSetting() const { return m_rotateSetting; }
    uint32_t Timeout() const { return m_timeout.load(std::memory_order_acquire); }
    int32_t OutstandingRequests();
    int32_t AfterFramePause() const { return m_afterFramePause; }
    uint32_t LayerCount();

    // From GfxLayer: a layer due at once, a deferred activation, and the frame requests.
    void CutTimerWait() { m_timerEvent.Set(); }
    void AppendDirty(GfxLayer* layer);
    void AddFrameRequest();
    void CompleteFrameRequest();

protected:
    // The worker's protocol, in its own names.
    // The timer wait ends too: a thread that took Stop's own wake-up of it and went round once more
    // would otherwise wait out the whole time to the next due layer (days, for a finished motion).
    void Interrupt() override {
        m_timerEvent.Set();
        Signal();
    }
    void Prepare() override { WaitForWork(); }
    void DoWork() override { RunFrame(); }
    int OnThreadStart() override { return 1; }
    int OnThreadEnd() override { return 1; }
    void PauseBetweenPasses() override { AfterFrame(); }

    // What the display-class seams do when the display opens and closes: the image cache follows the
    // layout class and the wait cursor its image.
    virtual void OnDisplayOpened() {}
    virtual void OnDisplayClosing() {}

    int CreateBackSurface();
    CWideString SplashPathFor(const CWideString& directory, const char16_t* baseName, bool withVga);
    // One step of PresentSurface.
    int PresentStep(Surface* surface, bool blend, int32_t opacity);
    // Invalidates every layer still dirty in the dirty list, then empties it. Manager lock held.
    void FlushDirty();
    // The stored record, copied under its lock.
    DisplayInfo StoredDisplayInfo();

    CritSectionLock m_lock;
    CEventHandle m_wake{0, CEventHandle::kNoBound};
    platform::KernelEvent m_timerEvent{false, false};
    std::atomic<uint32_t> m_timeout{0};
    CEventHandle m_frameDone{0, CEventHandle::kNoBound};
    CritSectionLock m_animationLock;
    int32_t m_outstanding = 0; // animation lock
    int32_t m_afterFramePause = 0;
    platform::window::HWND m_window = platform::window::kNoWindow;
    RedrawCallback m_redraw = nullptr;
    int32_t m_rotateSetting = 1;
    std::atomic<bool> m_displayOpen{false};
    uint32_t m_openFlags = 0;
    int32_t m_pixelFormat = kPixelFormatNone;
    Surface* m_screen = nullptr;
    Surface* m_base = nullptr;
    WaitCursorLayer* m_waitCursor = nullptr;
    CWideString m_lastSplashPath;
    std::atomic<int32_t> m_accelerationActive{0};
    std::atomic<bool> m_drawingEnabled{true};
    // Set once Resume has let the thread go; a thread never let go is left to the worker's destructor.
    std::atomic<bool> m_threadStarted{false};
    // InitAcceleration has not run yet: EnsureAcceleration runs it once the display is open.
    std::atomic<bool> m_accelerationPending{true};
    std::atomic<GfxLayer*> m_mainLayer{nullptr};
    std::atomic<int32_t> m_mainLayerHolds{0};
    CDynArray<GfxLayer*> m_layers;      // manager lock
    CDynArray<GfxLayer*> m_dirty;       // dirty-list lock
    CritSectionLock m_dirtyLock;
    // The display record, its stretch axis and whether it was ever computed; record lock.
    CritSectionLock m_infoLock;
    DisplayInfo m_info;
    int32_t m_stretchAxis = 0;
};
