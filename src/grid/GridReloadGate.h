// Keeps Grid_Reload from retiring a manager while a thread is inside GetGridHeader. Readers enter and
// leave through one of several counters (chosen per thread, each on its own cache line), so entering
// costs one uncontended atomic increment; Close waits until every counter is zero and holds new readers
// at the door until Open.
//
// A thread inside the gate must not close it (it would wait for itself): GetGridHeader never reloads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class GridReloadGate {
public:
    static constexpr uint32_t kSlotCount = 16;

    // The slot entered, for Leave.
    uint32_t Enter();
    void Leave(uint32_t slot);
    // Waits for the readers inside to leave; readers arriving meanwhile wait for Open. One closer at a
    // time (the caller serialises closers).
    void Close();
    void Open();

    class Reader {
    public:
        explicit Reader(GridReloadGate& gate) : m_gate(gate), m_slot(gate.Enter()) {}
        ~Reader() { m_gate.Leave(m_slot); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

    private:
        GridReloadGate& m_gate;
        uint32_t m_slot;
    };

private:
    struct alignas(128) Slot {
        std::atomic<uint32_t> readers{0};
    };

    bool Empty() const;

    Slot m_slots[kSlotCount];
    std::atomic<bool> m_closed{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
};

// The gate of the Grid module's managers.
GridReloadGate& GridManagerGate();
