// Reads arbitrary bytes as a "Generic Information" page, twice into one object (the second read empties the
// rows first), and copies every row's texts out. The message lies in a block of exactly its size, so a read
// past it shows; every text copied out must end inside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "msg/MsgExportText.h"
#include "msg/MsgResultSets.h"

namespace {

constexpr uint32_t kSizes[] = {0, 1, 3, 64};

void CopyOut(const MsgString& text, uint32_t size) {
    char buffer[64];
    MsgCopyTextOut(text, buffer, size);
    if (size > 0 && std::memchr(buffer, 0, size) == nullptr) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t bufferSize = kSizes[data[0] % 4];
    const uint32_t length = uint32_t(size - 1);
    std::vector<uint8_t> block(data + 1, data + size);
    const uint8_t* m = length ? block.data() : nullptr;
    // The id forced on every other input, so that the reader runs.
    if (length >= 4 && (data[0] & 0x10)) msgwire::PutU32(block.data(), MSG_ID_GenericInformation);
    GenericInformationResult result;
    for (int pass = 0; pass < 2; ++pass)
        GenericInformation_Read(&result, m, length);
    if (result.rows.Count() > length / 28 + 1) std::abort();
    for (uint32_t i = 0; i < result.rows.Count(); ++i) {
        CopyOut(result.rows.GetAt(i)->text1, bufferSize);
        CopyOut(result.rows.GetAt(i)->text2, bufferSize);
    }
    return 0;
}
