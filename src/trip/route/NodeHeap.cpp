#include "trip/route/NodeHeap.h"

#include <cstring>

bool NodeHeap::Init(int32_t nodeCount) {
    m_count = 0;
    if (nodeCount < 0) nodeCount = 0;
    const size_t entries = size_t(nodeCount) + 1;
    // One entry more than the nodes: sifting reads the right child of the last entry without first
    // asking whether it exists (the answer then only masks the comparison). That entry is always one
    // written before: the root's pair here, the one past the end at each push, so the array itself is
    // not cleared (it was, twice, for every search).
    if (!m_heap.ResizeForOverwrite(entries + 1) || !m_place.ResizeForOverwrite(entries)) {
        Free();
        return false;
    }
    m_heap[0] = m_heap[1] = Entry{0, 0};
    std::memset(m_place.Data(), 0xFF, entries * sizeof(int32_t));
    return true;
}

void NodeHeap::Free() {
    m_heap.Free();
    m_place.Free();
    m_count = 0;
}

void NodeHeap::SiftUp(int32_t node, const int32_t* labels) {
    int32_t p = m_place[size_t(node)];
    const Entry moving{labels[node], node};
    while (p > 1) {
        const Entry& parent = m_heap[size_t(p / 2)];
        if (!(moving.key < parent.key)) break;
        Store(parent, p);
        p /= 2;
    }
    Store(moving, p);
}

void NodeHeap::SiftDown(int32_t node, const int32_t* labels) {
    if (m_count <= 0) return;
    int32_t p = m_place[size_t(node)];
    const Entry moving{labels[node], node};
    Entry* heap = m_heap.Data();
    for (int32_t c = 2 * p; c <= m_count; c = 2 * p) {
        c += int32_t((c < m_count) & (heap[c + 1].key < heap[c].key));
        if (moving.key < heap[c].key) break;
        Store(heap[c], p);
        p = c;
    }
    Store(moving, p);
}

void NodeHeap::Push(int32_t node, const int32_t* labels) {
    ++m_count;
    m_heap[size_t(m_count) + 1] = Entry{0, 0};
    Store(Entry{labels[node], node}, m_count);
    SiftUp(node, labels);
}

// The last entry is not sifted down from the root: the hole the root leaves goes down the path of
// smaller children (the left on a tie) to the bottom, and the last entry rises from there while it is
// below its parent. Keys only grow along that path, so the entry stops where sifting it down would
// have left it (below the first child of greater key, past children of equal key) and the heap comes
// out entry for entry the same, with half the comparisons and none that is hard to predict.
int32_t NodeHeap::PopRoot(const int32_t* labels) {
    Entry* heap = m_heap.Data();
    const int32_t root = heap[1].node;
    m_place[size_t(root)] = kNotInHeap;
    if (m_count == 1) {
        m_count = 0;
        return root;
    }
    const Entry last{labels[heap[m_count].node], heap[m_count].node};
    const int32_t count = --m_count;
    int32_t p = 1;
    for (int32_t c = 2; c <= count; c = 2 * p) {
        c += int32_t((c < count) & (heap[c + 1].key < heap[c].key));
        Store(heap[c], p);
        p = c;
    }
    while (p > 1 && last.key < heap[p / 2].key) {
        Store(heap[p / 2], p);
        p /= 2;
    }
    Store(last, p);
    return root;
}
