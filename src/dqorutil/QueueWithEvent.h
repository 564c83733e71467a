// A locked queue of text blocks with a counting signal: writers append blocks and raise the signal,
// a reader sleeps on the signal instead of spinning while nothing waits. The signal counts raises
// (capped at the largest count) and stays set while its count is above 0.
//
// Threads: every operation may come from any thread; each takes the queue's lock, and Wait the
// signal's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class QueueWithEvent {
public:
    static constexpr uint32_t kMaxCount = 0xFFFFFFFFu;

    QueueWithEvent() = default;
    QueueWithEvent(const QueueWithEvent&) = delete;
    QueueWithEvent& operator=(const QueueWithEvent&) = delete;

    void Push(std::string block) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_blocks.push_back(std::move(block));
        }
        Raise();
    }
    // The first block, or an empty one when the queue is empty.
    std::string Front() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_blocks.empty() ? std::string() : m_blocks.front();
    }
    void PopFront() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_blocks.empty()) m_blocks.pop_front();
        }
        Raise();
    }
    // Deletes every block and raises the signal, so a reader that waits looks again.
    void Clear() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_blocks.clear();
        }
        Raise();
    }
    bool IsEmpty() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_blocks.empty();
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_blocks.size();
    }

    void Raise() {
        std::lock_guard<std::mutex> hold(m_signalLock);
        if (m_count < kMaxCount) ++m_count;
        m_signal.notify_all();
    }
    // Waits up to ms for the signal and takes one count of it; false after the time-out.
    bool Wait(uint32_t ms) {
        std::unique_lock<std::mutex> hold(m_signalLock);
        if (!m_signal.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_count > 0; }))
            return false;
        --m_count;
        return true;
    }

private:
    std::mutex m_lock;
    std::deque<std::string> m_blocks;
    std::mutex m_signalLock;
    std::condition_variable m_signal;
    uint32_t m_count = 0;
};
