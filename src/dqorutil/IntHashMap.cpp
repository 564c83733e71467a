#include "dqorutil/IntHashMap.h"

#include "dqorutil/HashTableStorage.h"

IntHashMap::Node** IntHashMap::AllocBuckets() {
    if (m_usePool && m_nodePool == nullptr) m_nodePool = hashtable::CreateNodePool(sizeof(Node));
    if (m_bucketsReady) return m_buckets;
    if (m_bucketCount == 0) return nullptr;
    m_buckets = reinterpret_cast<Node**>(hashtable::AllocBuckets(m_bucketCount));
    if (m_buckets == nullptr) return nullptr;
    m_bucketsReady = true;
    return m_buckets;
}

IntHashMap::Node* IntHashMap::Find(uint32_t key) const {
    if (m_buckets == nullptr) return nullptr;
    for (Node* node = m_buckets[BucketOf(key)]; node != nullptr; node = node->next)
        if (node->key == key) return node;
    return nullptr;
}

IntHashMap::Node* IntHashMap::InsertNode(uint32_t key, void* value) {
    if (m_buckets == nullptr) return nullptr;
    auto* node = static_cast<Node*>(hashtable::AllocNode(m_nodePool, m_usePool, sizeof(Node)));
    if (node == nullptr) return nullptr;
    uint32_t bucket = BucketOf(key);
    *node = {key, value, m_buckets[bucket]};
    m_buckets[bucket] = node;
    ++m_count;
    return node;
}

int IntHashMap::Remove(uint32_t key) {
    if (m_buckets == nullptr) return 0;
    for (Node** link = &m_buckets[BucketOf(key)]; *link != nullptr; link = &(*link)->next) {
        Node* node = *link;
        if (node->key != key) continue;
        *link = node->next;
        hashtable::FreeNode(m_nodePool, m_usePool, node);
        --m_count;
        return 1;
    }
    return 0;
}

void IntHashMap::Clear() {
    hashtable::FreeChains(m_buckets, m_bucketCount, m_nodePool, m_usePool);
    m_count = 0;
}

void IntHashMap::Destroy() {
    Clear();
    hashtable::ReleaseStorage(m_buckets, m_nodePool, m_bucketsReady);
}
