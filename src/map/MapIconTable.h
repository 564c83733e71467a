// Named map icons: a picture of the image cache drawn at a world point at its own size, centred on the
// point in a flat view and standing on it (bottom centre) in a pitched one, as the place icons stand.
// The layers that mark single things with one picture each (friends, for one) draw through it.
//
// Threads: the map's drawing thread. The table keeps nothing between calls.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"
#include "map/InteractionDrawers.h"

class MapContext;
struct ImageRef;

class MapIconTable : public DrawerImages {
public:
    // The graphics context's anchor modes an icon is drawn with.
    static constexpr int32_t kAnchorCentre = 0;
    static constexpr int32_t kAnchorBottomCentre = 5;

    // The table of the program's image cache.
    static MapIconTable& Shared();

    // Draws the icon of the name at the world point; size (when given) gets its width and height. 1
    // when drawn, 0 (size untouched) without the picture, a context or a name.
    int DrawIconAtWorld(const char* name, GeoPoint world, MapContext* context, int32_t size[2]);

protected:
    // What drawing ends in; tests see the call here.
    virtual void PaintIcon(MapContext* context, GeoPoint world, ImageRef* image, int32_t anchor);
};
