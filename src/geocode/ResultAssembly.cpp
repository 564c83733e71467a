// The results of a ranking: the ranked matches outside the entered state are dropped, each other gets
// its postcode and its city, state and county, the results inside the entered city come first and the
// others follow as "Geocoding\RelaxCityMatch" allows, those of the entered postcode at the very front.
// Callers then read them by index with the number texts and words of their address line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Polyline.h"
#include "dqorutil/SafeSort.h"
#include "geocode/GeoContext.h"
#include "geocode/MatchRanker.h"
#include "geocode/NameIndexReaders.h"
#include "geocode/address/PlaceText.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/NameInfoRecord.h"
#include "link/LinkAddress.h"
#include "link/LinkListCache.h"
#include "link/LinkShape.h"
#include "link/NearestLink.h"
#include "link/StreetNames.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

// A postcode point search keeps links passing within this squared distance of the point (µdeg²).
constexpr double kPostcodePointReach = 5000000.0;
constexpr int32_t kPostcodeChars = 9;
constexpr int32_t kWordChars = 24;
// The name index that stands for the link's own name. Such a name is read with
// Link_GetNameOrRouteW; other indexes from 0 up go through Link_ComposeStreetName.
constexpr uint32_t kOwnName = 0x800000;
// Two results of one text and number this close are one place (metres).
constexpr double kSamePointMetres = 25.0;

int Sign(int64_t v) {
    // Reduces a difference to -1, 0 or 1, and takes 64 bits so that no wider comparison result is
    // cut before its sign is read.
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// UTF-16 code-unit order.
int CompareUnits(const char16_t* a, const char16_t* b) {
    return Sign(std::u16string_view(a).compare(b));
}

// At most max units of the text into out (its capacity units), zero after them.
void CopyUnits(char16_t* out, int32_t capacity, const char16_t* text, int32_t max) {
    // The output is cleared before the text is read, so the two must not overlap. Copying ends at
    // capacity - 1, which leaves a terminator even for a text that fills the field.
    std::fill(out, out + capacity, char16_t(0));
    for (int32_t i = 0; i < max && i < capacity - 1 && text[i]; ++i)
        out[i] = text[i];
}

const region::RegionTables* Tables(const GeoContext* context) {
    // Tables given with the context go before the process-wide ones. The result can be null, and
    // the callers test for that.
    if (context && context->Sources().links.tables) return context->Sources().links.tables;
    return GetRegionTables();
}

void Narrow(const CWideString& text, char* out, int32_t size) {
    // Emptied first, so that the text is a valid empty one if the conversion writes nothing; size
    // must be at least 1.
    out[0] = 0;
    WideToNarrow(text.GetBuffer(), -1, out, size);
}

// Whether a house number has the parity of a bound.
bool SameParity(int32_t a, int32_t b) {
    return ((a ^ b) & 1) == 0;
}

// The word of a list row as the address line takes it: 24 characters, trailing blanks removed, UTF-16.
void WordOf(const AffixRecord& record, char16_t* out) {
    char word[kWordChars + 1] = {};
    std::strncpy(word, record.fullForm, kWordChars);
    // The array has one zero byte more than strncpy may fill, so the length is bounded even when
    // the full form has 24 characters or more.
    int32_t n = int32_t(std::strlen(word));
    while (n > 0 && word[n - 1] == ' ')
        word[--n] = 0;
    NarrowToWide(word, -1, out, AddressParts::kWordUnits);
}

using ResultCompare = int (*)(const GeoResult&, const GeoResult&);

template <ResultCompare Compare> int CompareResultPointers(const void* a, const void* b) {
    // The sort hands over addresses of list slots, and the slots hold pointers, hence the two
    // dereferences. A null entry in the list would be dereferenced too, so lists are sorted while
    // every slot is filled.
    return Compare(**static_cast<GeoResult* const*>(a), **static_cast<GeoResult* const*>(b));
}

template <ResultCompare Compare> void SortResults(GeoResultList& list) {
    SortElements(list.Items().Data(), list.Count(), sizeof(void*), CompareResultPointers<Compare>);
}

int CompareByStateAndCity(const GeoResult& a, const GeoResult& b) {
    // Brings the results of one city next to each other, which the distance loop in
    // AssembleResults relies on when it looks for runs of one city.
    if (const int c = CompareFoldedText(a.state, b.state)) return Sign(c);
    return Sign(CompareFoldedText(a.city, b.city));
}

} // namespace

