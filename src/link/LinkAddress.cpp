/*
 * Answers address questions about a link: its house-number span, the number at a position along
 * it, its street and route text, its postal code, and how a typed address splits into number and
 * street. Link_GetAddressText is the centre: it takes the span, turns a position into a number,
 * lets Address_Compose order number and street by country, and adds route numbers. The
 * wide-character forms wrap the narrow ones through fixed buffers. Missing data shows as an empty
 * text, a zero or a sentinel, so callers look at the output as well as the return value. Nothing
 * is kept between calls here; region tables, route coder and grid indexes come from the arguments
 * or from other modules.
 */
#include "link/LinkAddress.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "grid/GridIndex.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LongLinkAddressRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/PostalCodeRecord.h"
#include "grid/RouteNumRecord.h"
#include "grid/ShortLinkAddressRecord.h"
#include "link/LinkModule.h"
#include "link/LinkText.h"
#include "region/RegionFunctions.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "region/RouteCoder.h"

namespace {

// Start value for a minimum: any stored number is lower, so finding it afterwards means that
// neither side had numbers.
constexpr uint32_t kNoLowest = 0xFFFFFFFFu;
constexpr uint32_t kLargestNumber = 2147483647u;
// Positions run from 0 to 10000 along the link, and kPositionUnit turns them into a fraction: 2500
// is a quarter of the way.
constexpr int32_t kPositionEnd = 10000;
constexpr double kPositionUnit = 0.0001;
constexpr int32_t kStreetBytes = 256;
constexpr int32_t kAddressTextBytes = 63;
constexpr int32_t kRangeTextBytes = 127;
constexpr int32_t kNameOrRouteChars = 50;
constexpr int32_t kRouteCount = 3;
constexpr int32_t kSplitChars = 63;
// The sum of 1, 2 and 4 in ExitTextFlags: first sign text, second sign text and former number, but
// not the sign-text form (8).
constexpr int32_t kExitTextAll = 7;

const region::RegionTables* TablesOr(const region::RegionTables* tables) {
    return tables ? tables : GetRegionTables();
}

// 1 with the number after the street; without tables the fallback the caller names.
int32_t NumberAfterStreet(int32_t country, const region::RegionTables* tables, int32_t withoutTables) {
    tables = TablesOr(tables);
    // The module may have no tables either, hence the second test. The caller names the fallback
    // because this function cannot tell which order suits it.
    return tables ? tables->IsNumberAfterStreet(country) : withoutTables;
}

// A missing end takes the parity of the other, as the lowest number of that parity.
void FillEnd(uint32_t& a, uint32_t& b) {
    // Meant for sides with at least one end set; then only one of the two lines acts. From 0 and
    // 120 the missing end becomes 2, from 0 and 121 it becomes 1.
    if (a == 0) a = 2 - (b & 1u);
    if (b == 0) b = 2 - (a & 1u);
}

// Interpolates between lo and hi, counting from hi when the numbers fall along the link. If both
// ends share a parity the result must too: 100 to 198 at position 3000 gives 129.4, rounds to 129,
// and is moved to 130 because the exact value lies above 129. Descending, the same position gives
// 168.6, then 169, then 168. With ends of mixed parity the rounded value stands.
uint32_t HouseNumberAt(uint32_t lo, uint32_t hi, bool ascending, int32_t position) {
    const uint16_t q = ascending ? uint16_t(position) : uint16_t(kPositionEnd - position);
    const double s = double(q) * kPositionUnit * double(hi - lo);
    const double exact = double(lo) + s;
    int64_t v = std::llround(exact);
    if ((lo & 1u) == (hi & 1u) && (uint64_t(v) & 1u) != (lo & 1u)) v = exact > double(v) ? v + 1 : v - 1;
    return uint32_t(v);
}

// The text the coder gives a route for the link's country and state, empty for none.
std::string RouteText(const region::RouteCoder& coder, const region::RouteNumber& route, int32_t country) {
    CNarrowString text;
    if (!coder.CodeToText(route, text, country, nullptr)) return {};
    return text.GetBuffer();
}

region::RouteNumber ToRouteNumber(const RouteNumRecord& r) {
    region::RouteNumber out;
    std::memcpy(out.prefix, r.prefix, region::kRoutePrefixBytes);
    out.code = uint32_t(r.code);
    return out;
}

// The comparison is bounded because a prefix is copied as a fixed number of bytes and may fill its
// field without a terminator.
bool SamePrefix(const region::RouteNumber& a, const region::RouteNumber& b) {
    return std::strncmp(a.prefix, b.prefix, region::kRoutePrefixBytes) == 0;
}

// Needs out to be terminated already and keeps it so. With room for 4 bytes, "abc" followed by a
// two-byte letter is cut to "abc", since byte 4 would continue that letter.
void AppendCut(char* out, int32_t capacity, const char* text) {
    const size_t n = std::strlen(out);
    if (capacity <= 0 || n + 1 >= size_t(capacity)) return;
    size_t room = size_t(capacity) - 1 - n;
    size_t take = std::min(room, std::strlen(text));
    // Never end inside a UTF-8 character.
    while (take > 0 && take < std::strlen(text) && (uint8_t(text[take]) & 0xC0) == 0x80)
        --take;
    std::memcpy(out + n, text, take);
    out[n + take] = 0;
}

void CopyCut(char* out, int32_t capacity, const char* text) {
    if (out == nullptr || capacity <= 0) return;
    // Gives AppendCut the terminated string it starts from. The text must therefore not lie in the
    // same buffer.
    out[0] = 0;
    AppendCut(out, capacity, text);
}

GeoPoint NodePoint(const GridRef& grid, uint16_t row) {
    const NodeCoordsRecord n = NodeCoordsView(grid).Get(row);
    return {n.x, n.y};
}

// The point halfway between the two end nodes, which for a curved link need not lie on the road.
// The sums are 64-bit so that two large coordinates cannot overflow.
GeoPoint Midpoint(const GridRef& grid, int32_t link) {
    const LinkBaseRecord base = LinkBaseView(grid).Get(link);
    const GeoPoint a = NodePoint(grid, base.fromNode);
    const GeoPoint b = NodePoint(grid, base.toNode);
    return {int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
}

// The link's own postal code (filter above 0: only for that state or country).
void OwnPostalCode(const GridRef& grid, int32_t link, char* out, int32_t filter) {
    // Cleared first, so each way out leaves either this link's code or an empty text, never one
    // from an earlier call.
    out[0] = 0;
    const LinkJurisdictionRecord j = LinkJurisdictionView(grid).Get(link);
    // A filter of 0 accepts any link, a negative one none, and a positive one must equal the
    // link's jurisdiction or its country.
    if (filter != 0 && (filter < 0 || (filter != j.jurisdiction && filter != j.country))) return;
    // The second row is used only when the first is 0; row 0 means no code.
    const uint8_t row = j.postalCodeRow1 != 0 ? j.postalCodeRow1 : j.postalCodeRow2;
    if (row == 0) return;
    const PostalCodeRecord code = PostalCodeView(grid).Get(row);
    // The code may fill its field without a terminator, so the length is bounded. The out buffer
    // needs kLinkPostalCodeChars + 1 bytes.
    const size_t n = strnlen(code.text, kLinkPostalCodeChars);
    std::memcpy(out, code.text, n);
    out[n] = 0;
}

// Goes through the links of each grid the index returns for a square around m, comparing the
// distance from m to the links' midpoints. Without an index for the grid's level, out stays as the
// caller left it.
void NearestPostalCode(const GridRef& grid, GeoPoint m, char* out, int32_t filter,
                       const NearestLinkSources& sources) {
    GridIndexSet* indexes = Link_GridIndexes(sources);
    GridIndex* index = indexes ? indexes->ForLevel(grid.GridId()) : nullptr;
    if (index == nullptr) return;
    CDynArray<uint32_t> ids;
    index->GridIdsInRect(m.x - kPostalCodeSearchRadius, m.y - kPostalCodeSearchRadius, m.x + kPostalCodeSearchRadius,
                         m.y + kPostalCodeSearchRadius, ids, grid.GridId());
    bool any = false;
    double best = 0;
    for (uint32_t g = 0; g < ids.Count(); ++g) {
        const GridRef other = Link_OpenGrid(sources, ids[g]);
        const int32_t links = LinkBaseView(other).MaxIndex();
        for (int32_t l = 0; l <= links; ++l) {
            const GeoPoint p = Midpoint(other, l);
            const double dx = double(p.x) - m.x;
            const double dy = double(p.y) - m.y;
            const double d = dx * dx + dy * dy;
            // Squared distances are enough for ordering and need no root. On a tie the link met
            // first stays, and any lets the first link in without a made-up starting distance.
            if (any && d >= best) continue;
            any = true;
            best = d;
            OwnPostalCode(other, l, out, filter);
        }
    }
}

} // namespace

void Link_GetAddressRanges(const GridRef& grid, int32_t link, LinkAddressRanges* out) {
    if (out == nullptr) return;
    *out = LinkAddressRanges();
    // The short table is asked first. Four zeros there mean that it has no numbers for the link,
    // and only then does the long table decide.
    const ShortLinkAddressRecord s = ShortLinkAddressView(grid).Get(link);
    if (s.ranges[0] || s.ranges[1] || s.ranges[2] || s.ranges[3]) {
        *out = LinkAddressRanges{s.link, s.ranges[0], s.ranges[1], s.ranges[2], s.ranges[3]};
        return;
    }
    const LongLinkAddressRecord l = LongLinkAddressView(grid).Get(link);
    *out = LinkAddressRanges{int32_t(l.linkValue & 0xFFFF), l.ranges[0], l.ranges[1], l.ranges[2], l.ranges[3]};
}

void Link_GetAddressRanges(uint32_t gridId, int32_t link, LinkAddressRanges* out, const NearestLinkSources& sources) {
    Link_GetAddressRanges(Link_OpenGrid(sources, gridId), link, out);
}

// Joins both sides of the road into one span: 101 to 199 on one side and 100 to 198 on the other
// give 100 to 199. A side with both ends 0 is left out. When both sides are empty the results are
// kNoLowest and 0, and ascending is not written, so a caller has to set it beforehand.
void AddressRanges_GetSpan(const LinkAddressRanges& r, uint32_t* lowest, uint32_t* highest, bool* ascending) {
    uint32_t lo = kNoLowest;
    uint32_t hi = 0;
    uint32_t a = uint32_t(r.side1From), b = uint32_t(r.side1To);
    if (a != 0 || b != 0) {
        // Without this a side with one missing end would pull the lowest number down to 0.
        FillEnd(a, b);
        lo = std::min(a, b);
        hi = std::max(a, b);
        if (ascending) *ascending = a <= b;
    }
    uint32_t c = uint32_t(r.side2From), d = uint32_t(r.side2To);
    if (c != 0 || d != 0) {
        FillEnd(c, d);
        lo = std::min({lo, c, d});
        hi = std::max({hi, c, d});
        if (ascending) *ascending = c == lo;
    }
    if (lowest) *lowest = lo;
    if (highest) *highest = hi;
}

bool Link_GetAddressSpan(const GridRef& grid, int32_t link, uint32_t* lowest, uint32_t* highest, bool* ascending) {
    LinkAddressRanges r;
    Link_GetAddressRanges(grid, link, &r);
    uint32_t lo = 0, hi = 0;
    // Preset because AddressRanges_GetSpan leaves the direction alone for a link without numbers.
    bool up = true;
    AddressRanges_GetSpan(r, &lo, &hi, &up);
    if (lowest) *lowest = lo;
    if (highest) *highest = hi;
    if (ascending) *ascending = up;
    // The outputs above are written even when this is false and can then hold the sentinels, so
    // they mean something only after a true result.
    return lo != 0 && lo != kLargestNumber && lo != kNoLowest && hi != 0;
}

// Goes by odd and even, not by the range: with side 1 running from 101 to 199, number 151 gives 1,
// or 0 when reverse is set, and so does 951. A result of -1 means that no side was decided.
int32_t Link_GetAddressSide(int32_t number, const GridRef& grid, int32_t link, bool reverse) {
    LinkAddressRanges r;
    Link_GetAddressRanges(grid, link, &r);
    const uint32_t parity = uint32_t(number) & 1u;
    if ((uint32_t(r.side1From) & 1u) == (uint32_t(r.side1To) & 1u)) {
        if (parity != (uint32_t(r.side1From) & 1u)) return -1;
        return reverse ? 0 : 1;
    }
    if ((uint32_t(r.side2From) & 1u) == (uint32_t(r.side2To) & 1u) && (uint32_t(r.side2From) & 1u) == parity)
        return reverse ? 1 : 0;
    return -1;
}

const char* Link_GetAddressText(char* out, int32_t length, const GridRef& grid, int32_t link, int32_t position,
                                bool range, bool withRoutes, int32_t* houseNumberOut, const StreetNameSources& names) {
    if (out == nullptr || length <= 0) return nullptr;
    out[0] = 0;
    char number[32] = "";
    uint32_t lo = 0, hi = 0;
    bool ascending = true;
    // Without a usable span the number stays empty and the text is the street alone.
    if (Link_GetAddressSpan(grid, link, &lo, &hi, &ascending)) {
        // With a single number, position and range make no difference; it goes into the text and
        // houseNumberOut is not written.
        if (lo == hi) {
            std::snprintf(number, sizeof number, "%u", lo);
        } else if (range) {
            std::snprintf(number, sizeof number, "%u-%u", lo, hi);
        } else {
            const uint32_t v = HouseNumberAt(lo, hi, ascending, position);
            // An interpolated number goes to one place only: to houseNumberOut when the caller
            // gives one, otherwise into the text. As the other paths leave houseNumberOut alone, a
            // caller should set it before the call.
            if (houseNumberOut)
                *houseNumberOut = int32_t(v);
            else
                std::snprintf(number, sizeof number, "%u", v);
        }
    }
    char street[kStreetBytes] = "";
    StreetNameOptions options;
    options.exitTextFlags = kExitTextAll;
    Link_GetStreetName(grid, link, street, sizeof street, options, names);
    const LinkJurisdictionRecord j = LinkJurisdictionView(grid).Get(link);
    const CNarrowString composed = Address_Compose(number, street, j.country, names.tables);
    CopyCut(out, length, composed.GetBuffer());
    if (withRoutes) {
        const LinkRouteNumRecord routes = LinkRouteNumView(grid).Get(link);
        const RouteNumView table(grid);
        bool any = false;
        // Looks for at least one real route before appending; a code of 0 marks an empty row.
        for (int32_t k = 0; k < kRouteCount; ++k)
            any = any || table.Get(routes.routeRows[k]).code != 0;
        // Passes the bare street, not the composed text, because the street name decides which
        // routes would be repeated and whether the rest go in brackets.
        if (any) NameText_AppendRouteNumbers(out, length, street, grid, routes, j, int32_t(std::strlen(street)), names);
    }
    return out;
}

int32_t Link_GetAddressTextW(char16_t* out, int32_t length, const GridRef& grid, int32_t link, int32_t position,
                             bool withRoutes, int32_t* houseNumberOut, const StreetNameSources& names) {
    if (out == nullptr || length <= 0) return 0;
    char text[kAddressTextBytes + 1] = "";
    // Capacity 63 leaves 62 bytes of text, cut before the conversion. The count returned is the
    // length of this narrow text in bytes, not the units written to out.
    Link_GetAddressText(text, kAddressTextBytes, grid, link, position, false, withRoutes, houseNumberOut, names);
    NarrowToWide(text, -1, out, length);
    return int32_t(std::strlen(text));
}

int32_t Link_GetAddressRangeTextW(char16_t* out, int32_t length, const GridRef& grid, int32_t link,
                                  const StreetNameSources& names) {
    if (out == nullptr || length <= 0) return 0;
    char text[kRangeTextBytes + 1] = "";
    // Position 0 is only a filler, since the range form does not interpolate. The null pointer for
    // the house number goes with it: the numbers belong in the text here.
    Link_GetAddressText(text, kRangeTextBytes, grid, link, 0, true, true, nullptr, names);
    NarrowToWide(text, -1, out, length);
    return int32_t(std::strlen(text));
}

int32_t Link_GetRouteNameW(char16_t* out, int32_t length, uint32_t gridId, int32_t link, int32_t position,
                           bool withRoutes, int32_t* houseNumberOut) {
    GridRef grid;
    grid.Open(gridId);
    return Link_GetAddressTextW(out, length, grid, link, position, withRoutes, houseNumberOut);
}

// Returns 1 in every case; an empty out is what tells that the link has neither a name nor a
// route.
int Link_GetNameOrRoute(const GridRef& grid, int32_t link, char* out, int32_t length, bool withPrefix, bool withType,
                        bool withSuffix, const StreetNameSources& names) {
    if (out == nullptr || length <= 0) return 1;
    StreetNameOptions options{withPrefix, withType, withSuffix, kExitTextAll, false};
    if (Link_GetStreetName(grid, link, out, length, options, names) > 0 && out[0] != 0) return 1;
    out[0] = 0;
    // An empty street with length 0 makes the routes the whole text: they are joined by commas,
    // without brackets, and none is dropped as a repeat.
    NameText_AppendRouteNumbers(out, length, "", grid, LinkRouteNumView(grid).Get(link),
                                LinkJurisdictionView(grid).Get(link), 0, names);
    return 1;
}

int Link_GetNameOrRouteW(const GridRef& grid, int32_t link, char16_t* out, const StreetNameSources& names) {
    if (out == nullptr) return 1;
    char text[kAddressTextBytes + 1] = "";
    Link_GetNameOrRoute(grid, link, text, kAddressTextBytes, false, false, false, names);
    // There is no length parameter, so out must have room for kNameOrRouteChars (50) units.
    NarrowToWide(text, -1, out, kNameOrRouteChars);
    return 1;
}

void Link_GetFirstRouteNum(uint8_t out[8], const GridRef& grid, int32_t link) {
    if (out == nullptr) return;
    const LinkRouteNumRecord routes = LinkRouteNumView(grid).Get(link);
    RouteNumView(grid).Get(routes.routeRows[0]).Write(out);
}

void Link_GetJurisdictionRecord(uint8_t out[4], const GridRef& grid, int32_t link) {
    if (out == nullptr) return;
    LinkJurisdictionView(grid).Get(link).Write(out);
}

// Adds up to three routes to what out already holds. Routes A1 and E15 become " (A1, E15)" behind
// a street name, and "A1, E15" when there is none. Without a route coder out is unchanged.
void NameText_AppendRouteNumbers(char* out, int32_t capacity, const char* street, const GridRef& grid,
                                 const LinkRouteNumRecord& routes, const LinkJurisdictionRecord& j,
                                 int32_t streetLength, const StreetNameSources&) {
    if (out == nullptr || capacity <= 0) return;
    region::RouteCoderSlot* slot = Link_GetRouteCoderSlot();
    const region::RouteCoder* coder = slot ? region::RouteCoder::Get(*slot) : nullptr;
    if (coder == nullptr) return;
    region::RouteNumber inName;
    // A street name is tried as a route number only if it has a digit, which spares ordinary names
    // the parse and a false match.
    const bool hasDigit = street && std::strpbrk(street, "0123456789") != nullptr;
    const bool named =
        streetLength >= 1 && hasDigit && coder->TextToCode(inName, street, j.country, true) != 0;
    std::string accumulated;
    bool open = false;
    const RouteNumView table(grid);
    for (int32_t k = 0; k < kRouteCount; ++k) {
        const region::RouteNumber route = ToRouteNumber(table.Get(routes.routeRows[k]));
        if (region::IsNoRouteNumber(route)) continue;
        // Drops a route the street name already gives. A shared non-empty prefix is enough, so
        // another route with the same prefix is dropped too. The test on named comes first because
        // inName means nothing unless the parse succeeded.
        if (named && (route.code == inName.code || (route.prefix[0] != 0 && SamePrefix(route, inName)))) continue;
        const std::string text = RouteText(*coder, route, j.country);
        if (text.empty()) continue;
        // The bracket opens with the first route that is really written, not before the loop, so a
        // link whose routes are all skipped gets no empty brackets.
        if (streetLength > 0) {
            accumulated += open ? ", " : " (";
            open = true;
        } else if (!accumulated.empty()) {
            accumulated += ", ";
        }
        accumulated += text;
    }
    if (open) accumulated += ")";
    if (accumulated.empty()) return;
    const size_t n = std::strlen(out);
    // The bracketed form brings its own blank; this one separates bare route numbers from text
    // already in out.
    if (n > 0 && out[n - 1] != ' ' && accumulated.front() != ' ') AppendCut(out, capacity, " ");
    AppendCut(out, capacity, accumulated.c_str());
}

// Tries three sources in turn: the link's own code, links that share an end node with it, then the
// search around its midpoint. The first two are only for links with a name. The return is always
// 1, so an empty out means that no code was found; out needs kLinkPostalCodeChars + 1 bytes.
int Link_GetPostalCode(const GridRef& grid, int32_t link, char* out, int32_t, int32_t filter,
                       const NearestLinkSources& sources) {
    if (out == nullptr) return 1;
    out[0] = 0;
    if (LinkInfoView(grid).Get(link).NameCount() > 0) {
        OwnPostalCode(grid, link, out, filter);
        if (out[0] == 0) {
            const LinkBaseView bases(grid);
            const LinkBaseRecord self = bases.Get(link);
            // Takes the first neighbour in link order that yields a code. The out test in the
            // condition is needed, because the next OwnPostalCode call would clear the code just
            // found.
            for (int32_t l = 0; l <= bases.MaxIndex() && out[0] == 0; ++l) {
                if (l == link) continue;
                const LinkBaseRecord other = bases.Get(l);
                const bool shares = other.fromNode == self.fromNode || other.fromNode == self.toNode ||
                                    other.toNode == self.fromNode || other.toNode == self.toNode;
                if (shares) OwnPostalCode(grid, l, out, filter);
            }
        }
    }
    if (out[0] == 0) NearestPostalCode(grid, Midpoint(grid, link), out, filter, sources);
    return 1;
}

int Link_GetPostalCode(uint32_t gridId, int32_t link, char* out, int32_t length, int32_t filter,
                       const NearestLinkSources& sources) {
    return Link_GetPostalCode(Link_OpenGrid(sources, gridId), link, out, length, filter, sources);
}

CNarrowString Address_Compose(const char* number, const char* street, int32_t country,
                              const region::RegionTables* tables) {
    const std::string n = number ? number : "";
    const std::string s = street ? street : "";
    // Country 0 puts the number first without asking the tables; for another country a lack of
    // tables puts it last.
    const int32_t after = country == 0 ? 0 : NumberAfterStreet(country, tables, 1);
    // The blank is added only between two parts that are both there: "12" and "Main Street" give
    // "12 Main Street" or "Main Street 12", and either part alone comes back as it is.
    std::string text = n.empty() ? s : s.empty() ? n : after ? s + " " + n : n + " " + s;
    CNarrowString out;
    out.Assign(text.c_str());
    return out;
}

CWideString Address_ComposeString(const CWideString& number, const CWideString& street, int32_t country,
                                  const region::RegionTables* tables) {
    const CNarrowString text = Address_Compose(number.GetNarrowText(), street.GetNarrowText(), country, tables);
    CWideString out;
    out.AssignNarrow(text.GetBuffer());
    return out;
}

// Returns the number and leaves the street in out, looking for the number at the end or the start
// as the country writes it. A result of 0 means that no number was split off. Empty or all-blank
// text gives 0 and an empty street.
uint32_t Address_SplitHouseNumber(const char* text, char* out, int32_t capacity, int32_t country,
                                  const region::RegionTables* tables) {
    if (out && capacity > 0) out[0] = 0;
    const std::string t = text ? text : "";
    if (t.find_first_not_of(' ') == std::string::npos) return 0;
    std::string street;
    int64_t number = 0;
    if (NumberAfterStreet(country, tables, 1)) {
        // Steps back over the digits at the end: "Main Street 12" stops in front of the 1, leaving
        // 12 as the number and "Main Street" once the blank is dropped.
        size_t start = t.size();
        while (start > 0 && std::isdigit(uint8_t(t[start - 1])))
            --start;
        street = t;
        if (start < t.size()) {
            // A number longer than an int holds is kept as it is, as part of the street.
            const std::string digits = t.substr(start);
            // Nine digits always fit. Ten are compared as text, which orders numbers of equal
            // length correctly, so the conversion never sees a value it could not hold.
            if (digits.size() <= 9 || (digits.size() == 10 && digits <= "2147483647")) number = std::stoll(digits);
            // Text made of digits alone stays in the street as well, and a number of 0 is not
            // split off.
            if (start > 0 && number != 0) {
                street = t.substr(0, start);
                if (!street.empty() && street.back() == ' ') street.pop_back();
            }
        }
    } else {
        size_t at = t.find_first_not_of(' ');
        size_t i = at;
        bool negative = false;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
        // Stops as soon as the value passes the largest int, so a long run of digits cannot
        // overflow the 64-bit number. The next step then turns it into 0, and the whole text stays
        // the street.
        while (i < t.size() && std::isdigit(uint8_t(t[i])) && number <= kLargestNumber)
            number = number * 10 + (t[i++] - '0');
        if (number > kLargestNumber) number = 0;
        if (negative) number = -number;
        street = t.substr(at);
        if (number > 0) {
            // Cuts at the first blank, not where the digits end: "12A Main Street" gives 12 and
            // "Main Street". Without a blank there is no street left.
            const size_t blank = t.find(' ', at);
            street = blank == std::string::npos ? std::string() : t.substr(blank + 1);
        }
    }
    CopyCut(out, capacity, street.c_str());
    return uint32_t(number < 0 ? -number : number);
}

uint32_t Address_SplitHouseNumberToString(const char* text, CWideString& out, int32_t country,
                                          const region::RegionTables* tables) {
    char street[kStreetBytes] = "";
    // The street passes through a 256-byte buffer, so at most 255 bytes of it reach the string.
    const uint32_t n = Address_SplitHouseNumber(text, street, sizeof street, country, tables);
    out.AssignNarrow(street);
    return n;
}

uint32_t Address_SplitHouseNumberW(const char16_t* text, char16_t* out, int32_t capacity, int32_t country,
                                   const region::RegionTables* tables) {
    // Only the first 63 units of the text are looked at. Each takes at most 3 bytes in UTF-8, so
    // 190 bytes hold them with the terminator and the conversion cuts nothing more.
    char narrow[kSplitChars * 3 + 1] = "";
    if (text) {
        char16_t cut[kSplitChars + 1] = {};
        for (int32_t i = 0; i < kSplitChars && text[i]; ++i)
            cut[i] = text[i];
        WideToNarrow(cut, -1, narrow, sizeof narrow);
    }
    char street[sizeof narrow] = "";
    const uint32_t n = Address_SplitHouseNumber(narrow, street, sizeof street, country, tables);
    // The street is optional: a caller that wants only the number may pass a null out.
    if (out && capacity > 0) NarrowToWide(street, -1, out, capacity);
    return n;
}
