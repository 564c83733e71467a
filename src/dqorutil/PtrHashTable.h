// Chained hash table of objects that know their own 32-bit key. The bucket count is fixed until the
// owner changes it, which empties the table (there is no rehashing); nodes come from a block pool of
// their own, or from the heap when the pooling flag is off or the pool could not be made. The table may
// own its elements and then releases them when they are removed, when it is cleared or destroyed.
// Subclasses find elements by their own key type; a key is its bucket's number taken unsigned, modulo
// the bucket count. No lock: owners that share a table guard it.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"

class CBlockPool;

class PtrHashTable {
public:
    class Element {
    public:
        virtual ~Element() = default;
        virtual uint32_t HashKey() const = 0;
    };

    struct Node {
        Element* element;
        Node* next;
    };

    explicit PtrHashTable(uint32_t bucketCount);
    virtual ~PtrHashTable();
    PtrHashTable(const PtrHashTable&) = delete;
    PtrHashTable& operator=(const PtrHashTable&) = delete;

    // Creates the node pool (when pooling) and the bucket array unless already done; the bucket array,
    // or null when the bucket count is 0 or no memory was left for it. Users go by IsAllocated.
    Node** Allocate();
    Node** InitHashTable() { return Allocate(); }
    bool IsAllocated() const { return m_bucketsReady; }
    // Empties the table, gives back the node pool and the bucket array, stores the new count and
    // allocates again; the answer is IsAllocated. No element survives.
    bool SetBucketCount(uint32_t bucketCount);
    // Unlinks the node of this element and releases the element when the table owns it; 1 when found.
    int Remove(Element* element);
    // No duplicate check: an element inserted twice is stored twice. Newest first in its chain.
    void Insert(Element* element);
    void Clear();
    // Appends every element, in bucket order and newest first within a bucket. Result 0.
    int CollectElements(CDynArray<Element*>* array) const;

    uint32_t Count() const { return m_count; }
    uint32_t BucketCount() const { return m_bucketCount; }
    uint32_t BucketOf(uint32_t key) const { return m_bucketCount ? key % m_bucketCount : 0; }
    Node* BucketHead(uint32_t bucket) const {
        return m_buckets && bucket < m_bucketCount ? m_buckets[bucket] : nullptr;
    }
    bool OwnsElements() const { return m_ownsElements; }
    void SetOwnsElements(bool owns) { m_ownsElements = owns; }
    bool UsesPool() const { return m_usePool; }
    bool HasNodePool() const { return m_nodePool != nullptr; }
    // Takes effect at the next Allocate; a table that already has nodes keeps where they came from.
    void SetPooling(bool on) {
        if (m_count == 0 && m_nodePool == nullptr) m_usePool = on;
    }

protected:
    // Deletes the element through its virtual destructor.
    virtual void ReleaseElement(Element* element);

    Node** m_buckets = nullptr;
    CBlockPool* m_nodePool = nullptr;
    uint32_t m_bucketCount;
    uint32_t m_count = 0;
    bool m_ownsElements = true;
    bool m_usePool = true;
    bool m_bucketsReady = false;
};
