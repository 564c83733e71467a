/*
 * Prints one line for each record the table hands out by index, taking road text and point from
 * the same table object. The data set object is made first and must outlive the table, whose
 * sources point at its registry and grid manager.
 */
#include "tools/mapset/TmcListing.h"

#include "qortmc/TmcLocationTable.h"
#include "tools/dataset/ToolDataSet.h"

int ListTmcTable(const std::string& folder, std::FILE* out, std::FILE* err) {
    ToolDataSet set(ToolDataFolder(folder));
    TmcTableSources sources;
    sources.registry = &set.Registry();
    sources.grids = &set.Manager();
    TmcLocationTable table(sources);
    int32_t count = 0;
    // Nothing gives the record count beforehand, so the first index that Record refuses ends the
    // listing.
    for (int32_t i = 0;; ++i) {
        TmcLocationRecord r;
        if (!table.Record(i, &r)) break;
        ++count;
        char key[16];
        // Country 1, table 2, direction key 1 and code 345 give "102+00345".
        std::snprintf(key, sizeof key, "%d%02d%c%05u", int(r.country) % 10, int(r.tableNumber) % 100,
                      r.directionKey == 1 ? '+' : '-', unsigned(r.locationCode));
        char road[TmcLocationTable::kRoadTextBytes] = "";
        // A walk of the one location names its road.
        if (table.Walk(r.country, r.tableNumber, r.directionKey == 1 ? 0 : 1, r.locationCode, 0))
            table.GetRoadText(road);
        int32_t y = 0, x = 0;
        const bool point = table.PointOf(i, &y, &x);
        std::fprintf(out, "%5u %d %s  %-24s %s %08x/%u", unsigned(r.locationCode), int(r.directionKey), key,
                     road, point ? (std::to_string(y / 1e6) + "," + std::to_string(x / 1e6)).c_str() : "-",
                     r.gridId, unsigned(r.Link()));
        if (r.exitNumber != 0) std::fprintf(out, " exit %u", unsigned(r.exitNumber));
        std::fprintf(out, "\n");
    }
    if (count == 0) {
        std::fprintf(err, "mapset: no TMC location table in %s\n", folder.c_str());
        return -1;
    }
    return count;
}
