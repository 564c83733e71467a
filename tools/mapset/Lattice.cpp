/*
 * Builds a synthetic road lattice in one pass. MakeLattice checks the options and hands them to a
 * temporary LatticeBuilder, which sizes the grid, fills it row by row and then adds the turn
 * restrictions. Nodes are created the first time a link needs them and found again through m_node,
 * so streets that cross share a node. The link ids kept in m_east and m_south are what the
 * restriction step works from, so it must run after the links exist.
 */
#include "tools/mapset/Lattice.h"

#include <cmath>
#include <string>
#include <vector>

#include "grid/GridCells.h"

namespace {

constexpr uint32_t kMotorwayEvery = 32;
constexpr uint32_t kPrimaryEvery = 8;
constexpr uint32_t kSecondaryEvery = 4;
constexpr uint32_t kBendEvery = 7;
constexpr uint32_t kSlowEvery = 5;
constexpr uint16_t kSlowKph = 30;
constexpr uint32_t kRestrictionEvery = 10;
constexpr uint32_t kRestrictionAt = 5;
constexpr int32_t kBendShare = 10; // a bend leaves the straight line by a tenth of the spacing
constexpr int32_t kMicroDegreesPerDegree = 1000000;
constexpr uint32_t kNone = 0xFFFFFFFF;

uint8_t LineClass(uint32_t line) {
    if (line % kMotorwayEvery == 0) return 1;
    if (line % kPrimaryEvery == 0) return 3;
    if (line % kSecondaryEvery == 0) return 4;
    if (line % 2 == 0) return 6;
    return kRoadClassLocal;
}

class LatticeBuilder {
public:
    LatticeBuilder(const LatticeOptions& options, RoadNetwork* out)
        : m_options(options), m_out(out), m_dy(MetresToMicroDegrees(options.spacingMetres)),
          m_dx(LongitudeScaleMetres(options.spacingMetres, options.origin.y / kMicroDegreesPerDegree)) {
        // About half the links run each way, so the side is near the root of half the count. For
        // 1000 links the root is 22.4, which gives 23 steps and 24 columns. One link still gives
        // two columns, so a row always has an east link.
        m_width = uint32_t(std::ceil(std::sqrt(options.links / 2.0))) + 1;
    }

    int Build() {
        // Each row after the first adds 2 * width - 1 links and row 0 only width - 1. For 1000
        // links and 24 columns this gives 1000 / 47 + 2 = 23 rows, of which the loop uses 22, so
        // the index tables are large enough.
        const uint32_t rows = m_options.links / (2 * m_width - 1) + 2;
        // Coordinates change steadily with row and column, so two opposite corners vouch for every
        // junction between them. The test comes before the network is replaced, so a refusal
        // leaves the caller's network as it was.
        if (!InWorld(0, 0) || !InWorld(rows, m_width - 1)) return -1;
        *m_out = RoadNetwork();
        m_out->Reserve(rows * m_width, m_options.links);
        m_node.assign(size_t(rows) * m_width, kNone);
        m_east.assign(size_t(rows) * m_width, kNone);
        m_south.assign(size_t(rows) * m_width, kNone);
        for (uint32_t r = 0; m_out->LinkCount() < m_options.links; ++r) {
            for (uint32_t c = 0; c < m_width && m_out->LinkCount() < m_options.links; ++c)
                if (r > 0) m_south[Index(r - 1, c)] = AddLink(r - 1, c, r, c, c, false);
            for (uint32_t c = 0; c + 1 < m_width && m_out->LinkCount() < m_options.links; ++c)
                m_east[Index(r, c)] = AddLink(r, c, r, c + 1, r, true);
        }
        AddRestrictions(rows);
        return 0;
    }

private:
    size_t Index(uint32_t r, uint32_t c) const { return size_t(r) * m_width + c; }

    GeoPoint PointAt(uint32_t r, uint32_t c) const {
        return GeoPoint{int32_t(m_options.origin.x + int64_t(c) * m_dx),
                        int32_t(m_options.origin.y - int64_t(r) * m_dy)};
    }

    bool InWorld(uint32_t r, uint32_t c) const {
        // Worked out in 64 bits so that a huge lattice is refused here instead of wrapping in the
        // 32-bit coordinates of PointAt.
        const int64_t x = m_options.origin.x + int64_t(c) * m_dx;
        const int64_t y = m_options.origin.y - int64_t(r) * m_dy;
        return m_dx > 0 && m_dy > 0 && x >= kGridWorldMinX && x < kGridWorldMaxX && y > kGridWorldMinY &&
               y <= kGridWorldMaxY;
    }

    uint32_t NodeAt(uint32_t r, uint32_t c) {
        uint32_t& node = m_node[Index(r, c)];
        if (node == kNone) node = m_out->AddNode(PointAt(r, c));
        return node;
    }

    uint32_t AddLink(uint32_t r0, uint32_t c0, uint32_t r1, uint32_t c1, uint32_t line, bool row) {
        RoadLinkSpec spec;
        spec.from = NodeAt(r0, c0);
        spec.to = NodeAt(r1, c1);
        spec.roadClass = LineClass(line);
        // The count before adding serves as this link's number among links of all classes, so a
        // local link with number 35 gets both the bend and the low speed.
        const uint32_t n = m_out->LinkCount();
        if (spec.roadClass == 1) {
            spec.routeNumbers.push_back(RoadRouteNumber{"A", line / kMotorwayEvery + 1});
        } else {
            spec.names.push_back(RoadName{row ? "Row " + std::to_string(line) + " Street"
                                              : "Column " + std::to_string(line) + " Avenue",
                                          0});
        }
        if (spec.roadClass == kRoadClassLocal) {
            spec.direction = line % 4 == 1 ? RoadDirection::kForward : RoadDirection::kBackward;
            if (n % kBendEvery == 0) spec.shape.push_back(Bend(r0, c0, row));
            if (n % kSlowEvery == 0) spec.speedKph = kSlowKph;
        }
        return m_out->AddLink(spec);
    }

    // The middle of a link, moved off its line by a share of the spacing.
    GeoPoint Bend(uint32_t r, uint32_t c, bool row) const {
        const GeoPoint p = PointAt(r, c);
        return row ? GeoPoint{p.x + m_dx / 2, p.y + m_dy / kBendShare}
                   : GeoPoint{p.x + m_dx / kBendShare, p.y - m_dy / 2};
    }

    void AddRestrictions(uint32_t rows) {
        for (uint32_t r = kRestrictionAt; r + 1 < rows; r += kRestrictionEvery)
            for (uint32_t c = kRestrictionAt; c < m_width; c += kRestrictionEvery) {
                // The east link ending at the junction and the south link leaving it. Either may
                // be kNone where the link count ran out in the last row.
                const uint32_t from = m_east[Index(r, c - 1)];
                const uint32_t to = m_south[Index(r, c)];
                if (from != kNone && to != kNone)
                    m_out->AddRestriction(RoadTurnRestriction{{from, to}, kRoadAccessAll});
            }
    }

    const LatticeOptions& m_options;
    RoadNetwork* m_out;
    const int32_t m_dy;
    const int32_t m_dx;
    uint32_t m_width = 0;
    std::vector<uint32_t> m_node;
    std::vector<uint32_t> m_east;
    std::vector<uint32_t> m_south;
};

} // namespace

int MakeLattice(const LatticeOptions& options, RoadNetwork* out) {
    if (options.links == 0 || options.spacingMetres < 1) return -1;
    return LatticeBuilder(options, out).Build();
}
