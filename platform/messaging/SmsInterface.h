// The interface of the device's SMS library as the program uses it: open the text-message provider for
// sending, send one message to one destination, close. The library is optional and loaded at run time
// by the name "SMS"; on Linux a stand-in of ours plays its part (stubs/SmsStandIn.cpp).
#pragma once

#include <cstdint>

namespace platform::sms {

using SmsHandle = void*;

constexpr uint32_t kSendMode = 2;
constexpr int32_t kOk = 0;
constexpr int32_t kFailed = int32_t(0x80004005);

// Address types.
constexpr uint32_t kAddressUnknown = 0;
constexpr uint32_t kAddressInternational = 1;
constexpr uint32_t kMaxAddressChars = 255;

struct SmsAddress {
    uint32_t type;
    char16_t address[kMaxAddressChars + 1]; // NUL-terminated
};

// The text provider's options for one message; the bytes after the three fields stay zero.
constexpr uint32_t kTextProviderDataBytes = 688;
constexpr uint32_t kMessageClassOne = 1;
struct TextProviderData {
    uint32_t messageOptions;
    uint32_t messageClass;
    uint32_t replaceOption;
    uint8_t reserved[kTextProviderDataBytes - 3 * sizeof(uint32_t)];
};
static_assert(sizeof(TextProviderData) == kTextProviderDataBytes);

constexpr uint32_t kEncodingOptimal = 0;
constexpr uint32_t kNoOptions = 0;

// Entry points, looked up by these names.
constexpr char kOpenEntry[] = "SmsOpen";
constexpr char kSendEntry[] = "SmsSendMessage";
constexpr char kCloseEntry[] = "SmsClose";

using SmsOpenFn = int32_t (*)(const char16_t* provider, uint32_t mode, SmsHandle* handle, void* event);
// data: the message body's bytes; validity and the service centre may be null.
using SmsSendMessageFn = int32_t (*)(SmsHandle handle, const SmsAddress* serviceCentre,
                                     const SmsAddress* destination, const void* validity, const uint8_t* data,
                                     uint32_t dataBytes, const uint8_t* providerData,
                                     uint32_t providerDataBytes, uint32_t encoding, uint32_t options,
                                     int32_t* messageId);
using SmsCloseFn = int32_t (*)(SmsHandle handle);

} // namespace platform::sms