bool ContainsNoCase(const char16_t* text, const char16_t* part) {
    if (text == nullptr || part == nullptr) return false;
    // An empty part is contained in every text, so a caller for whom "nothing typed" must not
    // match has to test for that first, as AssembleResults does.
    if (part[0] == 0) return true;
    for (const char16_t* t = text; *t; ++t) {
        int32_t k = 0;
        while (part[k] && t[k] && ToUpperChar(t[k]) == ToUpperChar(part[k]))
            ++k;
        if (part[k] == 0) return true;
    }
    return false;
}

int CompareResultByPlace(const GeoResult& a, const GeoResult& b) {
    if (const int c = CompareUnits(a.state, b.state)) return c;
    if (const int c = CompareUnits(a.city, b.city)) return c;
    // A result without a match sorts behind one with a match; two without are equal.
    if (a.match == nullptr || b.match == nullptr)
        return Sign(int(a.match == nullptr) - int(b.match == nullptr));
    return CompareMatchNoZip(*a.match, *b.match);
}

int CompareResultByZip(const GeoResult& a, const GeoResult& b) {
    if (a.match && b.match) {
        // The lower zipLevel comes first, then the postcode text; state, city and match decide
        // among results of one postcode.
        if (a.match->zipLevel != b.match->zipLevel) return a.match->zipLevel < b.match->zipLevel ? -1 : 1;
        if (const int c = std::strncmp(a.match->zip, b.match->zip, MatchRecord::kZipBytes)) return Sign(c);
    }
    return CompareResultByPlace(a, b);
}

int CompareResultByDistance(const GeoResult& a, const GeoResult& b) {
    // The results of one city carry the same distance, so within a city the order comes from
    // CompareMatchFinal.
    if (a.distance != b.distance) return a.distance < b.distance ? -1 : 1;
    if (a.match == nullptr || b.match == nullptr)
        return Sign(int(a.match == nullptr) - int(b.match == nullptr));
    return CompareMatchFinal(*a.match, *b.match);
}

// Puts a postcode into m.zip: that of a street side, or the link's own where the sides yield none.
// If there is neither, m.zip stays as it was.
void MatchRanker::ZipForMatch(MatchRecord& m, int32_t jurisdiction) const {
    const char* chosen = nullptr;
    const int32_t h = m.houseNumber;
    if (std::strncmp(m.zipLeft, m.zipRight, MatchRecord::kZipBytes) != 0) {
        if (h >= m.minRight && h <= m.maxRight) {
            if (SameParity(h, m.minRight)) chosen = m.zipRight;
        } else if (h >= m.minLeft && h <= m.maxLeft && SameParity(h, m.minLeft)) {
            chosen = m.zipLeft;
        }
    } else {
        // Both sides carry the same code, so the house number does not matter. Both may be empty,
        // and then the link's own code is read below.
        chosen = m.zipRight;
    }
    char own[kLinkPostalCodeChars + 1] = {};
    if (chosen == nullptr || chosen[0] == 0) {
        Link_GetPostalCode(uint32_t(m.grid), m.link, own, kLinkPostalCodeChars, jurisdiction,
                           context ? context->Sources().links : NearestLinkSources{});
        chosen = own;
    }
    if (chosen[0] == 0) return;
    char text[MatchRecord::kZipBytes] = {};
    std::snprintf(text, sizeof text, "%.*s", kPostcodeChars, chosen);
    // The whole zeroed buffer is copied, so no characters of a longer former code remain behind a
    // shorter new one.
    std::memcpy(m.zip, text, sizeof text);
}

