/*
 * Dials numbers through a phone library that is loaded only when a call is placed. Available looks
 * just for the library's file, while Call asks the shell to step aside, resolves the entry point
 * and hands it the number. The free functions at the end run both on one shared service.
 */
#include "app_windows/destinations/PhoneCall.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "app/QorAppContainer.h"
#include "app_windows/destinations/phone/PhoneInterface.h"
#include "dqorutil/LibraryRegistry.h"
#include "platform/loader/LibraryLoader.h"

namespace phone = platform::phone;

namespace {

// Quiet: a failing load is remembered and reported through the missing-library report's flags.
constexpr uint32_t kLoadFlags = LibraryRegistry::kRememberFailure;
constexpr size_t kPathBytes = 4096;

// Looks for a regular file without loading it, so a screen can ask about calls at little cost; a
// key without a path counts as missing.
bool LibraryFileExists() {
    char path[kPathBytes] = {};
    if (!platform::LibraryPathForKey(PhoneCalls::kLibraryKey, path, sizeof path)) return false;
    struct stat info{};
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

void StepAsideForCall() {
    if (QorAppContainer* app = QorAppContainer::Registered())
        app->PostEvent(PhoneCalls::kAppEventUiState, PhoneCalls::kUiStatePhoneCall, AppPoint{}, nullptr, false);
}

} // namespace

bool PhoneService::Available() {
    // -1 means not yet decided. A "no" is kept as 0 just like a "yes", so a library file that
    // appears later is not noticed.
    if (m_available < 0) m_available = LibraryFileExists() ? 1 : 0;
    return m_available == 1;
}

int32_t PhoneService::Call(const CWideString& number) {
    if (number.IsEmpty()) return 0;
    char16_t destination[phone::kMaxNumberChars + 1] = {};
    const uint32_t n = std::min(number.GetLength(), phone::kMaxNumberChars);
    // The buffer starts zeroed and has one place more than the limit, so the copy is always
    // terminated: of 300 characters the first 255 are dialled. The call structure points into this
    // buffer, which lives until makeCall has returned.
    std::memcpy(destination, number.GetBuffer(), n * sizeof(char16_t));
    phone::CallInfo call{};
    call.size = sizeof call;
    call.flags = phone::kCallDefault;
    call.destinationAddress = destination;
    StepAsideForCall();
    void* entry = m_registry != nullptr
                      ? m_registry->LoadModuleOrReport(PhoneCalls::kLibrary, phone::kMakeCallEntry, kLoadFlags, nullptr)
                      : LoadModuleOrReport(PhoneCalls::kLibrary, phone::kMakeCallEntry, kLoadFlags);
    auto makeCall = reinterpret_cast<phone::PhoneMakeCallFn>(entry);
    // The load has reported the missing library or entry point.
    if (makeCall == nullptr) return 0;
    // The library's answer changes nothing here: the phone application reports its own failures.
    makeCall(&call);
    return 1;
}

PhoneService& GetPhoneService() {
    static PhoneService service;
    return service;
}

int32_t IsPhoneAvailable() {
    return GetPhoneService().Available() ? 1 : 0;
}

void PlacePhoneCall(const CWideString& number) {
    GetPhoneService().Call(number);
}
