/*
 * Allocates a context's device and its pixel operators as a pair, so that a context holds both or
 * neither, frees both with the context, and can lay the device out as an open RGB565 panel.
 */
#include "grfxengine/displaylib/DlDevice.h"

#include "dqorutil/CHeap.h"

DlContext::DlContext() {
    DlDevice* device = HeapNew<DlDevice>();
    if (device == nullptr) return;
    device->operators = HeapNew<DlPixelOperators>();
    if (device->operators == nullptr) {
        HeapDelete(device);
        return;
    }
    m_device = device;
}

DlContext::~DlContext() {
    if (m_device == nullptr) return;
    HeapDelete(m_device->operators);
    HeapDelete(m_device);
}

void DlOpenOffscreen(DlContext& context, int32_t w, int32_t h) {
    DlDevice* d = context.Device();
    if (d == nullptr) return;
    d->properties.width = w;
    d->properties.height = h;
    d->properties.xPitch = 2;
    // Pitches count bytes, two per pixel: a width of 240 gives 480.
    d->properties.yPitch = w * 2;
    d->properties.bitsPerPixel = 16;
    d->properties.formatFlags = kDlFormatRgb565 | kDlFormatDirect;
    d->open = 1;
    d->currentOrientation = d->requestedOrientation = kDlOrient0;
}
