// A truck's dimensions as the user reads and types them. The trip keeps Length, Width and Height in
// tenths of an inch and Weight and WeightPerAxle in tens of pounds; the vehicle rows and the map's
// restriction signs show them as a major and a minor part (feet and inches, metres and centimetres,
// tons and pounds, tonnes and kilograms) or as a decimal (tonnes with one decimal digit), chosen by
// "User Settings\DistUnits" (1 metric) and the installed region of the region tables (region 3 writes
// weights as decimals with a decimal comma, region 4 shows widths and weights in their minor unit).
//
// The member functions are CTrip's (CTrip::GetDimension, GetDefaultDimension, SetDimension,
// SetDimensionDecimal, GetDimensionStyle); what they share lies here. Everything reads the settings
// and the region tables on the calling thread and keeps nothing.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

// Display styles (CTrip::GetDimensionStyle).
constexpr int32_t kDimensionMinorOnly = 0;
constexpr int32_t kDimensionMajorMinor = 1;
constexpr int32_t kDimensionDecimal = 2;

// The installed regions that change how dimensions read.
constexpr int32_t kDimensionRegionDecimalComma = 3;
constexpr int32_t kDimensionRegionMinorUnits = 4;
// The jurisdiction whose truck defaults apply in region 4; elsewhere jurisdiction 0's.
constexpr int32_t kDimensionDefaultsJurisdiction = 224;

// Whether the option is one of the five dimensions (34-38).
bool Trip_IsDimensionOption(int32_t optionId);
// "User Settings\DistUnits" is 1.
bool Trip_MetricUnits();
// The installed region code of the region tables, 0 without them.
int32_t Trip_DimensionRegion();

// The style of the option in the current units and region (1 for any option but Width and weights).
int32_t Trip_DimensionStyle(int32_t optionId);
// The region's default of a dimension in its internal unit, 0 when it has none.
int32_t Trip_DefaultDimension(int32_t optionId);
// The internal value (negative: the region default) in the two parts of a style. valuePassed is set
// when the value came from the caller rather than from a trip: metric weights then round up by ten
// pounds and metric lengths' centimetres go to a multiple of 5. Options outside 34-38 leave the
// parts unchanged.
void Trip_SplitDimension(int32_t optionId, int32_t value, int32_t style, bool valuePassed, int32_t* major,
                         int32_t* minor);
// CTrip::GetDimension of a value without a trip: the style, with the parts as above.
int32_t Trip_GetDimensionOfValue(int32_t optionId, int32_t value, int32_t* major, int32_t* minor);
// The internal value of parts or of a decimal in the major unit; -1 for an option outside 34-38, a
// negative input or a value beyond 32 bits.
int32_t Trip_DimensionFromParts(int32_t optionId, int32_t major, int32_t minor);
int32_t Trip_DimensionFromDecimal(int32_t optionId, double value);

// The unit texts of the option ("ft"/"in", "m"/"cm", "t"/"lbs", "t"/"kg"; RVHeightRestr has the length
// units, other options ""); either pointer may be null.
void GetDimensionUnits(int32_t optionId, const char** majorUnit, const char** minorUnit);
// "13 ft 6 in", "4 m 11 cm", "40 t", "36.5 t" or "33,1 t" (region 3), "460 lbs": the parts of a style
// with the option's units. 0.
int32_t FormatDimension(int32_t optionId, int32_t major, int32_t minor, int32_t style, CWideString* text);
