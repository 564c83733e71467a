// Received SDK messages waiting for the program that owns them: the local received-message queue of the
// SDK core (the receive path and destination -3 put messages there, the Msg_Que* exports take them) and
// the navigator's Live message queue. Entries hold a copy of the message, restored when it arrived
// compressed, and the tick it came at; at most 50 entries, the oldest given up first. Connection threads
// insert while the UI or client thread reads and takes, under the queue's (re-entrant) lock.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventHandle.h"
#include "dqorutil/CritSectionLock.h"

constexpr uint32_t kReceiveQueueLimit = 50;
constexpr uint32_t kReceiveQueueGrowBy = 25;

struct QueueEntry {
    uint8_t* data = nullptr; // owned; null when memory failed or a compressed message did not restore
    int32_t length = 0;
    uint32_t tick = 0;
};

class ReceiveQueue : public CritSectionLock {
public:
    explicit ReceiveQueue(uint32_t limit = kReceiveQueueLimit);
    ~ReceiveQueue() override;
    ReceiveQueue(const ReceiveQueue&) = delete;
    ReceiveQueue& operator=(const ReceiveQueue&) = delete;

    void PushBack(const uint8_t* message, uint32_t length);
    // index 0 is the front. A full queue then gives up its oldest entry other than this one.
    void InsertAt(uint32_t index, const uint8_t* message, uint32_t length);
    // Copies (take 0) or hands over (take set: the entry leaves the queue) the message at index into
    // *block; answers its length, 0 (block null) for a null address, no such entry, no data or no memory.
    int32_t CopyOut(int32_t index, uint8_t** block, bool take);
    uint32_t Count();
    // The id of the message at index, 0 when there is none.
    uint32_t IdAt(int32_t index);
    // Removes the entry at index; false when there is none.
    bool RemoveAt(int32_t index);
    // Raised on every change of the list (added, dropped by the limit, taken out).
    CEventHandle& Changes() { return m_changes; }

private:
    void Insert(uint32_t index, const uint8_t* message, uint32_t length);
    void DeleteEntry(uint32_t index);

    const uint32_t m_limit;
    CDynArray<QueueEntry*> m_entries{kReceiveQueueGrowBy};
    CEventHandle m_changes{0, CEventHandle::kNoBound};
};