// Fills city, county and state by one of two ways: through the postcode in m.zip, or, when that is
// empty or unknown, through the city nearest to the match's point. It may clear m.zip, so the
// caller must set the code before and compare it after this call.
void MatchRanker::FillPlaceNames(GeoResult& result, int32_t jurisdiction, bool byStateByte,
                                 bool zipFromInput) const {
    MatchRecord& m = *result.match;
    char16_t city[StopRecord::kCityUnits] = {};
    char16_t state[StopRecord::kStateUnits] = {};
    char16_t county[StopRecord::kCountyUnits] = {};
    char countryCode[GeoContext::kCountryCodeChars + 1] = {};
    if (context) Narrow(context->countryCode, countryCode, sizeof countryCode);
    // The state text of the link's jurisdiction is the starting value; it stays when the postcode
    // look-up succeeds without naming a state.
    if (const region::RegionTables* tables = Tables(context))
        tables->GetJurisdictionText(countryCode, jurisdiction,
                                    byStateByte ? region::kSpaceState : region::kSpaceCountry,
                                    byStateByte ? region::kFormState : region::kFormAbbrev, state, 4);
    const StopRecord* input = InputStop();
    const char16_t* preferred = input ? input->City : u"";
    DataFileRegistry* registry = context ? context->Sources().registry : nullptr;
    // A code taken over from the input is not looked up. As it is not empty either, the
    // nearest-city step below is passed over as well, and the city and county stay empty.
    if (m.zip[0] && !zipFromInput) {
        char16_t zip[MatchRecord::kZipBytes] = {};
        NarrowToWide(m.zip, -1, zip, MatchRecord::kZipBytes);
        char16_t foundState[StopRecord::kStateUnits] = {};
        int32_t x = 0, y = 0;
        if (Geo_LookupPostcodeW(zip, city, foundState, county, &x, &y, jurisdiction, preferred, registry) >
            0) {
            if (foundState[0]) std::memcpy(state, foundState, sizeof state);
        } else {
            // The postcode is unknown to the index. Clearing it drops it from the result and also
            // opens the way to the nearest-city step below.
            city[0] = county[0] = 0;
            std::memset(m.zip, 0, sizeof m.zip);
        }
    }
    if (m.zip[0] == 0) {
        const GeoPlaceSources sources = context ? context->Sources() : GeoPlaceSources{};
        int32_t x = 0, y = 0;
        bool named = false;
        if (Geo_LinkPositionToLatLong(m.grid, m.link, m.position, &x, &y, sources) == 1) {
            // The jurisdiction's state is cleared as well, so that city, state and county all come
            // from the same look-up.
            city[0] = state[0] = county[0] = 0;
            named = Geo_GetNearestCityAndStateW(x, y, city, 32, state, 4, county, 32, jurisdiction, preferred,
                                                nullptr, sources) > 0;
        }
        // Neither a point nor a city was found: all three texts are left empty, including the
        // state text set at the start.
        if (!named) city[0] = state[0] = county[0] = 0;
    }
    CopyUnits(result.city, GeoResult::kCityUnits, city, GeoResult::kCityUnits - 1);
    CopyUnits(result.county, GeoResult::kCityUnits, county, GeoResult::kCityUnits - 1);
    CopyUnits(result.state, GeoResult::kStateUnits, state, GeoResult::kStateUnits - 1);
}

