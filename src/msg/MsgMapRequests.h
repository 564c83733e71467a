// The navigator's block sender: a header, two numbers and a block of bytes in one message, as the
// position log sends its uploads.
#pragma once

#include <cstdint>

#include "LiveMsg/MsgHeader.h"

constexpr uint32_t kBlobMessagePrefixBytes = 24;

// header (id; source and destination are set to -1 on sending), i32 firstValue at 16, i32 secondValue
// at 20, then dataLength bytes of data.
struct BlobMessage {
    MsgHeader header;
    int32_t firstValue = 0;
    uint32_t dataLength = 0;
    int32_t secondValue = 0;
    const uint8_t* data = nullptr;
};

// To destination -1 through the SDK core's messenger: the send's result; 0 without a messenger, without
// memory, or for data longer than a message may be.
int32_t SendBlobMessage(const BlobMessage& blob);
