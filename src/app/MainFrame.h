// The process entry's frame: the program's one top-level window and what happens around it. WinMain
// (WinMain.h) reads the command line into it, makes sure only one copy runs, checks free memory,
// creates the full-screen window, starts the application object (AppMainBase.h) and runs the window
// thread's message loop until the window is destroyed.
//
// The window procedure does no application work: it turns window messages into application events
// (AppMainBase::PostEvent), shows and hides the window, resets the shell's idle timer while the window
// is active, keeps the tray icon and hot keys, and performs the last steps of the orderly exit
// (message 1279). It runs in three stages, each of which may end the handling: the key-pair filter
// (some devices follow an arrow key at once with a second key message carrying 131 or 132, which
// together mean another key), the translation of input into events, and the handling of the rest.
//
// Only the window thread runs the frame; other threads and programs reach it by posting messages. The
// window procedure reaches the frame only through the process-wide pointer (SetCurrent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/AppMainBase.h"
#include "platform/window/Window.h"

// The platform's generic failure.
constexpr int32_t kMainFrameFail = int32_t(0x80004005);

// Results of MainFrame::Run besides 0 and kMainFrameFail.
constexpr int32_t kRunAnotherCopy = 1;
constexpr int32_t kRunShortOfMemory = 8;

// The program's own window messages.
namespace FrameMessage {
constexpr uint32_t kMemoryCleanup = 0x3FF;
constexpr uint32_t kHide = 1025;
constexpr uint32_t kShow = 1026;
constexpr uint32_t kInputPanelControl = 1028;
constexpr uint32_t kSharedDestination = 1276;
constexpr uint32_t kContactDestination = 1277;
constexpr uint32_t kTrayCallback = 1278;
constexpr uint32_t kExit = 1279;
constexpr uint32_t kFileChange = 0x8101;
} // namespace FrameMessage

// Where a device-change message's lParam points: the broadcast header.
struct DeviceBroadcastHeader {
    uint32_t size = 0;
    uint32_t deviceType = 0;
    uint32_t reserved = 0;
};

class MainFrame {
public:
    using HWND = platform::window::HWND;

    static constexpr size_t kCommandLineChars = 255;
    static constexpr size_t kErrorTextChars = 256;
    static constexpr uint32_t kIdleTimerId = 103;
    static constexpr uint32_t kIdleTimerMs = 50000;
    static constexpr int32_t kOemHotKey = 193;
    static constexpr int32_t kScreenCaptureHotKey = 195;

    MainFrame() = default;
    MainFrame(const MainFrame&) = delete;
    MainFrame& operator=(const MainFrame&) = delete;

    // The frame the window procedure works on; null sends every message to the default procedure.
    static void SetCurrent(MainFrame* frame);
    static MainFrame* Current();

    // Fills the fields from the application object (the program's unless one is given).
    void Init(uintptr_t instance, AppMainBase* application = nullptr);
    void ParseCommandLine(const char16_t* commandLine);
    int32_t Run();
    int32_t CreateMainWindow();
    int32_t Show();
    int32_t Hide();
    void ApplyGeometry();
    int32_t SetForcedGeometry(int32_t top, int32_t left, int32_t height, int32_t width);
    int32_t SetError(const char16_t* text);
    bool UpdateTrayIcon(uint32_t operation, const char16_t* tip);
    void Teardown();

    static intptr_t WndProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Each stage answers true when it ended the handling, with the procedure's answer in *result.
    bool HoldKeyFilter(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result);
    bool TranslateInput(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result);
    intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    // The fields.
    uintptr_t instance = 0;
    const char16_t* title = nullptr;
    HWND window = platform::window::kNoWindow;
    HWND listenerWindow = platform::window::kNoWindow;
    int32_t active = 0;
    int32_t oemHotKey = 0;
    char16_t errorText[kErrorTextChars] = {};
    std::string className;
    char commandLine[kCommandLineChars + 1] = {};
    int32_t sipControl = 0;
    uint32_t idleTimerId = 0;
    struct HeldKey {
        HWND window = platform::window::kNoWindow;
        uint32_t message = 0;
        uintptr_t key = 0;
        intptr_t lParam = 0;
    } heldKey;
    int32_t heldKeyValid = 0;
    // In option order: top, left, height, width; a height or width of 0 is full screen.
    int32_t forced[4] = {};
    AppMainBase* application = nullptr;
    // The registered numbers of the two-finger zoom driver's messages.
    uint32_t zoomBegin = 0;
    uint32_t zoomEnd = 0;
    uint32_t zooming = 0;

private:
    void Post(int32_t code, int32_t param, int32_t x = 0, int32_t y = 0);
    void StartIdleTimer(HWND window);
    void StopIdleTimer(HWND window);
    void OnIdleTick(HWND window);
    bool ApplyVolumeRule(HWND window);
    void PostZoom(HWND window, int32_t code, uintptr_t wParam, intptr_t lParam);
    void HandleFileChange(intptr_t lParam);
    bool registeredClass = false;
};

// The UI key code of a virtual key code.
int32_t MapVirtualKeyToUiKey(int32_t virtualKey);
// Whether the device's OEM text names a device that takes hot key 193.
int32_t IsOemHotKeyDevice();
int32_t IsOemHotKeyName(const char16_t* oemText);
// Whether the available physical memory reaches 10000 KB.
int32_t HasEnoughMemory();
// Where HasEnoughMemory reads the available physical memory in bytes (null: /proc/meminfo); tests.
void SetAvailableMemoryReader(uint64_t (*reader)());
