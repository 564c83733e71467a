/*
 * Turns the bytes of a text file into a table of texts indexed by event code. Load decodes the
 * whole image to UTF-16, cuts it into lines and hands them to HandleLine, which gathers one event
 * at a time in m_key, m_fallback and m_pending. An event is stored when its own line arrives, or
 * by StorePending once the next key or the end of the image shows that there is none. m_texts and
 * m_present share the code as index, and the flag tells an empty text from a missing one.
 */
#include "language/TmcEventTexts.h"

#include <cstdlib>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/EncodingConversion.h"

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr int32_t kMinLineChars = 2;
constexpr const char16_t* kKeyMark = u"Key=";

int32_t MarkLength(const char16_t* mark) {
    int32_t n = 0;
    while (mark[n] != 0)
        ++n;
    return n;
}

char16_t AsciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// The image as UTF-16 units.
std::u16string Units(const uint8_t* bytes, size_t size) {
    std::u16string units;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        units.reserve((size - 2) / 2);
        // The bound on i + 1 leaves out an odd last byte instead of reading past the image.
        for (size_t i = 2; i + 1 < size; i += 2)
            units.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
        return units;
    }
    // 8-bit text, converted a line at a time so that no conversion runs past a line.
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && bytes[end] != '\n' && bytes[end] != 0)
            ++end;
        // A UTF-8 character takes at most four bytes, so 1023 * 4 = 4092 bytes cover a full line.
        // The excess of a longer line is skipped, because start moves on from the line's real end.
        const int32_t length =
            int32_t(std::min<size_t>(end - start, size_t(TmcEventTexts::kMaxLineChars) * 4));
        std::u16string line(size_t(length) + 1, u'\0');
        NarrowToWide(reinterpret_cast<const char*>(bytes + start), length, line.data(), length + 1);
        line.resize(std::char_traits<char16_t>::length(line.c_str()));
        units += line;
        if (end < size) units.push_back(u'\n');
        start = end + 1;
    }
    return units;
}

} // namespace

// An empty mark matches nothing; otherwise an empty prefix would claim the first line after a key
// as the event's text. The length test comes before the comparison, so that n characters are there
// to compare. Without a converter only A to Z are folded.
bool TmcEventTexts::StartsWith(const char16_t* line, int32_t length, const char16_t* mark) const {
    const int32_t n = MarkLength(mark);
    if (n == 0 || length < n) return false;
    if (m_converter != nullptr) return m_converter->CompareWideFoldedN(line, mark, n) == 0;
    for (int32_t i = 0; i < n; ++i)
        if (AsciiLower(line[i]) != AsciiLower(mark[i])) return false;
    return true;
}

void TmcEventTexts::Clear() {
    m_texts.clear();
    m_present.clear();
    m_entries = 0;
    m_rejected = 0;
    m_pending = false;
}

bool TmcEventTexts::Load(const uint8_t* bytes, size_t size, const char16_t* prefix,
                         const CTextConverter* converter) {
    m_converter = converter;
    // Only the pointer is kept, so the prefix has to stay valid while the lines are parsed.
    m_prefix = prefix ? prefix : u"";
    m_pending = false;
    if (bytes == nullptr || size == 0) return false;
    m_texts.assign(kCodes, std::u16string());
    m_present.assign(kCodes, 0);
    const std::u16string units = Units(bytes, size);
    char16_t line[kMaxLineChars + 1];
    int32_t length = 0;
    bool textEnded = false; // a carriage return ended the line's text
    auto flush = [&] {
        line[length] = 0;
        HandleLine(line, length);
        length = 0;
        textEnded = false;
    };
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c == u'\n' || c == 0) {
            flush();
            continue;
        }
        if (textEnded) continue;
        if (c == u'\r') {
            textEnded = true;
            continue;
        }
        if (length == kMaxLineChars) {
            // The 1024th character is dropped; what follows reads as the next line.
            flush();
            continue;
        }
        // A UTF-8 file may open with the mark too.
        if (i == 0 && c == kByteOrderMark) continue;
        line[length++] = c;
    }
    // The last line may lack a line feed, and the last event has no following key to close it;
    // both are completed here, the line first because it may belong to that event.
    if (length > 0) flush();
    StorePending();
    return true;
}

