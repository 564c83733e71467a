// Allocation seam: until the program heap's pools exist, every call is served by the process heap.
// The pools replace the bodies of these functions; their callers stay as they are.
#include "dqorutil/CHeap.h"

#include <cstdlib>
#include <cstring>

void* CHeap::Alloc(size_t) { return nullptr; }

void* CHeap::AllocOrFallback(size_t size, const char* tag, bool mayFail, bool) {
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr && !mayFail) return AllocFailed(nullptr, size, tag);
    return p;
}

void* CHeap::Realloc(void* block, size_t size, const char* tag, bool mayFail, bool) {
    void* p = std::realloc(block, size ? size : 1);
    if (p == nullptr && !mayFail) return AllocFailed(block, size, tag);
    return p;
}

void CHeap::Free(void*) {}

void CHeap::FreeAny(void* block) { ProgramFree(block); }

void* CHeap::AllocFailed(void* oldBlock, size_t size, const char*) {
    return oldBlock ? std::realloc(oldBlock, size ? size : 1) : std::malloc(size ? size : 1);
}

bool CHeap::Owns(const void*) { return false; }

void* AllocBlock(size_t size, const char* tag, bool mayFail, bool processHeapOnly) {
    return CHeap::AllocOrFallback(size, tag, mayFail, processHeapOnly);
}

void* AllocZeroed(size_t count, size_t size) {
    void* p = CHeap::AllocOrFallback(count * size, nullptr, false, false);
    if (p) std::memset(p, 0, count * size);
    return p;
}

char* StrDup(const char* text) {
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(AllocBlock(n, nullptr, false, false));
    if (p) std::memcpy(p, text, n);
    return p;
}

void ProgramFree(void* block) { std::free(block); }
