#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "dqorutil/GeoMath.h"

namespace {

constexpr int32_t kDegree = 1000000; // micro-degrees
constexpr double kPi = 3.141592653589793;

} // namespace

TEST(GeoDistance, MeridianDegreeAndHalfCircumference) {
    EXPECT_NEAR(GeoDistance(0, 0, 0, kDegree, kGeoUnitMiles), 69.0467669318182, 1e-12);
    EXPECT_NEAR(GeoDistance(0, 0, 0, kDegree, kGeoUnitMetres), 111120.0001, 1e-4);
    EXPECT_NEAR(GeoDistance(0, 0, 0, kDegree, kGeoUnitKilometres), 111.1200001, 1e-7);
    EXPECT_NEAR(GeoDistance(0, 0, 0, kDegree, kGeoUnitFeet), 69.0467669318182 * 5280.0, 1e-8);
    EXPECT_NEAR(GeoDistance(0, 0, 180 * kDegree, 0, kGeoUnitMiles), 12428.418, 1e-3);
    EXPECT_EQ(GeoDistance(0, 0, 0, kDegree, 7), GeoDistance(0, 0, 0, kDegree, kGeoUnitMiles));
    EXPECT_EQ(GeoDistance(0, 0, 0, kDegree, -1), GeoDistance(0, 0, 0, kDegree, kGeoUnitMiles));
    for (int unit = -1; unit <= 7; ++unit) {
        EXPECT_EQ(GeoDistance(-122 * kDegree, 37 * kDegree, -122 * kDegree, 37 * kDegree, unit), 0.0);
    }
}

TEST(GeoDistance, SpanConversionsRoundHalfUpAndTruncateLatitude) {
    EXPECT_EQ(MilesToMicroDegrees(1.0), 14483);
    EXPECT_EQ(MetresToMicroDegrees(1), 9);
    EXPECT_EQ(MetresToMicroDegrees(-1), -8) << "-8.999 + 0.5 truncates toward zero";
    EXPECT_EQ(MetresToMicroDegrees(111120), 1000000);

    const int32_t oneMile = MilesToMicroDegrees(1.0);
    EXPECT_EQ(LongitudeScale(1.0, 90 * kDegree), oneMile);
    EXPECT_EQ(LongitudeScale(1.0, -90 * kDegree), oneMile) << "both poles alike";
    EXPECT_EQ(LongitudeScale(1.0, 90 * kDegree - 1),
              static_cast<int32_t>(oneMile / std::cos(89 * kPi / 180)));
    EXPECT_EQ(LongitudeScale(1.0, 46 * kDegree - 1), LongitudeScale(1.0, 45 * kDegree));
    // cos 60 degrees computes a hair above 0.5, so the doubled span truncates one short.
    EXPECT_EQ(LongitudeScale(1.0, 60 * kDegree), 28965);
    EXPECT_EQ(LongitudeScaleMetres(1000, 60 * kDegree), 17997);
    EXPECT_NEAR(LongitudeSpanToMiles(2.0 * kDegree, 60 * kDegree), 69.0467669318182, 1e-9);
    EXPECT_NEAR(LongitudeSpanToMiles(kDegree, -1), 69.0467669318182, 1e-9) << "-1 is whole degree 0";
}

