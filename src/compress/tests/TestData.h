// Inputs shared by the compression tests: text-like, map-like binary and random bytes, and zlib's raw
// DEFLATE (window bits -15) as the independent RFC 1951 implementation to check against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace compresstest {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t n, uint32_t seed);
// Words drawn from a small vocabulary, like the texts and names in the map and content files.
Bytes TextLike(size_t n, uint32_t seed);
// Records of small integers and coordinates that change slowly, like map data blocks.
Bytes MapLike(size_t n, uint32_t seed);
Bytes FromString(const std::string& s);

// zlib's raw deflate of the input at a level and strategy.
Bytes ZlibDeflate(const Bytes& in, int level, int strategy);
// zlib's raw inflate; false when zlib rejects the stream or the output exceeds the limit.
bool ZlibInflate(const uint8_t* stream, size_t length, size_t limit, Bytes& out);

// Prepends the 6-byte framing with the given method.
Bytes Framed(uint16_t method, const Bytes& stream);

} // namespace compresstest
