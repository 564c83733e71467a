/*
 * Keeps the installed callback record behind one atomic pointer and hands readers either that
 * record or an empty one, so callers test the slot they need, not the record.
 */
#include "guidance/GuidancePeers.h"

#include <atomic>

namespace {

const GuidancePeers kNoPeers{};
std::atomic<const GuidancePeers*> g_peers{nullptr};

} // namespace

void Guidance_SetPeers(const GuidancePeers* peers) {
    // Pairs with the acquire load below: a reader that sees the pointer also sees the slots filled
    // before it.
    g_peers.store(peers, std::memory_order_release);
}

const GuidancePeers& Guidance_Peers() {
    const GuidancePeers* peers = g_peers.load(std::memory_order_acquire);
    return peers ? *peers : kNoPeers;
}

int LiveRoute_SendRequest(int32_t x, int32_t y, double heading, double speed, int32_t destinationX,
                          int32_t destinationY, uint32_t sequence, uint32_t flags, uint16_t responseSize) {
    const GuidancePeers& peers = Guidance_Peers();
    if (peers.sendRouteRequest == nullptr) return 0;
    return peers.sendRouteRequest(x, y, heading, speed, destinationX, destinationY, sequence, flags, responseSize);
}
