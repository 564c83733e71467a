#include "platform/kernel/VirtualMemory.h"

#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <map>
#include <mutex>

namespace platform {

namespace {

constexpr size_t kArenaPages = kArenaBytes / kPageSize;
constexpr size_t kBitsPerWord = 64;
constexpr size_t kPageWords = kArenaPages / kBitsPerWord;

struct Arena {
    std::mutex lock;
    // Written once, under the lock; read without it by ArenaContains.
    std::atomic<uintptr_t> base{0};
    std::atomic<uintptr_t> end{0};
    // Free address ranges by start, and the size of each region handed out.
    std::map<uintptr_t, size_t> freeRanges;
    std::map<uintptr_t, size_t> regions;
    size_t reserved = 0;
    std::atomic<size_t> committed{0};
    std::atomic<VirtualFaultHook> faultHook{nullptr};

    bool EnsureLocked() {
        if (base.load(std::memory_order_relaxed) != 0) return true;
        void* p = mmap(nullptr, kArenaBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return false;
        // Align the start to the reservation granularity.
        uintptr_t raw = reinterpret_cast<uintptr_t>(p);
        uintptr_t first = (raw + kReserveGranularity - 1) & ~(uintptr_t(kReserveGranularity) - 1);
        uintptr_t last = raw + kArenaBytes;
        freeRanges.emplace(first, last - first);
        end.store(last, std::memory_order_release);
        base.store(first, std::memory_order_release);
        return true;
    }
};

// Two bits per page of the arena. "Accessible": the page has been made readable and writable; a
// decommit only drops its memory and keeps the protection, so committing it again (what the pools and
// page heaps do all the time) needs no system call, and only a release takes the protection away.
// "Committed": between a commit and a decommit, so that the count of committed bytes is exact however
// the calls overlap.
std::atomic<uint64_t> g_accessible[kPageWords];
std::atomic<uint64_t> g_committed[kPageWords];

// Never destroyed: blocks may be freed by static destructors that run after ours would have.
Arena& TheArena() {
    static Arena* arena = new Arena;
    return *arena;
}

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

bool HookAllows(Arena& a, size_t size) {
    VirtualFaultHook hook = a.faultHook.load(std::memory_order_acquire);
    return hook == nullptr || hook(size);
}

// The whole pages that [address, address + size) touches, as page indices into the arena.
struct PageSpan {
    uintptr_t start;
    size_t bytes;
    size_t first;
    size_t count;
};

PageSpan SpanOf(Arena& a, const void* address, size_t size) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(uintptr_t(kPageSize) - 1);
    const size_t bytes = RoundUp(reinterpret_cast<uintptr_t>(address) + size - start, kPageSize);
    const size_t first = (start - a.base.load(std::memory_order_acquire)) / kPageSize;
    return {start, bytes, first, bytes / kPageSize};
}

// Calls f(word, mask) for every word of a page bitmap that the span touches; stops when f answers false.
template <class F> bool ForEachWord(const PageSpan& span, F f) {
    size_t first = span.first, count = span.count;
    while (count > 0) {
        const size_t bit = first % kBitsPerWord;
        const size_t n = count < kBitsPerWord - bit ? count : kBitsPerWord - bit;
        const uint64_t mask = (n == kBitsPerWord ? ~uint64_t(0) : ((uint64_t(1) << n) - 1)) << bit;
        if (!f(first / kBitsPerWord, mask)) return false;
        first += n;
        count -= n;
    }
    return true;
}

bool AllSet(std::atomic<uint64_t>* bits, const PageSpan& span) {
    return ForEachWord(span, [bits](size_t word, uint64_t mask) {
        return (bits[word].load(std::memory_order_acquire) & mask) == mask;
    });
}

// Sets or clears the span's bits; answers how many changed.
size_t Change(std::atomic<uint64_t>* bits, const PageSpan& span, bool on) {
    size_t changed = 0;
    ForEachWord(span, [&](size_t word, uint64_t mask) {
        const uint64_t was = on ? bits[word].fetch_or(mask, std::memory_order_acq_rel)
                                : bits[word].fetch_and(~mask, std::memory_order_acq_rel);
        changed += size_t(std::popcount(on ? ~was & mask : was & mask));
        return true;
    });
    return changed;
}

} // namespace

void* VirtualReserve(size_t size) {
    Arena& a = TheArena();
    if (size == 0 || !HookAllows(a, size)) return nullptr;
    size = RoundUp(size, kReserveGranularity);
    std::lock_guard<std::mutex> lock(a.lock);
    if (!a.EnsureLocked()) return nullptr;
    for (auto it = a.freeRanges.begin(); it != a.freeRanges.end(); ++it) {
        if (it->second < size) continue;
        uintptr_t start = it->first;
        size_t left = it->second - size;
        a.freeRanges.erase(it);
        if (left) a.freeRanges.emplace(start + size, left);
        a.regions.emplace(start, size);
        a.reserved += size;
        return reinterpret_cast<void*>(start);
    }
    return nullptr;
}

// A span committed whole that covers aligned huge pages (a large array, filled at once) is served by
// them where the system allows: a fresh 4 KiB page costs a fault on its first touch, and a large
// array filled once took longer to fault in than to fill. Smaller spans, the heap's pages committed
// one by one, keep 4 KiB pages, so what is resident follows what is used.
static void AdviseHugePages(const PageSpan& span) {
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const uintptr_t first = (span.start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (span.start + span.bytes) & ~(kHugePage - 1);
    // Advice only: where it is refused the pages are the plain ones.
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

bool VirtualCommit(void* address, size_t size) {
    Arena& a = TheArena();
    if (!ArenaContains(address) || size == 0 || !HookAllows(a, size)) return false;
    const PageSpan span = SpanOf(a, address, size);
    if (!AllSet(g_accessible, span)) {
        if (mprotect(reinterpret_cast<void*>(span.start), span.bytes, PROT_READ | PROT_WRITE) != 0) return false;
        Change(g_accessible, span, true);
        AdviseHugePages(span);
    }
    a.committed.fetch_add(Change(g_committed, span, true) * kPageSize, std::memory_order_relaxed);
    return true;
}

bool VirtualDecommit(void* address, size_t size) {
    Arena& a = TheArena();
    if (!ArenaContains(address) || size == 0) return false;
    const PageSpan span = SpanOf(a, address, size);
    // The memory goes back at once and the pages read as zero afterwards.
    if (madvise(reinterpret_cast<void*>(span.start), span.bytes, MADV_DONTNEED) != 0) return false;
    a.committed.fetch_sub(Change(g_committed, span, false) * kPageSize, std::memory_order_relaxed);
    return true;
}

bool VirtualRelease(void* address) {
    Arena& a = TheArena();
    uintptr_t start = reinterpret_cast<uintptr_t>(address);
    size_t size;
    {
        std::lock_guard<std::mutex> lock(a.lock);
        auto it = a.regions.find(start);
        if (it == a.regions.end()) return false;
        size = it->second;
        a.regions.erase(it);
        a.reserved -= size;
    }
    // A fresh mapping drops the pages and their protection: the range is plain reserved space again.
    const PageSpan span = SpanOf(a, address, size);
    mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    a.committed.fetch_sub(Change(g_committed, span, false) * kPageSize, std::memory_order_relaxed);
    Change(g_accessible, span, false);
    std::lock_guard<std::mutex> lock(a.lock);
    // Merge with the neighbouring free ranges so large regions can be found again.
    auto next = a.freeRanges.lower_bound(start);
    if (next != a.freeRanges.end() && start + size == next->first) {
        size += next->second;
        next = a.freeRanges.erase(next);
    }
    if (next != a.freeRanges.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            prev->second += size;
            return true;
        }
    }
    a.freeRanges.emplace(start, size);
    return true;
}

bool ArenaContains(const void* address) {
    Arena& a = TheArena();
    uintptr_t p = reinterpret_cast<uintptr_t>(address);
    uintptr_t base = a.base.load(std::memory_order_acquire);
    return base != 0 && p >= base && p < a.end.load(std::memory_order_acquire);
}

size_t ArenaReservedBytes() {
    Arena& a = TheArena();
    std::lock_guard<std::mutex> lock(a.lock);
    return a.reserved;
}

size_t ArenaCommittedBytes() { return TheArena().committed.load(std::memory_order_relaxed); }

void SetVirtualFaultHook(VirtualFaultHook hook) { TheArena().faultHook.store(hook, std::memory_order_release); }

} // namespace platform
