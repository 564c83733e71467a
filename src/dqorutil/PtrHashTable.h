// Chained hash table of objects that know their own 32-bit key. The bucket count is fixed at
// construction (no rehashing); nodes come from a block pool of their own. The table may own its
// elements and then releases them when it is cleared or destroyed. Subclasses find and remove
// elements by their own key type. No lock: owners that share a table guard it.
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

    // Creates the node pool and the bucket array unless already done; the bucket array or null.
    Node** InitHashTable();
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
