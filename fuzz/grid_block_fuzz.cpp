// Compressed grid blocks come from the map data. Any block must decode to exactly the size its index
// entry gives or fail, in place at the tail of the output and from a buffer of its own alike, and both
// ways must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "grid/GridDataFiles.h"

namespace {

constexpr size_t kMaxInput = 1 << 18;
constexpr uint32_t kMaxOutput = 1 << 17;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > kMaxInput) return 0;
    // Three bytes of uncompressed size, then the block.
    const uint32_t outSize =
        (uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16)) % kMaxOutput;
    const uint8_t* block = data + 3;
    const uint32_t length = uint32_t(size - 3);
    if (outSize == 0) return 0;

    std::vector<uint8_t> separate(outSize);
    const int apart = GridDataFiles::DecodeBlock(separate.data(), outSize, block, length, false);
    if (outSize < length) return 0;
    std::vector<uint8_t> inPlace(outSize);
    std::memcpy(inPlace.data() + (outSize - length), block, length);
    const int here = GridDataFiles::DecodeBlock(inPlace.data(), outSize, inPlace.data() + (outSize - length),
                                                length, true);
    if ((apart == 0) != (here == 0)) std::abort();
    if (apart == 0 && separate != inPlace) std::abort();
    return 0;
}
