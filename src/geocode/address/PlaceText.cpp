/*
 * Turns a point or road link into city, state, county and postcode texts, and a link position into
 * a point. The wide wrappers collect UTF-8 texts in local buffers through Geo_GetPlaceNames and
 * convert them at the end. Geo_GetPlaceNames tries the link's administrative areas, then the
 * link's postcode, then the cities around the point, and returns at the first rule that finds
 * something. The first and last rules pick a city record and hand it to PlaceOutputs, which fills
 * the outputs through Geo_CityRecordTexts. A later rule may run after an earlier one has written
 * texts, so the nearest-city step empties them again before it searches. Data files are opened
 * inside each call, and nothing is kept between calls.
 */
#include "geocode/address/PlaceText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/CityFiles.h"
#include "data/RecordFile.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/StopRecord.h"
#include "geocode/NameIndexReaders.h"
#include "grid/AdminLinkRangeRecord.h"
#include "grid/GridIndex.h"
#include "grid/LinkBaseRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "link/LinkAddress.h"
#include "link/LinkShape.h"

using namespace GeoPlace;

namespace {

// Start value of the nearest-city score; with a best class of 0 it is divided by 1, so the first
// ordinary candidate beats it.
constexpr double kNoDistance = 4294967295.0;
// Both the start value and the ceiling of the whole-number distances in Geo_FindLinkCity.
constexpr int32_t kNoLinkDistance = 2147483647;
constexpr uint32_t kLevel1Bits = 0x40000000;
// Turns a link position into a fraction of its length: 2500 becomes 0.25.
constexpr float kPercentScale = 0.0001f;

void Clear(char* out, int32_t capacity) {
    if (out != nullptr && capacity > 0) out[0] = 0;
}

// The buffer size the postcode look-up takes for a capacity: the terminator added, 0 left alone.
int32_t BufferSize(int32_t capacity) {
    return capacity > 0 ? capacity + 1 : 0;
}

// At most maxBytes of the text on whole characters, then a terminator.
void CopyCut(char* out, int32_t capacity, int32_t maxBytes, const char* text, uint32_t length) {
    // The capacity only decides whether anything is written; maxBytes sets the length. Callers
    // must therefore keep maxBytes within the capacity and own one byte more for the terminator. A
    // negative maxBytes leaves room for the terminator alone.
    if (out == nullptr || capacity <= 0) return;
    Geo_CopyText(out, maxBytes < 0 ? 1 : maxBytes + 1, text, length);
}

// Halfway along the straight line between the two end nodes, so on a curved link the point may lie
// off the road. The sums are 64-bit because two 32-bit coordinates, such as 2000000000 twice,
// would overflow an int32_t.
GeoPoint LinkMidpointOfEnds(const GridRef& grid, int32_t link) {
    const LinkBaseView bases(grid);
    const NodeCoordsView nodes(grid);
    const LinkBaseRecord base = bases.Get(link);
    const NodeCoordsRecord a = nodes.Get(base.fromNode);
    const NodeCoordsRecord b = nodes.Get(base.toNode);
    return GeoPoint{int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
}

// Follows the link's shape, unlike LinkMidpointOfEnds. A link that yields no polyline gives the
// point 0,0 and no separate failure signal.
GeoPoint LinkPointAt(const GridRef& grid, int32_t link, double fraction) {
    CDynArray<GeoPoint> points;
    if (Link_GetPolyline(grid, link, points) == 0) return GeoPoint{0, 0};
    return Polyline_PointAtFraction(points, fraction);
}

// Straight-line distance in coordinate units, without scaling longitude by latitude, so it serves
// for ranking and is not a ground distance. The differences become doubles before squaring, since
// the square of a difference near 2^32 does not fit in 64 signed bits.
double Distance(int64_t dx, int64_t dy) {
    return std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
}

// What a city record gives the outputs once it is chosen.
struct PlaceOutputs {
    // The functions below fill this struct by position in braces, so the order of the fields must
    // match those lists; two swapped text pointers would still compile.
    char* city;
    int32_t cityCapacity;
    char* state;
    int32_t stateCapacity;
    char* county;
    int32_t countyCapacity;
    char* zip;
    int32_t zipCapacity;
    uint8_t* record;
    float* timeZone;

    // Empties the four texts only. The record and time zone keep the caller's values until a city
    // is written.
    void ClearAll() const {
        Clear(city, cityCapacity);
        Clear(state, stateCapacity);
        Clear(county, countyCapacity);
        Clear(zip, zipCapacity);
    }
    // The city's record, zone and texts; its name cut to cityBytes.
    void Write(CityFiles& files, uint32_t cityIndex, const uint8_t* cityRecord, int32_t cityBytes,
               const GeoPlaceSources& sources) const {
        if (record) std::memcpy(record, cityRecord, CityRecord::kBytes);
        if (timeZone) *timeZone = Geo_GetTimeZone(int32_t(cityIndex), sources.registry);
        if (city != nullptr && cityCapacity > 0) {
            uint32_t length = 0;
            // An unreadable name arrives as null and is passed on with length 0, whatever
            // GetCityName left in length.
            const char* name = files.GetCityName(cityIndex, &length);
            CopyCut(city, cityCapacity, cityBytes, name, name ? length : 0);
        }
        Geo_CityRecordTexts(cityRecord, state, stateCapacity, county, countyCapacity, zip, zipCapacity, sources);
    }
};

} // namespace

// Each text is produced independently, and the postcode and county files are opened only when
// their output is wanted. The county file also stays closed when the record counts no county
// names.
void Geo_CityRecordTexts(const uint8_t* cityRecord, char* stateOut, int32_t stateCapacity, char* countyOut,
                         int32_t countyCapacity, char* zipOut, int32_t zipCapacity, const GeoPlaceSources& sources) {
    // Returns before any output is emptied, so a caller that may pass null has to clear its
    // buffers itself.
    if (cityRecord == nullptr) return;
    if (stateOut != nullptr && stateCapacity > 0)
        Geo_StateText(int32_t(RecordBytes::U16(cityRecord + CityRecord::kStateAt)), stateOut, stateCapacity);
    if (zipOut != nullptr && zipCapacity > 0) {
        zipOut[0] = 0;
        const uint32_t zip = RecordBytes::U32(cityRecord + CityRecord::kPostcodeAt);
        RecordFile<16> zst(GeoFiles::kCityPostcodes, sources.registry);
        // Postcode number 0 means the city has none, so entry 0 of the file is never looked up.
        if (const uint8_t* z = zip != 0 ? zst.Seek(zip) : nullptr) {
            const char* text = reinterpret_cast<const char*>(z);
            // The stored text may fill its whole field without a terminator, hence the bounded
            // length. Up to zipCapacity bytes are kept, with the terminator in the extra byte.
            CopyCut(zipOut, zipCapacity, zipCapacity, text, uint32_t(strnlen(text, kTextRecordTextBytes)));
        }
    }
    if (countyOut != nullptr && countyCapacity > 0) {
        countyOut[0] = 0;
        if (cityRecord[CityRecord::kCountyNameCountAt] != 0) {
            CountyFiles county(sources.registry);
            uint32_t length = 0;
            const char* name = CityFiles::FindCountyName(county, cityRecord, &length, sources.language);
            // Cut one byte shorter than the postcode above: a capacity of 31 keeps at most 30
            // bytes of county name.
            CopyCut(countyOut, countyCapacity, countyCapacity - 1, name, name ? length : 0);
        }
    }
}

// Collects the administrative areas whose link ranges hold the link, gathers the cities of those
// areas, and keeps the one with the highest size class, using distance from the link only between
// equals. It takes neither a state nor a name filter.
int Geo_FindLinkCity(int32_t grid, int32_t link, char* cityOut, int32_t cityCapacity, char* stateOut,
                     int32_t stateCapacity, char* countyOut, int32_t countyCapacity, char* zipOut, int32_t zipCapacity,
                     uint8_t* cityRecordOut, float* timeZoneOut, const GeoPlaceSources& sources) {
    const GridRef ref = Link_OpenGrid(sources.links, uint32_t(grid));
    if (!ref.HasGrid() || link < 0) return 0;
    const GeoPoint point = LinkMidpointOfEnds(ref, link);
    const AdminLinkRangeView ranges(ref);
    CDynArray<uint32_t> areas;
    const uint32_t rows = ranges.RecordCount() > UINT16_MAX ? UINT16_MAX : ranges.RecordCount();
    for (uint32_t row = 0; row < rows; ++row) {
        const AdminLinkRangeRecord r = ranges.Get(int32_t(row));
        // The range is half open: firstLink 10 with linkCount 5 holds links 10 to 14.
        if (r.firstLink <= link && link < int32_t(r.firstLink) + r.linkCount) areas.Append(r.areaId);
    }
    // Several rows can name the same area; without this step its cities would be fetched once for
    // each row.
    Geo_SortUnique(areas);
    CDynArray<CityActEntry> candidates;
    for (uint32_t i = 0; i < areas.Count(); ++i)
        Geo_GetCityActEntries(areas[i], candidates, sources.registry);

    CityFiles files(sources.registry, sources.language);
    int32_t bestClass = 0;
    int32_t bestDistance = kNoLinkDistance;
    // 64 bits wide so that -1 can mean "none" while every 32-bit city number stays usable.
    int64_t best = -1;
    uint8_t bestRecord[CityRecord::kBytes] = {};
    for (uint32_t i = 0; i < candidates.Count(); ++i) {
        const uint8_t* r = files.cities.Seek(candidates[i].city);
        if (r == nullptr) continue;
        const int32_t size = int32_t(RecordBytes::U16(r + CityRecord::kSizeClassAt));
        // A smaller class is out whatever its distance: once a class 4 city 9000 units away is
        // held, a class 3 city 10 units away is skipped.
        if (size < bestClass) continue;
        const int64_t dx = int64_t(int32_t(RecordBytes::U32(r + CityRecord::kLongitudeAt))) - point.x;
        const int64_t dy = int64_t(int32_t(RecordBytes::U32(r + CityRecord::kLatitudeAt))) - point.y;
        const double d = Distance(dx, dy);
        // Converting a double beyond the int32_t range is undefined in C++, so larger distances
        // stop at the ceiling.
        const int32_t distance = d >= double(kNoLinkDistance) ? kNoLinkDistance : int32_t(d);
        // A higher class replaces the best even from farther away. Within one class only a
        // strictly smaller distance does, so a tie keeps the earlier candidate.
        if (size > bestClass || distance < bestDistance) {
            bestClass = size;
            bestDistance = distance;
            best = candidates[i].city;
            std::memcpy(bestRecord, r, sizeof bestRecord);
        }
    }
    // No output has been touched up to here, so on 0 the caller's buffers still hold what they
    // held before the call.
    if (best < 0) return 0;
    const PlaceOutputs out{cityOut, cityCapacity, stateOut,  stateCapacity, countyOut,
                           countyCapacity, zipOut, zipCapacity, cityRecordOut, timeZoneOut};
    out.ClearAll();
    out.Write(files, uint32_t(best), bestRecord, cityCapacity, sources);
    return 1;
}

// Level 1 is asked only when level 0 has no index or no grid at the point. On false neither output
// is written.
bool Geo_CityIndexCell(int32_t longitude, int32_t latitude, uint32_t* gridId, int32_t* indexFile,
                       const GeoPlaceSources& sources) {
    GridIndexSet* set = Link_GridIndexes(sources.links);
    if (set == nullptr) return false;
    const struct {
        uint32_t bits;
        int32_t file;
    } levels[] = {{0, kCityIndexLevel0}, {kLevel1Bits, kCityIndexLevel1}};
    for (const auto& level : levels) {
        GridIndex* index = set->ForLevel(level.bits);
        if (index == nullptr) continue;
        // The walk ends on the deepest node it reaches, a grid or not; only a grid has cities.
        const uint32_t cell = index->GridIdAtPoint(longitude, latitude);
        // The second test rejects a node that is not a grid, so the loop goes on to the next
        // level.
        if (cell == GridIndex::kNoGrid || index->FindGrid(cell) < 0) continue;
        *gridId = cell;
        *indexFile = level.file;
        return true;
    }
    return false;
}

// Searches a window around the point's cell that widens with each pass, and stops after the first
// pass that yields a city. A city in a wider ring is then never compared, even if its score would
// be better. The name filter is a preference: a match wins at once, but if the pass has none, its
// best-scored city is returned instead.
int Geo_FindNearestCity(int32_t longitude, int32_t latitude, char* cityOut, int32_t cityCapacity, char* stateOut,
                        int32_t stateCapacity, char* countyOut, int32_t countyCapacity, char* zipOut,
                        int32_t zipCapacity, int32_t jurisdiction, uint8_t* cityRecordOut, const char* nameFilter,
                        float* timeZoneOut, const GeoPlaceSources& sources) {
    const PlaceOutputs out{cityOut, cityCapacity, stateOut,  stateCapacity, countyOut,
                           countyCapacity, zipOut, zipCapacity, cityRecordOut, timeZoneOut};
    out.ClearAll();
    uint32_t cell = 0;
    int32_t indexFile = 0;
    if (!Geo_CityIndexCell(longitude, latitude, &cell, &indexFile, sources)) return 0;
    GridIndex* index = Link_GridIndexes(sources.links)->ForLevel(cell);
    GridRect rect;
    if (index == nullptr || !index->GetGridRect(cell, &rect)) return 0;
    rect = rect.Ordered();
    // The window grows by a quarter of the cell on each side, up to a fixed limit: a cell 400000
    // wide gives steps of 100000, while one 2000000 wide would give 500000 and is held to 289659.
    const int64_t stepX = std::min<int64_t>((int64_t(rect.maxX) - rect.minX) / 4, kLargestStep);
    const int64_t stepY = std::min<int64_t>((int64_t(rect.maxY) - rect.minY) / 4, kLargestStep);
    int64_t x1 = int64_t(rect.minX) - 1, y1 = int64_t(rect.minY) - 1;
    int64_t x2 = int64_t(rect.maxX) + 1, y2 = int64_t(rect.maxY) + 1;
    // The edges are kept in 64 bits because widening a cell near the coordinate limits would
    // overflow 32; they are cut back only for the index query.
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };

