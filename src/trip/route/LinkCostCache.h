// Link costs kept from one route to the next. The costing prices every link of a level's grids for
// each route, and two routes of one trip setting over the same grids price them alike: what a link
// costs depends on its grid's tables, the trip's options and road speeds, the cost parameters, the
// region tables, the level's tag flag, whether the leg leaves a congestion zone, and the avoid flags.
// The cache keeps one grid's arrays (forward and reverse cost, length, jurisdiction, penalty bits) per
// costing context (all of the above but the grid) and only for costings whose avoid flags are all
// clear, so the avoid store takes no part in the key.
//
// Two things are not kept but made again on every use: the special restrictions, which depend on the
// clock (the entry lists each link that has such a row, with what its costs are made from, so that
// the costing adds the restriction's penalty the same way it does while pricing), and the cost
// parameters' current selection, which the pricing moves on its way (the entry holds the selection
// it started from in its key and the one it left; a later grid is priced from there).
//
// An entry holds a reference on the two grid blobs its links were read from (the layer-2 routing grid
// and the layer-1 attribute grid); a look-up compares the blobs the level opens now with them, so a
// grid read anew is a miss, as in the graph cache. Bounded: kMaxBytes of arrays and kMaxContexts
// costing contexts; past either everything is dropped and filled again. Every operation takes the
// lock; entries do not change once kept and are read outside it. The entries lie in one open table
// probed linearly (at most half full, never an entry taken out alone): a look-up for each grid of
// every level reads one slot, where a chained map followed two pointers and divided by its bucket
// count at each node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "grid/GridRef.h"
#include "trip/route/RouteCostParams.h"

class LinkCostCache {
public:
    static constexpr size_t kMaxBytes = size_t(64) << 20;
    static constexpr uint32_t kMaxContexts = 8;

    // A link a special restriction may close or restrict: its costs before the penalties.
    struct SpecialLink {
        uint32_t link; // within its grid
        uint8_t bits;  // the penalty bits of everything but the special restrictions
        bool ferry;    // the ferry boarding cost is added after the penalties
        uint32_t roadClass;
        uint32_t restrictedLength; // thousandths of a mile of its pieces with the restricted bit
        double forward;
        double reverse;
        double ferryCost;
    };

    // One grid's links as priced without the special restrictions.
    struct GridCosts {
        std::vector<int32_t> forward;
        std::vector<int32_t> reverse;
        std::vector<int32_t> length;
        std::vector<uint8_t> jurisdiction;
        std::vector<uint8_t> penalty;
        std::vector<SpecialLink> special;
        RouteCostParams::Selection endSelection{};
        size_t Bytes() const;
    };

    struct GridKey {
        uint64_t context;
        uint32_t gridId;
        uint8_t flags; // the level's own switches (tagged, leaving a zone)
        RouteCostParams::Selection start;
        bool operator==(const GridKey& o) const {
            return context == o.context && gridId == o.gridId && flags == o.flags && start.selected == o.start.selected &&
                   start.setIndex == o.start.setIndex && start.jurisdiction == o.start.jurisdiction;
        }
    };

    LinkCostCache() = default;
    LinkCostCache(const LinkCostCache&) = delete;
    LinkCostCache& operator=(const LinkCostCache&) = delete;

    // The number of the costing context of these values and parameters (equal when PricesAs), made
    // when new; 0 when it could not be kept.
    uint64_t Context(const std::vector<int64_t>& values, const RouteCostParams& params);
    // The grid's costs kept under the key and read from these blobs, or null.
    std::shared_ptr<const GridCosts> Find(const GridKey& key, const GridRef& routing, const GridRef& attribute);
    void Store(const GridKey& key, const GridRef& routing, const GridRef& attribute,
               std::shared_ptr<const GridCosts> costs);
    void Clear();

    size_t Bytes();
    uint64_t Hits();
    uint64_t Misses();

private:
    struct KnownContext {
        uint64_t id;
        std::vector<int64_t> values;
        std::unique_ptr<RouteCostParams> params;
    };
    struct Entry {
        GridRef routing;
        GridRef attribute;
        std::shared_ptr<const GridCosts> costs;
    };
    struct Slot {
        uint64_t hash = 0; // 0: empty
        GridKey key{};
        Entry entry;
    };
    static constexpr size_t kFirstSlots = 256;

    static uint64_t HashOf(const GridKey& k);
    // The slot holding the key, or the empty one where it would go (the table has slots).
    Slot& SlotOf(const GridKey& key, uint64_t hash);
    // Twice the slots (at first kFirstSlots), every entry placed again.
    void Grow();
    void DropAll(std::vector<Entry>* dropped);

    std::mutex m_lock;
    std::vector<KnownContext> m_contexts;
    uint64_t m_nextContext = 1;
    std::vector<Slot> m_slots; // a power of two of them, or none
    size_t m_used = 0;
    size_t m_bytes = 0;
    uint64_t m_hits = 0;
    uint64_t m_misses = 0;
};
