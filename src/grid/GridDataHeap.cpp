#include "grid/GridDataHeap.h"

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

GridDataHeap& ProgramGridDataHeap() {
    static ProgramHeap heap;
    return heap;
}
