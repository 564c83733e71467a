#include "trip/route/RouteGraphBuilder.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <type_traits>

#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/Rounding.h"
#include "grid/CoreLinksRecord.h"
#include "grid/GridId.h"
#include "grid/GridMessages.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/M2MLinkRecord.h"
#include "grid/MonumentRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/TurnDataRecord.h"

namespace {

constexpr const char* kAngleMismatchMessage = "Error!  Base and Angle attribute mismatch (%ld)";
constexpr const char* kMessageCaption = "Trovela";
constexpr uint32_t kMessageChars = 128;
constexpr const char* kRefusedGridLog = "Grid %08x left out of the route graph: %s";
// Monument links: class 8 at both ends, open only from b to a.
constexpr uint8_t kMonumentClass = 8;
constexpr uint8_t kMonumentDirections = kLinkOpenBToA;
constexpr double kPositionScale = 0.0001; // ten-thousandths of a link

void ShowAngleMismatch(uint32_t gridId) {
    char text[kMessageChars];
    // The grid id as the signed 32-bit decimal the message has always shown.
    std::snprintf(text, sizeof text, kAngleMismatchMessage, long(int32_t(gridId)));
    char16_t wide[kMessageChars];
    if (!NarrowToWide(text, -1, wide, int32_t(kMessageChars))) wide[0] = 0;
    DQorUtil::Instance().ShowMessageBox(wide, false, kMessageCaption, DQorUtil::kMessageExclamation, true);
}

// Spreads a point's 64 bits over the slots of the merge's table (the golden ratio's multiplier).
constexpr uint64_t kPointHashFactor = 0x9E3779B97F4A7C15ull;

// Row i of a table whose records lie in row order from records on.
template <class Record> auto RowReader(const uint8_t* records) {
    return [records](uint32_t i) { return Record::Read(records + size_t(i) * Record::kSize); };
}

uint16_t Heading(uint8_t units) {
    return uint16_t(units * RouteGraphBuilder::kDegreesPerAngleUnit);
}

} // namespace

void MonumentPointOnChord(uint32_t gridId, uint32_t link, double fraction, int32_t* x, int32_t* y,
                          TripGridOpener opener) {
    GridRef grid;
    opener(gridId, grid);
    LinkBaseView links;
    NodeCoordsView nodes;
    grid.BindTable(links);
    grid.BindTable(nodes);
    const LinkBaseRecord base = links.Get(int32_t(link));
    const NodeCoordsRecord a = nodes.Get(base.fromNode);
    const NodeCoordsRecord b = nodes.Get(base.toNode);
    *x = RoundToInt(a.x + (double(b.x) - a.x) * fraction);
    *y = RoundToInt(a.y + (double(b.y) - a.y) * fraction);
}

RouteGraphBuilder::RouteGraphBuilder(LevelGridList& grids, bool monument, SearchMemory memory,
                                     TripGridOpener opener)
    : m_grids(grids), m_monument(monument), m_memory(memory), m_opener(opener), m_nodes(memory),
      m_links(memory), m_linkRefs(memory), m_shared(memory), m_points(memory), m_gridMap(memory) {}

size_t RouteGraphBuilder::Bytes() const {
    return m_nodes.Bytes() + m_links.Bytes() + m_linkRefs.Bytes() + m_shared.Bytes();
}

