// Routes a trip over an installed data set and prints each leg: its distance, its time and the links
// it drives, with the time the snapping and the route calculation took.
//
// Usage: route <data set folder> <lat,lon> <lat,lon> [more stops] [--vehicle auto|truck|...] [--shortest]
//              [--at <lat,lon>] [--report] [--next <maneuver>]
//              [--optimize [--seq 0|1|2] [--road-costs <miles>]]
//              [--dimensions] [--metric] [--dimension <name> <major> <minor>]... [--state-report <file>]
//        route <data set folder> [stops] --demo [--product <product.cfg>] | --return-trip <lat,lon>
// --at places a vehicle on the route at the point (snapped to the route's nearest link) and prints
// where it is along the maneuvers and how far it is from there to what lies ahead.
// The directions' lines follow the legs: the compact directions, or with --report the directions report
// (each heading line followed by the roads it names), the stops named after the roads they snapped to.
// --next prints the instruction guidance would give next from that maneuver.
// --state-report writes the route's table by state or country, as the fuel-cost page's "State report"
// writes "state_report.htm", into the file.
// --optimize puts the stops in their cheapest order before routing (SeqType --seq, default 0: the first
// stop stays, the end is open; 1: the first and the last stay, or a round trip when both are at one place)
// and prints "optimize <result> passes <p> order <i> <j> ... total <before> -> <after>" (the incoming
// stops' indexes; totals in thousandths of a mile of the costs used); --road-costs <miles> has road costs
// replace the straight-line ones when the stops lie less than that far apart on average.
// --dimensions prints the trip's five truck dimensions in the user's units before the legs, a line each
// ("Height 13 ft 6 in"); --metric sets User Settings\DistUnits to 1 for the run ("Height 4 m 11 cm").
// --dimension sets one (Length, Width, Height, Weight or WeightPerAxle) from its two display parts
// (feet and inches, tons and pounds, or metres and centimetres, tonnes and kilograms) before routing.
// --demo runs the route demonstration's finders in the driving screen's order (the region's PlayDemo
// settings, around home, the grid searches from their offsets 0, 3, 6, 9, 12 and -1), printing
// "demo <finder> [<offset>]: <lat>,<lon> -> <lat>,<lon>" for each pair found (or "demo <finder>: none"),
// and routes the first pair that routes in place of the stops; --product reads that product layer of
// settings (a file named product.cfg). --return-trip stores the point as the return point and prints
// "return <result> <lat>,<lon> <address>" of the stop the return trip would make of it.
// The data set folder holds the grid files as the map-set importer writes them (a folder "<region>/data"
// below it is found as well, so the importer's output folder may be given). Stops are decimal degrees,
// latitude first; values that are not finite or outside the world are refused. A stop whose nearest
// road lies farther than 10 km is refused as "no road near". Nothing is written, in the data set or
// elsewhere: the settings live in memory for the run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/DevicePath.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "grid/LinkBaseRecord.h"
#include "link/NearestLink.h"
#include "language/LanguageModule.h"
#include "link/StreetNames.h"
#include "platform/fs/DeviceFiles.h"
#include "region/RegionModule.h"
#include "app/AppDemoSources.h"
#include "geocode/GeoModule.h"
#include "stopmgr/StopListModule.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/DemoRoute.h"
#include "trip/TripDimensions.h"
#include "trip/optimize/StopOrder.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/TripStopReader.h"
#include "gpsdata/GpsSimulator.h"
#include "trip/directions/DirectionsFormatter.h"
#include "trip/directions/ManeuverText.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteRestrictions.h"

