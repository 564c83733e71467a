/*
 * Builds the prepared grids and shares them through one process-wide cache. Link_GetMatchGrid
 * opens the row grid and, above level 0, its layer-1 twin, then looks the pair up; on a miss it
 * constructs a MatchGrid, whose constructor runs Prepare to flatten the links into arrays and then
 * Index to sort their boxes into buckets. Near answers from those arrays alone. Ownership goes by
 * reference count: the count a grid is born with goes to the caller, and the cache takes another
 * for its slot.
 */
#include "link/MatchGrids.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "grid/CoreLinksRecord.h"
#include "grid/GridId.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/RouteNumRecord.h"
#include "link/LinkShape.h"
#include "link/MapMatch.h"
#include "region/RouteNumber.h"

namespace {

constexpr uint32_t kLayer1 = 0x10000000;
constexpr uint32_t kCachedGrids = 16;
constexpr uint32_t kPointsGrowBy = 1024;
constexpr double kLengthUnitsPerMile = 1200.0;

// A slot with a null grid is empty; a filled one owns a reference to its grid. Row id and both
// blob addresses together form the key.
struct CacheSlot {
    MatchGrid* grid = nullptr;
    uint32_t rowId = 0;
    const GridBlob* rowBlob = nullptr;
    const GridBlob* linkBlob = nullptr;
    // Clock value of the last hit or of the insertion; the smallest one is evicted first.
    uint64_t used = 0;
};

struct Cache {
    std::mutex lock;
    CacheSlot slots[kCachedGrids];
    uint64_t clock = 0;
    bool subscribed = false;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

// Takes the cache lock, which is not recursive, so it must not run on a thread that already holds
// it.
int32_t OnMemoryPressure(uint32_t, CEventPayload*) {
    Link_ClearMatchGrids();
    return 0;
}

} // namespace

MatchLinkAttributes Link_ReadMatchAttributes(const GridRef& grid, uint16_t link) {
    MatchLinkAttributes a;
    const LinkBaseRecord base = LinkBaseView(grid).Get(link);
    a.roadClass = int32_t(base.RoadClass());
    a.form = int32_t(base.Form());
    a.jurisdiction = LinkJurisdictionView(grid).Get(link).country; // byte 0
    if (LinkInfoView(grid).Get(link).NameCount() != 0) {
        a.named = 1;
    } else {
        // Without a name count, only the first route row decides.
        const uint16_t row = LinkRouteNumView(grid).Get(link).routeRows[0];
        const uint32_t code = uint32_t(RouteNumView(grid).Get(row).code);
        // A masked code that is an exact multiple of kRouteTypeFactor has no number part and
        // leaves the link unnamed.
        a.named = (code & region::kRouteTypeNumberMask) % region::kRouteTypeFactor != 0;
    }
    return a;
}

// Half a mile gives 600. Anything under 1/1200 mile, about 1.3 metres, gives 0.
uint32_t Link_MatchSegmentLength(GeoPoint a, GeoPoint b) {
    return uint32_t(GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMiles) * kLengthUnitsPerMile);
}

MatchGrid::MatchGrid(uint32_t rowId, const GridRef& rowGrid, const GridRef& linkGrid)
    : m_rowGrid(rowGrid), m_linkGrid(linkGrid), m_points(kPointsGrowBy), m_measures(kPointsGrowBy) {
    m_linkGridId = GridLevel(rowId) == 0 ? rowId : (rowId & ~kGridLayerMask) | kLayer1;
    // Index needs the complete walk, so it is skipped when Prepare fails.
    m_complete = Prepare(rowGrid, linkGrid) && Index();
}

void MatchGrid::Release() {
    // Acquire-release order makes the thread that drops the last reference see what the others did
    // with the grid before it is destroyed.
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    HeapDelete(this);
}

