// Comparisons of UTF-8 text that ignore letter case, accents, or both, and case mapping. Every search
// and sort over names goes through it. Characters are looked up as small integer keys (their UTF-8
// bytes packed little-endian) in three maps built once: accent folds, to-upper and to-lower. ASCII
// letters are mapped directly and never looked up. Read-only after construction, so any thread may
// use it.
#pragma once

#include <cstdint>

#include "dqorutil/IntHashMap.h"

class CTextConverter {
public:
    // Comparison modes, to be added together.
    static constexpr int kFoldAccents = 1;
    static constexpr int kIgnoreCase = 2;
    static constexpr int kPrefixOnly = 4; // what follows the compared part is not examined
    static constexpr int32_t kAllChars = -1;

    static constexpr uint32_t kMapBuckets = 193;
    // The UTF-16 comparisons convert each text into a buffer of this size; longer texts compare on
    // their first 255 bytes.
    static constexpr int32_t kWideCompareBytes = 256;

    CTextConverter();
    CTextConverter(const CTextConverter&) = delete;
    CTextConverter& operator=(const CTextConverter&) = delete;

    // Bytes of the UTF-8 sequence that starts with lead; 0 for a byte that cannot start one.
    static int32_t SequenceLength(uint8_t lead);
    // The key of one character: its bytes (length from the lead byte unless given, stopping at a zero
    // byte) in a 32-bit value, first byte lowest. A length above 4 gives 0.
    static uint32_t PackUtf8Char(const char* ch, int32_t length = -1);

    // The UTF-8 text of the character's other case, with *mapped set; the character itself, with
    // *mapped cleared, when it has none. mapped may be null.
    const char* UpperOf(const char* ch, bool* mapped = nullptr) const;
    const char* LowerOf(const char* ch, bool* mapped = nullptr) const;
    // The folded text of a non-ASCII character, or null.
    const char* FoldOf(const char* ch) const;

    // Compares at most count characters (kAllChars: all); null texts count as empty. The sign
    // carries the order; the value is a byte difference.
    int CompareUtf8(const char* first, const char* second, int mode, int32_t count) const;
    // The same over texts that may not be terminated: bytes at or past a text's byte length (below 0:
    // none) read as its end.
    int CompareUtf8Within(const char* first, int32_t firstBytes, const char* second, int32_t secondBytes,
                          int mode, int32_t count) const;

    // Maps at most maxChars characters (below 0: all) of the text in its buffer of byteSize bytes.
    void MapCase(bool upper, char* text, int32_t byteSize, int32_t maxChars) const;
    // Writes the folded copy of byteLength bytes (below 0: up to the terminator) of text, always
    // terminated within outSize. Answers the bytes written.
    int32_t FoldText(char* out, int32_t outSize, const char* text, int32_t byteLength) const;

    // Case-insensitive comparisons of UTF-16 texts through their UTF-8 forms.
    int CompareFolded(const char16_t* first, const char16_t* second) const;
    // Over the first n units of each text (at most 255).
    int CompareFoldedN(const char16_t* first, const char16_t* second, int32_t n) const;
    // As CompareFoldedN with accents folded as well.
    int CompareWideFoldedN(const char16_t* first, const char16_t* second, int32_t n) const;

    uint32_t FoldCount() const { return m_foldMap.Count(); }
    uint32_t UpperCount() const { return m_upperMap.Count(); }
    uint32_t LowerCount() const { return m_lowerMap.Count(); }

private:
    void BuildCaseMaps();
    void BuildFoldMap();
    static void AddOnce(IntHashMap& map, uint32_t key, const char* value);
    const char* MapThrough(const IntHashMap& map, const char* ch, bool* mapped) const;
    int CompareWideN(const char16_t* first, const char16_t* second, int32_t n, int mode) const;

    IntHashMap m_foldMap{kMapBuckets};
    IntHashMap m_upperMap{kMapBuckets};
    IntHashMap m_lowerMap{kMapBuckets};
};

// Makes the converter the one behind the strings' case services (CaseMapping.h). The first converter
// connected stays until it is disconnected; disconnecting another one changes nothing.
void ConnectTextConverter(CTextConverter* converter);
void DisconnectTextConverter(CTextConverter* converter);
