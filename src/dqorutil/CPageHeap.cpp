#include "dqorutil/CPageHeap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dqorutil/CHeap.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/HeapAddressMap.h"
#include "platform/kernel/VirtualMemory.h"

namespace {

constexpr size_t kPageBytes = 4096;
constexpr size_t kMinRegionBytes = size_t(2) << 20;  // a region is at least 2 MiB
constexpr size_t kRegionStepBytes = size_t(1) << 20; // larger regions grow in steps of 1 MiB
constexpr uint32_t kRunListGrowBy = 64;              // items
constexpr uint32_t kRegionListGrowBy = 16;           // items, also the room made at construction

size_t PagesFor(size_t n) {
    return n == 0 ? kPageBytes : (n + kPageBytes - 1) / kPageBytes * kPageBytes;
}

void RemoveRun(CDynArray<PageRun>& runs, uint32_t index) {
    PageRun* data = runs.Data();
    std::memmove(data + index, data + index + 1, (runs.Count() - index - 1) * sizeof(PageRun));
    runs.SetCount(runs.Count() - 1);
}

} // namespace

PageRegion::PageRegion(size_t minimumSize, bool bookkeepingOnProcessHeap) : m_runs(kRunListGrowBy) {
    m_size = minimumSize <= kMinRegionBytes
                 ? kMinRegionBytes
                 : (minimumSize + kRegionStepBytes - 1) / kRegionStepBytes * kRegionStepBytes;
    m_base = static_cast<char*>(CHeap::ReserveRegion(m_size));
    m_runs.SetProcessHeap(bookkeepingOnProcessHeap);
    m_runs.SetName("PageRegion runs");
    PageRun sentinel{reinterpret_cast<uintptr_t>(m_base) + m_size, 0};
    m_runs.Append(sentinel);
}

bool PageRegion::Holds(const void* address) const {
    const char* p = static_cast<const char*>(address);
    return p >= m_base && p < m_base + m_size;
}

int PageRegion::FindRun(const void* address) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const PageRun* first = m_runs.Data();
    if (first == nullptr) return -1;
    const PageRun* last = first + m_runs.Count() - 1; // the sentinel is no run
    const PageRun* it =
        std::lower_bound(first, last, a, [](const PageRun& r, uintptr_t x) { return r.address < x; });
    return it != last && it->address == a ? int(it - first) : -1;
}

char* PageRegion::FindGap(size_t e, uint32_t* index) const {
    if (e >= m_size) return nullptr;
    uintptr_t previousEnd = reinterpret_cast<uintptr_t>(m_base);
    for (uint32_t i = 0; i < m_runs.Count(); ++i) {
        const PageRun& run = m_runs.AtOrDefault(i);
        if (run.address - previousEnd >= e) {
            *index = i;
            return reinterpret_cast<char*>(previousEnd);
        }
        previousEnd = run.address + run.size;
    }
    return nullptr;
}

CPageHeap::CPageHeap(size_t regionSize, int lockKind, bool bookkeepingOnProcessHeap)
    : CSyncLock(lockKind), m_regions(kRegionListGrowBy), m_regionSize(regionSize),
      m_bookkeepingOnProcessHeap(bookkeepingOnProcessHeap) {
    m_regions.SetProcessHeap(bookkeepingOnProcessHeap);
    m_regions.SetName("CPageHeap regions");
    m_regions.SetCapacity(kRegionListGrowBy);
}

CPageHeap::~CPageHeap() {
    CLockGuard guard(*this);
    m_cacheLimit = 0;
    while (m_cachedCount != 0)
        DropCached(m_cachedCount - 1);
    for (uint32_t i = 0; i < m_regions.Count(); ++i)
        DestroyRegion(m_regions[i]);
    m_regions.ResetStorage();
}

void CPageHeap::SetRegionOwner(uint8_t owner) {
    CLockGuard guard(*this);
    m_regionOwner = owner;
}

uint32_t CPageHeap::RegionCount() {
    CLockGuard guard(*this);
    return m_regions.Count();
}

