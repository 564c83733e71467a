/*
 * Runs the display for the surface manager: it opens the display library on a window, sets the
 * rotation, creates pooled surfaces in the display's pixel format and shows the finished frame
 * through the library or through GDI. OpenDevice supplies the window and context that
 * OpenDisplayDevice and CreateSurface rely on. Optional OpenGL ES drawing runs beside this:
 * InitAcceleration loads the entry points and creates the EGL context, PrepareAcceleration adds an
 * off-screen surface and a read-back buffer of the display's size, and ReadAccelerationRows copies
 * rendered rows into a normal surface. The active flag gates that path, so it is set last and
 * cleared on teardown.
 */
#include "grfxengine/GLSurfaceMgr.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "config/ConfigStore.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/LibraryRegistry.h"
#include "dqorutil/MemoryBudget.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/displaylib/DlDisplay.h"
#include "platform/display/Gdi.h"
#include "platform/display/Panel.h"

namespace {

namespace gdi = platform::display;
namespace win = platform::window;

constexpr const char* kUserSettings = "User Settings";
constexpr const char* kSoftwareGlKey = "UseSoftwareOpenGL";
constexpr const char* kAccelerationKey = "UseHWGraphicsAcceleration";
constexpr const char* kLandmarksKey = "Display3DLandmarks";
constexpr const char* kGeoDirKey = "LRGeoDir";
// The folder ends in a backslash because the path is built by plain concatenation.
constexpr const char* kLandmarkFolder = "landmarks\\";
constexpr const char* kLandmarkSet = "poi.set";
constexpr size_t kDirectoryBytes = 260;
// Acceleration needs a device above this memory tier.
constexpr int32_t kMinAcceleratedTier = 1;
constexpr uint32_t kOpenFlagGdi = 0x1;

// EGL's and GL's numbers.
constexpr uint32_t kEglTrue = 1;
constexpr int32_t kEglSurfaceType = 0x3033, kEglPbufferBit = 0x0001, kEglBufferSize = 0x3020, kEglRedSize = 0x3024,
                  kEglGreenSize = 0x3023, kEglBlueSize = 0x3022, kEglAlphaSize = 0x3021, kEglDepthSize = 0x3025,
                  kEglNone = 0x3038, kEglWidth = 0x3057, kEglHeight = 0x3056;
constexpr int32_t kDepthBits = 16;
// Red, green and blue add up to the 16 bits of a 565 pixel, the same layout in which glReadPixels
// is asked for its data.
constexpr int32_t kWantedRed = 5, kWantedGreen = 6, kWantedBlue = 5, kWantedAlpha = 0;
constexpr uint32_t kGlRgb = 0x1907, kGlUnsignedShort565 = 0x8363;

// The OEM texts of the devices that present through GDI and of those that follow the platform's
// rotation, compared exactly.
constexpr const char* kGdiPresentDevices[] = {"OMNI", "Toshiba Corporation", "HP_KB1", "Intermec CN50"};
constexpr const char* kPlatformRotationDevices[] = {"Hewlett-Packard Company", "SGH-i607", "SGH-I320", "SGH-I600",
                                                    "Toshiba Corporation"};

constexpr const char* kCoreLibrary = "coredll";
constexpr const char* kDisplaySettingsEntry = "ChangeDisplaySettingsEx";

// The entry points in their loading order.
const char* const kEntryNames[] = {"eglGetDisplay",    "eglInitialize",     "eglGetConfigs",          "eglChooseConfig",
                                   "eglCreateContext", "eglMakeCurrent",    "eglCreatePbufferSurface", "eglDestroySurface",
                                   "eglDestroyContext", "eglTerminate",     "eglGetConfigAttrib",     "eglQuerySurface",
                                   "eglGetError",      "eglCreateWindowSurface", "glReadPixels"};

// g_loaded holds the entry points LoadGLES found; g_installed, when not null, points at a table
// that takes precedence over it.
GlesEntryPoints g_loaded;
std::atomic<const GlesEntryPoints*> g_installed{nullptr};

// Views the table as an array of pointers so that it can be filled in a loop. Its fields must
// stand in the order of kEntryNames; the assertion compares sizes only, so a changed order has to
// be matched by hand.
void** EntrySlots(GlesEntryPoints& t) {
    static_assert(sizeof(GlesEntryPoints) == sizeof(void*) * std::size(kEntryNames), "one slot per entry point");
    return reinterpret_cast<void**>(&t);
}

// The fallback applies when there is no configuration store; with a store, its answer is returned
// as it is.
int32_t ReadInt(const char* section, const char* key, int32_t fallback) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : fallback;
}

