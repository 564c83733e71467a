// Feeds arbitrary bytes as the SDK's "Traffic" messages to the application's handler: the message kind
// from the first byte, the rest as the message in a block of exactly its size (so a read past it is
// caught), whole and cut at every length up to 64. The status is always one of the four answers, and the
// parser standing in for the SDK's is never handed more bytes than the message has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/AppTraffic.h"

namespace {

uint32_t g_given = 0;

int32_t CheckingParser(const uint8_t* message, uint32_t length, CTrip*, int32_t, int32_t) {
    if (length > g_given) std::abort();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) sum += message[i];
    return int32_t(sum & 3);
}

void Feed(uint32_t id, const uint8_t* data, size_t size, bool withParser) {
    AppTraffic_SetParser(withParser ? &CheckingParser : nullptr);
    std::unique_ptr<uint8_t[]> block(size ? new uint8_t[size] : nullptr);
    if (size) std::memcpy(block.get(), data, size);
    g_given = uint32_t(size);
    const int32_t status = OnTrafficMessage(id, block.get(), uint32_t(size));
    if (status != kTrafficNoMessage && status != kTrafficNone && status != kTrafficPlaced &&
        status != kTrafficNothingPlaced)
        std::abort();
    if (block == nullptr && status != kTrafficNoMessage) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const uint32_t kIds[] = {kSdkMessageTraffic, kSdkMessageNoTraffic, 0, 0xFFFFFFFF};
    const uint32_t id = kIds[data[0] & 3];
    const bool withParser = (data[0] & 4) != 0;
    ++data;
    --size;
    Feed(id, data, size, withParser);
    for (size_t cut = 0; cut < size && cut < 64; ++cut) Feed(id, data, cut, withParser);
    return 0;
}
