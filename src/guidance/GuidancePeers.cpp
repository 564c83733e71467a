#include "guidance/GuidancePeers.h"

#include <atomic>

namespace {

const GuidancePeers kNoPeers{};
std::atomic<const GuidancePeers*> g_peers{nullptr};

} // namespace

void Guidance_SetPeers(const GuidancePeers* peers) {
    g_peers.store(peers, std::memory_order_release);
}

const GuidancePeers& Guidance_Peers() {
    const GuidancePeers* peers = g_peers.load(std::memory_order_acquire);
    return peers ? *peers : kNoPeers;
}
