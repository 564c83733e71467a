// The shared, reference-counted block that holds the text of a CWideString or a CNarrowString. The
// text follows the header directly: capacity + 1 characters, zero from length through capacity.
#pragma once

#include <atomic>
#include <cstdint>

struct StringHeader {
    static constexpr uint8_t kStaleCopy =
        0x01; // the holder's cached copy in the other encoding is out of date
    static constexpr uint8_t kAllLower = 0x02;
    static constexpr uint8_t kAllUpper = 0x04;
    static constexpr uint8_t kCaseFlags = kAllLower | kAllUpper;
    // A header with this many holders is never shared further: the next holder gets its own copy.
    static constexpr uint8_t kSaturatedRefCount = 255;

    uint16_t length;   // characters in use
    uint16_t capacity; // characters the text area holds, terminator not counted; 0 or a multiple of 8
    // Strings are handed between threads while they share one header, so two threads may copy or drop
    // references to it at once, and one may clear the stale-copy flag while another reads it. Both are
    // therefore atomic bytes; length, capacity and the text are written only while a header is unshared.
    std::atomic<uint8_t> refCount;
    std::atomic<uint8_t> flags;

    // Only the shared empty headers have capacity 0. They are never written after start-up and never
    // freed; their reference count carries no meaning.
    bool IsImmortal() const { return capacity == 0; }

    bool IsShared() const { return !IsImmortal() && refCount.load(std::memory_order_acquire) > 1; }

    // Adds a holder unless the count is saturated (false then).
    bool TryAddRef() {
        uint8_t n = refCount.load(std::memory_order_relaxed);
        do {
            if (n >= kSaturatedRefCount) return false;
        } while (!refCount.compare_exchange_weak(n, uint8_t(n + 1), std::memory_order_relaxed));
        return true;
    }

    // True when the caller was the last holder and must give the block back.
    bool DropRef() { return refCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    bool HasFlag(uint8_t f) const { return (flags.load(std::memory_order_relaxed) & f) != 0; }
    void SetFlags(uint8_t f) { flags.fetch_or(f, std::memory_order_relaxed); }
    void ClearFlags(uint8_t f) { flags.fetch_and(uint8_t(~f), std::memory_order_relaxed); }

    // A text change: the cached copy is stale and nothing is known about the case any more.
    void MarkTextWritten() { flags.store(kStaleCopy, std::memory_order_relaxed); }

    template <class CharT> CharT* Text() {
        return reinterpret_cast<CharT*>(reinterpret_cast<unsigned char*>(this) + sizeof(StringHeader));
    }
    template <class CharT> const CharT* Text() const {
        return reinterpret_cast<const CharT*>(reinterpret_cast<const unsigned char*>(this) +
                                              sizeof(StringHeader));
    }
};

static_assert(sizeof(StringHeader) == 6, "the text follows the six header bytes");
static_assert(std::atomic<uint8_t>::is_always_lock_free);
