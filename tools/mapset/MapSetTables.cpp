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
constexpr uint8_t kRoutingToll = 0x01; // Link Routing byte 4 bit 0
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

// The records of one table gathered in one buffer and handed to the builder at once: a builder grows
// its tables record by record, and for a million links that costs more than the rest of the writing.
class TableStage {
public:
    TableStage(uint32_t tableId, GridBlobBuilder* out) : m_tableId(tableId), m_out(out) {}

    template <class Record> void Add(const Record& r) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + Record::kSize);
        r.Write(m_bytes.data() + at);
        ++m_count;
    }
    // Bytes of a byte table; the offset of the first.
    uint32_t AddBytes(const uint8_t* bytes, uint32_t n) {
        const uint32_t at = uint32_t(m_bytes.size());
        m_bytes.insert(m_bytes.end(), bytes, bytes + n);
        m_count += n;
        return at;
    }
    uint32_t Count() const { return m_count; }

    int Flush() {
        const uint32_t length = GridSchema::RecordLength(m_tableId);
        if (!m_out->ListTable(m_tableId, length ? length : 1)) return kGridNotDone;
        return m_count == 0 ? kGridDone : m_out->AppendRecords(m_tableId, m_bytes.data(), m_count);
    }

private:
    uint32_t m_tableId;
    GridBlobBuilder* m_out;
    std::vector<uint8_t> m_bytes;
    uint32_t m_count = 0;
};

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
    TableStage table(GridTableId::kNodeCoords, out);
    for (const GridNodeOut& n : nodes)
        table.Add(NodeCoordsRecord{n.point.x, n.point.y, n.key, int8_t(n.border ? 1 : 0), 0});
    return table.Flush();
}

int WriteLinkBase(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkBase, out);
    for (const GridLinkOut& l : grid.links) {
        const RoadLink& link = network.Link(l.link);
        const RoadDirection d = l.reversed ? Reversed(link.direction) : link.direction;
        table.Add(LinkBaseRecord{l.fromNode, l.toNode, uint8_t(link.StoredClass() << kClassShift),
                                 LinkBaseFlags(d, link.form)});
    }
    return table.Flush();
}

int WriteShapes(const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage shapes(GridTableId::kLinkShape, out);
    TableStage points(GridTableId::kShapePoints, out);
    for (uint32_t i = 0; i < grid.links.size(); ++i) {
        const std::vector<GeoPoint>& polyline = grid.links[i].points;
        const std::vector<GeoPoint> shape = StoredShape(polyline);
        if (shape.empty()) continue;
        if (shape.size() > UINT16_MAX) return kGridNotDone;
        shapes.Add(LinkShapeRecord{uint16_t(i), uint16_t(shape.size()), int32_t(points.Count())});
        GeoPoint previous = polyline[0];
        for (GeoPoint p : shape) {
            points.Add(ShapePointRecord{int16_t(p.x - previous.x), int16_t(p.y - previous.y)});
            previous = p;
        }
    }
    return Done(shapes.Flush() && points.Flush());
}

int WriteLinkRouting(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkRouting, out);
    for (uint32_t i = 0; i < grid.links.size(); ++i) {
        const RoadLink& link = network.Link(grid.links[i].link);
        if (link.access == kRoadAccessAll && !link.toll) continue;
        table.Add(LinkRoutingRecord{uint16_t(i), link.access, uint8_t(link.toll ? kRoutingToll : 0), 0});
    }
    return table.Flush();
}

namespace {

// Offset of a text's entry in the grid's Street Names, added on first use.
class StreetNamesTable {
public:
    StreetNamesTable(NameKeys* keys, GridBlobBuilder* out)
        : m_keys(keys), m_table(GridTableId::kStreetNames, out) {}