    RecordFile<4> cityIndex(indexFile, sources.registry);
    const uint32_t entries = cityIndex.GetCount();
    CityFiles files(sources.registry, sources.language);
    const uint32_t cityCount = files.cities.GetCount();
    // Where citiesb.gst exists, citiesb.inx indexes it and it lists a level-1 cell's city records;
    // without it (older data) the level-1 index holds record numbers itself.
    RecordFile<4> cityList(kCityListLevel1, sources.registry);
    // Stays 0 for level 0 and for an absent or empty list; index values are then used directly as
    // city record numbers.
    const uint32_t listed = indexFile == kCityIndexLevel1 ? cityList.GetCount() : 0;
    const std::string filter = nameFilter ? nameFilter : "";
    double bestDistance = kNoDistance;
    int32_t bestClass = 0;
    bool taken = false;
    bool matched = false;
    CDynArray<uint32_t> cells;
    for (int32_t pass = 0; pass < kNearestPasses && !taken && !matched; ++pass) {
        // Grows before searching, so even the first pass reaches past the cell: for a cell from 0
        // to 400 the passes cover -101 to 501, then -201 to 601.
        x1 -= stepX, y1 -= stepY, x2 += stepX, y2 += stepY;
        index->GridIdsInRect(clamp(x1), clamp(y1), clamp(x2), clamp(y2), cells, 0);
        for (uint32_t c = 0; c < cells.Count() && !matched; ++c) {
            const int32_t slot = index->FindGrid(cells[c]);
            if (slot < 0 || uint32_t(slot) >= entries) continue;
            const uint8_t* a = cityIndex.Seek(uint32_t(slot));
            if (a == nullptr) continue;
            // Read out before the next Seek on the same file, so it does not depend on the first
            // pointer staying valid.
            const uint32_t first = RecordBytes::U32(a);
            // A cell's cities run from its own entry up to the value of the following one: 120
            // followed by 135 means positions 120 to 134. If the following entry cannot be read,
            // the cell is skipped.
            const uint8_t* b = cityIndex.Seek(uint32_t(slot) + 1);
            if (b == nullptr) continue;
            // Bounded by the table the positions address, so a too large index value cannot run
            // past its end.
            const uint32_t end = std::min(RecordBytes::U32(b), listed ? listed : cityCount);
            for (uint32_t at = first; at < end && !matched; ++at) {
                uint32_t city = at;
                if (listed) {
                    const uint8_t* entry = cityList.Seek(at);
                    if (entry == nullptr) break;
                    city = RecordBytes::U32(entry);
                    if (city >= cityCount) continue;
                }
                const uint8_t* r = files.cities.Seek(city);
                if (r == nullptr) break;
                uint8_t record[CityRecord::kBytes];
                // Copied before Lookup and Write use files again, so nothing below relies on how
                // long the pointer from Seek stays valid.
                std::memcpy(record, r, sizeof record);
                // Without a name filter only records of place class 100 compete; with one, records
                // of other classes do too, whether or not their name matches.
                const bool kindFits = RecordBytes::U16(record + CityRecord::kPlaceClassAt) == kCityKind || !filter.empty();
                const bool stateFits =
                    jurisdiction == 0 || RecordBytes::U16(record + CityRecord::kStateAt) == uint32_t(jurisdiction);
                if (!kindFits || !stateFits) continue;
                const int64_t dx = int64_t(int32_t(RecordBytes::U32(record + CityRecord::kLongitudeAt))) - longitude;
                const int64_t dy = int64_t(int32_t(RecordBytes::U32(record + CityRecord::kLatitudeAt))) - latitude;
                const double d = Distance(dx, dy);
                // Only the low three bits count here, so the class is 0 to 7 and the divisor in
                // the score 1 to 50.
                const int32_t size = int32_t(RecordBytes::U16(record + CityRecord::kSizeClassAt) & 7);
                uint32_t length = 0;
                // A name match is taken whatever its score and ends all the loops through matched.
                if (!filter.empty() &&
                    files.Lookup(city, &length, filter.c_str(), CityFiles::kWholeText, false) != nullptr) {
                    matched = true;
                } else if (!(d / double(size * size + 1) < bestDistance / double(bestClass * bestClass + 1))) {
                    continue;
                }
                bestDistance = d;
                bestClass = size;
                taken = true;
                // The outputs are rewritten at each improvement, so the last write belongs to the
                // winner. The name is cut one byte shorter than in Geo_FindLinkCity.
                out.Write(files, city, record, cityCapacity - 1, sources);
            }
        }
    }
    return taken ? 1 : 0;
}

