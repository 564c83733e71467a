/*
 * Stores matches by value in one growable block, copies and resets them, collects the numbers
 * nearest a target, and decides which of two cities or stops comes first. In MatchArray the first
 * m_count slots hold constructed records and the rest, up to m_capacity, are raw memory. Append
 * goes through Grow to Reserve, SetCount straight to Reserve; either may move the records, so a
 * pointer or reference into the array must not be kept across them. The comparators test one key
 * after another and return at the first that differs.
 */
#include "geocode/MatchContainers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dqorutil/CHeap.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/Rounding.h"
#include "dqorutil/TextCompare.h"

namespace {

constexpr int8_t kLargeCity = 5;
constexpr int8_t kTypeAheadTop = 6;
constexpr int8_t kTypeAheadMiddle = 4;
constexpr int8_t kTypeAheadLow = 2;

int Sign(int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

int32_t Length(const char16_t* text) {
    int32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// UTF-16 code-unit order: -1 or 1 at the first differing unit.
int CompareUnits(const char16_t* a, const char16_t* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return Sign(int64_t(*a) - int64_t(*b));
}

int CompareWide(const CWideString& a, const CWideString& b) {
    return CompareUnits(a.GetBuffer(), b.GetBuffer());
}

// The number a name begins with, 0 when it begins with no digit. The loop ends once n reaches
// INT32_MAX; its last step adds one digit to a smaller value, which 64 bits hold, and the result
// is cut to 2147483647.
int32_t LeadingNumber(const char16_t* text) {
    int64_t n = 0;
    for (; *text >= u'0' && *text <= u'9' && n < INT32_MAX; ++text)
        n = n * 10 + (*text - u'0');
    return int32_t(n > INT32_MAX ? INT32_MAX : n);
}

// Size 6 and up leads whatever the names are. Names then go by leading number, so "2 Rivers"
// precedes "10 Rivers", and only then by text.
int CompareCities(const StopRecord* a, const StopRecord* b, bool lettersAndDigits) {
    if ((a->Size >= kTypeAheadTop) != (b->Size >= kTypeAheadTop)) return a->Size >= kTypeAheadTop ? -1 : 1;
    const int32_t na = LeadingNumber(a->City), nb = LeadingNumber(b->City);
    if (na != nb) return na < nb ? -1 : 1;
    if (const int c = Sign(CompareAlnumFolded(a->City, Length(a->City), b->City, Length(b->City), lettersAndDigits,
                                              lettersAndDigits)))
        return c;
    // Reached only when the names compare equal. Sizes 5 and 3 are decided here by the bound 4;
    // sizes 5 and 4 pass both bounds alike and wait until state and county have been compared.
    for (int8_t bound : {kTypeAheadMiddle, kTypeAheadLow})
        if ((a->Size >= bound) != (b->Size >= bound)) return a->Size >= bound ? -1 : 1;
    if (const int c = Sign(CompareFoldedText(a->State, b->State))) return c;
    if (const int c = Sign(CompareFoldedText(a->County, b->County))) return c;
    return a->Size > b->Size ? -1 : a->Size < b->Size ? 1 : 0;
}

} // namespace

// The cross-street entries are set aside because assigning a fresh record overwrites the whole
// object; crossCount is reset with the rest.
void MatchRecord::Init() {
    CrossStreetEntry kept[kCrossStreets];
    for (uint32_t i = 0; i < kCrossStreets; ++i)
        kept[i] = crossStreets[i];
    *this = MatchRecord();
    for (uint32_t i = 0; i < kCrossStreets; ++i)
        crossStreets[i] = kept[i];
}

MatchRecord& MatchRecord::Assign(const MatchRecord& source) {
    if (this != &source) *this = source;
    return *this;
}

// Unlike Assign, this leaves shadow, longitude and latitude at 0 and a field not named here at its
// default.
void MatchRecord::CopyFrom(MatchRecord& target, const MatchRecord& source) {
    // Without this return a record copied onto itself would be wiped before its fields are read.
    if (&target == &source) return;
    target = MatchRecord();
    target.grid = source.grid;
    target.hasRanges = source.hasRanges;
    target.sameGridAsInput = source.sameGridAsInput;
    target.shadow = 0;
    target.link = source.link;
    target.streetIndex = source.streetIndex;
    target.typeId = source.typeId;
    target.prefixId = source.prefixId;
    target.suffixId = source.suffixId;
    target.minAddress = source.minAddress;
    target.maxAddress = source.maxAddress;
    target.minLeft = source.minLeft;
    target.maxLeft = source.maxLeft;
    target.minRight = source.minRight;
    target.maxRight = source.maxRight;
    target.nameIndex = source.nameIndex;
    target.houseNumber = source.houseNumber;
    target.position = source.position;
    target.numberGap = source.numberGap;
    target.trust = source.trust;
    target.nameLevel = source.nameLevel;
    target.typeLevel = source.typeLevel;
    target.prefixLevel = source.prefixLevel;
    target.suffixLevel = source.suffixLevel;
    target.addressLevel = source.addressLevel;
    target.flags = source.flags;
    std::memcpy(target.streetText, source.streetText, kStreetTextBytes);
    target.streetText[kStreetTextBytes] = 0;
    target.zipLevel = source.zipLevel;
    target.zipReason = source.zipReason;
    // Nine characters of each postcode; the copy is zero after them.
    std::memcpy(target.zip, source.zip, kZipBytes - 1);
    std::memcpy(target.zipLeft, source.zipLeft, kZipBytes - 1);
    std::memcpy(target.zipRight, source.zipRight, kZipBytes - 1);
    target.zip[kZipBytes - 1] = target.zipLeft[kZipBytes - 1] = target.zipRight[kZipBytes - 1] = 0;
    target.longitude = 0;
    target.latitude = 0;
    // A count outside the table is held to it, so the loop stays within crossStreets; a negative
    // one copies nothing.
    const int32_t n = std::clamp<int32_t>(source.crossCount, 0, int32_t(kCrossStreets));
    target.crossCount = n;
    for (int32_t i = 0; i < n; ++i)
        target.crossStreets[i] = source.crossStreets[i];
}

// Each list begins with a seed of index -1, meaning no number found yet, whose value is the
// farthest bound on its side.
void NearestNumbers::Start(CDynArray<NearestNumberEntry>& below, CDynArray<NearestNumberEntry>& above) {
    below.SetCount(0);
    above.SetCount(0);
    below.Append(NearestNumberEntry{-1, 0});
    above.Append(NearestNumberEntry{-1, INT32_MAX});
}

// Keeps in each list only entries that share the value nearest the target. After Start, target 50
// with the values 40, 44, 44 and 60 leaves both 44s in below and the 60 in above; 50 itself would
// go to above and replace the 60.
void NearestNumbers::Offer(int32_t target, int32_t value, int32_t index, CDynArray<NearestNumberEntry>& below,
                           CDynArray<NearestNumberEntry>& above) {
    CDynArray<NearestNumberEntry>& list = value < target ? below : above;
    const NearestNumberEntry entry{index, value};
    if (list.Count() == 0) {
        list.Append(entry);
        return;
    }
    // The first entry speaks for the whole list, as its entries hold one value. A value equal to
    // the seed's is added behind the seed.
    const int32_t current = list[0].value;
    const bool better = value < target ? value > current : value < current;
    if (better) {
        list.SetCount(0);
        list.Append(entry);
    } else if (value == current) {
        list.Append(entry);
    }
}

void ScalePoint(GeoPoint* point, double xFactor, double yFactor) {
    if (point == nullptr) return;
    point->x = RoundToInt(double(point->x) * xFactor);
    point->y = RoundToInt(double(point->y) * yFactor);
}

// ---- MatchArray ----

MatchArray::~MatchArray() {
    for (uint32_t i = 0; i < m_count; ++i)
        m_data[i].~MatchRecord();
    ProgramFree(m_data);
}

// Only ever enlarges the block. On failure the old block and its records are as they were, since
// nothing is touched before the new memory is there.
bool MatchArray::Reserve(uint32_t capacity) {
    if (capacity <= m_capacity) return true;
    if (capacity > UINT32_MAX / sizeof(MatchRecord)) return false;
    auto* data = static_cast<MatchRecord*>(AllocBlock(size_t(capacity) * sizeof(MatchRecord), "MatchArray", true, false));
    if (data == nullptr) return false;
    for (uint32_t i = 0; i < m_count; ++i) {
        new (&data[i]) MatchRecord(m_data[i]);
        m_data[i].~MatchRecord();
    }
    ProgramFree(m_data);
    m_data = data;
    m_capacity = capacity;
    return true;
}

int MatchArray::Grow(uint32_t n) {
    if (n > UINT32_MAX - m_count) return 0;
    const uint32_t needed = m_count + n;
    if (needed <= m_capacity) return 1;
    // Steps of half again from the larger of the capacity and m_growBy: 100, 150, 225, 338. The
    // added 1 lets a capacity of 1 reach 2, where 3 / 2 would stay at 1 and never end; 64 bits
    // keep the steps from wrapping.
    uint64_t capacity = m_capacity > m_growBy ? m_capacity : m_growBy;
    while (capacity < needed)
        capacity = (capacity * 3 + 1) / 2;
    return capacity <= UINT32_MAX && Reserve(uint32_t(capacity)) ? 1 : 0;
}

uint32_t MatchArray::Append(const MatchRecord* source, uint32_t n) {
    if (source == nullptr || n == 0) return m_count;
    // Records taken from this array are copied first, as growing moves them.
    const bool own = m_data != nullptr && source >= m_data && source < m_data + m_count;
    MatchRecord* copies = nullptr;
    if (own) {
        copies = static_cast<MatchRecord*>(AllocBlock(size_t(n) * sizeof(MatchRecord), "MatchArray", true, false));
        if (copies == nullptr) return kFailed;
        for (uint32_t i = 0; i < n; ++i)
            new (&copies[i]) MatchRecord(source[i]);
        source = copies;
    }
    // The outcome is kept rather than returned at once, because the copies have to be destroyed
    // and freed either way.
    const bool grown = Grow(n) != 0;
    if (grown)
        for (uint32_t i = 0; i < n; ++i)
            new (&m_data[m_count++]) MatchRecord(source[i]);
    if (copies) {
        for (uint32_t i = 0; i < n; ++i)
            copies[i].~MatchRecord();
        ProgramFree(copies);
    }
    return grown ? m_count : kFailed;
}

// Reserves exactly n, without the larger steps of Grow, so raising the count one by one past the
// capacity moves the records each time. Shrinking destroys records from the end and keeps the
// block for reuse.
int MatchArray::SetCount(uint32_t n) {
    if (n > m_capacity && !Reserve(n)) return 0;
    while (m_count > n)
        m_data[--m_count].~MatchRecord();
    while (m_count < n)
        new (&m_data[m_count++]) MatchRecord(m_default);
    return 1;
}

MatchRecord& MatchArray::At(uint32_t i) {
    if (i < m_count) return m_data[i];
    // Reset on each such call, so what a caller wrote into the spare is gone at the next one.
    m_spare.Assign(m_default);
    return m_spare;
}

// ---- results ----

void GeoResultList::ReleaseElement(void* element, void**) {
    // The result owns its match, which goes first, while the pointer to it can still be read.
    GeoResult* result = static_cast<GeoResult*>(element);
    HeapDelete(result->match);
    HeapDelete(result);
}

bool GeoResultList::Contains(const GeoResult& result) const {
    for (uint32_t i = 0; i < Count(); ++i) {
        const GeoResult* other = GetAt(i);
        if (other == nullptr) continue;
        // Two results that both lack a match are not taken for the same, unless they are one
        // object.
        if (other == &result || (other->match && other->match == result.match)) return true;
        if (other->match && result.match && other->match->grid == result.match->grid &&
            other->match->link == result.match->link && other->match->streetIndex == result.match->streetIndex)
            return true;
    }
    return false;
}

// ---- orders ----

bool CityCandidateLess(const CityCandidate& a, const CityCandidate& b) {
    if (a.exactName != b.exactName) return a.exactName > b.exactName;
    // Sizes below 5 count as one group here: 6 precedes 5 and 5 precedes 3 whatever the state,
    // while 4 and 2 are told apart only after state, name and place class.
    if ((a.sizeClassLow >= kLargeCity || b.sizeClassLow >= kLargeCity) && a.sizeClassLow != b.sizeClassLow)
        return a.sizeClassLow > b.sizeClassLow;
    if (const int c = CompareWide(a.state, b.state)) return c < 0;
    if (const int c = CompareWide(a.name, b.name)) return c < 0;
    if (a.placeClass != b.placeClass) return a.placeClass < b.placeClass;
    if (a.sizeClassLow != b.sizeClassLow) return a.sizeClassLow > b.sizeClassLow;
    if (const int c = CompareWide(a.county, b.county)) return c < 0;
    return CompareWide(a.postcode, b.postcode) < 0;
}

int CompareCityCandidate(const CityCandidate* const* a, const CityCandidate* const* b) {
    if (CityCandidateLess(**a, **b)) return -1;
    if (CityCandidateLess(**b, **a)) return 1;
    return 0;
}

int32_t CompareStopIdentity(const StopRecord& a, const StopRecord& b) {
    // The signed difference, held within 32 bits so that places far apart keep their order.
    auto difference = [](int32_t x, int32_t y) {
        // 2000000000 and -2000000000 differ by 4000000000, which is cut to 2147483647; in 32 bits
        // it would wrap to -294967296 and turn the order round.
        return int32_t(std::clamp<int64_t>(int64_t(x) - y, -int64_t(INT32_MAX), INT32_MAX));
    };
    if (a.Latitude != b.Latitude) return difference(a.Latitude, b.Latitude);
    if (a.Longitude != b.Longitude) return difference(a.Longitude, b.Longitude);
    for (auto [x, y] : {std::pair{a.City, b.City}, {a.State, b.State}, {a.County, b.County}, {a.Zip, b.Zip}})
        if (const int c = CompareUnits(x, y)) return c;
    return 0;
}

int CompareFlaggedStop(const FlaggedStop* a, const FlaggedStop* b) {
    // Nonzero flags are all alike, so 1 and 2 tie here and the postcode decides.
    if ((a->flag != 0) != (b->flag != 0)) return a->flag ? -1 : 1;
    const StopRecord& x = *a->stop;
    const StopRecord& y = *b->stop;
    if (const int c = Sign(CompareAlnumFolded(x.Zip, Length(x.Zip), y.Zip, Length(y.Zip), true, true))) return c;
    if (x.Sequence != y.Sequence) return x.Sequence < y.Sequence ? -1 : 1;
    return Sign(CompareFoldedText(x.City, y.City));
}

int CompareTypeAheadCity(const StopRecord* const* a, const StopRecord* const* b) {
    return CompareCities(*a, *b, true);
}

int CompareTypeAheadCityExact(const StopRecord* const* a, const StopRecord* const* b) {
    return CompareCities(*a, *b, false);
}

int CompareUnsigned32(const void* a, const void* b) {
    const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
    // Compared, not subtracted: 0 minus 4294967295 wraps to 1 and would put 0 last.
    return x < y ? -1 : x > y ? 1 : 0;
}
