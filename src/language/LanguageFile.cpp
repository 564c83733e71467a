/*
 * Walks a UTF-16 file image line by line and turns a key line plus the matching language line into
 * one entry. Read cuts each line into m_line, terminates it and passes it to HandleLine, which
 * holds the converted key in m_key until a line with the prefix arrives and then calls the sink.
 * The sink receives pointers into the reader's own buffers, which later lines overwrite, so it
 * must copy whatever it keeps.
 */
#include "language/LanguageFile.h"

#include "dqorutil/CTextConverter.h"
#include "dqorutil/EncodingConversion.h"

namespace {

constexpr uint8_t kMarkLow = 0xFF;
constexpr uint8_t kMarkHigh = 0xFE;
constexpr size_t kMarkBytes = 2;
constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kCarriageReturn = u'\r';

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

LanguageFileReader::LanguageFileReader(const CTextConverter* converter, const char16_t* prefix)
    : m_converter(converter), m_prefix(prefix) {
    if (m_prefix != nullptr)
        while (m_prefix[m_prefixChars] != 0)
            ++m_prefixChars;
}

int32_t LanguageFileReader::Read(const uint8_t* bytes, size_t size, LanguageTextSink& sink) {
    if (bytes == nullptr || size < kMarkBytes || bytes[0] != kMarkLow || bytes[1] != kMarkHigh)
        return kLanguageTextNoMark;
    // A key left waiting by an earlier image must not pair with a text of this one.
    m_keyPending = false;
    const uint8_t* units = bytes + kMarkBytes;
    // An odd last byte is half a character and is not read.
    const size_t count = (size - kMarkBytes) / 2;
    // Joins two single bytes, so the image needs no alignment and the machine's byte order does
    // not matter: 41 00 gives 0x0041.
    auto unitAt = [units](size_t i) { return char16_t(units[2 * i] | (units[2 * i + 1] << 8)); };

    size_t pos = 0;
    while (pos < count) {
        int32_t length = 0;
        while (pos < count && length < kMaxLineChars) {
            char16_t c = unitAt(pos);
            if (c == kLineFeed || c == 0) break;
            m_line[length++] = c;
            ++pos;
        }
        // Either the line's end, or the character after a full line, which is dropped.
        if (pos < count) ++pos;
        m_line[length] = 0;
        for (int32_t i = 0; i < length; ++i) {
            if (m_line[i] == kCarriageReturn) {
                length = i;
                m_line[i] = 0;
                break;
            }
        }
        HandleLine(length, sink);
    }
    return kLanguageTextRead;
}

bool LanguageFileReader::StartsWith(int32_t length, const char16_t* mark, int32_t markChars) const {
    // An empty mark matches no line, so a reader with a null or empty prefix delivers no entries.
    if (markChars == 0 || length < markChars) return false;
    if (m_converter != nullptr) return m_converter->CompareWideFoldedN(m_line, mark, markChars) == 0;
    for (int32_t i = 0; i < markChars; ++i)
        if (AsciiLower(m_line[i]) != AsciiLower(mark[i])) return false;
    return true;
}

void LanguageFileReader::HandleLine(int32_t length, LanguageTextSink& sink) {
    if (length < kMinLineChars) return;
    if (m_line[0] == kCommentMark[0] && m_line[1] == kCommentMark[1]) return;
    if (StartsWith(length, kKeyMark, kKeyMarkChars)) {
        // The earlier pending key, if it found no text, is dropped here.
        m_keyPending = WideToNarrow(m_line + kKeyMarkChars, length - kKeyMarkChars, m_key, kMaxKeyBytes) != 0;
        m_keyBytes = 0;
        while (m_key[m_keyBytes] != 0)
            ++m_keyBytes;
        return;
    }
    // After "Key=Yes", the line "Ger=Ja" hands over "Ja" with 2 units; a second "Ger=" line then
    // finds no pending key and is skipped.
    if (!m_keyPending || !StartsWith(length, m_prefix, m_prefixChars)) return;
    m_keyPending = false;
    sink.OnEntry(m_key, m_keyBytes, m_line + m_prefixChars, length - m_prefixChars);
}
