// A prompt pack: many small named resources in two files with one base path, an index (".inx") and
// the data it points into (".dat"). Recorded voices ship their prompts this way, and the user
// interface its configuration documents.
//
// Index layout, little-endian, records one after another to the end of the file:
//   0  u32  record size in bytes (where the next record starts, from this one)
//   4  u32  offset of the entry in the data file
//   8  u32  length of the entry in bytes
//   12 ...  name: 8-bit text, zero-terminated, padded up to the record size
// A record size of 0, or a record that would end past the file, ends the walk; earlier records stay.
// A record whose name is not terminated inside the record is skipped (its name would be read out of
// the next record or past the image).
//
// The whole index is held in memory and its records are used in place. The data is held in memory
// too on devices above the smallest memory tier, unless the opener asks otherwise; else it is read
// from the data file entry by entry.
//
// Names are found without regard to case. They are hashed in lower case, so that a name in another
// case lands in the same bucket as the name it matches.
//
// No lock: each pack has one reader at a time, as its owner arranges.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/PtrHashTable.h"

class CFileStream;

// n ^ c[0] ^ (c[n/3] << 8) ^ (c[2n/3] << 16), and ^ (c[n-1] << 24) when n >= 2, over n UTF-16
// units; 0 for an empty text. Sound clips are identified by the same hash of their path.
uint32_t ClipHash(const CWideString& text);

// Bytes of one entry. owned: a block of the program heap read from the data file, which the caller
// frees with ReleaseBytes; otherwise the bytes lie in the pack's data image and stay valid until the
// pack releases that image.
struct PromptPackData {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    bool owned = false;

    void ReleaseBytes();
};

class PromptPack {
public:
    static constexpr uint32_t kBuckets = 1543;
    static constexpr uint32_t kRecordHeaderBytes = 12;
    static constexpr const char16_t* kIndexExtension = u".inx";
    static constexpr const char16_t* kDataExtension = u".dat";

    // One index record as it lies in the image.
    struct Record {
        uint32_t offset;
        uint32_t length;
        const char* name;
    };

    PromptPack() = default;
    ~PromptPack();
    PromptPack(const PromptPack&) = delete;
    PromptPack& operator=(const PromptPack&) = delete;

    // basePath without extension. noMemory keeps the data on file. The answer is IsValid: the index
    // was read (an empty index is valid).
    bool Open(const CWideString& basePath, bool noMemory);
    // The same over an index image in memory (copied); the data file is opened as Open does.
    bool OpenIndexImage(const CWideString& basePath, const uint8_t* index, uint32_t size, bool noMemory);
    // The record of the name, or null.
    const Record* Find(const char* name) const;
    // The entry's bytes; length 0 when the name is absent, its length is 0, its range leaves the data
    // (image or file), or the file read comes up short.
    PromptPackData Read(const char* name);
    // Frees the data image and reads from the data file from now on.
    void ReleaseData();
    // Frees both images, the name index and the stream; the pack is invalid until opened again.
    void Close();

    bool IsValid() const { return m_valid; }
    bool DataInMemory() const { return m_dataImage != nullptr; }
    const CWideString& BasePath() const { return m_basePath; }
    uint32_t RecordCount() const { return m_names.Count(); }
    // Appends every indexed record (in no particular order); the records stay valid until Close.
    void CollectRecords(CDynArray<const Record*>* records) const;

private:
    class Entry;

    void IndexRecords();
    void AddRecord(const Record& record);
    void OpenData(bool noMemory);
    bool OpenDataStream();
    PromptPackData ReadFromStream(const Record& record);

    PtrHashTable m_names{kBuckets};
    uint8_t* m_index = nullptr;
    uint32_t m_indexSize = 0;
    CWideString m_basePath;
    bool m_valid = false;
    uint8_t* m_dataImage = nullptr;
    uint32_t m_dataSize = 0;
    CFileStream* m_data = nullptr;
    uint64_t m_streamSize = 0;
};
