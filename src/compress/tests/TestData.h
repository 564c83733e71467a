// Inputs shared by the compression tests (the generated samples of testsupport), and zlib's raw
// DEFLATE (window bits -15) as the independent RFC 1951 implementation to check against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/SampleBytes.h"

namespace compresstest {

using testsupport::Bytes;
using testsupport::MapLike;
using testsupport::RandomBytes;
using testsupport::TextLike;

Bytes FromString(const std::string& s);

// zlib's raw deflate of the input at a level and strategy.
Bytes ZlibDeflate(const Bytes& in, int level, int strategy);
// zlib's raw inflate; false when zlib rejects the stream or the output exceeds the limit.
bool ZlibInflate(const uint8_t* stream, size_t length, size_t limit, Bytes& out);

// Prepends the 6-byte framing with the given method.
Bytes Framed(uint16_t method, const Bytes& stream);

} // namespace compresstest
