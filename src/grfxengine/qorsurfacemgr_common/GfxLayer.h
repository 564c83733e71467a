// A layer: a small animated overlay (the wait cursor, animated widgets) that the surface manager's
// drawing thread draws over the last presented screen image whenever a layer timer falls due. A layer
// has a rectangle in screen pixels, a z order (lower draws first), a due tick at which OnTimer runs,
// and two surfaces of its rectangle's size made on demand for its own drawing.
//
// Owners start a layer with Invalidate (from any thread), hide it with Hide, and register it with the
// manager (AddLayer) before and unregister it (RemoveLayer) before destroying it; the destructor does
// not unregister.
//
// Locks: each layer has its own re-entrant lock, which guards every field the drawing thread reads.
// Order: the manager lock before a layer's lock; the manager's dirty-list lock and animation lock are
// taken innermost, under a layer's lock. Owners must not take the manager lock while holding their
// layer's lock. OnTimer and Draw run on the drawing thread with both locks held.
//
// Failure: surfaces that cannot be made come back null; nothing else fails.
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "dqorutil/Rect.h"

class CQorSurfaceMgr;
class Surface;

class GfxLayer {
public:
    // Colour the image surface's rectangle is filled with when it is made.
    static constexpr uint32_t kImageFillColour = 0xAAAAAA;

    explicit GfxLayer(CQorSurfaceMgr* manager);
    // Deletes the two surfaces; the owner has unregistered the layer first.
    virtual ~GfxLayer();
    GfxLayer(const GfxLayer&) = delete;
    GfxLayer& operator=(const GfxLayer&) = delete;

    virtual void Lock() { m_lock.Lock(); }
    virtual bool TryLock() { return m_lock.TryLock(); }
    virtual void Unlock() { m_lock.Unlock(); }
    // Whether an activation waits in the manager's dirty list.
    virtual bool IsDirty();
    virtual void Hide();
    // Advances the animation and sets the next due tick; drawing thread, both locks held.
    virtual void OnTimer() = 0;
    virtual void Draw(Surface* surface) = 0;
    // Sent by the widget framework with the drawing thread paused.
    virtual void OnLayoutChanged() = 0;
    virtual void OnAnimationsRequested() = 0;
    // A change of done completes the frame request the layer holds.
    virtual void SetAnimationDone(bool done);

    // Starts the layer: deferred, it waits for the manager's next present; otherwise it is shown and
    // ticked at once. requestFrame makes the user interface's WaitForAnimations wait for it.
    static void Invalidate(GfxLayer* layer, bool deferred, bool requestFrame);
    // When visible: due now, and the drawing thread's timed wait is cut short.
    void RequestTick();

    // Made on first use at the rectangle's size: the image surface with its rectangle filled grey, the
    // mask surface (alpha-mask flag) cleared. Null when the manager makes no surface.
    Surface* GetImageSurface();
    Surface* GetMaskSurface();
    // Negative sizes become 0; a change of size deletes both surfaces.
    void SetRect(const Rect& rect);

    CQorSurfaceMgr* Manager() const { return m_manager; }
    // The fields below are read and written under the layer lock.
    Rect GetRect();
    bool IsVisible();
    bool IsAttached();
    bool DrawEnabled();
    void SetDrawEnabled(bool on);
    uint32_t DueTick();
    void SetDueTick(uint32_t tick);
    uint32_t LastTick();
    void SetLastTick(uint32_t tick);
    uint32_t ZOrder();
    void SetZOrder(uint32_t z);

protected:
    friend class CQorSurfaceMgr;

    CritSectionLock m_lock;
    CQorSurfaceMgr* const m_manager;
    Surface* m_image = nullptr;
    Surface* m_mask = nullptr;
    Rect m_rect{0, 0, 0, 0};
    // For the layer's own Draw: the current frame and where it goes.
    Rect m_sourceRect{0, 0, 0, 0};
    RectPoint m_destination{0, 0};
    bool m_visible = false;
    bool m_dirty = false;
    bool m_attached = false;
    bool m_animationDone = false;
    bool m_frameRequested = false;
    bool m_drawEnabled = true;
    uint32_t m_dueTick = 0;
    uint32_t m_lastTick = 0;
    uint32_t m_zOrder = 0;
};
