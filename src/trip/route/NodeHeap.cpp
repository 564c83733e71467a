#include "trip/route/NodeHeap.h"

#include <cstring>

bool NodeHeap::Init(int32_t nodeCount) {
    m_count = 0;
    if (nodeCount < 0) nodeCount = 0;
    const size_t entries = size_t(nodeCount) + 1;
    // One entry more than the nodes: sifting reads the right child of the last entry without first
    // asking whether it exists. That entry is always one written before: kPastEnd at the root's
    // place here, past the end at each push and pop, so the array itself is not cleared (it was,
    // twice, for every search).
    if (!m_heap.ResizeForOverwrite(entries + 1) || !m_place.ResizeForOverwrite(entries)) {
        Free();
        return false;
    }
    m_heap[0] = kAboveRoot;
    m_heap[1] = kPastEnd;
    std::memset(m_place.Data(), 0xFF, entries * sizeof(int32_t));
    return true;
}

bool NodeHeap::Restore(int32_t nodeCount, const int32_t* nodes, int32_t count, const int32_t* labels) {
    if (!Init(nodeCount)) return false;
    if (count < 0 || count > nodeCount) return false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t node = nodes[i];
        if (node < 0 || node >= nodeCount || Contains(node)) {
            std::memset(m_place.Data(), 0xFF, (size_t(nodeCount) + 1) * sizeof(int32_t));
            return false;
        }
        Store(Entry{KeyOf(labels[node]), node}, i + 1);
    }
    m_count = count;
    // The one past the end, as a push leaves it (sifting reads it).
    m_heap[size_t(count) + 1] = kPastEnd;
    return true;
}

void NodeHeap::Free() {
    m_heap.Free();
    m_place.Free();
    m_count = 0;
}

void NodeHeap::SiftDown(int32_t node, const int32_t* labels) {
    if (m_count <= 0) return;
    int32_t p = m_place[size_t(node)];
    const Entry moving{KeyOf(labels[node]), node};
    Entry* heap = m_heap.Data();
    for (int32_t c = 2 * p; c <= m_count; c = 2 * p) {
        c += int32_t((c < m_count) & (heap[c + 1].key < heap[c].key));
        if (moving.key < heap[c].key) break;
        Store(heap[c], p);
        p = c;
    }
    Store(moving, p);
}