// Returns false only when an array cannot grow. A row grid without Link Base is a success with no
// rows, which keeps "no data" apart from "no memory".
bool MatchGrid::Prepare(const GridRef& rowGrid, const GridRef& linkGrid) {
    const LinkBaseView rows(rowGrid);
    m_hasRows = rows.IsBound();
    if (!m_hasRows) return true;
    const bool upper = GridLevel(m_linkGridId) != 0;
    const LinkBaseView links(linkGrid);
    const NodeCoordsView nodes(linkGrid);
    const CoreLinksView runs(rowGrid);
    m_rowCount = rows.RecordCount();
    m_linkCount = links.RecordCount();
    if (!m_nodes.SetCount(nodes.RecordCount())) return false;
    for (uint32_t i = 0; i < nodes.RecordCount(); ++i) {
        const NodeCoordsRecord n = nodes.Get(int32_t(i));
        m_nodes[i] = {n.x, n.y};
    }
    CDynArray<GeoPoint> line;
    // Returns true for a link it skips as well as for one it adds; false means memory ran out.
    // Skipped links leave no entry, so a walk position is not a link number.
    const auto add = [&](uint32_t link) {
        if (link >= m_linkCount) return true; // beyond the rows: no link (its default would read as one)
        const LinkBaseRecord base = links.Get(int32_t(link));
        if (base.Directions() == 0) return true;
        // The box below starts from line[0], so an empty polyline has to stop here.
        if (Link_GetPolyline(linkGrid, int32_t(link), line) <= 0 || line.Count() == 0) return true;
        MatchWalkLink w{};
        w.link = uint16_t(link);
        w.directions = uint8_t(base.Directions());
        w.fromListed = base.fromNode < m_nodes.Count();
        w.toListed = base.toNode < m_nodes.Count();
        const NodeCoordsRecord from = nodes.Get(base.fromNode);
        const NodeCoordsRecord to = nodes.Get(base.toNode);
        w.from = {from.x, from.y};
        w.to = {to.x, to.y};
        w.attributes = Link_ReadMatchAttributes(linkGrid, uint16_t(link));
        w.box = {line[0].x, line[0].y, line[0].x, line[0].y};
        for (uint32_t i = 1; i < line.Count(); ++i) {
            w.box.minX = std::min(w.box.minX, line[i].x);
            w.box.minY = std::min(w.box.minY, line[i].y);
            w.box.maxX = std::max(w.box.maxX, line[i].x);
            w.box.maxY = std::max(w.box.maxY, line[i].y);
        }
        // Taken before the points are appended. Points and measures grow by the same amount for
        // each link, so this one offset serves both arrays.
        w.firstPoint = m_points.Count();
        w.pointCount = line.Count();
        // A line of n points has n - 1 segments; the last point gets an all-zero entry so that the
        // two arrays stay index for index.
        for (uint32_t i = 0; i < line.Count(); ++i) {
            MatchSegmentMeasures m{};
            if (i + 1 < line.Count()) {
                const GeoPoint a = line[i];
                const GeoPoint b = line[i + 1];
                m = {Link_MatchSegmentLength(a, b), Link_SegmentAngle(a, b),
                     GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMetres), Link_SegmentAngle(b, a),
                     GeoDistance(b.x, b.y, a.x, a.y, kGeoUnitMetres)};
            }
            if (m_measures.Append(m) == CDynArray<MatchSegmentMeasures>::kFailed) return false;
        }
        MatchCandidate record{};
        record.grid = int32_t(m_linkGridId);
        record.link = w.link;
        record.roadClass = w.attributes.roadClass;
        record.form = w.attributes.form;
        record.jurisdiction = w.attributes.jurisdiction;
        record.named = w.attributes.named;
        record.measured = 1;
        // Walk entry and record are appended together and so share a position. If one append fails
        // the arrays are out of step, but the whole grid is then given up.
        return m_points.Append(line.Data(), line.Count()) != CDynArray<GeoPoint>::kFailed &&
               m_walk.Append(w) != CDynArray<MatchWalkLink>::kFailed &&
               m_records.Append(record) != CDynArray<MatchCandidate>::kFailed;
    };
    for (uint32_t row = 0; row < m_rowCount; ++row) {
        if (!upper) {
            if (!add(row)) return false;
            continue;
        }
        // The link number is summed in 32 bits, so a run reaching past the 16-bit range meets the
        // row check in add instead of wrapping to a low link.
        const CoreLinksRecord run = runs.Get(int32_t(row));
        for (uint32_t i = 0; i < run.linkCount; ++i)
            if (!add(uint32_t(run.firstLink) + i)) return false;
    }
    return true;
}

