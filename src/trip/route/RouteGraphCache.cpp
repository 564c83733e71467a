/*
 * Keeps copies of built route graphs so that a later search over the same grids can read them
 * instead of building them again. The steps follow one another: Sources opens the grid blobs, Find
 * looks for a graph made from them, and after a miss and a build Admits says whether a copy is
 * worth making and Store makes it. Find and Store both go through Match, which compares entries in
 * full and keeps them in order of use. One mutex guards the entries, the refused keys and the
 * counters, while graphs are copied and shared outside it.
 */
#include "trip/route/RouteGraphCache.h"

#include <atomic>

#include "grid/GridId.h"
#include "grid/LinkBaseRecord.h"
#include "trip/route/RouteGraph.h"

namespace {

// Owns nothing: whoever installs a cache must keep it alive while Shared can still hand it out.
std::atomic<RouteGraphCache*> g_shared{nullptr};

bool AboveLevel0(uint32_t gridId) {
    return GridLevel(gridId) != 0;
}

// What a graph is kept under but its blobs, folded into a word that is never 0.
uint64_t KeyOf(const LevelGridList& grids, uint8_t levelFlags, bool vendorRules, TripGridOpener opener) {
    uint64_t h =
        uint64_t(reinterpret_cast<uintptr_t>(opener)) ^ (uint64_t(levelFlags) << 1) ^ uint64_t(vendorRules);
    // Multiplying after each id makes the order of the grids count, as it does in Match.
    for (uint32_t k = 0; k < grids.Count(); ++k)
        h = (h ^ grids.Entry(k).gridId) * 0x9E3779B97F4A7C15ull;
    // The set low bit keeps a key apart from 0, which marks a free slot in m_refused. Two graphs
    // may share a key; that merely admits one of them sooner, because Match compares the fields
    // themselves.
    return (h ^ (h >> 31)) | 1;
}

} // namespace

struct RouteGraphCache::Entry {
    Entry() : graph(std::make_shared<RouteGraph>(SearchMemory(nullptr))) {}

    TripGridOpener opener = nullptr;
    uint8_t levelFlags = 0;
    bool vendorRules = false;
    // Serves twice: Match compares the ids, and Find writes the counts back into the caller's
    // list.
    std::vector<LevelGrid> grids;
    std::vector<GridRef> blobs;
    // Never changed once kept: routes read its arrays (RouteGraph::ShareFrom).
    std::shared_ptr<RouteGraph> graph;
};

RouteGraphCache::Sources::Sources(const LevelGridList& grids, TripGridOpener opener) {
    m_blobs.reserve(size_t(grids.Count()) * 2);
    // A level-0 grid adds one blob, a grid above it two, layer 2 first. LinkRows walks m_blobs by
    // the same stride, so the two must change together. Three grids above level 0 give six blobs,
    // the layer-2 ones at 0, 2 and 4.
    for (uint32_t k = 0; k < grids.Count(); ++k) {
        const uint32_t id = grids.Entry(k).gridId;
        m_blobs.emplace_back();
        opener(Layer2GridOf(id), m_blobs.back());
        if (!AboveLevel0(id)) continue;
        m_blobs.emplace_back();
        opener(Layer1GridOf(id), m_blobs.back());
    }
}

bool RouteGraphCache::Sources::Unchanged(const LevelGridList& grids, TripGridOpener opener) const {
    const Sources now(grids, opener);
    if (now.m_blobs.size() != m_blobs.size()) return false;
    for (size_t i = 0; i < m_blobs.size(); ++i)
        if (now.m_blobs[i].Blob() != m_blobs[i].Blob()) return false;
    return true;
}

size_t RouteGraphCache::Sources::LinkRows(const LevelGridList& grids) const {
    size_t rows = 0;
    size_t at = 0;
    for (uint32_t k = 0; k < grids.Count() && at < m_blobs.size(); ++k) {
        LinkBaseView links;
        m_blobs[at].BindTable(links);
        rows += links.RecordCount();
        at += AboveLevel0(grids.Entry(k).gridId) ? 2 : 1;
    }
    return rows;
}

RouteGraphCache::~RouteGraphCache() {
    Clear();
}

