// The street type-ahead per keystroke beside SQLite's FTS5 in the same process. For Schaan (the
// Liechtenstein extract) and Monaco, both imported by the map-set importer (OpenStreetMap data (c)
// OpenStreetMap contributors, Open Database License 1.0; the project's shared extracts), the job's
// Search runs over the prepared candidate list for every prefix of the base names of 50 streets of the
// place (a user typing them letter by letter, in a freshly prepared job), and FTS5 answers the same prefixes
// as `streets MATCH '"feld"*'` over a table of the full names of the place's streets, at most 50 rows a
// query, as the list shows at most 50. Prepare is timed on its own. Prints, per place and overall,
// "typeahead/fts5 ratio = <x>" (our time over FTS5's for the same keystrokes; the goal is 2 at most).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ImportedDataSet.h"
#include "ChildRun.h"
#include "PairedRatios.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CHeap.h"
#include "geocode/GeoModule.h"
#include "geocode/StreetSearchJob.h"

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
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    benchmark::Shutdown();
    return 0;
}
