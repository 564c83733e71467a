// Marks pool memory that no caller owns as unaddressable for AddressSanitizer, so that a use after
// free or an overrun into a free neighbour is reported although the pool never returns the memory to
// the system. Without AddressSanitizer these are no-ops.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TROVELA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TROVELA_ASAN 1
#endif
#endif

#ifdef TROVELA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace asanpoison {

inline void Poison(const void* p, size_t size) {
#ifdef TROVELA_ASAN
    if (size) ASAN_POISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
}

inline void Unpoison(const void* p, size_t size) {
#ifdef TROVELA_ASAN
    if (size) ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
}

// Leaves the first used bytes of a block of capacity bytes addressable and the rest poisoned.
inline void Shape(const void* p, size_t used, size_t capacity) {
    Unpoison(p, used);
    if (used < capacity) Poison(static_cast<const char*>(p) + used, capacity - used);
}

} // namespace asanpoison