void TmcEventTexts::HandleLine(const char16_t* line, int32_t length) {
    if (length < kMinLineChars) return;
    if (line[0] == u'/' && line[1] == u'/') return;
    if (StartsWith(line, length, kKeyMark)) {
        StorePending();
        const int32_t keyMark = MarkLength(kKeyMark);
        char key[kMaxKeyBytes + 1];
        WideToNarrow(line + keyMark, length - keyMark, key, kMaxKeyBytes + 1);
        m_key = key;
        m_fallback.clear();
        m_pending = true;
        return;
    }
    if (!m_pending) return;
    // Tested before the fallback, so a language whose prefix is "UK=" takes the line as its own.
    // After "Key=12", "UK=Fog" and "Ger=Nebel", the prefix "Ger=" stores "Nebel" under 12; without
    // the third line "Fog" is stored when the event ends.
    if (StartsWith(line, length, m_prefix)) {
        const int32_t n = MarkLength(m_prefix);
        Store(m_key.c_str(), line + n, length - n);
        m_pending = false;
        return;
    }
    if (StartsWith(line, length, kFallbackPrefix)) {
        const int32_t n = MarkLength(kFallbackPrefix);
        m_fallback.assign(line + n, size_t(length - n));
    }
}

// An event without any text line is stored too, with an empty text, so Text answers an empty
// string for it and not null.
void TmcEventTexts::StorePending() {
    if (!m_pending) return;
    m_pending = false;
    Store(m_key.c_str(), m_fallback.c_str(), int32_t(m_fallback.size()));
}

void TmcEventTexts::Store(const char* key, const char16_t* text, int32_t textChars) {
    if (m_texts.empty()) return;
    char* end = nullptr;
    // A number too large for long comes back as the type's limit, which the range test below
    // refuses.
    const long code = std::strtol(key, &end, 10);
    // A key that is no number would read as 0 and take that event's slot.
    if (end == key || code < 0 || code >= kCodes || m_present[size_t(code)]) {
        ++m_rejected;
        return;
    }
    if (textChars > kMaxTextChars) textChars = kMaxTextChars;
    while (textChars > 0 && text[textChars - 1] == u' ')
        --textChars;
    m_texts[size_t(code)].assign(text, size_t(textChars));
    m_present[size_t(code)] = 1;
    ++m_entries;
}

// The pointer refers to the table's own string and is good until the next Clear or successful
// Load.
const char16_t* TmcEventTexts::Text(int32_t code) const {
    if (code < 0 || code >= kCodes || m_present.empty() || !m_present[size_t(code)]) return nullptr;
    return m_texts[size_t(code)].c_str();
}

// "(Q sec) ice (on/in) road" becomes "ice on road": the first bracket has no "/" and goes whole,
// the space after it falls at the start, and the second keeps "on".
void TmcEventTexts::Clean(const char16_t* text, char16_t* out, int32_t count) {
    if (out == nullptr || count <= 0) return;
    int32_t n = 0;
    auto put = [&](char16_t c) {
        if (n >= count - 1) return;
        if (c == u' ' && (n == 0 || out[n - 1] == u' ')) return;
        out[n++] = c;
    };
    for (int32_t i = 0; text != nullptr && text[i] != 0;) {
        const char16_t c = text[i];
        if (c != u'(' && c != u'{') {
            put(c);
            ++i;
            continue;
        }
        int32_t j = i + 1;
        while (text[j] != 0 && text[j] != u')' && text[j] != u'/' && text[j] != u'}')
            ++j;
        if (text[j] == u'/' && j > i + 1)
            for (int32_t k = i + 1; k < j; ++k)
                put(text[k]);
        // The rest of the bracket goes, up to and with its closing mark.
        while (text[j] != 0 && text[j] != u')' && text[j] != u'}')
            ++j;
        // An unclosed bracket leaves i on the terminator, so the loop ends there and does not step
        // past it.
        i = text[j] != 0 ? j + 1 : j;
    }
    // A part dropped at the end leaves the space before it.
    while (n > 0 && out[n - 1] == u' ')
        --n;
    out[n] = 0;
}
