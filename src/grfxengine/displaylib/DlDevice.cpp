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
