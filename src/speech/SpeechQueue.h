// The one queue of sound requests. Any thread posts; the speech thread takes the head. Messages are
// kept in order of urgency class (smaller first), first in first out within a class, and a new
// message that duplicates a queued one takes its place instead of queueing behind it, so a burst of
// guidance instructions leaves only the newest.
//
// Duplicates: same class, not class 3 (voice samples are all played), and for class 16 the same
// param1 when the new text is empty, the same text (exact) otherwise.
//
// Waking: a taker takes a queued message at once, without an event; only a taker that found the list
// empty waits, and only then does a post (or a clear) set the wake event, once. Each set wakes every
// waiter of the process's wait objects, so one message costs at most one set instead of two (a count
// released and passed on). The list lock is held only to find a slot and insert, replace or remove one
// message, never while a message is handled. A wake may outlive the wait it was meant for (the wait
// timed out as the post came): the next wait then passes at once, finds the list empty and the taker
// waits again, as a taker always may.
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "platform/kernel/WaitObjects.h"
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
    // Detaches the head (the caller owns it), waiting up to timeoutMs of the tick clock for a post when
    // the list is empty. Null on time-out and when the wake found the list empty.
    SpeechMsg* Take(uint32_t timeoutMs);
    // Destroys every queued message and wakes a waiting taker to the empty list.
    void ClearAndSignal();
    uint32_t Count();

    bool allowDuplicates = false;
    bool replaceDuplicates = true;

private:
    // Under the list lock: where the message goes, and whether that index holds its duplicate.
    uint32_t FindSlot(const SpeechMsg& message, bool* duplicate) const;

    OwnedPtrArray<SpeechMsg> m_items{kGrowBy};
    CritSectionLock m_listLock;
    // Takers waiting on m_wake (under the list lock).
    uint32_t m_waiting = 0;
    platform::KernelEvent m_wake{false, false};
};

// The queue's duplicate rule for two messages of the same class.
bool IsDuplicateMessage(const SpeechMsg& queued, const SpeechMsg& posted);
