// The map-set command: writes installed data sets for tests, benchmarks and trying the navigator out.
//
// Usage: mapset lattice --links N [--spacing METRES] [--storage plain|compressed|both] [--region CODE]
//                       <folder>
// Writes a synthetic lattice of N links (Lattice.h) as the data set of the region (default "NA") below
// the folder: <folder>/<region>/data. Written into the "trovela" folder of a device root, it is the data
// set the program and tools/datasetinfo find on that device. Prints what was written and how long it
// took. Exit status 0 on success, 1 on a failure, 2 on bad usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/mapset/Lattice.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr unsigned long kMaxLinks = 100000000;

struct Arguments {
    LatticeOptions lattice;
    MapSetFileOptions files;
    std::string folder;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: mapset lattice --links N [--spacing METRES] [--storage plain|compressed|both] "
                 "[--region CODE] <folder>\n");
    return kExitUsage;
}

bool ReadCount(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v == 0 || v > max) return false;
    *out = v;
    return true;
}

bool ReadStorage(const std::string& text, MapSetStorage* out) {
    if (text == "plain")
        *out = MapSetStorage::kPlain;
    else if (text == "compressed")
        *out = MapSetStorage::kCompressed;
    else if (text == "both")
        *out = MapSetStorage::kBoth;
    else
        return false;
    return true;
}

bool ParseArguments(int argc, char** argv, Arguments* args) {
    if (argc < 2 || std::strcmp(argv[1], "lattice") != 0) return false;
    bool haveLinks = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        unsigned long n = 0;
        if (a == "--links" && hasValue && ReadCount(argv[++i], kMaxLinks, &n)) {
            args->lattice.links = uint32_t(n);
            haveLinks = true;
        } else if (a == "--spacing" && hasValue && ReadCount(argv[++i], 1000000, &n)) {
            args->lattice.spacingMetres = int32_t(n);
        } else if (a == "--storage" && hasValue) {
            if (!ReadStorage(argv[++i], &args->files.storage)) return false;
        } else if (a == "--region" && hasValue) {
            args->files.regionCode = argv[++i];
        } else if (!a.empty() && a[0] != '-' && args->folder.empty()) {
            args->folder = a;
        } else {
            return false;
        }
    }
    return haveLinks && !args->folder.empty();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!ParseArguments(argc, argv, &args)) return Usage();
    const auto start = std::chrono::steady_clock::now();
    RoadNetwork network;
    if (MakeLattice(args.lattice, &network) != 0) {
        std::fprintf(stderr, "mapset: a lattice of %u links with %d m spacing does not fit the world\n",
                     args.lattice.links, args.lattice.spacingMetres);
        return kExitFailed;
    }
    MapSetBuild build;
    MapSetFilesReport report;
    int filesResult = MapSetResult::kOk;
    const int r = WriteRoadNetworkMapSet(args.folder, network, MapSetBuildOptions(), args.files, &build,
                                         &report, &filesResult);
    if (r != MapSetBuildResult::kOk) {
        std::fprintf(stderr, "mapset: writing the data set failed (%d, files %d)\n", r, filesResult);
        return kExitFailed;
    }
    std::printf("%u links, %u nodes, %zu grids in %s\n", network.LinkCount(), network.NodeCount(),
                build.grids.size(), MapSetDataFolder(args.folder, args.files).c_str());
    for (uint32_t level = 0; level < kGridLevelCount; ++level)
        std::printf("level %u: %u grids in %u cells\n", level, report.gridsPerLevel[level],
                    report.cellsPerLevel[level]);
    std::printf("plain %llu bytes, compressed %llu bytes, %.1f s\n", (unsigned long long)report.plainBytes,
                (unsigned long long)report.compressedBytes, SecondsSince(start));
    return 0;
}
