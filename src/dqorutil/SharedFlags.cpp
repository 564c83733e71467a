#include "dqorutil/SharedFlags.h"

#include <atomic>

namespace {

std::atomic<bool> g_speechSounding{false};

} // namespace

void SetSpeechSounding(bool sounding) {
    g_speechSounding.store(sounding, std::memory_order_release);
}

bool IsSpeechSounding() {
    return g_speechSounding.load(std::memory_order_acquire);
}
