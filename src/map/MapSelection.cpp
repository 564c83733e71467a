// The rubber band of a map: the square or rectangle a finger drags out, shown by the "Shape" drawer
// while it runs and handed back as a world rectangle at its end (zoom to a box, pick an area).
#include <algorithm>
#include <cmath>

#include "grfxengine/DrawStyle.h"
#include "map/MapContext.h"
#include "map/MapInstance.h"
#include "map/ShapeDrawer.h"

// The edges are sorted first because std::clamp is undefined when its low bound exceeds its high
// one. Both edges are inclusive: on a screen from 0 to 799, x = -5 gives 0 and x = 900 gives 799.
RectPoint MapInstance::ClampToScreen(int32_t x, int32_t y) const {
    const Rect& screen = m_view->ScreenRect();
    const int32_t left = std::min(screen.left, screen.right), right = std::max(screen.left, screen.right);
    const int32_t top = std::min(screen.top, screen.bottom), bottom = std::max(screen.top, screen.bottom);
    return RectPoint{std::clamp(x, left, right), std::clamp(y, top, bottom)};
}

// Sorts the converted corners on each axis, so left <= right and top <= bottom whichever way the
// finger moved; top is the smaller world y.
Rect MapInstance::SelectionWorldRect() const {
    const RectPoint origin = m_view->ScreenOrigin();
    // The subtraction runs in 64 bits so that it can't overflow before the result is narrowed.
    const GeoPoint screen[2] = {
        {int32_t(int64_t(m_corner1.x) - origin.x), int32_t(int64_t(m_corner1.y) - origin.y)},
        {int32_t(int64_t(m_corner2.x) - origin.x), int32_t(int64_t(m_corner2.y) - origin.y)}};
    GeoPoint world[2] = {};
    m_view->ScreenToWorld(screen, world, 2);
    return Rect{std::min(world[0].x, world[1].x), std::min(world[0].y, world[1].y),
                std::max(world[0].x, world[1].x), std::max(world[0].y, world[1].y)};
}

// Null without a view, a root drawer or a child of the right type; TrackSelection then still
// follows the finger but draws nothing.
ShapeDrawer* MapInstance::ShapeLayer() const {
    MapDrawer* root = m_view ? m_view->RootDrawer() : nullptr;
    return root ? dynamic_cast<ShapeDrawer*>(root->FindChild(ShapeDrawer::kName)) : nullptr;
}

// The first call after idle only sets the anchor, whatever the mode; later calls move the corners,
// and EndSelection returns the state to idle.
int MapInstance::TrackSelection(int32_t mode, int32_t x, int32_t y, int32_t boxZoom) {
    if (m_view == nullptr) return kMapErrorNoView;
    const RectPoint p = ClampToScreen(x, y);
    if (m_selectionState == kSelectionIdle) {
        m_dragStart = m_dragCurrent = m_corner1 = m_corner2 = p;
        m_selectionState = kSelectionStarted;
    } else if (mode == kSelectSquare) {
        m_dragCurrent = p;
        const double dx = double(p.x) - m_dragStart.x, dy = double(p.y) - m_dragStart.y;
        // The anchor is the square's centre and the finger's distance its half side, truncated:
        // from (100,100) to (130,140) r is 50, giving corners (50,50) and (150,150). These aren't
        // clamped and may lie off screen.
        const int32_t r = int32_t(std::sqrt(dx * dx + dy * dy)); // under 2^17 inside any screen
        m_selectionState = kSelectionDragging;
        m_corner1 = RectPoint{m_dragStart.x - r, m_dragStart.y - r};
        m_corner2 = RectPoint{m_dragStart.x + r, m_dragStart.y + r};
    } else if (mode == kSelectRect) {
        m_selectionState = kSelectionDragging;
        m_corner2 = p;
    }
    const Rect world = SelectionWorldRect();
    if (ShapeDrawer* shapes = ShapeLayer()) {
        DrawStyle style = {};
        style.lineWidth = 1;
        if (MapContext* context = m_view->GetContext()) {
            const int32_t n = context->FindStyleIndex(boxZoom == 1 ? kBoxZoomStyle : kDataCarvingStyle);
            // An unknown style name falls back to index 0, and a failed read to style -1.
            if (!context->GetStyle(n >= 0 ? n : 0, &style)) context->GetStyle(-1, &style);
            m_view->ReleaseContext(context);
        }
        // The previous band goes before its successor is added, as m_shapeId holds just one id; a
        // failed add leaves 0 there.
        shapes->RemoveShape(m_shapeId);
        ShapeHeader header = {};
        header.x0 = world.left;
        header.y0 = world.top;
        header.x1 = world.right;
        header.y1 = world.bottom;
        header.kind = uint8_t(mode);
        header.minLevel = ShapeDrawer::kMinLevel;
        header.maxLevel = ShapeDrawer::kMaxLevel;
        header.visible = 1;
        int32_t id = 0;
        m_shapeId = shapes->AddShape(&header, &style, &id) == 0 ? id : 0;
        Redraw();
        // A band that turns from a box zoom to data carving leaves no shape behind.
        if (m_shapeShown && boxZoom == 0) shapes->RemoveShape(m_shapeId);
    }
    m_shapeShown = boxZoom == 1;
    return 0;
}

int MapInstance::EndSelection(int32_t x, int32_t y, Rect* outWorld) {
    if (m_view == nullptr) return kMapErrorNoView;
    // Without a drag the release point is ignored, so a plain tap yields both corners at the press
    // point.
    if (m_selectionState == kSelectionDragging) m_corner2 = ClampToScreen(x, y);
    // Must precede the reset below, which overwrites the corners this rectangle is computed from.
    if (outWorld) *outWorld = SelectionWorldRect();
    const bool shown = m_shapeShown;
    m_corner1 = m_corner2 = RectPoint{-1, -1};
    m_selectionState = kSelectionIdle;
    m_shapeShown = false;
    if (shown)
        if (ShapeDrawer* shapes = ShapeLayer()) shapes->RemoveShape(m_shapeId);
    return 0;
}