// Turns the matches into results in stages: copy and filter, name the places, split into inside
// and outside the entered place, sort both lists, join them, and bring the entered postcode to the
// front. Without matches or a context the result list is left as it is.
void MatchRanker::AssembleResults(const CWideString& enteredCity) {
    if (matches.Count() == 0 || context == nullptr) return;
    const region::RegionTables* tables = Tables(context);
    char countryCode[GeoContext::kCountryCodeChars + 1] = {};
    Narrow(context->countryCode, countryCode, sizeof countryCode);
    const bool stateEntered = m_stateText.GetLength() > 0;
    int32_t stateCode = 0, districtCode = 0;
    if (stateEntered && tables) {
        const int32_t kind =
            tables->UsesCountryJurisdictions(countryCode) ? region::kSpaceCountry : region::kSpaceState;
        // The typed state is resolved twice, because a link may carry a state byte or just a
        // country byte, and the two are compared with different codes. Without tables both codes
        // stay 0, and links with a state byte are then dropped.
        stateCode = tables->FindJurisdiction(countryCode, m_stateText.GetBuffer(), region::kFormAbbrev, kind);
        districtCode =
            tables->FindJurisdiction(countryCode, m_stateText.GetBuffer(), region::kFormState, kind);
    }
    const StopRecord* input = InputStop();
    const bool pointSearch = (context->searchMode & GeoMode::kPostcodePoint) != 0;
    char entered[GeoContext::kQueryBytes + 1] = {};
    Narrow(context->postcodeIn, entered, sizeof entered);
    const bool postcodeEntered = entered[0] != 0;

    GeoResultList others{10};
    for (uint32_t i = 0; i < matches.Count(); ++i) {
        GeoResult* result = HeapNew<GeoResult>();
        // When memory runs out, the results built so far still go through the sorting and joining
        // below.
        if (result == nullptr) break;
        result->match = HeapNew<MatchRecord>();
        if (result->match == nullptr) {
            HeapDelete(result);
            break;
        }
        // The result works on its own copy, so the changes made below to postcode, trust, flags
        // and coordinates do not reach the list of matches.
        MatchRecord::CopyFrom(*result->match, matches.At(i));
        MatchRecord& m = *result->match;
        const GridRef grid = Link_OpenGrid(context->Sources().links, uint32_t(m.grid));
        const LinkJurisdictionRecord j = LinkJurisdictionView(grid).Get(m.link);
        // A state byte of 0 means that the country byte identifies the jurisdiction. The same
        // choice selects the code to compare with and the form of the state text.
        const bool byStateByte = j.jurisdiction != 0;
        const int32_t jurisdiction = byStateByte ? j.jurisdiction : j.country;
        bool keep = true;
        if (stateEntered) keep = jurisdiction == (byStateByte ? districtCode : stateCode);
        bool zipFromInput = false;
        if (keep && zipCheck) {
            if (pointSearch) {
                CDynArray<GeoPoint> shape(16);
                Link_GetShapePoints(shape, grid, m.link, nullptr);
                GeoPoint nearest{0, 0};
                // A segment needs two points. A link with fewer gets a value just past the reach
                // and is dropped.
                const double d = shape.Count() >= 2 ? NearestSegment(shape.Data(), int32_t(shape.Count()),
                                                                     context->placeLongitude,
                                                                     context->placeLatitude, &nearest)
                                                    : kPostcodePointReach + 1;
                // The distance is squared, so 5000000 stands for about 2236 µdeg. A link 2000 µdeg
                // away gives 4000000 and stays; one 2500 µdeg away gives 6250000 and goes.
                keep = d <= kPostcodePointReach;
                if (keep) {
                    char zip[StopRecord::kZipUnits * 3] = {};
                    if (input) WideToNarrow(input->Zip, -1, zip, sizeof zip);
                    std::memset(m.zip, 0, sizeof m.zip);
                    // The link was found through the point of the entered postcode, so it takes
                    // that postcode, cut to nine characters. Without an input stop the code ends
                    // up empty.
                    std::snprintf(m.zip, sizeof m.zip, "%.*s", kPostcodeChars, zip);
                    zipFromInput = true;
                }
            } else {
                ZipForMatch(m, jurisdiction);
            }
        }
        if (!keep) {
            // The match is a separate allocation that is released before the result pointing to
            // it.
            HeapDelete(result->match);
            HeapDelete(result);
            continue;
        }
        // Has to stand between setting the postcode and the inside test: it reads m.zip and may
        // clear it, and the test compares both the city and the postcode it leaves.
        FillPlaceNames(*result, jurisdiction, byStateByte, zipFromInput);
        // Inside the typed place or the typed postcode (a postcode of several places names them all).
        const bool inside =
            (enteredCity.GetLength() > 0 && ContainsNoCase(result->city, enteredCity.GetBuffer())) ||
            (postcodeEntered && std::strncmp(m.zip, entered, MatchRecord::kZipBytes) == 0);
        // The city test accepts a part of the name, so "York" typed also takes in results in "New
        // York".
        GeoResultList& to = inside ? results : others;
        // A result that could not be appended is in neither list and must be released here.
        if (to.Append(result) == CPtrArray::kFailed) {
            HeapDelete(result->match);
            HeapDelete(result);
            break;
        }
    }

    // With a postcode typed, results of the better postcode level come first; otherwise the order
    // is by state, city and match.
    if (postcodeEntered)
        SortResults<CompareResultByZip>(results);
    else
        SortResults<CompareResultByPlace>(results);

    // When the postcode check is on and something lies inside, the others are not measured and
    // keep the order of the matches.
    if (!(zipCheck && results.Count() > 0)) {
        SortResults<CompareByStateAndCity>(others);
        int32_t distance = 0;
        const GeoResult* runStart = nullptr;
        for (uint32_t i = 0; i < others.Count(); ++i) {
            GeoResult* r = others.GetAt(i);
            // A new run begins where the city name changes. The distance is measured once for the
            // first result of a run and shared by the rest, which keeps the results of a city
            // together in the sort below.
            if (runStart == nullptr || CompareFoldedText(runStart->city, r->city) != 0) {
                runStart = r;
                MatchRecord& m = *r->match;
                Geo_LinkPositionToLatLong(m.grid, m.link, m.position, &m.longitude, &m.latitude,
                                          context->Sources());
                const double miles = GeoDistance(m.longitude, m.latitude, context->placeLongitude,
                                                 context->placeLatitude, kGeoUnitMiles);
                // Whole hundredths of a mile, cut and not rounded: 3.257 miles becomes 325.
                distance = int32_t(miles * 100);
            }
            r->distance = distance;
        }
        SortResults<CompareResultByDistance>(others);
    }

    // At relaxCityMatch 1 the others are a substitute for an empty list; from 2 on they follow in
    // any case. A typed postcode lets them in as well while relaxZipMatch is below 2.
    const bool addOthers = relaxCityMatch >= 2 || (relaxCityMatch == 1 && results.Count() == 0) ||
                           (postcodeEntered && relaxZipMatch < 2);
    // What lies outside the typed place and postcode follows what lies inside, and while the street
    // was found inside it is no answer to accept: a street of that name in another town is another
    // street.
    bool foundInside = false;
    // Runs before the others are appended, so the list still holds just the results inside. With
    // neither a city nor a postcode typed nothing counts as found inside.
    for (uint32_t i = 0; i < results.Count() && (enteredCity.GetLength() > 0 || postcodeEntered); ++i)
        foundInside |= !(results.GetAt(i)->match->flags & MatchFlags::kNameNotFound);
    if (addOthers) {
        for (uint32_t i = 0; i < others.Count(); ++i) {
            GeoResult* r = others.GetAt(i);
            if (foundInside) {
                // The trust is capped, not set: a result that already has less keeps its lower
                // value.
                r->match->trust = std::min(r->match->trust, kOutsidePlaceTrust);
                r->match->flags |= MatchFlags::kOutsidePlace;
            }
            if (results.Append(r) == CPtrArray::kFailed) continue;
            // The result now belongs to the result list; emptying the slot keeps it from being
            // held by two lists. One that could not be appended stays with the others.
            others.Items()[i] = nullptr;
        }
    }

    if (postcodeEntered) {
        // A split that keeps the order on both sides: results with the typed postcode move to the
        // front, and within each group the earlier sorting stands.
        CDynArray<void*> front(16), rest(16);
        for (uint32_t i = 0; i < results.Count(); ++i) {
            GeoResult* r = results.GetAt(i);
            const bool same =
                r && r->match && std::strncmp(r->match->zip, entered, MatchRecord::kZipBytes) == 0;
            (same ? front : rest).Append(r);
        }
        for (uint32_t i = 0; i < rest.Count(); ++i)
            front.Append(rest[i]);
        for (uint32_t i = 0; i < front.Count() && i < results.Count(); ++i)
            results.Items()[i] = front[i];
    }

    // Streets of other names are no alternatives to the street typed once it is found.
    bool typedFound = false;
    // If no result has the typed name, the loop below does nothing and the results of other names
    // remain as the answer.
    for (uint32_t i = 0; i < results.Count() && !typedFound; ++i)
        typedFound = !(results.GetAt(i)->match->flags & MatchFlags::kNameNotFound);
    // Goes from the end to the start, so that a removal does not shift entries still to be looked
    // at.
    for (uint32_t i = results.Count(); typedFound && i-- > 0;)
        if (results.GetAt(i)->match->flags & MatchFlags::kNameNotFound) results.RemoveAt(i);
}