PageRegion* CPageHeap::NewRegion() {
    void* storage = CHeap::AllocOrFallback(sizeof(PageRegion), nullptr, true, m_bookkeepingOnProcessHeap);
    if (storage == nullptr) return nullptr;
    PageRegion* region = new (storage) PageRegion(m_regionSize, m_bookkeepingOnProcessHeap);
    if (region->m_runs.Count() != 1 || m_regions.Append(region) == CDynArray<PageRegion*>::kFailed) {
        DestroyRegion(region);
        return nullptr;
    }
    if (m_regionOwner) heapmap::MarkRegion(region->Base(), region->Size(), m_regionOwner);
    return region;
}

// Gives the region's pages and address space back and deletes it; the caller drops it from the list.
void CPageHeap::DestroyRegion(PageRegion* region) {
    for (uint32_t i = 0; i + 1 < region->m_runs.Count(); ++i) {
        const PageRun& run = region->m_runs[i];
        platform::VirtualDecommit(reinterpret_cast<void*>(run.address), run.size);
    }
    if (m_regionOwner) heapmap::MarkRegion(region->Base(), region->Size(), heapmap::kNoOwner);
    CHeap::ReturnRegion(region->Base());
    region->~PageRegion();
    ProgramFree(region);
}

void* CPageHeap::CommitRun(PageRegion* region, char* gap, uint32_t index, size_t e) {
    EvictOverlapping(region, reinterpret_cast<uintptr_t>(gap), e);
    if (!platform::VirtualCommit(gap, e)) {
        // Kept pages taken into the run are the cache's no more.
        platform::VirtualDecommit(gap, e);
        return nullptr;
    }
    PageRun run{reinterpret_cast<uintptr_t>(gap), e};
    if (region->m_runs.Insert(&run, index, 1) == CDynArray<PageRun>::kFailed) {
        platform::VirtualDecommit(gap, e);
        return nullptr;
    }
    return gap;
}

void* CPageHeap::Alloc(size_t size) {
    CLockGuard guard(*this);
    return AllocLocked(PagesFor(size));
}

void* CPageHeap::AllocLocked(size_t e) {
    if (void* kept = TakeCached(e)) return kept;
    uint32_t index = 0;
    for (uint32_t i = 0; i < m_regions.Count(); ++i) {
        PageRegion* region = m_regions[i];
        char* gap = region->FindGap(e, &index);
        if (gap) return CommitRun(region, gap, index, e);
    }
    PageRegion* region = NewRegion();
    if (region == nullptr) return nullptr;
    char* gap = region->FindGap(e, &index);
    void* block = gap ? CommitRun(region, gap, index, e) : nullptr;
    // A region that holds nothing does not stay.
    if (block == nullptr) {
        m_regions.SetCount(m_regions.Count() - 1);
        DestroyRegion(region);
    }
    return block;
}

int CPageHeap::Free(void* block) {
    CLockGuard guard(*this);
    return FreeLocked(block);
}

int CPageHeap::FreeLocked(void* block) {
    for (uint32_t i = 0; i < m_regions.Count(); ++i) {
        PageRegion* region = m_regions[i];
        if (!region->Holds(block)) continue;
        int run = region->FindRun(block);
        if (run < 0) return 0;
        const size_t size = region->m_runs[uint32_t(run)].size;
        RemoveRun(region->m_runs, uint32_t(run));
        if (!KeepCached(region, reinterpret_cast<uintptr_t>(block), size)) {
            platform::VirtualDecommit(block, size);
            ReleaseIfUnused(region);
        }
        return 1;
    }
    return 0;
}

bool CPageHeap::Holds(const void* address) {
    CLockGuard guard(*this);
    for (uint32_t i = 0; i < m_regions.Count(); ++i)
        if (m_regions[i]->Holds(address)) return true;
    return false;
}

