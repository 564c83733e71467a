// Chained hash map from a 32-bit key to a pointer, the key being its own hash. Same storage rules as
// StrHashMap; insertion does not look for the key first.
#pragma once

#include <cstdint>

class CBlockPool;

class IntHashMap {
public:
    struct Node {
        uint32_t key;
        void* value;
        Node* next;
    };

    explicit IntHashMap(uint32_t bucketCount, bool usePool = true)
        : m_bucketCount(bucketCount), m_usePool(usePool) {}
    ~IntHashMap() { Destroy(); }
    IntHashMap(const IntHashMap&) = delete;
    IntHashMap& operator=(const IntHashMap&) = delete;

    Node** AllocBuckets();
    uint32_t BucketOf(uint32_t key) const { return m_bucketCount ? key % m_bucketCount : 0; }
    // The first node of the key's chain with that key; null without a bucket array.
    Node* Find(uint32_t key) const;
    // Pushes a node at the head of the key's chain; null when nothing could be stored.
    Node* InsertNode(uint32_t key, void* value);
    // Unlinks and frees the key's first node (the value is the caller's); 1 when there was one.
    int Remove(uint32_t key);
    void Clear();
    void Destroy();

    uint32_t Count() const { return m_count; }
    uint32_t BucketCount() const { return m_bucketCount; }

private:
    Node** m_buckets = nullptr;
    CBlockPool* m_nodePool = nullptr;
    uint32_t m_bucketCount;
    uint32_t m_count = 0;
    bool m_usePool;
    bool m_bucketsReady = false;
};
