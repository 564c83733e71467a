// The program heap. Every block of the program is allocated, resized and released through these
// calls: small requests from fixed-size block pools, medium ones from page heaps, very large ones in a
// region of their own, all inside the address arena of platform/kernel; the process heap is the
// fallback. ProgramFree tells the owner of a block by its address: inside the arena it is ours.
#pragma once

#include <cstddef>
#include <cstdint>

class CBlockPool;

class CHeap {
public:
    // The program event that asks every cache owner to drop what it can.
    static constexpr int kMemoryPressureEvent = 36;
    // Blocks of the size-class pools are aligned to this; all others to 16 bytes or more.
    static constexpr size_t kMinAlignment = 8;

    // A block from the program heap, or null. Never falls back and never reports.
    static void* Alloc(size_t size);
    // The sequence every object creation uses: program heap (unless processHeapOnly, and while the heap
    // is enabled), then the process heap, then the failure path unless mayFail.
    static void* AllocOrFallback(size_t size, const char* tag, bool mayFail, bool processHeapOnly);
    // Resizes a block on the heap that owns it; a null block allocates as AllocOrFallback does. A block
    // that cannot grow where it is moves; when the move finds no memory the old block stays as it was,
    // and the answer is null if mayFail is set, else the failure path runs with the caller's tag.
    static void* Realloc(void* block, size_t size, const char* tag, bool mayFail, bool processHeapOnly);
    // Returns a program-heap block; null and unknown blocks are ignored, and every block once the heap
    // is shut down.
    static void Free(void* block);
    // Same rule as ProgramFree.
    static void FreeAny(void* block);
    // The out-of-memory path: report, memory-pressure event, retry on the process heap. A final
    // failure reports, shows the out-of-memory message and ends the program.
    static void* AllocFailed(void* oldBlock, size_t size, const char* tag);
    // True when the block lies in the program heap's address space.
    static bool Owns(const void* block);

    // Emptied pages that the pools and page heaps keep committed for reuse (at most CachedMemoryBound
    // bytes in all). Given back to the system on memory pressure (whoever sends the event), in
    // AllocFailed, and by each keeper once it passes its own bound. Answers the bytes given back.
    static size_t ReleaseCachedMemory();
    static size_t CachedMemory();
    static size_t CachedMemoryBound();

    // An address-space region (no access) for a pool or page heap. Never null: when the system has no
    // address space left the program ends.
    static void* ReserveRegion(size_t size);
    // Gives back a region from ReserveRegion: to the reserve caches if it is theirs, else to the system.
    static void ReturnRegion(void* region);
    // The carrier pool whose blocks are pages of pageSize bytes for pools created elsewhere, or null.
    static CBlockPool* CarrierPool(uint32_t pageSize);

    // Built on first use or by static construction, whichever comes first; shut down by static
    // destruction. Both may be called directly; each runs once. Shut-down only stops the heap serving:
    // its structures stay, so that threads still running at exit never meet them half destroyed.
    static void Init();
    static void Shutdown();
    static bool Enabled();

    // Appends one timed line to the memory report "MemCover.txt" in the program directory: the first
    // report written to a report path replaces the file, later ones are appended.
    static void WriteMemoryReport(const char* text);

    // Seams for the services that are built elsewhere. Each is null by default and tested before use.
    // Sends the memory-pressure event (kMemoryPressureEvent) on the event bus, synchronously.
    using MemoryPressureHook = void (*)(int event);
    static void SetMemoryPressureHook(MemoryPressureHook hook);
    // Shows a message box (type 48: exclamation icon) and answers the user's choice. Without a handler
    // the message goes to standard error.
    using MessageBoxHandler = int (*)(const char* text, const char* title, int type, bool fatal);
    static void SetMessageBoxHandler(MessageBoxHandler handler);
    // Writes the program directory, with its trailing separator, into buffer; answers its length. Without
    // it the report goes to the current directory. Setting it rebuilds the report path.
    using ProgramDirectorySource = size_t (*)(char* buffer, size_t size);
    static void SetProgramDirectorySource(ProgramDirectorySource source);
    static const char* ReportPath();

    // Whether the program's allocations are served by the pools (else straight by the process heap, so
    // that sanitizers see every block). Off in sanitizer builds, on otherwise; the heap's own tests turn
    // it on. Blocks of either heap stay valid across a change.
    static void SetPoolsInUse(bool on);
    static bool PoolsInUse();

    // Test hook: when set, called before each process-heap allocation with the size asked; answering
    // false makes it fail as if memory had run out.
    using ProcessHeapFaultHook = bool (*)(size_t size);
    static void SetProcessHeapFaultHook(ProcessHeapFaultHook hook);

    // Which structure holds a block, asked of the structures themselves (diagnostics and tests).
    enum Owner {
        kOwnerNone = 0,
        kOwnerPool16 = 1,
        kOwnerPool32 = 2,
        kOwnerClass6 = 6, // class k (6 to 11) answers kOwnerClass6 + k - 6
        kOwnerClass11 = 11,
        kOwnerSmallPageHeap = 20,
        kOwnerLargePageHeap = 21,
        kOwnerBigBlock = 22,
    };
    static Owner OwnerOf(const void* block);
    // Every pool and page heap of the heap passes its own consistency check.
    static bool CheckConsistency();
};

void* AllocBlock(size_t size, const char* tag, bool mayFail, bool processHeapOnly);
void* AllocZeroed(size_t count, size_t size);
char* StrDup(const char* text);
void ProgramFree(void* block);

#include <new>
#include <utility>

// Object creation on the program heap. A failed allocation gives null (nothing throws); the object is
// constructed in place and HeapDelete runs its destructor before handing the block back.
template <class T, class... Args> T* HeapNew(Args&&... args) {
    static_assert(alignof(T) <= CHeap::kMinAlignment,
                  "the program heap does not align blocks beyond 8 bytes");
    void* p = CHeap::AllocOrFallback(sizeof(T), nullptr, true, false);
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <class T> void HeapDelete(T* object) {
    if (object == nullptr) return;
    object->~T();
    ProgramFree(const_cast<void*>(static_cast<const void*>(object)));
}
