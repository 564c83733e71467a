#include "grid/GridDataHeap.h"

#include <new>

#include "dqorutil/CHeap.h"

namespace {

constexpr const char* kTag = "GridData";

class ProgramHeap final : public GridDataHeap {
public:
    void* Alloc(size_t size) override { return CHeap::AllocOrFallback(size, kTag, true, false); }
    void* Realloc(void* block, size_t size) override {
        return CHeap::Realloc(block, size, kTag, true, false);
    }
    void Free(void* block) override { ProgramFree(block); }
};

} // namespace

// Never destroyed, for the same reason as the grid data heap: blobs held by statics are freed at exit.
GridDataHeap& ProgramGridDataHeap() {
    alignas(ProgramHeap) static unsigned char storage[sizeof(ProgramHeap)];
    static GridDataHeap* const heap = new (storage) ProgramHeap;
    return *heap;
}
