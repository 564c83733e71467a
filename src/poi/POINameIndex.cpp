/*
 * Reads, matches, builds and edits names kept in three record files. A lookup goes from
 * {reference, count} through ReadReferences and SortByLanguage to ReadName and MatchName; m_sorted
 * is their shared scratch list, so each ReadReferences call replaces what the last one left. A
 * build collects texts under ordinals in AddNames, and FinishWith gives them offsets once the
 * sorted order is known. A single insert finds its place with FindName, puts the bytes in and
 * shifts the stored offsets behind them, keeping a log with which AdjustOffset moves offsets held
 * elsewhere.
 */
#include "poi/POINameIndex.h"

#include <algorithm>
#include <cstring>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "poi/POISetFiles.h"

namespace {

constexpr int kFolded = CTextConverter::kIgnoreCase | CTextConverter::kFoldAccents;

// A number outside the language range, or a missing language object, gives family 0, so
// SortByLanguage ranks such languages as relatives of one another.
int32_t Family(int32_t language) {
    if (language < 0 || uint32_t(language) >= kPOILanguageCount) return 0;
    Language* object = GetLanguage();
    return object ? object->FamilyNumber(language) : 0;
}

// Bytes of a character that begins with the lead byte: 1 for a byte that cannot begin one.
int32_t StepOf(uint8_t lead) {
    // The result is at least 1 because MatchName adds it to its loop index and would stay on the
    // same byte with 0.
    const int32_t n = CTextConverter::SequenceLength(lead);
    return n > 0 ? n : 1;
}

constexpr uint8_t kFirstNonAscii = 0x80;
constexpr int32_t kMaxCharBytes = 4;

// One character of the text (text[0] not 0) as the folded comparison sees it: the bytes it takes in
// the text, and one byte standing for the bytes of its upper-case, accent-folded form that the
// comparison reads (an ASCII form is its own byte, any other one above 0x7F). Characters that compare
// equal give equal bytes.
uint8_t FoldedCharByte(const CTextConverter& converter, const char* text, int32_t* taken) {
    const uint8_t lead = uint8_t(text[0]);
    if (lead < kFirstNonAscii) {
        *taken = 1;
        // Plain arithmetic, no converter: 'k' (0x6B) becomes 0x4B, which is 'K'. A longer
        // character whose folded form is 'K' ends up with the same byte further down.
        return lead >= 'a' && lead <= 'z' ? uint8_t(lead - 'a' + 'A') : lead;
    }
    // Copied zero-padded, as the comparison copies a character out of its text.
    char bytes[kMaxCharBytes + 1] = {};
    const int32_t announced = CTextConverter::SequenceLength(lead);
    const int32_t n = announced ? announced : 1;
    bytes[0] = char(lead);
    *taken = 1;
    // Stops at a NUL inside a cut-off character. A lead byte that announces three bytes but is
    // followed by one byte and the NUL takes 2, so the caller's next step lands on the NUL and not
    // behind it.
    for (int32_t i = 1; i < n && text[i] != 0; ++i) {
        bytes[i] = text[i];
        ++*taken;
    }
    const char* mapped = converter.UpperOf(bytes);
    // Without a folded form the upper-case form stands.
    if (const char* folded = converter.FoldOf(mapped)) mapped = folded;
    const int32_t length = std::max<int32_t>(CTextConverter::SequenceLength(uint8_t(mapped[0])), 1);
    uint32_t key = 0;
    for (int32_t i = 0; i < length; ++i)
        key |= uint32_t(uint8_t(mapped[i])) << (8 * i);
    // A key below 0x80 is a form of one ASCII byte, so it meets the byte that the ASCII branch
    // returns for the same letter.
    if (key < kFirstNonAscii) return uint8_t(key);
    // XOR squeezes the bytes into one and the top bit keeps it apart from ASCII: C3 9F is packed
    // as 0x9FC3, C3 ^ 9F is 0x5C, and the result is 0xDC. Different characters may share a byte;
    // that costs one real comparison but loses no match.
    return uint8_t(key ^ (key >> 8) ^ (key >> 16) ^ (key >> 24)) | kFirstNonAscii;
}

} // namespace

