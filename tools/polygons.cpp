// Shows the area polygons of the grid cell holding a point, read through the navigator's polygon
// index: groups, polygons per class and points, then the same request again, answered by the polygon
// cache.
//
// Usage: polygons <data set folder> <lat,lon> [--level 0-3]
//        polygons <data set folder> --module
// The second form starts a Map module over the set and prints its drawer factories, the day and night
// styles and the coast and political sets it read.
// The data set folder is the importer's output folder or its data folder; the polygons folder lies
// beside the data folder. Nothing is written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "grid/GridId.h"
#include "grid/GridIndex.h"
#include "config/ConfigStore.h"
#include "map/MapModule.h"
#include "map/PolygonIndex.h"
#include "tools/dataset/ToolDataSet.h"

namespace {

constexpr double kMicroDegrees = 1e6;
constexpr int kUsage = 2;
constexpr uint32_t kMaxLevel = 3;

// The point is kept in whole micro-degrees with longitude first, and level stays 0 unless --level
// is given.
struct Arguments {
    std::string folder;
    GeoPoint point{0, 0};
    uint32_t level = 0;
};

// Takes the folder and the point by position, then accepts nothing but --level pairs, of which the
// last one wins. On false, args may be partly filled, so the caller has to drop it.
bool Parse(int argc, char** argv, Arguments* args) {
    if (argc < 3) return false;
    args->folder = argv[1];
    char* end = nullptr;
    const double lat = std::strtod(argv[2], &end);
    // strtod leaves end at the start when it finds no number, and the comma must follow the
    // latitude directly: "47.5,-122.25" passes, "47.5 ,-122.25" does not.
    if (end == argv[2] || *end != ',') return false;
    const char* rest = end + 1;
    const double lon = std::strtod(rest, &end);
    // The range test is written as a negated "inside" test so that a NaN, which strtod accepts as
    // text, fails it too.
    if (end == rest || *end != 0 || !(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180)) return false;
    // Longitude goes first, the reverse of the command line: "47.5,-122.25" becomes {-122250000,
    // 47500000}. The largest magnitude, 180000000, fits an int32_t.
    args->point = {int32_t(std::lround(lon * kMicroDegrees)), int32_t(std::lround(lat * kMicroDegrees))};
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--level") != 0 || i + 1 >= argc) return false;
        const unsigned long level = std::strtoul(argv[++i], &end, 10);
        // A level of "-1" is wrapped by strtoul to a huge value, so the upper bound rejects it as
        // well.
        if (*end != 0 || level > kMaxLevel) return false;
        args->level = uint32_t(level);
    }
    return true;
}

// Needs a ref that holds an item, since it is dereferenced at once; main calls this only after
// GetPolygons has succeeded.
void Describe(uint32_t gridId, const PolygonRef& ref) {
    const PolygonItem& item = *ref.Item();
    // The ordered map makes the classes print in ascending number, whatever order the groups hold
    // them in.
    std::map<uint32_t, uint32_t> byClass;
    uint32_t polygons = 0;
    uint64_t points = 0;
    // One buffer serves every polygon; only the count returned by the decoding is used, not the
    // points themselves.
    CDynArray<GeoPoint> decoded;
    for (uint32_t g = 0; g < item.GroupCount(); ++g) {
        const PolygonGroup& group = item.Groups()[g];
        for (uint32_t i = 0; i < group.polygonCount; ++i) {
            const PolygonHeader p = item.Polygon(group, i);
            ++byClass[p.polygonClass];
            ++polygons;
            points += PolygonIndex::DecodePolygonPoints(p, decoded);
        }
    }
    std::printf("grid %08x: %u groups, %u polygons (", gridId, item.GroupCount(), polygons);
    bool first = true;
    for (const auto& [polygonClass, count] : byClass) {
        std::printf("%sclass %u: %u", first ? "" : ", ", polygonClass, count);
        first = false;
    }
    std::printf("), %llu points\n", (unsigned long long)points);
}

