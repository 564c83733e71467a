// Reading written grids back through the grid views, the way the link and route code reads them, for
// the map-set writer's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dqorutil/GeoMath.h"
#include "grid/CoreLinksRecord.h"
#include "grid/GridRef.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJunctionRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/LinkShapeRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/RouteNumRecord.h"
#include "grid/ShapePointRecord.h"
#include "grid/StreetNamesRecord.h"
#include "grid/TurnDataRecord.h"

namespace mapsettest {

struct ReadNode {
    GeoPoint point;
    // A border node has the same key in every grid that holds it, which is how tests match the two
    // sides of a cut.
    uint16_t key;
    bool border;
};

// Holds copies of everything, so it stays usable after the grid it was read from is closed.
struct ReadLink {
    ReadNode from;
    ReadNode to;
    uint32_t roadClass;
    // 3 for a link open both ways, 1 for one open only from its from node to its to node.
    uint32_t directions;
    uint32_t form;
    std::vector<GeoPoint> points; // from node, shape points, to node
    uint32_t length;              // Link Info length, without the slow mark
    bool slow;
    uint8_t speedLimit; // Link Info byte 3: whole mph, 255 none, 0 not known
    std::vector<std::string> names;
    uint16_t access;
    bool toll;
    std::vector<std::string> routes; // prefix and number
    LinkAngleRecord angle;
};

inline ReadNode NodeAt(const NodeCoordsView& nodes, uint32_t row) {
    const NodeCoordsRecord n = nodes.Get(int32_t(row));
    return ReadNode{GeoPoint{n.x, n.y}, n.nodeKey, n.borderMark != 0};
}

// The character count is in the fifth entry from offset and the text follows, one character per
// entry. With offset 10 and a count of 3, the count is read at 14 and the text at 15 to 17.
inline std::string NameAt(const GridTableViewOf<StreetNamesRecord>& names, uint32_t offset) {
    const uint32_t n = names.Get(int32_t(offset + 4)).value;
    std::string text;
    for (uint32_t i = 0; i < n; ++i)
        text += char(names.Get(int32_t(offset + 5 + i)).value);
    return text;
}

// Row i of the base, shape, info, routing, route number and angle tables describes the same link.
// The result keeps that order, so a MapSetLinkRef's link number can index it directly.
inline std::vector<ReadLink> ReadLinks(const GridRef& grid) {
    const LinkBaseView base(grid);
    const NodeCoordsView nodes(grid);
    const LinkShapeView shapes(grid);
    const ShapePointsView points(grid);
    const LinkInfoView info(grid);
    const NameInfoView nameInfo(grid);
    const GridTableViewOf<StreetNamesRecord> streetNames(grid);
    const LinkRoutingView routing(grid);
    const LinkRouteNumView linkRoutes(grid);
    const RouteNumView routes(grid);
    const LinkAngleView angles(grid);
    std::vector<ReadLink> out;
    // MaxIndex is the last row, not the row count, hence the <=.
    for (int32_t i = 0; i <= base.MaxIndex(); ++i) {
        const LinkBaseRecord b = base.Get(i);
        ReadLink l{};
        l.from = NodeAt(nodes, b.fromNode);
        l.to = NodeAt(nodes, b.toNode);
        l.roadClass = b.RoadClass();
        l.directions = b.Directions();
        l.form = b.Form();
        const LinkShapeRecord s = shapes.Get(i);
        l.points.push_back(l.from.point);
        for (uint32_t k = 0; k < s.pointCount; ++k) {
            const ShapePointRecord d = points.Get(s.firstPoint + int32_t(k));
            // Each record is a step from the point before it, so the from node must already be in
            // the list and the to node must wait until after the loop. From (1000, -1000), a step
            // of (25000, -1250) gives (26000, -2250).
            l.points.push_back(GeoPoint{l.points.back().x + d.dx, l.points.back().y + d.dy});
        }
        l.points.push_back(l.to.point);
        const LinkInfoRecord li = info.Get(i);
        l.length = li.Length();
        // The top bit of the raw length is the slow mark, which Length() leaves out.
        l.slow = (li.length >> 31) != 0;
        l.speedLimit = li.spare;
        for (uint32_t k = 0; k < li.NameCount(); ++k)
            l.names.push_back(NameAt(streetNames, nameInfo.Get(li.firstName + int32_t(k)).NameReference()));
        const LinkRoutingRecord r = routing.Get(i);
        l.access = r.access;
        l.toll = (r.routingFlags & 1) != 0;
        const LinkRouteNumRecord lr = linkRoutes.Get(i);
        for (uint16_t row : lr.routeRows) {
            const RouteNumRecord rn = routes.Get(row);
            // A link has a fixed number of route slots, and an unused one leads to an empty
            // record. Both parts are tested, so a route with only a prefix or only a number is
            // kept.
            if (rn.code == 0 && rn.prefix[0] == 0) continue;
            // A prefix that fills all four characters has no terminator, so its length is bounded.
            // The number is the low 16 bits of the code.
            l.routes.push_back(std::string(rn.prefix, strnlen(rn.prefix, 4)) +
                               std::to_string(rn.code & 0xFFFF));
        }
        l.angle = angles.Get(i);
        out.push_back(l);
    }
    return out;
}

// Returns the rows undecoded and in table order.
inline std::vector<TurnDataRecord> ReadTurns(const GridRef& grid) {
    const TurnDataView view(grid);
    std::vector<TurnDataRecord> rows;
    for (int32_t i = 0; i <= view.MaxIndex(); ++i)
        rows.push_back(view.Get(i));
    return rows;
}

inline std::vector<LinkJunctionRecord> ReadJunctions(const GridRef& grid) {
    const LinkJunctionView view(grid);
    std::vector<LinkJunctionRecord> rows;
    for (int32_t i = 0; i <= view.MaxIndex(); ++i)
        rows.push_back(view.Get(i));
    return rows;
}

// Compares exactly; a point that is one unit off counts as a different point.
inline bool SamePoint(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

} // namespace mapsettest