// The three files are held by reference and must outlive the index. A window of 0 is raised to 1,
// so no name is read with an empty window.
POINameIndex::POINameIndex(RecordArrayFile<POIByteRecord>& names, RecordArrayFile<POIWordRecord>& buckets,
                           RecordArrayFile<POINameRefRecord>& references, uint32_t window)
    : m_names(names), m_buckets(buckets), m_references(references), m_window(window ? window : 1) {}

// ---- reading ----

bool POINameIndex::InBucketRange(const char* query, uint32_t offset) {
    const uint32_t n = m_buckets.GetCount();
    if (n == 0) return true;
    const uint32_t lo = POINameKey(query);
    uint32_t hi = lo + 1;
    // One byte leaves the second byte open, so the range for "b" runs from the key of "b" to the
    // key of "c".
    if (query && query[0] != 0 && query[1] == 0) {
        const char next[2] = {char(uint8_t(query[0]) + 1), 0};
        hi = POINameKey(next);
    }
    if (hi >= n) return false;
    POIWordRecord first, end;
    if (m_buckets.ReadAt(lo, first, 2) != 1 || m_buckets.ReadAt(hi, end, 2) != 1) return false;
    // The end is exclusive: with 100 and 140, offset 139 passes and 140 does not, and a bucket
    // with equal ends takes nothing. Reference -1 arrives as 0xFFFFFFFF, which can't lie below an
    // end.
    return first.value <= offset && offset < end.value;
}

bool POINameIndex::MatchesBucket(const char* query, int32_t reference, int32_t count) {
    if (count <= 0) return InBucketRange(query, uint32_t(reference));
    // The names of one entry may begin differently and so lie in different buckets; each is tested
    // until one fits.
    const uint32_t n = ReadReferences(reference, count);
    for (uint32_t i = 0; i < n; ++i)
        if (InBucketRange(query, m_sorted[i].record.offset)) return true;
    return false;
}

void POINameIndex::ReadName(int32_t offset, char* out) {
    out[0] = 0;
    if (offset < 0) return;
    // A search reads the names of a cell's POIs in POI order, which jumps about the cell's run of
    // sorted names: a window of one name's bytes or so, not of the whole index's, is refilled per jump.
    constexpr uint32_t kJumpWindow = 256;
    const uint32_t window = m_window < kJumpWindow ? m_window : kJumpWindow;
    // The length byte of a reference record wraps at 256: a name ends at its own NUL.
    for (int32_t i = 0; i < kPOINameBytes - 1; ++i) {
        POIByteRecord b;
        if (m_names.ReadAt(uint32_t(offset) + uint32_t(i), b, window) != 1) {
            out[i] = 0;
            return;
        }
        out[i] = char(b.value);
        if (b.value == 0) return;
    }
    // Reached only when 254 bytes went by without a NUL. The text is cut there, possibly in the
    // middle of a character.
    out[kPOINameBytes - 1] = 0;
}

// Fills m_sorted with the entry's records in stored order. A run that reaches past the file, a
// failed read or a failed append shortens the list and is not reported, so callers must go by the
// returned number and not by count.
uint32_t POINameIndex::ReadReferences(int32_t reference, int32_t count) {
    m_sorted.SetCount(0);
    if (reference < 0 || count <= 0) return 0;
    const uint32_t total = m_references.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t index = uint32_t(reference) + uint32_t(i);
        if (index >= total) break;
        SortEntry entry{};
        if (m_references.ReadAt(index, entry.record, uint32_t(count)) != 1) break;
        if (m_sorted.Append(entry) == CDynArray<SortEntry>::kFailed) break;
    }
    return m_sorted.Count();
}