PageRegion* CPageHeap::FindBlockLocked(const void* address, int* run) {
    for (uint32_t i = 0; i < m_regions.Count(); ++i) {
        PageRegion* region = m_regions[i];
        if (!region->Holds(address)) continue;
        *run = region->FindRun(address);
        return *run < 0 ? nullptr : region;
    }
    return nullptr;
}

PageRegion* CPageHeap::FindBlock(const void* address, size_t* size) {
    CLockGuard guard(*this);
    int run = -1;
    PageRegion* region = FindBlockLocked(address, &run);
    if (region && size) *size = region->m_runs[uint32_t(run)].size;
    return region;
}

void* CPageHeap::Realloc(void* block, size_t size) {
    if (block == nullptr) return Alloc(size);
    CLockGuard guard(*this);
    int run = -1;
    PageRegion* region = FindBlockLocked(block, &run);
    if (region == nullptr) return nullptr;
    const size_t e = PagesFor(size);
    const size_t oldSize = region->m_runs[uint32_t(run)].size;
    void* moved = ResizeInRegion(region, run, e);
    if (moved) return moved;
    moved = AllocLocked(e);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, std::min(oldSize, e));
    FreeLocked(block);
    return moved;
}

void* CPageHeap::ResizeInRegion(PageRegion* region, int run, size_t e) {
    PageRun& current = region->m_runs[uint32_t(run)];
    char* p = reinterpret_cast<char*>(current.address);
    const size_t oldSize = current.size;
    if (e == oldSize) return p;
    const uintptr_t nextStart = region->m_runs[uint32_t(run) + 1].address;
    if (nextStart - current.address >= e) {
        if (e < oldSize) {
            if (!KeepCached(region, current.address + e, oldSize - e)) platform::VirtualDecommit(p + e, oldSize - e);
        } else {
            EvictOverlapping(region, current.address + oldSize, e - oldSize);
            if (!platform::VirtualCommit(p + oldSize, e - oldSize)) {
                platform::VirtualDecommit(p + oldSize, e - oldSize);
                return nullptr;
            }
        }
        current.size = e;
        return p;
    }
    uint32_t index = 0;
    char* gap = region->FindGap(e, &index);
    if (gap == nullptr) return nullptr;
    void* moved = CommitRun(region, gap, index, e);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, p, oldSize);
    FreeLocked(p);
    return moved;
}

void CPageHeap::SetCacheLimit(size_t bytes) {
    CLockGuard guard(*this);
    m_cacheLimit = bytes;
    while (m_cachedCount != 0 && OverCacheLimit())
        DropCached(0);
}

void CPageHeap::SetCacheBudget(CacheBudget* budget) {
    CLockGuard guard(*this);
    if (m_budget) m_budget->bytes.fetch_sub(m_cachedBytes, std::memory_order_relaxed);
    m_budget = budget;
    if (m_budget) m_budget->bytes.fetch_add(m_cachedBytes, std::memory_order_relaxed);
    while (m_cachedCount != 0 && OverCacheLimit())
        DropCached(0);
}

void CPageHeap::AddCached(size_t bytes) {
    m_cachedBytes += bytes;
    if (m_budget) m_budget->bytes.fetch_add(bytes, std::memory_order_relaxed);
}

void CPageHeap::SubtractCached(size_t bytes) {
    m_cachedBytes -= bytes;
    if (m_budget) m_budget->bytes.fetch_sub(bytes, std::memory_order_relaxed);
}

// Relaxed: another heap's count may be a moment old; each heap that adds checks again after its own.
bool CPageHeap::OverCacheLimit() const {
    return m_cachedBytes > m_cacheLimit ||
           (m_budget && m_budget->bytes.load(std::memory_order_relaxed) > m_budget->limit);
}

size_t CPageHeap::CachedBytes() {
    CLockGuard guard(*this);
    return m_cachedBytes;
}

size_t CPageHeap::ReleaseCachedPages() {
    CLockGuard guard(*this);
    const size_t bytes = m_cachedBytes;
    while (m_cachedCount != 0)
        DropCached(m_cachedCount - 1);
    return bytes;
}

