/*
 * Supplies the base surface's default bodies; CopyPixelsFrom simply forwards to the virtual
 * CopyPixels.
 */
#include "grfxengine/Surface.h"

Surface::~Surface() = default;

int Surface::Attach(DlSurface*) {
    return kSurfaceOk;
}

int Surface::CopyPixelsFrom(Surface* source) {
    return CopyPixels(source);
}
