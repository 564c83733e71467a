// Conversion between 8-bit text and UTF-16. 8-bit text made from UTF-16 is UTF-8; 8-bit text from
// outside is read as UTF-8 when it is valid UTF-8 and otherwise in the ANSI code page, which here is
// Windows-1252 (one byte gives one character).
#pragma once

#include <cstdint>

// Converts byteCount bytes (-1: up to the terminator) into buffer, always zero-terminated: the output
// stops one character short of bufferSize. Invalid or truncated UTF-8 goes through the code page
// instead; valid UTF-8 that does not fit is cut at a character boundary. 0 only for a null buffer or
// a size of 0, else 1.
int NarrowToWide(const char* text, int32_t byteCount, char16_t* buffer, int32_t bufferSize);

// Strict UTF-8 output of count units (-1: up to the terminator), always zero-terminated within
// bufferSize. Stops at an unpaired surrogate or when the buffer is full; 1 when everything was
// converted, else 0 with the partial output kept.
int WideToNarrow(const char16_t* text, int32_t count, char* buffer, int32_t bufferSize);

// UTF-8 bytes for count units (-1: up to the terminator) plus the terminator; counting stops at an
// unpaired surrogate.
int32_t WideToNarrowLength(const char16_t* text, int32_t count);

// Characters of the text up to byteLimit (-1: none) or the terminator when its lead bytes and
// continuation bytes have the shape of UTF-8; otherwise (a sequence cut by the limit included) its
// number of bytes, as the code page maps one byte to one character.
int32_t NarrowToWideLength(const char* text, int32_t byteLimit);

// Bytes taken by the first n characters, stopping at the terminator.
int32_t Utf8CharCountToBytes(const char* text, int32_t n);

// UTF-16 units that NarrowToWide produces for exactly these bytes (terminator not counted).
uint32_t NarrowToWideUnits(const char* text, uint32_t byteCount);

// One byte of the ANSI code page.
char16_t AnsiCodePageToWide(uint8_t byte);
// The byte of the ANSI code page for a character; 0 when the code page has none.
uint8_t WideToAnsiCodePage(char32_t character);

// Reduces length bytes (-1: up to the terminator) of UTF-8 text to the ANSI code page, one byte a
// character: a character the code page lacks becomes '?', a byte that does not start a valid UTF-8
// sequence stays as it is (it already is a code-page character). At most outSize - 1 bytes, always
// terminated; answers the bytes written, terminator not counted (0 for a null out or outSize of 0).
int32_t Utf8ToNarrow(char* out, int32_t outSize, const char* text, int32_t length);
