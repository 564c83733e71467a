// The root of the widget tree and the owner of what every screen shares: the stack of open dialogs, the
// table of named UI functions, the focus widget, the pointer target, the queue of widgets deleted at the
// end of each event, the root pane, the draw context and the root's drawing surface. Exactly one exists
// (the application derives its root container from it); GetGuiRoot answers it, and it installs itself
// as the widget base's host.
//
// A screen is a dialog: a widget of kind 3 under the root, made from the declaration of its name.
// ShowDialog pushes it (or moves it to the top) and runs its show step; CloseDialog takes it off and,
// with unload, runs its "onunload" function and queues it for deletion. A dialog with Overlay leaves the
// ones below it visible. UpdateScreen lays out and paints once after each event; FlushDeletions then
// deletes what handlers queued, so that a handler may close its own dialog.
//
// User-interface thread only: the stack, the queue, focus, pointer target and function table have no
// lock. The prepare and render passes hold the surface manager's drawing thread (Pause/Resume) while
// they call the registered layers, which that thread also reads. Destruction waits while busy is set.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/StrHashMap.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "platform/kernel/WaitObjects.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetHost.h"

class CBlockPool;
class CPeriodicTimer;
class CQorSurfaceMgr;
class GfxLayer;
class GuiDrawContext;
class GuiDrawStyleScope;
class GuiDrawStyleSheet;
class StyleIndex;
class StyleTable;
class Surface;
class UITimer;

// Event codes the root sends and routes.
namespace GuiEvent {
constexpr uint32_t kPointerLeft = 37;
constexpr uint32_t kFocusGained = 78;
constexpr uint32_t kFocusLost = 80;
constexpr uint32_t kPointerRelease = 47;
constexpr uint32_t kPointerCancel36 = 36;
constexpr uint32_t kPointerEnd45 = 45;
} // namespace GuiEvent

// Bits of the screen-capture flags.
namespace CaptureFlag {
// The next paint saves the top dialog.
constexpr uint32_t kPending = 1;
// Every dialog show asks for a capture.
constexpr uint32_t kOnShow = 2;
// Every one-second tick asks for a capture.
constexpr uint32_t kEverySecond = 4;
} // namespace CaptureFlag

// The device's keyboard, from "Hardware\Keyboard".
namespace KeyboardType {
constexpr int32_t kNone = 0;
constexpr int32_t kPhone = 1;
constexpr int32_t kQwerty = 2;
} // namespace KeyboardType

// Where the soft input panel takes its room (type of event 104).
namespace InputPanelSide {
constexpr int32_t kBottom = 1;
constexpr int32_t kTop = 2;
constexpr int32_t kLeft = 3;
constexpr int32_t kRight = 4;
} // namespace InputPanelSide

// What the root asks of a dialog beyond the widget base; the dialog classes implement it. A kind-3
// widget without it is shown by setting Visible and lets taps outside it go on to the dialog below.
class DialogSteps {
public:
    virtual ~DialogSteps() = default;
    // The show step of ShowDialog; created tells whether this push made the dialog.
    virtual void OnShown(bool created) = 0;
    // A tap that hit nothing in the dialog: 1 lets the walk go on below, 0 ends it.
    virtual int32_t OnUnhandledTap(const UIEvent& event) = 0;
    // A hit inside the dialog restarts its auto-close count-down from the root's seconds counter.
    virtual void RestartAutoClose(int32_t seconds) = 0;
};

// The open drop-down's pop-up as the root's pointer routing sees it.
class PopupList {
public:
    virtual ~PopupList() = default;
    virtual ShortRect PopupScreenRect() = 0;
    // Closes the pop-up (the choice is the drop-down's).
    virtual void ChooseFromPopup() = 0;
    // The pop-up's list is being deleted: whoever points to it must forget it.
    virtual void PopupListGone() {}
};

// A surface-manager layer whose owner the root asks to prepare and render with the drawing thread held.
class GuiLayer {
public:
    virtual ~GuiLayer() = default;
    virtual void Prepare() = 0;
    virtual void RenderIfRequested() = 0;
};

struct DeferredEvent {
    int32_t code;
    int32_t param;
    int32_t x;
    int32_t y;
};

