// A drawer that draws over the finished map image instead of into it: buttons, the tool tip, the
// crosshairs, the vehicle chevron. Sprites take part in none of the three passes; the view's sprite
// pass draws them, in their order, onto the front surface (or the back surface when asked) after the
// map image was copied there. Their rectangle comes from their configuration section ("rect<layout>",
// "rect", or the keys w, h, x and y).
//
// Sprites drawn here are unbuffered: each sprite pass pushes the target surface and calls Draw, so an
// unbuffered sprite is always owed a redraw. Animating sprites share one periodic timer kind
// ("App_AnimateTimer", event 62): each tick reaches the UI thread, which asks every sprite's
// AnimateStep and redraws the sprites when one of them moved.
//
// Threads: SetAnimating runs on the UI thread; DrawSprite on the thread that draws the view.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dqorutil/CPeriodicTimer.h"
#include "map/MapDrawer.h"

class SpriteDrawer : public MapDrawer {
public:
    ~SpriteDrawer() override;

    bool IsSprite() const override { return true; }
    bool GetSpriteRect(Rect* out) const override {
        if (out) *out = m_rect;
        return m_hasRect;
    }
    void SetSpriteRect(int32_t w, int32_t h, int32_t x, int32_t y) override {
        m_rect = Rect{x, y, x + w, y + h};
        m_hasRect = true;
    }
    // The target pushed as the context's current surface, Draw, the target popped; 0.
    int DrawSprite(Surface* surface, MapContext* context, bool onBack) override;

    // Whether the next sprite pass must draw the sprite again; an unbuffered sprite always must.
    virtual bool NeedsRedraw() {
        m_dirty = true;
        return m_dirty || m_forceRedraw;
    }

    // Starts (on 1) the animation timer at ticksPerSecond ticks a second (period 1000 / ticksPerSecond
    // ms, made on first use) or stops it (any other on). Nothing at all for ticksPerSecond <= 0.
    void SetAnimating(int32_t on, int32_t ticksPerSecond);
    bool AnimationRunning() const { return m_animationRunning.load(std::memory_order_acquire); }
    // The timer, null before the first start; for the program's event wiring and tests.
    CPeriodicTimer* AnimationTimer() const { return m_animTimer.get(); }

protected:
    // Makes the timer; tests replace it to keep ticks away from the event bus.
    virtual std::unique_ptr<CPeriodicTimer> MakeAnimationTimer(uint32_t periodMs);

private:
    Rect m_rect = {0, 0, 0, 0};
    bool m_hasRect = false;
    bool m_dirty = true;
    bool m_forceRedraw = true;
    std::unique_ptr<CPeriodicTimer> m_animTimer;
    std::atomic<bool> m_animationRunning{false};
};
