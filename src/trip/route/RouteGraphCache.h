// Route graphs kept from one route to the next. A level's graph depends only on its grids (in list
// order), its level flags and the data set's vendor rules, and every route over the same area makes the
// same graphs again; the cache keeps a copy of each, as built before any turn of the trip was marked,
// with the level's grid counts.
//
// An entry holds a reference on every grid blob the graph was read from (the layer-2 grid of each of
// the level's grids and, above level 0, the layer-1 grid), and a look-up compares the blobs the level's
// opener serves now with them: a held blob cannot be freed and its address reused, so equal addresses
// are the same grid data, and a grid that was read again (another data set, an override applied, a
// grid evicted and loaded again) is a miss. Monument levels, whose builders read grids their monuments
// name, and levels with a grid the builder refused (its message is shown each time) are not kept.
//
// Bounded: kMaxEntries graphs and kMaxBytes of them (the least recently used go first; a graph larger
// than the limit is not kept). A full cache keeps a graph only when it is built a second time while
// its key is among the last kRecentKeys refused: most graphs of a large map are built once in a long
// while, and copying each of them in would push out the graphs that routes ask for again and again.
// One cache for the process, owned by the Trip module; every operation takes its lock. A graph found
// is not copied: the level's graph reads the kept one's arrays (its edge words copied only when the
// trip's timed turns mark them), which stay, outside the bound, until the last graph reading them goes,
// even once their entry was dropped. Clear drops everything (a new grid opener), the link costs kept
// beside the graphs (Costs, LinkCostCache.h) too: they hold the same grids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "grid/GridRef.h"
#include "trip/TripGrid.h"
#include "trip/route/LevelGrids.h"
#include "trip/route/LinkCostCache.h"

class RouteGraph;

class RouteGraphCache {
public:
    static constexpr uint32_t kMaxEntries = 16;
    static constexpr size_t kMaxBytes = size_t(48) << 20;
    static constexpr uint32_t kRecentKeys = 64;

    // The grids a level's graph is read from, opened now through the level's opener.
    class Sources {
    public:
        Sources(const LevelGridList& grids, TripGridOpener opener);
        // Every grid opened anew serves the same blob as when these were opened.
        bool Unchanged(const LevelGridList& grids, TripGridOpener opener) const;
        const std::vector<GridRef>& Blobs() const { return m_blobs; }
        // The rows of the Link Base tables of the list's routing (layer-2) grids: the level's links,
        // unless the builder refuses one of them.
        size_t LinkRows(const LevelGridList& grids) const;

    private:
        std::vector<GridRef> m_blobs;
    };

    RouteGraphCache() = default;
    ~RouteGraphCache();
    RouteGraphCache(const RouteGraphCache&) = delete;
    RouteGraphCache& operator=(const RouteGraphCache&) = delete;

    // The kept graph of these grids, flags and sources shared by graph (true), the list's counts set
    // from it; false, with graph and list as they were, when none is kept.
    bool Find(LevelGridList& grids, uint8_t levelFlags, bool vendorRules, TripGridOpener opener,
              const Sources& sources, RouteGraph& graph);
    // Whether Store would keep a graph of these grids and flags: always while the cache has room for
    // it, else only when the same key was refused lately (a refusal is remembered).
    bool Admits(const LevelGridList& grids, uint8_t levelFlags, bool vendorRules, TripGridOpener opener,
                size_t bytes);
    // Keeps a copy of the graph built from the list's grids (with their counts) and sources.
    void Store(const LevelGridList& grids, uint8_t levelFlags, bool vendorRules, TripGridOpener opener,
               const Sources& sources, const RouteGraph& graph);
    void Clear();
    LinkCostCache& Costs() { return m_costs; }

    uint32_t Count();
    size_t Bytes();
    // Look-ups answered from the cache and not, since it was made.
    uint64_t Hits();
    uint64_t Misses();

    // The Trip module's cache (installed by the module while it runs); null when there is none.
    static RouteGraphCache* Shared();
    static void Install(RouteGraphCache* cache);

private:
    struct Entry;
    std::shared_ptr<Entry> Match(const LevelGridList& grids, uint8_t levelFlags, bool vendorRules,
                                 TripGridOpener opener, const Sources& sources);

    std::mutex m_lock;
    std::vector<std::shared_ptr<Entry>> m_entries; // most recently used first
    // Keys (never 0) of the graphs a full cache refused last, oldest overwritten first.
    uint64_t m_refused[kRecentKeys] = {};
    uint32_t m_nextRefused = 0;
    size_t m_bytes = 0;
    uint64_t m_hits = 0;
    uint64_t m_misses = 0;
    LinkCostCache m_costs;
};
