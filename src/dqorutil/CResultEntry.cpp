#include "dqorutil/CResultEntry.h"

#include "dqorutil/CHeap.h"

CResultEntry::CResultEntry(const CWideString& text, const CWideString& secondText, int32_t score, bool pinned,
                           const ResultMatchInfo* matchInfo)
    : text(text), secondText(secondText), score(score), matchInfo(matchInfo), pinned(pinned) {}

int CResultEntry::AddRef() {
    CLockGuard guard(m_entryLock);
    return ++m_refCount;
}

int CResultEntry::Release() {
    m_entryLock.Lock();
    int count = --m_refCount;
    m_entryLock.Unlock();
    if (count != 0) return count;
    // The block starts at the most derived object, which need not be where this base lies.
    void* block = dynamic_cast<void*>(this);
    this->~CResultEntry();
    ProgramFree(block);
    return 0;
}
