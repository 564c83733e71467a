// The priority queue of the shortest-path search: a 1-based binary heap of node numbers keyed by the
// search's label array, with each node's place in the heap so that a lowered label moves its node up.
// Its tie rules decide which of two equally cheap paths the search keeps, so they are fixed: a node
// moving up stops below a parent of equal label; a node moving down passes children of equal label;
// of two equal children the left one is taken.
//
// Each entry keeps its node's label beside the node, taken from the label array whenever the node is
// pushed or sifted (the only times the search changes a queued node's label), so that sifting compares
// neighbouring entries instead of reading the label array at random. The key is the label with its sign
// bit flipped, which orders as the label does but unsigned: the walk down takes the right child by
// adding the carry of one comparison, the shortest chain from one level's loads to the next.
//
// Both arrays come from the SearchMemory given and live for one search. Init answers false when they
// could not be had (the heap is then empty and holds no node). One owner on one thread; no lock.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "trip/route/SearchMemory.h"

class NodeHeap {
public:
    static constexpr int32_t kNotInHeap = -1;

    struct Entry {
        uint32_t key; // KeyOf the node's label when it was last pushed or sifted
        int32_t node;
    };
    static constexpr uint32_t kSignBit = 0x80000000u;
    static uint32_t KeyOf(int32_t label) { return uint32_t(label) ^ kSignBit; }
    // The entry past the last: no key is below its key, so a walk down the heap that reads the right
    // child of the last entry takes the left one without asking whether the right one exists.
    static constexpr Entry kPastEnd{uint32_t(INT32_MAX) ^ kSignBit, 0};
    // Place 0, the root's parent: no key is below its key, so a walk up stops at the root unasked.
    static constexpr Entry kAboveRoot{uint32_t(INT32_MIN) ^ kSignBit, 0};

    explicit NodeHeap(SearchMemory memory) : m_heap(memory), m_place(memory) {}
    NodeHeap(const NodeHeap&) = delete;
    NodeHeap& operator=(const NodeHeap&) = delete;

    // Room for nodes 0..nodeCount-1; empty, every place kNotInHeap.
    bool Init(int32_t nodeCount);
    void Free();
    // Init, then the count nodes given placed in heap order (the root first), each keyed by its label:
    // a heap read out with Entries() and its labels left as they were comes back entry for entry, so
    // that a search taken up again from it makes the very moves it would have made going on. False
    // (the heap empty) without memory or when a node is out of range.
    bool Restore(int32_t nodeCount, const int32_t* nodes, int32_t count, const int32_t* labels);

    // The heap as a search's main loop works it: the arrays and the count held apart from the heap, so
    // that the compiler keeps them in registers through the loop's other stores (a byte store may
    // alias any member it would otherwise read again). The heap itself is not to be used while one is
    // open; Close writes the count back.
    class Loop {
    public:
        explicit Loop(NodeHeap& heap)
            : m_heap(heap.m_heap.Data()), m_place(heap.m_place.Data()), m_count(size_t(heap.m_count)) {}
        void Close(NodeHeap& heap) const { heap.m_count = int32_t(m_count); }

        void SiftUp(int32_t node, const int32_t* labels) {
            SiftUpFrom(size_t(m_place[size_t(node)]), Entry{KeyOf(labels[node]), node});
        }
        void Push(int32_t node, const int32_t* labels) {
            const size_t end = ++m_count;
            m_heap[end + 1] = kPastEnd;
            SiftUpFrom(end, Entry{KeyOf(labels[node]), node});
        }
        inline int32_t PopRoot(const int32_t* labels);
        bool Contains(int32_t node) const { return m_place[size_t(node)] != kNotInHeap; }
        bool Empty() const { return m_count == 0; }
        int32_t LeastKey() const { return int32_t(m_heap[1].key ^ kSignBit); }
        // The node the next PopRoot takes unless a push or sift goes before it; not to be asked of an
        // empty heap.
        int32_t RootNode() const { return m_heap[1].node; }

    private:
        // The entry from place p towards the root while its key is below its parent's.
        void SiftUpFrom(size_t p, const Entry moving) {
            for (;;) {
                const Entry* parent = m_heap + p / 2;
                if (!(moving.key < parent->key)) break;
                Move(parent, p);
                p /= 2;
            }
            m_heap[p] = moving;
            m_place[size_t(moving.node)] = int32_t(p);
        }
        // The entry copied to place p and its node's place set. The node is read on its own and the
        // entry copied whole: the compiler would otherwise take the pair into a vector register and
        // pick the node out of it, or build it there from its two halves.
        void Move(const Entry* from, size_t p) {
            const int32_t node = from->node;
            std::memcpy(static_cast<void*>(m_heap + p), from, sizeof(Entry));
            m_place[size_t(node)] = int32_t(p);
        }

        Entry* m_heap;
        int32_t* m_place;
        size_t m_count;
    };

