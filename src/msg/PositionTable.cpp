/*
 * Stores one 40-byte value per 32-bit key in a small chained hash table. The public methods take
 * the lock and leave the work to helpers that expect it to be held, which lets Replace remove and
 * add without a gap. FindLink is the search that lookup, insertion and removal share.
 */
#include "msg/PositionTable.h"

#include <cstring>

#include "dqorutil/CHeap.h"

PositionTable::PositionTable(bool usePool) : m_usePool(usePool) {
    // If the pool cannot be had, m_pool stays null and nodes come from the program heap. AddLocked
    // and FreeNode make the same test on two members that do not change until destruction, so a
    // node goes back to where it came from.
    if (m_usePool)
        m_pool = HeapNew<CBlockPool>(uint32_t(sizeof(Node)), CSyncLock::kNone, kPositionTablePageBytes);
}

PositionTable::~PositionTable() {
    for (Node*& head : m_buckets) {
        while (head) {
            Node* next = head->next;
            FreeNode(head);
            head = next;
        }
    }
    // The pool goes last, since the nodes freed above are blocks of its pages.
    HeapDelete(m_pool);
}

void PositionTable::FreeNode(Node* node) {
    if (m_pool && m_usePool)
        m_pool->Free(node);
    else
        ProgramFree(node);
}

// Answers the address of the pointer that leads to the node, or of the null that ends the chain,
// so RemoveLocked can unlink without tracking a previous node. Keys 14 and 25 both fall into
// bucket 3 and are told apart by the key comparison.
PositionTable::Node** PositionTable::FindLink(uint32_t key) {
    Node** link = &m_buckets[key % kPositionTableBuckets];
    while (*link && (*link)->key != key)
        link = &(*link)->next;
    return link;
}

bool PositionTable::AddLocked(uint32_t key, const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kPositionEntryBytes || *FindLink(key)) return false;
    void* block =
        (m_pool && m_usePool) ? m_pool->Alloc() : AllocBlock(sizeof(Node), "PositionTable", true, false);
    if (block == nullptr) return false;
    Node* node = static_cast<Node*>(block);
    node->key = key;
    std::memcpy(node->value, message, kPositionEntryBytes);
    Node*& head = m_buckets[key % kPositionTableBuckets];
    node->next = head;
    head = node;
    ++m_itemCount;
    return true;
}

bool PositionTable::RemoveLocked(uint32_t key) {
    Node** link = FindLink(key);
    Node* node = *link;
    if (node == nullptr) return false;
    *link = node->next;
    FreeNode(node);
    --m_itemCount;
    return true;
}

bool PositionTable::Add(uint32_t key, const uint8_t* message, uint32_t length) {
    CLockGuard guard(m_lock);
    return AddLocked(key, message, length);
}

bool PositionTable::Remove(uint32_t key) {
    CLockGuard guard(m_lock);
    return RemoveLocked(key);
}

bool PositionTable::Replace(uint32_t key, const uint8_t* message, uint32_t length) {
    // Checked before the removal: AddLocked would refuse such a message too, but only after the
    // old entry was gone.
    if (message == nullptr || length < kPositionEntryBytes) return false;
    CLockGuard guard(m_lock);
    // The answer is ignored because an absent key is no error; Replace then simply adds.
    RemoveLocked(key);
    return AddLocked(key, message, length);
}

bool PositionTable::Find(uint32_t key, uint8_t (&out)[kPositionEntryBytes]) {
    CLockGuard guard(m_lock);
    const Node* node = *FindLink(key);
    if (node == nullptr) return false;
    std::memcpy(out, node->value, kPositionEntryBytes);
    return true;
}

uint32_t PositionTable::ItemCount() {
    CLockGuard guard(m_lock);
    return m_itemCount;
}
