// Names from map data and user input reach the comparisons, case mapping and folding unchecked: on any
// bytes they must stay inside the texts and buffers they are given, and a text must equal itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/TextCompare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CTextConverter converter;
    constexpr size_t kMaxBytes = 1024;
    if (size > kMaxBytes) size = kMaxBytes;
    // Two texts, split at the first byte; each handed over exactly as long as it is, unterminated.
    size_t split = size ? data[0] % (size + 1) : 0;
    const char* a = reinterpret_cast<const char*>(data);
    const char* b = a + split;
    int32_t aBytes = int32_t(split), bBytes = int32_t(size - split);

    for (int mode = 0; mode < 8; ++mode) {
        converter.CompareUtf8Within(a, aBytes, b, bBytes, mode, CTextConverter::kAllChars);
        if (converter.CompareUtf8Within(a, aBytes, a, aBytes, mode, CTextConverter::kAllChars) != 0)
            std::abort();
    }

    char copy[kMaxBytes + 1];
    std::memcpy(copy, data, size);
    copy[size] = 0;
    char mapped[kMaxBytes + 1];
    std::memcpy(mapped, copy, size + 1);
    converter.MapCase(true, mapped, int32_t(size + 1), -1);
    converter.MapCase(false, mapped, int32_t(size), -1);

    char out[kMaxBytes / 2];
    if (converter.FoldText(out, sizeof out, a, aBytes) >= int32_t(sizeof out)) std::abort();
    if (Utf8StripPunctuation(out, sizeof out, b, bBytes) >= int32_t(sizeof out)) std::abort();
    return 0;
}
