/*
 * Runs a sprite's Draw between a push and a pop of the context's target, and controls the timer
 * that animates it. The timer is made at the first start and kept through pauses until the
 * destructor, while an atomic flag tells other threads whether it runs.
 */
#include "map/SpriteDrawer.h"

#include <new>

#include "map/MapContext.h"

SpriteDrawer::~SpriteDrawer() {
    // The timer's thread must be gone before the sprite it animates.
    m_animTimer.reset();
}

int SpriteDrawer::DrawSprite(Surface* surface, MapContext* context, bool /*onBack*/) {
    if (surface == nullptr || context == nullptr) return 0;
    if (!NeedsRedraw()) return 0;
    context->PushTarget(surface);
    Draw(context);
    context->PopTarget();
    m_dirty = false;
    m_forceRedraw = false;
    return 0;
}

std::unique_ptr<CPeriodicTimer> SpriteDrawer::MakeAnimationTimer(uint32_t periodMs) {
    return std::unique_ptr<CPeriodicTimer>(new (std::nothrow)
                                               CPeriodicTimer(kTimerAnimateId, kTimerAnimate, periodMs, false));
}

void SpriteDrawer::SetAnimating(int32_t on, int32_t ticksPerSecond) {
    if (ticksPerSecond <= 0) return;
    // Whole milliseconds, the rest dropped: 60 ticks a second give 16.
    const uint32_t period = uint32_t(1000 / ticksPerSecond);
    if (on == 1) {
        if (!m_animTimer) {
            m_animTimer = MakeAnimationTimer(period);
            // Without a timer the flag stays false.
            if (!m_animTimer) return;
        }
        m_animTimer->SetPeriod(period);
        m_animTimer->Restart();
        m_animationRunning.store(true, std::memory_order_release);
        return;
    }
    if (m_animTimer) m_animTimer->Pause();
    m_animationRunning.store(false, std::memory_order_release);
}
