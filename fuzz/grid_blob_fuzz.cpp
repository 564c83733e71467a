// Grid blobs come from data files and from messages. Any bytes must make a blob that reads without a
// fault: refused when its tables do not fit, every row of every table inside the blob or the default.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GridReadAll.h"
#include "grid/GridBlob.h"

namespace {

constexpr size_t kMaxInput = 1 << 20;
constexpr uint32_t kGridId = 0x40001234;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (gridfuzz::InstallQuietSink(), true);
    (void)ready;
    if (size > kMaxInput) return 0;
    auto* bytes = static_cast<uint8_t*>(ProgramGridDataHeap().Alloc(size ? size : 1));
    if (bytes == nullptr) return 0;
    if (size) std::memcpy(bytes, data, size);
    GridRef grid;
    grid.Adopt(GridBlob::Create(kGridId, bytes, uint32_t(size)));
    if (!grid.HasGrid()) return 0;
    gridfuzz::ReadEveryTable(grid);
    return 0;
}
