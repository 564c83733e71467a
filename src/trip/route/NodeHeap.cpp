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
    std::memset(m_heap.Data(), 0, entries * sizeof(int32_t));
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
    const int32_t key = labels[node];
    while (p > 1) {
        const int32_t parent = m_heap[size_t(p / 2)];
        if (!(key < labels[parent])) break;
        Store(parent, p);
        p /= 2;
    }
    Store(node, p);
}

void NodeHeap::SiftDown(int32_t node, const int32_t* labels) {
    if (m_count <= 0) return;
    int32_t p = m_place[size_t(node)];
    const int32_t key = labels[node];
    for (int32_t c = 2 * p; c <= m_count; c = 2 * p) {
        if (c < m_count && labels[m_heap[size_t(c)]] > labels[m_heap[size_t(c) + 1]]) ++c;
        if (key < labels[m_heap[size_t(c)]]) break;
        Store(m_heap[size_t(c)], p);
        p = c;
    }
    Store(node, p);
}

void NodeHeap::Push(int32_t node, const int32_t* labels) {
    ++m_count;
    Store(node, m_count);
    SiftUp(node, labels);
}

int32_t NodeHeap::PopRoot(const int32_t* labels) {
    const int32_t root = m_heap[1];
    m_place[size_t(root)] = kNotInHeap;
    if (m_count == 1) {
        m_count = 0;
        return root;
    }
    const int32_t last = m_heap[size_t(m_count)];
    --m_count;
    Store(last, 1);
    SiftDown(last, labels);
    return root;
}
