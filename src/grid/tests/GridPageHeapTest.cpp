#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "grid/GridPageHeap.h"

namespace {

// Stands for whatever keeps grid blobs in an object of static lifetime (a module, a tool's data set):
// it frees its buffer through the heap when static destruction reaches it.
struct StaticBlobOwner {
    GridDataHeap* heap = nullptr;
    void* block = nullptr;
    ~StaticBlobOwner() {
        if (heap) heap->Free(block);
    }
};

} // namespace

// The owners are made before the heaps's first use, so static destruction reaches it after anything
// the heaps' first use created: the heaps must still be there for them.
TEST(GridPageHeapExitDeathTest, BlobOwnersMadeBeforeTheHeapsFreeIntoThemAtExit) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, where no heap is made yet
    EXPECT_EXIT(
        {
            static StaticBlobOwner paged;
            static StaticBlobOwner plain;
            for (auto [owner, heap] : {std::pair{&paged, static_cast<GridDataHeap*>(&GetGridDataHeap())},
                                       std::pair{&plain, &ProgramGridDataHeap()}}) {
                owner->block = heap->Alloc(3 * GridPageHeap::kPageBytes);
                if (owner->block == nullptr) std::exit(2);
                owner->heap = heap;
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
