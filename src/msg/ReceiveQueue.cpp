/*
 * Keeps received messages in a bounded list of heap entries and copies them or hands them over by
 * index. PushBack and InsertAt both go through Insert, which builds the entry before taking the
 * lock, then links it in and trims the list to its limit. The readers check their index under the
 * same lock. Each entry added or removed through the public methods releases m_changes once.
 */
#include "msg/ReceiveQueue.h"

#include <cstring>

#include "LiveMsg/MsgHeader.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgMinimumLengths.h"
#include "msg/MsgSystem.h"
#include "platform/kernel/Clock.h"

ReceiveQueue::ReceiveQueue(uint32_t limit) : CritSectionLock(), m_limit(limit) {}

ReceiveQueue::~ReceiveQueue() {
    for (uint32_t i = 0; i < m_entries.Count(); ++i) {
        ProgramFree(m_entries[i]->data);
        HeapDelete(m_entries[i]);
    }
}

// The caller holds the lock and has checked the index. With 5 entries and index 1, the 3 pointers
// behind it move down one place and the count becomes 4.
void ReceiveQueue::DeleteEntry(uint32_t index) {
    QueueEntry* entry = m_entries[index];
    ProgramFree(entry->data);
    HeapDelete(entry);
    uint32_t n = m_entries.Count();
    QueueEntry** data = m_entries.Data();
    std::memmove(data + index, data + index + 1, (n - index - 1) * sizeof(QueueEntry*));
    m_entries.SetCount(n - 1);
}

void ReceiveQueue::Insert(uint32_t index, const uint8_t* message, uint32_t length) {
    QueueEntry* entry = HeapNew<QueueEntry>();
    if (entry == nullptr) return;
    entry->tick = platform::GetTickCount();
    // The flags are read only when the length covers a whole header. For a compressed message the
    // entry keeps the length DecompressMessage leaves in n, not the one received.
    if (message && length >= kMsgHeaderBytes && (MsgFlags(message) & MSGFLAG_COMPRESSED)) {
        uint32_t n = length;
        entry->data = DecompressMessage(message, &n);
        entry->length = int32_t(n);
    } else if (message && length) {
        entry->data = static_cast<uint8_t*>(AllocBlock(length, "QueueEntry", true, false));
        if (entry->data) {
            std::memcpy(entry->data, message, length);
            entry->length = int32_t(length);
        }
    }
    // Clients read some ids with getters that take no length: those come whole or not at all.
    if (MsgShorterThanItsId(entry->data, uint32_t(entry->length))) {
        MsgCountShortMessage();
        ProgramFree(entry->data);
        HeapDelete(entry);
        return;
    }
    CLockGuard guard(*this);
    // Turns PushBack's UINT32_MAX into an append and makes index the entry's real position, which
    // the trimming below relies on.
    if (index > m_entries.Count()) index = m_entries.Count();
    if (m_entries.Insert(&entry, index, 1) == CDynArray<QueueEntry*>::kFailed) {
        ProgramFree(entry->data);
        HeapDelete(entry);
        return;
    }
    m_changes.Release(1);
    // The oldest entry goes, but never the one just put in: a message put at the front of a full queue
    // is there to be read first.
    while (m_entries.Count() > m_limit) {
        // With a limit of 50, a push onto 50 entries lands at index 50 and entry 0 goes; an
        // insertion at 0 moves the former front to 1, and that one goes instead.
        DeleteEntry(index == 0 ? 1 : 0);
        // Removing entry 0 moved the new entry down one place, so index follows it, from 50 to 49
        // in the push case.
        if (index > 0) --index;
        m_changes.Release(1);
    }
}

void ReceiveQueue::PushBack(const uint8_t* message, uint32_t length) {
    Insert(UINT32_MAX, message, length);
}

void ReceiveQueue::InsertAt(uint32_t index, const uint8_t* message, uint32_t length) {
    Insert(index, message, length);
}

int32_t ReceiveQueue::CopyOut(int32_t index, uint8_t** block, bool take) {
    if (block == nullptr) return 0;
    *block = nullptr;
    CLockGuard guard(*this);
    if (index < 0 || uint32_t(index) >= m_entries.Count()) return 0;
    QueueEntry* entry = m_entries[uint32_t(index)];
    // An entry without data stays in the queue even when take is set; RemoveAt can still remove
    // it.
    if (entry->data == nullptr || entry->length <= 0) return 0;
    const int32_t n = entry->length;
    if (!take) {
        uint8_t* copy = static_cast<uint8_t*>(AllocBlock(size_t(n), "Msg_QueAllocAndCopy", true, false));
        if (copy == nullptr) return 0;
        std::memcpy(copy, entry->data, size_t(n));
        *block = copy;
        return n;
    }
    *block = entry->data;
    // Cleared so that DeleteEntry frees only the entry: the block now belongs to the caller.
    entry->data = nullptr;
    DeleteEntry(uint32_t(index));
    m_changes.Release(1);
    return n;
}

uint32_t ReceiveQueue::Count() {
    CLockGuard guard(*this);
    return m_entries.Count();
}

uint32_t ReceiveQueue::IdAt(int32_t index) {
    CLockGuard guard(*this);
    if (index < 0 || uint32_t(index) >= m_entries.Count()) return 0;
    const QueueEntry* entry = m_entries[uint32_t(index)];
    // The id is read only from a message of at least 4 bytes. An entry without data answers 0
    // although Count includes it.
    return (entry->data && entry->length >= 4) ? MsgId(entry->data) : 0;
}

bool ReceiveQueue::RemoveAt(int32_t index) {
    CLockGuard guard(*this);
    if (index < 0 || uint32_t(index) >= m_entries.Count()) return false;
    DeleteEntry(uint32_t(index));
    m_changes.Release(1);
    return true;
}
