// Compression of memory buffers. A compressed buffer is framed as: method (16-bit little-endian, 8 for
// DEFLATE, 0 for stored bytes), 4 reserved bytes, then a raw DEFLATE stream or the bytes themselves.
// The uncompressed size is not part of the framing: every user keeps it in its own record and passes it
// as the output capacity.
#pragma once

#include <cstdint>

namespace comp {
// Results of Comp_DecompressBuffer.
constexpr int kDecompressOk = 0;
constexpr int kDecompressFailed = 2;
constexpr int kDecompressNoMemory = 6;
} // namespace comp

// The length of the compressed buffer written (at least 7), or 0 when it did not fit or there is no
// compressor. The capacity must be at least 7.
uint32_t Comp_CompressBuffer(uint8_t* out, uint32_t capacity, const uint8_t* in, uint32_t inLength);

// 0 success, 2 failure (bad data, unknown method, output area too small, no decompressor), 6 out of
// memory. With inPlace 1 the compressed buffer lies at the end of the output area.
int Comp_DecompressBuffer(uint8_t* out, uint32_t capacity, const uint8_t* in, uint32_t inLength,
                          uint8_t inPlace);
// The same, telling in *produced how many bytes the call placed in the output area (0 after a failure),
// so that a caller who knows the size to expect can refuse a stream that ends early.
int Comp_DecompressBufferCounted(uint8_t* out, uint32_t capacity, const uint8_t* in, uint32_t inLength,
                                 uint8_t inPlace, uint32_t* produced);