void POINameIndex::SortByLanguage(int32_t language) {
    const int32_t family = Family(language);
    // Rank 0 is the language asked for, 1 another of its family, 2 the rest. Asked for language 3,
    // with 7 in its family and 12 outside it, the {language, order} records {12,0} {7,0} {3,1}
    // {3,0} come out as {3,0} {3,1} {7,0} {12,0}.
    auto rank = [&](const POINameRefRecord& r) {
        if (r.language == language) return 0;
        return Family(r.language) == family ? 1 : 2;
    };
    for (uint32_t i = 0; i < m_sorted.Count(); ++i)
        m_sorted[i].language = language;
    SortEntry* data = m_sorted.Data();
    // Stable, so records with the same language and order key keep their stored order.
    std::stable_sort(data, data + m_sorted.Count(), [&](const SortEntry& a, const SortEntry& b) {
        const int ra = rank(a.record), rb = rank(b.record);
        if (ra != rb) return ra < rb;
        if (ra != 0 && a.record.language != b.record.language) return a.record.language < b.record.language;
        return a.record.order < b.record.order;
    });
}

bool POINameIndex::FetchMatchingName(int32_t reference, int32_t count, char* out, int32_t language,
                                     const char* query, int32_t queryChars, bool contains, bool convert) {
    // With no query the first name read is accepted, even an empty one; FetchName gets its result
    // this way.
    const bool anyName = queryChars <= 0 || query == nullptr || query[0] == 0;
    if (count > 0) {
        const uint32_t n = ReadReferences(reference, count);
        if (n > 1) SortByLanguage(language);
        for (uint32_t i = 0; i < n; ++i) {
            ReadName(int32_t(m_sorted[i].record.offset), out);
            if (anyName || MatchName(out, query, queryChars, contains, convert)) return true;
        }
    } else {
        ReadName(reference, out);
        if (anyName || MatchName(out, query, queryChars, contains, convert)) return true;
    }
    // The last name refused is still in out and must not reach the caller along with false.
    out[0] = 0;
    return false;
}

bool POINameIndex::FetchName(int32_t reference, int32_t count, char* out, int32_t language) {
    FetchMatchingName(reference, count, out, language, nullptr, 0, false, false);
    // True in every case: an entry without a name shows as an empty out.
    return true;
}

bool POINameIndex::MatchName(const char* name, const char* query, int32_t queryChars, bool contains,
                             bool convert) {
    // Tested before the name, so an empty query matches even a null name.
    if (query == nullptr || query[0] == 0) return true;
    if (name == nullptr) return false;
    CTextConverter* converter = GetTextConverter();
    if (converter == nullptr) return false;
    char narrow[kPOINameBytes];
    if (convert) {
        // The converted text goes into a local buffer, so the caller's name keeps its own
        // encoding.
        Utf8ToNarrow(narrow, kPOINameBytes, name, -1);
        name = narrow;
    }
    // The comparison stops after queryChars characters, which makes it a prefix test: "bahn" with
    // 4 accepts "Bahnhof".
    if (!contains) return queryChars <= 0 || converter->CompareUtf8(name, query, kFolded, queryChars) == 0;
    // At every character of the name; a byte that begins none is stepped over alone.
    const int32_t m = NarrowToWideLength(query, -1);
    const int32_t length = int32_t(std::strlen(name));
    for (int32_t i = 0; i < length; i += StepOf(uint8_t(name[i])))
        if (converter->CompareUtf8(name + i, query, kFolded, m) == 0) return true;
    return false;
}

