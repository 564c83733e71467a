// The ranking of a full-address search: every reading of the street line is scored over the grids of the
// search area (in the shadow layer as well, for US addresses when asked), the matches are split by name
// level, what cannot compete with the best of each level is left out, duplicates go, the survivors are
// filtered against the best match and put in their final order, and the results are assembled.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/SafeSort.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoModule.h"
#include "geocode/MatchRanker.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

// Taking 64 bits lets callers pass a difference of two 32-bit values that would overflow in 32,
// such as 2147483647 - (-1).
int Sign(int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// Without a config store an option reads as 0, so the caller has one kind of "off" to deal with.
int ReadOption(const char* key) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(GeoModule::kSection, key) : 0;
}

// Whether the state (its abbreviation) belongs to the country of two-letter code "US".
bool StateIsOfUs(const char* countryCode, const char16_t* state) {
    const region::RegionTables* tables = GetRegionTables();
    if (tables == nullptr || state == nullptr || state[0] == 0) return false;
    const int32_t code =
        tables->FindJurisdiction(countryCode, state, region::kFormState, region::kSpaceState);
    // A state that is not found counts as not American, as do missing tables and an empty
    // abbreviation above.
    if (code <= 0) return false;
    const region::CountryRecord* country = tables->Country(tables->GetStateCountry(code));
    if (country == nullptr) return false;
    const char16_t* text = country->iso2Code;
    // The terminator is compared too, so a longer code that merely begins with "US" does not pass.
    return text[0] == u'U' && text[1] == u'S' && text[2] == 0;
}

// The sort hands over addresses of list elements, and the elements are themselves pointers, hence
// the double dereference. The order is a template argument because a plain function pointer has
// nowhere to carry it.
template <int (*Compare)(const MatchRecord&, const MatchRecord&)>
int ComparePointers(const void* a, const void* b) {
    return Compare(**static_cast<MatchRecord* const*>(a), **static_cast<MatchRecord* const*>(b));
}

// Only the pointers move; the records stay where they are, so other pointers to them remain valid.
template <int (*Compare)(const MatchRecord&, const MatchRecord&)> void SortList(MatchPtrList& list) {
    SortElements(list.Items().Data(), list.Count(), sizeof(void*), ComparePointers<Compare>);
}

template <int (*Compare)(const MatchRecord&, const MatchRecord&)>
int CompareRecords(const void* a, const void* b) {
    return Compare(*static_cast<const MatchRecord*>(a), *static_cast<const MatchRecord*>(b));
}

// A heap copy of the match appended to an owning list; left out when it cannot be had.
void AppendCopy(MatchPtrList& list, const MatchRecord& m) {
    MatchRecord* copy = HeapNew<MatchRecord>(m);
    if (copy == nullptr) return;
    // A failed append leaves the copy with no owner, so it is deleted here.
    if (list.Append(copy) == CPtrArray::kFailed) HeapDelete(copy);
}

void MergeMinimum(uint8_t& minimum, uint8_t value) {
    minimum = std::min(minimum, value);
}

} // namespace

MatchRanker::MatchRanker(GeoContext* owner, uint32_t* options) : contextOptions(options), context(owner) {
    // The level lists point at records that live inside the matches array, so clearing a list must
    // not delete them.
    levelFirst.SetOwnsElements(false);
    levelSecond.SetOwnsElements(false);
    levelThird.SetOwnsElements(false);
    // The options are read once, at construction; a ranker already built does not notice a later
    // change of the settings.
    dumpLog = uint8_t(ReadOption("DumpGeocodeLog"));
    relaxZipMatch = uint8_t(ReadOption("RelaxZipMatch"));
    relaxCityMatch = uint8_t(ReadOption("RelaxCityMatch"));
    refinedZipLevels = uint8_t(ReadOption("UseRefinedZipLevelCalculation") != 0);
    shadowPass = uint8_t(ReadOption("SetShadowTigerGeoCode"));
}

MatchRanker::~MatchRanker() {
    levelFirst.Clear();
    levelSecond.Clear();
    levelThird.Clear();
    results.Clear();
}

