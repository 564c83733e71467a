/*
 * Reads countries, administrative areas, places and addresses from a map extract and writes them
 * into the road network, along with postcodes and house number ranges for its links. ReadOsmPlaces
 * first lets a Collector gather plain records from the extract, then hands them to a
 * PlacesBuilder, whose Build derives the network's declarations in a fixed order. Steps share
 * indexes and pointers into the Collector's lists, so those lists must stay unchanged once areas
 * are sorted. The report counts what was kept, merged or dropped along the way.
 */
#include "tools/mapset/OsmPlaces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/tags/tags_filter.hpp>
#include <osmium/visitor.hpp>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "dqorutil/TextCompare.h"
#include "tools/mapset/AddressRangeFit.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/OsmStreetTypes.h"
#include "tools/mapset/OsmTags.h"
#include "tools/mapset/OsmiumReading.h"

namespace {

// Bounds of the admin_level values kept as areas, both included; level 2 is handled apart, as
// countries.
constexpr int kLowestAreaLevel = 8;
constexpr int kHighestAreaLevel = 10;
constexpr int kCountryLevel = 2;
constexpr int16_t kCentralEuropeanMinutes = 60;
// Coordinates are whole micro-degrees; this turns them into degrees.
constexpr double kMicro = 1e-6;
constexpr double kPi = 3.14159265358979323846;
// Metres of a micro-degree of latitude (the distances below are in micro-degrees of latitude).
constexpr double kMetresPerMicroDegree = 0.111195;
// An address goes to a road of its street no farther away than this.
constexpr double kAddressReachMetres = 150.0;
// Numbered sides of one street name this near each other (between the links' midpoints), or in one
// admin area, are one street whose ranges must not claim each other's numbers.
constexpr double kStreetNeighbourMetres = 1000.0;

// The shortest part of a joined place name that is taken as a name of its own (bytes).
constexpr size_t kJoinedPartBytes = 4;
// Ordered from the most important kind down. PlaceNode::kind is an index into this list,
// MakePlaces compares those indexes, and kKindSizeCap and kKindSize are read with them, so the
// three arrays must change together.
constexpr const char* kPlaceKinds[] = {"city", "town", "village", "suburb", "quarter", "hamlet", "neighbourhood"};
// The size class a kind may reach at most (a suburb of a large city stays below a town).
constexpr uint16_t kKindSizeCap[] = {7, 5, 3, 2, 1, 1, 0};

// The table below must run from the largest population down, as SizeClass takes the first entry
// reached. Fewer than 200 people match none and give class 0.
struct PopulationClass {
    uint64_t atLeast;
    uint16_t sizeClass;
};
constexpr PopulationClass kPopulationClasses[] = {
    {1000000, 7}, {500000, 6}, {100000, 5}, {50000, 4}, {10000, 3}, {2000, 2}, {200, 1},
};
// Size class of a kind without a population.
constexpr uint16_t kKindSize[] = {4, 3, 2, 1, 1, 0, 0};

// What the countries of the extracts write their names and addresses in.
struct CountryFacts {
    // The codes here only fill in for a country relation that lacks its own alpha3 or numeric tag;
    // language and address order come from this table alone.
    const char* iso2;
    const char* iso3;
    uint16_t numeric;
    uint8_t language; // of the plain name tag
    bool numberAfterStreet;
};
constexpr CountryFacts kCountries[] = {
    {"AT", "AUT", 40, 2, true},  {"CH", "CHE", 756, 2, true}, {"DE", "DEU", 276, 2, true},
    {"LI", "LIE", 438, 2, true}, {"IT", "ITA", 380, 5, true}, {"FR", "FRA", 250, 3, false},
    {"MC", "MCO", 492, 3, false},
};

struct RegionName {
    int number;
    const char* name;
};
constexpr RegionName kRegionNames[] = {{3, "Europe"}, {4, "North America"}};

// Null when the key is absent. The text belongs to the object being read, so whatever is kept must
// be copied.
const char* Tag(const osmium::TagList& tags, const char* key) {
    return tags.get_value_by_key(key);
}

// A missing or non-numeric level gives 0, which neither the country test nor the area range
// accepts.
int Level(const osmium::TagList& tags) {
    const char* level = Tag(tags, "admin_level");
    return level ? std::atoi(level) : 0;
}

// ---- geometry ----

struct Box {
    // Starts inside out, so the first Add sets both corners and an empty box holds no point.
    GeoPoint min{INT32_MAX, INT32_MAX};
    GeoPoint max{INT32_MIN, INT32_MIN};
    void Add(GeoPoint p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y)};
    }
    bool Holds(GeoPoint p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    bool Empty() const { return min.x > max.x; }
};

// The rings of an area; inner and outer alike, as a point inside is inside an odd number of them.
struct Polygon {
    // Each ring has at least three points and does not repeat its first point at the end; AddRing
    // sees to both, and the edge loops rely on it.
    std::vector<std::vector<GeoPoint>> rings;
    Box box;
    // Outer rings add and inner rings subtract. It ranks overlapping polygons, the smaller being
    // the more specific.
    double size = 0; // square degrees

    bool Holds(GeoPoint p) const {
        // The box test spares the walk over the edges for far points; it is only a first sieve and
        // may be larger than the rings.
        if (!box.Holds(p)) return false;
        bool inside = false;
        // Counts the edges crossed by a ray from the point toward greater x. Testing y with a
        // strict comparison at both ends counts a vertex at the ray's height once where the
        // outline passes through it, and leaves out level edges that would divide by zero.
        for (const std::vector<GeoPoint>& ring : rings)
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const GeoPoint a = ring[i];
                const GeoPoint b = ring[j];
                if ((a.y > p.y) != (b.y > p.y) &&
                    double(p.x) < double(b.x - a.x) * double(p.y - a.y) / double(b.y - a.y) + a.x)
                    inside = !inside;
            }
        return inside;
    }
};

// Shoelace formula; the absolute value makes the ring's direction irrelevant. Longitude is not
// shrunk by latitude, so the result suits comparison rather than measuring. The ring must not be
// empty.
double RingSize(const std::vector<GeoPoint>& ring) {
    double twice = 0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        twice += double(ring[j].x) * kMicro * ring[i].y * kMicro - double(ring[i].x) * kMicro * ring[j].y * kMicro;
    return std::abs(twice) / 2;
}

