// Voice calls to a number a screen shows (a place of interest, a search hit, a filling station): the
// device's phone library "PHONE", loaded at run time, dials it. Whether the library is there is worked
// out once and kept for the rest of the run, so a screen that offers Call answers the same all along.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class LibraryRegistry;

namespace PhoneCalls {
constexpr char kLibrary[] = "PHONE";
// The key the library loader maps to the library file.
constexpr char16_t kLibraryKey[] = u"PHONE.DLL";
// The shell's request to step aside for the phone application.
constexpr int32_t kAppEventUiState = 19;
constexpr int32_t kUiStatePhoneCall = 3;
} // namespace PhoneCalls

class PhoneService {
public:
    // registry: where the library is loaded (null: the utility module's).
    explicit PhoneService(LibraryRegistry* registry = nullptr) : m_registry(registry) {}

    // Whether the library file exists, decided at the first call.
    bool Available();
    // Dials the number (cut to 255 characters); an empty number does nothing. The library loads once;
    // a missing library or entry point goes to the missing-library report. 1 when the library took the
    // call, else 0.
    int32_t Call(const CWideString& number);

private:
    LibraryRegistry* m_registry;
    int8_t m_available = -1;
};

// The program's service.
PhoneService& GetPhoneService();
// "IsPhoneAvailable" and "PlacePhoneCall" on the program's service.
int32_t IsPhoneAvailable();
void PlacePhoneCall(const CWideString& number);