void POINameIndex::ReadAllNames(int32_t reference, int32_t count, OwnedPtrArray<POINameEntry>& out) {
    char text[kPOINameBytes];
    auto append = [&](int32_t offset, int32_t language, uint8_t order) {
        ReadName(offset, text);
        POINameEntry* entry = HeapNew<POINameEntry>();
        // An entry that can't be allocated is left out and the remaining names are still read.
        if (entry == nullptr) return;
        entry->text = POIDuplicateText(text, -1);
        entry->language = language;
        entry->order = order;
        // The array owns an entry only once it has taken it; a refused one would leak without this
        // delete.
        if (out.Append(entry) == CPtrArray::kFailed) HeapDelete(entry);
    };
    if (count > 0) {
        const uint32_t n = ReadReferences(reference, count);
        for (uint32_t i = 0; i < n; ++i) {
            const POINameRefRecord& r = m_sorted[i].record;
            append(int32_t(r.offset), r.language, r.order);
        }
    } else if (reference != -1) {
        append(reference, 0, 0);
    }
}

// ---- the contains pre-filter ----

void POINameIndex::AppendSearchKeys(int32_t reference, int32_t count, std::string& out) {
    CTextConverter* converter = GetTextConverter();
    char name[kPOINameBytes];
    char narrow[kPOINameBytes];
    const auto append = [&](int32_t offset) {
        ReadName(offset, name);
        Utf8ToNarrow(narrow, kPOINameBytes, name, -1);
        // Without a converter the name adds no bytes, only its closing zero. SearchKeysOfQuery
        // answers false in that state, so such keys are not searched.
        for (int32_t i = 0, taken = 1; converter && narrow[i] != 0; i += taken)
            out.push_back(char(FoldedCharByte(*converter, narrow + i, &taken)));
        // The zero keeps a run from reaching over two names: "ab" and "cd" give A B 0 C D 0, where
        // B C does not occur.
        out.push_back(0);
    };
    if (count > 0) {
        const uint32_t n = ReadReferences(reference, count);
        for (uint32_t i = 0; i < n; ++i)
            append(int32_t(m_sorted[i].record.offset));
    } else {
        append(reference);
    }
}

bool POINameIndex::SearchKeysOfQuery(const char* query, std::string& out) {
    out.clear();
    CTextConverter* converter = GetTextConverter();
    if (converter == nullptr || query == nullptr || query[0] == 0) return false;
    // MatchName compares as many characters as this count says, or fewer when the query ends first.
    const int32_t compared = NarrowToWideLength(query, -1);
    if (compared <= 0) return false;
    for (int32_t i = 0, taken = 1, chars = 0; query[i] != 0 && chars < compared; i += taken, ++chars)
        out.push_back(char(FoldedCharByte(*converter, query + i, &taken)));
    return !out.empty();
}

// ---- building ----

uint32_t POINameIndex::InternName(const char* text) {
    const std::string key(text ? text : "");
    auto found = m_ordinals.find(key);
    if (found != m_ordinals.end()) return found->second;
    const uint32_t ordinal = uint32_t(m_distinct.size());
    m_ordinals.emplace(key, ordinal);
    m_distinct.push_back(key);
    m_distinctOffsets.push_back(-1);
    return ordinal;
}

void POINameIndex::AddNames(const POINameInput* names, int32_t count) {
    POINameRefPair pair;
    if (count == 1 && names) {
        // The target is the index this entry's pair gets at the end of the method; FinishWith puts
        // the offset there.
        m_entries.Append(NameEntry{InternName(names[0].text), int32_t(m_pairs.Count()), false});
    } else if (count >= 2 && names) {
        m_references.Load();
        pair.reference = int32_t(m_references.GetCount());
        pair.count = count;
        for (int32_t i = 0; i < count; ++i) {
            POINameRefRecord record;
            // Holds the place until FinishWith knows where the text was written.
            record.offset = 0xFFFFFFFFu;
            record.length = uint8_t(std::strlen(names[i].text ? names[i].text : "") + 1);
            record.language = names[i].language;
            record.order = names[i].order;
            const int32_t index = int32_t(m_references.GetCount());
            if (m_references.Append(record) != 1) continue;
            m_entries.Append(NameEntry{InternName(names[i].text), index, true});
        }
    }
    // Appended even for an entry without names, so that EntryPairs has one pair per call.
    m_pairs.Append(pair);
}

