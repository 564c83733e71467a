// The street type-ahead per keystroke beside SQLite's FTS5 in the same process. For Schaan (the
// Liechtenstein extract) and Monaco, both imported by the map-set importer (OpenStreetMap data (c)
// OpenStreetMap contributors, Open Database License 1.0; the project's shared extracts), the job's
// Search runs over the prepared candidate list for every prefix of the base names of 50 streets of the
// place (a user typing them letter by letter, in a freshly prepared job), and FTS5 answers the same prefixes
// as `streets MATCH '"feld"*'` over a table of the full names of the place's streets, at most 50 rows a
// query, as the list shows at most 50. Prepare is timed on its own. Prints, per place and overall,
// "typeahead/fts5 ratio = <x>" (our time over FTS5's for the same keystrokes; the goal is 2 at most).
//
// Then the place lists of address entry: over both imports and a generated set of 10^5 cities (names of
// four syllables from a fixed generator, postcodes "1" and four digits), the city list's Search for
// every prefix of 50 city names (fewer where the set has fewer) and the postcode list's for every prefix
// of 30 postcodes, each item delivered to a listener that drops it, beside FTS5 prefix queries over
// tables of the same names and postcodes (at most 50 rows). Prints per set and overall
// "placelist/fts5 ratio = <x>" (goal 2 at most).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "ImportedDataSet.h"
#include "PairedRatios.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CHeap.h"
#include "geocode/GeoModule.h"
#include "geocode/NameIndexReaders.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/address/PlaceLists.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/MapSetFiles.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

constexpr uint32_t kStreets = 50;
constexpr int32_t kListRows = 50;
constexpr int32_t kNameBytes = 128;

struct Place {
    const char* label;
    const char* extract;
    const char* placeLine;
};

constexpr Place kPlaces[] = {{"Schaan", "liechtenstein-latest.osm.pbf", "Schaan"},
                             {"Monaco", "monaco.osm.pbf", "Monaco"}};

// One imported place: its data set, its prepared job, the keystrokes and the FTS5 table.
struct PlaceRig {
    ImportedDataSet set;
    GeoPlaceSources sources;
    StopRecord place{};
    StreetSearchJob* job = nullptr;
    std::vector<std::string> keystrokes;
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;

    ~PlaceRig() {
        if (query) sqlite3_finalize(query);
        if (db) sqlite3_close(db);
        HeapDelete(job);
    }

    bool Open(const std::string& folder, const Place& p, std::string* error) {
        // Each place is a data set of its own: the data-set search runs again as in a new process.
        DataSetInfo::ResetSearchCounters();
        if (!set.Import(p.extract, folder, error)) return false;
        sources = set.sources;
        if (!StreetSearch::FindPlaceStop(p.placeLine, sources, &place)) {
            *error = std::string("no place ") + p.placeLine;
            return false;
        }
        job = NewJob();
        job->Prepare();
        return Streets(error);
    }

    StreetSearchJob* NewJob() {
        StreetSearchJob* j = HeapNew<StreetSearchJob>(place, false, sources);
        j->useCache = 0;
        return j;
    }

