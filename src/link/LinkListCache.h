// The street-name affix lists: prefixes ("street.pfx"), suffixes ("street.sfx") and street types
// ("street.typ"), each a data file of 36-byte records read by row through a one-record file. The
// composer of street names asks for one word at a time, on any thread.
//
// Locks: one lock guards the lazy fill and every read, since the three record files keep one current
// record each. A record is copied out under the lock (AffixRecord), so a caller never holds a pointer
// into a buffer another thread may refill.
//
// Failure: a missing or short file gives its list a count of 0; a row at or beyond the count, or one
// that cannot be read whole, answers 0 and leaves the output cleared.
#pragma once

#include <cstdint>

#include "data/RecordFile.h"
#include "dqorutil/CritSectionLock.h"

class DataFileRegistry;

// One word of an affix list, its texts terminated copies of the zero-padded fields.
struct AffixRecord {
    static constexpr uint32_t kSize = 36;
    static constexpr uint32_t kValidAt = 0;
    static constexpr uint32_t kFlagsAt = 2;
    static constexpr uint32_t kShortAt = 4;
    static constexpr uint32_t kShortBytes = 8;
    static constexpr uint32_t kFullAt = 12;
    static constexpr uint32_t kFullBytes = 24;

    // Street-type flags; prefixes and suffixes use kAttached only.
    static constexpr uint16_t kBeforeName = 0x01;
    static constexpr uint16_t kAfterName = 0x02;
    static constexpr uint16_t kAttached = 0x04;
    static constexpr uint16_t kSpaceAfter = 0x08;

    int16_t valid = 0; // 0: the word is absent
    uint16_t flags = 0;
    char shortForm[kShortBytes + 1] = {};
    char fullForm[kFullBytes + 1] = {};

    static AffixRecord Read(const uint8_t* p);
    // The form the composer appends: the abbreviation or the full word.
    const char* Word(bool abbreviate) const { return abbreviate ? shortForm : fullForm; }
};

class LinkListCache {
public:
    static constexpr int32_t kPrefixFile = 2;
    static constexpr int32_t kSuffixFile = 3;
    static constexpr int32_t kTypeFile = 4;

    // Files come from the registry given, or the Data module's when it is null.
    explicit LinkListCache(DataFileRegistry* registry = nullptr);
    LinkListCache(const LinkListCache&) = delete;
    LinkListCache& operator=(const LinkListCache&) = delete;

    // Counts the three lists once; 1.
    int Fill();
    // 1 with record n of the list in out, else 0 (out cleared).
    int GetPrefixRecord(uint32_t n, AffixRecord* out) { return Get(m_prefixes, m_prefixCount, n, out); }
    int GetSuffixRecord(uint32_t n, AffixRecord* out) { return Get(m_suffixes, m_suffixCount, n, out); }
    int GetTypeRecord(uint32_t n, AffixRecord* out) { return Get(m_types, m_typeCount, n, out); }
    uint32_t TypeCount();

private:
    int Get(RecordFile<AffixRecord::kSize>& file, const uint32_t& count, uint32_t n, AffixRecord* out);
    void FillLocked();

    CritSectionLock m_lock;
    RecordFile<AffixRecord::kSize> m_prefixes;
    RecordFile<AffixRecord::kSize> m_suffixes;
    RecordFile<AffixRecord::kSize> m_types;
    // Guarded by m_lock.
    bool m_filled = false;
    uint32_t m_prefixCount = 0;
    uint32_t m_suffixCount = 0;
    uint32_t m_typeCount = 0;
};
