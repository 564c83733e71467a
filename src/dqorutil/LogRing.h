// The queue between the threads that log and the log writer: a byte ring of entries and a ring of
// their sizes, in storage fixed at construction, so that queueing a record never allocates. A size of
// -1 is the overflow marker: where a caller could not queue its record even after the writer made
// room, the writer later finds the marker and hands out the prepared overflow notice in its place.
// Both rings keep one slot free. Not locked: the log manager holds its ring lock around every call.
#pragma once

#include <cstdint>

class LogRing {
public:
    static constexpr uint32_t kInitialSizeSlots = 315;
    static constexpr uint32_t kMaxSizeSlots = 630;
    static constexpr int32_t kMarker = -1;

    // storage holds byteCapacity bytes; overflowEntry is the notice handed out at a marker.
    LogRing(uint8_t* storage, uint32_t byteCapacity, const uint8_t* overflowEntry, uint32_t overflowBytes);

    // Queues an entry; false when the rings lack room for it.
    bool Write(const void* entry, uint32_t bytes);
    // Queues the overflow marker where the next entry would go, growing the size ring by one slot;
    // false when it cannot grow any more.
    bool PushMarker();
    // Takes the next entry into out (at most maxBytes; a longer entry's rest is skipped): its size, the
    // notice's at a marker, or 0 when the ring is empty.
    uint32_t Take(void* out, uint32_t maxBytes);

    // The size of the next entry (kMarker at a marker), 0 when the ring is empty; nothing is taken.
    int32_t NextSize() const { return IsEmpty() ? 0 : m_sizes[m_sizeRead]; }
    // The first n bytes of the next entry, which must be at least that long; nothing is taken.
    void Peek(void* out, uint32_t n) const;

    bool IsEmpty() const { return m_sizeRead == m_sizeWrite; }
    uint32_t FreeBytes() const { return Free(m_byteCapacity, m_byteRead, m_byteWrite); }
    uint32_t SizeCapacity() const { return m_sizeCapacity; }

    // Set when a marker is queued and cleared by every take (also an empty one).
    bool overflowed = false;
    // Set while a marker waits for the record that overflowed to be queued.
    bool markerPending = false;

private:
    static uint32_t Free(uint32_t capacity, uint32_t read, uint32_t write) {
        return (capacity + read - write - 1) % capacity;
    }
    void CopyIn(const uint8_t* bytes, uint32_t n);
    void CopyOut(uint8_t* out, uint32_t n);
    void RemoveSizeSlot(uint32_t at);

    uint8_t* const m_bytes;
    const uint32_t m_byteCapacity;
    uint32_t m_byteRead = 0;
    uint32_t m_byteWrite = 0;
    const uint8_t* const m_overflowEntry;
    const uint32_t m_overflowBytes;

    int32_t m_sizes[kMaxSizeSlots] = {};
    uint32_t m_sizeCapacity = kInitialSizeSlots;
    uint32_t m_sizeRead = 0;
    uint32_t m_sizeWrite = 0;
};
