// A drawer that draws over the finished map image instead of into it: buttons, the tool tip, the
// crosshairs. Sprites take part in none of the three passes; the view's sprite pass draws them, in
// their order, onto the front surface (or the back surface when asked) after the map image was copied
// there. Their rectangle comes from their configuration section ("rect<layout>", "rect", or the keys
// w, h, x and y).
#pragma once

#include "map/MapDrawer.h"

class SpriteDrawer : public MapDrawer {
public:
    bool IsSprite() const override { return true; }
    bool GetSpriteRect(Rect* out) const override {
        if (out) *out = m_rect;
        return m_hasRect;
    }
    void SetSpriteRect(int32_t w, int32_t h, int32_t x, int32_t y) override {
        m_rect = Rect{x, y, x + w, y + h};
        m_hasRect = true;
    }

private:
    Rect m_rect = {0, 0, 0, 0};
    bool m_hasRect = false;
};
