// The memory figures and the machine identifier are read from system files; their parsers must stay
// inside the bytes they are given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sysinfo/SystemInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that any read past it is caught.
    std::vector<char> text(data, data + size);
    platform::MemoryFigures figures;
    platform::ParseMemInfo(text.data(), text.size(), &figures);
    uint8_t id[platform::kMachineIdBytes];
    platform::ParseMachineId(text.data(), text.size(), id);
    return 0;
}
