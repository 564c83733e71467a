// The reader of the language text files ("language_de.dat" and kin). A file is UTF-16 little-endian
// text after the byte-order mark FF FE; lines end at a line feed or a zero character, a carriage return
// ends a line's text, and a line holds at most 1023 characters (the 1024th is dropped and what follows
// reads as the next line). A line "Key=<key>" starts an entry; the first line after it that begins
// with the language's prefix ("Ger=") gives the entry's text. Other languages' lines, comments ("//")
// and lines shorter than two characters are passed over. "Key=" and the prefix are matched without
// regard to case or accents, through the text converter.
//
// The bytes come from outside: every unit is read within the given size, no line is written past its
// buffer, and a key that is not valid UTF-16 (an unpaired surrogate) starts no entry, since no caller
// could ever ask for it. A text is handed over as it stands, unpaired surrogates included, always with
// its terminator. No state beyond one read; no lock.
#pragma once

#include <cstddef>
#include <cstdint>

class CTextConverter;

// Results of LanguageFileReader::Read.
constexpr int32_t kLanguageTextNoMark = 0; // no byte-order mark: nothing was read
constexpr int32_t kLanguageTextRead = 1;

class LanguageTextSink {
public:
    virtual ~LanguageTextSink() = default;
    // One entry: the key as UTF-8 (keyBytes bytes, terminated) and its text (textUnits units,
    // terminated). Both as they stand in the file, trailing spaces included.
    virtual void OnEntry(const char* key, int32_t keyBytes, const char16_t* text, int32_t textUnits) = 0;
};

class LanguageFileReader {
public:
    static constexpr int32_t kMaxLineChars = 1023;
    // A key of a whole line in UTF-8: at most three bytes a unit (a surrogate pair takes four for two).
    static constexpr int32_t kMaxKeyBytes = 3 * kMaxLineChars + 1;
    static constexpr const char16_t* kKeyMark = u"Key=";
    static constexpr int32_t kKeyMarkChars = 4;
    static constexpr const char16_t* kCommentMark = u"//";
    static constexpr int32_t kMinLineChars = 2;

    // prefix is the language's line prefix ("Ger="); converter may be null (then only ASCII letters
    // match regardless of case). Both must outlive the reader.
    LanguageFileReader(const CTextConverter* converter, const char16_t* prefix);

    // Reads the whole file image and hands each entry to the sink.
    int32_t Read(const uint8_t* bytes, size_t size, LanguageTextSink& sink);

private:
    void HandleLine(int32_t length, LanguageTextSink& sink);
    bool StartsWith(int32_t length, const char16_t* mark, int32_t markChars) const;

    const CTextConverter* m_converter;
    const char16_t* m_prefix;
    int32_t m_prefixChars = 0;
    bool m_keyPending = false;
    int32_t m_keyBytes = 0;
    char m_key[kMaxKeyBytes];
    char16_t m_line[kMaxLineChars + 1];
};
