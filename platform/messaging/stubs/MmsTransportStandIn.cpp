// The MMS transport library's stand-in: every message sent becomes a file in the outbox.
#include <string>

#include "Outbox.h"
#include "platform/messaging/MmsTransport.h"

namespace mms = platform::mms;

extern "C" __attribute__((visibility("default"))) int32_t
SendMessageNoUI(const mms::MmsTransportRequest* request) {
    if (request == nullptr || request->recipients == nullptr) return mms::kInvalidPointer;
    if (request->recipients[0] == 0) return mms::kInvalidRecipient;
    std::string content = "To: " + outbox::Utf8(request->recipients) + "\n";
    content += "Subject: " + outbox::Utf8(request->subject) + "\n";
    content += "Attachment: " + outbox::Utf8(request->attachment) + "\n";
    return outbox::Write("mms", content) ? 0 : mms::kNoStorage;
}