    // The first 50 in-area streets of the candidate list (spread over the alphabet), their prefixes,
    // and every in-area full name into the FTS5 table.
    bool Streets(std::string* error) {
        std::set<std::string> full;
        std::vector<std::string> bases;
        std::set<std::string> seenBases;
        for (uint32_t i = 0; i < job->matches.Count(); ++i) {
            const StreetMatch& m = job->matches.AtOrDefault(i);
            if (m.IsRoute() || !m.InArea()) continue;
            char name[kNameBytes];
            job->FullName(int32_t(i), name, sizeof name);
            if (name[0]) full.insert(name);
            job->BaseName(int32_t(i), name, sizeof name);
            if (name[0] && seenBases.insert(name).second) bases.push_back(name);
        }
        if (bases.size() < kStreets) {
            *error = "fewer than 50 streets in the place";
            return false;
        }
        const size_t step = bases.size() / kStreets;
        for (uint32_t k = 0; k < kStreets; ++k) {
            const std::string& base = bases[k * step];
            // Whole characters only.
            for (size_t n = 1; n <= base.size(); ++n)
                if (n == base.size() || (uint8_t(base[n]) & 0xC0) != 0x80)
                    keystrokes.push_back(base.substr(0, n));
        }
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) return false;
        if (sqlite3_exec(db, "CREATE VIRTUAL TABLE streets USING fts5(name)", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            *error = "no FTS5 in this SQLite";
            return false;
        }
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO streets(name) VALUES (?)", -1, &insert, nullptr);
        for (const std::string& name : full) {
            sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        return sqlite3_prepare_v2(db, "SELECT rowid FROM streets WHERE streets MATCH ? LIMIT 50", -1, &query,
                                  nullptr) == SQLITE_OK;
    }

    // The prefix as an FTS5 prefix query: the typed text as a phrase whose last token is a prefix.
    static std::string FtsPrefix(const std::string& typed) {
        std::string quoted = "\"";
        for (char c : typed) {
            if (c == '"') quoted += '"';
            quoted += c;
        }
        return quoted + "\"*";
    }
};

std::string TempFolder() {
    char pattern[] = "/tmp/geocode_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

} // namespace

namespace {

struct PlaceTimes {
    double ours = 0;
    double theirs = 0;
};

// Benchmarks one place; its two times (0 when skipped).
PlaceTimes RunPlace(const Place& p, const std::string& temp) {
    PlaceTimes times;
    PairedRatioReporter reporter;
    PlaceRig rig;
    std::string error;
    if (!rig.Open(temp + "/" + p.label, p, &error)) {
        std::printf("%s: skipped (%s)\n", p.label, error.c_str());
        return times;
    }
    const std::string typeahead = std::string("typeahead/") + p.label;
    const std::string fts = std::string("fts5/") + p.label;
    std::vector<std::string> ftsQueries;
    for (const std::string& k : rig.keystrokes)
        ftsQueries.push_back(PlaceRig::FtsPrefix(k));
    benchmark::RegisterBenchmark((std::string("prepare/") + p.label).c_str(), [&rig](
                                                                                  benchmark::State& state) {
        for (auto _ : state) {
            StreetSearchJob* job = rig.NewJob();
            benchmark::DoNotOptimize(job->Prepare());
            HeapDelete(job);
        }
    })->Unit(benchmark::kMillisecond);
    // A freshly prepared job each time, so that names are read from the grids as a user's first
    // keystrokes read them; the preparation itself is timed above.
    benchmark::RegisterBenchmark(typeahead.c_str(), [&rig](benchmark::State& state) {
        for (auto _ : state) {
            state.PauseTiming();
            StreetSearchJob* job = rig.NewJob();
            job->Prepare();
            state.ResumeTiming();
            for (const std::string& k : rig.keystrokes)
                benchmark::DoNotOptimize(job->Search(k.c_str()));
            state.PauseTiming();
            HeapDelete(job);
            state.ResumeTiming();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rig.keystrokes.size()));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(fts.c_str(), [&rig, &ftsQueries](benchmark::State& state) {
        for (auto _ : state)
            for (const std::string& q : ftsQueries) {
                sqlite3_bind_text(rig.query, 1, q.c_str(), -1, SQLITE_STATIC);
                int32_t rows = 0;
                while (sqlite3_step(rig.query) == SQLITE_ROW && rows < kListRows)
                    ++rows;
                sqlite3_reset(rig.query);
                benchmark::DoNotOptimize(rows);
            }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ftsQueries.size()));
    })->Unit(benchmark::kMillisecond);
    std::printf("%s: %zu keystrokes of %u streets, %u candidates\n", p.label, rig.keystrokes.size(), kStreets,
                rig.job->matches.Count());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    const double a = reporter.TimeOf(typeahead), b = reporter.TimeOf(fts);
    if (a <= 0 || b <= 0) return times;
    std::printf("%s: typeahead/fts5 ratio = %.2f (%.1f us against %.1f us a keystroke)\n", p.label, a / b,
                1e3 * a / double(rig.keystrokes.size()), 1e3 * b / double(rig.keystrokes.size()));
    std::fflush(stdout);
    times.ours = a;
    times.theirs = b;
    return times;
}

} // namespace

