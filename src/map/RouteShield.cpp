/*
 * Picks the links that carry a shield, caches the route data they share and turns a route record
 * into texts, kind and style. A key of two codes and two prefix words names a route combination;
 * the table finds a record by the key's hash, and a caller can insert a copy after a miss. The
 * table owns one reference to each stored record, so a trimmed one lives on while another holder
 * keeps its own. Look-ups advance a stamp by which trimming ranks the records.
 */
#include "map/RouteShield.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "dqorutil/CHeap.h"
#include "region/RouteCoder.h"

namespace {

constexpr uint8_t kUsJurisdiction = 224;
constexpr uint8_t kNoLetterSuffixJurisdiction = 37;

uint32_t Rot16(uint32_t v) {
    return (v << 16) | (v >> 16);
}

// The zero fill leaves no stale bytes behind a short prefix and ends the text. Longer prefixes are
// cut to four characters, and null gives an empty one.
void CopyPrefix(char (&out)[RouteShieldRecord::kPrefixBytes], const char* prefix) {
    std::memset(out, 0, sizeof out);
    if (prefix) std::memcpy(out, prefix, strnlen(prefix, RouteShieldRecord::kPrefixBytes - 1));
}

// "%s%ld", or "%ld%s" with the number first.
void RouteText(char* out, const char* prefix, int32_t number, bool numberFirst) {
    if (numberFirst)
        std::snprintf(out, ShieldText::kTextBytes, "%ld%s", long(number), prefix);
    else
        std::snprintf(out, ShieldText::kTextBytes, "%s%ld", prefix, long(number));
}

void Set(char* out, const char* text) {
    std::snprintf(out, ShieldText::kTextBytes, "%s", text);
}

// The suffix word before the text (a blank between when the word is longer than two characters) or,
// with after set, a blank and the word after it.
void AttachSuffix(char* text, const char* word, bool after) {
    // A separate buffer is needed because text is both source and target, and snprintf must not
    // read the buffer it writes. Set then cuts the result to 15 characters.
    char joined[2 * ShieldText::kTextBytes + 4];
    if (after)
        std::snprintf(joined, sizeof joined, "%s %s", text, word);
    else
        std::snprintf(joined, sizeof joined, "%s%s%s", word, std::strlen(word) > 2 ? " " : "", text);
    Set(text, joined);
}

} // namespace

uint32_t RouteShieldKey::Hash() const {
    // The rotation makes the order of the routes count: without it, exchanging the first and
    // second would give the same hash. Different keys can still collide, so FindAndTouch compares
    // the whole key.
    return prefixA ^ Rot16(codeB ^ prefixB) ^ codeA;
}

