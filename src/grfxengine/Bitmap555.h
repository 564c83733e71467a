// The RGB555 software bitmap (red in bits 10-14, key colour 0x7C1F). Still abstract: the class above
// it supplies the pixel memory (Create, Destroy, the loads, the size) and the blits.
#pragma once

#include "grfxengine/FormatBitmap.h"

class Bitmap555 : public FormatBitmap<Rgb555> {};
