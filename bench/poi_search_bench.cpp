// The POI search over all sets beside SQLite in the same process, on two data sets: Monaco imported by
// the map-set importer (OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0;
// the project's shared extract) and a generated set of 100 000 POIs on a lattice of points over a
// map-set lattice, written by the POI set's one-pass build. SQLite holds the same POIs (read back from
// our set) in an R*Tree with the type code and name as auxiliary columns, and every name of a POI in an
// FTS5 table with the trigram tokenizer, and for the nearest query a plain table indexed by category
// and longitude. Three queries, each from a spread of centres:
//   nearest:  the 10 nearest of one category, the circle widening by 5 miles from 5 until 10 are found;
//   circle:   every POI within 1 mile;
//   contains: the POIs with a name holding a text within 5 miles.
// Before timing, both sides must answer the same POIs for every centre, else the set's figures are not
// printed. Prints, per data set and over both, "<query>: poi/sqlite ratio = <r>" (our median time
// over SQLite's for the same queries), nearest, circle and contains in that order.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "PairedRatios.h"
#include "config/DataSetInfo.h"
#include "dqorutil/GeoMath.h"
#include "poi/MainPOISet.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/Lattice.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/OsmPOISet.h"

namespace {

constexpr int32_t kNearestCount = 10;
constexpr double kStartRadius = 5.0;
constexpr double kCircleRadius = 1.0;
constexpr double kContainsRadius = 5.0;
constexpr int kCentresPerSide = 4; // 16 centres a query
constexpr int kRepetitions = 5;
// How the benchmark library names a benchmark run with repetitions.
constexpr const char* kRepeated = "/repeats:5";

const char* const kQueries[] = {"nearest", "circle", "contains"};
// Ours over SQLite at most this, query by query.
constexpr double kGoals[] = {1.5, 1.5, 2.0};

struct SetSpec {
    const char* label;
    std::string category;              // the nearest query's category key
    std::vector<std::string> texts;    // the contains query's texts, one per centre in turn
};

CWideString Wide(const std::string& text) {
    CWideString w;
    w.AssignNarrow(text.c_str(), int32_t(text.size()));
    return w;
}

std::string Narrow(const CWideString& text) {
    const char* n = text.GetNarrowText();
    return n ? n : "";
}

struct Centre {
    int32_t x, y;
    std::string text;
};

// One data set opened as the program opens it, its POI search, and the same POIs in SQLite.
struct Rig {
    std::unique_ptr<ToolDataSet> data;
    std::unique_ptr<POISetManager> manager;
    POISearchWrapper* search = nullptr;
    uint16_t category = 0;
    std::vector<Centre> centres;
    sqlite3* db = nullptr;
    sqlite3_stmt* box = nullptr;
    sqlite3_stmt* boxOfType = nullptr;
    sqlite3_stmt* named = nullptr;

    ~Rig() {
        for (sqlite3_stmt* s : {box, boxOfType, named})
            if (s) sqlite3_finalize(s);
        if (db) sqlite3_close(db);
        delete search;
        manager.reset();
        data.reset();
    }

    bool Open(const std::string& dataFolder, const SetSpec& spec, std::string* error) {
        DataSetInfo::ResetSearchCounters();
        data = std::make_unique<ToolDataSet>(dataFolder);
        if (!data->HasGrids()) {
            *error = "no grids in " + dataFolder;
            return false;
        }
        manager = std::make_unique<POISetManager>();
        if (manager->ScanFolder(Wide("\\places")) == 0) {
            *error = "no POI set in " + dataFolder;
            return false;
        }
        GeoPlaceSources places;
        places.registry = &data->Registry();
        MainPOISet* set = nullptr;
        for (uint32_t i = 0; i < manager->SetCount(); ++i)
            if (auto* s = dynamic_cast<MainPOISet*>(manager->SetAt(i))) {
                s->SetPlaceSources(places);
                set = s;
            }
        if (set == nullptr) {
            *error = "no main POI set";
            return false;
        }
        CDynArray<uint16_t> ids(64);
        POICategory::CollectIds(manager->GetCategoryTree(0), ids);
        for (uint32_t i = 0; i < ids.Count() && category == 0; ++i) {
            POICategoryRef c;
            if (manager->GetCategory(ids[i], c) && Narrow(c->GetKey()) == spec.category) category = ids[i];
        }
        if (category == 0) {
            *error = "no category " + spec.category;
            return false;
        }
        search = manager->CreateSearch();
        return FillSqlite(*set, error) && PlaceCentres(*set, spec);
    }

