// The chain of layer-1 links a link of a higher level stands for.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct CoreLinksRecord {
    static constexpr uint32_t kTableId = GridTableId::kCoreLinks;
    static constexpr uint32_t kSize = 4;
    static constexpr uint32_t kFirstLinkAt = 0;
    static constexpr uint32_t kLinkCountAt = 2;

    uint16_t firstLink; // 0: first layer-1 link
    uint16_t linkCount; // 2: number of layer-1 links in the chain

    static CoreLinksRecord Read(const uint8_t* p) {
        CoreLinksRecord r;
        r.firstLink = LoadU16(p + kFirstLinkAt);
        r.linkCount = LoadU16(p + kLinkCountAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU16(p + kFirstLinkAt, firstLink);
        StoreU16(p + kLinkCountAt, linkCount);
    }
};
static_assert(sizeof(CoreLinksRecord) == CoreLinksRecord::kSize, "a record struct has the stored size");

using CoreLinksView = GridTableViewOf<CoreLinksRecord>;
