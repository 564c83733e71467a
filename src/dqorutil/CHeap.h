// The program heap's public face. Every block of the program is allocated, resized and released
// through these calls, and ProgramFree picks the heap that owns a block by its address.
#pragma once

#include <cstddef>

class CHeap {
public:
    // A block from the program heap, or null. Never falls back and never reports.
    static void* Alloc(size_t size);
    // The sequence every object creation uses: program heap (unless processHeapOnly, and while the heap
    // is enabled), then the process heap, then the failure path unless mayFail.
    static void* AllocOrFallback(size_t size, const char* tag, bool mayFail, bool processHeapOnly);
    // Resizes a block on the heap that owns it; a null block allocates.
    static void* Realloc(void* block, size_t size, const char* tag, bool mayFail, bool processHeapOnly);
    // Returns a program-heap block; null and unknown blocks are ignored.
    static void Free(void* block);
    // Same rule as ProgramFree.
    static void FreeAny(void* block);
    // The out-of-memory path: report, memory-pressure event, retry; null on final failure.
    static void* AllocFailed(void* oldBlock, size_t size, const char* tag);
    // True when the block lies in the program heap's address space.
    static bool Owns(const void* block);
};

void* AllocBlock(size_t size, const char* tag, bool mayFail, bool processHeapOnly);
void* AllocZeroed(size_t count, size_t size);
char* StrDup(const char* text);
void ProgramFree(void* block);

#include <new>
#include <utility>

// Object creation on the program heap. A failed allocation gives null (nothing throws); the object is
// constructed in place and HeapDelete runs its destructor before handing the block back.
template <class T, class... Args>
T* HeapNew(Args&&... args) {
    void* p = CHeap::AllocOrFallback(sizeof(T), nullptr, true, false);
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void HeapDelete(T* object) {
    if (object == nullptr) return;
    object->~T();
    ProgramFree(const_cast<void*>(static_cast<const void*>(object)));
}
