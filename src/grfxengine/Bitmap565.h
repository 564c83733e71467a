// The RGB565 software bitmap (red in bits 11-15, key colour 0xF81F). Still abstract: the class above
// it supplies the pixel memory (Create, Destroy, the loads, the size) and the blits.
#pragma once

#include "grfxengine/FormatBitmap.h"

class Bitmap565 : public FormatBitmap<Rgb565> {};
