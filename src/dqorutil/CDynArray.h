// The growable array of the whole program. Items are plain data: they are copied, moved and filled as
// raw bytes and never constructed or destroyed by the array. Every array carries a default item that
// fills new slots and stands in for any index out of range. Storage is owned (freed and reallocated
// by the array) or borrowed (never freed, never grown).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "dqorutil/CHeap.h"

template <class T>
class CDynArray {
    static_assert(std::is_trivially_copyable_v<T>, "CDynArray holds plain data only");

public:
    static constexpr uint32_t kDefaultGrowBy = 8;
    static constexpr uint32_t kFailed = 0xFFFFFFFFu;

    explicit CDynArray(uint32_t growBy = 0) : m_growBy(growBy ? growBy : kDefaultGrowBy) {
        std::memset(static_cast<void*>(&m_defaultItem), 0, sizeof(T));
        std::memset(static_cast<void*>(&m_scratch), 0, sizeof(T));
    }

    CDynArray(const CDynArray& source) { CopyFrom(source); }

    CDynArray& operator=(const CDynArray& source) {
        Assign(source);
        return *this;
    }

    ~CDynArray() { FreeStorage(); }

    // Copy construction body: takes over borrowed storage, copies owned items into an exact block.
    void CopyFrom(const CDynArray& source) {
        m_count = source.m_count;
        m_ownsStorage = source.m_ownsStorage;
        m_defaultItem = source.m_defaultItem;
        m_growBy = source.m_growBy;
        m_fillBytewise = source.m_fillBytewise;
        m_processHeap = source.m_processHeap;
        m_name = source.m_name;
        std::memset(static_cast<void*>(&m_scratch), 0, sizeof(T));
        m_data = nullptr;
        m_capacity = 0;
        CopyStorageFrom(source);
    }

    void Assign(const CDynArray& source) {
        if (&source == this) return;
        if (m_ownsStorage && m_data) {
            ProgramFree(m_data);
            m_data = nullptr;
            m_capacity = 0;
        }
        m_count = source.m_count;
        m_ownsStorage = source.m_ownsStorage;
        m_fillBytewise = source.m_fillBytewise;
        m_defaultItem = source.m_defaultItem;
        m_data = nullptr;
        m_capacity = 0;
        CopyStorageFrom(source);
    }

    void FreeStorage() {
        if (m_ownsStorage && m_data) ProgramFree(m_data);
    }

    void ResetStorage() {
        FreeStorage();
        m_ownsStorage = true;
        m_data = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

    T& GetAtOrDefault(uint32_t i) {
        if (i < m_count && m_data) return m_data[i];
        m_scratch = m_defaultItem;
        return m_scratch;
    }

    const T& AtOrDefault(uint32_t i) const {
        if (i < m_count && m_data) return m_data[i];
        return m_defaultItem;
    }

    T& operator[](uint32_t i) { return GetAtOrDefault(i); }
    const T& operator[](uint32_t i) const { return AtOrDefault(i); }

    int SetCapacity(uint32_t n) {
        if (!m_ownsStorage) return 0;
        if (n == m_capacity) return 1;
        if (n == 0) {
            ProgramFree(m_data);
            m_data = nullptr;
        } else {
            T* block = Reallocate(n);
            if (block == nullptr) return 0;
            m_data = block;
        }
        m_capacity = n;
        if (m_count > n) m_count = n;
        return 1;
    }

    // Geometric growth to at least n items: c = (3c + 1) / 2 from max(capacity, growBy). Callers check
    // ownership first.
    int Grow(uint32_t n) {
        uint32_t c = m_capacity > m_growBy ? m_capacity : m_growBy;
        while (c < n) c = (3 * c + 1) / 2;
        T* block = Reallocate(c);
        if (block == nullptr) return 0;
        m_data = block;
        m_capacity = c;
        return 1;
    }

    int SetCount(uint32_t n) {
        if (n > m_count) {
            if (n > m_capacity && !SetCapacity(n)) return 0;
            FillDefault(m_count, n - m_count);
        }
        m_count = n;
        return 1;
    }

    void FillDefault(uint32_t first, uint32_t k) {
        if (k == 0 || m_data == nullptr) return;
        if (m_fillBytewise) {
            unsigned char byte;
            std::memcpy(&byte, &m_defaultItem, 1);
            std::memset(static_cast<void*>(m_data + first), byte, size_t(k) * sizeof(T));
        } else {
            for (uint32_t i = 0; i < k; ++i) m_data[first + i] = m_defaultItem;
        }
    }

    // Result: the new count, or kFailed.
    uint32_t Append(const T* source, uint32_t k) {
        uint32_t n = m_count + k;
        if (n > m_capacity) {
            if (!m_ownsStorage) return kFailed;
            if (LiesInStorage(source)) return AppendThroughCopy(source, k) ? m_count : kFailed;
            if (!Grow(n)) return kFailed;
        }
        if (k) std::memmove(static_cast<void*>(m_data + m_count), source, size_t(k) * sizeof(T));
        m_count = n;
        return n;
    }

    uint32_t Append(const T& item) { return Append(&item, 1); }

    // Room for k more items at the end, counted but not filled: the caller writes every one of them.
    // Result: the first of them, or null (nothing changed).
    T* Extend(uint32_t k) {
        const uint32_t n = m_count + k;
        if (k == 0 || n < m_count) return nullptr;
        if (n > m_capacity && (!m_ownsStorage || !Grow(n))) return nullptr;
        T* first = m_data + m_count;
        m_count = n;
        return first;
    }

    // Result: the index, or kFailed. An index beyond the count first extends the array with default
    // items up to it.
    uint32_t Insert(const T* source, uint32_t index, uint32_t k) {
        uint32_t n = k + (m_count > index ? m_count : index);
        if (n > m_capacity) {
            if (!m_ownsStorage) return kFailed;
            if (LiesInStorage(source)) {
                CDynArray copy(*this);
                if (copy.m_data == nullptr && m_count != 0) return kFailed;
                if (copy.Insert(source, index, k) == kFailed) return kFailed;
                TakeStorageOf(copy);
                return index;
            }
            if (!Grow(n)) return kFailed;
        }
        if (m_count < index) {
            FillDefault(m_count, index - m_count);
        } else if (index < m_count) {
            std::memmove(static_cast<void*>(m_data + index + k), m_data + index, size_t(m_count - index) * sizeof(T));
        }
        if (k) std::memmove(static_cast<void*>(m_data + index), source, size_t(k) * sizeof(T));
        m_count = n;
        return index;
    }

    // Owning form: the array will free the block, so it must come from the program's heaps.
    void Attach(T* storage, uint32_t n) { Attach(storage, n, true); }

    void Attach(T* storage, uint32_t n, bool owns) {
        FreeStorage();
        m_data = storage;
        if (storage == nullptr) {
            m_count = m_capacity = 0;
            m_ownsStorage = true;
        } else {
            m_count = m_capacity = n;
            m_ownsStorage = owns;
        }
    }

    // Moves the source's storage, count and ownership here; the source is left empty and owning. The
    // other fields of both arrays stay.
    void TakeOver(CDynArray& source) {
        if (&source == this) return;
        FreeStorage();
        m_data = source.m_data;
        m_count = source.m_count;
        m_capacity = source.m_capacity;
        m_ownsStorage = source.m_ownsStorage;
        source.m_data = nullptr;
        source.m_count = source.m_capacity = 0;
        source.m_ownsStorage = true;
        if (m_data == nullptr) {
            m_count = m_capacity = 0;
            m_ownsStorage = true;
        }
    }

    // Linear search; the index of the first equal item (bytewise), or -1.
    int Find(const T& value) const {
        for (uint32_t i = 0; i < m_count; ++i)
            if (std::memcmp(&m_data[i], &value, sizeof(T)) == 0) return int(i);
        return -1;
    }

    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }
    uint32_t GrowBy() const { return m_growBy; }
    bool OwnsStorage() const { return m_ownsStorage; }

