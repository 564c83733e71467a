// Shows what a map view makes of a place: the extent fitted to the screen, the zoom shift and factors,
// the zoom radius, level and band, the grids it would draw, and where given points land on the screen
// (and where those pixels lie in the world again).
//
// Usage: mapview <data set folder> <lat,lon> <width micro-degrees> [--screen WxH] [--heading deg]
//                [--pitch p] [lat,lon ...]
//        mapview <data set folder> --initial [--last <lat,lon>] [--home <lat,lon>] [--recent <lat,lon>]
// The data set folder is the importer's output folder or its data folder. The screen defaults to 240x320; the
// settings are the built-in defaults. Nothing is written.
//
// --initial prints where a map opens without a fix: "initial last|home|work|recent|startup <lat>,<lon>
// radius <miles>", or "initial largest extent <left>,<top>,<right>,<bottom>" (micro-degrees) around the
// largest city; the last known position and the saved stops are the ones given.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/StopRecord.h"
#include "map/MapInitialView.h"
#include "map/MapView.h"
#include "region/RegionTables.h"
#include "stopmgr/StopList.h"
#include "tools/dataset/ToolDataSet.h"

namespace {

// Scales between degrees and the whole micro-degrees a GeoPoint holds.
constexpr double kMicroDegrees = 1e6;
constexpr int32_t kDefaultScreenW = 240;
constexpr int32_t kDefaultScreenH = 320;
// The exit status for bad arguments, kept apart from the 1 given for a missing data folder.
constexpr int kUsage = 2;

// centre and points hold longitude in x and latitude in y. width is in micro-degrees and is used
// for both sides of the extent asked for.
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

// Rounded because a product such as 47.123456 times a million can land just below the whole
// number, and a plain cast would then lose one.
int32_t ToMicroDegrees(double degrees) {
    return int32_t(std::lround(degrees * kMicroDegrees));
}

// Reads latitude first but stores longitude first: "47.5,8.25" gives {8250000, 47500000}. out is
// left alone on failure.
bool ParsePoint(const char* text, GeoPoint* out) {
    char* end = nullptr;
    const double lat = std::strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* rest = end + 1;
    const double lon = std::strtod(rest, &end);
    if (end == rest || *end != 0) return false;
    // Written as a negated range so that "nan", which strtod accepts, is refused too: each
    // comparison with it is false.
    if (!(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180)) return false;
    *out = {ToMicroDegrees(lon), ToMicroDegrees(lat)};
    return true;
}

// The whole text must be one finite number; end != text refuses an empty one. out is written even
// when the answer is false.
bool ParseNumber(const char* text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(*out);
}

// After the folder, centre and width, options and points may come in any order. A repeated option
// overrides the earlier one, while points add up in the order given.
bool Parse(int argc, char** argv, Arguments* args) {
    if (argc < 4) return false;
    args->folder = argv[1];
    double width = 0;
    // The upper limit keeps the cast below within an int32_t. A fraction is dropped there, so
    // 1500.9 becomes 1500.
    if (!ParsePoint(argv[2], &args->centre) || !ParseNumber(argv[3], &width) || width < 1 || width > 4e8)
        return false;
    args->width = int32_t(width);
    for (int i = 4; i < argc; ++i) {
        // An option given last has no value, matches none of the option branches and is reported
        // as a bad point.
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
            // Whatever is not an option with a value is tried as a point, so a southern latitude
            // such as "-33.9,151.2" is read properly despite its leading '-'.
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
    // Top and bottom are latitudes and left and right longitudes, so each corner prints latitude
    // first, like the points on the command line.
    const Rect& r = view.VisibleRect();
    std::printf("visible: %.6f,%.6f to %.6f,%.6f\n", r.top / kMicroDegrees, r.left / kMicroDegrees,
                r.bottom / kMicroDegrees, r.right / kMicroDegrees);
}

// The count comes first, then the ids in hexadecimal: two grids end the line with "2: 0000000a
// 0000000b", and none ends it with a bare "0".
void PrintGrids(MapView& view) {
    CDynArray<uint32_t> grids;
    view.ComputeVisibleGrids(grids, MapGridOptions{});
    std::printf("grids (level mask %08x): %u", view.GridLevelMask(), grids.Count());
    for (uint32_t i = 0; i < grids.Count(); ++i)
        std::printf("%s%08x", i ? " " : ": ", grids[i]);
    std::printf("\n");
}

// hasLast tells a missing position from one given as 0,0, which is a valid place.
struct InitialArguments {
    bool hasLast = false;
    GeoPoint last{0, 0};
    std::vector<std::pair<uint8_t, GeoPoint>> favourites;
    std::vector<GeoPoint> recents;
};

// Starts at 3, past the folder and --initial, and takes arguments in pairs. An option without a
// point fails. A repeated --last replaces the earlier one, while --home and --recent add another
// stop each time.
bool ParseInitial(int argc, char** argv, InitialArguments* args) {
    for (int i = 3; i < argc; ++i) {
        if (i + 1 >= argc) return false;
        GeoPoint p;
        if (!ParsePoint(argv[i + 1], &p)) return false;
        if (std::strcmp(argv[i], "--last") == 0) {
            args->hasLast = true;
            args->last = p;
        } else if (std::strcmp(argv[i], "--home") == 0) {
            args->favourites.push_back({kStopCodeHome, p});
        } else if (std::strcmp(argv[i], "--recent") == 0) {
            args->recents.push_back(p);
        } else {
            return false;
        }
        // Steps over the point just read; the loop's own ++i then reaches the next option.
        ++i;
    }
    return true;
}

const char* PlaceName(MapInitialPlace place) {
    switch (place) {
    case MapInitialPlace::kLast:
        return "last";
    case MapInitialPlace::kHome:
        return "home";
    case MapInitialPlace::kWork:
        return "work";
    case MapInitialPlace::kRecent:
        return "recent";
    case MapInitialPlace::kStartup:
        return "startup";
    // Leaves the switch for the return below, which also names a value outside the enum.
    case MapInitialPlace::kLargest:
        break;
    }
    return "largest";
}

// The record is reset before the fields are set, so those not named here hold the reset's values.
// The name starts with one character made from the code: a code of 3 gives u'3'.
StopRecord StopAt(GeoPoint p, uint8_t code) {
    StopRecord r;
    ResetStopRecord(&r);
    r.Longitude = p.x;
    r.Latitude = p.y;
    r.Code = code;
    r.Name[0] = char16_t(u'0' + code);
    return r;
}

// Returns the program's exit status, which main passes on unchanged.
int ShowInitial(const std::string& given, const InitialArguments& args) {
    const std::string folder = ToolDataFolder(given);
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "mapview: no data set folder \"%s\"\n", given.c_str());
        return 1;
    }
    ToolDataSet data(folder);
    region::RegionTables tables;
    tables.Load(region::RegionSettings::FromConfigStore());
    // Everything the two callbacks below need, reached through one ctx pointer because they
    // capture nothing. It lives on this stack frame, so sources must not be used after the
    // function returns.
    struct Lists {
        const InitialArguments* args;
        StopList favourites{StopList::kFavorites, CWideString(), u"favorites.lst", u"", true, 0};
        StopList recents{StopList::kRecents, CWideString(), u"recents.lst", u"", true, 0};
    } lists{&args};
    for (const auto& [code, p] : args.favourites)
        lists.favourites.AddStop(StopAt(p, code), false, false);
    for (const GeoPoint& p : args.recents)
        lists.recents.AddStop(StopAt(p, kStopCodeOrdinary), false, false);
    MapInitialViewSources sources;
    sources.ctx = &lists;
    // Longitude is handed over first. With no --last it returns 0 and leaves both outputs
    // untouched.
    sources.lastKnown = [](void* ctx, int32_t* lon, int32_t* lat) {
        const InitialArguments& a = *static_cast<Lists*>(ctx)->args;
        if (!a.hasLast) return 0;
        *lon = a.last.x;
        *lat = a.last.y;
        return 1;
    };
    // Any list number other than these two gets a null pointer.
    sources.stopList = [](void* ctx, int32_t n) -> StopList* {
        auto* l = static_cast<Lists*>(ctx);
        return n == StopList::kFavorites ? &l->favourites : n == StopList::kRecents ? &l->recents : nullptr;
    };
    sources.places.registry = &data.Registry();
    // These are pointers into data and tables, so both have to live until MapInitialView_Choose is
    // done.
    sources.places.links = {&data.Indexes(), &data.Manager(), &tables};
    const MapInitialChoice c = MapInitialView_Choose(sources);
    // The largest city is described by an extent, printed in raw micro-degrees. The other places
    // are a point and a radius, printed in degrees with the latitude first.
    if (c.place == MapInitialPlace::kLargest)
        std::printf("initial largest extent %d,%d,%d,%d\n", c.extent.left, c.extent.top, c.extent.right,
                    c.extent.bottom);
    else
        std::printf("initial %s %.6f,%.6f radius %.2f\n", PlaceName(c.place), c.point.y / kMicroDegrees,
                    c.point.x / kMicroDegrees, double(c.radius));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Tested before Parse, which would try to read "--initial" as the centre point and fail.
    if (argc >= 3 && std::strcmp(argv[2], "--initial") == 0) {
        InitialArguments initial;
        if (!ParseInitial(argc, argv, &initial)) {
            std::fprintf(stderr,
                         "usage: %s <data set folder> --initial [--last <lat,lon>] [--home <lat,lon>] "
                         "[--recent <lat,lon>]\n",
                         argv[0]);
            return kUsage;
        }
        return ShowInitial(argv[1], initial);
    }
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
        // Names the folder as the user typed it, not the one ToolDataFolder made of it.
        std::fprintf(stderr, "mapview: no data set folder \"%s\"\n", args.folder.c_str());
        return 1;
    }
    {
        ToolDataSet data(folder);
        MapView view{MapViewSettings{}};
        view.SetGridIndexes(&data.Indexes());
        // The screen is set ahead of the extent because the extent is fitted to its shape.
        view.SetScreenRect(Rect{0, 0, args.screenW, args.screenH}, false);
        view.SetPerspective(args.pitch);
        // The far sides use width - half, so an odd width is kept whole: 5 reaches from centre - 2
        // to centre + 3.
        const int32_t half = args.width / 2;
        view.SetExtent(Rect{args.centre.x - half, args.centre.y - half, args.centre.x + args.width - half,
                            args.centre.y + args.width - half});
        // The heading is applied to the extent already set, and before anything is printed, so the
        // view, the grids and the points all show the turned map.
        view.Rotate(args.heading);
        PrintView(view);
        PrintGrids(view);
        for (const GeoPoint& p : args.points) {
            GeoPoint screen;
            GeoPoint back;
            // The screen position is held in whole pixels, so the point converted back can differ
            // from the one given by a part of a pixel; the printed line shows by how much.
            view.WorldToScreen(&p, &screen, 1);
            view.ScreenToWorld(&screen, &back, 1);
            std::printf("%.6f,%.6f -> %d,%d -> %.6f,%.6f\n", p.y / kMicroDegrees, p.x / kMicroDegrees,
                        screen.x, screen.y, back.y / kMicroDegrees, back.x / kMicroDegrees);
        }
    }
    return 0;
}
