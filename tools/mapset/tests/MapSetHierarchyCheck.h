// Checks that the upper levels of a built map set hold what the route search expects of them, read
// through the grid views: exactly the links of the level's classes, core links whose Core Links chains
// run end to end through their layer-1 grid, and Link Junction rows that tie each core link, level by
// level, down to level-0 links lying where the rows say.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "grid/GridId.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "tools/mapset/tests/MapSetReadBack.h"

namespace mapsettest {

// One core link put together from the rows that three views of its grid hold at the same index.
struct CoreLinkRead {
    LinkBaseRecord base;
    CoreLinksRecord chain;
    uint32_t length;
};

inline std::vector<CoreLinkRead> ReadCoreLinks(const GridRef& grid) {
    const LinkBaseView base(grid);
    const CoreLinksView chains(grid);
    const LinkInfoView info(grid);
    std::vector<CoreLinkRead> out;
    // MaxIndex() is the last valid index and not a count, hence the inclusive bound.
    for (int32_t i = 0; i <= base.MaxIndex(); ++i)
        out.push_back(CoreLinkRead{base.Get(i), chains.Get(i), info.Get(i).Length()});
    return out;
}

// The point at a fraction of a polyline's measured length.
inline GeoPoint PointAlong(const std::vector<GeoPoint>& points, double fraction) {
    // Needs at least one point. The length is measured from the coordinates, so the caller passes
    // a fraction and stored lengths in any unit will do.
    double total = 0;
    for (size_t i = 1; i < points.size(); ++i)
        total += GeoDistance(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, kGeoUnitMetres);
    double want = std::clamp(fraction, 0.0, 1.0) * total;
    for (size_t i = 1; i < points.size(); ++i) {
        const double d =
            GeoDistance(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, kGeoUnitMetres);
        // The last segment takes whatever remains, so a small rounding surplus cannot run off the
        // end. With segments of 30 and 70 and a fraction of 0.5, want is 50, then 20 in the second
        // segment, and f is 20 / 70.
        if (want <= d || i + 1 == points.size()) {
            // A repeated point gives a segment of length 0, which must not be divided by.
            const double f = d > 0 ? std::min(1.0, want / d) : 0.0;
            return GeoPoint{int32_t(std::lround(points[i - 1].x + f * (points[i].x - points[i - 1].x))),
                            int32_t(std::lround(points[i - 1].y + f * (points[i].y - points[i - 1].y)))};
        }
        want -= d;
    }
    // Reached only by a single point, as the loop returns on its last segment.
    return points.back();
}

// The point at a position (ten-thousandths) of a core link, walking its chain by stored lengths.
inline GeoPoint PointOnChain(const std::vector<ReadLink>& chain, uint32_t coreLength, double position) {
    // Position 2500 on a core link of length 800 is 200 along. With pieces of 150 and 650, that is
    // 50 into the second.
    double distance = position / 10000.0 * coreLength;
    for (size_t i = 0; i < chain.size(); ++i) {
        // The last piece also takes distances past the chain's end, and PointAlong() clamps them
        // to its last point.
        if (distance <= chain[i].length || i + 1 == chain.size())
            return PointAlong(chain[i].points, distance / chain[i].length);
        distance -= chain[i].length;
    }
    // Only for an empty chain, which CheckCoreGrid() rules out before it comes here.
    return GeoPoint{0, 0};
}

inline double Metres(GeoPoint a, GeoPoint b) {
    return GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMetres);
}

