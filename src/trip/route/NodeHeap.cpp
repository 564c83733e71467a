#include "trip/route/NodeHeap.h"

#include <cstring>

bool NodeHeap::Init(int32_t nodeCount) {
    m_count = 0;
    if (nodeCount < 0) nodeCount = 0;
    const size_t entries = size_t(nodeCount) + 1;
    if (!m_heap.Resize(entries) || !m_place.Resize(entries)) {
        Free();
        return false;
    }
    std::memset(static_cast<void*>(m_heap.Data()), 0, entries * sizeof(Entry));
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
        if (c < m_count && heap[c].key > heap[c + 1].key) ++c;
        if (moving.key < heap[c].key) break;
        Store(heap[c], p);
        p = c;
    }
    Store(moving, p);
}

void NodeHeap::Push(int32_t node, const int32_t* labels) {
    ++m_count;
    Store(Entry{labels[node], node}, m_count);
    SiftUp(node, labels);
}

int32_t NodeHeap::PopRoot(const int32_t* labels) {
    const int32_t root = m_heap[1].node;
    m_place[size_t(root)] = kNotInHeap;
    if (m_count == 1) {
        m_count = 0;
        return root;
    }
    const Entry last = m_heap[size_t(m_count)];
    --m_count;
    Store(last, 1);
    SiftDown(last.node, labels);
    return root;
}
