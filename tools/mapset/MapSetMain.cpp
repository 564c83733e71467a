// The map-set command: writes installed data sets for tests, benchmarks and trying the navigator out.
//
// Usage: mapset lattice --links N [--spacing METRES] [--storage plain|compressed|both] [--region CODE]
//                       <folder>
// Writes a synthetic lattice of N links (Lattice.h) as the data set of the region (default "NA") below
// the folder: <folder>/<region>/data, replacing the one there only once the new one is complete. Written
// into the "trovela" folder of a device root, it is the data set the program and tools/datasetinfo find
// on that device. Prints what was written and how long it took.
//
// Usage: mapset import [--region CODE] [--country N] [--storage plain|compressed|both] <extract.osm.pbf>
//                      <folder>
// Imports an OpenStreetMap extract (OsmImport.h) as the data set of the region (default "EU") below the
// folder, replacing the one there only once the new one is complete, with the POI set of its places of
// interest (the categories of content/poi/categories.txt). Prints what was read and written.
//
// Usage: mapset tmc <data set folder>
// Lists the TMC location table the import wrote, a line per record (TmcListing.h).
//
// Usage: mapset cities [--region CODE] <folder>
// Lists the city files of the data set of the region (default "EU") below the folder as the program
// reads them, a line per city (CityFilesListing.h).
//
// Exit status 0 on success, 1 on a failure, 2 on bad usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/mapset/CityFilesListing.h"
#include "tools/mapset/TmcListing.h"
#include "tools/mapset/Lattice.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/OsmImport.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Keeps the count within uint32_t, to which ParseLattice casts it.
constexpr unsigned long kMaxLinks = 100000000;

// The largest value that fits the uint8_t the country is stored in.
constexpr unsigned long kMaxCountryCode = 255;

// What the command line asked for. With none of the three flags set the command is the lattice.
// The lattice takes its region and storage from `files`, the import from `osm`, and the city
// listing borrows the region of `osm`, so it shares the import's default.
struct Arguments {
    bool import = false;
    bool cities = false;
    bool tmc = false;
    LatticeOptions lattice;
    MapSetFileOptions files;
    OsmImportOptions osm;
    // Set by the import only: the path of the extract to read.
    std::string extract;
    // The folder above the region's data set, except for the TMC listing, where it is the data set
    // folder itself.
    std::string folder;
};

// Returns the exit status as well, so that main can print and leave in one statement.
int Usage() {
    std::fprintf(stderr,
                 "usage: mapset lattice --links N [--spacing METRES] [--storage plain|compressed|both] "
                 "[--region CODE] <folder>\n"
                 "       mapset import [--region CODE] [--country N] [--storage plain|compressed|both] "
                 "<extract.osm.pbf> <folder>\n"
                 "       mapset cities [--region CODE] <folder>\n"
                 "       mapset tmc <data set folder>\n");
    return kExitUsage;
}

// Takes a whole decimal number from 1 to `max` and leaves `out` alone on failure. "12x" fails
// because parsing stops at the x, "0" fails as no count, and "-5" wraps round to a number far
// above `max`.
bool ReadCount(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    // A number too large for the type comes back as the largest unsigned long, which the
    // comparison with `max` then refuses.
    const unsigned long v = std::strtoul(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v == 0 || v > max) return false;
    *out = v;
    return true;
}

// The words have to match exactly, capitals included; with another word `out` keeps its value and
// the caller gives up.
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

// Options and the folder may come in either order, and an option given twice keeps its last value.
// An argument that fits no branch ends the parse, and main then prints the usage.
bool ParseLattice(int argc, char** argv, Arguments* args) {
    bool haveLinks = false;
    // Starts at 2, as argv[1] is the command word itself.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        unsigned long n = 0;
        // The value is consumed inside the condition, so hasValue has to be tested before the
        // increment. If the number is refused, `a` still holds "--links", matches no later branch
        // because of its dash, and ends in the final else.
        if (a == "--links" && hasValue && ReadCount(argv[++i], kMaxLinks, &n)) {
            args->lattice.links = uint32_t(n);
            haveLinks = true;
        } else if (a == "--spacing" && hasValue && ReadCount(argv[++i], 1000000, &n)) {
            // The limit of 1000000 passed to ReadCount keeps this cast within int32_t.
            args->lattice.spacingMetres = int32_t(n);
        } else if (a == "--storage" && hasValue) {
            if (!ReadStorage(argv[++i], &args->files.storage)) return false;
        } else if (a == "--region" && hasValue) {
            // Taken as typed; nothing here checks the form of the code.
            args->files.regionCode = argv[++i];
        } else if (!a.empty() && a[0] != '-' && args->folder.empty()) {
            // The first argument without a dash is the folder. A second one finds it set and is
            // refused, as is an empty argument.
            args->folder = a;
        } else {
            return false;
        }
    }
    // The link count has no usable default from the user's side, so leaving out --links is bad
    // usage just like leaving out the folder.
    return haveLinks && !args->folder.empty();
}

