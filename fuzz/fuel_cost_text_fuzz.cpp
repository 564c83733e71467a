// The fuel-cost settings are texts the user types ("FuelCostMPG", "FuelCostPerUnit", the currency), read
// into 31-character buffers: on any three texts the appended line stays within 31 characters and a
// consumption that is no number above 0 gives none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app_windows/driving/RouteCalcScreen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kTextBytes = 32;
    constexpr uint32_t kMaxChars = 31;
    char texts[3][kTextBytes] = {};
    size_t at = 0;
    for (auto& text : texts) {
        size_t n = 0;
        while (at < size && n + 1 < kTextBytes && data[at] != 0)
            text[n++] = char(data[at++]);
        ++at;
    }
    const double length = size > 0 ? double(data[0]) * 3.7 : 0.0;
    const CWideString line = FuelCostText(length, texts[0], texts[1], texts[2]);
    if (line.GetLength() > kMaxChars) std::abort();
    if (!(ParseFuelNumber(texts[0]) > 0) && !line.IsEmpty()) std::abort();
    return 0;
}