int Geo_GetPlaceNames(int32_t longitude, int32_t latitude, int32_t grid, int32_t link, char* cityOut,
                      int32_t cityCapacity, char* stateOut, int32_t stateCapacity, char* countyOut,
                      int32_t countyCapacity, char* zipOut, int32_t zipCapacity, int32_t jurisdiction,
                      uint8_t* cityRecordOut, const char* nameFilter, float* timeZoneOut,
                      const GeoPlaceSources& sources) {
    const PlaceOutputs out{cityOut, cityCapacity, stateOut,  stateCapacity, countyOut,
                           countyCapacity, zipOut, zipCapacity, cityRecordOut, timeZoneOut};
    out.ClearAll();
    // If either half of the link position is missing, both are replaced by the snapped ones; a
    // grid given without a link is not kept.
    if (grid == kNoGrid || link == kNoLink) {
        StopRecord stop;
        ResetStopRecord(&stop);
        stop.Longitude = longitude;
        stop.Latitude = latitude;
        Link_GetNearestGridAndLink(stop, NearestLink::kLevel0, kSnapMode, true, 0, false, sources.links);
        grid = stop.Grid[0];
        link = stop.Link[0];
    }
    if (Geo_UseCityLink(sources.registry)) {
        // The jurisdiction and name filter play no part in this rule, so a city found here may lie
        // outside the requested state.
        const int found = Geo_FindLinkCity(grid, link, cityOut, cityCapacity, stateOut, stateCapacity, countyOut,
                                           countyCapacity, zipOut, zipCapacity, cityRecordOut, timeZoneOut, sources);
        if (found != 0) return found;
    }
    const GridRef ref = Link_OpenGrid(sources.links, uint32_t(grid));
    char postcode[kLinkPostalCodeChars + 1] = {};
    if (ref.HasGrid() && link >= 0) {
        Link_GetPostalCode(ref, link, postcode, GeoPlace::kLinkPostcodeChars, jurisdiction, sources.links);
        // Ends the text even if the postcode fills all its characters; strlen below depends on it.
        postcode[GeoPlace::kLinkPostcodeChars] = 0;
    }
    if (postcode[0] != 0) {
        int32_t x = 0, y = 0;
        int8_t size = 0;
        // This look-up takes buffer sizes that include the terminator, so a capacity of 31 is
        // passed as 32, while a capacity of 0 stays 0.
        const int found = Geo_LookupPostcodeCity(postcode, cityOut, BufferSize(cityCapacity), stateOut,
                                                 BufferSize(stateCapacity), countyOut, BufferSize(countyCapacity), &x,
                                                 &y, jurisdiction, nameFilter, &size, timeZoneOut, sources.registry);
        // The postcode shown is the link's own, and it is written before the result is tested.
        CopyCut(zipOut, zipCapacity, zipCapacity, postcode, uint32_t(std::strlen(postcode)));
        // Only the coordinates and size class are stored; the other bytes of the caller's record
        // keep their earlier contents, so they do not describe the city found by postcode.
        if (cityRecordOut) {
            StoreU32(cityRecordOut + CityRecord::kLongitudeAt, uint32_t(x));
            StoreU32(cityRecordOut + CityRecord::kLatitudeAt, uint32_t(y));
            StoreU16(cityRecordOut + CityRecord::kSizeClassAt, uint16_t(int16_t(size)));
        }
        if (found != 0) return found;
    }
    // One zero coordinate is enough to count as no point given. The replacement lies halfway along
    // the link's shape, not between its end nodes as in Geo_FindLinkCity.
    if ((longitude == 0 || latitude == 0) && ref.HasGrid() && link >= 0) {
        const GeoPoint middle = LinkPointAt(ref, link, 0.5);
        longitude = middle.x;
        latitude = middle.y;
    }
    // Empties the texts first, so a postcode written above does not survive a failed look-up; if
    // no city is near either, all four texts end up empty.
    return Geo_FindNearestCity(longitude, latitude, cityOut, cityCapacity, stateOut, stateCapacity, countyOut,
                               countyCapacity, zipOut, zipCapacity, jurisdiction, cityRecordOut, nameFilter,
                               timeZoneOut, sources);
}

