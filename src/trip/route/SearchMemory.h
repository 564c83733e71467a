// Where the route engine's per-level arrays live: the Trip module's search page heap, so that a level's
// graph and builder arrays come and go in whole pages without crowding the program heap. A block of
// kSmallestKeptBytes or more (or larger than one region of that heap) comes from the program heap
// instead, and so does every block when no page heap is given; Free and Realloc find the owner by
// address.
//
// Such large blocks, when their arrays are freed, are kept (up to kKeptBlocks of them and kKeptBytes
// in all, the oldest given back first) for the next arrays of nearly their size: the level-0 graph of
// a large map is built from a dozen arrays of megabytes, each of whose pages the system would
// otherwise hand out fresh (and zeroed) on first touch for every build. A block serves a request of
// at most its size and at least seven eighths of it, so that an array never holds much more than it
// asked for. They are kept only while the utility module's event bus can tell of memory pressure, and
// its event 36 gives them all back, as it does the program heap's kept pages (ReleaseKeptBlocks).
//
// SearchArray<T> is a plain array of T over such memory: no constructors run, growth keeps the
// contents, and a failed allocation leaves the array as it was and answers false. It belongs to one
// owner on one thread; the page heap and the kept blocks lock themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

class CPageHeap;

class SearchMemory {
public:
    // The Trip module's search heap (starting the module when needed); null when it has none.
    static CPageHeap* ModuleHeap();

    explicit SearchMemory(CPageHeap* heap) : m_heap(heap) {}

    static constexpr size_t kSmallestKeptBytes = size_t(256) << 10;
    static constexpr uint32_t kKeptBlocks = 16;
    static constexpr size_t kKeptBytes = size_t(80) << 20;

    void* Alloc(size_t bytes) const;
    // Null block allocates; on failure the block stays as it was and null is answered.
    void* Realloc(void* block, size_t bytes) const;
    void Free(void* block) const;
    // Frees a block of which at least bytes are known to be usable, keeping it when it is large.
    void Release(void* block, size_t bytes) const;

    // Gives every kept block back to the program heap; answers their bytes.
    static size_t ReleaseKeptBlocks();
    static size_t KeptBytes();
    CPageHeap* Heap() const { return m_heap; }

private:
    CPageHeap* m_heap;
};

template <class T> class SearchArray {
    static_assert(std::is_trivially_copyable_v<T>, "search arrays hold plain data");

public:
    explicit SearchArray(SearchMemory memory) : m_memory(memory) {}
    ~SearchArray() { Free(); }
    SearchArray(const SearchArray&) = delete;
    SearchArray& operator=(const SearchArray&) = delete;

    // Room for n elements (the count stays); false when it could not be had.
    bool Reserve(size_t n) {
        if (n <= m_capacity) return true;
        if (n > SIZE_MAX / sizeof(T)) return false;
        void* grown = m_memory.Realloc(m_data, n * sizeof(T));
        if (!grown) return false;
        m_data = static_cast<T*>(grown);
        m_capacity = n;
        return true;
    }
    // Room for n elements, growing by at least half the room held, so that arrays filled grid by grid
    // are copied a bounded number of times however many grids a level has.
    bool Grow(size_t n) {
        if (n <= m_capacity) return true;
        const size_t geometric = m_capacity + m_capacity / kGrowthDivisor;
        return Reserve(n > geometric ? n : geometric) || Reserve(n);
    }
    // The room cut to the count (nothing when the smaller block could not be had).
    void ShrinkToFit() {
        if (m_count == m_capacity || m_count == 0) return;
        void* cut = m_memory.Realloc(m_data, m_count * sizeof(T));
        if (!cut) return;
        m_data = static_cast<T*>(cut);
        m_capacity = m_count;
    }
    // Exactly n elements, the new ones zero.
    bool Resize(size_t n) {
        if (!Reserve(n)) return false;
        if (n > m_count) std::memset(static_cast<void*>(m_data + m_count), 0, (n - m_count) * sizeof(T));
        m_count = n;
        return true;
    }
    // Exactly n elements, the new ones left as the memory had them: for an array the caller fills
    // whole before reading it, where zeroing would only touch every page once more.
    bool ResizeForOverwrite(size_t n) {
        if (!Reserve(n)) return false;
        m_count = n;
        return true;
    }
    // Appends, growing the room (Grow) by at least step elements when it is full.
    bool Append(const T& value, size_t step) {
        if (m_count == m_capacity && !Grow(m_capacity + (step ? step : 1))) return false;
        m_data[m_count++] = value;
        return true;
    }
    // Appends an element left as the memory had it, for the caller to fill: null when the room could
    // not grow.
    T* AppendSlot(size_t step) {
        if (m_count == m_capacity && !Grow(m_capacity + (step ? step : 1))) return nullptr;
        return m_data + m_count++;
    }
    void Free() {
        if (m_data) m_memory.Release(m_data, m_capacity * sizeof(T));
        m_data = nullptr;
        m_count = m_capacity = 0;
    }
    void Clear() { m_count = 0; }
    // The two arrays' contents traded, each with the memory it came from.
    void Swap(SearchArray& other) {
        std::swap(m_memory, other.m_memory);
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
        std::swap(m_capacity, other.m_capacity);
    }

    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    size_t Count() const { return m_count; }
    size_t Capacity() const { return m_capacity; }
    // Bytes held (the capacity), for the memory figures of the benchmarks.
    size_t Bytes() const { return m_capacity * sizeof(T); }
    const SearchMemory& Memory() const { return m_memory; }

private:
    static constexpr size_t kGrowthDivisor = 2;

    SearchMemory m_memory;
    T* m_data = nullptr;
    size_t m_count = 0;
    size_t m_capacity = 0;
};