// Brings the ranker back to its starting state, so that nothing of the previous address leaks into
// the next. The level lists go before the matches they point into.
void MatchRanker::ResetRanking() {
    levelFirst.Clear();
    levelSecond.Clear();
    levelThird.Clear();
    matches.SetCount(0);
    candidates.SetCount(0);
    routeHits.SetCount(0);
    results.Clear();
    bestSoundex = savedBestSoundex = 0;
    // 255 is worse than any real level, as in a fresh MatchRecord, so the first level found
    // replaces it.
    bestLevel = savedBestLevel = 255;
    resultFlags = 0;
    if (context) context->rankResultFlags = 0;
    zipCheck = 1;
}

// The city-link setting read once for one ranking. The grids' cleaned names outlive it: the next
// address is mostly searched in the same grids.
class MatchRanker::RankScope {
public:
    explicit RankScope(MatchRanker& ranker) : m_ranker(ranker) {
        m_ranker.m_cityLinkSetting = m_ranker.UseCityLink();
        m_ranker.m_ranking = true;
        m_ranker.DropUnheldGridNames();
    }
    // Ends the ranking on every way out of Rank, early returns included.
    ~RankScope() { m_ranker.m_ranking = false; }
    RankScope(const RankScope&) = delete;
    RankScope& operator=(const RankScope&) = delete;

private:
    MatchRanker& m_ranker;
};

// Drops the cached names of grids nobody else uses. The survivors are packed to the front in their
// old order: with A held, B not and C held, C moves into slot 1 and the vector is cut to two.
void MatchRanker::DropUnheldGridNames() {
    size_t kept = 0;
    for (size_t k = 0; k < m_gridNames.size(); ++k) {
        const GridBlob* blob = m_gridNames[k]->grid.Blob();
        // A count of one is the cache entry's own hold on the blob, so no one else has the grid
        // loaded.
        if (blob == nullptr || blob->RefCount() <= 1) {
            // The running row total is lowered while the entry still exists, since the next
            // survivor may be moved over it.
            m_gridNameRows -= m_gridNames[k]->rows.size();
            continue;
        }
        // Until something has been dropped, an entry is already in its place and must not be moved
        // onto itself.
        if (kept != k) m_gridNames[kept] = std::move(m_gridNames[k]);
        ++kept;
    }
    m_gridNames.resize(kept);
}

// Runs one whole search and returns the number of results. One street is scored, ranked and
// assembled here, two go to the intersection search, and any other count, or no context, yields no
// results.
uint16_t MatchRanker::Rank(const char* countryCode, const CWideString& stateText) {
    RankScope scope(*this);
    ResetRanking();
    m_stateText = stateText;
    const bool northAmerica = countryCode && std::strcmp(countryCode, "NA") == 0;
    // An empty or unknown state also turns the check off; RankMatches then does not cut the second
    // level short.
    if (northAmerica && !StateIsOfUs(countryCode, stateText.GetBuffer())) zipCheck = 0;

    found = 0;
    const int32_t mode = context ? context->parser.streetCount : 0;
    if (mode == 1) {
        uint32_t& options = *contextOptions;
        // The flag lasts for this ranking only and is taken back at the end, whatever it was
        // before.
        if (!(options & RankOptions::kPrefixHitsPlain)) options |= RankOptions::kKeepSearching;
        if (options & RankOptions::kAlwaysKeepSearching) options |= RankOptions::kKeepSearching;
        const StopRecord* input = InputStop();
        // The shadow pass needs the setting to be exactly 1 and the state parsed from the address,
        // not the stateText argument, to be American.
        const int passes =
            northAmerica && shadowPass == 1 && input && StateIsOfUs(countryCode, input->State) ? 2 : 1;
        const OwnedPtrArray<StreetVariant>& items = context->parser.variants;
        for (int pass = 1; pass <= passes; ++pass) {
            for (uint32_t k = 0; k < items.Count(); ++k) {
                const StreetVariant* item = items.GetAt(k);
                if (item == nullptr) continue;
                // The found mark carries over from the first pass to the second. This is a break,
                // so a variant marked alwaysTry is reached only if no unmarked one stands before
                // it once something is found.
                if (found && !item->alwaysTry) break;
                uint8_t itemFound = 0;
                for (uint32_t g = 0; g < context->grids.Count(); ++g) {
                    // Grids are tried in the order of the context; the first hit ends the variant
                    // unless searching on is asked for.
                    if (itemFound && !(Options() & RankOptions::kKeepSearching)) break;
                    const uint32_t grid = pass == 1 ? context->grids[g] : context->grids[g] | kShadowLayer;
                    ScoreGrid(grid, *item, &itemFound);
                    found |= itemFound;
                }
            }
        }
        RankMatches();
        const StopRecord* stop = InputStop();
        CWideString city;
        city.Assign(stop ? stop->City : u"");
        AssembleResults(city);
    } else if (mode == 2) {
        SearchIntersection();
    }
    // This reads the assembled results and may add a flag, so it belongs after the assembly and
    // before the flags are copied to the context.
    CheckAmbiguity();
    if (contextOptions) *contextOptions &= ~RankOptions::kKeepSearching;
    if (context) context->rankResultFlags = resultFlags;
    return uint16_t(results.Count());
}

