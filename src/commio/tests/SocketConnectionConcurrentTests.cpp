/*
 * Four threads send through one channel while the test's own thread reads the other end,
 * reassembles the messages and ticks each off by its content.
 */
#include "commio/SocketConnection.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "FrameTestSupport.h"

using namespace frametest;

TEST(SocketConnectionConcurrent, FourThreadsSendingFragmentedMessagesAllArriveWhole) {
    // With i = 0 a message fills exactly 3 fragments; from i = 1 to 99 (7827 bytes) it needs a
    // fourth, short one.
    constexpr int kThreads = 4;
    constexpr int kEach = 100;
    TcpPair pair;
    SocketConnection sender;
    sender.Attach(pair.TakeClient());
    SocketConnection receiver;
    receiver.Attach(pair.TakeServer());
    // Message (t, i) is 2048 * 3 + 17 * i bytes of pattern t * kEach + i, so each knows its bytes.
    auto messageOf = [](int t, int i) { return Pattern(3 * 2048 + 17 * size_t(i), uint32_t(t * kEach + i)); };
    // One slot per thread, so the counts need no lock; they are read only after the joins.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string m = messageOf(t, i);
                if (sender.SendMessage(m.data(), uint32_t(m.size()), nullptr, 0, nullptr) !=
                    int32_t(m.size()))
                    ++wrong[size_t(t)];
            }
        });
    std::vector<int> seen(kThreads * kEach, 0);
    int bad = 0;
    // Reading must go on before the joins: a sender whose peer stops reading fails after its
    // bounded wait.
    for (int n = 0; n < kThreads * kEach; ++n) {
        Read r = ReadMessage(receiver);
        if (r.result != kFrameComplete) {
            ++bad;
            break;
        }
        // Which message it is: the length gives i, the bytes then tell t.
        const int i = int((r.message.size() - 3 * 2048) / 17);
        // A length of 6178 gives i = (6178 - 6144) / 17 = 2, leaving seeds 2, 102, 202 and 302 to
        // try.
        int found = -1;
        for (int t = 0; t < kThreads && found < 0; ++t)
            if (r.message == messageOf(t, i)) found = t * kEach + i;
        if (found < 0)
            ++bad;
        else
            ++seen[size_t(found)];
    }
    for (std::thread& t : senders)
        t.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(std::count(wrong.begin(), wrong.end(), 0), kThreads);
    // A lost message would leave a 0 here, a repeated one a 2.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kThreads * kEach);
    EXPECT_EQ(receiver.ReassemblyCount(), 0u);
}
