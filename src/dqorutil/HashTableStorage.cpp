#include "dqorutil/HashTableStorage.h"

#include <cstring>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CSyncLock.h"

namespace hashtable {

CBlockPool* CreateNodePool(size_t nodeBytes) {
    // The tables take no lock and their owners serialise their use, so a table's private pool needs
    // none either.
    return HeapNew<CBlockPool>(uint32_t(nodeBytes), CSyncLock::kNone, kNodePoolPageBytes);
}

void DeleteNodePool(CBlockPool* pool) {
    HeapDelete(pool);
}

void* AllocNode(CBlockPool* pool, bool usePool, size_t nodeBytes) {
    if (usePool && pool) return pool->Alloc();
    return AllocBlock(nodeBytes, "HashNode", true, false);
}

void FreeNode(CBlockPool* pool, bool usePool, void* node) {
    if (usePool && pool) {
        pool->Free(node);
        return;
    }
    ProgramFree(node);
}

void** AllocBuckets(uint32_t bucketCount) {
    size_t bytes = size_t(bucketCount) * sizeof(void*);
    void** buckets = static_cast<void**>(AllocBlock(bytes, "HashBuckets", true, false));
    if (buckets) std::memset(static_cast<void*>(buckets), 0, bytes);
    return buckets;
}

void FreeBuckets(void** buckets) {
    ProgramFree(buckets);
}

} // namespace hashtable