std::string OemText() {
    char16_t wide[GLSurfaceMgr::kOemInfoChars] = {};
    if (!gdi::GetOemInfo(wide, sizeof wide)) return std::string();
    std::string narrow;
    // A character outside ASCII becomes a question mark, so such a text matches no entry of the
    // device lists. The bound ends the loop even when the text fills the whole buffer without a
    // terminator.
    for (size_t i = 0; i < GLSurfaceMgr::kOemInfoChars && wide[i] != 0; ++i)
        narrow.push_back(wide[i] < 0x80 ? char(wide[i]) : '?');
    return narrow;
}

template <size_t N> bool InList(const std::string& text, const char* const (&list)[N]) {
    for (const char* entry : list)
        if (text == entry) return true;
    return false;
}

intptr_t DummyWindowProc(win::HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Zero lets the creation go on; a window procedure answering -1 to this message would have the
    // window destroyed.
    if (message == win::kWmCreate) return 0;
    return win::DefWindowProc(window, message, wParam, lParam);
}

bool LandmarksInstalled() {
    ConfigStore* store = GetConfigStore();
    CFileSystem* files = GetFileSystem();
    char dir[kDirectoryBytes] = {};
    if (store == nullptr || files == nullptr || !store->GetDirectory(kGeoDirKey, dir, sizeof dir, true)) return false;
    const std::string path = std::string(dir) + kLandmarkFolder + kLandmarkSet;
    return files->IsFileNarrow(path.c_str()) != 0;
}

bool MemoryTierAllows() {
    MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget();
    // Without a memory budget the tier is unknown and counts as too low. With one, tier 1 is still
    // refused and tier 2 is the first that passes.
    return budget != nullptr && budget->GetMemoryTier(nullptr) > kMinAcceleratedTier;
}

} // namespace

// The pointer is stored, not a copy, so the table must stay alive while it is installed. Null
// returns to the loaded table. The release store pairs with the acquire loads, so a reader that
// sees the pointer also sees the table's contents.
void SetGlesEntryPoints(const GlesEntryPoints* table) {
    g_installed.store(table, std::memory_order_release);
}

const GlesEntryPoints& CurrentGlesEntryPoints() {
    const GlesEntryPoints* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : g_loaded;
}

GLSurfaceMgr::GLSurfaceMgr() {
    // Blocks are sized for the larger of the two surface classes, so one size serves both pools.
    const uint32_t blockBytes = uint32_t(std::max(sizeof(DisplaySurface555), sizeof(DisplaySurface565)));
    m_pool555 = HeapNew<CBlockPool>(blockBytes, CSyncLock::kCriticalSection, kSurfacePoolPageBytes);
    m_pool565 = HeapNew<CBlockPool>(blockBytes, CSyncLock::kCriticalSection, kSurfacePoolPageBytes);
    // The device list can only switch GDI presentation on, as can the flag given to OpenDevice;
    // nothing here switches it off again.
    if (InList(OemText(), kGdiPresentDevices)) m_gdiPresent = true;
}

GLSurfaceMgr::~GLSurfaceMgr() {
    Stop();
    // Surfaces live in the pools and on the context: both outlive them.
    if (IsDisplayOpen()) CloseDisplay();
    UninitAcceleration();
    CloseDevice();
    HeapDelete(m_context);
    HeapDelete(m_pool555);
    HeapDelete(m_pool565);
}

