/*
 * Builds one graph from the links of the given grids and answers shortest-length queries on it.
 * The constructor numbers the junctions, turns links into arcs and then reads the turn rows, which
 * need the finished link index. One search labels junctions and ignores turns; the other labels
 * links with their driving direction, because a forbidden turn depends on the link just left.
 * Queries are const and keep their labels in local containers, so one query leaves nothing behind
 * for the next. Negative lengths mean "not reached" throughout, which is why comparisons test the
 * sign first.
 */
#include "PlainDijkstra.h"

#include <algorithm>
#include <functional>
#include <map>
#include <queue>
#include <utility>

#include "grid/GridIndex.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/TurnDataRecord.h"

namespace routetest {

namespace {

// Turns a stored position into a share of the link: 2500 becomes 0.25.
constexpr double kPositionScale = 10000.0;
// Bits of LinkBaseRecord::Directions(): 3 opens a link both ways, 0 leaves it without arcs.
constexpr uint32_t kOpenFromTo = 1;
constexpr uint32_t kOpenToFrom = 2;
// Tested both in a link's access field and in a turn row's condition field.
constexpr uint16_t kCarBit = 0x0001;

// The inner cast to uint32_t matters: a negative link number would otherwise sign-extend and
// overwrite the grid id in the upper half.
uint64_t LinkId(uint32_t gridId, int32_t link) {
    return (uint64_t(gridId) << 32) | uint32_t(link);
}

} // namespace

PlainDijkstra::PlainDijkstra(const std::vector<uint32_t>& gridIds, TripGridOpener opener) {
    // Lives across the whole grid loop, so a border node met in a later grid finds the junction
    // made by an earlier one. The match is on exactly equal coordinates.
    std::map<std::pair<int32_t, int32_t>, int32_t> borderJunctions;
    int32_t junctions = 0;
    for (uint32_t gridId : gridIds) {
        GridRef grid;
        // A grid that does not open adds no links. Turn rows elsewhere that name its links then
        // resolve to -1 and are dropped.
        if (opener(gridId, grid) != kGridDone) continue;
        const NodeCoordsView nodes(grid);
        const LinkBaseView bases(grid);
        const LinkInfoView infos(grid);
        // Maps the grid's own node numbers to junction numbers of the whole graph.
        std::vector<int32_t> junctionOf(nodes.RecordCount());
        for (uint32_t n = 0; n < nodes.RecordCount(); ++n) {
            const NodeCoordsRecord node = nodes.Get(int32_t(n));
            if (node.borderMark == 0) {
                junctionOf[n] = junctions++;
                continue;
            }
            // emplace keeps an existing entry, so a junction number is used up only for a new
            // point. With junctions at 5, the first grid's node gets 5 and the counter moves to 6;
            // the neighbour's node at the same point gets 5 again and the counter stays at 6.
            auto [it, added] = borderJunctions.emplace(std::make_pair(node.x, node.y), junctions);
            if (added) ++junctions;
            junctionOf[n] = it->second;
        }
        for (uint32_t l = 0; l < bases.RecordCount(); ++l) {
            const LinkBaseRecord base = bases.Get(int32_t(l));
            // Skips a link whose end lies outside the node table, which would index past
            // junctionOf. Link numbers and positions in m_links can therefore differ, so lookups
            // go through m_linkIndex.
            if (base.fromNode >= junctionOf.size() || base.toNode >= junctionOf.size()) continue;
            const uint32_t open = base.Directions();
            Link link{{gridId, int32_t(l)},
                      junctionOf[base.fromNode],
                      junctionOf[base.toNode],
                      (open & kOpenFromTo) != 0,
                      (open & kOpenToFrom) != 0,
                      double(infos.Get(int32_t(l)).Length()),
                      (LinkRoutingView(grid).Get(int32_t(l)).access & kCarBit) != 0};
            // The index is taken before push_back, so it equals the place the link is about to
            // get.
            m_linkIndex[LinkId(gridId, int32_t(l))] = int32_t(m_links.size());
            m_links.push_back(link);
        }
    }
    m_nodeCount = size_t(junctions);
    m_arcs.resize(m_nodeCount);
    m_degree.assign(m_nodeCount, 0);
    for (size_t i = 0; i < m_links.size(); ++i) {
        const Link& l = m_links[i];
        // A two-way link gives two arcs that share one link index, a one-way link gives one, a
        // closed link none.
        if (l.forward) m_arcs[size_t(l.from)].push_back({l.to, int32_t(i), l.length});
        if (l.backward) m_arcs[size_t(l.to)].push_back({l.from, int32_t(i), l.length});
        // Counts link ends whatever the direction bits say: a one-way or closed link still counts
        // at both its junctions. ShortestLegal reads a count of 1 as a dead end.
        ++m_degree[size_t(l.from)];
        ++m_degree[size_t(l.to)];
    }
    // Turn rows name links of other grids, so they are read once every grid's links are known.
    for (uint32_t gridId : gridIds) {
        GridRef grid;
        if (opener(gridId, grid) == kGridDone) ReadTurnRows(gridId, grid);
    }
}

// Gives the place in m_links, or -1 for a link that was not read. Turn rows and route points both
// rely on the -1.
int32_t PlainDijkstra::IndexOf(uint32_t gridId, int32_t link) const {
    auto it = m_linkIndex.find(LinkId(gridId, link));
    return it == m_linkIndex.end() ? -1 : it->second;
}

// A row of one transition forbids it; a head row of type n and the n - 1 rows after it name a run of
// n + 1 links (the head's first link, then each row's second link). Only rows for cars without a time
// or a condition count.
void PlainDijkstra::ReadTurnRows(uint32_t gridId, const GridRef& grid) {
    const TurnDataView rows(grid);
    const int32_t count = int32_t(rows.RecordCount());
    for (int32_t r = 0; r < count;) {
        const TurnDataRecord head = rows.Get(r);
        // The lower bound of 1 makes a row of type 0 a single transition and guarantees that r
        // moves forward.
        const int32_t n = std::max<int32_t>(1, int32_t(head.Type()));
        // Taken from the head row alone; the rows after it supply nothing but links.
        const bool applies = (head.condition & kCarBit) != 0 && head.timeRow == 0 && head.specRestrRow == 0;
        // The first link belongs to the grid being read, while later ones carry their own grid in
        // toGrid. A head of type 2 with links 4 to 7, followed by a row leading to 9, gives the
        // run {4, 7, 9}.
        std::vector<int32_t> run{IndexOf(gridId, head.fromLink)};
        for (int32_t k = r; k < r + n && k < count; ++k) {
            const TurnDataRecord row = rows.Get(k);
            run.push_back(IndexOf(row.toGrid, int32_t(row.ToLink())));
        }
        // Must come before the continue below: the rows of a skipped run would otherwise be read
        // as heads of their own.
        r += n;
        // One unknown link drops the whole run, since -1 can never match a driven link.
        if (!applies || std::find(run.begin(), run.end(), -1) != run.end()) continue;
        if (run.size() == 2) {
            m_forbiddenTurns.insert((uint64_t(uint32_t(run[0])) << 32) | uint32_t(run[1]));
        } else {
            // Reads run[0] and the new sequence's index before the next line moves the run away.
            m_sequencesFrom[run[0]].push_back(int32_t(m_sequences.size()));
            m_sequences.push_back(std::move(run));
        }
    }
}

// Returns an empty list when the set has no level-0 index. The ids are copied out because the
// array that collects them is local.
std::vector<uint32_t> PlainDijkstra::Level0Grids(const GridIndexSet& indexes) {
    std::vector<uint32_t> out;
    GridIndex* level0 = indexes.ForLevel(0);
    if (!level0) return out;
    CDynArray<uint32_t> ids;
    level0->CollectGridIds(ids, 0);
    out.assign(ids.Data(), ids.Data() + ids.Count());
    return out;
}

// Dijkstra over directed links instead of junctions, so that turn rows and U-turns can be judged
// from the link just driven. The end points are not states of their own: a route is closed by
// adding the share of an end link to the state before it. Points on unknown links are ignored, and
// if none remain on one side the result is kUnreachable.
double PlainDijkstra::ShortestLegal(const std::vector<LinkPoint>& from, const std::vector<LinkPoint>& to,
                                    std::vector<PlainLinkKey>* path, std::vector<bool>* along) const {
    if (path) path->clear();
    if (along) along->clear();
    // A state is a link driven one way (2 x index + 1 when against its stored direction), standing at
    // the junction it ends at, with the forbidden run it may be part of: run and the links matched.
    struct State {
        int32_t directed;
        int32_t run;
        int32_t matched;
        bool operator==(const State&) const = default;
    };
    struct StateHash {
        size_t operator()(const State& s) const {
            // Collisions are harmless here, as the defaulted equality compares the three fields.
            return std::hash<uint64_t>()((uint64_t(uint32_t(s.directed)) << 32) ^
                                         (uint64_t(uint32_t(s.run)) << 8) ^ uint64_t(uint32_t(s.matched)));
        }
    };
    struct Target {
        int32_t link;
        double share[2]; // along, against; negative: not that way
    };
    std::vector<Target> targets;
    for (const LinkPoint& p : to) {
        const int32_t i = IndexOf(p.gridId, p.link);
        if (i < 0) continue;
        const Link& l = m_links[size_t(i)];
        const double f = p.position / kPositionScale;
        // For a position of 2500 on a link of length 1000 the shares are 250 along and 750
        // against. A link open only along its stored direction gets 250 and -1.
        targets.push_back({i, {l.forward ? f * l.length : -1.0, l.backward ? (1.0 - f) * l.length : -1.0}});
    }
    // Several end points may lie on one link, so the smallest share for that direction wins; -1
    // means no end point can be reached that way.
    auto targetShare = [&](int32_t link, int32_t direction) {
        double best = -1.0;
        for (const Target& t : targets)
            if (t.link == link && t.share[direction] >= 0 && (best < 0 || t.share[direction] < best))
                best = t.share[direction];
        return best;
    };
    // The run a link begins or continues; matched == size: the run is complete (forbidden).
    auto advance = [&](const State& s, int32_t link) -> std::pair<int32_t, int32_t> {
        // With the run {4, 7, 9} and one link matched, link 7 raises the count to 2 and link 9 to
        // 3, the full size. The index stays in range because a full match is refused before it is
        // queued.
        if (s.run >= 0 && m_sequences[size_t(s.run)][size_t(s.matched)] == link)
            return {s.run, s.matched + 1};
        auto it = m_sequencesFrom.find(link);
        if (it != m_sequencesFrom.end()) return {it->second.front(), 1};
        return {-1, 0};
    };

    double best = kUnreachable;
    // The state before the last link, that link and the way it is driven.
    std::pair<State, int32_t> bestEnd{{-1, -1, 0}, -1};
    int32_t bestEndDirection = 0;
    std::unordered_map<State, double, StateHash> dist;
    std::unordered_map<State, State, StateHash> previous;
    using Item = std::pair<double, State>;
    // States have no order of their own, so this compares lengths alone; reversed, it puts the
    // shortest at the top.
    auto later = [](const Item& a, const Item& b) { return a.first > b.first; };
    std::priority_queue<Item, std::vector<Item>, decltype(later)> open(later);
    // Records a state when its length improves. The older queue entry is not removed and is
    // discarded later through done. A state without an entry in previous is a start, where the
    // path walk ends.
    auto reach = [&](const State& s, double d, const State* before) {
        auto it = dist.find(s);
        if (it != dist.end() && it->second <= d) return;
        dist[s] = d;
        if (before)
            previous[s] = *before;
        else
            previous.erase(s);
        open.push({d, s});
    };
    for (const LinkPoint& p : from) {
        const int32_t i = IndexOf(p.gridId, p.link);
        if (i < 0) continue;
        const Link& l = m_links[size_t(i)];
        const double f = p.position / kPositionScale;
        for (const LinkPoint& q : to)
            if (IndexOf(q.gridId, q.link) == i) {
                const double g = q.position / kPositionScale;
                // Start and end on the same link: moving from 0.75 to 0.25 needs the backward
                // direction and costs half the length. Equal positions pass with either direction
                // and cost 0.
                if ((g >= f && l.forward) || (g <= f && l.backward)) {
                    const double d = std::abs(g - f) * l.length;
                    if (best < 0 || d < best) {
                        best = d;
                        bestEnd = {{-1, -1, 0}, i};
                        bestEndDirection = g >= f && l.forward ? 0 : 1;
                    }
                }
            }
        // A run of -1 lets advance begin a run at the start link but not continue one.
        State start{0, -1, 0};
        const auto [run, matched] = advance(start, i);
        // From 0.3 along a link of length 1000, its far end is 700 away and its stored start 300.
        // The cars flag is not asked here, so a route may start on a link closed to cars.
        if (l.forward) reach({2 * i, run, matched}, (1.0 - f) * l.length, nullptr);
        if (l.backward) reach({2 * i + 1, run, matched}, f * l.length, nullptr);
    }
    std::unordered_set<State, StateHash> done;
    while (!open.empty()) {
        const auto [d, s] = open.top();
        open.pop();
        // Lengths leave the queue in rising order and shares are never negative, so nothing still
        // queued can beat best.
        if (best >= 0 && d >= best) break;
        if (!done.insert(s).second) continue;
        // Undoes the packing: 7 is link 3 driven against its stored direction, and so stands at
        // the link's from junction.
        const int32_t link = s.directed / 2;
        const Link& arrived = m_links[size_t(link)];
        const int32_t junction = s.directed % 2 ? arrived.from : arrived.to;
        for (const Arc& a : m_arcs[size_t(junction)]) {
            const Link& next = m_links[size_t(a.link)];
            // An arc stores no direction, so it is worked out from the end of the link that it
            // leaves.
            const int32_t direction = next.from == junction && next.forward && a.to == next.to ? 0 : 1;
            if (a.link == link && m_degree[size_t(junction)] > 1) continue; // a U-turn but at a dead end
            // Keyed by the two links alone, without the way they are driven.
            if (m_forbiddenTurns.count((uint64_t(uint32_t(link)) << 32) | uint32_t(a.link))) continue;
            const auto [run, matched] = advance(s, a.link);
            // The link that would complete a forbidden run is neither driven on nor accepted as
            // the end link.
            if (run >= 0 && matched == int32_t(m_sequences[size_t(run)].size())) continue;
            const double share = targetShare(a.link, direction);
            if (share >= 0 && (best < 0 || d + share < best)) {
                best = d + share;
                bestEnd = {s, a.link};
                bestEndDirection = direction;
            }
            // Comes after the end test and before the state is queued: a link closed to cars may
            // finish a route but is never driven through.
            if (!next.cars) continue;
            reach({2 * a.link + direction, run, matched}, d + a.length, &s);
        }
    }
    // The path is collected from the end back to the start and then reversed. along is filled only
    // when path is given too.
    if (path && bestEnd.second >= 0) {
        path->push_back(m_links[size_t(bestEnd.second)].key);
        if (along) along->push_back(bestEndDirection == 0);
        if (bestEnd.first.directed >= 0 && dist.count(bestEnd.first)) {
            State s = bestEnd.first;
            for (;;) {
                path->push_back(m_links[size_t(s.directed / 2)].key);
                if (along) along->push_back(s.directed % 2 == 0);
                auto it = previous.find(s);
                if (it == previous.end()) break;
                s = it->second;
            }
        }
        std::reverse(path->begin(), path->end());
        if (along) std::reverse(along->begin(), along->end());
    }
    return best;
}

// Points into m_links, which does not change after construction, so the pointer stays valid for
// the object's life.
const PlainDijkstra::Link* PlainDijkstra::Find(uint32_t gridId, int32_t link) const {
    auto it = m_linkIndex.find(LinkId(gridId, link));
    return it == m_linkIndex.end() ? nullptr : &m_links[size_t(it->second)];
}

// Dijkstra over junctions: both ends of the start link are seeded with their partial lengths, the
// network is labelled, and the end link's share is added last. path is emptied even when no route
// is found.
double PlainDijkstra::Shortest(const LinkPoint& from, const LinkPoint& to,
                               std::vector<PlainLinkKey>* path) const {
    if (path) path->clear();
    const Link* s = Find(from.gridId, from.link);
    const Link* t = Find(to.gridId, to.link);
    if (!s || !t) return kUnreachable;
    const double fs = from.position / kPositionScale, ft = to.position / kPositionScale;

    double best = kUnreachable;
    // Along the one link, without leaving it.
    if (s == t && ((ft >= fs && s->forward) || (ft <= fs && s->backward))) {
        // Not yet the answer: a way round through the network replaces it below if it is shorter.
        best = std::abs(ft - fs) * s->length;
        if (path) path->push_back(s->key);
    }

    // Junctions reached from the start point, then the network, then onto the end link.
    std::vector<double> dist(m_nodeCount, -1.0);
    std::vector<int32_t> viaLink(m_nodeCount, -1), viaNode(m_nodeCount, -1);
    using Item = std::pair<double, int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    auto reach = [&](int32_t node, double d, int32_t link, int32_t prev) {
        if (dist[size_t(node)] >= 0 && dist[size_t(node)] <= d) return;
        dist[size_t(node)] = d;
        viaLink[size_t(node)] = link;
        viaNode[size_t(node)] = prev;
        open.push({d, node});
    };
    const int32_t startLink = int32_t(s - m_links.data());
    if (s->forward) reach(s->to, (1.0 - fs) * s->length, startLink, -1);
    if (s->backward) reach(s->from, fs * s->length, startLink, -1);
    std::vector<bool> done(m_nodeCount, false);
    while (!open.empty()) {
        const auto [d, node] = open.top();
        open.pop();
        // Drops the outdated entries that reach leaves in the queue when a junction improves.
        if (done[size_t(node)]) continue;
        done[size_t(node)] = true;
        for (const Arc& a : m_arcs[size_t(node)])
            reach(a.to, d + a.length, a.link, node);
    }

    // Stays -1 while the way along the one link is best, and then path keeps the single link
    // pushed above.
    int32_t endNode = -1;
    auto arrive = [&](int32_t node, double share) {
        if (dist[size_t(node)] < 0) return;
        const double d = dist[size_t(node)] + share * t->length;
        if (best < 0 || d < best) {
            best = d;
            endNode = node;
        }
    };
    // Entering at the stored start costs the share up to the point; entering at the other end
    // costs the rest.
    if (t->forward) arrive(t->from, ft);
    if (t->backward) arrive(t->to, 1.0 - ft);

    if (path && endNode >= 0) {
        path->clear();
        path->push_back(t->key);
        // Each step adds the link that led to the junction, and the last one adds the start link.
        // A route that leaves a one-way link and comes round to it again therefore lists that link
        // twice.
        for (int32_t n = endNode; n >= 0; n = viaNode[size_t(n)])
            path->push_back(m_links[size_t(viaLink[size_t(n)])].key);
        std::reverse(path->begin(), path->end());
    }
    return best;
}

double PlainDijkstra::Shortest(const StopRecord& from, const StopRecord& to) const {
    // Checked before the cast to uint32_t, which would turn -1 into a grid id.
    if (from.Grid[0] == -1 || to.Grid[0] == -1) return kUnreachable;
    return Shortest(LinkPoint{uint32_t(from.Grid[0]), from.Link[0], from.Percent[0]},
                    LinkPoint{uint32_t(to.Grid[0]), to.Link[0], to.Percent[0]});
}

// Runs a full search for each pair of candidates. The candidates end at the first slot whose Grid
// is -1. When no pair is connected, both slot outputs keep the values the caller put in.
double PlainDijkstra::ShortestOverCandidates(const StopRecord& from, const StopRecord& to, double snapFactor,
                                             int* fromSlot, int* toSlot) const {
    double best = kUnreachable;
    for (int i = 0; i < StopRecord::kLinkSlots && from.Grid[i] != -1; ++i)
        for (int j = 0; j < StopRecord::kLinkSlots && to.Grid[j] != -1; ++j) {
            const double network = Shortest(LinkPoint{uint32_t(from.Grid[i]), from.Link[i], from.Percent[i]},
                                            LinkPoint{uint32_t(to.Grid[j]), to.Link[j], to.Percent[j]});
            // Must come before the snap distances are added: -1 plus 1.2 x 30 would pass for a
            // length of 35.
            if (network < 0) continue;
            const double d = network + snapFactor * (double(from.Distance[i]) + double(to.Distance[j]));
            // On a tie the pair met first stays, which favours the lower slots.
            if (best >= 0 && d >= best) continue;
            best = d;
            if (fromSlot) *fromSlot = i;
            if (toSlot) *toSlot = j;
        }
    return best;
}

} // namespace routetest
