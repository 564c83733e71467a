/*
 * Finds a message's locations in the sorted location file and turns them into road text, stretch
 * text, points and place names. Walk must succeed first: it fills the index list that GetRoadText,
 * GetLocationText and GetPoint read, and a failed walk leaves that list empty. From an index the
 * path is the same each time: the record gives a grid and a link, the grid is opened, the link is
 * checked against it, and only then are its class, names or nodes read. PointOf and GetPlaceName
 * take a record index directly and need no walk.
 */
#include "qortmc/TmcLocationTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/StopRecord.h"
#include "grid/GridDataMgr.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "link/LinkAddress.h"

namespace {

constexpr const char* kExitKey = "RoadExit";
constexpr char16_t kSeparator[] = u" > ";
// Link Base flags bits 3-4 holding 2: the link runs from its to node only, so its second node is where
// a driver meets the location.
constexpr uint32_t kToFromOnly = 2;
constexpr int32_t kCityChars = 32;
constexpr int32_t kStateChars = 4;
constexpr uint32_t kRouteNumberBytes = 8;

// The length is shared by successive calls, so each one continues where the last ended. It stops
// at 254, which leaves room for the terminator; text beyond that is dropped silently, and this can
// include a closing bracket.
void Append(char16_t* out, int32_t* length, const char16_t* text) {
    for (int32_t i = 0; text[i] != 0 && *length < TmcLocationTable::kLocationTextChars - 2; ++i)
        out[(*length)++] = text[i];
    out[*length] = 0;
}

void AppendNarrow(char16_t* out, int32_t* length, const char* text) {
    char16_t wide[64];
    NarrowToWide(text, -1, wide, 64);
    Append(out, length, wide);
}

// An exit letter is shown only when it is a printable ASCII character.
bool Printable(uint8_t c) {
    return c >= 0x21 && c <= 0x7E;
}

} // namespace

TmcLocationTable::TmcLocationTable(const TmcTableSources& sources)
    : m_sources(sources), m_file(TmcFileId::kLocationCodes, sources.registry) {
    m_walk.reserve(kWalkGrowBy);
}

TmcLocationTable::~TmcLocationTable() {
    m_file.ReleaseStream();
}

// The fields are copied out, so a caller can hold two records at once although the file is read
// through a one-record cache. On failure out is left unchanged.
bool TmcLocationTable::Record(int32_t index, TmcLocationRecord* out) {
    if (index < 0) return false;
    const uint8_t* bytes = m_file.Seek(uint32_t(index));
    if (bytes == nullptr) return false;
    *out = TmcLocationRecord::Read(bytes);
    return true;
}

// Both tests are needed by the callers, which build views on the grid straight after a true
// result.
bool TmcLocationTable::OpenGrid(uint32_t gridId, GridRef* grid) const {
    return GetGridHeader(m_sources.grids, gridId, *grid, false, false) != 0 && grid->HasGrid();
}