namespace {

void ToWide(const char* text, char16_t* out, int32_t capacity) {
    if (out != nullptr && capacity > 0) NarrowToWide(text, -1, out, capacity);
}

} // namespace

int Geo_GetNearestCityAndStateW(int32_t longitude, int32_t latitude, char16_t* cityOut, int32_t cityCapacity,
                                char16_t* stateOut, int32_t stateCapacity, char16_t* countyOut,
                                int32_t countyCapacity, int32_t jurisdiction, const char16_t* nameFilter,
                                float* timeZoneOut, const GeoPlaceSources& sources) {
    // Each buffer is one byte larger than the capacity passed below, because the narrow functions
    // put the terminator after the capacity.
    char city[kCityBytes + 1] = {};
    char state[kStateBytes + 1] = {};
    char county[kCountyBytes + 1] = {};
    char zip[kZipBytes + 1] = {};
    // Zero-filled, so a null nameFilter reaches the search as an empty text, which means no
    // filter.
    char filter[CityFiles::kMatchBufferBytes] = {};
    if (nameFilter) WideToNarrow(nameFilter, -1, filter, sizeof filter);
    const int found = Geo_GetPlaceNames(longitude, latitude, kNoGrid, kNoLink, city, kCityBytes, state, kStateBytes,
                                        county, kCountyBytes, zip, kZipBytes, jurisdiction, nullptr, filter,
                                        timeZoneOut, sources);
    // Runs on failure too; the narrow texts are then empty, so the wide outputs do not keep old
    // contents.
    ToWide(city, cityOut, cityCapacity);
    ToWide(state, stateOut, stateCapacity);
    ToWide(county, countyOut, countyCapacity);
    return found;
}

