// The latest "Position" message received from each source, keyed by the header's source id: 11
// buckets of chains, newest first, nodes from a block pool of 4096-byte pages (or the program heap when
// the pool flag is clear). Connection threads change it while guidance reads it, so it has a lock of its
// own and entries leave it only as copies of their 40 bytes.
#pragma once

#include <cstdint>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CritSectionLock.h"

constexpr uint32_t kPositionTableBuckets = 11;
constexpr uint32_t kPositionTablePageBytes = 4096;
// The bytes of a Position message an entry keeps.
constexpr uint32_t kPositionEntryBytes = 40;

class PositionTable {
public:
    explicit PositionTable(bool usePool = true);
    ~PositionTable();
    PositionTable(const PositionTable&) = delete;
    PositionTable& operator=(const PositionTable&) = delete;

    // Stores the first 40 bytes of a Position message under key; false when the key is present (the
    // entry unchanged), the message is shorter than 40 bytes or no node can be had.
    bool Add(uint32_t key, const uint8_t* message, uint32_t length);
    // True when an entry was unlinked and its node given back.
    bool Remove(uint32_t key);
    // Remove and Add under one hold of the lock, so that no reader sees the source without a position.
    // A message under 40 bytes leaves the old entry.
    bool Replace(uint32_t key, const uint8_t* message, uint32_t length);
    // Copies the entry's 40 bytes into out; false when the key is absent.
    bool Find(uint32_t key, uint8_t (&out)[kPositionEntryBytes]);
    uint32_t ItemCount();

private:
    struct Node {
        uint32_t key;
        uint8_t value[kPositionEntryBytes];
        Node* next;
    };
    Node** FindLink(uint32_t key);
    bool AddLocked(uint32_t key, const uint8_t* message, uint32_t length);
    bool RemoveLocked(uint32_t key);
    void FreeNode(Node* node);

    CritSectionLock m_lock;
    Node* m_buckets[kPositionTableBuckets] = {};
    // Node blocks; no lock of its own, the table's covers it.
    CBlockPool* m_pool = nullptr;
    uint32_t m_itemCount = 0;
    bool m_usePool;
};
