/*
 * Keeps one layer's state (place, visibility, due tick, image and mask surfaces) behind the
 * layer's own lock and tells the manager when the layer needs a frame. Invalidate is the main way
 * in: it shows a hidden layer, makes a visible one due at once, or puts the layer on the manager's
 * dirty list for later. RequestTick sets the due tick and ends the manager's timer wait. Methods
 * call each other with the lock held, so it must let its owner take it again.
 */
#include "grfxengine/qorsurfacemgr_common/GfxLayer.h"

#include <algorithm>
#include <thread>

#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "platform/kernel/Clock.h"

GfxLayer::GfxLayer(CQorSurfaceMgr* manager) : m_manager(manager) {}

GfxLayer::~GfxLayer() {
    delete m_image;
    delete m_mask;
}

bool GfxLayer::IsDirty() {
    CLockGuard hold(m_lock);
    return m_dirty;
}

// Clearing the dirty mark as well cancels a deferred activation that has not been carried out yet.
// A frame request still open is left open.
void GfxLayer::Hide() {
    CLockGuard hold(m_lock);
    m_dirty = false;
    m_visible = false;
}

void GfxLayer::SetAnimationDone(bool done) {
    CLockGuard hold(m_lock);
    if (done == m_animationDone) return;
    m_animationDone = done;
    // The flag pairs each counted request with one completion, so the manager's count stays
    // balanced however often the state changes.
    if (m_frameRequested) {
        m_manager->CompleteFrameRequest();
        m_frameRequested = false;
    }
}

void GfxLayer::Invalidate(GfxLayer* layer, bool deferred, bool requestFrame) {
    if (layer == nullptr) return;
    CLockGuard hold(layer->m_lock);
    if (deferred) {
        // A deferred call changes neither visibility nor due tick; it marks the layer and queues
        // it.
        layer->m_dirty = true;
        layer->m_manager->AppendDirty(layer);
    } else if (!layer->m_visible) {
        layer->m_dirty = false;
        // Has to precede RequestTick, which does nothing for a hidden layer.
        layer->m_visible = true;
        layer->RequestTick();
        layer->m_manager->Signal();
        // Lets the drawing thread take the frame before the caller goes on.
        std::this_thread::yield();
    } else {
        layer->RequestTick();
    }
    // One layer has at most one request open, so repeated calls do not add to the count.
    if (requestFrame && !layer->m_frameRequested) {
        layer->m_manager->AddFrameRequest();
        layer->m_frameRequested = true;
    }
}

void GfxLayer::RequestTick() {
    CLockGuard hold(m_lock);
    if (!m_visible) return;
    m_dueTick = platform::GetTickCount();
    m_manager->CutTimerWait();
}

// Made on first use at the layer's current size and owned by the layer. If no surface can be made
// the result is null and the next call tries again.
Surface* GfxLayer::GetImageSurface() {
    CLockGuard hold(m_lock);
    if (m_image == nullptr) {
        m_image = m_manager->CreateSurface();
        if (m_image == nullptr) return nullptr;
        m_image->Create(0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
        m_image->SetClipRect(nullptr);
        m_image->FillRectColor(&m_rect, kImageFillColour, 0, nullptr);
    }
    return m_image;
}

Surface* GfxLayer::GetMaskSurface() {
    CLockGuard hold(m_lock);
    if (m_mask == nullptr) {
        m_mask = m_manager->CreateSurface();
        if (m_mask == nullptr) return nullptr;
        m_mask->Create(kSurfaceLoadMask, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
        m_mask->SetClipRect(nullptr);
        m_mask->FillRectColor(nullptr, 0, 0, nullptr);
    }
    return m_mask;
}

// A new size deletes both surfaces, so pointers fetched earlier are no longer valid; a mere move
// keeps them. Sides in the wrong order give an empty rectangle: left 50, right 20 is stored as 50
// to 50.
void GfxLayer::SetRect(const Rect& rect) {
    CLockGuard hold(m_lock);
    const int32_t width = std::max(0, rect.right - rect.left), height = std::max(0, rect.bottom - rect.top);
    if (width != m_rect.right - m_rect.left || height != m_rect.bottom - m_rect.top) {
        delete m_image;
        delete m_mask;
        m_image = m_mask = nullptr;
    }
    m_rect = Rect{rect.left, rect.top, rect.left + width, rect.top + height};
}

Rect GfxLayer::GetRect() {
    CLockGuard hold(m_lock);
    return m_rect;
}

bool GfxLayer::IsVisible() {
    CLockGuard hold(m_lock);
    return m_visible;
}

bool GfxLayer::IsAttached() {
    CLockGuard hold(m_lock);
    return m_attached;
}

bool GfxLayer::DrawEnabled() {
    CLockGuard hold(m_lock);
    return m_drawEnabled;
}

void GfxLayer::SetDrawEnabled(bool on) {
    CLockGuard hold(m_lock);
    m_drawEnabled = on;
}

uint32_t GfxLayer::DueTick() {
    CLockGuard hold(m_lock);
    return m_dueTick;
}

// Unlike RequestTick, this does not end the manager's timer wait and also works on a hidden layer.
void GfxLayer::SetDueTick(uint32_t tick) {
    CLockGuard hold(m_lock);
    m_dueTick = tick;
}

uint32_t GfxLayer::LastTick() {
    CLockGuard hold(m_lock);
    return m_lastTick;
}

void GfxLayer::SetLastTick(uint32_t tick) {
    CLockGuard hold(m_lock);
    m_lastTick = tick;
}

uint32_t GfxLayer::ZOrder() {
    CLockGuard hold(m_lock);
    return m_zOrder;
}

// Stores the number alone; no frame is asked for here.
void GfxLayer::SetZOrder(uint32_t z) {
    CLockGuard hold(m_lock);
    m_zOrder = z;
}