    int64_t OffsetOf(const std::string& text) {
        auto it = m_offsets.find(text);
        if (it != m_offsets.end()) return it->second;
        uint8_t entry[kNameHeaderBytes + 1 + kRoadMaxNameBytes];
        StoreU32(entry, m_keys->KeyOf(text));
        entry[kNameHeaderBytes] = uint8_t(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            entry[kNameHeaderBytes + 1 + i] = uint8_t(text[i]);
        const int64_t offset = m_table.AddBytes(entry, uint32_t(kNameHeaderBytes + 1 + text.size()));
        m_offsets.emplace(text, offset);
        return offset;
    }
    int Flush() { return m_table.Flush(); }

private:
    NameKeys* m_keys;
    TableStage m_table;
    std::unordered_map<std::string, int64_t> m_offsets;
};

} // namespace

int WriteNames(const RoadNetwork& network, const LinkGridOut& grid, NameKeys* keys, GridBlobBuilder* out) {
    TableStage info(GridTableId::kLinkInfo, out);
    TableStage nameInfo(GridTableId::kNameInfo, out);
    StreetNamesTable streetNames(keys, out);
    std::unordered_map<uint32_t, uint32_t> firstRowOfSet;
    for (const GridLinkOut& l : grid.links) {
        const RoadLink& link = network.Link(l.link);
        const std::vector<RoadName>& names = network.Names(l.link);
        uint32_t firstRow = 0;
        if (!names.empty()) {
            auto it = firstRowOfSet.find(link.nameSet);
            if (it == firstRowOfSet.end()) {
                firstRow = nameInfo.Count();
                for (const RoadName& n : names) {
                    const int64_t offset = streetNames.OffsetOf(n.text);
                    if (offset >= NameInfoRecord::kGlobalReference) return kGridNotDone;
                    nameInfo.Add(NameInfoRecord{uint32_t(offset) | (uint32_t(n.language) << kLanguageShift),
                                                0, 0, 0, NameInfoRecord::kGlobalReference});
                }
                firstRowOfSet.emplace(link.nameSet, firstRow);
            } else {
                firstRow = it->second;
            }
        }
        if (firstRow > UINT16_MAX) return kGridNotDone;
        const uint32_t length = (l.length & kLengthMask) | (IsSlowLink(link) ? kSlowMark : 0);
        info.Add(LinkInfoRecord{uint16_t(firstRow), uint8_t(names.size()), 0, length});
    }
    return Done(info.Flush() && nameInfo.Flush() && streetNames.Flush());
}

int WriteRouteNumbers(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage linkRoutes(GridTableId::kLinkRouteNum, out);
    TableStage routeRows(GridTableId::kRouteNum, out);
    // Row 0 is no route: links without a record and unused slots read it.
    routeRows.Add(RouteNumRecord{{0, 0, 0, 0}, 0});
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
                routeRows.Add(n);
                rows.push_back(routes[k]);
            }
            if (row > UINT16_MAX) return kGridNotDone;
            r.routeRows[k] = uint16_t(row);
        }
        linkRoutes.Add(r);
    }
    return Done(linkRoutes.Flush() && routeRows.Flush());
}

int WriteLinkJurisdiction(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkJurisdiction, out);
    for (const GridLinkOut& l : grid.links) {
        const RoadLink& link = network.Link(l.link);
        table.Add(LinkJurisdictionRecord{link.country, link.jurisdiction, 0, 0});
    }
    return table.Flush();
}

int WriteLinkAngle(const LinkGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkAngle, out);
    for (const GridLinkOut& l : grid.links) {
        LinkAngleRecord r{0, 0};
        PolylineHeadings(l.points, &r.fromHeading, &r.toHeading);
        table.Add(r);
    }
    return table.Flush();
}

int WriteTurnData(const std::vector<TurnDataRecord>& turns, GridBlobBuilder* out) {
    TableStage table(GridTableId::kTurnData, out);
    for (const TurnDataRecord& t : turns)
        table.Add(t);
    return table.Flush();
}

int WriteCoreLinkBase(const CoreGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkBase, out);
    for (const CoreLinkOut& c : grid.links)
        table.Add(LinkBaseRecord{c.fromNode, c.toNode, uint8_t(c.roadClass << kClassShift),
                                 LinkBaseFlags(c.direction, c.form)});
    return table.Flush();
}

int WriteCoreLinkInfo(const CoreGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkInfo, out);
    for (const CoreLinkOut& c : grid.links)
        table.Add(LinkInfoRecord{0, 0, 0, c.length & kLengthMask});
    return table.Flush();
}

int WriteCoreLinkAngle(const CoreGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkAngle, out);
    for (const CoreLinkOut& c : grid.links)
        table.Add(LinkAngleRecord{c.fromHeading, c.toHeading});
    return table.Flush();
}

int WriteCoreLinks(const CoreGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kCoreLinks, out);
    for (const CoreLinkOut& c : grid.links)
        table.Add(CoreLinksRecord{c.firstLink, c.linkCount});
    return table.Flush();
}

int WriteLinkJunction(const CoreGridOut& grid, GridBlobBuilder* out) {
    TableStage table(GridTableId::kLinkJunction, out);
    for (const LinkJunctionRecord& j : grid.junctions)
        table.Add(j);
    return table.Flush();
}

int WriteLinkGrid(const RoadNetwork& network, const LinkGridOut& grid, NameKeys* keys, GridBlobBuilder* out) {
    return Done(WriteNodeCoords(grid.nodes, out) && WriteLinkBase(network, grid, out) &&
                WriteShapes(grid, out) && WriteLinkRouting(network, grid, out) &&
                WriteNames(network, grid, keys, out) && WriteRouteNumbers(network, grid, out) &&
                WriteLinkJurisdiction(network, grid, out) && WriteLinkAngle(grid, out) &&
                WriteTurnData(grid.turns, out));
}

int WriteCoreGrid(const CoreGridOut& grid, GridBlobBuilder* out) {
    return Done(WriteNodeCoords(grid.nodes, out) && WriteCoreLinkBase(grid, out) &&
                WriteCoreLinkInfo(grid, out) && WriteCoreLinkAngle(grid, out) && WriteCoreLinks(grid, out) &&
                WriteLinkJunction(grid, out) && WriteTurnData(grid.turns, out));
}
