// Word substitutions of place names from "synonym.tab" (in LRGridDir): each line is a canonical text
// and its alternatives, separated by '/'. The city search retries a name with each row that matches
// it applied in turn (NextVariant). The rows are kept in one block of fixed-width slots, so row i lies
// at i × (rowWidth + 1).
//
// Loaded once by the Geo module's Init and only read afterwards; NextVariant keeps its position in the
// caller's cursor, so any thread may read. The file comes from the medium: every row is read within
// the bytes the file held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CWideString.h"

namespace WordSynonymsResult {
constexpr int kLoaded = 1;   // loaded, or no file (or no file system): the geocoder works without
constexpr int kEmpty = -1;   // the file has no bytes
constexpr int kNoFolder = -2; // no settings store or no LRGridDir
constexpr int kShortRead = -3;
constexpr int kNoMemory = -4; // also when the rows would not fit 32 bits
constexpr int kTooManyRows = -5;
} // namespace WordSynonymsResult

class WordSynonyms {
public:
    static constexpr const char* kFileName = "synonym.tab";
    // A file with this many line ends or more is refused.
    static constexpr int32_t kMaxRows = 16711935;
    // A row is used for at most this many characters, an alternative for this many.
    static constexpr int32_t kRowChars = 256;
    static constexpr int32_t kAlternativeChars = 14;

    WordSynonyms() = default;
    ~WordSynonyms() { Clear(); }
    WordSynonyms(const WordSynonyms&) = delete;
    WordSynonyms& operator=(const WordSynonyms&) = delete;

    // Reads synonym.tab of LRGridDir (WordSynonymsResult).
    int Load();
    // The same over the bytes of a file (what Load reads).
    int LoadImage(const uint8_t* bytes, size_t size);

    // From row *cursor on, the first row one of whose alternatives is a whole word of the text
    // (compared upper-cased): 1 with the text, upper-cased, the alternative replaced by the row's
    // canonical text and the ends trimmed, in out, and *cursor the row after it; 0 with *cursor at
    // the row count when none is left. A comma ends the word before it as a blank does.
    int NextVariant(const CWideString& text, CWideString& out, int32_t* cursor) const;

    int32_t RowCount() const { return m_rowCount; }
    int32_t RowWidth() const { return m_rowWidth; }
    bool Loaded() const { return m_loaded != 0; }
    // Row i as stored (terminated), or null.
    const char* Row(int32_t i) const;

private:
    void Clear();

    char* m_rows = nullptr;
    int32_t m_rowCount = 0;
    int32_t m_rowWidth = 0;
    int32_t m_loaded = 0;
};
