#include "dqorutil/StrHashMap.h"

#include <cstring>
#include <new>

#include "dqorutil/HashTableStorage.h"

StrHashMap::Node** StrHashMap::AllocBuckets() {
    if (m_usePool && m_nodePool == nullptr) m_nodePool = hashtable::CreateNodePool(sizeof(Node));
    if (m_bucketsReady) return m_buckets;
    if (m_bucketCount == 0) return nullptr;
    m_buckets = reinterpret_cast<Node**>(hashtable::AllocBuckets(m_bucketCount));
    if (m_buckets == nullptr) return nullptr;
    m_bucketsReady = true;
    return m_buckets;
}

uint32_t StrHashMap::HashValue(const CWideString& key) {
    return SampledHash(key.GetBuffer(), key.GetLength());
}

uint32_t StrHashMap::SampledHash(const char16_t* c, uint32_t n) {
    if (n == 0) return 0;
    uint32_t h = uint32_t(c[0]) ^ (uint32_t(c[n / 3]) << 8) ^ (uint32_t(c[2 * n / 3]) << 16) ^ n;
    if (n > 1) h ^= uint32_t(c[n - 1]) << 24;
    return h;
}

uint32_t StrHashMap::FullTextHash(const char16_t* text, uint32_t length) {
    constexpr uint32_t kOffset = 2166136261u, kPrime = 16777619u;
    uint32_t hash = kOffset;
    for (uint32_t i = 0; i < length; ++i)
        hash = (hash ^ uint32_t(text[i])) * kPrime;
    return hash;
}

uint32_t StrHashMap::Hash(const CWideString& key) const {
    return m_bucketCount ? KeyHash(key.GetBuffer(), key.GetLength()) % m_bucketCount : 0;
}

StrHashMap::Node* StrHashMap::FindHashed(const char16_t* key, uint32_t length, uint32_t hash) const {
    if (m_buckets == nullptr || m_bucketCount == 0) return nullptr;
    for (Node* node = m_buckets[hash % m_bucketCount]; node != nullptr; node = node->next)
        if (node->hash == hash && node->key.GetLength() == length &&
            (length == 0 || std::memcmp(node->key.GetBuffer(), key, length * sizeof(char16_t)) == 0))
            return node;
    return nullptr;
}

StrHashMap::Node* StrHashMap::Find(const char16_t* key, uint32_t length) const {
    return FindHashed(key, length, KeyHash(key, length));
}

void StrHashMap::InsertNode(const CWideString& key, uintptr_t value) {
    if (m_buckets == nullptr || m_bucketCount == 0) return;
    void* block = hashtable::AllocNode(m_nodePool, m_usePool, sizeof(Node));
    if (block == nullptr) return;
    const uint32_t hash = KeyHash(key.GetBuffer(), key.GetLength());
    Node*& head = m_buckets[hash % m_bucketCount];
    head = new (block) Node{key, value, head, hash};
    ++m_count;
}

StrHashMap::Node* StrHashMap::Insert(const CWideString& key, uintptr_t value) {
    if (m_buckets == nullptr || m_bucketCount == 0) return nullptr;
    const uint32_t hash = KeyHash(key.GetBuffer(), key.GetLength());
    if (FindHashed(key.GetBuffer(), key.GetLength(), hash)) return nullptr;
    void* block = hashtable::AllocNode(m_nodePool, m_usePool, sizeof(Node));
    if (block == nullptr) return nullptr;
    Node*& head = m_buckets[hash % m_bucketCount];
    head = new (block) Node{key, value, head, hash};
    ++m_count;
    return head;
}

void StrHashMap::Clear() {
    hashtable::FreeChains(m_buckets, m_bucketCount, m_nodePool, m_usePool);
    m_count = 0;
}

void StrHashMap::Destroy() {
    Clear();
    hashtable::ReleaseStorage(m_buckets, m_nodePool, m_bucketsReady);
}