namespace {

constexpr const char* kProgramFolder = "/";
constexpr const char* kVersionFile = "version.dat";
constexpr const char* kInfoFolder = "info";
constexpr int32_t kMemoryTierAllInMemory = 4;
constexpr uint64_t kCacheBytes = 64u << 20;
constexpr double kMicroDegrees = 1e6;
constexpr double kKilometresPerMile = 1.609344;
constexpr double kMinutesPerHour = 60.0;
constexpr double kThousandth = 0.001;
constexpr int32_t kNameBytes = 128;
constexpr int32_t kNameUnits = int32_t(sizeof(StopRecord::Name) / sizeof(char16_t));
// A stop whose nearest road lies farther than 10 km (6.2 miles) is not near any road of the data set.
constexpr int32_t kMaxSnapThousandthsOfAMile = 6214;
constexpr int kUsage = 2;

struct VehicleName {
    const char* name;
    int32_t type;
};
constexpr VehicleName kVehicles[] = {
    {"auto", RouteVehicle::kAuto},         {"van", RouteVehicle::kVan},       {"rv", RouteVehicle::kRV},
    {"truck", RouteVehicle::kTruck},       {"bus", RouteVehicle::kBus},       {"motorcycle", RouteVehicle::kMotorcycle},
    {"bicycle", RouteVehicle::kBicycle},   {"walking", RouteVehicle::kWalking}, {"carpool", RouteVehicle::kCarpool},
    {"taxi", RouteVehicle::kTaxi},
};

struct Arguments {
    std::string folder;
    std::vector<std::pair<double, double>> stops; // latitude, longitude
    int32_t vehicle = RouteVehicle::kAuto;
    bool shortest = false;
    bool hasAt = false;
    std::pair<double, double> at; // the vehicle's place for --at
    bool report = false;
    std::string stateReport; // the file --state-report writes, empty for none
    int32_t next = -1;
    bool optimize = false;
    int32_t seqType = 0;
    int32_t roadCostMiles = 0;
    bool dimensions = false;
    bool metric = false;
    struct Dimension {
        int32_t option, major, minor;
    };
    std::vector<Dimension> setDimensions;
    bool demo = false;
    std::string product;
    bool hasReturn = false;
    std::pair<double, double> returnPoint;
};

// The five dimensions, as --dimension names them and --dimensions prints them.
constexpr int32_t kDimensionOptions[] = {TripOption::kLength, TripOption::kWidth, TripOption::kHeight,
                                         TripOption::kWeight, TripOption::kWeightPerAxle};

void Usage(const char* program) {
    std::fprintf(stderr, "usage: %s <data set folder> <lat,lon> <lat,lon> [more stops] [--vehicle ", program);
    for (size_t i = 0; i < sizeof kVehicles / sizeof kVehicles[0]; ++i)
        std::fprintf(stderr, "%s%s", i ? "|" : "", kVehicles[i].name);
    std::fprintf(stderr, "] [--shortest] [--at <lat,lon>] [--report] [--next <maneuver>] [--optimize [--seq 0|1|2] "
                         "[--road-costs <miles>]] [--dimensions] [--metric] [--dimension <name> <major> <minor>] "
                         "[--state-report <file>]\n");
}

bool ParseStop(const char* text, std::pair<double, double>* out) {
    char* end = nullptr;
    const double lat = std::strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* rest = end + 1;
    const double lon = std::strtod(rest, &end);
    if (end == rest || *end != 0) return false;
    // "nan" and "inf" read as numbers; neither names a place, and NaN passes every range comparison.
    if (!std::isfinite(lat) || !std::isfinite(lon)) return false;
    if (lat < -90 || lat > 90 || lon < -180 || lon > 180) return false;
    *out = {lat, lon};
    return true;
}

bool Parse(int argc, char** argv, Arguments* args) {
    if (argc < 2) return false;
    args->folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shortest") == 0) {
            args->shortest = true;
        } else if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
            if (!ParseStop(argv[++i], &args->at)) {
                std::fprintf(stderr, "route: \"%s\" is not a place (lat,lon in degrees)\n", argv[i]);
                return false;
            }
            args->hasAt = true;
        } else if (std::strcmp(argv[i], "--optimize") == 0) {
            args->optimize = true;
        } else if ((std::strcmp(argv[i], "--seq") == 0 || std::strcmp(argv[i], "--road-costs") == 0) &&
                   i + 1 < argc) {
            const bool seq = argv[i][2] == 's';
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != 0 || value < 0 || value > (seq ? 2 : 100000)) {
                std::fprintf(stderr, "route: \"%s\" is not a value of %s\n", argv[i], seq ? "--seq" : "--road-costs");
                return false;
            }
            (seq ? args->seqType : args->roadCostMiles) = int32_t(value);
        } else if (std::strcmp(argv[i], "--demo") == 0) {
            args->demo = true;
        } else if (std::strcmp(argv[i], "--product") == 0 && i + 1 < argc) {
            args->product = argv[++i];
        } else if (std::strcmp(argv[i], "--return-trip") == 0 && i + 1 < argc) {
            if (!ParseStop(argv[++i], &args->returnPoint)) {
                std::fprintf(stderr, "route: \"%s\" is not a place (lat,lon in degrees)\n", argv[i]);
                return false;
            }
            args->hasReturn = true;
        } else if (std::strcmp(argv[i], "--dimensions") == 0) {
            args->dimensions = true;
        } else if (std::strcmp(argv[i], "--metric") == 0) {
            args->metric = true;
        } else if (std::strcmp(argv[i], "--dimension") == 0 && i + 3 < argc) {
            Arguments::Dimension d{-1, 0, 0};
            for (int32_t option : kDimensionOptions)
                if (WideToUtf8Text(TripOptions_FindEntry(option)->name) == argv[i + 1]) d.option = option;
            char* end1 = nullptr;
            char* end2 = nullptr;
            const long major = std::strtol(argv[i + 2], &end1, 10);
            const long minor = std::strtol(argv[i + 3], &end2, 10);
            if (d.option < 0 || end1 == argv[i + 2] || *end1 || end2 == argv[i + 3] || *end2 || major < 0 ||
                minor < 0 || major > INT32_MAX || minor > INT32_MAX) {
                std::fprintf(stderr, "route: \"%s %s %s\" is not a dimension\n", argv[i + 1], argv[i + 2], argv[i + 3]);
                return false;
            }
            d.major = int32_t(major), d.minor = int32_t(minor);
            args->setDimensions.push_back(d);
            i += 3;
        } else if (std::strcmp(argv[i], "--report") == 0) {
            args->report = true;
        } else if (std::strcmp(argv[i], "--state-report") == 0 && i + 1 < argc) {
            args->stateReport = argv[++i];
        } else if (std::strcmp(argv[i], "--next") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long index = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != 0 || index < 0 || index > INT32_MAX) {
                std::fprintf(stderr, "route: \"%s\" is not a maneuver index\n", argv[i]);
                return false;
            }
            args->next = int32_t(index);
        } else if (std::strcmp(argv[i], "--vehicle") == 0 && i + 1 < argc) {
            const char* name = argv[++i];
            bool known = false;
            for (const VehicleName& v : kVehicles)
                if (std::strcmp(v.name, name) == 0) {
                    args->vehicle = v.type;
                    known = true;
                }
            if (!known) {
                std::fprintf(stderr, "route: unknown vehicle \"%s\"\n", name);
                return false;
            }
        } else {
            std::pair<double, double> stop;
            if (!ParseStop(argv[i], &stop)) {
                std::fprintf(stderr, "route: \"%s\" is not a stop (lat,lon in degrees)\n", argv[i]);
                return false;
            }
            args->stops.push_back(stop);
        }
    }
    return args->stops.size() >= 2 || (args->stops.empty() && (args->demo || args->hasReturn));
}