// Works once OpenDevice has made the context and m_pixelFormat holds one of the two 16-bit
// formats; otherwise the answer is null. Each class takes its memory from its own pool.
Surface* GLSurfaceMgr::CreateSurface() {
    if (m_context == nullptr) return nullptr;
    if (m_pixelFormat == kPixelFormat555) return DisplaySurface555::New(m_context, m_pool555);
    if (m_pixelFormat == kPixelFormat565) return DisplaySurface565::New(m_context, m_pool565);
    return nullptr;
}

int GLSurfaceMgr::OpenDevice(uint32_t flags) {
    if (flags & kOpenFlagGdi) m_gdiPresent = true;
    if (m_window == win::kNoWindow) m_window = CreateDummyWindow();
    if (m_context == nullptr) {
        m_context = HeapNew<DlContext>();
        if (m_context == nullptr) return kSurfaceMgrFail;
    }
    if (!m_context->IsReady()) return kSurfaceMgrFail;
    return OpenDisplayDevice();
}

int GLSurfaceMgr::OpenDisplayDevice() {
    // Any earlier display goes first, which makes a repeated open start afresh. When a later step
    // fails, the new object stays in m_display until the next CloseDevice.
    CloseDevice();
    m_display = HeapNew<DlDisplay>(m_context);
    if (m_display == nullptr) return kSurfaceMgrFail;
    const DisplayInfo info = GetDisplayInfo(true);
    // The display is opened unrotated; the final orientation is applied once the open has
    // succeeded.
    int result = m_display->SetOrientation(kDlOrient0);
    if (result != DL_OK) return result;
    result = m_display->Open(kDlOpenLargeRawFrameBuffer, m_window, LogicalWidth(info), LogicalHeight(info), 0, 0, 0, 0);
    if (result != DL_OK) return result;
    result = RotateFromPlatform();
    // An answer of 1 means the platform's rotation does not apply here, so the settings decide. 0
    // means the matter is closed, even when no orientation was set.
    if (result == 1) result = OrientFromSettings();
    return result < 0 ? result : 0;
}

void GLSurfaceMgr::OnDisplayOpened() {
    if (ImageCache* cache = GetImageCache()) cache->SetDisplayClass();
    ReloadWaitCursorImage();
}

void GLSurfaceMgr::OnDisplayClosing() {
    ReleaseWaitCursorImage();
}

int GLSurfaceMgr::CloseDevice() {
    if (m_display != nullptr) {
        m_display->Close();
        HeapDelete(m_display);
        // Clearing the pointer matters because the other methods test it to tell whether a display
        // is there.
        m_display = nullptr;
    }
    return 0;
}

int GLSurfaceMgr::CreateScreenSurface() {
    DlSurface* back = m_display ? m_display->GetBackBuffer() : nullptr;
    if (back == nullptr) return kSurfaceMgrFail;
    Surface* screen = CreateSurface();
    if (screen == nullptr) return kSurfaceMgrFail;
    // The screen is stored before it is attached, so a failed Attach leaves it in m_screen for
    // ReleaseScreenSurface to delete.
    m_screen = screen;
    return screen->Attach(back);
}

int GLSurfaceMgr::ReleaseScreenSurface() {
    delete m_screen;
    m_screen = nullptr;
    return 0;
}

int GLSurfaceMgr::QueryPixelFormat() {
    DlSurface* back = m_display ? m_display->GetBackBuffer() : nullptr;
    DlLockInfo info;
    // The format is known only from a lock's information, so the back buffer is locked briefly and
    // unlocked again without touching a pixel.
    if (back == nullptr || back->Lock(&info) != DL_OK) return kPixelFormatNone;
    const int format = info.format == kDlLockRgb555 ? kPixelFormat555
                       : info.format == kDlLockRgb565 ? kPixelFormat565
                                                      : kPixelFormatNone;
    back->Unlock();
    return format;
}

int GLSurfaceMgr::MapPointToDisplay(RectPoint* point) {
    // Points are mapped only while the platform's rotation is not followed. RotateFromPlatform
    // sets m_rotateSetting back to 0 on devices outside its list, which brings the mapping into
    // force there too.
    if (m_display != nullptr && m_rotateSetting == 0) return m_display->MapPoint(point);
    return 0;
}

