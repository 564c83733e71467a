// A whole file of fixed-length records held in memory: the level hash files and the block indexes of
// the compressed grid files (8-byte records), the offset tables of the plain grid files (4-byte
// records). Records are read field by field (little-endian) through First and Second.
//
// One owner builds it once and then any thread reads it without a lock. Failure: a file that is
// missing, unreadable or shorter than one record leaves the buffer empty (no records, count 0); a
// partial record at the end is not counted.
#pragma once

#include <cstddef>
#include <cstdint>

class RecordBuffer {
public:
    static constexpr uint32_t kRecordBytes = 8;
    static constexpr uint32_t kOffsetBytes = 4;

    RecordBuffer() = default;
    ~RecordBuffer() { Release(); }
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    // Reads the whole file (a device path) into a block of the program heap; 1 when it holds records
    // of recordBytes (4 or 8) bytes.
    int LoadFile(const char* path, uint32_t recordBytes = kRecordBytes);
    // Takes a copy of bytes already in memory (tests and fuzz targets), as LoadFile would read them.
    int Assign(const uint8_t* bytes, size_t size, uint32_t recordBytes = kRecordBytes);
    void Release();

    bool HasRecords() const { return m_records != nullptr; }
    uint32_t Count() const { return m_count; }
    // The two 32-bit fields of record i (i below Count()); 4-byte records have only the first.
    uint32_t First(uint32_t i) const { return Load(i, 0); }
    uint32_t Second(uint32_t i) const { return Load(i, 4); }

private:
    uint32_t Load(uint32_t i, uint32_t field) const {
        const uint8_t* p = m_records + uint64_t(i) * m_recordBytes + field;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }

    uint8_t* m_records = nullptr;
    uint32_t m_count = 0;
    uint32_t m_recordBytes = kRecordBytes;
};
