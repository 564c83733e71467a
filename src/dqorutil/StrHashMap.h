// Chained hash map from a CWideString key to a value, used for name lookups. Keys are exact and
// case-sensitive. The bucket count is fixed (no rehashing); the owner calls AllocBuckets once it has
// set the map up. The map never touches its values: owners whose values point to objects release them.
// Values are pointer-wide so that they can hold an address. The key's hash is a few characters and the
// length, which the prompt packs' clip hash and the library registry's buckets are; a map built with
// kFullText hashes every character instead, for keys that share long prefixes and lengths (declaration
// paths, key names), which the few characters would pile into a handful of chains. Each node keeps its
// hash, so a chain walk compares texts only on equal hashes.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class CBlockPool;

class StrHashMap {
public:
    struct Node {
        CWideString key;
        uintptr_t value;
        Node* next;
        uint32_t hash;
    };

    enum HashKind { kSampled, kFullText };
    explicit StrHashMap(uint32_t bucketCount, bool usePool = true, HashKind kind = kSampled)
        : m_bucketCount(bucketCount), m_usePool(usePool), m_fullText(kind == kFullText) {}
    ~StrHashMap() { Destroy(); }
    StrHashMap(const StrHashMap&) = delete;
    StrHashMap& operator=(const StrHashMap&) = delete;

    // Creates the node pool and the bucket array unless already done; the bucket array or null.
    Node** AllocBuckets();
    // The key's bucket.
    uint32_t Hash(const CWideString& key) const;
    // The full 32-bit hash: four characters at most and the length.
    static uint32_t HashValue(const CWideString& key);
    static uint32_t SampledHash(const char16_t* text, uint32_t length);
    // FNV-1a over the UTF-16 units.
    static uint32_t FullTextHash(const char16_t* text, uint32_t length);
    Node* Find(const CWideString& key) const { return Find(key.GetBuffer(), key.GetLength()); }
    Node* Find(const char16_t* key, uint32_t length) const;
    // The new node; null when the key was present (the first value stays) or nothing could be stored.
    Node* Insert(const CWideString& key, uintptr_t value);
    // Pushes a node without looking for the key first.
    void InsertNode(const CWideString& key, uintptr_t value);
    // Releases every key; the buckets and the pool stay.
    void Clear();
    // Clear, then the pool and the bucket array go; AllocBuckets makes the map usable again.
    void Destroy();

    uint32_t Count() const { return m_count; }
    uint32_t BucketCount() const { return m_bucketCount; }
    Node* BucketHead(uint32_t bucket) const {
        return m_buckets && bucket < m_bucketCount ? m_buckets[bucket] : nullptr;
    }

private:
    Node** m_buckets = nullptr;
    CBlockPool* m_nodePool = nullptr;
    uint32_t m_bucketCount;
    uint32_t m_count = 0;
    bool m_usePool;
    bool m_fullText;
    bool m_bucketsReady = false;

    uint32_t KeyHash(const char16_t* text, uint32_t length) const {
        return m_fullText ? FullTextHash(text, length) : SampledHash(text, length);
    }
    Node* FindHashed(const char16_t* key, uint32_t length, uint32_t hash) const;
};
