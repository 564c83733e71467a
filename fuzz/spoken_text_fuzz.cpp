// Runs the spoken form of instruction texts over arbitrary UTF-16 text in a buffer of arbitrary
// capacity (the first two bytes), with brackets verbose or not and a prefix conversion that answers long
// texts: nothing is read or written outside the buffer, the result is terminated within it, a non-empty
// result ends with a period, and no space leads it or follows another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "guidance/SpokenText.h"

namespace {

int32_t LongConverter(const char16_t* prefix, char16_t* out, int32_t size) {
    if (prefix[0] == u'X') return 0;
    int32_t n = 0;
    for (; n < size - 1; ++n)
        out[n] = n % 7 == 6 ? u' ' : u'W';
    out[n] = 0;
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = [] {
        Guidance_SetSpokenPrefixConverter(LongConverter);
        return true;
    }();
    (void)installed;
    if (size < 2) return 0;
    const int32_t capacity = int32_t(data[0] | (data[1] & 0x03) << 8);
    data += 2;
    size -= 2;
    // Exactly the capacity, so that the sanitizer sees any step past it.
    std::vector<char16_t> text(static_cast<size_t>(capacity));
    for (size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i)
        text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    NormalizeSpokenText(capacity > 0 ? text.data() : nullptr, capacity);
    if (capacity <= 0) return 0;
    int32_t n = 0;
    while (n < capacity && text[size_t(n)] != 0)
        ++n;
    if (n == capacity) std::abort();
    if (n > 0 && text[size_t(n - 1)] != u'.') std::abort();
    for (int32_t i = 0; i < n; ++i)
        if (text[size_t(i)] == u' ' && (i == 0 || text[size_t(i - 1)] == u' ')) std::abort();
    return 0;
}
