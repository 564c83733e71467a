/*
 * Turns candidate places into the lists a street search works from. Geo_CollectSearchGrids
 * resolves the state codes once and passes each usable stop to Geo_CollectStopGrids, which finds
 * the city grid and the postcode strings, sorts the strings and hands them to
 * Geo_MergeSearchGrids. The merge adds grids under the postcode boxes and under the grown city
 * rectangle to what earlier stops left in the two output lists. Those lists are therefore input as
 * well as output, and only the outermost function clears them. Geo_GridsNearPoint stands apart and
 * needs only a coordinate.
 */
#include "geocode/SearchAreas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/RecordFile.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/SafeSort.h"
#include "dqorutil/TextCompare.h"
#include "geocode/NameIndexReaders.h"
#include "grid/GridModule.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

constexpr double kCityGrowth = 1.1;
// One degree divided by this is about 69.05 miles, measured along a meridian; Geo_WidenCityRect
// corrects for latitude itself.
constexpr double kMicroDegreesPerMile = 14482.937354437941;
constexpr double kSizeClassMiles = 1.5;
constexpr double kLeastCityMiles = 4.0;
constexpr uint32_t kBoxRecordsPerRead = 100;
constexpr uint32_t kPostcodeChars = 9;
// Keeps the two layer bits of a grid id, so that a rectangle lookup returns ids of the same layer
// as the city's grid.
constexpr uint32_t kLayerMask = 0x30000000u;
constexpr int32_t kNoGrid = -1;

GridIndex* IndexOf(GridIndexSet* set, uint32_t gridId) {
    return set ? set->ForLevel(gridId) : nullptr;
}

// Linear search that leaves the order of first insertion intact; that order is the final one when
// there is no city to sort around.
void AddUnique(CDynArray<uint32_t>& list, uint32_t id) {
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i] == id) return;
    list.Append(id);
}

void AddHeldGridsInRect(GridIndex* index, const GridRect& r, uint32_t layerBits, CDynArray<uint32_t>& list) {
    if (index == nullptr) return;
    CDynArray<uint32_t> ids;
    // The corners are put in order here, so callers may pass a rectangle with swapped corners. The
    // ids returned describe cells of the rectangle, and the FindGrid test below keeps just those
    // the index holds.
    index->GridIdsInRect(std::min(r.minX, r.maxX), std::min(r.minY, r.maxY), std::max(r.minX, r.maxX),
                         std::max(r.minY, r.maxY), ids, layerBits);
    for (uint32_t i = 0; i < ids.Count(); ++i)
        if (index->FindGrid(ids[i]) >= 0) AddUnique(list, ids[i]);
}

std::string Narrow9(const CWideString& text) {
    // Room for three bytes per UTF-16 unit plus the terminator. The cut at nine is made in wide
    // characters, before conversion.
    char out[kPostcodeChars * 3 + 1] = "";
    WideToNarrow(text.GetBuffer(), int32_t(std::min<uint32_t>(text.GetLength(), kPostcodeChars)), out, sizeof out);
    return out;
}

void AddString(OwnedPtrArray<CWideString>& strings, const CWideString& s) {
    for (uint32_t i = 0; i < strings.Count(); ++i)
        if (strings.GetAt(i)->Equals(s)) return;
    CWideString copy = s;
    strings.AppendCopy(&copy);
}

// Scales the width and height by the factor, keeping the low (x1, y1) or the high corner.
void Scale(GridRect& r, double factor, bool keepLow) {
    const int32_t w = int32_t(std::lround((r.maxX - r.minX) * factor));
    const int32_t h = int32_t(std::lround((r.maxY - r.minY) * factor));
    if (keepLow) {
        r.maxX = r.minX + w;
        r.maxY = r.minY + h;
    } else {
        r.minX = r.maxX - w;
        r.minY = r.maxY - h;
    }
}

} // namespace

GridIndexSet* SearchAreaSources::Indexes() const {
    return indexes ? indexes : GetGridIndexes();
}