int GLSurfaceMgr::GetDpi() {
    // The first positive answer is kept for the manager's lifetime, including the default used
    // when the window has no device context.
    if (m_dpi > 0) return m_dpi;
    gdi::HDC dc = gdi::GetWindowDc(m_window);
    if (dc == nullptr) {
        m_dpi = gdi::kScreenDpi;
        return m_dpi;
    }
    m_dpi = gdi::GetDeviceCaps(dc, gdi::kLogPixelsX);
    gdi::ReleaseWindowDc(m_window, dc);
    return m_dpi;
}

int GLSurfaceMgr::Present() {
    if (m_gdiPresent) return GdiPresent(m_screen);
    return m_display ? m_display->Present() : kSurfaceMgrFail;
}

int GLSurfaceMgr::GdiPresent(Surface* surface) {
    // Returns 0 whenever nothing was copied and BitBlt's own answer otherwise. The surface's
    // device context is given back on every path after it was lent.
    if (surface == nullptr || m_window == win::HWND(-1)) return 0;
    void* lent = nullptr;
    if (surface->GetDC(&lent) != 0 || lent == nullptr) return 0;
    auto* source = static_cast<gdi::HDC>(lent);
    int result = 0;
    if (gdi::HDC window = gdi::GetWindowDc(m_window)) {
        const DisplayInfo info = GetDisplayInfo(false);
        result = gdi::BitBlt(window, 0, 0, info.width, info.height, source, 0, 0, gdi::kSrcCopy);
        gdi::ReleaseWindowDc(m_window, window);
    }
    surface->ReleaseDC(source);
    return result;
}

win::HWND GLSurfaceMgr::CreateDummyWindow() {
    // A second registration fails and leaves the first, which is all that is needed.
    win::RegisterWindowClass(kDummyWindowClass, &DummyWindowProc);
    const win::HWND window =
        win::CreateWindowOfClass(kDummyWindowClass, u"", 0, win::kUseDefault, win::kUseDefault, 0, 0, win::kNoWindow);
    // On failure the caller receives kNoWindow, and OpenDevice then goes on with that value.
    if (window == win::kNoWindow) return window;
    win::ShowWindowObject(window, false);
    win::UpdateWindow(window);
    return window;
}

int GLSurfaceMgr::RotateFromPlatform() {
    // Setting 1 follows the platform on listed devices only, while 2 follows it on any device.
    // Other values leave the choice to OrientFromSettings.
    if (m_rotateSetting != 1 && m_rotateSetting != 2) return 1;
    if (m_rotateSetting == 1 && !InList(OemText(), kPlatformRotationDevices)) {
        m_rotateSetting = 0;
        return 1;
    }
    // The function is looked up at run time, so a platform that lacks it simply keeps the
    // orientation set at opening.
    auto change = reinterpret_cast<gdi::ChangeDisplaySettingsExFn>(
        LoadModuleOrReport(kCoreLibrary, kDisplaySettingsEntry, 0));
    if (change == nullptr) return 0;
    gdi::DevMode mode;
    mode.fields = gdi::kDmDisplayQueryOrientation;
    // Both calls only test and change no mode: the first asks whether the platform can rotate at
    // all, the second has the current rotation written into mode.displayOrientation.
    if (change(nullptr, &mode, 0, gdi::kCdsTest, nullptr) != gdi::kDispChangeSuccessful) return 0;
    mode.fields = gdi::kDmDisplayOrientation;
    if (change(nullptr, &mode, 0, gdi::kCdsTest, nullptr) != gdi::kDispChangeSuccessful) return 0;
    // The display is driven a quarter turn from the platform's rotation.
    int32_t code = 0;
    // Each code lies 90 degrees behind the platform's: 90 gives 0, 180 gives 90, and 0 wraps round
    // to 270. An unknown value leaves the display as it is.
    switch (int32_t(mode.displayOrientation)) {
    case gdi::kRotation0:
        code = kDlOrient270;
        break;
    case gdi::kRotation90:
        code = kDlOrient0;
        break;
    case gdi::kRotation180:
        code = kDlOrient90;
        break;
    case gdi::kRotation270:
        code = kDlOrient180;
        break;
    default:
        return 0;
    }
    if (m_display != nullptr) m_display->SetOrientation(code);
    return 0;
}

