// The application interface that the main window calls: the operations the window procedure hands
// work to, shared by every program that runs the main window (the navigator, the splash launcher)
// with an application object of its own. The program names its object with SetProgramApplication
// before WinMain runs.
//
// Threads: every operation here is called on the window thread, PostEvent also from others.
#pragma once

#include <cstdint>

#include "app/AppEvent.h"
#include "platform/window/Window.h"

// What the window gives the application to call back: show or hide it, force its geometry, ask who
// handles the input panel. Each answers 0 unless said otherwise.
struct AppWindowCallbacks {
    int32_t (*initial)(int32_t value) = nullptr; // never set by the main window
    int32_t (*showHide)(int32_t show, int32_t hide) = nullptr;
    int32_t (*resize)(int32_t top, int32_t left, int32_t height, int32_t width) = nullptr;
    int32_t (*inputPanelQuery)() = nullptr; // the input-panel control flag
    void* last = nullptr;
};

class AppMainBase {
public:
    virtual ~AppMainBase() = default;

    // Starts the application on the window with the 8-bit command line; 0 on success.
    virtual int32_t Start(platform::window::HWND window, const char* commandLine,
                          const AppWindowCallbacks* callbacks) = 0;
    // Waits until the application has ended, then lets it go; 0.
    virtual int32_t WaitAndRelease() = 0;
    // Queues an application event for the UI thread; 0.
    virtual int PostEvent(int32_t code, int32_t param, AppPoint point, const AppEventCompletion* completion,
                          bool fromPlayer) = 0;
    // Event 5 with a copy of a removed drive's path that the application keeps and frees when the event
    // has been handled or refused.
    virtual void PostRemovedDrivePath(const char16_t* path) = 0;
    // The application's name: the window's title and the start of its class name.
    virtual const char16_t* GetAppName() = 0;
    // 1 while guidance must keep the window as it is.
    virtual int32_t IsGuidanceBusy() { return 0; }
    virtual void OnHide() {}
    virtual void OnShow() {}
    // 1 while the application draws by itself.
    virtual int32_t IsDrawingActive() { return 0; }
};

// The application object of this program; null until set.
void SetProgramApplication(AppMainBase* application);
AppMainBase* ProgramApplication();
