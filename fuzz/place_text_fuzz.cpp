// The nearest-city rule reads the city files of the medium: cities.inx and citiesb.inx runs that point
// anywhere, cities.dat records of any content, names, counties and postcodes past their files. The
// input becomes those files and its last bytes the point, the state filter and the name filter; four
// level-0 cells side by side and one level-1 cell around them stand in for the grid index. Every output
// must stay terminated within its capacity and the bytes after it untouched.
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
#include "geocode/address/PlaceText.h"
#include "grid/GridIndex.h"
#include "language/Language.h"

namespace {

constexpr uint32_t kCells = 4;
constexpr int32_t kCellSide = 100000; // micro-degrees
constexpr uint32_t kLevel1 = 0x40000000;
constexpr uint8_t kCanary = 0xA5;
constexpr size_t kTail = 12; // point (2 x 4 bytes), state (2), filter length (1), capacity (1)

std::vector<uint8_t> Hash(uint32_t count) {
    std::vector<uint8_t> hash;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            hash.push_back(uint8_t(v >> (8 * i)));
    };
    for (uint32_t slot = 0; slot < 2 * count; ++slot) {
        put(slot < count ? slot : 0xFFFFFFFF);
        put(slot < count ? slot : 0xFFFFFFFF);
    }
    return hash;
}

GridIndexSet* Indexes() {
    auto* set = new GridIndexSet("\\absent\\", GridIndexSet::kWorld, GridIndexSources{4, nullptr});
    for (uint32_t c = 0; c < kCells; ++c) {
        const int32_t x = int32_t(c) * kCellSide;
        set->ForLevel(0)->AddExtraCell(c, GridRect{x, 0, x + kCellSide, kCellSide});
    }
    static const std::vector<uint8_t> hash0 = Hash(kCells);
    set->ForLevel(0)->LoadHash(hash0.data(), uint32_t(hash0.size()));
    set->ForLevel(kLevel1)->AddExtraCell(kLevel1, GridRect{-kCellSide, -kCellSide, 5 * kCellSide, 2 * kCellSide});
    static const std::vector<uint8_t> hash1 = Hash(1);
    set->ForLevel(kLevel1)->LoadHash(hash1.data(), uint32_t(hash1.size()));
    return set;
}

// A buffer of capacity plus terminator plus canaries; false when the text is unterminated or the
// canaries changed.
struct Output {
    explicit Output(int32_t capacity, int32_t extra) : capacity(capacity), bytes(size_t(capacity + extra + 8), kCanary) {}
    char* Data() { return reinterpret_cast<char*>(bytes.data()); }
    bool Sound(int32_t extra) const {
        // A text ends before capacity + extra bytes; with none there, nothing was written at all.
        const size_t end = size_t(capacity + extra);
        const bool terminated = std::memchr(bytes.data(), 0, end) != nullptr;
        for (size_t i = terminated ? end : 0; i < bytes.size(); ++i)
            if (bytes[i] != kCanary) return false;
        return true;
    }
    int32_t capacity;
    std::vector<uint8_t> bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzzdata::Setup("place-text-fuzz");
    (void)ready;
    static Language language(nullptr);
    static GridIndexSet* indexes = Indexes();
    if (size < kTail) return 0;
    const uint8_t* tail = data + size - kTail;
    const int32_t x = int32_t(fuzzdata::Word(tail, kTail, 0) % uint32_t(6 * kCellSide)) - kCellSide;
    const int32_t y = int32_t(fuzzdata::Word(tail, kTail, 4) % uint32_t(3 * kCellSide)) - kCellSide;
    const int32_t state = tail[8] & 1 ? tail[9] : 0;
    const size_t filterBytes = std::min<size_t>(tail[10] % 16, size - kTail);
    const int32_t capacity = tail[11] % 40;
    const std::string filter(reinterpret_cast<const char*>(tail) - filterBytes, filterBytes);

    std::vector<fuzzdata::File> files = {{"cities.dat"},   {"cities.inx"},   {"citiesb.inx"}, {"cities.nms"},
                                         {"cities.cni"},   {"cities.zst"},   {"cities.tmz"},  {"counties.nms"},
                                         {"counties.cni"}};
    if (!fuzzdata::CutInput(data, size - kTail - filterBytes, files)) return 0;
    DataFileRegistry registry(fuzzdata::MakeStream, &files);
    registry.Register(CityFiles::kCitiesFile, "", "cities.dat");
    registry.Register(GeoPlace::kCityIndexLevel0, "", "cities.inx");
    registry.Register(GeoPlace::kCityIndexLevel1, "", "citiesb.inx");
    registry.Register(CityFiles::kNamesFile, "", "cities.nms");
    registry.Register(CityFiles::kIndexFile, "", "cities.cni");
    registry.Register(GeoFiles::kCityPostcodes, "", "cities.zst");
    registry.Register(GeoFiles::kTimeZones, "", "cities.tmz");
    registry.Register(CountyFiles::kCountyNamesFile, "", "counties.nms");
    registry.Register(CountyFiles::kCountyIndexFile, "", "counties.cni");

    GeoPlaceSources sources;
    sources.registry = &registry;
    sources.links.indexes = indexes;
    sources.language = &language;
    // City, state and county are cut one short of their capacity, the postcode at it.
    Output city(capacity, 0), stateText(capacity, 0), county(capacity, 0), zip(capacity, 1);
    uint8_t record[CityRecord::kBytes + 4];
    std::memset(record, kCanary, sizeof record);
    float zone = 0;
    Geo_FindNearestCity(x, y, city.Data(), capacity, stateText.Data(), capacity, county.Data(), capacity, zip.Data(),
                        capacity, state, record, filter.c_str(), &zone, sources);
    if (!city.Sound(0) || !stateText.Sound(0) || !county.Sound(0) || !zip.Sound(1)) std::abort();
    for (size_t i = CityRecord::kBytes; i < sizeof record; ++i)
        if (record[i] != kCanary) std::abort();
    return 0;
}
