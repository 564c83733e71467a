#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grfxengine/qorsurfacemgr_common/GfxLayer.h"

void CQorSurfaceMgr::HoldMainLayer() {
    if (m_mainLayerHolds.fetch_add(1, std::memory_order_acq_rel) != 0) return;
    // Deferred: the layer waits for the next present instead of drawing a half-made change now.
    if (GfxLayer* layer = MainLayer()) GfxLayer::Invalidate(layer, true, false);
}

void CQorSurfaceMgr::ReleaseMainLayer() {
    int32_t holds = m_mainLayerHolds.load(std::memory_order_acquire);
    do {
        if (holds <= 0) return;
    } while (!m_mainLayerHolds.compare_exchange_weak(holds, holds - 1, std::memory_order_acq_rel));
    if (holds != 1) return;
    if (GfxLayer* layer = MainLayer()) GfxLayer::Invalidate(layer, false, false);
}
