// The places, admin areas, postcodes and countries of an OpenStreetMap extract, read into the road
// network the importer built from it (OsmImport.h), for the city files (CityFilesWriter.h) and the
// region files.
//
// What becomes of the extract:
// - boundary=administrative relations and closed ways of admin_level 8 to 10 with a name, assembled by
//   libosmium's multipolygon assembler, become admin areas; each holds the links whose midpoint (halfway
//   along the link) lies inside it. Areas whose rings do not close are counted and left out, as are
//   those whose members the extract lacks.
// - the countries are the ISO3166-1 codes of admin_level 2 (boundary administrative or land_area), one
//   country each (codes 1, 2, ... in the order of their ISO codes), with one state of the country's
//   name and the ISO code as abbreviation; house numbers follow the street name in the countries of
//   a small table (AT, CH, DE, LI, IT). A point's country is that of the smallest assembled level-2
//   area holding it, else the country whose boundary ways in the extract lie nearest to it (the
//   boundaries of most countries are cut by the extract's edge and do not close). Each link gets the
//   country and state of its midpoint; without any country the options' codes stay.
// - named place nodes (city, town, village, suburb, quarter, hamlet, neighbourhood) become places of
//   class 100; places of one name (case and accents aside) in one smallest area are one place, the
//   most important kind's node giving the point. Names from name (in the country's main language) and
//   name:xx of the program's languages, each text once, cut to 80 bytes on a character. Size class
//   from the population, at most what the kind allows (hamlets and neighbourhoods stay small). A
//   place's areas: its own (the smallest area of its name holding it; else the smallest holding it)
//   first, then every other area holding it. Time zone Central European Time.
// - postcodes: a place's own area's postal_code, else the addr:postcode of the addresses (nodes and
//   ways with addr:housenumber or addr:postcode) nearer to it than to any other place, most common
//   first; postcodes over 9 bytes are dropped and counted. Each postcode's point is the mean of its
//   addresses (of its places when it has none), its box that of the links that carry it.
// - addresses (nodes and buildings with addr:housenumber and addr:street) go to the nearest link of
//   that street name (case and accents aside) within 150 m, on the side the cross product with the
//   nearest segment gives (side 1 the left in the link's direction); a side's range holds its numbers
//   ("4-6" gives both) and may reach past them so that interpolation lands near the houses
//   (AddressRangeFit.h), never into the numbers of another side of the street nearby; its postcode
//   is its addresses' most common, else that of the smallest area holding the link's midpoint (its
//   postal_code, else its own place's postcode, else that of the nearest place in the area).
//
// Single-threaded from the caller's view (libosmium decodes on threads of its own). Failures are
// OsmImportResult codes with a one-line text.
#pragma once

#include <cstdint>
#include <string>

struct OsmImportOptions;
struct OsmRoadNetwork;

struct OsmPlacesReport {
    uint64_t placeNodes = 0;      // named nodes of the place kinds read
    uint64_t placesMerged = 0;    // nodes merged into a place of the same name and area
    uint32_t places = 0;          // places written
    uint64_t areasAssembled = 0;  // admin areas of levels 8-10 the assembler closed
    uint64_t areasBroken = 0;     // of levels 2 and 8-10 whose rings did not close
    uint64_t areasIncomplete = 0; // relations with members the extract lacks
    uint64_t areasUnnamed = 0;    // closed but without a name
    uint32_t areas = 0;           // admin areas written
    uint64_t addresses = 0;       // nodes and ways with a house number or postcode
    uint64_t postcodesDropped = 0; // postcode values over 9 bytes
    uint32_t postcodes = 0;
    uint64_t namesCut = 0; // names cut to 80 bytes
    uint32_t countries = 0;
    // Addresses with a house number placed on a road of their street, and those left out by reason.
    uint64_t addressesPlaced = 0;
    uint64_t addressesWithoutStreet = 0;
    uint64_t addressesWithoutNumber = 0; // a house number that does not start with a number
    uint64_t addressesWithoutRoad = 0;   // no road of the street's name
    uint64_t addressesTooFar = 0;        // the nearest road of the name lies beyond 150 m
    uint32_t linksWithAddresses = 0;
    uint32_t addressSidesStretched = 0; // sides whose range reaches past their numbers (AddressRangeFit.h)
};

// Reads the places of the extract into osm->network (places, adminAreas, postcodes, regions and the
// links' country and state). OsmImportResult::kOk or kReadFailed with `error` set.
int ReadOsmPlaces(const std::string& extract, const OsmImportOptions& options, OsmRoadNetwork* osm,
                  OsmPlacesReport* report, std::string* error);
