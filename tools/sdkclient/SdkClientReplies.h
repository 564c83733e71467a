// How the client's commands wait for the navigator's answers: the first queued message of an id, taken
// out of the library's queue, polled until a deadline; and the line a missing answer ends with.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "msg/MsgQueueExports.h"

namespace sdkclient {

constexpr auto kReplyPoll = std::chrono::milliseconds(20);

// The first queued message of the id, taken out of the queue, looked for at least once and until the
// deadline; empty when none came.
inline std::vector<uint8_t> TakeReply(uint32_t id, std::chrono::steady_clock::time_point end) {
    do {
        for (int32_t i = 0; i < Msg_QueCount(); ++i) {
            if (Msg_QueID(i) != id) continue;
            uint8_t* block = nullptr;
            const int32_t n = Msg_QueAllocAndCopy(i, &block, 1);
            std::vector<uint8_t> message(block, block + (n > 0 ? n : 0));
            Msg_QueFree(&block);
            if (!message.empty()) return message;
        }
        std::this_thread::sleep_for(kReplyPoll);
    } while (std::chrono::steady_clock::now() < end);
    return {};
}

inline std::vector<uint8_t> TakeReply(uint32_t id, int seconds) {
    return TakeReply(id, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
}

// Says which answer did not come; the exit status of a time-out.
inline int ReplyMissing(const char* what) {
    std::fprintf(stderr, "sdkclient: no %s came within the time-out\n", what);
    return 1;
}

} // namespace sdkclient
