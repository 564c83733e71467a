// The size check of a user's picture header (PNG, BMP) before it is decoded: every read stays within
// the bytes given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app_windows/destinations/PoiImages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the bytes given, so a read past them is the sanitiser's to see.
    const std::vector<uint8_t> bytes(data, data + size);
    (void)PoiPictureSizeAcceptable(bytes.data(), bytes.size());
    return 0;
}
