#include "app/MainFrame.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dqorutil/DevicePath.h"
#include "dqorutil/LibraryRegistry.h"
#include "dqorutil/MessageBoxHandler.h"
#include "platform/display/Panel.h"
#include "platform/kernel/SharedObjects.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/window/Instance.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Screen.h"
#include "platform/window/Shell.h"

namespace win = platform::window;

namespace {

// Application events the frame posts.
constexpr int32_t kEventDisplayChanged = 2;
constexpr int32_t kEventDeviceArrived = 3;
constexpr int32_t kEventStorageRemoved = 4;
constexpr int32_t kEventRedraw = 7;
constexpr int32_t kEventSharedDestination = 13;
constexpr int32_t kEventContactDestination = 14;
constexpr int32_t kEventTimer = 15;
constexpr int32_t kEventClose = 16;
constexpr int32_t kEventActivated = 20;
constexpr int32_t kEventMemoryCleanup = 26;
constexpr int32_t kEventKeyDown = 29;
constexpr int32_t kEventKeyUp = 30;
constexpr int32_t kEventCharacter = 31;
constexpr int32_t kEventMove = 34;
constexpr int32_t kEventZoomBegin = 41;
constexpr int32_t kEventZoomEnd = 42;
constexpr int32_t kEventZooming = 43;
constexpr int32_t kEventLeftDown = 46;
constexpr int32_t kEventLeftUp = 47;
constexpr int32_t kEventDoubleClick = 48;
constexpr int32_t kEventRightDown = 50;
constexpr int32_t kEventRightUp = 51;
constexpr int32_t kEventRightDoubleClick = 52;
constexpr int32_t kEventScreenCapture = 82;

// Key codes of the key-pair filter and the volume rule.
constexpr uintptr_t kVkEscape = 27;
constexpr uintptr_t kVkControl = 17;
constexpr uintptr_t kVkLeft = 37;
constexpr uintptr_t kVkUp = 38;
constexpr uintptr_t kVkDown = 40;
constexpr uintptr_t kPartnerArrow = 132;  // turns the held arrow into its UI arrow
constexpr uintptr_t kPartnerUpDown = 131; // turns a held up or down arrow into 260 or 261
constexpr int32_t kUiKeyPairUp = 260;
constexpr int32_t kUiKeyPairDown = 261;
constexpr int32_t kUiVolumeUp = 262;
constexpr int32_t kUiVolumeDown = 263;
constexpr int32_t kUiWheelTowards = 137;
constexpr int32_t kUiWheelAway = 139;

constexpr uintptr_t kDisplayResetNotice = 0x3002;
constexpr uintptr_t kScClose = 0xF060;
constexpr uintptr_t kDeviceArrival = 0x8000;
constexpr uintptr_t kDeviceRemoveComplete = 0x8004;
constexpr uint32_t kDeviceTypeVolume = 3;

constexpr uint32_t kHotKeyWindowsModifier = 8;
constexpr uint32_t kTrayIconId = 1;
constexpr uint32_t kTrayFlags = 7;
constexpr uint32_t kTrayIconResource = 101;
constexpr size_t kTrayTipChars = 63;
constexpr uint32_t kFileChangeMask = 0x1E0;
constexpr uint32_t kErrorBoxFlags = 0x10010;
constexpr uint32_t kFullScreenOnShow = win::kShfsHideTaskBar | win::kShfsHideSipButton;
constexpr uint32_t kFullScreenOnHide =
    win::kShfsShowTaskBar | win::kShfsShowSipButton | win::kShfsShowStartIcon;
constexpr int32_t kLowerInputPanel = 1;
constexpr double kMinimumMemoryKB = 10000.0;
constexpr size_t kOemTextChars = 255;

constexpr const char* kWindowCreatedEvent = "Trovela_WindowCreated_Event";
constexpr const char* kIdleResetLibrary = "aygshell";
constexpr const char* kIdleResetEntry = "SHIdleTimerResetEx";

// What other programs may post to the main window. The close is a client's last word when its exit
// request went unanswered; it ends the program in order, as SIGTERM does.
constexpr uint32_t kAcceptedFromOutside[] = {win::kWmClose,
                                             FrameMessage::kHide,
                                             FrameMessage::kShow,
                                             FrameMessage::kInputPanelControl,
                                             FrameMessage::kSharedDestination,
                                             FrameMessage::kContactDestination,
                                             FrameMessage::kMemoryCleanup,
                                             FrameMessage::kExit};

std::atomic<MainFrame*> g_frame{nullptr};
std::atomic<uint64_t (*)()> g_memoryReader{nullptr};
AppMainBase* g_application = nullptr;

int32_t LowX(intptr_t value) {
    return int16_t(uint16_t(uintptr_t(value) & 0xFFFF));
}

int32_t HighY(intptr_t value) {
    return int16_t(uint16_t((uintptr_t(value) >> 16) & 0xFFFF));
}

bool IsKeyMessage(uint32_t message) {
    return message == win::kWmKeyDown || message == win::kWmKeyUp;
}

// Whether code, following the held arrow in a message of the same kind, completes the pair.
bool IsPartner(uintptr_t arrow, uintptr_t code) {
    if (code == kPartnerArrow) return true;
    return code == kPartnerUpDown && (arrow == kVkUp || arrow == kVkDown);
}

bool StartsWith(const char16_t* text, const char* prefix) {
    for (; *prefix; ++prefix, ++text)
        if (*text != char16_t(uint8_t(*prefix))) return false;
    return true;
}

// Reads scanf's "%d" at text: white space, a sign, digits; clamped to 32 bits. nullptr when no number.
const char* ReadDecimal(const char* text, int32_t* value) {
    while (std::isspace(uint8_t(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (!std::isdigit(uint8_t(*text))) return nullptr;
    int64_t magnitude = 0;
    for (; std::isdigit(uint8_t(*text)); ++text)
        magnitude = std::min<int64_t>(magnitude * 10 + (*text - '0'), INT64_C(1) << 32);
    const int64_t signedValue = negative ? -magnitude : magnitude;
    *value = int32_t(std::clamp<int64_t>(signedValue, INT32_MIN, INT32_MAX));
    return text;
}

// Reads scanf's "%x": white space, a sign, an optional "0x", hexadecimal digits (wrapping as scanf's
// unsigned reading does). nullptr when no number.
const char* ReadHex(const char* text, uint64_t* value) {
    while (std::isspace(uint8_t(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && std::isxdigit(uint8_t(text[2]))) text += 2;
    if (!std::isxdigit(uint8_t(*text))) return nullptr;
    uint32_t v = 0;
    for (; std::isxdigit(uint8_t(*text)); ++text) {
        const char c = char(std::tolower(uint8_t(*text)));
        v = v * 16 + uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    *value = negative ? uint32_t(0u - v) : v;
    return text;
}

// The literal must follow at text exactly.
const char* Expect(const char* text, const char* literal) {
    const size_t n = std::strlen(literal);
    return std::strncmp(text, literal, n) == 0 ? text + n : nullptr;
}

const char* FindIgnoringCase(const char* text, const char* word) {
    const size_t n = std::strlen(word);
    for (const char* at = text; *at; ++at)
        if (strncasecmp(at, word, n) == 0) return at;
    return nullptr;
}

void ToCommandLine(const char16_t* wide, char* out, size_t cap) {
    out[0] = 0;
    if (wide == nullptr) return;
    const std::string text = WideToUtf8Text(wide);
    size_t n = std::min(text.size(), cap);
    // Never half a character.
    while (n > 0 && n < text.size() && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

uint64_t AvailableBytes() {
    if (uint64_t(*reader)() = g_memoryReader.load()) return reader();
    platform::MemoryFigures figures;
    if (!platform::ReadMemoryFigures(&figures)) return 0;
    return figures.availablePhysicalKB * 1024;
}

int32_t ShowHideCallback(int32_t show, int32_t hide) {
    MainFrame* frame = MainFrame::Current();
    if (frame == nullptr) return 0;
    if (show == 1) {
        win::SetWindowTopmost(frame->window, true);
        frame->Show();
    } else if (hide == 1) {
        frame->Hide();
    }
    return 0;
}

int32_t ResizeCallback(int32_t top, int32_t left, int32_t height, int32_t width) {
    if (MainFrame* frame = MainFrame::Current()) frame->SetForcedGeometry(top, left, height, width);
    return 0;
}

int32_t InputPanelQuery() {
    MainFrame* frame = MainFrame::Current();
    return frame ? frame->sipControl : 0;
}

// The launcher or an SDK client that made the event waits on it; the frame only opens it, so an event
// nobody made is not made here either.
void SignalWindowCreated() {
    char name[256];
    if (!platform::SharedObjectName(platform::SharedEvent::kKind, kWindowCreatedEvent, name, sizeof name)) return;
    if (access((std::string("/dev/shm") + name).c_str(), F_OK) != 0) return;
    if (platform::SharedEvent* event = platform::SharedEvent::Create(false, kWindowCreatedEvent)) {
        event->Set();
        delete event;
    }
}

} // namespace

void SetProgramApplication(AppMainBase* application) {
    g_application = application;
}

AppMainBase* ProgramApplication() {
    return g_application;
}

void MainFrame::SetCurrent(MainFrame* frame) {
    g_frame.store(frame);
}

MainFrame* MainFrame::Current() {
    return g_frame.load();
}

void MainFrame::Init(uintptr_t instanceHandle, AppMainBase* app) {
    instance = instanceHandle;
    application = app ? app : ProgramApplication();
    title = application ? application->GetAppName() : u"";
    className = WideToUtf8Text(title) + " WndCls";
    active = 1;
    oemHotKey = IsOemHotKeyDevice();
    zoomBegin = win::RegisterWindowMessage(u"HTC_Zoom_Begin");
    zoomEnd = win::RegisterWindowMessage(u"HTC_Zoom_End");
    zooming = win::RegisterWindowMessage(u"HTC_Zooming");
}

void MainFrame::ParseCommandLine(const char16_t* wide) {
    ToCommandLine(wide, commandLine, kCommandLineChars);
    if (FindIgnoringCase(commandLine, "SIPControl")) sipControl = 1;
    if (const char* at = FindIgnoringCase(commandLine, "forcedims")) {
        int32_t values[4];
        int read = 0;
        const char* p = Expect(at, "forcedims=");
        for (; p != nullptr && read < 4; ++read) {
            if (read > 0 && (p = Expect(p, ",")) == nullptr) break;
            if ((p = ReadDecimal(p, &values[read])) == nullptr) break;
        }
        for (int i = 0; i < 4; ++i)
            forced[i] = read == 4 ? values[i] : 0;
    }
    if (const char* at = FindIgnoringCase(commandLine, "ListnerWindow")) {
        uint64_t handle = 0;
        const char* p = Expect(at, "ListnerWindow=");
        if (p != nullptr && ReadHex(p, &handle) != nullptr) listenerWindow = HWND(handle);
    }
}

int32_t MainFrame::Run() {
    const HWND other = win::FindWindow(className.c_str(), title);
    if (other != win::kNoWindow) {
        win::SetForegroundWindow(other);
        return kRunAnotherCopy;
    }
    if (!HasEnoughMemory()) return kRunShortOfMemory;
    win::StartScreen();
    if (CreateMainWindow() != 0) {
        win::StopScreen();
        return kMainFrameFail;
    }
    static const AppWindowCallbacks callbacks{nullptr, &ShowHideCallback, &ResizeCallback, &InputPanelQuery,
                                              nullptr};
    if (application == nullptr || application->Start(window, commandLine, &callbacks) != 0) {
        SetError(u"Initializaiton failed");
        Teardown();
        win::StopScreen();
        return kMainFrameFail;
    }
    SignalWindowCreated();
    win::RegisterFileChangeNotify(window, FrameMessage::kFileChange, kFileChangeMask);
    win::RouteTerminationSignals(window);
    win::Msg msg;
    while (win::GetMessage(&msg, win::kNoWindow, 0, 0) > 0) {
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
    win::StopRoutingTerminationSignals();
    win::StopScreen();
    return 0;
}

int32_t MainFrame::CreateMainWindow() {
    // The class styles (redraws, double clicks) need no asking here: every window gets them.
    if (!win::RegisterWindowClass(className.c_str(), &MainFrame::WndProc)) {
        SetError(u"Could not register main window class.");
        Teardown();
        return kMainFrameFail;
    }
    registeredClass = true;
    window = win::CreateWindowOfClass(className.c_str(), title, 0, 0, 0, 0, 0, win::kNoWindow);
    if (window == win::kNoWindow) {
        SetError(u"Could not create main window.");
        Teardown();
        return kMainFrameFail;
    }
    win::SetWindowStyle(window, win::GetWindowStyle(window) & ~win::kWsCaption);
    win::ShowWindowObject(window, true);
    win::SetInputWindow(window);
    // Other programs find the window from here on; a copy that started at the same moment and got
    // there first leaves this one unpublished but running.
    win::PublishWindow(window, className.c_str(), title, kAcceptedFromOutside,
                       sizeof kAcceptedFromOutside / sizeof kAcceptedFromOutside[0]);
    Show();
    if (oemHotKey) win::RegisterHotKey(window, kOemHotKey, kHotKeyWindowsModifier, uint32_t(kOemHotKey));
    UpdateTrayIcon(win::kNimAdd, u"");
    return 0;
}

int32_t MainFrame::Show() {
    if (window == win::kNoWindow) return 1;
    win::SHSipPreference(window, kLowerInputPanel);
    win::SHFullScreen(window, kFullScreenOnShow);
    win::SetForegroundWindow(window);
    ApplyGeometry();
    if (application) application->OnShow();
    Post(kEventRedraw, 0);
    return 0;
}

int32_t MainFrame::Hide() {
    if (window == win::kNoWindow) return 1;
    if (application) application->OnHide();
    win::SetWindowMinimised(window, true);
    if (!sipControl) win::SHFullScreen(window, kFullScreenOnHide);
    return 0;
}

void MainFrame::ApplyGeometry() {
    if (forced[2] != 0 && forced[3] != 0)
        win::MoveWindow(window, forced[1], forced[0], forced[3], forced[2], true);
    else
        win::MoveWindow(window, 0, 0, win::ScreenWidth(), win::ScreenHeight(), true);
}

int32_t MainFrame::SetForcedGeometry(int32_t top, int32_t left, int32_t height, int32_t width) {
    if (height <= 0 || width <= 0) {
        forced[2] = forced[3] = 0;
    } else {
        forced[0] = top;
        forced[1] = left;
        forced[2] = height;
        forced[3] = width;
    }
    ApplyGeometry();
    Post(kEventDisplayChanged, int32_t((uint32_t(forced[2]) & 0xFFFF) | (uint32_t(forced[3]) << 16)),
         forced[0], forced[1]);
    return 0;
}

int32_t MainFrame::SetError(const char16_t* text) {
    int32_t result = 0;
    if (text == nullptr) {
        text = u"Invalid error code description.";
        result = kMainFrameFail;
    }
    size_t n = 0;
    for (; text[n] && n + 1 < kErrorTextChars; ++n)
        errorText[n] = text[n];
    errorText[n] = 0;
    return result;
}

bool MainFrame::UpdateTrayIcon(uint32_t operation, const char16_t* tip) {
    win::TrayIconData data;
    data.window = window;
    data.id = kTrayIconId;
    data.flags = kTrayFlags;
    data.callbackMessage = FrameMessage::kTrayCallback;
    data.iconResource = kTrayIconResource;
    for (size_t i = 0; tip != nullptr && tip[i] && i < kTrayTipChars; ++i)
        data.tip[i] = tip[i];
    return win::ShellNotifyIcon(operation, data);
}

void MainFrame::Teardown() {
    if (oemHotKey) win::UnregisterHotKey(window, kOemHotKey);
    UpdateTrayIcon(win::kNimDelete, u"");
    if (errorText[0] != 0) CurrentMessageBoxHandler().Show(errorText, "Error", kErrorBoxFlags);
    if (window != win::kNoWindow) win::DestroyWindow(window);
    window = win::kNoWindow;
    // The process's end would let the class go; a frame run again in this process registers it anew.
    if (registeredClass) win::UnregisterWindowClass(className.c_str());
    registeredClass = false;
}

intptr_t MainFrame::WndProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    MainFrame* frame = Current();
    if (frame == nullptr) return win::DefWindowProc(window, message, wParam, lParam);
    intptr_t result = 0;
    if (frame->HoldKeyFilter(window, message, wParam, lParam, &result)) return result;
    if (frame->TranslateInput(window, message, wParam, lParam, &result)) return result;
    return frame->HandleMessage(window, message, wParam, lParam);
}

bool MainFrame::HoldKeyFilter(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam,
                              intptr_t* result) {
    *result = 0;
    if (heldKeyValid) {
        const HeldKey held = heldKey;
        heldKeyValid = 0;
        if (message == held.message && IsPartner(held.key, wParam)) {
            int32_t param = MapVirtualKeyToUiKey(int32_t(held.key));
            if (wParam == kPartnerUpDown) param = held.key == kVkUp ? kUiKeyPairUp : kUiKeyPairDown;
            Post(message == win::kWmKeyDown ? kEventKeyDown : kEventKeyUp, param);
            return true;
        }
        intptr_t ignored = 0;
        TranslateInput(held.window, held.message, held.key, held.lParam, &ignored);
    }
    if (!IsKeyMessage(message) || wParam < kVkLeft || wParam > kVkDown) return false;
    win::Msg next;
    if (!win::PeekMessage(&next, hwnd, message, message, win::kPmNoRemove) || !IsPartner(wParam, next.wParam))
        return false;
    heldKey = HeldKey{hwnd, message, wParam, lParam};
    heldKeyValid = 1;
    return true;
}

bool MainFrame::TranslateInput(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam,
                               intptr_t* result) {
    *result = 0;
    if (message == win::kWmKeyUp && wParam == kVkControl) {
        *result = win::DefWindowProc(hwnd, message, wParam, lParam);
        return true;
    }
    if (listenerWindow != win::kNoWindow &&
        (IsKeyMessage(message) || message == win::kWmChar || message == win::kWmHotKey)) {
        win::PostMessage(listenerWindow, message, wParam, lParam);
        return true;
    }
    const int32_t x = LowX(lParam), y = HighY(lParam);
    switch (message) {
    case win::kWmClose:
    case win::kWmQuit:
        Post(kEventClose, 0);
        return true;
    case win::kWmSettingChange:
        if (wParam != kDisplayResetNotice) return false;
        Post(kEventDisplayChanged, 0);
        return true;
    case win::kWmKeyDown:
        // Escape is the dialogs' Back, which acts on its release; its press posts nothing, so that a
        // held Escape does not walk back through every page. Hiding is the main menu's Hide item.
        if (wParam != kVkEscape) Post(kEventKeyDown, MapVirtualKeyToUiKey(int32_t(wParam)));
        return true;
    case win::kWmKeyUp:
        Post(kEventKeyUp, MapVirtualKeyToUiKey(int32_t(wParam)));
        return true;
    case win::kWmChar:
        Post(kEventCharacter, int32_t(wParam));
        return true;
    case win::kWmTimer:
        if (idleTimerId != 0 && wParam == idleTimerId)
            OnIdleTick(hwnd);
        else
            Post(kEventTimer, int32_t(wParam));
        return true;
    case win::kWmMouseMove:
        Post(kEventMove, 0, x, y);
        return true;
    case win::kWmLButtonDown:
        if (!ApplyVolumeRule(hwnd)) Post(kEventLeftDown, 0, x, y);
        return true;
    case win::kWmLButtonUp:
        if (!ApplyVolumeRule(hwnd)) Post(kEventLeftUp, 0, x, y);
        return true;
    case win::kWmLButtonDoubleClick:
        Post(kEventDoubleClick, 0, x, y);
        return true;
    case win::kWmRButtonDown:
        Post(kEventRightDown, 0, x, y);
        return true;
    case win::kWmRButtonUp:
        Post(kEventRightUp, 0, x, y);
        return true;
    case win::kWmRButtonDoubleClick:
        Post(kEventRightDoubleClick, 0, x, y);
        return true;
    case win::kWmMouseWheel:
        Post(kEventKeyDown, HighY(intptr_t(wParam)) > 0 ? kUiWheelTowards : kUiWheelAway);
        return true;
    case win::kWmHotKey:
        if (wParam == uintptr_t(kScreenCaptureHotKey)) {
            Post(kEventScreenCapture, 0);
            return true;
        }
        if (!oemHotKey) return false;
        if (win::GetForegroundWindow() == hwnd)
            Hide();
        else
            Show();
        return true;
    case FrameMessage::kMemoryCleanup:
        Post(kEventMemoryCleanup, 0);
        return true;
    case FrameMessage::kTrayCallback:
        UpdateTrayIcon(win::kNimModify, application ? application->GetAppName() : u"");
        if (lParam == win::kWmLButtonDown && wParam == 1) Show();
        return true;
    default:
        break;
    }
    if (message >= win::kFirstRegisteredMessage && message != 0) {
        if (message == zoomBegin) return PostZoom(hwnd, kEventZoomBegin, wParam, lParam), true;
        if (message == zoomEnd) return PostZoom(hwnd, kEventZoomEnd, wParam, lParam), true;
        if (message == zooming) return PostZoom(hwnd, kEventZooming, wParam, lParam), true;
    }
    return false;
}

intptr_t MainFrame::HandleMessage(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case win::kWmCreate:
        StartIdleTimer(hwnd);
        return 0;
    case win::kWmDestroy:
        StopIdleTimer(hwnd);
        win::PostQuitMessage(0);
        return 0;
    case win::kWmMove:
    case win::kWmSize:
    case win::kWmSetFocus:
    case win::kWmKillFocus:
    case win::kWmWindowPosChanged:
        return 0;
    case win::kWmActivate:
        if ((wParam & 0xFFFF) == 0) {
            active = 0;
            if (application) application->OnHide();
            if (!sipControl) win::SHFullScreen(hwnd, win::kShfsShowSipButton);
            StopIdleTimer(hwnd);
        } else {
            if (application == nullptr || application->IsDrawingActive() == 0) {
                Post(kEventActivated, 0);
                Show();
            }
            if (idleTimerId == 0) StartIdleTimer(hwnd);
            active = 1;
        }
        return 0;
    case win::kWmPaint:
        if (active) Show();
        return win::DefWindowProc(hwnd, message, wParam, lParam);
    case win::kWmCancelMode:
        if (application && application->IsGuidanceBusy() == 1) return 0;
        if (application) application->OnHide();
        if (!sipControl) win::SHFullScreen(hwnd, kFullScreenOnHide);
        return win::DefWindowProc(hwnd, message, wParam, lParam);
    case win::kWmCommand:
        if ((wParam & 0xFFFF) == 1 && win::GetForegroundWindow() == hwnd) win::SetWindowMinimised(hwnd, true);
        return 0;
    case win::kWmSysCommand:
        if ((wParam & 0xFFF0) == kScClose) {
            Post(kEventClose, 0);
            return 0;
        }
        break;
    case win::kWmDeviceChange:
        if (wParam == kDeviceArrival) {
            Post(kEventDeviceArrived, 0);
            return 0;
        }
        if (wParam == kDeviceRemoveComplete && lParam != 0 &&
            reinterpret_cast<const DeviceBroadcastHeader*>(lParam)->deviceType == kDeviceTypeVolume) {
            Post(kEventStorageRemoved, 0);
            return 0;
        }
        break;
    case FrameMessage::kHide:
        Hide();
        return 0;
    case FrameMessage::kShow:
        Show();
        return 0;
    case FrameMessage::kInputPanelControl:
        sipControl = (wParam & 0xFFFF) != 0;
        return 0;
    case FrameMessage::kSharedDestination:
        Post(kEventSharedDestination, 0);
        return 0;
    case FrameMessage::kContactDestination:
        Post(kEventContactDestination, 0, int32_t(wParam), int32_t(lParam));
        return 0;
    case FrameMessage::kExit:
        win::DeregisterFileChangeNotify(hwnd);
        Hide();
        Post(kEventClose, 0);
        if (application) application->WaitAndRelease();
        Teardown();
        return 0;
    case FrameMessage::kFileChange:
        HandleFileChange(lParam);
        return 0;
    default:
        break;
    }
    return win::DefWindowProc(hwnd, message, wParam, lParam);
}

void MainFrame::Post(int32_t code, int32_t param, int32_t x, int32_t y) {
    if (application) application->PostEvent(code, param, AppPoint{x, y}, nullptr, false);
}

void MainFrame::StartIdleTimer(HWND hwnd) {
    win::SetTimer(hwnd, kIdleTimerId, kIdleTimerMs);
    idleTimerId = kIdleTimerId;
}

void MainFrame::StopIdleTimer(HWND hwnd) {
    if (idleTimerId == 0) return;
    win::KillTimer(hwnd, idleTimerId);
    idleTimerId = 0;
}

void MainFrame::OnIdleTick(HWND hwnd) {
    win::KillTimer(hwnd, idleTimerId);
    using ResetFn = void (*)(uint32_t);
    // Bound at each tick by name: the shell's export may be missing, and then the tick only re-arms.
    if (auto reset = reinterpret_cast<ResetFn>(LoadModuleOrReport(kIdleResetLibrary, kIdleResetEntry, 0)))
        reset(1);
    win::SetTimer(hwnd, kIdleTimerId, kIdleTimerMs);
    idleTimerId = kIdleTimerId;
}

bool MainFrame::ApplyVolumeRule(HWND hwnd) {
    win::Msg key;
    if (!win::PeekMessage(&key, hwnd, win::kWmKeyDown, win::kWmKeyDown, win::kPmRemove)) return false;
    win::Msg up;
    win::PeekMessage(&up, hwnd, win::kWmLButtonUp, win::kWmLButtonUp, win::kPmRemove);
    Post(kEventKeyUp, key.wParam == kVkUp ? kUiVolumeUp : kUiVolumeDown);
    return true;
}

void MainFrame::PostZoom(HWND hwnd, int32_t code, uintptr_t wParam, intptr_t lParam) {
    win::WindowRect rect;
    if (!win::GetWindowRect(hwnd, &rect)) rect = win::WindowRect{};
    const int32_t x1 = LowX(intptr_t(wParam)) - rect.left, y1 = HighY(intptr_t(wParam)) - rect.top;
    const int32_t x2 = LowX(lParam) - rect.left, y2 = HighY(lParam) - rect.top;
    Post(code, int32_t((uint32_t(x2) & 0xFFFF) | (uint32_t(y2) << 16)), x1, y1);
}

void MainFrame::HandleFileChange(intptr_t lParam) {
    auto* notice = reinterpret_cast<win::FileChangeNotice*>(lParam);
    if (notice == nullptr) return;
    if (notice->eventId == win::kShcneDriveRemoved && application) {
        if (notice->item1) application->PostRemovedDrivePath(notice->item1);
        if (notice->item2) application->PostRemovedDrivePath(notice->item2);
    }
    win::FreeFileChangeNotice(notice);
}

int32_t MapVirtualKeyToUiKey(int32_t virtualKey) {
    switch (virtualKey) {
    case 8:
        return 8;
    case 27:
        return 257;
    case 37:
        return 136;
    case 38:
        return 137;
    case 39:
        return 138;
    case 40:
        return 139;
    case 112:
        return 258;
    case 113:
        return 259;
    default:
        return virtualKey; // Return, Shift, Control and Caps Lock keep their codes too
    }
}

int32_t IsOemHotKeyName(const char16_t* oem) {
    if (oem == nullptr) return 0;
    if (StartsWith(oem, "ARTE") || StartsWith(oem, "ORBI")) return 1;
    return StartsWith(oem, "POLA") && !StartsWith(oem, "POLA200") ? 1 : 0;
}

int32_t IsOemHotKeyDevice() {
    char16_t oem[kOemTextChars + 1] = {};
    if (!platform::display::GetOemInfo(oem, sizeof oem)) return 0;
    return IsOemHotKeyName(oem);
}

int32_t HasEnoughMemory() {
    return double(AvailableBytes()) / 1024.0 >= kMinimumMemoryKB ? 1 : 0;
}

void SetAvailableMemoryReader(uint64_t (*reader)()) {
    g_memoryReader.store(reader);
}
