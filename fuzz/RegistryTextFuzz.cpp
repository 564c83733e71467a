// The registry file is plain text a user may edit: parsing any bytes must stay in bounds, and what is
// read must format and read back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    int first = platform::registry::ParseText(text);
    std::string formatted = platform::registry::FormatText();
    int second = platform::registry::ParseText(formatted);
    if (second > first || platform::registry::FormatText() != formatted) std::abort();
    return 0;
}