int GLSurfaceMgr::OrientFromSettings() {
    const DisplayInfo info = GetDisplayInfo(false);
    const int32_t native = info.nativeOrientation;
    const bool quarter = native == kNativeRotation90 || native == kNativeRotation180;
    int32_t code = kDlOrient0;
    switch (info.forceOrientation) {
    case kForceNone:
        code = native == kNativeRotation90    ? kDlOrient90
               : native == kNativeRotation180 ? kDlOrient180
               : native == kNativeRotation270 ? kDlOrient270
                                              : kDlOrient0;
        break;
    case kForcePortrait:
        // A forced shape turns the display only when its native shape is the other one; a display
        // that already fits keeps kDlOrient0.
        if (IsNativeLandscape(info)) code = quarter ? kDlOrient90 : kDlOrient270;
        break;
    case kForceLandscape:
        if (IsNativePortrait(info)) code = quarter ? kDlOrient90 : kDlOrient270;
        break;
    default:
        break;
    }
    return m_display ? m_display->SetOrientation(code) : kSurfaceMgrFail;
}

int GLSurfaceMgr::LoadGLES() {
    // An installed table makes loading needless, as CurrentGlesEntryPoints prefers it anyway.
    if (g_installed.load(std::memory_order_acquire) != nullptr) return 0;
    const char* name = kSoftwareGles;
    // The platform's library is used only when the setting is 0, the library loads and its first
    // entry point is found; any other outcome stays with the software library.
    if (ReadInt(kUserSettings, kSoftwareGlKey, 1) == 0 && LoadModule(kPlatformGles, 0) != nullptr &&
        LoadModuleOrReport(kPlatformGles, kEntryNames[0], 0) != nullptr)
        name = kPlatformGles;
    if (LoadModule(name, 0) == nullptr) return -1;
    // The names are resolved into a local table first, so one missing entry point leaves g_loaded
    // as it was.
    GlesEntryPoints table;
    void** slots = EntrySlots(table);
    for (size_t i = 0; i < std::size(kEntryNames); ++i) {
        slots[i] = LoadModuleOrReport(name, kEntryNames[i], 0);
        if (slots[i] == nullptr) return -1;
    }
    // Written before any reader: the program's one manager sets the acceleration up once, under its lock,
    // and the table is read only once the acceleration is active or under that lock.
    g_loaded = table;
    return 0;
}

