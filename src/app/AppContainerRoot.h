// The application's root widget: the GUI root with the operations the widget framework leaves to the
// application. Through them the screens and engines post application events, hide and show the main
// window, run dialogs modally (each on a UI loop thread of its own, through the application object),
// hold events 13 and 14 back while a wizard changes pages, switch the screen-capture hot key and reach
// the settings bindings. Its own modal run, started by the application's main thread, is the life of the
// user interface; its begin step (BeginAppModal) is the start of the program on the UI thread.
//
// What the root asks of the main window, the SDK and the start-up and shut-down steps goes through
// AppRootServices: window messages and hot keys go to the platform's window layer; the SDK notice and
// the steps owned by parts that are not there yet do nothing and answer "go on". Tests give recording
// fakes.
//
// Threads: PostAppEvent, HideMainWindow, ShowMainWindow and SetSipControl may be called from any thread
// (they only post; the services' window side must be safe for that). Everything else runs on the UI
// thread. Program event 60 may be sent from any thread: on the UI thread it marks the root for redrawing
// at once, elsewhere it posts event 7, which does so on the UI thread.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CWideString.h"
#include "platform/window/Window.h"
#include "widgets/GuiRoot.h"

class QorAppContainer;

// The screen-capture hot key (MainFrame::kScreenCaptureHotKey) is the Windows key with key code 195.
constexpr uint32_t kCaptureHotKeyModifier = 8;

// The SDK's generic data id that tells clients the main window hides.
constexpr int32_t kGenericDataWindowHidden = 13;
// Program event that asks for the GUI root to be redrawn.
constexpr uint32_t kBusRedrawRoot = 60;

class AppRootServices {
public:
    virtual ~AppRootServices() = default;

    // The main window (any thread), through the platform's window messages.
    virtual bool PostWindowMessage(platform::window::HWND window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam);
    virtual bool RegisterHotKey(platform::window::HWND window, int32_t id, uint32_t modifiers, uint32_t key);
    virtual bool UnregisterHotKey(platform::window::HWND window, int32_t id);

    // SDK generic data to every destination, while the SDK core runs (asking a stopped core would
    // start it: no client is there to hear).
    virtual void SendGenericData(int32_t id, int32_t value);

    // The start and end on the UI thread: the application's program-event handler is subscribed and
    // removed again (with the event-1 hook); the end also lets the widget block pool go.
    virtual void UiStartUp();
    virtual void UnpackDownloadedContent() {}
    // 0 ends the start: the root's run ends without a loop and the program leaves.
    virtual int32_t LanguageWizardFirstRun() { return 1; }
    virtual void BindUIHandlers(GuiRoot* root, int32_t which);
    virtual void StartUpServices() {}
    virtual void RestartOneSecondTimer() {}
    virtual void StopOneSecondTimer() {}
    // Destroys the settings-binding table.
    virtual void UiShutDown();
};

class AppContainerRoot : public GuiRoot {
public:
    // The module's surface manager, the program's application object and the stand-in services.
    explicit AppContainerRoot(platform::window::HWND window);
    // The given ones (tests, tools); a null manager draws nowhere. services stays the caller's.
    AppContainerRoot(platform::window::HWND window, QorAppContainer& app, CQorSurfaceMgr* manager,
                     AppRootServices* services);
    ~AppContainerRoot() override;

    // The begin step of the root's own run; non-zero runs the loop.
    int32_t BeginAppModal();
    void PostAppEvent(int32_t code, int32_t param) override;
    // Tells SDK clients, then posts the hide message; the posting's result.
    int32_t HideMainWindow();
    void ShowMainWindow();
    void SetSipControl(int32_t value);
    int32_t RunModal(QorWidget* widget) override;
    void EndModal(QorWidget* widget, int32_t result) override;
    void EnableCaptureHotKey(bool on);
    // DeferEvent is the GUI root's: it keeps the record and answers the new count, or -1.
    void FlushDeferredEvents();
    // Beside the widget's own origin, which callers of the root still reach.
    using GuiRoot::GetOrigin;
    void GetOrigin(int32_t out[2]);
    // Through the settings binding table: the array is emptied first (grows by 8, default element 0); an
    // unbound name gives the single value -1.
    void LoadBoundSetting(CDynArray<int32_t>& values, const CWideString& name);
    // The change mask; 0 for an unbound name.
    int32_t SaveBoundSetting(const CWideString& name, const CDynArray<int32_t>& values);

    // The framework's names for them.
    void HideApplication() override { HideMainWindow(); }
    void ShowApplication() override { ShowMainWindow(); }
    void SetFullScreenSuppressed(bool on) override { SetSipControl(on ? 1 : 0); }
    void SetCaptureHotKey(bool on) override { EnableCaptureHotKey(on); }
    void PostDeferredEvents() override { FlushDeferredEvents(); }
    void GetClipboardText(int32_t out[2]) override { GetOrigin(out); }
    void SetClipboardText(int32_t) override {}
    void GetBoundSettingValues(const CWideString& widgetName, CDynArray<int32_t>* values) override {
        if (values != nullptr) LoadBoundSetting(*values, widgetName);
    }
    int32_t ApplyBoundSetting(const CWideString& widgetName, int32_t argument) override;
    int32_t ApplyBoundSetting(const CWideString& widgetName, const CDynArray<int32_t>& values) override {
        return SaveBoundSetting(widgetName, values);
    }

    // The close step of the root's run: the drawing thread stops and the root destroys itself.
    void Close(int32_t runUnload, int32_t result) override;

    platform::window::HWND Window() const { return m_window; }
    bool CaptureHotKeyOn() const { return m_captureHotKeyOn; }
    QorAppContainer& App() const { return m_app; }
    AppRootServices& Services() const { return *m_services; }

private:
    class RedrawListener final : public CEventListener {
    public:
        explicit RedrawListener(AppContainerRoot* root) : CEventListener(kBusRedrawRoot, 0), m_root(root) {}
        int32_t OnEvent(uint32_t id, CEventPayload* payload) override;

    private:
        AppContainerRoot* m_root;
    };

    void Start();

    QorAppContainer& m_app;
    AppRootServices* m_services;
    platform::window::HWND m_window;
    bool m_captureHotKeyOn = false;
    RedrawListener m_redrawListener{this};
    bool m_listening = false;
};
