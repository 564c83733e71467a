// City files come from the data medium and may be damaged or forged. The input becomes cities.dat,
// cities.nms, cities.cni, counties.nms and counties.cni; every name read must stay inside the bytes
// really there and within its buffer, and every look-up must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/CityFiles.h"
#include "data/DataFileRegistry.h"
#include "fuzz/FuzzDataFiles.h"
#include "language/Language.h"

namespace {

constexpr uint32_t kCitiesTried = 64;

void Touch(const char* text, uint32_t length) {
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; i < length; ++i)
        sink = sink + uint8_t(text[i]);
}

// A name returned from the names window lies within the pool and the window.
void CheckName(const char* text, uint32_t length, const fuzzdata::File& pool) {
    if (text == nullptr) {
        if (length != 0) std::abort();
        return;
    }
    if (length > RecordFile<80>::kWindowBytes || length > pool.size) std::abort();
    Touch(text, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzzdata::Setup("city-files-fuzz");
    (void)ready;
    static Language language(nullptr);
    std::vector<fuzzdata::File> files = {
        {"cities.dat"}, {"cities.nms"}, {"cities.cni"}, {"counties.nms"}, {"counties.cni"}};
    if (!fuzzdata::CutInput(data, size, files)) return 0;
    DataFileRegistry registry(fuzzdata::MakeStream, &files);
    registry.Register(CityFiles::kCitiesFile, "", "cities.dat");
    registry.Register(CityFiles::kNamesFile, "", "cities.nms");
    registry.Register(CityFiles::kIndexFile, "", "cities.cni");
    registry.Register(CountyFiles::kCountyNamesFile, "", "counties.nms");
    registry.Register(CountyFiles::kCountyIndexFile, "", "counties.cni");

    CityFiles cities(&registry, &language);
    CountyFiles county(&registry);
    // A text of the input to match, cut at its first NUL within 40 bytes.
    char text[41] = {};
    std::memcpy(text, files[1].data, files[1].size < 40 ? files[1].size : 40);
    const uint32_t count = cities.cities.GetCount();
    for (uint32_t city = 0; city < count && city < kCitiesTried; ++city) {
        uint32_t length = 0;
        const char* name = cities.GetCityName(city, &length);
        CheckName(name, length, files[1]);
        name = cities.Lookup(city, &length, text, CityFiles::kWholeText, false);
        CheckName(name, length, files[1]);
        name = cities.Lookup(city, &length, text, 3, true);
        CheckName(name, length, files[1]);
        char16_t wide[CityFiles::kWideCityChars + 1];
        wide[CityFiles::kWideCityChars] = 0x7777;
        if (cities.GetCityNameWide(city, wide) > CityFiles::kWideCityChars) std::abort();
        char narrow[8];
        if (cities.GetCityNameNarrow(city, narrow, sizeof narrow) >= int32_t(sizeof narrow)) std::abort();
        const uint8_t* record = cities.cities.Seek(city);
        if (record == nullptr) continue;
        uint8_t copy[CityRecord::kBytes];
        std::memcpy(copy, record, sizeof copy);
        name = CityFiles::FindCountyName(county, copy, &length, &language);
        CheckName(name, length, files[3]);
        char16_t countyWide[5];
        if (CityFiles::GetCountyName(county, copy, countyWide, 5, &language) > 4) std::abort();
        if (cities.GetNameText(RecordBytes::U32(copy + CityRecord::kFirstNameAt), 0xFFFFFFFFu, narrow,
                                   sizeof narrow) >= int32_t(sizeof narrow))
            std::abort();
    }
    return 0;
}
