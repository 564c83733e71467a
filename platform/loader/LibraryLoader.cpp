#include "platform/loader/LibraryLoader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/fs/DeviceFiles.h"
#include "platform/loader/SystemLibraries.h"

namespace platform {

namespace {

constexpr char16_t kKeySuffix[] = u".DLL";
constexpr size_t kKeySuffixUnits = 4;
constexpr size_t kMaxBaseNameBytes = 255;
constexpr char kFilePrefix[] = "lib";
constexpr char kFileSuffix[] = ".so";

// The first call hands out the error text, the second frees the thread's record of it, which would
// otherwise stay allocated until the thread ends (and be reported as leaked when that thread is the
// main one). A later query then does not report an old failure either.
void ForgetLoaderError() {
    dlerror();
    dlerror();
}

class DlLoader final : public LibraryLoader {
public:
    LibraryHandle Load(const char16_t* key) override {
        bool system = false;
        LibraryHandle builtIn = LoadSystemLibrary(key, &system);
        if (system) return builtIn;
        return OpenLibraryFile(key);
    }
    void* FindEntry(LibraryHandle library, const char* entry) override {
        if (library == nullptr || entry == nullptr) return nullptr;
        if (IsSystemLibrary(library)) return FindSystemEntry(library, entry);
        void* found = dlsym(library, entry);
        if (found == nullptr) ForgetLoaderError();
        return found;
    }
    bool Unload(LibraryHandle library) override {
        if (IsSystemLibrary(library)) return UnloadSystemLibrary(library);
        return library != nullptr && dlclose(library) == 0;
    }
};

std::atomic<LibraryLoader*> g_loader{nullptr};
std::atomic<LibraryFolderSource> g_folderSource{nullptr};

bool IsNameChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'-' || c == u'.';
}

char LowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char(c - u'A' + 'a') : char(c);
}

bool EndsWithSuffix(const char16_t* key, size_t n) {
    if (n < kKeySuffixUnits) return false;
    for (size_t i = 0; i < kKeySuffixUnits; ++i)
        if (key[n - kKeySuffixUnits + i] != kKeySuffix[i]) return false;
    return true;
}

// The key without its suffix, lower-cased; false for a key that does not have the expected shape.
bool BaseName(const char16_t* key, char* base, size_t size) {
    if (key == nullptr) return false;
    size_t n = 0;
    while (key[n] != 0)
        ++n;
    if (!EndsWithSuffix(key, n)) return false;
    size_t baseUnits = n - kKeySuffixUnits;
    if (baseUnits == 0 || baseUnits >= size) return false;
    for (size_t i = 0; i < baseUnits; ++i) {
        if (!IsNameChar(key[i])) return false;
        base[i] = LowerAscii(key[i]);
    }
    base[baseUnits] = 0;
    return true;
}

// The host folder the device mounts as the program's, so that a test's program folder holds its
// libraries too.
bool ProgramFolder(char* folder, size_t size) {
    std::string chosen = fs::ProgramHostFolder();
    if (chosen.empty() || chosen[0] != '/') return false;
    int n = std::snprintf(folder, size, "%s", chosen.c_str());
    return n > 0 && size_t(n) < size;
}

bool LibraryFolder(char* folder, size_t size) {
    LibraryFolderSource source = g_folderSource.load(std::memory_order_acquire);
    if (source == nullptr) return ProgramFolder(folder, size);
    const char* chosen = source();
    if (chosen == nullptr || chosen[0] != '/') return false;
    int n = std::snprintf(folder, size, "%s", chosen);
    return n > 0 && size_t(n) < size;
}

} // namespace

void SetLibraryLoader(LibraryLoader* loader) {
    g_loader.store(loader, std::memory_order_release);
}

// Never destroyed: the utility module unloads its libraries while the program's statics are torn
// down, possibly after a loader made later than the module would have gone.
LibraryLoader& SystemLibraryLoader() {
    alignas(DlLoader) static unsigned char storage[sizeof(DlLoader)];
    static DlLoader* loader = new (storage) DlLoader;
    return *loader;
}

LibraryLoader& CurrentLibraryLoader() {
    LibraryLoader* loader = g_loader.load(std::memory_order_acquire);
    return loader ? *loader : SystemLibraryLoader();
}

void SetLibraryFolderSource(LibraryFolderSource source) {
    g_folderSource.store(source, std::memory_order_release);
}

LibraryHandle OpenLibraryFile(const char16_t* key) {
    char path[PATH_MAX];
    if (!LibraryPathForKey(key, path, sizeof path)) return nullptr;
    // An absent optional library is the usual case and needs no error text from the loader.
    if (access(path, F_OK) != 0) return nullptr;
    LibraryHandle library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) ForgetLoaderError();
    return library;
}

bool LibraryPathForKey(const char16_t* key, char* path, size_t size) {
    char base[kMaxBaseNameBytes + 1];
    if (!BaseName(key, base, sizeof base)) return false;
    char folder[PATH_MAX];
    if (!LibraryFolder(folder, sizeof folder)) return false;
    size_t folderBytes = std::strlen(folder);
    const char* separator = (folderBytes > 0 && folder[folderBytes - 1] == '/') ? "" : "/";
    int n = std::snprintf(path, size, "%s%s%s%s%s", folder, separator, kFilePrefix, base, kFileSuffix);
    return n > 0 && size_t(n) < size;
}

} // namespace platform
