#include "platform/gles/GlesLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace platform::gles {

namespace {

constexpr const char* kEglLibrary = "libEGL.so.1";
constexpr const char* kGlesLibrary = "libGLESv1_CM.so.1";
// EGL_DEFAULT_DISPLAY, without EGL's headers here.
void* const kDefaultDisplay = nullptr;

// The ending of the names of Mesa's driver modules (swrast_dri.so, iris_dri.so, ...).
constexpr const char kDriverEnding[] = "_dri.so";

using Initialize = uint32_t (*)(void*, int32_t*, int32_t*);

struct GlesLibrary {
    std::once_flag opened;
    void* egl = nullptr;
    void* gles = nullptr;
    void* (*getDisplay)(void*) = nullptr;
    Initialize initialize = nullptr;
};

GlesLibrary g_software;
GlesLibrary g_driver;

// Whatever display the program names, Mesa gets its default one.
void* GetDisplaySoftware(void*) {
    return g_software.getDisplay ? g_software.getDisplay(kDefaultDisplay) : nullptr;
}
void* GetDisplayDriver(void*) {
    return g_driver.getDisplay ? g_driver.getDisplay(kDefaultDisplay) : nullptr;
}

int CollectDriver(dl_phdr_info* info, size_t, void* names) {
    const size_t length = info->dlpi_name ? std::strlen(info->dlpi_name) : 0;
    const size_t ending = sizeof(kDriverEnding) - 1;
    if (length > ending && std::strcmp(info->dlpi_name + length - ending, kDriverEnding) == 0)
        static_cast<std::vector<std::string>*>(names)->emplace_back(info->dlpi_name);
    return 0;
}

// The driver Mesa loaded stays loaded for the process's life, as the libraries do. eglTerminate would
// unload it, and its one-time set-up (the processor detection, under pthread_once) keeps a block that
// only the driver's own data still points to: once the driver is gone the block looks lost, with no
// module left to name its owner, and the sanitizer trees' leak check fails every process that drew
// through EGL (scripts/lsan.supp names the driver). Opened again only by a name already loaded
// (RTLD_NOLOAD), after the loader's list has been read (dlopen must not run inside the walk).
void KeepDriversLoaded() {
    std::vector<std::string> names;
    dl_iterate_phdr(&CollectDriver, &names);
    for (const std::string& name : names)
        if (dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) == nullptr) dlerror();
}

uint32_t InitializeKept(GlesLibrary& library, void* display, int32_t* major, int32_t* minor) {
    if (library.initialize == nullptr) return 0;
    const uint32_t done = library.initialize(display, major, minor);
    KeepDriversLoaded();
    return done;
}
uint32_t InitializeSoftware(void* display, int32_t* major, int32_t* minor) {
    return InitializeKept(g_software, display, major, minor);
}
uint32_t InitializeDriver(void* display, int32_t* major, int32_t* minor) {
    return InitializeKept(g_driver, display, major, minor);
}

void PrepareEnvironment(bool software) {
    const bool windowSystem = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!windowSystem) setenv("EGL_PLATFORM", "surfaceless", 0);
    if (software) {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    }
}

void Open(GlesLibrary& library, bool software) {
    PrepareEnvironment(software);
    library.egl = dlopen(kEglLibrary, RTLD_NOW | RTLD_LOCAL);
    library.gles = library.egl ? dlopen(kGlesLibrary, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (library.egl && library.gles) {
        library.getDisplay = reinterpret_cast<void* (*)(void*)>(dlsym(library.egl, "eglGetDisplay"));
        library.initialize = reinterpret_cast<Initialize>(dlsym(library.egl, "eglInitialize"));
    } else {
        // Forget the loader's error text, which would otherwise stay with the thread.
        dlerror();
    }
}

} // namespace

LibraryHandle OpenGlesLibrary(bool software) {
    GlesLibrary& library = software ? g_software : g_driver;
    std::call_once(library.opened, [&] { Open(library, software); });
    return library.egl && library.gles && library.getDisplay ? &library : nullptr;
}

bool IsGlesLibrary(LibraryHandle library) {
    return library == &g_software || library == &g_driver;
}

void* FindGlesEntry(LibraryHandle handle, const char* entry) {
    if (!IsGlesLibrary(handle) || entry == nullptr) return nullptr;
    auto* library = static_cast<GlesLibrary*>(handle);
    if (std::strcmp(entry, "eglGetDisplay") == 0)
        return reinterpret_cast<void*>(library == &g_software ? &GetDisplaySoftware : &GetDisplayDriver);
    if (std::strcmp(entry, "eglInitialize") == 0)
        return reinterpret_cast<void*>(library == &g_software ? &InitializeSoftware : &InitializeDriver);
    void* found = dlsym(library->egl, entry);
    if (found == nullptr) found = dlsym(library->gles, entry);
    if (found == nullptr) dlerror();
    return found;
}

} // namespace platform::gles