// The caller must hold m_lock, since a hit reorders m_entries.
std::shared_ptr<RouteGraphCache::Entry> RouteGraphCache::Match(const LevelGridList& grids, uint8_t levelFlags,
                                                               bool vendorRules, TripGridOpener opener,
                                                               const Sources& sources) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = *m_entries[i];
        if (e.opener != opener || e.levelFlags != levelFlags || e.vendorRules != vendorRules ||
            e.grids.size() != grids.Count() || e.blobs.size() != sources.Blobs().size())
            continue;
        bool same = true;
        for (uint32_t k = 0; same && k < grids.Count(); ++k)
            same = e.grids[k].gridId == grids.Entry(k).gridId;
        for (size_t b = 0; same && b < e.blobs.size(); ++b)
            same = e.blobs[b].Blob() == sources.Blobs()[b].Blob();
        if (!same) continue;
        // This copy keeps the entry alive while erase drops the list's reference. Moving it to the
        // front leaves the least recently used entry at the back, where Store evicts.
        std::shared_ptr<Entry> found = m_entries[i];
        m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
        m_entries.insert(m_entries.begin(), found);
        return found;
    }
    return nullptr;
}

bool RouteGraphCache::Find(LevelGridList& grids, uint8_t levelFlags, bool vendorRules, TripGridOpener opener,
                           const Sources& sources, RouteGraph& graph) {
    // Declared outside the locked block so that the reference outlives it: another thread may
    // evict the entry while ShareFrom and the count loop still read it.
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        entry = Match(grids, levelFlags, vendorRules, opener, sources);
        ++(entry ? m_hits : m_misses);
    }
    // Entries are not changed once kept: the graph reads the kept arrays with no lock.
    if (!entry || !graph.ShareFrom(entry->graph)) return false;
    for (const LevelGrid& g : entry->grids)
        grids.SetGridCounts(g.gridId, g.nodeCount, g.linkCount, g.turnRows, g.conditionalRows);
    return true;
}

bool RouteGraphCache::Admits(const LevelGridList& grids, uint8_t levelFlags, bool vendorRules,
                             TripGridOpener opener, size_t bytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Nothing is reserved by this answer; Store applies the limits again under its own lock.
    if (m_entries.size() < kMaxEntries && m_bytes + bytes <= kMaxBytes) return true;
    const uint64_t key = KeyOf(grids, levelFlags, vendorRules, opener);
    for (uint64_t& seen : m_refused) {
        if (seen != key) continue;
        // Clearing the key uses the refusal up: the next request for this graph in a full cache is
        // refused and remembered anew.
        seen = 0;
        return true;
    }
    m_refused[m_nextRefused] = key;
    // After slot 63 the index returns to 0, so the 65th refusal overwrites the first.
    m_nextRefused = (m_nextRefused + 1) % kRecentKeys;
    return false;
}

void RouteGraphCache::Store(const LevelGridList& grids, uint8_t levelFlags, bool vendorRules, TripGridOpener opener,
                            const Sources& sources, const RouteGraph& graph) {
    if (graph.Bytes() > kMaxBytes) return;
    auto entry = std::make_shared<Entry>();
    entry->opener = opener;
    entry->levelFlags = levelFlags;
    entry->vendorRules = vendorRules;
    entry->grids.assign(grids.Entries(), grids.Entries() + grids.Count());
    entry->blobs = sources.Blobs();
    // Copied before the lock is taken, so other look-ups do not wait for it. A failed copy leaves
    // the cache as it was.
    if (!entry->graph->CopyFrom(graph)) return;
    std::vector<std::shared_ptr<Entry>> dropped;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Another search may have kept the same graph meanwhile.
        if (Match(grids, levelFlags, vendorRules, opener, sources)) return;
        m_entries.insert(m_entries.begin(), entry);
        m_bytes += entry->graph->Bytes();
        while (m_entries.size() > kMaxEntries || m_bytes > kMaxBytes) {
            m_bytes -= m_entries.back()->graph->Bytes();
            dropped.push_back(std::move(m_entries.back()));
            m_entries.pop_back();
        }
    }
    // The blobs of dropped entries are released outside the lock.
}

void RouteGraphCache::Clear() {
    m_costs.Clear();
    // Declared before the guard and so destroyed after it: the lock is already free when the
    // entries are released.
    std::vector<std::shared_ptr<Entry>> dropped;
    std::lock_guard<std::mutex> hold(m_lock);
    dropped.swap(m_entries);
    m_bytes = 0;
}

uint32_t RouteGraphCache::Count() {
    std::lock_guard<std::mutex> hold(m_lock);
    return uint32_t(m_entries.size());
}

size_t RouteGraphCache::Bytes() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bytes;
}

uint64_t RouteGraphCache::Hits() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_hits;
}

uint64_t RouteGraphCache::Misses() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_misses;
}

RouteGraphCache* RouteGraphCache::Shared() {
    // Pairs with the release store in Install: a thread that sees the pointer also sees the cache
    // as it was when installed.
    return g_shared.load(std::memory_order_acquire);
}

void RouteGraphCache::Install(RouteGraphCache* cache) {
    g_shared.store(cache, std::memory_order_release);
}
