// The one queue of sound requests. Any thread posts; the speech thread takes the head. Messages are
// kept in order of urgency class (smaller first), first in first out within a class, and a new
// message that duplicates a queued one takes its place instead of queueing behind it, so a burst of
// guidance instructions leaves only the newest.
//
// Duplicates: same class, not class 3 (voice samples are all played), and for class 16 the same
// param1 when the new text is empty, the same text (exact) otherwise.
//
// Locks: the list lock is held only to find a slot and insert, replace or remove one message; the
// counting event has its own lock around the count. Neither is held while a message is handled. The
// counting event may hold a signal for a message that replaced another: the taker then finds the
// list empty and waits again.
#pragma once

#include <cstdint>

#include "dqorutil/CEventHandle.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "speech/SpeechMsg.h"

class SpeechQueue {
public:
    static constexpr uint32_t kGrowBy = 32;
    static constexpr int32_t kDropped = -1;

    SpeechQueue() = default;
    ~SpeechQueue() = default;
    SpeechQueue(const SpeechQueue&) = delete;
    SpeechQueue& operator=(const SpeechQueue&) = delete;

    // Takes the message (null: nothing); the index it now stands at, or kDropped when it was freed (a
    // duplicate with both duplicate flags off, or no room to queue it).
    int32_t Post(SpeechMsg* message);
    // Waits up to timeoutMs of the tick clock for a signal and detaches the head: the caller owns it.
    // Null on time-out and when the signal found the list empty.
    SpeechMsg* Take(uint32_t timeoutMs);
    // Destroys every queued message and signals once, so that a waiting taker wakes to an empty list.
    void ClearAndSignal();
    uint32_t Count();

    bool allowDuplicates = false;
    bool replaceDuplicates = true;

private:
    // Under the list lock: where the message goes, and whether that index holds its duplicate.
    uint32_t FindSlot(const SpeechMsg& message, bool* duplicate) const;

    OwnedPtrArray<SpeechMsg> m_items{kGrowBy};
    CritSectionLock m_listLock;
    CEventHandle m_signals{0, CEventHandle::kNoBound};
};

// The queue's duplicate rule for two messages of the same class.
bool IsDuplicateMessage(const SpeechMsg& queued, const SpeechMsg& posted);