// The links of built grids, each grid read once.
class GridLinksCache {
public:
    explicit GridLinksCache(const MapSetBuild& build) : m_build(build) {}
    // The returned reference stays good while other grids are loaded, because a std::map does not
    // move its entries and none are erased here. CheckCoreGrid() and Resolve() rely on that: they
    // hold one grid's rows while reading others.
    const std::vector<ReadLink>& Links(uint32_t gridId) {
        auto it = m_links.find(gridId);
        if (it == m_links.end())
            it = m_links.emplace(gridId, ReadLinks(testsupport::OpenGrid(m_build, gridId))).first;
        return it->second;
    }
    const std::vector<CoreLinkRead>& Cores(uint32_t gridId) {
        auto it = m_cores.find(gridId);
        if (it == m_cores.end())
            it = m_cores.emplace(gridId, ReadCoreLinks(testsupport::OpenGrid(m_build, gridId))).first;
        return it->second;
    }
    const std::vector<LinkJunctionRecord>& Junctions(uint32_t gridId) {
        auto it = m_junctions.find(gridId);
        if (it == m_junctions.end())
            it = m_junctions.emplace(gridId, ReadJunctions(testsupport::OpenGrid(m_build, gridId))).first;
        return it->second;
    }

private:
    // Held by reference, so the build must outlive the cache.
    const MapSetBuild& m_build;
    std::map<uint32_t, std::vector<ReadLink>> m_links;
    std::map<uint32_t, std::vector<CoreLinkRead>> m_cores;
    std::map<uint32_t, std::vector<LinkJunctionRecord>> m_junctions;
};

class HierarchyCheck {
public:
    // All three arguments are kept by reference and must outlive the check. The options must be
    // those the map set was built with, as the level classes are compared against them.
    HierarchyCheck(const RoadNetwork& network, const MapSetBuild& build, const MapSetBuildOptions& options)
        : m_network(network), m_build(build), m_options(options), m_grids(build) {}

    // Level 0 has no level below it and is only reached through junction rows. A failed ASSERT
    // leaves just the function it stands in, so the remaining grids are still checked.
    void Run() {
        for (uint32_t k = 1; k < kGridLevelCount; ++k) {
            CheckMembership(k);
            for (const MapSetGrid& g : m_build.grids)
                if (GridLevel(g.gridId) == k && GridLayer(g.gridId) == 2) CheckCoreGrid(k, g.gridId);
        }
    }

    // Both counters let a caller see that something was compared, since a build without core grids
    // would pass the grid checks with no work done.
    uint32_t coreLinksChecked = 0;
    uint32_t junctionsChecked = 0;

private:
    void CheckMembership(uint32_t k) {
        for (uint32_t l = 0; l < m_network.LinkCount(); ++l) {
            // levelClasses[k] is a bit set indexed by road class: with binary 101, classes 0 and 2
            // are wanted and class 1 is not. Comparing for equality catches both missing and
            // surplus links.
            const bool wanted = (m_options.levelClasses[k] >> m_network.Link(l).roadClass) & 1u;
            EXPECT_EQ(!m_build.layout.LinksOf(k, l).empty(), wanted) << "level " << k << " link " << l;
        }
    }

    // The level-0 links a routing link of a level stands for, through the junction rows.
    void Resolve(uint32_t k, uint32_t gridId, uint32_t link, std::vector<MapSetLinkRef>* out) {
        // Each step goes down one level, so the recursion ends here with the link itself. Results
        // are appended to out.
        if (k == 0) {
            out->push_back(MapSetLinkRef{gridId, uint16_t(link), false});
            return;
        }
        // A link without junction rows adds nothing, which CheckJunctions() sees as an empty list.
        for (const LinkJunctionRecord& j : m_grids.Junctions(gridId))
            if (j.link == link) Resolve(k - 1, j.otherGrid, j.otherLink, out);
    }

