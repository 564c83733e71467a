// The priority queue of the shortest-path search: a 1-based binary heap of node numbers keyed by the
// search's label array, with each node's place in the heap so that a lowered label moves its node up.
// Its tie rules decide which of two equally cheap paths the search keeps, so they are fixed: a node
// moving up stops below a parent of equal label; a node moving down passes children of equal label;
// of two equal children the left one is taken.
//
// Each entry keeps its node's label beside the node, taken from the label array whenever the node is
// pushed or sifted (the only times the search changes a queued node's label), so that sifting compares
// neighbouring entries instead of reading the label array at random.
//
// Both arrays come from the SearchMemory given and live for one search. Init answers false when they
// could not be had (the heap is then empty and holds no node). One owner on one thread; no lock.
#pragma once

#include <cstdint>

#include "trip/route/SearchMemory.h"

class NodeHeap {
public:
    static constexpr int32_t kNotInHeap = -1;

    struct Entry {
        int32_t key; // the node's label when it was last pushed or sifted
        int32_t node;
    };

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

    // The node from its place towards the root while its label is below its parent's.
    void SiftUp(int32_t node, const int32_t* labels) { SiftUpFrom(size_t(m_place[size_t(node)]), Entry{labels[node], node}); }
    // The node from its place towards the leaves while a child's label is not above its own.
    void SiftDown(int32_t node, const int32_t* labels);

    // The node (not in the heap) placed at the end and sifted up.
    void Push(int32_t node, const int32_t* labels) {
        const size_t end = size_t(++m_count);
        m_heap[end + 1] = Entry{0, 0};
        SiftUpFrom(end, Entry{labels[node], node});
    }
    // The root taken out (its place kNotInHeap), the last entry moved to the root and sifted down.
    inline int32_t PopRoot(const int32_t* labels);

    bool Contains(int32_t node) const { return m_place[size_t(node)] != kNotInHeap; }
    int32_t Place(int32_t node) const { return m_place[size_t(node)]; }
    // Entry i, 1 the root.
    int32_t At(int32_t i) const { return m_heap[size_t(i)].node; }
    int32_t Count() const { return m_count; }
    bool Empty() const { return m_count <= 0; }
    // The entries in heap order, Count() of them (the root first).
    const Entry* Entries() const { return m_heap.Data() + 1; }

private:
    // The hot paths live here, inline, so that the search's loop keeps the arrays in registers.
    // The entry from place p towards the root while its key is below its parent's.
    void SiftUpFrom(size_t p, const Entry moving) {
        Entry* heap = m_heap.Data();
        int32_t* place = m_place.Data();
        while (p > 1) {
            const Entry parent = heap[p / 2];
            if (!(moving.key < parent.key)) break;
            heap[p] = parent;
            place[size_t(parent.node)] = int32_t(p);
            p /= 2;
        }
        heap[p] = moving;
        place[size_t(moving.node)] = int32_t(p);
    }

    void Store(const Entry& entry, int32_t place) {
        m_heap[size_t(place)] = entry;
        m_place[size_t(entry.node)] = place;
    }

    SearchArray<Entry> m_heap;
    SearchArray<int32_t> m_place;
    int32_t m_count = 0;
};

// The last entry is not sifted down from the root: the hole the root leaves goes down the path of
// smaller children (the left on a tie) to the bottom, and the last entry rises from there while it is
// below its parent. Keys only grow along that path, so the entry stops where sifting it down would
// have left it (below the first child of greater key, past children of equal key) and the heap comes
// out entry for entry the same, with half the comparisons and none that is hard to predict.
int32_t NodeHeap::PopRoot(const int32_t* labels) {
    Entry* heap = m_heap.Data();
    int32_t* place = m_place.Data();
    const int32_t root = heap[1].node;
    place[size_t(root)] = kNotInHeap;
    if (m_count == 1) {
        m_count = 0;
        return root;
    }
    const int32_t lastNode = heap[m_count].node;
    const Entry last{labels[lastNode], lastNode};
    const size_t count = size_t(--m_count);
    size_t p = 1;
    for (size_t c = 2; c <= count; c = 2 * p) {
        c += size_t((c < count) & (heap[c + 1].key < heap[c].key));
        const Entry child = heap[c];
        heap[p] = child;
        place[size_t(child.node)] = int32_t(p);
        p = c;
    }
    while (p > 1 && last.key < heap[p / 2].key) {
        const Entry parent = heap[p / 2];
        heap[p] = parent;
        place[size_t(parent.node)] = int32_t(p);
        p /= 2;
    }
    heap[p] = last;
    place[size_t(lastNode)] = int32_t(p);
    return root;
}
