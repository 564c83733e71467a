#include "msg/MsgMinimumLengths.h"

#include <atomic>

#include "LiveMsg/MsgHeader.h"

namespace {

struct MinimumRow {
    uint32_t id;
    uint32_t bytes;
};

constexpr MinimumRow kMinimums[] = {
    {0xF1000107, 28},  // "Response"
    {0xF1000115, 28},  // "Generic Data"
    {0xF1000280, 52},  // the position report
    {0xF1000285, 84},  // "Routing Profile"
    {0xF100028B, 104}, // "Truck Routing Profile", as the navigator sends it
    {0xF1000213, 116}, // "Truck Routing Profile Ex"
};

std::atomic<uint64_t> g_dropped{0};

} // namespace

uint32_t MsgMinimumLength(uint32_t id) {
    for (const MinimumRow& row : kMinimums)
        if (row.id == id) return row.bytes;
    return 0;
}

bool MsgShorterThanItsId(const uint8_t* message, uint32_t length) {
    return message != nullptr && length >= kMsgHeaderBytes && length < MsgMinimumLength(MsgId(message));
}

void MsgCountShortMessage() {
    g_dropped.fetch_add(1, std::memory_order_relaxed);
}

uint64_t MsgShortMessagesDropped() {
    return g_dropped.load(std::memory_order_relaxed);
}
