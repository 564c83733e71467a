// The hand-over of a concurrency test: one thread counts the passes it has made over shared state,
// another waits until a number of them were made. A test whose two sides must overlap (a reader
// reading while a writer writes) lets the writer start only after the reader's first pass, and keeps
// it writing until the reader has made its passes beside it; on two busy cores the scheduler may
// otherwise run one side to its end before the other starts, and the test checks nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

class PassCount {
public:
    // Long enough for a starved thread under the sanitizers; a pass that never comes is a fault.
    static constexpr std::chrono::seconds kGenerous{120};

    void Add() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            ++m_count;
        }
        m_changed.notify_all();
    }

    int Count() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_count;
    }

    // True once at least count passes were made; false after the time-out.
    bool WaitFor(int count, std::chrono::milliseconds timeout = kGenerous) const {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, timeout, [&] { return m_count >= count; });
    }

    // True once a pass was made after the *seen counted so far, and then *seen is the count; false after
    // the time-out. A writer that waits for it between its steps lets the reader pass between them.
    bool WaitPast(int* seen, std::chrono::milliseconds timeout = kGenerous) const {
        std::unique_lock<std::mutex> hold(m_lock);
        if (!m_changed.wait_for(hold, timeout, [&] { return m_count > *seen; })) return false;
        *seen = m_count;
        return true;
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_count = 0;
};

} // namespace testsupport
