// Shows what a map view makes of a place: the extent fitted to the screen, the zoom shift and factors,
// the zoom radius, level and band, the grids it would draw, and where given points land on the screen
// (and where those pixels lie in the world again).
//
// Usage: mapview <data set folder> <lat,lon> <width micro-degrees> [--screen WxH] [--heading deg]
//                [--pitch p] [lat,lon ...]
// The data set folder is the importer's output folder or its data folder. The screen defaults to 240x320; the
// settings are the built-in defaults. Nothing is written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "map/MapView.h"
#include "tools/dataset/ToolDataSet.h"

namespace {

constexpr double kMicroDegrees = 1e6;
constexpr int32_t kDefaultScreenW = 240;
constexpr int32_t kDefaultScreenH = 320;
constexpr int kUsage = 2;

struct Arguments {
    std::string folder;
    GeoPoint centre{0, 0};
    int32_t width = 0;
    int32_t screenW = kDefaultScreenW;
    int32_t screenH = kDefaultScreenH;
    double heading = 0.0;
    double pitch = 0.0;
    std::vector<GeoPoint> points;
};

int32_t ToMicroDegrees(double degrees) {
    return int32_t(std::lround(degrees * kMicroDegrees));
}

bool ParsePoint(const char* text, GeoPoint* out) {
    char* end = nullptr;
    const double lat = std::strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* rest = end + 1;
    const double lon = std::strtod(rest, &end);
    if (end == rest || *end != 0) return false;
    if (!(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180)) return false;
    *out = {ToMicroDegrees(lon), ToMicroDegrees(lat)};
    return true;
}

bool ParseNumber(const char* text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(*out);
}

bool Parse(int argc, char** argv, Arguments* args) {
    if (argc < 4) return false;
    args->folder = argv[1];
    double width = 0;
    if (!ParsePoint(argv[2], &args->centre) || !ParseNumber(argv[3], &width) || width < 1 || width > 4e8)
        return false;
    args->width = int32_t(width);
    for (int i = 4; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--screen") == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &args->screenW, &args->screenH) != 2 || args->screenW <= 0 ||
                args->screenH <= 0)
                return false;
        } else if (std::strcmp(argv[i], "--heading") == 0 && hasValue) {
            if (!ParseNumber(argv[++i], &args->heading)) return false;
        } else if (std::strcmp(argv[i], "--pitch") == 0 && hasValue) {
            if (!ParseNumber(argv[++i], &args->pitch)) return false;
        } else {
            GeoPoint p;
            if (!ParsePoint(argv[i], &p)) {
                std::fprintf(stderr, "mapview: \"%s\" is not a point (lat,lon in degrees)\n", argv[i]);
                return false;
            }
            args->points.push_back(p);
        }
    }
    return true;
}

void PrintView(const MapView& view) {
    std::printf("extent: %d x %d micro-degrees (asked %d x %d)\n", view.ExtentWidth(), view.ExtentHeight(),
                view.RequestedWidth(), view.RequestedHeight());
    std::printf("scale: %.9g px per micro-degree, shift %d, kX %d, kY %d\n", view.Scale(), view.Shift(),
                view.KX(), view.KY());
    std::printf("zoom: radius %d, level %d, band %d%s\n", view.ZoomRadius(), view.ZoomLevel(),
                view.ZoomBand(), view.Is3D() ? ", 3D" : "");
    const Rect& r = view.VisibleRect();
    std::printf("visible: %.6f,%.6f to %.6f,%.6f\n", r.top / kMicroDegrees, r.left / kMicroDegrees,
                r.bottom / kMicroDegrees, r.right / kMicroDegrees);
}

void PrintGrids(MapView& view) {
    CDynArray<uint32_t> grids;
    view.ComputeVisibleGrids(grids, MapGridOptions{});
    std::printf("grids (level mask %08x): %u", view.GridLevelMask(), grids.Count());
    for (uint32_t i = 0; i < grids.Count(); ++i)
        std::printf("%s%08x", i ? " " : ": ", grids[i]);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, &args)) {
        std::fprintf(
            stderr,
            "usage: %s <data set folder> <lat,lon> <width micro-degrees> [--screen WxH] [--heading deg] "
            "[--pitch p] [lat,lon ...]\n",
            argv[0]);
        return kUsage;
    }
    const std::string folder = ToolDataFolder(args.folder);
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "mapview: no data set folder \"%s\"\n", args.folder.c_str());
        return 1;
    }
    {
        ToolDataSet data(folder);
        MapView view{MapViewSettings{}};
        view.SetGridIndexes(&data.Indexes());
        view.SetScreenRect(Rect{0, 0, args.screenW, args.screenH}, false);
        view.SetPerspective(args.pitch);
        const int32_t half = args.width / 2;
        view.SetExtent(Rect{args.centre.x - half, args.centre.y - half, args.centre.x + args.width - half,
                            args.centre.y + args.width - half});
        view.Rotate(args.heading);
        PrintView(view);
        PrintGrids(view);
        for (const GeoPoint& p : args.points) {
            GeoPoint screen;
            GeoPoint back;
            view.WorldToScreen(&p, &screen, 1);
            view.ScreenToWorld(&screen, &back, 1);
            std::printf("%.6f,%.6f -> %d,%d -> %.6f,%.6f\n", p.y / kMicroDegrees, p.x / kMicroDegrees,
                        screen.x, screen.y, back.y / kMicroDegrees, back.x / kMicroDegrees);
        }
    }
    return 0;
}
