// Decodes arbitrary bytes as an "Address Search" request, the id forced on every other input so that the
// reader runs. The message lies in a block of exactly its size, so a read past it shows; every text buffer
// must end inside its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "msg/MsgResultSets.h"

namespace {

constexpr uint32_t kSizes[] = {0, 1, 3, 64};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t bufferSize = kSizes[data[0] % 4];
    const uint32_t length = uint32_t(size - 1);
    std::vector<uint8_t> block(data + 1, data + size);
    const uint8_t* m = length ? block.data() : nullptr;
    if (length >= 4 && (data[0] & 0x10)) msgwire::PutU32(block.data(), MSG_ID_AddressSearch);
    char t[5][64];
    int32_t type = 0, n[7];
    DecodeAddressSearchRequest(m, length, &type, t[0], bufferSize, t[1], bufferSize, t[2], bufferSize, t[3],
                               bufferSize, t[4], bufferSize, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6]);
    for (auto& b : t)
        if (bufferSize > 0 && std::memchr(b, 0, bufferSize) == nullptr) std::abort();
    return 0;
}
