// One name index of a main POI set: the names file (8-bit texts ending in a NUL, addressed by byte
// offset), its bucket table (record k: offset of the first name whose bucket key is k) and the
// reference records of entries with several names. An entry names its names by {reference, count}:
// count 0, the reference is the offset of its only name (-1: none); count n, the reference is the
// first of n consecutive reference records.
//
// Reading: the bucket test decides on the query's first two bytes before any text is read; names of
// several languages are tried in language order (the current language by order key, then its family,
// then the others, each by language and order key). Names are read through a read window of the names
// file (16 KB for POI names, 256 bytes for the others).
//
// Building (the set build): AddNames once per entry, in entry order, then Finish (or FinishWithBuckets)
// writes every distinct name once, sorted, and puts the final offsets into the reference records and
// into the entries' {reference, count} pairs.
//
// Every offset and count comes from the set's files: reads past a file give NUL bytes, a name ends at
// its NUL or after 254 bytes. One thread at a time (callers hold the set's lock).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "dqorutil/CDynArray.h"
#include "dqorutil/OwnedPtrArray.h"
#include "poi/POINameRefRecord.h"
#include "poi/POIRecords.h"
#include "poi/POIWordRecord.h"
#include "poi/RecordArrayFile.h"

constexpr uint32_t kPOINameWindow = 16384;
constexpr uint32_t kPOIOtherNameWindow = 256;
// A name read back holds at most this many bytes and its NUL.
constexpr int32_t kPOINameBytes = 255;
constexpr uint32_t kPOILanguageCount = 52;

// A name of an entry handed to the builder.
struct POINameInput {
    const char* text = nullptr;
    uint8_t language = 0;
    uint8_t order = 0;
};

// What an entry refers to after the build: {offset, 0} for one name, {first record, n} for several,
// {-1, 0} for none.
struct POINameRefPair {
    int32_t reference = -1;
    int32_t count = 0;
};

class POINameIndex {
public:
    POINameIndex(RecordArrayFile<POIByteRecord>& names, RecordArrayFile<POIWordRecord>& buckets,
                 RecordArrayFile<POINameRefRecord>& references, uint32_t window);
    POINameIndex(const POINameIndex&) = delete;
    POINameIndex& operator=(const POINameIndex&) = delete;

    // ---- reading ----
    // The names at the offset can begin with the query: a one-byte query spans its key up to the key of
    // the next byte, a longer one its own bucket. True without a bucket table; false when the upper key
    // lies past the table.
    bool InBucketRange(const char* query, uint32_t offset);
    bool MatchesBucket(const char* query, int32_t reference, int32_t count);
    // The name at the offset into out (kPOINameBytes bytes): up to its NUL, at most 254 bytes; empty
    // for offset -1.
    void ReadName(int32_t offset, char* out);
    // The first name in language order that MatchName accepts (any name for an empty query); out
    // empty and false when none does.
    bool FetchMatchingName(int32_t reference, int32_t count, char* out, int32_t language, const char* query,
                           int32_t queryChars, bool contains, bool convert);
    // The first name in language order.
    bool FetchName(int32_t reference, int32_t count, char* out, int32_t language);
    // Case and accents folded: the name begins with the query's first queryChars characters, or with
    // contains the query occurs anywhere in it. An empty query matches everything. With convert the
    // name is made 8-bit text first.
    static bool MatchName(const char* name, const char* query, int32_t queryChars, bool contains, bool convert);
    // Every name of the entry, in stored order, with its language and order key.
    void ReadAllNames(int32_t reference, int32_t count, OwnedPtrArray<POINameEntry>& out);

    // ---- the contains pre-filter ----
    // A search that looks for a text anywhere in the names keeps, per cell, one byte per character of
    // every name FetchMatchingName would try (each converted as with convert, then case and accents
    // folded as MatchName compares them, folded characters that compare equal giving equal bytes), a
    // zero byte after each name. A name that MatchName accepts with contains then holds the query's
    // bytes (SearchKeysOfQuery) as one run, so an entry without that run is no match; one with it is
    // asked the real way.
    void AppendSearchKeys(int32_t reference, int32_t count, std::string& out);
    // The bytes a name accepting the query must hold; false when the query gives no such bytes (then
    // every name is asked the real way).
    static bool SearchKeysOfQuery(const char* query, std::string& out);

