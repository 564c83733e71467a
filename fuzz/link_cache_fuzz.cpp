// The link cache's file lies in the save folder between runs: it may be cut short, come from an older
// program or other map data, or be forged. Any bytes are read as the file; nothing may be read
// outside them, a refused file leaves the cache empty, and an accepted one addresses only points and
// links it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dqorutil/CHeap.h"
#include "map/LinkCache.h"

namespace {

bool NoGrid(uint32_t, GridRef&) {
    return false;
}

LinkCache& Cache() {
    // Kept for the whole run: its destructor would save the file.
    static LinkCache* cache = [] {
        auto* c = new LinkCache(int64_t(1) << 20);
        LinkCacheSources sources;
        sources.openGrid = NoGrid;
        sources.useModuleDefaults = false;
        c->SetSources(sources);
        c->SetDataVersion(0);
        return c;
    }();
    return *cache;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LinkCache& cache = Cache();
    const bool taken = cache.Read(data, size);
    if (!taken && (cache.EntryCount() != 0 || cache.LinkTotal() != 0 || cache.Routes().Count() != 0)) std::abort();
    int64_t sum = 0;
    for (uint32_t i = 0; i < cache.EntryCount(); ++i) {
        const LinkCacheGrid* g = cache.EntryAt(i);
        for (uint32_t l = 0; l < g->links.Count(); ++l) {
            const CachedLink& link = g->links[l];
            for (uint32_t p = 0; p < link.shapeCount; ++p) sum += g->points.Data()[link.firstShape + int32_t(p)].x;
            if (link.route) sum += link.route->numberA;
        }
    }
    CDynArray<uint8_t> again;
    if (taken) cache.Write(again);
    return sum == 1 ? 0 : 0;
}
