// A pseudo-terminal pair for serial tests: the receiver opens the terminal end as its port, the test
// plays the GPS at the controlling end.
#pragma once

#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace gpstest {

class PtyPair {
public:
    PtyPair() {
        char name[256];
        if (openpty(&m_controller, &m_terminal, name, nullptr, nullptr) == 0) m_path = name;
    }
    ~PtyPair() {
        if (m_controller >= 0) close(m_controller);
        if (m_terminal >= 0) close(m_terminal);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& Path() const { return m_path; }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(m_controller, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // The GPS goes away, as a receiver that is unplugged.
    void HangUp() {
        close(m_controller);
        m_controller = -1;
    }

private:
    int m_controller = -1;
    int m_terminal = -1;
    std::string m_path;
};

} // namespace gpstest