// Where the data set lies: the device root the tool mounts (the folder that holds "<region>/data" and
// the data set's "info" folder) and the grid folder as a device path within it.
struct DataLayout {
    std::string root;
    std::string gridFolder = "\\";
    bool hasInfo = false;
};

// The folder given may be the grid folder itself or the folder the importer wrote into.
DataLayout FindData(const std::string& given) {
    namespace fs = std::filesystem;
    std::error_code error;
    DataLayout layout{given};
    fs::path folder = fs::absolute(fs::path(given), error).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path(); // "set/EU/data/"
    if (fs::exists(folder / kVersionFile, error)) {
        const fs::path region = folder.parent_path();
        if (!fs::is_directory(region.parent_path() / kInfoFolder, error)) return layout;
        layout.root = region.parent_path().string();
        layout.gridFolder = "\\" + region.filename().string() + "\\" + folder.filename().string() + "\\";
    } else {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            if (!fs::exists(entry.path() / "data" / kVersionFile, error)) continue;
            layout.gridFolder = "\\" + entry.path().filename().string() + "\\data\\";
            break;
        }
    }
    layout.hasInfo = fs::is_directory(fs::path(layout.root) / kInfoFolder, error);
    return layout;
}

// The installed data set opened through the program's own readers, for the Grid module, the trip
// code and the Link module alike.
class DataSet {
public:
    // programFolder: the device folder whose product.cfg is the product layer.
    DataSet(const DataLayout& layout, const char* programFolder) : m_store(&m_defaults, programFolder) {
        platform::fs::SetDeviceRoot(layout.root);
        m_store.SetAutoSave(false);
        SetConfigStoreInstance(&m_store);
        // A tool reading a set is no first start of the navigator, whose trip module fixes the units of
        // the user's trips then and saves them into the device folder: a tool leaves it as it found it.
        Config_SetUserBool("User Settings", "TrovelaOutOfBoxFirstRun", false);
        const char* gridFolder = layout.gridFolder.c_str();
        CWideString grids;
        grids.AssignNarrow(gridFolder);
        m_store.SetUserDirectory("LRGridDir", grids);
        // The geocoder's city files lie beside the grid folder, as the importer writes them.
        std::string cities = layout.gridFolder;
        if (cities.size() > 6 && cities.compare(cities.size() - 6, 6, "\\data\\") == 0) {
            cities.replace(cities.size() - 6, 6, "\\cities\\");
            CWideString folder;
            folder.AssignNarrow(cities.c_str());
            m_store.SetUserDirectory("CitiesDir", folder);
        }
        // Named here, the data set's info folder is not searched for (which waits for storage cards).
        if (layout.hasInfo) {
            CWideString info;
            info.AssignNarrow((std::string("\\") + kInfoFolder).c_str());
            m_store.SetUserDirectory("LRInfoDir", info);
        }
        m_registry = std::make_unique<DataFileRegistry>();
        m_registry->RegisterFixedFiles();
        m_indexes = std::make_unique<GridIndexSet>(
            gridFolder, GridIndexSet::kWorld, GridIndexSources{kMemoryTierAllInMemory, m_registry.get()});
        GridDataFiles::Sources sources;
        sources.indexes = m_indexes.get();
        sources.registry = m_registry.get();
        m_manager = std::make_unique<GridDataMgr>(gridFolder, kCacheBytes, sources);
        // The trip code reads the grids and the region tables through the modules, which the Trip
        // module connects when it starts: the grids of the manager made current here, the tables the
        // Region module loads from this store's grid folder.
        Grid_SwapIndexes(m_indexes.get());
        Grid_SwapDataMgr(m_manager.get());
    }
    ~DataSet() {
        Grid_SwapDataMgr(nullptr);
        Grid_SwapIndexes(nullptr);
        m_manager.reset();
        m_indexes.reset();
        m_registry.reset();
        SetConfigStoreInstance(nullptr);
    }
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // The nearest road links of the point as the stop's candidates. The snapping finds the nearest road
    // however far it lies (a point in another continent snaps to this map's edge), so a nearest road
    // farther than kMaxSnapMiles is no road near the stop.
    bool Snap(double lat, double lon, StopRecord* stop) {
        ResetStopRecord(stop);
        stop->Latitude = int32_t(lat * kMicroDegrees + (lat < 0 ? -0.5 : 0.5));
        stop->Longitude = int32_t(lon * kMicroDegrees + (lon < 0 ? -0.5 : 0.5));
        const NearestLinkSources sources{m_indexes.get(), m_manager.get(), GetRegionTables()};
        // The trip's own snapping: a point by a ramp is a point on the ramp.
        return Trip_SnapStop(stop, NearestLink::kLevel0, sources) == 1 && stop->Distance[0] <= kMaxSnapThousandthsOfAMile;
    }