// Returns false and leaves both outputs untouched.
bool NoDisplayScaling(int32_t*, int32_t*) {
    return false;
}

// The data set is declared before the module because the module's sources point into it;
// destruction in reverse order then ends the module first.
int DescribeModule(const std::string& folder) {
    ToolDataSet data(folder);
    MapModuleSources sources;
    sources.polygons.registry = &data.Registry();
    sources.polygons.indexes = &data.Indexes();
    sources.displayScale = &NoDisplayScaling;
    MapModule module(sources);
    DrawerFactoryRegistry* builtIns = module.GetDrawerFactoryRegistry();
    // Zeroed so that both names print as empty strings when there is no config store.
    char day[MapModule::kStyleNameChars] = {}, night[MapModule::kStyleNameChars] = {};
    if (ConfigStore* store = GetConfigStore()) {
        store->GetString("Styles", "DayStyle", day, sizeof day);
        store->GetString("Styles", "NightStyle", night, sizeof night);
    }
    const PolygonSetTables& coast = module.CoastTables();
    const PolygonSetTables& political = module.PoliticalTables();
    // The table references are taken before this call but their counts are read after it, so the
    // printed line shows the tables as the call leaves them.
    module.GetCoastPolygons(nullptr, nullptr, nullptr, nullptr);
    std::printf("map module: %u of %u drawers made, day \"%s\", night \"%s\", coast %u sets %u chains %u points, "
                "political %u sets %u chains\n",
                builtIns ? builtIns->MakerCount() : 0, builtIns ? builtIns->Count() : 0, day, night, coast.SetCount(),
                coast.ChainCount(), coast.PointCount(), political.SetCount(), political.ChainCount());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Tested before Parse, which would reject "--module" because it expects a coordinate in that
    // place.
    if (argc == 3 && std::strcmp(argv[2], "--module") == 0) {
        const std::string folder = ToolDataFolder(argv[1]);
        if (!std::filesystem::is_directory(folder)) {
            std::fprintf(stderr, "polygons: no data set folder \"%s\"\n", argv[1]);
            return 1;
        }
        return DescribeModule(folder);
    }
    Arguments args;
    if (!Parse(argc, argv, &args)) {
        std::fprintf(stderr, "usage: %s <data set folder> <lat,lon> [--level 0-3] | --module\n", argv[0]);
        return kUsage;
    }
    const std::string folder = ToolDataFolder(args.folder);
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "polygons: no data set folder \"%s\"\n", args.folder.c_str());
        return 1;
    }
    // Stays 1 only when no grid holds the point; a grid without polygons still counts as success.
    int status = 1;
    {
        ToolDataSet data(folder);
        const uint32_t levelBits = args.level << kGridLevelShift;
        GridIndex* index = data.Indexes().ForLevel(levelBits);
        // A level without an index is handled like a point outside every grid.
        const uint32_t gridId = index ? index->GridIdAtPoint(args.point.x, args.point.y) : GridIndex::kNoGrid;
        if (gridId == GridIndex::kNoGrid) {
            std::fprintf(stderr, "polygons: no grid of level %u holds the point\n", args.level);
        } else {
            PolygonSources sources;
            sources.registry = &data.Registry();
            sources.indexes = &data.Indexes();
            PolygonIndex polygons(sources);
            PolygonRef ref;
            if (!polygons.GetPolygons(gridId, ref)) {
                std::printf("grid %08x: no polygons\n", gridId);
            } else {
                Describe(gridId, ref);
                // The first ref is still held during the second request, so comparing the item
                // pointers shows whether both requests were answered with the same object.
                PolygonRef again;
                polygons.GetPolygons(gridId, again);
                std::printf("again from the cache: %u entries, %llu bytes%s\n", polygons.Cache().EntryCount(),
                            (unsigned long long)polygons.Cache().HeldBytes(),
                            again.Item() == ref.Item() ? "" : " (not the same item)");
            }
            status = 0;
        }
    }
    return status;
}
