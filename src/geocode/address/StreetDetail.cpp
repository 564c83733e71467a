// The street detail engine: collecting a street's links, their cross streets and place texts, and the
// rows and stops of the house-number and cross-street steps.
#include "geocode/address/StreetDetail.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Polyline.h"
#include "dqorutil/SafeSort.h"
#include "dqorutil/TextCompare.h"
#include "data/CityFiles.h"
#include "geocode/NameIndexReaders.h"
#include "grid/GridId.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/PostalCodeRecord.h"
#include "grid/RouteNumRecord.h"
#include "grid/StreetNamesRecord.h"
#include "grid/AdminLinkRangeRecord.h"
#include "link/LinkAddress.h"
#include "link/LinkModule.h"
#include "link/LinkShape.h"
#include "link/LinkText.h"
#include "link/NearestLink.h"
#include "link/StreetNames.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "region/RouteCoder.h"

namespace L = StreetDetailLimits;
namespace F = StreetDetailFlags;

// Holds the table views of one open grid. Link, node, name and postcode row numbers are used only
// against tables of the same grid, so all views are built together from one GridRef and replaced
// together when the grid changes.
struct StreetDetail::Tables {
    explicit Tables(const GridRef& g)
        : grid(g), linkJurisdictions(g), postcodes(g), linkRoutes(g), routes(g), linkInfo(g), nameInfo(g),
          nodes(g), linkBase(g), names(g), adminRanges(g) {}
    GridRef grid;
    LinkJurisdictionView linkJurisdictions;
    PostalCodeView postcodes;
    LinkRouteNumView linkRoutes;
    RouteNumView routes;
    LinkInfoView linkInfo;
    NameInfoView nameInfo;
    NodeCoordsView nodes;
    LinkBaseView linkBase;
    StreetNamesView names;
    AdminLinkRangeView adminRanges;
    // MaxIndex is the last usable row, so the count is one more; a grid whose MaxIndex is -1 gives
    // 0 and the link loops do not run.
    int32_t LinkCount() const { return linkInfo.MaxIndex() + 1; }
};