    bool HasGrids() const { return m_indexes->ForLevel(0) && m_indexes->ForLevel(0)->LeafCount() > 0; }

private:
    struct Defaults {
        Defaults() { registered = ConfigDefaults::RegisterAll(tables) == 1; }
        ~Defaults() {
            if (registered) ConfigDefaults::DestroyAll(tables);
        }
        ConfigDefaults::Tables tables;
        bool registered = false;
    };
    Defaults m_defaultsHolder;
    ConfigDefaults::Tables& m_defaults = m_defaultsHolder.tables;
    ConfigStore m_store;
    std::unique_ptr<DataFileRegistry> m_registry;
    std::unique_ptr<GridIndexSet> m_indexes;
    std::unique_ptr<GridDataMgr> m_manager;
};

// One leg: its totals, then every link it drives in order.
void PrintLeg(int32_t index, const RouteLeg& leg) {
    const double miles = leg.distance * kThousandth;
    std::printf("Leg %d: %.2f km (%.2f mi), %.1f min, %u links\n", index + 1, miles * kKilometresPerMile, miles,
                leg.time >= 0 ? leg.time * kThousandth * kMinutesPerHour : 0.0, leg.segments.Count());
    if (leg.segments.Count() == 0 && leg.distance >= 0) std::printf("  (the stops lie next to each other)\n");
    for (uint32_t i = 0; i < leg.segments.Count(); ++i) {
        const RouteSegment& s = leg.segments[i];
        char name[kNameBytes] = "";
        Link_GetStreetName(s.gridId, s.link, name, kNameBytes, true, true, true, 0, 0, false, nullptr);
        const double share = std::abs(int32_t(s.exitPosition) - int32_t(s.entryPosition)) * 0.0001;
        std::printf("  %3u  grid %08x link %5u %s %5u-%-5u %7.0f m  class %u  %s\n", i + 1, s.gridId, s.link,
                    s.forward ? "along  " : "against", s.entryPosition, s.exitPosition,
                    share * s.linkLength * kKilometresPerMile, s.roadClass, name[0] ? name : "(no name)");
    }
}

