// The handheld's system libraries that the program loads by name, served from inside this process:
// the two OpenGL ES libraries (platform/gles), and "coredll" with the display-settings call, whose
// other entry points still come from a file of ours of that name when there is one. The system loader
// consults them before it maps a name to a file, so every loader seam a test installs in front of it
// still sees each request.
#pragma once

#include "platform/loader/LibraryLoader.h"

namespace platform {

// The library the key names, or null; known tells whether the key is a system library at all.
LibraryHandle LoadSystemLibrary(const char16_t* key, bool* known);
bool IsSystemLibrary(LibraryHandle library);
void* FindSystemEntry(LibraryHandle library, const char* entry);
bool UnloadSystemLibrary(LibraryHandle library);

} // namespace platform
