// Image packs: many skin images in one index-and-data container (IndexDataFile.h), each index record
// naming one image: its data offset and length, state flags, display class, size and base name. The
// image cache opens every pack it finds, registers each record in its catalogue and reads a record's
// bytes when the image is first needed.
//
// Record layout, little-endian: length (4), data offset (4), data length (4), state flags (2, signed),
// display class (1), one byte not read, width (2, signed), height (2, signed), the base name (8-bit,
// zero-terminated), filler up to the length. A record is taken only when its length covers the fixed
// part and one name byte (kMinRecordLength) and its name's terminator lies inside it.
//
// Records stay where they lie in the index buffer; the table of 1543 chained buckets holds nodes that
// point at them. Find compares names ignoring case; the bucket hashes the case-folded name, so a name
// in another case lands in the same bucket.
//
// No lock: the image cache searches and reads its packs under its own lock.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "grfxengine/IndexDataFile.h"

// A record of the index as the program sees it: the fields read out, the name pointing into the index.
struct PackIndexRecord {
    uint32_t dataOffset = 0;
    uint32_t dataLength = 0;
    int16_t flags = 0;
    uint8_t displayClass = 0;
    int16_t width = 0;
    int16_t height = 0;
    const char* name = nullptr;
};

// The hash of an image name, over its case-folded UTF-16 units: 0 for no units; else
// c[0] ^ ((c[n/3] ^ (c[2n/3] << 8)) << 8) ^ n, and ^ (c[n-1] << 24) when n > 1.
uint32_t HashImageName(const char16_t* name, int32_t length);

class ImagePack {
public:
    static constexpr uint32_t kBuckets = 1543;
    static constexpr uint32_t kMinRecordLength = 21;
    static constexpr uint32_t kNameOffset = 20;

    // Opens "<base>.inx" and "<base>.dat"; see Loaded.
    explicit ImagePack(const CWideString& base, bool dataInMemory = false);
    ~ImagePack();
    ImagePack(const ImagePack&) = delete;
    ImagePack& operator=(const ImagePack&) = delete;

    bool Loaded() const { return m_file.Loaded(); }
    const CWideString& Path() const { return m_file.Path(); }
    uint32_t RecordCount() const { return m_count; }

    // The record with the key's name (any case), flags and class; the one added last wins. Null when
    // there is none.
    const PackIndexRecord* Find(const PackIndexRecord& key) const;
    const uint8_t* ReadData(uint32_t offset, uint32_t length) { return m_file.ReadData(offset, length); }
    void FreeData(const uint8_t* bytes) { m_file.FreeData(bytes); }
    using RecordFunction = void (*)(const PackIndexRecord& record, void* argument);
    // Buckets in order, each chain from its front.
    void ForEachRecord(RecordFunction function, void* argument) const;
    // Inserts at the front of the record's chain; the name must outlive the pack. False without memory.
    bool AddRecord(const PackIndexRecord& record);
    void Close();

    static uint32_t BucketOf(const char* name, int16_t flags, uint8_t displayClass);
    // Whether the bytes make a sound image record (the container has checked the length).
    static bool IsSoundRecord(const uint8_t* bytes, uint32_t length);
    static PackIndexRecord ReadRecord(const uint8_t* bytes);

private:
    struct Node {
        PackIndexRecord record;
        Node* next;
    };
    static void Visit(const uint8_t* bytes, uint32_t length, void* context);

    Node* m_buckets[kBuckets] = {};
    uint32_t m_count = 0;
    IndexDataFile m_file;
};

// The image cache's packs, owned: deleting the list (or Clear) closes and frees every pack.
using ImagePackList = OwnedPtrArray<ImagePack>;