// The least side is 1.5 miles per size class plus 4: class 1 gives 5.5 miles, or 79656
// micro-degrees. Only the width is compared with it; if the width is smaller, both spans are
// replaced by that side around the old centre.
void Geo_WidenCityRect(int8_t sizeClass, GridRect* rect) {
    if (rect == nullptr) return;
    const int32_t m = int32_t((kSizeClassMiles * sizeClass + kLeastCityMiles) * kMicroDegreesPerMile + 0.5);
    const double c = std::cos(rect->minY * 1e-6 * M_PI / 180.0);
    // Degrees of longitude shrink with latitude, so the side is divided by the cosine: at 60
    // degrees it about doubles. The same side then serves for the height. A cosine of zero leaves
    // it uncorrected.
    const int32_t side = c != 0 ? int32_t(m / c) : m;
    if (side <= std::abs(rect->maxX - rect->minX)) return;
    const int64_t cx = (int64_t(rect->minX) + rect->maxX) / 2;
    const int64_t cy = (int64_t(rect->minY) + rect->maxY) / 2;
    rect->minX = int32_t(cx - side / 2);
    // The high edge is derived from the low one, not from the centre, so an odd side keeps its
    // length: centre 0 and side 5 give -2 and 3.
    rect->maxX = int32_t(rect->minX + int64_t(side));
    rect->minY = int32_t(cy - side / 2);
    rect->maxY = int32_t(rect->minY + int64_t(side));
}

int32_t Geo_GridsNearPoint(int32_t x, int32_t y, CDynArray<uint32_t>& gridsOut, GridRect* rectOut,
                           const SearchAreaSources& sources) {
    gridsOut.SetCount(0);
    const GridRect square{x - kSearchSquareHalfSide, y - kSearchSquareHalfSide, x + kSearchSquareHalfSide,
                          y + kSearchSquareHalfSide};
    // Filled before the index is looked up, so the caller gets the square even when the result is
    // 0 for want of an index.
    if (rectOut) *rectOut = square;
    GridIndex* index = IndexOf(sources.Indexes(), 0);
    if (index == nullptr) return 0;
    index->GridIdsInRect(square.minX, square.minY, square.maxX, square.maxY, gridsOut, 0);
    return int32_t(gridsOut.Count());
}

