// Street-list cache files lie in a folder anyone may write to: short, of another version or city,
// forged. The first byte is the number of cells the reading job has, the rest the file; a file is either
// refused with nothing read or read whole, and every record read points at one of the job's cells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "geocode/StreetListCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t cells = data[0];
    // The key of a city without texts, record or point, so that forged headers can match it.
    StreetListCache::Key key;
    CDynArray<StreetMatch> out{8};
    const int read = StreetListCache::ReadImage(data + 1, size - 1, key, cells, out);
    if (read == 0 && out.Count() != 0) std::abort();
    if (read == 1 && (out.Count() == 0 || out.Count() * StreetMatch::kBytes > size)) std::abort();
    for (uint32_t i = 0; i < out.Count(); ++i)
        if (out[i].cell >= cells) std::abort();
    return 0;
}
