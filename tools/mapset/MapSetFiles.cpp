/*
 * Turns a list of grid blobs into the files of a data set, all tied together by one number per
 * cell. BuildLevels checks the grids and numbers each level's cells in quadtree pre-order; the
 * hash, the quadtree, the offset tables and the cell list are then made from that numbering. Index
 * and grid writers each build it afresh, so they agree only when given the same grids. WriteMapSet
 * runs the steps in order: folders, indexes, grid files, version file. The info files are a
 * separate call, since they lie outside the region folder.
 */
#include "tools/mapset/MapSetFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unordered_map>

#include "compress/Compress.h"
#include "compress/api/CompressBuffer.h"
#include "dqorutil/CModule.h"
#include "grid/GridId.h"

namespace {

// Hash slots are 8 bytes.
constexpr uint32_t kSlotBytes = 8;
// The smallest hash file: a level without grids still answers every probe at once.
constexpr uint32_t kMinHashSlots = 8;
// Cells have 28 bits, so no real cell equals this key.
constexpr uint32_t kEmptySlotKey = 0xFFFFFFFF;
constexpr int32_t kEmptySlotValue = -1;
constexpr int kMinFillPercent = 1;
constexpr int kMaxFillPercent = 90;
constexpr int kPercent = 100;
constexpr uint32_t kNibbleCount = 16;
// The club file the roadside-assistance screen reads (the setting RoadsideAsst\DataFile's default).
constexpr const char* kRoadsideFileName = "roadside_asst.xml";
constexpr const char* kCountryInfoFileName = "countryinfo.xml";
// Compressed block: method (2 bytes), the uncompressed size (4 bytes, not read by the program), payload.
constexpr uint32_t kBlockHeaderBytes = 6;
constexpr uint16_t kMethodStored = 0;
// The child flags of a quadtree byte.
constexpr uint8_t kChildFlag[4] = {1, 2, 4, 8};
constexpr int kMaxDepth = int(kGridMaxCellSteps);
constexpr const char* kTempSuffix = ".writing";
constexpr mode_t kFolderMode = 0755;

// By the id's bits, 0x7 is level 1 layer 3 and 0xB is level 2 layer 3.
bool HasCompressedFile(uint32_t nibble) {
    return nibble != 0x7 && nibble != 0xB;
}

bool WantsPlain(MapSetStorage s) {
    return s == MapSetStorage::kPlain || s == MapSetStorage::kBoth;
}

bool WantsCompressed(MapSetStorage s) {
    return s == MapSetStorage::kCompressed || s == MapSetStorage::kBoth;
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(v >> shift));
}

// Overwrites four bytes that already exist, low byte first, where PutU32 appends them.
void StoreU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

// ---- cells and their numbers ----

struct Leaf {
    uint32_t cell; // low 28 bits of the id: the path, first step in bits 0-1
    int depth;
    uint32_t order; // the path with its first step in the highest bits, for pre-order sorting
};

// Both members describe the same cells: number maps a cell to its index in leaves, so leaves must
// not be reordered once the numbers are given.
struct Level {
    std::vector<Leaf> leaves;                      // in pre-order once built
    std::unordered_map<uint32_t, uint32_t> number; // cell -> number in the level
};

// Mirrors the path so that plain integer order is tree order. With 14 steps of 2 bits, the path 1,
// 2 is cell 0x9 and gets the key 1 << 26 | 2 << 24 = 0x06000000. Steps beyond the depth stay 0, so
// a cell and its first descendants can share a key.
uint32_t PreOrderKey(uint32_t cell, int depth) {
    uint32_t key = 0;
    for (int d = 0; d < depth; ++d)
        key |= GridCellStepAt(cell, uint32_t(d)) << (kGridCellStepBits * uint32_t(kMaxDepth - 1 - d));
    return key;
}