// The leg's maneuvers as the directions build them: turn, road, distance and time, a line each.
void PrintManeuvers(CTrip& trip, int32_t index) {
    TripDirections* directions = trip.Directions();
    if (!directions) return;
    CWideString text;
    if (ManeuverText_FormatLeg(directions->Maneuvers(), index, GetDistUnitsSetting() == 1, GetLanguage(), text) <= 0)
        return;
    std::printf("  Maneuvers:\n");
    const std::string lines = WideToUtf8Text(text.GetBuffer());
    size_t start = 0;
    while (start < lines.size()) {
        const size_t end = lines.find('\n', start);
        const size_t stop = end == std::string::npos ? lines.size() : end;
        std::printf("    %s\n", lines.substr(start, stop - start).c_str());
        start = stop + 1;
    }
}

// The place of a vehicle at the point: the first of its candidate links the route drives, driven the
// way the route drives it, at the candidate's position counted from where the route enters the link.
bool PlaceOnRoute(const CTrip& trip, const StopRecord& snapped, ManeuverList::RoutePosition* at) {
    for (int32_t slot = 0; slot < StopRecord::kLinkSlots && snapped.Grid[slot] != -1; ++slot) {
        for (int32_t l = 0; l < trip.GetLegCount(); ++l) {
            const RouteLeg* leg = trip.GetLeg(l);
            for (uint32_t i = 0; leg && i < leg->segments.Count(); ++i) {
                const RouteSegment& s = leg->segments[i];
                if (s.gridId != uint32_t(snapped.Grid[slot]) || s.link != snapped.Link[slot]) continue;
                at->gridId = s.gridId;
                at->link = s.link;
                at->forward = s.forward != 0;
                const double along = snapped.Percent[slot] * 0.0001;
                at->fraction = at->forward ? along : 1.0 - along;
                return true;
            }
        }
    }
    return false;
}

// "at maneuver <j>: D1 .. D5 <unit>, <h> h to the stop, next route <text>".
void PrintAt(CTrip& trip, const StopRecord& snapped) {
    TripDirections* directions = trip.Directions();
    ManeuverList::RoutePosition at;
    if (directions == nullptr || !PlaceOnRoute(trip, snapped, &at)) {
        std::printf("at: the point lies on none of the route's links\n");
        return;
    }
    ManeuverList::DistancesAhead ahead;
    int32_t index = 0;
    double time = 0;
    uint32_t routeNumber = 0;
    char routeText[8] = {};
    int32_t country = 0;
    if (!directions->Maneuvers().LocatePosition(at, &ahead, &index, &time, &routeNumber, routeText, &country)) {
        std::printf("at: the point lies on none of the maneuvers\n");
        return;
    }
    char route[32] = "none";
    // The number part of a coded route number: its low 16 bits past the route type's ten thousands.
    if (routeNumber != 0) std::snprintf(route, sizeof route, "%s%u", routeText, (routeNumber & 0xFFFF) % 10000);
    std::printf("at maneuver %d: %.3f %.3f %.3f %.3f %.3f %s, %.3f h to the stop, next route %s\n", index,
                ahead.toHeadingEnd, ahead.toNextHeadingEnd, ahead.toFirstLegEnd, ahead.toStop, ahead.toRouteChange,
                GetDistUnitsSetting() == 1 ? "km" : "mi", time * kThousandth, route);
}

