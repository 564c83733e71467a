// The display-backed surface manager, the one the GrfxEngine module makes: it makes every surface of
// the program (display surfaces from two block pools, one per pixel layout), opens the display through
// the display library and orients it (from the platform's rotation or from the settings), presents
// the screen surface through the display library or, on the devices that need it, by a GDI copy into
// the window, and sets up OpenGL ES through EGL for the map view's 3D landmarks. The acceleration
// only renders into an off-screen pbuffer that the map view reads back into a surface
// (MakeAccelerationCurrent, ReadAccelerationRows); presenting never goes through it.
//
// OpenGL ES is loaded by name through the utility library's LoadModule: the product's software
// renderer "libGLES_CM_QOR", or the platform's "\Windows\libGLES_CM" when "UseSoftwareOpenGL" is 0
// and it is there. The fifteen entry points live in one process-wide table (GlesEntryPoints), written
// once by LoadGLES; a test may put a table of its own in place.
//
// Threads and locks: everything runs on the user-interface thread during OpenDisplay/CloseDisplay or on
// the drawing thread inside a frame, under the manager lock (CQorSurfaceMgr.h). The acceleration is
// not set up when the display opens but at the first EnsureAcceleration (the map's 3D landmarks, or
// making the context current), on the thread that asks, under the manager lock: Mesa and its LLVM are
// then loaded only into a program that shows a 3D view. The GL context is made current only by the map
// view's drawing and released again. Failures: E_FAIL (kSurfaceMgrFail) for a
// missing context, display or surface, the display library's codes from opening and orienting; a
// missing or incomplete GL library only turns the acceleration off.
#pragma once

#include <cstdint>

#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"

class CBlockPool;
class DlContext;
class DlDisplay;

// The EGL and GLES 1 entry points, with EGL's handles as plain pointers and its integers as int32_t.
struct GlesEntryPoints {
    void* (*eglGetDisplay)(void* nativeDisplay) = nullptr;
    uint32_t (*eglInitialize)(void* display, int32_t* major, int32_t* minor) = nullptr;
    uint32_t (*eglGetConfigs)(void* display, void** configs, int32_t size, int32_t* count) = nullptr;
    uint32_t (*eglChooseConfig)(void* display, const int32_t* attributes, void** configs, int32_t size,
                                int32_t* count) = nullptr;
    void* (*eglCreateContext)(void* display, void* config, void* share, const int32_t* attributes) = nullptr;
    uint32_t (*eglMakeCurrent)(void* display, void* draw, void* read, void* context) = nullptr;
    void* (*eglCreatePbufferSurface)(void* display, void* config, const int32_t* attributes) = nullptr;
    uint32_t (*eglDestroySurface)(void* display, void* surface) = nullptr;
    uint32_t (*eglDestroyContext)(void* display, void* context) = nullptr;
    uint32_t (*eglTerminate)(void* display) = nullptr;
    uint32_t (*eglGetConfigAttrib)(void* display, void* config, int32_t attribute, int32_t* value) = nullptr;
    uint32_t (*eglQuerySurface)(void* display, void* surface, int32_t attribute, int32_t* value) = nullptr;
    int32_t (*eglGetError)() = nullptr;
    void* (*eglCreateWindowSurface)(void* display, void* config, void* window, const int32_t* attributes) = nullptr;
    void (*glReadPixels)(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type,
                         void* pixels) = nullptr;
};

// The table LoadGLES fills. A table set here instead is used as it is, and LoadGLES loads nothing;
// null goes back to loading.
void SetGlesEntryPoints(const GlesEntryPoints* table);
const GlesEntryPoints& CurrentGlesEntryPoints();

class GLSurfaceMgr final : public CQorSurfaceMgr {
public:
    // Blocks of the two surface pools.
    static constexpr uint32_t kSurfacePoolPageBytes = 16 * 1024;
    // The OEM text is read with room for this many characters.
    static constexpr uint32_t kOemInfoChars = 127;
    static constexpr const char* kDummyWindowClass = "DummyWindowClass";

    // The library names LoadGLES asks for.
    static constexpr const char* kSoftwareGles = "libGLES_CM_QOR";
    static constexpr const char* kPlatformGles = "\\Windows\\libGLES_CM";

    GLSurfaceMgr();
    ~GLSurfaceMgr() override;

    Surface* CreateSurface() override;
    void SetGdiPresent(bool on) override { m_gdiPresent = on; }
    int InitAcceleration() override;
    int UninitAcceleration() override;
    int PrepareAcceleration() override;
    bool MakeAccelerationCurrent(bool on) override;
    // Reads a band of the GL frame (rows counted from its bottom) upright into the surface at (x, y).
    int ReadAccelerationRows(Surface* surface, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t totalHeight) override;
    int OpenDevice(uint32_t flags) override;
    int CloseDevice() override;
    int CreateScreenSurface() override;
    int ReleaseScreenSurface() override;
    int QueryPixelFormat() override;
    int Reserved() override { return 0; }
    int MapPointToDisplay(RectPoint* point) override;
    int GetDpi() override;
    int Present() override;

    int OpenDisplayDevice();
    int GdiPresent(Surface* surface);
    platform::window::HWND CreateDummyWindow();
    // 1 when the platform's rotation was not applied (the settings decide then), else 0.
    int RotateFromPlatform();
    int OrientFromSettings();
    // 0, or -1 when the library or an entry point is missing.
    static int LoadGLES();

    bool GdiPresentOn() const { return m_gdiPresent; }
    DlDisplay* Display() const { return m_display; }
    DlContext* Context() const { return m_context; }
    void* EglDisplay() const { return m_eglDisplay; }
    void* EglConfig() const { return m_eglConfig; }
    void* EglSurface() const { return m_eglSurface; }
    const uint16_t* ReadBackBuffer() const { return m_readBack; }

protected:
    // The module's image cache follows the display's layout class, and the wait cursor its image.
    void OnDisplayOpened() override;
    void OnDisplayClosing() override;

private:
    void ReleaseAcceleration();

    bool m_gdiPresent = false;
    DlDisplay* m_display = nullptr;
    DlContext* m_context = nullptr;
    uint16_t* m_readBack = nullptr;
    uint64_t m_readBackPixels = 0;
    void* m_eglDisplay = nullptr;
    void* m_eglContext = nullptr;
    void* m_eglConfig = nullptr;
    void* m_eglSurface = nullptr;
    int32_t m_dpi = -1;
    CBlockPool* m_pool555 = nullptr;
    CBlockPool* m_pool565 = nullptr;
};
