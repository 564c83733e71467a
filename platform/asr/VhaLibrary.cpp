/*
 * Translates a device folder to the host path of the recogniser library, loads that file, and
 * looks up its exports by name.
 */
#include "platform/asr/VhaInterface.h"

#include <dlfcn.h>

#include <string>

#include "platform/fs/DeviceFiles.h"

namespace platform::asr {

void* OpenVhaLibrary(const char* deviceFolder) {
    if (deviceFolder == nullptr) return nullptr;
    std::string host;
    if (!fs::ToHostPath(deviceFolder, &host)) return nullptr;
    if (host.empty() || host.back() != '/') host += '/';
    host += kLibraryFile;
    // RTLD_NODELETE: the library's threads may outlive a failed initialisation's shut-down.
    return dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void* FindVhaEntry(void* library, const char* entry) {
    // A null library is tested first, because dlsym reads a null handle as RTLD_DEFAULT here and
    // would search the whole program.
    return library != nullptr && entry != nullptr ? dlsym(library, entry) : nullptr;
}

} // namespace platform::asr
