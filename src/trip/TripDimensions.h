// A truck's dimensions as the user reads them. The trip keeps Length, Width and Height in tenths of an
// inch and Weight and WeightPerAxle in tens of pounds; the vehicle rows and the map's restriction signs
// show them in feet and inches and pounds, or, with "User Settings\DistUnits" 1, in metres and tonnes.
//
// The parts: kind kDimensionFeetInches gives feet and inches, kDimensionPounds pounds in the fraction
// part (whole 0), kDimensionDecimal metres or tonnes with one decimal in the fraction part (0-9).
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class CTrip;

constexpr int32_t kDimensionPounds = 0;
constexpr int32_t kDimensionFeetInches = 1;
constexpr int32_t kDimensionDecimal = 2;

constexpr double kCentimetresPerTenthInch = 0.254;
constexpr int32_t kTenthsPerInch = 10;
constexpr int32_t kInchesPerFoot = 12;
constexpr double kKilogramsPerPound = 0.45359237;
constexpr int32_t kPoundsPerWeightUnit = 10;

// Whether the option is one of the five dimensions (34-38).
bool Trip_IsDimensionOption(int32_t optionId);
// The value (tenths of an inch, tens of pounds; negatives read as 0) in parts for the units; the kind,
// or -1 for an option that is no dimension (parts 0).
int32_t Trip_SplitDimensionValue(int32_t optionId, int32_t value, bool metric, int32_t* whole,
                                 int32_t* fraction);
// "13 ft 6 in", "26460 lb", "4.5 m", "12 t" (a decimal of 0 is left out); empty for an unknown kind.
void FormatDimensionText(int32_t optionId, int32_t whole, int32_t fraction, int32_t kind, CWideString* text);
// "User Settings\DistUnits" is 1.
bool Trip_MetricUnits();
