// A landmark's model block comes from the landmark set on the data medium, which may be damaged or
// forged: the input is the block. Preparing it must read nothing outside the bytes really there, and
// every corner it expands must come from inside its table.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "map/LandmarkModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size block, so that the sanitizer sees any read past it.
    auto* block = static_cast<uint8_t*>(AllocBlock(size ? size : 1, nullptr, true, false));
    if (block == nullptr) return 0;
    if (size) std::memcpy(block, data, size);
    LandmarkModel* model = LandmarkModel::Build(block, uint32_t(size), 0, 0);
    if (model == nullptr) return 0;
    int64_t sum = 0;
    for (uint32_t i = 0; model->CornerPositions() && i < model->Corners() * LandmarkModel::kComponents; ++i)
        sum += model->CornerPositions()[i];
    for (uint32_t i = 0; model->CornerTexCoords() && i < model->Corners() * LandmarkModel::kComponents; ++i)
        sum += model->CornerTexCoords()[i] != 0.0f;
    if (sum == INT64_MIN) __builtin_trap();
    HeapDelete(model);
    return 0;
}
