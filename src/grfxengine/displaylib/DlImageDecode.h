// Decoding a picture from a block of bytes into a surface, behind DlSurface::CreateFromMemory and
// CreateFromFile. The callers have already refused null data, a closed display, a locked surface and
// the display surface.
#pragma once

#include <cstdint>

#include "grfxengine/displaylib/DlDevice.h"

class DlSurface;

int32_t DecodeImage(const DlDevice& device, uint32_t flags, DlSurface* surface, const uint8_t* data,
                    uint32_t size);
