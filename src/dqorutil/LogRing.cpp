#include "dqorutil/LogRing.h"

#include <cstring>

LogRing::LogRing(uint8_t* storage, uint32_t byteCapacity, const uint8_t* overflowEntry,
                 uint32_t overflowBytes)
    : m_bytes(storage), m_byteCapacity(byteCapacity), m_overflowEntry(overflowEntry),
      m_overflowBytes(overflowBytes) {}

void LogRing::CopyIn(const uint8_t* bytes, uint32_t n) {
    uint32_t first = m_byteCapacity - m_byteWrite;
    if (first > n) first = n;
    std::memcpy(m_bytes + m_byteWrite, bytes, first);
    std::memcpy(m_bytes, bytes + first, n - first);
    m_byteWrite = (m_byteWrite + n) % m_byteCapacity;
}

void LogRing::CopyOut(uint8_t* out, uint32_t n) {
    uint32_t first = m_byteCapacity - m_byteRead;
    if (first > n) first = n;
    if (out) {
        std::memcpy(out, m_bytes + m_byteRead, first);
        std::memcpy(out + first, m_bytes, n - first);
    }
    m_byteRead = (m_byteRead + n) % m_byteCapacity;
}

void LogRing::Peek(void* out, uint32_t n) const {
    uint32_t first = m_byteCapacity - m_byteRead;
    if (first > n) first = n;
    std::memcpy(out, m_bytes + m_byteRead, first);
    std::memcpy(static_cast<uint8_t*>(out) + first, m_bytes, n - first);
}

bool LogRing::Write(const void* entry, uint32_t bytes) {
    if (bytes == 0 || FreeBytes() < bytes) return false;
    if (Free(m_sizeCapacity, m_sizeRead, m_sizeWrite) == 0) return false;
    CopyIn(static_cast<const uint8_t*>(entry), bytes);
    m_sizes[m_sizeWrite] = int32_t(bytes);
    m_sizeWrite = (m_sizeWrite + 1) % m_sizeCapacity;
    return true;
}

bool LogRing::PushMarker() {
    if (m_sizeCapacity >= kMaxSizeSlots) return false;
    uint32_t at = m_sizeWrite;
    std::memmove(m_sizes + at + 1, m_sizes + at, (m_sizeCapacity - at) * sizeof(int32_t));
    m_sizes[at] = kMarker;
    ++m_sizeCapacity;
    m_sizeWrite = (at + 1) % m_sizeCapacity;
    // The slots above the insertion moved up, the unread ones among them too. An empty ring's read
    // position stays on the marker.
    if (m_sizeRead > at) ++m_sizeRead;
    return true;
}

void LogRing::RemoveSizeSlot(uint32_t at) {
    std::memmove(m_sizes + at, m_sizes + at + 1, (m_sizeCapacity - at - 1) * sizeof(int32_t));
    --m_sizeCapacity;
    if (m_sizeWrite > at) --m_sizeWrite;
    if (m_sizeRead >= m_sizeCapacity) m_sizeRead = 0;
}

uint32_t LogRing::Take(void* out, uint32_t maxBytes) {
    overflowed = false;
    if (IsEmpty()) return 0;
    int32_t size = m_sizes[m_sizeRead];
    if (size == kMarker) {
        RemoveSizeSlot(m_sizeRead);
        uint32_t n = m_overflowBytes < maxBytes ? m_overflowBytes : maxBytes;
        std::memcpy(out, m_overflowEntry, n);
        return n;
    }
    m_sizeRead = (m_sizeRead + 1) % m_sizeCapacity;
    if (size <= 0) return 0;
    uint32_t n = uint32_t(size) < maxBytes ? uint32_t(size) : maxBytes;
    CopyOut(static_cast<uint8_t*>(out), n);
    CopyOut(nullptr, uint32_t(size) - n);
    return n;
}
