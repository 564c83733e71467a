// The matching of typed text against a prepared street search job: the prefix pass (a bisection over
// the candidates, which lie in the alphabetical order of their base names after the routes), the
// mid-string pass over the names that contain the text, the lead-word pass for texts that begin with a
// prefix word or a leading street type, and the route pass; then shortening, order, de-duplication and
// the cap. Names and texts are UTF-8 throughout; comparisons ignore letter case (and accents where the
// candidate order does).
#include <cctype>
#include <cstdio>
#include <cstring>

#include "data/DataStream.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/SafeSort.h"
#include "dqorutil/TextCompare.h"
#include "geocode/GeoModule.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/address/SynonymTables.h"
#include "grid/GridRef.h"
#include "grid/StreetNamesRecord.h"
#include "link/LinkListCache.h"
#include "link/LinkModule.h"
#include "link/StreetNames.h"
#include "region/RouteCoder.h"

namespace {

constexpr int32_t kNumberTextBytes = 16;
// Codes at or above this value have something in their top four bits. RoutePass compares those
// bits when both the typed and the stored code have them.
constexpr uint32_t kRouteClassBits = 0x10000000u;
constexpr uint32_t kNumberMask = 0xFFFF;
// A route's number is the low 16 bits of its code modulo this, so low bits of 20095 give 95. At
// most four digits remain, which fit kNumberTextBytes with room to spare.
constexpr uint32_t kNumberModulo = 10000;
// A name record starts with a four-byte key and one length byte; the name's bytes follow without a
// terminator.
constexpr uint32_t kNameRecordHeader = 5;

int32_t Chars(const char* text) {
    return text ? NarrowToWideLength(text, -1) : 0;
}

// The text upper-cased with its accents folded, for containment tests.
void FoldUpper(const char* text, int32_t bytes, char* out, int32_t outSize) {
    // One byte longer than the most that is copied and filled with zeros, so the copy ends in a
    // terminator even when a long name is cut.
    char copy[StreetSearch::kNameBytes + 1] = {};
    // A negative count means that the text is terminated; names taken from records come with their
    // own count.
    const int32_t n = bytes < 0 ? int32_t(std::strlen(text)) : bytes;
    std::memcpy(copy, text, size_t(std::min<int32_t>(n, StreetSearch::kNameBytes)));
    FoldUtf8Text(out, outSize, copy, -1);
    Utf8MakeUpper(out, outSize, -1);
}

// The name's first n characters equal the text (case ignored); the name must have them all.
bool BeginsWith(const char* name, const char* text, int32_t n) {
    // An empty text is the beginning of any name, even of a null one.
    if (n <= 0) return true;
    // A null name counts as 0 characters and leaves here, so the comparison below doesn't get one.
    if (Chars(name) < n) return false;
    return CompareNoCaseN(name, text, n) == 0;
}

// Gives null without a slot. RouteText then returns an empty text and RoutePass finds nothing.
const region::RouteCoder* Coder() {
    region::RouteCoderSlot* slot = Link_GetRouteCoderSlot();
    return slot ? region::RouteCoder::Get(*slot) : nullptr;
}

// Rebuilds the coder's number from the prefix and code kept in the match, then prints it for the
// match's own jurisdiction.
CNarrowString RouteText(const StreetMatch& m) {
    CNarrowString out;
    const region::RouteCoder* coder = Coder();
    if (coder == nullptr) return out;
    region::RouteNumber value;
    std::memcpy(value.prefix, m.routePrefix, sizeof value.prefix);
    value.code = m.routeCode;
    coder->CodeToText(value, out, m.jurisdiction, nullptr);
    return out;
}

// The result order: in-area, strong matches, then names with case and accents ignored and, of equal
// beginnings, the shorter first; the names' folded forms are made once before the sort.
int ResultOrder(const void* a, const void* b) {
    // The sorted array holds pointers to entries, so the comparison receives pointers to those
    // pointers.
    const StreetResultEntry& x = **static_cast<StreetResultEntry* const*>(a);
    const StreetResultEntry& y = **static_cast<StreetResultEntry* const*>(b);
    if (x.inArea != y.inArea) return x.inArea ? -1 : 1;
    if (x.strong != y.strong) return x.strong ? -1 : 1;
    const char* xn = x.folded.GetBuffer();
    const char* yn = y.folded.GetBuffer();
    const int c = std::strcmp(xn ? xn : "", yn ? yn : "");
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

void StreetSearchJob::BaseName(int32_t i, char* out, int32_t size) {
    std::snprintf(out, size_t(size), "%s", CachedName(i, kBaseNameSlot).c_str());
}

void StreetSearchJob::FullName(int32_t i, char* out, int32_t size) {
    std::snprintf(out, size_t(size), "%s", CachedName(i, kFullNameSlot).c_str());
}

// Candidate names are read from their grids once per job and kept: a user's next keystroke probes
// and lists mostly the same candidates again.
const std::string& StreetSearchJob::CachedName(int32_t i, uint32_t slot) {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string kNone;
    if (i < 0 || uint32_t(i) >= matches.Count()) return kNone;
    // Both arrays run parallel to matches and are filled on demand. A differing count drops every
    // kept name; an exchange of candidates that keeps the count would go unnoticed here, and Reset
    // calls ForgetNames as well.
    if (m_names.size() != matches.Count()) {
        m_names.assign(matches.Count(), {});
        m_namesRead.assign(matches.Count(), 0);
    }
    // These references stay valid through the nested call for the folded slot: that call meets the
    // same candidate count, so it doesn't resize the arrays.
    NameSet& names = m_names[size_t(i)];
    uint8_t& read = m_namesRead[size_t(i)];
    const uint8_t bit = uint8_t(1u << slot);
    if ((read & bit) == 0) {
        // Marked before reading, so a name that comes out empty is not read again at each probe.
        read |= bit;
        const StreetMatch& m = matches.AtOrDefault(uint32_t(i));
        char text[StreetSearch::kNameBytes + 1] = {};
        // Routes have no name record. Their slots stay empty and their text comes from RouteText
        // instead.
        if (!m.IsRoute()) {
            if (slot == kBaseNameSlot)
                StreetName_GetText(m.nameOffset, NamesOf(m), text, sizeof text, false, m_sources.names);
            else if (slot == kFullNameSlot)
                Link_ComposeNameFromRef(m.prefix, m.nameOffset, m.type, m.suffix, NamesOf(m), text,
                                        sizeof text, StreetNameOptions(), m_sources.names);
            else
                FoldUpper(CachedName(i, kFullNameSlot).c_str(), -1, text, StreetSearch::kFoldedBytes);
        }
        names.texts[slot] = text;
    }
    return names.texts[slot];
}

// ---- lead words ----

void StreetSearchJob::FindLeadWords(const char* text) {
    leadWords.Clear();
    SynonymTables* tables = synonymTables ? synonymTables : Geo_GetSynonymTables();
    if (text == nullptr || text[0] == 0 || tables == nullptr) return;
    const int32_t w = Chars(text);
    const uint8_t first = uint8_t(text[0]);
    auto matchesText = [&](const char* word, bool folded) {
        // Most words of the lists already differ in their first letter; the full comparison is for
        // the others and for letters beyond ASCII, which may fold to the typed one.
        const uint8_t lead = word ? uint8_t(word[0]) : 0;
        // A null word has lead 0, which differs from an ASCII first letter; before a typed letter
        // beyond ASCII it passes here and falls to the zero length below.
        if (lead < 0x80 && first < 0x80 && std::tolower(lead) != std::tolower(first)) return false;
        const int32_t n = std::min(w, Chars(word));
        if (n == 0) return false;
        return (folded ? CompareUtf8Folded(word, text, n) : CompareNoCaseN(word, text, n)) == 0;
    };
    auto add = [&](int32_t kindOf, int32_t code, const CNarrowString& word) {
        LeadWordEntry entry;
        entry.kind = kindOf;
        entry.code = code;
        entry.text = word;
        leadWords.AppendCopy(&entry);
    };
    // Entries of a list named like the canonical word, separate ones first, then attached ones.
    auto canonical = [&](const AffixNameList& list, const CNarrowString& name, bool beforeOnly,
                         int32_t maxCode, int32_t kindOf, const CNarrowString& alias) {
        for (uint8_t attached : {uint8_t(0), uint8_t(1)})
            for (uint32_t e = 0; e < list.Count(); ++e) {
                const AffixName* entry = list.GetAt(e);
                if (entry == nullptr || entry->recordIndex == 0 || entry->attached != attached) continue;
                if (beforeOnly && !entry->isPrefix) continue;
                // The code limit keeps entries within the word maps, which MatchText sizes as the
                // largest code plus one.
                if (!entry->name.Equals(name) || entry->recordIndex > maxCode) continue;
                // The alias is stored, not the canonical word: the alias is what was typed, and
                // its length decides how much StripLeadWord and LeadWordPass cut off.
                add(kindOf, entry->recordIndex, alias);
            }
    };
    for (uint32_t e = 0; e < tables->PrefixNames.Count(); ++e) {
        const AffixName* entry = tables->PrefixNames.GetAt(e);
        if (entry && entry->recordIndex != 0 && entry->recordIndex <= maxPrefixCode &&
            matchesText(entry->name.GetBuffer(), false))
            add(LeadWordEntry::kPrefixWord, entry->recordIndex, entry->name);
    }
    for (uint32_t e = 0; e < tables->AffixSynonyms.Count(); ++e) {
        const SynonymPair* pair = tables->AffixSynonyms.GetAt(e);
        if (pair && matchesText(pair->alias.GetBuffer(), false))
            canonical(tables->PrefixNames, pair->canonical, false, maxPrefixCode, LeadWordEntry::kPrefixWord,
                      pair->alias);
    }
    for (uint32_t e = 0; e < tables->TypeNames.Count(); ++e) {
        const AffixName* entry = tables->TypeNames.GetAt(e);
        // A type counts as a lead word only if it can stand before the name; a type that follows
        // the name can't begin the text.
        if (entry && entry->recordIndex != 0 && entry->isPrefix && entry->recordIndex <= maxTypeCode &&
            matchesText(entry->name.GetBuffer(), true))
            add(LeadWordEntry::kTypeWord, entry->recordIndex, entry->name);
    }
    for (uint32_t e = 0; e < tables->TypeSynonyms.Count(); ++e) {
        const SynonymPair* pair = tables->TypeSynonyms.GetAt(e);
        if (pair && matchesText(pair->alias.GetBuffer(), false))
            canonical(tables->TypeNames, pair->canonical, true, maxTypeCode, LeadWordEntry::kTypeWord,
                      pair->alias);
    }
    SortElements(leadWords.Items().Data(), leadWords.Count(), sizeof(void*),
                 [](const void* a, const void* b) {
                     const LeadWordEntry& x = **static_cast<LeadWordEntry* const*>(a);
                     const LeadWordEntry& y = **static_cast<LeadWordEntry* const*>(b);
                     if (x.kind != y.kind) return x.kind < y.kind ? -1 : 1;
                     if (x.code != y.code) return x.code < y.code ? -1 : 1;
                     // Longer words come first within a code, because the loop below keeps the
                     // first of each group.
                     if (x.text.GetLength() != y.text.GetLength())
                         return x.text.GetLength() > y.text.GetLength() ? -1 : 1;
                     return 0;
                 });
    // Runs backwards so that a removal doesn't shift entries still to be compared. Three words of
    // one code with lengths 6, 3 and 1 lose the last, then the middle one, and the word of length
    // 6 stays.
    for (uint32_t i = leadWords.Count(); i-- > 1;) {
        const LeadWordEntry* a = leadWords.GetAt(i - 1);
        const LeadWordEntry* b = leadWords.GetAt(i);
        if (a->kind == b->kind && a->code == b->code) leadWords.RemoveAt(i);
    }
}

// Cuts the longest lead word and the blanks after it: with "N" and "North" found, "NORTH MAIN"
// leaves "MAIN". Without lead words the text comes back whole, apart from blanks at its start.
void StreetSearchJob::StripLeadWord(const char* text, char* out, int32_t outSize) const {
    out[0] = 0;
    const uint32_t length = uint32_t(std::strlen(text));
    uint32_t longest = 0;
    for (uint32_t k = 0; k < leadWords.Count(); ++k) {
        const uint32_t n = leadWords.GetAt(k)->text.GetLength();
        // One word as long as the text is enough to leave the output empty, and MidStringPass then
        // skips its second attempt as too short.
        if (n >= length) return;
        if (n > longest) longest = n;
    }
    const char* rest = text + longest;
    while (*rest == ' ')
        ++rest;
    std::snprintf(out, size_t(std::min<int32_t>(outSize, StreetSearch::kTextBytes)), "%s", rest);
}

// ---- the prefix search ----

int32_t StreetSearchJob::LowerBound(const char* text) {
    // An empty text starts at record 0, routes included, so that PrefixPass lists everything from
    // the top.
    if (text == nullptr || text[0] == 0) return 0;
    int32_t lo = 0;
    const int32_t count = int32_t(matches.Count());
    while (lo < count && matches.AtOrDefault(uint32_t(lo)).IsRoute())
        ++lo;
    int32_t hi = count - 1;
    // No streets at all: every candidate is a route, or there are none.
    if (hi < lo) return StreetSearch::kNoResult;
    const int32_t w = Chars(text);
    const int32_t textBytes = int32_t(std::strlen(text));
    auto compare = [&](int32_t i) {
        const char* name = CachedName(i, kBaseNameSlot).c_str();
        // The name is cut to as many characters as the text has, converted to bytes, since an
        // accented letter can take more than one byte. "MAIN" against "MA" thus compares equal
        // rather than greater.
        const int32_t cut = Utf8CharCountToBytes(name, w);
        const int c = CompareUtf8Counted(name, cut, text, textBytes);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    // Keeps the first equal name above lo, or at the starting lo, and not beyond hi, if there is
    // one. With more than three between them, mid lies strictly inside and the range shrinks each
    // round; the few left are compared one by one.
    while (hi - lo > 3) {
        if (Cancelled()) return StreetSearch::kNoResult;
        const int32_t mid = (lo + hi) / 2;
        if (compare(mid) < 0)
            lo = mid;
        else
            hi = mid;
    }
    int32_t found = StreetSearch::kNoResult;
    // Goes downwards, so the last index stored is the lowest equal one. A smaller name ends the
    // scan, since all names before it are smaller too.
    for (int32_t i = hi; i >= lo; --i) {
        const int c = compare(i);
        if (c < 0) break;
        if (c == 0) found = i;
    }
    return Cancelled() ? StreetSearch::kNoResult : found;
}

// Returns 1 when an entry was added. The 0 for a name that doesn't fit also tells callers to end
// their run, because in sorted order the fitting names lie together. With noCheck the name is
// taken untested.
int StreetSearchJob::AddIfPrefix(int32_t i, const char* text, bool noCheck) {
    const StreetMatch& m = matches.AtOrDefault(uint32_t(i));
    char name[StreetSearch::kNameBytes + 1] = {};
    CNarrowString route;
    if (m.IsRoute()) {
        route = RouteText(m);
        std::snprintf(name, sizeof name, "%s", route.GetBuffer() ? route.GetBuffer() : "");
    } else {
        BaseName(i, name, sizeof name);
    }
    if (!noCheck && !BeginsWith(name, text, Chars(text))) return 0;
    StreetResultEntry entry;
    // Strong here means that the whole base name equals the text. This must be settled before the
    // next line puts the full name into the same buffer.
    entry.strong = text[0] != 0 && CompareUtf8Counted(text, -1, name, -1) == 0 ? 1 : 0;
    if (!m.IsRoute()) FullName(i, name, sizeof name);
    entry.inArea = m.InArea() ? 1 : 0;
    entry.match = i;
    entry.name.Assign(name);
    return results.AppendCopy(&entry) != CPtrArray::kFailed ? 1 : 0;
}

namespace {

// The index after the run of records that denote the same street (or route) as record i.
int32_t NextDistinct(const CDynArray<StreetMatch>& matches, int32_t i) {
    const StreetMatch& first = matches.AtOrDefault(uint32_t(i));
    int32_t k = i + 1;
    while (uint32_t(k) < matches.Count() && DenotesSame(first, matches.AtOrDefault(uint32_t(k))))
        ++k;
    return k;
}

} // namespace

// Lists streets from the lower bound on until a name no longer begins with the text or maxResults
// is reached. A typed text never reaches the routes here, as LowerBound starts behind them.
void StreetSearchJob::PrefixPass(const char* text) {
    int32_t i = LowerBound(text);
    if (i < 0) return;
    while (uint32_t(i) < matches.Count() && !Cancelled()) {
        if (!AddIfPrefix(i, text, false) || int32_t(results.Count()) >= maxResults) return;
        i = NextDistinct(matches, i);
    }
}

// ---- the mid-string pass ----

int StreetSearchJob::BuildNameIds(const char* text) {
    int32_t buckets = int32_t(grids.Count());
    // Makes the number of buckets odd, which also gives one bucket when there are no cells.
    if (buckets % 2 == 0) ++buckets;
    nameIds.Resize(buckets);
    char u[StreetSearch::kFoldedBytes] = {};
    FoldUpper(text, -1, u, sizeof u);
    const size_t ulen = std::strlen(u);
    // A name fits when it holds the text, or when it is shorter and the text holds it.
    auto foldedFits = [&](const char* folded) {
        // An empty string is found in any text, so it has to be refused before the tests below.
        if (folded[0] == 0) return false;
        if (std::strstr(folded, u) != nullptr) return true;
        // Records hold the name without prefix or type. For typed "MAIN ST" the record "MAIN" must
        // pass, although it doesn't contain the text; the full name "MAIN ST" does.
        return std::strlen(folded) < ulen && std::strstr(u, folded) != nullptr;
    };
    auto fits = [&](const char* name, uint32_t n) {
        if (n == 0) return false;
        char folded[StreetSearch::kFoldedBytes] = {};
        FoldUpper(name, int32_t(n), folded, sizeof folded);
        return foldedFits(folded);
    };
    if (DataStream* file = m_sources.names.NameFile()) {
        const uint64_t size = std::min<uint64_t>(file->GetSize(), StreetSearch::kGlobalNameLimit);
        uint64_t at = 0;
        while (at + kNameRecordHeader <= size && !Cancelled()) {
            uint8_t header[kNameRecordHeader];
            if (file->ReadAt(at, header, kNameRecordHeader) != kNameRecordHeader) break;
            char name[256] = {};
            // A single byte, so at most 255: the 256-byte buffer keeps a zero at its end.
            const uint32_t n = header[4];
            const uint32_t got = file->ReadAt(at + kNameRecordHeader, name, n);
            // Only the bytes actually read are tested, so a record cut off by the end of the file
            // counts with what is there.
            if (fits(name, got)) nameIds.Insert(LoadU32(header) & StreetMatch::kKeyMask);
            // Steps by header and stored length: a four-letter name is followed by the next record
            // 9 bytes on.
            at += n + kNameRecordHeader;
        }
    }
    if (!m_areaNamesRead) ReadAreaNames();
    for (const AreaName& name : m_areaNames) {
        if (Cancelled()) break;
        // A key already in the set skips the text search; several cells may carry the same name.
        if (!nameIds.Find(name.key) && foldedFits(name.folded.c_str())) nameIds.Insert(name.key);
    }
    // After a cancellation the set is only partly filled. The 0 makes MidStringPass forget its
    // text, so the set isn't reused.
    return Cancelled() ? 0 : 1;
}

// The names of the area's cells (layer 0), folded once per job: every mid-string build walks them.
void StreetSearchJob::ReadAreaNames() {
    // Drops what a cancelled earlier run left, which would otherwise stand in the list twice.
    m_areaNames.clear();
    for (uint32_t c = 0; c < grids.Count() && !Cancelled(); ++c) {
        GridRef grid = Link_OpenGrid(m_sources.links, grids.AtOrDefault(c));
        if (!grid.HasGrid()) continue;
        StreetNamesView names(grid);
        const uint32_t size = std::min<uint32_t>(names.RecordCount(), StreetSearch::kGlobalNameLimit);
        for (uint32_t at = 0; at + kNameRecordHeader <= size && !Cancelled();) {
            uint8_t header[kNameRecordHeader];
            // The view hands out the table as single bytes, so header and name are put together
            // byte by byte.
            for (uint32_t b = 0; b < kNameRecordHeader; ++b)
                header[b] = names.GetItem(int32_t(at + b))[0];
            uint32_t n = header[4];
            // A last record that claims more than the table holds is cut to the rest. With size
            // 20, at 10 and n 9, the name would end at 24, so n becomes 5.
            if (at + kNameRecordHeader + n > size) n = size - at - kNameRecordHeader;
            char name[256] = {};
            for (uint32_t b = 0; b < n; ++b)
                name[b] = char(names.GetItem(int32_t(at + kNameRecordHeader + b))[0]);
            if (n > 0) {
                char folded[StreetSearch::kFoldedBytes] = {};
                FoldUpper(name, int32_t(n), folded, sizeof folded);
                m_areaNames.push_back({LoadU32(header) & StreetMatch::kKeyMask, folded});
            }
            at += n + kNameRecordHeader;
        }
    }
    // Stays false after a cancellation, and the next build reads the cells again.
    m_areaNamesRead = !Cancelled();
}

// Walks all candidates and adds those whose key is in nameIds and whose folded full name contains
// the text. It has no limit of its own; MatchText cuts the list afterwards.
void StreetSearchJob::MidStringAdd(const char* text, bool useLeadWords) {
    char u[StreetSearch::kFoldedBytes] = {};
    FoldUpper(text, -1, u, sizeof u);
    for (int32_t i = 0; uint32_t(i) < matches.Count() && !Cancelled();) {
        const StreetMatch& m = matches.AtOrDefault(uint32_t(i));
        if (m.IsRoute() || !nameIds.Find(m.SortKey())) {
            ++i;
            continue;
        }
        // The lead word is no longer part of the text here, so it is tested through the codes: the
        // street's prefix or its type must be one of the words found.
        if (useLeadWords) {
            const bool prefixTyped =
                m.prefix < prefixWordMap.Count() && prefixWordMap.AtOrDefault(m.prefix) >= 0;
            const bool typeTyped = m.type < typeWordMap.Count() && typeWordMap.AtOrDefault(m.type) >= 0;
            if (!prefixTyped && !typeTyped) {
                ++i;
                continue;
            }
        }
        const char* folded = CachedName(i, kFoldedNameSlot).c_str();
        const char* at = std::strstr(folded, u);
        if (at == nullptr) {
            // The key set also admits names shorter than the text, so a street can pass it and
            // still fail here.
            ++i;
            continue;
        }
        StreetResultEntry entry;
        // Strong here means that the full name begins with the text, not that it equals it as in
        // AddIfPrefix.
        entry.strong = at == folded ? 1 : 0;
        entry.inArea = m.InArea() ? 1 : 0;
        entry.match = i;
        entry.name.Assign(CachedName(i, kFullNameSlot).c_str());
        results.AppendCopy(&entry);
        i = NextDistinct(matches, i);
    }
}

void StreetSearchJob::MidStringPass(const char* text) {
    if (!midStringOn || Chars(text) < StreetSearch::kMidStringMinChars) return;
    // The first attempt takes the text as typed, the second without its lead word. For "NORTH
    // MAIN" the second looks for "MAIN" among streets that carry one of the lead words.
    for (int attempt = 0; attempt < 2 && !Cancelled(); ++attempt) {
        char stripped[StreetSearch::kTextBytes] = {};
        const char* t = text;
        if (attempt == 1) {
            StripLeadWord(text, stripped, sizeof stripped);
            t = stripped;
        }
        if (Chars(t) > StreetSearch::kMidStringMinChars - 1) {
            // The set holds the names containing the text it was built for: it serves every text that
            // begins with that whole text, and no other.
            const bool reuse =
                !m_nameIdsText.empty() && std::strncmp(t, m_nameIdsText.c_str(), m_nameIdsText.size()) == 0;
            if (!reuse) {
                if (BuildNameIds(t)) {
                    std::snprintf(midStringPrefix, sizeof midStringPrefix, "%.*s",
                                  int(StreetSearch::kMidStringPrefixBytes), t);
                    // Keeps the whole text, while midStringPrefix may hold just its beginning. The
                    // reuse test needs the whole: a set built for a longer text lacks names that
                    // fit the shared beginning.
                    m_nameIdsText = t;
                } else {
                    midStringPrefix[0] = 0;
                    m_nameIdsText.clear();
                }
            }
            MidStringAdd(t, attempt == 1 && leadWords.Count() > 0);
        }
        // Counts the entries of PrefixPass too, so anything found there also makes the second
        // attempt unnecessary.
        if (results.Count() > 0) return;
    }
}

// ---- the lead-word pass ----

void StreetSearchJob::LeadWordRun(int32_t start, const LeadWordEntry& w, const char* rest, bool noCheck) {
    // Twice the final size leaves room for entries that MatchText drops as repeats or ranks lower
    // before it cuts the list to maxResults.
    const int32_t limit = 2 * maxResults;
    for (int32_t i = start; uint32_t(i) < matches.Count() && !Cancelled();) {
        const StreetMatch& m = matches.AtOrDefault(uint32_t(i));
        const int32_t code = w.kind == LeadWordEntry::kPrefixWord ? m.prefix : m.type;
        // Streets with another prefix or type lie among the wanted ones, as the order is by base
        // name; they are stepped over and don't end the run.
        if (m.IsRoute() || code != w.code) {
            ++i;
            continue;
        }
        if (!AddIfPrefix(i, rest, noCheck) || int32_t(results.Count()) >= limit) return;
        i = NextDistinct(matches, i);
    }
}

// Takes the text as lead word plus beginning of a name. Each code with a typed word is run once,
// at the first candidate that carries it, so words without a street in the area cost nothing.
void StreetSearchJob::LeadWordPass(const char* text) {
    LinkListCache* lists = m_sources.names.Lists();
    for (uint32_t i = 0; i < matches.Count() && !Cancelled() && int32_t(results.Count()) < 2 * maxResults;
         ++i) {
        const StreetMatch m = matches.AtOrDefault(i);
        if (m.IsRoute()) continue;
        int32_t k = -1;
        if (m.prefix < prefixWordMap.Count() && prefixWordMap.AtOrDefault(m.prefix) >= 0) {
            k = prefixWordMap.AtOrDefault(m.prefix);
            // Uses up the map entry so that later streets with this prefix don't repeat the run.
            // MidStringAdd reads the same maps, so it has to run before this pass, and MatchText
            // refills them each round.
            prefixWordMap[m.prefix] = -1;
        } else if (m.type >= 1 && m.type < typeWordMap.Count() && typeWordMap.AtOrDefault(m.type) >= 0) {
            AffixRecord type;
            // The list entry alone doesn't settle the position: the type's own record must say
            // that it stands before the name. Without the record the street is skipped and its map
            // entry stays.
            if (lists == nullptr || !lists->GetTypeRecord(m.type, &type) ||
                (type.flags & AffixRecord::kBeforeName) == 0)
                continue;
            k = typeWordMap.AtOrDefault(m.type);
            typeWordMap[m.type] = -1;
        } else {
            continue;
        }
        const LeadWordEntry* w = leadWords.GetAt(uint32_t(k));
        if (w == nullptr) continue;
        const size_t wl = w->text.GetLength();
        // With "RUE DE" and the word "Rue" the rest is "DE". A text shorter than the word leaves
        // an empty rest.
        const char* rest = std::strlen(text) >= wl ? text + wl : text + std::strlen(text);
        while (*rest == ' ')
            ++rest;
        if (rest[0] != 0) {
            const int32_t s = LowerBound(rest);
            if (s >= 0) LeadWordRun(s, *w, rest, false);
        }
        // The text is still the beginning of the lead word itself, as "NOR" is of "North". All
        // streets with that word are then wanted, so the run starts at 0 and leaves the names
        // unchecked.
        if (text[0] != 0 && BeginsWith(w->text.GetBuffer(), text, Chars(text)))
            LeadWordRun(0, *w, rest, true);
    }
}

// ---- the route pass ----

void StreetSearchJob::RoutePass(const char* text) {
    const region::RouteCoder* coder = Coder();
    if (text == nullptr || text[0] == 0 || coder == nullptr) return;
    region::RouteNumber typed;
    // The first candidate's jurisdiction guides the reading of the typed text for the whole list.
    if (!coder->TextToCode(typed, text, matches.AtOrDefault(0).jurisdiction, true)) return;
    const uint32_t n = (typed.code & kNumberMask) % kNumberModulo;
    // No number was typed, and there is nothing to compare the routes with.
    if (n == 0) return;
    char d[kNumberTextBytes];
    std::snprintf(d, sizeof d, "%ld", long(n));
    const char* at = std::strstr(text, d);
    // Digits at the end of the text may be unfinished, so "9" finds 9, 95 and 99. When something
    // follows them, as in "95 N", the number must be equal. Digits that don't occur literally in
    // the text count as unfinished as well.
    const bool partial = at == nullptr || at[std::strlen(d)] == 0;
    const int32_t limit = 2 * maxResults;
    for (int32_t i = 0; uint32_t(i) < matches.Count();) {
        if (Cancelled() || int32_t(results.Count()) >= limit) return;
        const StreetMatch& m = matches.AtOrDefault(uint32_t(i));
        // Routes lie at the front, so the first street ends the pass.
        if (!m.IsRoute()) return;
        // Classes are compared only when both codes have one. A typed number without a class fits
        // routes of any class.
        if (m.routeCode >= kRouteClassBits && typed.code >= kRouteClassBits &&
            (m.routeCode >> 28) != (typed.code >> 28)) {
            ++i;
            continue;
        }
        const uint32_t number = (m.routeCode & kNumberMask) % kNumberModulo;
        char printed[kNumberTextBytes];
        std::snprintf(printed, sizeof printed, "%ld", long(number));
        const bool match = partial ? std::strncmp(printed, d, std::strlen(d)) == 0 : number == n;
        if (!match) {
            ++i;
            continue;
        }
        StreetResultEntry entry;
        entry.strong = 1;
        entry.inArea = m.InArea() ? 1 : 0;
        entry.match = i;
        entry.name = RouteText(m);
        results.AppendCopy(&entry);
        i = NextDistinct(matches, i);
    }
}

// ---- out of area ----

bool StreetSearchJob::HasInAreaResult() const {
    for (uint32_t i = 0; i < results.Count(); ++i) {
        const StreetResultEntry* r = results.GetAt(i);
        // Entries with a negative match have no candidate and don't count as in-area.
        if (r->match >= 0 && matches.AtOrDefault(uint32_t(r->match)).InArea()) return true;
    }
    return false;
}

void StreetSearchJob::DeleteOutOfAreaResults() {
    // From the end, so that a removal doesn't move entries still to be visited.
    for (uint32_t i = results.Count(); i-- > 0;) {
        const StreetResultEntry* r = results.GetAt(i);
        if (r->match >= 0 && !matches.AtOrDefault(uint32_t(r->match)).InArea()) results.RemoveAt(i);
    }
}

CNarrowString StreetSearchJob::GetDisplayText(uint32_t i) const {
    const StreetResultEntry* r = results.GetAt(i);
    CNarrowString text;
    if (r == nullptr) return text;
    text = r->name;
    const char* name = r->name.GetBuffer();
    // Names that begin with '<', entries without a candidate and in-area streets are shown as they
    // are. Others get the neighbour text in brackets, which Search fetches before it matches.
    if ((name && name[0] == '<') || r->match < 0 || matches.AtOrDefault(uint32_t(r->match)).InArea())
        return text;
    text.Append(" (");
    text.Append(m_neighbourText.GetBuffer());
    text.Append(")");
    return text;
}

// ---- the whole match ----

void StreetSearchJob::MatchText(const char* text) {
    FindLeadWords(text);
    char t1[StreetSearch::kTextBytes + 1] = {}, t0[StreetSearch::kTextBytes + 1] = {};
    std::snprintf(t0, sizeof t0, "%s", text);
    std::snprintf(t1, sizeof t1, "%s", text);
    Utf8MakeUpper(t1, sizeof t1, -1);
    const uint32_t t1Bytes = uint32_t(std::strlen(t1));
    const uint32_t prefixSize = uint32_t(maxPrefixCode) + 1, typeSize = uint32_t(maxTypeCode) + 1;
    // Codes from 0 to the largest are used as indexes, hence the extra element. The maps grow but
    // aren't shrunk.
    if (prefixWordMap.Count() < prefixSize) prefixWordMap.SetCount(prefixSize);
    if (typeWordMap.Count() < typeSize) typeWordMap.SetCount(typeSize);
    const bool deleteOutside = m_deleteOutOfCity;
    for (;;) {
        if (Cancelled()) break;
        // LeadWordPass sets entries to -1 as it uses them, so each round starts with cleared maps
        // and fills them again.
        for (uint32_t c = 0; c < prefixWordMap.Count(); ++c)
            prefixWordMap[c] = -1;
        for (uint32_t c = 0; c < typeWordMap.Count(); ++c)
            typeWordMap[c] = -1;
        for (uint32_t k = 0; k < leadWords.Count(); ++k) {
            const LeadWordEntry* w = leadWords.GetAt(k);
            CDynArray<int32_t>& map = w->kind == LeadWordEntry::kPrefixWord ? prefixWordMap : typeWordMap;
            // Stores the word's position in leadWords under its code; -1 stands for a code that
            // wasn't typed.
            if (w->code >= 0 && uint32_t(w->code) < map.Count()) map[uint32_t(w->code)] = int32_t(k);
        }
        size_t n = std::strlen(t1);
        // Blanks at the end would keep "MAIN " from fitting the base name "MAIN".
        while (n > 0 && t1[n - 1] == ' ')
            t1[--n] = 0;
        PrefixPass(t1);
        MidStringPass(t1);
        LeadWordPass(t1);
        RoutePass(t1);
        // Streets outside go only when one inside was found; otherwise they stay, and the user
        // still gets a list.
        if (deleteOutside && HasInAreaResult()) DeleteOutOfAreaResults();
        if (midStringOn) break;
        if (results.Count() > 0) {
            // A shortened text finds too much. Only names that contain the whole typed text stay,
            // and if none does, the next round starts with an empty list.
            if (std::strlen(t1) < t1Bytes)
                for (uint32_t i = results.Count(); i-- > 0;)
                    if (results.GetAt(i)->name.Find(text, true) < 0) results.RemoveAt(i);
            if (results.Count() > 0) break;
        }
        // One character off the end, all of its bytes.
        n = std::strlen(t1);
        // Bytes of the form 10xxxxxx continue a UTF-8 character. For "É", stored as C3 89, this
        // steps over 89 and the next line takes C3.
        while (n > 0 && (uint8_t(t1[n - 1]) & 0xC0) == 0x80)
            --n;
        if (n > 0) --n;
        t1[n] = 0;
        if (n == 0) break;
    }
    // After shortening, names that begin with the whole typed text displace those that merely
    // contain it. If none begins with it, all stay, so this step can't empty the list.
    if (std::strlen(t1) < std::strlen(t0)) {
        const int32_t w = Chars(t0);
        bool any = false;
        for (uint32_t i = 0; i < results.Count() && !any; ++i)
            any = BeginsWith(results.GetAt(i)->name.GetBuffer(), t0, w);
        if (any)
            for (uint32_t i = results.Count(); i-- > 0;)
                if (!BeginsWith(results.GetAt(i)->name.GetBuffer(), t0, w)) results.RemoveAt(i);
    }
    if (!Cancelled() && results.Count() >= 2) {
        for (uint32_t i = 0; i < results.Count(); ++i) {
            StreetResultEntry* r = results.GetAt(i);
            // The index is raised to 0 for an entry without a candidate; the test of r->match
            // below keeps that record from being used.
            const StreetMatch& m = matches.AtOrDefault(uint32_t(std::max(r->match, 0)));
            if (r->match >= 0 && !m.IsRoute()) {
                r->folded.Assign(CachedName(r->match, kFoldedNameSlot).c_str());
                continue;
            }
            // Routes have nothing in the name cache, so their printed text is folded here.
            char folded[StreetSearch::kFoldedBytes] = {};
            FoldUpper(r->name.GetBuffer() ? r->name.GetBuffer() : "", -1, folded, sizeof folded);
            r->folded.Assign(folded);
        }
        SortElements(results.Items().Data(), results.Count(), sizeof(void*), ResultOrder);
    }
    // Several passes may have added the same candidate. This runs after the sort, so the
    // best-ranked entry of each candidate stays, and before the cut, so repeats take no places.
    for (uint32_t i = 0; i < results.Count(); ++i)
        for (uint32_t j = results.Count(); j-- > i + 1;)
            if (results.GetAt(j)->match == results.GetAt(i)->match) results.RemoveAt(j);
    if (!Cancelled() && int32_t(results.Count()) > maxResults)
        results.ClearFrom(uint32_t(std::max(maxResults, 0)));
    // Brings the road at the user's point to the top. This comes after the cut, so a road that
    // didn't make the list isn't brought back.
    if (positionMode && currentRoad.GetLength() > 0) {
        for (uint32_t i = 0; i < results.Count(); ++i) {
            StreetResultEntry* r = results.GetAt(i);
            if (r->name.GetLength() != currentRoad.GetLength() ||
                std::memcmp(r->name.GetBuffer(), currentRoad.GetBuffer(), currentRoad.GetLength()) != 0)
                continue;
            if (i == 0) break;
            void** slots = results.Items().Data();
            void* moving = slots[i];
            // Moves the i pointers before the entry up by one, so with i = 3 slots 0 to 2 go to 1
            // to 3. The entries themselves stay where they are.
            std::memmove(static_cast<void*>(slots + 1), slots, size_t(i) * sizeof(void*));
            slots[0] = moving;
            break;
        }
    }
}
