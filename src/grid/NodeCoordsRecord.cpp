/*
 * Range-checks one stored node record and returns the verdict as a grid status code.
 */
#include "grid/NodeCoordsRecord.h"

namespace {

constexpr int8_t kBorderMarkMax = 1;

} // namespace

int NodeCoords::IsValid(const uint8_t* record) {
    const NodeCoordsRecord node = NodeCoordsRecord::Read(record);
    if (node.x == 0 && node.y == 0 && node.nodeKey == 0 && node.borderMark == 0) return kGridDone;
    const bool inWorld = node.x >= -kMaxLongitude && node.x <= kMaxLongitude && node.y >= -kMaxLatitude &&
                         node.y <= kMaxLatitude;
    // The mark is signed, so a stored byte of 0xFF reads as -1 and fails.
    const bool markKnown = node.borderMark == 0 || node.borderMark == kBorderMarkMax;
    return inWorld && markKnown ? kGridDone : kGridNotDone;
}
