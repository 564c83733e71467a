// Routes a trip over an installed data set as tools/route does and writes the drive along it as a GPS
// track file: a GSA line, then one RMC line per simulated second from 10:00:00, as a receiver in a car
// driving the route at its roads' speeds would send them. Play it back with
// `gpsmonitor --playback <file>`.
//
// Usage: gpssim <data set folder> <lat,lon> <lat,lon> [more stops] [-o <file>]
// Stops are decimal degrees, latitude first; the track goes to <file> (default test.gps in the current
// folder), written to a temporary file beside it and renamed into place. Prints the number of fixes
// and the simulated time. Exit status: 0 written, 1 no data set, no road near a stop, no route or the
// file cannot be written, 2 a wrong command line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dqorutil/DQorUtil.h"
#include "gpsdata/GpsSimulator.h"
#include "tools/dataset/ToolTripSet.h"
#include "trip/CTrip.h"
#include "trip/TripModule.h"

namespace {

constexpr const char* kDefaultTrack = "test.gps";
constexpr int kUsage = 2;

struct Arguments {
    std::string folder;
    std::vector<std::pair<double, double>> stops; // latitude, longitude
    std::string output = kDefaultTrack;
};

bool Parse(int argc, char** argv, Arguments* args) {
    if (argc < 2) return false;
    args->folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc) return false;
            args->output = argv[++i];
            continue;
        }
        double lat = 0, lon = 0;
        if (!ToolParseStop(argv[i], &lat, &lon)) {
            std::fprintf(stderr, "gpssim: \"%s\" is not a stop (lat,lon in degrees)\n", argv[i]);
            return false;
        }
        args->stops.emplace_back(lat, lon);
    }
    return args->stops.size() >= 2 && !args->output.empty();
}

std::string Narrow(const CWideString& text) {
    std::string s;
    for (const char16_t* p = text.GetBuffer(); *p; ++p)
        s += char(*p);
    return s;
}

// The track of the routed trip into path, through a temporary file renamed over it; the number of RMC
// lines, -1 when the file could not be written.
long WriteTrack(CTrip& trip, const std::string& path) {
    GpsSimulator simulator(&trip, nullptr, nullptr);
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return -1;
    CWideString line;
    simulator.GetGsaSentence(line);
    std::string text = Narrow(line);
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    long fixes = 0;
    while (ok && simulator.GetNextRmcSentence(line)) {
        text = Narrow(line);
        ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        ++fixes;
    }
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    std::error_code error;
    if (ok) std::filesystem::rename(temporary, path, error);
    if (!ok || error) {
        std::filesystem::remove(temporary, error);
        return -1;
    }
    return fixes;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, &args)) {
        std::fprintf(stderr, "usage: %s <data set folder> <lat,lon> <lat,lon> [more stops] [-o <file>]\n",
                     argv[0]);
        return kUsage;
    }
    // The output is a host path: made absolute before the data set becomes the device's file system.
    const std::string output = std::filesystem::absolute(args.output).string();
    const std::string folder = ToolDataFolder(args.folder);
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "gpssim: no data set folder \"%s\"\n", args.folder.c_str());
        return 1;
    }
    DQorUtil::Instance().AddRef();
    int status = 1;
    {
        ToolTripSet data(folder);
        if (!data.HasGrids()) {
            std::fprintf(stderr, "gpssim: no grids in \"%s\"\n", folder.c_str());
        } else {
            CTrip trip(1);
            bool snapped = true;
            for (const auto& [lat, lon] : args.stops) {
                StopRecord stop;
                if (!data.Snap(lat, lon, &stop)) {
                    std::fprintf(stderr, "gpssim: no road near %.6f,%.6f\n", lat, lon);
                    snapped = false;
                    break;
                }
                trip.AppendStop(stop);
            }
            Trip_GetManager();
            int32_t result = snapped ? trip.RunRoute(nullptr, false, false) : -1;
            if (snapped && result != 0) std::fprintf(stderr, "gpssim: no route (result %d)\n", result);
            if (result == 0) {
                const long fixes = WriteTrack(trip, output);
                if (fixes < 0) {
                    std::fprintf(stderr, "gpssim: cannot write \"%s\"\n", output.c_str());
                } else {
                    std::printf("%s: %ld fixes, simulated time %ld:%02ld:%02ld\n", output.c_str(), fixes,
                                fixes / 3600, fixes / 60 % 60, fixes % 60);
                    status = 0;
                }
            }
        }
    }
    DQorUtil::Instance().Release();
    return status;
}
