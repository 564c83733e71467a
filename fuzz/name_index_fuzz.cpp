// The name indexes come from the data medium: short, unsorted or forged. The input becomes cities.zst,
// postcode.dat, postcode.lup, zipbbs.dat, cities.nst, cities.nms, cities.sst, cities.six and cities.dat,
// and its last bytes the key; every search must answer an index within its range or -1, the listing no
// more than it was asked for, and the city and postcode lists (the per-state bisection and the
// candidate step) must end over any such files, the key typed as a city text with and without a state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/CityFiles.h"
#include "data/DataFileRegistry.h"
#include "fuzz/FuzzDataFiles.h"
#include "geocode/NameIndexReaders.h"
#include "geocode/address/PlaceLists.h"
#include "testsupport/CollectingListener.h"

namespace {

constexpr int32_t kMaxListed = 50;

void CheckIndex(int32_t found, int32_t lo, int32_t hi) {
    if (found != -1 && (found < lo || found >= hi)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzzdata::Setup("name-index-fuzz");
    (void)ready;
    if (size < 2) return 0;
    // The last byte says how long the key is (at most 15 bytes before it).
    const size_t keyBytes = std::min<size_t>(data[size - 1] % 16, size - 1);
    const std::string key(reinterpret_cast<const char*>(data + size - 1 - keyBytes), keyBytes);
    std::vector<fuzzdata::File> files = {{"cities.zst"}, {"postcode.dat"}, {"postcode.lup"},
                                         {"zipbbs.dat"}, {"cities.nst"},   {"cities.nms"},
                                         {"cities.sst"}, {"cities.six"},   {"cities.dat"}};
    if (!fuzzdata::CutInput(data, size - 1 - keyBytes, files)) return 0;
    DataFileRegistry registry(fuzzdata::MakeStream, &files);
    registry.Register(GeoFiles::kCityPostcodes, "", "cities.zst");
    registry.Register(GeoFiles::kPostcodePoints, "", "postcode.dat");
    registry.Register(GeoFiles::kPostcodeBuckets, "", "postcode.lup");
    registry.Register(GeoFiles::kPostcodeBoxes, "", "zipbbs.dat");
    registry.Register(CityFileSet::kSortedFile, "", "cities.nst");
    registry.Register(CityFiles::kNamesFile, "", "cities.nms");
    registry.Register(PlaceList::kStateSortedFile, "", "cities.sst");
    registry.Register(PlaceList::kStateRunsFile, "", "cities.six");
    registry.Register(CityFiles::kCitiesFile, "", "cities.dat");

    const int32_t length = int32_t(key.size());
    RecordFile<16> zst(GeoFiles::kCityPostcodes, &registry);
    const int32_t zstCount = int32_t(zst.GetCount());
    CheckIndex(TextIndexFile::FindFirst(zst, key.c_str(), length, 0, zstCount), 0, zstCount);
    CheckIndex(TextIndexFile::FindFirst(zst, key.c_str(), length, 1, INT32_MAX), 1, zstCount);
    RecordFile<28> points(GeoFiles::kPostcodePoints, &registry);
    const int32_t pointCount = int32_t(points.GetCount());
    CheckIndex(PostcodeFile::FindFirst(points, key.c_str(), length, 0, pointCount), 0, pointCount);
    RecordFile<36> boxes(GeoFiles::kPostcodeBoxes, &registry);
    const int32_t boxCount = int32_t(boxes.GetCount());
    for (int32_t state : {0, 1, int32_t(data[0])})
        CheckIndex(ZipBoxFile::FindFirst(boxes, key.c_str(), length, 0, boxCount, state), 0, boxCount);
    CityFileSet set(&registry);
    const int32_t names = int32_t(set.sorted.GetCount());
    for (bool sanitize : {false, true})
        CheckIndex(set.FindFirstPrefix(key.c_str(), length, 0, names, sanitize), 0, names + 1);
    OwnedPtrArray<StopRecord> list;
    const std::string text(key.c_str());
    if (Geo_ListPostcodes(list, text.c_str(), kMaxListed, {}, &registry) > kMaxListed) std::abort();
    if (list.Count() > uint32_t(kMaxListed)) std::abort();

    RecordFile<4> runs(PlaceList::kStateRunsFile, &registry);
    RecordFile<8> perState(PlaceList::kStateSortedFile, &registry);
    const int32_t perStateCount = int32_t(std::min<uint32_t>(perState.GetCount(), INT32_MAX));
    for (int32_t state : {-1, 0, 1, int32_t(data[0]), int32_t(runs.GetCount())})
        for (bool sanitize : {false, true})
            CheckIndex(
                CityStateRun_FindFirst(runs, perState, set.names, state, key.c_str(), length, sanitize), 0,
                perStateCount);
    GeoPlaceSources sources;
    sources.registry = &registry;
    CNarrowString none, state;
    state.Assign(key.substr(0, std::min<size_t>(key.size(), 3)).c_str());
    for (int32_t kind : {PlaceList::kCityJobKind, PlaceList::kStateCityJobKind}) {
        CitySearchJob cities(kind, kind == PlaceList::kCityJobKind ? none : state, none,
                             kind == PlaceList::kCityJobKind, true, kind != PlaceList::kCityJobKind, sources);
        cities.maxResults = kMaxListed;
        testsupport::CollectingListener sink;
        testsupport::SearchInto(cities, sink, key.c_str());
        if (sink.entries.size() != cities.ResultCount()) std::abort();
    }
    PostcodeSearchJob postcodes(state, sources);
    postcodes.maxResults = kMaxListed;
    testsupport::CollectingListener sink;
    testsupport::SearchInto(postcodes, sink, key.c_str());
    if (sink.entries.size() > size_t(2 * kMaxListed)) std::abort();
    return 0;
}
