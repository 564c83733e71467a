// What the SDK message targets share: the first byte chooses the size of the caller's buffers (and,
// in its upper bits, the target's options), the rest is the message, held in a block of exactly its
// size so that a read past it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LiveMsg/MsgBytes.h"

struct SdkFuzzInput {
    static constexpr uint32_t kBufferSizes[] = {0, 1, 3, 64};
    static constexpr uint32_t kMostBufferBytes = 64;
    static constexpr uint8_t kForceId = 0x10;

    // data holds at least one byte.
    SdkFuzzInput(const uint8_t* data, size_t size)
        : option(data[0]), bufferSize(kBufferSizes[data[0] % 4]), length(uint32_t(size - 1)),
          block(data + 1, data + size) {}
    const uint8_t* Message() const { return length ? block.data() : nullptr; }
    // Every other input gets the id, so that the reader under test runs past its id check.
    void ForceId(uint32_t id) {
        if (length >= 4 && (option & kForceId)) msgwire::PutU32(block.data(), id);
    }

    uint8_t option;
    uint32_t bufferSize;
    uint32_t length;
    std::vector<uint8_t> block;
};

// A text copied out into size bytes ends inside them.
inline void SdkFuzzCheckEnds(const char* buffer, uint32_t size) {
    if (size > 0 && std::memchr(buffer, 0, size) == nullptr) std::abort();
}
