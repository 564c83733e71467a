#include "dqorutil/PtrHashTable.h"

#include "dqorutil/CHeap.h"
#include "dqorutil/HashTableStorage.h"

PtrHashTable::PtrHashTable(uint32_t bucketCount) : m_bucketCount(bucketCount) {
    InitHashTable();
}

PtrHashTable::~PtrHashTable() {
    // Runs as the base class: the base ReleaseElement applies to what is still held.
    Clear();
    hashtable::DeleteNodePool(m_nodePool);
    m_nodePool = nullptr;
    hashtable::FreeBuckets(reinterpret_cast<void**>(m_buckets));
    m_buckets = nullptr;
}

PtrHashTable::Node** PtrHashTable::Allocate() {
    if (m_usePool && m_nodePool == nullptr) m_nodePool = hashtable::CreateNodePool(sizeof(Node));
    if (m_bucketsReady) return m_buckets;
    if (m_bucketCount == 0) return nullptr;
    m_buckets = reinterpret_cast<Node**>(hashtable::AllocBuckets(m_bucketCount));
    if (m_buckets == nullptr) return nullptr;
    m_bucketsReady = true;
    return m_buckets;
}

void PtrHashTable::Insert(Element* element) {
    if (element == nullptr || m_bucketCount == 0 || m_buckets == nullptr) return;
    auto* node = static_cast<Node*>(hashtable::AllocNode(m_nodePool, m_usePool, sizeof(Node)));
    if (node == nullptr) return;
    uint32_t bucket = element->HashKey() % m_bucketCount;
    *node = {element, m_buckets[bucket]};
    m_buckets[bucket] = node;
    ++m_count;
}

void PtrHashTable::Clear() {
    if (m_buckets == nullptr) return;
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
        for (Node* node = m_buckets[b]; node != nullptr;) {
            Node* next = node->next;
            if (m_ownsElements) {
                ReleaseElement(node->element);
                node->element = nullptr;
            }
            hashtable::FreeNode(m_nodePool, m_usePool, node);
            node = next;
        }
        m_buckets[b] = nullptr;
    }
    m_count = 0;
}

bool PtrHashTable::SetBucketCount(uint32_t bucketCount) {
    Clear();
    hashtable::ReleaseStorage(m_buckets, m_nodePool, m_bucketsReady);
    m_bucketCount = bucketCount;
    Allocate();
    return m_bucketsReady;
}

int PtrHashTable::Remove(Element* element) {
    if (element == nullptr || m_buckets == nullptr) return 0;
    for (Node** link = &m_buckets[BucketOf(element->HashKey())]; *link != nullptr; link = &(*link)->next) {
        Node* node = *link;
        if (node->element != element) continue;
        *link = node->next;
        if (m_ownsElements) ReleaseElement(element);
        hashtable::FreeNode(m_nodePool, m_usePool, node);
        --m_count;
        return 1;
    }
    return 0;
}

int PtrHashTable::CollectElements(CDynArray<Element*>* array) const {
    if (array == nullptr || m_buckets == nullptr) return 0;
    for (uint32_t b = 0; b < m_bucketCount; ++b)
        for (Node* node = m_buckets[b]; node != nullptr; node = node->next)
            if (node->element) array->Append(node->element);
    return 0;
}

void PtrHashTable::ReleaseElement(Element* element) {
    if (element == nullptr) return;
    // The block starts at the most derived object, which need not be where the Element part lies.
    void* block = dynamic_cast<void*>(element);
    element->~Element();
    ProgramFree(block);
}
