// Whole-address geocoding over the Liechtenstein extract (OpenStreetMap data (c) OpenStreetMap
// contributors, Open Database License 1.0), beside SQLite FTS5 in the same process.
//
// Every address of the extract with a street and a number (its place from addr:city, else the city
// the place texts give its point) is geocoded through a context (Geo_GeocodeAddress, then the best
// result snapped); the reference answers the same words (the street's and the place's; its rows hold
// no numbers) from an FTS5 table of one row per street and place of the same addresses, ordered by
// bm25. Prints the time per query of both, "geocode/fts5 ratio = <x>" and "within 150 m = <p> %" (the
// share of our best results within 150 m of the address's point).
//
// Then the crossings: every pair of named streets (OpenStreetMap ways with a name and the highway tag of a
// road for cars, not closed to all)
// meeting at a node of the extract, geocoded as "A & B" in the place of their node; the reference
// answers the same two names from an FTS5 table of the named ways joined on their shared nodes (a table
// of way and node rows, indexed both ways). Prints "crossing/sqlite ratio = <x>" and "crossings within
// 50 m = <p> %" (our best result within 50 m of a node the two share).
//
// With TROVELA_GEOCODE_DUMP=<file> it first writes every result of every query (addresses, then
// crossings; in reverse order too with TROVELA_GEOCODE_DUMP_REVERSE=1, the dump still in query order):
// a change meant to speed the geocoder up compares its dump with the old build's, which must be equal.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ImportedDataSet.h"
#include "PairedRatios.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/StopRecord.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/address/PlaceText.h"
#include "geocode/tests/OsmAddressList.h"
#include "link/LinkListCache.h"

#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