// Gives the inclusive bucket range a rectangle covers. Index and Near must both use it, or a link
// would be filed under buckets the search never visits.
void MatchGrid::BucketSpan(const GridRect& r, uint32_t* x0, uint32_t* y0, uint32_t* x1, uint32_t* y1) const {
    // The added 1 keeps the size above zero for a single-point extent and puts the maximum
    // coordinate in the last bucket, not one past it.
    const int64_t w = int64_t(m_extent.maxX) - m_extent.minX + 1;
    const int64_t h = int64_t(m_extent.maxY) - m_extent.minY + 1;
    const auto bucket = [](int64_t v, int64_t lo, int64_t size) {
        // With lo 0 and size 3200, 150 falls in bucket 1 and 5000 is clamped to 3199, bucket 31.
        // The product with kBuckets can pass 32 bits, hence int64_t.
        const int64_t b = (std::clamp<int64_t>(v, lo, lo + size - 1) - lo) * kBuckets / size;
        return uint32_t(b);
    };
    *x0 = bucket(r.minX, m_extent.minX, w);
    *x1 = bucket(r.maxX, m_extent.minX, w);
    *y0 = bucket(r.minY, m_extent.minY, h);
    *y1 = bucket(r.maxY, m_extent.minY, h);
}

// A counting sort in two passes: count the links per bucket, turn the counts into offsets, then
// place the walk positions.
bool MatchGrid::Index() {
    if (m_walk.Count() == 0) return true;
    m_extent = m_walk[0].box;
    for (uint32_t i = 1; i < m_walk.Count(); ++i) {
        const GridRect& b = m_walk[i].box;
        m_extent.minX = std::min(m_extent.minX, b.minX);
        m_extent.minY = std::min(m_extent.minY, b.minY);
        m_extent.maxX = std::max(m_extent.maxX, b.maxX);
        m_extent.maxY = std::max(m_extent.maxY, b.maxY);
    }
    const uint32_t buckets = kBuckets * kBuckets;
    if (!m_bucketStart.SetCount(buckets + 1)) return false;
    for (uint32_t i = 0; i <= buckets; ++i)
        m_bucketStart[i] = 0;
    uint32_t x0, y0, x1, y1;
    // Counts are stored one place ahead of their bucket, so the running sum below yields starts
    // directly: counts 2, 0, 3 are held as 0, 2, 0, 3 and become 0, 2, 2, 5.
    for (uint32_t i = 0; i < m_walk.Count(); ++i) {
        BucketSpan(m_walk[i].box, &x0, &y0, &x1, &y1);
        for (uint32_t y = y0; y <= y1; ++y)
            for (uint32_t x = x0; x <= x1; ++x)
                ++m_bucketStart[y * kBuckets + x + 1];
    }
    for (uint32_t i = 0; i < buckets; ++i)
        m_bucketStart[i + 1] += m_bucketStart[i];
    if (!m_bucketItems.SetCount(m_bucketStart[buckets])) return false;
    // A separate write cursor per bucket, because m_bucketStart must keep the starts for Near.
    CDynArray<uint32_t> fill;
    if (!fill.SetCount(buckets)) return false;
    for (uint32_t i = 0; i < buckets; ++i)
        fill[i] = m_bucketStart[i];
    // Going through the walk in order leaves every bucket's list ascending, which Near relies on
    // for its word range.
    for (uint32_t i = 0; i < m_walk.Count(); ++i) {
        BucketSpan(m_walk[i].box, &x0, &y0, &x1, &y1);
        for (uint32_t y = y0; y <= y1; ++y)
            for (uint32_t x = x0; x <= x1; ++x)
                m_bucketItems[fill[y * kBuckets + x]++] = i;
    }
    return true;
}

