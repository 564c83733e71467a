// Decoding a picture from a block of bytes into a surface, behind DlSurface::CreateFromMemory and
// CreateFromFile (which have already refused null data, a closed display, a locked surface and the
// display surface). The format is told by its first bytes: PNG through libpng, Windows bitmaps by our
// own decoder (uncompressed rows, RLE8 and RLE4), everything else through the platform's imaging
// factory. The surface is made at the picture's size and holds RGB565 pixels, or with the alpha-mask
// flag a PNG's alpha channel as grey.
//
// Every byte is outside input: reads stay inside the data and writes inside the surface, and data
// that does not describe a usable picture is DLERR_BADIMAGE. A surface created before a failure keeps
// its size (cleared). No locks; libpng's structures and the row buffer are released on every path.
#pragma once

#include <cstdint>

#include "grfxengine/displaylib/DlDevice.h"

class DlSurface;

int32_t DecodeImage(const DlDevice& device, uint32_t flags, DlSurface* surface, const uint8_t* data,
                    uint32_t size);
int32_t DecodePng(const DlDevice& device, uint32_t flags, DlSurface* surface, const uint8_t* data, uint32_t size);
int32_t DecodeBmp(const DlDevice& device, uint32_t flags, DlSurface* surface, const uint8_t* data, uint32_t size);
int32_t DecodeWithImagingFactory(const DlDevice& device, uint32_t flags, DlSurface* surface, const uint8_t* data,
                                 uint32_t size);

// libpng's input: the bytes and how far they have been read.
struct DlMemoryReader {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;
};
// Copies count bytes and advances; false (nothing copied) when fewer are left or destination is null.
bool ReadFromMemory(DlMemoryReader* reader, uint8_t* destination, uint32_t count);
