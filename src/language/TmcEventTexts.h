// The texts of the traffic events (ALERT-C event codes 0..2047) in one language, read from the text
// file "lang_tmcevt" beside the language texts. The file is UTF-16 little-endian after the mark FF FE,
// or, without the mark, 8-bit text (UTF-8, else the code page). Lines are cut as in the language files
// (a line feed or U+0000 ends a line, a carriage return its text, at most 1023 characters a line, lines
// shorter than two characters and "//" comments passed over). "Key=<code>" starts an event; the first
// line with the language's prefix gives its text; a "UK=" line gives the text it falls back on, kept
// when the event ends without a line of its own. US and Australian English read the "UK=" lines as
// their own. Prefixes and "Key=" match without regard to case or accents (through the converter).
//
// The bytes come from the medium: nothing is read past them or past a line, a key that is no decimal
// number or lies outside 0..2047 takes no slot, and a second entry of a code is refused (both counted
// in Rejected()). No lock: the language object guards the table it keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CTextConverter;

class TmcEventTexts {
public:
    static constexpr int32_t kCodes = 2048;
    static constexpr int32_t kMaxLineChars = 1023;
    static constexpr int32_t kMaxKeyBytes = 1024;
    static constexpr int32_t kMaxTextChars = 1024;
    static constexpr const char16_t* kFallbackPrefix = u"UK=";

    // Reads a whole file image with the language's prefix ("Ger="). False for an empty image (no
    // table); the entries read are kept either way until Clear.
    bool Load(const uint8_t* bytes, size_t size, const char16_t* prefix, const CTextConverter* converter);
    void Clear();

    // The text of a code: null when the code has no entry, empty when its entry has no text.
    const char16_t* Text(int32_t code) const;
    int32_t EntryCount() const { return m_entries; }
    int32_t Rejected() const { return m_rejected; }

    // The display form of a text into out (count characters, terminated): a space is dropped at the
    // start and after another space; "(a/b)" and "{a/b}" keep their first alternative a, and any other
    // bracket is dropped whole, up to its closing ")" or "}" (or the end of the text); no space is
    // left at the end.
    static void Clean(const char16_t* text, char16_t* out, int32_t count);

private:
    void HandleLine(const char16_t* line, int32_t length);
    void StorePending();
    void Store(const char* key, const char16_t* text, int32_t textChars);
    bool StartsWith(const char16_t* line, int32_t length, const char16_t* mark) const;

    const CTextConverter* m_converter = nullptr;
    const char16_t* m_prefix = u"";
    bool m_pending = false;
    std::string m_key;
    std::u16string m_fallback;
    std::vector<std::u16string> m_texts;
    std::vector<uint8_t> m_present;
    int32_t m_entries = 0;
    int32_t m_rejected = 0;
};
