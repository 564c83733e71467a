#include "dqorutil/StrHashMap.h"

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
    const uint32_t n = key.GetLength();
    if (n == 0) return 0;
    const char16_t* c = key.GetBuffer();
    uint32_t h = uint32_t(c[0]) ^ (uint32_t(c[n / 3]) << 8) ^ (uint32_t(c[2 * n / 3]) << 16) ^ n;
    if (n > 1) h ^= uint32_t(c[n - 1]) << 24;
    return h;
}

uint32_t StrHashMap::Hash(const CWideString& key) const {
    return m_bucketCount ? HashValue(key) % m_bucketCount : 0;
}

StrHashMap::Node* StrHashMap::Find(const CWideString& key) const {
    if (m_buckets == nullptr) return nullptr;
    for (Node* node = m_buckets[Hash(key)]; node != nullptr; node = node->next)
        if (node->key.Equals(key)) return node;
    return nullptr;
}

void StrHashMap::InsertNode(const CWideString& key, uintptr_t value) {
    if (m_buckets == nullptr) return;
    void* block = hashtable::AllocNode(m_nodePool, m_usePool, sizeof(Node));
    if (block == nullptr) return;
    uint32_t bucket = Hash(key);
    m_buckets[bucket] = new (block) Node{key, value, m_buckets[bucket]};
    ++m_count;
}

StrHashMap::Node* StrHashMap::Insert(const CWideString& key, uintptr_t value) {
    if (m_buckets == nullptr || Find(key)) return nullptr;
    InsertNode(key, value);
    return Find(key);
}

void StrHashMap::Clear() {
    hashtable::FreeChains(m_buckets, m_bucketCount, m_nodePool, m_usePool);
    m_count = 0;
}

void StrHashMap::Destroy() {
    Clear();
    hashtable::ReleaseStorage(m_buckets, m_nodePool, m_bucketsReady);
}
