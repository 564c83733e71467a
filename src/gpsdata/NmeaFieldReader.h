// Reads the comma-separated fields of one NMEA sentence. Field 0 is the address ("GPRMC"); both ","
// and "*" separate fields, so the two check digits behind "*" are one more field after the last data
// field, and the last data field keeps the "*" and the digits (number reading stops there).
//
// The reader never looks beyond the length it is given nor beyond a zero byte, and a field is cut at
// 127 bytes. No lock: one reader belongs to one call.
#pragma once

#include <cstddef>
#include <cstdint>

class NmeaFieldReader {
public:
    static constexpr size_t kFieldBytes = 128;

    NmeaFieldReader(const char* sentence, int32_t length);

    // Copies field index into the field buffer; its length, 0 when the field is empty or absent.
    int32_t GetField(int32_t index);
    const char* Field() const { return m_field; }
    // The field as a decimal number (sign, fraction, exponent), 0 when empty or not a number.
    double GetDouble(int32_t index);
    // The field as a decimal integer (saturating at the 32-bit limits), 0 when empty.
    int32_t GetInt(int32_t index);
    // The first character of the field, 0 when empty.
    char GetChar(int32_t index);
    // 1 when field minField is present and the sentence's check digits match the exclusive-or of its
    // characters between "$" and "*" (0 expected when there is no "*").
    int VerifyChecksum(int32_t minField);

private:
    // The length of the text the reader may look at: up to the length or the first zero byte.
    static int32_t Bounded(const char* text, int32_t length);

    const char* m_sentence;
    int32_t m_length;
    char m_field[kFieldBytes];
};

// Number reading shared with the other readers of NMEA text: plain decimal forms only, so that
// "inf", "nan" and hexadecimal never become numbers, and a value beyond the range of a double reads as
// 0. Text is zero-terminated.
double NmeaParseDouble(const char* text);
int32_t NmeaParseInt(const char* text);
