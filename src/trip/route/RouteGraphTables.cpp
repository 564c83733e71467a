// RouteGraph::BuildFromTables: the ready-made graph of a small level, concatenated from the Form tables
// of its grids (Form ConIndex, Form ConLink, Form TurnCode, Form BorderLink) instead of derived from the
// links. The tables are outside input: they are used only when every grid's tables agree with its link
// count (2L + 1 offsets rising from 0 to the successor count, one turn code per successor, successors
// naming the grid's own directed links); any disagreement sends the caller to the builder.
#include <algorithm>
#include <cstring>

#include "grid/FormBorderLinkRecord.h"
#include "grid/FormConIndexRecord.h"
#include "grid/FormConLinkRecord.h"
#include "grid/FormTurnCodeRecord.h"
#include "grid/GridId.h"
#include "grid/LinkBaseRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "trip/route/RouteGraph.h"
#include "trip/route/TurnCodes.h"

namespace {

// The sample of turn codes that tells usable tables: the first rows of a table, of which at least one
// must be a real turn code.
constexpr uint32_t kTurnCodeSampleRows = 20;
constexpr uint8_t kFirstSampleCode = 1;
constexpr uint8_t kLastSampleCode = 14;

struct TableGrid {
    GridRef grid;
    FormConIndexView index;
    FormConLinkView successors;
    FormTurnCodeView codes;
    FormBorderLinkView borders;
    int32_t links = 0;   // L
    int32_t base = 0;    // level-wide number of the grid's link 0
    int32_t forward = 0; // F: successors of the forward directed links
};

struct BorderEdge {
    uint32_t source;
    uint32_t target;
    uint8_t kind;
};

bool BorderEdgeLess(const BorderEdge& a, const BorderEdge& b) {
    if (a.source != b.source) return a.source < b.source;
    return a.target < b.target;
}

bool SampleHoldsTurnCodes(TableGrid* grids, uint32_t count) {
    const FormTurnCodeView* last = nullptr;
    for (uint32_t k = 0; k < count; ++k) {
        last = &grids[k].codes;
        if (last->RecordCount() > kTurnCodeSampleRows) break;
    }
    const uint32_t rows = std::min(last->RecordCount(), kTurnCodeSampleRows);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t code = last->Get(int32_t(r)).turnCode;
        if (code >= kFirstSampleCode && code <= kLastSampleCode) return true;
    }
    return false;
}

// The grid's tables describe exactly its L links: offsets 0..F..K rising, codes beside successors,
// successors below 2L.
bool TablesMatchLinks(TableGrid& g) {
    const int64_t L = g.links;
    const uint32_t rows = g.successors.RecordCount();
    if (int64_t(g.index.RecordCount()) != 2 * L + 1 || g.codes.RecordCount() != rows) return false;
    int32_t previous = 0;
    for (int64_t r = 0; r <= 2 * L; ++r) {
        const int32_t offset = g.index.Get(int32_t(r)).offset;
        if ((r == 0 && offset != 0) || offset < previous) return false;
        previous = offset;
    }
    if (uint32_t(previous) != rows) return false;
    g.forward = g.index.Get(int32_t(L)).offset;
    for (uint32_t r = 0; r < rows; ++r) {
        const int32_t v = g.successors.Get(int32_t(r)).successor;
        if (v < 0 || v >= 2 * L) return false;
    }
    return true;
}

struct LinkEnds {
    NodeCoordsRecord a, b;
    uint32_t directions;
};

LinkEnds EndsOf(const LinkBaseView& bases, const NodeCoordsView& nodes, int32_t link) {
    const LinkBaseRecord r = bases.Get(link);
    return {nodes.Get(r.fromNode), nodes.Get(r.toNode), r.Directions()};
}

bool SamePoint(const NodeCoordsRecord& p, const NodeCoordsRecord& q) {
    return p.x == q.x && p.y == q.y && p.borderMark == q.borderMark;
}

// Open in the way it is driven (forward graph) or against it (reversed graph).
bool OpenFor(uint32_t directions, bool aToB, bool reversed) {
    const uint32_t bit = aToB != reversed ? kLinkOpenAToB : kLinkOpenBToA;
    return (directions & bit) != 0;
}

// The connections of grid k's border rows into the grids of the list, appended to edges.
void CollectBorderEdges(TableGrid* grids, const LevelGridList& list, uint32_t k, int32_t E, bool reversed,
                        BorderEdge* edges, uint32_t* count) {
    TableGrid& own = grids[k];
    NodeCoordsView ownNodes;
    LinkBaseView ownBases;
    own.grid.BindTable(ownNodes);
    own.grid.BindTable(ownBases);
    NodeCoordsView otherNodes;
    LinkBaseView otherBases;
    uint32_t boundGrid = 0;
    bool bound = false;
    for (uint32_t r = 0; r < own.borders.RecordCount(); ++r) {
        const FormBorderLinkRecord row = own.borders.Get(int32_t(r));
        if (row.link >= own.links) continue;
        for (uint32_t j = 0; j < list.Count(); ++j) {
            if (GridWithoutLayer(list.Entry(j).gridId) != GridWithoutLayer(row.neighbourGrid)) continue;
            if (row.neighbourLink >= grids[j].links) continue;
            if (!bound || boundGrid != row.neighbourGrid) {
                otherNodes.Reset();
                otherBases.Reset();
                grids[j].grid.BindTable(otherNodes);
                grids[j].grid.BindTable(otherBases);
                boundGrid = row.neighbourGrid;
                bound = true;
            }
            const LinkEnds l = EndsOf(ownBases, ownNodes, row.link);
            const LinkEnds m = EndsOf(otherBases, otherNodes, row.neighbourLink);
            if (l.directions == 0 || m.directions == 0) continue;
            bool atLB, atMA;
            if (SamePoint(l.a, m.a))
                atLB = false, atMA = true;
            else if (SamePoint(l.a, m.b))
                atLB = false, atMA = false;
            else if (SamePoint(l.b, m.b))
                atLB = true, atMA = false;
            else if (SamePoint(l.b, m.a))
                atLB = true, atMA = true;
            else
                continue;
            // Arriving at the shared point along the local link, leaving it along the neighbour's.
            if (!OpenFor(l.directions, atLB, reversed) || !OpenFor(m.directions, atMA, reversed)) continue;
            const uint32_t source = uint32_t(own.base + row.link + (atLB ? 0 : E));
            const uint32_t target = uint32_t(grids[j].base + row.neighbourLink + (atMA ? 0 : E));
            edges[(*count)++] = BorderEdge{source, target, row.edgeKind};
        }
    }
}

} // namespace