class GuiRoot : public QorWidget, public WidgetHost {
public:
    static constexpr uint32_t kFunctionBuckets = 769;
    static constexpr uint32_t kMaxStackedDialogs = 20;
    static constexpr uint32_t kBusyPollMs = 200;
    static constexpr uint32_t kLabelPoolBlock = 16384;
    // The fill of a new drawing surface (0x00BBGGRR).
    static constexpr uint32_t kSurfaceFill = 0xAAAAAA;

    // Draws through the module's surface manager.
    GuiRoot();
    // Draws through the given manager (tests, tools); null draws nowhere.
    explicit GuiRoot(CQorSurfaceMgr* manager);
    ~GuiRoot() override;
    GuiRoot(const GuiRoot&) = delete;
    GuiRoot& operator=(const GuiRoot&) = delete;

    // The dialog stack.
    QorWidget* ShowDialog(const CWideString& name, bool refreshFirst);
    int32_t RunDialog(const CWideString& name);
    QorWidget* FindDialog(const CWideString& name);
    QorWidget* CreateDialog(const CWideString& name);
    QorWidget* GetTopDialog(bool includeOverlays);
    void CloseDialog(QorWidget* dialog, int32_t runUnload, int32_t showNewTop) override;
    uint32_t DialogCount() const { return m_dialogs.Count(); }
    QorWidget* DialogAt(uint32_t index) const { return index < m_dialogs.Count() ? m_dialogs[index] : nullptr; }

    // Named UI functions; names compare exactly. A second registration of a name replaces the first.
    UIFunction GetUIFunction(const CWideString& name) override;
    void RegisterUIFunction(const CWideString& name, UIFunction function);
    // The handler registry's binding: the first function bound under a name stays. false when the name
    // was bound already, is empty, or could not be stored.
    bool InsertUIFunction(const CWideString& name, UIFunction function);
    void ClearUIFunctions();
    // The bound names, for the registry's checks and tools (values are UIFunction pointers).
    const StrHashMap& UIFunctions() const { return m_functions; }

    bool SetFocusWidget(QorWidget* widget);
    // Routes a pointer event (screen coordinates) to the widget it hits.
    void HandlePointerEvent(const UIEvent& event);
    // One layout-and-paint cycle; true when it painted.
    bool UpdateScreen();
    void FlushDeletions();
    QorWidget* GetRootPane();
    QorWidget* GetRootHolder(bool make);
    // A hidden label from the root's label pool, built with the empty declaration and not in the tree;
    // null when the pool has no room. Queued for deletion it goes back to the pool.
    QorLabel* NewPoolLabel();

    // The replaced operations of the widget base.
    void Initialize() override;
    void SetRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void LoadRect() override {}
    void Close(int32_t runUnload, int32_t result) override;
    QorWidget* GetDialog(int32_t) override { return nullptr; }
    QorWidget* FindChild(const CWideString&, bool) override { return nullptr; }
    QorWidget* GetChildByName(const CWideString&, bool) override { return m_holder; }
    QorWidget* FindChildByKind(uint8_t) override { return nullptr; }
    int32_t LayoutChildren() override;
    void Reload() override;
    void Refresh() override;
    bool TakeRedraw() override;

    // What the application supplies (its root container); the defaults do nothing or answer nothing.
    virtual void PostAppEvent(int32_t code, int32_t param);
    virtual void HideApplication() {}
    virtual void ShowApplication() {}
    virtual void SetFullScreenSuppressed(bool) {}
    virtual int32_t RunModal(QorWidget* dialog);
    virtual void EndModal(QorWidget* dialog, int32_t value);
    virtual void SetCaptureHotKey(bool) {}
    // The new count of kept events; -1 when the event could not be kept.
    virtual int32_t DeferEvent(int32_t code, int32_t param, int32_t x, int32_t y);
    virtual void PostDeferredEvents();
    virtual void GetClipboardText(int32_t out[2]);
    virtual void SetClipboardText(int32_t) {}
    // The clipboard as text, for the text edit's copy, cut and paste; the application decides what
    // reaches the system's clipboard. The defaults keep nothing and supply an empty text.
    virtual void SetClipboardString(const CWideString&) {}
    virtual CWideString GetClipboardString() { return CWideString(); }
    virtual void GetBoundSettingValues(const CWideString& widgetName, CDynArray<int32_t>* values);
    virtual int32_t ApplyBoundSetting(const CWideString& widgetName, int32_t argument);
    // A check group's whole selection; the default passes its first value (the array's default element
    // when it is empty) to the one-value form.
    virtual int32_t ApplyBoundSetting(const CWideString& widgetName, const CDynArray<int32_t>& values);