// Distance in micro-degrees of latitude, longitude shrunk by the latitude's cosine.
double Distance(GeoPoint a, GeoPoint b) {
    // The cosine is that of the first point's latitude: at 60 degrees north, 1000 micro-degrees of
    // longitude count as 500. Multiply the result by kMetresPerMicroDegree for metres.
    const double c = std::cos(double(a.y) * kMicro * kPi / 180.0);
    const double dx = double(a.x - b.x) * c;
    const double dy = double(a.y - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

double SegmentDistance(GeoPoint p, GeoPoint a, GeoPoint b) {
    // Both ends are moved so that p is the origin; the distance sought is then the length of the
    // nearest point's vector.
    const double c = std::cos(double(p.y) * kMicro * kPi / 180.0);
    const double ax = double(a.x - p.x) * c, ay = double(a.y - p.y);
    const double bx = double(b.x - p.x) * c, by = double(b.y - p.y);
    const double dx = bx - ax, dy = by - ay;
    const double length = dx * dx + dy * dy;
    // Position of the nearest point along the segment, 0 at a and 1 at b. A segment of no length
    // uses a, and the clamp keeps the foot of the perpendicular from falling beyond an end.
    double t = length > 0 ? -(ax * dx + ay * dy) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double x = ax + t * dx, y = ay + t * dy;
    return std::sqrt(x * x + y * y);
}

// ---- what the passes collect ----

struct Area {
    // Part of the identity along with osmId, since ways and relations are numbered separately and
    // may share an id.
    bool fromWay = false;
    int64_t osmId = 0;
    int level = 0;
    std::string name;
    std::string postcode;
    std::string iso2; // level 2
    Polygon polygon;
};

struct CountryRelation {
    std::string name;
    std::string iso3;
    uint16_t numeric = 0;
    // Ids of the border ways; their points arrive later, in Collector::borderLines.
    std::vector<int64_t> ways;
};

struct PlaceNode {
    int kind = 0; // index into kPlaceKinds
    GeoPoint point;
    std::vector<RoadName> names;
    uint64_t population = 0;
    // Tells a tagged population of 0, which gives size class 0, from a missing one, which falls
    // back to the kind.
    bool hasPopulation = false;
    bool capital = false; // a country's capital (capital=yes or 2)
};

// Either the postcode or the house number may be empty, not both tags missing. An entry without a
// number still counts toward the postcodes.
struct Address {
    GeoPoint point;
    std::string postcode;
    std::string street;
    std::string houseNumber;
};

// Names of places, areas and streets are matched by this key, so both sides of a lookup must go
// through it. It serves comparison only; the network receives the text as read.
std::string FoldedKey(const std::string& text) {
    char folded[512];
    FoldUtf8Text(folded, sizeof folded, text.c_str(), int32_t(text.size()));
    Utf8MakeUpper(folded, sizeof folded, -1);
    return folded;
}

// Handler whose callbacks libosmium's visitor calls with each object. Relations must come before
// ways, because way() keeps border geometry only for ids that relation() has noted.
class Collector : public osmium::handler::Handler {
public:
    explicit Collector(OsmPlacesReport* report) : m_report(report) {}

    // Pass 1.
    void relation(const osmium::Relation& r) {
        const osmium::TagList& tags = r.tags();
        const char* iso = Tag(tags, "ISO3166-1");
        // Only country-level relations with a two-letter code count; that code is the key that
        // ties relation and assembled area together.
        if (Level(tags) != kCountryLevel || iso == nullptr || std::strlen(iso) != 2) return;
        // Several relations with one code share an entry: the first name stays, later alpha3 and
        // numeric tags replace earlier ones, and the border ways add up.
        CountryRelation& c = countries[iso];
        if (c.name.empty()) {
            const char* en = Tag(tags, "name:en");
            const char* name = en ? en : Tag(tags, "name");
            c.name = name ? name : iso;
        }
        if (const char* iso3 = Tag(tags, "ISO3166-1:alpha3")) c.iso3 = iso3;
        if (const char* numeric = Tag(tags, "ISO3166-1:numeric")) c.numeric = uint16_t(std::atoi(numeric));
        for (const osmium::RelationMember& m : r.members())
            if (m.type() == osmium::item_type::way) {
                c.ways.push_back(m.ref());
                // Noted here so that way() knows which lines to store, rather than keeping the
                // geometry of each way in the extract.
                borderWays.insert(m.ref());
            }
    }

    // Pass 2.
    void node(const osmium::Node& n) {
        const osmium::TagList& tags = n.tags();
        // Read before the place test, as an address node is usually no place and would be lost by
        // the return below.
        ReadAddress(tags, OsmPointOf(n.location()));
        const char* place = Tag(tags, "place");
        const char* name = Tag(tags, "name");
        if (place == nullptr || name == nullptr || *name == 0) return;
        for (int k = 0; k < int(std::size(kPlaceKinds)); ++k)
            if (std::strcmp(place, kPlaceKinds[k]) == 0) {
                ++m_report->placeNodes;
                PlaceNode p;
                p.kind = k;
                p.point = OsmPointOf(n.location());
                ReadNames(tags, &p.names);
                if (const char* pop = Tag(tags, "population")) {
                    char* end = nullptr;
                    const unsigned long long v = std::strtoull(pop, &end, 10);
                    // Only leading digits count, so "12000 approx." gives 12000. Text that starts
                    // with no number leaves the population unknown.
                    if (end != pop) p.population = v, p.hasPopulation = true;
                }
                if (const char* capital = Tag(tags, "capital"))
                    p.capital = std::strcmp(capital, "yes") == 0 || std::strcmp(capital, "2") == 0;
                places.push_back(std::move(p));
            }
    }

    void way(const osmium::Way& w) {
        // A border way is not finished here: it may carry an address of its own, so control goes
        // on to the tags.
        if (borderWays.count(w.id())) {
            std::vector<GeoPoint>& line = borderLines[w.id()];
            for (const osmium::NodeRef& n : w.nodes())
                if (n.location().valid()) line.push_back(OsmPointOf(n.location()));
        }
        const osmium::TagList& tags = w.tags();
        if (!Tag(tags, "addr:housenumber") && !Tag(tags, "addr:postcode")) return;
        int64_t x = 0, y = 0, count = 0;
        const osmium::WayNodeList& nodes = w.nodes();
        // A closed way names its first node again at the end. Leaving that one out keeps a corner
        // from weighing twice: a square house of five references is averaged over four.
        const size_t n = nodes.size() > 1 && nodes.front().ref() == nodes.back().ref() ? nodes.size() - 1 : nodes.size();
        for (size_t i = 0; i < n; ++i)
            if (nodes[i].location().valid()) {
                const GeoPoint p = OsmPointOf(nodes[i].location());
                x += p.x, y += p.y, ++count;
            }
        // The mean of the corners stands for the building. A way with no located node yields no
        // address and does not enter the count.
        if (count > 0) ReadAddress(tags, GeoPoint{int32_t(x / count), int32_t(y / count)});
    }

    void area(const osmium::Area& a) {
        const osmium::TagList& tags = a.tags();
        const int level = Level(tags);
        const bool administrative = Tag(tags, "boundary") && std::strcmp(Tag(tags, "boundary"), "administrative") == 0;
        // Level 2 passes whatever its boundary tag says, so that land_area outlines can serve as
        // country shapes; the lower levels must be administrative.
        const bool kept = level == kCountryLevel || (administrative && level >= kLowestAreaLevel && level <= kHighestAreaLevel);
        if (!kept) return;
        Area out;
        out.fromWay = a.from_way();
        out.osmId = a.orig_id();
        out.level = level;
        if (const char* name = Tag(tags, "name")) out.name = CutName(name);
        if (const char* pc = Tag(tags, "postal_code")) out.postcode = pc;
        if (const char* iso = Tag(tags, "ISO3166-1")) out.iso2 = iso;
        // Each inner ring is taken with the outer ring that contains it, and its size is
        // subtracted.
        for (const osmium::OuterRing& outer : a.outer_rings()) {
            AddRing(outer, &out.polygon, +1);
            for (const osmium::InnerRing& inner : a.inner_rings(outer))
                AddRing(inner, &out.polygon, -1);
        }
        // Happens when no ring kept three points; such an area could hold nothing.
        if (out.polygon.rings.empty()) {
            ++m_report->areasBroken;
            return;
        }
        // Country shapes go to a list of their own for MakeCountries and never become admin areas.
        // One without a two-letter code is dropped, as no relation could claim it.
        if (level == kCountryLevel) {
            if (out.iso2.size() == 2) countryAreas.push_back(std::move(out));
            return;
        }
        if (out.name.empty()) {
            ++m_report->areasUnnamed;
            return;
        }
        ++m_report->areasAssembled;
        areas.push_back(std::move(out));
    }

    // Cuts a name to the length the network takes and counts it when something was lost.
    std::string CutName(const char* text) {
        std::string cut = CutOsmText(text, kRoadMaxPlaceNameBytes);
        if (cut.size() != std::strlen(text)) ++m_report->namesCut;
        return cut;
    }

    // Sorted by ISO code, which makes the country codes given out by MakeCountries independent of
    // the order in the extract.
    std::map<std::string, CountryRelation> countries;
    std::unordered_set<int64_t> borderWays;
    std::unordered_map<int64_t, std::vector<GeoPoint>> borderLines;
    std::vector<Area> countryAreas;
    std::vector<Area> areas;
    std::vector<PlaceNode> places;
    std::vector<Address> addresses;

private:
    // Keeps a ring only if three points remain once the closing point is gone. The sign is +1 for
    // outer and -1 for inner rings. The box grows even for a ring that is dropped, which can only
    // make it less tight.
    template <class Ring> static void AddRing(const Ring& ring, Polygon* polygon, int sign) {
        std::vector<GeoPoint> points;
        for (const osmium::NodeRef& n : ring) {
            const GeoPoint p = OsmPointOf(n.location());
            points.push_back(p);
            polygon->box.Add(p);
        }
        if (points.size() > 1 && points.front().x == points.back().x && points.front().y == points.back().y)
            points.pop_back();
        if (points.size() < 3) return;
        polygon->size += sign * RingSize(points);
        polygon->rings.push_back(std::move(points));
    }

    // Needs a name tag, which node() has checked. The plain name is put first, and later steps
    // rely on finding it with names.front().
    void ReadNames(const osmium::TagList& tags, std::vector<RoadName>* out) {
        // The plain name's language is decided with the country, once the point is known.
        out->push_back(RoadName(CutName(Tag(tags, "name")), 0));
        for (const OsmLanguageCode& l : kOsmLanguageCodes) {
            const std::string key = std::string("name:") + l.code;
            const char* v = Tag(tags, key.c_str());
            if (v == nullptr || *v == 0) continue;
            const std::string text = CutName(v);
            // A translation spelled like a name already present is left out, so the earlier entry
            // keeps its language.
            if (std::any_of(out->begin(), out->end(), [&](const RoadName& n) { return n.text == text; })) continue;
            out->push_back(RoadName(text, l.language));
        }
    }

    void ReadAddress(const osmium::TagList& tags, GeoPoint point) {
        const char* number = Tag(tags, "addr:housenumber");
        const char* postcode = Tag(tags, "addr:postcode");
        // One of the two tags is enough: postcodes feed the postcode steps and numbers the ranges
        // along the links.
        if (!number && !postcode) return;
        ++m_report->addresses;
        Address a;
        a.point = point;
        // Stray blanks around a postcode would make another text of the same postcode.
        if (postcode && !ReadOsmPostcode(postcode, &a.postcode)) ++m_report->postcodesDropped;
        if (const char* street = Tag(tags, "addr:street")) a.street = street;
        if (number) a.houseNumber = number;
        addresses.push_back(std::move(a));
    }

    OsmPlacesReport* m_report;
};

// ---- turning it into the network's declarations ----

struct Country {
    std::string iso2;
    uint8_t code = 0;
    // Pointers into the Collector's countryAreas and borderLines, which must not be changed while
    // the builder works. There may be none if no outline was assembled.
    std::vector<const Polygon*> areas;
    std::vector<const std::vector<GeoPoint>*> borders;
};

// Meant for one Build on a network without places: m_ownArea and the list of kinds are filled in
// step with m_network.places from index 0.
class PlacesBuilder {
public:
    PlacesBuilder(const OsmImportOptions& options, Collector& c, OsmRoadNetwork* osm, OsmPlacesReport* report)
        : m_options(options), m_c(c), m_network(osm->network), m_pois(osm->pois), m_report(report) {}

    // The order is binding. Link midpoints must exist before countries and areas are assigned;
    // MakeAreas sorts the list whose indexes MakePlaces stores; PlaceAddresses falls back on the
    // places' postcodes; and MakePostcodes reads the postcodes that PlaceAddresses put on the
    // links.
    void Build() {
        MakeCountries();
        MakeLinkPoints();
        AssignLinkCountries();
        MakeAreas();
        MakePlaces();
        MakePlacePostcodes();
        PlaceAddresses();
        MakePostcodes();
        AssignPOICountries();
    }

private:
    void MakeCountries() {
        for (const auto& [iso, relation] : m_c.countries) {
            Country c;
            c.iso2 = iso;
            // Codes start at 1 and follow the ISO order, which leaves 0 for NearestPlace to mean
            // that no country filter applies.
            c.code = uint8_t(m_countries.size() + 1);
            for (const Area& a : m_c.countryAreas)
                if (a.iso2 == iso) c.areas.push_back(&a.polygon);
            // Ways whose points were not in the extract are passed over, so a border may have
            // gaps.
            for (int64_t w : relation.ways)
                if (auto it = m_c.borderLines.find(w); it != m_c.borderLines.end() && !it->second.empty())
                    c.borders.push_back(&it->second);
            m_countries.push_back(c);

            const CountryFacts* facts = Facts(iso);
            RoadCountry rc;
            rc.code = c.code;
            rc.name = CutOsmText(relation.name, 40);
            rc.iso2Code = iso;
            // The relation's own tag goes first, then the built-in table, then an empty code.
            rc.iso3Code = !relation.iso3.empty() ? relation.iso3 : facts ? facts->iso3 : "";
            rc.shortCode = iso;
            rc.euCode = iso;
            rc.regionCode = m_options.regionCode;
            rc.numericCode = relation.numeric ? relation.numeric : facts ? facts->numeric : 0;
            rc.addressOrder = facts && facts->numberAfterStreet ? 'A' : ' ';
            m_network.regions.countries.push_back(rc);
            // Each country gets a single state with the same code. That is why the later steps can
            // write one value as both country and state.
            RoadState state;
            state.code = c.code;
            state.name = rc.name;
            state.abbrev = iso;
            state.country = c.code;
            m_network.regions.states.push_back(state);
        }
        m_report->countries = uint32_t(m_countries.size());
        // Without countries no region is declared, and the later steps use the country and state
        // of the options.
        if (m_countries.empty()) return;
        RoadRegion region;
        region.number = uint8_t(m_options.regionNumber);
        region.code = m_options.regionCode;
        region.name = m_options.regionCode;
        // An unlisted region number keeps the region code as its name.
        for (const RegionName& r : kRegionNames)
            if (r.number == m_options.regionNumber) region.name = r.name;
        region.current = true;
        m_network.regions.regions.push_back(region);
    }

    static const CountryFacts* Facts(const std::string& iso) {
        for (const CountryFacts& f : kCountries)
            if (iso == f.iso2) return &f;
        return nullptr;
    }

    // The country code of a point: the smallest assembled country holding it, else the nearest border.
    uint8_t CountryAt(GeoPoint p) const {
        const Country* best = nullptr;
        double bestSize = 0;
        // The smallest wins, so a point in an enclave gets the enclave even where the surrounding
        // country's shape covers it too.
        for (const Country& c : m_countries)
            for (const Polygon* polygon : c.areas)
                if (polygon->Holds(p) && (best == nullptr || polygon->size < bestSize)) best = &c, bestSize = polygon->size;
        if (best) return best->code;
        double nearest = INFINITY;
        // Only countries without an assembled outline compete here, by distance to their border
        // lines. One with an outline has already been asked and does not hold the point.
        for (const Country& c : m_countries) {
            bool holdsElsewhere = false;
            for (const Polygon* polygon : c.areas)
                holdsElsewhere = holdsElsewhere || !polygon->rings.empty();
            if (holdsElsewhere) continue; // its closed area does not hold the point
            for (const std::vector<GeoPoint>* line : c.borders)
                for (size_t i = 0; i + 1 < line->size(); ++i) {
                    const double d = SegmentDistance(p, (*line)[i], (*line)[i + 1]);
                    if (d < nearest) nearest = d, best = &c;
                }
        }
        // Reached without a match when no country lacks an outline or none has a usable border;
        // the option's country then stands in.
        return best ? best->code : m_options.country;
    }

    // Without countries a POI keeps the codes that let the readers take them from its road.
    void AssignPOICountries() {
        if (m_countries.empty()) return;
        for (OsmPOI& poi : m_pois) {
            // Country and state share the code, as MakeCountries declares one state per country.
            poi.country = poi.state = CountryAt(poi.point);
            // A country outside the built-in table leaves the plain name's language at 0.
            if (const CountryFacts* facts = CountryFactsOf(poi.country))
                for (OsmPOIName& name : poi.names)
                    if (name.plain) name.language = facts->language;
        }
    }

    // The point halfway along each link.
    void MakeLinkPoints() {
        m_linkPoints.resize(m_network.LinkCount());
        for (uint32_t l = 0; l < m_network.LinkCount(); ++l) {
            const uint32_t n = m_network.LinkPointCount(l);
            double total = 0;
            for (uint32_t i = 1; i < n; ++i)
                total += Distance(m_network.LinkPoint(l, i - 1), m_network.LinkPoint(l, i));
            // Half the length is used up segment by segment. With segments of 300 and 100, 200
            // remain at the first, which is long enough, so the point lies two thirds along it.
            double left = total / 2;
            GeoPoint at = m_network.LinkPoint(l, 0);
            for (uint32_t i = 1; i < n; ++i) {
                const GeoPoint a = m_network.LinkPoint(l, i - 1), b = m_network.LinkPoint(l, i);
                const double d = Distance(a, b);
                // The second test avoids dividing by zero on repeated points.
                if (d >= left && d > 0) {
                    const double t = left / d;
                    at = {int32_t(std::lround(a.x + t * (b.x - a.x))), int32_t(std::lround(a.y + t * (b.y - a.y)))};
                    break;
                }
                left -= d;
                // If rounding or a link of no length keeps the test above from succeeding, the
                // last point is the result.
                at = b;
            }
            m_linkPoints[l] = at;
        }
    }

    void AssignLinkCountries() {
        // Leaves the links' jurisdiction as it already stands.
        if (m_countries.empty()) return;
        for (uint32_t l = 0; l < m_network.LinkCount(); ++l) {
            const uint8_t code = CountryAt(m_linkPoints[l]);
            m_network.SetJurisdiction(l, code, code);
        }
    }

    void MakeAreas() {
        // Relations first, then ways, each by id, so the area ids given below do not depend on the
        // order in which areas were assembled. Indexes into this list are valid only after the
        // sort.
        std::sort(m_c.areas.begin(), m_c.areas.end(), [](const Area& a, const Area& b) {
            return a.fromWay != b.fromWay ? b.fromWay : a.osmId < b.osmId;
        });
        for (uint32_t i = 0; i < m_c.areas.size(); ++i) {
            RoadAdminArea area;
            // The id is the index plus one. MakePlaces and AreaPostcodeAt convert with the same
            // offset.
            area.id = i + 1;
            area.name = m_c.areas[i].name;
            area.level = uint8_t(m_c.areas[i].level);
            // The midpoint decides for the whole link, and nested areas each receive it.
            for (uint32_t l = 0; l < m_network.LinkCount(); ++l)
                if (m_c.areas[i].polygon.Holds(m_linkPoints[l])) area.links.push_back(l);
            m_network.adminAreas.push_back(std::move(area));
        }
        m_report->areas = uint32_t(m_network.adminAreas.size());
    }

    // Indexes of the areas holding the point, smallest first.
    std::vector<uint32_t> AreasAt(GeoPoint p) const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < m_c.areas.size(); ++i)
            if (m_c.areas[i].polygon.Holds(p)) out.push_back(i);
        std::sort(out.begin(), out.end(), [this](uint32_t a, uint32_t b) {
            return m_c.areas[a].polygon.size < m_c.areas[b].polygon.size;
        });
        return out;
    }

    void MakePlaces() {
        // Nodes of one name in the same smallest area are one place; -1 stands for no area, so
        // namesakes outside all areas merge as well.
        std::map<std::pair<std::string, int64_t>, size_t> groups; // (folded name, smallest area) -> place
        std::vector<int> kinds;
        for (PlaceNode& node : m_c.places) {
            const std::vector<uint32_t> holding = AreasAt(node.point);
            const std::string folded = FoldedKey(node.names.front().text);
            const int64_t smallest = holding.empty() ? -1 : int64_t(holding.front());
            // The value offered is the index the new place will get. When the key exists, emplace
            // changes nothing and returns the earlier place.
            const auto [it, added] = groups.emplace(std::make_pair(folded, smallest), m_network.places.size());
            if (!added) {
                ++m_report->placesMerged;
                // Only the point and the remembered kind move to the better node. Names, country
                // and size class stay those of the first node read.
                if (node.kind < kinds[it->second]) { // a more important kind's node gives the point
                    m_network.places[it->second].point = node.point;
                    kinds[it->second] = node.kind;
                }
                // One node tagged as capital is enough for the merged place.
                m_network.places[it->second].capital |= node.capital;
                continue;
            }
            RoadPlace place;
            place.point = node.point;
            place.names = node.names;
            const uint8_t country = m_countries.empty() ? m_options.country : CountryAt(node.point);
            place.country = country;
            place.state = m_countries.empty() ? m_options.state : country;
            if (const CountryFacts* facts = CountryFactsOf(country)) place.names.front().language = facts->language;
            place.sizeClass = SizeClass(node);
            place.capital = node.capital;
            place.timeZoneMinutes = kCentralEuropeanMinutes;
            int32_t own = -1;
            // The holding areas come smallest first, so the smallest with the place's own name is
            // chosen, or simply the smallest if none matches.
            for (uint32_t a : holding)
                if (own < 0 && FoldedKey(m_c.areas[a].name) == folded) own = int32_t(a);
            if (own < 0 && !holding.empty()) own = int32_t(holding.front());
            // The own area goes first in the list and the others follow by size. With holding
            // areas 4 and 1 and own area 1, the ids are 2 and 5. AreaPostcodeAt relies on this
            // first entry.
            if (own >= 0) place.areas.push_back(uint32_t(own) + 1);
            for (uint32_t a : holding)
                if (int32_t(a) != own) place.areas.push_back(a + 1);
            // Stored only where the name matches. An area that merely holds the place must not
            // lend it its postal_code.
            m_ownArea.push_back(own >= 0 && FoldedKey(m_c.areas[size_t(own)].name) == folded ? own : -1);
            m_network.places.push_back(std::move(place));
            kinds.push_back(node.kind);
        }
        m_report->places = uint32_t(m_network.places.size());
        // Needs the full list of places, as it asks whether a part of a name belongs to another
        // one.
        AddJoinedPlaceParts();
    }

    // A municipality named for two villages ("Gamprin-Bendern") is also found by the one that is no
    // place of its own ("Bendern"): that part becomes a name of it searched for but never shown. Only a
    // name of two parts, one of them another place of the country, the other a word of four letters or
    // more that names no place.
    void AddJoinedPlaceParts() {
        // Names of the places by country, in all languages read, folded for comparison.
        std::set<std::pair<uint8_t, std::string>> named;
        for (const RoadPlace& p : m_network.places)
            for (const RoadName& n : p.names)
                named.emplace(p.country, FoldedKey(n.text));
        for (RoadPlace& p : m_network.places) {
            if (p.names.empty()) continue;
            const std::string& text = p.names.front().text;
            const size_t dash = text.find('-');
            if (dash == std::string::npos || dash == 0 || text.find('-', dash + 1) != std::string::npos)
                continue;
            // Copies, since adding an alias below may move the names that text refers to.
            const std::string parts[2] = {text.substr(0, dash), text.substr(dash + 1)};
            for (int k = 0; k < 2; ++k) {
                const std::string& part = parts[k];
                const std::string& other = parts[1 - k];
                // The length is in bytes and the first letter must be a plain A to Z, which keeps
                // out short words and lower-case endings.
                if (part.size() < kJoinedPartBytes || !(part[0] >= 'A' && part[0] <= 'Z')) continue;
                // With "Gamprin" a place and "Bendern" none, the first part fails as already
                // named, and the second passes because its partner is named.
                if (named.count({p.country, FoldedKey(part)}) || !named.count({p.country, FoldedKey(other)}))
                    continue;
                RoadName alias(part, p.names.front().language);
                alias.excluded = true;
                p.names.push_back(alias);
                // Recorded at once, so that a second joined name cannot claim the same part in
                // this country.
                named.emplace(p.country, FoldedKey(part));
            }
        }
    }

    const CountryFacts* CountryFactsOf(uint8_t code) const {
        for (const Country& c : m_countries)
            if (c.code == code) return Facts(c.iso2);
        return nullptr;
    }

    // A known population decides, but never above the kind's cap. A suburb of 120000 people
    // reaches class 5 and is held at 2; a town without a population gets 3.
    static uint16_t SizeClass(const PlaceNode& node) {
        uint16_t size = kKindSize[node.kind];
        if (node.hasPopulation) {
            size = 0;
            for (const PopulationClass& c : kPopulationClasses)
                if (node.population >= c.atLeast) {
                    size = c.sizeClass;
                    break;
                }
        }
        return std::min(size, kKindSizeCap[node.kind]);
    }

    // The place of the point's country nearest it; -1 when none. An address across a border belongs
    // to a place of its own country, which the extract may not have.
    int64_t NearestPlace(GeoPoint p) const {
        // Without countries there is no code to compare, and places are judged by distance alone.
        const uint8_t country = m_countries.empty() ? 0 : CountryAt(p);
        int64_t best = -1;
        double nearest = INFINITY;
        for (size_t i = 0; i < m_network.places.size(); ++i) {
            if (country != 0 && m_network.places[i].country != country) continue;
            const double d = Distance(p, m_network.places[i].point);
            if (d < nearest) nearest = d, best = int64_t(i);
        }
        return best;
    }

    void MakePlacePostcodes() {
        // For each place, how often each postcode occurs among the addresses nearest to it.
        std::vector<std::map<std::string, uint32_t>> counts(m_network.places.size());
        for (const Address& a : m_c.addresses) {
            if (a.postcode.empty()) continue;
            const int64_t place = NearestPlace(a.point);
            if (place >= 0) ++counts[size_t(place)][a.postcode];
        }
        for (size_t i = 0; i < m_network.places.size(); ++i) {
            RoadPlace& place = m_network.places[i];
            const int32_t own = m_ownArea[i];
            // The postal_code of the place's namesake area replaces the address counts altogether.
            // If it cannot be read, it is counted as dropped and the place gets no postcode here.
            if (own >= 0 && !m_c.areas[size_t(own)].postcode.empty()) {
                const std::string& pc = m_c.areas[size_t(own)].postcode;
                std::string text;
                if (ReadOsmPostcode(pc, &text))
                    place.postcodes.push_back(text);
                else
                    ++m_report->postcodesDropped;
                continue;
            }
            std::vector<std::pair<uint32_t, std::string>> ranked;
            for (const auto& [text, n] : counts[i])
                ranked.emplace_back(n, text);
            // Most frequent first, since AreaPostcodeAt takes front() as the main one. The map
            // delivers the texts in order and the sort is stable, so equal counts stay
            // alphabetical.
            std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            for (const auto& [n, text] : ranked)
                place.postcodes.push_back(text);
        }
    }

    // One point per postcode: the mean of its addresses, else of its places; its box that of the
    // links that carry it.
    void MakePostcodes() {
        // Per postcode the sums of x and y in 64 bits, and the number of points; dividing later
        // gives the mean.
        std::map<std::string, std::pair<std::pair<int64_t, int64_t>, uint32_t>> sums;
        for (const Address& a : m_c.addresses) {
            if (a.postcode.empty()) continue;
            auto& s = sums[a.postcode];
            s.first.first += a.point.x;
            s.first.second += a.point.y;
            ++s.second;
        }
        std::map<std::string, RoadPostcode> postcodes;
        std::map<std::string, std::pair<std::pair<int64_t, int64_t>, uint32_t>> placeSums;
        for (const RoadPlace& place : m_network.places)
            for (const std::string& text : place.postcodes) {
                auto& s = placeSums[text];
                s.first.first += place.point.x;
                s.first.second += place.point.y;
                ++s.second;
            }
        for (const auto& [text, s] : placeSums) {
            // Addresses describe where a postcode lies better than the place points do, so their
            // sum is used whenever there is one.
            const auto a = sums.find(text);
            const auto& use = a != sums.end() ? a->second : s;
            RoadPostcode pc;
            pc.text = text;
            // An entry exists only once a point was added to it, so the count is never zero.
            pc.point = {int32_t(use.first.first / use.second), int32_t(use.first.second / use.second)};
            pc.state = m_countries.empty() ? m_options.state : CountryAt(pc.point);
            postcodes.emplace(text, pc);
        }
        // Adds the postcodes that occur in addresses but belong to no place.
        for (const auto& [text, s] : sums) {
            if (postcodes.count(text)) continue;
            RoadPostcode pc;
            pc.text = text;
            pc.point = {int32_t(s.first.first / s.second), int32_t(s.first.second / s.second)};
            pc.state = m_countries.empty() ? m_options.state : CountryAt(pc.point);
            postcodes.emplace(text, pc);
        }
        for (uint32_t l = 0; l < m_network.LinkCount(); ++l) {
            // These are the postcodes set by PlaceAddresses, including those a side took from its
            // area.
            const RoadLinkAddress& a = m_network.Extras(l).address;
            for (const std::string* text : {&a.side1Postcode, &a.side2Postcode}) {
                const auto it = postcodes.find(*text);
                if (text->empty() || it == postcodes.end()) continue;
                RoadPostcode& pc = it->second;
                for (uint32_t i = 0; i < m_network.LinkPointCount(l); ++i) {
                    const GeoPoint p = m_network.LinkPoint(l, i);
                    // The first point sets both corners, as a box starting at zero would stretch
                    // to the origin.
                    if (!pc.hasBox) pc.boxMin = pc.boxMax = p, pc.hasBox = true;
                    pc.boxMin = {std::min(pc.boxMin.x, p.x), std::min(pc.boxMin.y, p.y)};
                    pc.boxMax = {std::max(pc.boxMax.x, p.x), std::max(pc.boxMax.y, p.y)};
                }
            }
        }
        for (auto& [text, pc] : postcodes)
            m_network.postcodes.push_back(pc);
        m_report->postcodes = uint32_t(m_network.postcodes.size());
    }

    // Where an address lies along a link: the fraction of its length and the side.
    struct Placed {
        // From 0 at the link's first point to 1 at its last.
        double at;
        int32_t number;
        // Points into the Collector's addresses, which must outlive the placed entries and not be
        // moved.
        const std::string* postcode;
    };

    // The distance of the point to the link, the fraction of the link's length at the nearest point and
    // the side (true: left of the link's direction).
    void Project(uint32_t link, GeoPoint p, double* distance, double* at, bool* left) const {
        const uint32_t n = m_network.LinkPointCount(link);
        double total = 0, before = 0, best = INFINITY, bestAt = 0;
        bool bestLeft = true;
        // Keeps the nearest segment and turns the position on it into a length from the start. A
        // link of fewer than two points leaves the distance infinite, and PlaceAddresses then
        // never chooses it.
        for (uint32_t i = 1; i < n; ++i) {
            const GeoPoint a = m_network.LinkPoint(link, i - 1), b = m_network.LinkPoint(link, i);
            const double length = Distance(a, b);
            const double c = std::cos(double(p.y) * kMicro * kPi / 180.0);
            const double dx = double(b.x - a.x) * c, dy = double(b.y - a.y);
            const double px = double(p.x - a.x) * c, py = double(p.y - a.y);
            const double squared = dx * dx + dy * dy;
            const double t = squared > 0 ? std::clamp((px * dx + py * dy) / squared, 0.0, 1.0) : 0.0;
            const double d = SegmentDistance(p, a, b);
            if (d < best) {
                best = d;
                bestAt = before + t * length;
                // Sign of the cross product. On a link running north (dx 0, dy 1) a point to the
                // west (px -1) gives 1, hence left; a point exactly on the line counts as right.
                bestLeft = dx * py - dy * px > 0;
            }
            before += length;
            total = before;
        }
        *distance = best;
        *at = total > 0 ? bestAt / total : 0;
        *left = bestLeft;
    }

    // The postcode of the smallest area holding the point: its postal_code, else its own place's, else
    // that of the nearest place lying in it. A municipality whose namesake village has no postcode of
    // its own ("Gamprin", whose addresses lie nearer "Gamprin-Bendern") would otherwise leave its
    // unnumbered roads without one, and in a search by city those outrank its numbered roads, whose
    // postcode the search cannot confirm.
    std::string AreaPostcodeAt(GeoPoint p) const {
        // Ends within its first round, so only the smallest area is asked; larger ones are not
        // tried even when the answer is empty.
        for (uint32_t a : AreasAt(p)) {
            std::string text;
            if (ReadOsmPostcode(m_c.areas[a].postcode, &text)) return text;
            for (size_t i = 0; i < m_network.places.size(); ++i)
                if (m_ownArea[i] == int32_t(a) && !m_network.places[i].postcodes.empty())
                    return m_network.places[i].postcodes.front();
            double nearest = INFINITY;
            for (const RoadPlace& place : m_network.places) {
                // Compares with the first area of the place, its own one as MakePlaces ordered
                // them, with the id being the index plus one.
                if (place.postcodes.empty() || place.areas.empty() || place.areas.front() != a + 1) continue;
                const double d = Distance(p, place.point);
                if (d < nearest) nearest = d, text = place.postcodes.front();
            }
            return text;
        }
        return {};
    }

    double LinkMetres(uint32_t link) const {
        double length = 0;
        for (uint32_t i = 1; i < m_network.LinkPointCount(link); ++i)
            length += Distance(m_network.LinkPoint(link, i - 1), m_network.LinkPoint(link, i));
        return length * kMetresPerMicroDegree;
    }

    // The range of each numbered side (AddressRangeFit.h), its window bounded by the other numbered
    // sides of its street that lie in its admin area or near it (the same name elsewhere is another
    // street with numbers of its own).
    void FitAddressRanges(const std::unordered_map<std::string, std::vector<uint32_t>>& linksOf,
                          std::vector<std::vector<Placed>> (&sides)[2], RoadLinkAddress* out) {
        for (const auto& [key, links] : linksOf) {
            // Only links with at least one house take part. areaOf, spans and houses below run
            // parallel to this list.
            std::vector<uint32_t> numbered;
            for (uint32_t l : links)
                if (!sides[0][l].empty() || !sides[1][l].empty()) numbered.push_back(l);
            std::vector<int64_t> areaOf;
            std::vector<std::array<HouseNumberSpan, 2>> spans;
            std::vector<std::array<std::vector<PlacedHouseNumber>, 2>> houses(numbered.size());
            for (size_t i = 0; i < numbered.size(); ++i) {
                const std::vector<uint32_t> holding = AreasAt(m_linkPoints[numbered[i]]);
                areaOf.push_back(holding.empty() ? -1 : int64_t(holding.front()));
                std::array<HouseNumberSpan, 2> span;
                for (int s = 0; s < 2; ++s) {
                    std::vector<PlacedHouseNumber> all;
                    for (const Placed& p : sides[s][numbered[i]])
                        all.push_back(PlacedHouseNumber{p.at, p.number});
                    // Ranges and spans are worked out from the numbers left after this step, so a
                    // stray number neither widens its own side nor blocks others.
                    houses[i][size_t(s)] = WithoutStrayHouseNumbers(all);
                    span[size_t(s)] = SpanOfHouseNumbers(houses[i][size_t(s)]);
                }
                spans.push_back(span);
            }
            // A second loop, because a window needs the spans of the whole street, including links
            // that come later in the list.
            for (size_t i = 0; i < numbered.size(); ++i) {
                const uint32_t l = numbered[i];
                const double metres = LinkMetres(l);
                for (int s = 0; s < 2; ++s) {
                    // A side without numbers keeps the empty range it was created with.
                    if (houses[i][size_t(s)].empty()) continue;
                    // The opposite side of the same link is a competitor too, whatever the
                    // distance to the others.
                    std::vector<HouseNumberSpan> others{spans[i][size_t(1 - s)]};
                    for (size_t j = 0; j < numbered.size(); ++j) {
                        if (j == i) continue;
                        const bool near =
                            Distance(m_linkPoints[l], m_linkPoints[numbered[j]]) * kMetresPerMicroDegree <=
                            kStreetNeighbourMetres;
                        // Same area or near is enough. Links outside all areas share -1 and so
                        // count as one area.
                        if (areaOf[j] != areaOf[i] && !near) continue;
                        others.push_back(spans[j][0]);
                        others.push_back(spans[j][1]);
                    }
                    const HouseNumberWindow window = HouseNumberWindowOf(spans[i][size_t(s)], others);
                    const SideHouseRange r = FitSideHouseRange(houses[i][size_t(s)], metres, window);
                    RoadLinkAddress& a = out[l];
                    (s == 0 ? a.side1From : a.side2From) = r.from;
                    (s == 0 ? a.side1To : a.side2To) = r.to;
                    const HouseNumberSpan& own = spans[i][size_t(s)];
                    // Counts sides whose fitted range goes beyond the houses seen. Lowest and
                    // highest are taken first, as a range may run downward.
                    if (std::min(r.from, r.to) < own.lowest || std::max(r.from, r.to) > own.highest)
                        ++m_report->addressSidesStretched;
                }
            }
        }
    }

    void PlaceAddresses() {
        // Links by the folded form of their first name only; an address that uses a link's second
        // name finds no road here.
        std::unordered_map<std::string, std::vector<uint32_t>> linksOf;
        for (uint32_t l = 0; l < m_network.LinkCount(); ++l)
            if (!m_network.Names(l).empty()) linksOf[FoldedKey(OsmStreetName(m_network.Names(l).front()))].push_back(l);
        // Index 0 is the left side, written as side 1, and index 1 the right, written as side 2;
        // each holds one list per link.
        std::vector<std::vector<Placed>> sides[2];
        sides[0].resize(m_network.LinkCount());
        sides[1].resize(m_network.LinkCount());
        for (const Address& a : m_c.addresses) {
            if (a.houseNumber.empty()) continue;
            int32_t numbers[2] = {};
            // The checks from here on leave the loop at the first failure, so an address is
            // counted under a single reason.
            const int count = ParseOsmHouseNumber(a.houseNumber, &numbers[0], &numbers[1]);
            if (count == 0) {
                ++m_report->addressesWithoutNumber;
                continue;
            }
            if (a.street.empty()) {
                ++m_report->addressesWithoutStreet;
                continue;
            }
            const auto candidates = linksOf.find(FoldedKey(a.street));
            if (candidates == linksOf.end()) {
                ++m_report->addressesWithoutRoad;
                continue;
            }
            double best = INFINITY, bestAt = 0;
            bool bestLeft = true;
            int64_t bestLink = -1;
            // A street consists of many links, and the address goes to the nearest one alone.
            for (uint32_t l : candidates->second) {
                double d = 0, at = 0;
                bool left = true;
                Project(l, a.point, &d, &at, &left);
                if (d < best) best = d, bestAt = at, bestLeft = left, bestLink = l;
            }
            // The reach of 150 metres is about 1349 micro-degrees of latitude. A farther road is
            // likely another street of the same name.
            if (bestLink < 0 || best * kMetresPerMicroDegree > kAddressReachMetres) {
                ++m_report->addressesTooFar;
                continue;
            }
            ++m_report->addressesPlaced;
            std::vector<Placed>& side = sides[bestLeft ? 0 : 1][size_t(bestLink)];
            // An address with two numbers puts both at the same spot, on the same side.
            for (int k = 0; k < count; ++k)
                side.push_back(Placed{bestAt, numbers[k], &a.postcode});
        }
        std::vector<RoadLinkAddress> addresses(m_network.LinkCount());
        FitAddressRanges(linksOf, sides, addresses.data());
        for (uint32_t l = 0; l < m_network.LinkCount(); ++l) {
            RoadLinkAddress& address = addresses[l];
            std::string* codes[2] = {&address.side1Postcode, &address.side2Postcode};
            std::string areaCode;
            // The area lookup is costly and does not depend on the side, so it runs at most once
            // per link and only if a side needs it.
            bool areaKnown = false;
            for (int s = 0; s < 2; ++s) {
                const std::vector<Placed>& placed = sides[s][l];
                std::map<std::string, uint32_t> counts;
                for (const Placed& p : placed)
                    if (!p.postcode->empty()) ++counts[*p.postcode];
                uint32_t most = 0;
                // The most frequent postcode of the side's houses wins; at equal counts the
                // alphabetically first one stays, as the map is sorted and the comparison strict.
                for (const auto& [text, n] : counts)
                    if (n > most) most = n, *codes[s] = text;
                if (codes[s]->empty()) {
                    if (!areaKnown) areaCode = AreaPostcodeAt(m_linkPoints[l]), areaKnown = true;
                    *codes[s] = areaCode;
                }
            }
            // Counts links with houses, not those that only received a postcode from their area.
            if (!sides[0][l].empty() || !sides[1][l].empty()) ++m_report->linksWithAddresses;
            // Done for links without houses as well, so unnumbered roads still carry their area's
            // postcode.
            m_network.SetAddress(l, address);
        }
    }

    const OsmImportOptions& m_options;
    Collector& m_c;
    RoadNetwork& m_network;
    std::vector<OsmPOI>& m_pois;
    OsmPlacesReport* m_report;
    std::vector<Country> m_countries;
    std::vector<GeoPoint> m_linkPoints;
    std::vector<int32_t> m_ownArea; // per place: the area of its name, -1 none
};

} // namespace

int ReadOsmPlaces(const std::string& extract, const OsmImportOptions& options, OsmRoadNetwork* osm,
                  OsmPlacesReport* report, std::string* error) {
    Collector collector(report);
    try {
        // Nothing is assembled by default; the two rules admit administrative boundaries and
        // land_area outlines, which Collector::area then narrows by level.
        osmium::TagsFilter filter{false};
        filter.add_rule(true, "boundary", "administrative");
        filter.add_rule(true, "boundary", "land_area");
        ReadOsmAreasAndObjects(extract, filter, collector, &report->areasIncomplete);
    } catch (const std::exception& e) {
        *error = "cannot read the places of " + extract + ": " + e.what();
        return OsmImportResult::kReadFailed;
    } catch (...) {
        *error = "cannot read the places of " + extract;
        return OsmImportResult::kReadFailed;
    }
    // Runs only after reading has succeeded, so a failed read leaves the network unchanged, though
    // the report may already hold counts. Exceptions thrown in here are not turned into an error
    // code.
    PlacesBuilder(options, collector, osm, report).Build();
    return OsmImportResult::kOk;
}
