/*
 * Keeps a list of world lines and paints those that are enabled, in zoom range and near the
 * visible rectangle. The Map_ functions pass the module instance to the MapControl_ functions,
 * which find the map's drawer and change its list through WithLines. That helper holds the view's
 * frame lock during the change and asks for a redraw afterwards. Lines are known to callers by
 * their position in the list.
 */
#include "map/LineOverlayDrawer.h"

#include <algorithm>

#include "map/MapContext.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/MapView.h"

namespace {

// Both ends' extremes against the rectangle's: a line whose box lies wholly on one side is skipped.
bool Meets(const LineItem& item, const Rect& world) {
    // Sorting each pair of edges lets the test work whichever way round the rectangle's edges are
    // given. The test compares boxes only, so a diagonal line that merely passes near a corner can
    // still be accepted.
    const int32_t west = std::min(world.left, world.right), east = std::max(world.left, world.right);
    const int32_t south = std::min(world.top, world.bottom), north = std::max(world.top, world.bottom);
    return std::max(item.from.x, item.to.x) >= west && std::min(item.from.x, item.to.x) <= east &&
           std::max(item.from.y, item.to.y) >= south && std::min(item.from.y, item.to.y) <= north;
}

// The map's line drawer under its view's frame lock for the change, or the lookup's code.
template <class F> int WithLines(MapModule& module, int32_t mapId, F&& change) {
    MapDrawer* drawer = nullptr;
    const int found = MapControl_GetDrawer(module, mapId, LineOverlayDrawer::kName, &drawer);
    if (found != 0) return found;
    auto* lines = dynamic_cast<LineOverlayDrawer*>(drawer);
    if (lines == nullptr) return kMapErrorNotFound;
    MapView* view = lines->GetView();
    if (view) view->LockFrame(true);
    // The lock covers only the change itself; the redraw is requested after it is released, and
    // also when the change returned an error.
    const int result = change(*lines);
    if (view) view->LockFrame(false);
    if (view) view->SetRedraw();
    return result;
}

} // namespace

int32_t LineOverlayDrawer::AddItem(const LineItem& item) {
    const uint32_t count = m_items.Append(item);
    // Append answers the new count, so the first item stored gets index 0.
    return count == CDynArray<LineItem>::kFailed ? kMapErrorNoMemory : int32_t(count - 1);
}

int LineOverlayDrawer::SetItemEnabled(int32_t index, bool enabled) {
    if (index < 0 || uint32_t(index) >= m_items.Count()) return kMapErrorNoTrip;
    m_items[uint32_t(index)].enabled = enabled ? 1 : 0;
    return 0;
}

const LineItem* LineOverlayDrawer::Item(int32_t index) const {
    return index >= 0 && uint32_t(index) < m_items.Count() ? &m_items[uint32_t(index)] : nullptr;
}

int LineOverlayDrawer::Draw(MapContext* context) {
    m_drawn = 0;
    MapView* view = context ? context->View() : nullptr;
    if (view == nullptr) return 0;
    const int32_t zoom = view->ZoomStepLevel();
    const Rect world = view->VisibleRect();
    for (uint32_t i = 0; i < m_items.Count(); ++i) {
        const LineItem& item = m_items[i];
        if (!item.enabled || zoom < item.minZoom || zoom > item.maxZoom || !Meets(item, world)) continue;
        // A stored width can reach 255, so 200 is drawn with a pen of 127. When a mask layer
        // cannot be started the whole pass ends: later lines are not tried, and DrawnCount keeps
        // the number drawn before.
        if (!context->BeginMaskLayer(std::min<int32_t>(item.width, kMaxPen))) break;
        context->DrawLineAtWorld(item.from, item.to);
        context->EndMaskLayer(true, item.colour, item.alpha, nullptr);
        ++m_drawn;
    }
    return 0;
}

int MapControl_AddLine(MapModule& module, int32_t mapId, GeoPoint from, GeoPoint to, int32_t minZoom,
                       int32_t maxZoom, int32_t width, uint32_t colour, int32_t alpha) {
    LineItem item{};
    item.from = from;
    item.to = to;
    // Clamping comes before the narrowing cast; a zoom of 200 would otherwise wrap to -56 and
    // change the range.
    item.minZoom = int8_t(std::clamp(minZoom, -128, 127));
    item.maxZoom = int8_t(std::clamp(maxZoom, -128, 127));
    item.enabled = 1;
    item.width = uint8_t(std::clamp(width, 0, 255));
    item.colour = colour;
    item.alpha = int16_t(std::clamp(alpha, 0, int32_t(LineOverlayDrawer::kOpaque)));
    return WithLines(module, mapId, [&](LineOverlayDrawer& lines) { return lines.AddItem(item); });
}

int MapControl_SetLineEnabled(MapModule& module, int32_t mapId, int32_t index, int32_t enabled) {
    return WithLines(module, mapId,
                     [&](LineOverlayDrawer& lines) { return lines.SetItemEnabled(index, enabled != 0); });
}

int MapControl_ClearLines(MapModule& module, int32_t mapId) {
    return WithLines(module, mapId, [](LineOverlayDrawer& lines) {
        // Numbering starts again at 0 after this, so an index kept from before the clear may later
        // name a different line.
        lines.ClearItems();
        return 0;
    });
}

int Map_AddLine(int32_t mapId, GeoPoint from, GeoPoint to, int32_t minZoom, int32_t maxZoom, int32_t width,
                uint32_t colour, int32_t alpha) {
    return MapControl_AddLine(MapModule::Instance(), mapId, from, to, minZoom, maxZoom, width, colour, alpha);
}

int Map_SetLineEnabled(int32_t mapId, int32_t index, int32_t enabled) {
    return MapControl_SetLineEnabled(MapModule::Instance(), mapId, index, enabled);
}

int Map_ClearLines(int32_t mapId) {
    return MapControl_ClearLines(MapModule::Instance(), mapId);
}
