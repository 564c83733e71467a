// maprender: draws one frame of a map view over an installed data set into a PNG.
//
//   maprender <data set folder> [--center <lat>,<lon> --zoom <1-12>] [--size <w>x<h>] [--pitch <deg>]
//             [--stops <lat>,<lon>[;<lat>,<lon>...] [--arrow <n>]] [--position <lat>,<lon>,<heading>]
//             [--route <lat>,<lon> <lat>,<lon>] [--hit <x>,<y>] [--line <lat>,<lon>:<lat>,<lon>]...
//             [--zoominfo] [--viewer-location <lat>,<lon>]... --out <file.png>
//
// The view, its 16-bit surfaces (of the graphics engine's display, opened headless) and its drawer tree
// come from the map configuration in content/map ("map.cfg": one section per drawer), its looks from
// the day sheet of content/styles, and its pictures (flags, the sky) from the skin beside the program.
// With --stops the points are snapped to their nearest roads and become the stops of a trip of the trip
// manager, which is routed and handed to the map with Map_AddTripRoute: the route line runs along it
// and the stop flags stand on the stops; --route <a> <b> is --stops "<a>;<b>". Without --center and
// --zoom the view shows the route's bounds.
// It prints
//   frame <w>x<h>: <links> links in <grids> grids, <ms> ms
// and answers 0, or 1 with a message for an unreadable data set, a bad size or an unwritable output.
// The frame is drawn the way a screen draws its map: a map instance made from the "map" section, sized,
// centred and redrawn. Pitched (--pitch: the view's perspective value; the configured 3D maps use 8),
// the centre point is placed where the driving map keeps the vehicle in 3D, low on the screen with the
// road ahead of it up to the sky line; the view's own centre then lies far ahead, as it does in the
// program. With --pick <x>,<y> [--kinds <mask>] the road network drawer picks at the screen point
// from the stored grids (mask bits 1 links, 2 nodes, 4 shape points; 1 by default) and it prints
//   pick link <grid>/<link> at <percent> distance <d> segment <s>, pick node <grid>/<node> distance <d>,
//   pick shape <grid>/<index> link <l> or pick none
// and with --pick-rect <lat>,<lon>:<lat>,<lon> "rect <n> links <m> nodes" (a link once per segment
// that meets the rectangle). With --hit it then asks that instance what lies at the screen point and prints
//   hit <kind> at <lat>,<lon>
// with the kind "road", "place", "city", "traffic", another kind's bit in hex, or "none"; with --stops
// "stops <n> on the map", "route <points> points in <runs> runs" (what the route drawer drew) and
// "arrow <points> points" (the arrow of manoeuvre --arrow, default 1, the first turn, as manoeuvre 0 is
// the start; 0 points when it is not drawn). The vehicle chevron stands where guidance puts it: a fix
// at --position (heading in degrees, 30 mph), or at the route's start heading for the second stop;
// then "chevron <x>,<y>" gives its screen point. Pitched, "sky <drawn 0|1> horizon at <x>,<y>" says
// whether the sky picture was drawn and where the horizon band's corner is. With --steps "<op>;<op>;..." it
// then runs map control functions on the map (tools/mapsteps/MapSteps.h; "route" frames the routed trip),
// drawing <out>-<n>.png after each and printing
//   step <n> <op>: <code>, centre <lat>,<lon>, level <z>, heading <h>
// With --traffic <url> (and --user, --password-file) the flow layer is shown: the first frame asks the
// live service for the flow of the visible grids, the tool waits for the answers, draws again and
// prints "flow <n> bands in <g> grids".
// With --vehicle truck[:height=<m>,width=<m>,length=<m>,weight=<t>] the trip (made when there are no
// stops) becomes the current trip and a truck of those dimensions; the sign layers then print
//   truck signs <n>: <icon> (<x>,<y>), ...
//   hazmat signs <m>
// and a --hit on a truck sign "hit truck at <lat>,<lon>: <street>: <label> <text>; ...". --units mi|km
// picks the distance unit; "distance marks <n>" counts the marks to the next stop along the route, from
// the --position's place on it (the maneuver and link guidance would find) or from the start.
// "ground <LandArea|Water>: coast <s> sets, <p> points" says what the ground layer painted; each
// --probe <lat>,<lon> (repeatable) prints "probe <lat>,<lon>: <x>,<y> 0x<rrggbb>", the picture's pixel
// there. Each --line adds a line of the line overlay (Map_AddLine: red, 6 pixels, at every zoom level)
// and prints "lines <n> drawn"; --zoominfo adds the zoom information layer and prints
// "zoominfo "<zoom line>" "<centre line>"". --image bmp|gif writes the map instance's image file (as
// client programs get it) in place of the PNG; --title <text> gives that image the map's title (the
// "MapTitle" drawer, across its top). Each --viewer-location puts a place into a stop pair of the run's own
// that the map viewer's layer ("MapViewerSearch") marks, and prints "viewer marks <n> drawn".
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/GeoMath.h"
#include "grfxengine/GrfxEngineModule.h"
#include "guidance/GuidanceMapDrawers.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "language/Translation.h"
#include "map/ArrowDrawer.h"
#include "map/ShapeDrawer.h"
#include "traffic/TrafficFlowDrawer.h"
#include "tools/flowtraffic/MapFlowTraffic.h"
#include "map/ChevronDrawer.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapControl.h"
#include "map/MapDrawer.h"
#include "map/MapInstance.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/LinkLabelDrawer.h"
#include "map/LinkSignDrawer.h"
#include "map/DiagnosticDrawers.h"
#include "map/DistMarkerDrawer.h"
#include "map/LineOverlayDrawer.h"
#include "map/NetworkDrawer.h"
#include "map/RouteShield.h"
#include "map/ShieldDrawer.h"
#include "map/SkyDrawer.h"
#include "map/AvoidFavorDrawer.h"
#include "map/BackgroundDrawer.h"
#include "map/CityDrawer.h"
#include "map/PlaceDrawer.h"
#include "map/PolygonDrawer.h"
#include "map/RouteDrawer.h"
#include "map/StopDrawer.h"
#include "app/AppHub.h"
#include "qorapp/qorlivemain/friendsmap/MapViewerLocationDrawer.h"
#include "platform/display/Panel.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/window/Screen.h"
#include "platform/window/Window.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/dataset/ToolTripSet.h"
#include "tools/mapsteps/MapSteps.h"
#include "tools/mapsteps/MapToolSetup.h"
#include "tools/stylesheet/StyleSheetText.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr const char* kMapSection = "map";
// --line and --zoominfo add their layers after every configured one.
constexpr int32_t kAddedLayerOrder = 100;
// The lines of --line: red, 6 pixels, two thirds opaque, at every zoom level.
constexpr int32_t kLineWidth = 6;
constexpr uint32_t kLineColour = 0x0000E0;
constexpr int32_t kLineAlpha = 170;
constexpr int32_t kMaxSide = kMaxFrameSide;
constexpr int64_t kCacheBudget = 16 << 20;
// How long --traffic waits for the live service to answer what the first frame asked for.
constexpr uint32_t kTrafficWaitMs = 120000;
// Half the width of the area shown at each zoom step, micro-degrees: zoom 12 shows about 500 m.
constexpr int32_t kStreetHalfWidth = 3000;
constexpr uint32_t kAnyHit = 0xFFFFFFFF;
// The driving map's space below the vehicle in 3D, percent of the screen height ("GPS\ChevronBufferPct3d"),
// taken in 64ths of the height as the driving map takes it.
constexpr const char* kVehicleMarginKey = "ChevronBufferPct3d";
constexpr int32_t kScreenUnits = 64;
constexpr size_t kMaxStops = 50;
// The share of the stops' span added on each side when the view is fitted to them, and the least half
// width shown (micro-degrees) so that a single stop or two on one spot still show their streets.
constexpr int64_t kFitMarginPercent = 15;
constexpr int64_t kFitMinHalf = 1500;

