// Measures map matching on a simulated drive: routes a trip over an installed data set as tools/route
// does, drives its links one sample a second at their speeds, adds Gaussian noise to positions and
// headings, and matches the samples in order as guidance does (or each alone with --plain), each
// judged against the link it truly lies on.
//
// Usage: mapmatch <data set folder> <lat,lon> <lat,lon> [more stops] [--noise <m>] [--heading-noise <deg>]
//                 [--seed <n>] [--plain]
// Defaults: 10 m of noise in each of east and north, 5 degrees of heading noise, seed 1. The last line
// reads "match: <n> fixes, <k> on the true link (<p> %), <d> in its direction, mean error <m> m, <us> us a
// fix". Nothing is written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "region/RegionTables.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/matchdrive/SimulatedDrive.h"

namespace {

constexpr double kMicroDegrees = 1e6;
constexpr double kDefaultNoiseMetres = 10.0;
constexpr double kDefaultHeadingNoise = 5.0;
constexpr uint32_t kDefaultSeed = 1;
constexpr int kUsage = 2;

struct Arguments {
    std::string folder;
    std::vector<GeoPoint> stops;
    double noise = kDefaultNoiseMetres;
    double headingNoise = kDefaultHeadingNoise;
    uint32_t seed = kDefaultSeed;
    bool plain = false;
};

bool ParseStop(const char* text, GeoPoint* out) {
    char* end = nullptr;
    const double lat = std::strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* rest = end + 1;
    const double lon = std::strtod(rest, &end);
    if (end == rest || *end != 0 || !(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180)) return false;
    *out = {int32_t(std::lround(lon * kMicroDegrees)), int32_t(std::lround(lat * kMicroDegrees))};
    return true;
}

bool ParseValue(const char* text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(*out) && *out >= 0;
}

bool Parse(int argc, char** argv, Arguments* args) {
    if (argc < 4) return false;
    args->folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        double value = 0;
        if (std::strcmp(argv[i], "--plain") == 0) {
            args->plain = true;
        } else if (std::strcmp(argv[i], "--noise") == 0 && hasValue) {
            if (!ParseValue(argv[++i], &args->noise)) return false;
        } else if (std::strcmp(argv[i], "--heading-noise") == 0 && hasValue) {
            if (!ParseValue(argv[++i], &args->headingNoise)) return false;
        } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue) {
            if (!ParseValue(argv[++i], &value) || value > UINT32_MAX) return false;
            args->seed = uint32_t(value);
        } else {
            GeoPoint stop;
            if (!ParseStop(argv[i], &stop)) {
                std::fprintf(stderr, "mapmatch: \"%s\" is not a stop (lat,lon in degrees)\n", argv[i]);
                return false;
            }
            args->stops.push_back(stop);
        }
    }
    return args->stops.size() >= 2;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, &args)) {
        std::fprintf(stderr,
                     "usage: %s <data set folder> <lat,lon> <lat,lon> [more stops] [--noise <m>] "
                     "[--heading-noise <deg>] [--seed <n>] [--plain]\n",
                     argv[0]);
        return kUsage;
    }
    const std::string folder = ToolDataFolder(args.folder);
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "mapmatch: no data set folder \"%s\"\n", args.folder.c_str());
        return 1;
    }
    int status = 1;
    {
        ToolDataSet data(folder);
        region::RegionTables tables;
        tables.Load(region::RegionSettings::FromConfigStore());
        const NearestLinkSources sources{&data.Indexes(), &data.Manager(), &tables};
        std::vector<DriveSegment> segments;
        std::string error;
        if (!data.HasGrids()) {
            std::fprintf(stderr, "mapmatch: no grids in \"%s\"\n", folder.c_str());
        } else if (RouteDrive(args.stops, sources, &segments, &error) != 0) {
            std::fprintf(stderr, "mapmatch: %s\n", error.c_str());
        } else {
            std::vector<DriveSample> samples = SampleDrive(segments, sources);
            AddDriveNoise(samples, args.noise, args.headingNoise, args.seed);
            std::printf("route: %zu links, %zu samples; noise %.1f m, %.1f degrees, seed %u%s\n",
                        segments.size(), samples.size(), args.noise, args.headingNoise, args.seed,
                        args.plain ? ", plain" : "");
            const MatchTally tally = MatchDrive(samples, segments, sources, args.plain);
            std::printf("%s\n", MatchTallyLine(tally).c_str());
            status = 0;
        }
    }
    return status;
}
