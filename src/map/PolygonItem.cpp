/*
 * Turns an inflated polygon record into a reference-counted item whose groups point straight into
 * the record's bytes. Create first walks the whole record and refuses it if a count or offset
 * leads outside the buffer; only then does it allocate and take the buffer over. Polygon decodes
 * one header on demand and leans on those checks, so it tests no sizes itself. PolygonRef pairs
 * each AddRef with a Release, and the last Release frees the groups, the buffer and the item.
 */
#include "map/PolygonItem.h"

#include <new>

#include "dqorutil/CHeap.h"
#include "grid/GridBytes.h"

namespace {

constexpr uint32_t kGroupCountAt = 0;
constexpr uint32_t kGroupsAt = 4;
constexpr uint32_t kMinXAt = 0;
constexpr uint32_t kMinYAt = 4;
constexpr uint32_t kMaxXAt = 8;
constexpr uint32_t kMaxYAt = 12;
constexpr uint32_t kClassAt = 24;
constexpr uint32_t kLineFlagAt = 28;
constexpr uint32_t kFirstXAt = 32;
constexpr uint32_t kFirstYAt = 36;
constexpr uint32_t kDeltaCountAt = 40;
constexpr uint32_t kDeltasAt = 44;

// Whether [offset, offset + count x unit) lies inside size bytes.
bool Inside(uint64_t offset, uint64_t count, uint64_t unit, uint64_t size) {
    // Testing the offset first keeps the subtraction from wrapping. With size 100 and one 48-byte
    // header, offset 52 passes (48 <= 48) and offset 53 fails.
    return offset <= size && count * unit <= size - offset;
}

} // namespace

PolygonItem* PolygonItem::Create(uint8_t* buffer, uint32_t size) {
    if (buffer == nullptr || size < kCountBytes) return nullptr;
    const uint32_t groupCount = LoadU32(buffer + kGroupCountAt);
    if (!Inside(kGroupsAt, groupCount, kGroupBytes, size)) return nullptr;
    // Headers of distinct polygons cannot overlap: more of them than the record holds means groups
    // that name the same bytes over and over, which no writer makes and which would cost a walk of
    // their product here.
    uint64_t headers = 0;
    for (uint32_t g = 0; g < groupCount; ++g) {
        const uint8_t* entry = buffer + kGroupsAt + uint64_t(g) * kGroupBytes;
        const uint32_t count = LoadU32(entry);
        const uint32_t at = LoadU32(entry + 4);
        if (!Inside(at, count, kHeaderBytes, size)) return nullptr;
        headers += count;
        // Checked before this group's headers are walked. In a 100-byte record two headers (96
        // bytes) pass, and a third (144) refuses the record.
        if (headers * kHeaderBytes > size) return nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* h = buffer + at + uint64_t(i) * kHeaderBytes;
            if (!Inside(LoadU32(h + kDeltasAt), LoadU32(h + kDeltaCountAt), kDeltaBytes, size))
                return nullptr;
        }
    }
    PolygonGroup* groups = nullptr;
    // A record without groups is valid and keeps a null array, so a null block below can only mean
    // that memory ran out.
    if (groupCount) {
        groups = static_cast<PolygonGroup*>(AllocBlock(size_t(groupCount) * sizeof(PolygonGroup), 0, 1, 0));
        if (groups == nullptr) return nullptr;
    }
    void* memory = AllocBlock(sizeof(PolygonItem), 0, 1, 0);
    if (memory == nullptr) {
        // Only the group array is given back here: on failure the buffer still belongs to the
        // caller.
        ProgramFree(groups);
        return nullptr;
    }
    auto* item = new (memory) PolygonItem;
    item->m_buffer = buffer;
    item->m_size = size;
    item->m_groupCount = groupCount;
    item->m_groups = groups;
    for (uint32_t g = 0; g < groupCount; ++g) {
        const uint8_t* entry = buffer + kGroupsAt + uint64_t(g) * kGroupBytes;
        groups[g] = {LoadU32(entry), buffer + LoadU32(entry + 4)};
    }
    return item;
}

PolygonItem::~PolygonItem() {
    ProgramFree(m_groups);
    ProgramFree(m_buffer);
}

void PolygonItem::Release() {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The item was built by placement new in a program-heap block, so it is destroyed by hand and
    // the block freed separately.
    this->~PolygonItem();
    ProgramFree(this);
}

PolygonHeader PolygonItem::Polygon(const PolygonGroup& group, uint32_t i) const {
    PolygonHeader p;
    // An index past the group yields the default header, whose delta count is 0.
    if (i >= group.polygonCount) return p;
    const uint8_t* h = group.headers + uint64_t(i) * kHeaderBytes;
    p.minX = LoadI32(h + kMinXAt);
    p.minY = LoadI32(h + kMinYAt);
    p.maxX = LoadI32(h + kMaxXAt);
    p.maxY = LoadI32(h + kMaxYAt);
    p.polygonClass = LoadU32(h + kClassAt);
    p.lineFlag = h[kLineFlagAt];
    p.first = {LoadI32(h + kFirstXAt), LoadI32(h + kFirstYAt)};
    p.deltaCount = LoadU32(h + kDeltaCountAt);
    p.deltas = m_buffer + LoadU32(h + kDeltasAt);
    p.raw = h;
    return p;
}

void PolygonRef::Set(PolygonItem* item) {
    // Taking the new reference first keeps the item alive when it is set to the one already held.
    if (item) item->AddRef();
    if (m_item) m_item->Release();
    m_item = item;
}
