// Power messages on a POSIX message queue named through the shared-object names of platform/kernel.
#include <fcntl.h>
#include <mqueue.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/kernel/SharedObjects.h"
#include "platform/power/Power.h"

namespace platform::power {

namespace {

constexpr mode_t kQueueMode = 0600;
constexpr const char* kMessageLimitFile = "/proc/sys/fs/mqueue/msg_max";

void PutLe32(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
    out[3] = uint8_t(v >> 24);
}

uint32_t GetLe32(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// How many messages an unprivileged queue may hold here; 0 when unknown.
long SystemMessageLimit() {
    FILE* f = std::fopen(kMessageLimitFile, "re");
    if (f == nullptr) return 0;
    long limit = 0;
    if (std::fscanf(f, "%ld", &limit) != 1) limit = 0;
    std::fclose(f);
    return limit;
}

// Only a queue of this user, closed to everyone else, is trusted with power messages.
bool OwnedByUs(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

size_t EncodePowerMessage(const PowerMessage& message, uint8_t* out, size_t cap) {
    const size_t nameBytes = strnlen(message.stateName, kMaxStateNameBytes);
    const size_t total = kMessageHeaderBytes + nameBytes;
    if (out == nullptr || cap < total) return 0;
    PutLe32(out, message.type);
    PutLe32(out + 4, message.flags);
    PutLe32(out + 8, uint32_t(nameBytes));
    std::memcpy(out + kMessageHeaderBytes, message.stateName, nameBytes);
    return total;
}

bool DecodePowerMessage(const uint8_t* data, size_t size, PowerMessage* message) {
    if (data == nullptr || message == nullptr || size < 8) return false;
    *message = PowerMessage{};
    message->type = GetLe32(data);
    message->flags = GetLe32(data + 4);
    if (size < kMessageHeaderBytes) return true;
    size_t nameBytes = GetLe32(data + 8);
    if (nameBytes > size - kMessageHeaderBytes) nameBytes = size - kMessageHeaderBytes;
    if (nameBytes > kMaxStateNameBytes) nameBytes = kMaxStateNameBytes;
    std::memcpy(message->stateName, data + kMessageHeaderBytes, nameBytes);
    message->stateName[nameBytes] = '\0';
    return true;
}

PowerQueue::PowerQueue(int fd, bool reader, const char* systemName, uint32_t capacity)
    : m_fd(fd), m_reader(reader), m_capacity(capacity) {
    std::snprintf(m_systemName, sizeof m_systemName, "%s", systemName);
}

PowerQueue* PowerQueue::Open(const char* name, bool forReading) {
    char systemName[256];
    if (!SharedObjectName(kQueueKind, name != nullptr ? name : "", systemName, sizeof systemName))
        return nullptr;
    int fd = -1;
    uint32_t capacity = kQueueMessages;
    if (forReading) {
        mq_attr attr{};
        attr.mq_maxmsg = long(kQueueMessages);
        attr.mq_msgsize = long(kQueueMessageBytes);
        fd = mq_open(systemName, O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, kQueueMode, &attr);
        // Unprivileged queues are limited to the system's count (ten by default): the queue then
        // holds that many.
        const long limit = SystemMessageLimit();
        if (fd < 0 && errno == EINVAL && limit > 0 && limit < attr.mq_maxmsg) {
            attr.mq_maxmsg = limit;
            fd = mq_open(systemName, O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, kQueueMode, &attr);
        }
    } else {
        fd = mq_open(systemName, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) return nullptr;
    mq_attr actual{};
    if (!OwnedByUs(fd) || mq_getattr(fd, &actual) != 0 || actual.mq_msgsize > long(kQueueMessageBytes)) {
        mq_close(fd);
        return nullptr;
    }
    capacity = uint32_t(actual.mq_maxmsg);
    PowerQueue* queue = new (std::nothrow) PowerQueue(fd, forReading, systemName, capacity);
    if (queue == nullptr) {
        mq_close(fd);
        return nullptr;
    }
    if (forReading) {
        // What a run that ended without reading it left is no news for this one.
        uint8_t stale[kQueueMessageBytes];
        while (queue->Receive(stale, sizeof stale) >= 0) {
        }
    }
    return queue;
}

PowerQueue::~PowerQueue() {
    mq_close(m_fd);
    if (m_reader) mq_unlink(m_systemName);
}

int32_t PowerQueue::Receive(uint8_t* buffer, size_t capacity) {
    if (buffer == nullptr || capacity < kQueueMessageBytes) return -1;
    const ssize_t n = mq_receive(m_fd, reinterpret_cast<char*>(buffer), capacity, nullptr);
    return n < 0 ? -1 : int32_t(n);
}

bool PowerQueue::Send(const uint8_t* data, size_t size) {
    if (data == nullptr || size > kQueueMessageBytes) return false;
    return mq_send(m_fd, reinterpret_cast<const char*>(data), size, 0) == 0;
}

bool PowerQueue::Send(const PowerMessage& message) {
    uint8_t bytes[kMessageHeaderBytes + kMaxStateNameBytes];
    const size_t n = EncodePowerMessage(message, bytes, sizeof bytes);
    return n > 0 && Send(bytes, n);
}

PowerExitEvent::PowerExitEvent(int fd, const char* name) : m_fd(fd) {
    std::snprintf(m_name, sizeof m_name, "%s", name != nullptr ? name : "");
}

PowerExitEvent* PowerExitEvent::Create(const char* name) {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return nullptr;
    PowerExitEvent* event = new (std::nothrow) PowerExitEvent(fd, name);
    if (event == nullptr) close(fd);
    return event;
}

PowerExitEvent::~PowerExitEvent() {
    close(m_fd);
}

void PowerExitEvent::Set() {
    const uint64_t one = 1;
    if (write(m_fd, &one, sizeof one) < 0) {
        // Only a counter at its limit refuses, and it is set then anyway.
    }
}

int WaitForExitOrMessage(PowerExitEvent* exit, PowerQueue* queue) {
    if (exit == nullptr || queue == nullptr) return kWaitFailed;
    for (;;) {
        pollfd fds[2] = {{exit->Fd(), POLLIN, 0}, {queue->Fd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return kWaitFailed;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            if (read(exit->Fd(), &count, sizeof count) == sizeof count) return kWaitExit;
            continue; // another waiter took it
        }
        if (fds[1].revents & POLLIN) return kWaitMessage;
        if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLNVAL)) return kWaitFailed;
    }
}

} // namespace platform::power
