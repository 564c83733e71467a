#include "commio/SocketConnection.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr const char* kMessageTag = "SdkMessage";
// The key generator: a full-period congruential sequence modulo 2^16, so that the keys of one
// channel's messages repeat only after 65536 draws and messages sent at the same time never share one.
constexpr uint32_t kKeyMultiplier = 25173;
constexpr uint32_t kKeyIncrement = 13849;
constexpr uint32_t kKeyMask = 0xFFFF;
constexpr uint32_t kBitsPerByte = 8;

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t GetU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t FragmentsFor(uint64_t total) {
    return uint32_t((total + kFrameDataBytes - 1) / kFrameDataBytes);
}

// A fragment header that fits the grid the sender cuts by: total within the cap, the count it needs,
// an offset on a fragment boundary inside the message and the length that boundary gives.
bool FragmentOnGrid(const FrameHeader& h) {
    if (h.total == 0 || h.total > kMaxSdkMessageBytes) return false;
    if (h.count != FragmentsFor(h.total)) return false;
    if (h.offset % kFrameDataBytes != 0 || h.offset >= h.total) return false;
    const uint32_t left = h.total - h.offset;
    return h.length == (left < kFrameDataBytes ? left : kFrameDataBytes);
}

bool IsDatagram(int socket) {
    int type = 0;
    socklen_t size = sizeof type;
    return socket >= 0 && getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_DGRAM;
}

} // namespace

uint32_t EncodeFrameHeader(const FrameHeader& header, uint8_t* out) {
    PutU32(out, header.magic);
    PutU32(out + 4, header.length);
    if (header.magic != kFragmentFrameMagic) return kWholeFrameHeaderBytes;
    PutU32(out + 8, header.total);
    PutU32(out + 12, header.offset);
    PutU16(out + 16, header.key);
    PutU16(out + 18, header.count);
    return kFragmentFrameHeaderBytes;
}

FrameReassembly::~FrameReassembly() {
    ProgramFree(data);
    ProgramFree(held);
}

SocketConnection::SocketConnection() : m_keyState(platform::GetTickCount() & kKeyMask) {}

SocketConnection::~SocketConnection() {
    if (m_socket != kNoSocket) SocketClose(m_socket);
    m_socket = kNoSocket;
    m_reassembly.Clear();
}

void SocketConnection::Open(int protocol, const char* host, int32_t port,
                            const SocketConnectOptions* options) {
    const bool keepPending = options != nullptr && options->asynchronous;
    if (!keepPending) Close();
    int s = kNoSocket;
    if (SocketStartup() != 0) {
        if (protocol == kProtocolUdp)
            s = UDPConnect(host, port);
        else if (protocol == kProtocolTcp)
            s = TCPConnect(host, port, options);
    }
    // A pending socket kept by an asynchronous connect that is replaced would otherwise be lost.
    if (keepPending && m_socket != kNoSocket && m_socket != s) SocketClose(m_socket);
    m_socket = s;
    m_reassembly.Clear();
}

void SocketConnection::Attach(int socket) {
    if (m_socket != kNoSocket && m_socket != socket) SocketClose(m_socket);
    if (socket != kNoSocket && !IsDatagram(socket)) SetNoDelay(socket);
    m_socket = socket;
    m_reassembly.Clear();
}

void SocketConnection::Close() {
    if (m_socket != kNoSocket) SocketClose(m_socket);
    m_socket = kNoSocket;
}

void SocketConnection::SetReadWait(int32_t seconds, int32_t microseconds) {
    m_readWaitSeconds = seconds;
    m_readWaitMicroseconds = microseconds;
}

void SocketConnection::SetWriteWait(int32_t seconds, int32_t microseconds) {
    m_writeWaitSeconds = seconds;
    m_writeWaitMicroseconds = microseconds;
}

uint64_t SocketConnection::ReassemblyBytes() const {
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < m_reassembly.Count(); ++i)
        if (const FrameReassembly* entry = m_reassembly.GetAt(i)) bytes += entry->total;
    return bytes;
}

int SocketConnection::ReadExact(void* buffer, uint32_t n, bool returnIfIdle) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint32_t got = 0;
    bool idleReturn = returnIfIdle;
    for (int attempt = 0; attempt < kReadAttempts && got < n; ++attempt) {
        int ready = SocketSelect(m_socket, kSelectRead, m_readWaitSeconds, m_readWaitMicroseconds);
        if (ready < 0) return kFrameSelectFailed;
        if (ready == 0) {
            if (idleReturn && got == 0) return kFrameNone;
            continue;
        }
        ssize_t r = recvfrom(m_socket, bytes + got, n - got, 0, nullptr, nullptr);
        idleReturn = false;
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            LogWinSockError("Read", m_socket, -1);
            return kFrameReceiveFailed;
        }
        // 0 bytes (the peer closed) makes no progress: the attempts run out.
        got += uint32_t(r);
    }
    return got == n ? kFrameComplete : kFrameIncomplete;
}

