// The five truck dimensions as the vehicle rows and the restriction signs show them. Conversion factors:
// 1 in = 2.54 cm and 1 lb = 0.45359237 kg exactly (international yard and pound, 1959).
#include <gtest/gtest.h>

#include <string>

#include "trip/TripDimensions.h"
#include "trip/TripOptions.h"

namespace {

std::string Text(int32_t option, int32_t value, bool metric) {
    int32_t whole = -7, fraction = -7;
    const int32_t kind = Trip_SplitDimensionValue(option, value, metric, &whole, &fraction);
    CWideString text;
    FormatDimensionText(option, whole, fraction, kind, &text);
    std::string out;
    for (uint32_t i = 0; i < text.GetLength(); ++i)
        out += char(text.GetBuffer()[i]);
    return out;
}

TEST(TripDimensions, FiveDimensionsInBothUnits) {
    struct Case {
        int32_t option, value;
        const char *imperial, *metric;
    } const cases[] = {
        {TripOption::kHeight, 1772, "14 ft 9 in", "4.5 m"}, // 4.5 m in tenths of an inch
        {TripOption::kLength, 6299, "52 ft 6 in", "16 m"},
        {TripOption::kWidth, 984, "8 ft 2 in", "2.5 m"},
        {TripOption::kWeight, 2646, "26460 lb", "12 t"}, // 12 t in tens of pounds
        {TripOption::kWeightPerAxle, 2205, "22050 lb", "10 t"},
        {TripOption::kHeight, 1555, "13 ft 0 in", "3.9 m"}, // 155.5 in rounds up to 13 ft
        {TripOption::kWeight, 0, "0 lb", "0 t"},
        {TripOption::kLength, -40, "0 ft 0 in", "0 m"}, // a negative value reads as none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.option, c.value, false), c.imperial) << c.option << " " << c.value;
        EXPECT_EQ(Text(c.option, c.value, true), c.metric) << c.option << " " << c.value;
    }
}

TEST(TripDimensions, OtherOptionsHaveNoParts) {
    int32_t whole = 5, fraction = 5;
    EXPECT_EQ(Trip_SplitDimensionValue(TripOption::kVehicleType, 3, false, &whole, &fraction), -1);
    EXPECT_EQ(whole, 0);
    EXPECT_EQ(fraction, 0);
    CWideString text;
    text.AssignNarrow("old");
    FormatDimensionText(TripOption::kVehicleType, 1, 2, -1, &text);
    EXPECT_EQ(text.GetLength(), 0u);
    EXPECT_EQ(Trip_SplitDimensionValue(TripOption::kWeight, INT32_MAX, false, &whole, &fraction),
              kDimensionPounds);
    EXPECT_EQ(fraction, INT32_MAX); // pounds are capped, not wrapped
}

} // namespace
