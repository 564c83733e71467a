#include "tools/mapset/MapSetTables.h"

#include <cmath>
#include <cstdlib>

#include "grid/CoreLinksRecord.h"
#include "grid/GridBytes.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/LinkShapeRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/RouteNumRecord.h"
#include "grid/ShapePointRecord.h"
#include "tools/mapset/MapSetHierarchy.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / kPi;
constexpr double kDegreesPerHeadingUnit = 2.0;
constexpr uint32_t kHeadingUnits = 180; // a full turn
constexpr double kKphPerMph = 1.609344;
constexpr uint32_t kSlowMark = 0x80000000;   // Link Info length bit 31
constexpr uint32_t kLengthMask = 0x7FFFFFFF; // Link Info length bits 0-30
constexpr int32_t kMaxShapeStep = 32767;     // micro-degrees a Shape Points record holds
constexpr uint32_t kNameHeaderBytes = 4;
constexpr uint8_t kRoutingToll = 0x01;       // Link Routing byte 4 bit 0
constexpr uint8_t kDirectionsShift = 3;
constexpr uint8_t kFormShift = 5;
constexpr uint8_t kFormRoundabout = 1;
constexpr uint8_t kClassShift = 4;
constexpr uint32_t kLanguageShift = 24;
// The route search's usual and slow car speeds of road classes 0-8, miles per hour.
constexpr int kUsualMph[9] = {1, 65, 65, 45, 30, 5, 25, 30, 18};
constexpr int kSlowMph[9] = {1, 55, 55, 30, 20, 5, 15, 25, 10};
constexpr uint32_t kSpeedClasses = 9;

int Done(bool ok) {
    return ok ? kGridDone : kGridNotDone;
}

} // namespace

uint32_t NameKeys::KeyOf(const std::string& text) {
    return m_keys.emplace(text, uint32_t(m_keys.size() + 1)).first->second;
}

uint8_t HeadingUnits(GeoPoint a, GeoPoint b) {
    const double degrees = GeoAngle(a, b) * kDegreesPerRadian;
    return uint8_t(uint32_t(std::lround(degrees / kDegreesPerHeadingUnit)) % kHeadingUnits);
}

void PolylineHeadings(const std::vector<GeoPoint>& points, uint8_t* from, uint8_t* to) {
    *from = 0;
    *to = 0;
    const size_t n = points.size();
    for (size_t i = 1; i < n; ++i)
        if (points[i].x != points[0].x || points[i].y != points[0].y) {
            *from = HeadingUnits(points[0], points[i]);
            break;
        }
    for (size_t i = n - 1; i-- > 0;)
        if (points[i].x != points[n - 1].x || points[i].y != points[n - 1].y) {
            *to = HeadingUnits(points[i], points[n - 1]);
            break;
        }
}

bool IsSlowLink(const RoadLink& link) {
    if (link.speedKph == 0) return false;
    const uint32_t c = link.StoredClass() < kSpeedClasses ? link.StoredClass() : kSpeedClasses - 1;
    const double mph = link.speedKph / kKphPerMph;
    return 2.0 * mph < double(kUsualMph[c] + kSlowMph[c]);
}

uint8_t LinkBaseFlags(RoadDirection direction, RoadForm form) {
    const uint8_t f = form == RoadForm::kRoundabout ? kFormRoundabout : 0;
    return uint8_t((uint8_t(direction) << kDirectionsShift) | (f << kFormShift));
}

std::vector<GeoPoint> StoredShape(const std::vector<GeoPoint>& points) {
    std::vector<GeoPoint> shape;
    if (points.size() < 3) return shape;
    GeoPoint previous = points[0];
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        const GeoPoint p = points[i];
        const int64_t dx = int64_t(p.x) - previous.x;
        const int64_t dy = int64_t(p.y) - previous.y;
        const int64_t longest = std::max(std::llabs(dx), std::llabs(dy));
        const int64_t parts = (longest + kMaxShapeStep - 1) / kMaxShapeStep;
        for (int64_t k = 1; k < parts; ++k)
            shape.push_back(GeoPoint{int32_t(previous.x + std::llround(double(dx) * k / parts)),
                                     int32_t(previous.y + std::llround(double(dy) * k / parts))});
        shape.push_back(p);
        previous = p;
    }
    return shape;
}

int WriteNodeCoords(const std::vector<GridNodeOut>& nodes, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kNodeCoords)) return kGridNotDone;
    for (const GridNodeOut& n : nodes) {
        const NodeCoordsRecord r{n.point.x, n.point.y, n.key, int8_t(n.border ? 1 : 0), 0};
        if (!out->Append(r)) return kGridNotDone;
    }
    return kGridDone;
}

