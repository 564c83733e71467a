// The router a user would pick instead, as the route benchmarks' reference: Routino (Debian packages
// routino and libroutino-dev). Its planetsplitter turns an OSM extract into a routing database in a
// temporary folder, once per object; routes are then calculated by its library in this process, so
// neither the tool's nor a router process's start is timed.
//
// The random point pairs live here too, without Routino, so that every route benchmark times the same
// pairs of the same extract.
//
// One object at a time: the library keeps its profiles and translations in process-wide state. Not
// thread-safe. Failures (no planetsplitter, a database or profile that does not load) leave the object
// not Ready() with a text in Error(); a route that cannot be found answers found = false.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct GeoPair {
    double lat1, lon1, lat2, lon2; // degrees
};

// The Monaco extract (../shared/data/osm/monaco.osm.pbf, header bounds 7.349-7.491 E, 43.71-43.77 N)
// is mostly sea and hills; pairs are drawn from the built-up part, Monaco and its neighbours.
struct GeoBox {
    double minLat, minLon, maxLat, maxLon;
};
constexpr GeoBox kMonacoBox{43.727, 7.400, 43.752, 7.440};

// count pairs drawn uniformly from the box by a fixed generator: the same pairs on every run.
inline std::vector<GeoPair> RandomPairs(size_t count, const GeoBox& box = kMonacoBox,
                                        uint32_t seed = 20261215) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> lat(box.minLat, box.maxLat), lon(box.minLon, box.maxLon);
    std::vector<GeoPair> pairs(count);
    for (GeoPair& p : pairs) {
        p.lat1 = lat(generator);
        p.lon1 = lon(generator);
        p.lat2 = lat(generator);
        p.lon2 = lon(generator);
    }
    return pairs;
}

class RoutinoReference {
public:
    enum class Kind { kShortest, kQuickest };

    struct Route {
        bool found = false;
        double metres = 0;
        double seconds = 0;
        int error = 0; // the library's error number when not found
    };

    // Splits the extract (OSM XML, PBF or O5M) with the profiles' car tagging and loads the database
    // with the car profile ("motorcar"), which snaps and routes the quickest type; the shortest type
    // routes with a copy of it whose roads are all preferred alike.
    explicit RoutinoReference(const std::string& extract, const std::string& profile = "motorcar");
    ~RoutinoReference();
    RoutinoReference(const RoutinoReference&) = delete;
    RoutinoReference& operator=(const RoutinoReference&) = delete;

    bool Ready() const { return m_profile != nullptr; }
    const std::string& Error() const { return m_error; }

    // The nearest routable point of the database (the library's own snapping); null when none.
    void* Snap(double lat, double lon);
    void FreeWaypoint(void* waypoint);
    // A route between two snapped points, or between two coordinates (snapping included).
    Route Calculate(void* from, void* to, Kind kind);
    Route Calculate(const GeoPair& pair, Kind kind);

private:
    bool Split(const std::string& extract);
    bool WriteProfiles(const std::string& profile, std::string* path);

    std::string m_folder;
    std::string m_error;
    void* m_database = nullptr;
    void* m_profile = nullptr;
    void* m_equalProfile = nullptr;
    void* m_translation = nullptr;
};

} // namespace bench
