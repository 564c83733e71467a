/*
 * Text helpers that write into buffers of a given capacity. Append calls Utf8Cut when the text is
 * longer than the room left, and Translate runs TranslateWide into a fixed buffer before narrowing
 * the result. Case changes and translations have a simpler fallback for when the converter or
 * language object is absent.
 */
#include "link/LinkText.h"

#include <cstring>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "language/Language.h"
#include "language/TextFlags.h"

namespace linktext {

namespace {
// A translated word of the link texts fits this many units.
constexpr int32_t kWordUnits = 128;

bool IsContinuation(char c) {
    return (uint8_t(c) & 0xC0) == 0x80;
}
} // namespace

int32_t Utf8Cut(const char* text, int32_t n) {
    if (n <= 0) return 0;
    // Walk back to the lead byte of the last character and keep it only when it is whole.
    int32_t lead = n - 1;
    // Three steps back at most, since a UTF-8 character has up to four bytes. For the bytes 61 C3
    // A9 cut at n = 2, lead stays on C3, which needs 2 bytes; 1 + 2 exceeds 2, so the answer is 1.
    while (lead > 0 && IsContinuation(text[lead]) && n - lead < 4)
        --lead;
    const int32_t need = CTextConverter::SequenceLength(uint8_t(text[lead]));
    if (need == 0) return n; // not UTF-8 there: bytes stand for themselves
    return lead + need <= n ? n : lead;
}

int32_t Append(char* out, int32_t capacity, const char* text, int32_t n) {
    if (out == nullptr || capacity <= 0) return 0;
    // Stopping at capacity - 1 keeps room from going negative even when out holds no terminator.
    int32_t length = int32_t(strnlen(out, size_t(capacity - 1)));
    if (text == nullptr) return length;
    if (n < 0) n = int32_t(std::strlen(text));
    const int32_t room = capacity - 1 - length;
    if (n > room) n = Utf8Cut(text, room);
    std::memcpy(out + length, text, size_t(n));
    length += n;
    out[length] = 0;
    return length;
}

void ChangeFirstCase(char* text, int32_t capacity, bool upper) {
    if (text == nullptr || capacity <= 0 || text[0] == 0) return;
    if (CTextConverter* converter = GetTextConverter()) {
        converter->MapCase(upper, text, capacity, 1);
        return;
    }
    // Without a converter just the ASCII letters change case.
    if (upper && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    if (!upper && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
}

void TranslateWide(Language* language, const char* key, uint32_t flags, char16_t* out, int32_t capacity) {
    if (out == nullptr || capacity <= 0) return;
    out[0] = 0;
    if (language != nullptr) {
        language->Translate(key, out, capacity, flags);
        return;
    }
    NarrowToWide(key, -1, out, capacity);
    ApplyTextFlags(out, capacity, flags);
}

void Translate(Language* language, const char* key, uint32_t flags, char* out, int32_t capacity) {
    if (out == nullptr || capacity <= 0) return;
    // This buffer limits the translation, however large the capacity of out.
    char16_t wide[kWordUnits];
    TranslateWide(language, key, flags, wide, kWordUnits);
    WideToNarrow(wide, -1, out, capacity);
}

} // namespace linktext