// Room for the links, nodes and border nodes of every grid of the list, taken once before the first
// grid is added: grown grid by grid, the arrays of a large level were copied into fresh pages several
// times over and cut to size once more at the merge, which cost more than filling them.
void RouteGraphBuilder::ReserveForLevel() {
    m_levelReserved = true;
    if (m_monument || m_links.Capacity() || m_nodes.Capacity()) return;
    size_t links = 0, nodes = 0, border = 0;
    for (uint32_t k = 0; k < m_grids.Count(); ++k) {
        GridRef grid;
        m_opener(Layer2GridOf(m_grids.Entry(k).gridId), grid);
        LinkBaseView bases;
        NodeCoordsView coords;
        grid.BindTable(bases);
        grid.BindTable(coords);
        links += bases.RecordCount();
        nodes += coords.RecordCount();
        // An unkeyed table's rows are its records in order, counted in place.
        const uint32_t rows = coords.RecordCount();
        if (rows && !coords.IsKeyed()) {
            const uint8_t* mark = coords.GetItem(0) + NodeCoordsRecord::kBorderMarkAt;
            for (uint32_t i = 0; i < rows; ++i)
                border += mark[size_t(i) * NodeCoordsRecord::kSize] != 0;
        } else {
            for (uint32_t i = 0; i < rows; ++i)
                border += coords.GetItem(int32_t(i))[NodeCoordsRecord::kBorderMarkAt] != 0;
        }
    }
    // Only room: a level too large for it grows grid by grid as before.
    if (links) m_links.Reserve(links);
    if (nodes) m_nodes.Reserve(nodes);
    if (border) m_shared.Reserve(border);
    // With the border nodes counted, their points' table is taken at its size (at most half full) and
    // each grid merged as it is added, while its links are still in cache: merged after the last grid,
    // a large level's links were read and written once more from memory.
    if (border >= 2) m_merging = TakePointTable(border);
}

// The points' table for border nodes entries, empty and at most half full. The points met so far
// are kept by open addressing (a slot holds one more than the number of the border node whose point
// it stands for, 0 when free) rather than every border node sorted by point, whose comparisons a
// large level mispredicted half the time.
bool RouteGraphBuilder::TakePointTable(size_t entries) {
    const size_t slots = std::bit_ceil(2 * entries);
    m_pointShift = 64 - std::countr_zero(slots);
    m_points.Free();
    return m_points.Resize(slots);
}

// The first border node entered on the point of border node entry, into first; false when entry is
// that first one, now entered.
bool RouteGraphBuilder::FindOrEnterPoint(size_t entry, int32_t* first) {
    const SharedNodeEntry* shared = m_shared.Data();
    const SharedNodeEntry& e = shared[entry];
    const size_t mask = m_points.Count() - 1;
    const uint64_t point = (uint64_t(uint32_t(e.x)) << 32) | uint32_t(e.y);
    size_t i = size_t((point * kPointHashFactor) >> m_pointShift);
    while (m_points[i] && (shared[m_points[i] - 1].x != e.x || shared[m_points[i] - 1].y != e.y))
        i = (i + 1) & mask;
    if (m_points[i]) {
        *first = shared[m_points[i] - 1].node;
        return true;
    }
    m_points[i] = uint32_t(entry + 1);
    return false;
}

// The border nodes the grid just added brought (from sharedBefore on) merged with those on the same
// point before them, and the grid's links renumbered to match, as MergeSharedNodes would.
void RouteGraphBuilder::MergeGrid(int32_t nodeBase, size_t linksBefore, size_t sharedBefore) {
    const size_t count = m_shared.Count();
    // A table more than half full (grids added that the level's count did not hold) leaves the rest
    // to MergeSharedNodes, which merges every border node again.
    if (!m_merging || m_mergedShared != sharedBefore || 2 * count > m_points.Count()) {
        m_merging = false;
        return;
    }
    m_mergedShared = count;
    bool mapped = false;
    for (size_t k = sharedBefore; k < count; ++k) {
        int32_t first;
        if (!FindOrEnterPoint(k, &first)) continue;
        if (!mapped) {
            const size_t nodes = m_nodes.Count() - size_t(nodeBase);
            if (!m_gridMap.ResizeForOverwrite(nodes)) {
                m_merging = false;
                return;
            }
            for (size_t n = 0; n < nodes; ++n)
                m_gridMap[n] = nodeBase + int32_t(n);
            mapped = true;
        }
        m_gridMap[size_t(m_shared[k].node - nodeBase)] = first;
    }
    if (!mapped) return;
    // The grid's links name only its own nodes.
    for (size_t l = linksBefore; l < m_links.Count(); ++l) {
        m_links[l].nodeA = m_gridMap[size_t(m_links[l].nodeA - nodeBase)];
        m_links[l].nodeB = m_gridMap[size_t(m_links[l].nodeB - nodeBase)];
    }
}