// The smallest kept run that holds e bytes becomes a run of its region again; the pages it has beyond
// e stay kept (a search frees and makes arrays of every size: decommitting each rest cost a system
// call per allocation).
void* CPageHeap::TakeCached(size_t e) {
    uint32_t best = kMaxCachedRuns;
    for (uint32_t i = 0; i < m_cachedCount; ++i)
        if (m_cached[i].size >= e && (best == kMaxCachedRuns || m_cached[i].size < m_cached[best].size)) best = i;
    if (best == kMaxCachedRuns) return nullptr;
    const CachedRun kept = m_cached[best];
    PageRun run{kept.address, e};
    CDynArray<PageRun>& runs = kept.region->m_runs;
    const PageRun* first = runs.Data();
    const uint32_t index = uint32_t(
        std::lower_bound(first, first + runs.Count() - 1, kept.address,
                         [](const PageRun& r, uintptr_t x) { return r.address < x; }) - first);
    if (runs.Insert(&run, index, 1) == CDynArray<PageRun>::kFailed) return nullptr;
    if (kept.size > e) {
        m_cached[best] = {kept.region, kept.address + e, kept.size - e};
        SubtractCached(e);
    } else {
        Forget(best);
    }
    return reinterpret_cast<void*>(kept.address);
}

// Keeps a freed run committed if it fits under the limit, making room by dropping the oldest kept runs.
// Kept runs it touches are joined to it, so that the bound on their number does not drop pages that
// would have made one run.
bool CPageHeap::KeepCached(PageRegion* region, uintptr_t address, size_t size) {
    if (size > m_cacheLimit) return false;
    // The runs joined stay counted: the count grows once, by the freed run alone. The budget's count is
    // one line that every heap sharing it writes; taking the joined runs out and the whole back in made
    // two writes of it where one does, on a path where they were most of the time.
    const size_t freed = size;
    for (uint32_t i = m_cachedCount; i-- > 0;) {
        const CachedRun kept = m_cached[i];
        const bool touches = kept.address + kept.size == address || address + size == kept.address;
        if (kept.region != region || !touches || size + kept.size > m_cacheLimit) continue;
        Unlist(i);
        address = std::min(address, kept.address);
        size += kept.size;
        i = m_cachedCount; // the joined run may touch one more
    }
    // Appended first, so that its region is not released while room is made; being last and within
    // the limit, it is not dropped itself unless the heaps sharing a budget keep all of it: then it goes
    // as a run not kept would (decommitted, its region released if left empty).
    m_cached[m_cachedCount++] = {region, address, size};
    AddCached(freed);
    while (m_cachedCount > kMaxCachedRuns || (m_cachedCount != 0 && OverCacheLimit()))
        DropCached(0);
    return true;
}

void CPageHeap::Forget(uint32_t index) {
    SubtractCached(m_cached[index].size);
    Unlist(index);
}

void CPageHeap::Unlist(uint32_t index) {
    // Oldest first: the order of the rest is kept.
    std::memmove(m_cached + index, m_cached + index + 1, (m_cachedCount - index - 1) * sizeof(CachedRun));
    --m_cachedCount;
}

void CPageHeap::DropCached(uint32_t index) {
    const CachedRun kept = m_cached[index];
    Forget(index);
    platform::VirtualDecommit(reinterpret_cast<void*>(kept.address), kept.size);
    ReleaseIfUnused(kept.region);
}

// Pages kept that the new run takes are committed already: they leave the cache and stay as they are;
// the kept pages on either side of the run stay kept.
void CPageHeap::EvictOverlapping(PageRegion* region, uintptr_t address, size_t size) {
    const uintptr_t end = address + size;
    CachedRun pieces[2];
    uint32_t pieceCount = 0;
    for (uint32_t i = m_cachedCount; i-- > 0;) {
        const CachedRun kept = m_cached[i];
        const uintptr_t keptEnd = kept.address + kept.size;
        if (keptEnd <= address || end <= kept.address) continue;
        Forget(i);
        // Only the first kept run can reach below the new one, only the last beyond it.
        if (kept.address < address) pieces[pieceCount++] = {kept.region, kept.address, address - kept.address};
        if (end < keptEnd) pieces[pieceCount++] = {kept.region, end, keptEnd - end};
    }
    for (uint32_t i = 0; i < pieceCount; ++i)
        AppendKept(pieces[i], region);
}

