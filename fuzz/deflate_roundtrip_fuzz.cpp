// Compresses arbitrary bytes with the program's deflater and inflates the result with its inflater:
// whatever went in must come back unchanged, and an output area too small must fail without a write
// past its end. The first byte chooses how much room the compressed buffer gets; the rest is the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compress/Deflater.h"
#include "compress/Inflater.h"

namespace {

Deflater& TheDeflater() {
    static Deflater* deflater = new Deflater();
    return *deflater;
}

Inflater* TheInflater() {
    static Inflater* inflater = Inflater::Create();
    return inflater;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t room = data[0];
    const uint8_t* input = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);

    // Stored blocks cost 5 bytes per 64 KiB at worst; the ample area always fits, a tight one may not.
    const uint32_t ample = length + length / 8 + 64 + Deflater::kHeaderBytes;
    uint32_t capacity = ample;
    if (room & 0x80) capacity = Deflater::kMinCapacity + static_cast<uint32_t>((room & 0x7f) * length / 128);
    if (capacity < Deflater::kMinCapacity) capacity = Deflater::kMinCapacity;

    std::vector<uint8_t> packed(capacity);
    const int32_t packedLength = TheDeflater().CompressBuffer(packed.data(), capacity, input, length);
    if (packedLength < 0) {
        if (capacity == ample) std::abort(); // room enough for stored blocks, yet it failed
        return 0;
    }
    if (static_cast<uint32_t>(packedLength) > capacity) std::abort();

    Inflater* inflater = TheInflater();
    if (inflater == nullptr) return 0;
    std::vector<uint8_t> out(length > 0 ? length : 1);
    // A copy of exactly the compressed bytes, so any read past their end is caught.
    std::vector<uint8_t> in(packed.begin(), packed.begin() + packedLength);
    const int result = inflater->DecompressBuffer(out.data(), length, in.data(), static_cast<uint32_t>(packedLength), false);
    if (result != Inflater::kOk) std::abort();
    if (inflater->OutputLength() != length) std::abort();
    if (length > 0 && std::memcmp(out.data(), input, length) != 0) std::abort();
    return 0;
}
