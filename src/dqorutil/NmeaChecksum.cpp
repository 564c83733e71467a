#include "dqorutil/NmeaChecksum.h"

uint8_t NmeaChecksum(const char* text, int32_t length) {
    uint8_t sum = 0;
    if (text == nullptr) return sum;
    for (int32_t i = 0; i < length; ++i) {
        char c = text[i];
        // A terminator inside the length ends the text too, so a length past its end reads nothing more.
        if (c == '*' || c == '\r' || c == '\n' || c == '\0') break;
        sum ^= uint8_t(c);
    }
    return sum;
}
