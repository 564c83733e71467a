#include "platform/gles/GlesLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::gles {

namespace {

constexpr const char* kEglLibrary = "libEGL.so.1";
constexpr const char* kGlesLibrary = "libGLESv1_CM.so.1";
// EGL_DEFAULT_DISPLAY, without EGL's headers here.
void* const kDefaultDisplay = nullptr;

struct GlesLibrary {
    std::once_flag opened;
    void* egl = nullptr;
    void* gles = nullptr;
    void* (*getDisplay)(void*) = nullptr;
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
    void* found = dlsym(library->egl, entry);
    if (found == nullptr) found = dlsym(library->gles, entry);
    if (found == nullptr) dlerror();
    return found;
}

} // namespace platform::gles