namespace {

constexpr uint32_t kCityNames = 50;
constexpr uint32_t kPostcodes = 30;
constexpr uint32_t kGeneratedCities = 100000;

struct PlaceListSet {
    const char* label;
    const char* extract; // null: the generated set
};

constexpr PlaceListSet kPlaceListSets[] = {
    {"Liechtenstein", "liechtenstein-latest.osm.pbf"}, {"Monaco", "monaco.osm.pbf"}, {"generated", nullptr}};

// Takes every item and lets it go at once, as a list that only counts them would.
class DroppingListener final : public TypeAheadListener {
public:
    int Deliver(CResultEntry* entry) override {
        entry->AddRef();
        entry->Release();
        ++delivered;
        return 1;
    }
    void Hold(int) override {}
    uint64_t delivered = 0;
};

// 10^5 places of generated names, spread over a square of a degree around a few roads.
RoadNetwork GeneratedCities() {
    static const char* const kSyllables[] = {"ka",  "lo",  "mi",  "ne",  "ru",  "sa", "te",
                                             "vo",  "bra", "gel", "hin", "dor", "fa", "wu",
                                             "zel", "tor", "pi",  "qua", "ber", "ost"};
    RoadNetwork n;
    for (int i = 0; i < 4; ++i)
        n.AddNode({int32_t(9500000 + 250000 * i), int32_t(47100000 + 250000 * (i % 2))});
    for (uint32_t i = 0; i + 1 < 4; ++i) {
        RoadLinkSpec l;
        l.from = i, l.to = i + 1;
        l.country = 130;
        l.jurisdiction = 130;
        l.names = {RoadName(("Road " + std::to_string(i)).c_str(), 2)};
        n.AddLink(l);
    }
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (uint32_t i = 0; i < kGeneratedCities; ++i) {
        std::string name;
        for (int k = 0; k < 4; ++k)
            name += kSyllables[next() % 20];
        name[0] = char(name[0] - 'a' + 'A');
        RoadPlace p;
        p.names = {RoadName(name.c_str(), 2)};
        p.point = {int32_t(9500000 + int32_t(next() % 1000) * 1000),
                   int32_t(47000000 + int32_t(next() % 1000) * 1000)};
        p.sizeClass = uint16_t(next() % 8);
        p.country = 130;
        p.state = 130;
        char zip[8];
        std::snprintf(zip, sizeof zip, "1%04u", unsigned(i % 10000));
        p.postcodes = {zip};
        n.places.push_back(p);
    }
    n.regions.regions = {{3, "Europe", "EU", true, true}};
    n.regions.countries = {{130, "Generated", "GEN", "GE", "GE", "GE", "EU", 999, 'R', true}};
    n.regions.states = {{130, "Generated", "GE", 130}};
    return n;
}

struct PlaceListRig {
    ImportedDataSet imported;
    std::unique_ptr<ToolDataSet> generated;
    region::RegionTables tables;
    GeoPlaceSources sources;
    std::vector<std::string> cityKeys, postcodeKeys;
    sqlite3* db = nullptr;
    sqlite3_stmt* cityQuery = nullptr;
    sqlite3_stmt* postcodeQuery = nullptr;

    ~PlaceListRig() {
        for (sqlite3_stmt* q : {cityQuery, postcodeQuery})
            if (q) sqlite3_finalize(q);
        if (db) sqlite3_close(db);
    }

    bool Open(const std::string& folder, const PlaceListSet& s, std::string* error) {
        DataSetInfo::ResetSearchCounters();
        if (s.extract) {
            if (!imported.Import(s.extract, folder, error)) return false;
            sources = imported.sources;
        } else {
            MapSetBuildOptions build;
            build.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
            MapSetFileOptions files;
            files.regionCode = "EU";
            if (WriteRoadNetworkMapSet(folder, GeneratedCities(), build, files) != MapSetBuildResult::kOk) {
                *error = "the generated set was not written";
                return false;
            }
            generated = std::make_unique<ToolDataSet>(ToolDataFolder(folder));
            if (!generated->HasGrids()) {
                *error = "no grids in the generated set";
                return false;
            }
            tables.Load(region::RegionSettings::FromConfigStore());
            sources.registry = &generated->Registry();
            sources.links = {&generated->Indexes(), &generated->Manager(), &tables};
        }
        return Keys(error);
    }

