/*
 * Moves text fields between UTF-16 in memory and counted UTF-8 in a message. Write and Read return
 * the position after the field, or null on failure, and both accept a null position, so a run of
 * calls can be chained and checked once at the end. The setters derive the count from the stored
 * text, while Read keeps the count it found.
 */
#include "LiveMsg/MsgString.h"

#include <cstring>

#include "LiveMsg/MsgBytes.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CNarrowString.h"

namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The UTF-8 form of the field's text and its length (without NUL); "" for an empty text.
const char* Utf8Of(const MsgString& field, uint32_t* length) {
    *length = 0;
    if (field.text.IsEmpty()) return "";
    const CNarrowString* narrow = field.text.GetNarrow();
    // No copy, or one the narrow string could not hold (it keeps at most 65528 bytes).
    if (narrow == nullptr || narrow->IsEmpty()) return nullptr;
    *length = narrow->GetLength();
    // The pointer belongs to the field's cached narrow copy, so it must be used before the text
    // changes.
    return narrow->GetBuffer();
}

void MakeEmpty(MsgString& field) {
    field.count = 0;
    if (!field.text.IsEmpty()) field.text.Assign(nullptr);
}

// The count includes the NUL: "abc" gives 4. Text without a UTF-8 form gives 0.
void CountFromText(MsgString& field) {
    uint32_t length = 0;
    const char* utf8 = Utf8Of(field, &length);
    field.count = (utf8 == nullptr || length == 0) ? 0 : int32_t(length + 1);
}

} // namespace

uint32_t MsgString::WireSize() const {
    uint32_t length = 0;
    Utf8Of(*this, &length);
    return kMsgStringCountBytes + (length ? length + 1 : 0);
}

uint8_t* MsgString::Write(const MsgString& field, uint8_t* pos, uint8_t* end) {
    if (pos == nullptr) return nullptr;
    uint32_t length = 0;
    const char* utf8 = Utf8Of(field, &length);
    if (utf8 == nullptr) return nullptr;
    const uint32_t n = length ? length + 1 : 0;
    // Both checks come before the first byte is stored, so a refused field leaves the buffer
    // untouched. The first also keeps the cast to uint16_t below from cutting the count.
    if (n > kMsgStringMaxCount || msgwire::Left(pos, end) < kMsgStringCountBytes + n) return nullptr;
    msgwire::PutU16(pos, uint16_t(n));
    pos += kMsgStringCountBytes;
    if (n) {
        std::memcpy(pos, utf8, length);
        pos[length] = 0;
    }
    return pos + n;
}

const uint8_t* MsgString::Read(MsgString& field, const uint8_t* pos, const uint8_t* end) {
    // Emptied first, so that every failure return below leaves no old text behind.
    MakeEmpty(field);
    if (pos == nullptr || msgwire::Left(pos, end) < kMsgStringCountBytes) return nullptr;
    const uint32_t c = msgwire::GetU16(pos);
    pos += kMsgStringCountBytes;
    if (msgwire::Left(pos, end) < c) return nullptr;
    field.count = int32_t(c);
    if (c == 0) return pos;
    // The last byte is not taken whether or not it is the NUL; the text ends at its first NUL before it.
    const char* text = reinterpret_cast<const char*>(pos);
    // The bytes 'a', 0, 'b', 0 with a count of 4 give the text "a", yet count stays 4 and the
    // position moves on by 4. A count of 1 searches no bytes and leaves the text empty.
    const void* nul = std::memchr(text, 0, c - 1);
    const int32_t bytes = nul ? int32_t(static_cast<const char*>(nul) - text) : int32_t(c - 1);
    if (bytes > 0) field.text.AssignNarrow(text, bytes);
    return pos + c;
}

void SetTextField(MsgString& field, const char* text) {
    if (text == nullptr || *text == 0) {
        MakeEmpty(field);
        return;
    }
    // Converting into a temporary finishes reading the input before the field changes, so the
    // input may be the field's own narrow text.
    CWideString converted;
    converted.AssignNarrow(text);
    if (converted.IsEmpty()) {
        MakeEmpty(field);
        return;
    }
    field.text = converted;
    CountFromText(field);
}

void SetTextFieldW(MsgString& field, const char16_t* text) {
    if (text == nullptr || *text == 0) {
        MakeEmpty(field);
        return;
    }
    uint32_t n = 0;
    bool lone = false;
    for (; text[n]; ++n) {
        const char16_t c = text[n];
        if (IsHighSurrogate(c)) {
            // Reading one unit ahead is in bounds, because text[n] is not the NUL; at worst the
            // next unit is.
            if (IsLowSurrogate(text[n + 1]))
                ++n;
            else
                lone = true;
        } else if (IsLowSurrogate(c)) {
            lone = true;
        }
    }
    if (!lone) {
        // When the caller passes the field's own buffer there is nothing to assign, and only the
        // count is taken again.
        if (field.text.GetBuffer() != text) field.text.Assign(text, int32_t(n));
    } else {
        char16_t* copy =
            static_cast<char16_t*>(AllocBlock((n + 1) * sizeof(char16_t), "MsgString", true, false));
        if (copy == nullptr) {
            MakeEmpty(field);
            return;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const char16_t c = text[i];
            // A valid pair is copied whole and skipped, so its low half is not mistaken for a lone
            // one. Each lone surrogate is replaced by one unit, which keeps the length at n:
            // 0xD83D, 'A' becomes 0xFFFD, 'A'.
            if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
                copy[i] = c;
                copy[i + 1] = text[i + 1];
                ++i;
            } else {
                copy[i] = (IsHighSurrogate(c) || IsLowSurrogate(c)) ? kReplacementCharacter : c;
            }
        }
        copy[n] = 0;
        field.text.Assign(copy, int32_t(n));
        ProgramFree(copy);
    }
    CountFromText(field);
}

void CopyTextField(MsgString& destination, const MsgString& source) {
    if (&destination == &source) return;
    // Copied, not recomputed, so a field filled by Read passes on the count from the wire.
    destination.count = source.count;
    // Assignment shares the header and drops the destination's cached UTF-8 copy.
    destination.text = source.text;
}