// Only shared buckets are compared, so out can hold links whose boxes miss the rectangle; the
// exact test is left to the caller.
void MatchGrid::Near(const GridRect& r, CDynArray<uint32_t>& out) const {
    out.SetCount(0);
    // BucketSpan clamps, so without this test a rectangle outside the extent would collect the
    // links of the edge buckets. An empty walk has no bucket arrays to read.
    if (m_walk.Count() == 0 || r.maxX < m_extent.minX || r.minX > m_extent.maxX || r.maxY < m_extent.minY ||
        r.minY > m_extent.maxY)
        return;
    uint32_t x0, y0, x1, y1;
    BucketSpan(r, &x0, &y0, &x1, &y1);
    // A link whose box spans several buckets is listed in each: one bit per walk position gathers them
    // once and in ascending order, for less than sorting the lists would cost. Per thread, since a
    // prepared grid is shared read-only.
    thread_local std::vector<uint64_t> bits;
    // Rounded up: 65 links need 2 words.
    const size_t words = (size_t(m_walk.Count()) + 63) / 64;
    // The buffer only grows, and its bits are all zero between calls because the gathering loop
    // clears the words it visits.
    if (bits.size() < words) bits.resize(words);
    size_t lowWord = words, highWord = 0;
    uint64_t* set = bits.data();
    const uint32_t* starts = m_bucketStart.Data();
    const uint32_t* items = m_bucketItems.Data();
    for (uint32_t y = y0; y <= y1; ++y)
        for (uint32_t x = x0; x <= x1; ++x) {
            const uint32_t b = y * kBuckets + x;
            const uint32_t first = starts[b], end = starts[b + 1];
            if (first == end) continue;
            // A bucket lists its walk positions in ascending order: its first and last span its words.
            lowWord = std::min<size_t>(lowWord, items[first] >> 6);
            highWord = std::max<size_t>(highWord, items[end - 1] >> 6);
            for (uint32_t k = first; k < end; ++k)
                set[items[k] >> 6] |= uint64_t(1) << (items[k] & 63);
        }
    // Still at its starting value when all the visited buckets were empty.
    if (lowWord >= words) return;
    uint32_t total = 0;
    for (size_t w = lowWord; w <= highWord; ++w)
        total += uint32_t(__builtin_popcountll(set[w]));
    // Room without filling: every entry is written below.
    out.SetCount(0);
    uint32_t* near = total != 0 ? out.Extend(total) : nullptr;
    const bool stored = near != nullptr;
    uint32_t n = 0;
    // Runs even when out could not grow, since bits left set would turn up in this thread's next
    // search. Position 70 is bit 6 of word 1 and comes back as 64 + 6.
    for (size_t w = lowWord; w <= highWord; ++w) {
        uint64_t word = set[w];
        set[w] = 0;
        for (; stored && word != 0; word &= word - 1)
            near[n++] = uint32_t(w * 64 + uint32_t(__builtin_ctzll(word)));
    }
    if (!stored) out.SetCount(0);
}

MatchGrid* Link_GetMatchGrid(uint32_t rowId, const NearestLinkSources& sources) {
    const GridRef rowGrid = Link_OpenGrid(sources, rowId);
    const uint32_t linkId = GridLevel(rowId) == 0 ? rowId : (rowId & ~kGridLayerMask) | kLayer1;
    const GridRef linkGrid = linkId == rowId ? rowGrid : Link_OpenGrid(sources, linkId);
    Cache& cache = TheCache();
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        // Tested and set under the lock, so the handler is subscribed once.
        if (!cache.subscribed) {
            cache.subscribed = true;
            SubscribeEventCallback(OnMemoryPressure, kEventMemoryPressure);
        }
        for (CacheSlot& s : cache.slots) {
            if (s.grid == nullptr || s.rowId != rowId || s.rowBlob != rowGrid.Blob() ||
                s.linkBlob != linkGrid.Blob())
                continue;
            s.used = ++cache.clock;
            // Counted while the lock is held; otherwise another thread could evict and free the
            // grid before the caller owns it.
            s.grid->AddRef();
            return s.grid;
        }
    }
    // Two threads missing on the same key each build a grid, and both get a valid one.
    auto* grid = HeapNew<MatchGrid>(rowId, rowGrid, linkGrid);
    if (grid == nullptr) return nullptr;
    if (!grid->Complete()) {
        grid->Release();
        return nullptr;
    }
    // A grid without data is not kept: it costs nothing to look at again.
    if (!rowGrid.HasGrid()) return grid;
    MatchGrid* dropped = nullptr;
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        // Takes the first empty slot, or else the one with the smallest use stamp.
        CacheSlot* oldest = &cache.slots[0];
        for (CacheSlot& s : cache.slots) {
            if (s.grid == nullptr) {
                oldest = &s;
                break;
            }
            if (s.used < oldest->used) oldest = &s;
        }
        dropped = oldest->grid;
        // This reference belongs to the slot; the one from construction is returned to the caller.
        grid->AddRef();
        *oldest = {grid, rowId, rowGrid.Blob(), linkGrid.Blob(), ++cache.clock};
    }
    // Released after the lock is let go, as this may destroy the grid with all its arrays.
    if (dropped) dropped->Release();
    return grid;
}

// Empties the slots under the lock and releases the grids after it. A grid still in use lives on
// until its caller releases it.
void Link_ClearMatchGrids() {
    MatchGrid* dropped[kCachedGrids] = {};
    Cache& cache = TheCache();
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        for (uint32_t i = 0; i < kCachedGrids; ++i) {
            dropped[i] = cache.slots[i].grid;
            cache.slots[i] = CacheSlot{};
        }
    }
    for (MatchGrid* g : dropped)
        if (g) g->Release();
}