int GLSurfaceMgr::InitAcceleration() {
    // The flag goes down first, so until the set-up is complete the other acceleration methods
    // treat it as absent.
    m_accelerationActive.store(0);
    const bool wanted = ReadInt(kUserSettings, kAccelerationKey, 1) != 0 && ReadInt(kUserSettings, kLandmarksKey, 1) != 0 &&
                        LandmarksInstalled() && MemoryTierAllows();
    // Acceleration that is switched off, lacks its landmark data or has too little memory is a
    // normal outcome and returns 0, not an error.
    if (!wanted) return 0;
    if (LoadGLES() < 0) return kSurfaceMgrFail;
    const GlesEntryPoints& gl = CurrentGlesEntryPoints();

    gdi::HDC windowDc = gdi::GetWindowDc(m_window);
    m_eglDisplay = gl.eglGetDisplay(windowDc);
    if (windowDc) gdi::ReleaseWindowDc(m_window, windowDc);
    int32_t major = 0, minor = 0, count = 0;
    void** configs = nullptr;
    // The steps are chained so that each runs only after the one before it succeeded; the last
    // call passes no array and just asks for the number of configurations.
    bool ok = m_eglDisplay != nullptr && gl.eglInitialize(m_eglDisplay, &major, &minor) == kEglTrue &&
              gl.eglGetConfigs(m_eglDisplay, nullptr, 0, &count) == kEglTrue && count > 0;
    if (ok) {
        // Room for every configuration of the display, so whatever number eglChooseConfig selects
        // will fit.
        configs = static_cast<void**>(AllocBlock(size_t(count) * sizeof(void*), "EGL configs", true, false));
        ok = configs != nullptr;
    }
    if (ok) {
        // Two bytes per pixel are assumed while there is no screen surface, which gives 16 bits.
        const int32_t bufferBits = 8 * (m_screen ? m_screen->GetBytesPerPixel() : 2);
        const int32_t attributes[] = {kEglSurfaceType, kEglPbufferBit, kEglBufferSize, bufferBits, kEglRedSize,
                                      kWantedRed,      kEglGreenSize,  kWantedGreen,   kEglBlueSize, kWantedBlue,
                                      kEglAlphaSize,   kWantedAlpha,   kEglDepthSize,  kDepthBits,   kEglNone};
        int32_t chosen = 0;
        ok = gl.eglChooseConfig(m_eglDisplay, attributes, configs, count, &chosen) == kEglTrue && chosen > 0;
        if (ok) {
            // EGL treats the colour sizes as minimums and lists deeper formats first, so an 8-8-8
            // configuration may precede the 5-6-5 one. The loop looks for the exact sizes, and the
            // first entry remains the choice if none match.
            m_eglConfig = configs[0];
            for (int32_t i = 0; i < chosen; ++i) {
                // The -1 keeps a failed query from passing as a match, which matters for alpha,
                // where 0 is the wanted value.
                int32_t r = -1, g = -1, b = -1, a = -1;
                gl.eglGetConfigAttrib(m_eglDisplay, configs[i], kEglRedSize, &r);
                gl.eglGetConfigAttrib(m_eglDisplay, configs[i], kEglGreenSize, &g);
                gl.eglGetConfigAttrib(m_eglDisplay, configs[i], kEglBlueSize, &b);
                gl.eglGetConfigAttrib(m_eglDisplay, configs[i], kEglAlphaSize, &a);
                if (r == kWantedRed && g == kWantedGreen && b == kWantedBlue && a == kWantedAlpha) {
                    m_eglConfig = configs[i];
                    break;
                }
            }
        }
    }
    ProgramFree(configs);
    if (ok) {
        m_eglContext = gl.eglCreateContext(m_eglDisplay, m_eglConfig, nullptr, nullptr);
        // The new context is left unbound; MakeAccelerationCurrent binds it together with the
        // surface that PrepareAcceleration creates.
        ok = m_eglContext != nullptr && gl.eglMakeCurrent(m_eglDisplay, nullptr, nullptr, nullptr) == kEglTrue;
    }
    // Undoes whatever part was reached, the context before the display connection, and clears the
    // handles so that no stale one remains.
    if (!ok) {
        if (m_eglContext) gl.eglDestroyContext(m_eglDisplay, m_eglContext);
        if (m_eglDisplay) gl.eglTerminate(m_eglDisplay);
        m_eglContext = m_eglDisplay = m_eglConfig = nullptr;
        return kSurfaceMgrFail;
    }
    m_accelerationActive.store(1);
    return 0;
}

// Replaces the off-screen surface and the read-back buffer with ones of the display's present
// size, so it must run again after that size changes. Without acceleration it does nothing and
// reports success.
int GLSurfaceMgr::PrepareAcceleration() {
    if (!AccelerationActive()) return 0;
    const GlesEntryPoints& gl = CurrentGlesEntryPoints();
    ProgramFree(m_readBack);
    m_readBack = nullptr;
    m_readBackPixels = 0;
    if (m_eglSurface != nullptr) {
        const uint32_t destroyed = gl.eglDestroySurface(m_eglDisplay, m_eglSurface);
        // Cleared before the result is tested, because UninitAcceleration would otherwise destroy
        // the same surface a second time.
        m_eglSurface = nullptr;
        if (destroyed != kEglTrue) {
            UninitAcceleration();
            return kSurfaceMgrFail;
        }
    }
    const int32_t width = m_display ? m_display->GetWidth() : 0, height = m_display ? m_display->GetHeight() : 0;
    const int32_t attributes[] = {kEglWidth, width, kEglHeight, height, kEglNone};
    m_eglSurface = gl.eglCreatePbufferSurface(m_eglDisplay, m_eglConfig, attributes);
    if (m_eglSurface == nullptr) {
        UninitAcceleration();
        return kSurfaceMgrFail;
    }
    int32_t answer = 0;
    gl.eglQuerySurface(m_eglDisplay, m_eglSurface, kEglWidth, &answer);
    gl.eglQuerySurface(m_eglDisplay, m_eglSurface, kEglHeight, &answer);
    // Negative sizes count as 0, since converting them to unsigned would give a huge product. A
    // display of 240 by 320 gives 76800 pixels, or 153600 bytes; an empty one still allocates one
    // pixel.
    m_readBackPixels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
    m_readBack = static_cast<uint16_t*>(
        AllocBlock(size_t(std::max<uint64_t>(m_readBackPixels, 1)) * sizeof(uint16_t), "GL read-back", true, false));
    // A failed allocation does not fail the call; ReadAccelerationRows finds the null buffer and
    // refuses to read.
    if (m_readBack == nullptr) m_readBackPixels = 0;
    return 0;
}

