// The SMS library's stand-in: every message sent becomes a file in the outbox.
#include <cstring>
#include <string>

#include "Outbox.h"
#include "platform/messaging/SmsInterface.h"

namespace sms = platform::sms;

namespace {

constexpr char16_t kTextProvider[] = u"Microsoft Text SMS Protocol";

// The handle a successful open hands out; its address is all that matters.
int g_openHandle = 0;

bool SameText(const char16_t* a, const char16_t* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t SmsOpen(const char16_t* provider, uint32_t mode,
                                                       sms::SmsHandle* handle, void*) {
    if (provider == nullptr || handle == nullptr || mode != sms::kSendMode ||
        !SameText(provider, kTextProvider))
        return sms::kFailed;
    *handle = &g_openHandle;
    return sms::kOk;
}

__attribute__((visibility("default"))) int32_t
SmsSendMessage(sms::SmsHandle handle, const sms::SmsAddress*, const sms::SmsAddress* destination, const void*,
               const uint8_t* data, uint32_t dataBytes, const uint8_t* providerData,
               uint32_t providerDataBytes, uint32_t, uint32_t, int32_t* messageId) {
    static int32_t nextId = 1;
    if (handle != &g_openHandle || destination == nullptr || destination->address[0] == 0 ||
        providerData == nullptr || providerDataBytes != sms::kTextProviderDataBytes || (dataBytes && !data))
        return sms::kFailed;
    sms::TextProviderData options;
    std::memcpy(&options, providerData, sizeof options);

    // The body arrives as UTF-16 bytes.
    std::u16string body(dataBytes / 2, u'\0');
    if (!body.empty()) std::memcpy(body.data(), data, body.size() * 2);
    std::string content = "To: " + outbox::Utf8(destination->address) + "\n";
    content += std::string("Address type: ") +
               (destination->type == sms::kAddressInternational ? "international" : "unknown") + "\n";
    content += "Message class: " + std::to_string(options.messageClass) + "\n";
    content += "Text: " + outbox::Utf8(body.data(), body.size()) + "\n";
    if (!outbox::Write("sms", content)) return sms::kFailed;
    if (messageId) *messageId = nextId++;
    return sms::kOk;
}

__attribute__((visibility("default"))) int32_t SmsClose(sms::SmsHandle handle) {
    return handle == &g_openHandle ? sms::kOk : sms::kFailed;
}

} // extern "C"
