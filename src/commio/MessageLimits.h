// The largest SDK message the program takes in, in bytes: whole, reassembled from fragments or
// decompressed. The same cap for every reader, so that no peer's length field alone decides how much
// memory is taken.
#pragma once

#include <cstdint>

constexpr uint32_t kMaxSdkMessageBytes = 32u * 1024u * 1024u;