int WriteLinkBase(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kLinkBase)) return kGridNotDone;
    for (const GridLinkOut& l : grid.links) {
        const RoadLink& link = network.Link(l.link);
        const RoadDirection d = l.reversed ? Reversed(link.direction) : link.direction;
        const LinkBaseRecord r{l.fromNode, l.toNode, uint8_t(link.StoredClass() << kClassShift),
                               LinkBaseFlags(d, link.form)};
        if (!out->Append(r)) return kGridNotDone;
    }
    return kGridDone;
}

int WriteShapes(const LinkGridOut& grid, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kLinkShape) || !out->ListTable(GridTableId::kShapePoints))
        return kGridNotDone;
    for (uint32_t i = 0; i < grid.links.size(); ++i) {
        const std::vector<GeoPoint>& points = grid.links[i].points;
        const std::vector<GeoPoint> shape = StoredShape(points);
        if (shape.empty()) continue;
        const LinkShapeRecord r{uint16_t(i), uint16_t(shape.size()),
                                int32_t(out->RecordCount(GridTableId::kShapePoints))};
        if (shape.size() > UINT16_MAX || !out->Append(r)) return kGridNotDone;
        GeoPoint previous = points[0];
        for (GeoPoint p : shape) {
            const ShapePointRecord s{int16_t(p.x - previous.x), int16_t(p.y - previous.y)};
            if (!out->Append(s)) return kGridNotDone;
            previous = p;
        }
    }
    return kGridDone;
}

int WriteLinkRouting(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kLinkRouting)) return kGridNotDone;
    for (uint32_t i = 0; i < grid.links.size(); ++i) {
        const RoadLink& link = network.Link(grid.links[i].link);
        if (link.access == kRoadAccessAll && !link.toll) continue;
        const LinkRoutingRecord r{uint16_t(i), link.access, uint8_t(link.toll ? kRoutingToll : 0), 0};
        if (!out->Append(r)) return kGridNotDone;
    }
    return kGridDone;
}

namespace {

// Offset of a text's entry in the grid's Street Names, added on first use.
class StreetNamesTable {
public:
    StreetNamesTable(NameKeys* keys, GridBlobBuilder* out) : m_keys(keys), m_out(out) {}

    int64_t OffsetOf(const std::string& text) {
        auto it = m_offsets.find(text);
        if (it != m_offsets.end()) return it->second;
        uint8_t entry[kNameHeaderBytes + 1 + kRoadMaxNameBytes];
        StoreU32(entry, m_keys->KeyOf(text));
        entry[kNameHeaderBytes] = uint8_t(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            entry[kNameHeaderBytes + 1 + i] = uint8_t(text[i]);
        const int64_t offset =
            m_out->AppendBytes(GridTableId::kStreetNames, entry, uint32_t(kNameHeaderBytes + 1 + text.size()));
        if (offset >= 0) m_offsets.emplace(text, offset);
        return offset;
    }

private:
    NameKeys* m_keys;
    GridBlobBuilder* m_out;
    std::unordered_map<std::string, int64_t> m_offsets;
};

} // namespace

int WriteNames(const RoadNetwork& network, const LinkGridOut& grid, NameKeys* keys, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kLinkInfo) || !out->ListTable(GridTableId::kNameInfo) ||
        !out->ListTable(GridTableId::kStreetNames, 1))
        return kGridNotDone;
    StreetNamesTable streetNames(keys, out);
    std::unordered_map<uint32_t, uint32_t> firstRowOfSet;
    for (const GridLinkOut& l : grid.links) {
        const RoadLink& link = network.Link(l.link);
        const std::vector<RoadName>& names = network.Names(l.link);
        uint32_t firstRow = 0;
        if (!names.empty()) {
            auto it = firstRowOfSet.find(link.nameSet);
            if (it == firstRowOfSet.end()) {
                firstRow = out->RecordCount(GridTableId::kNameInfo);
                for (const RoadName& n : names) {
                    const int64_t offset = streetNames.OffsetOf(n.text);
                    if (offset < 0 || offset >= NameInfoRecord::kGlobalReference) return kGridNotDone;
                    const NameInfoRecord r{uint32_t(offset) | (uint32_t(n.language) << kLanguageShift), 0, 0, 0,
                                           NameInfoRecord::kGlobalReference};
                    if (!out->Append(r)) return kGridNotDone;
                }
                firstRowOfSet.emplace(link.nameSet, firstRow);
            } else {
                firstRow = it->second;
            }
        }
        if (firstRow > UINT16_MAX) return kGridNotDone;
        const uint32_t length = (l.length & kLengthMask) | (IsSlowLink(link) ? kSlowMark : 0);
        const LinkInfoRecord r{uint16_t(firstRow), uint8_t(names.size()), 0, length};
        if (!out->Append(r)) return kGridNotDone;
    }
    return kGridDone;
}

