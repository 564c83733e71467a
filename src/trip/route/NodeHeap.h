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

    // The node from its place towards the root while its label is below its parent's.
    void SiftUp(int32_t node, const int32_t* labels);
    // The node from its place towards the leaves while a child's label is not above its own.
    void SiftDown(int32_t node, const int32_t* labels);

    // The node (not in the heap) placed at the end and sifted up.
    void Push(int32_t node, const int32_t* labels);
    // The root taken out (its place kNotInHeap), the last entry moved to the root and sifted down.
    int32_t PopRoot(const int32_t* labels);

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