// Reduces the scored matches to the final list. Survivors are gathered as copies in kept, passed
// through matches for deduplication and comparison with the best, then written back to matches in
// final order. Returns their number.
uint32_t MatchRanker::RankMatches() {
    if (candidates.Count() == 0) resultFlags |= MatchFlags::kNoStreetName;
    DumpMatches("DumpMatches_A_Before_Sort.txt", matches);
    for (uint32_t i = 0; i < matches.Count(); ++i) {
        MatchRecord& m = matches.At(i);
        // A link that claims ranges but lacks usable numbers is turned into one without ranges.
        // This comes before the split because both the sort and the choice of list look at
        // hasRanges.
        if (m.hasRanges && (m.minAddress == -1 || m.maxAddress == -1 ||
                            (m.minLeft == -1 && m.maxLeft == -1 && m.minRight == -1 && m.maxRight == -1))) {
            m.hasRanges = 0;
            m.minAddress = m.maxAddress = m.houseNumber = 0;
            m.position = 5000;
            m.addressLevel = 2;
        }
    }
    levelFirst.Clear();
    levelSecond.Clear();
    levelThird.Clear();
    for (uint32_t i = 0; i < matches.Count(); ++i) {
        // These are pointers into the array, so matches must not grow or be emptied while the
        // level lists are in use. Unset name levels (255) fall into the third list.
        MatchRecord* m = &matches.At(i);
        MatchPtrList& level = m->nameLevel == 0 ? levelFirst : m->nameLevel == 1 ? levelSecond : levelThird;
        level.Append(m);
    }
    DumpMatches("DumpMatches_B_First_Level.txt", levelFirst);
    DumpMatches("DumpMatches_C_Second_Level.txt", levelSecond);
    DumpMatches("DumpMatches_D_Third_Level.txt", levelThird);
    SortList<CompareMatchLevel>(levelFirst);
    DumpMatches("DumpMatches_E_First_Level_Qsorted.txt", levelFirst);

    // The best level seen for each part, over the first list and the examined part of the second.
    // If both are empty the values stay 255 and exclude nothing from the third list on type,
    // prefix or suffix.
    uint8_t minType = 255, minPrefix = 255, minSuffix = 255, minZip = 255;
    auto merge = [&](const MatchRecord& m) {
        MergeMinimum(minType, m.typeLevel);
        MergeMinimum(minPrefix, m.prefixLevel);
        MergeMinimum(minSuffix, m.suffixLevel);
        MergeMinimum(minZip, m.zipLevel);
    };
    for (uint32_t i = 0; i < levelFirst.Count(); ++i)
        merge(*levelFirst.GetAt(i));

    MatchPtrList kept{kLevelGrowBy};
    MatchPtrList outOfRange{kLevelGrowBy};
    bool numberHeld = false;
    for (uint32_t i = 0; i < levelFirst.Count(); ++i) {
        MatchRecord* m = levelFirst.GetAt(i);
        if (m->addressLevel == 0 || m->addressLevel == 1 || IgnoreZip()) {
            AppendCopy(kept, *m);
            numberHeld |= m->addressLevel <= 1;
        } else if (!m->hasRanges) {
            // A link without numbers competes with the second name level, though its own name
            // level stays 0 and sorts it ahead there. It has been merged already, and merging a
            // minimum twice changes nothing.
            levelSecond.Append(m);
        } else {
            AppendCopy(outOfRange, *m);
        }
    }
    // The street typed lacks the number: its numbered links compete, each at the number nearest the
    // typed one, before its links without numbers and before other streets that may hold it.
    if (!numberHeld && !IgnoreZip()) {
        for (uint32_t i = 0; i < outOfRange.Count(); ++i)
            AppendCopy(kept, *outOfRange.GetAt(i));
        // Emptied because the copies now compete in kept; otherwise the fallback below would bring
        // them in again.
        outOfRange.Clear();
    }

    // The loop below measures everything against the first entry and stops early, so the order has
    // to be settled first.
    SortList<CompareMatchLevel>(levelSecond);
    if (const MatchRecord* b = levelSecond.GetAt(0)) {
        for (uint32_t i = 0; i < levelSecond.Count(); ++i) {
            const MatchRecord& r = *levelSecond.GetAt(i);
            // Merged before the stop test, so the match that ends the loop still counts towards
            // the minima.
            merge(r);
            if (r.nameLevel == b->nameLevel && r.nameIndex == b->nameIndex && zipCheck) {
                const bool suffixSame = r.suffixLevel == b->suffixLevel || IgnoreSuffix();
                const bool prefixSame = r.prefixLevel == b->prefixLevel || IgnorePrefix();
                // Stops at the first match of the best entry's name that is worse in suffix, then
                // prefix, then type. With suffix levels 0 for the best and 1 here it stops; if the
                // suffix is ignored, suffixSame holds and the prefix decides. Everything after the
                // stop is left out, other names included.
                const bool stop = (!IgnoreSuffix() && b->suffixLevel < r.suffixLevel) ||
                                  (suffixSame && !IgnorePrefix() && b->prefixLevel < r.prefixLevel) ||
                                  (prefixSame && suffixSame && !IgnoreType() && b->typeLevel < r.typeLevel);
                if (stop) break;
            }
            AppendCopy(kept, r);
        }
    }

    for (uint32_t i = 0; i < levelThird.Count(); ++i) {
        const MatchRecord& m = *levelThird.GetAt(i);
        // Third-level names must be as good as the minima in suffix, type and prefix, whatever the
        // ignore options say. Being poor in both number and zip also rules them out; being poor in
        // one does not.
        if ((m.addressLevel >= 3 && m.zipLevel >= 3) || m.suffixLevel > minSuffix || m.typeLevel > minType ||
            m.prefixLevel > minPrefix)
            continue;
        AppendCopy(kept, m);
    }
    // The filter below empties matches, which would leave these pointers dangling. The kept and
    // outOfRange lists hold copies of their own.
    levelFirst.Clear();
    levelSecond.Clear();
    levelThird.Clear();

    auto filter = [&](MatchPtrList& source) {
        matches.SetCount(0);
        uint16_t topTrust = 0;
        uint8_t allowed = 0;
        FilterAndOrder(source, &topTrust, minZip, &allowed);
        // The source may be kept itself, so it is emptied before the survivors are appended; by
        // now matches holds its own records.
        source.Clear();
        if (matches.Count() == 0) return;
        const MatchRecord best = matches.At(0);
        for (uint32_t i = 0; i < matches.Count(); ++i)
            if (KeepMatch(best, topTrust, minZip, allowed, matches.At(i))) AppendCopy(kept, matches.At(i));
    };
    filter(kept);
    // First-level links whose ranges miss the number are a last resort, used only when no other
    // match survived.
    if (kept.Count() == 0) filter(outOfRange);

    SortList<CompareMatchFinal>(kept);
    matches.SetCount(0);
    for (uint32_t i = 0; i < kept.Count(); ++i)
        matches.Append(kept.GetAt(i), 1);
    if (!Intersection()) {
        if (context && context->rankMode != 0)
            ListCrossStreets();
        else if (NamesCrossStreets())
            NameByCrossStreet();
    }
    return matches.Count();
}

