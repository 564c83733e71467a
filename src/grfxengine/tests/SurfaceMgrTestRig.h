// What the surface manager's tests stand on: a settings store over a temporary device folder, a
// surface manager over display surfaces of a context set by hand whose Present keeps every frame, and
// a layer whose timer and drawing the test controls.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grfxengine/qorsurfacemgr_common/GfxLayer.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Clock.h"
#include "platform/window/Window.h"
#include "testsupport/TempDir.h"
#include "testsupport/drawing/TestDisplayContext.h"

namespace mgrtest {

// The built-in defaults and a store of the program's settings in a folder of the test's own. The
// program folder is the store's name for where the program lies ("\\" puts it at the device root, so
// paths beside the program resolve into the test's folder).
class SettingsDevice {
public:
    explicit SettingsDevice(const char* programFolder = "/") {
        // The event bus and the memory budget belong to the utility module; later tests need it too.
        static bool kept = (DQorUtil::Instance().AddRef(), true);
        (void)kept;
        platform::fs::SetDeviceRoot(m_dir.Path());
        m_registered = ConfigDefaults::RegisterAll(m_defaults) == 1;
        m_store = std::make_unique<ConfigStore>(&m_defaults, programFolder);
        SetConfigStoreInstance(m_store.get());
    }
    ~SettingsDevice() {
        SetConfigStoreInstance(nullptr);
        m_store.reset();
        if (m_registered) ConfigDefaults::DestroyAll(m_defaults);
        platform::fs::SetDeviceRoot("");
    }
    void SetInt(const char* key, int32_t value, const char* section = "Graphics") {
        Config_SetUserInt(section, key, value);
    }
    void SetText(const char* key, const char* text) { Config_SetUserString("Graphics", key, text); }
    const testsupport::TempDir& Dir() const { return m_dir; }

private:
    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    bool m_registered = false;
    std::unique_ptr<ConfigStore> m_store;
};

// A shown window of the given size, destroyed with the object.
struct TestWindow {
    explicit TestWindow(int32_t width, int32_t height, bool shown = true)
        : handle(platform::window::CreateWindowObject({0, 0, width, height})) {
        if (shown) platform::window::ShowWindowObject(handle, true);
    }
    ~TestWindow() { platform::window::DestroyWindowObject(handle); }
    platform::window::HWND handle;
};

// RGB565 display surfaces on a context of its own; the screen surface has the logical size of the
// display record. Present keeps a copy of the screen's pixels.
class TestSurfaceMgr final : public CQorSurfaceMgr {
public:
    ~TestSurfaceMgr() override {
        Stop();
        if (IsDisplayOpen()) CloseDisplay();
    }

    Surface* CreateSurface() override {
        ++surfacesMade;
        if (failSurfaces) return nullptr;
        return m_pixelFormat == kPixelFormat565 ? DisplaySurface565::New(m_display.Context()) : nullptr;
    }
    int OpenDevice(uint32_t) override {
        ++devicesOpened;
        GetDisplayInfo(true);
        return openResult;
    }
    int CloseDevice() override {
        ++devicesClosed;
        return 0;
    }
    int CreateScreenSurface() override {
        if (screenResult != 0) return screenResult;
        const DisplayInfo info = GetDisplayInfo(false);
        m_screen = CreateSurface();
        if (m_screen == nullptr) return kSurfaceMgrFail;
        return m_screen->Create(0, LogicalWidth(info), LogicalHeight(info));
    }
    int ReleaseScreenSurface() override {
        delete m_screen;
        m_screen = nullptr;
        return 0;
    }
    // Tests that step frames themselves keep the drawing thread's frames out.
    void RunFrame() override {
        if (threadFrames) CQorSurfaceMgr::RunFrame();
    }
    int QueryPixelFormat() override { return kPixelFormat565; }
    int Reserved() override { return 0; }
    int MapPointToDisplay(RectPoint*) override { return 0; }
    int GetDpi() override { return 96; }
    int Present() override {
        std::vector<uint16_t> frame;
        if (m_screen != nullptr)
            for (int32_t y = 0; y < m_screen->GetHeight(); ++y)
                for (int32_t x = 0; x < m_screen->GetWidth(); ++x)
                    frame.push_back(*m_screen->PixelAddress(x, y));
        std::lock_guard<std::mutex> hold(m_framesLock);
        m_frames.push_back(std::move(frame));
        m_framesChanged.notify_all();
        return presentResult;
    }

    size_t Presents() {
        std::lock_guard<std::mutex> hold(m_framesLock);
        return m_frames.size();
    }
    std::vector<uint16_t> Frame(size_t i) {
        std::lock_guard<std::mutex> hold(m_framesLock);
        return i < m_frames.size() ? m_frames[i] : std::vector<uint16_t>();
    }
    // Waits (real time) until at least n frames were presented.
    bool WaitForPresents(size_t n, int seconds = 20) {
        std::unique_lock<std::mutex> hold(m_framesLock);
        return m_framesChanged.wait_for(hold, std::chrono::seconds(seconds), [&] { return m_frames.size() >= n; });
    }
    uint32_t WakeUnits() { return m_wake.Count(); }
    uint32_t FramesDone() { return m_frameDone.Count(); }
    DlContext* Context() { return m_display.Context(); }

    std::atomic<bool> threadFrames{true};
    // Every surface asked for from now on cannot be made.
    std::atomic<bool> failSurfaces{false};
    int openResult = 0;
    int screenResult = 0;
    int presentResult = 0;
    int surfacesMade = 0;
    int devicesOpened = 0;
    int devicesClosed = 0;

private:
    testsupport::TestDisplayContext m_display{{1, 1, "XUp_YUp"}, kDlOrient0, testsupport::kTestRgb565Display, 800, 800};
    std::mutex m_framesLock;
    std::condition_variable m_framesChanged;
    std::vector<std::vector<uint16_t>> m_frames;
};

// A layer whose timer and picture the test gives; it counts its calls.
class TestLayer final : public GfxLayer {
public:
    explicit TestLayer(CQorSurfaceMgr* manager, uint32_t z = 0, uint32_t colour = 0xFFFFFF) : GfxLayer(manager), m_colour(colour) {
        SetZOrder(z);
    }
    // Period 0 leaves the due tick where it is: an overdue layer.
    void OnTimer() override {
        ++timers;
        SetLastTick(platform::GetTickCount());
        if (period > 0) SetDueTick(platform::GetTickCount() + period);
        if (onTimer) onTimer(*this);
    }
    void Draw(Surface* surface) override {
        {
            std::lock_guard<std::mutex> hold(m_drawsLock);
            ++draws;
        }
        m_drawn.notify_all();
        if (paint) surface->FillRectColor(&area, m_colour, 0, nullptr);
        if (onDraw) onDraw(*this, surface);
    }
    void OnLayoutChanged() override {}
    void OnAnimationsRequested() override {}

    int Draws() {
        std::lock_guard<std::mutex> hold(m_drawsLock);
        return draws;
    }
    bool WaitForDraws(int n, int seconds = 20) {
        std::unique_lock<std::mutex> hold(m_drawsLock);
        return m_drawn.wait_for(hold, std::chrono::seconds(seconds), [&] { return draws >= n; });
    }

    uint32_t period = 100;
    bool paint = true;
    Rect area{0, 0, 4, 4};
    std::atomic<int> timers{0};
    std::function<void(TestLayer&)> onTimer;
    std::function<void(TestLayer&, Surface*)> onDraw;

private:
    const uint32_t m_colour;
    std::mutex m_drawsLock;
    std::condition_variable m_drawn;
    int draws = 0;
};

} // namespace mgrtest