// A kept piece goes back as the newest; past the bound on their number the oldest go, but not the
// region that is taking a run (it holds no run yet and would be released under it).
void CPageHeap::AppendKept(const CachedRun& piece, PageRegion* taking) {
    m_cached[m_cachedCount++] = piece;
    AddCached(piece.size);
    while (m_cachedCount > kMaxCachedRuns) {
        const CachedRun oldest = m_cached[0];
        Forget(0);
        platform::VirtualDecommit(reinterpret_cast<void*>(oldest.address), oldest.size);
        if (oldest.region != taking) ReleaseIfUnused(oldest.region);
    }
}

bool CPageHeap::HasCached(const PageRegion* region) const {
    for (uint32_t i = 0; i < m_cachedCount; ++i)
        if (m_cached[i].region == region) return true;
    return false;
}

void CPageHeap::ReleaseIfUnused(PageRegion* region) {
    if (!region->Empty() || HasCached(region)) return;
    for (uint32_t i = 0; i < m_regions.Count(); ++i) {
        if (m_regions[i] != region) continue;
        PageRegion** data = m_regions.Data();
        std::memmove(data + i, data + i + 1, (m_regions.Count() - i - 1) * sizeof(PageRegion*));
        m_regions.SetCount(m_regions.Count() - 1);
        DestroyRegion(region);
        return;
    }
}

// Every kept run lies inside its region, on whole pages, and in a gap between its runs.
bool CPageHeap::CachedRunsFit() {
    size_t bytes = 0;
    for (uint32_t i = 0; i < m_cachedCount; ++i) {
        const CachedRun& kept = m_cached[i];
        bytes += kept.size;
        const uintptr_t base = reinterpret_cast<uintptr_t>(kept.region->Base());
        if (kept.address < base || kept.address + kept.size > base + kept.region->Size()) return false;
        if (kept.address % kPageBytes || kept.size % kPageBytes || kept.size == 0) return false;
        const CDynArray<PageRun>& runs = kept.region->m_runs;
        for (uint32_t r = 0; r + 1 < runs.Count(); ++r) {
            const PageRun& run = runs.AtOrDefault(r);
            if (run.address < kept.address + kept.size && kept.address < run.address + run.size) return false;
        }
    }
    return bytes == m_cachedBytes && m_cachedBytes <= m_cacheLimit;
}

bool CPageHeap::IsConsistent() {
    CLockGuard guard(*this);
    if (!CachedRunsFit()) return false;
    for (uint32_t i = 0; i < m_regions.Count(); ++i) {
        const PageRegion* region = m_regions[i];
        const CDynArray<PageRun>& runs = region->m_runs;
        const uintptr_t base = reinterpret_cast<uintptr_t>(region->Base());
        const uintptr_t end = base + region->Size();
        // An empty region should have been released, unless it keeps freed pages.
        if (runs.Count() < 1 || (runs.Count() < 2 && !HasCached(region))) return false;
        const PageRun& sentinel = runs.AtOrDefault(runs.Count() - 1);
        if (sentinel.address != end || sentinel.size != 0) return false;
        uintptr_t previousEnd = base;
        for (uint32_t r = 0; r + 1 < runs.Count(); ++r) {
            const PageRun& run = runs.AtOrDefault(r);
            if (run.address < previousEnd || run.size == 0 || run.address % kPageBytes ||
                run.size % kPageBytes)
                return false;
            previousEnd = run.address + run.size;
        }
        if (previousEnd > end) return false;
    }
    return true;
}
