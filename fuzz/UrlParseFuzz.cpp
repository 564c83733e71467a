// Web addresses come from settings and web-service replies: on any text the splitter must keep every
// part inside the address, and joining the parts again must not grow it beyond the port it may add.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dqorutil/CUrl.h"
#include "dqorutil/NmeaChecksum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kMaxUnits = 512;
    constexpr uint32_t kMaxPortChars = 11; // ":" and the digits of a 32-bit number
    size_t units = size / 2 > kMaxUnits ? kMaxUnits : size / 2;
    char16_t text[kMaxUnits];
    std::memcpy(text, data, units * 2);

    CWideString address;
    address.Assign(text, int32_t(units));
    CUrl url;
    url.Clear();
    url.Parse(address);
    uint32_t parts =
        url.scheme.GetLength() + url.host.GetLength() + url.path.GetLength() + url.query.GetLength();
    if (parts > address.GetLength() || url.port < 0) std::abort();
    CWideString joined;
    if (url.GetUrl(joined).GetLength() > parts + kMaxPortChars) std::abort();

    NmeaChecksum(reinterpret_cast<const char*>(data), int32_t(size));
    return 0;
}
