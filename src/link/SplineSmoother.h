// The B-spline smoother of road polylines, owned by the Link module: guidance, the nearest-link
// search and the map's road drawers smooth link geometry with it. All spline arithmetic is integer,
// in 12-bit fixed point (4096 stands for 1.0), so that the curve is the same on every device.
//
// Settings (section "Graphics": "SplineEnabled", "SplineDegree" used as the order of the basis,
// "SplineFactor" samples per input segment) are read once when the smoother is made; without a
// configuration store all three are 0 and smoothing copies its input. The map view switches the
// smoother active before drawing; until then smoothing copies too.
//
// Threads: Smooth keeps its knot vector and filtered points on the caller's stack and heap, never in
// the object, so guidance and the drawers may smooth at once. `active` is an atomic byte. Failure:
// when memory runs out the output holds what could be appended.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"

struct SplineSettings {
    uint8_t enabled = 0;
    int32_t degree = 0;
    int32_t factor = 0;

    // The three settings from the process's configuration store; all 0 without one.
    static SplineSettings FromConfigStore();
};

class SplineSmoother {
public:
    // One fixed-point unit: the parameter t and the basis values are scaled by it.
    static constexpr int32_t kFixedOne = 4096;
    static constexpr int32_t kFixedShift = 12;
    // A step between kept points at or above this (micro-degrees, either axis) would overflow the
    // 32-bit sums of the basis; such a polyline is returned unsmoothed.
    static constexpr int32_t kMaxStep = 524287;

    explicit SplineSmoother(const SplineSettings& settings) : m_settings(settings) {}

    const SplineSettings& Settings() const { return m_settings; }
    void SetActive(bool on) { m_active.store(on ? 1 : 0, std::memory_order_relaxed); }
    bool IsActive() const { return m_active.load(std::memory_order_relaxed) != 0; }

    // Appends the smoothed form of `in` to `out`. Disabled, inactive, an order below 1 or fewer than
    // three points: `in` is appended unchanged. A step of kMaxStep or more between two points: `out`
    // becomes a copy of `in` (its previous content replaced), unsmoothed.
    void Smooth(const CDynArray<GeoPoint>& in, CDynArray<GeoPoint>& out) const;

private:
    SplineSettings m_settings;
    std::atomic<uint8_t> m_active{0};
};

// The Link module's smoother (the first call starts the module); null after shut-down.
SplineSmoother* GetSplineSmoother();
