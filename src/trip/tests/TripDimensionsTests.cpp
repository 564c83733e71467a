// The five truck dimensions as the vehicle rows and the restriction signs read and write them, in the
// user's units and the installed region's style.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "TripFixture.h"
#include "trip/CTrip.h"
#include "trip/TripDimensions.h"
#include "trip/TripOptions.h"

using namespace triptest;

namespace {

// Cuts each character down to one char, which is enough for the plain ASCII texts expected here.
std::string Narrow(const CWideString& text) {
    std::string out;
    for (uint32_t i = 0; i < text.GetLength(); ++i)
        out += char(text.GetBuffer()[i]);
    return out;
}

// The fake region tables are a member of the fixture and are handed over by address, so a test can
// change the region or the defaults at any time and the next call sees it.
class TripDimensionsTest : public TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        Trip_SetRegionTables(&m_regions);
    }
    void Use(int32_t region, bool metric) {
        // Region and units together decide the style, so a test calls this before it reads or
        // stores a dimension.
        m_regions.regionCode = region;
        Store().SetInt("user\\User Settings", "DistUnits", metric ? 1 : 0);
    }
    // Formats parts that are already split. The style must be the one they were split with, or the
    // minor part would be read as something else.
    static std::string Text(int32_t option, int32_t major, int32_t minor, int32_t style) {
        CWideString text;
        EXPECT_EQ(FormatDimension(option, major, minor, style, &text), 0);
        return Narrow(text);
    }

    FakeRegions m_regions;
};

} // namespace

// A trip's stored dimension in the style of its units and region, and as text.
TEST_F(TripDimensionsTest, StoredValuesReadInTheUnitsAndStyleOfTheRegion) {
    // Lengths are stored in tenths of an inch and weights in tens of pounds. So 1620 is 162
    // inches, or 13 ft 6 in, and 2646 is 26460 lb, or 13 short tons and 460 lb. In region 3 the
    // tenths are cut and not rounded: 100 is 1000 lb or 453.6 kg, which reads 0,4.
    struct Case {
        int32_t region;
        bool metric;
        int32_t option, value;
        int32_t style, major, minor;
        const char* text;
    } const cases[] = {
        {1, false, TripOption::kHeight, 1620, 1, 13, 6, "13 ft 6 in"},
        {1, true, TripOption::kHeight, 1620, 1, 4, 11, "4 m 11 cm"}, // 411.48 cm
        {1, false, TripOption::kWeight, 8000, 1, 40, 0, "40 t"},
        {1, false, TripOption::kWeight, 2646, 1, 13, 460, "13 t 460 lbs"},
        {1, true, TripOption::kWeight, 2646, 1, 12, 0, "12 t"},      // 12.0019 t, kilograms in fives
        {3, false, TripOption::kWeight, 7300, 2, 33, 1, "33,1 t"},   // decimal tonnes with a comma
        {3, false, TripOption::kWeight, 600, 2, 2, 7, "2,7 t"},
        {3, false, TripOption::kWeight, 100, 2, 0, 4, "0,4 t"},
        {4, false, TripOption::kWeight, 2646, 0, 0, 26460, "26460 lbs"}, // pounds only
        {4, true, TripOption::kWeightPerAxle, 2205, 0, 0, 10000, "10000 kg"},
        {4, false, TripOption::kWidth, 1020, 0, 0, 102, "102 in"},
        {4, true, TripOption::kWidth, 1020, 1, 2, 59, "2 m 59 cm"},
        {1, false, TripOption::kLength, 6240, 1, 52, 0, "52 ft"},
        {1, false, TripOption::kLength, 60, 1, 0, 6, "6 in"}, // no feet: the inches alone
    };
    for (const Case& c : cases) {
        Use(c.region, c.metric);
        CTrip trip(0);
        trip.SetOption(c.option, c.value);
        // No case expects -7, so a part that was not written shows up.
        int32_t major = -7, minor = -7;
        EXPECT_EQ(trip.GetDimension(c.option, &major, &minor), c.style) << c.text;
        EXPECT_EQ(trip.GetDimensionStyle(c.option), c.style) << c.text;
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        // Formats the parts just read with the expected style, so the text checks splitting and
        // formatting together.
        EXPECT_EQ(Text(c.option, major, minor, c.style), c.text);
    }
}