namespace win = platform::window;

struct Arguments {
    std::string folder;
    double lat = 0, lon = 0;
    bool centred = false;
    int zoom = 0;
    bool turnSigns = false; // --turn-signs 1: the no-turn signs drawn (a user setting, off by default)
    int32_t width = 480, height = 272;
    double pitch = 0;
    std::string out;
    bool hit = false;
    int32_t hitX = 0, hitY = 0;
    bool pick = false; // --pick: the road network drawer's own pick at a screen point
    int32_t pickX = 0, pickY = 0;
    uint32_t pickKinds = 1;
    bool pickRect = false; // --pick-rect: its selection in a world rectangle
    double rectLat1 = 0, rectLon1 = 0, rectLat2 = 0, rectLon2 = 0;
    std::vector<std::pair<double, double>> stops; // latitude, longitude
    int32_t arrow = 1; // the manoeuvre whose arrow is drawn: the first turn (manoeuvre 0 is the start)
    bool positioned = false;
    double positionLat = 0, positionLon = 0, heading = 0;
    std::vector<MapStep> steps;
    // --traffic: the live service's endpoint, and its account.
    MapFlowTraffic::Options traffic;
    std::vector<std::pair<double, double>> avoid, favour; // latitude, longitude of roads to mark
    std::vector<std::pair<double, double>> probes;        // latitude, longitude of pixels to print
    // --vehicle truck[:...]: the trip's vehicle a truck of these dimensions (0: the trip's own).
    bool truck = false;
    double truckHeight = 0, truckWidth = 0, truckLength = 0, truckWeight = 0; // metres, tonnes
    int32_t units = -1; // --units: 0 miles, 1 kilometres, -1 the setting's
    int32_t image = 0;  // --image: the map instance's BMP (1) or GIF (2) file written instead of the PNG
    std::u16string title; // --title: the image's title
    // --line <lat>,<lon>:<lat>,<lon> (repeatable): lines of the line overlay, added to the map's layers.
    std::vector<std::pair<GeoPoint, GeoPoint>> lines;
    bool zoomInfo = false; // --zoominfo: the zoom information layer added
    // --viewer-location <lat>,<lon> (repeatable): the places the map viewer's layer marks.
    std::vector<std::pair<double, double>> viewerLocations;
};

// "truck" or "truck:height=4.5,width=2.5,length=16,weight=12" (metres, tonnes; each at most once, any
// order, every value above 0 and below 100 m or 100 t).
bool ParseVehicle(const char* text, Arguments* a) {
    std::string rest = text;
    if (rest.rfind("truck", 0) != 0) return false;
    rest = rest.substr(5);
    a->truck = true;
    if (rest.empty()) return true;
    if (rest[0] != ':') return false;
    rest = rest.substr(1);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string one = rest.substr(0, comma);
        const size_t eq = one.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = one.substr(0, eq), value = one.substr(eq + 1);
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != 0 || !(v > 0 && v < 100)) return false;
        double* field = key == "height"   ? &a->truckHeight
                        : key == "width"  ? &a->truckWidth
                        : key == "length" ? &a->truckLength
                        : key == "weight" ? &a->truckWeight
                                          : nullptr;
        if (field == nullptr || *field != 0) return false;
        *field = v;
        if (comma == std::string::npos) break;
        rest = rest.substr(comma + 1);
        if (rest.empty()) return false;
    }
    return true;
}

// "<lat>,<lon>,<heading>" on the earth, the heading any finite number of degrees.
bool ParsePosition(const char* text, double* lat, double* lon, double* heading) {
    char tail = 0;
    if (std::sscanf(text, "%lf,%lf,%lf%c", lat, lon, heading, &tail) != 3) return false;
    return std::isfinite(*heading) && *lat >= -90 && *lat <= 90 && *lon >= -180 && *lon <= 180;
}

// "<lat>,<lon>[;<lat>,<lon>...]": at most kMaxStops points on the earth.
bool ParseStops(const char* text, std::vector<std::pair<double, double>>* out) {
    std::string rest = text;
    out->clear();
    while (true) {
        const size_t semi = rest.find(';');
        const std::string one = rest.substr(0, semi);
        double lat = 0, lon = 0;
        if (!ToolParseStop(one.c_str(), &lat, &lon) || out->size() >= kMaxStops) return false;
        out->push_back({lat, lon});
        if (semi == std::string::npos) return true;
        rest = rest.substr(semi + 1);
    }
}

// "<x>,<y>": two whole numbers of pixels (a point off the frame hits nothing).
bool ParsePoint(const char* text, int32_t* x, int32_t* y) {
    char* end = nullptr;
    const long a = std::strtol(text, &end, 10);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    const long b = std::strtol(second, &end, 10);
    if (end == second || *end != 0 || a < -kMaxSide || a > kMaxSide || b < -kMaxSide || b > kMaxSide) return false;
    *x = int32_t(a);
    *y = int32_t(b);
    return true;
}

// One UTF-16 unit of the BMP as UTF-8 (the names the tool prints).
void AppendUtf8Char(std::string& out, char16_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string HitKindName(uint32_t kind) {
    switch (kind) {
    case 0: return "none";
    case 0x1: return "road";
    case 0x8: return "place";
    case 0x10: return "city";
    case 0x4000: return "traffic";
    case TruckRestrictionDrawer::kHitKind: return "truck";
    case HazmatDrawer::kHitKind: return "hazmat";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", unsigned(kind));
        return text;
    }
    }
}

// What the network drawer picks at the screen point (relative to the view).
void PrintPick(NetworkDrawer& network, const MapView& view, const Arguments& a) {
    const RectPoint origin = view.ScreenOrigin();
    NetworkHit hit{};
    network.HitTestPoint(RectPoint{a.pickX - origin.x, a.pickY - origin.y}, &hit, a.pickKinds);
    switch (hit.kind) {
    case 1:
        std::printf("pick link %d/%d at %d distance %d segment %d\n", hit.grid, hit.index, hit.percentOrLink,
                    hit.distance, hit.shape);
        break;
    case 2:
        std::printf("pick node %d/%d distance %d\n", hit.grid, hit.index, hit.distance);
        break;
    case 4:
        std::printf("pick shape %d/%d link %d\n", hit.grid, hit.index, hit.percentOrLink);
        break;
    default:
        std::printf("pick none\n");
        break;
    }
}

