// The index-and-data container: two files with one base path, "<base>.inx", records stored back to
// back (each starting with its 32-bit little-endian length, counted from that field), and
// "<base>.dat", the bytes the records point at. The index is read whole once and its records are used
// where they lie; data bytes are read on demand with one seek and one read, or pointed into when the
// opener holds the data file in memory. Image packs use it, and so do speech and the UI configuration
// with records of their own: the kind of record checks each one (RecordCheck).
//
// The walk over the index stops at the first record whose length is below the kind's fixed part, runs
// past the end of the index, or that its kind refuses, keeping the records before it: the walk ends
// for every file. ReadData checks offset + length against the data file's real size first.
//
// No lock: the owner serialises every use (a seek and its read belong together).
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class CFileStream;

class IndexDataFile {
public:
    // Whether the record of length bytes at bytes (length already checked against the index) is
    // sound for its kind.
    using RecordCheck = bool (*)(const uint8_t* bytes, uint32_t length);
    using RecordVisitor = void (*)(const uint8_t* bytes, uint32_t length, void* context);

    IndexDataFile() = default;
    ~IndexDataFile();
    IndexDataFile(const IndexDataFile&) = delete;
    IndexDataFile& operator=(const IndexDataFile&) = delete;

    // Reads "<base>.inx", walks it (each accepted record goes to visit) and opens or reads
    // "<base>.dat". False, with nothing open, when the index is missing or empty.
    bool Open(const CWideString& base, uint32_t minRecordLength, RecordCheck check, RecordVisitor visit,
              void* context, bool dataInMemory);
    bool Loaded() const { return m_loaded; }
    // The bytes at offset, or null; give them back with FreeData.
    const uint8_t* ReadData(uint32_t offset, uint32_t length);
    void FreeData(const uint8_t* bytes);
    void Close();

    const CWideString& Path() const { return m_path; }
    int64_t DataSize() const { return m_dataSize; }

private:
    uint8_t* m_index = nullptr;
    size_t m_indexSize = 0;
    CWideString m_path;
    bool m_loaded = false;
    bool m_dataInMemory = false;
    CFileStream* m_stream = nullptr;
    uint8_t* m_data = nullptr;
    int64_t m_dataSize = 0; // of the data held in memory, or of the data file behind the stream
};

// A little-endian field of a record.
inline uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t ReadLe16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
