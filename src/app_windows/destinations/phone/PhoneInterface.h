// The record and entry point of the device's phone library ("PHONE", loaded at run time): one call
// request, placed by PhoneMakeCall. The program builds the request; the library dials.
#pragma once

#include <cstdint>

namespace platform::phone {

constexpr char kMakeCallEntry[] = "PhoneMakeCall";
// Flags: the default call (the phone application dials the number as given).
constexpr uint32_t kCallDefault = 1;
// A number longer than this is cut before dialling.
constexpr uint32_t kMaxNumberChars = 255;
constexpr int32_t kOk = 0;
constexpr int32_t kFailed = -1;

struct CallInfo {
    uint32_t size; // sizeof(CallInfo)
    uint32_t flags;
    const char16_t* destinationAddress;
    const char16_t* applicationName; // absent
    const char16_t* calledParty;     // absent
    const char16_t* comment;         // absent
};

using PhoneMakeCallFn = int32_t (*)(const CallInfo* call);

} // namespace platform::phone