namespace {

// Our time over FTS5's at most, and the share found within 150 m at least.
// The time goal was 10 at first, then 5.
constexpr double kTimeGoal = 5.0;
constexpr double kWithinGoalPercent = 80.0;

constexpr double kReachMetres = 150.0;
constexpr double kCrossingReachMetres = 50.0;

// Two named streets meeting: the nodes they share (micro-degrees), the place of the first.
struct Crossing {
    std::u16string street; // "A & B"
    std::u16string place;
    std::string first, second; // the FTS5 queries of the two names
    std::vector<std::pair<int32_t, int32_t>> nodes;
};

// The named highway ways of an extract: each way's name and its nodes with their points.
struct NamedWays : osmium::handler::Handler {
    struct Way {
        std::string name;
        std::vector<std::pair<int64_t, std::pair<int32_t, int32_t>>> nodes; // id, (x, y)
    };
    std::vector<Way> ways;
    void way(const osmium::Way& w) {
        const char* highway = w.tags()["highway"];
        const char* name = w.tags()["name"];
        const char* access = w.tags().get_value_by_key("access", "");
        if (highway == nullptr || name == nullptr || name[0] == 0) return;
        // The roads a car may take, as a navigator's streets are: no paths, tracks, ways on foot.
        static const std::set<std::string> kRoads = {
            "motorway",     "motorway_link", "trunk",          "trunk_link", "primary",
            "primary_link", "secondary",     "secondary_link", "tertiary",   "tertiary_link",
            "unclassified", "residential",   "living_street",  "service",    "road"};
        if (!kRoads.count(highway) || std::string(access) == "no" || std::string(access) == "private") return;
        Way out;
        out.name = name;
        for (const osmium::NodeRef& n : w.nodes())
            if (n.location().valid())
                out.nodes.push_back({n.ref(),
                                     {int32_t(std::lround(n.location().lon() * 1e6)),
                                      int32_t(std::lround(n.location().lat() * 1e6))}});
        ways.push_back(std::move(out));
    }
};

struct Query {
    std::u16string street; // "<street> <number>"
    std::u16string place;
    std::string words; // the FTS5 query
    int32_t x = 0;
    int32_t y = 0;
};

std::u16string Wide(const std::string& text) {
    std::vector<char16_t> out(text.size() + 1);
    NarrowToWide(text.c_str(), -1, out.data(), int32_t(out.size()));
    return out.data();
}

std::string Utf8(const char16_t* text) {
    char out[256] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

// Each word of the texts as an FTS5 string (quotes doubled), joined: every word must occur.
std::string FtsWords(const std::string& a, const std::string& b) {
    std::string out, word;
    auto flush = [&] {
        if (word.empty()) return;
        out += (out.empty() ? "\"" : " \"") + word + "\"";
        word.clear();
    };
    for (const std::string* text : {&a, &b}) {
        for (char c : *text) {
            if (c == ' ' || c == ',' || c == '-' || c == '\'') {
                flush();
            } else {
                if (c == '"') word += '"';
                word += c;
            }
        }
        flush();
    }
    return out;
}

struct Bench {
    ImportedDataSet set;
    std::unique_ptr<LinkListCache> lists;
    GeoPlaceSources sources;
    std::vector<Query> queries;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* crossingSelect = nullptr;
    std::vector<Crossing> crossings;
    int32_t context = -1;
    std::string error;

    bool Open(const std::string& extractFile, const std::string& folder) {
        if (!set.Import(extractFile, folder, &error)) return false;
        lists = std::make_unique<LinkListCache>(&set.data->Registry());
        sources = set.sources;
        sources.names.lists = lists.get();
        const std::string extract = std::string(TROVELA_OSM_DIR) + "/" + extractFile;
        context = Geo_GetContextList()->Create(sources);

        std::vector<geotest::OsmAddress> addresses;
        if (!geotest::ReadOsmAddresses(extract, &addresses, &error)) return false;
        std::set<std::pair<std::string, std::string>> rows;
        for (const geotest::OsmAddress& a : addresses) {
            std::string place = a.city;
            if (place.empty()) {
                char16_t city[StopRecord::kCityUnits] = {}, state[StopRecord::kStateUnits] = {};
                char16_t county[StopRecord::kCountyUnits] = {}, zip[StopRecord::kZipUnits] = {};
                Geo_GetNearestPlaceText(a.x, a.y, GeoPlace::kNoGrid, GeoPlace::kNoLink, city, StopRecord::kCityUnits,
                                        state, StopRecord::kStateUnits, county, zip, StopRecord::kZipUnits, 0, sources);
                place = Utf8(city);
            }
            if (place.empty()) continue;
            rows.insert({a.street, place});
            queries.push_back({Wide(a.street + " " + a.number), Wide(place), FtsWords(a.street, place), a.x, a.y});
        }
        if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
            sqlite3_exec(db, "CREATE VIRTUAL TABLE streets USING fts5(street, place)", nullptr, nullptr, nullptr) !=
                SQLITE_OK) {
            error = "no FTS5 table";
            return false;
        }
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO streets VALUES (?, ?)", -1, &insert, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& [street, place] : rows) {
            sqlite3_bind_text(insert, 1, street.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, place.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        sqlite3_prepare_v2(db, "SELECT street, place FROM streets WHERE streets MATCH ? ORDER BY bm25(streets) LIMIT 1",
                           -1, &select, nullptr);
        return !queries.empty() && OpenCrossings(extract);
    }

    // The pairs of named streets meeting at nodes, and the reference's ways and nodes.
    bool OpenCrossings(const std::string& extract) {
        NamedWays named;
        try {
            using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
            Index index;
            osmium::handler::NodeLocationsForWays<Index> locations(index);
            locations.ignore_errors();
            osmium::io::Reader reader(extract, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
            osmium::apply(reader, locations, named);
            reader.close();
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        // The names met at each node; a name with '&' or ',' would read as something else in a line.
        std::map<int64_t, std::set<std::string>> namesAt;
        std::map<int64_t, std::pair<int32_t, int32_t>> pointOf;
        for (const NamedWays::Way& w : named.ways) {
            if (w.name.find_first_of("&,\"") != std::string::npos) continue;
            for (const auto& [id, point] : w.nodes) {
                namesAt[id].insert(w.name);
                pointOf[id] = point;
            }
        }
        std::map<std::pair<std::string, std::string>, std::vector<std::pair<int32_t, int32_t>>> pairs;
        for (const auto& [id, names] : namesAt)
            for (auto a = names.begin(); a != names.end(); ++a)
                for (auto b = std::next(a); b != names.end(); ++b)
                    pairs[{*a, *b}].push_back(pointOf[id]);
        for (const auto& [names, nodes] : pairs) {
            char16_t city[StopRecord::kCityUnits] = {}, state[StopRecord::kStateUnits] = {};
            char16_t county[StopRecord::kCountyUnits] = {}, zip[StopRecord::kZipUnits] = {};
            Geo_GetNearestPlaceText(nodes[0].first, nodes[0].second, GeoPlace::kNoGrid, GeoPlace::kNoLink,
                                    city, StopRecord::kCityUnits, state, StopRecord::kStateUnits, county, zip,
                                    StopRecord::kZipUnits, 0, sources);
            if (city[0] == 0) continue;
            crossings.push_back({Wide(names.first + " & " + names.second), city, FtsWords(names.first, ""),
                                 FtsWords(names.second, ""), nodes});
        }

        if (sqlite3_exec(db,
                         "CREATE VIRTUAL TABLE ways USING fts5(name);"
                         "CREATE TABLE way_nodes(way INTEGER, node INTEGER, x INTEGER, y INTEGER);",
                         nullptr, nullptr, nullptr) != SQLITE_OK) {
            error = "no crossing tables";
            return false;
        }
        sqlite3_stmt* way = nullptr;
        sqlite3_stmt* node = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO ways(rowid, name) VALUES (?, ?)", -1, &way, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO way_nodes VALUES (?, ?, ?, ?)", -1, &node, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < named.ways.size(); ++i) {
            sqlite3_bind_int64(way, 1, int64_t(i) + 1);
            sqlite3_bind_text(way, 2, named.ways[i].name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(way);
            sqlite3_reset(way);
            for (const auto& [id, point] : named.ways[i].nodes) {
                sqlite3_bind_int64(node, 1, int64_t(i) + 1);
                sqlite3_bind_int64(node, 2, id);
                sqlite3_bind_int(node, 3, point.first);
                sqlite3_bind_int(node, 4, point.second);
                sqlite3_step(node);
                sqlite3_reset(node);
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(way);
        sqlite3_finalize(node);
        sqlite3_exec(
            db,
            "CREATE INDEX way_nodes_way ON way_nodes(way); CREATE INDEX way_nodes_node ON way_nodes(node);",
            nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT a.x, a.y FROM way_nodes a JOIN way_nodes b ON b.node = a.node "
                           "WHERE a.way IN (SELECT rowid FROM ways WHERE ways MATCH ?1) "
                           "AND b.way IN (SELECT rowid FROM ways WHERE ways MATCH ?2) LIMIT 1",
                           -1, &crossingSelect, nullptr);
        return !crossings.empty() && crossingSelect != nullptr;
    }

    // Our best result of a query; false when nothing was found.
    bool Geocode(const Query& q, StopRecord* best) {
        int32_t confidence = 0;
        const int32_t n = Geo_GeocodeAddress(context, nullptr, q.place.c_str(), nullptr, nullptr, q.street.c_str(), 0,
                                             &confidence, nullptr, nullptr, 0);
        if (n <= 0) return false;
        ResetStopRecord(best);
        Geo_GetBestResultSnapped(context, best);
        return true;
    }

    bool GeocodeCrossing(const Crossing& c, StopRecord* best) {
        int32_t confidence = 0;
        const int32_t n = Geo_GeocodeAddress(context, nullptr, c.place.c_str(), nullptr, nullptr,
                                             c.street.c_str(), 0, &confidence, nullptr, nullptr, 0);
        if (n <= 0) return false;
        ResetStopRecord(best);
        Geo_GetBestResultSnapped(context, best);
        return true;
    }

    bool SqliteCrossing(const Crossing& c) {
        sqlite3_bind_text(crossingSelect, 1, c.first.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(crossingSelect, 2, c.second.c_str(), -1, SQLITE_STATIC);
        const bool found = sqlite3_step(crossingSelect) == SQLITE_ROW;
        sqlite3_reset(crossingSelect);
        return found;
    }

    bool Fts(const Query& q) {
        sqlite3_bind_text(select, 1, q.words.c_str(), -1, SQLITE_STATIC);
        const bool found = sqlite3_step(select) == SQLITE_ROW;
        sqlite3_reset(select);
        return found;
    }

    ~Bench() {
        if (select) sqlite3_finalize(select);
        if (crossingSelect) sqlite3_finalize(crossingSelect);
        if (db) sqlite3_close(db);
        if (context >= 0) Geo_GetContextList()->Delete(context);
    }
};

// Every result of one query: the count, confidence and flags, then each result's trust and stop.
std::string DumpQuery(int32_t context, const std::u16string& place, const std::u16string& street) {
    int32_t confidence = 0;
    uint32_t flags = 0, extra = 0;
    const int32_t n = Geo_GeocodeAddress(context, nullptr, place.c_str(), nullptr, nullptr, street.c_str(), 0,
                                         &confidence, &flags, &extra, 0);
    std::string out = Utf8(street.c_str()) + " | " + Utf8(place.c_str()) + ": n " + std::to_string(n) +
                      " confidence " + std::to_string(confidence) + " flags " + std::to_string(flags) +
                      " extra " + std::to_string(extra) + "\n";
    auto stopText = [](const StopRecord& s) {
        std::string t = Utf8(s.Name) + " / " + Utf8(s.Address) + " / " + Utf8(s.City) + " / " +
                        Utf8(s.State) + " / " + Utf8(s.Zip) + " @ " + std::to_string(s.Longitude) + "," +
                        std::to_string(s.Latitude);
        for (int k = 0; k < StopRecord::kLinkSlots; ++k)
            t += " [" + std::to_string(s.Grid[k]) + ":" + std::to_string(s.Link[k]) + " " +
                 std::to_string(s.Distance[k]) + " " + std::to_string(s.Percent[k]) + "]";
        return t;
    };
    for (int32_t i = 0; i < n; ++i) {
        StopRecord stop;
        ResetStopRecord(&stop);
        const int32_t trust = Geo_GetResultAt(context, i, &stop, false);
        out += "  " + std::to_string(i) + " trust " + std::to_string(trust) + " " + stopText(stop) + "\n";
    }
    if (n > 0) {
        StopRecord best;
        ResetStopRecord(&best);
        const int32_t snap = Geo_GetBestResultSnapped(context, &best);
        out += "  best " + std::to_string(snap) + " " + stopText(best) + "\n";
    }
    return out;
}

bool WriteDump(const Bench& bench, const char* file, bool reverse) {
    std::vector<std::pair<const std::u16string*, const std::u16string*>> lines;
    for (const Query& q : bench.queries)
        lines.push_back({&q.place, &q.street});
    for (const Crossing& c : bench.crossings)
        lines.push_back({&c.place, &c.street});
    std::vector<std::string> texts(lines.size());
    for (size_t k = 0; k < lines.size(); ++k) {
        const size_t i = reverse ? lines.size() - 1 - k : k;
        texts[i] = DumpQuery(bench.context, *lines[i].first, *lines[i].second);
    }
    FILE* f = std::fopen(file, "w");
    if (f == nullptr) return false;
    for (const std::string& t : texts)
        std::fputs(t.c_str(), f);
    return std::fclose(f) == 0;
}

Bench* g_bench = nullptr;

void BM_Geocode(benchmark::State& state) {
    size_t i = 0;
    StopRecord best;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_bench->Geocode(g_bench->queries[i], &best));
        i = (i + 1) % g_bench->queries.size();
    }
}

void BM_Fts5(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_bench->Fts(g_bench->queries[i]));
        i = (i + 1) % g_bench->queries.size();
    }
}

void BM_Crossing(benchmark::State& state) {
    size_t i = 0;
    StopRecord best;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_bench->GeocodeCrossing(g_bench->crossings[i], &best));
        i = (i + 1) % g_bench->crossings.size();
    }
}

void BM_SqliteCrossing(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_bench->SqliteCrossing(g_bench->crossings[i]));
        i = (i + 1) % g_bench->crossings.size();
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "trovela_address_geocode_bench";
    std::filesystem::remove_all(folder);
    Bench bench;
    if (!bench.Open("liechtenstein-latest.osm.pbf", folder.string())) {
        std::printf("address_geocode_bench: %s\n", bench.error.c_str());
        return bench.error.rfind("no extract", 0) == 0 ? 0 : 1;
    }
    g_bench = &bench;
    if (const char* dump = std::getenv("TROVELA_GEOCODE_DUMP")) {
        const char* reverse = std::getenv("TROVELA_GEOCODE_DUMP_REVERSE");
        if (!WriteDump(bench, dump, reverse != nullptr && reverse[0] == '1')) {
            std::printf("address_geocode_bench: cannot write %s\n", dump);
            return 1;
        }
    }