bool RouteGraphBuilder::AddGrid(uint32_t gridId) {
    if (!m_levelReserved) ReserveForLevel();
    const size_t linksBefore = m_links.Count();
    // A road grid's links, nodes and turn rows lie in one grid, opened once: a large level's grids were
    // each looked up and referenced three times over, which cost more than reading some of them.
    GridRef core;
    if (!m_monument) m_opener(Layer2GridOf(gridId), core);
    const int32_t nodeBase = NodeCount();
    const size_t sharedBefore = m_shared.Count();
    int32_t links = m_monument ? LoadMonumentLinks(gridId) : LoadRoadLinks(gridId, core);
    int32_t nodes = links < 0 ? -1 : m_monument ? LoadMonumentNodes(gridId) : LoadRoadNodes(core);
    int32_t turnRows = 0, conditionalRows = 0;
    bool kept = links >= 0 && nodes >= 0;
    if (kept) {
        MergeGrid(nodeBase, linksBefore, sharedBefore);
        if (m_monument) m_opener(Layer2GridOf(gridId), core);
        TurnDataView turns;
        core.BindTable(turns);
        turnRows = int32_t(turns.RecordCount());
        conditionalRows = CountConditionalTurnRows(turns);
    } else {
        DropLinksFrom(linksBefore);
        links = nodes = 0;
    }
    m_grids.SetGridCounts(gridId, nodes, links, turnRows, conditionalRows);
    return kept;
}

void RouteGraphBuilder::DropLinksFrom(size_t count) {
    if (m_links.Count() > count) m_links.Resize(count);
    if (m_linkRefs.Count() > count) m_linkRefs.Resize(count);
}

int32_t RouteGraphBuilder::LoadLinks(uint32_t gridId) {
    if (m_monument) return LoadMonumentLinks(gridId);
    GridRef core;
    m_opener(Layer2GridOf(gridId), core);
    return LoadRoadLinks(gridId, core);
}

int32_t RouteGraphBuilder::LoadNodes(uint32_t gridId) {
    if (m_monument) return LoadMonumentNodes(gridId);
    GridRef core;
    m_opener(Layer2GridOf(gridId), core);
    return LoadRoadNodes(core);
}

int32_t RouteGraphBuilder::LoadMonumentLinks(uint32_t gridId) {
    GridRef layer1, own;
    m_opener(Layer1GridOf(gridId), layer1);
    m_opener(gridId, own);
    M2MLinkView m2m;
    MonumentView monuments;
    layer1.BindTable(m2m);
    own.BindTable(monuments);
    const uint32_t rows = m2m.RecordCount();
    const int32_t base = NodeCount();
    for (uint32_t i = 0; i < rows; ++i) {
        const M2MLinkRecord r = m2m.Get(int32_t(i));
        if (r.firstMonument >= monuments.RecordCount() || r.secondMonument >= monuments.RecordCount()) {
            GridLogMessage(kRefusedGridLog, gridId,
                           "a monument link names a monument the grid does not hold");
            return -1;
        }
    }
    if (!m_links.Grow(m_links.Count() + rows) || !m_linkRefs.Grow(m_links.Count() + rows)) return -1;
    for (uint32_t i = 0; i < rows; ++i) {
        const M2MLinkRecord r = m2m.Get(int32_t(i));
        BuilderLink link{base + r.firstMonument,
                         base + r.secondMonument,
                         kMonumentClass,
                         kMonumentClass,
                         kMonumentDirections,
                         0,
                         0,
                         0};
        m_links.Append(link, 0);
        m_linkRefs.Append(BuilderLinkRef{gridId, uint16_t(i)}, 0);
    }
    return int32_t(rows);
}

