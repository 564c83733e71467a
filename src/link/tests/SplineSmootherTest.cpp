#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "link/SplineSmoother.h"

namespace {

// The clamped uniform B-spline in 12-bit fixed point, evaluated bottom-up order by order (the smoother
// recurses top-down): knots u[i] = 0 below k, i - k + 1 up to n, n - k + 2 above; the basis of order
// 1 is 4096 on [u[i], u[i+1]); each higher order is ((N(i) (t - u[i])) / (a 4096)) +
// (((u[i+k]) 4096 - t) N(i+1)) / (b 4096), quotients truncated; samples t = j (n - k + 2) 4096 / s
// for j below s = f n - 1, each coordinate P0 + sum of ((Pi - P0) N(i)) >> 12; then the last point.
std::vector<GeoPoint> Reference(const std::vector<GeoPoint>& p, int32_t k, int32_t f) {
    const int32_t n = int32_t(p.size()) - 1;
    std::vector<int32_t> u(size_t(n + k + 1));
    for (int32_t i = 0; i <= n + k; ++i) u[size_t(i)] = i < k ? 0 : (i <= n ? i - k + 1 : n - k + 2);
    std::vector<GeoPoint> out;
    const int32_t s = f * n - 1;
    for (int32_t j = 0; j < s; ++j) {
        const int32_t t = (j * (n - k + 2) * 4096) / s;
        std::vector<int32_t> basis(size_t(n + k));
        for (int32_t i = 0; i < n + k; ++i) basis[size_t(i)] = (u[size_t(i)] * 4096 <= t && t < u[size_t(i) + 1] * 4096) ? 4096 : 0;
        for (int32_t q = 2; q <= k; ++q) {
            for (int32_t i = 0; i + q <= n + k; ++i) {
                const int32_t a = u[size_t(i + q - 1)] - u[size_t(i)];
                const int32_t b = u[size_t(i + q)] - u[size_t(i + 1)];
                const int32_t left = a ? (basis[size_t(i)] * (t - u[size_t(i)] * 4096)) / (a * 4096) : 0;
                const int32_t right = b ? ((u[size_t(i + q)] * 4096 - t) * basis[size_t(i + 1)]) / (b * 4096) : 0;
                basis[size_t(i)] = left + right;
            }
        }
        GeoPoint c = p[0];
        for (int32_t i = 0; i <= n; ++i) {
            // 64-bit products: the far points of a test line would wrap 32 bits.
            c.x += int32_t((int64_t(p[size_t(i)].x - p[0].x) * basis[size_t(i)]) >> 12);
            c.y += int32_t((int64_t(p[size_t(i)].y - p[0].y) * basis[size_t(i)]) >> 12);
        }
        out.push_back(c);
    }
    out.push_back(p.back());
    return out;
}

CDynArray<GeoPoint> Array(const std::vector<GeoPoint>& points) {
    CDynArray<GeoPoint> a;
    a.Append(points.data(), uint32_t(points.size()));
    return a;
}

std::vector<GeoPoint> Vector(const CDynArray<GeoPoint>& a) {
    return std::vector<GeoPoint>(a.Data(), a.Data() + a.Count());
}

bool operator==(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

// A winding road near Monaco with uneven steps (micro-degrees).
const std::vector<GeoPoint> kTenPoints = {
    {7420000, 43730000}, {7420350, 43730120}, {7420610, 43730480}, {7420640, 43730910}, {7420980, 43731200},
    {7421500, 43731230}, {7421810, 43730990}, {7422300, 43730800}, {7422310, 43730300}, {7422900, 43730050}};

// An active smoother of the given settings.
struct Active : SplineSmoother {
    explicit Active(SplineSettings settings) : SplineSmoother(settings) { SetActive(true); }
};

TEST(SplineSmootherTest, DefaultSettingsMatchTheFixedPointCurve) {
    struct Case {
        int32_t degree, factor;
        size_t count;
    } cases[] = {{3, 2, 18}, {2, 3, 27}, {4, 2, 18}, {1, 2, 18}};
    for (const Case& c : cases) {
        const Active smoother({1, c.degree, c.factor});
        CDynArray<GeoPoint> out;
        smoother.Smooth(Array(kTenPoints), out);
        const std::vector<GeoPoint> got = Vector(out);
        ASSERT_EQ(got.size(), c.count) << "degree " << c.degree;
        EXPECT_TRUE(got.front() == kTenPoints.front());
        EXPECT_TRUE(got.back() == kTenPoints.back());
        const std::vector<GeoPoint> want = Reference(kTenPoints, c.degree, c.factor);
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_TRUE(got[i] == want[i]) << "degree " << c.degree << " sample " << i << ": " << got[i].x << ","
                                           << got[i].y << " want " << want[i].x << "," << want[i].y;
    }
}

TEST(SplineSmootherTest, CopiesWhenOffInactiveOrTooShort) {
    const CDynArray<GeoPoint> three = Array({kTenPoints[0], kTenPoints[1], kTenPoints[2]});
    const CDynArray<GeoPoint> two = Array({kTenPoints[0], kTenPoints[1]});
    struct Case {
        const char* what;
        SplineSettings settings;
        bool active;
        const CDynArray<GeoPoint>* in;
    } cases[] = {{"disabled", {0, 3, 2}, true, &three},
                 {"not yet active", {1, 3, 2}, false, &three},
                 {"two points", {1, 3, 2}, true, &two},
                 {"order 0", {1, 0, 2}, true, &three}};
    for (const Case& c : cases) {
        SplineSmoother smoother(c.settings);
        smoother.SetActive(c.active);
        CDynArray<GeoPoint> out = Array({{1, 2}});
        smoother.Smooth(*c.in, out);
        std::vector<GeoPoint> want = {{1, 2}};
        for (uint32_t i = 0; i < c.in->Count(); ++i) want.push_back((*c.in)[i]);
        const std::vector<GeoPoint> got = Vector(out);
        ASSERT_EQ(got.size(), want.size()) << c.what;
        for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(got[i] == want[i]) << c.what << " point " << i;
    }
}

TEST(SplineSmootherTest, AnOrderAboveThePointCountRepeatsTheFirstPoint) {
    const std::vector<GeoPoint> in = {kTenPoints[0], kTenPoints[3], kTenPoints[6], kTenPoints[9]};
    const Active smoother({1, 6, 2});
    CDynArray<GeoPoint> out;
    smoother.Smooth(Array(in), out);
    const std::vector<GeoPoint> got = Vector(out);
    ASSERT_EQ(got.size(), 6u);
    for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_TRUE(got[i] == in.front()) << i;
    EXPECT_TRUE(got.back() == in.back());
}

TEST(SplineSmootherTest, AJumpOfTheLimitReturnsTheWholeInputUnsmoothed) {
    const Active smoother({1, 3, 2});
    // A ferry of one long step in the middle keeps every point after it, the end node too.
    const std::vector<GeoPoint> ferry = {{0, 0}, {1000, 500}, {1000 + 524287, 500}, {1000 + 524287, 900}};
    CDynArray<GeoPoint> out = Array({{5, 5}, {6, 6}});
    smoother.Smooth(Array(ferry), out);
    const std::vector<GeoPoint> got = Vector(out);
    ASSERT_EQ(got.size(), ferry.size());
    for (size_t i = 0; i < ferry.size(); ++i) EXPECT_TRUE(got[i] == ferry[i]) << i;

    // One micro-degree shorter is smoothed.
    const std::vector<GeoPoint> near = {{0, 0}, {0, 524286}, {1, 524286}, {1, 600000}};
    CDynArray<GeoPoint> smoothed;
    smoother.Smooth(Array(near), smoothed);
    const std::vector<GeoPoint> want = Reference(near, 3, 2);
    ASSERT_EQ(smoothed.Count(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(smoothed[uint32_t(i)] == want[i]) << i;
}

} // namespace

namespace {

// Guidance and the map's drawers smooth with the one smoother at once.
TEST(SplineSmootherConcurrentTest, TwoThreadsSmoothingAtOnceGetTheSingleThreadedCurve) {
    const Active smoother({1, 3, 2});
    CDynArray<GeoPoint> in;
    for (int i = 0; i < 40; ++i) in.Append(GeoPoint{7420000 + 300 * i, 43730000 + (i % 3) * 250});
    CDynArray<GeoPoint> want;
    smoother.Smooth(in, want);
    bool same[2] = {true, true};
    const auto work = [&](int t) {
        for (int round = 0; round < 50; ++round) {
            CDynArray<GeoPoint> out;
            smoother.Smooth(in, out);
            same[t] = same[t] && out.Count() == want.Count() &&
                      std::memcmp(out.Data(), want.Data(), want.Count() * sizeof(GeoPoint)) == 0;
        }
    };
    std::thread a(work, 0);
    std::thread b(work, 1);
    a.join();
    b.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

} // namespace