    // WidgetHost.
    QorWidget* RootWidget() override { return this; }
    QorWidget* GetRootHolder() override { return GetRootHolder(true); }
    void QueueDeletion(QorWidget* widget) override;
    void ForgetWidget(QorWidget* widget) override;
    QorWidget* FocusWidget() override { return m_focus; }
    void RequestPrepare() override { m_prepareRequest.store(true); }
    GuiDrawContext* DrawContext() override { return m_drawContext; }
    // The GUI draw styles, with "default" selected for the root's whole life; null when not made.
    GuiDrawStyleSheet* DrawStyles() const { return m_drawStyles; }

    // The main window's callbacks, installed by the application's start (null: none): the initial
    // callback (key 264 runs it again), show or hide (show, hide; asked with (0, 0) it reports the
    // window state to SDK clients), the window's forced geometry (top, left, height, width), the
    // input-panel query and the record's last entry.
    int32_t (*initialHook)(int32_t) = nullptr;
    int32_t (*stateHook)(int32_t, int32_t) = nullptr;
    int32_t (*resizeHook)(int32_t, int32_t, int32_t, int32_t) = nullptr;
    int32_t (*inputPanelQueryHook)() = nullptr;
    void* lastHook = nullptr;
    // The "output_asr_grammar" option: the screens write their voice-command phrases out.
    bool asrGrammarOutput = false;

    // ---- services beside the event flow (GuiRootServices.cpp) ----
    // Application notification 60: the top dialog's time-outs, the pane's diagnostics, the seconds
    // counter with event 4 (carrying the count before the tick) and the capture of every second.
    void OnOneSecond();
    // A flag bit reads as set while "LaneAssistDebug\FabricateJunctions" is 2, whatever it holds. Setting
    // it to what it reads does nothing; setting kPending or kEverySecond paints at once.
    void SetCaptureFlag(uint32_t bit, bool on);
    bool CaptureFlagReads(uint32_t bit);
    // The flag bits as held.
    uint32_t CaptureFlags() const;
    // The paint step of UpdateScreen: presents and takes a pending capture of the top dialog.
    void PresentAndCapture();
    // Saves the drawing surface as "<RootDir>\screen_caps_<language family>\<name>.png"; the path it
    // tried, empty for an empty name. Separators and ".." in the name become "_".
    CWideString SaveScreenCapture(const CWideString& name);
    // The path of the last capture taken and whether its picture was written.
    const CWideString& LastCapturePath() const { return m_lastCapturePath; }
    // Set while no tick update of a screen is under way (manual reset, set when the root is built); a
    // tick update that may outlast a screen's close clears it while it runs, and the screen's unload
    // waits for it.
    platform::KernelEvent& UpdateIdleEvent() { return m_updateIdle; }
    bool LastCaptureSaved() const { return m_lastCaptureSaved; }
    // Events 25 or 2 for "Application\HomeScreen", then 2 for "HomeScreen2" (when allowed, different
    // and "ContactAsTarget" is 0) or 165. Nothing unless the root runs (Modal).
    void ShowHomeScreen(bool allowSecondScreen);
    // Keyboard type, touch screen and device soft keyboard; unknown values are reported and written back
    // as the defaults.
    void ReadPlatformSettings();
    void SetSoftInputPanel(int32_t state);
    // Event 104: type in the high 16 bits, size in pixels in the low 16 bits.
    void OnSoftInputPanelEvent(int32_t parameter);
    void OnSoftInputPanelResize(int32_t type, int32_t size);
    // Modifier keys: an actual change switches every stacked dialog's focused widget to case mode 1.
    void SetCapsLock(bool on);
    void SetShift(bool on);
    // After a display, skin or style change: declarations forgotten and freed, settings, layout styles
    // and the draw style sheet read again, every dialog reloaded.
    void ReloadUserInterface();
    // The display description is read again and the drawing surface follows the screen's size.
    void OnDisplayChanged(int32_t rotation);
    // Paints every visible dialog and the root pane into the drawing surface within the rectangle, with
    // the drawing thread held (used while the display rotates).
    void PaintAll(const ShortRect& screen);

