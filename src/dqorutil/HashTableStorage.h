// Storage shared by the chained hash tables: each table's nodes come from a block pool of the node's
// own size, and its bucket array is one zero-filled block that is never resized.
#pragma once

#include <cstddef>
#include <cstdint>

class CBlockPool;

namespace hashtable {

constexpr uint32_t kNodePoolPageBytes = 4096;

// Null when the pool cannot be made; nodes then come from the heap.
CBlockPool* CreateNodePool(size_t nodeBytes);
void DeleteNodePool(CBlockPool* pool);

// From the pool when usePool is set and the pool exists, else from the heap; null without memory.
void* AllocNode(CBlockPool* pool, bool usePool, size_t nodeBytes);
void FreeNode(CBlockPool* pool, bool usePool, void* node);

// bucketCount null heads, or null.
void** AllocBuckets(uint32_t bucketCount);
void FreeBuckets(void** buckets);

} // namespace hashtable