// The alias is applied before the search, since the file is sorted by country: country 13 with
// table 5 is searched as country 1, while with table 9 it stays 13.
int32_t TmcLocationTable::FindLocation(int8_t country, int16_t table, int8_t directionKey, uint16_t code) {
    if (country == kAliasCountry && table >= 1 && table <= kAliasTables) country = kAliasedCountry;
    int32_t low = 0;
    int32_t high = int32_t(std::min<uint32_t>(m_file.GetCount(), INT32_MAX));
    int32_t previous = -1;
    int32_t found = -1;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (middle == previous) return -1;
        previous = middle;
        TmcLocationRecord r;
        if (!Record(middle, &r)) return -1;
        const int order = TmcLocationRecord::Compare(r.country, r.tableNumber, r.directionKey, r.locationCode,
                                                     country, table, directionKey, code);
        if (order == 0) {
            found = middle;
            break;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (found < 0) return -1;
    // The first of equal keys.
    while (found > 0) {
        TmcLocationRecord r;
        if (!Record(found - 1, &r)) break;
        if (TmcLocationRecord::Compare(r.country, r.tableNumber, r.directionKey, r.locationCode, country,
                                       table, directionKey, code) != 0)
            break;
        --found;
    }
    return found;
}

bool TmcLocationTable::Walk(int8_t country, int16_t table, int directionBit, uint16_t code, int extent) {
    m_walk.clear();
    const int8_t key = directionBit == 0 ? 1 : 0;
    // Looked up before anything is added, so a missing primary location leaves the walk empty.
    const int32_t primary = FindLocation(country, table, key, code);
    if (primary < 0) return false;
    // The direction bit decides which way the codes run. Code 100 with extent 2 gives 102, 101,
    // 100 for bit 0 and 98, 99, 100 for bit 1. An extent of zero or less gives the primary
    // location alone.
    for (int k = extent; k >= 1; --k) {
        // The result is cut to 16 bits, so codes wrap at the ends: 1 - 2 becomes 65535.
        const uint16_t other = directionBit != 0 ? uint16_t(code - k) : uint16_t(code + k);
        const int32_t index = FindLocation(country, table, key, other);
        if (index >= 0) m_walk.push_back(index);
    }
    m_walk.push_back(primary);
    return true;
}

// Runs from the primary location outwards and keeps the text of the lowest road class met. A
// record that cannot be read ends the search, but a missing grid or link only skips that location;
// out keeps the best text so far, or stays empty.
void TmcLocationTable::GetRoadText(char* out) {
    if (out == nullptr) return;
    out[0] = 0;
    uint32_t best = kNoRoadClass;
    for (auto it = m_walk.rbegin(); it != m_walk.rend(); ++it) {
        TmcLocationRecord r;
        if (!Record(*it, &r)) break;
        GridRef grid;
        if (!OpenGrid(r.gridId, &grid)) continue;
        const LinkBaseView bases(grid);
        if (int32_t(r.Link()) > bases.MaxIndex()) continue;
        const uint32_t roadClass = bases.Get(r.Link()).RoadClass();
        // An equal class does not replace the text, so the location nearest the primary wins a
        // tie: classes 3, 2, 2 from the primary outwards take the second one.
        if (roadClass >= best) continue;
        uint8_t route[kRouteNumberBytes] = {};
        Link_GetFirstRouteNum(route, grid, r.Link());
        const uint32_t secondWord = uint32_t(route[4]) | (uint32_t(route[5]) << 8) |
                                    (uint32_t(route[6]) << 16) | (uint32_t(route[7]) << 24);
        char text[kRoadTextBytes] = {};
        // The street name is used only when byte 0 and the whole second half of the first route
        // number are zero; bytes 1 to 3 are not consulted.
        if (secondWord == 0 && route[0] == 0) {
            Link_GetStreetName(grid, r.Link(), text, kRoadTextBytes - 1, StreetNameOptions{},
                               m_sources.names);
        } else {
            // Only the first route number: the others, row 0 of Route Num, are the empty route.
            LinkRouteNumRecord routes = LinkRouteNumView(grid).Get(r.Link());
            routes.routeRows[1] = routes.routeRows[2] = 0;
            NameText_AppendRouteNumbers(text, kRoadTextBytes - 1, "", grid, routes,
                                        LinkJurisdictionView(grid).Get(r.Link()), 0, m_sources.names);
        }
        text[kRoadTextBytes - 1] = 0;
        // A link without a name must not set the best class, or it would shut out a named link of
        // the same or a higher class further on.
        if (text[0] == 0) continue;
        // The full 128 bytes are copied even for a short name, so out must have that size.
        std::memcpy(out, text, kRoadTextBytes);
        best = roadClass;
    }
}

// The stop is cleared before the first check that can fail, so a false result from a missing
// record, grid or link leaves empty names. The place is looked up at the link's from node whatever
// its directions, so it can belong to the other end than PointOf gives.
bool TmcLocationTable::GetPlaceName(int32_t record, StopRecord* out) {
    if (out == nullptr) return false;
    std::memset(out, 0, sizeof *out);
    TmcLocationRecord r;
    if (!Record(record, &r)) return false;
    GridRef grid;
    if (!OpenGrid(r.gridId, &grid)) return false;
    const LinkBaseView bases(grid);
    if (int32_t(r.Link()) > bases.MaxIndex()) return false;
    const NodeCoordsView nodes(grid);
    const uint16_t first = bases.Get(r.Link()).fromNode;
    if (int32_t(first) > nodes.MaxIndex()) return false;
    const NodeCoordsRecord node = nodes.Get(first);
    char16_t city[kCityChars] = {};
    char16_t state[kStateChars] = {};
    const int found = Geo_GetNearestCityAndStateW(node.x, node.y, city, kCityChars, state, kStateChars,
                                                  nullptr, 0, 0, nullptr, nullptr, m_sources.places);
    // Whole buffers are copied, 32 and 4 characters, so the stop's fields must be at least that
    // large; the terminators are set afterwards in case a name filled its field.
    std::memcpy(out->City, city, sizeof city);
    std::memcpy(out->State, state, sizeof state);
    out->City[StopRecord::kCityUnits - 1] = 0;
    out->State[StopRecord::kStateUnits - 1] = 0;
    return found > 0 && out->City[0] != 0;
}

bool TmcLocationTable::GetPoint(uint32_t i, int32_t* y, int32_t* x) {
    return i < m_walk.size() && PointOf(m_walk[i], y, x);
}

// Either output may be null, and both are written only after every check has passed.
bool TmcLocationTable::PointOf(int32_t record, int32_t* y, int32_t* x) {
    TmcLocationRecord r;
    if (!Record(record, &r)) return false;
    GridRef grid;
    if (!OpenGrid(r.gridId, &grid)) return false;
    const LinkBaseView bases(grid);
    if (int32_t(r.Link()) > bases.MaxIndex()) return false;
    const LinkBaseRecord base = bases.Get(r.Link());
    const uint16_t node = base.Directions() == kToFromOnly ? base.toNode : base.fromNode;
    const NodeCoordsView nodes(grid);
    if (int32_t(node) > nodes.MaxIndex()) return false;
    const NodeCoordsRecord coords = nodes.Get(node);
    if (x) *x = coords.x;
    if (y) *y = coords.y;
    return true;
}

// Adds one end of the stretch: the city if one is found, then the exit in brackets if the number
// is not 0. City "Place", word "Exit", number 12 and letters A and B give "Place (Exit 12AB)".
void TmcLocationTable::AppendPart(const TmcLocationRecord& record, int32_t index, const char16_t* exitWord,
                                  char16_t* out, int32_t* length) {
    StopRecord stop;
    if (GetPlaceName(index, &stop)) Append(out, length, stop.City);
    if (record.exitNumber == 0) return;
    char number[96];
    char word[kExitWordChars * 3 + 1];
    WideToNarrow(exitWord, -1, word, sizeof word);
    // The word is limited to 60 bytes, so with the brackets, spaces and a number of at most five
    // digits the text fits its 96 bytes.
    std::snprintf(number, sizeof number, " (%.60s %d", word, int(record.exitNumber));
    AppendNarrow(out, length, number);
    if (Printable(record.exitLetter1)) {
        // An unprintable second letter becomes the terminator, which leaves the first letter
        // alone.
        const char letters[3] = {char(record.exitLetter1),
                                 Printable(record.exitLetter2) ? char(record.exitLetter2) : '\0', '\0'};
        AppendNarrow(out, length, letters);
    }
    Append(out, length, u")");
}

void TmcLocationTable::GetLocationText(char16_t* out) {
    if (out == nullptr) return;
    out[0] = 0;
    if (m_walk.empty()) return;
    char16_t exitWord[kExitWordChars] = {};
    Language* language = m_sources.language ? m_sources.language : GetLanguage();
    if (language != nullptr) language->Translate(kExitKey, exitWord, kExitWordChars, 0);
    TmcLocationRecord first;
    TmcLocationRecord last;
    if (!Record(m_walk.front(), &first)) return;
    // Decided before anything is written, so an unreadable last record gives the first place alone
    // and no separator left hanging. The walk's front is its far end and its back the primary
    // location, so the text reads towards the primary.
    const bool two = m_walk.size() > 1 && Record(m_walk.back(), &last);
    int32_t length = 0;
    AppendPart(first, m_walk.front(), exitWord, out, &length);
    if (!two) return;
    Append(out, &length, kSeparator);
    AppendPart(last, m_walk.back(), exitWord, out, &length);
}
