// Enciphered values come from files users can edit: any bytes must be refused or deciphered within
// the caller's buffer, never read or written out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/StoredValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    uint8_t* plain = nullptr;
    uint32_t plainLength = 0;
    if (DecryptBuffer(data, uint32_t(size), &plain, &plainLength, nullptr, 0)) {
        if (plainLength > size) __builtin_trap();
    }
    ProgramFree(plain);

    // The same bytes as a hex text, into a buffer sized by the first byte.
    std::vector<char16_t> text(size);
    for (size_t i = 0; i < size; ++i)
        text[i] = char16_t(data[i]);
    const uint32_t outSize = size ? data[0] : 0;
    std::vector<char> out(outSize ? outSize : 1);
    DecryptStoredHex(text.data(), uint32_t(size), outSize ? out.data() : nullptr, outSize);
    return 0;
}
