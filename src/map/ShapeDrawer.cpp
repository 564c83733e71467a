/*
 * Keeps copies of caller-supplied shapes in a slot array and, on each Draw, paints those that are
 * visible, in their zoom range and touching the view. Draw filters and selects the style, then
 * hands each shape to DrawShape, which maps its kind to a drawing call of the context. The drawer
 * owns the records from AddShape until RemoveShape.
 */
#include "map/ShapeDrawer.h"

#include <algorithm>

#include "dqorutil/CHeap.h"
#include "map/MapContext.h"
#include "map/MapView.h"

namespace {

bool Meets(const ShapeHeader& s, const Rect& world) {
    // The corners of the shape and the rectangle may come in either order, so both are sorted
    // first. Boxes that only share an edge count as meeting.
    const int32_t west = std::min(world.left, world.right), east = std::max(world.left, world.right);
    const int32_t south = std::min(world.top, world.bottom), north = std::max(world.top, world.bottom);
    return std::max(s.x0, s.x1) >= west && std::min(s.x0, s.x1) <= east && std::max(s.y0, s.y1) >= south &&
           std::min(s.y0, s.y1) <= north;
}

} // namespace

int ShapeDrawer::AddShape(const ShapeHeader* header, const DrawStyle* style, int32_t* outId) {
    if (header == nullptr || style == nullptr) return kMapErrorMissingArgument;
    ShapeRecord* record = HeapNew<ShapeRecord>();
    if (record == nullptr) return kMapErrorNoMemory;
    record->header = *header;
    record->style = *style;
    const uint32_t slot = m_shapes.AddAtFreeSlot(record);
    if (slot == SlotArray<ShapeRecord>::kFailed) {
        HeapDelete(record);
        return kMapErrorNoMemory;
    }
    // Ids are the slot index plus one, so slot 0 gives id 1 and 0 is no valid id.
    if (outId) *outId = int32_t(slot) + 1;
    return 0;
}

int ShapeDrawer::RemoveShape(int32_t id) {
    if (id < 1) return kMapErrorNoTrip;
    ShapeRecord* record = m_shapes.Detach(uint32_t(id - 1));
    if (record == nullptr) return kMapErrorNoTrip;
    HeapDelete(record);
    return 0;
}

const ShapeRecord* ShapeDrawer::Shape(int32_t id) {
    return id >= 1 ? m_shapes.GetAt(uint32_t(id - 1)) : nullptr;
}

int ShapeDrawer::Draw(MapContext* context) {
    m_drawn = 0;
    MapView* view = context ? context->View() : nullptr;
    if (view == nullptr) return 0;
    const int32_t level = view->ZoomStepLevel();
    const Rect world = view->VisibleRect();
    // Held for the whole walk, so a shape cannot be removed and freed by another thread while it
    // is being drawn.
    CLockGuard guard(m_shapes.Lock());
    for (uint32_t i = 0; i < m_shapes.Count(); ++i) {
        ShapeRecord* shape = m_shapes.GetAt(i);
        if (shape == nullptr || !shape->header.visible) continue;
        if (level < shape->header.minLevel || level > shape->header.maxLevel) continue;
        if (!Meets(shape->header, world)) continue;
        // This changes the stored style, so Shape() reports the default alpha afterwards.
        if (!GraphicsContext::IsTranslucent(shape->style.alpha)) shape->style.alpha = kDefaultAlpha;
        context->SelectStyle(0, &shape->style);
        DrawShape(context, *shape);
        ++m_drawn;
    }
    return 0;
}

void ShapeDrawer::DrawShape(MapContext* context, ShapeRecord& shape) {
    const GeoPoint a = {shape.header.x0, shape.header.y0}, b = {shape.header.x1, shape.header.y1};
    switch (shape.header.kind) {
    case ShapeHeader::kLine:
        context->DrawLineAtWorld(a, b);
        // Blending follows the line at once, before the next shape is drawn.
        if (GraphicsContext::IsTranslucent(shape.style.alpha)) context->BlendScratch();
        break;
    case ShapeHeader::kItem:
        context->DrawItemForWorldRect(a, b);
        break;
    case ShapeHeader::kRect:
        context->DrawRectAtWorld(a, b);
        break;
    default:
        break;
    }
}