int SocketConnection::ReadFrameHeader(FrameHeader* header) {
    uint8_t bytes[kFragmentFrameHeaderBytes];
    if (IsDatagram(m_socket)) {
        // A datagram is read whole or its rest is lost: the header comes in one receive of up to 20 bytes.
        int ready = SocketSelect(m_socket, kSelectRead, m_readWaitSeconds, m_readWaitMicroseconds);
        if (ready <= 0) return ready < 0 ? kFrameSelectFailed : kFrameNone;
        ssize_t r = recvfrom(m_socket, bytes, sizeof bytes, 0, nullptr, nullptr);
        if (r < 0) {
            LogWinSockError("Read", m_socket, -1);
            return kFrameReceiveFailed;
        }
        if (r < ssize_t(kWholeFrameHeaderBytes)) return kFrameIncomplete;
        header->magic = GetU32(bytes);
        header->length = GetU32(bytes + 4);
        if (header->magic != kFragmentFrameMagic) return kFrameComplete;
        if (r != ssize_t(kFragmentFrameHeaderBytes)) return kFrameIncomplete;
    } else {
        int r = ReadExact(bytes, kWholeFrameHeaderBytes, true);
        if (r != kFrameComplete) return r;
        header->magic = GetU32(bytes);
        header->length = GetU32(bytes + 4);
        if (header->magic != kFragmentFrameMagic) return kFrameComplete;
        r = ReadExact(bytes + kWholeFrameHeaderBytes, kFragmentFrameHeaderBytes - kWholeFrameHeaderBytes,
                      false);
        if (r != kFrameComplete) return r;
    }
    header->total = GetU32(bytes + 8);
    header->offset = GetU32(bytes + 12);
    header->key = GetU16(bytes + 16);
    header->count = GetU16(bytes + 18);
    return kFrameComplete;
}

int SocketConnection::FindReassembly(const FrameHeader& header) {
    const uint32_t now = platform::GetTickCount();
    int found = -1;
    for (uint32_t i = 0; i < m_reassembly.Count();) {
        FrameReassembly* entry = m_reassembly.GetAt(i);
        if (entry->key == header.key && entry->count == header.count) {
            found = int(i);
            entry->lastTick = now;
        } else if (entry->lastTick > now) {
            // The tick wrapped: the entry's idle time starts again.
            entry->lastTick = now;
        } else if (now - entry->lastTick > kReassemblyStaleMs) {
            m_reassembly.RemoveAt(i);
            continue;
        }
        ++i;
    }
    return found;
}

void SocketConnection::DropReassembly(int position) {
    if (position >= 0) m_reassembly.RemoveAt(uint32_t(position));
}

int SocketConnection::ReadFrame(uint8_t** message, uint32_t* length, uint32_t* headerLength,
                                uint32_t* frames) {
    uint8_t* noMessage;
    uint32_t noLength, noHeaderLength, noFrames;
    if (message == nullptr) message = &noMessage;
    if (length == nullptr) length = &noLength;
    if (headerLength == nullptr) headerLength = &noHeaderLength;
    if (frames == nullptr) frames = &noFrames;
    *message = nullptr;
    *length = 0;
    *headerLength = 0;
    *frames = 0;

    FrameHeader header;
    int r = ReadFrameHeader(&header);
    if (r <= 0) return r;
    *headerLength = header.magic == kFragmentFrameMagic ? kFragmentFrameHeaderBytes : kWholeFrameHeaderBytes;
    if (header.magic == kFragmentFrameMagic) {
        return ReadFragment(header, message, length, frames);
    }
    if (header.magic != kWholeFrameMagic) return kFrameRefused;
    if (header.length == 0 || header.length > kMaxSdkMessageBytes) return kFrameRefused;
    uint8_t* data = static_cast<uint8_t*>(AllocBlock(header.length, kMessageTag, true, false));
    if (data == nullptr) return kFrameNoMemory;
    r = ReadExact(data, header.length, false);
    if (r != kFrameComplete) {
        ProgramFree(data);
        return r;
    }
    *message = data;
    *length = header.length;
    *frames = 1;
    return kFrameComplete;
}