// A stop named after the road it snapped to.
void NameAfterRoad(StopRecord* stop) {
    Link_GetStreetNameW(uint32_t(stop->Grid[0]), stop->Link[0], stop->Name, kNameUnits, true, true, true, 0, 0,
                        false, nullptr);
}

std::string LineText(const char16_t* text) {
    return text ? WideToUtf8Text(text) : std::string("(none)");
}

// The lines of the directions' formatter: the header, then the body, each heading line followed by the
// roads it names.
void PrintReport(CTrip& trip) {
    TripDirections* directions = trip.Directions();
    DirectionsFormatter* formatter = directions ? directions->GetFormatter() : nullptr;
    if (formatter == nullptr) return;
    std::printf("Directions:\n");
    for (int32_t i = 0; i < formatter->LineCount(DirectionsFormatter::kHeaderList); ++i)
        std::printf("  H %s\n", LineText(formatter->GetLineText(DirectionsFormatter::kHeaderList, i)).c_str());
    for (int32_t i = 0; i < formatter->LineCount(DirectionsFormatter::kBodyList); ++i) {
        std::printf("  %3d %s\n", i, LineText(formatter->GetLineText(DirectionsFormatter::kBodyList, i)).c_str());
        KeyTextList roads;
        if (!formatter->GetLineRoads(i, roads)) continue;
        std::printf("      roads:");
        for (uint32_t k = 0; k < roads.Written().Count(); ++k) {
            const CWideString* written = roads.Written().GetAt(k);
            const CWideString* phonetic = roads.Phonetic().GetAt(k);
            std::printf(" \"%s\"", LineText(written ? written->GetBuffer() : nullptr).c_str());
            if (phonetic && !phonetic->IsEmpty()) std::printf(" [%s]", LineText(phonetic->GetBuffer()).c_str());
        }
        std::printf("\n");
    }
}

