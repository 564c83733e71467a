#include "dqorutil/SafeSort.h"

#include <cstring>

#include "dqorutil/CHeap.h"

bool SortElements(void* base, size_t count, size_t size, ElementCompare compare) {
    if (base == nullptr || count < 2 || size == 0 || compare == nullptr) return true;
    if (count > SIZE_MAX / size) return false;
    auto* scratch = static_cast<unsigned char*>(AllocBlock(count * size, "SortElements", true, false));
    if (scratch == nullptr) return false;
    unsigned char* from = static_cast<unsigned char*>(base);
    unsigned char* to = scratch;
    // Bottom-up runs of width 1, 2, 4 ...: each merge takes from two runs while both have elements,
    // so no index ever leaves the array.
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t left = 0; left < count; left += 2 * width) {
            const size_t middle = left + width < count ? left + width : count;
            const size_t right = left + 2 * width < count ? left + 2 * width : count;
            size_t i = left, j = middle, k = left;
            while (i < middle && j < right) {
                const bool takeRight = compare(from + j * size, from + i * size) < 0;
                std::memcpy(to + k++ * size, from + (takeRight ? j++ : i++) * size, size);
            }
            if (i < middle) std::memcpy(to + k * size, from + i * size, (middle - i) * size), k += middle - i;
            if (j < right) std::memcpy(to + k * size, from + j * size, (right - j) * size);
        }
        unsigned char* swap = from;
        from = to;
        to = swap;
    }
    if (from != base) std::memcpy(base, from, count * size);
    ProgramFree(scratch);
    return true;
}