int32_t POINameIndex::WriteName(uint32_t ordinal, bool withBucket) {
    const std::string& text = m_distinct[ordinal];
    // Texts within a build are distinct, so this meets only the last text of an earlier
    // FinishWith, which ClearBuild keeps. Its bytes are already in the file and must not be added
    // to the buckets again. The offset test covers the start, when m_lastWritten is empty and
    // would equal an empty text.
    if (m_lastOffset >= 0 && text == m_lastWritten) return m_lastOffset;
    if (!m_names.Load()) return -1;
    const int32_t offset = int32_t(m_names.GetCount());
    for (char c : text)
        if (m_names.Append(POIByteRecord{uint8_t(c)}) != 1) return -1;
    if (m_names.Append(POIByteRecord{0}) != 1) return -1;
    // Remembered only after the NUL is in, so a text that broke off halfway is not reused.
    m_lastWritten = text;
    m_lastOffset = offset;
    if (withBucket) InsertLookup(m_buckets, text.c_str(), uint32_t(offset), uint32_t(text.size() + 1));
    return offset;
}

bool POINameIndex::FinishWith(bool withBuckets) {
    // Ordinals are sorted in place of the texts, because m_entries refers to texts by ordinal.
    std::vector<uint32_t> order(m_distinct.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    CTextConverter* converter = GetTextConverter();
    if (order.size() > 1)
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const std::string& ta = m_distinct[a];
            const std::string& tb = m_distinct[b];
            // Empty texts go first. Two empty ones must give false both ways, or the sort would
            // have no valid order.
            if (ta.empty() || tb.empty()) return ta.empty() && !tb.empty();
            // FindName walks the file with this same folded comparison and stops early, so the
            // names must be written in this order. Spellings that differ only in case or accents
            // compare equal, keep the order in which they were added and are each written.
            const int c = converter ? converter->CompareUtf8(ta.c_str(), tb.c_str(), kFolded, CTextConverter::kAllChars)
                                    : ta.compare(tb);
            return c < 0;
        });
    bool written = true;
    for (uint32_t ordinal : order) {
        m_distinctOffsets[ordinal] = WriteName(ordinal, withBuckets);
        // A name that failed leaves -1, which ReadName turns into an empty text; the others are
        // still written.
        if (m_distinctOffsets[ordinal] < 0) written = false;
    }
    // The records are changed in memory, so they have to be loaded before their offsets can be
    // filled in.
    if (m_entries.Count() && !m_references.Load()) written = false;
    POINameRefRecord* records = m_references.LoadedRecords();
    const uint32_t recordCount = m_references.GetCount();
    for (uint32_t i = 0; i < m_entries.Count(); ++i) {
        const NameEntry& entry = m_entries[i];
        const int32_t offset = m_distinctOffsets[entry.ordinal];
        // The target counts reference records for an entry with several names and pairs for an
        // entry with one.
        if (entry.multiple) {
            if (records && uint32_t(entry.target) < recordCount) {
                records[entry.target].offset = uint32_t(offset);
                m_references.MarkModified();
            }
        } else if (uint32_t(entry.target) < m_pairs.Count()) {
            m_pairs[uint32_t(entry.target)].reference = offset;
        }
    }
    return written;
}

void POINameIndex::ClearBuild() {
    m_distinct.clear();
    m_distinctOffsets.clear();
    m_ordinals.clear();
    m_entries.SetCount(0);
    m_pairs.SetCount(0);
}

