// The address questions about a road link: the house-number ranges of its two sides and the side a
// number lies on, the address text of a position on it (interpolated number, street name, route
// numbers), its route numbers as text, its postal code (its own, a neighbour's, or the nearest link's),
// and the joining and splitting of number and street in the order the country writes them.
//
// Tables read (through the views of the grid, GridRef): Short and Long Link Address (keyed; a Short
// record whose four values are 0 defers to the Long one), Link Jurisdiction {country, state, first
// side's Postal Code row, second side's row}, Postal Code (10-byte texts, row 0 none), Link Info, Link
// Base, Node Coords, Link RouteNum and Route Num. Missing tables and rows read their default records:
// no numbers, country 0, no postal code.
//
// The forms with a grid id open the grid through the sources (NearestLinkSources: the grid data manager
// and indexes, null members the Grid module's); names come through StreetNameSources, the country's
// address order through the region tables (null: the Region module's). No state and no locks: any
// thread may ask.
#pragma once

#include <cstdint>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/CWideString.h"
#include "grid/GridRef.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "link/NearestLink.h"
#include "link/StreetNames.h"

// The house-number ranges of a link's two sides; 0 is an end not given.
struct LinkAddressRanges {
    int32_t link = 0;
    int32_t side1From = 0;
    int32_t side1To = 0;
    int32_t side2From = 0;
    int32_t side2To = 0;
};

// Postal codes are up to 10 characters; buffers hold 11 bytes.
constexpr int32_t kLinkPostalCodeChars = 10;
// Half the side of the square the nearest-postcode search looks in, micro-degrees.
constexpr int32_t kPostalCodeSearchRadius = 28966;

void Link_GetAddressRanges(const GridRef& grid, int32_t link, LinkAddressRanges* out);
void Link_GetAddressRanges(uint32_t gridId, int32_t link, LinkAddressRanges* out,
                           const NearestLinkSources& sources = {});
// The overall span of both sides (unsigned): lowest, highest and whether the span runs upwards from
// the link's start; an end not given takes the lowest number of the other end's parity.
void AddressRanges_GetSpan(const LinkAddressRanges& ranges, uint32_t* lowest, uint32_t* highest, bool* ascending);
// True when the link has numbers (lowest neither 0 nor 2147483647, highest not 0).
bool Link_GetAddressSpan(const GridRef& grid, int32_t link, uint32_t* lowest, uint32_t* highest, bool* ascending);
// 1 or 0 for the side whose numbers have the number's parity (reverse swaps them), -1 for none.
int32_t Link_GetAddressSide(int32_t number, const GridRef& grid, int32_t link, bool reverse);

// The address of a position (0 .. 10000 from the from node) as 8-bit text into out (length bytes):
// the number interpolated on the span (or the span "lo-hi" with range; into houseNumberOut instead,
// when given) with the street name, in the country's order, and with the route numbers when asked.
// Null for a null out.
const char* Link_GetAddressText(char* out, int32_t length, const GridRef& grid, int32_t link, int32_t position,
                                bool range, bool withRoutes, int32_t* houseNumberOut,
                                const StreetNameSources& names = {});
int32_t Link_GetAddressTextW(char16_t* out, int32_t length, const GridRef& grid, int32_t link, int32_t position,
                             bool withRoutes, int32_t* houseNumberOut, const StreetNameSources& names = {});
int32_t Link_GetAddressRangeTextW(char16_t* out, int32_t length, const GridRef& grid, int32_t link,
                                  const StreetNameSources& names = {});
// The street name, else the route numbers; 1.
int Link_GetNameOrRoute(const GridRef& grid, int32_t link, char* out, int32_t length, bool withPrefix,
                        bool withType, bool withSuffix, const StreetNameSources& names = {});
// Without prefix, type or suffix, as UTF-16 into 50 characters.
int Link_GetNameOrRouteW(const GridRef& grid, int32_t link, char16_t* out, const StreetNameSources& names = {});
void Link_GetFirstRouteNum(uint8_t out[8], const GridRef& grid, int32_t link);
void Link_GetJurisdictionRecord(uint8_t out[4], const GridRef& grid, int32_t link);

// Appends the link's route numbers to out: " (A7, E45)" after a street name, "A7, E45" without one,
// leaving out a route the street name itself spells.
void NameText_AppendRouteNumbers(char* out, int32_t capacity, const char* street, const GridRef& grid,
                                 const LinkRouteNumRecord& routes, const LinkJurisdictionRecord& jurisdiction,
                                 int32_t streetLength, const StreetNameSources& names = {});

// The link's postal code into out (11 bytes): its own, else a named neighbour's at one of its nodes,
// else that of the link whose midpoint lies nearest; a filter above 0 must equal the link's state or
// country code. 1.
int Link_GetPostalCode(const GridRef& grid, int32_t link, char* out, int32_t ignoredLength, int32_t filter,
                       const NearestLinkSources& sources = {});
int Link_GetPostalCode(uint32_t gridId, int32_t link, char* out, int32_t ignoredLength, int32_t filter,
                       const NearestLinkSources& sources = {});

// Number and street in the country's order ("10 Avenue Princesse Grace", "Bahnhofstrasse 16").
CNarrowString Address_Compose(const char* number, const char* street, int32_t country,
                              const region::RegionTables* tables = nullptr);
CWideString Address_ComposeString(const CWideString& number, const CWideString& street, int32_t country,
                                  const region::RegionTables* tables = nullptr);
// The house number of a text (its absolute value, 0 when none) and the street without it into out.
uint32_t Address_SplitHouseNumber(const char* text, char* out, int32_t capacity, int32_t country,
                                  const region::RegionTables* tables = nullptr);
uint32_t Address_SplitHouseNumberToString(const char* text, CWideString& out, int32_t country,
                                          const region::RegionTables* tables = nullptr);
// UTF-16 texts of up to 63 characters.
uint32_t Address_SplitHouseNumberW(const char16_t* text, char16_t* out, int32_t capacity, int32_t country,
                                   const region::RegionTables* tables = nullptr);

// The names the geocoder's services give the same questions.
inline void Link_OverallAddressRange(const LinkAddressRanges& ranges, uint32_t* lowest, uint32_t* highest,
                                     bool* ascending) {
    AddressRanges_GetSpan(ranges, lowest, highest, ascending);
}
inline int Link_GetAddressInfo(uint32_t gridId, int32_t link, char* out, int32_t length, int32_t filter) {
    return Link_GetPostalCode(gridId, link, out, length, filter);
}
int32_t Link_GetRouteNameW(char16_t* out, int32_t length, uint32_t gridId, int32_t link, int32_t position,
                           bool withRoutes, int32_t* houseNumberOut);
