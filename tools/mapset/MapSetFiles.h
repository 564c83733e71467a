// The files half of the map-set writer: turns a list of finished grid blobs into an installed data set
// that the navigator's readers find and read. The other half (the road network, cutting it into grids,
// the lattice generator, the `mapset` command) produces the MapSetGrid list and calls WriteMapSet.
//
// Interface in short:
// - MapSetGrid {gridId, depth, blob}: one grid. gridId carries level (bits 30-31), layer (28-29) and
//   cell path (0-27, 2 bits a step from the root, first step in bits 0-1); depth is how many steps the
//   path has (0 = the world cell); blob is the grid's bytes as GridBlobBuilder::Write gives them.
//   Layers of one cell share the cell, so they must give it the same depth.
// - MapSetFileOptions: storage (plain .agd/.aix, compressed .cgd/.cix, or both), the hash fill, the
//   region code and subfolder the data set goes to, and the four values of its version file.
// - WriteMapSet (root, grids, options): the whole data set below root; the other Write* functions are
//   its steps, for tests that want one kind of file in a folder of their own.
//
// What is written, in the data folder root/<code>/[<subfolder>/]data/ (MapSetDataFolder):
// - for each level L (0x00000000, 0x40000000, 0x80000000, 0xc0000000, printed "%08x"): "L.hsh", 8-byte
//   slots {key = low 28 bits of the id, value = the cell's number in the level, -1 when empty} placed by
//   linear probing from key mod slot count, with at least one slot free; and "L.qd", the level's
//   quadtree in pre-order, one byte per node (child flags in bits 0-3, 0 for a leaf), built from the
//   cells and their depths. All four levels are written; a level without grids gets a hash of empty
//   slots and an empty tree.
// - Cells of a level are numbered in the tree's pre-order (the order of its leaves); every layer of a
//   cell has that number.
// - for each file nibble n (the id's top 4 bits) that has grids, printed as (n << 28) "%08x": plain
//   storage "n.agd" (the blobs) and "n.aix" (32-bit offsets by cell number, one more than cells; equal
//   neighbours mean no grid); compressed storage "n.cgd" (blocks {method 0 stored or 8 DEFLATE, 32-bit
//   uncompressed size, payload}, compressed by the Compress module's deflater, stored when that is not
//   smaller) and "n.cix" ({32-bit block offset, 32-bit uncompressed size} by cell number, one more than
//   cells). The level-0 .hsh and the .cix of nibbles 0-3 are, under the same names, the files the
//   data-file registry serves by id (hash 49, block indexes 50-53) when a device keeps level 0 on disk,
//   so no separate copy exists. Nibbles 7 and b have no compressed file: compressed-only storage refuses
//   their grids, and with both storages they are written plain only.
// - "version.dat": the lines "Product Name: ", "Data Version: ", "Data Format: ", "Grid Data: " with the
//   option values (8-bit text), which the data set locator and the region list read.
// The region list needs no file of its own: it is the folder layout, plus the region number the product
// name carries ("<name>.<a>-<b>-<number>").
//
// Every file is written to a temporary name in its folder and renamed into place, so a data set being
// rewritten is never seen half-written file by file. No lock and no thread: one call writes one set.
// Failure: a MapSetResult code below 0; files already renamed into place stay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RoadRegions;

struct MapSetGrid {
    uint32_t gridId = 0;
    int depth = 0; // quadtree depth of the cell, 0 = world
    std::vector<uint8_t> blob;
};

namespace MapSetResult {
constexpr int kOk = 0;
// Depth outside 0..14, cell bits set beyond the depth, an empty blob.
constexpr int kBadGrid = -1;
// The same grid id twice.
constexpr int kDuplicateGrid = -2;
// Within a level, a cell that lies inside another listed cell, or one cell at two depths.
constexpr int kCellConflict = -3;
// Compressed-only storage for a grid of nibble 7 or b, which have no compressed file.
constexpr int kNoCompressedFile = -4;
// The Compress module has no deflater.
constexpr int kNoCompressor = -5;
// A folder or file could not be made or written, or a file would pass 4 GiB.
constexpr int kWriteFailed = -6;
// Options out of range (hash fill, empty region code, a path separator in code or subfolder).
constexpr int kBadOptions = -7;
} // namespace MapSetResult

enum class MapSetStorage : uint8_t {
    kPlain = 1,      // .agd/.aix
    kCompressed = 2, // .cgd/.cix
    kBoth = 3,
};

