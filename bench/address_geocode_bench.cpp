// Whole-address geocoding over the Liechtenstein extract (OpenStreetMap data (c) OpenStreetMap
// contributors, Open Database License 1.0), beside SQLite FTS5 in the same process.
//
// Every address of the extract with a street and a number (its place from addr:city, else the city
// the place texts give its point) is geocoded through a context (Geo_GeocodeAddress, then the best
// result snapped); the reference answers the same words (the street's and the place's; its rows hold
// no numbers) from an FTS5 table of one row per street and place of the same addresses, ordered by
// bm25. Prints the time per query of both, "geocode/fts5 ratio = <x>" and "within 150 m = <p> %" (the
// share of our best results within 150 m of the address's point).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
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

namespace {

constexpr double kReachMetres = 150.0;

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
        return !queries.empty();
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

    bool Fts(const Query& q) {
        sqlite3_bind_text(select, 1, q.words.c_str(), -1, SQLITE_STATIC);
        const bool found = sqlite3_step(select) == SQLITE_ROW;
        sqlite3_reset(select);
        return found;
    }

    ~Bench() {
        if (select) sqlite3_finalize(select);
        if (db) sqlite3_close(db);
        if (context >= 0) Geo_GetContextList()->Delete(context);
    }
};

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

    size_t near = 0;
    StopRecord best;
    for (const Query& q : bench.queries)
        if (bench.Geocode(q, &best) &&
            GeoDistance(best.Longitude, best.Latitude, q.x, q.y, kGeoUnitMetres) <= kReachMetres)
            ++near;

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("geocode/address", BM_Geocode);
    benchmark::RegisterBenchmark("fts5/address", BM_Fts5);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.times["geocode/address"];
    const double theirs = reporter.times["fts5/address"];
    std::printf("addresses %zu\n", bench.queries.size());
    if (theirs > 0) std::printf("geocode/fts5 ratio = %.2f\n", ours / theirs);
    std::printf("within 150 m = %.1f %%\n", 100.0 * double(near) / double(bench.queries.size()));
    g_bench = nullptr;
    std::filesystem::remove_all(folder);
    return 0;
}