// Works like ParseLattice but fills the import's own options, and takes two plain arguments, told
// apart by their order alone.
bool ParseImport(int argc, char** argv, Arguments* args) {
    // Set before the arguments are known to be good; that does no harm, as main looks at the flags
    // only after a successful parse.
    args->import = true;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        unsigned long n = 0;
        // As with --links, a refused number has already moved the index on, and the parse then
        // fails in the last branch.
        if (a == "--country" && hasValue && ReadCount(argv[++i], kMaxCountryCode, &n)) {
            args->osm.country = uint8_t(n);
        } else if (a == "--storage" && hasValue) {
            if (!ReadStorage(argv[++i], &args->osm.storage)) return false;
        } else if (a == "--region" && hasValue) {
            args->osm.regionCode = argv[++i];
        } else if (!a.empty() && a[0] != '-' && args->extract.empty()) {
            // The first plain argument is the extract and the second the folder; a third finds
            // both set and is refused. Options may stand between them.
            args->extract = a;
        } else if (!a.empty() && a[0] != '-' && args->folder.empty()) {
            args->folder = a;
        } else {
            return false;
        }
    }
    return !args->extract.empty() && !args->folder.empty();
}

// Reads the folder and an optional region; a --region at the end without a value falls through to
// the refusal, since it starts with a dash.
bool ParseCities(int argc, char** argv, Arguments* args) {
    args->cities = true;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--region" && i + 1 < argc)
            args->osm.regionCode = argv[++i];
        else if (!a.empty() && a[0] != '-' && args->folder.empty())
            args->folder = a;
        else
            return false;
    }
    return !args->folder.empty();
}

// Picks the parser by the first word; each parser sets its own flag except the lattice's, which is
// what remains in main when no flag is set.
bool ParseArguments(int argc, char** argv, Arguments* args) {
    // Guards the reads of argv[1] below.
    if (argc < 2) return false;
    if (std::strcmp(argv[1], "cities") == 0) return ParseCities(argc, argv, args);
    if (std::strcmp(argv[1], "lattice") == 0) return ParseLattice(argc, argv, args);
    if (std::strcmp(argv[1], "import") == 0) return ParseImport(argc, argv, args);
    // Takes exactly one argument and no options, so with more or fewer the word falls through to
    // the refusal at the end.
    if (std::strcmp(argv[1], "tmc") == 0 && argc == 3) {
        args->tmc = true;
        args->folder = argv[2];
        return true;
    }
    return false;
}

// The steady clock only moves forward, so a change of the system time during a long run does not
// distort the result.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Serves the lattice command; Import prints its own level lines because it adds the number of grid
// links to each.
void PrintLevels(const MapSetFilesReport& report) {
    for (uint32_t level = 0; level < kGridLevelCount; ++level)
        std::printf("level %u: %u grids in %u cells\n", level, report.gridsPerLevel[level],
                    report.cellsPerLevel[level]);
}