// Appends the source's matches without duplicates, sorts the whole array and works out the two
// bounds KeepMatch needs. Returns how many were added; topTrust keeps the caller's value when that
// is none.
uint32_t MatchRanker::FilterAndOrder(MatchPtrList& source, uint16_t* topTrust, uint8_t minZipLevel,
                                     uint8_t* allowedLevels) {
    const uint32_t first = matches.Count();
    // The grid, link and street index of each match taken, looked up rather than compared with every
    // match taken before: a grid whose rows name tens of thousands of links made the comparisons
    // quadratic (minutes for one damaged grid of 860 bytes).
    std::unordered_set<uint64_t> taken;
    taken.reserve(source.Count());
    for (uint32_t i = 0; i < source.Count(); ++i) {
        const MatchRecord* m = source.GetAt(i);
        // 65535 is the initial link value, so such a record names no link.
        if (m == nullptr || m->link == 65535) continue;
        // The fields occupy separate bits, so different triples cannot collide: grid 2, link 3,
        // street 5 gives 0x0000000200030005. The first of equal keys wins, and RankMatches fills
        // its list with the better name levels first.
        const uint64_t key = uint64_t(uint32_t(m->grid)) << 32 | uint64_t(m->link) << 16 | m->streetIndex;
        if (taken.count(key)) continue;
        if (matches.Append(m, 1) == MatchArray::kFailed) continue;
        // Recorded only after the append succeeded, so after a failure a later duplicate can still
        // take the place.
        taken.insert(key);
        resultFlags |= m->flags;
    }
    const uint32_t added = matches.Count() - first;
    DumpMatches("DumpMatches_E1_Before_Sort.txt", matches);
    if (matches.Count() > 1) {
        // Sorted through a scratch array of copies: the records hold shared strings.
        MatchPtrList sorted{kLevelGrowBy};
        sorted.SetOwnsElements(false);
        for (uint32_t i = 0; i < matches.Count(); ++i)
            sorted.Append(&matches.At(i));
        SortList<CompareMatchFinal>(sorted);
        MatchPtrList copies{kLevelGrowBy};
        // The sorted pointers lead into matches itself; assigning straight from them would
        // overwrite records still to be read.
        for (uint32_t i = 0; i < sorted.Count(); ++i)
            AppendCopy(copies, *sorted.GetAt(i));
        // If a copy could not be had, the array keeps its unsorted order rather than losing or
        // repeating matches.
        if (copies.Count() == matches.Count())
            for (uint32_t i = 0; i < copies.Count(); ++i)
                matches.At(i).Assign(*copies.GetAt(i));
    }
    if (added == 0)
        resultFlags |= MatchFlags::kNameNotExact;
    else
        *topTrust = matches.At(0).trust;
    *allowedLevels = uint8_t(minZipLevel + (IgnoreType() ? 1 : 0) + (IgnorePrefix() ? 1 : 0) +
                             (IgnoreSuffix() ? 1 : 0) + (IgnoreZip() ? 1 : 0));
    // Named as the final list will be, so that a listing of cross streets starts from bare texts.
    if (added > 0 && NamesCrossStreets()) NameByCrossStreet();
    DumpMatches("DumpMatches_F_After_Sort.txt", matches);
    return added;
}