    CPeriodicTimer* OneSecondTimer() const { return m_oneSecondTimer; }
    UITimer* GetUITimer() const { return m_uiTimer; }
    // The application's switch of the device's soft input panel (null: none).
    using InputPanelSwitch = void (*)(int32_t state);
    void SetInputPanelSwitch(InputPanelSwitch panelSwitch) { m_inputPanelSwitch = panelSwitch; }
    int32_t InputPanelState() const { return m_inputPanelState; }
    int32_t GetKeyboardType() const { return m_keyboardType; }
    uint8_t DeviceSoftKeyboard() const { return m_deviceSoftKeyboard; }
    // The map widgets alive (not owned), and the flag that asks them to make their maps ready
    // before the next frame draws.
    void AddMapWidget(QorWidget* widget);
    void RemoveMapWidget(QorWidget* widget);
    uint32_t MapWidgetCount() const { return m_mapWidgets.Count(); }
    QorWidget* MapWidgetAt(uint32_t i) const { return i < m_mapWidgets.Count() ? m_mapWidgets[i] : nullptr; }
    bool MapUpdatePending() const { return m_mapUpdate; }
    void SetMapUpdatePending(bool on) { m_mapUpdate = on; }
    bool DisplayChanged() const { return m_displayChanged; }
    void SetDisplayChanged(bool on) { m_displayChanged = on; }
    // The screen's size where no display describes it (a root that draws nowhere: tests and tools).
    void SetScreenSize(int32_t width, int32_t height);
    int32_t ScreenWidth() const;
    int32_t ScreenHeight() const;

    // Layers of animated widgets: registered while they live.
    void RegisterLayer(GuiLayer* layer);
    void UnregisterLayer(GuiLayer* layer);
    void RequestRender() { m_renderRequest = true; }
    bool PrepareRequested() const { return m_prepareRequest.load(); }
    bool RenderRequested() const { return m_renderRequest; }

    // Members other parts read or set.
    QorWidget* PointerTarget() const { return m_pointerTarget; }
    void SetOpenPopup(PopupList* popup) { m_openPopup = popup; }
    PopupList* OpenPopup() const { return m_openPopup; }
    int32_t SecondsCounter() const { return m_seconds; }
    void SetSecondsCounter(int32_t seconds) { m_seconds = seconds; }
    int32_t LastKey() const { return m_lastKey; }
    void SetLastKey(int32_t key) { m_lastKey = key; }
    bool SuppressHandlers() const { return m_suppressHandlers; }
    void SetSuppressHandlers(bool on) { m_suppressHandlers = on; }
    bool DialogsAllowed() const { return m_dialogsAllowed; }
    void SetDialogsAllowed(bool on) { m_dialogsAllowed = on; }
    bool WizardRunning() const { return m_wizardRunning; }
    void SetWizardRunning(bool on) { m_wizardRunning = on; }
    void SetForceRepaint(bool on) { m_forceRepaint = on; }
    void SetBusy(bool on) { m_busy.store(on, std::memory_order_release); }
    bool IsReady() const { return m_ready.IsSet(); }
    // The update guard: a tick that changes the panels of a screen sets it (its event reset first) and
    // clears it (its event set first) when done, so the drawing side can wait for whole panels.
    bool UpdateGuardSet() const { return m_updateGuard.load(std::memory_order_acquire); }
    void BeginGuardedUpdate() {
        m_updateDone.Reset();
        m_updateGuard.store(true, std::memory_order_release);
    }
    void EndGuardedUpdate() {
        m_updateDone.Set();
        m_updateGuard.store(false, std::memory_order_release);
    }
    // What the drawing side waits on: set while no guarded update runs.
    platform::KernelEvent& GuardedUpdateDone() { return m_updateDone; }
    const CWideString& LastTouchedName() const { return m_lastTouched; }
    const DisplayInfo& Display() const { return m_display; }
    Surface* DrawingSurface() const { return m_surface; }
    CQorSurfaceMgr* SurfaceManager() const { return m_manager; }
    const CDynArray<DeferredEvent>& DeferredEvents() const { return m_deferred; }
    uint32_t QueuedDeletions() const { return m_deletions.Count(); }
    // What dialogs ask of the root's services: the input panel, screen captures and whether the
    // device has a touch screen (without one a hot key gives the focus back where it was).
    using InputPanelHook = void (*)(int32_t mode);
    uint8_t touchScreen = 1;
    bool captureOnShow = false;
    bool capturePending = false;
    InputPanelHook pendingInputPanelHook = nullptr;
    // What the phone keypad's hook was last told (1 letters, 0 digits only); 0 when nothing is pending.
    uint8_t inputPanelHookByte = 0;
    int32_t inputPanelMode = 0;
    // Modifier state the keyboards keep; SetCapsLock and SetShift change the first two.
    uint8_t capsLock = 0;
    uint8_t shift = 0;
    uint8_t control = 0;

protected:
    // Moves the kept events into out (emptied first) and empties the list.
    void TakeDeferredEvents(CDynArray<DeferredEvent>* out) { out->TakeOver(m_deferred); }

private:
    void Construct();
    void RemoveFromStack(QorWidget* dialog);
    QorWidget* FindUnstackedDialog(const CWideString& name);
    void ShowStep(QorWidget* dialog, bool created);
    // Within area (screen coordinates) when given, else the whole surface.
    void PaintDialogs(const ShortRect* area = nullptr);
    void Present();
    void RunLayerPass(bool prepare);
    static bool IsDialog(QorWidget* widget) { return widget != nullptr && widget->Kind() == WidgetKind::kDialog; }
    void SendEvent(QorWidget* widget, uint32_t code, const UIEvent* copyOf);
    void ConstructServices();
    void DestroyServices();
    void SetModifier(uint8_t* byte, bool on);

