#include "dqorutil/SmsSender.h"

#include <algorithm>
#include <cstring>

#include "dqorutil/LibraryRegistry.h"
#include "platform/messaging/SmsInterface.h"

namespace {

namespace sms = platform::sms;

constexpr char kLibrary[] = "SMS";
constexpr char16_t kTextProvider[] = u"Microsoft Text SMS Protocol";
// Quiet: a missing library is remembered and nothing is shown.
constexpr uint32_t kLoadFlags = LibraryRegistry::kRememberFailure;
constexpr char16_t kInternationalMark = u'+';
constexpr char16_t kEmailMark = u'@';
constexpr uint32_t kBytesPerUnit = sizeof(char16_t);

bool Contains(const CWideString& text, char16_t c) {
    const char16_t both[] = {c, 0};
    return text.Find(both) >= 0;
}

void MakeDestination(const CWideString& recipient, sms::SmsAddress* address) {
    std::memset(address, 0, sizeof *address);
    bool international = Contains(recipient, kInternationalMark) && !Contains(recipient, kEmailMark);
    address->type = international ? sms::kAddressInternational : sms::kAddressUnknown;
    uint32_t n = std::min(recipient.GetLength(), sms::kMaxAddressChars);
    std::memcpy(address->address, recipient.GetBuffer(), n * sizeof(char16_t));
}

void MakeProviderData(sms::TextProviderData* data) {
    std::memset(data, 0, sizeof *data);
    data->messageOptions = 0;
    data->messageClass = sms::kMessageClassOne;
    data->replaceOption = 0;
}

} // namespace

SmsSender::SmsSender(LibraryRegistry* registry) : m_registry(registry) {
    Probe();
}

void* SmsSender::LookUp(const char* entry) {
    if (m_registry) return m_registry->LoadModuleOrReport(kLibrary, entry, kLoadFlags, nullptr);
    return LoadModuleOrReport(kLibrary, entry, kLoadFlags);
}

void SmsSender::Probe() {
    auto open = reinterpret_cast<sms::SmsOpenFn>(LookUp(sms::kOpenEntry));
    if (open == nullptr) return;
    sms::SmsHandle handle = nullptr;
    if (open(kTextProvider, sms::kSendMode, &handle, nullptr) != sms::kOk) return;
    available = 1;
    if (auto close = reinterpret_cast<sms::SmsCloseFn>(LookUp(sms::kCloseEntry))) close(handle);
}

int SmsSender::Send(const MessageRequest& request) {
    auto open = reinterpret_cast<sms::SmsOpenFn>(LookUp(sms::kOpenEntry));
    if (open == nullptr) return 0;
    sms::SmsHandle handle = nullptr;
    // Only a handle the library handed out is closed again.
    if (open(kTextProvider, sms::kSendMode, &handle, nullptr) != sms::kOk) return 0;

    int result = request.recipients.Count() > 0 ? 1 : 0;
    const auto* body = reinterpret_cast<const uint8_t*>(request.text.GetBuffer());
    uint32_t bodyBytes = request.text.GetLength() * kBytesPerUnit;
    for (uint32_t i = 0; i < request.recipients.Count(); ++i) {
        const CWideString* recipient = request.recipients.GetAt(i);
        auto send = reinterpret_cast<sms::SmsSendMessageFn>(LookUp(sms::kSendEntry));
        if (recipient == nullptr || send == nullptr) {
            result = 0;
            continue;
        }
        sms::SmsAddress destination;
        MakeDestination(*recipient, &destination);
        sms::TextProviderData providerData;
        MakeProviderData(&providerData);
        int32_t sent = send(handle, nullptr, &destination, nullptr, bodyBytes ? body : nullptr, bodyBytes,
                            reinterpret_cast<const uint8_t*>(&providerData), sizeof providerData,
                            sms::kEncodingOptimal, sms::kNoOptions, &lastMessageId);
        if (sent != sms::kOk) result = 0;
    }
    if (auto close = reinterpret_cast<sms::SmsCloseFn>(LookUp(sms::kCloseEntry))) close(handle);
    return result;
}
