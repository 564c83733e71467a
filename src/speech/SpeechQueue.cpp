#include "speech/SpeechQueue.h"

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
        m_signals.Release(1);
    }
    HeapDelete(message);
    return result;
}

SpeechMsg* SpeechQueue::Take(uint32_t timeoutMs) {
    if (!m_signals.AcquireOnClock(timeoutMs)) return nullptr;
    CLockGuard guard(m_listLock);
    return m_items.RemoveHead();
}

void SpeechQueue::ClearAndSignal() {
    {
        CLockGuard guard(m_listLock);
        m_items.Clear();
    }
    m_signals.Release(1);
}

uint32_t SpeechQueue::Count() {
    CLockGuard guard(m_listLock);
    return m_items.Count();
}
