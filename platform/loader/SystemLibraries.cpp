/*
 * Serves two OpenGL ES keys and the core key from inside the process, and leaves each other key to
 * the caller. A core handle points to a heap object that may carry an opened file, and its address
 * stays in a locked set from load to unload. Lookups and unloads test a handle against that set
 * before they cast it, so a foreign pointer is never dereferenced as a core library. GL handles
 * belong to the gles module and take their own path through each function.
 */
#include "platform/loader/SystemLibraries.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "platform/display/Panel.h"
#include "platform/gles/GlesLibrary.h"

namespace platform {

namespace {

// The program names its libraries without an extension ("coredll"); the loader's keys add ".DLL".
constexpr char16_t kCoreKey[] = u"COREDLL.DLL";
constexpr char16_t kSoftwareGlesKey[] = u"LIBGLES_CM_QOR.DLL";
constexpr char16_t kPlatformGlesKey[] = u"\\WINDOWS\\LIBGLES_CM.DLL";

// A core library: the built-in calls, and the file of that name when one exists.
struct CoreLibrary {
    LibraryHandle file;
};

struct CoreLibraries {
    std::mutex lock;
    std::set<const void*> open;
};

CoreLibraries& Cores() {
    static CoreLibraries* cores = new CoreLibraries; // unloaded by registries that may outlive statics
    return *cores;
}

bool IsCore(LibraryHandle library) {
    CoreLibraries& c = Cores();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.open.count(library) > 0;
}

// Exact and case-sensitive, so a key has to arrive upper-cased with its extension. The final
// comparison is true only when both strings ended together.
bool SameKey(const char16_t* a, const char16_t* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

} // namespace

LibraryHandle LoadSystemLibrary(const char16_t* key, bool* known) {
    // Cleared first and set once a key matches, so a null result with known true means a system
    // library that failed to open.
    if (known) *known = false;
    if (key == nullptr) return nullptr;
    if (SameKey(key, kCoreKey)) {
        if (known) *known = true;
        auto* core = new (std::nothrow) CoreLibrary{OpenLibraryFile(key)};
        if (core == nullptr) return nullptr;
        CoreLibraries& c = Cores();
        std::lock_guard<std::mutex> hold(c.lock);
        c.open.insert(core);
        return core;
    }
    const bool software = SameKey(key, kSoftwareGlesKey);
    if (software || SameKey(key, kPlatformGlesKey)) {
        if (known) *known = true;
        return gles::OpenGlesLibrary(software);
    }
    return nullptr;
}

bool IsSystemLibrary(LibraryHandle library) {
    return gles::IsGlesLibrary(library) || IsCore(library);
}

void* FindSystemEntry(LibraryHandle library, const char* entry) {
    if (entry == nullptr) return nullptr;
    if (IsCore(library)) {
        if (std::strcmp(entry, "ChangeDisplaySettingsEx") == 0)
            return reinterpret_cast<void*>(&display::ChangeDisplaySettingsEx);
        LibraryHandle file = static_cast<CoreLibrary*>(library)->file;
        if (file == nullptr) return nullptr;
        void* found = dlsym(file, entry);
        // Reads and so clears the pending error, which a later dlerror call would otherwise report
        // as its own.
        if (found == nullptr) dlerror();
        return found;
    }
    return gles::FindGlesEntry(library, entry);
}

bool UnloadSystemLibrary(LibraryHandle library) {
    // The GL libraries stay: Mesa does not survive being unloaded.
    if (gles::IsGlesLibrary(library)) return true;
    CoreLibrary* core = nullptr;
    {
        CoreLibraries& c = Cores();
        std::lock_guard<std::mutex> hold(c.lock);
        // The erase decides ownership: of two unloads of one handle only the first goes on to
        // close and delete, the second gets false.
        if (c.open.erase(library) == 0) return false;
        core = static_cast<CoreLibrary*>(library);
    }
    const bool closed = core->file == nullptr || dlclose(core->file) == 0;
    delete core;
    return closed;
}

} // namespace platform
