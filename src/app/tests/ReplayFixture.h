// What the player's tests share: an event as the player posted it (with the program clock's tick at the
// post), a recording's bytes, and the times of a player let go at kStart on a fake clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app/MacroThread.h"

namespace replaytest {

constexpr uint32_t kStart = 1000;
constexpr uint32_t kPlayFrom = kStart + MacroThread::kStartWaitSeconds * 1000;

struct Posted {
    int32_t code;
    int32_t param;
    int32_t x;
    int32_t y;
    uint32_t tick;
    bool operator==(const Posted& o) const {
        return code == o.code && param == o.param && x == o.x && y == o.y && tick == o.tick;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Posted& p) {
    return out << p.code << "(" << p.param << ")@" << p.x << "," << p.y << " t" << p.tick;
}

// What was posted, from any thread, and a wait (real time, generous) until n posts have come.
class PostLog {
public:
    void Add(const Posted& posted) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_posts.push_back(posted);
        m_changed.notify_all();
    }
    std::vector<Posted> Taken() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_posts;
    }
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(30), [&] { return m_posts.size() >= n; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Posted> m_posts;
};

inline std::string RecordBytes(const std::vector<MacroThread::Record>& records) {
    std::string bytes;
    for (const MacroThread::Record& r : records) {
        uint8_t b[MacroThread::kRecordBytes];
        MacroThread::EncodeRecord(r, b);
        bytes.append(reinterpret_cast<const char*>(b), sizeof b);
    }
    return bytes;
}

} // namespace replaytest
