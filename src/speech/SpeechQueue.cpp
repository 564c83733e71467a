#include "speech/SpeechQueue.h"

#include "platform/kernel/Clock.h"

namespace {

// Duplicates by param1 when the new text is empty, by text otherwise.
constexpr int32_t kClassComparedByContent = kClassDefault;

} // namespace

bool IsDuplicateMessage(const SpeechMsg& queued, const SpeechMsg& posted) {
    const Utterance& a = queued.utterance;
    const Utterance& b = posted.utterance;
    if (a.msgClass != b.msgClass || b.msgClass == kClassVoiceSample) return false;
    if (b.msgClass != kClassComparedByContent) return true;
    if (b.text.IsEmpty()) return a.param1 == b.param1;
    return a.text.Equals(b.text);
}

uint32_t SpeechQueue::FindSlot(const SpeechMsg& message, bool* duplicate) const {
    *duplicate = false;
    const uint32_t n = m_items.Count();
    for (uint32_t i = 0; i < n; ++i) {
        const SpeechMsg* queued = m_items.GetAt(i);
        if (queued == nullptr) continue;
        if (message.utterance.msgClass < queued->utterance.msgClass) return i;
        if (IsDuplicateMessage(*queued, message)) {
            *duplicate = true;
            if (replaceDuplicates) return i;
        }
    }
    return n;
}

int32_t SpeechQueue::Post(SpeechMsg* message) {
    if (message == nullptr) return kDropped;
    int32_t result = kDropped;
    bool wake = false;
    {
        CLockGuard guard(m_listLock);
        bool duplicate = false;
        const uint32_t slot = FindSlot(*message, &duplicate);
        if (!duplicate || allowDuplicates) {
            if (m_items.Insert(message, slot) != CPtrArray::kFailed) {
                result = int32_t(slot);
                message = nullptr;
            }
        } else if (replaceDuplicates) {
            // The queued duplicate is destroyed; the new message keeps its place.
            if (m_items.SetAt(slot, message)) {
                result = int32_t(slot);
                message = nullptr;
            }
        }
        wake = m_waiting > 0;
    }
    // Set once the lock is dropped: the woken taker takes that lock first.
    if (wake) m_wake.Set();
    HeapDelete(message);
    return result;
}

SpeechMsg* SpeechQueue::Take(uint32_t timeoutMs) {
    {
        CLockGuard guard(m_listLock);
        if (m_items.Count() > 0) return m_items.RemoveHead();
        if (timeoutMs == 0) return nullptr;
        // Counted under the lock that posts take, so a post after this point sets the wake.
        ++m_waiting;
    }
    platform::WaitOnClock(&m_wake, timeoutMs);
    CLockGuard guard(m_listLock);
    --m_waiting;
    return m_items.RemoveHead();
}

void SpeechQueue::ClearAndSignal() {
    bool wake = false;
    {
        CLockGuard guard(m_listLock);
        m_items.Clear();
        wake = m_waiting > 0;
    }
    if (wake) m_wake.Set();
}

uint32_t SpeechQueue::Count() {
    CLockGuard guard(m_listLock);
    return m_items.Count();
}
