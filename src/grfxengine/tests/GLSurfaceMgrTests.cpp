/*
 * Drives GLSurfaceMgr over a configurable panel, a test window and a settings store, checking how
 * frames reach the panel, who decides the display's turn, and when OpenGL ES is loaded and set up.
 * The helpers replace process-wide hooks: Panel installs the GDI watcher and resets its two
 * atomics, CountingLoader stands in front of the library loader, and InstalledTable swaps in
 * FakeEgl's functions. Their destructors put null or the default panel back. Tests that hold a
 * manager therefore declare these helpers before it, so that the manager is destroyed while they
 * are still in place.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "SurfaceMgrTestRig.h"
#include "dqorutil/CWideString.h"
#include "grfxengine/GLSurfaceMgr.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/displaylib/DlDisplay.h"
#include "platform/display/Gdi.h"
#include "platform/display/Panel.h"
#include "platform/loader/LibraryLoader.h"

using namespace mgrtest;
namespace gdi = platform::display;

namespace {

// The GDI hook is a free function with no context argument, so what it counts and what it is told
// to fail live at namespace scope. Panel's constructor resets both.
std::atomic<int> g_bitBlts{0};
std::atomic<bool> g_failWindowDc{false};

// Returning true makes the announced call fail. Blits are counted and let through; a window DC
// request is refused just while g_failWindowDc is set.
bool WatchGdi(gdi::GdiCall call) {
    if (call == gdi::GdiCall::kBitBlt) ++g_bitBlts;
    return call == gdi::GdiCall::kWindowDc && g_failWindowDc;
}

// A panel of the given shape for one test; the default one afterwards.
struct Panel {
    // Declare it before the window and the manager, so that they meet this width, height, rotation
    // and OEM string from the start.
    explicit Panel(const char* oem, int32_t rotation = gdi::kRotation0, int32_t width = 64, int32_t height = 48) {
        gdi::PanelConfig config;
        config.width = width;
        config.height = height;
        config.rotation = rotation;
        config.oemInfo = oem;
        EXPECT_TRUE(gdi::SetPanel(config));
        gdi::SetGdiFaultHook(&WatchGdi);
        // The table-driven tests build a Panel per case and compare the blit count with 0 or 1,
        // which works because every case starts from zero here.
        g_bitBlts = 0;
        g_failWindowDc = false;
    }
    ~Panel() {
        // Being declared ahead of window and manager, the panel is destroyed after them, so the
        // default shape returns once they are gone.
        gdi::SetGdiFaultHook(nullptr);
        gdi::SetPanel(gdi::PanelConfig{});
    }
};

// Every library request is counted by its key before the system loader serves it; entries named in
// hidden are not found.
class CountingLoader final : public platform::LibraryLoader {
public:
    // Registers a raw pointer to this object, so it has to outlive every library request made
    // while it is installed.
    CountingLoader() { platform::SetLibraryLoader(this); }
    ~CountingLoader() override { platform::SetLibraryLoader(nullptr); }
    platform::LibraryHandle Load(const char16_t* key) override {
        keys.push_back(std::u16string(key));
        // Goes to the system loader directly; asking for the currently installed loader would lead
        // back into this function. The key is recorded first, so a failed load counts as asked
        // too.
        return platform::SystemLibraryLoader().Load(key);
    }
    void* FindEntry(platform::LibraryHandle library, const char* entry) override {
        // Makes one symbol look absent while its library still loads, which is the case of an
        // incomplete OpenGL ES library.
        if (hidden == entry) return nullptr;
        return platform::SystemLibraryLoader().FindEntry(library, entry);
    }
    bool Unload(platform::LibraryHandle library) override { return platform::SystemLibraryLoader().Unload(library); }
    // Exact comparison of the whole key, path included. Keys pile up for the loader's lifetime, so
    // a false answer covers everything requested since its construction, not just the latest step.
    bool Asked(const std::u16string& key) const {
        for (const std::u16string& k : keys)
            if (k == key) return true;
        return false;
    }
    std::vector<std::u16string> keys;
    std::string hidden;
};

// More than a query: it loads both libraries and tries to pin the drivers for the rest of the
// process. Only the two libraries decide the answer; a driver that cannot be opened just has its
// error message consumed.
bool MesaThere() {
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    void* gles = dlopen("libGLESv1_CM.so.1", RTLD_NOW | RTLD_LOCAL);
    // Left loaded: unloading Mesa would take the names of its lasting blocks with it, and the leak
    // checker could no longer tell them apart by library.
    if (egl == nullptr || gles == nullptr) dlerror();
    // Mesa unloads its driver at eglTerminate; pinned, the driver's lasting blocks keep its name.
    for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
        if (dlopen(driver, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) == nullptr) dlerror();
    return egl != nullptr && gles != nullptr;
}

// The landmark set whose presence asks for acceleration, under the folder "LRGeoDir".
void InstallLandmarks(SettingsDevice& settings) {
    // The path is relative to the device root, and the folder set below is "\geo", so the set is
    // found under "landmarks" inside it. Both halves are needed before a manager is asked for
    // acceleration.
    settings.Dir().Write("geo/landmarks/poi.set", "set");
    CWideString folder;
    folder.AssignNarrow("\\geo");
    GetConfigStore()->SetUserDirectory("LRGeoDir", folder);
}

int32_t CurrentOrientation(GLSurfaceMgr& mgr) {
    // Follows the pointers unchecked, so call it after OpenDisplay has succeeded.
    return mgr.Context()->Device()->currentOrientation;
}

// A fake EGL: three configurations of which none has 5/6/5/0 sizes, and a read-back of 0, 1, 2, ...
struct FakeEgl {
    // One row per configuration: red, green, blue and alpha bits. The middle row is a near miss,
    // with the wanted 5/6/5 colours but 8 alpha bits instead of 0.
    static inline int sizes[3][4] = {{8, 8, 8, 8}, {5, 6, 5, 8}, {4, 4, 4, 4}};
    // The address of an element serves as the configuration handle and its value is the row in
    // sizes, so eglGetConfigAttrib gets from handle to row by reading through the pointer.
    static inline int configs[3] = {0, 1, 2};
    // Static, so a changed value outlasts the test that set it. Whoever sets 0 to make
    // eglInitialize fail must put 1 back.
    static inline uint32_t initializeAnswer = 1;
    static inline int display = 0, context = 0, surface = 0;
    static inline int makeCurrentCalls = 0;

    // The lambdas capture nothing because they must convert to plain function pointers; all they
    // share is in the static members. Handles are addresses of statics and thus never null.
    static GlesEntryPoints Table() {
        GlesEntryPoints t;
        t.eglGetDisplay = [](void*) -> void* { return &display; };
        t.eglInitialize = [](void*, int32_t*, int32_t*) { return initializeAnswer; };
        t.eglGetConfigs = [](void*, void**, int32_t, int32_t* n) -> uint32_t {
            *n = 3;
            return 1;
        };
        // Ignores the requested attributes and offers all three configurations, which leaves it to
        // the caller to compare the real sizes.
        t.eglChooseConfig = [](void*, const int32_t*, void** out, int32_t, int32_t* n) -> uint32_t {
            for (int i = 0; i < 3; ++i)
                out[i] = &configs[i];
            *n = 3;
            return 1;
        };
        t.eglCreateContext = [](void*, void*, void*, const int32_t*) -> void* { return &context; };
        t.eglMakeCurrent = [](void*, void*, void*, void*) -> uint32_t {
            ++makeCurrentCalls;
            return 1;
        };
        t.eglCreatePbufferSurface = [](void*, void*, const int32_t*) -> void* { return &surface; };
        t.eglDestroySurface = [](void*, void*) -> uint32_t { return 1; };
        t.eglDestroyContext = [](void*, void*) -> uint32_t { return 1; };
        t.eglTerminate = [](void*) -> uint32_t { return 1; };
        t.eglGetConfigAttrib = [](void*, void* config, int32_t attribute, int32_t* value) -> uint32_t {
            const int index = *static_cast<int*>(config);
            // 0x3024, 0x3023 and 0x3022 are EGL's red, green and blue sizes, and anything else is
            // answered as alpha. For &configs[1] and 0x3021 the result is sizes[1][3], which is 8.
            const int which = attribute == 0x3024 ? 0 : attribute == 0x3023 ? 1 : attribute == 0x3022 ? 2 : 3;
            *value = sizes[index][which];
            return 1;
        };
        t.eglQuerySurface = [](void*, void*, int32_t, int32_t* value) -> uint32_t {
            *value = 0;
            return 1;
        };
        // 0x3000 is EGL_SUCCESS, reported even after a failed eglInitialize, so failure shows in
        // the return values alone.
        t.eglGetError = []() -> int32_t { return 0x3000; };
        t.eglCreateWindowSurface = [](void*, void*, void*, const int32_t*) -> void* { return nullptr; };
        // Ignores position and format and numbers the pixels in the order GL delivers them, lowest
        // row first. A 2 x 3 read gives 0 to 5, with 0 and 1 belonging to the bottom row.
        t.glReadPixels = [](int32_t, int32_t, int32_t w, int32_t h, uint32_t, uint32_t, void* pixels) {
            for (int32_t i = 0; i < w * h; ++i)
                static_cast<uint16_t*>(pixels)[i] = uint16_t(i);
        };
        return t;
    }
};

// Keeps just a pointer installed, so the table must be declared before this object and live
// longer.
struct InstalledTable {
    explicit InstalledTable(const GlesEntryPoints* table) { SetGlesEntryPoints(table); }
    ~InstalledTable() { SetGlesEntryPoints(nullptr); }
};

} // namespace

TEST(GLSurfaceMgrPresent, OnlyTheListedDevicesPresentThroughGdi) {
    struct Case {
        // "Intermec CN5" is a shortened form of a listed name and must not match.
        const char* oem;
        bool gdi;
    } cases[] = {{"Intermec CN50", true}, {"Intermec CN5", false}, {"Toshiba Corporation", true}, {"", false}};
    for (const Case& c : cases) {
        Panel panel(c.oem);
        SettingsDevice settings;
        // Unturned: a GDI copy lands unturned on the panel, and one listed device would follow the platform.
        settings.SetInt("RotateDisplay", 0);
        TestWindow window(64, 48);
        GLSurfaceMgr mgr;
        EXPECT_EQ(mgr.GdiPresentOn(), c.gdi) << c.oem;
        ASSERT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0) << c.oem;
        std::unique_ptr<Surface> image(mgr.CreateSizedSurface(64, 48));
        ASSERT_NE(image, nullptr);
        // Colours carry blue in the high byte, so 0xFF0000 is pure blue: 255 shrinks to five bits
        // as 31, the 0x001F expected on the panel.
        image->FillRectColor(nullptr, 0xFF0000, 0, nullptr);
        // The frame count runs on across cases, so the baseline is taken right before presenting
        // and the test looks at the difference.
        const uint32_t frames = gdi::PresentedFrameCount();
        EXPECT_EQ(mgr.PresentSurface(image.get(), 0), c.gdi ? 1 : 0) << c.oem;
        EXPECT_EQ(g_bitBlts, c.gdi ? 1 : 0) << c.oem;
        EXPECT_EQ(gdi::PresentedFrameCount(), frames + 1) << c.oem;
        // The last pixel of the 64 x 48 panel shows that the copy reached the far corner.
        EXPECT_EQ(gdi::PanelPixel(63, 47), 0x001F) << c.oem << ": blue reaches the panel either way";
    }
}

TEST(GLSurfaceMgrPresent, SurfacesComeFromThePoolOfThePanelsLayout) {
    for (bool rgb555 : {false, true}) {
        // The panel is set by hand because the Panel helper has no parameter for the 555 layout;
        // the default is restored after the loop.
        gdi::PanelConfig config;
        config.width = 40;
        config.height = 30;
        config.rgb555 = rgb555;
        ASSERT_TRUE(gdi::SetPanel(config));
        SettingsDevice settings;
        TestWindow window(40, 30);
        GLSurfaceMgr mgr;
        EXPECT_EQ(mgr.CreateSurface(), nullptr) << "no surface before the display opens";
        ASSERT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0);
        EXPECT_EQ(mgr.PixelFormat(), rgb555 ? kPixelFormat555 : kPixelFormat565);
        std::unique_ptr<Surface> s(mgr.CreateSurface());
        ASSERT_NE(s, nullptr);
        // The 555 class must appear exactly when the panel is 555, so the cast is compared with
        // the flag in both directions.
        EXPECT_EQ(dynamic_cast<DisplaySurface555*>(s.get()) != nullptr, rgb555);
        EXPECT_EQ(mgr.ScreenSurface()->GetWidth(), 40);
        EXPECT_EQ(ActiveDlSurfaceOf(mgr.ScreenSurface()), mgr.Display()->GetBackBuffer());
        EXPECT_EQ(mgr.CloseDisplay(), 0);
        EXPECT_EQ(mgr.Display(), nullptr);
    }
    gdi::SetPanel(gdi::PanelConfig{});
}

TEST(GLSurfaceMgrOrientation, PlatformOrSettingsDecideTheDisplaysTurn) {
    struct Case {
        const char* name;
        // The value read from the settings, which the manager may lower: 1 stays 1 on "SGH-I600"
        // but becomes 0 on "Trovela", while 2 holds for any device.
        int32_t rotateSetting;
        const char* oem;
        int32_t platformRotation;
        // 0 forces nothing, 1 asks for portrait and 2 for landscape. The 64 x 48 panel is
        // landscape, so at rotation 0 forcing 1 gives kDlOrient270 and forcing 2 leaves
        // kDlOrient0.
        int32_t force;
        int32_t afterSetting;
        int32_t code;
        // Whether touch points are mapped to other coordinates. The same kDlOrient270 needs it
        // when the settings made the turn, but not when RotateDisplay stays 2.
        bool pointsTurn;
    } cases[] = {
        {"not a rotating device", 1, "Trovela", gdi::kRotation0, 0, 0, kDlOrient0, false},
        {"not a rotating device, forced portrait", 1, "Trovela", gdi::kRotation0, 1, 0, kDlOrient270, true},
        {"a rotating device at 90", 1, "SGH-I600", gdi::kRotation90, 0, 1, kDlOrient0, false},
        {"any device at 90", 2, "Trovela", gdi::kRotation90, 0, 2, kDlOrient0, false},
        {"any device at 0", 2, "Trovela", gdi::kRotation0, 1, 2, kDlOrient270, false},
        {"any device at 270", 2, "Trovela", gdi::kRotation270, 0, 2, kDlOrient180, false},
        // The display follows the panel's own turn: touch points need no turning.
        {"settings, native 180", 0, "Trovela", gdi::kRotation180, 0, 0, kDlOrient180, false},
        {"settings, forced portrait on landscape", 0, "Trovela", gdi::kRotation0, 1, 0, kDlOrient270, true},
        {"settings, forced landscape on landscape", 0, "Trovela", gdi::kRotation0, 2, 0, kDlOrient0, false},
    };
    for (const Case& c : cases) {
        Panel panel(c.oem, c.platformRotation);
        SettingsDevice settings;
        settings.SetInt("RotateDisplay", c.rotateSetting);
        settings.SetInt("ForceOrientation", c.force);
        TestWindow window(64, 48);
        GLSurfaceMgr mgr;
        ASSERT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0) << c.name;
        EXPECT_EQ(mgr.RotateSetting(), c.afterSetting) << c.name;
        EXPECT_EQ(CurrentOrientation(mgr), c.code) << c.name;
        RectPoint point{1, 2};
        EXPECT_EQ(mgr.MapPointToDisplay(&point), 0);
        // The point has unequal coordinates, so a mere swap of x and y would show as well.
        EXPECT_EQ(point.x != 1 || point.y != 2, c.pointsTurn) << c.name;
    }
}

TEST(GLSurfaceMgrDevice, WithoutAWindowAHiddenOneIsMadeAndDpiFallsBack) {
    Panel panel("Trovela");
    SettingsDevice settings;
    GLSurfaceMgr mgr;
    ASSERT_EQ(mgr.OpenDisplay(platform::window::kNoWindow, nullptr, 0), 0);
    EXPECT_TRUE(platform::window::IsWindow(mgr.Window()));
    EXPECT_FALSE(platform::window::IsWindowShown(mgr.Window()));
    EXPECT_TRUE(platform::window::IsWindowClassRegistered(GLSurfaceMgr::kDummyWindowClass));
    // Set before the first GetDpi call, which therefore has to use the fallback of 96. The second
    // call no longer fails but still returns the remembered value.
    g_failWindowDc = true;
    EXPECT_EQ(mgr.GetDpi(), 96);
    g_failWindowDc = false;
    EXPECT_EQ(mgr.GetDpi(), 96) << "cached";
    EXPECT_EQ(mgr.GdiPresent(nullptr), 0);
    mgr.CloseDisplay();
    // The window made by the manager survives CloseDisplay, so the test destroys it through the
    // handle the manager still holds.
    platform::window::DestroyWindowObject(mgr.Window());
}

TEST(GLSurfaceMgrAcceleration, SettingsDecideWhetherAndWhichLibraryLoads) {
    // Asked before any display opens: the first terminate would otherwise unload the driver and the
    // libraries it brought, and what they keep for the process would lose its library's name.
    const bool mesa = MesaThere();
    Panel panel("Trovela");
    SettingsDevice settings;
    InstallLandmarks(settings);
    TestWindow window(64, 48);
    CountingLoader loader;
    {
        settings.SetInt("Display3DLandmarks", 0, "User Settings");
        // The scope ends this manager before the setting changes, so the next block starts with a
        // fresh one.
        GLSurfaceMgr mgr;
        ASSERT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0);
        EXPECT_FALSE(mgr.AccelerationActive());
        EXPECT_FALSE(loader.Asked(u"LIBGLES_CM_QOR.DLL"));
        EXPECT_FALSE(loader.Asked(u"\\WINDOWS\\LIBGLES_CM.DLL"));
    }
    settings.SetInt("Display3DLandmarks", 1, "User Settings");
    {
        GLSurfaceMgr mgr;
        ASSERT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0);
        EXPECT_FALSE(loader.Asked(u"LIBGLES_CM_QOR.DLL")) << "nothing is loaded before a view asks";
        // The expectation follows the machine: where Mesa is missing, the library is still asked
        // for but acceleration stays off.
        EXPECT_EQ(mgr.EnsureAcceleration(), mesa);
        EXPECT_TRUE(loader.Asked(u"LIBGLES_CM_QOR.DLL"));
        EXPECT_FALSE(loader.Asked(u"\\WINDOWS\\LIBGLES_CM.DLL")) << "the software renderer is the default";
    }
    settings.SetInt("UseSoftwareOpenGL", 0, "User Settings");
    EXPECT_EQ(GLSurfaceMgr::LoadGLES(), mesa ? 0 : -1);
    EXPECT_TRUE(loader.Asked(u"\\WINDOWS\\LIBGLES_CM.DLL")) << "the platform's library is tried first";
}

TEST(GLSurfaceMgrAcceleration, AMissingEntryPointTurnsAccelerationOffAndTheDisplayOpens) {
    Panel panel("Trovela");
    SettingsDevice settings;
    InstallLandmarks(settings);
    TestWindow window(64, 48);
    CountingLoader loader;
    // One missing function is enough to reject the library. It has to be hidden before
    // EnsureAcceleration, which is when the entry points are looked up.
    loader.hidden = "eglQuerySurface";
    GLSurfaceMgr mgr;
    EXPECT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0);
    EXPECT_FALSE(mgr.EnsureAcceleration());
    EXPECT_TRUE(mgr.IsDisplayOpen());
    EXPECT_EQ(GLSurfaceMgr::LoadGLES(), -1);
}

TEST(GLSurfaceMgrAcceleration, WithoutAMatchingConfigurationTheFirstIsTakenAndRowsComeUpright) {
    Panel panel("Trovela");
    SettingsDevice settings;
    InstallLandmarks(settings);
    TestWindow window(64, 48);
    const GlesEntryPoints fake = FakeEgl::Table();
    InstalledTable installed(&fake);
    GLSurfaceMgr mgr;
    // This early refusal must not stick: the same manager succeeds below once its display is open.
    EXPECT_FALSE(mgr.EnsureAcceleration()) << "no display to size the pbuffer yet";
    ASSERT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0);
    EXPECT_FALSE(mgr.AccelerationActive()) << "set up only when a view asks";
    ASSERT_TRUE(mgr.EnsureAcceleration());
    EXPECT_TRUE(mgr.EnsureAcceleration());
    // No row of sizes is exactly 5/6/5/0, so the first configuration is taken, not the near miss
    // at index 1.
    EXPECT_EQ(mgr.EglConfig(), &FakeEgl::configs[0]);
    EXPECT_NE(mgr.EglSurface(), nullptr);
    ASSERT_NE(mgr.ReadBackBuffer(), nullptr);

    std::unique_ptr<Surface> band(mgr.CreateSizedSurface(2, 3));
    ASSERT_EQ(mgr.ReadAccelerationRows(band.get(), 0, 0, 2, 3, 48), 0);
    // The fake delivers 0,1 then 2,3 then 4,5 from the bottom up; the surface counts from the top,
    // so its first row holds 4,5.
    const uint16_t rows[3][2] = {{4, 5}, {2, 3}, {0, 1}};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(*band->PixelAddress(x, y), rows[y][x]) << x << "," << y;
    EXPECT_EQ(mgr.ReadAccelerationRows(band.get(), 0, 0, 0, 3, 48), -1);
    // Starting at 1,1, a 2 x 3 block would reach column 3 and row 4 of a surface that is just 2 x
    // 3.
    EXPECT_EQ(mgr.ReadAccelerationRows(band.get(), 1, 1, 2, 3, 48), -1) << "beyond the surface";
    EXPECT_TRUE(mgr.MakeAccelerationCurrent(true));
    EXPECT_EQ(mgr.UninitAcceleration(), 0);
    // Tearing down twice is allowed and reports success both times. Making the context current
    // afterwards fails and does not set acceleration up again.
    EXPECT_EQ(mgr.UninitAcceleration(), 0);
    EXPECT_FALSE(mgr.MakeAccelerationCurrent(true));

    // A library whose calls fail: off again, and the display still opens.
    FakeEgl::initializeAnswer = 0;
    GLSurfaceMgr failing;
    EXPECT_EQ(failing.OpenDisplay(window.handle, nullptr, 0), 0);
    EXPECT_FALSE(failing.MakeAccelerationCurrent(true));
    EXPECT_FALSE(failing.AccelerationActive());
    FakeEgl::initializeAnswer = 1;
}

TEST(GLSurfaceMgrAcceleration, MesaRendersIntoAPbufferThatReadsBackUpright) {
    if (!MesaThere()) GTEST_SKIP() << "libEGL or GLES 1 is missing";
    Panel panel("Trovela");
    SettingsDevice settings;
    InstallLandmarks(settings);
    TestWindow window(64, 48);
    GLSurfaceMgr mgr;
    ASSERT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0);
    ASSERT_TRUE(mgr.EnsureAcceleration());
    // Fetched after EnsureAcceleration, since the entry points are not loaded when the display
    // opens.
    const GlesEntryPoints& gl = CurrentGlesEntryPoints();
    int32_t sizes[4] = {};
    const int32_t attributes[4] = {0x3024, 0x3023, 0x3022, 0x3021};
    for (int i = 0; i < 4; ++i)
        gl.eglGetConfigAttrib(mgr.EglDisplay(), mgr.EglConfig(), attributes[i], &sizes[i]);
    // Unlike the fake, Mesa is expected to offer an exact 5/6/5/0 configuration, so the one chosen
    // must have these sizes.
    EXPECT_EQ(sizes[0], 5);
    EXPECT_EQ(sizes[1], 6);
    EXPECT_EQ(sizes[2], 5);
    EXPECT_EQ(sizes[3], 0);

    // GL calls act on the thread's current context, so this must come before the clears and hold
    // until the rows are read.
    ASSERT_TRUE(mgr.MakeAccelerationCurrent(true));
    // The same key the manager uses for the software renderer, so these functions work on the
    // context it made current.
    platform::LibraryHandle gles = platform::SystemLibraryLoader().Load(u"LIBGLES_CM_QOR.DLL");
    auto clearColor = reinterpret_cast<void (*)(float, float, float, float)>(
        platform::SystemLibraryLoader().FindEntry(gles, "glClearColor"));
    auto clear = reinterpret_cast<void (*)(uint32_t)>(platform::SystemLibraryLoader().FindEntry(gles, "glClear"));
    auto scissor = reinterpret_cast<void (*)(int32_t, int32_t, int32_t, int32_t)>(
        platform::SystemLibraryLoader().FindEntry(gles, "glScissor"));
    auto enable = reinterpret_cast<void (*)(uint32_t)>(platform::SystemLibraryLoader().FindEntry(gles, "glEnable"));
    ASSERT_TRUE(clearColor && clear && scissor && enable);
    constexpr uint32_t kColourBit = 0x4000, kScissorTest = 0x0C11;
    clearColor(1, 0, 0, 1);
    clear(kColourBit);
    // GL counts rows from the bottom: its lowest row is green, so the surface's last row must be.
    enable(kScissorTest);
    // Limits the next clear to GL's lowest row. The red clear ran before the scissor test was
    // enabled and so covered the whole pbuffer.
    scissor(0, 0, 64, 1);
    clearColor(0, 1, 0, 1);
    clear(kColourBit);

    std::unique_ptr<Surface> band(mgr.CreateSizedSurface(64, 48));
    ASSERT_EQ(mgr.ReadAccelerationRows(band.get(), 0, 0, 64, 48, 48), 0);
    EXPECT_TRUE(mgr.MakeAccelerationCurrent(false));
    // Rows 0 to 46 must be red, 0xF800 in 565, and row 47 green, 0x07E0. An upside-down read would
    // already fail at row 0.
    for (int32_t y = 0; y < 47; ++y)
        ASSERT_EQ(*band->PixelAddress(10, y), 0xF800) << "row " << y;
    EXPECT_EQ(*band->PixelAddress(10, 47), 0x07E0);
    EXPECT_EQ(mgr.UninitAcceleration(), 0);
    EXPECT_EQ(mgr.UninitAcceleration(), 0);
}

TEST(GLSurfaceMgrModule, TheModuleMakesTheDisplayBackedManager) {
    Panel panel("Trovela");
    SettingsDevice settings;
    GrfxEngineModule& module = GrfxEngineModule::Instance();
    // The manager and the image cache are fetched between AddRef and Release, the span in which
    // this test holds the module.
    module.AddRef();
    EXPECT_NE(dynamic_cast<GLSurfaceMgr*>(GetSurfaceMgr()), nullptr);
    EXPECT_NE(GetImageCache(), nullptr);
    module.Release();
}
