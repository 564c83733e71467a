// The largest SDK message the program takes in, in bytes: whole, reassembled from fragments or
// decompressed. The same cap for every reader, so that no peer's length field alone decides how much
// memory is taken. It stands above the largest message the program builds, a guidance map of
// 3200 x 2400 pixels of 16 bits (15,360,000 bytes plus 20).
#pragma once

#include <cstdint>

constexpr uint32_t kMaxSdkMessageBytes = 32u * 1024u * 1024u;
