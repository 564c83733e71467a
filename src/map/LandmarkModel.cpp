/*
 * Turns a landmark record's two heap blocks into a drawable model and its texture. Build takes the
 * first block over and lets Prepare check it: TableCursor walks the tables in block order, the
 * indexes are tested against their tables, and only then are positions and texture coordinates
 * copied out per corner. The table pointers point into the block, so the model keeps it until it
 * is destroyed. LoadTexture works separately on the record's second block and can run without a
 * model, in which case it just frees the image data.
 */
#include "map/LandmarkModel.h"

#include <cstring>
#include <new>

#include "dqorutil/CHeap.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "map/MapContext3D.h"
#include "poi/POIRecords.h"

namespace {

// Header fields (bytes).
constexpr uint32_t kTrianglesAt = 4;
constexpr uint32_t kPositionIndexFlagAt = 8;
constexpr uint32_t kNormalIndexFlagAt = 12;
constexpr uint32_t kTexCoordIndexFlagAt = 16;
constexpr uint32_t kPositionCountAt = 20;
constexpr uint32_t kPositionFlagAt = 24;
constexpr uint32_t kTexCoordCountAt = 28;
constexpr uint32_t kTexCoordFlagAt = 32;
constexpr uint32_t kNormalCountAt = 36;
constexpr uint32_t kNormalFlagAt = 40;
constexpr uint32_t kColourFlagAt = 48;
constexpr uint32_t kColourAt = 64;
constexpr uint32_t kTableAlignment = 4;

// Built byte by byte, so neither alignment nor the host's byte order matters: 34 12 gives 0x1234.
// There is no bounds check; Prepare tests the header's size first.
uint16_t U16(const uint8_t* b, uint32_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}

uint32_t U32(const uint8_t* b, uint32_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Walks the tables in their order; a table past the block's end fails the walk.
class TableCursor {
public:
    TableCursor(const uint8_t* block, uint32_t bytes) : m_block(block), m_bytes(bytes) {}
    // The table's start when present and inside the block; null when absent. ok turns false when a
    // present table does not fit.
    const uint8_t* Take(bool present, uint64_t length) {
        // An absent table takes no room, so the next one starts at the same offset.
        if (!present) return nullptr;
        // 64-bit sums, so no count read from the header can wrap the end back inside the block.
        const uint64_t end = m_at + length;
        if (end > m_bytes) {
            // The offset stays put after a failure, so later tables may be taken from the wrong
            // place; the pointers mean nothing until ok has been tested.
            ok = false;
            return nullptr;
        }
        const uint8_t* start = m_block + m_at;
        // Rounds up to the next multiple of 4. Five positions take 30 bytes from offset 100, end
        // at 130, and the next table starts at 132. The padding after the last table may lie past
        // the block's end.
        m_at = (end + kTableAlignment - 1) / kTableAlignment * kTableAlignment;
        return start;
    }
    bool ok = true;

private:
    const uint8_t* m_block;
    uint64_t m_bytes;
    uint64_t m_at = LandmarkModel::kHeaderBytes;
};

bool IndexesWithin(const uint16_t* index, uint32_t count, uint32_t tableSize) {
    // A missing index or an empty table passes because nothing is read through it: Prepare expands
    // only when both are there.
    if (index == nullptr || tableSize == 0) return true;
    for (uint32_t i = 0; i < count; ++i)
        if (index[i] >= tableSize) return false;
    return true;
}

// The count is in elements, not bytes. The result may be null, so callers test it before copying.
template <class T> T* NewArray(uint32_t count) {
    return static_cast<T*>(AllocBlock(size_t(count) * sizeof(T), nullptr, true, false));
}

} // namespace

// Only the block and the corner arrays are owned. The other table pointers lead into the block and
// must not be freed.
LandmarkModel::~LandmarkModel() {
    ProgramFree(m_cornerPositions);
    ProgramFree(m_cornerTexCoords);
    ProgramFree(m_cornerNormals);
    ProgramFree(m_cornerColours);
    ProgramFree(m_block);
}

LandmarkModel* LandmarkModel::Build(LandmarkRecord& record) {
    uint8_t* block = record.buffers[0];
    // Cleared before the call, since the block is consumed even when no model comes of it.
    record.buffers[0] = nullptr;
    return Build(block, record.header[LandmarkRecord::kFirstSizeWord], record.poiIndex, record.setId);
}

LandmarkModel* LandmarkModel::Build(uint8_t* block, uint32_t bytes, int32_t placeIndex, int32_t setId) {
    LandmarkModel* model = HeapNew<LandmarkModel>();
    if (model == nullptr) {
        // No model exists yet to own the block, so it is freed here; further down, deleting the
        // model does that.
        ProgramFree(block);
        return nullptr;
    }
    model->m_block = block;
    // A null block counts as 0 bytes whatever size was passed, and Prepare then refuses it.
    model->m_bytes = block != nullptr ? bytes : 0;
    model->m_placeIndex = placeIndex;
    model->m_setId = setId;
    if (!model->Prepare()) {
        HeapDelete(model);
        return nullptr;
    }
    return model;
}

bool LandmarkModel::Prepare() {
    // Must come before any header read; the last field used, the colour, ends at byte 76 of the
    // 100.
    if (m_block == nullptr || m_bytes < kHeaderBytes) return false;
    const uint8_t* b = m_block;
    m_triangles = U16(b, kTrianglesAt);
    if (m_triangles == 0) return false;
    const uint32_t corners = Corners();
    m_positionCount = U16(b, kPositionCountAt);
    m_texCoordCount = U16(b, kTexCoordCountAt);
    m_normalCount = U16(b, kNormalCountAt);
    for (uint32_t c = 0; c < 3; ++c) std::memcpy(&m_colour[c], b + kColourAt + 4 * c, sizeof(float));

    // The tables are read in place: the block comes from the program heap, aligned for every type,
    // and each table starts on a multiple of 4 from it.
    TableCursor cursor(b, m_bytes);
    // The order of these Take calls is the block's table order, each starting where the one before
    // ended. Swapping two would read one table as another.
    m_positions = reinterpret_cast<const int16_t*>(
        cursor.Take(U32(b, kPositionFlagAt) != 0, uint64_t(m_positionCount) * kComponents * sizeof(int16_t)));
    m_normals = reinterpret_cast<const float*>(
        cursor.Take(U32(b, kNormalFlagAt) != 0, uint64_t(m_normalCount) * kComponents * sizeof(float)));
    m_texCoords = reinterpret_cast<const float*>(
        cursor.Take(U32(b, kTexCoordFlagAt) != 0, uint64_t(m_texCoordCount) * kComponents * sizeof(float)));
    m_colours = cursor.Take(U32(b, kColourFlagAt) != 0, uint64_t(corners));
    const uint64_t indexBytes = uint64_t(corners) * sizeof(uint16_t);
    m_positionIndex = reinterpret_cast<const uint16_t*>(cursor.Take(U32(b, kPositionIndexFlagAt) != 0, indexBytes));
    m_normalIndex = reinterpret_cast<const uint16_t*>(cursor.Take(U32(b, kNormalIndexFlagAt) != 0, indexBytes));
    m_texCoordIndex = reinterpret_cast<const uint16_t*>(cursor.Take(U32(b, kTexCoordIndexFlagAt) != 0, indexBytes));
    // Tested before any table is read through.
    if (!cursor.ok) return false;
    // A table that is there with no entries is none.
    if (m_positionCount == 0) m_positions = nullptr;
    if (m_texCoordCount == 0) m_texCoords = nullptr;
    if (m_normalCount == 0) m_normals = nullptr;
    // An index is read only into its own table: one past it makes no model.
    if (!IndexesWithin(m_positionIndex, corners, m_positions ? m_positionCount : 0) ||
        !IndexesWithin(m_texCoordIndex, corners, m_texCoords ? m_texCoordCount : 0) ||
        !IndexesWithin(m_normalIndex, corners, m_normals ? m_normalCount : 0))
        return false;

    // The box starts inverted, so the first position sets both ends. It covers every position in
    // the table, including those no index uses.
    for (uint32_t i = 0; m_positions != nullptr && i < m_positionCount; ++i)
        for (uint32_t c = 0; c < kComponents; ++c) {
            const int16_t v = m_positions[i * kComponents + c];
            if (v < m_box[c]) m_box[c] = v;
            if (v > m_box[3 + c]) m_box[3 + c] = v;
        }

    // Allocation failures leave the arrays empty, as missing tables do.
    if (m_positions != nullptr && m_positionIndex != nullptr &&
        (m_cornerPositions = NewArray<int16_t>(corners * kComponents)) != nullptr)
        for (uint32_t j = 0; j < corners; ++j)
            std::memcpy(m_cornerPositions + j * kComponents, m_positions + m_positionIndex[j] * kComponents,
                        kComponents * sizeof(int16_t));
    // Same expansion as for positions. If corner 1 has index 2, floats 6 to 8 of the table go to
    // floats 3 to 5 of the array.
    if (m_texCoords != nullptr && m_texCoordIndex != nullptr &&
        (m_cornerTexCoords = NewArray<float>(corners * kComponents)) != nullptr)
        for (uint32_t j = 0; j < corners; ++j)
            std::memcpy(m_cornerTexCoords + j * kComponents, m_texCoords + m_texCoordIndex[j] * kComponents,
                        kComponents * sizeof(float));
    // Also true when a corner array is null, so whoever draws has to test the arrays.
    return true;
}

bool LandmarkModel::LoadTexture(LandmarkModel* model, LandmarkRecord& record, MapContext3D* target) {
    uint8_t* data = record.buffers[1];
    const uint32_t bytes = record.header[LandmarkRecord::kFirstSizeWord + 1];
    record.buffers[1] = nullptr;
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    ImageRef* image = cache != nullptr ? cache->NewImageRef() : ImageRef::New(nullptr);
    bool handed = false;
    // The order matters: the null and size tests guard the decoding, and the image's fields are
    // read only after it has returned 0.
    if (image != nullptr && data != nullptr && bytes > 0 && ImageRef::LoadFromMemory(image, data, bytes) == 0 &&
        image->width > 0 && image->height > 0 && image->bitmap != nullptr && image->mask != nullptr &&
        model != nullptr && target != nullptr) {
        // Borrows the image's bitmap and mask, and the image is released a few lines below; the
        // context cannot count on this reference after RequestTexture returns.
        const TextureSource source{image->bitmap, image->mask, image->width, image->height};
        handed = target->RequestTexture(&source, model) == 0;
    }
    // Reached on every path, so the data and the image reference are given up whether or not a
    // texture was handed over.
    ProgramFree(data);
    ImageRef::Release(image);
    return handed;
}