// Needs postcodeStrings in ascending order, because the box file is walked forward only once.
// Returns the full size of gridsOut, grids carried over from earlier calls included.
int32_t Geo_MergeSearchGrids(int32_t cityGrid, int8_t sizeClass, const OwnedPtrArray<CWideString>& postcodeStrings,
                             CDynArray<PostcodeText>& postcodesOut, CDynArray<uint32_t>& gridsOut, int32_t stateCode,
                             const SearchAreaSources& sources) {
    GridIndexSet* set = sources.Indexes();
    CDynArray<uint32_t> work;
    // Grids carried over stay in front, less repeats and those their index does not hold.
    for (uint32_t i = 0; i < gridsOut.Count(); ++i) {
        GridIndex* index = IndexOf(set, gridsOut[i]);
        if (index && index->FindGrid(gridsOut[i]) >= 0) AddUnique(work, gridsOut[i]);
    }
    const uint32_t cityId = uint32_t(cityGrid);
    GridIndex* cityIndex = IndexOf(set, cityGrid == kNoGrid ? 0u : cityId);
    const uint32_t layer = cityGrid == kNoGrid ? 0u : (cityId & kLayerMask);
    // The boxes of the postcodes, in one forward walk of zipbbs.dat over the sorted strings.
    bool boxUsed = false;
    RecordFile<36> boxes(GeoFiles::kPostcodeBoxes, sources.registry);
    const int32_t boxCount = int32_t(std::min<uint32_t>(boxes.GetCount(), INT32_MAX));
    int32_t record = kGeoNotFound;
    // Looks for a starting record with each string in turn until one is found. The walk below
    // begins again at string 0; strings without a record then compare lower than the stored text
    // and are stepped over.
    for (uint32_t s = 0; s < postcodeStrings.Count() && record < 0; ++s) {
        const std::string text = Narrow9(*postcodeStrings.GetAt(s));
        record = ZipBoxFile::FindFirst(boxes, text.c_str(), int32_t(text.size()), 0, boxCount, stateCode);
    }
    // Merge of two ascending lists, moving whichever side is lower. With records 10001, 10003 and
    // strings 10002, 10003: the record moves, then the string, then 10003 meets 10003.
    for (uint32_t s = 0; record >= 0 && record < boxCount && s < postcodeStrings.Count();) {
        const uint8_t* r = boxes.Seek(uint32_t(record));
        if (r == nullptr) break;
        const std::string code = Narrow9(*postcodeStrings.GetAt(s));
        // The extra zero byte ends the text for strcmp when the stored field is full.
        char stored[kBoxTextBytes + 1] = {};
        std::memcpy(stored, r, kBoxTextBytes);
        const int c = std::strcmp(stored, code.c_str());
        if (c < 0) {
            ++record;
            continue;
        }
        if (c > 0) {
            ++s;
            continue;
        }
        // The same text can be stored for another state, so only the record moves on and the
        // string stays to meet the next one.
        if (r[kBoxStateAt] != uint32_t(stateCode)) {
            ++record;
            continue;
        }
        const int32_t x1 = int32_t(RecordBytes::U32(r + kBoxCornersAt));
        // A first corner equal to kNoBox marks a record without a box. Its string is still used
        // up, but boxUsed is left alone, so the city may yet be widened.
        if (x1 != kNoBox) {
            const GridRect box{x1, int32_t(RecordBytes::U32(r + kBoxCornersAt + 4)),
                               int32_t(RecordBytes::U32(r + kBoxCornersAt + 8)),
                               int32_t(RecordBytes::U32(r + kBoxCornersAt + 12))};
            AddHeldGridsInRect(cityIndex, box.Ordered(), layer, work);
            boxUsed = true;
        }
        ++record;
        ++s;
    }
    (void)kBoxRecordsPerRead;
    // The city's own rectangle, grown and widened to its size class.
    GridRect city{};
    const bool haveCity = cityGrid != kNoGrid && cityIndex && cityIndex->GetGridRect(cityId, &city) == 1;
    if (haveCity) {
        city = city.Ordered();
        // Growing once from each corner extends all sides. A width of 1000 from 0 becomes 0 to
        // 1100, then -110 to 1100. Ordered() has to come first, as Scale takes min and max at
        // their word.
        Scale(city, kCityGrowth, true);
        Scale(city, kCityGrowth, false);
        // The size class is only a fallback for the extent; one postcode box is enough to switch
        // it off.
        if (!boxUsed && sizeClass > 0) Geo_WidenCityRect(sizeClass, &city);
        AddHeldGridsInRect(cityIndex, city, layer, work);
    }
    // The postcodes: the union, sorted in byte order, without repeats or empty texts.
    std::vector<std::string> codes;
    for (uint32_t i = 0; i < postcodesOut.Count(); ++i)
        codes.emplace_back(postcodesOut[i].text, strnlen(postcodesOut[i].text, PostcodeText::kBytes));
    for (uint32_t i = 0; i < postcodeStrings.Count(); ++i)
        codes.push_back(Narrow9(*postcodeStrings.GetAt(i)));
    // std::unique drops only neighbouring repeats, so the sort must come before it.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    postcodesOut.SetCount(0);
    for (const std::string& code : codes) {
        if (code.empty()) continue;
        PostcodeText entry{};
        std::memcpy(entry.text, code.data(), std::min<size_t>(code.size(), kPostcodeChars));
        postcodesOut.Append(entry);
    }
    // Nearest first.
    if (haveCity) {
        // Without a city rectangle there is no centre to measure from, and the grids keep their
        // insertion order.
        const int32_t cx = int32_t((int64_t(city.minX) + city.maxX) / 2);
        const int32_t cy = int32_t((int64_t(city.minY) + city.maxY) / 2);
        struct GridDistance {
            uint32_t grid;
            int32_t distance;
        };
        std::vector<GridDistance> order;
        for (uint32_t i = 0; i < work.Count(); ++i) {
            GridRect r{};
            GridIndex* index = IndexOf(set, work[i]);
            // A grid whose rectangle cannot be read is kept and measured as if centred on (0, 0).
            int32_t gx = 0, gy = 0;
            if (index && index->GetGridRect(work[i], &r) == 1) {
                gx = int32_t((int64_t(r.minX) + r.maxX) / 2);
                gy = int32_t((int64_t(r.minY) + r.maxY) / 2);
            }
            order.push_back({work[i], int32_t(GeoDistance(cx, cy, gx, gy, 0))});
        }
        SortElements(order.data(), order.size(), sizeof(GridDistance), [](const void* a, const void* b) {
            const int32_t x = static_cast<const GridDistance*>(a)->distance;
            const int32_t y = static_cast<const GridDistance*>(b)->distance;
            return x < y ? -1 : x > y ? 1 : 0;
        });
        for (uint32_t i = 0; i < order.size(); ++i)
            work[i] = order[i].grid;
    }
    gridsOut.SetCount(0);
    for (uint32_t i = 0; i < work.Count(); ++i)
        gridsOut.Append(work[i]);
    return int32_t(gridsOut.Count());
}

