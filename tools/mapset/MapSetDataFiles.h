// The data files of a map set beside its grids, in the same data folder (the one LRGridDir names):
// the global name files "street.snm" and "phoneme.snm" the grids' global name references point into,
// the word lists "street.pfx", "street.sfx" and "street.typ" (36-byte records, row 0 no word), the
// truck weights "truckweights.dat" (uint16 entries), and the
// region files "country.dat", "region.dat", "jurisdiction.dat" and "accessrule.dat" written with the
// region tables' own line formatters.
//
// BuildMapSetGrids fills them from the network (MapSetBuild::files); WriteMapSetDataFiles writes them,
// each under a temporary name renamed into place. A list or region table the network does not declare
// is not written. Single-threaded; results are MapSetResult codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mapset/RoadNetwork.h"

struct MapSetDataFiles {
    static constexpr uint32_t kWordRecordBytes = 36;

    std::vector<uint8_t> streetNames;  // street.snm
    std::vector<uint8_t> phonemes;     // phoneme.snm
    std::vector<uint8_t> prefixes;     // street.pfx
    std::vector<uint8_t> suffixes;     // street.sfx
    std::vector<uint8_t> streetTypes;  // street.typ
    std::vector<uint8_t> truckWeights; // truckweights.dat: uint16 entries
    std::string countries;             // country.dat
    std::string regions;               // region.dat
    std::string states;                // jurisdiction.dat
    std::string accessRules;           // accessrule.dat
};

// One 36-byte record of a word list: valid flag, flags, short form (8 bytes), full form (24 bytes).
void AppendWordRecord(const RoadStreetWord& word, bool valid, std::vector<uint8_t>* out);
// The word lists, truck weights and region files of a network (the name files come from the grid build).
void FillDeclaredDataFiles(const RoadNetwork& network, MapSetDataFiles* out);
int WriteMapSetDataFiles(const std::string& dataFolder, const MapSetDataFiles& files);
// Writes the bytes under path + ".tmp" and renames that into place; false (and no file) on failure.
bool WriteWholeFile(const std::string& path, const void* bytes, size_t size);
