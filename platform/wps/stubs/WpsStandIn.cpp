// The Wi-Fi positioning kit's stand-in: it scans no networks. Its one location is the "lat,lon" text
// (degrees) of the file that TROVELA_WPS_LOCATION names, else of "wpslocation.txt" beside this library;
// without a readable pair it fails. The pair is handed on as read (a "nan" too): judging it is the
// caller's business.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/wps/WpsInterface.h"

namespace wps = platform::wps;

namespace {

constexpr char kFileVariable[] = "TROVELA_WPS_LOCATION";
constexpr char kDefaultFile[] = "wpslocation.txt";
constexpr size_t kTextBytes = 128;

// One location per process: the kit keeps its record, as the real one does.
wps::Location g_location{};

std::string LocationFile() {
    if (const char* chosen = std::getenv(kFileVariable); chosen && *chosen) return chosen;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&g_location), &info) == 0 || info.dli_fname == nullptr) return kDefaultFile;
    const std::string library(info.dli_fname);
    const size_t slash = library.rfind('/');
    return slash == std::string::npos ? std::string(kDefaultFile) : library.substr(0, slash + 1) + kDefaultFile;
}

bool ReadPair(double* latitude, double* longitude) {
    std::FILE* f = std::fopen(LocationFile().c_str(), "r");
    if (f == nullptr) return false;
    char text[kTextBytes] = {};
    const bool read = std::fgets(text, sizeof text, f) != nullptr;
    std::fclose(f);
    if (!read) return false;
    char* end = nullptr;
    *latitude = std::strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    *longitude = std::strtod(second, &end);
    return end != second;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t WPS_location(const wps::Authentication* account,
                                                                      int32_t, wps::Location** location) {
    if (account == nullptr || location == nullptr) return wps::kNoLocation;
    double latitude = 0, longitude = 0;
    if (!ReadPair(&latitude, &longitude)) return wps::kNoLocation;
    g_location = {latitude, longitude};
    *location = &g_location;
    return wps::kOk;
}
