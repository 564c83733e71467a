#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

struct StandardRate {
    uint32_t baud;
    speed_t code;
};

constexpr StandardRate kStandardRates[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {500000, B500000}, {921600, B921600},
};

// How long one write may wait for the line to take more bytes.
constexpr int kWriteWaitMs = 250;

} // namespace

SerialPort::~SerialPort() {
    Close();
}

bool SerialPort::SetLineSpeed(int fd, uint32_t baud) {
    for (const StandardRate& rate : kStandardRates) {
        if (rate.baud != baud) continue;
        termios t{};
        if (tcgetattr(fd, &t) != 0) return false;
        cfsetispeed(&t, rate.code);
        cfsetospeed(&t, rate.code);
        return tcsetattr(fd, TCSANOW, &t) == 0;
    }
    return SetCustomLineSpeed(fd, baud);
}

bool SerialPort::ConfigureLine(uint32_t baud) {
    int fd = m_fd.load();
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    // Raw bytes: no line editing, no translation of line ends, no signals, no software flow control.
    cfmakeraw(&t);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    // Reads are bounded by poll; the driver itself never holds a read back.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
    if (!SetLineSpeed(fd, baud)) return false;
    // The modem lines are held on where there are any; a pseudo-terminal has none.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &lines);
    return true;
}

int SerialPort::Open(const char* path, uint32_t baud) {
    Close();
    if (path == nullptr || *path == 0) return kOpenFailed;
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kOpenFailed;
    if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0) {
        close(fd);
        return kOpenFailed;
    }
    m_fd.store(fd);
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) return kWakeFailed;
    m_wakeFd.store(wake);
    Purge();
    if (!ConfigureLine(baud)) {
        Close();
        return kOpenFailed;
    }
    return kOpened;
}

int32_t SerialPort::BytesWaiting() const {
    int fd = m_fd.load();
    int n = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &n) != 0) return -1;
    return n;
}

int32_t SerialPort::Read(void* buffer, int32_t size, uint32_t timeoutMs) {
    int fd = m_fd.load();
    int wake = m_wakeFd.load();
    if (fd < 0 || buffer == nullptr || size <= 0) return -1;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    int r = poll(fds, wake >= 0 ? 2 : 1, int(timeoutMs));
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0 || (fds[1].revents & POLLIN)) return 0;
    // A line that hung up (device unplugged, the other end of a pseudo-terminal closed) stays readable
    // for ever and gives nothing: once what it still held is read, that is a failure, not a quiet line.
    bool hungUp = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    ssize_t n = read(fd, buffer, size_t(size));
    if (n > 0) return int32_t(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return -1;
    return hungUp ? -1 : 0;
}

int32_t SerialPort::Write(const void* data, int32_t size) {
    int fd = m_fd.load();
    if (fd < 0 || data == nullptr || size < 0) return -1;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    int32_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size_t(size - done));
        if (n > 0) {
            done += int32_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return -1;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, kWriteWaitMs) <= 0) return done ? done : -1;
    }
    return done;
}

void SerialPort::Wake() {
    int wake = m_wakeFd.load();
    if (wake < 0) return;
    uint64_t one = 1;
    ssize_t ignored = write(wake, &one, sizeof one);
    (void)ignored;
}

void SerialPort::SetDtr(bool on) {
    int fd = m_fd.load();
    if (fd < 0) return;
    int line = TIOCM_DTR;
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

void SerialPort::Purge() {
    int fd = m_fd.load();
    if (fd >= 0) tcflush(fd, TCIOFLUSH);
}

void SerialPort::Close() {
    int fd = m_fd.exchange(-1);
    if (fd >= 0) close(fd);
    int wake = m_wakeFd.exchange(-1);
    if (wake >= 0) close(wake);
}

} // namespace platform
