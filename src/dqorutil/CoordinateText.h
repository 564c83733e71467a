// Coordinates typed as text: a pair of decimal degrees ("51.5,-0.12", latitude first), a pair with
// hemisphere letters ("51.5N;0.12W", either order) or a pair of packed degrees, minutes and seconds
// ("514500N,0012030W"). Results in millionths of a degree.
#pragma once

#include <cstdint>

// 1 with both outputs set when the text is a pair; 0, leaving them untouched, otherwise.
int ParseTextPair(const char* text, int32_t* longitude, int32_t* latitude);
int ParseTextPairW(const char16_t* text, int32_t* longitude, int32_t* latitude);

// Degrees of a packed text: degrees, two digits of minutes, two of seconds and a hemisphere letter
// (N and E positive, any other letter negative). 0 for a text of four characters or fewer.
double ParsePackedDms(const char* text);
double ParsePackedDmsW(const char16_t* text);