// The decimal style outside the region that chooses it reads tons of 2000 pounds with a point.
TEST_F(TripDimensionsTest, DecimalStyleOutsideTheCommaRegionReadsShortTons) {
    // 7300 is 73000 lb, and divided by 2000 that is 36.5. For 8000 the tenths are 0 and the text
    // leaves them out.
    struct Case {
        int32_t value, major, minor;
        const char* text;
    } const cases[] = {{7300, 36, 5, "36.5 t"}, {100, 0, 5, "0.5 t"}, {8000, 40, 0, "40 t"}};
    Use(1, false);
    for (const Case& c : cases) {
        int32_t major = -7, minor = -7;
        // The style is passed in directly, because region 1 would choose major and minor parts for
        // a weight.
        Trip_SplitDimension(TripOption::kWeight, c.value, kDimensionDecimal, false, &major, &minor);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        EXPECT_EQ(Text(TripOption::kWeight, major, minor, kDimensionDecimal), c.text);
    }
}

// A value handed in (a sign's limit) rather than the trip's: centimetres go to fives and metric weights
// gain ten pounds before they are cut.
TEST_F(TripDimensionsTest, AValueHandedInRoundsMetricParts) {
    Use(1, true);
    CTrip trip(0);
    // The fourth argument of GetDimension replaces the value of the trip. The same 1620 read from
    // the trip's own option gives 11 cm, not 10.
    int32_t value = 1620, major = 0, minor = 0;
    EXPECT_EQ(trip.GetDimension(TripOption::kHeight, &major, &minor, &value), kDimensionMajorMinor);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 10) << "411 cm read from a sign goes to 410";
    // 157.2 inches are 399.3 cm, and the nearest five is 400. The rounding must come before the
    // split into metres, or the result would be 3 m 100 cm.
    value = 1572; // 399.3 cm: carried into the next metre
    trip.GetDimension(TripOption::kHeight, &major, &minor, &value);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 0);
    // Without the ten pounds, 26450 lb are about 11997.5 kg and would fall short of the 12 t on
    // the sign.
    value = 2645; // 26450 + 10 lb = 12002.2 kg, in fives
    trip.GetDimension(TripOption::kWeight, &major, &minor, &value);
    EXPECT_EQ(major, 12);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(Trip_GetDimensionOfValue(TripOption::kHeight, 1620, &major, &minor), kDimensionMajorMinor);
    EXPECT_EQ(minor, 10) << "the same without a trip";
}

TEST_F(TripDimensionsTest, PartsAndDecimalsAreStoredInInternalUnits) {
    // The way back from parts to stored units. 12 t are 26455.5 lb; with 9 added and cut to tens
    // that gives 2646, where a plain cut would give 2645. Region 3 stores the same 2646 although
    // the units setting is not metric, so its weights are always tonnes; 12 short tons would be
    // 2400.
    struct Case {
        int32_t region;
        bool metric;
        int32_t option, major, minor;
        int32_t stored;
    } const cases[] = {
        {1, false, TripOption::kHeight, 13, 6, 1620},
        {1, true, TripOption::kHeight, 4, 12, 1622}, // 412 cm x 3.9370078
        {1, false, TripOption::kWeight, 40, 0, 8000},
        {1, false, TripOption::kWeight, 13, 460, 2646},
        {1, true, TripOption::kWeight, 12, 0, 2646}, // 12000 kg = 26455.5 lb, +9, in tens
        {3, false, TripOption::kWeight, 12, 0, 2646},
        {1, false, TripOption::kLength, 52, 0, 6240},
    };
    for (const Case& c : cases) {
        Use(c.region, c.metric);
        CTrip trip(0);
        // Success is any result from 0 up, and a refusal is -1.
        EXPECT_GE(trip.SetDimension(c.option, c.major, c.minor), 0) << c.stored;
        EXPECT_EQ(trip.GetOption(c.option), c.stored);
    }
    Use(1, false);
    CTrip trip(0);
    EXPECT_GE(trip.SetDimensionDecimal(TripOption::kHeight, 13.5), 0);
    EXPECT_EQ(trip.GetOption(TripOption::kHeight), 1620) << "13.5 ft";
    EXPECT_GE(trip.SetDimensionDecimal(TripOption::kWeight, 40.0), 0);
    EXPECT_EQ(trip.GetOption(TripOption::kWeight), 8000) << "40 short tons";
    Use(3, false);
    EXPECT_GE(trip.SetDimensionDecimal(TripOption::kWeight, 36.5), 0);
    // The 9 pounds added before the cut matter here as well: 80468.7 becomes 80477.7 and is stored
    // as 8047, not 8046.
    EXPECT_EQ(trip.GetOption(TripOption::kWeight), 8047) << "36.5 t = 80468.7 lb";
    Use(1, true);
    EXPECT_GE(trip.SetDimensionDecimal(TripOption::kLength, 16.5), 0);
    // 1650 cm times 3.9370078 is 6496.06, cut to tenths of an inch.
    EXPECT_EQ(trip.GetOption(TripOption::kLength), 6496) << "1650 cm";

    // What is refused leaves the option as it was.
    EXPECT_EQ(trip.SetDimension(TripOption::kHeight, -1, 0), -1);
    // Either part being negative is enough for a refusal.
    EXPECT_EQ(trip.SetDimension(TripOption::kHeight, 1, -1), -1);
    EXPECT_EQ(trip.SetDimensionDecimal(TripOption::kHeight, -0.5), -1);
    // NaN is neither below nor above 0, so a test for negative values alone would let it through.
    EXPECT_EQ(trip.SetDimensionDecimal(TripOption::kHeight, std::nan("")), -1);
    // The feet are multiplied by 120 to reach tenths of an inch, which no 32-bit option can hold
    // for this value.
    EXPECT_EQ(trip.SetDimension(TripOption::kHeight, INT32_MAX, 0), -1) << "beyond 32 bits";
    EXPECT_EQ(trip.SetDimension(TripOption::kRVHeightRestr, 13, 6), -1);
    EXPECT_EQ(trip.SetDimensionDecimal(TripOption::kRVHeightRestr, 13.5), -1);
    // The option was never set on this trip, so 150 is what it reads by itself, and both refused
    // calls left it so.
    EXPECT_EQ(trip.GetOption(TripOption::kRVHeightRestr), 150);
}

