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

// Destroys and frees every node of every chain and empties the buckets.
template <class Node> void FreeChains(Node** buckets, uint32_t bucketCount, CBlockPool* pool, bool usePool) {
    if (buckets == nullptr) return;
    for (uint32_t b = 0; b < bucketCount; ++b) {
        for (Node* node = buckets[b]; node != nullptr;) {
            Node* next = node->next;
            node->~Node();
            FreeNode(pool, usePool, node);
            node = next;
        }
        buckets[b] = nullptr;
    }
}

// Gives back the node pool and the bucket array after the chains are gone; the table may build them
// again on its next insertion.
template <class Node> void ReleaseStorage(Node**& buckets, CBlockPool*& pool, bool& bucketsReady) {
    DeleteNodePool(pool);
    pool = nullptr;
    FreeBuckets(reinterpret_cast<void**>(buckets));
    buckets = nullptr;
    bucketsReady = false;
}

} // namespace hashtable
