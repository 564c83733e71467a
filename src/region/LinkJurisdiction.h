// The country of a road link: byte 0 of its Link Jurisdiction record, read from the grid through the
// grid data manager (GetGridHeader) and released before the answer. A link or grid that does not exist
// reads the table's default record (country 0). No state, no locks: any thread may ask.
#pragma once

#include <cstdint>

class GridRef;

int32_t Link_GetJurisdiction(const GridRef& grid, int32_t link);
int32_t Link_GetJurisdiction(uint32_t gridId, int32_t link);
