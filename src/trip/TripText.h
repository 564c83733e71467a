// The UTF-16 text of trip and stop files, held in memory: a reader over the units of a whole file and
// a writer that builds a file's units before they are written at once. Files are little-endian with
// the byte-order mark FF FE and CR LF line ends.
//
// Trip files are outside input (users copy them, client programs name them), so the reader never
// reads past the units it holds: a line longer than a reader's limit is cut at the limit and the rest
// of that line skipped (never read as a line of its own), and the cut is counted. Blocks are read with
// fences: a line that begins another block ends the block being read and stays unread, so that a
// damaged block never swallows the next trip's or the next stop's lines.
//
// Reader and writer belong to one thread; no locks.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/FieldTable.h"

class TripTextReader final : public FieldBlockSource {
public:
    static constexpr char16_t kByteOrderMark = 0xFEFF;

    TripTextReader() = default;
    // The file's bytes, little-endian; a mark at their start is skipped. An odd last byte is ignored.
    // False when no memory was left for the text.
    bool SetBytes(const uint8_t* bytes, size_t size);
    // Reads the whole file (through the program's file system). kLoaded, kMissing (or empty) or
    // kUnreadable.
    int LoadFile(const CWideString& path);

    static constexpr int kLoaded = 1;
    static constexpr int kMissing = 0;
    static constexpr int kUnreadable = -1;

    bool HadByteOrderMark() const { return m_hadMark; }
    // One line without its end into buffer (terminated within length units); null at the end.
    char16_t* ReadLineW(char16_t* buffer, uint32_t length) override;
    bool AtEnd() const { return m_position >= m_units.Count(); }
    uint32_t Tell() const { return m_position; }
    void Seek(uint32_t position) { m_position = position < m_units.Count() ? position : m_units.Count(); }
    // Lines cut at a reader's limit so far.
    uint32_t CutLines() const { return m_cutLines; }
    uint32_t UnitCount() const { return m_units.Count(); }

private:
    CDynArray<char16_t> m_units{1024};
    uint32_t m_position = 0;
    uint32_t m_cutLines = 0;
    bool m_hadMark = false;
};

class TripTextWriter final : public FieldBlockSink {
public:
    static constexpr uint32_t kGrowBy = 1024; // units

    // Bytes of UTF-16 little-endian text, as the block writer hands them over.
    uint32_t Write(const void* bytes, uint32_t byteCount) override;
    void Put(const char16_t* text, int32_t count = -1);
    void PutNarrow(const char* text);
    void PutLineEnd();
    // "key=value" and the line end; line breaks in the value become "||", and the value is cut so that
    // the whole line fits maxLine units.
    void PutKeyValue(const char16_t* key, const char16_t* value, uint32_t valueLimit, uint32_t maxLine);
    void PutKeyInteger(const char16_t* key, int32_t value);
    // The key alone and the line end.
    void PutKey(const char16_t* key);

    // False once any append failed for want of memory: the text is then incomplete.
    bool Ok() const { return !m_failed; }
    const CDynArray<char16_t>& Units() const { return m_units; }
    // The file's bytes: the mark, then the units little-endian. False without memory.
    bool ToFileBytes(CDynArray<uint8_t>& out) const;

private:
    void PutUnit(char16_t unit);

    CDynArray<char16_t> m_units{kGrowBy};
    bool m_failed = false;
};

// Reads one block of the table into the record as FieldTable_ReadBlock does (lines of at most
// lineUnits, unknown keys skipped, a field before the start or a second start ends it with 0), except
// that a line beginning with one of the fences (null-terminated list) ends it with 0 and is left unread.
int32_t TripText_ReadBlock(const FieldTableEntry* table, TripTextReader& in, void* record,
                           const char16_t* const* fences, uint32_t lineUnits);
// True when the line begins with the text.
bool TripText_StartsWith(const char16_t* line, const char16_t* text);
