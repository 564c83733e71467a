// The counted text field of SDK messages. In memory: the count (bytes of the text's UTF-8 form plus
// its NUL, 0 for an empty text) and the text in UTF-16. On the wire: u16 count, then count bytes of
// UTF-8 ending in a NUL (nothing when the count is 0), so a text takes 2 + count bytes and the longest
// is 65534 bytes of UTF-8.
//
// Readers are given the end of the message and answer null rather than read past it.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

constexpr uint32_t kMsgStringCountBytes = 2;
constexpr uint32_t kMsgStringMaxCount = 0xFFFF;

struct MsgString {
    // As read from the wire after Read; otherwise the UTF-8 length + 1 of text, or 0.
    int32_t count = 0;
    CWideString text;

    // Bytes Write produces: 2 + the UTF-8 length + 1, or 2 for an empty text.
    uint32_t WireSize() const;
    // Writes the count of the bytes it writes (not the stored count, which a read of non-UTF-8 text
    // leaves different from the UTF-8 written). Null for a null position, when the field does not fit
    // before end, or for a text longer than 65534 bytes of UTF-8.
    static uint8_t* Write(const MsgString& field, uint8_t* pos, uint8_t* end);
    // Keeps the count read. A text whose last byte is not NUL loses that byte; the text ends at its first
    // NUL; text that is not valid UTF-8 is read in the code page. Null (field emptied) for a null position
    // or when the count or the text would run past end.
    static const uint8_t* Read(MsgString& field, const uint8_t* pos, const uint8_t* end);
};

// From 8-bit text (UTF-8 when valid, else the code page); null or empty leaves the field empty.
void SetTextField(MsgString& field, const char* text);
// From UTF-16 text; an unpaired surrogate becomes U+FFFD, so that the whole text reaches the wire.
void SetTextFieldW(MsgString& field, const char16_t* text);
// Copies the count and shares the source's text.
void CopyTextField(MsgString& destination, const MsgString& source);
