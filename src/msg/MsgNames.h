// The display names of SDK message ids, for logs and diagnostics. Ids have the form 0xF100xxxx; the
// low 16 bits pick the message and their high byte its family (0x01 connection control and common
// messages, 0x02 position, trips and routing profiles, 0x03 routing, guidance and map images, 0x04
// geocoding, 0x05 text, 0x07 traffic, 0x08 window and GUI, 0x09 tracking numbers, 0x0A places, 0x0B
// route costs, 0x0D map control, 0x0E address search, 0x0F friends and messages, 0x10 priority).
#pragma once

#include <cstdint>

// Writes the name of id into buffer (length bytes, at least 1, always terminated in its last byte and
// cut there) and answers true; an id without a name is written as "0x%08lX" and answers false.
bool MsgIdToName(uint32_t id, char* buffer, uint32_t length);