uint32_t RouteShield_PrefixWord(const char* prefix) {
    uint8_t bytes[4] = {};
    // Bytes after the first zero stay out of the word, and four characters need no terminator.
    // "US" gives 0x55 | 0x53 << 8 = 0x5355; null gives 0.
    if (prefix) std::memcpy(bytes, prefix, strnlen(prefix, 4));
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

RouteShieldRecord* RouteShieldRecord::New() {
    void* block = CHeap::AllocOrFallback(sizeof(RouteShieldRecord), "RouteShieldRecord", true, false);
    return block ? new (block) RouteShieldRecord : nullptr;
}

int32_t RouteShieldRecord::Release() {
    const int32_t left = --m_refs;
    if (left <= 0) {
        // New built the object in a raw block with placement new, so destructor and free are
        // separate steps. After a return of 0 the caller must not touch the record.
        this->~RouteShieldRecord();
        ProgramFree(this);
        return 0;
    }
    return left;
}

void RouteShieldRecord::InitKey(uint32_t a, const char* pa, uint32_t b, const char* pb) {
    // The default record overwrites numbers, suffixes and classes left from earlier use. The
    // prefix arguments are read after this reset, so they must not point into this record.
    RouteShieldRecord blank;
    CopyFields(blank);
    codeA = a;
    codeB = b;
    CopyPrefix(prefixA, pa);
    CopyPrefix(prefixB, pb);
}

void RouteShieldRecord::CopyFields(const RouteShieldRecord& s) {
    codeA = s.codeA;
    std::memcpy(prefixA, s.prefixA, sizeof prefixA);
    prefixA[kPrefixBytes - 1] = 0;
    numberFirstA = s.numberFirstA;
    numberA = s.numberA;
    codeB = s.codeB;
    std::memcpy(prefixB, s.prefixB, sizeof prefixB);
    prefixB[kPrefixBytes - 1] = 0;
    numberFirstB = s.numberFirstB;
    numberB = s.numberB;
    suffixIndexA = s.suffixIndexA;
    suffixIndexB = s.suffixIndexB;
    suffixAfterA = s.suffixAfterA;
    suffixAfterB = s.suffixAfterB;
    jurisdiction = s.jurisdiction;
    roadClass = s.roadClass;
    routeClassA = s.routeClassA;
}

// Built from the fields on each call. The codes and prefixes of a stored record must stay as they
// are, or a look-up would search the wrong bucket.
RouteShieldKey RouteShieldRecord::Key() const {
    return {codeA, RouteShield_PrefixWord(prefixA), codeB, RouteShield_PrefixWord(prefixB)};
}

const char* RouteShieldRecord::SuffixA() const {
    return region::RouteCoder::SuffixText(suffixIndexA);
}
const char* RouteShieldRecord::SuffixB() const {
    return region::RouteCoder::SuffixText(suffixIndexB);
}

RouteHash::RouteHash() : PtrHashTable(kBuckets) {}

RouteHash::~RouteHash() {
    // The base destructor would free records that links may still hold: drop our references here.
    Clear();
}

// Letting go of an element drops the table's reference instead of deleting the record, which a
// link or a placed shield may still hold.
void RouteHash::ReleaseElement(Element* element) {
    if (element) static_cast<RouteShieldRecord*>(element)->Release();
}

void RouteHash::Touch(RouteShieldRecord& record) {
    record.inUse = 1;
    record.lastUse = m_stamp;
    ++record.useCount;
}

RouteShieldRecord* RouteHash::FindAndTouch(const RouteShieldKey& key) {
    ++m_stamp;
    ++m_lookups;
    for (Node* node = BucketHead(BucketOf(key.Hash())); node; node = node->next) {
        auto* record = static_cast<RouteShieldRecord*>(node->element);
        if (record && record->Key() == key) {
            Touch(*record);
            return record;
        }
    }
    return nullptr;
}

RouteShieldRecord* RouteHash::InsertCopy(const RouteShieldRecord& source) {
    RouteShieldRecord* record = RouteShieldRecord::New();
    if (record == nullptr) return nullptr;
    record->CopyFields(source);
    const uint32_t before = Count();
    Insert(record); // the table takes over the creation reference
    // Success is read from the element count: if it did not grow, the creation reference is still
    // ours and Release frees the copy. On success the caller gets a borrowed pointer and needs
    // AddRef to keep it.
    if (Count() == before) {
        record->Release();
        return nullptr;
    }
    Touch(*record);
    return record;
}

uint32_t RouteHash::InUseCount() const {
    uint32_t n = 0;
    for (uint32_t b = 0; b < BucketCount(); ++b)
        for (Node* node = BucketHead(b); node; node = node->next)
            if (node->element && static_cast<RouteShieldRecord*>(node->element)->inUse) ++n;
    return n;
}

void RouteHash::Trim(uint32_t keepInUse, uint32_t keepTotal) {
    // Reset before the early return too, so TrimIfDue waits for another 301 look-ups even when
    // nothing had to go.
    m_lookups = 0;
    if (InUseCount() <= keepInUse && Count() <= keepTotal) return;
    CDynArray<Element*> all(Count() + 1);
    CollectElements(&all);
    Element** first = all.Data();
    if (first == nullptr) return;
    std::sort(first, first + all.Count(), [](Element* x, Element* y) {
        const auto* a = static_cast<RouteShieldRecord*>(x);
        const auto* b = static_cast<RouteShieldRecord*>(y);
        if (a->inUse != b->inUse) return a->inUse > b->inUse;
        if (a->lastUse != b->lastUse) return a->lastUse > b->lastUse;
        return a->useCount > b->useCount;
    });
    // With 1000 records and both limits at 700, positions 700 to 999 lose their in-use mark and
    // are then removed. The loop walks a separate array of pointers, so removal does not disturb
    // it.
    for (uint32_t i = keepInUse; i < all.Count(); ++i) static_cast<RouteShieldRecord*>(first[i])->inUse = 0;
    for (uint32_t i = keepTotal; i < all.Count(); ++i) Remove(first[i]);
}

void RouteHash::TrimIfDue() {
    if (m_lookups > kTrimAfterLookups) Trim(kKeepInUse, kKeepTotal);
}

void RouteHash::Empty() {
    Clear();
    m_lookups = 0;
}

bool RouteShield_LinkQualifies(uint32_t gridLevel, uint32_t roadClass, uint32_t length) {
    struct Rule {
        uint32_t classes; // bit n: road class n allowed
        uint32_t minLength;
    };
    static constexpr Rule kRules[4] = {
        {1u << 1 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 6 | 1u << 8, 100},
        {1u << 1 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 6, 250},
        {1u << 1 | 1u << 2 | 1u << 3, 2000},
        {1u << 1 | 1u << 2, 5000},
    };
    if (gridLevel > 3 || roadClass > 15) return false;
    const Rule& rule = kRules[gridLevel];
    // Bit 31 is masked off before the comparison. At grid level 2, class 3 with length 2500
    // passes, while class 4 fails at any length.
    return (rule.classes >> roadClass & 1) != 0 && (length & 0x7FFFFFFF) >= rule.minLength;
}

const char* RouteShield_SuffixAbbreviation(const char* word) {
    static constexpr const char* kPairs[][2] = {{"Alternate", "Alt"}, {"Business", "Bus"},  {"Bypass", "Byp"},
                                                 {"Extension", "Ext"}, {"Loop", "Loop"},     {"Old", "Old"},
                                                 {"Spur", "Spur"},     {"Truck", "Trk"}};
    if (word == nullptr) return nullptr;
    // The match is exact and case-sensitive. Loop, Old and Spur map to themselves because null
    // tells ComposeShieldText to add no suffix row.
    for (const auto& pair : kPairs)
        if (std::strcmp(word, pair[0]) == 0) return pair[1];
    return nullptr;
}

ShieldText ComposeShieldText(const RouteShieldRecord& r, int32_t level) {
    ShieldText out;
    const bool detailed = level > 7;
    const bool us = r.jurisdiction == kUsJurisdiction;
    const char* suffixA = r.SuffixA();
    const char* suffixB = r.SuffixB();

    RouteText(out.text1, r.prefixA, r.numberA, r.numberFirstA);
    if (detailed && r.numberB > 0 && r.numberB != r.numberA) RouteText(out.text2, r.prefixB, r.numberB, r.numberFirstB);

    if (*suffixA && detailed) {
        if (us) {
            if (const char* abbreviation = RouteShield_SuffixAbbreviation(suffixA)) {
                // Rows move down starting with the last; the other order would overwrite text2
                // before it was saved. Without prefixes, 20 with Business and a second route 45
                // become "Bus", "20", "45".
                Set(out.text3, out.text2);
                Set(out.text2, out.text1);
                Set(out.text1, abbreviation);
            }
        } else {
            AttachSuffix(out.text1, suffixA, r.suffixAfterA);
        }
    }
    // AttachSuffix is not reached below level 8, so a one-letter suffix is joined here: "A" and 7
    // give "A7".
    if (!detailed && std::strlen(suffixA) == 1 && !r.suffixAfterA && !us &&
        r.jurisdiction != kNoLetterSuffixJurisdiction && !r.numberFirstA) {
        char joined[2 * ShieldText::kTextBytes];
        std::snprintf(joined, sizeof joined, "%s%s", suffixA, out.text1);
        Set(out.text1, joined);
    }
    if (*suffixB && detailed) {
        if (us) {
            const char* abbreviation = RouteShield_SuffixAbbreviation(suffixB);
            // A suffix on the first route keeps the second one's from being shown. Routes 20 and
            // 45 with Truck on the second become "20", "Trk", "45".
            if (*suffixA == 0 && abbreviation) {
                Set(out.text3, out.text2);
                Set(out.text2, abbreviation);
            }
        } else {
            AttachSuffix(out.text2, suffixB, r.suffixAfterB);
        }
    }

    const bool suffixBefore = !r.suffixAfterA;
    auto namedA = [&](const char* letter) {
        // The road letter may be stored as the prefix or as a suffix placed before the number; a
        // suffix placed after it does not choose the style.
        return std::strcmp(r.prefixA, letter) == 0 || (suffixBefore && std::strcmp(suffixA, letter) == 0);
    };
    if (us && r.routeClassA == 1) {
        out.kind = 2;
        out.style = "InterstateBlue";
        out.text2[0] = out.text3[0] = 0;
    } else if (us && r.routeClassA == 2) {
        out.kind = 1;
        out.style = "USRoad";
    } else if (us) {
        out.kind = 0;
        out.style = "StateRoad";
    } else if (namedA("M") && r.numberA < 100) {
        out.kind = 4;
        out.style = "EuropeMotorway";
        out.text3[0] = 0;
    } else if ((namedA("A") || namedA("E")) && r.jurisdiction != kNoLetterSuffixJurisdiction) {
        out.kind = 5;
        out.style = "EuropeState";
        out.text3[0] = 0;
    } else {
        out.kind = 6;
        out.style = "EuropeTertiary";
        out.text3[0] = 0;
    }
    return out;
}

int RectsDiffer(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom ? 0 : 1;
}