// True when a's path is a proper prefix of b's (a's cell holds b's).
bool Holds(const Leaf& a, const Leaf& b) {
    if (a.depth >= b.depth) return false;
    // Keeps the steps a has: depth 2 gives the mask 0xF. The world cell gets mask 0 and so holds
    // every deeper cell.
    uint32_t mask = a.depth == 0 ? 0 : (1u << (kGridCellStepBits * uint32_t(a.depth))) - 1;
    return (b.cell & mask) == a.cell;
}

int CheckGrid(const MapSetGrid& g) {
    if (g.depth < 0 || g.depth > kMaxDepth || g.blob.empty() || g.blob.size() > UINT32_MAX)
        return MapSetResult::kBadGrid;
    uint32_t cell = GridCell(g.gridId);
    // Bits above the depth would make two ids of one cell look like different cells. At full depth
    // all 28 bits belong to the path, so there is nothing to check; at depth 0 the cell must be 0.
    if (g.depth < kMaxDepth && (cell >> (kGridCellStepBits * uint32_t(g.depth))) != 0)
        return MapSetResult::kBadGrid;
    return MapSetResult::kOk;
}

// Collects the cells of each level (layers of a cell share it), sorts them into the tree's pre-order
// and numbers them. Refuses duplicates and cells inside other cells.
int BuildLevels(const std::vector<MapSetGrid>& grids, Level (&levels)[kGridLevelCount]) {
    // The full id finds repeated grids, while the cell without its layer bits finds cells listed
    // before. The levels passed in must be empty, as cells are added to them.
    std::unordered_map<uint32_t, int> seenIds;
    std::unordered_map<uint32_t, int> depthOfCell[kGridLevelCount];
    for (const MapSetGrid& g : grids) {
        if (int r = CheckGrid(g); r != MapSetResult::kOk) return r;
        if (!seenIds.emplace(g.gridId, 0).second) return MapSetResult::kDuplicateGrid;
        uint32_t level = GridLevel(g.gridId);
        uint32_t cell = GridCell(g.gridId);
        auto [it, added] = depthOfCell[level].emplace(cell, g.depth);
        if (!added) {
            // The same bits at another depth name a different cell: cell 0 at depth 1 contains
            // cell 0 at depth 2.
            if (it->second != g.depth) return MapSetResult::kCellConflict;
            // Another layer of a known cell adds no leaf; it will use the number of the first.
            continue;
        }
        levels[level].leaves.push_back({cell, g.depth, PreOrderKey(cell, g.depth)});
    }
    for (Level& level : levels) {
        std::sort(level.leaves.begin(), level.leaves.end(), [](const Leaf& a, const Leaf& b) {
            // On equal keys the shallower cell comes first, which puts a containing cell right
            // before its contents for the check below.
            return a.order != b.order ? a.order < b.order : a.depth < b.depth;
        });
        // In pre-order a cell is directly followed by the first cell inside it, if any.
        for (size_t i = 1; i < level.leaves.size(); ++i)
            if (Holds(level.leaves[i - 1], level.leaves[i])) return MapSetResult::kCellConflict;
        // Numbers are given only after the sort, because a cell's number is its position there.
        for (size_t i = 0; i < level.leaves.size(); ++i)
            level.number.emplace(level.leaves[i].cell, uint32_t(i));
    }
    return MapSetResult::kOk;
}

// ---- index files ----

// The node bytes of the leaves [lo, hi), all below the node at depth d.
void WriteTree(const std::vector<Leaf>& leaves, size_t lo, size_t hi, int d, std::vector<uint8_t>& out) {
    // No cell lies inside another, so a leaf at this depth is alone in its range. A lone deeper
    // leaf goes on down, adding one node byte for each step of its path.
    if (hi - lo == 1 && leaves[lo].depth == d) {
        out.push_back(0);
        return;
    }
    // The node's byte is reserved before its children to keep pre-order, and filled in once they
    // are known. It is kept as an index because the vector may move while it grows. Two leaves at
    // depth 1 under steps 0 and 2 give the bytes 5, 0, 0.
    size_t at = out.size();
    out.push_back(0);
    uint8_t flags = 0;
    size_t start = lo;
    while (start < hi) {
        uint32_t q = GridCellStepAt(leaves[start].cell, uint32_t(d));
        size_t end = start;
        // The sort keeps leaves with the same step next to each other, so each child is one
        // unbroken range.
        while (end < hi && GridCellStepAt(leaves[end].cell, uint32_t(d)) == q)
            ++end;
        flags |= kChildFlag[q];
        WriteTree(leaves, start, end, d + 1, out);
        start = end;
    }
    out[at] = flags;
}