    const T& DefaultItem() const { return m_defaultItem; }
    void SetDefaultItem(const T& item) { m_defaultItem = item; }
    bool FillBytewise() const { return m_fillBytewise; }
    void SetFillBytewise(bool on) { m_fillBytewise = on; }
    bool ProcessHeap() const { return m_processHeap; }
    void SetProcessHeap(bool on) { m_processHeap = on; }
    const char* Name() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

    // The storage block for n items in place of data; changes no field.
    T* Reallocate(uint32_t n) {
        return static_cast<T*>(CHeap::Realloc(m_data, size_t(n) * sizeof(T), nullptr, m_processHeap, m_processHeap));
    }

private:
    void CopyStorageFrom(const CDynArray& source) {
        if (!source.m_ownsStorage) {
            m_data = source.m_data;
            m_capacity = source.m_capacity;
            return;
        }
        if (m_count != 0) {
            m_data = static_cast<T*>(
                CHeap::Realloc(nullptr, size_t(m_count) * sizeof(T), nullptr, m_processHeap, m_processHeap));
            if (m_data) {
                std::memcpy(static_cast<void*>(m_data), source.m_data, size_t(m_count) * sizeof(T));
                m_capacity = m_count;
                return;
            }
        }
        m_data = nullptr;
        m_count = m_capacity = 0;
    }

    bool LiesInStorage(const T* p) const { return m_data && p >= m_data && p < m_data + m_capacity; }

    // The source lies inside our own storage and the storage must move: append through a copy whose
    // storage we then take over.
    bool AppendThroughCopy(const T* source, uint32_t k) {
        CDynArray copy(*this);
        if (copy.m_data == nullptr && m_count != 0) return false;
        if (copy.Append(source, k) == kFailed) return false;
        TakeStorageOf(copy);
        return true;
    }

    void TakeStorageOf(CDynArray& copy) {
        FreeStorage();
        m_data = copy.m_data;
        m_count = m_capacity = copy.m_capacity;
        m_ownsStorage = true;
        SetCount(copy.m_count);
        copy.m_data = nullptr;
        copy.m_ownsStorage = false;
    }

    T* m_data = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    uint32_t m_growBy = kDefaultGrowBy;
    T m_defaultItem;
    T m_scratch;
    const char* m_name = "unnamed";
    bool m_ownsStorage = true;
    bool m_fillBytewise = true;
    bool m_processHeap = false;
};