    // Every POI of the set, as the set reads it back, into the R*Tree and the name table.
    bool FillSqlite(MainPOISet& set, std::string* error) {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) return false;
        const char* schema =
            "CREATE VIRTUAL TABLE pois USING rtree(id, minX, maxX, minY, maxY, +x, +y, +type, +name);"
            "CREATE VIRTUAL TABLE names USING fts5(name, poi UNINDEXED, tokenize = 'trigram');"
            // The nearest query's own index: the category first, as ours reads a category's POIs apart
            // (the R*Tree cannot index its auxiliary type column, and filtering every box row by type
            // would give SQLite more work than ours).
            "CREATE TABLE typed(id INTEGER PRIMARY KEY, type INTEGER, x INTEGER, y INTEGER, name TEXT);"
            "CREATE INDEX typed_by_type ON typed(type, x);";
        if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
            *error = std::string("no R*Tree or trigram FTS5 in this SQLite: ") + sqlite3_errmsg(db);
            return false;
        }
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* addPoi = nullptr;
        sqlite3_stmt* addName = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO pois VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &addPoi, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO names(name, poi) VALUES (?, ?)", -1, &addName, nullptr);
        for (int32_t i = 0; i < set.GetPOICount(); ++i) {
            POIDetailRecord record(i, set.GetInfo().setId);
            if (set.ReadPOI(record, 0) != 1) continue;
            const char* first = record.names.Count() > 0 ? record.names.GetAt(0)->text : "";
            sqlite3_bind_int(addPoi, 1, i);
            for (int k : {2, 3})
                sqlite3_bind_int(addPoi, k, record.x);
            for (int k : {4, 5})
                sqlite3_bind_int(addPoi, k, record.y);
            sqlite3_bind_int(addPoi, 6, record.x);
            sqlite3_bind_int(addPoi, 7, record.y);
            sqlite3_bind_int(addPoi, 8, record.typeCode);
            sqlite3_bind_text(addPoi, 9, first, -1, SQLITE_TRANSIENT);
            sqlite3_step(addPoi);
            sqlite3_reset(addPoi);
            for (uint32_t n = 0; n < record.names.Count(); ++n) {
                sqlite3_bind_text(addName, 1, record.names.GetAt(n)->text, -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(addName, 2, i);
                sqlite3_step(addName);
                sqlite3_reset(addName);
            }
        }
        sqlite3_finalize(addPoi);
        sqlite3_finalize(addName);
        sqlite3_exec(db, "INSERT INTO typed SELECT id, type, x, y, name FROM pois", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // The R*Tree's box is of 32-bit floats (rounded outwards); the distance is measured from the
        // exact point kept beside it.
        return sqlite3_prepare_v2(db, "SELECT id, x, y, name FROM pois WHERE maxX >= ? AND minX <= ? "
                                      "AND maxY >= ? AND minY <= ?", -1, &box, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(db, "SELECT id, x, y, name FROM typed WHERE type = ?5 AND x >= ?1 AND x <= ?2 "
                                      "AND y >= ?3 AND y <= ?4", -1, &boxOfType, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(db, "SELECT DISTINCT p.id, p.x, p.y, p.name FROM names JOIN pois p "
                                      "ON p.id = names.poi WHERE names MATCH ? AND p.maxX >= ? AND p.minX <= ? "
                                      "AND p.maxY >= ? AND p.minY <= ?", -1, &named, nullptr) == SQLITE_OK;
    }

    // Centres on a square spread over the middle half of the POIs' extent.
    bool PlaceCentres(MainPOISet& set, const SetSpec& spec) {
        int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
        for (int32_t i = 0; i < set.GetPOICount(); ++i) {
            POIDetailRecord record(i, set.GetInfo().setId);
            if (set.ReadPOI(record, 0) != 1) continue;
            minX = std::min(minX, record.x), maxX = std::max(maxX, record.x);
            minY = std::min(minY, record.y), maxY = std::max(maxY, record.y);
        }
        if (minX > maxX) return false;
        const int64_t w = int64_t(maxX) - minX, h = int64_t(maxY) - minY;
        size_t t = 0;
        for (int i = 0; i < kCentresPerSide; ++i)
            for (int j = 0; j < kCentresPerSide; ++j)
                centres.push_back(Centre{int32_t(minX + w / 4 + w * i / (2 * (kCentresPerSide - 1))),
                                         int32_t(minY + h / 4 + h * j / (2 * (kCentresPerSide - 1))),
                                         spec.texts[t++ % spec.texts.size()]});
        return true;
    }

    // ---- our side ----

    void Ours(int query, const Centre& c, std::vector<int32_t>* ids) {
        // A reset keeps the limit and the widening flag.
        search->Reset();
        search->SetLimit(POISearchWrapper::kNoLimit);
        search->SetWiden(false);
        search->SetReferencePoint(c.x, c.y);
        if (query == 0) {
            search->SetCategory(category);
            search->SetCircle(c.x, c.y, kStartRadius);
            search->SetWiden(true);
            search->SetLimit(kNearestCount);
        } else if (query == 1) {
            search->SetCircle(c.x, c.y, kCircleRadius);
        } else {
            search->SetCircle(c.x, c.y, kContainsRadius);
            search->SetQuery(Wide(c.text), kPOIMatchAnywhere);
        }
        search->Start(true, nullptr, true);
        if (ids == nullptr) return;
        for (uint32_t i = 0; i < search->GetCount(); ++i)
            if (const POIPlainRecord* r = search->GetResultAt(i)) ids->push_back(r->poiIndex);
    }

    // ---- SQLite's side ----

    struct Row {
        double miles;
        int32_t id;
        std::string name;
    };

    // The rows of the statement (its box bound from index `first`) within `miles` of the centre.
    static void Within(sqlite3_stmt* s, int first, const Centre& c, double miles, std::vector<Row>* out) {
        const double dy = miles * kPOIMicroDegreesPerMile + 1;
        // A degree of longitude is shortest at the box's edge nearest the pole.
        const double pole = std::min(89.0, (std::fabs(double(c.y)) + dy) * 1e-6);
        const double dx = dy / std::cos(pole * 3.141592653589793 / 180.0) + 1;
        sqlite3_bind_double(s, first, c.x - dx);
        sqlite3_bind_double(s, first + 1, c.x + dx);
        sqlite3_bind_double(s, first + 2, c.y - dy);
        sqlite3_bind_double(s, first + 3, c.y + dy);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const int32_t x = int32_t(sqlite3_column_int(s, 1)), y = int32_t(sqlite3_column_int(s, 2));
            const double d = GeoDistance(x, y, c.x, c.y, 0);
            if (d > miles) continue;
            const unsigned char* name = sqlite3_column_text(s, 3);
            out->push_back(Row{d, sqlite3_column_int(s, 0), name ? reinterpret_cast<const char*>(name) : ""});
        }
        sqlite3_reset(s);
    }

    void Theirs(int query, const Centre& c, std::vector<int32_t>* ids) {
        std::vector<Row> rows;
        if (query == 0) {
            for (double r = kStartRadius;; r += POISearchWrapper::kWidenStep) {
                rows.clear();
                sqlite3_bind_int(boxOfType, 5, category);
                Within(boxOfType, 1, c, r, &rows);
                if (rows.size() >= size_t(kNearestCount) || r > POISearchWrapper::kWidenLimit) break;
            }
        } else if (query == 1) {
            Within(box, 1, c, kCircleRadius, &rows);
        } else {
            const std::string match = "\"" + c.text + "\"";
            sqlite3_bind_text(named, 1, match.c_str(), -1, SQLITE_TRANSIENT);
            Within(named, 2, c, kContainsRadius, &rows);
        }
        // Nearest first, as the list shows them.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a.miles != b.miles ? a.miles < b.miles : a.name < b.name;
        });
        if (query == 0 && rows.size() > size_t(kNearestCount)) rows.resize(kNearestCount);
        if (ids)
            for (const Row& r : rows)
                ids->push_back(r.id);
    }