int32_t RouteGraphBuilder::LoadRoadLinks(uint32_t gridId, const GridRef& core) {
    const bool level0 = GridLevel(gridId) == 0;
    GridRef layer1;
    if (!level0) m_opener(Layer1GridOf(gridId), layer1);
    LinkAngleView angles;
    LinkInfoView infos;
    LinkBaseView bases;
    CoreLinksView coreLinks;
    NodeCoordsView nodes;
    LinkBaseView layer1Bases;
    core.BindTable(angles);
    core.BindTable(infos);
    core.BindTable(bases);
    core.BindTable(coreLinks);
    core.BindTable(nodes);
    if (!level0) layer1.BindTable(layer1Bases);

    const uint32_t rows = bases.RecordCount();
    if (rows == 0) return 0;
    if (angles.RecordCount() != rows) {
        ShowAngleMismatch(gridId);
        return -1;
    }
    if (!level0 && coreLinks.RecordCount() != rows) {
        GridLogMessage(kRefusedGridLog, gridId, "its Core Links rows do not match its links");
        return -1;
    }
    // One pass checks and copies the rows; a grid refused part way drops what it appended.
    const size_t before = m_links.Count();
    if (!m_links.Grow(before + rows) || !m_links.ResizeForOverwrite(before + rows)) return -1;
    BuilderLink* out = m_links.Data() + before;
    auto refuse = [&](const char* why) {
        m_links.Resize(before);
        GridLogMessage(kRefusedGridLog, gridId, why);
        return -1;
    };
    const uint32_t nodeRows = nodes.RecordCount();
    const int32_t base = NodeCount();
    // Level 0 or not is the loop's own, chosen once (kLevel0 a std::bool_constant).
    auto load = [&](auto baseRow, auto angleRow, auto infoRow, auto kLevel0) {
        for (uint32_t i = 0; i < rows; ++i) {
            const LinkBaseRecord b = baseRow(i);
            if (b.fromNode >= nodeRows || b.toNode >= nodeRows)
                return refuse("a link names a node the grid does not hold");
            const LinkAngleRecord a = angleRow(i);
            BuilderLink link{};
            link.nodeA = base + b.fromNode;
            link.nodeB = base + b.toNode;
            link.directions = uint8_t(b.Directions());
            link.length = infoRow(i).Length();
            link.angleA = Heading(a.fromHeading);
            link.angleB = Heading(a.toHeading);
            if (kLevel0) {
                link.classA = link.classB = uint8_t(b.RoadClass());
            } else {
                const CoreLinksRecord c = coreLinks.Get(int32_t(i));
                if (c.linkCount == 0 || uint32_t(c.firstLink) + c.linkCount > layer1Bases.RecordCount())
                    return refuse("a core link is made of links its layer does not hold");
                link.classA = uint8_t(layer1Bases.Get(c.firstLink).RoadClass());
                link.classB = uint8_t(layer1Bases.Get(c.firstLink + c.linkCount - 1).RoadClass());
            }
            out[i] = link;
        }
        return int32_t(rows);
    };
    // Tables that hold every row in row order are decoded straight from their records; through the
    // views, which check each row against the table, the copy cost more than the rest of the load.
    auto direct = [rows](const GridTableView& view) {
        return !view.IsKeyed() && view.RecordCount() >= rows ? view.GetItem(0) : nullptr;
    };
    const uint8_t* baseRecords = direct(bases);
    const uint8_t* angleRecords = direct(angles);
    const uint8_t* infoRecords = direct(infos);
    if (baseRecords && angleRecords && infoRecords) {
        const auto baseRow = RowReader<LinkBaseRecord>(baseRecords);
        const auto angleRow = RowReader<LinkAngleRecord>(angleRecords);
        const auto infoRow = RowReader<LinkInfoRecord>(infoRecords);
        return level0 ? load(baseRow, angleRow, infoRow, std::true_type())
                      : load(baseRow, angleRow, infoRow, std::false_type());
    }
    return load([&](uint32_t i) { return bases.Get(int32_t(i)); },
                [&](uint32_t i) { return angles.Get(int32_t(i)); },
                [&](uint32_t i) { return infos.Get(int32_t(i)); }, level0);
}

bool RouteGraphBuilder::AppendNode(const BuilderNode& node) {
    if (!m_nodes.Append(node, 0)) return false;
    if (!node.border) return true;
    const SharedNodeEntry entry{NodeCount() - 1, node.x, node.y};
    return m_shared.Append(entry, kSharedNodeGrowBy);
}

