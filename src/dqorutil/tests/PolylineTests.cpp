#include <gtest/gtest.h>

#include <cstdint>

#include "dqorutil/GeoMath.h"
#include "dqorutil/Polyline.h"
#include "dqorutil/Rounding.h"

namespace {

constexpr GeoPoint kUntouched{-77, -77};

struct PolylineResult {
    double distance;
    GeoPoint nearest;
    double fraction;
    int32_t beyond;
};

PolylineResult OnPolyline(const GeoPoint* points, int32_t n, GeoPoint p) {
    PolylineResult r{0.0, kUntouched, -1.0, -1};
    r.distance = NearestPointOnPolyline(points, n, p.x, p.y, &r.nearest, &r.fraction, &r.beyond);
    return r;
}

double MetresBetween(GeoPoint a, GeoPoint b) {
    return GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMetres);
}

} // namespace

TEST(Polyline, ProjectionClampsThePointButNotTheParameter) {
    struct Case {
        GeoPoint a, b, p;
        double t;
        GeoPoint nearest;
    };
    const Case cases[] = {
        {{5, 5}, {5, 5}, {9, 9}, 0.0, {5, 5}},       // coincident ends
        {{0, 0}, {10, 0}, {15, 3}, 1.5, {10, 0}},    // beyond B
        {{0, 0}, {10, 0}, {-2, -3}, -0.2, {0, 0}},   // before A
        {{0, 0}, {2, 2}, {1, 0}, 0.25, {1, 1}},      // foot at 0.5 rounds up
        {{0, 0}, {-2, -2}, {-1, 0}, 0.25, {-1, -1}}, // and -0.5 rounds down
        {{0, 0}, {10, 0}, {10, 4}, 1.0, {10, 0}},    // exactly at B
    };
    for (const Case& c : cases) {
        GeoPoint nearest = kUntouched;
        EXPECT_DOUBLE_EQ(ProjectToSegment(c.a.x, c.a.y, c.b.x, c.b.y, c.p.x, c.p.y, &nearest), c.t);
        EXPECT_EQ(nearest.x, c.nearest.x) << c.t;
        EXPECT_EQ(nearest.y, c.nearest.y) << c.t;
    }
    GeoPoint nearest;
    EXPECT_EQ(NearestPointOnSegment(0, 0, 10, 0, 15, 3, &nearest), 25.0 + 9.0);
}

TEST(Polyline, FewerThanTwoPointsGiveTheSentinel) {
    const GeoPoint one[] = {{3, 4}};
    for (int32_t n : {0, 1}) {
        GeoPoint nearest = kUntouched;
        EXPECT_EQ(NearestSegment(one, n, 0, 0, &nearest), 4611686014132420608.0);
        EXPECT_EQ(nearest.x, kUntouched.x);

        GeoPoint start = kUntouched, end = kUntouched;
        EXPECT_EQ(NearestSegmentIndex(one, n, 0, 0, &start, &end), -1);
        EXPECT_EQ(start.x, 0);
        EXPECT_EQ(end.y, 0);

        const PolylineResult r = OnPolyline(one, n, {0, 0});
        EXPECT_EQ(r.distance, kNoNearestDistance);
        EXPECT_EQ(r.nearest.x, kUntouched.x);
        EXPECT_EQ(r.fraction, 0.0);
        EXPECT_EQ(r.beyond, 0);
    }
}

TEST(Polyline, TiesGoToTheEarlierSegment) {
    // P = (5, 5) lies 5 from segments 1, 2 and 3 alike; segment 0 passes farther off.
    const GeoPoint points[] = {{100, 100}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const int32_t n = 5;
    GeoPoint nearest = kUntouched;
    EXPECT_EQ(NearestSegment(points, n, 5, 5, &nearest), 25.0);
    EXPECT_EQ(nearest.x, 5);
    EXPECT_EQ(nearest.y, 10);

    GeoPoint start, end;
    EXPECT_EQ(NearestSegmentIndex(points, n, 5, 5, &start, &end), 1);
    EXPECT_EQ(start.x, 0);
    EXPECT_EQ(end.x, 10);
    EXPECT_EQ(end.y, 10);

    const PolylineResult r = OnPolyline(points, n, {5, 5});
    EXPECT_EQ(r.nearest.y, 10);
    const double before = MetresBetween(points[0], points[1]) + MetresBetween(points[1], points[2]) * 0.5;
    double total = 0.0;
    for (int32_t i = 0; i + 1 < n; ++i)
        total += MetresBetween(points[i], points[i + 1]);
    EXPECT_DOUBLE_EQ(r.fraction, before / total);
    EXPECT_EQ(r.beyond, 0) << "once a nearest segment held the foot inside, no overrun is reported";

    // A point nearest to the shared vertex of two segments.
    const GeoPoint corner[] = {{0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(NearestSegmentIndex(corner, 3, 20, -5, &start, &end), 0);
}

TEST(Polyline, OverrunAtTheEndsInMetres) {
    const GeoPoint segment[] = {{0, 0}, {100000, 0}};
    const double length = MetresBetween(segment[0], segment[1]);

    const PolylineResult past = OnPolyline(segment, 2, {150000, 0});
    EXPECT_EQ(past.nearest.x, 100000);
    EXPECT_EQ(past.fraction, 1.0);
    EXPECT_EQ(past.beyond, RoundToInt(length * 0.5));
    EXPECT_EQ(past.beyond, 5556);

    const PolylineResult before = OnPolyline(segment, 2, {-20000, 30});
    EXPECT_EQ(before.nearest.x, 0);
    EXPECT_EQ(before.fraction, 0.0);
    EXPECT_EQ(before.beyond, RoundToInt(length * 0.2));

    const PolylineResult middle = OnPolyline(segment, 2, {25000, -400});
    EXPECT_EQ(middle.distance, 400.0 * 400.0);
    EXPECT_DOUBLE_EQ(middle.fraction, 0.25);
    EXPECT_EQ(middle.beyond, 0);

    const GeoPoint same[] = {{7, 7}, {7, 7}, {7, 7}};
    const PolylineResult degenerate = OnPolyline(same, 3, {10, 11});
    EXPECT_EQ(degenerate.distance, 25.0);
    EXPECT_EQ(degenerate.fraction, 0.0);
    EXPECT_EQ(degenerate.beyond, 0);
}

TEST(Polyline, NearnessIsPlanarInMicroDegrees) {
    // At latitude 60 the segment 1000 east is half as far on the ground as the one 999 north, yet the
    // planar measure picks the northern one.
    const int32_t lat = 60000000;
    const GeoPoint points[] = {{1000, lat - 500}, {1000, lat + 500}, {1000, lat + 999}, {-1000, lat + 999}};
    GeoPoint start, end;
    EXPECT_EQ(NearestSegmentIndex(points, 4, 0, lat, &start, &end), 2);
}