bool RouteGraph::BuildFromTables(const LevelGridList& list, TripGridOpener opener) {
    const uint32_t n = list.Count();
    if (n == 0 || n >= kTableGridLimit) return false;
    TableGrid grids[kTableGridLimit];
    int32_t E = 0;
    uint64_t C = 0, K = 0, R = 0;
    for (uint32_t k = 0; k < n; ++k) {
        TableGrid& g = grids[k];
        opener(Layer2GridOf(list.Entry(k).gridId), g.grid);
        g.grid.BindTable(g.index);
        g.grid.BindTable(g.successors);
        g.grid.BindTable(g.codes);
        g.grid.BindTable(g.borders);
        g.links = list.Entry(k).linkCount;
        g.base = E;
        E += g.links;
        C += g.index.RecordCount();
        K += g.successors.RecordCount();
        R += g.borders.RecordCount();
    }
    if (!SampleHoldsTurnCodes(grids, n) || C == 0 || K == 0) return false;
    for (uint32_t k = 0; k < n; ++k)
        if (!TablesMatchLinks(grids[k])) return false;
    if (K + R > uint64_t(INT32_MAX) || E != list.LinkCount() || int64_t(2) * E > kMaxNodes) return false;

    SearchArray<BorderEdge> borders(m_memory);
    if (!borders.Resize(size_t(R))) return false;
    uint32_t borderCount = 0;
    for (uint32_t k = 0; k < n; ++k)
        CollectBorderEdges(grids, list, k, E, m_reversed, borders.Data(), &borderCount);
    std::sort(borders.Data(), borders.Data() + borderCount, BorderEdgeLess);

    FreeEdges();
    const size_t total = size_t(K) + borderCount;
    if (!m_offsets.Resize(size_t(2) * size_t(E) + 1) || !m_edges.Resize(total)) return false;

    // Forward halves, then reverse halves, grid by grid; successors renumbered level-wide.
    int32_t copied = 0;
    auto copyRows = [&](TableGrid& g, uint32_t first, uint32_t end) {
        for (uint32_t r = first; r < end; ++r) {
            const int32_t v = g.successors.Get(int32_t(r)).successor;
            m_edges[size_t(copied)] =
                EdgeOf(v < g.links ? v + g.base : v - g.links + E + g.base, g.codes.Get(int32_t(r)).turnCode);
            ++copied;
        }
    };
    for (uint32_t k = 0; k < n; ++k) {
        TableGrid& g = grids[k];
        for (int32_t r = 0; r <= g.links; ++r)
            m_offsets[size_t(g.base + r)] = g.index.Get(r).offset + copied;
        copyRows(g, 0, uint32_t(g.forward));
    }
    for (uint32_t k = 0; k < n; ++k) {
        TableGrid& g = grids[k];
        for (int32_t r = g.links; r <= 2 * g.links; ++r)
            m_offsets[size_t(E + g.base + r - g.links)] = g.index.Get(r).offset - g.forward + copied;
        copyRows(g, uint32_t(g.forward), g.successors.RecordCount());
    }

    // Border connections go in front of their source's own successors: one pass from the last node,
    // moving each list up by the connections of the nodes before it.
    const int32_t D = 2 * E;
    uint32_t p = borderCount;
    int32_t nextOriginal = m_offsets[size_t(D)];
    m_offsets[size_t(D)] = int32_t(total);
    for (int32_t node = D - 1; node >= 0; --node) {
        const uint32_t end = p;
        while (p > 0 && borders[p - 1].source == uint32_t(node))
            --p;
        const int32_t ownStart = m_offsets[size_t(node)];
        const int32_t ownCount = nextOriginal - ownStart;
        const int32_t newStart = ownStart + int32_t(p);
        const int32_t inserted = int32_t(end - p);
        if (ownCount > 0 && newStart + inserted != ownStart) {
            std::memmove(m_edges.Data() + newStart + inserted, m_edges.Data() + ownStart,
                         size_t(ownCount) * sizeof(uint32_t));
        }
        for (int32_t b = 0; b < inserted; ++b) {
            const BorderEdge& border = borders[p + uint32_t(b)];
            m_edges[size_t(newStart + b)] = EdgeOf(int32_t(border.target), border.kind);
        }
        nextOriginal = ownStart;
        m_offsets[size_t(node)] = newStart;
    }
    m_edgeCount = int32_t(total);
    m_linkCount = E;
    return true;
}