int32_t RouteGraphBuilder::LoadRoadNodes(const GridRef& grid) {
    NodeCoordsView nodes;
    grid.BindTable(nodes);
    const uint32_t rows = nodes.RecordCount();
    const size_t before = m_nodes.Count(), sharedBefore = m_shared.Count();
    if (!m_nodes.Grow(before + rows) || !m_nodes.ResizeForOverwrite(before + rows)) return -1;
    BuilderNode* out = m_nodes.Data() + before;
    auto load = [&](auto row) {
        for (uint32_t i = 0; i < rows; ++i) {
            const NodeCoordsRecord r = row(i);
            out[i] = BuilderNode{r.x, r.y, 0, uint8_t(r.borderMark), 0};
            if (!r.borderMark) continue;
            if (m_shared.Append(SharedNodeEntry{int32_t(before + i), r.x, r.y}, kSharedNodeGrowBy)) continue;
            m_nodes.Resize(before);
            m_shared.Resize(sharedBefore);
            return -1;
        }
        return int32_t(rows);
    };
    // An unkeyed table's rows are its records in order, decoded in place (as the links are).
    if (rows && !nodes.IsKeyed()) return load(RowReader<NodeCoordsRecord>(nodes.GetItem(0)));
    return load([&](uint32_t i) { return nodes.Get(int32_t(i)); });
}

int32_t RouteGraphBuilder::LoadMonumentNodes(uint32_t gridId) {
    GridRef grid;
    m_opener(gridId, grid);
    MonumentView monuments;
    grid.BindTable(monuments);
    const uint32_t rows = monuments.RecordCount();
    const size_t before = m_nodes.Count(), sharedBefore = m_shared.Count();
    if (!m_nodes.Grow(before + rows)) return -1;
    for (uint32_t i = 0; i < rows; ++i) {
        const MonumentRecord r = monuments.Get(int32_t(i));
        BuilderNode node{0, 0, 0, r.borderFlag, 0};
        m_monumentPoint(r.grid, r.link, r.position * kPositionScale, &node.x, &node.y, m_opener);
        if (AppendNode(node)) continue;
        m_nodes.Resize(before);
        m_shared.Resize(sharedBefore);
        return -1;
    }
    return int32_t(rows);
}

void RouteGraphBuilder::MergeSharedNodes() {
    // The arrays grew grid by grid with room to spare; the graph is built from them as they stand now.
    m_nodes.ShrinkToFit();
    m_links.ShrinkToFit();
    m_linkRefs.ShrinkToFit();
    m_gridMap.Free();
    const bool merged = m_merging && m_mergedShared == m_shared.Count();
    m_points.Free();
    m_merging = false;
    if (merged) return;
    const size_t count = m_shared.Count();
    if (count < 2) return;
    // Every border node again, in the points' table of the grid-by-grid merge taken afresh at their
    // count (see ReserveForLevel): the border nodes were entered in node order, so the first one found
    // on a point is the lowest of its run, which the others become.
    SearchArray<int32_t> map(m_memory);
    if (!TakePointTable(count) || !map.ResizeForOverwrite(m_nodes.Count())) {
        m_points.Free();
        return;
    }
    for (size_t n = 0; n < m_nodes.Count(); ++n)
        map[n] = int32_t(n);
    for (size_t k = 0; k < count; ++k) {
        int32_t first;
        if (FindOrEnterPoint(k, &first)) map[size_t(m_shared[k].node)] = first;
    }
    m_points.Free();
    for (size_t l = 0; l < m_links.Count(); ++l) {
        m_links[l].nodeA = map[size_t(m_links[l].nodeA)];
        m_links[l].nodeB = map[size_t(m_links[l].nodeB)];
    }
}

void RouteGraphBuilder::FreeNodes() {
    m_nodes.Free();
    m_shared.Free();
}

void RouteGraphBuilder::FreeLinks() {
    m_links.Free();
    m_linkRefs.Free();
}