struct MapSetFileOptions {
    MapSetStorage storage = MapSetStorage::kCompressed;
    // At most this share of a hash file's slots is used (1..90 percent); the rest stays free so that
    // probing ends soon at an empty slot.
    int hashFillPercent = 50;
    // One of the region codes the locator scans ("NA", "EU", "AF", "AS", "OC", "SA", "ME", "SE").
    std::string regionCode = "NA";
    // Empty: the data lies directly in root/<code>/data.
    std::string subfolder;
    // version.dat. The data format must match the program's "Version\Major" (default "8.0.0.0") for
    // the data set to count as current.
    std::string productName = "Trovela Synthetic.NA-Lattice-1";
    std::string dataVersion = "1.0.0";
    std::string dataFormat = "8.0";
    std::string gridData = "1.0";
};

// What a write produced, for benchmarks and tools.
struct MapSetFilesReport {
    uint32_t gridsPerLevel[4] = {};
    uint32_t cellsPerLevel[4] = {};
    uint64_t plainBytes = 0;      // sum of the .agd files
    uint64_t compressedBytes = 0; // sum of the .cgd files
};

// root/<code>/[<subfolder>/]data/ with a trailing '/'.
std::string MapSetDataFolder(const std::string& root, const MapSetFileOptions& options);

// Makes the data folder (and its parents) and writes indexes, grid files and version.dat into it.
int WriteMapSet(const std::string& root, const std::vector<MapSetGrid>& grids,
                const MapSetFileOptions& options, MapSetFilesReport* report = nullptr);

// The steps of WriteMapSet, each into an existing folder (with or without a trailing '/').
int WriteMapSetIndexes(const std::string& dataFolder, const std::vector<MapSetGrid>& grids,
                       const MapSetFileOptions& options, MapSetFilesReport* report = nullptr);
int WriteMapSetGridFiles(const std::string& dataFolder, const std::vector<MapSetGrid>& grids,
                         const MapSetFileOptions& options, MapSetFilesReport* report = nullptr);
int WriteMapSetVersionFile(const std::string& dataFolder, const MapSetFileOptions& options);
// The info files of a complete data set in root/info/, where the data set locator looks beside the
// region folders: "routecod.syn" (route-number synonyms), "synonym.afx" and "synonym.typ" (street-word
// aliases), holding no entries, since the network declares none. Without them the locator takes the
// data set for a storage card that has not mounted yet and waits a second on every start. With a
// current region among the set's regions also "roadside_asst.xml" (MapSetRoadsideXml of the built-in
// club table), and with a country the country table lists "countryinfo.xml" (MapSetCountryInfoXml of the
// built-in country table). A file that is already there stays (it may be a real one). kOk or kWriteFailed.
int WriteMapSetInfoFiles(const std::string& root, const RoadRegions& regions);

// The roadside-assistance club file of a set: one DataRegion element whose first attribute is the
// current region's code, holding one club for each country of the set that the table lists (lines
// "<ISO alpha-2 code>;<club>;<service>;<phone>;<icon>", '#' comments), under the country's code in
// the set. Empty when no region is current.
std::string MapSetRoadsideXml(const RoadRegions& regions, const char* table);
// The club table built in from content/roadside/clubs.txt.
const char* MapSetRoadsideClubTable();

// The country information file of a set: a "Countries" element holding, for each country of the set
// that the table lists (lines "<ISO alpha-2 code>;<side R or L>;<currency>;<units 1 km, 0 or 2
// miles>;<sign style NA or EU>", '#' comments), one "CountryInfo" of the country's code in the set
// followed by its name, side, currency, units, ISO code and sign style. Empty when no country is listed.
std::string MapSetCountryInfoXml(const RoadRegions& regions, const char* table);
// The country table built in from content/info/countries.txt.
const char* MapSetCountryInfoTable();

// One cell of a level: its path (the id's low 28 bits) and depth.
struct MapSetCell {
    uint32_t cell = 0;
    int depth = 0;
};
// The cells of a level (0..3) that the grids occupy, in the order the level's hash numbers them, for
// files indexed by cell number beside the grid files. A MapSetResult code.
int MapSetLevelCells(const std::vector<MapSetGrid>& grids, uint32_t level, std::vector<MapSetCell>* cells);
// The file written to a temporary name beside it and renamed into place; the folders of a path (up to
// its last '/') made where missing.
bool MapSetWriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool MapSetMakeFolders(const std::string& path);
