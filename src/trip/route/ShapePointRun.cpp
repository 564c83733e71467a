/*
 * Gathers points into one growing array and widens a rectangle around them as they are stored.
 * AppendRange has Reserve make room for the whole range first, so a failed growth leaves points
 * and rectangle untouched. Widen relies on Init's inverted empty rectangle, which lets the first
 * point set all four sides.
 */
#include "trip/route/ShapePointRun.h"

#include "dqorutil/CHeap.h"

void ShapePointRun::Init() {
    Free();
    m_minX = kEmptyMin;
    m_minY = kEmptyMin;
    m_maxX = kEmptyMax;
    m_maxY = kEmptyMax;
    m_growBy = kGrowBy;
    m_points =
        static_cast<RoutePoint*>(CHeap::AllocOrFallback(kGrowBy * sizeof(RoutePoint), nullptr, true, false));
    m_capacity = m_points ? kGrowBy : 0;
}

// The rectangle keeps its last values here; Init is what empties it.
void ShapePointRun::Free() {
    if (m_points) ProgramFree(m_points);
    m_points = nullptr;
    m_capacity = 0;
    m_count = 0;
}

// Grows in steps of m_growBy: from 512, a need of 1100 gives 1536. The test before each step keeps
// the byte size within 32 bits.
bool ShapePointRun::Reserve(uint32_t needed) {
    uint32_t capacity = m_capacity;
    while (capacity < needed) {
        if (capacity > UINT32_MAX / sizeof(RoutePoint) - m_growBy) return false;
        capacity += m_growBy;
    }
    if (capacity == m_capacity) return true;
    void* grown = CHeap::Realloc(m_points, size_t(capacity) * sizeof(RoutePoint), nullptr, true, false);
    if (!grown) return false;
    m_points = static_cast<RoutePoint*>(grown);
    m_capacity = capacity;
    return true;
}

void ShapePointRun::Widen(RoutePoint p) {
    if (p.x < m_minX) m_minX = p.x;
    if (p.y < m_minY) m_minY = p.y;
    if (p.x > m_maxX) m_maxX = p.x;
    if (p.y > m_maxY) m_maxY = p.y;
}

int32_t ShapePointRun::AppendRange(const RoutePoint* points, int32_t first, int32_t last) {
    if (last < first) return first;
    const uint64_t needed = uint64_t(m_count) + uint64_t(int64_t(last) - first) + 1;
    if (needed > UINT32_MAX || !Reserve(uint32_t(needed))) return first;
    for (int32_t i = first; i <= last; ++i) {
        const RoutePoint p = points[i];
        // Only the range's first point is compared; equal neighbours further in are all stored.
        const bool repeats =
            i == first && m_count > 0 && m_points[m_count - 1].x == p.x && m_points[m_count - 1].y == p.y;
        if (repeats) continue;
        m_points[m_count++] = p;
        Widen(p);
    }
    return last + 1;
}
