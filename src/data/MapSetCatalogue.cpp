#include "data/MapSetCatalogue.h"

namespace {
constexpr const char* kVendorNames[] = {"QOR", "NT", "TA", "SN", "AND", "IU", "KW", "MMI", "MAX"};
constexpr uint32_t kVendorCount = sizeof kVendorNames / sizeof kVendorNames[0];
} // namespace

MapSetCatalogue& Data_GetMapSets() {
    static MapSetCatalogue catalogue;
    return catalogue;
}

const char* DataVendorName(uint32_t index) {
    return index < kVendorCount ? kVendorNames[index] : nullptr;
}
