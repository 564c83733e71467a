// A pointer array whose elements are heap objects of T (made with HeapNew) and are deleted with
// HeapDelete: a polymorphic T goes through its own virtual destructor, a record with a destructor runs
// it, a plain record is simply freed.
#pragma once

#include "dqorutil/CHeap.h"
#include "dqorutil/CPtrArray.h"

template <class T> class OwnedPtrArray : public TypedPtrArray<T> {
public:
    using TypedPtrArray<T>::TypedPtrArray;

    // A subclass that releases its elements differently clears the array in its own destructor, the
    // same way, so that its own release is the one used.
    ~OwnedPtrArray() override { this->ClearFrom(0); }

    // An owning array appends a heap copy of the element, a borrowing one the element itself. The new
    // count, or CPtrArray::kFailed with nothing appended.
    uint32_t AppendCopy(T* element) {
        if (!this->OwnsElements()) return this->Append(element);
        T* copy = HeapNew<T>(*element);
        if (copy == nullptr) return CPtrArray::kFailed;
        uint32_t count = this->Append(copy);
        if (count == CPtrArray::kFailed) HeapDelete(copy);
        return count;
    }

    // SetAt with a heap copy of the element when the array owns its elements. 0 with nothing stored.
    int SetAtCopy(uint32_t i, T* element) {
        if (!this->OwnsElements()) return this->SetAt(i, element);
        T* copy = HeapNew<T>(*element);
        if (copy == nullptr) return 0;
        if (this->SetAt(i, copy)) return 1;
        HeapDelete(copy);
        return 0;
    }

protected:
    void ReleaseElement(void* element, void**) override { HeapDelete(static_cast<T*>(element)); }
};
