// The sort every comparator-driven sort of records goes through (the platform quicksort's role): a
// stable merge sort over an array of fixed-size elements with a comparator answering negative, 0 or
// positive. Whatever the comparator answers, even when it contradicts itself, the sort reads and writes
// only the array's own elements and ends after n log n comparisons.
#pragma once

#include <cstddef>

using ElementCompare = int (*)(const void* a, const void* b);

// Sorts count elements of size bytes at base; false (the array unchanged) when no scratch block of
// the array's size could be had.
bool SortElements(void* base, size_t count, size_t size, ElementCompare compare);