// State code A serves the city lookup, with B in its place when A is 0; B alone serves the
// postcode lookup and the boxes. A negative grid returns 0 with both output lists untouched.
int32_t Geo_CollectStopGrids(const char16_t* city, const char16_t* county, int32_t stateCodeA, int32_t stateCodeB,
                             const char16_t* postcode, int32_t grid, int8_t sizeClass,
                             CDynArray<PostcodeText>& postcodesOut, CDynArray<uint32_t>& gridsOut, bool postcodeFirst,
                             const SearchAreaSources& sources) {
    OwnedPtrArray<CWideString> strings;
    int32_t cityGrid = kNoGrid;
    const bool hasPostcode = postcode && postcode[0];
    if (postcodeFirst && hasPostcode) {
        cityGrid = Geo_FindPostcodeGrid(stateCodeB, postcode, sources.registry);
        if (cityGrid != kNoGrid) {
            CWideString text;
            text.Assign(postcode);
            AddString(strings, text);
        }
    }
    // Runs as the main route, or as the fallback when the postcode gave no grid. It may change
    // sizeClass, a local copy here, and the merge gets the changed value.
    if ((!postcodeFirst || cityGrid == kNoGrid) && ((city && city[0]) || hasPostcode))
        cityGrid = Geo_FindCityGridsW(stateCodeA ? stateCodeA : stateCodeB, city, county, &sizeClass, grid, strings,
                                      sources.registry);
    if (grid < 0) return 0;
    // The array holds pointers, so the sort moves pointers and the comparison dereferences twice.
    // This supplies the ascending order the merge relies on.
    SortElements(strings.Items().Data(), strings.Count(), sizeof(void*), [](const void* a, const void* b) {
        const CWideString& x = **static_cast<CWideString* const*>(a);
        const CWideString& y = **static_cast<CWideString* const*>(b);
        const int c = CompareFoldedText(x.GetBuffer(), y.GetBuffer());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    });
    return Geo_MergeSearchGrids(cityGrid, sizeClass, strings, postcodesOut, gridsOut, stateCodeB, sources);
}

int32_t Geo_CollectSearchGrids(const OwnedPtrArray<StopRecord>& stops, const char* countryName,
                               CDynArray<PostcodeText>& postcodesOut, CDynArray<uint32_t>& gridsOut,
                               bool postcodeFirst, const SearchAreaSources& sources) {
    postcodesOut.SetCount(0);
    gridsOut.SetCount(0);
    if (stops.Count() == 0) return 0;
    int32_t codeA = 0, codeB = 0;
    const StopRecord* first = stops.GetAt(0);
    // Both codes come from the first stop and are applied to all stops; a failed lookup becomes 0.
    if (region::RegionTables* tables = GetRegionTables(); tables && first) {
        codeA = tables->FindJurisdiction(countryName, first->State, region::kFormState, region::kSpaceState);
        codeB = tables->FindJurisdiction(countryName, first->State, region::kFormAbbrev, region::kSpaceState);
        codeA = std::max(codeA, 0);
        codeB = std::max(codeB, 0);
    }
    int32_t sum = 0;
    // Runs from last to first. Each merge that has a city sorts the whole list again around it, so
    // the first stop, handled last, has the final say. The sum adds running list sizes: 3 and then
    // 5 return 8, with 5 ids in gridsOut.
    for (uint32_t i = stops.Count(); i-- > 0;) {
        const StopRecord* s = stops.GetAt(i);
        if (s == nullptr) continue;
        // A stop is usable with a postcode, or with city and state together.
        if (s->Zip[0] == 0 && (s->City[0] == 0 || s->State[0] == 0)) continue;
        sum += Geo_CollectStopGrids(s->City, s->County, codeA, codeB, s->Zip, s->Grid[0], s->Size, postcodesOut,
                                    gridsOut, postcodeFirst, sources);
    }
    return sum;
}
