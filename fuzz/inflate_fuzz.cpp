// Feeds arbitrary compressed buffers to the inflater, with separate input and in place. The first
// three bytes choose the mode and the output capacity; the rest is the compressed buffer (method
// header included).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compress/Inflater.h"

namespace {

constexpr size_t kControlBytes = 3;
constexpr uint32_t kCapacityUnit = 4; // capacity = 16-bit value times this, up to 256 KB

Inflater* TheInflater() {
    static Inflater* inflater = Inflater::Create();
    return inflater;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kControlBytes) return 0;
    const bool inPlace = (data[0] & 1) != 0;
    const uint32_t capacity = static_cast<uint32_t>(data[1] | (data[2] << 8)) * kCapacityUnit;
    const uint8_t* buffer = data + kControlBytes;
    const uint32_t length = static_cast<uint32_t>(size - kControlBytes);
    Inflater* inflater = TheInflater();
    if (inflater == nullptr) return 0;

    if (inPlace && length > 0 && length <= capacity) {
        std::vector<uint8_t> area(capacity);
        std::memcpy(area.data() + capacity - length, buffer, length);
        inflater->DecompressBuffer(area.data(), capacity, area.data() + capacity - length, length, true);
        return 0;
    }
    std::vector<uint8_t> out(capacity);
    // A copy of exactly the input, so any read past its end is caught.
    std::vector<uint8_t> in(buffer, buffer + length);
    inflater->DecompressBuffer(out.data(), capacity, in.data(), length, false);
    return 0;
}
