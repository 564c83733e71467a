#include "trip/route/SearchMemory.h"

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CPageHeap.h"
#include "dqorutil/DQorUtil.h"
#include "trip/TripModule.h"

#include <cstring>
#include <mutex>
#include <new>

namespace {

// A kept block serves requests down to this fraction of its size (seven eighths).
constexpr size_t kFitDivisor = 8;
// Blocks of kSmallestKeptBytes and more come from the program heap and are kept when freed: the page
// heap keeps only a few megabytes of freed pages, less than the mid-sized arrays of one level.
constexpr size_t kSmallestKeptBytes = SearchMemory::kSmallestKeptBytes;

bool FitsHeap(CPageHeap* heap, size_t bytes) {
    return heap && bytes > 0 && bytes <= heap->RegionSize() && bytes < kSmallestKeptBytes;
}

// The large blocks freed by the route engine's arrays, oldest first, and the listener that hears of
// memory pressure for them.
class KeptBlocks final : public CEventListener {
public:
    KeptBlocks() : CEventListener(CHeap::kMemoryPressureEvent, 0) {}

    // False when the block is not kept (too large, or no bus to tell of pressure): the caller frees it.
    bool Keep(void* block, size_t bytes) {
        if (bytes > SearchMemory::kKeptBytes || !Listening()) return false;
        Entry dropped[SearchMemory::kKeptBlocks];
        uint32_t droppedCount = 0;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            while (m_count == SearchMemory::kKeptBlocks || m_bytes + bytes > SearchMemory::kKeptBytes) {
                dropped[droppedCount++] = m_entries[0];
                RemoveAt(0);
            }
            m_entries[m_count++] = Entry{block, bytes};
            m_bytes += bytes;
        }
        for (uint32_t i = 0; i < droppedCount; ++i)
            ProgramFree(dropped[i].block);
        return true;
    }

    // The smallest kept block of bytes to bytes + 1/7 more, taken out of the list; null when none fits.
    void* Take(size_t bytes) {
        std::lock_guard<std::mutex> hold(m_lock);
        uint32_t best = m_count;
        for (uint32_t i = 0; i < m_count; ++i) {
            const size_t size = m_entries[i].bytes;
            if (size < bytes || size - size / kFitDivisor > bytes) continue;
            if (best == m_count || size < m_entries[best].bytes) best = i;
        }
        if (best == m_count) return nullptr;
        void* block = m_entries[best].block;
        RemoveAt(best);
        return block;
    }

    size_t ReleaseAll() {
        Entry all[SearchMemory::kKeptBlocks];
        uint32_t count;
        size_t bytes;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            count = m_count;
            bytes = m_bytes;
            std::memcpy(all, m_entries, sizeof(Entry) * count);
            m_count = 0;
            m_bytes = 0;
        }
        for (uint32_t i = 0; i < count; ++i)
            ProgramFree(all[i].block);
        return bytes;
    }

    size_t Bytes() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_bytes;
    }

    int32_t OnEvent(uint32_t id, CEventPayload*) override {
        if (id == CHeap::kMemoryPressureEvent) ReleaseAll();
        return 0;
    }

private:
    struct Entry {
        void* block;
        size_t bytes;
    };

    // Subscribed to the bus there is now (again when the utility module made another one).
    bool Listening() {
        CEventBus* bus = GetEventBus();
        if (!bus) return false;
        std::lock_guard<std::mutex> hold(m_subscribeLock);
        if (bus == m_bus) return true;
        if (!Subscribe()) return false;
        m_bus = bus;
        return true;
    }

    void RemoveAt(uint32_t i) {
        m_bytes -= m_entries[i].bytes;
        std::memmove(m_entries + i, m_entries + i + 1, sizeof(Entry) * (m_count - i - 1));
        --m_count;
    }

    std::mutex m_lock;
    Entry m_entries[SearchMemory::kKeptBlocks] = {};
    uint32_t m_count = 0;
    size_t m_bytes = 0;
    std::mutex m_subscribeLock;
    CEventBus* m_bus = nullptr;
};

// Never destroyed: route levels may free their arrays during static destruction, after any
// function-local object would have gone, and the bus may still hold the listener.
KeptBlocks& Kept() {
    alignas(KeptBlocks) static unsigned char storage[sizeof(KeptBlocks)];
    static KeptBlocks* kept = new (storage) KeptBlocks;
    return *kept;
}

void* AllocLarge(size_t bytes) {
    if (void* block = Kept().Take(bytes)) return block;
    return CHeap::AllocOrFallback(bytes ? bytes : 1, nullptr, true, false);
}

} // namespace

CPageHeap* SearchMemory::ModuleHeap() {
    return TripModule::Instance().GetSearchHeap();
}

void* SearchMemory::Alloc(size_t bytes) const {
    if (FitsHeap(m_heap, bytes))
        if (void* block = m_heap->Alloc(bytes)) return block;
    return AllocLarge(bytes);
}

void* SearchMemory::Realloc(void* block, size_t bytes) const {
    if (!block) return Alloc(bytes);
    // A block of the program heap stays there (its size is known only to that heap).
    if (!m_heap || !m_heap->Holds(block))
        return CHeap::Realloc(block, bytes ? bytes : 1, nullptr, true, false);
    if (FitsHeap(m_heap, bytes))
        if (void* grown = m_heap->Realloc(block, bytes)) return grown;
    size_t oldSize = 0;
    if (!m_heap->FindBlock(block, &oldSize)) return nullptr;
    void* moved = AllocLarge(bytes);
    if (!moved) return nullptr;
    std::memcpy(moved, block, oldSize < bytes ? oldSize : bytes);
    m_heap->Free(block);
    return moved;
}

void SearchMemory::Free(void* block) const {
    if (!block) return;
    if (m_heap && m_heap->Holds(block))
        m_heap->Free(block);
    else
        ProgramFree(block);
}

void SearchMemory::Release(void* block, size_t bytes) const {
    if (!block) return;
    if (m_heap && m_heap->Holds(block)) {
        m_heap->Free(block);
        return;
    }
    if (bytes >= kSmallestKeptBytes && Kept().Keep(block, bytes)) return;
    ProgramFree(block);
}

size_t SearchMemory::ReleaseKeptBlocks() {
    return Kept().ReleaseAll();
}

size_t SearchMemory::KeptBytes() {
    return Kept().Bytes();
}
