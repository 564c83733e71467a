// Holders of reference-counted objects. Such an object offers AddRef and Release; Release drops one
// reference and deletes the object when none is left.
#pragma once

#include "dqorutil/CPtrArray.h"

// Holds one reference on one object, or nothing.
template <class T> class RefPtr {
public:
    RefPtr() = default;
    // Takes over a reference the caller holds.
    explicit RefPtr(T* adopted) : m_object(adopted) {}
    ~RefPtr() { Release(); }
    RefPtr(const RefPtr&) = delete;
    RefPtr& operator=(const RefPtr&) = delete;
    RefPtr(RefPtr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            Release();
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }

    // Gives the reference back; the holder is empty afterwards.
    void Release() {
        T* object = m_object;
        m_object = nullptr;
        if (object) object->Release();
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// A pointer array holding one reference on each element; releasing an element gives that reference
// back. The event bus keeps its listener slots in one.
template <class T> class RefCountedPtrArray : public TypedPtrArray<T> {
public:
    using TypedPtrArray<T>::TypedPtrArray;

    ~RefCountedPtrArray() override { this->ClearFrom(0); }

    // Clears this array, then takes a reference on every element of the other and appends it; empty
    // slots are skipped.
    void CopyFromAddRef(const TypedPtrArray<T>& other) {
        if (&other == this) return;
        this->Clear();
        for (uint32_t i = 0; i < other.Count(); ++i) {
            T* element = other.GetAt(i);
            if (element == nullptr) continue;
            element->AddRef();
            if (this->Append(element) == CPtrArray::kFailed) element->Release();
        }
    }

protected:
    void ReleaseElement(void* element, void**) override { static_cast<T*>(element)->Release(); }
};