// 0 parsed, else the message has been printed and the answer is the exit status.
int Parse(int argc, char** argv, Arguments* a) {
    if (argc < 2) return 2;
    a->folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--zoominfo") {
            a->zoomInfo = true;
            continue;
        }
        if (i + 1 >= argc) return 2;
        const char* value = argv[++i];
        if (opt == "--center") {
            if (!ToolParseStop(value, &a->lat, &a->lon)) {
                std::fprintf(stderr, "maprender: \"%s\" is no <lat>,<lon>\n", value);
                return 1;
            }
            a->centred = true;
        } else if (opt == "--zoom") {
            char* end = nullptr;
            a->zoom = int(std::strtol(value, &end, 10));
            if (*end != 0 || a->zoom < 1 || a->zoom > 12) {
                std::fprintf(stderr, "maprender: zoom \"%s\" is not 1-12\n", value);
                return 1;
            }
        } else if (opt == "--size") {
            if (!ParseSize(value, &a->width, &a->height)) {
                std::fprintf(stderr, "maprender: size \"%s\" is not <w>x<h> with sides 1-%d\n", value, int(kMaxSide));
                return 1;
            }
        } else if (opt == "--pitch") {
            char* end = nullptr;
            a->pitch = std::strtod(value, &end);
            if (*end != 0 || !(a->pitch >= 0 && a->pitch < 90)) {
                std::fprintf(stderr, "maprender: pitch \"%s\" is not 0-89 degrees\n", value);
                return 1;
            }
        } else if (opt == "--hit") {
            if (!ParsePoint(value, &a->hitX, &a->hitY)) {
                std::fprintf(stderr, "maprender: \"%s\" is no <x>,<y> screen point\n", value);
                return 1;
            }
            a->hit = true;
        } else if (opt == "--pick") {
            if (!ParsePoint(value, &a->pickX, &a->pickY)) {
                std::fprintf(stderr, "maprender: \"%s\" is no <x>,<y> screen point\n", value);
                return 1;
            }
            a->pick = true;
        } else if (opt == "--kinds") {
            char* end = nullptr;
            const long kinds = std::strtol(value, &end, 0);
            if (*end != 0 || kinds < 1 || kinds > 7) {
                std::fprintf(stderr, "maprender: kinds \"%s\" is not 1-7\n", value);
                return 1;
            }
            a->pickKinds = uint32_t(kinds);
        } else if (opt == "--pick-rect") {
            const std::string corners = value;
            const size_t colon = corners.find(':');
            if (colon == std::string::npos ||
                !ToolParseStop(corners.substr(0, colon).c_str(), &a->rectLat1, &a->rectLon1) ||
                !ToolParseStop(corners.substr(colon + 1).c_str(), &a->rectLat2, &a->rectLon2)) {
                std::fprintf(stderr, "maprender: \"%s\" is no <lat>,<lon>:<lat>,<lon>\n", value);
                return 1;
            }
            a->pickRect = true;
        } else if (opt == "--steps") {
            std::string error;
            if (!ParseMapSteps(value, &a->steps, &error)) {
                std::fprintf(stderr, "maprender: %s\n", error.c_str());
                return 1;
            }
        } else if (opt == "--route") {
            // The two ends of a route: the same as --stops "<a>;<b>".
            double fromLat = 0, fromLon = 0, toLat = 0, toLon = 0;
            if (i + 1 >= argc || !ToolParseStop(value, &fromLat, &fromLon) ||
                !ToolParseStop(argv[i + 1], &toLat, &toLon)) {
                std::fprintf(stderr, "maprender: --route takes two <lat>,<lon> points\n");
                return 1;
            }
            ++i;
            a->stops = {{fromLat, fromLon}, {toLat, toLon}};
        } else if (opt == "--stops") {
            if (!ParseStops(value, &a->stops)) {
                std::fprintf(stderr, "maprender: \"%s\" is no list of 1-%d <lat>,<lon> stops\n", value,
                             int(kMaxStops));
                return 1;
            }
        } else if (opt == "--position") {
            if (!ParsePosition(value, &a->positionLat, &a->positionLon, &a->heading)) {
                std::fprintf(stderr, "maprender: \"%s\" is no <lat>,<lon>,<heading>\n", value);
                return 1;
            }
            a->positioned = true;
        } else if (opt == "--arrow") {
            char* end = nullptr;
            const long n = std::strtol(value, &end, 10);
            if (end == value || *end != 0 || n < 0 || n > 100000) {
                std::fprintf(stderr, "maprender: \"%s\" is no manoeuvre number\n", value);
                return 1;
            }
            a->arrow = int32_t(n);
        } else if (opt == "--turn-signs") {
            if (std::strcmp(value, "0") != 0 && std::strcmp(value, "1") != 0) {
                std::fprintf(stderr, "maprender: --turn-signs takes 0 or 1\n");
                return 1;
            }
            a->turnSigns = value[0] == '1';
        } else if (opt == "--traffic") {
            a->traffic.endpoint = value;
        } else if (opt == "--user") {
            a->traffic.user = value;
        } else if (opt == "--password-file") {
            a->traffic.passwordFile = value;
        } else if (opt == "--avoid" || opt == "--favour") {
            double lat = 0, lon = 0;
            if (!ToolParseStop(value, &lat, &lon)) {
                std::fprintf(stderr, "maprender: \"%s\" is no <lat>,<lon>\n", value);
                return 1;
            }
            (opt == "--avoid" ? a->avoid : a->favour).emplace_back(lat, lon);
        } else if (opt == "--line") {
            const std::string text = value;
            const size_t colon = text.find(':');
            double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
            if (colon == std::string::npos || !ToolParseStop(text.substr(0, colon).c_str(), &lat1, &lon1) ||
                !ToolParseStop(text.substr(colon + 1).c_str(), &lat2, &lon2)) {
                std::fprintf(stderr, "maprender: \"%s\" is no <lat>,<lon>:<lat>,<lon>\n", value);
                return 1;
            }
            const auto at = [](double lat, double lon) {
                return GeoPoint{int32_t(std::lround(lon * 1e6)), int32_t(std::lround(lat * 1e6))};
            };
            a->lines.emplace_back(at(lat1, lon1), at(lat2, lon2));
        } else if (opt == "--viewer-location") {
            double lat = 0, lon = 0;
            if (!ToolParseStop(value, &lat, &lon)) {
                std::fprintf(stderr, "maprender: \"%s\" is no <lat>,<lon>\n", value);
                return 1;
            }
            a->viewerLocations.emplace_back(lat, lon);
        } else if (opt == "--probe") {
            double lat = 0, lon = 0;
            if (!ToolParseStop(value, &lat, &lon)) {
                std::fprintf(stderr, "maprender: \"%s\" is no <lat>,<lon>\n", value);
                return 1;
            }
            a->probes.emplace_back(lat, lon);
        } else if (opt == "--vehicle") {
            if (!ParseVehicle(value, a)) {
                std::fprintf(stderr,
                             "maprender: \"%s\" is no truck[:height=<m>,width=<m>,length=<m>,weight=<t>]\n", value);
                return 1;
            }
        } else if (opt == "--units") {
            if (std::strcmp(value, "mi") != 0 && std::strcmp(value, "km") != 0) {
                std::fprintf(stderr, "maprender: --units takes mi or km\n");
                return 1;
            }
            a->units = std::strcmp(value, "km") == 0 ? 1 : 0;
        } else if (opt == "--image") {
            if (std::strcmp(value, "bmp") != 0 && std::strcmp(value, "gif") != 0) {
                std::fprintf(stderr, "maprender: --image takes bmp or gif\n");
                return 1;
            }
            a->image = std::strcmp(value, "bmp") == 0 ? MapInstance::kImageBmp : MapInstance::kImageGif;
        } else if (opt == "--title") {
            CWideString wide;
            wide.AssignNarrow(value);
            a->title = wide.GetBuffer() ? wide.GetBuffer() : u"";
        } else if (opt == "--out") {
            a->out = value;
        } else {
            return 2;
        }
    }
    // Centre and zoom come together, or the stops place the view.
    if (a->centred != (a->zoom != 0)) return 2;
    return (a->centred || !a->stops.empty()) && !a->out.empty() ? 0 : 2;
}

// Width and height from a PNG's header chunk.
bool PngSize(const std::string& path, int32_t* w, int32_t* h) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes) || bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return false;
    auto be32 = [&](size_t at) {
        return int32_t(uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
                       uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3])));
    };
    *w = be32(16);
    *h = be32(20);
    return true;
}

struct Tool {
    LinkCache* cache = nullptr;
    int32_t roadWidth3D = 0;
    int32_t threeDAs2D = 3;
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    MapModule* module = nullptr;
    MapFlowTraffic* flow = nullptr;
    DataFileRegistry* registry = nullptr;
    GridIndexSet* indexes = nullptr;
    HubStopPair* viewerPlaces = nullptr; // --viewer-location: the map viewer's layer marks these
};

Tool* g_tool = nullptr;

bool SkyImageSize(const char* name, int32_t* w, int32_t* h) {
    return PngSize(std::string(TROVELA_SOURCE_DIR) + "/content/skin/" + name + ".png", w, h);
}

