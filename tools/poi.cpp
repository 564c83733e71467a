// Searches the places of interest of an installed data set the way the program's POI screens do.
//
// Usage: poi <data set folder> --near <lat,lon> [--radius <miles>] [--category <key>]... [--name <text>]
//            [--prefix] [--widen] [--limit <n>]
//   scans the POI sets of the data set's "places" folder, searches around the point (5 miles unless
//   told; with --widen from there outwards 5 miles a pass until the limit is reached), for the
//   categories of the keys (with their sub-categories; none: every category), for names holding the
//   text (with --prefix: beginning with it), at most the limit (default 10) nearest first, and prints
//   "<i> <miles> mi | <name> | <category key> | <address> | <lat>,<lon>" for each, then
//   "passes <p> results <n> <ms> ms".
// The data set folder is the importer's output folder or its data folder. Nothing is written.
// Exit status 0 on success (also when nothing is found), 1 when the data set or its POI sets cannot be
// read, 2 on bad usage.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "poi/MainPOISet.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"
#include "tools/dataset/ToolDataSet.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr double kMicroDegrees = 1e6;
constexpr uint32_t kMaxLimit = 100000;

struct Arguments {
    std::string folder;
    double lat = 0, lon = 0;
    bool near = false;
    double radius = 5.0;
    std::vector<std::string> categories;
    std::string name;
    bool prefix = false;
    bool widen = false;
    int32_t limit = 10;
};

int Usage() {
    std::fprintf(stderr, "usage: poi <data set folder> --near <lat,lon> [--radius <miles>] [--category <key>]... "
                         "[--name <text>] [--prefix] [--widen] [--limit <n>]\n");
    return kUsage;
}

bool Parse(int argc, char** argv, Arguments* args) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--near" && hasValue) {
            if (!ToolParseStop(argv[++i], &args->lat, &args->lon)) return false;
            args->near = true;
        } else if (a == "--radius" && hasValue) {
            char* end = nullptr;
            args->radius = std::strtod(argv[++i], &end);
            if (*end != 0 || !std::isfinite(args->radius) || args->radius <= 0 || args->radius > 1000) return false;
        } else if (a == "--category" && hasValue) {
            args->categories.push_back(argv[++i]);
        } else if (a == "--name" && hasValue) {
            args->name = argv[++i];
        } else if (a == "--prefix") {
            args->prefix = true;
        } else if (a == "--widen") {
            args->widen = true;
        } else if (a == "--limit" && hasValue) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(argv[++i], &end, 10);
            if (*end != 0 || n == 0 || n > kMaxLimit) return false;
            args->limit = int32_t(n);
        } else if (!a.empty() && a[0] != '-' && args->folder.empty()) {
            args->folder = a;
        } else {
            return false;
        }
    }
    return !args->folder.empty() && args->near;
}

CWideString Wide(const std::string& text) {
    CWideString w;
    w.AssignNarrow(text.c_str(), int32_t(text.size()));
    return w;
}

std::string Narrow(const CWideString& text) {
    const char* n = text.GetNarrowText();
    return n ? n : "";
}

// The category of the key in the manager's tree; 0 when none.
uint16_t CategoryOfKey(POISetManager& manager, const std::string& key) {
    CDynArray<uint16_t> ids(64);
    POICategory::CollectIds(manager.GetCategoryTree(0), ids);
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        POICategoryRef category;
        if (manager.GetCategory(ids[i], category) && Narrow(category->GetKey()) == key) return ids[i];
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, &args)) return Usage();
    ToolDataSet data(ToolDataFolder(args.folder));
    if (!data.HasGrids()) {
        std::fprintf(stderr, "poi: no data set in %s\n", args.folder.c_str());
        return kFailed;
    }
    POISetManager manager;
    if (manager.ScanFolder(Wide("\\places")) == 0) {
        std::fprintf(stderr, "poi: no POI set in the places folder of %s\n", args.folder.c_str());
        return kFailed;
    }
    // Addresses completed from the road read the data set opened here.
    GeoPlaceSources places;
    places.registry = &data.Registry();
    for (uint32_t i = 0; i < manager.SetCount(); ++i)
        if (auto* set = dynamic_cast<MainPOISet*>(manager.SetAt(i))) set->SetPlaceSources(places);
    POISearchWrapper* search = manager.CreateSearch();
    const int32_t x = int32_t(std::lround(args.lon * kMicroDegrees));
    const int32_t y = int32_t(std::lround(args.lat * kMicroDegrees));
    search->SetCircle(x, y, args.radius);
    search->SetReferencePoint(x, y);
    search->SetLimit(args.limit);
    search->SetWiden(args.widen);
    if (!args.name.empty()) search->SetQuery(Wide(args.name), args.prefix ? 2 : kPOIMatchAnywhere);
    for (const std::string& key : args.categories) {
        const uint16_t id = CategoryOfKey(manager, key);
        if (id == 0) {
            std::fprintf(stderr, "poi: no category \"%s\"\n", key.c_str());
            delete search;
            return kUsage;
        }
        search->SetCategory(id);
    }
    const auto start = std::chrono::steady_clock::now();
    search->Start(true, nullptr, true);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (uint32_t i = 0; i < search->GetCount(); ++i) {
        const auto* r = static_cast<const POIRecord*>(search->GetResultAt(i));
        if (r == nullptr) continue;
        POICategoryRef category;
        const std::string key =
            manager.GetCategory(r->typeCode, category) && category.Id() == r->typeCode ? Narrow(category->GetKey()) : "";
        std::printf("%u %.2f mi | %s | %s | %s | %.6f,%.6f\n", i + 1, r->distance, r->Name(), key.c_str(),
                    r->GetField('A'), r->y / kMicroDegrees, r->x / kMicroDegrees);
    }
    std::printf("passes %d results %u %.0f ms\n", search->Passes(), search->GetCount(), ms);
    delete search;
    return 0;
}
