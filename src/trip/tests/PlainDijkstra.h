// A reference for route lengths: the plain shortest distance over the level-0 road links of an
// installed data set, read straight from the grids (Node Coords, Link Base, Link Info) and searched
// with a textbook Dijkstra on its own small graph. It shares nothing with the route engine's levels,
// graph or search, so a route the engine finds can be checked against it.
//
// Links are driven the ways their Link Base direction bits open (a closed link not at all); lengths
// are Link Info's thousandths of a mile. `Shortest` ignores turn restrictions and costs other than
// length, so it is never longer than any legal route between the same two points; `ShortestLegal` is
// what a car may drive: links open to cars (a closed one only where the route starts or ends), the
// grids' Turn Data rows for cars (single turns and sequences), and no U-turn but at a dead end. Border
// nodes of neighbouring grids that lie on the same point are one junction. One owner, one thread.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dqorutil/StopRecord.h"
#include "grid/GridRef.h"
#include "trip/TripGrid.h"

class GridIndexSet;

namespace routetest {

// A point on a link: position in ten-thousandths of its length from its stored start.
struct LinkPoint {
    uint32_t gridId;
    int32_t link;
    uint16_t position;
};

struct PlainLinkKey {
    uint32_t gridId;
    int32_t link;
    bool operator==(const PlainLinkKey&) const = default;
};

class PlainDijkstra {
public:
    static constexpr double kUnreachable = -1.0;

    // Reads the links of the grids (level 0) through the opener.
    PlainDijkstra(const std::vector<uint32_t>& gridIds, TripGridOpener opener);
    // Every level-0 grid of the index set.
    static std::vector<uint32_t> Level0Grids(const GridIndexSet& indexes);

    // Thousandths of a mile along the network from one point to the other (the shares of the first
    // and last links included; nothing for the way from a stop to its link), or kUnreachable. path,
    // when given, receives the links driven in order.
    double Shortest(const LinkPoint& from, const LinkPoint& to,
                    std::vector<PlainLinkKey>* path = nullptr) const;
    // Between the stops' nearest candidates (slot 0). The other slots are left out: they lie further
    // from their stop, and a pair of them sharing a link would answer a few metres for stops far apart;
    // the snap distances are not added.
    double Shortest(const StopRecord& from, const StopRecord& to) const;
    // The least network length plus snapFactor times both snap distances over every pair of the stops'
    // candidates (slots while Grid is not -1), and the slots that give it: a stop whose nearest link
    // leads nowhere (a one-way street cut off at the extract's edge) is still reached by its others.
    double ShortestOverCandidates(const StopRecord& from, const StopRecord& to, double snapFactor,
                                  int* fromSlot = nullptr, int* toSlot = nullptr) const;

    // The least length a car drives from any of the start points to any of the end points (several
    // points when a stop lies where links meet), or kUnreachable; path as above.
    // along, when given, says for each link of the path whether it is driven along its stored direction.
    double ShortestLegal(const std::vector<LinkPoint>& from, const std::vector<LinkPoint>& to,
                         std::vector<PlainLinkKey>* path = nullptr, std::vector<bool>* along = nullptr) const;

    size_t LinkCount() const { return m_links.size(); }
    size_t NodeCount() const { return m_nodeCount; }

private:
    struct Link {
        PlainLinkKey key;
        int32_t from, to; // junctions
        bool forward, backward;
        double length;
        bool cars; // open to cars (Link Routing)
    };
    struct Arc {
        int32_t to;
        int32_t link;
        double length;
    };

    const Link* Find(uint32_t gridId, int32_t link) const;
    int32_t IndexOf(uint32_t gridId, int32_t link) const;
    void ReadTurnRows(uint32_t gridId, const GridRef& grid);

    std::vector<Link> m_links;
    std::unordered_map<uint64_t, int32_t> m_linkIndex; // grid id << 32 | link
    std::vector<std::vector<Arc>> m_arcs;              // out-arcs per junction
    size_t m_nodeCount = 0;
    std::vector<int32_t> m_degree;                 // links at each junction
    std::unordered_set<uint64_t> m_forbiddenTurns; // from link index << 32 | to link index
    std::vector<std::vector<int32_t>> m_sequences; // forbidden runs of link indexes
    std::unordered_map<int32_t, std::vector<int32_t>> m_sequencesFrom; // by their first link
};

} // namespace routetest