    // Names of cities.nst and postcodes of cities.zst, each once, spread over the index.
    bool Keys(std::string* error) {
        std::vector<std::string> names, postcodes;
        {
            CityFileSet files(sources.registry);
            std::set<std::string> seen;
            for (uint32_t i = 0; i < files.sorted.GetCount(); ++i) {
                const uint8_t* e = files.sorted.Seek(i);
                if (e == nullptr) break;
                uint32_t length = 0;
                const uint8_t* text = files.names.GetName(RecordBytes::U32(e), &length);
                if (text == nullptr) continue;
                const std::string name(reinterpret_cast<const char*>(text), length);
                if (seen.insert(name).second) names.push_back(name);
            }
            RecordFile<16> zst(GeoFiles::kCityPostcodes, sources.registry);
            std::set<std::string> seenZips;
            for (uint32_t i = 1; i < zst.GetCount(); ++i) {
                const uint8_t* r = zst.Seek(i);
                if (r == nullptr) break;
                const std::string zip(reinterpret_cast<const char*>(r),
                                      strnlen(reinterpret_cast<const char*>(r), 12));
                if (seenZips.insert(zip).second) postcodes.push_back(zip);
            }
        }
        if (names.empty() || postcodes.empty()) {
            *error = "no cities";
            return false;
        }
        auto prefixes = [](const std::vector<std::string>& all, uint32_t wanted,
                           std::vector<std::string>* out) {
            const size_t step = std::max<size_t>(1, all.size() / wanted);
            for (size_t k = 0; k < all.size() && k / step < wanted; k += step)
                for (size_t n = 1; n <= all[k].size(); ++n)
                    if (n == all[k].size() || (uint8_t(all[k][n]) & 0xC0) != 0x80)
                        out->push_back(all[k].substr(0, n));
        };
        prefixes(names, kCityNames, &cityKeys);
        prefixes(postcodes, kPostcodes, &postcodeKeys);
        if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
            sqlite3_exec(
                db, "CREATE VIRTUAL TABLE cities USING fts5(name); CREATE VIRTUAL TABLE zips USING fts5(zip)",
                nullptr, nullptr, nullptr) != SQLITE_OK) {
            *error = "no FTS5 in this SQLite";
            return false;
        }
        for (auto [table, all] : {std::pair{"cities", &names}, std::pair{"zips", &postcodes}}) {
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db, (std::string("INSERT INTO ") + table + " VALUES (?)").c_str(), -1, &insert,
                               nullptr);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (const std::string& v : *all) {
                sqlite3_bind_text(insert, 1, v.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_finalize(insert);
        }
        return sqlite3_prepare_v2(db, "SELECT rowid FROM cities WHERE cities MATCH ? LIMIT 50", -1,
                                  &cityQuery, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(db, "SELECT rowid FROM zips WHERE zips MATCH ? LIMIT 50", -1,
                                  &postcodeQuery, nullptr) == SQLITE_OK;
    }
};

PlaceTimes RunPlaceLists(const PlaceListSet& s, const std::string& temp) {
    PlaceTimes times;
    PairedRatioReporter reporter;
    PlaceListRig rig;
    std::string error;
    if (!rig.Open(temp + "/list-" + s.label, s, &error)) {
        std::printf("%s: skipped (%s)\n", s.label, error.c_str());
        return times;
    }
    std::vector<CWideString> cityTexts, postcodeTexts;
    std::vector<std::string> cityFts, postcodeFts;
    for (const std::string& k : rig.cityKeys) {
        cityTexts.emplace_back();
        cityTexts.back().AssignNarrow(k.c_str());
        cityFts.push_back(PlaceRig::FtsPrefix(k));
    }
    for (const std::string& k : rig.postcodeKeys) {
        postcodeTexts.emplace_back();
        postcodeTexts.back().AssignNarrow(k.c_str());
        postcodeFts.push_back(PlaceRig::FtsPrefix(k));
    }
    const std::string ours = std::string("placelist/") + s.label;
    const std::string theirs = std::string("placelist-fts5/") + s.label;
    const size_t keystrokes = cityTexts.size() + postcodeTexts.size();
    benchmark::RegisterBenchmark(ours.c_str(), [&](benchmark::State& state) {
        DroppingListener sink;
        CitySearchJob cities(PlaceList::kCityJobKind, CNarrowString(), CNarrowString(), false, false, false,
                             rig.sources);
        PostcodeSearchJob postcodes(CNarrowString(), rig.sources);
        cities.maxResults = postcodes.maxResults = PlaceList::kDefaultMaxResults;
        cities.listener = postcodes.listener = &sink;
        for (auto _ : state) {
            for (const CWideString& t : cityTexts)
                cities.Search(t);
            for (const CWideString& t : postcodeTexts)
                postcodes.Search(t);
        }
        benchmark::DoNotOptimize(sink.delivered);
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keystrokes));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(theirs.c_str(), [&](benchmark::State& state) {
        for (auto _ : state)
            for (auto [query, texts] :
                 {std::pair{rig.cityQuery, &cityFts}, std::pair{rig.postcodeQuery, &postcodeFts}})
                for (const std::string& q : *texts) {
                    sqlite3_bind_text(query, 1, q.c_str(), -1, SQLITE_STATIC);
                    int32_t rows = 0;
                    while (sqlite3_step(query) == SQLITE_ROW && rows < kListRows)
                        ++rows;
                    sqlite3_reset(query);
                    benchmark::DoNotOptimize(rows);
                }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keystrokes));
    })->Unit(benchmark::kMillisecond);
    std::printf("%s: %zu city and %zu postcode keystrokes\n", s.label, cityTexts.size(),
                postcodeTexts.size());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    const double a = reporter.TimeOf(ours), b = reporter.TimeOf(theirs);
    if (a <= 0 || b <= 0) return times;
    std::printf("%s: placelist/fts5 ratio = %.2f (%.1f us against %.1f us a keystroke)\n", s.label, a / b,
                1e3 * a / double(keystrokes), 1e3 * b / double(keystrokes));
    std::fflush(stdout);
    times.ours = a;
    times.theirs = b;
    return times;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string temp = TempFolder();
    if (temp.empty()) return 1;
    // Places named on the command line (after the benchmark library's flags) run alone.
    std::set<std::string> only(argv + 1, argv + argc);
    double ours = 0, theirs = 0;
    for (const Place& p : kPlaces) {
        if (!only.empty() && only.count(p.label) == 0) continue;
        PlaceTimes t;
        const ChildRun run = RunInChild([&] { return RunPlace(p, temp); }, &t);
        if (run == ChildRun::kNotStarted) return 1;
        if (run == ChildRun::kAnswered) {
            ours += t.ours;
            theirs += t.theirs;
        }
    }
    if (theirs > 0) std::printf("typeahead/fts5 ratio = %.2f\n", ours / theirs);
    bench::PrintGoal("street type-ahead / FTS5", theirs > 0 ? ours / theirs : 0, bench::Goal::kAtMost, 2.0, " x");
    double listOurs = 0, listTheirs = 0;
    for (const PlaceListSet& s : kPlaceListSets) {
        if (!only.empty() && only.count(s.label) == 0) continue;
        PlaceTimes t;
        const ChildRun run = RunInChild([&] { return RunPlaceLists(s, temp); }, &t);
        if (run == ChildRun::kNotStarted) return 1;
        if (run == ChildRun::kAnswered) {
            listOurs += t.ours;
            listTheirs += t.theirs;
        }
    }
    if (listTheirs > 0) std::printf("placelist/fts5 ratio = %.2f\n", listOurs / listTheirs);
    bench::PrintGoal("city and postcode lists / FTS5", listTheirs > 0 ? listOurs / listTheirs : 0,
                     bench::Goal::kAtMost, 2.0, " x");
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    benchmark::Shutdown();
    return 0;
}
