// Closed-loop posters for the queue benchmarks: each of N threads posts, waits until its post has been
// handled on the consumer's side, and posts again; Run answers the mean time from post to handling.
// A post not handled within kHandlingTimeoutMs ends the process with a failure: a lost wake-up must
// fail the benchmark, not hang the run of every benchmark behind it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/kernel/WaitObjects.h"

template <int N> class ClosedLoopPosters {
public:
    // Generous: a loaded machine delays a handling by milliseconds, never by half a minute.
    static constexpr uint32_t kHandlingTimeoutMs = 30000;

    static int64_t NowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Where poster's post is handled (the consumer's thread).
    void Handled(int poster) {
        Poster& p = m_posters[poster];
        p.totalNs += NowNs() - p.sentNs.load(std::memory_order_acquire);
        p.handled.Set();
    }

    // post(poster, round) runs on the poster's thread; the mean latency in seconds.
    template <class PostFn> double Run(int rounds, PostFn post) {
        for (Poster& p : m_posters) {
            p.handled.Reset();
            p.totalNs = 0;
        }
        std::vector<std::thread> threads;
        for (int poster = 0; poster < N; ++poster) {
            threads.emplace_back([this, poster, rounds, &post] {
                Poster& p = m_posters[poster];
                for (int round = 0; round < rounds; ++round) {
                    p.sentNs.store(NowNs(), std::memory_order_release);
                    post(poster, round);
                    AwaitHandling(poster, round);
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        int64_t total = 0;
        for (const Poster& p : m_posters)
            total += p.totalNs;
        return double(total) / double(N * rounds) * 1e-9;
    }

    // One wait for poster's next handling (posts outside Run).
    void Expect(int poster) { m_posters[poster].handled.Reset(); }
    void Wait(int poster) { AwaitHandling(poster, -1); }

private:
    void AwaitHandling(int poster, int round) {
        if (platform::WaitForSingleObject(&m_posters[poster].handled, kHandlingTimeoutMs) ==
            platform::kWaitObject0)
            return;
        std::fprintf(stderr, "poster %d: post %d not handled within %u ms (a lost wake-up?): the benchmark fails\n",
                     poster, round, unsigned(kHandlingTimeoutMs));
        std::fflush(stdout);
        std::_Exit(3);
    }

    struct Poster {
        std::atomic<int64_t> sentNs{0};
        platform::KernelEvent handled{false, false};
        int64_t totalNs = 0;
    };
    Poster m_posters[N];
};
