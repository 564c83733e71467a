// What the OpenStreetMap importer reads of a place of interest: the category table that says which
// tags make a POI (content/poi/categories.txt), the POI a node's or an area's tags describe, and a
// point inside an area's outline. The tags are outside text typed by hand, so every text is bounded,
// checked as UTF-8 and dropped (and counted) when it is not; nothing here fails otherwise.
//
// Stateless and thread-safe apart from the table object itself (read-only once loaded); nothing here
// knows libosmium, so the rules are tested on plain key/value tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/mapset/OsmTags.h"

// One category of the table.
struct OsmPOICategory {
    uint16_t id = 0;
    uint16_t parent = 0; // 2: a top category
    std::string name;    // the translation key
    std::string key;     // the type key
    uint8_t level = 0;
    uint8_t rank = 0;
    // POI type bits added to the category's base mask (0x40 safety cameras, 0x20 places to approach).
    int32_t typeBits = 0;
};

// The category table: categories in file order (parents before their children), and the tags that
// lead to them.
class OsmPOICategories {
public:
    static constexpr uint16_t kRootId = 2;
    // The keys whose values the table may name; other tags never make a POI.
    static constexpr const char* kKeys[] = {"amenity", "shop",   "tourism", "leisure",
                                            "historic", "office", "highway", "barrier"};

    // Reads the table's text; false with a line-numbered `error` at the first line it cannot take (a
    // bad column, an id that is reserved or repeated, a parent not given before, a tag named twice). A
    // type-bits column that is no hexadecimal number is taken as 0 and its line reported in Warnings().
    bool Parse(std::string_view text, std::string* error);
    bool Load(const std::string& path, std::string* error);

    const std::vector<OsmPOICategory>& All() const { return m_categories; }
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    const OsmPOICategory* Find(uint16_t id) const;
    // The category of a key's value: the line naming key=value, else the key's key=* line; null when
    // neither.
    const OsmPOICategory* ForTag(std::string_view key, std::string_view value) const;
    // The top category above id (id itself for a top category); null for an unknown id.
    const OsmPOICategory* TopOf(uint16_t id) const;

private:
    std::vector<OsmPOICategory> m_categories;
    std::unordered_map<std::string, uint16_t> m_tags; // "key=value" or "key=*"
    std::vector<std::string> m_warnings;
};

// Texts of a POI are cut to this many bytes on a character boundary (the set's length bytes hold 254).
constexpr size_t kOsmPOIMaxTextBytes = 254;

struct OsmPOIName {
    std::string text;
    uint8_t language = 0; // of the plain name: decided with the country
    bool plain = false;   // from the name tag
};

// One POI read from tags, with the country the places reader finds for its point.
struct OsmPOI {
    uint16_t category = 0;
    GeoPoint point;
    std::vector<OsmPOIName> names; // empty: the POI takes its category's name
    std::string street;
    int32_t houseNumber = 0; // 0: none
    std::string postcode;
    std::string city;
    std::string phone;
    std::string openingHours;
    // A camera's speed as tagged (maxspeed), and the direction it faces in whole degrees 0-359 (from
    // degrees or a compass point); empty when not tagged or not readable.
    std::string speed;
    std::string direction;
    // The country and state holding the point; country 13 and state 128 let the readers take them
    // from the road.
    uint8_t country = 13;
    uint8_t state = 128;
};

// What reading the tags of one object found.
enum class OsmPOITagResult {
    kNotAPOI,  // no tag of the table's keys the table knows
    kPOI,      // category, names and address read
};

// The category of the first of the table's keys (in kKeys order) whose value the table knows, the names
// (name, then name:xx of the program's languages, each text once), addr:street, addr:housenumber's
// leading number, addr:postcode, addr:city, phone (else contact:phone) and opening_hours. A text that is
// not UTF-8 is left out and counted in *refusedTexts; every text is cut to kOsmPOIMaxTextBytes (counted
// in *cutTexts). The point is the caller's.
OsmPOITagResult ReadOsmPOITags(const OsmTagSource& tags, const OsmPOICategories& table, OsmPOI* out,
                               uint64_t* refusedTexts, uint64_t* cutTexts);

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsOsmUtf8(std::string_view text);

// A point inside the outline made of the rings (outer and inner alike: a point is inside when an odd
// number of rings hold it): the middle of the widest stretch inside along the line across the outline
// at the height of its box's middle, or of the highest and lowest thirds when that line finds none. False
// when no ring has three points or no stretch is found.
bool OsmPointInOutline(const std::vector<std::vector<GeoPoint>>& rings, GeoPoint* out);