    CQorSurfaceMgr* m_manager = nullptr;
    CDynArray<DeferredEvent> m_deferred{8};
    int32_t m_seconds = 0;
    CWideString m_lastTouched;
    uint8_t m_memoryDiagnostics = 0;
    GuiDrawContext* m_drawContext = nullptr; // one reference
    GuiDrawStyleSheet* m_drawStyles = nullptr; // owned
    GuiDrawStyleScope* m_defaultDrawStyle = nullptr; // owned
    Surface* m_surface = nullptr;            // owned: the root's drawing layer
    StyleTable* m_styleTable = nullptr;      // one reference
    StyleIndex* m_styleNames = nullptr;      // one reference
    QorWidget* m_focus = nullptr;
    QorWidget* m_pointerTarget = nullptr;
    QorWidget* m_rootPane = nullptr;
    DisplayInfo m_display;
    int32_t m_lastKey = 0;
    platform::KernelEvent m_ready{true, false};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_updateGuard{false};
    platform::KernelEvent m_updateDone{true, true};
    bool m_forceRepaint = false;
    CDynArray<QorWidget*> m_mapWidgets{4};
    bool m_mapUpdate = false;
    bool m_suppressHandlers = false;
    bool m_renderRequest = false;
    // Also set by layers on the drawing thread when a motion finishes.
    std::atomic<bool> m_prepareRequest{false};
    bool m_layersChanged = false;
    StrHashMap m_functions{kFunctionBuckets};
    CBlockPool* m_labelPool = nullptr; // owned
    QorWidget* m_holder = nullptr;     // from the label pool
    CDynArray<QorWidget*> m_dialogs{8};
    CDynArray<QorWidget*> m_deletions{8};
    CDynArray<GuiLayer*> m_layers{8};
    PopupList* m_openPopup = nullptr;
    bool m_wizardRunning = false;
    bool m_dialogsAllowed = false;
    // The services' state; bits kPending and kOnShow of the capture flags are capturePending and
    // captureOnShow above, which dialogs read.
    CPeriodicTimer* m_oneSecondTimer = nullptr; // owned
    UITimer* m_uiTimer = nullptr;               // owned
    bool m_captureEverySecond = false;
    CWideString m_lastCapturePath;
    platform::KernelEvent m_updateIdle{true, true};
    bool m_lastCaptureSaved = false;
    int32_t m_keyboardType = KeyboardType::kNone;
    uint8_t m_deviceSoftKeyboard = 0;
    InputPanelSwitch m_inputPanelSwitch = nullptr;
    int32_t m_inputPanelState = 0;
    bool m_displayChanged = false;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
};

// The declaration built as a plain container under the parent (rectangle read, initialised, laid out
// when asked): what stands for a class that does not exist yet, such as the root pane's.
QorWidget* BuildPlainWidget(const CWideString& path, QorWidget* parent, bool layout);

// The GUI root, null while none exists.
GuiRoot* GetGuiRoot();

// The base handler names: "DefaultEvent" and "None", bound to a function that does nothing. With clear
// the table is emptied first.
void BindBaseUIHandlers(GuiRoot* root, bool clear);
// What "DefaultEvent" and "None" run: nothing; 1 when a source is given, else 0.
int32_t UINoOperation(QorWidget* source, QorWidget* dialog);