    // Whether both sides answer the same POIs from every centre; the first difference otherwise.
    bool SameAnswers(std::string* difference, size_t* answered) {
        *answered = 0;
        for (int q = 0; q < 3; ++q)
            for (const Centre& c : centres) {
                std::vector<int32_t> ours, theirs;
                Ours(q, c, &ours);
                Theirs(q, c, &theirs);
                *answered += ours.size();
                std::sort(ours.begin(), ours.end());
                std::sort(theirs.begin(), theirs.end());
                if (ours != theirs) {
                    char text[160];
                    std::snprintf(text, sizeof text, "%s from %d,%d (%s): %zu POIs against SQLite's %zu", kQueries[q],
                                  c.y, c.x, c.text.c_str(), ours.size(), theirs.size());
                    *difference = text;
                    return false;
                }
            }
        return true;
    }
};

// ---- the data sets ----

std::string TempFolder() {
    char pattern[] = "/tmp/poi_search_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

std::string CategoryFile() {
    return std::string(TROVELA_SOURCE_DIR) + "/content/poi/categories.txt";
}

// Monaco imported with its POIs; its data folder.
bool ImportMonaco(const std::string& folder, std::string* dataFolder, std::string* error) {
    const std::string extract = std::string(TROVELA_OSM_DIR) + "/monaco.osm.pbf";
    if (!std::filesystem::exists(extract)) {
        *error = "no extract at " + extract;
        return false;
    }
    OsmImportOptions options;
    options.poiCategoryFile = CategoryFile();
    OsmImportReport report;
    if (ImportOsmExtract(extract, folder, options, &report, error) != OsmImportResult::kOk) return false;
    *dataFolder = ToolDataFolder(folder);
    return true;
}

constexpr uint32_t kLatticeLinks = 20000;
constexpr int32_t kLatticeSpacing = 500;
constexpr int32_t kPOIsPerSide = 317; // about 100 000 POIs
constexpr int32_t kRareEvery = 997;   // one POI in that many is a fuel station

const char* const kWords[] = {"Linden", "Oak",   "Maple", "Birch", "Cedar", "Elm",   "Ash",   "Willow",
                              "Pine",   "Rowan", "Hazel", "Alder", "Beech", "Larch", "Spruce", "Yew"};

// A map-set lattice and, over its extent, a square lattice of POIs of the table's leaf categories in
// turn (fuel only every kRareEvery-th), each named "<word> <category> <n>"; the data folder.
bool WriteLatticeSet(const std::string& folder, std::string* dataFolder, std::string* error) {
    RoadNetwork network;
    LatticeOptions lattice;
    lattice.links = kLatticeLinks;
    lattice.spacingMetres = kLatticeSpacing;
    if (MakeLattice(lattice, &network) != 0) return false;
    MapSetFileOptions files;
    files.regionCode = "NA";
    files.storage = MapSetStorage::kCompressed;
    if (WriteRoadNetworkMapSet(folder, network, MapSetBuildOptions{}, files) != MapSetBuildResult::kOk) {
        *error = "the lattice's map set was not written";
        return false;
    }
    *dataFolder = MapSetDataFolder(folder, files);
    OsmPOICategories table;
    if (!table.Load(CategoryFile(), error)) return false;
    std::vector<uint16_t> leaves;
    uint16_t fuel = 0;
    for (const OsmPOICategory& c : table.All()) {
        bool parent = false;
        for (const OsmPOICategory& d : table.All())
            parent = parent || d.parent == c.id;
        if (parent) continue;
        if (c.key == "fuel") fuel = c.id;
        else leaves.push_back(c.id);
    }
    GeoPoint lo = network.Node(0), hi = lo;
    for (uint32_t i = 1; i < network.NodeCount(); ++i) {
        const GeoPoint p = network.Node(i);
        lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y);
        hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y);
    }
    std::vector<OsmPOI> pois;
    for (int32_t i = 0; i < kPOIsPerSide; ++i)
        for (int32_t j = 0; j < kPOIsPerSide; ++j) {
            const int32_t n = i * kPOIsPerSide + j;
            OsmPOI poi;
            poi.category = n % kRareEvery == 0 ? fuel : leaves[size_t(n) % leaves.size()];
            poi.point.x = int32_t(lo.x + (int64_t(hi.x) - lo.x) * (2 * j + 1) / (2 * kPOIsPerSide));
            poi.point.y = int32_t(lo.y + (int64_t(hi.y) - lo.y) * (2 * i + 1) / (2 * kPOIsPerSide));
            const OsmPOICategory* c = table.Find(poi.category);
            poi.names.push_back(OsmPOIName{std::string(kWords[(n / 7) % 16]) + " " + (c ? c->name : "") + " " +
                                           std::to_string(n)});
            poi.city = "Latticeville";
            poi.country = 1;
            poi.state = 0;
            pois.push_back(std::move(poi));
        }
    OsmPOIReport report;
    return WriteOsmPOISet(*dataFolder, "lattice", table, pois, &report, error);
}

