/*
 * Animates a widget by blitting its image from a layer while the drawing thread moves the source
 * rectangle or the offset. StartMotion only parks a motion; Prepare makes it current, OnTimer
 * steps it and Draw blits the part that shows. When the last distance is used up, SetFinished asks
 * the host for another Prepare, which calls OnMotionFinished. While the widget is busy, TakeRedraw
 * diverts its redraws into the layer through RenderIfRequested. The running motion, offset, source
 * rectangle and placement are shared between threads under m_lock, which must be re-enterable
 * because StepMotion and Draw call SetFinished while holding it.
 */
#include "widgets/QorAnimatedWidget.h"

#include <algorithm>

#include "dqorutil/CritSectionLock.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "platform/kernel/Clock.h"
#include "widgets/GuiDrawContext.h"

using namespace WidgetState;

namespace {

// Null while there is no GUI root; a widget built then starts without a manager, hence the null
// checks on Manager() below.
CQorSurfaceMgr* ManagerOfRoot() {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->SurfaceManager() : nullptr;
}

Rect Normalised(const Rect& r) {
    return Rect{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
}

int32_t Sign(int32_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

bool IsEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Rectangles that do not overlap, or only touch, give the all-zero rectangle, so callers need just
// IsEmpty.
Rect Intersect(const Rect& a, const Rect& b) {
    const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return IsEmpty(r) ? Rect{0, 0, 0, 0} : r;
}

} // namespace

QorAnimatedWidget::QorAnimatedWidget(uint8_t kind, const CWideString& declPath)
    : QorWidget(kind, declPath), GfxLayer(ManagerOfRoot()) {}

QorAnimatedWidget::~QorAnimatedWidget() {
    // The manager and the root only refer to the layer: neither may keep it past this point.
    if (Manager() != nullptr && IsAttached()) Manager()->RemoveLayer(this);
    if (m_inRootList)
        if (GuiRoot* root = GetGuiRoot()) root->UnregisterLayer(this);
    if (m_frameRequested) Manager()->CompleteFrameRequest();
}

// ---- motions ----

void QorAnimatedWidget::StartMotion(const WidgetMotion& motion) {
    // The running motion is not touched here. A second start before the next Prepare replaces the
    // first, which then never runs.
    m_pending = motion;
    m_pendingFlag = true;
    if (Manager() != nullptr && !IsAttached()) Manager()->AddLayer(this);
    if (!m_inRootList)
        if (GuiRoot* root = GetGuiRoot()) {
            root->RegisterLayer(this);
            m_inRootList = true;
        }
    if (WidgetHost* host = Host()) host->RequestPrepare();
}

// A motion still waiting for Prepare counts as busy, so a redraw taken in between already goes to
// the layer.
bool QorAnimatedWidget::IsBusy() {
    if (m_pendingFlag) return true;
    CLockGuard hold(m_lock);
    return m_dirty || m_visible;
}

// Ends the motion without reporting it: the done flag stays as it is, and with m_visible cleared
// the next Prepare does not call OnMotionFinished.
void QorAnimatedWidget::Stop() {
    if (!IsBusy()) return;
    {
        CLockGuard hold(m_lock);
        m_dirty = false;
        m_visible = false;
        m_current = WidgetMotion::Idle();
        // A stopped motion never finishes: its frame request would keep WaitForAnimations waiting.
        if (m_frameRequested) {
            Manager()->CompleteFrameRequest();
            m_frameRequested = false;
        }
    }
    m_pendingFlag = false;
    m_pending = WidgetMotion::Idle();
    m_renderRequested = false;
}

// Does nothing when the flag already has this value, so one finish asks for one Prepare.
void QorAnimatedWidget::SetFinished(bool finished) {
    CLockGuard hold(m_lock);
    if (finished == m_animationDone) return;
    // The layer's done flag is the motion's finished flag; its change completes a counted frame request.
    SetAnimationDone(finished);
    if (finished) {
        m_current.period = WidgetMotion::kNoTimer;
        if (WidgetHost* host = Host()) host->RequestPrepare();
    }
}

void QorAnimatedWidget::Prepare() {
    bool finishedWhileActive;
    {
        CLockGuard hold(m_lock);
        finishedWhileActive = m_visible && m_animationDone;
    }
    // Called outside the lock and ahead of the pending check, so a motion started from it can be
    // taken up in this same pass. A failed surface is handled in between; GiveUpLayer then also
    // drops a pending motion.
    if (finishedWhileActive) OnMotionFinished();
    if (m_surfaceFailed.exchange(false)) GiveUpLayer();
    if (m_pendingFlag) {
        bool redraw;
        uint8_t animating;
        {
            CLockGuard hold(m_lock);
            redraw = m_pending.redraw != m_current.redraw;
            m_current = m_pending;
            // Makes LayoutLayer below put a slide at its starting offset instead of keeping the
            // place the previous motion reached.
            m_stepped = false;
            animating = m_current.animating;
        }
        if (redraw) SetState(kNeedsRedraw, true);
        m_pending = WidgetMotion::Idle();
        SetFinished(false);
        m_pendingFlag = false;
        LayoutLayer();
        if (Manager() != nullptr) Invalidate(this, true, animating != 0);
    }
    TakePlacement();
    UpdateLayerVisibility();
}

void QorAnimatedWidget::UpdateLayerVisibility() {
    bool shown = TestState(kVisible, true);
    if (shown)
        if (GuiRoot* root = GetGuiRoot()) shown = GetDialog(0) == root->GetTopDialog(true);
    CLockGuard hold(m_lock);
    // A motion with its animating flag set is drawn until it is done, even if the widget has been
    // hidden or its dialog is no longer on top.
    m_drawEnabled = shown || (m_current.animating != 0 && !m_animationDone);
}

void QorAnimatedWidget::LayoutLayer() {
    CLockGuard hold(m_lock);
    const int32_t mode = m_current.mode;
    if (mode != MotionMode::kSlideIn && mode != MotionMode::kSlideOut) return;
    const ShortRect r = QorWidget::GetRect();
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Laid out again while it runs (a redraw during the slide), the slide keeps the place it reached.
    if (!m_stepped) {
        // A slide in starts one full size away, against its direction of travel: width 200 with
        // 200 remaining starts at -200 and reaches 0 as the distance runs out. An axis with
        // nothing remaining starts at 0.
        if (mode == MotionMode::kSlideIn)
            m_drawOffset = {-w * Sign(m_current.remaining[0]), -h * Sign(m_current.remaining[1])};
        else m_drawOffset = {0, 0};
    }
    m_sourceRect = Rect{std::min(0, w), std::min(0, h), std::max(0, w), std::max(0, h)};
    GfxLayer::SetRect(Rect{0, 0, w, h});
}

// ---- the drawing thread ----

void QorAnimatedWidget::OnTimer() {
    const uint32_t now = platform::GetTickCount();
    CLockGuard hold(m_lock);
    StepMotion();
    m_lastTick = now;
    // A period of 0 would keep the drawing thread stepping without a pause.
    m_dueTick = now + uint32_t(std::max<int32_t>(m_current.period, 1));
}

// The caller holds m_lock. A step is computed from the distance still to go, applied, and
// subtracted from that distance; the motion finishes when both axes are at 0, so one started
// without distance finishes on its first step.
void QorAnimatedWidget::StepMotion() {
    if (m_animationDone) return;
    WidgetMotion& m = m_current;
    const MotionStepFunction f = m.step != nullptr ? m.step : StepWhole;
    Rect& src = m_sourceRect;
    switch (m.mode) {
    case MotionMode::kScroll:
    case MotionMode::kReveal:
    case MotionMode::kHide: {
        // One axis at a time: the vertical distance waits until the horizontal one is used up.
        const int axis = m.remaining[0] != 0 ? 0 : 1;
        const int32_t r = m.remaining[axis];
        if (r == 0) break;
        const int32_t fr = f(r);
        const int32_t s = ClampMotionStep(r, fr, m.mode == MotionMode::kScroll);
        int32_t& low = axis == 0 ? src.left : src.top;
        int32_t& high = axis == 0 ? src.right : src.bottom;
        // Scrolling shifts both edges: 0..50 with a step of 20 becomes 20..70. Revealing moves one
        // edge outwards, low for a negative step and high for a positive one. Hiding moves one
        // edge inwards: a positive distance takes from the left horizontally but from the bottom
        // vertically, so top 0, bottom 40 with a step of 10 becomes 0..30.
        if (m.mode == MotionMode::kScroll) {
            low += s;
            high += s;
        } else if (m.mode == MotionMode::kReveal) {
            (fr <= 0 ? low : high) += s;
        } else if (axis == 0) {
            (r > 0 ? low : high) += s;
        } else {
            (r > 0 ? high : low) -= s;
        }
        m.remaining[axis] = int16_t(r - s);
        src = Normalised(src);
        break;
    }
    case MotionMode::kSlideIn:
    case MotionMode::kSlideOut:
        // Unlike the modes above, a slide moves on both axes in the same step.
        for (int axis = 0; axis < 2; ++axis) {
            const int32_t r = m.remaining[axis];
            if (r == 0) continue;
            const int32_t s = ClampMotionStep(r, f(r), false);
            (axis == 0 ? m_drawOffset.x : m_drawOffset.y) += s;
            m.remaining[axis] = int16_t(r - s);
        }
        break;
    default:
        // The idle motion, and modes nobody knows: nothing moves and nothing finishes by itself.
        return;
    }
    m_stepped = true;
    if (m.remaining[0] == 0 && m.remaining[1] == 0) SetFinished(true);
}

void QorAnimatedWidget::Draw(Surface* target) {
    CLockGuard hold(m_lock);
    if (target == nullptr) return;
    const Rect source = Normalised(m_sourceRect);
    const int32_t width = source.right - source.left, height = source.bottom - source.top;
    if (width <= 0 || height <= 0) return;
    // Where the source's top-left lands, in the root's frame; then what of that the widget shows.
    const int32_t x = m_rootOrigin.x + m_drawOffset.x, y = m_rootOrigin.y + m_drawOffset.y;
    // Example: a 100 by 50 source at root origin (10, 20), slid by -30, gives x = -20. Clipped to
    // the visible 10..110, the destination is 10..80 and the part starts at column 30, so the
    // image's right 70 columns are drawn at the widget's left edge.
    Rect dest = Intersect(Rect{x, y, x + width, y + height}, m_visibleInRoot);
    if (IsEmpty(dest)) return;
    // The same part in the image's frame (widget coordinates), kept inside the layer rectangle.
    Rect part{source.left + dest.left - x, source.top + dest.top - y, 0, 0};
    part.right = part.left + (dest.right - dest.left);
    part.bottom = part.top + (dest.bottom - dest.top);
    const Rect layer = Normalised(GfxLayer::m_rect);
    const Rect kept = Intersect(part, layer);
    if (IsEmpty(kept)) return;
    Surface* image = GetImageSurface();
    if (image == nullptr) {
        // Giving up the layer touches widget state, so it is left to Prepare. The Prepare
        // requested here first takes m_lock, which Draw holds until it returns, and therefore sees
        // the flag stored on the next line.
        SetFinished(true);
        m_surfaceFailed.store(true);
        return;
    }
    const Point at{dest.left + kept.left - part.left, dest.top + kept.top - part.top};
    // Pixel (0, 0) of the image is the layer rectangle's top-left corner. The mask is read at the
    // same offset, so it stays fixed to the image and not to the screen.
    const Rect from{kept.left - layer.left, kept.top - layer.top, kept.right - layer.left, kept.bottom - layer.top};
    if (m_mask != nullptr) {
        const Point maskAt{from.left, from.top};
        target->BltMasked(&at, image, &from, m_mask, &maskAt, 0, nullptr);
    } else {
        target->Blt(&at, image, &from, 0, nullptr);
    }
}

// ---- rendering into the layer ----

void QorAnimatedWidget::RenderIfRequested() {
    if (!m_renderRequested) return;
    // The layer rectangle must match the widget's present size before anything is painted into it.
    LayoutLayer();
    RenderLayer();
    m_renderRequested = false;
    TakePlacement();
}

// A context returned here must be handed to EndLayerPaint. On null nothing has been pushed, and a
// missing image has already sent the widget back to ordinary painting.
GuiDrawContext* QorAnimatedWidget::BeginLayerPaint(GuiOrigin origin) {
    WidgetHost* host = Host();
    GuiDrawContext* context = host != nullptr ? host->DrawContext() : nullptr;
    if (context == nullptr || Manager() == nullptr) return nullptr;
    Surface* image = GetImageSurface();
    if (image == nullptr) {
        GiveUpLayer();
        return nullptr;
    }
    context->PushTarget(image);
    context->PushState(image);
    context->origin = origin;
    SetPaintingToLayer(1);
    return context;
}

// Undoes BeginLayerPaint in reverse order, then removes the clip that painting may have left on
// the image.
void QorAnimatedWidget::EndLayerPaint(GuiDrawContext* context) {
    SetPaintingToLayer(0);
    context->PopState();
    context->PopTarget();
    if (Surface* image = GetImageSurface()) image->SetClipRect(nullptr);
}

void QorAnimatedWidget::RenderToLayer() {
    const ShortRect r = QorWidget::GetRect();
    const Rect layer = Normalised(GfxLayer::GetRect());
    const Rect dest{layer.left + r.left, layer.top + r.top, layer.right + r.left, layer.bottom + r.top};
    // The origin cancels the widget's position: with the widget at (10, 20) and the layer at (0,
    // 0), painting starts at (10, 20) and the origin (-10, -20) brings it to image pixel (0, 0).
    GuiDrawContext* context = BeginLayerPaint(GuiOrigin{int16_t(-dest.left), int16_t(-dest.top)});
    if (context == nullptr) return;
    Paint(context, ShortRect{int16_t(dest.left), int16_t(dest.top), int16_t(dest.right), int16_t(dest.bottom)});
    EndLayerPaint(context);
}

void QorAnimatedWidget::GiveUpLayer() {
    // Must come first: once the widget is no longer busy, TakeRedraw lets the redraw requested
    // below through to the ordinary path.
    Stop();
    SetFinished(true);
    SetState(kNeedsRedraw, true);
    // The cycle under way may have taken its redraws already.
    if (GuiRoot* root = GetGuiRoot()) root->SetForceRepaint(true);
}

// Walks the widget tree before taking the lock and stores only the results, so Draw needs no
// access to the tree.
void QorAnimatedWidget::TakePlacement() {
    const ShortRect r = QorWidget::GetRect();
    const WidgetPoint origin = ToRootPoint(WidgetPoint{0, 0});
    const ShortRect visible = ClipToVisible(ShortRect{0, 0, int16_t(r.right - r.left), int16_t(r.bottom - r.top)});
    CLockGuard hold(m_lock);
    m_rootOrigin = {origin.x, origin.y};
    m_visibleInRoot = Rect{visible.left, visible.top, visible.right, visible.bottom};
}

// ---- replaced widget operations ----

void QorAnimatedWidget::SetZ(int32_t z) {
    QorWidget::SetZ(z);
    // Outermost ancestor in the top nibble, each level four bits further down; the GUI root is left out.
    uint32_t key = 0;
    // Example: a widget with Z 5 in a dialog with Z 2 gives 0x50000000, then 0x25000000. Only the
    // low four bits of each Z count, and beyond eight levels the innermost ones are shifted out.
    for (QorWidget* node = this; node != nullptr && node->Kind() != WidgetKind::kGuiRoot; node = node->Parent())
        key = (uint32_t(node->Z()) << 28) + (key >> 4);
    SetZOrder(key);
}

bool QorAnimatedWidget::TakeRedraw() {
    const bool any = QorWidget::TakeRedraw();
    // Taken even when nothing needs redrawing, since the widget may have moved or been clipped
    // differently.
    if (IsAttached()) TakePlacement();
    if (!any || !IsBusy()) return any;
    m_renderRequested = true;
    if (GuiRoot* root = GetGuiRoot()) root->RequestRender();
    // The redraw now belongs to the layer, so the caller is told there is nothing to paint.
    return false;
}

void QorAnimatedWidget::Reload() {
    QorWidget::Reload();
    if (!IsBusy()) return;
    Stop();
    CLockGuard hold(m_lock);
    // With an empty layer rectangle Draw finds no part to keep and returns before asking for the
    // image.
    GfxLayer::SetRect(Rect{0, 0, 0, 0});
    m_drawOffset = {0, 0};
}

void QorAnimatedWidget::Detach() {
    // Leaves both lists before the base class detaches the widget; a later StartMotion enters them
    // again.
    if (Manager() != nullptr && IsAttached()) Manager()->RemoveLayer(this);
    if (m_inRootList) {
        if (GuiRoot* root = GetGuiRoot()) root->UnregisterLayer(this);
        m_inRootList = false;
    }
    QorWidget::Detach();
}

// ---- state ----

WidgetMotion QorAnimatedWidget::CurrentMotion() {
    // A copy taken under the lock is consistent in itself, but the drawing thread may step the
    // motion as soon as the lock is released. The same holds for the getters below.
    CLockGuard hold(m_lock);
    return m_current;
}

bool QorAnimatedWidget::IsFinished() {
    CLockGuard hold(m_lock);
    return m_animationDone;
}

bool QorAnimatedWidget::IsLayerActive() {
    CLockGuard hold(m_lock);
    return m_visible;
}

RectPoint QorAnimatedWidget::DrawOffset() {
    CLockGuard hold(m_lock);
    return m_drawOffset;
}

Rect QorAnimatedWidget::SourceRect() {
    CLockGuard hold(m_lock);
    return m_sourceRect;
}