MapDrawer* MakeDrawer(void* ctx, const char* type, const char* section) {
    Tool& tool = *static_cast<Tool*>(ctx);
    if (type != nullptr && std::strcmp(type, NetworkDrawer::kName) == 0) {
        NetworkDrawerSources sources;
        sources.cache = tool.cache;
        sources.roadWidth3D = tool.roadWidth3D;
        sources.threeDAs2D = tool.threeDAs2D;
        sources.imageSize = &SkyImageSize;
        sources.useSmoother = false;
        NetworkDrawer* drawer = HeapNew<NetworkDrawer>(sources);
        if (drawer) drawer->AddRef();
        return drawer;
    }
    // The overlays that read the link cache read the tool's.
    if (type != nullptr && std::strcmp(type, LinkLabelDrawer::kName) == 0) {
        LinkLabelSources sources;
        sources.cache = tool.cache;
        LinkLabelDrawer* drawer = HeapNew<LinkLabelDrawer>(sources);
        if (drawer) drawer->AddRef();
        return drawer;
    }
    if (type != nullptr && std::strcmp(type, ShieldDrawer::kName) == 0) {
        ShieldDrawerSources sources;
        sources.cache = tool.cache;
        ShieldDrawer* drawer = HeapNew<ShieldDrawer>(sources);
        if (drawer) drawer->AddRef();
        return drawer;
    }
    if (type != nullptr && tool.flow && std::strcmp(type, TrafficFlowDrawer::kName) == 0) return tool.flow->MakeDrawer();
    if (type != nullptr && std::strcmp(type, BackgroundDrawer::kName) == 0) {
        BackgroundDrawer* drawer = HeapNew<BackgroundDrawer>(tool.module);
        if (drawer) drawer->AddRef();
        return drawer;
    }
    if (type != nullptr && std::strcmp(type, CityDrawer::kName) == 0) {
        CityDrawerSources sources;
        sources.registry = tool.registry;
        sources.indexes = tool.indexes;
        CityDrawer* drawer = HeapNew<CityDrawer>(sources);
        if (drawer) drawer->AddRef();
        return drawer;
    }
    if (type != nullptr && std::strcmp(type, PlaceDrawer::kName) == 0) {
        PlaceDrawer* drawer = HeapNew<PlaceDrawer>(nullptr, tool.module->GetPoiIconSet());
        if (drawer) drawer->AddRef();
        return drawer;
    }
    // The map viewer's layer is the application's; the tool gives it the places of its own stop pair.
    if (type != nullptr && tool.viewerPlaces && std::strcmp(type, AppHub::kMapViewerSearchFactory) == 0) {
        auto* drawer = HeapNew<MapViewerLocationDrawer>(tool.viewerPlaces);
        if (drawer) drawer->AddRef();
        return drawer;
    }
    if (type != nullptr && std::strcmp(type, PolygonDrawer::kName) == 0) {
        PolygonDrawerSources sources;
        sources.module = tool.module;
        PolygonDrawer* drawer = HeapNew<PolygonDrawer>(sources);
        if (drawer) drawer->AddRef();
        return drawer;
    }
    return tool.module->CreateDrawer(type, section);
}

