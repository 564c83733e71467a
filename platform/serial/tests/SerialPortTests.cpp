#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testsupport/TempDir.h"

namespace {

// A pseudo-terminal pair: the port opens the terminal end, the test plays the receiver at the other.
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
    const std::string& Path() const { return m_path; }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(m_controller, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string Receive() {
        pollfd p{m_controller, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) return "";
        char buffer[256];
        ssize_t n = read(m_controller, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, size_t(n)) : "";
    }
    // The other end goes away, as a receiver that is unplugged.
    void HangUp() {
        close(m_controller);
        m_controller = -1;
    }

private:
    int m_controller = -1;
    int m_terminal = -1;
    std::string m_path;
};

TEST(SerialPortTest, BytesWrittenAtTheOtherEndAreRead) {
    PtyPair pty;
    platform::SerialPort port;
    ASSERT_EQ(port.Open(pty.Path().c_str(), 4800), platform::SerialPort::kOpened);
    pty.Send("$GPGSA\r\n");
    char buffer[64];
    int32_t n = port.Read(buffer, sizeof buffer, 10000);
    // Raw mode: the carriage return is not turned into a line feed.
    EXPECT_EQ(std::string(buffer, size_t(n > 0 ? n : 0)), "$GPGSA\r\n");
    EXPECT_EQ(port.Write("$PSRF", 5), 5);
    EXPECT_EQ(pty.Receive(), "$PSRF");
}

TEST(SerialPortTest, ReadWithNothingWaitingReturnsAfterItsTimeOut) {
    PtyPair pty;
    platform::SerialPort port;
    ASSERT_EQ(port.Open(pty.Path().c_str(), 115200), platform::SerialPort::kOpened);
    EXPECT_EQ(port.BytesWaiting(), 0);
    char buffer[16];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 250), 0);
    // poll never returns early, so the lower bound is safe on a busy machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(240));
}

TEST(SerialPortTest, ConcurrentWakeEndsAWaitingRead) {
    PtyPair pty;
    platform::SerialPort port;
    ASSERT_EQ(port.Open(pty.Path().c_str(), 9600), platform::SerialPort::kOpened);
    int32_t result = -2;
    std::thread reader([&] {
        char buffer[16];
        result = port.Read(buffer, sizeof buffer, 600000);
    });
    port.Wake();
    reader.join();
    EXPECT_EQ(result, 0);
}

TEST(SerialPortTest, ALineThatHungUpFailsInsteadOfStayingQuiet) {
    PtyPair pty;
    platform::SerialPort port;
    ASSERT_EQ(port.Open(pty.Path().c_str(), 4800), platform::SerialPort::kOpened);
    pty.Send("$GP");
    char buffer[16];
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 10000), 3);
    pty.HangUp();
    // Each read fails at once rather than waiting out its time-out and answering "nothing yet".
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 600000), -1);
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 600000), -1);
}

TEST(SerialPortTest, RatesWithoutATermiosConstantAreSetThroughTheFreeRate) {
    PtyPair pty;
    platform::SerialPort port;
    for (uint32_t baud : {14400u, 56000u, 128000u, 256000u, 1200u})
        EXPECT_EQ(port.Open(pty.Path().c_str(), baud), platform::SerialPort::kOpened) << baud;
}

TEST(SerialPortTest, OnlyTerminalsOpen) {
    testsupport::TempDir dir;
    const std::string file = dir.Write("plain.txt", "not a port");
    platform::SerialPort port;
    EXPECT_EQ(port.Open(file.c_str(), 4800), platform::SerialPort::kOpenFailed);
    EXPECT_EQ(port.Open((dir.Path() + "/missing").c_str(), 4800), platform::SerialPort::kOpenFailed);
    EXPECT_EQ(port.Open("", 4800), platform::SerialPort::kOpenFailed);
    EXPECT_FALSE(port.IsOpen());
    char buffer[4];
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), -1);
}

} // namespace
