// One road link's share of a flow answer: the speeds of the link's two directions as the live service
// gave them (miles per hour, at most 255), before they become the link's "Link TravelTime" override.
#pragma once

#include <cstdint>

struct FlowRecord {
    uint32_t gridId = 0;
    // The grid's number in its level's index; -1 when the index does not hold it.
    int32_t gridIndex = -1;
    uint16_t linkIndex = 0;
    // 1: the TMC location runs along the link's positive direction.
    uint8_t direction = 0;
    uint8_t posRefSpeed = 0;
    uint8_t posSpeed = 0;
    uint8_t negRefSpeed = 0;
    uint8_t negSpeed = 0;
    // Thousandths of a mile.
    int32_t length = 0;
};

// Grid index, grid, link, direction, speeds ascending; reference speeds descending, so that of two
// records of one link and direction the one with a reference speed comes first.
bool FlowRecordOrder(const FlowRecord& a, const FlowRecord& b);
