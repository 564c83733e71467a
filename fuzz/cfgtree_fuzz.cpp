// Settings and style files come from storage cards and downloads. Any bytes must parse without a fault,
// and the written form must be a fixed point: writing what was read from a written file changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "config/CfgTree.h"

namespace {

bool Write(const CfgTree& tree, CDynArray<char>& out) {
    return tree.Serialize("fuzz", out) != 0;
}

void Read(CfgTree& tree, const char* data, size_t size) {
    tree.Parse(data, size, "fuzz", true);
    tree.Parse(data, size, "fuzz", false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CfgTree first("");
    Read(first, reinterpret_cast<const char*>(data), size);
    CDynArray<char> once;
    Write(first, once);

    CfgTree second("");
    Read(second, once.Data(), once.Count());
    CDynArray<char> twice;
    Write(second, twice);
    if (once.Count() != twice.Count() ||
        (once.Count() && std::memcmp(once.Data(), twice.Data(), once.Count()) != 0))
        __builtin_trap();
    return 0;
}
