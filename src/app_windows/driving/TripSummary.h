// The one-line summary of the trip the route calculation and driving screens show: its label, the
// route's length in the user's units and the driving time.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "trip/TripApi.h" // SplitHoursMinutes

// The longest summary line, characters.
constexpr int32_t kTripSummaryChars = 31;

// Distance (the user's unit), whole hours and minutes of the trip; the answer is "DistUnits" (1
// kilometres) while the current view's trip exists, else 0.
int32_t GetTripDistanceAndTime(double* distance, int32_t* hours, int32_t* minutes);
// "Trip  12.3 mi, 1:05 hr" (no time for a straight-line trip), cut at kTripSummaryChars; the text.
CWideString& FormatTripSummary(CWideString& text);
