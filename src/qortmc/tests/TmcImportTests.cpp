// The location tables the importer gives the real extracts, read back through the program's readers:
// every record names a link that exists, on the road its location belongs to; consecutive codes follow
// the road; every key of the link index gives the links of its location.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "data/TmcLinkTable.h"
#include "dqorutil/StopRecord.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "link/tests/LinkTestSupport.h"
#include "qortmc/TmcLocationTable.h"
#include "testsupport/TempDir.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/TmcTables.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

struct End {
    GeoPoint from;
    GeoPoint to;
};

class ImportedTmcTables : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const std::string extract = mapsettest::OsmExtract(GetParam());
        if (!mapsettest::HaveOsmExtract(extract)) GTEST_SKIP() << extract << " is not there";
        OsmImportOptions options;
        options.tmcEventFile = std::string(TROVELA_SOURCE_DIR) + "/content/tmc/events.txt";
        OsmImportReport report;
        std::string error;
        ASSERT_EQ(ImportOsmExtract(extract, m_dir.Path(), options, &report, &error, &m_osm, &m_build),
                  OsmImportResult::kOk)
            << error;
        BuildTmcLocationTables(m_osm.network, m_build.layout, m_osm.junctionRefs, TmcTableOptions(),
                               &m_tables);
        ASSERT_GT(m_tables.locations.size(), 20u);
        EXPECT_EQ(report.tmcLocations, m_tables.locations.size()) << "what the import wrote";
        m_set = std::make_unique<ToolDataSet>(ToolDataFolder(m_dir.Path()));
        m_sources.registry = &m_set->Registry();
        m_sources.grids = &m_set->Manager();
        // The road names are read through the Link module: on this set's files, not those of the set
        // an earlier test of the process pointed it at.
        m_link = std::make_unique<linktest::LinkModuleOnRegistry>(m_set->Registry());
        // The place names come from the set's city files, as the geocoding tool reads them.
        m_sources.places.registry = &m_set->Registry();
        m_sources.places.links = {&m_set->Indexes(), &m_set->Manager(), nullptr};
    }

    // The ends of a grid link as the grid stores it.
    bool Ends(uint32_t gridId, uint16_t link, End* out) {
        GridRef grid;
        if (GetGridHeader(&m_set->Manager(), gridId, grid, false, false) == 0) return false;
        const LinkBaseView bases(grid);
        if (int32_t(link) > bases.MaxIndex()) return false;
        const LinkBaseRecord base = bases.Get(link);
        const NodeCoordsView nodes(grid);
        out->from = {nodes.Get(base.fromNode).x, nodes.Get(base.fromNode).y};
        out->to = {nodes.Get(base.toNode).x, nodes.Get(base.toNode).y};
        return true;
    }

    testsupport::TempDir m_dir;
    OsmRoadNetwork m_osm;
    MapSetBuild m_build;
    TmcBuiltTables m_tables;
    std::unique_ptr<ToolDataSet> m_set;
    std::unique_ptr<linktest::LinkModuleOnRegistry> m_link;
    TmcTableSources m_sources;
};

bool Same(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

// One test per extract: the import is the costly part.
TEST_P(ImportedTmcTables, RecordsNameLinksOfTheirRoadCodesFollowItAndKeysGiveTheirLinks) {
    TmcLocationTable table(m_sources);
    std::map<uint32_t, const TmcBuiltLocation*> forward; // by code
    int32_t index = 0;
    for (const TmcBuiltLocation& built : m_tables.locations) {
        SCOPED_TRACE(built.Key() + " " + built.road);
        TmcLocationRecord r;
        ASSERT_TRUE(table.Record(index, &r)) << "the file holds every record";
        EXPECT_EQ(r.locationCode, built.record.locationCode);
        EXPECT_EQ(r.directionKey, built.record.directionKey);
        End ends;
        ASSERT_TRUE(Ends(r.gridId, r.Link(), &ends)) << "the link exists";
        int32_t y = 0, x = 0;
        ASSERT_TRUE(table.PointOf(index, &y, &x));
        EXPECT_TRUE(Same({x, y}, ends.from) || Same({x, y}, ends.to)) << "the point lies on the link";
        // The link is a piece of a declared link of the location's road.
        const int64_t declared = m_build.layout.DeclaredLinkOf({r.gridId, r.Link(), false});
        ASSERT_GE(declared, 0);
        ASSERT_TRUE(table.Walk(r.country, r.tableNumber, r.directionKey == 1 ? 0 : 1, r.locationCode, 0));
        char road[TmcLocationTable::kRoadTextBytes];
        table.GetRoadText(road);
        EXPECT_NE(std::string(road).find(built.road), std::string::npos) << road;
        if (r.directionKey == 1) forward[r.locationCode] = &built;
        ++index;
    }
    TmcLocationRecord past;
    EXPECT_FALSE(table.Record(index, &past));
    // The places of the extract name the locations.
    int named = 0;
    for (int32_t i = 0; i < index; ++i) {
        StopRecord stop;
        if (table.GetPlaceName(i, &stop)) ++named;
    }
    EXPECT_GT(named, index / 2);

    // Forward, the run of a location ends where the next location stands.
    TmcLinkTable links(&m_set->Registry());
    int followed = 0;
    for (const auto& [code, built] : forward) {
        const TmcBuiltLocation* next = nullptr;
        for (const TmcBuiltLocation& l : m_tables.locations)
            if (l.record.locationCode == code + 1) next = &l;
        if (next == nullptr) continue;
        ASSERT_GT(links.LinksOfLocation(built->Key().c_str()), 0u) << built->Key();
        const TmcLink& last = links.Links()[links.Links().Count() - 1];
        End ends;
        ASSERT_TRUE(Ends(last.gridId, last.linkNumber, &ends));
        const GeoPoint arrival = last.direction ? ends.from : ends.to;
        EXPECT_TRUE(Same(arrival, m_osm.network.Node(next->node)))
            << built->Key() << " runs on to " << next->Key();
        ++followed;
    }
    EXPECT_GT(followed, 10);

    // Every key of the link index gives the links of its location.
    for (const TmcBuiltLocation& built : m_tables.locations) {
        const std::string key = built.Key();
        ASSERT_EQ(key.size(), 9u);
        ASSERT_EQ(links.LinksOfLocation(key.c_str()), built.run.size()) << key;
        for (uint32_t i = 0; i < built.run.size(); ++i) {
            EXPECT_EQ(links.Links()[i].gridId, built.run[i].link.gridId) << key;
            EXPECT_EQ(links.Links()[i].linkNumber, built.run[i].link.link) << key;
            EXPECT_EQ(links.Links()[i].direction, built.run[i].againstStored ? 1 : 0) << key;
        }
        EXPECT_EQ(links.Links()[0].gridId, built.record.gridId);
        EXPECT_EQ(links.Links()[0].linkNumber, built.record.Link());
        // And back: the first link names this key among its locations.
        bool named = false;
        const uint32_t n = links.LocationsOfLink(built.record.gridId, built.record.Link());
        for (uint32_t k = 0; k < n; ++k)
            named = named || std::string(links.Keys()[k].text, 9) == key;
        EXPECT_TRUE(named) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Extracts, ImportedTmcTables,
                         ::testing::Values("monaco.osm.pbf", "liechtenstein-latest.osm.pbf"));

} // namespace
