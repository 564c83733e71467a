/*
 * Reads a file of slash-separated word rows into one zero-filled block and, given a place name,
 * produces rewritten names one at a time. Load finds the folder in the settings store, reads the
 * file and hands the bytes to LoadImage, which measures the rows first and then copies them into
 * equal slots. NextVariant walks those rows from the caller's cursor and stops at the first that
 * matches. Load and LoadImage both begin with Clear, so a failed load leaves an empty table, and
 * pointers obtained from Row end there.
 */
#include "geocode/address/WordSynonyms.h"

#include <cstring>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/FileFunctions.h"

namespace {

constexpr size_t kPathBytes = 255;

void Upper(std::u16string& text) {
    for (char16_t& c : text)
        c = ToUpperChar(c);
}

std::u16string Trimmed(const std::u16string& text) {
    auto white = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    size_t a = 0;
    size_t b = text.size();
    while (a < b && white(text[a]))
        ++a;
    while (b > a && white(text[b - 1]))
        --b;
    return text.substr(a, b - a);
}

} // namespace

void WordSynonyms::Clear() {
    ProgramFree(m_rows);
    m_rows = nullptr;
    m_rowCount = 0;
    m_rowWidth = 0;
    m_loaded = 0;
}

int WordSynonyms::Load() {
    Clear();
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return WordSynonymsResult::kNoFolder;
    char path[kPathBytes + 1] = {};
    if (!store->GetDirectory("LRGridDir", path, sizeof path - 1, true)) return WordSynonymsResult::kNoFolder;
    // The bound leaves room for the terminator strncat adds: with 20 bytes in path, at most 235
    // more go in, and the NUL lands at index 255 at the latest.
    std::strncat(path, kFileName, kPathBytes - std::strlen(path));
    CFileSystem* files = File_GetFileSystem();
    if (files == nullptr) return WordSynonymsResult::kLoaded;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    const int read = files->ReadWholeFileNarrow(path, &bytes, &size);
    // The file is optional: without it the result is kLoaded, yet the table stays empty and
    // Loaded() is still false.
    if (read == CFileSystem::kFileMissing) return WordSynonymsResult::kLoaded;
    if (read != CFileSystem::kFileRead) return WordSynonymsResult::kShortRead;
    const int result = LoadImage(bytes, size);
    ProgramFree(bytes);
    return result;
}

int WordSynonyms::LoadImage(const uint8_t* bytes, size_t size) {
    Clear();
    if (bytes == nullptr || size == 0) return WordSynonymsResult::kEmpty;
    // The final line end is no row of its own; a file that does not end in one keeps its last byte.
    if (size > 1 && bytes[size - 1] == '\n') --size;
    int64_t lineEnds = 0;
    for (const uint8_t* p = bytes; (p = static_cast<const uint8_t*>(std::memchr(p, '\n', size - size_t(p - bytes))));
         ++p)
        if (++lineEnds >= kMaxRows) return WordSynonymsResult::kTooManyRows;
    std::vector<std::pair<size_t, size_t>> rows; // start, length
    rows.reserve(size_t(lineEnds) + 1);
    size_t start = 0;
    size_t width = 0;
    // The pass with i == size closes the last line, which has no line end after it; "ab\nc" gives
    // (0, 2) and (3, 1).
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && bytes[i] != '\n') continue;
        const size_t length = i - start;
        width = std::max(width, length);
        rows.emplace_back(start, length);
        start = i + 1;
    }
    // 64-bit arithmetic keeps the product from wrapping before the limit is tested. Rows "ab" and
    // "c" ask for 2 × (2 + 2) = 8 bytes, of which the slots at 0 and 3 use 6.
    const uint64_t slots = uint64_t(rows.size()) * (uint64_t(width) + 2);
    if (width >= uint64_t(INT32_MAX) || slots > uint64_t(INT32_MAX)) return WordSynonymsResult::kNoMemory;
    m_rows = static_cast<char*>(AllocBlock(size_t(slots), "WordSynonyms", true, false));
    if (m_rows == nullptr) return WordSynonymsResult::kNoMemory;
    // The zero fill terminates each row, since the copy below writes text bytes alone.
    std::memset(m_rows, 0, size_t(slots));
    for (size_t r = 0; r < rows.size(); ++r) {
        char* slot = m_rows + r * (width + 1);
        std::memcpy(slot, bytes + rows[r].first, rows[r].second);
        // A NUL inside a line ends the row there, as it ends the text.
    }
    m_rowCount = int32_t(rows.size());
    m_rowWidth = int32_t(width);
    m_loaded = 1;
    return WordSynonymsResult::kLoaded;
}

const char* WordSynonyms::Row(int32_t i) const {
    if (m_rows == nullptr || i < 0 || i >= m_rowCount) return nullptr;
    return m_rows + size_t(i) * (size_t(m_rowWidth) + 1);
}

int WordSynonyms::NextVariant(const CWideString& text, CWideString& out, int32_t* cursor) const {
    if (cursor == nullptr) return 0;
    std::u16string work(text.GetBuffer(), text.GetLength());
    // A word is recognised by the blank after it, so one is put before the first comma, or at the
    // end when there is no comma.
    const size_t comma = work.find(u',');
    if (comma != std::u16string::npos)
        work.insert(comma, 1, u' ');
    else
        work.push_back(u' ');
    Upper(work);
    // Each call starts again from the caller's text, so substitutions do not build on one another,
    // and a row gives at most one variant.
    for (int32_t r = *cursor < 0 ? 0 : *cursor; r < m_rowCount; ++r) {
        const char* row = Row(r);
        char16_t wide[kRowChars + 1] = {};
        NarrowToWide(row, int32_t(strnlen(row, size_t(kRowChars) * 4)), wide, kRowChars + 1);
        std::u16string line(wide);
        if (!line.empty() && line.back() == u'\r') line.back() = u' ';
        std::vector<std::u16string> fields;
        size_t from = 0;
        while (true) {
            const size_t slash = line.find(u'/', from);
            fields.push_back(line.substr(from, slash == std::u16string::npos ? std::u16string::npos : slash - from));
            if (slash == std::u16string::npos) break;
            from = slash + 1;
        }
        for (size_t f = 1; f < fields.size(); ++f) {
            // An empty alternative would match at any blank and replace nothing.
            if (fields[f].empty()) continue;
            std::u16string key = fields[f].substr(0, kAlternativeChars);
            Upper(key);
            key.push_back(u' ');
            size_t at = 0;
            // The start of the text is tried first because no blank precedes it there; elsewhere
            // the blank in front keeps "SAINT " from matching the tail of a longer word.
            if (work.compare(0, key.size(), key) != 0) {
                const size_t blank = work.find(u' ' + key);
                if (blank == std::u16string::npos) continue;
                at = blank + 1;
            }
            // With row "St/Saint", "Saint Paul" becomes "SAINT PAUL ", matches at 0 and gives "St
            // PAUL": the canonical text keeps the case of the file.
            const std::u16string variant = work.substr(0, at) + fields[0] + u' ' + work.substr(at + key.size());
            const std::u16string trimmed = Trimmed(variant);
            out.Assign(trimmed.data(), int32_t(trimmed.size()));
            *cursor = r + 1;
            return 1;
        }
    }
    *cursor = m_rowCount;
    return 0;
}
