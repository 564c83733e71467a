// The handheld's OpenGL ES 1.x libraries, here Mesa's EGL and GLES 1 libraries loaded at run time. The
// program asks the library loader for the product's software renderer ("libGLES_CM_QOR") or the
// platform's own ("\Windows\libGLES_CM"); both are served by the same pair of host libraries,
// libEGL.so.1 and libGLESv1_CM.so.1, the first with Mesa held to its software rasteriser llvmpipe, the
// second on whatever driver the machine has. One library answers every entry point, as on the
// handheld.
//
// The native display the program hands eglGetDisplay is a device context of platform/display, which
// means nothing to Mesa: every request gets EGL's default display. Without a window system (no
// DISPLAY, no WAYLAND_DISPLAY) Mesa is told to use its surfaceless platform, which offers pbuffers.
//
// The environment for Mesa is set once, before the first load; it does not change afterwards. Opening
// is thread-safe; the libraries are never unloaded (Mesa does not survive being unloaded), nor is the
// driver Mesa loads on eglInitialize (eglTerminate would unload it; see GlesLibrary.cpp).
#pragma once

#include "platform/loader/LibraryLoader.h"

namespace platform::gles {

// Null when libEGL.so.1 or libGLESv1_CM.so.1 cannot be loaded.
LibraryHandle OpenGlesLibrary(bool software);
bool IsGlesLibrary(LibraryHandle library);
void* FindGlesEntry(LibraryHandle library, const char* entry);

} // namespace platform::gles