std::vector<uint8_t> QuadTreeBytes(const Level& level) {
    std::vector<uint8_t> out;
    if (!level.leaves.empty()) WriteTree(level.leaves, 0, level.leaves.size(), 0, out);
    return out;
}

std::vector<uint8_t> HashBytes(const Level& level, int fillPercent) {
    uint64_t count = level.leaves.size();
    // Rounds up so that the fill share is not exceeded: 10 cells at 50 percent need 20 slots. 3
    // cells need 6, which the minimum raises to 8.
    uint64_t slots = (count * kPercent + uint64_t(fillPercent) - 1) / uint64_t(fillPercent);
    // One slot more than there are cells guarantees an empty one, without which a probe for an
    // absent cell would never end.
    slots = std::max<uint64_t>({slots, count + 1, kMinHashSlots});
    std::vector<uint32_t> keys(slots, kEmptySlotKey);
    std::vector<int32_t> values(slots, kEmptySlotValue);
    for (const Leaf& leaf : level.leaves) {
        uint64_t s = leaf.cell % slots;
        // A slot is taken when its value is not negative. With 8 slots, cells 1 and 9 both start
        // at slot 1, and the later one moves to slot 2. Readers must probe the same way.
        while (values[s] >= 0)
            s = (s + 1) % slots;
        keys[s] = leaf.cell;
        values[s] = int32_t(level.number.at(leaf.cell));
    }
    std::vector<uint8_t> out;
    out.reserve(slots * kSlotBytes);
    for (uint64_t s = 0; s < slots; ++s) {
        PutU32(out, keys[s]);
        PutU32(out, uint32_t(values[s]));
    }
    return out;
}

// ---- files ----

std::string WithSlash(const std::string& folder) {
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + "/";
}

// Takes the id's high bits in place: level 1 gives "40000000.hsh" and nibble 5 gives
// "50000000.agd".
std::string LevelFileName(uint32_t levelBits, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "%08x.%s", levelBits, extension);
    return name;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temp = path + kTempSuffix;
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closes the file even after a failed write, and counts a failed close as a failure, since
    // buffered bytes may be written only then. The rename therefore sees complete files only.
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

