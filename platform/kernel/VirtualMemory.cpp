#include "platform/kernel/VirtualMemory.h"

#include <sys/mman.h>

#include <atomic>
#include <map>
#include <mutex>

namespace platform {

namespace {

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

bool VirtualCommit(void* address, size_t size) {
    Arena& a = TheArena();
    if (!ArenaContains(address) || size == 0 || !HookAllows(a, size)) return false;
    uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(uintptr_t(kPageSize) - 1);
    size_t len = RoundUp(reinterpret_cast<uintptr_t>(address) + size - start, kPageSize);
    if (mprotect(reinterpret_cast<void*>(start), len, PROT_READ | PROT_WRITE) != 0) return false;
    a.committed.fetch_add(len, std::memory_order_relaxed);
    return true;
}

bool VirtualDecommit(void* address, size_t size) {
    Arena& a = TheArena();
    if (!ArenaContains(address) || size == 0) return false;
    uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(uintptr_t(kPageSize) - 1);
    size_t len = RoundUp(reinterpret_cast<uintptr_t>(address) + size - start, kPageSize);
    // Replacing the mapping drops the pages and leaves the addresses reserved.
    void* p = mmap(reinterpret_cast<void*>(start), len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED,
                   -1, 0);
    if (p == MAP_FAILED) return false;
    size_t was = a.committed.load(std::memory_order_relaxed);
    a.committed.store(was > len ? was - len : 0, std::memory_order_relaxed);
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
    VirtualDecommit(address, size);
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