int WriteRouteNumbers(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kLinkRouteNum) || !out->ListTable(GridTableId::kRouteNum))
        return kGridNotDone;
    // Row 0 is no route: links without a record and unused slots read it.
    if (!out->Append(RouteNumRecord{{0, 0, 0, 0}, 0})) return kGridNotDone;
    std::vector<RoadRouteNumber> rows(1);
    for (uint32_t i = 0; i < grid.links.size(); ++i) {
        const std::vector<RoadRouteNumber>& routes = network.RouteNumbers(grid.links[i].link);
        if (routes.empty()) continue;
        LinkRouteNumRecord r{uint16_t(i), {0, 0, 0}};
        for (size_t k = 0; k < routes.size() && k < kRoadMaxRouteNumbers; ++k) {
            size_t row = 1;
            while (row < rows.size() && !(rows[row] == routes[k]))
                ++row;
            if (row == rows.size()) {
                RouteNumRecord n{{0, 0, 0, 0}, int32_t(routes[k].code)};
                for (size_t c = 0; c < routes[k].prefix.size() && c < kRoadRoutePrefixBytes; ++c)
                    n.prefix[c] = routes[k].prefix[c];
                if (!out->Append(n)) return kGridNotDone;
                rows.push_back(routes[k]);
            }
            if (row > UINT16_MAX) return kGridNotDone;
            r.routeRows[k] = uint16_t(row);
        }
        if (!out->Append(r)) return kGridNotDone;
    }
    return kGridDone;
}

int WriteLinkJurisdiction(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kLinkJurisdiction)) return kGridNotDone;
    for (const GridLinkOut& l : grid.links) {
        const RoadLink& link = network.Link(l.link);
        if (!out->Append(LinkJurisdictionRecord{link.country, link.jurisdiction, 0, 0})) return kGridNotDone;
    }
    return kGridDone;
}

int WriteLinkAngle(const LinkGridOut& grid, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kLinkAngle)) return kGridNotDone;
    for (const GridLinkOut& l : grid.links) {
        LinkAngleRecord r{0, 0};
        PolylineHeadings(l.points, &r.fromHeading, &r.toHeading);
        if (!out->Append(r)) return kGridNotDone;
    }
    return kGridDone;
}

int WriteTurnData(const std::vector<TurnDataRecord>& turns, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kTurnData)) return kGridNotDone;
    for (const TurnDataRecord& t : turns)
        if (!out->Append(t)) return kGridNotDone;
    return kGridDone;
}

int WriteCoreLinkBase(const CoreGridOut& grid, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kLinkBase)) return kGridNotDone;
    for (const CoreLinkOut& c : grid.links) {
        const LinkBaseRecord r{c.fromNode, c.toNode, uint8_t(c.roadClass << kClassShift),
                               LinkBaseFlags(c.direction, c.form)};
        if (!out->Append(r)) return kGridNotDone;
    }
    return kGridDone;
}

int WriteCoreLinkInfo(const CoreGridOut& grid, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kLinkInfo)) return kGridNotDone;
    for (const CoreLinkOut& c : grid.links)
        if (!out->Append(LinkInfoRecord{0, 0, 0, c.length & kLengthMask})) return kGridNotDone;
    return kGridDone;
}

int WriteCoreLinkAngle(const CoreGridOut& grid, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kLinkAngle)) return kGridNotDone;
    for (const CoreLinkOut& c : grid.links)
        if (!out->Append(LinkAngleRecord{c.fromHeading, c.toHeading})) return kGridNotDone;
    return kGridDone;
}

int WriteCoreLinks(const CoreGridOut& grid, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kCoreLinks)) return kGridNotDone;
    for (const CoreLinkOut& c : grid.links)
        if (!out->Append(CoreLinksRecord{c.firstLink, c.linkCount})) return kGridNotDone;
    return kGridDone;
}

int WriteLinkJunction(const CoreGridOut& grid, GridBlobBuilder* out) {
    if (!out->ListTable(GridTableId::kLinkJunction)) return kGridNotDone;
    for (const LinkJunctionRecord& j : grid.junctions)
        if (!out->Append(j)) return kGridNotDone;
    return kGridDone;
}

int WriteLinkGrid(const RoadNetwork& network, const LinkGridOut& grid, NameKeys* keys, GridBlobBuilder* out) {
    return Done(WriteNodeCoords(grid.nodes, out) && WriteLinkBase(network, grid, out) && WriteShapes(grid, out) &&
                WriteLinkRouting(network, grid, out) && WriteNames(network, grid, keys, out) &&
                WriteRouteNumbers(network, grid, out) && WriteLinkJurisdiction(network, grid, out) &&
                WriteLinkAngle(grid, out) && WriteTurnData(grid.turns, out));
}

int WriteCoreGrid(const CoreGridOut& grid, GridBlobBuilder* out) {
    return Done(WriteNodeCoords(grid.nodes, out) && WriteCoreLinkBase(grid, out) && WriteCoreLinkInfo(grid, out) &&
                WriteCoreLinkAngle(grid, out) && WriteCoreLinks(grid, out) && WriteLinkJunction(grid, out) &&
                WriteTurnData(grid.turns, out));
}