// Keeps one result for each street of a city among those that merely place the street. It compares
// the city texts, so the results must have had their places filled in before. Returns the count
// left.
uint32_t MatchRanker::OneResultPerStreet() {
    const uint32_t n = results.Count();
    if (n < 2 || context == nullptr) return n;
    for (uint32_t i = 0; i < n; ++i) {
        const GeoResult* r = results.GetAt(i);
        // One incomplete entry leaves the whole list untouched, since the code below reads every
        // match without a test.
        if (r == nullptr || r->match == nullptr) return n;
    }
    // A result that holds the typed number is a house of its own; the others place their street.
    auto placesStreet = [this](uint32_t i) { return results.GetAt(i)->match->addressLevel >= 2; };
    // Runs parallel to the result list: members[i] describes the result at i, so both have to be
    // reordered together.
    struct Member {
        std::u16string key; // the bare name's folded text, its word rows and its city
        int32_t x = 0, y = 0;
        bool placed = false;
        bool named = false;
    };
    std::vector<Member> members(n);
    for (uint32_t i = 0; i < n; ++i) {
        const GeoResult& r = *results.GetAt(i);
        const MatchRecord& m = *r.match;
        const GridRef grid = Link_OpenGrid(context->Sources().links, uint32_t(m.grid));
        char16_t name[AddressParts::kStreetUnits] = {};
        if (grid.HasGrid() && uint32_t(m.nameIndex) == kOwnName) {
            Link_GetNameOrRouteW(grid, m.link, name, context->Sources().names);
        } else if (grid.HasGrid() && m.nameIndex >= 0) {
            NameInfoRecord info{};
            info.name = uint32_t(m.nameIndex);
            StreetNameOptions bare;
            // The name is taken without its words because their ids go into the key separately.
            // Streets that share a name but differ in type therefore stay apart.
            bare.withPrefix = bare.withType = bare.withSuffix = false;
            char text[MatchRanker::kNameBytes + 1] = {};
            Link_ComposeStreetName(grid, m.link, info, text, kNameBytes, bare, context->Sources().names);
            NarrowToWide(text, -1, name, AddressParts::kStreetUnits);
        }
        name[AddressParts::kStreetUnits - 1] = 0;
        Member& member = members[i];
        // A missing grid or a negative name index leaves the name empty. Such results are not
        // grouped, as their keys could be equal without their being one street.
        member.named = name[0] != 0;
        for (const char16_t* c = name; *c; ++c)
            member.key += FoldCharForSearch(*c);
        member.key += u'|';
        // Exactly one unit for each of the three ids, 0 for a missing word, so an id cannot slip
        // into the place of another.
        for (uint16_t word : {m.prefixId, m.typeId, m.suffixId})
            member.key += char16_t(word);
        member.key += u'|';
        for (const char16_t* c = r.city; c < r.city + GeoResult::kCityUnits && *c; ++c)
            member.key += FoldCharForSearch(*c);
        member.placed = Geo_LinkPositionToLatLong(m.grid, m.link, m.position, &member.x, &member.y,
                                                  context->Sources()) == 1;
    }
    // Groups in the order of their best result; a result without a name stays a group of its own.
    std::vector<bool> drop(n, false);
    for (uint32_t first = 0; first < n; ++first) {
        if (drop[first] || !members[first].named || !placesStreet(first)) continue;
        // The first member is the best placed of its group. The one chosen to stand for the street
        // must have the same trust, so merging does not lower it.
        const uint16_t trust = results.GetAt(first)->match->trust;
        // Summed as doubles: a dozen longitudes near 180000000 would already exceed 32 bits.
        double sumX = 0, sumY = 0;
        uint32_t placed = 0;
        std::vector<uint32_t> group;
        for (uint32_t i = first; i < n; ++i) {
            if (drop[i] || !placesStreet(i) || members[i].key != members[first].key) continue;
            group.push_back(i);
            if (members[i].placed) {
                sumX += members[i].x;
                sumY += members[i].y;
                ++placed;
            }
        }
        if (group.size() < 2) continue;
        uint32_t middle = first;
        // A number the street lacks: the point of the number nearest it, where the street has numbers.
        int32_t nearestGap = 0;
        for (uint32_t i : group) {
            const MatchRecord& m = *results.GetAt(i)->match;
            // Takes the smallest gap above 0, and the earlier result on a tie: gaps of 0, 6, 4 and
            // 4 choose the third.
            if (m.numberGap <= 0 || m.trust != trust || (nearestGap != 0 && m.numberGap >= nearestGap))
                continue;
            nearestGap = m.numberGap;
            middle = i;
        }
        if (placed > 0 && nearestGap == 0) {
            // The mean itself need not lie on the street, so the member nearest to it is chosen.
            // Points at 100, 200 and 600 on a line have the mean 300, and the one at 200 is taken.
            const double mx = sumX / placed, my = sumY / placed;
            // Asked for without a number, a link a crossing names says where on the street the result
            // is: one of those, if any. (A number the street lacks is nearer its middle.)
            bool crossed = false;
            for (uint32_t i : group)
                crossed |= members[i].placed && results.GetAt(i)->match->trust == trust &&
                           results.GetAt(i)->match->houseNumber == 0 &&
                           std::strchr(results.GetAt(i)->match->streetText, '&') != nullptr;
            // Negative means that no candidate has been measured yet. If none qualifies, the first
            // member keeps standing for the street.
            double best = -1;
            for (uint32_t i : group) {
                if (!members[i].placed || results.GetAt(i)->match->trust != trust) continue;
                if (crossed && std::strchr(results.GetAt(i)->match->streetText, '&') == nullptr) continue;
                const double d =
                    GeoDistance(members[i].x, members[i].y, int32_t(mx), int32_t(my), kGeoUnitMetres);
                if (best < 0 || d < best) {
                    best = d;
                    middle = i;
                }
            }
        }
        // The chosen result takes the rank of the group's best one. The former first moves to the
        // slot of the chosen one and is marked for removal there with the rest of the group.
        std::swap(results.Items()[first], results.Items()[middle]);
        std::swap(members[first], members[middle]);
        for (uint32_t i : group)
            if (i != first) drop[i] = true;
    }
    // Removal waits until all groups are done, because the groups hold indexes into the list.
    for (uint32_t i = n; i-- > 0;)
        if (drop[i]) results.RemoveAt(i);
    return results.Count();
}