    // The node from its place towards the root while its label is below its parent's.
    void SiftUp(int32_t node, const int32_t* labels) {
        Loop loop(*this);
        loop.SiftUp(node, labels);
    }
    // The node from its place towards the leaves while a child's label is not above its own.
    void SiftDown(int32_t node, const int32_t* labels);

    // The node (not in the heap) placed at the end and sifted up.
    void Push(int32_t node, const int32_t* labels) {
        Loop loop(*this);
        loop.Push(node, labels);
        loop.Close(*this);
    }
    // The root taken out (its place kNotInHeap), the last entry moved to the root and sifted down.
    int32_t PopRoot(const int32_t* labels) {
        Loop loop(*this);
        const int32_t root = loop.PopRoot(labels);
        loop.Close(*this);
        return root;
    }

    bool Contains(int32_t node) const { return m_place[size_t(node)] != kNotInHeap; }
    int32_t Place(int32_t node) const { return m_place[size_t(node)]; }
    // Entry i, 1 the root.
    int32_t At(int32_t i) const { return m_heap[size_t(i)].node; }
    int32_t Count() const { return m_count; }
    bool Empty() const { return m_count <= 0; }
    // The entries in heap order, Count() of them (the root first).
    const Entry* Entries() const { return m_heap.Data() + 1; }

private:
    void Store(const Entry& entry, int32_t place) {
        m_heap[size_t(place)] = entry;
        m_place[size_t(entry.node)] = place;
    }

    SearchArray<Entry> m_heap;
    SearchArray<int32_t> m_place;
    int32_t m_count = 0;
};

// The last entry is not sifted down from the root: the hole the root leaves goes down the path of
// smaller children (the left on a tie; the entry past the end is never the smaller) to the bottom,
// and the last entry rises from there while it is below its parent. Keys only grow along that path,
// so the entry stops where sifting it down would have left it (below the first child of greater key,
// past children of equal key) and the heap comes out entry for entry the same, with half the
// comparisons and none that is hard to predict.
int32_t NodeHeap::Loop::PopRoot(const int32_t* labels) {
    const int32_t root = m_heap[1].node;
    m_place[size_t(root)] = kNotInHeap;
    if (m_count == 1) {
        m_count = 0;
        return root;
    }
    const int32_t lastNode = m_heap[m_count].node;
    const Entry last{KeyOf(labels[lastNode]), lastNode};
    const size_t count = --m_count;
    m_heap[count + 1] = kPastEnd;
    // Every level above the last entry's is full, so the hole passes them in a count of steps that is
    // the same from one pop to the next and a loop end the processor foresees; whether it goes one
    // level deeper is chosen without a branch, so that the work after the pop need not wait for it.
    const int depth = std::bit_width(count) - 1; // of the last entry, the root's 0
    size_t p = 1;
    int level = 1;
    // Two levels a step: the four grandchildren's keys are read with the children's, so the second
    // choice waits on the first comparison only, not on a load from its outcome.
    for (; level + 1 < depth; level += 2) {
        const Entry* child = m_heap + 2 * p;
        const Entry* grandchild = m_heap + 4 * p;
        const uint32_t k0 = grandchild[0].key, k1 = grandchild[1].key;
        const uint32_t k2 = grandchild[2].key, k3 = grandchild[3].key;
        const bool right = child[1].key < child[0].key;
        const size_t c = 2 * p + size_t(right);
        const uint32_t left = right ? k2 : k0;
        const uint32_t other = right ? k3 : k1;
        const size_t g = 2 * c + size_t(other < left);
        Move(m_heap + c, p);
        Move(m_heap + g, c);
        p = g;
    }
    for (; level < depth; ++level) {
        size_t c = 2 * p;
        c += size_t(m_heap[c + 1].key < m_heap[c].key);
        Move(m_heap + c, p);
        p = c;
    }
    // Beyond the end the pair read is place 0 and the root, in the array, and the hole stays: the
    // entry it holds is copied onto itself and its node's place written back as it was. Chosen by a
    // mask: as a condition the compiler would branch on it.
    const size_t down = size_t(0) - size_t(2 * p <= count);
    size_t c = 2 * p & down;
    c += size_t(m_heap[c + 1].key < m_heap[c].key);
    const size_t q = p ^ ((p ^ c) & down);
    const int32_t movedNode = m_heap[q].node;
    int32_t* movedPlace = m_place + size_t(movedNode);
    const int32_t place = int32_t((p & down) | (size_t(uint32_t(*movedPlace)) & ~down));
    std::memcpy(static_cast<void*>(m_heap + p), m_heap + q, sizeof(Entry));
    *movedPlace = place;
    p = q;
    while (last.key < m_heap[p / 2].key) {
        Move(m_heap + p / 2, p);
        p /= 2;
    }
    m_heap[p] = last;
    m_place[size_t(lastNode)] = int32_t(p);
    return root;
}
