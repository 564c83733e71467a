// A chained hash map from a UTF-16 text to a pointer-wide value with a fixed bucket count, hashed
// over every character: declaration paths and key names share long prefixes and lengths, which a hash
// of a few characters would pile into a handful of chains. Each node keeps its full hash, so a chain
// walk compares texts only on equal hashes. Insert keeps the first value of a key. No lock: owners
// guard it.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class CBlockPool;

class PathHashMap {
public:
    struct Node {
        CWideString key;
        uint32_t hash;
        uintptr_t value;
        Node* next;
    };

    // Nodes come from the pool when one is given (it must outlive the map), else from the heap.
    explicit PathHashMap(uint32_t bucketCount, CBlockPool* nodePool = nullptr)
        : m_bucketCount(bucketCount ? bucketCount : 1), m_nodePool(nodePool) {}
    ~PathHashMap();
    PathHashMap(const PathHashMap&) = delete;
    PathHashMap& operator=(const PathHashMap&) = delete;

    static uint32_t HashOf(const char16_t* text, uint32_t length);
    const Node* Find(const CWideString& key) const { return Find(key.GetBuffer(), key.GetLength()); }
    const Node* Find(const char16_t* key, uint32_t length) const;
    // False when the key was present (its value stays) or no node could be had.
    bool Insert(const CWideString& key, uintptr_t value);
    void Clear();

    uint32_t Count() const { return m_count; }
    uint32_t BucketCount() const { return m_bucketCount; }
    const Node* BucketHead(uint32_t bucket) const {
        return m_buckets && bucket < m_bucketCount ? m_buckets[bucket] : nullptr;
    }

private:
    bool EnsureBuckets();
    void DeleteNode(Node* node);

    Node** m_buckets = nullptr;
    uint32_t m_bucketCount;
    uint32_t m_count = 0;
    CBlockPool* m_nodePool;
};
