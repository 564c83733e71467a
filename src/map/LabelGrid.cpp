#include "map/LabelGrid.h"

#include <algorithm>
#include <cstring>

bool LabelGrid::Reset(const Rect& screen) {
    const int32_t w = std::max(0, screen.right - screen.left), h = std::max(0, screen.bottom - screen.top);
    const uint32_t words = (uint32_t(w) + 31) / 32;
    if (w != m_width || h != m_height) {
        m_width = m_height = 0;
        m_wordsPerRow = 0;
        if (m_bits.SetCount(words * uint32_t(h)) == 0) {
            m_bits.SetCount(0);
            return false;
        }
        m_width = w;
        m_height = h;
        m_wordsPerRow = words;
    }
    if (m_bits.Count()) std::memset(m_bits.Data(), 0, m_bits.Count() * sizeof(uint32_t));
    return true;
}

bool LabelGrid::Clip(const Rect& r, Rect* out) const {
    *out = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, m_width), std::min(r.bottom, m_height)};
    return out->left < out->right && out->top < out->bottom;
}

bool LabelGrid::IsTaken(const Rect& r) const {
    Rect c;
    if (!Clip(r, &c)) return false;
    for (int32_t y = c.top; y < c.bottom; ++y)
        for (int32_t x = c.left; x < c.right; ++x)
            if (m_bits.Data()[uint32_t(y) * m_wordsPerRow + uint32_t(x) / 32] & (1u << (x & 31))) return true;
    return false;
}

void LabelGrid::Take(const Rect& r) {
    Rect c;
    if (!Clip(r, &c)) return;
    for (int32_t y = c.top; y < c.bottom; ++y)
        for (int32_t x = c.left; x < c.right; ++x)
            m_bits.Data()[uint32_t(y) * m_wordsPerRow + uint32_t(x) / 32] |= 1u << (x & 31);
}
