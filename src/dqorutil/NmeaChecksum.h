// The check value of a GPS sentence: the exclusive-or of its characters between the leading "$" and
// the "*" that precedes the two hexadecimal check digits.
#pragma once

#include <cstdint>

// Over text (the sentence after its "$") up to the first "*", carriage return, line feed or NUL, or up to
// length characters; 0 for a length of 0 or less.
uint8_t NmeaChecksum(const char* text, int32_t length);