int Geo_GetNearestPlaceText(int32_t longitude, int32_t latitude, int32_t grid, int32_t link, char16_t* cityOut,
                            int32_t cityCapacity, char16_t* stateOut, int32_t stateCapacity, char16_t* countyOut,
                            char16_t* zipOut, int32_t zipCapacity, int32_t jurisdiction,
                            const GeoPlaceSources& sources) {
    char city[kCityBytes + 1] = {};
    char state[kStateBytes + 1] = {};
    char county[kCountyBytes + 1] = {};
    char zip[kZipBytes + 1] = {};
    const int found = Geo_GetPlaceNames(longitude, latitude, grid, link, city, kCityBytes, state, kStateBytes, county,
                                        kCountyBytes, zip, kZipBytes, jurisdiction, nullptr, "", nullptr, sources);
    ToWide(city, cityOut, cityCapacity);
    ToWide(state, stateOut, stateCapacity);
    // There is no capacity parameter for the county, so a non-null countyOut must have room for 31
    // characters including the terminator.
    ToWide(county, countyOut, kCountyBytes);
    ToWide(zip, zipOut, zipCapacity);
    return found;
}

int Geo_LinkPositionToLatLong(int32_t grid, int32_t link, int32_t percent, int32_t* longitudeOut,
                              int32_t* latitudeOut, const GeoPlaceSources& sources) {
    const GridRef ref = Link_OpenGrid(sources.links, uint32_t(grid));
    // Both tables are required even when only one branch below would use them directly, so success
    // does not depend on the percent asked for.
    if (!LinkBaseView(ref).IsBound() || !NodeCoordsView(ref).IsBound()) return 0;
    const GeoPoint point = percent <= kFarEnd ? LinkPointAt(ref, link, double(float(percent) * kPercentScale))
                                              : LinkMidpointOfEnds(ref, link);
    if (longitudeOut) *longitudeOut = point.x;
    if (latitudeOut) *latitudeOut = point.y;
    return 1;
}