// What guidance would announce next from maneuver `from`.
void PrintNext(CTrip& trip, int32_t from) {
    TripDirections* directions = trip.Directions();
    if (directions == nullptr) return;
    ManeuverList& list = directions->Maneuvers();
    int32_t heading = -1, turn = 0, roundabout = 0, exit = 0, index = -1;
    list.GetNextInstructionInfo(from, &heading, &turn, &roundabout, &exit, &index, 1, false);
    char16_t exitAndRoad[kNameBytes] = {};
    list.GetNextExitAndRoadText(from, exitAndRoad, kNameBytes, true, nullptr);
    char16_t summary[2 * kNameBytes] = {};
    char16_t road[kNameBytes] = {};
    if (index >= 0)
        list.GetInstructionSummary(index, summary, 2 * kNameBytes, road, kNameBytes, nullptr, nullptr, nullptr, true,
                                   true, nullptr);
    std::printf("next from %d: maneuver %d, heading line %d, turn %d, \"%s\", \"%s\"\n", int(from), int(index),
                int(heading), int(turn), LineText(exitAndRoad).c_str(), LineText(summary).c_str());
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// "<name> <text>" of each dimension, as the vehicle rows show it.
void PrintDimensions(const CTrip& trip) {
    for (int32_t option : kDimensionOptions) {
        int32_t major = 0, minor = 0;
        const int32_t style = trip.GetDimension(option, &major, &minor);
        CWideString text;
        FormatDimension(option, major, minor, style, &text);
        std::printf("%s %s\n", WideToUtf8Text(TripOptions_FindEntry(option)->name).c_str(), WideToUtf8Text(text.GetBuffer()).c_str());
    }
}

std::string PairText(const StopRecord& a, const StopRecord& b) {
    char text[96];
    std::snprintf(text, sizeof text, "%.6f,%.6f -> %.6f,%.6f", a.Latitude / kMicroDegrees, a.Longitude / kMicroDegrees,
                  b.Latitude / kMicroDegrees, b.Longitude / kMicroDegrees);
    return text;
}

// The demonstration's finders in the driving screen's order: the first pair found whose route the trip
// can calculate is left in the trip.
bool FindDemoPair(CTrip& trip, DemoRouteSources& sources) {
    const auto tryPair = [&](const char* name, int32_t offset, bool search, int found, StopRecord& a, StopRecord& b) {
        char label[48];
        if (search)
            std::snprintf(label, sizeof label, "%s %d", name, int(offset));
        else
            std::snprintf(label, sizeof label, "%s", name);
        if (found != 1) {
            std::printf("demo %s: none\n", label);
            return false;
        }
        std::printf("demo %s: %s\n", label, PairText(a, b).c_str());
        trip.ClearStops();
        trip.AppendStop(a);
        trip.AppendStop(b);
        if (trip.RunRoute(nullptr, false, false) == 0) return true;
        trip.ClearStops();
        return false;
    };
    StopRecord a, b;
    ResetStopRecord(&a);
    ResetStopRecord(&b);
    if (tryPair("settings", 0, false, DemoRoute_FromSettings(sources, &a, &b), a, b)) return true;
    ResetStopRecord(&a);
    ResetStopRecord(&b);
    if (tryPair("favourite", 0, false, DemoRoute_FromFavourite(sources, &a, &b), a, b)) return true;
    for (int32_t offset : kDemoSearchOffsets) {
        ResetStopRecord(&a);
        ResetStopRecord(&b);
        if (tryPair("search", offset, true, DemoRoute_Search(sources, &a, &b, offset), a, b)) return true;
    }
    return false;
}

// The stops in their cheapest order, and what was done.
void Optimize(CTrip* trip, const Arguments& args) {
    trip->SetOption(TripOption::kSeqType, args.seqType);
    Config_SetUserInt("User Settings", "UseAirMilesLimit", args.roadCostMiles);
    ProgressHandle progress("OptimizeStops");
    stoporder::OptimizeReport report;
    const int32_t result = trip->OptimizeStops(&progress, &report);
    std::printf("optimize %d passes %d order", int(result), int(report.passes));
    for (int32_t i : report.order)
        std::printf(" %d", int(i));
    std::printf(" total %lld -> %lld%s\n", static_cast<long long>(report.before),
                static_cast<long long>(report.after), report.roadCosts ? " (road costs)" : "");
}

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, &args)) {
        Usage(argv[0]);
        return kUsage;
    }
    if (!std::filesystem::is_directory(args.folder)) {
        std::fprintf(stderr, "route: no data set folder \"%s\"\n", args.folder.c_str());
        return 1;
    }
    const DataLayout layout = FindData(args.folder);
    DQorUtil::Instance().AddRef();
    int status = 1;
    bool findersHeld = false;
    std::string programFolder = kProgramFolder;
    if (!args.product.empty()) {
        // The product layer is read from the program's folder: the file's folder is mounted as that.
        const std::filesystem::path file = std::filesystem::absolute(args.product);
        if (file.filename() != "product.cfg" || !std::filesystem::is_regular_file(file)) {
            std::fprintf(stderr, "route: \"%s\" is no product.cfg\n", args.product.c_str());
            DQorUtil::Instance().Release();
            return kUsage;
        }
        platform::fs::SetProgramHostFolder(file.parent_path().string());
        programFolder = platform::fs::ProgramDevicePath();
    }
    {
        DataSet data(layout, programFolder.c_str());
        if (!data.HasGrids()) {
            std::fprintf(stderr, "route: no grids in \"%s\"\n", args.folder.c_str());
        } else {
            // The report is the formatter of a non-zero next-turn setting, the compact directions of 0;
            // the stop lines lie where the route meets the stops.
            Config_SetUserInt("User Settings", "DirectionNextTurn", args.report ? 1 : 0);
            Directions_SetLegBoundsFunction(&RouteLeg_GetEndSegmentBounds);
            if (args.metric) Config_SetUserInt("User Settings", "DistUnits", 1);
            CTrip trip(1);
            trip.SetOption(TripOption::kVehicleType, args.vehicle);
            if (args.shortest) trip.SetOption(TripOption::kRouteType, int32_t(TripRouteType::kShortest));
            const auto snapStart = std::chrono::steady_clock::now();
            bool snapped = true;
            for (const auto& [lat, lon] : args.stops) {
                StopRecord stop;
                if (!data.Snap(lat, lon, &stop)) {
                    std::fprintf(stderr, "route: no road near %.6f,%.6f\n", lat, lon);
                    snapped = false;
                    break;
                }
                NameAfterRoad(&stop);
                trip.AppendStop(stop);
            }
            const double snapMs = MillisecondsSince(snapStart);
            if (snapped) {
                // The Trip module starts (and looks for the installed data set) before the timing.
                Trip_GetManager();
                // The region's defaults and units are those of the tables the Trip module installed.
                bool dimensionsSet = true;
                for (const Arguments::Dimension& d : args.setDimensions)
                    if (trip.SetDimension(d.option, d.major, d.minor) < 0) {
                        std::fprintf(stderr, "route: the dimension %d was not set\n", int(d.option));
                        dimensionsSet = false;
                    }
                if (!dimensionsSet) snapped = false;
                if (snapped && args.dimensions) PrintDimensions(trip);
                if (snapped && args.optimize) Optimize(&trip, args);
                ProgramDemoSources sources;
                // The geocoder and the stop lists the finders reach start here and stop with the run.
                const bool finders = args.hasReturn || args.demo;
                if (finders) {
                    GeoModule::Instance().AddRef();
                    StopListModule::Instance().AddRef();
                }
                if (snapped && args.hasReturn) {
                    Config_SetUserInt("Return Trip", "Lat", int32_t(std::lround(args.returnPoint.first * kMicroDegrees)));
                    Config_SetUserInt("Return Trip", "Lon", int32_t(std::lround(args.returnPoint.second * kMicroDegrees)));
                    StopRecord back;
                    ResetStopRecord(&back);
                    const int32_t result = ReturnTrip_MakeStop(sources, &back);
                    std::printf("return %d %.6f,%.6f %s\n", int(result), back.Latitude / kMicroDegrees,
                                back.Longitude / kMicroDegrees, LineText(back.Address).c_str());
                    if (args.stops.empty() && !args.demo) {
                        status = 0;
                        snapped = false;
                    }
                }
                if (snapped && args.demo && !FindDemoPair(trip, sources)) {
                    std::fprintf(stderr, "route: no demonstration for the data set\n");
                    snapped = false;
                }
                findersHeld = finders;
            }
            if (snapped) {
                const auto routeStart = std::chrono::steady_clock::now();
                const int32_t result = trip.RunRoute(nullptr, false, false);
                const double routeMs = MillisecondsSince(routeStart);
                if (result != 0) {
                    std::fprintf(stderr, "route: no route (result %d)\n", result);
                } else {
                    trip.BuildDirections(0);
                    for (int32_t i = 0; i < trip.GetLegCount(); ++i) {
                        if (const RouteLeg* leg = trip.GetLeg(i)) PrintLeg(i, *leg);
                        PrintManeuvers(trip, i);
                    }
                    PrintReport(trip);
                    if (args.next >= 0) PrintNext(trip, args.next);
                    if (!args.stateReport.empty()) {
                        std::ofstream out(args.stateReport, std::ios::binary);
                        out << StateReportHtml(&trip);
                        if (!out) std::fprintf(stderr, "route: %s could not be written\n", args.stateReport.c_str());
                    }
                    if (args.hasAt) {
                        StopRecord snapped;
                        if (data.Snap(args.at.first, args.at.second, &snapped))
                            PrintAt(trip, snapped);
                        else
                            std::printf("at: no road near %.6f,%.6f\n", args.at.first, args.at.second);
                    }
                    const double total = trip.SumLegTotals() * kThousandth;
                    std::printf("Trip: %.2f km (%.2f mi); snapping %.1f ms, route %.1f ms\n", total * kKilometresPerMile,
                                total, snapMs, routeMs);
                    status = 0;
                }
            }
        }
        if (findersHeld) {
            StopListModule::Instance().Release();
            GeoModule::Instance().Release();
        }
    }
    DQorUtil::Instance().Release();
    return status;
}