// Decides whether r may stand beside the best match b. The same name level is judged on levels and
// trust, a second-level name under a better best more strictly, and any other name on trust alone.
int MatchRanker::KeepMatch(const MatchRecord& b, uint16_t topTrust, uint8_t minZipLevel,
                           uint8_t allowedLevels, const MatchRecord& r) {
    const bool worseThanBest = r.addressLevel > b.addressLevel || r.typeLevel > b.typeLevel ||
                               r.prefixLevel > b.prefixLevel || r.suffixLevel > b.suffixLevel;
    if (r.nameLevel == b.nameLevel) {
        const StopRecord* input = InputStop();
        const bool inputHasZip = input && input->Zip[0];
        // The bound is the minimum zip level plus one for each ignored part: zip 1 with type and
        // prefix ignored allows 3. A match with sum 4 is then dropped only if its trust is also
        // below the top.
        const uint8_t sum =
            uint8_t(r.prefixLevel + r.suffixLevel + r.typeLevel + r.zipLevel + r.addressLevel);
        if ((r.zipLevel > minZipLevel && inputHasZip) || (allowedLevels < sum && r.trust < topTrust) ||
            worseThanBest)
            return 0;
        return r.zipLevel <= b.zipLevel ? 1 : 0;
    }
    if (r.nameLevel == 1) {
        // A bound of 0 means a perfect zip level with nothing ignored, and then no second-level
        // name is let in.
        if (allowedLevels == 0 || r.zipLevel > minZipLevel || worseThanBest) return 0;
        return r.zipLevel <= b.zipLevel ? 1 : 0;
    }
    // The trust is computed anew under the current ignore options; the stored value is not used.
    return Trust(r, true, IgnoreType(), IgnorePrefix(), IgnoreSuffix()) >= topTrust ? 1 : 0;
}