// What the road overlays drew: the first five street names, the one-way arrows and turn signs, the
// shields' texts.
void PrintOverlays(MapView& view) {
    MapDrawer* root = view.RootDrawer();
    if (root == nullptr) return;
    if (auto* labels = dynamic_cast<LinkLabelDrawer*>(root->FindChild(LinkLabelDrawer::kName))) {
        std::string names;
        std::vector<std::string> seen;
        for (uint32_t i = 0; i < labels->DrawnCount(); ++i) {
            const char* name = labels->DrawnName(i).GetNarrowText();
            const std::string text = name ? name : "";
            if (seen.size() >= 5 || std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
            seen.push_back(text);
            names += (names.empty() ? "" : ", ") + text;
        }
        std::printf("labels %u: %s\n", labels->DrawnCount(), names.c_str());
    }
    if (auto* network = dynamic_cast<NetworkDrawer*>(root->FindChild(NetworkDrawer::kName)))
        std::printf("one-way arrows %u, turn signs %u\n", network->OneWayArrowCount(), network->TurnSignCount());
    if (auto* shields = dynamic_cast<ShieldDrawer*>(root->FindChild(ShieldDrawer::kName))) {
        std::string texts;
        const int32_t zoom = std::clamp(view.ZoomLevel() + view.ZoomOffset(), 1, 12);
        for (uint32_t i = 0; i < shields->KeptCount(); ++i) {
            const ShieldDrawer::ShieldPlacement* p = shields->Kept(i);
            if (p->route == nullptr) continue;
            const ShieldText t = ComposeShieldText(*p->route, zoom);
            std::string one = t.text1;
            if (t.text2[0]) one += std::string(" ") + t.text2;
            texts += (texts.empty() ? "" : ", ") + one;
        }
        std::printf("shields %u: %s\n", shields->KeptCount(), texts.c_str());
    }
}

void GlobalStyle(void* ctx, StyleTable** table, StyleIndex** index) {
    *table = static_cast<Tool*>(ctx)->table;
    *index = static_cast<Tool*>(ctx)->index;
}

void LockLinks(void* ctx, bool lock) {
    LinkCache* cache = static_cast<Tool*>(ctx)->cache;
    if (lock)
        cache->Lock();
    else
        cache->Unlock();
}

uint32_t Ticks(void*) {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The tool plans no trip.
int NoTrip() {
    return 0;
}

bool NoDisplayScaling(int32_t*, int32_t*) {
    return false;
}

void MakeTruck(CTrip& trip, const Arguments& args);

// The stops snapped to their roads, named after them, in a trip of the trip manager, routed (for the
// truck of --vehicle, whose options are set first: a changed vehicle drops a route): its id, or 0 with
// the message printed.
int32_t MakeTrip(ToolTripSet& data, const Arguments& args) {
    TripManager* trips = Trip_GetManager();
    const int32_t id = trips ? trips->CreateTrip() : 0;
    CTrip* trip = id > 0 ? trips->GetTrip(id) : nullptr;
    if (trip == nullptr) {
        std::fprintf(stderr, "maprender: the trip manager made no trip\n");
        return 0;
    }
    trip->ClearStops();
    for (const auto& [lat, lon] : args.stops) {
        StopRecord stop;
        if (!data.Snap(lat, lon, &stop)) {
            std::fprintf(stderr, "maprender: no road near %.6f,%.6f\n", lat, lon);
            trips->DeleteTrip(id);
            return 0;
        }
        trip->AppendStop(stop);
    }
    if (args.truck) MakeTruck(*trip, args);
    if (args.stops.size() >= 2) {
        const int32_t routed = trip->RunRoute(nullptr, false, false);
        if (routed != 0) {
            std::fprintf(stderr, "maprender: no route between the stops (result %d)\n", int(routed));
            trips->DeleteTrip(id);
            return 0;
        }
        // The manoeuvres the arrow is drawn along.
        trip->BuildDirections(0);
    }
    return id;
}

// The box of the trip's stops, micro-degrees.
Rect StopBounds(const CTrip& trip) {
    Rect box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t i = 0; i < trip.GetStopCount(); ++i) {
        const TripStop* stop = trip.GetStop(i);
        if (stop == nullptr) continue;
        box.left = std::min(box.left, stop->stop.Longitude);
        box.right = std::max(box.right, stop->stop.Longitude);
        box.top = std::min(box.top, stop->stop.Latitude);
        box.bottom = std::max(box.bottom, stop->stop.Latitude);
    }
    return box;
}

// The box widened on each side by a share of its span, at least kFitMinHalf about its centre.
Rect FitBox(const Rect& box) {
    auto widen = [](int32_t lo, int32_t hi, int32_t* outLo, int32_t* outHi) {
        const int64_t centre = (int64_t(lo) + hi) / 2;
        const int64_t half =
            std::max<int64_t>((int64_t(hi) - lo) * (50 + kFitMarginPercent) / 100, kFitMinHalf);
        *outLo = int32_t(std::max<int64_t>(centre - half, -180000000));
        *outHi = int32_t(std::min<int64_t>(centre + half, 180000000));
    };
    Rect out;
    widen(box.left, box.right, &out.left, &out.right);
    widen(box.top, box.bottom, &out.top, &out.bottom);
    return out;
}

RouteDrawer* FindRouteDrawer(MapView& view) {
    MapDrawer* root = view.RootDrawer();
    return root ? dynamic_cast<RouteDrawer*>(root->FindChild(RouteDrawer::kName)) : nullptr;
}

// Hands the trip to the map as a screen does: its route to the route drawer, which passes the stops on
// to the flags; a map without a route drawer shows the flags alone.
void ShowTrip(MapModule& module, int32_t mapId, MapView& view, const CTrip& trip, int32_t arrow) {
    if (RouteDrawer* route = FindRouteDrawer(view)) {
        // The tool's roads are drawn without the Link module's smoother; the route follows them.
        route->SetSmoothing(false);
        MapControl_AddTripRoute(module, mapId, trip.Id(), nullptr);
        MapControl_SetArrowTrip(module, mapId, trip.Id());
        MapControl_AddArrowManeuver(module, mapId, arrow, false);
        return;
    }
    MapDrawer* root = view.RootDrawer();
    if (auto* stops = root ? dynamic_cast<StopDrawer*>(root->FindChild(StopDrawer::kName)) : nullptr)
        stops->SetTripStops(&trip, true);
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kVehicleMph = 30.0;

// The vehicle as guidance keeps it: one fix in its ring, followed by the display position, the fix
// counted as current. Degrees.
void PlaceVehicle(double lat, double lon, double heading) {
    GuidanceState* state = Guidance_GetState();
    GpsManager* manager = Guidance_GetGpsManager();
    if (state == nullptr || manager == nullptr) return;
    state->AddPosition(lat, lon, kVehicleMph, heading, 10126, 120000, nullptr, false, 0);
    state->FollowLatestPosition();
    manager->tick.fixLost = 0;
    // The chevron draws the scene a tick publishes; the tool stands in for that tick.
    Guidance_PublishChevronScene();
}

// Degrees clockwise from north from one stop to the next.
double Bearing(const StopRecord& from, const StopRecord& to) {
    const double dx = (to.Longitude - from.Longitude) * std::cos(from.Latitude * 1e-6 * kPi / 180.0);
    const double dy = double(to.Latitude) - from.Latitude;
    const double degrees = std::atan2(dx, dy) * 180.0 / kPi;
    return degrees < 0 ? degrees + 360.0 : degrees;
}

constexpr double kTenthInchesPerMetre = 100.0 / 0.254; // 0.254 cm to the tenth of an inch
constexpr double kWeightUnitsPerTonne = 1000.0 / 0.45359237 / 10.0; // tens of pounds

// The trip becomes the current trip and a truck of the dimensions given (the trip's own for the rest).
void MakeTruck(CTrip& trip, const Arguments& args) {
    Trip_GetManager()->SetCurrentTripId(trip.Id());
    trip.SetOption(TripOption::kVehicleType, LinkSignDrawer::kVehicleTruck);
    const struct {
        int32_t option;
        double value, units;
    } dims[] = {{TripOption::kHeight, args.truckHeight, kTenthInchesPerMetre},
                {TripOption::kWidth, args.truckWidth, kTenthInchesPerMetre},
                {TripOption::kLength, args.truckLength, kTenthInchesPerMetre},
                {TripOption::kWeight, args.truckWeight, kWeightUnitsPerTonne}};
    for (const auto& d : dims)
        if (d.value > 0) trip.SetOption(d.option, int32_t(std::lround(d.value * d.units)));
}

std::string Utf8(const CWideString& text) {
    std::string out;
    for (uint32_t i = 0; i < text.GetLength(); ++i) AppendUtf8Char(out, text.GetBuffer()[i]);
    return out;
}

// The vehicle's place on the route as guidance finds it: the maneuver whose segments hold the link the
// --position snaps to (the trip's start without one), handed to the marks drawer.
void PlaceDistanceMarks(MapModule& module, int32_t mapId, MapView& view, CTrip& trip, const Arguments& args,
                        ToolTripSet& data) {
    MapDrawer* root = view.RootDrawer();
    auto* marks = root ? dynamic_cast<DistMarkerDrawer*>(root->FindChild(DistMarkerDrawer::kName)) : nullptr;
    if (marks == nullptr) return;
    marks->SetSmoothing(false);
    int32_t maneuver = 0, gridId = DistMarkerDrawer::kNoGrid;
    uint16_t link = DistMarkerDrawer::kNoLink;
    StopRecord at;
    TripDirections* directions = trip.Directions();
    if (args.positioned && directions && data.Snap(args.positionLat, args.positionLon, &at)) {
        const ManeuverList& list = directions->Maneuvers();
        bool found = false;
        for (int32_t k = 0; k < int32_t(list.Count()) && !found; ++k) {
            const Maneuver* m = list.Get(k);
            RouteLeg* leg = m ? trip.GetLeg(m->legIndex) : nullptr;
            const RouteSegment* segments = nullptr;
            const int32_t count = leg ? int32_t(leg->GetSegments(&segments)) : 0;
            for (int32_t s = std::max<int32_t>(m ? m->firstSegment : 0, 0);
                 m && s <= std::min<int32_t>(m->lastSegment, count - 1) && !found; ++s)
                if (int32_t(segments[s].gridId) == at.Grid[0] && segments[s].link == uint16_t(at.Link[0])) {
                    maneuver = k;
                    gridId = at.Grid[0];
                    link = uint16_t(at.Link[0]);
                    found = true;
                }
        }
    }
    MapControl_SetDistMarkerPosition(module, mapId, trip.Id(), maneuver, gridId, link);
}

// What the marks and the sign layers drew.
void PrintSigns(MapView& view) {
    MapDrawer* root = view.RootDrawer();
    if (root == nullptr) return;
    if (auto* marks = dynamic_cast<DistMarkerDrawer*>(root->FindChild(DistMarkerDrawer::kName)))
        std::printf("distance marks %u\n", marks->MarksDrawn());
    if (auto* trucks = dynamic_cast<TruckRestrictionDrawer*>(root->FindChild(TruckRestrictionDrawer::kName))) {
        std::string line;
        for (uint32_t i = 0; i < trucks->DrawnCount(); ++i) {
            const LinkSign& sign = trucks->Drawn(i);
            GeoPoint screen;
            view.WorldToScreen(&sign.icon->world, &screen, 1);
            line += (i ? ", " : "") + std::string(sign.icon->name) + " (" + std::to_string(screen.x) + "," +
                    std::to_string(screen.y) + ")";
        }
        std::printf("truck signs %u: %s\n", trucks->DrawnCount(), line.c_str());
    }
    if (auto* hazmat = dynamic_cast<HazmatDrawer*>(root->FindChild(HazmatDrawer::kName)))
        std::printf("hazmat signs %u\n", hazmat->DrawnCount());
}

// ": <street>: <label> <text>; ..." of the tapped sign.
std::string SignDetails(MapView& view, const char* layer) {
    MapDrawer* root = view.RootDrawer();
    auto* signs = root ? dynamic_cast<LinkSignDrawer*>(root->FindChild(layer)) : nullptr;
    if (signs == nullptr) return "";
    CWideString street;
    signs->GetSelectedLinkName(&street);
    std::string out = ": " + Utf8(street) + ":";
    for (uint32_t i = 0; i < signs->GetDetailCount(); ++i) {
        CWideString label, text;
        if (!signs->GetDetail(i, &label, &text)) continue;
        // The label is a translation key ("route_height_eu"), as a screen showing it would look it up.
        if (label.GetLength() > 0) label = TranslateString(label.GetNarrowText(), 0);
        out += std::string(i ? ";" : "") + " " + Utf8(label) + (label.GetLength() ? " " : "") + Utf8(text);
    }
    return out;
}

int Run(const Arguments& args) {
    const std::string folder = ToolDataFolder(args.folder);
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "maprender: no data set folder \"%s\"\n", args.folder.c_str());
        return 1;
    }
    // Refuse an output that cannot be written before the work.
    {
        FILE* probe = std::fopen(args.out.c_str(), "ab");
        if (probe == nullptr) {
            std::fprintf(stderr, "maprender: cannot write \"%s\"\n", args.out.c_str());
            return 1;
        }
        std::fclose(probe);
    }
    ToolTripSet trips(folder);
    ToolDataSet& data = trips.DataSet();
    if (!data.HasGrids()) {
        std::fprintf(stderr, "maprender: \"%s\" holds no readable grids\n", args.folder.c_str());
        return 1;
    }
    // The set's places, for the place drawer (the POI module scans the folder when it starts).
    CWideString places;
    places.AssignNarrow("\\places\\");
    data.Store().SetUserDirectory("LRGeoDir", places);
    const std::string content = std::string(TROVELA_SOURCE_DIR) + "/content/";
    if (!LoadMapConfig(content + "map/map.cfg", data.Store())) {
        std::fprintf(stderr, "maprender: cannot read %smap/map.cfg\n", content.c_str());
        return 1;
    }
    std::string sheetText, sheet, error;
    if (!ReadWholeFile(content + "styles/international.txt", &sheetText) || !stylesheet::Compile(sheetText, &sheet, &error)) {
        std::fprintf(stderr, "maprender: the day sheet does not compile: %s\n", error.c_str());
        return 1;
    }
    // The layers asked for over the configured ones, drawn last.
    if (!args.lines.empty()) {
        data.Store().SetString("map\\Line", "Module", "map");
        data.Store().SetInt("map\\Line", "Order", kAddedLayerOrder);
    }
    if (args.zoomInfo) {
        data.Store().SetString("map\\ZoomInfo", "Module", "map");
        data.Store().SetInt("map\\ZoomInfo", "Order", kAddedLayerOrder + 1);
    }
    UseProgramSkin();
    EngineDisplay display(args.width, args.height);
    if (!display.IsOpen()) {
        std::fprintf(stderr, "maprender: the graphics engine's display does not open\n");
        return 1;
    }
    // The roads to mark go into one group of the avoid/favour store before the frame.
    if (!args.avoid.empty() || !args.favour.empty()) {
        AvoidFavorStore* store = Trip_GetAvoidFavorStore();
        const int32_t group = store ? store->NewGroup("maprender") : -1;
        int32_t road = 0;
        for (const auto* list : {&args.avoid, &args.favour})
            for (const auto& [lat, lon] : *list) {
                StopRecord stop;
                if (!trips.Snap(lat, lon, &stop)) {
                    std::fprintf(stderr, "maprender: no road near %.6f,%.6f\n", lat, lon);
                    return 1;
                }
                store->AddLink(group, ++road, uint32_t(stop.Grid[0]), uint16_t(stop.Link[0]),
                               kAvoidFavorCostingMask, list == &args.avoid ? kAvoidFlag : kFavourFlag, false);
            }
    }
    if (args.units >= 0)
        if (ConfigStore* store = GetConfigStore()) store->SetInt("user\\User Settings", "DistUnits", args.units);
    int32_t tripId = args.stops.empty() ? 0 : MakeTrip(trips, args);
    if (!args.stops.empty() && tripId == 0) return 1;
    const bool madeForTruck = tripId == 0 && args.truck && Trip_GetManager();
    if (madeForTruck) tripId = Trip_GetManager()->CreateTrip();
    CTrip* trip = tripId ? Trip_GetManager()->GetTrip(tripId) : nullptr;
    if (trip && madeForTruck) MakeTruck(*trip, args);

    Tool tool;
    MapFlowTraffic flow;
    if (!args.traffic.endpoint.empty()) {
        if (!flow.Start(args.traffic, data.Store(), data.Manager(), std::filesystem::path(folder).parent_path().string()))
            return 1;
        tool.flow = &flow;
    }
    MapModuleSources moduleSources;
    moduleSources.polygons.registry = &data.Registry();
    moduleSources.polygons.indexes = &data.Indexes();
    moduleSources.displayScale = &NoDisplayScaling;
    MapModule module(moduleSources);
    tool.module = &module;
    tool.registry = &data.Registry();
    tool.indexes = &data.Indexes();
    LinkCache cache(kCacheBudget);
    LinkCacheSources linkSources;
    linkSources.manager = &data.Manager();
    linkSources.indexes = &data.Indexes();
    cache.SetSources(linkSources);
    tool.cache = &cache;
    tool.roadWidth3D = module.GetRoadWidth3D();
    tool.threeDAs2D = module.Get3DAs2D();
    HubStopPair viewerPlaces;
    for (const auto& [lat, lon] : args.viewerLocations) {
        StopRecord place;
        ResetStopRecord(&place);
        place.Longitude = int32_t(std::lround(lon * 1e6));
        place.Latitude = int32_t(std::lround(lat * 1e6));
        viewerPlaces.list.Append(HeapNew<StopRecord>(place));
    }
    if (!args.viewerLocations.empty()) tool.viewerPlaces = &viewerPlaces;
    tool.table = StyleTable::FromBytes("international", reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size(),
                                       StyleScaling{});
    tool.index = tool.table ? StyleIndex::Create(*tool.table) : nullptr;
    g_tool = &tool;

    MapDrawSources draw;
    draw.ctx = &tool;
    draw.makeSurface = &MakeEngineSurface;
    draw.makeDrawer = &MakeDrawer;
    draw.lockLinks = &LockLinks;
    draw.globalStyle = &GlobalStyle;
    draw.ticks = &Ticks;
    MapInstanceSources instanceSources;
    instanceSources.draw = draw;
    instanceSources.regionType = 0; // the whole world's limits: the set's own region is not installed
    instanceSources.hasCurrentTrip = &NoTrip;
    // Guidance's drawers (the chevron) come from its own lookup, as in the program. The tool holds the
    // Guidance module while it runs, so that its objects go before the modules they use.
    GuidanceModule::Instance().AddRef();
    module.RegisterDrawerFactory(&Guidance_FindDrawerFactory, ChevronDrawer::kModuleName);
    // The no-turn signs are a user setting, off by default: on for this run when asked (the tool's
    // settings are its own and go with it).
    if (args.turnSigns)
        if (ConfigStore* store = GetConfigStore()) store->SetInt("user\\User Settings", "DisplayTurnRestrictions", 1);
    const int id = MapControl_Create(module, kMapSection, &instanceSources);
    MapInstance* map = id > 0 ? MapControl_Acquire(module, id) : nullptr;
    int status = 0;
    if (map == nullptr || map->View() == nullptr) {
        std::fprintf(stderr, "maprender: the map \"%s\" cannot be made (%d)\n", kMapSection, id);
        status = 1;
    } else {
        MapView& view = *map->View();
        view.SetGridIndexes(&data.Indexes());
        map->Resize(args.width, args.height);
        if (trip && !args.stops.empty()) ShowTrip(module, id, view, *trip, args.arrow);
        if (trip && trip->IsRouted()) PlaceDistanceMarks(module, id, view, *trip, args, trips);
        const GeoPoint centre = {int32_t(std::lround(args.lon * 1e6)), int32_t(std::lround(args.lat * 1e6))};
        if (args.centred) {
            // Each zoom step out doubles the half width shown; the radius covers the shorter side.
            const int64_t half = int64_t(kStreetHalfWidth) << (12 - args.zoom);
            const double shortHalf = double(half) * std::min(args.width, args.height) / args.width;
            map->SetCenter(&centre, float(LongitudeSpanToMiles(shortHalf, centre.y)));
        } else {
            // The route's bounds when the map holds it, else the stops'.
            Rect bounds = StopBounds(*trip);
            if (RouteDrawer* route = FindRouteDrawer(view)) route->GetTripRouteBounds(trip->Id(), &bounds);
            const Rect box = FitBox(bounds);
            int32_t level = 0;
            map->SetExtent(&box, &level);
        }
        if (args.pitch > 0) {
            view.SetPerspective(args.pitch);
            const int32_t margin = data.Store().GetInt("GPS", kVehicleMarginKey) * kScreenUnits / 100;
            if (args.centred)
                view.MoveScreenPointTo(centre, GeoPoint{args.width / 2, args.height * (kScreenUnits - margin) / kScreenUnits});
        }
        for (const auto& [from, to] : args.lines)
            MapControl_AddLine(module, id, from, to, 1, 12, kLineWidth, kLineColour, kLineAlpha);
        if (MapDrawer* root = view.RootDrawer()) root->LoadResources(nullptr);
        auto fillGround = [&] {
            view.EnsureSurfaces();
            if (Surface* back = view.BackSurface()) FillGround(*back, tool.table);
        };
        fillGround();
        if (tool.flow) tool.flow->ShowIn(view);
        const auto start = std::chrono::steady_clock::now();
        map->Redraw();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (tool.flow) {
            // The first frame asked for the flow of what it shows; the second draws it.
            if (!tool.flow->WaitUntilIdle(kTrafficWaitMs)) std::fprintf(stderr, "maprender: the flow did not come\n");
            tool.flow->ReloadGrids();
            fillGround();
            map->Redraw();
            std::printf("%s\n", tool.flow->Report().c_str());
        }
        // What the layers drew, after the first frame and again after each step's.
        const auto printLayers = [&] {
            PrintOverlays(view);
            MapDrawer* polygonDrawer =
                view.RootDrawer() ? view.RootDrawer()->FindChild(PolygonDrawer::kName) : nullptr;
            if (auto* polygons = dynamic_cast<PolygonDrawer*>(polygonDrawer)) {
                const PolygonDrawer::FrameCounts& n = polygons->LastFrame();
                std::printf("polygons %u drawn: water %u, parks %u, built-up %u, rail %u; boundaries %u\n",
                            n.polygons, n.water, n.parks, n.builtUp, n.rail, n.boundaries);
            }
            MapDrawer* groundDrawer =
                view.RootDrawer() ? view.RootDrawer()->FindChild(BackgroundDrawer::kName) : nullptr;
            if (auto* ground = dynamic_cast<BackgroundDrawer*>(groundDrawer))
                std::printf("ground %s: coast %u sets, %u points\n",
                            ground->SeaDrawn() ? BackgroundDrawer::kWater : BackgroundDrawer::kLand,
                            ground->SetsFilled(), ground->PointsFilled());
            MapDrawer* roadsDrawer =
                view.RootDrawer() ? view.RootDrawer()->FindChild(AvoidFavorDrawer::kName) : nullptr;
            if (auto* roads = dynamic_cast<AvoidFavorDrawer*>(roadsDrawer))
                std::printf("avoided %u, favoured %u drawn\n", roads->Avoided(), roads->Favoured());
            MapDrawer* cityDrawer =
                view.RootDrawer() ? view.RootDrawer()->FindChild(CityDrawer::kName) : nullptr;
            if (auto* cities = dynamic_cast<CityDrawer*>(cityDrawer)) {
                std::string line;
                uint32_t labelled = 0;
                for (uint32_t i = 0; i < cities->DrawCount(); ++i) {
                    if (!cities->LabelFlagAt(i)) continue;
                    const CityItem* item = cities->DrawItem(i);
                    GeoPoint world{item->x, item->y}, screen;
                    view.WorldToScreen(&world, &screen, 1);
                    line += (labelled++ ? ", " : "") + std::string(item->name) + " (" +
                            std::to_string(screen.x) + "," + std::to_string(screen.y) + ")";
                }
                std::printf("cities %u: %s\n", labelled, line.c_str());
            }
            MapDrawer* placeDrawer =
                view.RootDrawer() ? view.RootDrawer()->FindChild(PlaceDrawer::kName) : nullptr;
            if (auto* places = dynamic_cast<PlaceDrawer*>(placeDrawer))
                std::printf("places %u icons, %u groups\n", places->IconsDrawn(), places->GroupIconsDrawn());
            PrintSigns(view);
        };
        Surface* surface = view.BackSurface();
        if (args.positioned) {
            PlaceVehicle(args.positionLat, args.positionLon, args.heading);
        } else if (trip && trip->GetStopCount() >= 2) {
            const StopRecord& a = trip->GetStop(0)->stop;
            const StopRecord& b = trip->GetStop(1)->stop;
            PlaceVehicle(a.Latitude * 1e-6, a.Longitude * 1e-6, Bearing(a, b));
        }
        // The sprites go over the map image; the picture is the back surface, so they are drawn there.
        MapDrawer* chevronDrawer = view.RootDrawer() ? view.RootDrawer()->FindChild(ChevronDrawer::kName) : nullptr;
        auto* chevron = dynamic_cast<ChevronDrawer*>(chevronDrawer);
        if (chevron && surface) chevron->DrawSprite(surface, view.Context(), true);
        // --image: the picture as client programs get it, drawn again by the instance at the same size.
        const auto writeImage = [&] {
            uint32_t bytes = 0;
            if (MapControl_RenderImage(module, id, args.width, args.height,
                                       args.title.empty() ? nullptr : args.title.c_str(), &bytes, args.image) != 0) return false;
            std::vector<uint8_t> image(bytes);
            if (MapControl_CopyImage(module, id, image.data(), &bytes) != 0) return false;
            FILE* f = std::fopen(args.out.c_str(), "wb");
            const bool written = f && std::fwrite(image.data(), 1, image.size(), f) == image.size();
            if (f && std::fclose(f) != 0) return false;
            if (written) std::printf("image %s %u bytes\n", args.image == MapInstance::kImageBmp ? "bmp" : "gif", bytes);
            return written;
        };
        if (surface == nullptr || !(args.image ? writeImage() : WriteSurfacePng(*surface, args.out))) {
            std::fprintf(stderr, "maprender: cannot write \"%s\"\n", args.out.c_str());
            status = 1;
        } else {
            std::printf("frame %dx%d: %d links in %u grids, %.1f ms\n", int(args.width), int(args.height),
                        int(cache.LinkTotal()), cache.EntryCount(), ms);
            printLayers();
            MapDrawer* root = view.RootDrawer();
            if (!args.lines.empty())
                if (auto* lines = dynamic_cast<LineOverlayDrawer*>(root ? root->FindChild(LineOverlayDrawer::kName) : nullptr))
                    std::printf("lines %u drawn\n", lines->DrawnCount());
            if (!args.viewerLocations.empty())
                if (auto* marks = dynamic_cast<MapViewerLocationDrawer*>(
                        root ? root->FindChild(AppHub::kMapViewerSearchFactory) : nullptr))
                    std::printf("viewer marks %u drawn\n", marks->DrawnCount());
            if (args.zoomInfo)
                if (auto* info = dynamic_cast<ZoomInfoDrawer*>(root ? root->FindChild(ZoomInfoDrawer::kName) : nullptr))
                    std::printf("zoominfo \"%s\" \"%s\"\n", info->Text(0).c_str(), info->Text(1).c_str());
            if (args.pitch > 0) {
                auto* sky = root ? dynamic_cast<SkyDrawer*>(root->FindChild(SkyDrawer::kName)) : nullptr;
                auto* band = root ? dynamic_cast<GradientDrawer*>(root->FindChild(GradientDrawer::kName)) : nullptr;
                std::printf("sky %d horizon at %d,%d\n", sky && sky->Drew() ? 1 : 0, band ? int(band->X()) : 0,
                            band ? int(band->Y()) : 0);
            }
            // The pixels at the probed points (the surface's 0xBBGGRR printed as 0xRRGGBB).
            for (const auto& [lat, lon] : args.probes) {
                GeoPoint world{int32_t(std::lround(lon * 1e6)), int32_t(std::lround(lat * 1e6))},
                    screen{0, 0};
                view.WorldToScreen(&world, &screen, 1);
                if (screen.x < 0 || screen.y < 0 || screen.x >= int32_t(args.width) ||
                    screen.y >= int32_t(args.height)) {
                    std::printf("probe %.4f,%.4f: %d,%d off the picture\n", lat, lon, int(screen.x),
                                int(screen.y));
                    continue;
                }
                uint32_t c = 0; // the surface's pixels are read unchecked: the point is inside
                surface->GetPixel(screen.x, screen.y, &c);
                const uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
                std::printf("probe %.4f,%.4f: %d,%d 0x%06x\n", lat, lon, int(screen.x), int(screen.y),
                            unsigned(rgb));
            }
        }
        if (status == 0 && trip) {
            MapDrawer* root = view.RootDrawer();
            auto* stops = root ? dynamic_cast<StopDrawer*>(root->FindChild(StopDrawer::kName)) : nullptr;
            std::printf("stops %u on the map\n", stops ? stops->StopCount() : 0u);
            RouteDrawer* routes = FindRouteDrawer(view);
            if (const TripRoute* route = routes ? routes->FindRoute(trip->Id()) : nullptr)
                std::printf("route %u points in %u runs\n", route->DrawnPoints(), route->DrawnRuns());
            MapDrawer* arrowDrawer = root ? root->FindChild(ArrowDrawer::kName) : nullptr;
            if (auto* arrows = dynamic_cast<ArrowDrawer*>(arrowDrawer))
                std::printf("arrow %u points\n", arrows->ArrowsDrawn() ? arrows->LastArrow().Count() : 0u);
        }
        GeoPoint drawnAt;
        if (status == 0 && chevron && chevron->LastDrawn(&drawnAt))
            std::printf("chevron %d,%d\n", int(drawnAt.x), int(drawnAt.y));
        if (status == 0 && args.hit) {
            GeoPoint world = {0, 0};
            MapHitInfo hit{};
            map->HitTest(args.hitX, args.hitY, kAnyHit, &world, &hit);
            std::string detail;
            MapDrawer* placeDrawer = view.RootDrawer() ? view.RootDrawer()->FindChild(PlaceDrawer::kName) : nullptr;
            auto* places = dynamic_cast<PlaceDrawer*>(placeDrawer);
            MapDrawer* cityDrawer = view.RootDrawer() ? view.RootDrawer()->FindChild(CityDrawer::kName) : nullptr;
            auto* cities = dynamic_cast<CityDrawer*>(cityDrawer);
            if (hit.words[0] == CityDrawer::kHitKind && cities) {
                StopRecord stop{};
                if (cities->GetCityStop(&hit, &stop) == 0) {
                    std::string city, state;
                    for (const char16_t* c = stop.City; *c && c < stop.City + StopRecord::kCityUnits; ++c)
                        AppendUtf8Char(city, *c);
                    for (const char16_t* c = stop.State; *c && c < stop.State + StopRecord::kStateUnits; ++c)
                        AppendUtf8Char(state, *c);
                    detail = ": " + city + ", " + state;
                }
            }
            if (hit.words[0] == PlaceDrawer::kHitKind && places) {
                CWideString text;
                const int32_t k = places->GetCellText(&hit, &text);
                std::string utf8;
                for (const char16_t* c = text.GetBuffer(); c && *c; ++c) AppendUtf8Char(utf8, *c);
                detail = ": " + std::to_string(k) + " places: " + utf8;
            }
            if (hit.words[0] == TruckRestrictionDrawer::kHitKind || hit.words[0] == HazmatDrawer::kHitKind)
                detail = SignDetails(view, hit.words[0] == HazmatDrawer::kHitKind ? HazmatDrawer::kName
                                                                                   : TruckRestrictionDrawer::kName);
            std::printf("hit %s at %.6f,%.6f%s\n", HitKindName(hit.words[0]).c_str(), world.y / 1e6, world.x / 1e6,
                        detail.c_str());
        }
        MapDrawer* networkDrawer =
            view.RootDrawer() ? view.RootDrawer()->FindChild(NetworkDrawer::kName) : nullptr;
        auto* network = dynamic_cast<NetworkDrawer*>(networkDrawer);
        if (status == 0 && args.pick && network) PrintPick(*network, view, args);
        if (status == 0 && args.pickRect && network) {
            CDynArray<NetworkHit> hits;
            auto micro = [](double degrees) { return int32_t(std::lround(degrees * 1e6)); };
            network->HitTestRect(micro(args.rectLon1), micro(args.rectLat1), micro(args.rectLon2),
                                 micro(args.rectLat2), NetworkDrawer::kHitLink | NetworkDrawer::kHitNode,
                                 &hits);
            uint32_t links = 0, nodes = 0;
            for (uint32_t i = 0; i < hits.Count(); ++i)
                (hits[i].kind == 1 ? links : nodes) += 1;
            std::printf("rect %u links %u nodes\n", links, nodes);
        }
        const std::string stem = args.out.size() > 4 && args.out.compare(args.out.size() - 4, 4, ".png") == 0
                                     ? args.out.substr(0, args.out.size() - 4)
                                     : args.out;
        if (!args.steps.empty()) InstallMapStepsCallback(module);
        for (size_t n = 0; status == 0 && n < args.steps.size(); ++n) {
            const int code =
                RunMapStep(module, id, args.steps[n], tripId ? tripId : TripManager::kCurrentTrip);
            fillGround();
            map->Redraw();
            // A finger's rubber band is a sprite over the map image: drawn onto the picture as the chevron.
            MapDrawer* band = view.RootDrawer() ? view.RootDrawer()->FindChild(ShapeDrawer::kName) : nullptr;
            if (band && view.BackSurface()) band->DrawSprite(view.BackSurface(), view.Context(), true);
            const std::string frame = stem + "-" + std::to_string(n + 1) + ".png";
            if (view.BackSurface() == nullptr || !WriteSurfacePng(*view.BackSurface(), frame)) {
                std::fprintf(stderr, "maprender: cannot write \"%s\"\n", frame.c_str());
                status = 1;
                break;
            }
            std::printf("%s\n", DescribeMapStep(module, id, int(n + 1), args.steps[n], code).c_str());
            printLayers();
        }
    }
    // The instance's drawers use the cache, the styles and the trip below: it goes first.
    if (map) map->Release();
    if (id > 0) MapControl_Destroy(module, id);
    if (tool.index) tool.index->Release();
    if (tool.table) tool.table->Release();
    if (tripId) Trip_GetManager()->DeleteTrip(tripId);
    GuidanceModule::Instance().Release();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    const int parsed = Parse(argc, argv, &args);
    if (parsed != 0) {
        if (parsed == 2)
            std::fprintf(
                stderr,
                "usage: %s <data set folder> [--center <lat>,<lon> --zoom <1-12>] [--size <w>x<h>] "
                "[--pitch <deg>] [--stops <lat>,<lon>[;<lat>,<lon>...] [--arrow <n>]] [--route "
                "<lat>,<lon> <lat>,<lon>] [--position <lat>,<lon>,<heading>] "
                "[--hit <x>,<y>] [--pick <x>,<y> [--kinds <1-7>]] [--pick-rect <lat>,<lon>:<lat>,<lon>] "
                "[--steps \"<op>;<op>;...\"] [--turn-signs 0|1] "
                "[--vehicle truck[:height=<m>,width=<m>,length=<m>,weight=<t>]] [--units mi|km] "
                "[--traffic <url> [--user <u> "
                "--password-file <f>]] [--avoid <lat>,<lon>] [--favour <lat>,<lon>] [--probe "
                "<lat>,<lon>] [--image bmp|gif [--title <text>]] [--viewer-location <lat>,<lon>] "
                "--out <file.png|.bmp|.gif>\n",
                argv[0]);
        return 1;
    }
    return Run(args);
}
