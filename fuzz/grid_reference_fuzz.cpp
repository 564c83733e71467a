// Grid references come from the screen and from SDK peers: any bytes in the three texts. The answer is
// always one of the three codes, the outputs are written only when the reference converts, and then
// the place lies on the globe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "geocode/address/GridReference.h"

namespace {
constexpr int32_t kUntouched = 0x7EADBEEF;
constexpr int32_t kMaxLatitude = 90000000;
constexpr int32_t kMaxLongitude = 180000000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes split at the first two zero bytes into square, easting and northing.
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::string parts[3];
    size_t part = 0;
    for (char c : all) {
        if (c == 0 && part < 2)
            ++part;
        else
            parts[part] += c;
    }
    int32_t lon = kUntouched, lat = kUntouched;
    const int result =
        Geo_ParseGridReference(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), &lon, &lat);
    if (result != GridReferenceResult::kConverted && result != GridReferenceResult::kInvalid) std::abort();
    if (result == GridReferenceResult::kInvalid && (lon != kUntouched || lat != kUntouched)) std::abort();
    if (result == GridReferenceResult::kConverted &&
        (lat < -kMaxLatitude || lat > kMaxLatitude || lon < -kMaxLongitude || lon > kMaxLongitude))
        std::abort();
    int32_t one = kUntouched;
    if (Geo_ParseGridReference(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), &one, nullptr) !=
            GridReferenceResult::kNoOutput ||
        one != kUntouched)
        std::abort();
    return 0;
}
