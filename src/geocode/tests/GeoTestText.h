// Small conversions the geocoder tests share: a point from degrees, a wide text as UTF-8.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"

namespace geotest {

inline GeoPoint Deg(double lon, double lat) {
    return {int32_t(std::lround(lon * 1e6)), int32_t(std::lround(lat * 1e6))};
}

// Long enough for any field of a stop or a result (address lines are 63 characters, names 255).
inline std::string Utf8(const char16_t* text) {
    char out[1024] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

} // namespace geotest
