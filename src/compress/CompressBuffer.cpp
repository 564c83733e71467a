/*
 * Function entry points to the one shared compressor and decompressor, each holding the matching
 * lock from before the object is fetched until it returns.
 */
#include "compress/api/CompressBuffer.h"

#include "compress/Compress.h"
#include "compress/Deflater.h"
#include "compress/Inflater.h"

uint32_t Comp_CompressBuffer(uint8_t* out, uint32_t capacity, const uint8_t* in, uint32_t inLength) {
    Compress& module = Compress::Instance();
    CLockGuard guard(module.CompressionLock());
    Deflater* deflater = module.GetDeflater();
    if (deflater == nullptr) return 0;
    // A capacity below the compressor's minimum ends the program here.
    const int32_t n = deflater->CompressBuffer(out, capacity, in, inLength);
    // Output that did not fit comes back as -1 and becomes 0, which no success gives, as the count
    // includes the header.
    return n < 0 ? 0 : static_cast<uint32_t>(n);
}

int Comp_DecompressBuffer(uint8_t* out, uint32_t capacity, const uint8_t* in, uint32_t inLength,
                          uint8_t inPlace) {
    // The counted form always writes through its pointer, so it needs a real variable.
    uint32_t produced = 0;
    return Comp_DecompressBufferCounted(out, capacity, in, inLength, inPlace, &produced);
}

int Comp_DecompressBufferCounted(uint8_t* out, uint32_t capacity, const uint8_t* in, uint32_t inLength,
                                 uint8_t inPlace, uint32_t* produced) {
    *produced = 0;
    Compress& module = Compress::Instance();
    CLockGuard guard(module.DecompressionLock());
    InflaterHolder* holder = module.GetInflater();
    if (holder == nullptr || holder->inflater == nullptr) return comp::kDecompressFailed;
    const int r = holder->inflater->DecompressBuffer(out, capacity, in, inLength, inPlace != 0);
    *produced = holder->inflater->OutputLength();
    // The count was read under the lock, before another caller could reuse the decompressor.
    return r;
}
