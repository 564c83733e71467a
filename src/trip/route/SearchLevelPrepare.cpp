// A level's preparation (costs, graph, restrictions, cleared labels) and the hand-over of one level's
// labels to the seeds of the next: by the junction rows between layers, by the monument tables, or
// directly when two levels share grids. Grid tables are outside input: rows naming links or grids that
// are not on the levels are passed over, and stored positions above 10000 read as 10000.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "dqorutil/CHeap.h"
#include "grid/GridId.h"
#include "grid/GridRecords.h"
#include "trip/route/LinkCosting.h"
#include "trip/route/RouteGraphCache.h"
#include "trip/route/SearchLevel.h"

namespace {

constexpr uint32_t kLayerBit = 0x20000000;
constexpr uint32_t kNoOtherGrid = 0xFFFFFFFF;
constexpr int32_t kMonumentIds = 200000;
constexpr int32_t kMaxDirectSeeds = 8;
constexpr int32_t kSampledGridLinks = 50;
constexpr int32_t kSampleStep = 5;
constexpr double kPositionScale = 0.0001;
constexpr double kNearTie = 0.0001;
constexpr uint8_t kPenaltyMask = kPenaltyRestricted | kPenaltyClosed;
constexpr uint32_t kTwoWay = 3;
constexpr uint32_t kSecondDirectionOnly = 2;

uint16_t Clamp(uint32_t position) {
    return uint16_t(std::min<uint32_t>(position, SearchLevel::kFullPosition));
}

// A position stored along the link, as seen from the node's direction of travel.
int32_t InNodeDirection(uint32_t stored, int32_t node, int32_t linkCount) {
    const int32_t p = Clamp(stored);
    return node >= linkCount ? SearchLevel::kFullPosition - p : p;
}

int32_t OrZero(int64_t position) {
    return position < 0 || position > SearchLevel::kFullPosition ? 0 : int32_t(position);
}

// The junction's position on the other link, in units of the higher link, rounded half away from
// zero. Lengths are 32-bit integers and positions at most 10000, so the quotient is finite; where it
// passes the 32-bit range the clamp leaves every shifted position as far outside 0..10000 as before.
int64_t PositionShift(int32_t otherPositions, double otherLength, double highLength) {
    return highLength > 0.0 ? RoundCost(otherPositions * otherLength / highLength) : 0;
}

bool RectsOverlap(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// The entry of a list holding the grid (bit 29 ignored) with links, or -1.
int32_t EntryOfGrid(const LevelGridList& list, uint32_t gridId) {
    for (uint32_t k = 0; k < list.Count(); ++k) {
        const LevelGrid& e = list.Entry(k);
        if ((e.gridId & ~kLayerBit) == (gridId & ~kLayerBit) && e.linkCount > 0) return int32_t(k);
    }
    return -1;
}

// EntryOfGrid with its answers kept, the list not changing while a hand-over reads it: the rows of
// one grid name a dozen or more neighbour grids in turn (most of them on neither level), so each grid's
// answer is kept in a small table by its id. With the entry come the node numbers of the entry's
// grid's links.
class GridEntryFinder {
public:
    explicit GridEntryFinder(const LevelGridList& list) : m_list(list) {}

    int32_t operator()(uint32_t gridId) {
        Answer& a = m_answers[(gridId * 0x9E3779B1u) >> (32 - kAnswerBits)];
        if (a.entry == kUnknown || a.gridId != gridId) {
            a.gridId = gridId;
            a.entry = EntryOfGrid(m_list, gridId);
            const int32_t numbering =
                a.entry < 0 ? -1 : m_list.NumberingEntryOf(m_list.Entry(uint32_t(a.entry)).gridId);
            a.links = m_list.LinkNumbersOf(numbering);
        }
        m_last = &a;
        return a.entry;
    }

    // The node numbers of the links of the grid asked last.
    const LevelGridList::LinkNumbers& Links() const { return m_last->links; }

private:
    static constexpr uint32_t kAnswerBits = 6;
    static constexpr int32_t kUnknown = INT32_MIN;
    struct Answer {
        uint32_t gridId = 0;
        int32_t entry = kUnknown;
        LevelGridList::LinkNumbers links;
    };

    const LevelGridList& m_list;
    Answer m_answers[1u << kAnswerBits];
    const Answer* m_last = &m_answers[0];
};

// Labels for every node of the level (a level whose links changed since its labels were made has none).
bool Searched(const SearchLevel& level) {
    return level.Labels() && level.LinkCount() > 0 && level.NodeCapacity() >= level.NodeCount();
}

// The grid and link of a level-wide node number.
bool LinkOfNode(SearchLevel& level, int32_t node, uint32_t* gridId, int32_t* link) {
    const int32_t n = level.LinkCount();
    if (n <= 0 || node < 0) return false;
    const int32_t k = level.Grids().EntryOfIndex(node % n);
    if (k < 0) return false;
    const LevelGrid& e = level.Grids().Entry(uint32_t(k));
    *gridId = e.gridId;
    *link = node % n - (e.linkEnd - e.linkCount);
    return true;
}

// The seeds a hand-over adds to its target, at most one per target node: a second seed for a node
// replaces the first only when it is cheaper to the end of the node's link.
class SeedMerger {
public:
    explicit SeedMerger(SearchLevel& target)
        : m_target(target), m_costs(target.LinkCostsByNode()), m_index(target.Memory()) {}

    bool Init() {
        const int32_t nodes = m_target.NodeCount();
        if (nodes <= 0 || !m_index.ResizeForOverwrite(size_t(nodes))) return false;
        std::memset(m_index.Data(), 0xFF, size_t(nodes) * sizeof(int32_t));
        for (int32_t s = 0; s < m_target.SeedCount(); ++s) {
            const int32_t node = m_target.Seeds()[s].node;
            if (node >= 0 && node < nodes && m_index[size_t(node)] < 0) m_index[size_t(node)] = s;
        }
        return true;
    }

    bool Valid(int32_t node) const { return node >= 0 && node < int32_t(m_index.Count()); }

    void Offer(const SearchSeed& seed) {
        int32_t& at = m_index[size_t(seed.node)];
        if (at < 0) {
            if (m_target.AddSeed(seed)) at = m_target.SeedCount() - 1;
            return;
        }
        SearchSeed& old = m_target.MutableSeeds()[at];
        const double had = ToLinkEnd(old);
        const double offered = ToLinkEnd(seed);
        bool replace;
        if (had > 0.0 && std::fabs(had - offered) <= kNearTie * had)
            replace = seed.position < old.position;
        else
            replace = offered < had;
        if (replace) old = seed;
    }

private:
    double ToLinkEnd(const SearchSeed& s) const {
        return double(s.cost) + double(m_costs(s.node)) * kPositionScale *
                                    double(SearchLevel::kFullPosition - Clamp(s.position));
    }

    SearchLevel& m_target;
    const SearchLevel::NodeLinkCosts m_costs;
    SearchArray<int32_t> m_index;
};

// The penalties of the higher level's link added to a hand-over cost; 64 bits, so nothing wraps. The
// link's penalty bits do not say which of its pieces are restricted: the whole link is priced as such.
int64_t WithPenalties(int64_t cost, uint8_t bits, double linkLength) {
    if (!(bits & kPenaltyMask)) return cost;
    int64_t total = cost;
    if (bits & kPenaltyBorder) total += kPenaltyBorderCost;
    if (bits & kPenaltyRestricted) total += int64_t(RestrictedPenalty(uint32_t(linkLength)));
    if ((bits & kPenaltyClosed) || ((bits & kPenaltyRestricted) && double(cost) > kPenaltyClosedAbove))
        total += kPenaltyClosedCost;
    return total;
}

SearchSeed MakeSeed(int32_t tag, int32_t node, int32_t origin, int32_t cost, int32_t position,
                    int32_t second) {
    SearchSeed s{};
    s.kind = SearchLevel::kSeedOneWay;
    s.tag = uint8_t(tag);
    s.position = Clamp(uint32_t(position));
    s.secondPosition = Clamp(uint32_t(second));
    s.node = node;
    s.origin = origin;
    s.cost = cost;
    return s;
}

} // namespace

int32_t SearchLevel::Prepare(CTrip* trip, const CostingLeg* leg, const AvoidFavorSnapshot* avoid) {
    FreeArrays();
    // Node numbers of an earlier preparation may name other links now.
    m_closedNodes.SetCount(0);
    // The graph depends on the grids and flags only: a route over the same grids takes the one an
    // earlier route built (monument levels read grids beyond their own and are always built).
    RouteGraphCache* cache = (m_levelFlags & kLevelMonument) ? nullptr : RouteGraphCache::Shared();
    std::unique_ptr<RouteGraphCache::Sources> sources;
    bool vendorRules = false;
    bool cached = false;
    if (cache) {
        sources = std::make_unique<RouteGraphCache::Sources>(m_grids, m_opener);
        vendorRules = RouteGraph::InstalledDataHasVendorRules();
        if (NewGraph(vendorRules)) cached = cache->Find(m_grids, m_levelFlags, vendorRules, m_opener, *sources, *m_graph);
        if (!cached) {
            FreeGraph();
            // The per-link arrays take the room of every grid's links at once: the costing would
            // otherwise grow them grid by grid, copying them each time.
            const size_t n = sources->LinkRows(m_grids);
            (void)(m_forwardCost.Reserve(n) && m_reverseCost.Reserve(n) && m_length.Reserve(n) &&
                   m_jurisdiction.Reserve(n) && m_penalty.Reserve(n));
        }
    }
    if (!Cost(trip, leg, avoid, !cached)) {
        FreeBuilder();
        FreeGraph();
        return kSearchNoMemory;
    }
    if (cached) {
        FreeBuilder();
    } else {
        const bool keep = cache && !m_gridRefused;
        if (!BuildGraph(false)) return kSearchNoMemory;
        // Kept as built, before this trip's restrictions mark it; and only when no grid was read
        // anew while it was built.
        if (keep && m_graph->VendorRules() == vendorRules &&
            cache->Admits(m_grids, m_levelFlags, vendorRules, m_opener, m_graph->Bytes()) &&
            sources->Unchanged(m_grids, m_opener))
            cache->Store(m_grids, m_levelFlags, vendorRules, m_opener, *sources, *m_graph);
    }
    // A graph the cache shares takes edges of its own before their kinds are marked.
    if (m_timedTurns.Count() && m_graph->EdgeCount() > 0 && !m_graph->MutableEdges()) return kSearchNoMemory;
    for (uint32_t i = 0; i < m_timedTurns.Count(); ++i) {
        const TimedTurnRestriction& t = m_timedTurns[i];
        MarkRestrictedTurns(NodeOfLink(uint32_t(t.from.gridId), t.from.link),
                            NodeOfLink(uint32_t(t.to.gridId), t.to.link));
    }
    for (uint32_t i = 0; i < m_closedLinks.Count(); ++i) {
        const ClosedLinkEntry& c = m_closedLinks[i];
        int32_t n = NodeOfLink(c.gridId, c.link);
        if (n == kNoNode) continue;
        if (c.flag == 0) n += m_linkCount;
        m_closedNodes.Append(n);
    }
    return ReserveNodes();
}

void SearchLevel::SetFlags(uint32_t mode, bool forwardOnly, bool pedestrian) {
    const uint8_t flags = uint8_t((mode == 0 ? kLevelForward : 0) | (forwardOnly ? kLevelMonument : 0) |
                                  (pedestrian ? kLevelPedestrian : 0));
    if (flags == m_levelFlags) return;
    m_levelFlags = flags;
    m_runKept = false;
    FreeGraph();
    if (!m_builder) return;
    if (!NewGraph() || !m_graph->BuildFromBuilder(*m_builder)) FreeGraph();
}

void SearchLevel::FreeArrays() {
    DropPausedSearch();
    m_runKept = false;
    m_forwardCost.Free();
    m_reverseCost.Free();
    m_length.Free();
    m_jurisdiction.Free();
    m_penalty.Free();
    m_linkCount = 0;
    m_predecessor.Free();
    m_label.Free();
    m_entryPosition.Free();
    m_predecessorKind.Free();
    m_nodeCapacity = 0;
    m_marks.Free();
}

void SearchLevel::ResetMarks() {
    const size_t count = size_t(NodeCount());
    if (count > m_marks.Count() && !m_marks.Resize(count)) {
        m_marks.Free();
        return;
    }
    if (count) std::memset(m_marks.Data(), kUnmarked, count);
}

void SearchLevel::MarkMonumentPaths() {
    Finished();
    ResetMarks();
    const int32_t nodes = NodeCount();
    const int32_t n = m_linkCount;
    if (!m_marks.Count() || nodes <= 0 || !m_predecessor.Data() || m_nodeCapacity < nodes) return;

    // Which links carry a monument of their own grid.
    SearchArray<uint8_t> monument(m_memory);
    SearchArray<int32_t> walk(m_memory);
    if (!monument.Resize(size_t(n)) || !walk.Reserve(size_t(nodes))) return;
    for (uint32_t k = 0; k < m_grids.Count(); ++k) {
        const LevelGrid& e = m_grids.Entry(k);
        GridRef grid;
        m_opener(e.gridId, grid);
        MonumentView rows;
        grid.BindTable(rows);
        const int32_t base = e.linkEnd - e.linkCount;
        for (uint32_t r = 0; r < rows.RecordCount(); ++r) {
            const MonumentRecord m = rows.Get(int32_t(r));
            if (m.id != 0 && m.grid == e.gridId && int32_t(m.link) < e.linkCount)
                monument[size_t(base + m.link)] = 1;
        }
    }

    uint8_t* mark = m_marks.Data();
    for (int32_t start = 0; start < nodes; ++start) {
        walk.Clear();
        int32_t at = start;
        bool onPath = false;
        // Predecessor chains of one search hold no cycle; a node met twice reads mark 0 and ends the walk.
        while (true) {
            if (at == kSeedNode) {
                onPath = true;
                break;
            }
            if (at < 0 || at >= nodes || mark[at] == 0) break;
            const int32_t before = m_predecessor[size_t(at)];
            // A monument link met drops what lies beyond it before a marked node ends the walk, so
            // that the marks stop at the first monument whichever node the walks start from.
            if (monument[size_t(at % n)] && before != kSeedNode) walk.Clear();
            if (mark[at] == kOnMonumentPath) {
                onPath = true;
                break;
            }
            mark[at] = 0;
            walk.Append(at, 0);
            at = before;
        }
        if (onPath)
            for (size_t i = 0; i < walk.Count(); ++i)
                mark[walk[i]] = kOnMonumentPath;
    }
}

int32_t HandOverByJunctions(SearchLevel& source, int32_t sourceIndex, SearchLevel& target, int32_t direction,
                            TripGridRectSource rects) {
    if (direction != kHandOverDescending && direction != kHandOverRising) return 0;
    if (!Searched(source) || target.LinkCount() <= 0) return 0;
    SeedMerger merger(target);
    if (!merger.Init()) return 0;
    const bool descending = direction == kHandOverDescending;
    SearchLevel& high = descending ? source : target;
    SearchLevel& other = descending ? target : source;
    const int32_t nHigh = high.LinkCount(), nOther = other.LinkCount();
    const int32_t highNodes = high.NodeCount(), otherNodes = other.NodeCount();
    // Searched above finished the source's search: its labels are final, and every node the rows
    // name below is one of its nodes, so its costs are read past CostAt's checks.
    const int32_t* sourceLabels = source.Labels();
    const uint16_t* sourceEntries = source.EntryPositions();
    const int32_t* highLengths = high.LinkLengths();
    const int32_t* otherLengths = other.LinkLengths();
    const uint8_t* highPenalties = high.PenaltyBits();
    const SearchLevel::NodeLinkCosts sourceCosts = source.LinkCostsByNode();

    SearchArray<int32_t> otherRects(source.Memory());
    uint32_t rectCount = 0;
    if (!otherRects.Resize(size_t(other.Grids().Count()) * 4)) return 0;
    for (uint32_t k = 0; k < other.Grids().Count(); ++k)
        if (rects(other.Grids().Entry(k).gridId, otherRects.Data() + 4 * rectCount)) ++rectCount;

    GridEntryFinder otherEntry(other.Grids());
    int32_t pairs = 0;
    for (uint32_t g = 0; g < high.Grids().Count(); ++g) {
        const uint32_t gridId = high.Grids().Entry(g).gridId;
        int32_t cell[4];
        if (!rects(gridId, cell)) continue;
        bool overlaps = false;
        for (uint32_t k = 0; k < rectCount && !overlaps; ++k)
            overlaps = RectsOverlap(cell, otherRects.Data() + 4 * k);
        if (!overlaps) continue;

        GridRef grid;
        // The junction rows of an upper level lie in its core-link (layer 2) grids.
        high.Opener()(Layer2GridOf(gridId), grid);
        LinkJunctionView rows;
        grid.BindTable(rows);
        const LevelGridList::LinkNumbers highLinks =
            high.Grids().LinkNumbersOf(high.Grids().NumberingEntryOf(gridId));
        const uint32_t rowCount = rows.RecordCount();
        // The junction table is a plain one: its rows are read in place (through the view, were it
        // ever keyed). A row is read for its other grid first: on the lattice's routes two rows in
        // three name a grid of neither level and go no further.
        const uint8_t* records = rows.IsKeyed() ? nullptr : rows.GetItem(0);
        for (uint32_t r = 0; r < rowCount; ++r) {
            const uint8_t* at =
                records ? records + size_t(r) * LinkJunctionRecord::kSize : rows.GetItem(int32_t(r));
            const uint32_t otherGrid = LoadU32(at + LinkJunctionRecord::kOtherGridAt);
            if (otherGrid == kNoOtherGrid) continue;
            if (otherEntry(otherGrid) < 0) continue;
            const LinkJunctionRecord row = LinkJunctionRecord::Read(at);
            const int32_t h0 = highLinks.Of(row.link);
            const int32_t along = otherEntry.Links().Of(row.otherLink);
            if (h0 == LevelGridList::kNone || along == LevelGridList::kNone || h0 >= nHigh || along >= nOther)
                continue;
            const int32_t o0 = row.EntersAgainst() ? along + nOther : along;
            const double highLength = highLengths[h0];
            const double otherLength = otherLengths[along];
            const uint8_t penalty = highPenalties[h0];

            for (int pass = 0; pass < 2; ++pass) {
                const int32_t h = pass ? h0 + nHigh : h0;
                const int32_t o = pass ? (o0 >= nOther ? o0 - nOther : o0 + nOther) : o0;
                if (h >= highNodes || o >= otherNodes) continue;
                // CostAt answers an unreached node's label, which no penalty brings back below the
                // limit: about half the rows end here, before their shift is worked out.
                const int32_t sourceNode = descending ? h : o;
                const int32_t label = sourceLabels[sourceNode];
                if (label >= SearchLevel::kUnreached) continue;
                const int32_t hp = InNodeDirection(row.position, h, nHigh);
                const int32_t op = InNodeDirection(row.OtherPosition(), o, nOther);
                int32_t cost, position, second;
                int32_t seedNode, origin;
                if (descending) {
                    const int32_t q = OrZero(hp - PositionShift(op, otherLength, highLength));
                    cost = SearchLevel::CostOnLink(label, sourceCosts(h), sourceEntries[h], uint32_t(q));
                    position = 0;
                    second = q;
                    seedNode = o;
                    origin = h;
                } else {
                    const int32_t e = sourceEntries[o];
                    position = OrZero(hp + PositionShift(e - op, otherLength, highLength));
                    cost = SearchLevel::CostOnLink(label, sourceCosts(o), uint16_t(e), uint32_t(e));
                    second = e;
                    seedNode = h;
                    origin = o;
                }
                if (cost <= 0 || !merger.Valid(seedNode)) continue;
                const int64_t priced = WithPenalties(cost, penalty, highLength);
                if (priced >= SearchLevel::kUnreached) continue;
                ++pairs;
                merger.Offer(MakeSeed(sourceIndex, seedNode, origin, int32_t(priced), position, second));
            }
        }
    }
    return pairs;
}

namespace {

// A monument link of a forward-only lower level, found by the monument ids of its two ends.
struct M2MEntry {
    int32_t first;
    int32_t second;
    uint32_t value; // the row's first data word; orders entries of the same two monuments
    uint32_t gridId;
    int32_t row;
};

bool CompareM2MEntries(const M2MEntry& a, const M2MEntry& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second != b.second) return a.second < b.second;
    return a.value < b.value;
}

const M2MEntry* FindM2MEntry(const M2MEntry* entries, size_t count, int32_t first, int32_t second) {
    const M2MEntry key{first, INT32_MIN, 0, 0, 0};
    const M2MEntry* at = std::lower_bound(entries, entries + count, key, CompareM2MEntries);
    for (; at != entries + count && at->first == first; ++at)
        if (at->second == second) return at;
    return nullptr;
}

struct MonumentSpot {
    uint32_t gridId; // 0: no monument of this id
    uint16_t link;
    uint16_t position;
};

int32_t MonumentIdAt(const MonumentView& monuments, uint32_t row) {
    return row < monuments.RecordCount() ? monuments.Get(int32_t(row)).id : 0;
}

} // namespace

