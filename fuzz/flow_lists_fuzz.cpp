// Any bytes as the TMC codes and grid ids of a flow answer: ten-byte codes with or without a
// terminator and grid records of any id, sorted and made unique without a read beyond an item.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "traffic/FlowOverrideWriter.h"

namespace {

struct GridRecord {
    uint32_t gridId;
    uint8_t rest[20];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDynArray<FlowTmcCode> codes;
    for (size_t at = 0; at + FlowTmcCode::kBytes <= size; at += FlowTmcCode::kBytes) {
        FlowTmcCode code;
        std::memcpy(code.text, data + at, FlowTmcCode::kBytes);
        codes.Append(code);
    }
    const uint32_t before = codes.Count();
    SortUniqueTmcCodes(codes);
    if (codes.Count() > before || (before != 0 && codes.Count() == 0)) std::abort();

    CDynArray<GridRecord> records;
    for (size_t at = 0; at + sizeof(uint32_t) <= size; at += sizeof(uint32_t)) {
        GridRecord r{};
        std::memcpy(&r.gridId, data + at, sizeof r.gridId);
        records.Append(r);
    }
    SortUniqueGridRecords(records);
    for (uint32_t i = 1; i < records.Count(); ++i)
        if (records[i - 1].gridId >= records[i].gridId) std::abort();
    return 0;
}
