#include "grfxengine/displaylib/DlImageDecode.h"

#include "grfxengine/displaylib/DlResult.h"

// No decoder is built yet: every picture is one the library cannot use.
int32_t DecodeImage(const DlDevice&, uint32_t, DlSurface*, const uint8_t*, uint32_t) {
    return DLERR_BADIMAGE;
}
