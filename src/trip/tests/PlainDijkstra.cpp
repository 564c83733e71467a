#include "PlainDijkstra.h"

#include <algorithm>
#include <functional>
#include <map>
#include <queue>
#include <utility>

#include "grid/GridIndex.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/NodeCoordsRecord.h"

namespace routetest {

namespace {

constexpr double kPositionScale = 10000.0;
constexpr uint32_t kOpenFromTo = 1;
constexpr uint32_t kOpenToFrom = 2;

uint64_t LinkId(uint32_t gridId, int32_t link) {
    return (uint64_t(gridId) << 32) | uint32_t(link);
}

} // namespace

PlainDijkstra::PlainDijkstra(const std::vector<uint32_t>& gridIds, TripGridOpener opener) {
    std::map<std::pair<int32_t, int32_t>, int32_t> borderJunctions;
    int32_t junctions = 0;
    for (uint32_t gridId : gridIds) {
        GridRef grid;
        if (opener(gridId, grid) != kGridDone) continue;
        const NodeCoordsView nodes(grid);
        const LinkBaseView bases(grid);
        const LinkInfoView infos(grid);
        std::vector<int32_t> junctionOf(nodes.RecordCount());
        for (uint32_t n = 0; n < nodes.RecordCount(); ++n) {
            const NodeCoordsRecord node = nodes.Get(int32_t(n));
            if (node.borderMark == 0) {
                junctionOf[n] = junctions++;
                continue;
            }
            auto [it, added] = borderJunctions.emplace(std::make_pair(node.x, node.y), junctions);
            if (added) ++junctions;
            junctionOf[n] = it->second;
        }
        for (uint32_t l = 0; l < bases.RecordCount(); ++l) {
            const LinkBaseRecord base = bases.Get(int32_t(l));
            if (base.fromNode >= junctionOf.size() || base.toNode >= junctionOf.size()) continue;
            const uint32_t open = base.Directions();
            Link link{{gridId, int32_t(l)},      junctionOf[base.fromNode],
                      junctionOf[base.toNode],   (open & kOpenFromTo) != 0,
                      (open & kOpenToFrom) != 0, double(infos.Get(int32_t(l)).Length())};
            m_linkIndex[LinkId(gridId, int32_t(l))] = int32_t(m_links.size());
            m_links.push_back(link);
        }
    }
    m_nodeCount = size_t(junctions);
    m_arcs.resize(m_nodeCount);
    for (size_t i = 0; i < m_links.size(); ++i) {
        const Link& l = m_links[i];
        if (l.forward) m_arcs[size_t(l.from)].push_back({l.to, int32_t(i), l.length});
        if (l.backward) m_arcs[size_t(l.to)].push_back({l.from, int32_t(i), l.length});
    }
}

std::vector<uint32_t> PlainDijkstra::Level0Grids(const GridIndexSet& indexes) {
    std::vector<uint32_t> out;
    GridIndex* level0 = indexes.ForLevel(0);
    if (!level0) return out;
    CDynArray<uint32_t> ids;
    level0->CollectGridIds(ids, 0);
    out.assign(ids.Data(), ids.Data() + ids.Count());
    return out;
}

const PlainDijkstra::Link* PlainDijkstra::Find(uint32_t gridId, int32_t link) const {
    auto it = m_linkIndex.find(LinkId(gridId, link));
    return it == m_linkIndex.end() ? nullptr : &m_links[size_t(it->second)];
}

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
        if (done[size_t(node)]) continue;
        done[size_t(node)] = true;
        for (const Arc& a : m_arcs[size_t(node)])
            reach(a.to, d + a.length, a.link, node);
    }

    int32_t endNode = -1;
    auto arrive = [&](int32_t node, double share) {
        if (dist[size_t(node)] < 0) return;
        const double d = dist[size_t(node)] + share * t->length;
        if (best < 0 || d < best) {
            best = d;
            endNode = node;
        }
    };
    if (t->forward) arrive(t->from, ft);
    if (t->backward) arrive(t->to, 1.0 - ft);

    if (path && endNode >= 0) {
        path->clear();
        path->push_back(t->key);
        for (int32_t n = endNode; n >= 0; n = viaNode[size_t(n)])
            path->push_back(m_links[size_t(viaLink[size_t(n)])].key);
        std::reverse(path->begin(), path->end());
    }
    return best;
}

double PlainDijkstra::Shortest(const StopRecord& from, const StopRecord& to) const {
    if (from.Grid[0] == -1 || to.Grid[0] == -1) return kUnreachable;
    return Shortest(LinkPoint{uint32_t(from.Grid[0]), from.Link[0], from.Percent[0]},
                    LinkPoint{uint32_t(to.Grid[0]), to.Link[0], to.Percent[0]});
}

double PlainDijkstra::ShortestOverCandidates(const StopRecord& from, const StopRecord& to, double snapFactor,
                                             int* fromSlot, int* toSlot) const {
    double best = kUnreachable;
    for (int i = 0; i < StopRecord::kLinkSlots && from.Grid[i] != -1; ++i)
        for (int j = 0; j < StopRecord::kLinkSlots && to.Grid[j] != -1; ++j) {
            const double network = Shortest(LinkPoint{uint32_t(from.Grid[i]), from.Link[i], from.Percent[i]},
                                            LinkPoint{uint32_t(to.Grid[j]), to.Link[j], to.Percent[j]});
            if (network < 0) continue;
            const double d = network + snapFactor * (double(from.Distance[i]) + double(to.Distance[j]));
            if (best >= 0 && d >= best) continue;
            best = d;
            if (fromSlot) *fromSlot = i;
            if (toSlot) *toSlot = j;
        }
    return best;
}

} // namespace routetest
