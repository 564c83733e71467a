/*
 * Reads a link's country from its grid; the look-up by grid number opens the grid and hands on to
 * the other, and the region look-up converts that country.
 */
#include "region/LinkJurisdiction.h"

#include "grid/GridRef.h"
#include "grid/LinkJurisdictionRecord.h"
#include "region/RegionCodes.h"
#include "region/RegionTables.h"

int32_t Link_GetJurisdiction(const GridRef& grid, int32_t link) {
    return LinkJurisdictionView(grid).Get(link).country;
}

int32_t Link_GetJurisdiction(uint32_t gridId, int32_t link) {
    GridRef grid;
    grid.Open(gridId);
    return Link_GetJurisdiction(grid, link);
}

namespace region {

int32_t RegionTables::GetLinkRegion(uint32_t gridId, int32_t link) const {
    // The wanted code space comes before the given one: country in, region number out.
    return ConvertCode(nullptr, Link_GetJurisdiction(gridId, link), kSpaceRegion, kSpaceCountry);
}

} // namespace region