TEST(GeoAngle, CompassPointsAndEqualPoints) {
    const GeoPoint o{10 * kDegree, 20 * kDegree};
    EXPECT_EQ(GeoAngle(o, o), kPi / 2);
    EXPECT_EQ(GeoAngle(o, {o.x, o.y - 5}), 3 * kPi / 2);
    EXPECT_EQ(GeoBearing(o, o, 720.0), 720.0);
    EXPECT_EQ(GeoBearing(o, o, -1.0), -1.0);

    struct Case {
        GeoPoint to;
        double bearing;
    };
    const Case cases[] = {
        {{o.x, o.y + 5}, 0.0}, {{o.x + 5, o.y}, 90.0}, {{o.x, o.y - 5}, 180.0}, {{o.x - 5, o.y}, 270.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(GeoBearing(o, c.to, -1.0), c.bearing, 1e-9) << c.bearing;

    // At latitude 60 a longitude step counts half: (2, 1) points 45 degrees east of north.
    const GeoPoint north60{0, 60 * kDegree};
    EXPECT_NEAR(GeoBearing(north60, {2 * kDegree, 61 * kDegree}, -1.0), 45.0, 1e-9);
    for (int32_t dx = -3; dx <= 3; ++dx) {
        const double b = GeoBearing(o, {o.x + dx, o.y + 1000000}, -1.0);
        EXPECT_GE(b, 0.0);
        EXPECT_LT(b, 360.0);
    }
}

TEST(GeoAngle, HeadingDifferenceWrapsAnyInteger) {
    struct Case {
        int32_t a, b, difference;
    };
    const Case cases[] = {{350, 10, 20}, {-10, 350, 0},  {0, 180, 180},       {0, 181, 179},
                          {720, 0, 0},   {-370, 10, 20}, {INT32_MIN, 0, 128}, {INT32_MAX, 0, 127}};
    for (const Case& c : cases) {
        EXPECT_EQ(HeadingDifference(c.a, c.b), c.difference) << c.a << " " << c.b;
        EXPECT_EQ(HeadingDifference(c.b, c.a), c.difference) << c.b << " " << c.a;
    }
}

TEST(GeoTime, HoursBetweenGpsStamps) {
    const double twoSeconds = 2.0 / 3600.0;
    EXPECT_NEAR(HoursBetweenDateTimes(311299, 235959, 10100, 1), twoSeconds, 1e-12) << "1999 into 2000";
    EXPECT_NEAR(HoursBetweenDateTimes(10100, 1, 311299, 235959), -twoSeconds, 1e-12);
    EXPECT_NEAR(HoursBetweenDateTimes(311280, 120000, 10181, 120000), -(365.0 * 100 + 24) * 24, 1e-6)
        << "80 is 2080, 81 is 1981";
    // A stamp that is no calendar time counts as 1601-01-01; 2001-01-01 lies 146097 days later.
    EXPECT_NEAR(HoursBetweenDateTimes(320199, 0, 10101, 0), 146097.0 * 24, 1e-6);
    EXPECT_NEAR(HoursBetweenDateTimes(10101, 250000, 10101, 0), 146097.0 * 24, 1e-6)
        << "hour 25 is refused too";
}

TEST(GeoAngle, QiblaBearing) {
    EXPECT_NEAR(QiblaBearing(40.0, 39.8233), 180.0, 1e-9) << "due north of the Kaaba";
    EXPECT_NEAR(QiblaBearing(0.0, 39.8233), 0.0, 1e-9) << "due south of it";
    // The direction commonly published for London (51.5074 N, 0.1278 W) is about 119 degrees.
    EXPECT_NEAR(QiblaBearing(51.5074, -0.1278), 119.0, 0.1);
}

TEST(GeoOffset, TablesHoldTheirAnchors) {
    const uint32_t* acos = AcosTable();
    EXPECT_EQ(acos[0], 90000000u);
    EXPECT_EQ(acos[512], 60000000u);
    EXPECT_EQ(acos[1024], 0u);
    const uint16_t* hypot = HypotTable();
    EXPECT_EQ(hypot[0], 1024);
    EXPECT_EQ(hypot[768], 1280);
    EXPECT_EQ(hypot[1024], 1448);
    for (uint32_t i = 1; i <= kGeoTableSteps; ++i) {
        ASSERT_LT(acos[i], acos[i - 1]) << i;
        ASSERT_GE(hypot[i], hypot[i - 1]) << i;
    }
}

TEST(GeoOffset, VectorLength) {
    struct Case {
        GeoPoint v;
        int32_t length;
    };
    const Case cases[] = {{{0, 0}, 0},
                          {{5, 0}, 5},
                          {{0, -7}, 7},
                          {{3, 4}, 5},
                          {{-4, -3}, 5},
                          {{1000, 1000}, 1414},
                          {{300000, 400000}, 500000},
                          {{INT32_MIN, INT32_MIN}, INT32_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(VectorLength(c.v), c.length) << c.v.x << " " << c.v.y;
}

TEST(GeoOffset, FollowsTheTableModelAndFallsBackForLongSpans) {
    EXPECT_EQ(GeoOffset({7, 7}, {7, 7}, kGeoUnitMetres), 0.0);
    EXPECT_NEAR(GeoOffset({0, 0}, {100000, 0}, kGeoUnitMetres), 11112.0000190848, 1e-9);
    EXPECT_NEAR(GeoOffset({0, 60 * kDegree}, {100000, 60 * kDegree}, kGeoUnitMiles), 3.45233835, 1e-9);
    EXPECT_NEAR(GeoOffset({0, -60 * kDegree}, {100000, -60 * kDegree}, kGeoUnitMiles), 3.45233835, 1e-9);
    EXPECT_NEAR(GeoOffset({0, 0}, {0, 100000}, kGeoUnitKilometres), 11.112, 1e-6);

    const int32_t limit = 262144;
    EXPECT_EQ(GeoOffset({0, 0}, {limit, 0}, kGeoUnitMiles), GeoDistance(0, 0, limit, 0, kGeoUnitMiles));
    EXPECT_EQ(GeoOffset({0, 0}, {0, -limit}, kGeoUnitFeet), GeoDistance(0, 0, 0, -limit, kGeoUnitFeet));
    EXPECT_NEAR(GeoOffset({0, 0}, {limit - 1, 0}, kGeoUnitMiles), (limit - 1) * 6.9046767e-05, 1e-9);
    EXPECT_EQ(GeoOffset({0, 0}, {5, 5}, -1), 0.0);
}

TEST(GeoOffset, ConvertArcUnits) {
    EXPECT_EQ(ConvertArcUnits(kArcUnitDegrees, 1000000, kArcUnitMicroDegrees), 1.0);
    EXPECT_NEAR(ConvertArcUnits(kArcUnitMicroDegrees, 60, kArcUnitNauticalMiles), 1000000.0, 1e-6);
    EXPECT_NEAR(ConvertArcUnits(kGeoUnitFeet, 1, kGeoUnitMiles), 5280.0, 1e-3);
    EXPECT_EQ(ConvertArcUnits(9, 1, kArcUnitMicroDegrees), 0.0);
    EXPECT_EQ(ConvertArcUnits(kGeoUnitMiles, 1, 9), 0.0);
    EXPECT_EQ(ConvertArcUnits(kGeoUnitMiles, 1, -1), 0.0);
}
