// The interface of the device's MMS transport library: one call that sends a message with one
// attachment without showing anything. The library is optional and loaded by its file name around each
// send; on Linux a stand-in of ours plays its part (stubs/MmsTransportStandIn.cpp).
#pragma once

#include <cstdint>

namespace platform::mms {

// The library's key for the platform loader (its file name as the loader spells keys).
constexpr char16_t kLibraryKey[] = u"MMSTRANSPORT.DLL";
constexpr char kSendEntry[] = "SendMessageNoUI";

struct MmsTransportRequest {
    const char16_t* subject;
    const char16_t* recipients; // each followed by ";"
    const char16_t* attachment; // a file path, or empty
    uint32_t attachmentCount;
};

using SendMessageNoUIFn = int32_t (*)(const MmsTransportRequest* request);

constexpr int32_t kFailed = int32_t(0x80004005);
// Failures the transport reports.
constexpr int32_t kInvalidPointer = -1001;
constexpr int32_t kNoMemory = -1002;
constexpr int32_t kCreateFailed = -1003;
constexpr int32_t kFileOversize = -1004;
constexpr int32_t kCannotCompress = -1005;
constexpr int32_t kLaunchFailed = -1006;
constexpr int32_t kProtectedFile = -1007;
constexpr int32_t kFormatNotSupported = -1008;
constexpr int32_t kNoStorage = -1009;
constexpr int32_t kTooManyRecipients = -1020;
constexpr int32_t kInvalidRecipient = -1021;

} // namespace platform::mms
