// 8-bit text from outside: the strict decoder, the code-page fallback and the length counters must
// stay inside their buffers and agree with each other on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/UtfConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kMaxBytes = 4096;
    if (size > kMaxBytes) size = kMaxBytes;
    const char* text = reinterpret_cast<const char*>(data);
    // The strings stop at a zero byte; the free functions take the count as given.
    const size_t textBytes = strnlen(text, size);

    char16_t units[kMaxBytes + 1];
    const uint8_t* s = data;
    char16_t* t = units;
    int32_t r = Utf8ToUtf16(&s, data + size, &t, units + kMaxBytes);
    if (s < data || s > data + size || t < units || t > units + kMaxBytes) std::abort();

    CWideString wide;
    wide.AssignNarrow(text, int32_t(size));
    if (wide.GetLength() != NarrowToWideUnits(text, uint32_t(textBytes))) std::abort();
    if (r == utf::kConversionOk && textBytes == size && wide.GetLength() != uint32_t(t - units)) std::abort();

    char16_t small[7];
    NarrowToWide(text, int32_t(size), small, 7);

    // UTF-16 made from any bytes converts back to UTF-8 and again to the same UTF-16.
    CNarrowString narrow;
    narrow.AssignWide(wide.GetBuffer(), int32_t(wide.GetLength()));
    CWideString again(narrow);
    if (!again.Equals(wide)) std::abort();
    NarrowToWideLength(text, int32_t(size));
    return 0;
}
