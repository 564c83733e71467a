// Map data files come from the data medium and may be damaged or forged. The input becomes the three
// TMC link files and a name pool; every look-up must stay inside the bytes really there, answer names
// no longer than the window and the bytes present, and end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/DataFileRegistry.h"
#include "data/RecordFile.h"
#include "data/TmcLinkTable.h"
#include "fuzz/FuzzDataFiles.h"

namespace {

using fuzzdata::Word;

constexpr const char* kNames[4] = {"tmc.loc", "tmc.dat", "tmc.idx", "cities.nms"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzzdata::Setup("record-fuzz");
    (void)ready;
    // Two 16-bit lengths cut the rest into tmc.loc, tmc.dat and tmc.idx; the whole input is the pool.
    if (size < 4) return 0;
    size_t rest = size - 4;
    size_t locBytes = (data[0] | (data[1] << 8)) % (rest + 1);
    size_t datBytes = (data[2] | (data[3] << 8)) % (rest - locBytes + 1);
    std::vector<fuzzdata::File> files = {{kNames[0], data + 4, locBytes},
                                         {kNames[1], data + 4 + locBytes, datBytes},
                                         {kNames[2], data + 4 + locBytes + datBytes, rest - locBytes - datBytes},
                                         {kNames[3], data, size}};

    DataFileRegistry registry(fuzzdata::MakeStream, &files);
    registry.Register(DataFileId::kTmcLocations, "", kNames[0]);
    registry.Register(DataFileId::kTmcLinks, "", kNames[1]);
    registry.Register(DataFileId::kTmcIndex, "", kNames[2]);
    registry.Register(DataFileId::kCityNames, "", kNames[3]);

    TmcLinkTable table(&registry);
    // Keys and links taken from the input itself, so that look-ups also hit.
    char key[TmcLocationKey::kBytes + 1] = {};
    std::memcpy(key, files[0].data, locBytes < TmcLocationKey::kBytes ? locBytes : TmcLocationKey::kBytes);
    table.FindLocation(key);
    uint32_t links = table.LinksOfLocation(key);
    if (table.Links().Count() != links) std::abort();
    uint32_t grid = Word(files[2].data, files[2].size, 0);
    uint16_t link = uint16_t(Word(files[2].data, files[2].size, 4));
    uint32_t keys = table.LocationsOfLink(grid, link);
    if (table.Keys().Count() != keys || keys > files[2].size / TmcLinkTable::kIndexBytes) std::abort();
    for (uint32_t i = 0; i + 1 < keys; ++i)
        TmcLinkTable::CompareKeys(&table.Keys()[i], &table.Keys()[i + 1]);
    table.Clear();

    NameWindow names(DataFileId::kCityNames, &registry);
    for (uint32_t offset : {0u, 1u, uint32_t(size / 2), uint32_t(size - 1), Word(data, size, 0)}) {
        uint32_t length = 0;
        const uint8_t* text = names.GetName(offset, &length);
        if (text == nullptr) {
            if (length != 0) std::abort();
            continue;
        }
        if (length > NameWindow::kWindowBytes || offset + 1 + uint64_t(length) > size) std::abort();
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < length; ++i)
            sink = sink + text[i];
    }
    return 0;
}