// Removes a result that repeats an earlier one in text, name, words and number at nearly the same
// point. The earlier, better ranked one stays.
uint32_t MatchRanker::DropRepeatedResults() {
    if (context == nullptr || results.Count() < 2) return results.Count();
    struct Seen {
        const MatchRecord* match;
        int32_t x, y;
    };
    // Holds pointers into matches of results that stay in the list; a repeated result is removed
    // without having been entered here.
    std::vector<Seen> kept;
    for (uint32_t i = 0; i < results.Count();) {
        const GeoResult* r = results.GetAt(i);
        if (r == nullptr || r->match == nullptr) {
            ++i;
            continue;
        }
        const MatchRecord& m = *r->match;
        int32_t x = 0, y = 0;
        const bool placed =
            Geo_LinkPositionToLatLong(m.grid, m.link, m.position, &x, &y, context->Sources()) == 1;
        bool repeated = false;
        for (const Seen& s : kept) {
            const MatchRecord& o = *s.match;
            // Without a point nothing can be called the same place, so an unplaced result is kept,
            // and it is not remembered for later comparisons either.
            if (!placed || std::strcmp(o.streetText, m.streetText) != 0 || o.nameIndex != m.nameIndex ||
                o.typeId != m.typeId || o.prefixId != m.prefixId || o.suffixId != m.suffixId ||
                o.houseNumber != m.houseNumber)
                continue;
            // Measured against kept results alone. Of three equal ones at 0, 20 and 40 metres the
            // second goes, while the third stays, being 40 metres from the first.
            if (GeoDistance(s.x, s.y, x, y, kGeoUnitMetres) <= kSamePointMetres) repeated = true;
        }
        if (repeated) {
            // The next entry moves into this index, so i is not advanced.
            results.RemoveAt(i);
            continue;
        }
        if (placed) kept.push_back(Seen{&m, x, y});
        ++i;
    }
    return results.Count();
}

