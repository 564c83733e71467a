// Pointer arrays that may own what they point to. The array code is the same for every element type;
// the kind of element decides how an owned element is released, through ReleaseElement. Appending,
// inserting and reading neither copy nor release; removal, replacement, clearing and destruction
// release owned elements. A null pointer is an empty slot, and every index out of range reads as null.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"

class CPtrArray {
public:
    static constexpr uint32_t kDefaultGrowBy = 8;
    static constexpr uint32_t kFailed = CDynArray<void*>::kFailed;

    explicit CPtrArray(uint32_t growBy = kDefaultGrowBy) : m_items(growBy) {}
    // Elements are released by the destructor of the class that defines their kind, while the object
    // still has that class; here only the pointer storage goes.
    virtual ~CPtrArray() = default;
    CPtrArray(const CPtrArray&) = delete;
    CPtrArray& operator=(const CPtrArray&) = delete;

    // Releases every owned element and frees the pointer storage.
    void Clear();
    void RemoveAll() { Clear(); }
    // Releases the owned elements from start on and cuts the count to start; the storage stays.
    void ClearFrom(uint32_t start);
    // Releases the element at i and closes the gap; an index at or beyond the count changes nothing.
    void RemoveAt(uint32_t i);
    // Releases what slot i holds, then stores p there, extending the array with null slots when i lies
    // beyond the end. Storing the pointer a slot already holds changes nothing. 0 when the array could not
    // grow: p is then not stored and stays the caller's.
    int SetAt(uint32_t i, void* p);
    // Detaches and answers the first pointer (the caller owns it now); null when the array is empty or
    // the first slot is empty.
    void* RemoveHead();

    // The new count, or kFailed (the pointer is then not stored and stays the caller's).
    uint32_t Append(void* p) { return m_items.Append(p); }
    // Stores p in the first empty slot, or appends it when none is empty: its index, or kFailed.
    uint32_t AddAtFreeSlot(void* p);
    // The index, or kFailed.
    uint32_t Insert(void* p, uint32_t i) { return m_items.Insert(&p, i, 1); }
    void* GetAt(uint32_t i) const { return m_items.AtOrDefault(i); }

    uint32_t Count() const { return m_items.Count(); }
    uint32_t Capacity() const { return m_items.Capacity(); }
    bool OwnsElements() const { return m_ownsElements; }
    // An owner that keeps borrowed pointers switches ownership off.
    void SetOwnsElements(bool owns) { m_ownsElements = owns; }
    CDynArray<void*>& Items() { return m_items; }
    const CDynArray<void*>& Items() const { return m_items; }

protected:
    // Releases one owned element; the array has already emptied its slot.
    virtual void ReleaseElement(void* element, void** slot) = 0;

private:
    // Empties slot i and releases what it held, when the array owns it.
    void ReleaseSlot(uint32_t i);
    void CloseGap(uint32_t i);

    CDynArray<void*> m_items;
    bool m_ownsElements = true;
};

// Typed access to a pointer array of T.
template <class T> class TypedPtrArray : public CPtrArray {
public:
    using CPtrArray::CPtrArray;

    T* GetAt(uint32_t i) const { return static_cast<T*>(CPtrArray::GetAt(i)); }
    uint32_t Append(T* p) { return CPtrArray::Append(p); }
    uint32_t Insert(T* p, uint32_t i) { return CPtrArray::Insert(p, i); }
    int SetAt(uint32_t i, T* p) { return CPtrArray::SetAt(i, p); }
    T* RemoveHead() { return static_cast<T*>(CPtrArray::RemoveHead()); }
};
