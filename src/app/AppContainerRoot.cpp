#include "app/AppContainerRoot.h"

#include "app/AppCustomWidgets.h"
#include "app/AppEventHandler.h"

#include "app/AppEvent.h"
#include "app/MainFrame.h"
#include "app/QorAppContainer.h"
#include "app/UIHandlers.h"
#include "app/UiStartUp.h"
#include "app/UiThreadState.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "msg/MsgGenericData.h"
#include "msg/SdkCore.h"
#include "platform/window/MessageQueue.h"
#include "widgets/UIDataSource.h"

namespace {

constexpr int32_t kCaptureHotKey = MainFrame::kScreenCaptureHotKey;
// The value arrays of bound settings grow by this many items.
constexpr uint32_t kBoundValuesGrowBy = 8;
// The SDK destination of every client.
constexpr int32_t kSdkAllDestinations = -1;

AppRootServices& StandInServices() {
    static AppRootServices services;
    return services;
}

bool CaptureHotKeyWanted() {
    ConfigStore* store = GetConfigStore();
    return store != nullptr && store->GetInt("ScreenCapture", "EnableHotKey") != 0;
}

} // namespace

bool AppRootServices::PostWindowMessage(platform::window::HWND window, uint32_t message, uintptr_t wParam,
                                        intptr_t lParam) {
    return platform::window::PostMessage(window, message, wParam, lParam);
}

bool AppRootServices::RegisterHotKey(platform::window::HWND window, int32_t id, uint32_t modifiers, uint32_t key) {
    return platform::window::RegisterHotKey(window, id, modifiers, key);
}

bool AppRootServices::UnregisterHotKey(platform::window::HWND window, int32_t id) {
    return platform::window::UnregisterHotKey(window, id);
}

void AppRootServices::SendGenericData(int32_t id, int32_t value) {
    if (SdkCore::Instance().IsInitialised()) Msg_SendGenericData(id, value, 0, kSdkAllDestinations);
}

void AppRootServices::BindUIHandlers(GuiRoot* root, int32_t which) {
    RunUIHandlerBinder(root, which);
}

void AppRootServices::UiStartUp() {
    RegisterAppEventHandler();
}

void AppRootServices::UiShutDown() {
    RemoveAppEventHandler();
    DestroySettingBindingTable();
    DestroyWidgetBlockPool();
}

AppContainerRoot::AppContainerRoot(platform::window::HWND window)
    : GuiRoot(), m_app(QorAppContainer::Instance()), m_services(&ProgramStartUpServices()), m_window(window) {
    Start();
}

AppContainerRoot::AppContainerRoot(platform::window::HWND window, QorAppContainer& app, CQorSurfaceMgr* manager,
                                   AppRootServices* services)
    : GuiRoot(manager), m_app(app), m_services(services != nullptr ? services : &StandInServices()),
      m_window(window) {
    Start();
}

void AppContainerRoot::Start() {
    // The application's nested loops move the UI from thread to thread: lists ask the application which
    // thread that is, not the thread that happened to make the root.
    SetUiThreadTest(&IsUiThread);
    // Built whole by its constructor: a root left uninitialised refuses every layout pass, and its
    // dialogs would be painted with the rectangles of their declarations but no text or list laid out.
    Initialize();
    if (CaptureHotKeyWanted()) {
        m_services->RegisterHotKey(m_window, kCaptureHotKey, kCaptureHotKeyModifier,
                                   uint32_t(kCaptureHotKey));
        m_captureHotKeyOn = true;
    }
    if (CEventBus* bus = GetEventBus()) {
        bus->AddListener(&m_redrawListener);
        m_listening = true;
    }
    m_app.SetRoot(this);
}

AppContainerRoot::~AppContainerRoot() {
    // No redraw request may reach a root on its way out; removal waits for one in progress.
    if (m_listening)
        if (CEventBus* bus = GetEventBus()) bus->RemoveListener(&m_redrawListener);
    m_listening = false;
    DQorUtil::Instance().SetUiRunning(false);
    SetUiThreadTest(nullptr);
    m_services->StopOneSecondTimer();
    m_services->UiShutDown();
    if (m_captureHotKeyOn) m_services->UnregisterHotKey(m_window, kCaptureHotKey);
    m_captureHotKeyOn = false;
    // The root's drawing layer is its own surface, which the GUI root's part frees.
    if (m_app.Root() == this) m_app.SetRoot(nullptr);
}

