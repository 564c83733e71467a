// What the result-set, text and small-message exports share: sending through the SDK core's messenger
// and filling a caller's text buffer from a counted text.
#pragma once

#include <cstdint>

#include "LiveMsg/MsgString.h"

// The messenger's result, 0 without a messenger.
int32_t MsgSendThroughCore(const uint8_t* message, uint32_t length, int32_t dest);

// A null buffer or size 0 is left alone; otherwise the buffer is zeroed over its size and at most
// size - 1 bytes of the text's UTF-8 form are copied, so it always ends inside the buffer.
void MsgCopyTextOut(const MsgString& field, char* buffer, uint32_t size);
