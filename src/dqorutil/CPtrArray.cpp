#include "dqorutil/CPtrArray.h"

#include <cstring>

void CPtrArray::ReleaseSlot(uint32_t i) {
    if (!m_ownsElements || i >= m_items.Count()) return;
    void** slot = m_items.Data() + i;
    void* element = *slot;
    if (element == nullptr) return;
    // Emptied first, so that a release that looks at the array finds the element gone.
    *slot = nullptr;
    ReleaseElement(element, slot);
}

void CPtrArray::CloseGap(uint32_t i) {
    uint32_t count = m_items.Count();
    if (i >= count) return;
    void** data = m_items.Data();
    std::memmove(static_cast<void*>(data + i), data + i + 1, size_t(count - i - 1) * sizeof(void*));
    m_items.SetCount(count - 1);
}

void CPtrArray::ClearFrom(uint32_t start) {
    // The count is read again at each step: a release may change the array.
    for (uint32_t i = start; i < m_items.Count(); ++i)
        ReleaseSlot(i);
    if (start < m_items.Count()) m_items.SetCount(start);
}

void CPtrArray::Clear() {
    ClearFrom(0);
    m_items.ResetStorage();
}

void CPtrArray::RemoveAt(uint32_t i) {
    ReleaseSlot(i);
    CloseGap(i);
}

uint32_t CPtrArray::AddAtFreeSlot(void* p) {
    for (uint32_t i = 0; i < m_items.Count(); ++i) {
        if (m_items.Data()[i] != nullptr) continue;
        m_items.Data()[i] = p;
        return i;
    }
    const uint32_t count = m_items.Append(p);
    return count == kFailed ? kFailed : count - 1;
}

int CPtrArray::SetAt(uint32_t i, void* p) {
    // Storing the element a slot already holds would release it and keep a dangling pointer.
    if (p != nullptr && i < m_items.Count() && m_items.Data()[i] == p) return 1;
    ReleaseSlot(i);
    if (i >= m_items.Capacity()) return m_items.Insert(&p, i, 1) == kFailed ? 0 : 1;
    if (i >= m_items.Count()) m_items.SetCount(i + 1);
    m_items.Data()[i] = p;
    return 1;
}

void* CPtrArray::RemoveHead() {
    void* head = GetAt(0);
    if (head == nullptr) return nullptr;
    m_items.Data()[0] = nullptr;
    CloseGap(0);
    return head;
}