void MatchRanker::CheckAmbiguity() {
    uint32_t perfect = 0, high = 0;
    for (uint32_t i = 0; i < results.Count(); ++i) {
        const GeoResult* r = results.GetAt(i);
        if (r == nullptr || r->match == nullptr) continue;
        if (r->match->trust >= perfectTrust) ++perfect;
        if (r->match->trust > 96) ++high;
    }
    // One perfect result settles the matter even beside several high ones. Without any, two
    // results at 97 are ambiguous, while 97 and 96 are not.
    if (perfect > 1 || (perfect == 0 && high > 1)) resultFlags |= MatchFlags::kAmbiguous;
}

// ---- orders ----

int CompareMatchLevel(const MatchRecord& a, const MatchRecord& b) {
    // A negative result puts a first, and lower levels are better. The zip outranks prefix,
    // suffix, number and type, so a better zip wins even with a wrong street type.
    if (a.nameLevel != b.nameLevel) return a.nameLevel < b.nameLevel ? -1 : 1;
    if (a.zipLevel != b.zipLevel) return a.zipLevel < b.zipLevel ? -1 : 1;
    if (a.prefixLevel != b.prefixLevel) return a.prefixLevel < b.prefixLevel ? -1 : 1;
    if (a.suffixLevel != b.suffixLevel) return a.suffixLevel < b.suffixLevel ? -1 : 1;
    // Only holding the number exactly counts here; levels 1 and 3 tie and go on to the next test.
    if ((a.addressLevel == 0) != (b.addressLevel == 0)) return a.addressLevel == 0 ? -1 : 1;
    if ((a.hasRanges != 0) != (b.hasRanges != 0)) return a.hasRanges ? -1 : 1;
    return Sign(int32_t(a.typeLevel) - int32_t(b.typeLevel));
}

namespace {

// Breaks ties between matches of equal levels. The ids carry no ranking; they bring links of the
// same type, prefix and suffix together, in order of their lowest number.
int CompareAfterLevels(const MatchRecord& a, const MatchRecord& b) {
    if (a.typeId != b.typeId) return a.typeId < b.typeId ? -1 : 1;
    if (a.prefixId != b.prefixId) return a.prefixId < b.prefixId ? -1 : 1;
    if (a.suffixId != b.suffixId) return a.suffixId < b.suffixId ? -1 : 1;
    // 0 means no numbers, as RankMatches sets it, and such links come after numbered ones. The
    // address level is therefore compared only when neither link has a lowest number.
    if (a.minAddress != 0 && b.minAddress != 0) return Sign(int64_t(a.minAddress) - b.minAddress);
    if (a.minAddress != 0 || b.minAddress != 0) return a.minAddress != 0 ? -1 : 1;
    return Sign(int64_t(a.addressLevel) - b.addressLevel);
}

} // namespace

int CompareMatchFinal(const MatchRecord& a, const MatchRecord& b) {
    if (const int c = CompareMatchLevel(a, b)) return c;
    return CompareAfterLevels(a, b);
}

// Lets matches from different zip levels mix. A level added to CompareMatchLevel has to be added
// here as well, or the two orders drift apart.
int CompareMatchNoZip(const MatchRecord& a, const MatchRecord& b) {
    // The levels of CompareMatchLevel without the zip level.
    if (a.nameLevel != b.nameLevel) return a.nameLevel < b.nameLevel ? -1 : 1;
    if (a.prefixLevel != b.prefixLevel) return a.prefixLevel < b.prefixLevel ? -1 : 1;
    if (a.suffixLevel != b.suffixLevel) return a.suffixLevel < b.suffixLevel ? -1 : 1;
    if ((a.addressLevel == 0) != (b.addressLevel == 0)) return a.addressLevel == 0 ? -1 : 1;
    if ((a.hasRanges != 0) != (b.hasRanges != 0)) return a.hasRanges ? -1 : 1;
    if (a.typeLevel != b.typeLevel) return a.typeLevel < b.typeLevel ? -1 : 1;
    return CompareAfterLevels(a, b);
}
