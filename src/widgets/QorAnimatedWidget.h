// A widget that can move on screen without being repainted: it is also a layer of the surface manager.
// It paints its subtree once into an off-screen surface of its own (RenderToLayer), and the manager's
// drawing thread composites that surface at the widget's place (Draw). A motion then changes, one timer
// step at a time, where the surface is drawn (slides, modes 4 and 5) or which part of it is shown
// (scroll, reveal, hide, modes 1 to 3).
//
// A motion goes: pending (StartMotion, which also registers the layer with the manager and the GUI
// root), current and running (Prepare at the root's next cycle: the layer is invalidated and ticks
// every period), finished (no remainder: no more ticks, the root asked to prepare again, and
// OnMotionFinished at that Prepare). Stop returns to idle from any state. The layer leaves the manager
// at Detach (or destruction).
//
// Threads: StartMotion, Prepare, RenderIfRequested, TakeRedraw, Reload, Stop and Detach run on the
// user-interface thread; the root calls Prepare and RenderIfRequested with the drawing thread held.
// OnTimer and Draw run on the drawing thread with the layer's (re-entrant) lock held by the manager.
// Everything both threads touch (the current motion, the finished flag, the source rectangle, the draw
// offset, the layer rectangle and the copy of the widget's place on screen) is read and written under
// the layer lock. Order: the held drawing thread, then the manager lock, then the layer lock; nothing
// that may take the manager lock (registration, OnMotionFinished) runs with the layer lock held. The
// drawing thread never walks the widget tree: Draw composites through the place on screen copied on the
// user-interface thread at every prepare, render and redraw pass.
//
// Without a surface manager (a GUI root that draws nowhere) motions are queued and promoted but never
// tick. A layer surface that cannot be made ends the motion at once and the widget is painted normally.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/Rect.h"
#include "grfxengine/qorsurfacemgr_common/GfxLayer.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetMotion.h"

class QorAnimatedWidget : public QorWidget, public GfxLayer, public GuiLayer {
public:
    QorAnimatedWidget(uint8_t kind, const CWideString& declPath);
    ~QorAnimatedWidget() override;

    // The widget's names win over the layer's where both have one.
    using QorWidget::Draw;
    using QorWidget::GetRect;
    using QorWidget::SetRect;

    // Queues the motion; it starts at the root's next prepare pass. A second call before that replaces
    // the first.
    void StartMotion(const WidgetMotion& motion);

    // Replaced widget operations.
    void SetZ(int32_t z) override;
    int32_t IsPaintingToLayer() override { return m_paintingToLayer; }
    void SetPaintingToLayer(int32_t on) override { m_paintingToLayer = on != 0 ? 1 : 0; }
    void Detach() override;
    void Reload() override;
    bool TakeRedraw() override;

    // The layer's operations.
    virtual void Stop();
    void OnTimer() override;
    void Draw(Surface* surface) override;
    void RenderIfRequested() override;
    void Prepare() override;
    virtual void SetFinished(bool finished);
    void OnLayoutChanged() override { Prepare(); }
    void OnAnimationsRequested() override { RenderIfRequested(); }

    // Appended operations.
    // The layer geometry before a motion runs: the slide geometry of modes 4 and 5, else nothing.
    virtual void LayoutLayer();
    virtual void UpdateLayerVisibility();
    virtual void RenderLayer() { RenderToLayer(); }
    // Paints the widget and its children into the layer surface.
    virtual void RenderToLayer();
    virtual void OnMotionFinished() {}

    // A motion is pending or the layer is dirty or active.
    bool IsBusy();
    // State, for subclasses, tools and tests; each read under the layer lock.
    WidgetMotion CurrentMotion();
    const WidgetMotion& PendingMotion() const { return m_pending; }
    bool MotionPending() const { return m_pendingFlag; }
    bool RenderRequested() const { return m_renderRequested; }
    bool IsFinished();
    bool IsLayerActive();
    bool IsRegistered() { return IsAttached(); }
    RectPoint DrawOffset();
    Rect SourceRect();
    Rect LayerRect() { return GfxLayer::GetRect(); }

protected:
    // One step of the current motion; layer lock held.
    void StepMotion();
    // Copies the widget's place on screen for the drawing thread.
    void TakePlacement();
    // The motion cannot be shown: it ends and the widget is painted as any other.
    void GiveUpLayer();
    // The root's draw context drawing into the layer surface from the origin, with the painting-to-layer
    // flag set; null without a context, and without a surface (the layer is then given up).
    GuiDrawContext* BeginLayerPaint(GuiOrigin origin);
    void EndLayerPaint(GuiDrawContext* context);

    WidgetMotion m_current;
    WidgetMotion m_pending;
    bool m_pendingFlag = false;
    bool m_renderRequested = false;
    uint8_t m_paintingToLayer = 0;
    bool m_inRootList = false;
    RectPoint m_drawOffset{0, 0};
    // Whether the current motion has stepped (the slide's start is set only before its first step).
    bool m_stepped = false;
    // Set on the drawing thread when Draw found no surface; the next Prepare gives the layer up.
    std::atomic<bool> m_surfaceFailed{false};
    // The widget's origin and its visible part, in the root's frame.
    RectPoint m_rootOrigin{0, 0};
    Rect m_visibleInRoot{0, 0, 0, 0};
};
