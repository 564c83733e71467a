/*
 * Collects the links at a node by scanning the Link Base rows of its grid, adds those of
 * neighbouring grids when the node is marked as a border node, and then thins the result by the
 * junction rule. The overload taking a grid id opens the grid and passes it to the one that does
 * the work. Entries are appended to the caller's array, and the rule touches just those added by
 * the same call, so several junctions can be gathered in one array.
 */
#include "link/ConnectedLinks.h"

#include <cstdlib>

#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "grid/NodeCoordsRecord.h"

namespace {

constexpr uint32_t kMotorway = 1;
constexpr uint32_t kRamp = 7;
constexpr uint32_t kClass3 = 3;
constexpr uint32_t kClass4 = 4;
// Directions of 1 allow driving from the from node to the to node, 2 the other way, and 0 neither.
constexpr uint32_t kFromToOnly = 1;
constexpr uint32_t kToFromOnly = 2;

// A link that cannot be driven away from the node: closed, or one-way towards it.
bool OnlyArrives(uint32_t directions, bool startsHere) {
    return directions == 0 || (startsHere && directions == kToFromOnly) ||
           (!startsHere && directions == kFromToOnly);
}

// Turns the ends so that near lies at the junction, whichever way the link is stored. A loop with
// both ends there counts as starting here.
ConnectedLink Entry(int32_t grid, uint16_t link, const LinkBaseRecord& base, const NodeCoordsRecord& from,
                    const NodeCoordsRecord& to, bool startsHere) {
    ConnectedLink c{};
    c.grid = grid;
    c.link = link;
    c.startsHere = startsHere ? 1 : 0;
    c.near = startsHere ? GeoPoint{from.x, from.y} : GeoPoint{to.x, to.y};
    c.far = startsHere ? GeoPoint{to.x, to.y} : GeoPoint{from.x, from.y};
    c.directions = uint8_t(base.Directions());
    c.roadClass = uint8_t(base.RoadClass());
    c.node = startsHere ? base.fromNode : base.toNode;
    return c;
}

// Counts the new entries by class: co is what is neither motorway nor ramp, and c34 is the part of
// co in class 3 or 4. One motorway, one ramp and one class-3 road keep all three; a second side
// road makes co 2 and drops both. Two motorways with side roads of classes 3 and 4 have co equal
// to c34 and stay whole.
void ApplyJunctionRule(ConnectedLinkArray& out, uint32_t first) {
    uint32_t c1 = 0, c7 = 0, c34 = 0, co = 0;
    for (uint32_t i = first; i < out.Count(); ++i) {
        const uint32_t rc = out[i].roadClass;
        if (rc == kMotorway) ++c1;
        if (rc == kRamp) ++c7;
        if (rc == kClass3 || rc == kClass4) ++c34;
        if (rc != kMotorway && rc != kRamp) ++co;
    }
    const bool rampJunction = c1 >= 1 && c7 >= 1;
    const bool drop = rampJunction ? !(c1 == 1 && co == 1 && c34 == 1) : (c1 >= 2 && co >= 2 && co != c34);
    if (!drop) return;
    // Compacts in place: kept never runs ahead of i, so no entry is overwritten before it is read,
    // and the order stays.
    uint32_t kept = first;
    ConnectedLink* data = out.Data();
    for (uint32_t i = first; i < out.Count(); ++i)
        if (data[i].roadClass == kMotorway || data[i].roadClass == kRamp) data[kept++] = data[i];
    out.SetCount(kept);
}

} // namespace

uint32_t Link_AddBorderConnections(uint32_t gridId, GeoPoint point, uint16_t key, ConnectedLinkArray& out,
                                   bool departingOnly, const NearestLinkSources& sources) {
    const GridRef grid = Link_OpenGrid(sources, gridId);
    const LinkBaseView bases(grid);
    const NodeCoordsView nodes(grid);
    for (uint32_t i = 0; i < bases.RecordCount(); ++i) {
        const LinkBaseRecord base = bases.Get(int32_t(i));
        const NodeCoordsRecord from = nodes.Get(base.fromNode);
        const NodeCoordsRecord to = nodes.Get(base.toNode);
        // Cheap test first: a link with no border node at either end cannot continue one from
        // another grid.
        if (from.borderMark == 0 && to.borderMark == 0) continue;
        const bool atFrom = from.x == point.x && from.y == point.y;
        const bool atTo = to.x == point.x && to.y == point.y;
        // Node rows are numbered per grid, so a node is recognised in the neighbour by its exact
        // position together with its key.
        if (!(atFrom && from.nodeKey == key) && !(atTo && to.nodeKey == key)) continue;
        if (departingOnly && (base.Directions() == 0 || (atFrom && base.Directions() == kToFromOnly) ||
                              (atTo && base.Directions() == kFromToOnly)))
            continue;
        out.Append(Entry(int32_t(gridId), uint16_t(i), base, from, to, atFrom));
    }
    return out.Count();
}

uint32_t Link_GetConnectedLinks(uint32_t gridId, uint16_t link, uint16_t node, ConnectedLinkArray& out,
                                bool departingOnly, const NearestLinkSources& sources) {
    return Link_GetConnectedLinks(Link_OpenGrid(sources, gridId), link, node, out, departingOnly, sources);
}

uint32_t Link_GetConnectedLinks(const GridRef& grid, uint16_t link, uint16_t node, ConnectedLinkArray& out,
                                bool departingOnly, const NearestLinkSources& sources) {
    // Remembered before anything is appended, so that earlier entries neither count in the
    // junction rule nor get dropped by it.
    const uint32_t first = out.Count();
    const uint32_t gridId = grid.GridId();
    const LinkBaseView bases(grid);
    const NodeCoordsView nodes(grid);
    for (uint32_t l = 0; l < bases.RecordCount(); ++l) {
        const LinkBaseRecord base = bases.Get(int32_t(l));
        if (base.fromNode != node && base.toNode != node) continue;
        const bool startsHere = base.fromNode == node;
        if (departingOnly && l != link && OnlyArrives(base.Directions(), startsHere)) continue;
        out.Append(Entry(int32_t(gridId), uint16_t(l), base, nodes.Get(base.fromNode), nodes.Get(base.toNode),
                         startsHere));
    }
    const NodeCoordsRecord junction = nodes.Get(node);
    GridIndexSet* set = Link_GridIndexes(sources);
    const GridIndex* index = set ? set->ForLevel(gridId) : nullptr;
    GridRect cell;
    if (junction.borderMark != 0 && index && index->GetGridRect(gridId, &cell)) {
        // The search box has the size of one cell, centred on the node. For a cell from 0 to 1000
        // and a node at x = 1000 it spans 500 to 1500 and so reaches the grid across the border.
        // The 64-bit step keeps the subtraction from overflowing.
        const int64_t w = std::llabs(int64_t(cell.maxX) - cell.minX) / 2;
        const int64_t h = std::llabs(int64_t(cell.maxY) - cell.minY) / 2;
        CDynArray<uint32_t> ids;
        index->GridIdsInRect(int32_t(junction.x - w), int32_t(junction.y - h), int32_t(junction.x + w),
                             int32_t(junction.y + h), ids, gridId & 0x30000000u);
        for (uint32_t i = 0; i < ids.Count(); ++i)
            if (ids[i] != gridId)
                Link_AddBorderConnections(ids[i], GeoPoint{junction.x, junction.y}, junction.nodeKey, out,
                                          departingOnly, sources);
    }
    // Runs last because the rule must count the roads on both sides of the border.
    ApplyJunctionRule(out, first);
    return out.Count();
}
