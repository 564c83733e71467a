/*
 * Grows chains off a bucket array that the first Insert allocates and zeroes, so a map never
 * filled has no array and Find on it returns null at once. Insert and Find choose the chain by the
 * hash modulo the fixed bucket count. DeleteNode gives a node back the way Insert obtained it, and
 * Clear empties the chains but keeps the array for the next Insert.
 */
#include "widgets/PathHashMap.h"

#include <cstring>
#include <new>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"

namespace {

constexpr uint32_t kFnvOffset = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

} // namespace

PathHashMap::~PathHashMap() {
    Clear();
    ProgramFree(m_buckets);
}

uint32_t PathHashMap::HashOf(const char16_t* text, uint32_t length) {
    uint32_t hash = kFnvOffset;
    for (uint32_t i = 0; i < length; ++i) {
        // 32-bit FNV-1a over the low byte, then the high byte: u'A' feeds 0x41 and then 0x00.
        hash = (hash ^ (text[i] & 0xFFu)) * kFnvPrime;
        hash = (hash ^ (uint32_t(text[i]) >> 8)) * kFnvPrime;
    }
    return hash;
}

bool PathHashMap::EnsureBuckets() {
    if (m_buckets) return true;
    void* block = CHeap::AllocOrFallback(sizeof(Node*) * m_bucketCount, "PathHashMap", true, false);
    if (block == nullptr) return false;
    std::memset(block, 0, sizeof(Node*) * m_bucketCount);
    m_buckets = static_cast<Node**>(block);
    return true;
}

const PathHashMap::Node* PathHashMap::Find(const char16_t* key, uint32_t length) const {
    if (m_buckets == nullptr) return nullptr;
    const uint32_t hash = HashOf(key, length);
    for (const Node* node = m_buckets[hash % m_bucketCount]; node != nullptr; node = node->next)
        if (node->hash == hash && node->key.GetLength() == length &&
            std::memcmp(node->key.GetBuffer(), key, length * sizeof(char16_t)) == 0)
            return node;
    return nullptr;
}

void PathHashMap::DeleteNode(Node* node) {
    if (m_nodePool == nullptr) {
        HeapDelete(node);
        return;
    }
    // Insert built this node in a pool block with placement new, so its destructor must run by
    // hand to release the key before the block goes back.
    node->~Node();
    m_nodePool->Free(node);
}

bool PathHashMap::Insert(const CWideString& key, uintptr_t value) {
    if (!EnsureBuckets()) return false;
    const uint32_t hash = HashOf(key.GetBuffer(), key.GetLength());
    // A reference to the bucket's slot: the new node takes the old head as its next and replaces
    // it only once it exists, so a failed allocation leaves the chain as it was.
    Node*& head = m_buckets[hash % m_bucketCount];
    for (const Node* node = head; node != nullptr; node = node->next)
        if (node->hash == hash && node->key.Equals(key)) return false;
    Node* node = nullptr;
    if (m_nodePool == nullptr) {
        node = HeapNew<Node>(Node{key, hash, value, head});
    } else if (void* block = m_nodePool->Alloc()) {
        node = new (block) Node{key, hash, value, head};
    }
    if (node == nullptr) return false;
    head = node;
    ++m_count;
    return true;
}

void PathHashMap::Clear() {
    if (m_buckets == nullptr) return;
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
        for (Node* node = m_buckets[b]; node != nullptr;) {
            Node* next = node->next;
            DeleteNode(node);
            node = next;
        }
        m_buckets[b] = nullptr;
    }
    m_count = 0;
}
