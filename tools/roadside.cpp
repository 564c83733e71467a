// roadside <data set folder> <lat,lon>...: the roadside-assistance club of each point, as the roadside
// screen asks for it: the club table of the set's info/roadside_asst.xml for its current data region,
// the point snapped to the nearest road and that road's country looked up. Prints one line per point,
// "club <country code> <club> | <service> | <phone> | <icon>" or "no club". Exit status 1 on a bad
// argument or a folder without map data.
#include <cmath>
#include <cstdio>
#include <string>

#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "qorapp/qorroadside/RoadsideClubs.h"
#include "tools/dataset/ToolDataSet.h"

namespace {

constexpr double kMicroDegrees = 1e6;

const char* Narrow(const CWideString& text) {
    return text.GetNarrowText() ? text.GetNarrowText() : "";
}

int Usage() {
    std::fprintf(stderr, "usage: roadside <data set folder> <lat,lon>...\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    for (int i = 2; i < argc; ++i) {
        double lat = 0, lon = 0;
        if (!ToolParseStop(argv[i], &lat, &lon)) {
            std::fprintf(stderr, "roadside: '%s' is no point (lat,lon in degrees)\n", argv[i]);
            return 1;
        }
    }
    ToolDataSet set(ToolDataFolder(argv[1]), true);
    if (!set.HasGrids()) {
        std::fprintf(stderr, "roadside: no map data in %s\n", argv[1]);
        return 1;
    }
    RoadsideClubs* clubs = MakeLoadedRoadsideClubs();
    if (clubs == nullptr) return 1;
    for (int i = 2; i < argc; ++i) {
        double lat = 0, lon = 0;
        ToolParseStop(argv[i], &lat, &lon);
        RoadsideClub club;
        if (clubs->FindForLocation(int32_t(std::lround(lat * kMicroDegrees)), int32_t(std::lround(lon * kMicroDegrees)),
                                   club)) {
            std::printf("club %d %s | %s | %s | %s\n", int(club.countryCode), Narrow(club.clubName),
                        Narrow(club.serviceName), Narrow(club.phone), Narrow(club.iconName));
        } else {
            std::printf("no club\n");
        }
    }
    HeapDelete(clubs);
    return 0;
}
