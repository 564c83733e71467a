// Run-time loading of the optional libraries the program asks for by name. A name maps to a shared
// object of ours in the library folder, never to anything found on the system's search path: the key
// "SMS.DLL" (a name as the program asks for it, upper-cased, with ".DLL") loads <folder>/libsms.so.
// Only names of ASCII letters, digits, '_', '-' and '.' map to a file. The folder is the program's own
// folder unless a source is set. The handheld's system libraries the program asks for (coredll and the
// OpenGL ES libraries) are served from inside the process (SystemLibraries.h).
#pragma once

#include <cstddef>

namespace platform {

using LibraryHandle = void*;

class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;
    // The library the key names, or null.
    virtual LibraryHandle Load(const char16_t* key) = 0;
    // The address of an exported entry point, or null.
    virtual void* FindEntry(LibraryHandle library, const char* entry) = 0;
    virtual bool Unload(LibraryHandle library) = 0;
};

// Null restores the default loader. A loader must outlive every handle it gave out.
void SetLibraryLoader(LibraryLoader* loader);
LibraryLoader& CurrentLibraryLoader();
// The loader that opens the files with the system's dynamic loader.
LibraryLoader& SystemLibraryLoader();

// Answers the folder the libraries are loaded from (an absolute path); null restores the default,
// the host folder mounted as the program's (platform/fs: the running program's unless changed).
using LibraryFolderSource = const char* (*)();
void SetLibraryFolderSource(LibraryFolderSource source);

// The file of ours the key names, opened with the system's dynamic loader; null when there is none.
LibraryHandle OpenLibraryFile(const char16_t* key);

// The absolute path of the file the key names, into path; false when the key names no file of ours
// or the path does not fit.
bool LibraryPathForKey(const char16_t* key, char* path, size_t size);

} // namespace platform