    void CheckCoreGrid(uint32_t k, uint32_t coreId) {
        // Swaps the layer bits for those of layer 1 and leaves the rest of the id alone, giving
        // the grid that holds the chains' pieces.
        const uint32_t linksId = (coreId & ~kGridLayerMask) | 0x10000000;
        const std::vector<CoreLinkRead>& cores = m_grids.Cores(coreId);
        const std::vector<ReadLink>& pieces = m_grids.Links(linksId);
        // The same grid read as plain links, for the end points. Row i here must be the same core
        // link as cores[i].
        const std::vector<ReadLink>& coreEnds = m_grids.Links(coreId);
        const std::vector<LinkJunctionRecord>& junctions = m_grids.Junctions(coreId);
        uint32_t chained = 0;
        for (uint32_t i = 0; i < cores.size(); ++i) {
            const CoreLinkRead& c = cores[i];
            // Must hold before the iterators below are formed, or they would point past the
            // pieces.
            ASSERT_LE(uint32_t(c.chain.firstLink) + c.chain.linkCount, pieces.size());
            ASSERT_GT(c.chain.linkCount, 0);
            // Chains of 4, 2 and 1 pieces must start at 0, 4 and 6. The check after the loop then
            // wants exactly 7 pieces, so none is shared or left over.
            EXPECT_EQ(c.chain.firstLink, chained) << "chains follow each other";
            chained += c.chain.linkCount;
            const std::vector<ReadLink> chain(pieces.begin() + c.chain.firstLink,
                                              pieces.begin() + c.chain.firstLink + c.chain.linkCount);
            uint32_t sum = 0;
            for (size_t p = 0; p < chain.size(); ++p) {
                sum += chain[p].length;
                EXPECT_EQ(chain[p].directions, c.base.Directions());
                if (p > 0) {
                    EXPECT_TRUE(SamePoint(chain[p - 1].to.point, chain[p].from.point));
                }
            }
            // The lengths must agree exactly, because PointOnChain() walks the pieces by their
            // stored lengths against the core link's length.
            EXPECT_EQ(sum, c.length);
            EXPECT_TRUE(SamePoint(coreEnds[i].from.point, chain.front().from.point));
            EXPECT_TRUE(SamePoint(coreEnds[i].to.point, chain.back().to.point));
            CheckJunctions(k, i, c, chain, junctions);
            ++coreLinksChecked;
        }
        EXPECT_EQ(chained, pieces.size());
    }

    void CheckJunctions(uint32_t k, uint32_t row, const CoreLinkRead& core,
                        const std::vector<ReadLink>& chain,
                        const std::vector<LinkJunctionRecord>& junctions) {
        uint32_t rows = 0;
        uint64_t lowerLength = 0;
        for (const LinkJunctionRecord& j : junctions) {
            if (j.link != row) continue;
            ++rows;
            EXPECT_EQ(GridLevel(j.otherGrid), k - 1);
            // Level 1 is tied to the plain links of level 0, the levels above it to the core links
            // of the level below.
            EXPECT_EQ(GridLayer(j.otherGrid), k == 1 ? 0u : 2u);
            const std::vector<ReadLink>& lower = m_grids.Links(j.otherGrid);
            ASSERT_LT(j.otherLink, lower.size());
            const ReadLink& o = lower[j.otherLink];
            // Above level 1 the lower link is itself a core link, so its length comes from its
            // core row.
            const uint32_t oLength = k == 1 ? o.length : m_grids.Cores(j.otherGrid)[j.otherLink].length;
            lowerLength += oLength;
            // The lower link's start lies at the row's position, its end one lower length further on
            // (back, when it runs against the core link).
            const double tolerance = 3.0 + 2e-4 * core.length * 1.609344 + chain.size();
            // The lower link's length in the unit of the positions. A lower link of 300 on a core
            // link of 1200 is a step of 2500: from position 5000 it ends at 7500, or at 2500 when
            // it runs against.
            const double step = 10000.0 * oLength / core.length;
            const double endPosition = j.position + (j.EntersAgainst() ? -step : step);
            EXPECT_LT(Metres(PointOnChain(chain, core.length, j.position), o.from.point), tolerance);
            EXPECT_LT(Metres(PointOnChain(chain, core.length, endPosition), o.to.point), tolerance);
            std::vector<MapSetLinkRef> level0;
            // Starts one level down, where the lower link lives. For k = 1 that returns the lower
            // link itself.
            Resolve(k - 1, j.otherGrid, j.otherLink, &level0);
            EXPECT_FALSE(level0.empty());
            for (const MapSetLinkRef& r : level0)
                EXPECT_GE(m_build.layout.DeclaredLinkOf(r), 0);
            ++junctionsChecked;
        }
        EXPECT_GT(rows, 0u) << "every core link is tied to the level below";
        // Together the lower links cover the core link.
        EXPECT_NEAR(double(lowerLength), double(core.length), 1.0 + rows);
    }

    const RoadNetwork& m_network;
    const MapSetBuild& m_build;
    const MapSetBuildOptions& m_options;
    GridLinksCache m_grids;
};

} // namespace mapsettest