    size_t near = 0;
    StopRecord best;
    for (const Query& q : bench.queries)
        if (bench.Geocode(q, &best) &&
            GeoDistance(best.Longitude, best.Latitude, q.x, q.y, kGeoUnitMetres) <= kReachMetres)
            ++near;

    size_t crossingsNear = 0, sqliteFound = 0;
    for (const Crossing& c : bench.crossings) {
        sqliteFound += bench.SqliteCrossing(c) ? 1 : 0;
        if (!bench.GeocodeCrossing(c, &best)) continue;
        double nearest = 1e9;
        for (const auto& [x, y] : c.nodes)
            nearest = std::min(nearest, GeoDistance(best.Longitude, best.Latitude, x, y, kGeoUnitMetres));
        if (nearest <= kCrossingReachMetres) ++crossingsNear;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("geocode/address", BM_Geocode);
    benchmark::RegisterBenchmark("fts5/address", BM_Fts5);
    benchmark::RegisterBenchmark("geocode/crossing", BM_Crossing);
    benchmark::RegisterBenchmark("sqlite/crossing", BM_SqliteCrossing);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.times["geocode/address"];
    const double theirs = reporter.times["fts5/address"];
    std::printf("addresses %zu\n", bench.queries.size());
    if (theirs > 0) std::printf("geocode/fts5 ratio = %.2f\n", ours / theirs);
    std::printf("within 150 m = %.1f %%\n", 100.0 * double(near) / double(bench.queries.size()));
    bench::PrintGoal("whole-address geocoding / FTS5 bm25", theirs > 0 ? ours / theirs : 0, bench::Goal::kAtMost,
                     kTimeGoal, " x");
    bench::PrintGoal("whole-address geocoding, within 150 m",
                     bench.queries.empty() ? 0 : 100.0 * double(near) / double(bench.queries.size()),
                     bench::Goal::kAtLeast, kWithinGoalPercent, " %");
    const double crossing = reporter.times["geocode/crossing"];
    const double sqliteCrossing = reporter.times["sqlite/crossing"];
    std::printf("crossings %zu (the reference finds %zu)\n", bench.crossings.size(), sqliteFound);
    if (sqliteCrossing > 0) std::printf("crossing/sqlite ratio = %.2f\n", crossing / sqliteCrossing);
    std::printf("crossings within 50 m = %.1f %%\n",
                100.0 * double(crossingsNear) / double(bench.crossings.size()));
    g_bench = nullptr;
    std::filesystem::remove_all(folder);
    return 0;
}
