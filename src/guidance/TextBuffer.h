// Bounded edits of the fixed-size wide texts guidance hands out: each keeps the text within its buffer
// (units characters with the terminator) and terminated; a null or empty buffer is left alone.
#pragma once

#include <cstdint>

#include "dqorutil/EncodingConversion.h"
#include "trip/directions/DirectionsText.h"

namespace guidancetext {

using directionstext::CopyText;

inline int32_t Length(const char16_t* text) {
    int32_t n = 0;
    while (text != nullptr && text[n] != 0)
        ++n;
    return n;
}

// Appends as much of text as fits.
inline void Append(char16_t* out, int32_t units, const char16_t* text) {
    if (out == nullptr || units <= 0) return;
    int32_t end = Length(out);
    if (end > units - 1) end = units - 1;
    for (int32_t i = 0; text != nullptr && text[i] != 0 && end < units - 1; ++i)
        out[end++] = text[i];
    out[end] = 0;
}

// ASCII (or Latin-1) text, one character per byte.
inline void AppendNarrow(char16_t* out, int32_t units, const char* text) {
    if (out == nullptr || units <= 0) return;
    int32_t end = Length(out);
    if (end > units - 1) end = units - 1;
    for (int32_t i = 0; text != nullptr && text[i] != 0 && end < units - 1; ++i)
        out[end++] = char16_t(uint8_t(text[i]));
    out[end] = 0;
}

inline void CopyNarrow(char16_t* out, int32_t units, const char* text) {
    if (out == nullptr || units <= 0) return;
    out[0] = 0;
    AppendNarrow(out, units, text);
}

// The wide text as UTF-8, cut to size bytes with the terminator.
inline void CopyToNarrow(char* out, int32_t size, const char16_t* text) {
    if (out == nullptr || size <= 0) return;
    out[0] = 0;
    if (text != nullptr) WideToNarrow(text, -1, out, size);
    out[size - 1] = 0;
}

} // namespace guidancetext