int32_t HandOverByMonuments(SearchLevel& source, int32_t sourceIndex, SearchLevel& target,
                            int32_t direction) {
    if (direction != kHandOverDescending && direction != kHandOverRising) return 0;
    if (!Searched(source) || target.LinkCount() <= 0) return 0;
    const bool rising = direction == kHandOverRising;
    SearchLevel& upper = rising ? target : source;
    SearchLevel& lower = rising ? source : target;
    const bool lowerForwardOnly = (lower.LevelFlags() & kLevelMonument) != 0;
    const bool exchange = !lowerForwardOnly && (source.LevelFlags() & kLevelForward);
    const int32_t nLower = lower.LinkCount();
    TripGridOpener open = lower.Opener();

    SearchArray<MonumentSpot> table(source.Memory());
    SearchArray<M2MEntry> list(source.Memory());
    if (!lowerForwardOnly) {
        if (!lower.Marks()) return 0;
        if (!table.Resize(kMonumentIds)) return 0;
        for (uint32_t k = 0; k < lower.Grids().Count(); ++k) {
            const uint32_t gridId = lower.Grids().Entry(k).gridId;
            GridRef grid;
            open(gridId, grid);
            MonumentView rows;
            grid.BindTable(rows);
            for (uint32_t r = 0; r < rows.RecordCount(); ++r) {
                const MonumentRecord m = rows.Get(int32_t(r));
                if (m.id > 0 && m.id < kMonumentIds && m.grid == gridId)
                    table[size_t(m.id)] = MonumentSpot{m.grid, m.link, m.position};
            }
        }
    } else {
        for (uint32_t k = 0; k < lower.Grids().Count(); ++k) {
            const uint32_t gridId = lower.Grids().Entry(k).gridId;
            GridRef own, layer1;
            open(gridId, own);
            open(Layer1GridOf(gridId), layer1);
            MonumentView monuments;
            M2MLinkView m2m;
            own.BindTable(monuments);
            layer1.BindTable(m2m);
            if (!list.Reserve(list.Count() + m2m.RecordCount())) return 0;
            for (uint32_t r = 0; r < m2m.RecordCount(); ++r) {
                const M2MLinkRecord row = m2m.Get(int32_t(r));
                const uint32_t value = uint32_t(row.data[0]) | uint32_t(row.data[1]) << 8 |
                                       uint32_t(row.data[2]) << 16 | uint32_t(row.data[3]) << 24;
                list.Append(M2MEntry{MonumentIdAt(monuments, row.firstMonument),
                                     MonumentIdAt(monuments, row.secondMonument), value, gridId, int32_t(r)},
                            0);
            }
        }
        std::sort(list.Data(), list.Data() + list.Count(), CompareM2MEntries);
    }

    SeedMerger merger(target);
    if (!merger.Init()) return 0;
    GridEntryFinder lowerEntry(lower.Grids());
    int32_t pairs = 0;
    for (uint32_t g = 0; g < upper.Grids().Count(); ++g) {
        const uint32_t gridId = upper.Grids().Entry(g).gridId;
        GridRef own, layer1;
        upper.Opener()(gridId, own);
        upper.Opener()(Layer1GridOf(gridId), layer1);
        MonumentView monuments;
        M2MLinkView m2m;
        own.BindTable(monuments);
        layer1.BindTable(m2m);
        for (uint32_t r = 0; r < m2m.RecordCount(); ++r) {
            const int32_t j = upper.NodeOfLink(gridId, int32_t(r));
            if (j == SearchLevel::kNoNode || j >= upper.NodeCount()) continue;
            const M2MLinkRecord row = m2m.Get(int32_t(r));
            int32_t a = MonumentIdAt(monuments, row.firstMonument);
            int32_t b = MonumentIdAt(monuments, row.secondMonument);
            if (exchange) std::swap(a, b);

            uint32_t linkGrid = 0;
            int32_t link = 0;
            int32_t monumentPosition = SearchLevel::kFullPosition;
            if (!lowerForwardOnly) {
                const int32_t id = rising ? a : b;
                if (id <= 0 || id >= kMonumentIds || table[size_t(id)].gridId == 0) continue;
                linkGrid = table[size_t(id)].gridId;
                link = table[size_t(id)].link;
                monumentPosition = Clamp(table[size_t(id)].position);
            } else {
                const M2MEntry* e = FindM2MEntry(list.Data(), list.Count(), a, b);
                if (!e) continue;
                linkGrid = e->gridId;
                link = e->row;
            }
            const int32_t entry = lowerEntry(linkGrid);
            if (entry < 0) continue;
            const int32_t node = lower.NodeOfLink(lower.Grids().Entry(uint32_t(entry)).gridId, link);
            if (node == SearchLevel::kNoNode || node >= nLower) continue;
            if (!lowerForwardOnly && GridLevel(lower.LevelGridId()) == 0) {
                const uint8_t* marks = lower.Marks();
                if (marks[node] != SearchLevel::kOnMonumentPath &&
                    marks[node + nLower] != SearchLevel::kOnMonumentPath)
                    continue;
            }

            bool first = true, second = false;
            if (!lowerForwardOnly) {
                GridRef base;
                open(Layer2GridOf(linkGrid), base);
                LinkBaseView links;
                base.BindTable(links);
                const uint32_t bits = links.Get(link).Directions();
                second = bits == kTwoWay || bits == kSecondDirectionOnly;
                first = bits != kSecondDirectionOnly;
            }
            for (int pass = 0; pass < 2; ++pass) {
                if ((pass == 0 && !first) || (pass == 1 && !second)) continue;
                const int32_t lowerNode = pass ? node + nLower : node;
                int32_t cost, seedNode, origin, position;
                if (rising) {
                    cost = source.CostAt(lowerNode, lowerForwardOnly ? 0u : uint32_t(monumentPosition));
                    seedNode = j;
                    origin = lowerNode;
                    position = 0;
                } else {
                    cost = source.CostAt(j, SearchLevel::kFullPosition);
                    seedNode = lowerNode;
                    origin = j;
                    position = monumentPosition;
                }
                // CostAt answers -1 behind the entry position: no cost at all, not a cheap one.
                if (cost < 0 || cost >= SearchLevel::kUnreached || !merger.Valid(seedNode)) continue;
                ++pairs;
                merger.Offer(MakeSeed(sourceIndex, seedNode, origin, cost, position, position));
            }
        }
    }
    return pairs;
}

