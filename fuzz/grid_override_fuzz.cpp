// Override records come from override files and change freshly built grids. Any bytes, taken as a grid
// blob followed by stored records, must read and apply without a fault, and leave a blob that is still
// a valid blob and reads inside its tables.
//
// Input: a 16-bit little-endian length L, L bytes of blob, then records one after another until one
// does not read.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GridReadAll.h"
#include "dqorutil/CHeap.h"
#include "grid/GridBlob.h"
#include "grid/ovrdfile/OverrideRecord.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr uint32_t kGridId = 0x10000005;
constexpr uint32_t kMaxRecords = 256;

GridRef BlobOf(const uint8_t* data, uint32_t size) {
    auto* bytes = static_cast<uint8_t*>(ProgramGridDataHeap().Alloc(size ? size : 1));
    GridRef grid;
    if (bytes == nullptr) return grid;
    if (size) std::memcpy(bytes, data, size);
    grid.Adopt(GridBlob::Create(kGridId, bytes, size));
    return grid;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (gridfuzz::InstallQuietSink(), true);
    (void)ready;
    if (size < 2 || size > kMaxInput) return 0;
    uint32_t blobSize = uint32_t(data[0] | data[1] << 8);
    if (blobSize > size - 2) blobSize = uint32_t(size - 2);
    GridRef grid = BlobOf(data + 2, blobSize);
    if (!grid.HasGrid()) return 0;
    GridBlob& blob = *grid.Blob();

    const uint8_t* cursor = data + 2 + blobSize;
    uint32_t remaining = uint32_t(size - 2 - blobSize);
    for (uint32_t n = 0; n < kMaxRecords && remaining > 0; ++n) {
        OverrideRecord* record = CreateOverrideRecord(*cursor);
        if (record == nullptr) break;
        const int read = record->Read(&cursor, &remaining);
        if (read) record->Apply(blob);
        HeapDelete(record);
        if (!read) break;
    }

    uint64_t needed = 0;
    if (blob.DataSize() && !GridBlob::FitsInSize(blob.Data(), blob.DataSize(), &needed)) __builtin_trap();
    if (blob.DataSize() && needed != blob.DataSize()) __builtin_trap();
    gridfuzz::ReadEveryTable(grid);
    return 0;
}
