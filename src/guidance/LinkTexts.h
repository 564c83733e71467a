// The names guidance speaks and shows for a road link: its first route number as the route coder
// writes it, and its street name with the options a caller asks for. Read through the grid the caller
// opened; any thread that may read grids.
#pragma once

#include <cstdint>

#include "grid/GridRef.h"
#include "link/StreetNames.h"

namespace guidancelink {

// The text of the link's first route number (size characters with the terminator); 0 and an empty
// text when it has none or the coder writes none. number (may be null) gets its code.
int RouteText(const GridRef& grid, uint16_t link, char16_t* out, int32_t size, uint32_t* number = nullptr);
// The link's street name (size characters with the terminator).
void StreetName(const GridRef& grid, uint16_t link, char16_t* out, int32_t size, const StreetNameOptions& options);
// Whether the name, read as a route number of the country, has the route number code ("A7", "E-45").
bool NameSpellsRoute(const char16_t* name, uint32_t code, int32_t countryCode);

} // namespace guidancelink
