// The Wi-Fi positioning kit as the program sees it: a library loaded by name at run time whose export
// WPS_location answers an approximate location for an account. The program binds only that export,
// never frees the location record (the kit owns it) and calls nothing else of the kit.
#pragma once

#include <cstdint>

namespace platform::wps {

constexpr char16_t kLibraryKey[] = u"WPSAPI.DLL";
constexpr char kLocationEntry[] = "WPS_location";
constexpr int32_t kOk = 0;
constexpr int32_t kNoLocation = 1;

// The account: its user name, then its realm (8-bit texts).
struct Authentication {
    const char* username;
    const char* realm;
};

// The kit's record starts with these; degrees, north and east positive.
struct Location {
    double latitude;
    double longitude;
};

// (account, street-address flag, out location) -> kOk or another value on failure.
using LocationFn = int32_t (*)(const Authentication* account, int32_t streetAddress, Location** location);

} // namespace platform::wps
