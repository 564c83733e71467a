#include "link/SplineSmoother.h"

#include <cstdlib>

#include "config/ConfigStore.h"

namespace {

constexpr const char* kGraphicsSection = "Graphics";
constexpr const char* kEnabledKey = "SplineEnabled";
constexpr const char* kDegreeKey = "SplineDegree";
constexpr const char* kFactorKey = "SplineFactor";

// Clamped uniform knot vector of n + k + 1 small integers (not yet scaled by kFixedOne).
void BuildKnots(int32_t n, int32_t k, CDynArray<int32_t>& knots) {
    const int32_t count = n + k + 1;
    knots.SetCount(uint32_t(count));
    int32_t* u = knots.Data();
    for (int32_t i = 0; i < count; ++i) {
        if (i < k)
            u[i] = 0;
        else if (i <= n)
            u[i] = i - k + 1;
        else
            u[i] = n - k + 2;
    }
}

// The basis N(i, k, t) in fixed point. The products are taken in 64 bits so that long polylines do
// not wrap; where the 32-bit products fit, the quotients are the same.
int64_t Basis(const int32_t* u, int32_t i, int32_t k, int64_t t) {
    const int64_t one = SplineSmoother::kFixedOne;
    if (k == 1) return (u[i] * one <= t && t < u[i + 1] * one) ? one : 0;
    const int64_t a = int64_t(u[i + k - 1]) - u[i];
    const int64_t b = int64_t(u[i + k]) - u[i + 1];
    int64_t left = 0;
    int64_t right = 0;
    if (a != 0) left = (Basis(u, i, k - 1, t) * (t - u[i] * one)) / (a * one);
    if (b != 0) right = ((u[i + k] * one - t) * Basis(u, i + 1, k - 1, t)) / (b * one);
    return left + right;
}

// The curve at t, relative to the first control point so that the products stay small.
GeoPoint PointAt(const CDynArray<GeoPoint>& work, const int32_t* u, int32_t k, int64_t t) {
    const GeoPoint* p = work.Data();
    const int32_t n = int32_t(work.Count()) - 1;
    int64_t sx = 0;
    int64_t sy = 0;
    const int64_t one = SplineSmoother::kFixedOne;
    for (int32_t i = 0; i <= n; ++i) {
        // Outside its knot span a basis function is 0; skipping it saves the recursion.
        if (t < u[i] * one || t >= u[i + k] * one) continue;
        const int64_t basis = Basis(u, i, k, t);
        sx += ((int64_t(p[i].x) - p[0].x) * basis) >> SplineSmoother::kFixedShift;
        sy += ((int64_t(p[i].y) - p[0].y) * basis) >> SplineSmoother::kFixedShift;
    }
    return GeoPoint{int32_t(p[0].x + sx), int32_t(p[0].y + sy)};
}

bool IsJump(GeoPoint a, GeoPoint b) {
    return std::llabs(int64_t(b.x) - a.x) >= SplineSmoother::kMaxStep ||
           std::llabs(int64_t(b.y) - a.y) >= SplineSmoother::kMaxStep;
}

} // namespace

SplineSettings SplineSettings::FromConfigStore() {
    SplineSettings settings;
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return settings;
    settings.enabled = uint8_t(store->GetInt(kGraphicsSection, kEnabledKey));
    settings.degree = store->GetInt(kGraphicsSection, kDegreeKey);
    settings.factor = store->GetInt(kGraphicsSection, kFactorKey);
    return settings;
}

void SplineSmoother::Smooth(const CDynArray<GeoPoint>& in, CDynArray<GeoPoint>& out) const {
    const int32_t k = m_settings.degree;
    if (!m_settings.enabled || !IsActive() || k < 1 || in.Count() < 3) {
        out.Append(in.Data(), in.Count());
        return;
    }
    // A long ferry or a damaged shape would wrap the sums: such a line is drawn as it is, whole.
    for (uint32_t i = 1; i < in.Count(); ++i) {
        if (IsJump(in[i - 1], in[i])) {
            out.SetCount(0);
            out.Append(in.Data(), in.Count());
            return;
        }
    }
    const int32_t n = int32_t(in.Count()) - 1;
    CDynArray<int32_t> knots;
    BuildKnots(n, k, knots);
    if (knots.Data() == nullptr) return;
    const int64_t samples = int64_t(m_settings.factor) * n - 1;
    const int64_t span = int64_t(n) - k + 2;
    for (int64_t j = 0; j < samples; ++j) {
        const int64_t t = (j * span * kFixedOne) / samples;
        out.Append(PointAt(in, knots.Data(), k, t));
    }
    out.Append(in[uint32_t(n)]);
}
