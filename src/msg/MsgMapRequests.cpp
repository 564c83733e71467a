#include "msg/MsgMapRequests.h"

#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "dqorutil/CHeap.h"
#include "msg/SdkCore.h"

namespace {

// Keeps the length sum of the message inside 32 bits.
constexpr uint32_t kMaxBlobBytes = 0x7FFFFFFFu - kBlobMessagePrefixBytes;

} // namespace

int32_t SendBlobMessage(const BlobMessage& blob) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr || blob.dataLength > kMaxBlobBytes || (blob.dataLength && !blob.data)) return 0;
    const uint32_t length = kBlobMessagePrefixBytes + blob.dataLength;
    uint8_t* m = static_cast<uint8_t*>(AllocBlock(length, "SendBlobMessage", true, false));
    if (m == nullptr) return 0;
    MsgHeader header = blob.header;
    header.source = -1;
    header.destination = -1;
    header.Write(m);
    msgwire::PutI32(m + 16, blob.firstValue);
    msgwire::PutI32(m + 20, blob.secondValue);
    if (blob.dataLength) std::memcpy(m + kBlobMessagePrefixBytes, blob.data, blob.dataLength);
    const int32_t result = messenger->Send(m, length, -1);
    ProgramFree(m);
    return result;
}
