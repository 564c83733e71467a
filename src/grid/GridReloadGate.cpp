/*
 * Lets many readers through while nobody is closing, and makes a closer wait until they have left.
 * A reader counts itself in first and checks the flag second, backing out and sleeping if the gate
 * is closed; the mutex and condition variable serve only those slow paths.
 */
#include "grid/GridReloadGate.h"

namespace {

std::atomic<uint32_t> g_nextSlot{0};

uint32_t SlotOfThisThread() {
    thread_local const uint32_t slot =
        g_nextSlot.fetch_add(1, std::memory_order_relaxed) % GridReloadGate::kSlotCount;
    return slot;
}

} // namespace

uint32_t GridReloadGate::Enter() {
    const uint32_t slot = SlotOfThisThread();
    for (;;) {
        // Increment, then look: a closer sets the flag, then looks at the counters; with both in one
        // total order one of the two always sees the other.
        m_slots[slot].readers.fetch_add(1, std::memory_order_seq_cst);
        if (!m_closed.load(std::memory_order_seq_cst)) return slot;
        // Staying counted while asleep would keep Close waiting forever.
        Leave(slot);
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return !m_closed.load(std::memory_order_seq_cst); });
    }
}

void GridReloadGate::Leave(uint32_t slot) {
    if (m_slots[slot].readers.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
        m_closed.load(std::memory_order_seq_cst)) {
        // Taking the lock keeps this wake-up from falling between the closer's check of the
        // counters and its sleep.
        std::lock_guard<std::mutex> lock(m_lock);
        m_changed.notify_all();
    }
}

bool GridReloadGate::Empty() const {
    for (const Slot& s : m_slots)
        if (s.readers.load(std::memory_order_seq_cst) != 0) return false;
    return true;
}

void GridReloadGate::Close() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_closed.store(true, std::memory_order_seq_cst);
    m_changed.wait(lock, [this] { return Empty(); });
}

void GridReloadGate::Open() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_closed.store(false, std::memory_order_seq_cst);
    m_changed.notify_all();
}

GridReloadGate& GridManagerGate() {
    static GridReloadGate gate;
    return gate;
}