bool POINameIndex::InsertLookup(RecordArrayFile<POIWordRecord>& buckets, const char* text, uint32_t offset,
                                uint32_t bytes) {
    if (!buckets.Load()) return false;
    const uint32_t k = POINameKey(text);
    uint32_t n = buckets.GetCount();
    // Bucket k ends where k + 1 starts, so both records must exist. New ones copy the last value
    // and thus begin as empty buckets at the end. On an empty table, key 5 with 4 bytes at offset
    // 0 makes records 0 to 6, and record 6 becomes 4. Key 8 with 3 bytes at offset 4 then adds
    // records 7 to 9 with 4, and record 9 becomes 7: bucket 8 spans 4 to 7, while 6 and 7 stay
    // empty.
    if (k + 1 >= n) {
        POIWordRecord* held = buckets.LoadedRecords();
        const POIWordRecord last{n && held ? held[n - 1].value : 0u};
        for (; n < k + 2; ++n)
            if (buckets.Append(last) != 1) return false;
    }
    // Fetched only after the appends, so it does not matter whether growing the file moved its
    // records.
    POIWordRecord* table = buckets.LoadedRecords();
    if (table == nullptr) return false;
    // The start of bucket k does not grow with the text, which lies inside that bucket; it can
    // only be lowered.
    if (offset < table[k].value) table[k].value = offset;
    for (uint32_t i = k + 1; i < n; ++i)
        table[i].value += bytes;
    buckets.MarkModified();
    return true;
}

// ---- single inserts ----

namespace {

// The name at the offset (at most kPOINameBytes bytes with its NUL) and the bytes it spans, NUL
// included; a name with no NUL within the limit spans what was read, so the walk always moves on.
uint32_t ReadWalkName(RecordArrayFile<POIByteRecord>& names, uint32_t window, uint32_t offset, uint32_t end,
                      char* out) {
    uint32_t n = 0;
    for (; n < uint32_t(kPOINameBytes) - 1 && offset + n < end; ++n) {
        POIByteRecord b;
        if (names.ReadAt(offset + n, b, window) != 1) break;
        out[n] = char(b.value);
        if (b.value == 0) return n + 1;
    }
    out[n] = 0;
    return n ? n : 1;
}

} // namespace

int32_t POINameIndex::FindName(RecordArrayFile<POIByteRecord>& names, RecordArrayFile<POIWordRecord>& buckets,
                               uint32_t window, const char* text, uint32_t* offset) {
    if (text == nullptr) text = "";
    const uint32_t size = names.GetCount();
    const uint32_t tableLength = buckets.GetCount();
    const uint32_t k = POINameKey(text);
    // The whole file is the range until a bucket record narrows it; each bound is narrowed on its
    // own, so a table that ends at k still gives the start.
    uint32_t start = 0, end = size;
    POIWordRecord entry;
    if (k < tableLength && buckets.ReadAt(k, entry, 4096) == 1) start = entry.value;
    if (k + 1 < tableLength && buckets.ReadAt(k + 1, entry, 4096) == 1) end = entry.value;
    // A bucket table from the medium may point past its names file.
    if (end > size) end = size;
    // Crossed bounds become an empty range: nothing is walked and the answer is 0 with the end as
    // the place.
    if (start > end) start = end;
    CTextConverter* converter = GetTextConverter();
    char name[kPOINameBytes];
    uint32_t at = start;
    while (at < end) {
        const uint32_t span = ReadWalkName(names, window ? window : 1, at, end, name);
        const int c = converter ? converter->CompareUtf8(text, name, kFolded, CTextConverter::kAllChars)
                                : std::strcmp(text, name);
        if (c == 0 && std::strcmp(text, name) == 0) {
            *offset = at;
            return 1;
        }
        // The names are sorted, so nothing equal can follow. With "Bad", "Bahn" and "Berg" at 0, 4
        // and 9 and no bucket table, "Bar" passes the first two and stops at "Berg": the answer is
        // 0 with offset 9.
        if (c < 0) break;
        at += span;
    }
    *offset = at < end ? at : end;
    return 0;
}