// Takes the arguments by value because it fills in the content files before importing. Only after
// success are the report's counts printed; on failure the importer's error text goes to stderr and
// nothing to stdout.
int Import(Arguments args) {
    // The place-name synonyms of the project's content go with every imported set.
    const std::string synonyms = std::string(TROVELA_CONTENT_DIR) + "/geocode/synonym.tab";
    // Options already set are left alone, and the path is filled in only if the file exists, so
    // without the table the option stays empty. The street word tables below follow the same rule,
    // each on its own.
    if (args.osm.synonymFile.empty() && std::filesystem::exists(synonyms)) args.osm.synonymFile = synonyms;
    // And the abbreviations of its street words.
    const std::string types = std::string(TROVELA_CONTENT_DIR) + "/geocode/synonym.typ";
    const std::string affixes = std::string(TROVELA_CONTENT_DIR) + "/geocode/synonym.afx";
    if (args.osm.typeSynonymFile.empty() && std::filesystem::exists(types)) args.osm.typeSynonymFile = types;
    if (args.osm.affixSynonymFile.empty() && std::filesystem::exists(affixes))
        args.osm.affixSynonymFile = affixes;
    // So is its POI set, of the categories the project defines.
    const std::string categories = std::string(TROVELA_CONTENT_DIR) + "/poi/categories.txt";
    // Set without looking whether the file exists, unlike the synonym tables above; the event list
    // below is handled the same way.
    if (args.osm.poiCategoryFile.empty()) args.osm.poiCategoryFile = categories;
    // And the project's ALERT-C event list.
    if (args.osm.tmcEventFile.empty()) args.osm.tmcEventFile = std::string(TROVELA_CONTENT_DIR) + "/tmc/events.txt";
    OsmImportReport report;
    std::string error;
    MapSetBuild build;
    // Fills three results: the counts in `report`, the message in `error`, and in `build` the
    // grids and layout that the level lines below need.
    const int r = ImportOsmExtract(args.extract, args.folder, args.osm, &report, &error, nullptr, &build);
    if (r != OsmImportResult::kOk) {
        std::fprintf(stderr, "mapset: %s\n", error.c_str());
        return kExitFailed;
    }
    // Only carries the region code to MapSetDataFolder, so that the folder printed below is the
    // one of this region.
    MapSetFileOptions files;
    files.regionCode = args.osm.regionCode;
    // The casts here and below make each argument the exact type %llu expects, whatever the width
    // of the counter.
    std::printf("%llu ways read, %llu drivable (%llu without a usable node pair), %llu restriction relations "
                "(%llu applied, %llu skipped)\n",
                (unsigned long long)report.waysRead, (unsigned long long)report.drivableWays,
                (unsigned long long)report.waysWithoutLinks, (unsigned long long)report.restrictionsRead,
                (unsigned long long)report.restrictionsApplied, (unsigned long long)report.restrictionsSkipped);
    const OsmPlacesReport& p = report.places;
    std::printf("%u places (%llu place nodes, %llu merged), %u admin areas (%llu broken, %llu incomplete, %llu "
                "unnamed), %u postcodes (%llu over 9 bytes dropped) from %llu addresses, %u countries, %llu names "
                "cut\n",
                p.places, (unsigned long long)p.placeNodes, (unsigned long long)p.placesMerged, p.areas,
                (unsigned long long)p.areasBroken, (unsigned long long)p.areasIncomplete,
                (unsigned long long)p.areasUnnamed, p.postcodes, (unsigned long long)p.postcodesDropped,
                (unsigned long long)p.addresses, p.countries, (unsigned long long)p.namesCut);
    std::printf(
        "%llu addresses placed on %u links; left out: %llu without street, %llu without a number, %llu "
        "without a road of their street, %llu beyond 150 m; %u sides' ranges reach past their numbers\n",
        (unsigned long long)p.addressesPlaced, p.linksWithAddresses,
        (unsigned long long)p.addressesWithoutStreet, (unsigned long long)p.addressesWithoutNumber,
        (unsigned long long)p.addressesWithoutRoad, (unsigned long long)p.addressesTooFar,
        p.addressSidesStretched);
    const OsmPOIReport& poi = report.pois;
    std::printf("%llu POIs written (%llu from nodes, %llu from areas read); left out: %llu outside the grids, %llu "
                "refused, %llu areas whose outline does not close; %llu named after their category, %llu texts "
                "refused, %llu cut\n",
                (unsigned long long)poi.all.written, (unsigned long long)poi.fromNodes,
                (unsigned long long)poi.fromAreas, (unsigned long long)poi.all.outside,
                (unsigned long long)poi.all.refused, (unsigned long long)poi.brokenOutlines,
                (unsigned long long)poi.unnamed, (unsigned long long)poi.textsRefused,
                (unsigned long long)poi.textsCut);
    // One line per entry of the report, so a category without an entry is not listed at all.
    for (const auto& [key, count] : poi.byTopCategory)
        std::printf("POIs %s: %llu written, %llu outside the grids, %llu refused\n", key.c_str(),
                    (unsigned long long)count.written, (unsigned long long)count.outside,
                    (unsigned long long)count.refused);
    std::printf("routes: %llu route numbers, %llu refs kept as names\n",
                (unsigned long long)report.routes.routeNumbers,
                (unsigned long long)report.routes.refsKeptAsNames);
    std::printf("speed limits: %u links\n", report.speedLimitLinks);
    const OsmLaneReport& lanes = report.lanes;
    std::printf("lanes: %u links, %u connections; signs: %u posts, %u connections\n", lanes.laneLinks,
                lanes.laneConnections, lanes.signPosts, lanes.signConnections);
    std::printf(
        "lanes and signs left out: %u lane counts, %u turn:lanes, %u sign texts cut, %u exit refs, %u "
        "junctions on no road\n",
        lanes.droppedLaneCounts, lanes.droppedTurnLanes, lanes.cutSignTexts, lanes.droppedExitRefs,
        lanes.junctionsOffRoads);
    const OsmLandmarkReport& landmarks = report.landmarks;
    std::printf(
        "%llu landmarks written (%llu read); left out: %llu past the model's 16-bit range, %llu outside "
        "the grids, %llu refused\n",
        (unsigned long long)landmarks.written, (unsigned long long)landmarks.read,
        (unsigned long long)landmarks.tooLarge, (unsigned long long)landmarks.outside,
        (unsigned long long)landmarks.refused);
    std::printf("%u links, %u nodes, %u turn restrictions, %zu grids in %s\n", report.links, report.nodes,
                report.turnRestrictions, build.grids.size(), MapSetDataFolder(args.folder, files).c_str());
    // The link count of a level is not in the report, so it is added up from the layout.
    for (uint32_t level = 0; level < kGridLevelCount; ++level) {
        size_t links = 0;
        // Runs over the declared links and adds the number of entries each has at this level:
        // links with 1, 3 and 0 entries give 4, so the sum may lie above or below the number of
        // declared links.
        for (uint32_t l = 0; l < report.links; ++l)
            links += build.layout.LinksOf(level, l).size();
        std::printf("level %u: %u grids in %u cells, %zu grid links\n", level, report.files.gridsPerLevel[level],
                    report.files.cellsPerLevel[level], links);
    }
    for (uint32_t level = 0; level < kGridLevelCount; ++level)
        std::printf("polygons level %u: %u in %u cells (%u of sea and islands), %llu points\n", level,
                    report.polygons.polygons[level], report.polygons.cells[level], report.polygons.sea[level],
                    (unsigned long long)report.polygons.points[level]);
    std::printf("coast %u sets (%u islands) %u chains %llu points, political %u sets %u chains\n",
                report.polygonSets.coastSets, report.polygonSets.islands, report.polygonSets.coastChains,
                (unsigned long long)report.polygonSets.coastPoints, report.polygonSets.politicalSets,
                report.polygonSets.politicalChains);
    // Printed only when no sea was written, to tell the user why the water is absent; the import
    // still counts as a success.
    if (!report.polygonSets.seaWritten)
        std::printf("coast not closed (%s, %u coastlines left out): the box is land, no sea written\n",
                    report.polygonSets.coastProblem.c_str(), report.polygonSets.brokenCoastlines);
    // Both times come from the importer's report, so reading and writing are shown apart, whereas
    // the lattice command measures one total itself.
    std::printf("plain %llu bytes, compressed %llu bytes, polygons %llu bytes, read %.2f s, written %.2f s\n",
                (unsigned long long)report.files.plainBytes, (unsigned long long)report.files.compressedBytes,
                (unsigned long long)report.polygons.bytes, report.readSeconds, report.writeSeconds);
    return 0;
}

} // namespace