    // ---- building ----
    // The entry's names; its pair is the next of EntryPairs.
    void AddNames(const POINameInput* names, int32_t count);
    // The ordinal of the distinct text, made when new.
    uint32_t InternName(const char* text);
    bool Finish() { return FinishWith(false); }
    // Finish, each new name also registered in the bucket table.
    bool FinishWithBuckets() { return FinishWith(true); }
    // The entries' pairs, in AddNames order; valid after Finish until ClearBuild.
    const CDynArray<POINameRefPair>& EntryPairs() const { return m_pairs; }
    // Forgets the entries and names added; the last name written stays known.
    void ClearBuild();
    // ClearBuild, and the last name written forgotten too (the names file was emptied).
    void ResetBuild() {
        ClearBuild();
        m_lastWritten.clear();
        m_lastOffset = -1;
    }

    // After a text of (bytes - 1) characters went in at offset: bucket k starts there at the latest,
    // and every later bucket moves up by bytes.
    static bool InsertLookup(RecordArrayFile<POIWordRecord>& buckets, const char* text, uint32_t offset,
                             uint32_t bytes);

    // ---- single inserts ----
    // Within the text's bucket (the whole names file without a bucket table): 1 and the offset of the
    // name equal to it byte for byte, or 0 and the offset of the first name sorting after it (where it
    // is to go). Names that differ from it only in case or accents are stepped over, so a text is never
    // answered by another's spelling.
    static int32_t FindName(RecordArrayFile<POIByteRecord>& names, RecordArrayFile<POIWordRecord>& buckets,
                            uint32_t window, const char* text, uint32_t* offset);
    int32_t Find(const char* text, uint32_t* offset) {
        return FindName(m_names, m_buckets, m_window, text, offset);
    }
    // The text and its NUL put into the names file at the offset; false when it could not be stored.
    static bool InsertText(RecordArrayFile<POIByteRecord>& names, const char* text, uint32_t offset);
    // The entry's names into the index: each text not held yet goes in at its sorted place (and, with
    // buckets, into the bucket table), every reference record held before moves with it. One name:
    // reference its offset, count 0; several: the first of their new reference records, count n; none:
    // reference and count left as they are. inserted: whether any text went in; the log of the
    // insertions then moves offsets held outside the index (AdjustOffset). False when a file could not
    // be changed.
    bool InsertNames(const POINameInput* items, int32_t count, bool withBuckets, uint8_t* inserted,
                     int32_t* reference, uint8_t* countByte);
    // Every offset of the reference records (the first `records` of them) at or past offset grows by
    // length.
    void ShiftReferences(uint32_t offset, uint32_t length, uint32_t records);
    // An offset held outside the index moved by the last InsertNames' texts; -1 stays.
    void AdjustOffset(uint32_t* offset) const;
    // Names, bucket table and references emptied in memory.
    void Reset();

private:
    struct SortEntry {
        POINameRefRecord record;
        int32_t language;
    };
    struct NameEntry {
        uint32_t ordinal;
        int32_t target;
        bool multiple;
    };

    uint32_t ReadReferences(int32_t reference, int32_t count);
    void SortByLanguage(int32_t language);
    int32_t WriteName(uint32_t ordinal, bool withBucket);
    bool FinishWith(bool withBuckets);

    RecordArrayFile<POIByteRecord>& m_names;
    RecordArrayFile<POIWordRecord>& m_buckets;
    RecordArrayFile<POINameRefRecord>& m_references;
    const uint32_t m_window;
    CDynArray<SortEntry> m_sorted{8};

    // build state
    std::vector<std::string> m_distinct;
    std::vector<int32_t> m_distinctOffsets;
    std::unordered_map<std::string, uint32_t> m_ordinals;
    CDynArray<NameEntry> m_entries{64};
    CDynArray<POINameRefPair> m_pairs{64};
    std::string m_lastWritten;
    int32_t m_lastOffset = -1;

    // The last InsertNames' texts: where each went (in the file as it was then) and its bytes.
    struct Insertion {
        uint32_t offset;
        uint32_t length;
    };
    std::vector<Insertion> m_log;
};