bool POINameIndex::InsertText(RecordArrayFile<POIByteRecord>& names, const char* text, uint32_t offset) {
    if (!names.Load()) return false;
    const size_t length = std::strlen(text ? text : "");
    std::vector<POIByteRecord> bytes(length + 1);
    for (size_t i = 0; i < length; ++i)
        bytes[i].value = uint8_t(text[i]);
    bytes[length].value = 0;
    // An offset past the end means appending.
    if (offset > names.GetCount()) offset = names.GetCount();
    return names.Insert(offset, bytes.data(), uint32_t(bytes.size())) == int32_t(bytes.size());
}

bool POINameIndex::InsertNames(const POINameInput* items, int32_t count, bool withBuckets, uint8_t* inserted,
                               int32_t* reference, uint8_t* countByte) {
    // The log covers one call, so offsets held elsewhere must go through AdjustOffset before the
    // next InsertNames.
    m_log.clear();
    *inserted = 0;
    if (items == nullptr || count <= 0) return true;
    if (!m_references.Load()) return false;
    // The entry's own records wait in made and are appended last, so this number parts the older
    // records, which still need shifting, from the new ones.
    const uint32_t heldBefore = m_references.GetCount();
    std::vector<POINameRefRecord> made;
    for (int32_t i = 0; i < count; ++i) {
        const char* text = items[i].text ? items[i].text : "";
        const uint32_t bytes = uint32_t(std::strlen(text) + 1);
        uint32_t p = 0;
        // Looked up after the earlier texts went in, so a text given twice is found the second
        // time and stored once.
        if (!Find(text, &p)) {
            if (!InsertText(m_names, text, p)) return false;
            if (withBuckets && !InsertLookup(m_buckets, text, p, bytes)) return false;
            m_log.push_back({p, bytes});
            *inserted = 1;
            // The entry's own names at or after the new text moved up with it.
            for (POINameRefRecord& r : made)
                if (r.offset >= p) r.offset += bytes;
        }
        POINameRefRecord record;
        record.offset = p;
        record.length = uint8_t(bytes);
        record.language = items[i].language;
        record.order = items[i].order;
        made.push_back(record);
    }
    // Replayed in the order of insertion, since each offset is valid for the file as it was then.
    // After 6 bytes at 50 and then 4 bytes at 20, an old offset of 48 becomes 52; in reverse order
    // it would pass 50 on the way and end at 58.
    if (*inserted)
        for (const Insertion& e : m_log)
            ShiftReferences(e.offset, e.length, heldBefore);
    if (made.size() == 1) {
        *reference = int32_t(made[0].offset);
        *countByte = 0;
        return true;
    }
    *reference = int32_t(heldBefore);
    *countByte = uint8_t(made.size());
    // These offsets were kept current while the texts went in, so the records are appended as they
    // are, after the shift.
    for (const POINameRefRecord& r : made)
        if (m_references.Append(r) != 1) return false;
    return true;
}

void POINameIndex::ShiftReferences(uint32_t offset, uint32_t length, uint32_t records) {
    POINameRefRecord* held = m_references.LoadedRecords();
    if (held == nullptr) return;
    const uint32_t n = std::min(records, m_references.GetCount());
    // A name that began exactly at the offset moves too, because the new text now stands in front
    // of it.
    for (uint32_t i = 0; i < n; ++i)
        if (held[i].offset >= offset) held[i].offset += length;
    m_references.MarkModified();
}

void POINameIndex::AdjustOffset(uint32_t* offset) const {
    // As an unsigned number, -1 lies past every insertion and would wrap round to a small,
    // valid-looking offset.
    if (*offset == 0xFFFFFFFFu) return;
    for (const Insertion& e : m_log)
        if (*offset >= e.offset) *offset += e.length;
}

void POINameIndex::Reset() {
    m_names.Clear();
    m_buckets.Clear();
    m_references.Clear();
    m_log.clear();
    // The last text written must be forgotten along with the file, or WriteName could answer with
    // an offset into names that are gone.
    ResetBuild();
}