MatchRecord* MatchRanker::ResultMatch(int32_t i) {
    // The sign is tested before the cast, since a negative index would turn into a large unsigned
    // one. The pointer returned still belongs to the result list.
    if (i < 0 || uint32_t(i) >= results.Count()) return nullptr;
    GeoResult* r = results.GetAt(uint32_t(i));
    return r ? r->match : nullptr;
}

// Writes result i into the address parts and the stop and returns its trust. A missing output or
// an index without a match gives 0 and leaves the outputs untouched.
int32_t MatchRanker::GetResult(int32_t i, AddressParts* parts, int32_t* pointFlag, StopRecord* stop) {
    if (parts == nullptr || pointFlag == nullptr || stop == nullptr) return 0;
    MatchRecord* found = ResultMatch(i);
    if (found == nullptr) return 0;
    const GeoResult& r = *results.GetAt(uint32_t(i));
    const MatchRecord& m = *found;
    *parts = AddressParts();
    // Ten bytes hold nine characters: a longer number is cut there.
    if (std::snprintf(parts->minAddressText, sizeof parts->minAddressText, "%lu",
                      (unsigned long)uint32_t(m.minAddress)) < 0)
        parts->minAddressText[0] = 0;
    if (std::snprintf(parts->maxAddressText, sizeof parts->maxAddressText, "%lu",
                      (unsigned long)uint32_t(m.maxAddress)) < 0)
        parts->maxAddressText[0] = 0;
    // Printed signed, unlike the two range bounds above. A failed print leaves an empty text.
    if (std::snprintf(parts->houseNumberText, sizeof parts->houseNumberText, "%ld",
                      long(int32_t(m.houseNumber))) < 0)
        parts->houseNumberText[0] = 0;
    parts->grid = m.grid;
    parts->link = m.link;
    parts->position = m.position;
    parts->trust = m.trust;
    parts->longitude = m.longitude;
    parts->latitude = m.latitude;
    std::memcpy(parts->zip, m.zip, sizeof m.zip);

    LinkListCache* lists = Lists();
    // An ampersand in the text marks a crossing, which is a point without a house number and gets
    // no prefix, type or suffix words.
    if (std::strchr(m.streetText, '&') != nullptr) {
        *pointFlag = 1;
    } else {
        *pointFlag = m.houseNumber != 0 ? 1 : 0;
        AffixRecord prefix, type, suffix;
        // Id 0 means no such word. Without the lists, or for an id they lack, the word and its
        // flags keep the empty values set above.
        if (lists && m.prefixId && lists->GetPrefixRecord(m.prefixId, &prefix)) {
            WordOf(prefix, parts->prefixWord);
            parts->prefixFlag = uint8_t((prefix.flags & AffixRecord::kAttached) != 0);
        }
        if (lists && m.typeId && lists->GetTypeRecord(m.typeId, &type)) {
            WordOf(type, parts->typeWord);
            parts->typeFlag = uint8_t((type.flags & AffixRecord::kAttached) != 0);
            parts->typeFirst = uint8_t((type.flags & AffixRecord::kBeforeName) != 0);
        }
        if (lists && m.suffixId && lists->GetSuffixRecord(m.suffixId, &suffix)) {
            WordOf(suffix, parts->suffixWord);
            parts->suffixFlag = uint8_t((suffix.flags & AffixRecord::kAttached) != 0);
        }
    }

    const GridRef grid = context ? Link_OpenGrid(context->Sources().links, uint32_t(m.grid)) : GridRef();
    // The text stored with the match goes first, which covers crossings. Otherwise the name is
    // read from the grid, and it stays empty if there is no grid or the index is negative.
    if (m.streetText[0]) {
        NarrowToWide(m.streetText, -1, parts->streetName, AddressParts::kStreetUnits);
    } else if (grid.HasGrid() && uint32_t(m.nameIndex) == kOwnName) {
        Link_GetNameOrRouteW(grid, m.link, parts->streetName, context->Sources().names);
    } else if (grid.HasGrid() && m.nameIndex >= 0) {
        NameInfoRecord name{};
        name.name = uint32_t(m.nameIndex);
        StreetNameOptions bare;
        // The words were delivered separately above; a name composed with them would show them
        // twice.
        bare.withPrefix = bare.withType = bare.withSuffix = false;
        char text[MatchRanker::kNameBytes + 1] = {};
        Link_ComposeStreetName(grid, m.link, name, text, kNameBytes, bare, context->Sources().names);
        NarrowToWide(text, -1, parts->streetName, AddressParts::kStreetUnits);
    }
    parts->streetName[AddressParts::kStreetUnits - 1] = 0;
    CopyUnits(parts->city, GeoResult::kCityUnits, r.city, GeoResult::kCityUnits - 1);
    CopyUnits(parts->county, GeoResult::kCityUnits, r.county, GeoResult::kCityUnits - 1);
    CopyUnits(parts->state, GeoResult::kStateUnits, r.state, GeoResult::kStateUnits - 1);

    // The stop is filled from the finished parts, each text cut to the size of the stop's own
    // field.
    CopyUnits(stop->City, StopRecord::kCityUnits, parts->city, StopRecord::kCityUnits - 1);
    CopyUnits(stop->State, StopRecord::kStateUnits, parts->state, StopRecord::kStateUnits - 1);
    CopyUnits(stop->County, StopRecord::kCountyUnits, parts->county, StopRecord::kCountyUnits - 1);
    NarrowToWide(parts->zip, -1, stop->Zip, StopRecord::kZipUnits);
    // Every slot is reset, so no link from an earlier use of the stop remains. The 5000 is the
    // middle of the range 0 to 10000 to which the position is clamped below.
    for (int k = 0; k < StopRecord::kLinkSlots; ++k) {
        stop->Grid[k] = -1;
        stop->Link[k] = -1;
        stop->Distance[k] = 0;
        stop->Percent[k] = 5000;
    }
    stop->Grid[0] = m.grid;
    stop->Link[0] = m.link;
    // Clamped before the cast: a position of -1 would otherwise become 65535.
    stop->Percent[0] = uint16_t(std::clamp(m.position, 0, 10000));
    int32_t x = 0, y = 0;
    // If the position cannot be turned into a point, the stop keeps the coordinates the caller
    // passed in.
    if (context && Geo_LinkPositionToLatLong(m.grid, m.link, m.position, &x, &y, context->Sources()) == 1) {
        stop->Longitude = x;
        stop->Latitude = y;
    }
    stop->Type = 4;
    return m.trust;
}