int32_t AppContainerRoot::RedrawListener::OnEvent(uint32_t, CEventPayload*) {
    // Widgets belong to the UI thread: from anywhere else the request travels as event 7.
    if (IsUiThread()) m_root->SetState(WidgetState::kNeedsRedraw, true);
    else m_root->m_app.PostEvent(AppCode::kRedraw, 0, AppPoint{}, nullptr, false);
    return 0;
}

int32_t AppContainerRoot::BeginAppModal() {
    m_services->UiStartUp();
    // The pane under every screen, made before the first: whatever is shown or closed above it, the
    // screen beneath is the pane's, drawn whole and taking the taps no dialog takes.
    GetRootPane();
    DQorUtil::Instance().SetUiRunning(true);
    m_services->UnpackDownloadedContent();
    if (m_app.QuitRequested()) return 1;
    // Any accessor of the utility module initialises it.
    DQorUtil::Instance().GetEventBus();
    if (m_services->LanguageWizardFirstRun() == 0) return 0;
    m_services->BindUIHandlers(this, UIBind::kApplication);
    m_services->StartUpServices();
    m_services->RestartOneSecondTimer();
    return 1;
}

void AppContainerRoot::PostAppEvent(int32_t code, int32_t param) {
    m_app.PostEvent(code, param, AppPoint{}, nullptr, false);
}

int32_t AppContainerRoot::HideMainWindow() {
    m_services->SendGenericData(kGenericDataWindowHidden, 0);
    return m_services->PostWindowMessage(m_window, FrameMessage::kHide, 0, 0) ? 1 : 0;
}

void AppContainerRoot::ShowMainWindow() {
    m_services->PostWindowMessage(m_window, FrameMessage::kShow, 0, 0);
}

void AppContainerRoot::SetSipControl(int32_t value) {
    m_services->PostWindowMessage(m_window, FrameMessage::kInputPanelControl, uintptr_t(uint32_t(value)), 0);
}

int32_t AppContainerRoot::RunModal(QorWidget* widget) {
    return m_app.RunModal(widget);
}

void AppContainerRoot::EndModal(QorWidget* widget, int32_t result) {
    m_app.EndModal(widget, result);
}

void AppContainerRoot::EnableCaptureHotKey(bool on) {
    if (on == m_captureHotKeyOn) return;
    if (on)
        m_services->RegisterHotKey(m_window, kCaptureHotKey, kCaptureHotKeyModifier,
                                   uint32_t(kCaptureHotKey));
    else
        m_services->UnregisterHotKey(m_window, kCaptureHotKey);
    m_captureHotKeyOn = on;
}

void AppContainerRoot::FlushDeferredEvents() {
    CDynArray<DeferredEvent> kept{8};
    TakeDeferredEvents(&kept);
    for (uint32_t i = 0; i < kept.Count(); ++i)
        m_app.PostEvent(kept[i].code, kept[i].param, AppPoint{kept[i].x, kept[i].y}, nullptr, false);
}

void AppContainerRoot::GetOrigin(int32_t out[2]) {
    out[0] = 0;
    out[1] = 0;
}

void AppContainerRoot::LoadBoundSetting(CDynArray<int32_t>& values, const CWideString& name) {
    values.SetCount(0);
    ::LoadBoundSetting(GetSettingBindingTable(), name, values);
}

int32_t AppContainerRoot::SaveBoundSetting(const CWideString& name, const CDynArray<int32_t>& values) {
    return ::SaveBoundSetting(name, values);
}

int32_t AppContainerRoot::ApplyBoundSetting(const CWideString& widgetName, int32_t argument) {
    CDynArray<int32_t> values(kBoundValuesGrowBy);
    values.Append(argument);
    return SaveBoundSetting(widgetName, values);
}

void AppContainerRoot::Close(int32_t runUnload, int32_t result) {
    if (CQorSurfaceMgr* manager = SurfaceManager()) manager->Stop();
    GuiRoot::Close(runUnload, result);
}