int32_t HandOverSameLayer(SearchLevel& source, int32_t sourceIndex, SearchLevel& target) {
    const int32_t nSource = source.LinkCount(), nTarget = target.LinkCount();
    if (!Searched(source) || nTarget <= 0) return 0;
    const int32_t sourceNodes = source.NodeCount(), targetNodes = target.NodeCount();
    int32_t added = 0;

    if (sourceIndex == 0 && source.SeedCount() >= 1 && source.SeedCount() <= kMaxDirectSeeds) {
        for (int32_t s = 0; s < source.SeedCount(); ++s) {
            const int32_t e = source.Seeds()[s].node;
            uint32_t gridId;
            int32_t link;
            if (e >= sourceNodes || !LinkOfNode(source, e, &gridId, &link)) continue;
            int32_t t = target.NodeOfLink(gridId, link);
            if (t == SearchLevel::kNoNode || t >= nTarget) continue;
            if (e >= nSource) t += nTarget;
            if (t >= targetNodes) continue;
            const int32_t position = source.EntryPosition(e);
            const int32_t cost = source.CostAt(e, uint32_t(position));
            if (cost < 0 || cost >= SearchLevel::kUnreached) continue;
            if (target.AddSeed(MakeSeed(sourceIndex, t, e, cost, position, position))) ++added;
        }
    }

    for (uint32_t g = 0; g < source.Grids().Count(); ++g) {
        const LevelGrid& from = source.Grids().Entry(g);
        const int32_t entry = EntryOfGrid(target.Grids(), from.gridId);
        if (entry < 0) continue;
        const LevelGrid& to = target.Grids().Entry(uint32_t(entry));
        const int32_t links = std::min(from.linkCount, to.linkCount);
        const bool sample = from.linkCount >= kSampledGridLinks;
        const int32_t fromBase = from.linkEnd - from.linkCount, toBase = to.linkEnd - to.linkCount;
        for (int32_t k = 0; k < links;) {
            bool seeded = false;
            for (int pass = 0; pass < 2; ++pass) {
                const int32_t s = fromBase + k + (pass ? nSource : 0);
                const int32_t t = toBase + k + (pass ? nTarget : 0);
                if (s >= sourceNodes || t >= targetNodes) continue;
                const int32_t label = source.Label(s);
                if (label >= SearchLevel::kUnreached) continue;
                const int32_t position = source.EntryPosition(s);
                if (target.AddSeed(MakeSeed(sourceIndex, t, s, label, position, position))) {
                    ++added;
                    seeded = true;
                }
            }
            k += sample && seeded ? kSampleStep : 1;
        }
    }
    return added;
}