const SetSpec kMonaco{"Monaco", "restaurant", {"Ocean", "Bar", "Hotel", "Monte", "Palais", "Pizz"}};
const SetSpec kLattice{"Lattice", "fuel", {"Linden", "Willow", "Spruce", "Maple 1", "Cafe 5", "Oak Bakery"}};

struct Times {
    double ours[3] = {0, 0, 0};
    double theirs[3] = {0, 0, 0};
};

Times RunSet(const SetSpec& spec, const std::string& temp) {
    Times times;
    std::string error, dataFolder;
    const std::string folder = temp + "/" + spec.label;
    const bool written = &spec == &kMonaco ? ImportMonaco(folder, &dataFolder, &error)
                                           : WriteLatticeSet(folder, &dataFolder, &error);
    Rig rig;
    if (!written || !rig.Open(dataFolder, spec, &error)) {
        std::printf("%s: skipped (%s)\n", spec.label, error.c_str());
        return times;
    }
    std::string difference;
    size_t answered = 0;
    if (!rig.SameAnswers(&difference, &answered)) {
        std::printf("%s: the answers differ, no figures (%s)\n", spec.label, difference.c_str());
        return times;
    }
    std::printf("%s: %zu centres, %zu POIs answered by both sides\n", spec.label, rig.centres.size(), answered);
    PairedRatioReporter reporter;
    for (int q = 0; q < 3; ++q) {
        const std::string ours = std::string("poi/") + spec.label + "/" + kQueries[q];
        const std::string theirs = std::string("sqlite/") + spec.label + "/" + kQueries[q];
        benchmark::RegisterBenchmark(ours.c_str(), [&rig, q](benchmark::State& state) {
            for (auto _ : state)
                for (const Centre& c : rig.centres)
                    rig.Ours(q, c, nullptr);
            state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rig.centres.size()));
        })->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(theirs.c_str(), [&rig, q](benchmark::State& state) {
            for (auto _ : state)
                for (const Centre& c : rig.centres)
                    rig.Theirs(q, c, nullptr);
            state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rig.centres.size()));
        })->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    for (int q = 0; q < 3; ++q) {
        const double a = reporter.TimeOf(std::string("poi/") + spec.label + "/" + kQueries[q] + kRepeated);
        const double b = reporter.TimeOf(std::string("sqlite/") + spec.label + "/" + kQueries[q] + kRepeated);
        if (a <= 0 || b <= 0) continue;
        times.ours[q] = a;
        times.theirs[q] = b;
        const double n = double(rig.centres.size());
        std::printf("%s %s: poi/sqlite ratio = %.2f (%.1f us against %.1f us a query)\n", spec.label, kQueries[q],
                    a / b, a / n, b / n);
        bench::PrintGoal((std::string(spec.label) + " " + kQueries[q] + " poi/sqlite").c_str(), a / b,
                         bench::Goal::kAtMost, kGoals[q]);
    }
    std::fflush(stdout);
    return times;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string temp = TempFolder();
    if (temp.empty()) return 1;
    std::set<std::string> only(argv + 1, argv + argc);
    Times all;
    for (const SetSpec* spec : {&kMonaco, &kLattice}) {
        if (!only.empty() && only.count(spec->label) == 0) continue;
        Times t;
        const ChildRun run = RunInChild([&] { return RunSet(*spec, temp); }, &t);
        if (run == ChildRun::kNotStarted) return 1;
        if (run == ChildRun::kAnswered)
            for (int q = 0; q < 3; ++q) {
                all.ours[q] += t.ours[q];
                all.theirs[q] += t.theirs[q];
            }
    }
    for (int q = 0; q < 3; ++q)
        if (all.theirs[q] > 0) std::printf("%s: poi/sqlite ratio = %.2f\n", kQueries[q], all.ours[q] / all.theirs[q]);
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    benchmark::Shutdown();
    return 0;
}