bool MakeFolders(const std::string& path) {
    // Starting at 1 skips a leading '/', which would give an empty name. Text after the last '/'
    // is not made: "a/b/" makes a and a/b, but "a/b" makes only a.
    for (size_t cut = path.find('/', 1); cut != std::string::npos; cut = path.find('/', cut + 1)) {
        std::string part = path.substr(0, cut);
        // An existing folder is no error, so a data set can be written again into the same place.
        if (::mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool ValidOptions(const MapSetFileOptions& o) {
    if (o.hashFillPercent < kMinFillPercent || o.hashFillPercent > kMaxFillPercent) return false;
    if (o.storage != MapSetStorage::kPlain && o.storage != MapSetStorage::kCompressed &&
        o.storage != MapSetStorage::kBoth)
        return false;
    if (o.regionCode.empty()) return false;
    // Both values become one folder name each in the data path, so separators and the dot names
    // are refused. An empty subfolder passes and leaves that folder out.
    for (const std::string* part : {&o.regionCode, &o.subfolder})
        if (part->find_first_of("/\\") != std::string::npos || *part == "." || *part == "..") return false;
    return true;
}

// ---- grid data files ----

// One block: stored when deflating does not make it smaller.
int AppendBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& blob, std::vector<uint8_t>& scratch) {
    uint32_t size = uint32_t(blob.size());
    uint32_t storedBytes = kBlockHeaderBytes + size;
    // The room given equals the stored block, header included, so a compressed result never needs
    // more. The buffer is reused between blobs to save allocations.
    scratch.resize(storedBytes);
    uint32_t written = Comp_CompressBuffer(scratch.data(), storedBytes, blob.data(), size);
    size_t at = out.size();
    // A result of 0 or one without gain falls through to the stored form. A blob of 100 bytes
    // takes 106 stored, so a compressed block is kept at 105 bytes or less.
    if (written != 0 && written < storedBytes) {
        out.insert(out.end(), scratch.begin(), scratch.begin() + written);
        StoreU32(&out[at + 2], size);
        return MapSetResult::kOk;
    }
    PutU16(out, kMethodStored);
    PutU32(out, size);
    out.insert(out.end(), blob.begin(), blob.end());
    return MapSetResult::kOk;
}

struct NibbleFiles {
    std::vector<const MapSetGrid*> byNumber; // one slot per cell of the nibble's level
};

int WriteNibble(const std::string& folder, uint32_t nibble, const NibbleFiles& files,
                const MapSetFileOptions& options, MapSetFilesReport* report) {
    // A nibble without a compressed file gets plain files here whatever the storage. For
    // compressed-only storage the caller has already refused such grids.
    const bool plain = WantsPlain(options.storage) || !HasCompressedFile(nibble);
    const bool compressed = WantsCompressed(options.storage) && HasCompressedFile(nibble);
    const uint32_t base = nibble << kGridLayerShift;
    if (plain) {
        std::vector<uint8_t> data, offsets;
        for (const MapSetGrid* g : files.byNumber) {
            // Offsets are 32-bit, so the size is checked before each cast rather than only at the
            // end.
            if (data.size() > UINT32_MAX) return MapSetResult::kWriteFailed;
            // The offset is taken before the blob is added, and a missing grid adds nothing. Blobs
            // of 10 bytes, none and 5 bytes give 0, 10, 10, 15, the last being the closing entry.
            PutU32(offsets, uint32_t(data.size()));
            if (g) data.insert(data.end(), g->blob.begin(), g->blob.end());
        }
        if (data.size() > UINT32_MAX) return MapSetResult::kWriteFailed;
        PutU32(offsets, uint32_t(data.size()));
        if (!WriteFile(folder + LevelFileName(base, "agd"), data) ||
            !WriteFile(folder + LevelFileName(base, "aix"), offsets))
            return MapSetResult::kWriteFailed;
        // Byte sums add to what the report holds, while CountLevels sets its counts anew.
        if (report) report->plainBytes += data.size();
    }
    if (compressed) {
        std::vector<uint8_t> data, index, scratch;
        for (const MapSetGrid* g : files.byNumber) {
            if (data.size() > UINT32_MAX) return MapSetResult::kWriteFailed;
            PutU32(index, uint32_t(data.size()));
            PutU32(index, g ? uint32_t(g->blob.size()) : 0);
            if (g) AppendBlock(data, g->blob, scratch);
        }
        if (data.size() > UINT32_MAX) return MapSetResult::kWriteFailed;
        // The closing entry marks the end of the last block, so a block's length is the next
        // offset minus its own.
        PutU32(index, uint32_t(data.size()));
        PutU32(index, 0);
        if (!WriteFile(folder + LevelFileName(base, "cgd"), data) ||
            !WriteFile(folder + LevelFileName(base, "cix"), index))
            return MapSetResult::kWriteFailed;
        if (report) report->compressedBytes += data.size();
    }
    return MapSetResult::kOk;
}

void CountLevels(const std::vector<MapSetGrid>& grids, const Level (&levels)[kGridLevelCount],
                 MapSetFilesReport* report) {
    if (report == nullptr) return;
    for (uint32_t l = 0; l < kGridLevelCount; ++l) {
        report->gridsPerLevel[l] = 0;
        report->cellsPerLevel[l] = uint32_t(levels[l].leaves.size());
    }
    for (const MapSetGrid& g : grids)
        ++report->gridsPerLevel[GridLevel(g.gridId)];
}

} // namespace

std::string MapSetDataFolder(const std::string& root, const MapSetFileOptions& options) {
    // Root "maps" with code "EU" and no subfolder gives "maps/EU/data/"; an empty root gives a
    // relative path.
    std::string folder = WithSlash(root) + options.regionCode + "/";
    if (!options.subfolder.empty()) folder += options.subfolder + "/";
    return folder + "data/";
}

int WriteMapSetIndexes(const std::string& dataFolder, const std::vector<MapSetGrid>& grids,
                       const MapSetFileOptions& options, MapSetFilesReport* report) {
    if (!ValidOptions(options)) return MapSetResult::kBadOptions;
    Level levels[kGridLevelCount];
    // The grids are checked as a whole before the first file is written, so a bad list leaves the
    // folder untouched.
    if (int r = BuildLevels(grids, levels); r != MapSetResult::kOk) return r;
    const std::string folder = WithSlash(dataFolder);
    for (uint32_t l = 0; l < kGridLevelCount; ++l) {
        const uint32_t bits = l << kGridLevelShift;
        if (!WriteFile(folder + LevelFileName(bits, "hsh"), HashBytes(levels[l], options.hashFillPercent)) ||
            !WriteFile(folder + LevelFileName(bits, "qd"), QuadTreeBytes(levels[l])))
            return MapSetResult::kWriteFailed;
    }
    CountLevels(grids, levels, report);
    return MapSetResult::kOk;
}

int WriteMapSetGridFiles(const std::string& dataFolder, const std::vector<MapSetGrid>& grids,
                         const MapSetFileOptions& options, MapSetFilesReport* report) {
    if (!ValidOptions(options)) return MapSetResult::kBadOptions;
    Level levels[kGridLevelCount];
    if (int r = BuildLevels(grids, levels); r != MapSetResult::kOk) return r;
    NibbleFiles nibbles[kNibbleCount];
    for (const MapSetGrid& g : grids) {
        uint32_t nibble = GridFileNibble(g.gridId);
        // Checked while grouping, before any file of this step exists.
        if (options.storage == MapSetStorage::kCompressed && !HasCompressedFile(nibble))
            return MapSetResult::kNoCompressedFile;
        const Level& level = levels[GridLevel(g.gridId)];
        NibbleFiles& files = nibbles[nibble];
        // Sized by the cells of the whole level, not by this nibble's grids, so that a cell number
        // indexes it directly. Cells without this layer keep a null slot.
        if (files.byNumber.empty()) files.byNumber.assign(level.leaves.size(), nullptr);
        // Points into the caller's list, which must not change until the files are written.
        files.byNumber[level.number.at(GridCell(g.gridId))] = &g;
    }
    // The Compress module's deflater, held for the whole write; an empty blob list needs none.
    DepHolder compressor;
    if (WantsCompressed(options.storage) && !grids.empty()) {
        compressor.Hold(Compress::Instance());
        // Compresses one byte as a trial. Without it a missing deflater would go unnoticed, since
        // AppendBlock answers a result of 0 with a stored block.
        uint8_t probe[kBlockHeaderBytes + 8];
        const uint8_t one = 0;
        if (Comp_CompressBuffer(probe, sizeof probe, &one, 1) == 0) return MapSetResult::kNoCompressor;
    }
    const std::string folder = WithSlash(dataFolder);
    for (uint32_t n = 0; n < kNibbleCount; ++n) {
        if (nibbles[n].byNumber.empty()) continue;
        if (int r = WriteNibble(folder, n, nibbles[n], options, report); r != MapSetResult::kOk) return r;
    }
    CountLevels(grids, levels, report);
    return MapSetResult::kOk;
}

int WriteMapSetVersionFile(const std::string& dataFolder, const MapSetFileOptions& options) {
    if (!ValidOptions(options)) return MapSetResult::kBadOptions;
    std::string text =
        "Product Name: " + options.productName + "\r\n" + "Data Version: " + options.dataVersion + "\r\n" +
        "Data Format: " + options.dataFormat + "\r\n" + "Grid Data: " + options.gridData + "\r\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    return WriteFile(WithSlash(dataFolder) + "version.dat", bytes) ? MapSetResult::kOk
                                                                   : MapSetResult::kWriteFailed;
}

int WriteMapSetInfoFiles(const std::string& root, const RoadRegions& regions) {
    struct InfoFile {
        const char* name;
        const char* text;
    };
    // routecod.syn skips lines starting with '#'; the alias files skip lines shorter than a pair.
    static constexpr InfoFile kInfoFiles[] = {
        {"routecod.syn", "# No route-number synonyms in this data set.\r\n"},
        {"synonym.afx", ""},
        {"synonym.typ", ""},
    };
    const std::string folder = WithSlash(root) + "info/";
    // The path ends in '/', so the info folder itself is made as well as the root.
    if (!MakeFolders(folder)) return MapSetResult::kWriteFailed;
    const auto writeNew = [&folder](const char* name, const std::string& text) {
        const std::string path = folder + name;
        struct stat existing;
        // An existing file counts as success and is not compared or rewritten.
        if (::stat(path.c_str(), &existing) == 0) return true;
        return WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    };
    for (const InfoFile& f : kInfoFiles)
        if (!writeNew(f.name, f.text)) return MapSetResult::kWriteFailed;
    const std::string clubs = MapSetRoadsideXml(regions, MapSetRoadsideClubTable());
    // Empty text here means the set has nothing to list, so no file is made, unlike the alias
    // files above, which are written empty.
    if (!clubs.empty() && !writeNew(kRoadsideFileName, clubs)) return MapSetResult::kWriteFailed;
    const std::string countries = MapSetCountryInfoXml(regions, MapSetCountryInfoTable());
    if (!countries.empty() && !writeNew(kCountryInfoFileName, countries)) return MapSetResult::kWriteFailed;
    return MapSetResult::kOk;
}

int WriteMapSet(const std::string& root, const std::vector<MapSetGrid>& grids,
                const MapSetFileOptions& options, MapSetFilesReport* report) {
    // Checked before anything else because the folder path is made from the options.
    if (!ValidOptions(options)) return MapSetResult::kBadOptions;
    const std::string folder = MapSetDataFolder(root, options);
    if (!MakeFolders(folder)) return MapSetResult::kWriteFailed;
    if (int r = WriteMapSetIndexes(folder, grids, options, report); r != MapSetResult::kOk) return r;
    if (int r = WriteMapSetGridFiles(folder, grids, options, report); r != MapSetResult::kOk) return r;
    // Comes last, so version.dat is written only after all index and grid files have succeeded.
    return WriteMapSetVersionFile(folder, options);
}

int MapSetLevelCells(const std::vector<MapSetGrid>& grids, uint32_t level, std::vector<MapSetCell>* cells) {
    cells->clear();
    if (level >= kGridLevelCount) return MapSetResult::kBadOptions;
    Level levels[kGridLevelCount];
    // All levels are checked, so a conflict in another level also fails the call and leaves the
    // list empty.
    if (int r = BuildLevels(grids, levels); r != MapSetResult::kOk) return r;
    for (const Leaf& leaf : levels[level].leaves)
        cells->push_back({leaf.cell, leaf.depth});
    return MapSetResult::kOk;
}

bool MapSetWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteFile(path, bytes);
}

bool MapSetMakeFolders(const std::string& path) {
    return MakeFolders(path);
}