int GLSurfaceMgr::UninitAcceleration() {
    if (!AccelerationActive()) return 0;
    const GlesEntryPoints& gl = CurrentGlesEntryPoints();
    ProgramFree(m_readBack);
    m_readBack = nullptr;
    m_readBackPixels = 0;
    // The context is unbound first, because EGL puts off destroying a context or surface that is
    // still current.
    gl.eglMakeCurrent(m_eglDisplay, nullptr, nullptr, nullptr);
    if (m_eglSurface) gl.eglDestroySurface(m_eglDisplay, m_eglSurface);
    gl.eglDestroyContext(m_eglDisplay, m_eglContext);
    gl.eglTerminate(m_eglDisplay);
    m_accelerationActive.store(0);
    m_eglDisplay = m_eglContext = m_eglConfig = m_eglSurface = nullptr;
    return 0;
}

bool GLSurfaceMgr::MakeAccelerationCurrent(bool on) {
    // Only switching on may start the acceleration; switching off something that never ran just
    // returns false.
    if (on) EnsureAcceleration();
    if (!AccelerationActive()) return false;
    const GlesEntryPoints& gl = CurrentGlesEntryPoints();
    // Reading the error clears it, so an old one is not mistaken for this call's, and the second
    // read keeps this call's error from reaching later checks.
    gl.eglGetError();
    const uint32_t made = on ? gl.eglMakeCurrent(m_eglDisplay, m_eglSurface, m_eglSurface, m_eglContext)
                             : gl.eglMakeCurrent(m_eglDisplay, nullptr, nullptr, nullptr);
    gl.eglGetError();
    return made == kEglTrue;
}

int GLSurfaceMgr::ReadAccelerationRows(Surface* surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                       int32_t totalHeight) {
    // This must precede the size test below, which converts both values to unsigned and relies on
    // their being positive.
    if (width < 1 || height < 1) return -1;
    const GlesEntryPoints& gl = CurrentGlesEntryPoints();
    // The band must fit the read-back buffer and land inside the surface.
    if (surface == nullptr || m_readBack == nullptr || gl.glReadPixels == nullptr ||
        uint64_t(width) * uint64_t(height) > m_readBackPixels || x < 0 || y < 0 ||
        int64_t(x) + width > surface->GetWidth() || int64_t(y) + height > surface->GetHeight() ||
        surface->PixelAddress(0, 0) == nullptr)
        return -1;
    // GL counts rows from the bottom, so the band's lower edge is the start: with totalHeight 320,
    // y 100 and height 20 the read begins at row 200.
    gl.glReadPixels(x, totalHeight - y - height, width, height, kGlRgb, kGlUnsignedShort565, m_readBack);
    // The buffer's first row is the band's lowest, so rows are copied in reverse: with height 20,
    // surface row y takes buffer row 19 and row y + 19 takes buffer row 0.
    for (int32_t i = 0; i < height; ++i)
        for (int32_t j = 0; j < width; ++j)
            *surface->PixelAddress(x + j, y + i) = m_readBack[size_t(height - 1 - i) * size_t(width) + size_t(j)];
    return 0;
}