namespace {

// LinkRouteNumRecord carries this many route rows for a link; CollectLinks treats a slot holding 0
// as empty.
constexpr uint32_t kRouteSlots = 3;

// Turns a null buffer into an empty string, because building a std::string from a null pointer is
// undefined. It wraps the GetBuffer results in MakeStop.
const char* Or(const char* text) {
    return text ? text : "";
}

// CollectLinks gives links no fallback postcode when the request's jurisdiction is listed, and
// FillPlaceTexts uses the same list to decide whether a link's place may come from its postcode.
bool IsPostcodeJurisdiction(int32_t code) {
    for (int32_t c : L::kPostcodeJurisdictions)
        if (c == code) return true;
    return false;
}

// The record's text may fill its field without a terminator, so the length is bounded by strnlen
// before copying. The out buffer must have room for kPostcodeBytes + 1 bytes; longer codes are cut
// and the result is always terminated.
void CopyPostcode(char* out, const PostalCodeRecord& code) {
    const size_t n = strnlen(code.text, PostalCodeRecord::kSize);
    std::memcpy(out, code.text, std::min<size_t>(n, L::kPostcodeBytes));
    out[std::min<size_t>(n, L::kPostcodeBytes)] = 0;
}

// Converts through a 256-byte buffer, which bounds how much of a stop field reaches the narrow
// copies that are compared later.
std::string Narrow(const char16_t* text) {
    char out[256] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

// Writes at most maxChars units and never more than units - 1, so the terminator fits. The
// temporary needs only text.size() + 1 units, since UTF-8 never takes fewer bytes than the UTF-16
// units it turns into.
void SetWide(char16_t* out, int32_t units, const std::string& text, int32_t maxChars) {
    std::vector<char16_t> wide(text.size() + 1);
    NarrowToWide(text.c_str(), -1, wide.data(), int32_t(wide.size()));
    const int32_t n = std::min<int32_t>(maxChars, units - 1);
    int32_t i = 0;
    for (; i < n && wide[size_t(i)] != 0; ++i)
        out[i] = wide[size_t(i)];
    // A cut never leaves half a surrogate pair.
    if (i > 0 && wide[size_t(i)] != 0 && (out[i - 1] & 0xFC00) == 0xD800) --i;
    out[i] = 0;
}

std::string Number(uint32_t n) {
    return std::to_string(n);
}

// Sums in 64 bits because the two axis differences can together exceed 32 bits, then caps the
// result so a huge distance stays the largest value and does not wrap to a small one.
uint32_t ManhattanDistance(const GeoPoint& a, int32_t x, int32_t y) {
    const int64_t d = std::llabs(int64_t(a.x) - x) + std::llabs(int64_t(a.y) - y);
    return uint32_t(std::min<int64_t>(d, 0xFFFFFFFFll));
}

// Percent of a number along a range, halves away from zero.
int32_t PercentAlong(uint32_t number, uint32_t lowest, uint32_t highest) {
    // The highest number must be above the lowest, or this divides by zero; MakeStop checks that
    // before calling. With a range of 100 to 200, number 125 gives a quarter of kFullPercent.
    const double p = (double(number) - double(lowest)) / (double(highest) - double(lowest)) * L::kFullPercent;
    return int32_t(std::clamp(std::round(p), 0.0, double(L::kFullPercent)));
}

std::string TranslateKey(const Language* language, const char* key, uint32_t flags) {
    char out[L::kStreetNameBytes + 1] = {};
    linktext::Translate(const_cast<Language*>(language), key, flags, out, sizeof out);
    return out;
}

int CompareNumbers(uint32_t a, uint32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Lowest numbers ascending, 0 (none) last.
int CompareLowest(uint32_t a, uint32_t b) {
    // When exactly one value is 0 it goes last, whatever the other is: 0 against 500 returns 1.
    // Two zeros fall through and compare equal.
    if ((a == 0) != (b == 0)) return a == 0 ? 1 : -1;
    return CompareNumbers(a, b);
}

// Returns null for a row without a cross street, without a record, or with an index beyond the
// crossings the record really holds, so callers need only one test.
const StreetCrossEntry* CrossOf(const StreetDetailRow& row) {
    const int32_t k = row.CrossIndex();
    if (k < 0 || row.record == nullptr || uint32_t(k) >= row.record->crossCount) return nullptr;
    return &row.record->cross[k];
}

// The sorted array holds record pointers, so each argument is a pointer to a pointer and is
// dereferenced twice. CompareRows differs because rows are stored by value.
int CompareRecordPointers(const void* a, const void* b) {
    return CompareLinkRecord(**static_cast<StreetLinkRecord* const*>(a), **static_cast<StreetLinkRecord* const*>(b));
}
int CompareRecordGridPointers(const void* a, const void* b) {
    return CompareLinkRecordGrid(**static_cast<StreetLinkRecord* const*>(a),
                                 **static_cast<StreetLinkRecord* const*>(b));
}
int CompareRows(const void* a, const void* b) {
    return CompareDetailRow(*static_cast<const StreetDetailRow*>(a), *static_cast<const StreetDetailRow*>(b));
}

// Where a nearest number lies on its link: the end of the side range it is (the start for a range's
// lowest number, the far end for its highest), before the reversal of a downward range.
int32_t EndPercent(const StreetLinkRecord& r, uint32_t end) {
    // Lowest numbers are tested before highest ones, so a side with a single number counts as the
    // start of the link. A number that is no end of either side falls to the middle.
    if (end == r.leftLowest || end == r.rightLowest) return 0;
    if (end == r.leftHighest || end == r.rightHighest) return L::kFullPercent;
    return L::kMidPercent;
}

} // namespace

// Gives one postcode for a link whose sides may differ: the smaller in byte order when both are
// set, otherwise the one that is set, or an empty string. With "10002" on the left and "10001" on
// the right it returns "10001", so swapping the sides does not change how the link sorts.
const char* StreetLinkRecord::EffectivePostcode() const {
    if (leftPostcode[0] == 0) return rightPostcode;
    if (rightPostcode[0] != 0 && std::strcmp(leftPostcode, rightPostcode) > 0) return rightPostcode;
    return leftPostcode;
}

// Prefers the postcode of the matched side and falls back to the other side when that one is
// empty. Side 2 is the right; side 0 means no side is known and uses EffectivePostcode; sides 1
// and 3 start with the left.
const char* StreetDetailRow::SidePostcode() const {
    if (record == nullptr) return "";
    if (side == 2) return record->rightPostcode[0] ? record->rightPostcode : record->leftPostcode;
    if (side == 0) return record->EffectivePostcode();
    return record->leftPostcode[0] ? record->leftPostcode : record->rightPostcode;
}

// Returns 1 when a side fits the number, 2 when it lies in the link's overall range but neither
// side fits, and 4 when it is outside, with the record's kInPlace bit added. The side output is 1
// for left, 2 for right, 3 for both and 0 for none. With left 101-149 and right 100-198, number
// 150 gives 1 and side 2, while 175 gives 2.
uint32_t HouseNumberMatch(uint32_t n, const StreetLinkRecord& r, uint32_t* side) {
    const uint32_t inPlace = r.flags & F::kInPlace;
    if (side) *side = 0;
    if (n < r.lowest || n > r.highest) return 4 | inPlace;
    // A 0-0 side has no numbers and never fits. Parity must equal that of either end, so a 100-198
    // side takes even numbers only, while a 100-199 side takes both odd and even.
    auto fits = [n](uint32_t lo, uint32_t hi) {
        return (lo != 0 || hi != 0) && n >= lo && n <= hi && ((n & 1) == (lo & 1) || (n & 1) == (hi & 1));
    };
    const bool left = fits(r.leftLowest, r.leftHighest), right = fits(r.rightLowest, r.rightHighest);
    if (!left && !right) return 2 | inPlace;
    if (side) *side = left && right ? 3 : (left ? 1 : 2);
    return 1 | inPlace;
}

// Moves a number onto one the row can really have. Numbers outside the row's range go to the
// nearer end; a row whose lowest and highest are both 0 therefore returns 0, which MakeStop treats
// as no house number.
uint32_t ClampHouseNumber(const StreetDetailRow& row, uint32_t n) {
    if (n <= row.lowest) return row.lowest;
    if (n >= row.highest) return row.highest;
    if ((row.flags & F::kWrongParity) == 0 || row.record == nullptr) return n;
    const StreetLinkRecord& r = *row.record;
    // The subtraction is unsigned, so it needs below <= n <= above, which the two callers check
    // first. A tie goes up: between 120 and 130, number 125 becomes 130.
    auto closer = [n](uint32_t below, uint32_t above) { return above - n <= n - below ? above : below; };
    if (r.leftHighest <= n && n <= r.rightLowest) return closer(r.leftHighest, r.rightLowest);
    if (r.rightHighest <= n && n <= r.leftLowest) return closer(r.rightHighest, r.leftLowest);
    // The number is not in a gap between the sides, so its parity is what failed, and the
    // neighbour one below has the other parity. With left 101-149 and right 151-199, 120 becomes
    // 119. It cannot drop under the lowest number, because n is already above it here.
    return n - 1;
}

// Null and empty text count as equal and sort before any other text; the rest is compared without
// regard to case.
int CompareDetailText(const char* a, const char* b) {
    const bool ea = a == nullptr || a[0] == 0, eb = b == nullptr || b[0] == 0;
    if (ea || eb) return ea == eb ? 0 : (ea ? -1 : 1);
    return CompareUtf8NoCase(a, b);
}

int CompareLinkRecordGrid(const StreetLinkRecord& a, const StreetLinkRecord& b) {
    return CompareNumbers(a.gridId, b.gridId);
}

// Orders in-place records first, then by postcode with missing ones last, then by number range
// with unnumbered links last, and finally by distance. Keeping equal postcodes together is what
// lets FillPlaceTexts reuse a lookup and AddAreaRows skip whole runs.
int CompareLinkRecord(const StreetLinkRecord& a, const StreetLinkRecord& b) {
    const bool pa = (a.flags & F::kInPlace) != 0, pb = (b.flags & F::kInPlace) != 0;
    if (pa != pb) return pa ? -1 : 1;
    const char* za = a.EffectivePostcode();
    const char* zb = b.EffectivePostcode();
    if ((za[0] == 0) != (zb[0] == 0)) return za[0] == 0 ? 1 : -1;
    if (int c = std::strcmp(za, zb)) return c < 0 ? -1 : 1;
    if (int c = CompareLowest(a.lowest, b.lowest)) return c;
    if (int c = CompareNumbers(a.highest, b.highest)) return c;
    return CompareNumbers(a.distance, b.distance);
}

// Puts area rows on top, then rows that are exact or in place, with in-place ones ahead. Area rows
// then go by postcode. Other rows list number ranges before cross streets, and cross streets go by
// state, place and name, which brings repeated crossings next to each other for SortAndClean to
// merge.
int CompareDetailRow(const StreetDetailRow& a, const StreetDetailRow& b) {
    if (a.IsArea() != b.IsArea()) return a.IsArea() ? -1 : 1;
    const bool ka = (a.flags & (F::kExact | F::kInPlace)) != 0, kb = (b.flags & (F::kExact | F::kInPlace)) != 0;
    if (ka != kb) return ka ? -1 : 1;
    const bool pa = (a.flags & F::kInPlace) != 0, pb = (b.flags & F::kInPlace) != 0;
    if (pa != pb) return pa ? -1 : 1;
    if (a.IsArea()) {
        const char* za = a.SidePostcode();
        const char* zb = b.SidePostcode();
        if ((za[0] == 0) != (zb[0] == 0)) return za[0] == 0 ? 1 : -1;
        const int c = std::strcmp(za, zb);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.HasRange() != b.HasRange()) return a.HasRange() ? -1 : 1;
    if (a.HasRange()) return CompareNumbers(a.lowest, b.lowest);
    const StreetLinkRecord* ra = a.record;
    const StreetLinkRecord* rb = b.record;
    if (int c = CompareDetailText(ra ? ra->state : "", rb ? rb->state : "")) return c;
    if (int c = CompareDetailText(ra ? ra->placeText.c_str() : "", rb ? rb->placeText.c_str() : "")) return c;
    const StreetCrossEntry* ca = CrossOf(a);
    const StreetCrossEntry* cb = CrossOf(b);
    // The plain name is compared before the display name, so crossings that share a name stay
    // together even when the composed forms begin differently.
    if (int c = CompareDetailText(ca ? ca->plainName.c_str() : "", cb ? cb->plainName.c_str() : "")) return c;
    return CompareDetailText(ca ? ca->displayName.c_str() : "", cb ? cb->displayName.c_str() : "");
}

StreetDetail::StreetDetail(const StreetDetailRequest& request, int32_t mode, const GeoPlaceSources& sources)
    : m_mode(mode), m_sources(sources) {
    m_pieces = request.segments;
    m_areas = request.cityAreas;
    // Build walks the areas and the grid's range rows side by side, which works only if the areas
    // are in ascending order.
    std::sort(m_areas.Data(), m_areas.Data() + m_areas.Count());
    m_restrictToAreas = request.cityLink;
    m_street = request.streetName.GetBuffer() ? request.streetName.GetBuffer() : "";
    m_country = request.jurisdiction;
    m_postcodes = request.postcodes;
    StopRecord_Copy(&m_requestStop, &request.stop);
    StopRecord_Copy(&m_stop, &request.stop);
    // The narrow copies must be set before Build runs: its steps compare them with link places and
    // use the zip as a filter.
    m_city = Narrow(m_stop.City);
    m_state = Narrow(m_stop.State);
    m_county = Narrow(m_stop.County);
    m_zip = Narrow(m_stop.Zip);
    Build();
}

StreetDetail::~StreetDetail() = default;

// Collects records piece by piece, adds cross streets, sorts, then fills in place texts, and
// returns the number of records. Rows are dropped and m_number goes back to 0, so BuildRows must
// be called again afterwards.
uint32_t StreetDetail::Build() {
    m_records.Clear();
    m_rows.ResetStorage();
    m_number = 0;
    if (m_pieces.Count() == 0) return 0;
    const region::RegionTables* tables = m_sources.links.tables ? m_sources.links.tables : GetRegionTables();
    // A state that is not found, or missing region tables, gives jurisdiction 0 and not a negative
    // code.
    m_stateCode = tables ? std::max(0, tables->FindJurisdiction(nullptr, m_stop.State, region::kFormAbbrev,
                                                                region::kSpaceCountry))
                         : 0;
    uint32_t openId = GridRef::kNoGrid;
    Tables* t = nullptr;
    std::vector<Tables> holder;
    holder.reserve(1);
    for (uint32_t p = 0; p < m_pieces.Count(); ++p) {
        const StreetSegment& piece = m_pieces.AtOrDefault(p);
        // Consecutive pieces in the same grid share the open tables; holder keeps just one set
        // alive, and t points at it until the next grid replaces it.
        if (t == nullptr || piece.gridId != openId) {
            const GridRef grid = Link_OpenGrid(m_sources.links, piece.gridId);
            if (!grid.HasGrid()) break;
            holder.clear();
            holder.emplace_back(grid);
            t = &holder.back();
            openId = piece.gridId;
        }
        if (!m_restrictToAreas) {
            CollectLinks(piece, *t, 0, t->LinkCount());
            continue;
        }
        uint32_t a = 0;
        const int32_t rows = t->adminRanges.MaxIndex() + 1;
        // Merges two ascending lists. On a match only the row advances, since one area can own
        // several link ranges. With areas 5 and 9 and rows 3, 5, 5, 7, 9, both 5 rows and the 9
        // row are collected and 3 and 7 are skipped. An area listed twice is not collected twice,
        // because its rows are already behind.
        for (int32_t r = 0; r < rows && a < m_areas.Count();) {
            const AdminLinkRangeRecord range = t->adminRanges.Get(r);
            const uint32_t area = m_areas.AtOrDefault(a);
            if (range.areaId < area) {
                ++r;
            } else if (range.areaId > area) {
                ++a;
            } else {
                CollectLinks(piece, *t, range.firstLink, range.linkCount);
                ++r;
            }
        }
    }
    FindCrossStreets();
    // FindCrossStreets leaves the records in grid order, so the sort by postcode and number has to
    // come after it, and before FillPlaceTexts, which remembers only the last postcode it looked
    // up.
    SortElements(m_records.Items().Data(), m_records.Count(), sizeof(void*), CompareRecordPointers);
    FillPlaceTexts();
    return m_records.Count();
}

// Appends a record for each link in the range that carries the searched name or route. For a
// postcode point the link must also match the requested zip and lie close to the stop. The cheap
// postcode test runs first and the shape is read only once the name fits.
void StreetDetail::CollectLinks(const StreetSegment& piece, Tables& t, int32_t first, int32_t count) {
    const bool postcodePoint = m_stop.Type == L::kTypePostcodePoint;
    // Ranges past the grid's links (bad Admin Link Range rows) end at its last link.
    const int32_t end = std::min<int64_t>(int64_t(first) + count, t.LinkCount());
    const StreetMatch& m = piece.match;
    StreetNameOptions options;
    for (int32_t link = std::max(0, first); link < end; ++link) {
        if (postcodePoint && !Geo_LinkPostcodeMatches(m_zip.c_str(), t.linkJurisdictions.GetItem(link), t.postcodes))
            continue;
        NameInfoRecord matched{};
        bool found = false;
        if (!m.IsRoute()) {
            const LinkInfoRecord info = t.linkInfo.Get(link);
            for (uint32_t k = 0; k < info.NameCount() && !found; ++k) {
                const NameInfoRecord name = t.nameInfo.Get(int32_t(info.firstName) + int32_t(k));
                // A name row matches only if the reference, prefix, suffix and type all agree, so
                // a street of the same name but another type is left out. The mask drops any bits
                // of nameOffset that are not part of the reference.
                if (name.NameReference() == (m.nameOffset & NameInfoRecord::kReferenceMask) &&
                    name.prefix == m.prefix && name.suffix == m.suffix && name.streetType == m.type) {
                    matched = name;
                    found = true;
                }
            }
        } else {
            const LinkRouteNumRecord lr = t.linkRoutes.Get(link);
            for (uint32_t s = 0; s < kRouteSlots && !found; ++s) {
                if (lr.routeRows[s] == 0) continue;
                const RouteNumRecord row = t.routes.Get(int32_t(lr.routeRows[s]));
                // Code and prefix must both agree, because the same route number can occur under
                // different prefixes.
                found = uint32_t(row.code) == m.routeCode &&
                        std::memcmp(row.prefix, m.routePrefix, sizeof row.prefix) == 0;
            }
        }
        if (!found) continue;
        if (postcodePoint) {
            CDynArray<GeoPoint> points{StreetSearch::kSmallGrowBy};
            if (Link_GetShapePoints(points, t.grid, link, nullptr) < 2) continue;
            GeoPoint nearest{};
            // The result is compared with a squared limit, so no square root is needed. Links with
            // fewer than two shape points have no segment to measure and were skipped above.
            if (NearestSegment(points.Data(), int32_t(points.Count()), m_stop.Longitude, m_stop.Latitude, &nearest) >=
                L::kPostcodeNearSquared)
                continue;
        }
        StreetLinkRecord* r = HeapNew<StreetLinkRecord>();
        if (r == nullptr) return;
        r->gridId = piece.gridId;
        r->link = uint16_t(link);
        const LinkBaseRecord base = t.linkBase.Get(link);
        const NodeCoordsRecord a = t.nodes.Get(base.fromNode), b = t.nodes.Get(base.toNode);
        // The sum is taken in 64 bits: two coordinates of 1,500,000,000 add up to 3,000,000,000,
        // which does not fit in int32_t.
        const GeoPoint mid{int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
        // The link's distance is the smallest of three samples, its two ends and the point halfway
        // between them. It serves to rank links against each other and is not the true distance to
        // the link's shape.
        r->distance = std::min({ManhattanDistance({a.x, a.y}, m_stop.Longitude, m_stop.Latitude),
                                ManhattanDistance({b.x, b.y}, m_stop.Longitude, m_stop.Latitude),
                                ManhattanDistance(mid, m_stop.Longitude, m_stop.Latitude)});
        LinkAddressRanges ranges;
        Link_GetAddressRanges(t.grid, link, &ranges);
        // Stores a side as lowest and highest whichever way its numbers run. A side from 198 to
        // 100 becomes 100-198 and marks the whole record reversed, which MakeStop later uses to
        // turn the percentage round.
        auto order = [r](int32_t from, int32_t to, uint32_t* lo, uint32_t* hi) {
            *lo = uint32_t(from);
            *hi = uint32_t(to);
            if (*lo > *hi) {
                std::swap(*lo, *hi);
                r->reversed = 1;
            }
        };
        order(ranges.side1From, ranges.side1To, &r->leftLowest, &r->leftHighest);
        order(ranges.side2From, ranges.side2To, &r->rightLowest, &r->rightHighest);
        // A side starting at 0 has no numbers and must not pull the lowest down: with left 0-0 and
        // right 100-198 the lowest is 100. If neither side has numbers it stays 0.
        for (uint32_t lo : {r->leftLowest, r->rightLowest})
            if (lo != 0 && (r->lowest == 0 || lo < r->lowest)) r->lowest = lo;
        r->highest = std::max(r->leftHighest, r->rightHighest);
        const LinkJurisdictionRecord j = t.linkJurisdictions.Get(link);
        // Row 0 means the side has no postcode, so the field keeps its empty text.
        if (j.postalCodeRow1) CopyPostcode(r->leftPostcode, t.postcodes.Get(j.postalCodeRow1));
        if (j.postalCodeRow2) CopyPostcode(r->rightPostcode, t.postcodes.Get(j.postalCodeRow2));
        char name[L::kStreetNameBytes + 1] = {};
        if (!m.IsRoute()) {
            Link_ComposeStreetName(t.grid, link, matched, name, sizeof name, options, m_sources.names);
        } else if (region::RouteCoderSlot* slot = Link_GetRouteCoderSlot()) {
            if (const region::RouteCoder* coder = region::RouteCoder::Get(*slot)) {
                region::RouteNumber value;
                std::memcpy(value.prefix, m.routePrefix, sizeof value.prefix);
                value.code = m.routeCode;
                CNarrowString text;
                coder->CodeToText(value, text, m.jurisdiction, nullptr);
                if (text.GetBuffer()) std::snprintf(name, sizeof name, "%s", text.GetBuffer());
            }
        }
        // The name may be empty when composing fails or no route coder is available; MakeStop then
        // uses the requested street name.
        r->streetName = name;
        if (!r->HasPostcode() && !IsPostcodeJurisdiction(m_stateCode)) {
            char code[kLinkPostalCodeChars + 1] = {};
            Link_GetPostalCode(t.grid, link, code, L::kPostcodeBytes, 0, m_sources.links);
            code[L::kPostcodeBytes] = 0;
            // The fallback code goes into the left field only. That is enough for
            // EffectivePostcode and SidePostcode, which turn to the left when the right is empty.
            std::memcpy(r->leftPostcode, code, L::kPostcodeBytes + 1);
        }
        // On a failed append nothing else holds the record, so it is freed here.
        if (m_records.Append(r) == CPtrArray::kFailed) HeapDelete(r);
    }
}

// Works one grid at a time: marks the end nodes of the street's own links, gathers the other links
// that meet at those nodes, then copies them into each record. The sort by grid puts each grid's
// records in one run, so its tables are opened once.
void StreetDetail::FindCrossStreets() {
    SortElements(m_records.Items().Data(), m_records.Count(), sizeof(void*), CompareRecordGridPointers);
    // Lists what meets at one node, as parallel arrays indexed by slot. A link with three names
    // takes three slots, and entries beyond kLinksPerNode are dropped.
    struct NodeLinkEntry {
        uint8_t count = 0;
        uint16_t links[L::kLinksPerNode] = {};
        uint16_t nameRows[L::kLinksPerNode] = {};
        uint8_t named[L::kLinksPerNode] = {};
        uint8_t values[L::kLinksPerNode] = {};
    };
    StreetNameOptions options;
    for (uint32_t start = 0; start < m_records.Count();) {
        const uint32_t gridId = m_records.GetAt(start)->gridId;
        uint32_t stop = start;
        while (stop < m_records.Count() && m_records.GetAt(stop)->gridId == gridId)
            ++stop;
        const GridRef grid = Link_OpenGrid(m_sources.links, gridId);
        if (!grid.HasGrid()) {
            start = stop;
            continue;
        }
        Tables t(grid);
        const int32_t nodeCount = std::max(0, t.nodes.MaxIndex() + 1);
        const int32_t linkCount = std::max(0, t.LinkCount());
        // Marked links belong to the street itself and are left out below, so the street is not
        // listed as crossing itself. Node and link numbers are checked against the table sizes
        // before they are used as indexes.
        std::vector<uint8_t> nodeMarked(size_t(nodeCount), 0), linkMarked(size_t(linkCount), 0);
        std::vector<NodeLinkEntry> entries(static_cast<size_t>(nodeCount));
        for (uint32_t i = start; i < stop; ++i) {
            const StreetLinkRecord* r = m_records.GetAt(i);
            const LinkBaseRecord base = t.linkBase.Get(r->link);
            if (base.fromNode < nodeCount) nodeMarked[base.fromNode] = 1;
            if (base.toNode < nodeCount) nodeMarked[base.toNode] = 1;
            if (r->link < linkCount) linkMarked[r->link] = 1;
        }
        // Ignores nodes that are not on the street, so the caller can pass both ends of a link
        // without checking which one touches it.
        auto add = [&](uint16_t node, int32_t link, int32_t row, bool named, uint8_t value) {
            if (node >= nodeCount || !nodeMarked[node]) return;
            NodeLinkEntry& e = entries[node];
            if (e.count >= L::kLinksPerNode) return;
            e.links[e.count] = uint16_t(link);
            e.nameRows[e.count] = uint16_t(row);
            e.named[e.count] = named ? 1 : 0;
            e.values[e.count] = value;
            ++e.count;
        };
        for (int32_t link = 0; link < linkCount; ++link) {
            if (linkMarked[size_t(link)]) continue;
            const LinkBaseRecord base = t.linkBase.Get(link);
            if (!(base.fromNode < nodeCount && nodeMarked[base.fromNode]) &&
                !(base.toNode < nodeCount && nodeMarked[base.toNode]))
                continue;
            const uint8_t value = uint8_t(base.RoadClass());
            const LinkInfoRecord info = t.linkInfo.Get(link);
            // A link without names still crosses the street; it reads as an unnamed road.
            if (info.NameCount() == 0) {
                add(base.fromNode, link, 0, false, value);
                add(base.toNode, link, 0, false, value);
                continue;
            }
            for (uint32_t k = 0; k < info.NameCount(); ++k) {
                const int32_t row = int32_t(info.firstName) + int32_t(k);
                add(base.fromNode, link, row, true, value);
                add(base.toNode, link, row, true, value);
            }
        }
        for (uint32_t i = start; i < stop; ++i) {
            StreetLinkRecord* r = m_records.GetAt(i);
            const LinkBaseRecord base = t.linkBase.Get(r->link);
            for (int end = 0; end < 2; ++end) {
                const uint16_t node = end == 0 ? base.fromNode : base.toNode;
                if (node >= nodeCount) continue;
                const NodeLinkEntry& e = entries[node];
                // Both ends share the record's kCrossStreets places and the start node is served
                // first, so a crowded start can leave no room for crossings at the far end.
                for (uint32_t k = 0; k < e.count && r->crossCount < L::kCrossStreets; ++k) {
                    // Links of road class 0 are not offered as cross streets.
                    if (e.values[k] == 0) continue;
                    StreetCrossEntry& c = r->cross[r->crossCount++];
                    c.atStart = end == 0 ? 1 : 0;
                    // An unnamed crossing still takes a place, with empty names. BuildRows passes
                    // over it when it picks a row's cross street, and MakeStop shows a translated
                    // "Unnamed Road" if it is asked for by index.
                    if (!e.named[k]) continue;
                    const NameInfoRecord name = t.nameInfo.Get(e.nameRows[k]);
                    char text[L::kCrossNameBytes + 1] = {};
                    Link_ComposeStreetName(grid, e.links[k], name, text, sizeof text, options, m_sources.names);
                    c.displayName = text;
                    char plain[L::kCrossNameBytes + 1] = {};
                    // The plain name comes from the name reference alone, while the display name
                    // is composed from the whole name row. It is used for sorting.
                    StreetName_GetText(name.NameReference(), t.names, plain, sizeof plain, false, m_sources.names);
                    c.plainName = plain;
                }
            }
        }
        start = stop;
    }
}

// City, state and county must all agree, ignoring case. A coordinate of 0 in the requested stop
// means it is not known and is not compared; otherwise it must equal the city record's exactly,
// which tells apart places with identical names.
bool StreetDetail::InRequestedPlaceName(const char* city, const char* state, const char* county, int32_t x,
                                        int32_t y) const {
    return CompareUtf8NoCase(city, m_city.c_str()) == 0 && CompareUtf8NoCase(state, m_state.c_str()) == 0 &&
           CompareUtf8NoCase(county, m_county.c_str()) == 0 && (m_stop.Longitude == 0 || m_stop.Longitude == x) &&
           (m_stop.Latitude == 0 || m_stop.Latitude == y);
}

// Sets each record's place, state and kInPlace flag. The place comes from the link or its postcode
// when possible, and otherwise from a general place lookup, which may give the requested city,
// "Near" that city, or another place.
void StreetDetail::FillPlaceTexts() {
    const bool cityLink = Geo_UseCityLink(m_sources.registry);
    const bool postcodePoint = m_stop.Type == L::kTypePostcodePoint;
    std::string lastPostcode, lastCity, lastState;
    bool looked = false;
    uint32_t openId = GridRef::kNoGrid;
    LinkJurisdictionView jurisdictions;
    for (uint32_t i = 0; i < m_records.Count(); ++i) {
        StreetLinkRecord& r = *m_records.GetAt(i);
        const char* effective = r.EffectivePostcode();
        // With a postcode list, a record is in place if either side has one of the codes, and that
        // side's code is then used for the city lookup. Without a list every record is in place.
        if (m_postcodes.Count() > 0) {
            for (uint32_t k = 0; k < m_postcodes.Count(); ++k) {
                const char* code = m_postcodes.AtOrDefault(k).text;
                const size_t n = strnlen(code, PostcodeText::kBytes);
                if (n == 0) continue;
                auto same = [&](const char* side) {
                    // The lengths must be equal as well as the characters, so "1234" does not
                    // match "12345". The bounded length allows for a list entry that fills its
                    // field without a terminator.
                    return strnlen(side, L::kPostcodeBytes + 1) == n && std::strncmp(side, code, n) == 0;
                };
                if (same(r.leftPostcode) || same(r.rightPostcode)) {
                    r.flags |= F::kInPlace;
                    effective = same(r.leftPostcode) ? r.leftPostcode : r.rightPostcode;
                    break;
                }
            }
        } else {
            r.flags |= F::kInPlace;
        }
        // Records are now in postcode order, so neighbours can be in different grids and the view
        // is reopened whenever the grid changes.
        if (r.gridId != openId) {
            openId = r.gridId;
            jurisdictions = LinkJurisdictionView(Link_OpenGrid(m_sources.links, r.gridId));
        }
        const int32_t j = jurisdictions.Get(r.link).country;
        char city[GeoPlace::kCityBytes * 2 + 1] = {}, state[GeoPlace::kStateBytes * 2 + 1] = {};
        char county[GeoPlace::kCountyBytes * 2 + 1] = {};
        std::string place, stateText;
        // For a postcode point CollectLinks has already dropped links that do not match the zip,
        // so those left can be marked in place without a postcode of their own.
        if (postcodePoint && (!IsPostcodeJurisdiction(j) || !r.HasPostcode()) && !m_zip.empty()) {
            r.flags |= F::kInPlace;
            Geo_GetPlaceNames(0, 0, int32_t(r.gridId), r.link, city, sizeof city - 1, state, sizeof state - 1,
                              county, sizeof county - 1, nullptr, 0, m_stateCode, nullptr, nullptr, nullptr,
                              m_sources);
            place = city;
            stateText = state;
        } else if (r.HasPostcode() || cityLink) {
            if (cityLink) {
                Geo_GetPlaceNames(0, 0, int32_t(r.gridId), r.link, city, sizeof city - 1, state, sizeof state - 1,
                                  county, sizeof county - 1, nullptr, 0, m_stateCode, nullptr, m_city.c_str(),
                                  nullptr, m_sources);
                place = city;
                stateText = state;
            } else {
                // Records with equal postcodes follow one another, so one lookup serves the run.
                // An unsuccessful lookup is remembered too, and its empty city sends each record
                // of the run to the fallback below.
                if (!looked || lastPostcode != effective) {
                    looked = true;
                    lastPostcode = effective;
                    Geo_LookupPostcodeCity(effective, city, sizeof city, state, sizeof state, county, sizeof county,
                                           nullptr, nullptr, m_stateCode, m_city.c_str(), nullptr, nullptr,
                                           m_sources.registry);
                    lastCity = city;
                    lastState = state;
                }
                place = lastCity;
                stateText = lastState;
            }
            if (!place.empty() && postcodePoint && IsPostcodeJurisdiction(j)) r.flags |= F::kInPlace;
        }
        if (place.empty()) {
            uint8_t cityRecord[CityRecord::kBytes] = {};
            // An earlier lookup may have written to these buffers, so they are cleared before
            // being used again.
            city[0] = state[0] = county[0] = 0;
            const int found = Geo_GetPlaceNames(0, 0, int32_t(r.gridId), r.link, city, sizeof city - 1, state,
                                                sizeof state - 1, county, sizeof county - 1, nullptr, 0, m_stateCode,
                                                cityRecord, nullptr, nullptr, m_sources);
            const int32_t x = int32_t(LoadU32(cityRecord + CityRecord::kLongitudeAt));
            const int32_t y = int32_t(LoadU32(cityRecord + CityRecord::kLatitudeAt));
            stateText = state;
            if (found > 0 && InRequestedPlaceName(city, state, county, x, y)) {
                r.flags |= F::kInPlace;
                place = city;
            } else if (found > 0) {
                int32_t mx = 0, my = 0;
                // The huge start value makes a link whose position cannot be found count as far
                // away, so it gets its own city's name and not "Near" the requested one.
                double miles = 1e30;
                if (Geo_LinkPositionToLatLong(int32_t(r.gridId), r.link, L::kMidPercent, &mx, &my, m_sources))
                    miles = GeoDistance(m_stop.Longitude, m_stop.Latitude, mx, my, 0);
                // The limit grows with the requested place's size. A link within it is described
                // by the requested city and state, even though the lookup named another place.
                if (miles < double(m_stop.Size) + L::kNearMiles) {
                    std::string near = TranslateKey(m_sources.language, "Near", 0x11);
                    linktext::ChangeFirstCase(near.data(), int32_t(near.size()) + 1, true);
                    // A translation may or may not end in a space, so one is added only when
                    // missing to keep the word and the city apart.
                    if (near.empty() || near.back() != ' ') near += ' ';
                    place = near + m_city;
                    stateText = m_state;
                } else {
                    place = city;
                }
            }
            // A link without a postcode cannot be matched against the postcode list, so finding
            // any place for it is enough to mark it in place.
            if (found > 0 && !r.HasPostcode()) r.flags |= F::kInPlace;
        }
        r.placeText = place;
        std::snprintf(r.state, sizeof r.state, "%s", stateText.c_str());
    }
}

uint32_t StreetDetail::AddRow(const StreetDetailRow& row) {
    return m_rows.Append(row);
}

// Fills m_rows for a house number, or for cross streets when the number is 0, using only the best
// kind of match available: exact in place, wrong parity in place, exact elsewhere, and finally all
// records with the nearest numbers. Returns the row count after cleaning.
uint32_t StreetDetail::BuildRows(uint32_t number) {
    // The same number again keeps the existing rows. Number 0 is also the state after Build, so
    // for it an empty list means the rows are not built yet.
    if (number == m_number && (number != 0 || m_rows.Count() > 0)) return m_rows.Count();
    m_number = number;
    m_rows.ResetStorage();
    const uint32_t records = m_records.Count();
    std::vector<uint32_t> codes(records, 4), sides(records, 0);
    bool exactInPlace = false, wrongInPlace = false, exactElsewhere = false, lowGrid = false;
    auto isLowGrid = [](uint32_t id) { return GridLevel(id) == 0 && GridLayer(id) <= 2; };
    if (number != 0) {
        for (uint32_t i = 0; i < records; ++i) {
            const StreetLinkRecord& r = *m_records.GetAt(i);
            codes[i] = HouseNumberMatch(number, r, &sides[i]);
            if (codes[i] == (1u | F::kInPlace)) {
                exactInPlace = true;
                // Once an exact in-place match is found in a level 0 grid of layer 2 or lower,
                // matches in other grids are left out below.
                lowGrid = lowGrid || isLowGrid(r.gridId);
            } else if (codes[i] == (2u | F::kInPlace)) {
                wrongInPlace = true;
            } else if (codes[i] == 1u) {
                exactElsewhere = true;
            }
        }
    }
    int32_t selected = -1;
    // Remembers the row whose link is nearest the stop; on a tie the earlier row stays.
    // AddAreaRows later puts that row's area first.
    auto select = [&](uint32_t rowIndex) {
        const StreetDetailRow& row = m_rows.AtOrDefault(rowIndex);
        if (selected < 0 || row.record->distance < m_rows.AtOrDefault(uint32_t(selected)).record->distance)
            selected = int32_t(rowIndex);
    };
    auto rangeRow = [&](const StreetLinkRecord& r, uint16_t flag, uint32_t side, bool sideRange) {
        StreetDetailRow row;
        row.record = &r;
        row.flags = uint16_t(r.flags | flag);
        row.side = side;
        row.reversed = r.reversed;
        row.lowest = r.lowest;
        row.highest = r.highest;
        // Narrows the row to the side that matched: with left 101-199 and right 100-198, number
        // 150 gives a 100-198 row. When both sides fit, side is 3 and the link's full range is
        // kept.
        if (sideRange && side == 1) {
            row.lowest = r.leftLowest;
            row.highest = r.leftHighest;
        } else if (sideRange && side == 2) {
            row.lowest = r.rightLowest;
            row.highest = r.rightHighest;
        }
        if (AddRow(row) != CDynArray<StreetDetailRow>::kFailed) select(m_rows.Count() - 1);
    };
    uint32_t below = 0, above = L::kNoEndAbove;
    const StreetLinkRecord* belowRecord = nullptr;
    const StreetLinkRecord* aboveRecord = nullptr;
    for (uint32_t i = 0; i < records; ++i) {
        const StreetLinkRecord& r = *m_records.GetAt(i);
        if (exactInPlace) {
            if (codes[i] == (1u | F::kInPlace) && (!lowGrid || isLowGrid(r.gridId)))
                rangeRow(r, F::kExact, sides[i], true);
        } else if (wrongInPlace) {
            if (codes[i] == (2u | F::kInPlace)) rangeRow(r, F::kWrongParity, 0, false);
        } else if (exactElsewhere) {
            if ((codes[i] & 0x0F) == 1u) rangeRow(r, F::kExact, sides[i], false);
        } else {
            if (number != 0) {
                // Looks over all side ends for the closest number on each side of the requested
                // one. For 150 with links 100-120 and 180-198, below becomes 120 and above 180.
                // Zero ends are sides without numbers.
                for (uint32_t end : {r.leftLowest, r.leftHighest, r.rightLowest, r.rightHighest}) {
                    if (end == 0) continue;
                    if (end < number && end > below) {
                        below = end;
                        belowRecord = &r;
                    } else if (end >= number && end < above) {
                        above = end;
                        aboveRecord = &r;
                    }
                }
            }
            StreetDetailRow row;
            row.record = &r;
            row.flags = r.flags;
            int32_t cross = -1;
            for (uint32_t k = 0; k < r.crossCount && cross < 0; ++k)
                if (!r.cross[k].displayName.empty()) cross = int32_t(k);
            // A link whose crossings are all unnamed gets no row. One with no crossings at all
            // does: SortAndClean drops it from the list, but by then it may have supplied an area
            // row.
            if (r.crossCount > 0 && cross < 0) continue;
            if (cross >= 0) {
                row.cross = uint8_t(StreetDetailRow::kCrossMarker | uint32_t(cross));
                // Without a house number, MakeStop turns this into the end of the link where the
                // crossing lies: the start, or the far end when reversed.
                row.reversed = r.cross[cross].atStart ? 0 : 1;
            }
            AddRow(row);
        }
    }
    auto nearestRow = [&](const StreetLinkRecord* r, uint32_t end, bool canSelect) {
        StreetDetailRow row;
        row.record = r;
        row.flags = uint16_t(r->flags | F::kNearest);
        row.lowest = row.highest = end;
        row.reversed = r->reversed;
        if (AddRow(row) == CDynArray<StreetDetailRow>::kFailed) return;
        if (selected < 0 && canSelect && (r->flags & F::kInPlace)) selected = int32_t(m_rows.Count() - 1);
    };
    // The upper number can be selected only if it is strictly nearer, or if there is no lower one.
    // For 150 between 120 and 180 the distances tie, so the lower row is the one selected,
    // provided it is in place.
    if (aboveRecord) nearestRow(aboveRecord, above, belowRecord == nullptr || above - number < number - below);
    if (belowRecord) nearestRow(belowRecord, below, true);
    if (m_mode == kHouseNumberMode && m_rows.Count() > 0) {
        // No row was selected while building, so the nearest in-place row is taken, or the nearest
        // row of any kind when none is in place.
        if (selected < 0) {
            int32_t any = -1;
            for (uint32_t i = 0; i < m_rows.Count(); ++i) {
                const StreetDetailRow& row = m_rows.AtOrDefault(i);
                const uint32_t d = row.record->distance;
                if ((row.flags & F::kInPlace) &&
                    (selected < 0 || d < m_rows.AtOrDefault(uint32_t(selected)).record->distance))
                    selected = int32_t(i);
                if (any < 0 || d < m_rows.AtOrDefault(uint32_t(any)).record->distance) any = int32_t(i);
            }
            if (selected < 0) selected = any;
        }
        // The row is copied because AddAreaRows appends to m_rows, which may move the storage a
        // reference would point into.
        const StreetDetailRow chosen = m_rows.AtOrDefault(uint32_t(selected));
        AddAreaRows(chosen);
    }
    SortAndClean();
    return m_rows.Count();
}

// Adds an area row for the selected row first, then one for each other run of equal postcodes.
// With codes A, A, B, B, C and B selected, it adds B, A and C. A code that returns after another
// run is added again and left for SortAndClean to merge.
void StreetDetail::AddAreaRows(const StreetDetailRow& selected) {
    auto areaRow = [](const StreetDetailRow& from) {
        StreetDetailRow row;
        row.record = from.record;
        row.flags = uint16_t((from.flags & ~(F::kExact | F::kWrongParity | F::kNearest | F::kArea)) | F::kArea);
        return row;
    };
    // The count is fixed before the first append, so the loop reads only the original rows and not
    // the area rows it adds.
    const uint32_t count = m_rows.Count();
    AddRow(areaRow(selected));
    const std::string chosen = selected.SidePostcode();
    std::string current = chosen;
    for (uint32_t i = 0; i < count; ++i) {
        const StreetDetailRow row = m_rows.AtOrDefault(i);
        const std::string code = row.SidePostcode();
        if (code == current || code == chosen) continue;
        current = code;
        while (i + 1 < count && m_rows.AtOrDefault(i + 1).SidePostcode() == current)
            ++i;
        AddRow(areaRow(row));
    }
}

// Sorts the rows, then removes those with nothing to show and those repeating their neighbour. The
// order matters because each pass compares only adjacent rows. Row indexes taken before this call
// are no longer valid.
void StreetDetail::SortAndClean() {
    SortElements(m_rows.Data(), m_rows.Count(), sizeof(StreetDetailRow), CompareRows);
    auto displayOf = [](const StreetDetailRow& row) {
        const StreetCrossEntry* c = CrossOf(row);
        return c ? c->displayName : std::string();
    };
    CDynArray<StreetDetailRow> kept{L::kRowsGrowBy};
    for (uint32_t i = 0; i < m_rows.Count(); ++i) {
        const StreetDetailRow& row = m_rows.AtOrDefault(i);
        if (!row.IsArea() && !row.HasRange() && displayOf(row).empty()) continue;
        if (!row.HasRange() && kept.Count() > 0) {
            const StreetDetailRow& before = kept.AtOrDefault(kept.Count() - 1);
            // Area rows of different postcodes are the point of area rows: they stay.
            const bool samePostcode = !row.IsArea() || !before.IsArea() ||
                                      std::strcmp(row.SidePostcode(), before.SidePostcode()) == 0;
            // Cross-street rows with the same name and place become one row, and so do area rows
            // of the same place and postcode. Number ranges are not merged here.
            if (!before.HasRange() && samePostcode && displayOf(row) == displayOf(before) &&
                row.record->placeText == before.record->placeText)
                continue;
        }
        kept.Append(row);
    }
    // When the request already names a link among the exact rows, that row alone stays exact and
    // the others lose kExact. FormatRange can then show the number itself for it and ranges for
    // the rest.
    if (m_stop.Type == L::kTypePostcodePoint) {
        int32_t requested = -1;
        for (uint32_t i = 0; i < kept.Count() && requested < 0; ++i) {
            const StreetDetailRow& row = kept.AtOrDefault(i);
            if (!row.IsArea() && (row.flags & 0x11) == 0x11 && int32_t(row.record->gridId) == m_stop.Grid[0] &&
                int32_t(row.record->link) == m_stop.Link[0])
                requested = int32_t(i);
        }
        if (requested >= 0)
            for (uint32_t i = 0; i < kept.Count(); ++i)
                if (int32_t(i) != requested && (kept[i].flags & 0x11) == 0x11) kept[i].flags &= uint16_t(~F::kExact);
    }
    m_rows.ResetStorage();
    for (uint32_t i = 0; i < kept.Count(); ++i) {
        const StreetDetailRow& row = kept.AtOrDefault(i);
        if (i > 0) {
            const StreetDetailRow& p = kept.AtOrDefault(i - 1);
            // Drops a row that has the same link, flags, side and range as the one before it,
            // which happens when a link was collected more than once.
            if (p.record->gridId == row.record->gridId && p.record->link == row.record->link && p.flags == row.flags &&
                p.side == row.side && p.lowest == row.lowest && p.highest == row.highest)
                continue;
        }
        m_rows.Append(row);
    }
}

// Shows the requested number when a single exact row remains, otherwise the row's range, so that
// several matches can be told apart. For 150 on a 100-198 link, that is "150" alone, or "100-198"
// beside another exact row. A range of one number is written once.
std::string StreetDetail::FormatRange(const StreetDetailRow& row) const {
    if (!row.HasRange()) return std::string();
    if ((row.flags & 0x11) == 0x11 && m_number != 0) {
        uint32_t exact = 0;
        for (uint32_t i = 0; i < m_rows.Count(); ++i)
            if (m_rows.AtOrDefault(i).flags == 0x11) ++exact;
        if (exact <= 1) return Number(m_number);
    }
    if (row.lowest == row.highest) return Number(row.lowest);
    return Number(row.lowest) + "-" + Number(row.highest);
}

// Produces the list text, the stop, or both for row i; either pointer may be null. Returns 0 only
// for an index beyond the rows. It reads m_number as the last BuildRows left it, and a crossIndex
// of 0 or more replaces the row's own cross street.
int StreetDetail::MakeStop(uint32_t i, std::string* text, StopRecord* stop, int32_t crossIndex) const {
    if (i >= m_rows.Count()) return 0;
    const StreetDetailRow& row = m_rows.AtOrDefault(i);
    const StreetLinkRecord& r = *row.record;
    const int32_t k = crossIndex >= 0 ? crossIndex : row.CrossIndex();
    const StreetCrossEntry* cross = (k >= 0 && uint32_t(k) < r.crossCount) ? &r.cross[k] : nullptr;
    const std::string& street = r.streetName.empty() ? m_street : r.streetName;
    const region::RegionTables* tables = m_sources.links.tables;
    if (text) {
        std::string t;
        if (m_mode == kIntersectionMode || !row.HasRange())
            t = row.IsArea() || cross == nullptr ? street : cross->displayName;
        else
            t = Or(Address_Compose(FormatRange(row).c_str(), street.c_str(), m_country, tables).GetBuffer());
        // Rows outside the requested place name their own place and state, since the street alone
        // would suggest the requested city.
        if (!(row.flags & F::kInPlace) && !r.placeText.empty()) t += ", " + r.placeText + ", " + r.state;
        const char* code = row.SidePostcode();
        if (m_mode == kHouseNumberMode && code[0]) t += ", " + std::string(code);
        *text = t;
    }
    if (stop == nullptr) return 1;
    ResetStopRecord(stop);
    stop->Grid[0] = int32_t(r.gridId);
    stop->Link[0] = r.link;
    int32_t percent = L::kMidPercent;
    uint32_t number = 0;
    if (m_number != 0) {
        // The number is first moved onto one the row can have, so the address and the position
        // agree. A row without numbers gives 0 and is handled as a cross street below.
        number = ClampHouseNumber(row, m_number);
        // The strict highest > lowest test keeps PercentAlong from dividing by zero. Nearest rows
        // have equal ends, so they take the next branch and are placed by which end of the link's
        // range the number is.
        if (row.HasRange() && m_number >= row.lowest && m_number <= row.highest && row.highest > row.lowest)
            percent = PercentAlong(number, row.lowest, row.highest);
        else if ((row.flags & F::kNearest) && row.HasRange())
            percent = EndPercent(r, row.lowest);
        // Percentages were counted from the lowest number, but on a reversed link that number is
        // at the far end. A nearest row for 120 on a link numbered from 120 down to 100 goes from
        // kFullPercent to 0, the start.
        if (row.reversed) percent = L::kFullPercent - percent;
    } else if (!row.HasRange()) {
        percent = row.reversed ? L::kFullPercent : 0;
    }
    std::string streetText = street;
    // Applies only without a house number, and outside intersection mode only to plain rows with
    // no match or area flag. The stop then moves exactly to the end of the link where the crossing
    // is.
    if (number == 0 && (m_mode == kIntersectionMode || row.flags == 0 || row.flags == F::kInPlace) && cross) {
        const std::string name =
            cross->displayName.empty() ? TranslateKey(m_sources.language, "Unnamed Road", 0) : cross->displayName;
        streetText += " & " + name;
        percent = cross->atStart ? 0 : L::kFullPercent;
    }
    const std::string numberText = number ? Number(number) : std::string();
    const std::string address = Or(Address_Compose(numberText.c_str(), streetText.c_str(), m_country, tables).GetBuffer());
    SetWide(stop->Address, StopRecord::kAddressUnits, address, L::kAddressChars);
    stop->Percent[0] = uint16_t(percent);
    const char* zip = row.side == 2   ? r.rightPostcode
                      : row.side != 0 ? r.leftPostcode
                                      : (r.leftPostcode[0] ? r.leftPostcode : r.rightPostcode);
    SetWide(stop->Zip, StopRecord::kZipUnits, zip, StopRecord::kZipUnits - 1);
    SetWide(stop->City, StopRecord::kCityUnits, r.placeText, StopRecord::kCityUnits - 1);
    SetWide(stop->State, StopRecord::kStateUnits, r.state, StopRecord::kStateUnits - 1);
    // Records keep no county, so the stop takes the requested one.
    SetWide(stop->County, StopRecord::kCountyUnits, m_county, StopRecord::kCountyUnits - 1);
    // The coordinates depend on the final percentage, so this must follow all the steps that
    // change it.
    Geo_LinkPositionToLatLong(int32_t(r.gridId), r.link, percent, &stop->Longitude, &stop->Latitude, m_sources);
    stop->Type = L::kTypeOnRoad;
    // A link from a grid layer other than 0 is replaced by a nearby level 0 link. This needs the
    // stop's position, so it comes after the coordinates are set, and the type records that the
    // stop was moved.
    if (GridLayer(r.gridId) != 0) {
        Link_GetNearestGridAndLink(*stop, NearestLink::kLevel0, NearestLink::kRampClass, false, 0, false,
                                   m_sources.links);
        stop->Type = L::kTypeSnapped;
    }
    return 1;
}