int SocketConnection::ReadFragment(const FrameHeader& header, uint8_t** message, uint32_t* length,
                                   uint32_t* frames) {
    if (!FragmentOnGrid(header)) return kFrameRefused;
    int position = FindReassembly(header);
    FrameReassembly* entry = position >= 0 ? m_reassembly.GetAt(uint32_t(position)) : nullptr;
    if (entry != nullptr && entry->total != header.total) {
        // Two messages under one key, or a peer that changed its mind: neither can be trusted.
        DropReassembly(position);
        return kFrameRefused;
    }
    if (entry == nullptr) {
        if (ReassemblyBytes() + header.total > kMaxSdkMessageBytes) return kFrameRefused;
        entry = HeapNew<FrameReassembly>();
        if (entry == nullptr) return kFrameNoMemory;
        const size_t heldBytes = (header.count + kBitsPerByte - 1) / kBitsPerByte;
        entry->data = static_cast<uint8_t*>(AllocBlock(header.total, kMessageTag, true, false));
        entry->held = static_cast<uint8_t*>(AllocBlock(heldBytes, kMessageTag, true, false));
        if (entry->data == nullptr || entry->held == nullptr) {
            HeapDelete(entry);
            return kFrameNoMemory;
        }
        std::memset(entry->held, 0, heldBytes);
        entry->total = header.total;
        entry->key = header.key;
        entry->count = header.count;
        entry->lastTick = platform::GetTickCount();
        const uint32_t count = m_reassembly.Append(entry);
        if (count == CPtrArray::kFailed) {
            HeapDelete(entry);
            return kFrameNoMemory;
        }
        position = int(count - 1);
    }

    const uint32_t index = header.offset / kFrameDataBytes;
    const uint8_t bit = uint8_t(1u << (index % kBitsPerByte));
    if (entry->held[index / kBitsPerByte] & bit) {
        // Read off the stream and dropped: what is stored stays as it first came.
        uint8_t scratch[kFrameDataBytes];
        int r = ReadExact(scratch, header.length, false);
        if (r != kFrameComplete) {
            DropReassembly(position);
            return r;
        }
        return kFrameNone;
    }
    int r = ReadExact(entry->data + header.offset, header.length, false);
    if (r != kFrameComplete) {
        DropReassembly(position);
        return r;
    }
    entry->held[index / kBitsPerByte] |= bit;
    if (++entry->received != entry->count) return kFrameNone;
    *message = entry->data;
    entry->data = nullptr;
    *length = entry->total;
    *frames = entry->received;
    DropReassembly(position);
    return kFrameComplete;
}

uint16_t SocketConnection::NextKey() {
    CLockGuard guard(m_keyLock);
    do {
        m_keyState = (m_keyState * kKeyMultiplier + kKeyIncrement) & kKeyMask;
    } while (m_keyState >= kFragmentKeyModulus);
    return uint16_t(m_keyState);
}

int32_t SocketConnection::SendMessage(const void* message, uint32_t length, const char* host, int32_t port,
                                      uint32_t* frames) {
    uint32_t noFrames;
    if (frames == nullptr) frames = &noFrames;
    *frames = 0;
    int s = m_socket;
    bool oneShot = false;
    if (s == kNoSocket) {
        if (SocketStartup() == 0 || (s = UDPConnect(host, port)) == kNoSocket) return kFrameSendFailed;
        oneShot = true;
    }
    const uint64_t needed = FragmentsFor(length);
    // On a stream the header waits for its data, so that a frame leaves as one segment rather than a
    // small one that waits for the peer's acknowledgement; a datagram header stays a datagram of its own.
    const int headerFlags = IsDatagram(s) ? 0 : MSG_MORE;
    int32_t result = 0;
    if (needed <= kMaxFragments && message != nullptr) {
        *frames = uint32_t(needed);
        FrameHeader header;
        header.total = length;
        header.count = uint16_t(needed);
        if (needed > 1) {
            header.magic = kFragmentFrameMagic;
            header.key = NextKey();
        }
        const uint8_t* bytes = static_cast<const uint8_t*>(message);
        uint32_t sent = 0;
        while (sent < length) {
            const uint32_t left = length - sent;
            header.length = left < kFrameDataBytes ? left : kFrameDataBytes;
            header.offset = sent;
            uint8_t wire[kFragmentFrameHeaderBytes];
            const uint32_t wireBytes = EncodeFrameHeader(header, wire);
            int32_t r;
            {
                CLockGuard guard(m_sendLock);
                r = WriteBytes(s, wire, wireBytes, headerFlags);
                if (r > 0) r = Write(s, bytes + sent, header.length);
            }
            if (r < 0) {
                result = r;
                break;
            }
            sent += header.length;
        }
        if (result == 0) result = int32_t(sent);
    }
    if (oneShot) SocketClose(s);
    return result;
}

int32_t SocketConnection::Write(int socket, const void* buffer, uint32_t n) {
    return WriteBytes(socket, buffer, n, 0);
}

int32_t SocketConnection::WriteBytes(int socket, const void* buffer, uint32_t n, int flags) {
    if (buffer == nullptr || n == 0) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    int idleWaits = 0;
    while (done < n) {
        int ready = SocketSelect(socket, kSelectWrite, m_writeWaitSeconds, m_writeWaitMicroseconds);
        if (ready < 0) return kFrameSelectFailed;
        if (ready == 0) {
            // A peer that takes nothing for this long holds up every connection the sender serves.
            if (++idleWaits >= kWriteStallWaits) {
                errno = ETIMEDOUT;
                LogWinSockError("Write", socket, -1, long(n - done));
                return kFrameSendFailed;
            }
            continue;
        }
        // Never blocking: writability promises room for one byte, not for all of them.
        ssize_t r = sendto(socket, bytes + done, n - done, flags | MSG_NOSIGNAL | MSG_DONTWAIT, nullptr, 0);
        if (r < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            LogWinSockError("Write", socket, -1, long(n - done));
            return kFrameSendFailed;
        }
        idleWaits = 0;
        done += uint32_t(r);
    }
    return int32_t(n);
}
