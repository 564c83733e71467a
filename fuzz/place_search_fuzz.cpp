// The place search of a geocoder context reads the city files of the medium: cities.nst entries and
// name offsets that point anywhere, cities.dat records of any content, postcode, SPLC and Canadian
// records whose texts fill their 12 bytes, county runs past their files. The input becomes those files
// and its last bytes the typed text (UTF-16, up to 64 units) and the entry point; every result fetched
// must come out terminated in each of its texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/CityFiles.h"
#include "data/DataFileRegistry.h"
#include "fuzz/FuzzDataFiles.h"
#include "geocode/GeoContext.h"
#include "geocode/NameIndexReaders.h"
#include "language/Language.h"

namespace {

constexpr size_t kTextUnits = 64;
constexpr size_t kTail = 2; // entry point, text length

bool Terminated(const char16_t* text, size_t units) {
    for (size_t i = 0; i < units; ++i)
        if (text[i] == 0) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzzdata::Setup("place-search-fuzz");
    (void)ready;
    static Language language(nullptr);
    if (size < kTail) return 0;
    const uint8_t* tail = data + size - kTail;
    const size_t units = std::min<size_t>(tail[1] % (kTextUnits + 1), (size - kTail) / 2);
    std::vector<char16_t> text(units + 1, 0);
    std::memcpy(text.data(), tail - 2 * units, 2 * units);

    std::vector<fuzzdata::File> files = {{"cities.dat"}, {"cities.nst"},   {"cities.nms"},   {"cities.cni"},
                                         {"cities.zst"}, {"splcs.dat"},    {"canposts.dat"}, {"counties.nms"},
                                         {"counties.cni"}};
    if (!fuzzdata::CutInput(data, size - kTail - 2 * units, files)) return 0;
    DataFileRegistry registry(fuzzdata::MakeStream, &files);
    registry.Register(CityFiles::kCitiesFile, "", "cities.dat");
    registry.Register(CityFileSet::kSortedFile, "", "cities.nst");
    registry.Register(CityFiles::kNamesFile, "", "cities.nms");
    registry.Register(CityFiles::kIndexFile, "", "cities.cni");
    registry.Register(GeoFiles::kCityPostcodes, "", "cities.zst");
    registry.Register(GeoFiles::kSplcs, "", "splcs.dat");
    registry.Register(GeoFiles::kCanadaPosts, "", "canposts.dat");
    registry.Register(CountyFiles::kCountyNamesFile, "", "counties.nms");
    registry.Register(CountyFiles::kCountyIndexFile, "", "counties.cni");

    GeoPlaceSources sources;
    sources.registry = &registry;
    sources.language = &language;
    GeoContext context(sources);
    context.useActiveSort = tail[0] & 1;
    int32_t count = 0;
    switch ((tail[0] >> 1) % 3) {
    case 0:
        count = context.SearchText(text.data());
        break;
    case 1:
        count = context.FindPlace(nullptr, text.data(), nullptr, nullptr);
        break;
    default:
        count = context.FindPostcode(text.data(), nullptr);
        break;
    }
    if (count < 0 || uint32_t(count) > context.ResultCount()) return 0;
    for (int32_t i = 0; i < count; ++i) {
        StopRecord stop;
        ResetStopRecord(&stop);
        context.GetResult(i, &stop);
        if (!Terminated(stop.City, StopRecord::kCityUnits) || !Terminated(stop.State, StopRecord::kStateUnits) ||
            !Terminated(stop.County, StopRecord::kCountyUnits) || !Terminated(stop.Zip, StopRecord::kZipUnits))
            std::abort();
    }
    return 0;
}