// An unset option reads the region's default: jurisdiction 224's in region 4, jurisdiction 0's
// elsewhere; a missing default reads 0.
TEST_F(TripDimensionsTest, AnUnsetOptionReadsTheRegionDefault) {
    // The defaults come in units of their own and must be converted: height 162 inches times 10 is
    // 1620, and length 53 feet times 120 is 6360. Weight is already in tens of pounds and is taken
    // as it is.
    m_regions.truckDefaults[{224, TripRegionTables::kTruckHeight}] = 162; // inches
    m_regions.truckDefaults[{224, TripRegionTables::kTruckLength}] = 53;  // feet
    // Differs from the 162 of jurisdiction 224, so reading the wrong jurisdiction would show.
    m_regions.truckDefaults[{0, TripRegionTables::kTruckHeight}] = 157;
    m_regions.truckDefaults[{0, TripRegionTables::kTruckWeight}] = 4000; // tens of pounds
    // The last two cases have no entry in the table. They read 0 and still format as a text with a
    // unit.
    struct Case {
        int32_t region, option, internal;
        const char* text;
    } const cases[] = {
        {4, TripOption::kHeight, 1620, "13 ft 6 in"}, {4, TripOption::kLength, 6360, "53 ft"},
        {1, TripOption::kHeight, 1570, "13 ft 1 in"}, {1, TripOption::kWeight, 4000, "20 t"},
        {1, TripOption::kLength, 0, "0 ft"},          {4, TripOption::kWeightPerAxle, 0, "0 lbs"},
    };
    for (const Case& c : cases) {
        Use(c.region, false);
        CTrip trip(0);
        // The option is not set on the new trip, so GetDimension below must arrive at the same
        // default by itself.
        EXPECT_EQ(trip.GetDefaultDimension(c.option), c.internal) << c.text;
        int32_t major = -7, minor = -7;
        const int32_t style = trip.GetDimension(c.option, &major, &minor);
        EXPECT_EQ(Text(c.option, major, minor, style), c.text);
    }
    // Takes the tables away altogether, which must read as 0 just like a missing entry.
    Trip_SetRegionTables(nullptr);
    CTrip trip(0);
    EXPECT_EQ(trip.GetDefaultDimension(TripOption::kHeight), 0) << "no region tables";
}

TEST_F(TripDimensionsTest, RvHeightHasUnitsOnly) {
    Use(1, false);
    const char* major = nullptr;
    const char* minor = nullptr;
    // Takes no trip: the units follow from the option and from the region and setting chosen by
    // Use.
    GetDimensionUnits(TripOption::kRVHeightRestr, &major, &minor);
    EXPECT_STREQ(major, "ft");
    EXPECT_STREQ(minor, "in");
    Use(1, true);
    GetDimensionUnits(TripOption::kRVHeightRestr, &major, &minor);
    EXPECT_STREQ(major, "m");
    EXPECT_STREQ(minor, "cm");
    GetDimensionUnits(TripOption::kWeight, &major, &minor);
    EXPECT_STREQ(minor, "kg");
    GetDimensionUnits(TripOption::kVehicleType, &major, &minor);
    // An option that is not a dimension gives empty strings and not null, so the caller can print
    // them without a check.
    EXPECT_STREQ(major, "");
    EXPECT_STREQ(minor, "");

    CTrip trip(0);
    // Here the -7 is what the test expects to find again: the RV height has units but is not split
    // into parts.
    int32_t a = -7, b = -7;
    trip.GetDimension(TripOption::kRVHeightRestr, &a, &b);
    EXPECT_EQ(a, -7) << "left unchanged";
    EXPECT_EQ(b, -7);
}
