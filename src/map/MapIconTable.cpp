/*
 * Looks up an icon by name and paints it at a world position, reporting its size in pixels if
 * asked.
 */
#include "map/MapIconTable.h"

#include "grfxengine/ImageRef.h"
#include "map/MapContext.h"

MapIconTable& MapIconTable::Shared() {
    static MapIconTable table;
    return table;
}

int MapIconTable::DrawIconAtWorld(const char* name, GeoPoint world, MapContext* context, int32_t size[2]) {
    if (name == nullptr || name[0] == 0 || context == nullptr) return 0;
    ImageRef* image = FindImage(name);
    if (image == nullptr) return 0;
    if (size) {
        size[0] = image->width;
        size[1] = image->height;
    }
    // In 3D the icon stands on its point; in 2D it is centred over it.
    PaintIcon(context, world, image, context->Is3D() ? kAnchorBottomCentre : kAnchorCentre);
    return 1;
}

// The anchor is context state shared with other drawing, so it is restored afterwards.
void MapIconTable::PaintIcon(MapContext* context, GeoPoint world, ImageRef* image, int32_t anchor) {
    const int32_t saved = context->LabelAnchor();
    context->SetLabelAnchor(anchor);
    context->DrawImageAtWorld(world, image, Rect{0, 0, image->width, image->height});
    context->SetLabelAnchor(saved);
}
