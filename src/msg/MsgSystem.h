// Compressing and restoring whole SDK messages (the layout and rule are LiveMsg/MsgCompression.h).
// Both answer a new block of the program heap, which the caller frees with ProgramFree.
#pragma once

#include <cstdint>

// The compressed copy of a plain message with *length set to its length, or null: when the body does
// not pack into floor(0.75 x body) bytes (or cannot be compressed) the plain message gets
// MSGFLAG_NOT_COMPRESSIBLE and nothing else changes; without memory it is left alone.
uint8_t* CompressMessage(uint8_t* message, uint32_t* length);

// The restored copy of a compressed message, MSGFLAG_COMPRESSED cleared and the other flags kept, with
// *length its length; null with *length 0 when the layout is refused (MsgRestoredLength: under 24
// bytes, a stated body of 0 or beyond the message cap) before anything is allocated, or when the data
// do not inflate to exactly the stated body.
uint8_t* DecompressMessage(const uint8_t* message, uint32_t* length);

extern "C" {
// "Exit Application Request" (20 bytes): byte 16 is 1 when exitFlag is above 0, else 0.
int32_t Msg_SendAppExit(int32_t exitFlag, int32_t dest);
}