// Import and the two listings return early; what follows them is the lattice command, which builds
// the network in memory and then writes it.
int main(int argc, char** argv) {
    Arguments args;
    if (!ParseArguments(argc, argv, &args)) return Usage();
    if (args.import) return Import(args);
    // A negative result is the failure; zero or more, so also a listing without a line, gives exit
    // status 0.
    if (args.tmc) return ListTmcTable(args.folder, stdout, stderr) < 0 ? kExitFailed : 0;
    if (args.cities) return ListCityFiles(args.folder, args.osm.regionCode, stdout, stderr) < 0 ? kExitFailed : 0;
    // Started before the lattice is made, so the time printed at the end covers both building and
    // writing.
    const auto start = std::chrono::steady_clock::now();
    RoadNetwork network;
    // The only cause reported here is size: the message repeats both numbers, since either fewer
    // links or a smaller spacing can help.
    if (MakeLattice(args.lattice, &network) != 0) {
        std::fprintf(stderr, "mapset: a lattice of %u links with %d m spacing does not fit the world\n",
                     args.lattice.links, args.lattice.spacingMetres);
        return kExitFailed;
    }
    MapSetBuild build;
    MapSetFilesReport report;
    // A second, finer result from writing the files. It starts as kOk, and the message below
    // prints it next to the result of the build.
    int filesResult = MapSetResult::kOk;
    // The build runs with default options; only the file options come from the command line.
    const int r = WriteRoadNetworkMapSet(args.folder, network, MapSetBuildOptions(), args.files, &build,
                                         &report, &filesResult);
    if (r != MapSetBuildResult::kOk) {
        std::fprintf(stderr, "mapset: writing the data set failed (%d, files %d)\n", r, filesResult);
        return kExitFailed;
    }
    std::printf("%u links, %u nodes, %zu grids in %s\n", network.LinkCount(), network.NodeCount(),
                build.grids.size(), MapSetDataFolder(args.folder, args.files).c_str());
    PrintLevels(report);
    std::printf("plain %llu bytes, compressed %llu bytes, %.1f s\n", (unsigned long long)report.plainBytes,
                (unsigned long long)report.compressedBytes, SecondsSince(start));
    return 0;
}
