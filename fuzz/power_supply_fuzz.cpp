// A supply file's text and a power message from the queue are read from bytes of any content; both
// readers must stay inside the bytes they are given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/power/Power.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Copies of exactly the input's size, so that any read past it is caught.
    std::vector<char> text(data, data + size);
    platform::power::ParseSupplyValue(text.data(), text.size(), platform::power::kMaxBatteryPercent);
    platform::power::ParseSupplyValue(text.data(), text.size(), 1);
    std::vector<uint8_t> bytes(data, data + size);
    platform::power::PowerMessage message;
    platform::power::DecodePowerMessage(bytes.data(), bytes.size(), &message);
    return 0;
}
