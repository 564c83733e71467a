#include "commio/SocketConnection.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <atomic>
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

std::atomic<uint64_t> g_receiving{0};

// Counts n bytes against the process's bound; false (nothing counted) when they would pass it.
bool CountReceiving(uint64_t n) {
    uint64_t held = g_receiving.load(std::memory_order_relaxed);
    do {
        if (held + n > kMaxReceivingBytesAll) return false;
    } while (!g_receiving.compare_exchange_weak(held, held + n, std::memory_order_acq_rel));
    return true;
}

void UncountReceiving(uint64_t n) {
    g_receiving.fetch_sub(n, std::memory_order_acq_rel);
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
    UncountReceiving(counted);
}

SocketConnection::SocketConnection() : m_keyState(platform::GetTickCount() & kKeyMask) {}

SocketConnection::~SocketConnection() {
    if (m_socket != kNoSocket) SocketClose(m_socket);
    m_socket = kNoSocket;
    m_reassembly.Clear();
    ProgramFree(m_spill);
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
    m_datagram = IsDatagram(s);
    m_reassembly.Clear();
    ClearSpill();
}

void SocketConnection::Attach(int socket) {
    if (m_socket != kNoSocket && m_socket != socket) SocketClose(m_socket);
    m_datagram = IsDatagram(socket);
    if (socket != kNoSocket && !m_datagram) SetNoDelay(socket);
    m_socket = socket;
    m_reassembly.Clear();
    ClearSpill();
}

void SocketConnection::Close() {
    if (m_socket != kNoSocket) SocketClose(m_socket);
    m_socket = kNoSocket;
    m_datagram = false;
}

void SocketConnection::SetReadWait(int32_t seconds, int32_t microseconds) {
    m_readWaitSeconds = seconds;
    m_readWaitMicroseconds = microseconds;
}

void SocketConnection::SetMessageLimit(uint32_t bytes) {
    m_messageLimit = bytes < kMaxSdkMessageBytes ? bytes : kMaxSdkMessageBytes;
}

void SocketConnection::SetGiveUpTick(bool on, uint32_t tick) {
    m_giveUp = on;
    m_giveUpTick = tick;
}

uint64_t SocketConnection::ReceivingBytesAll() {
    return g_receiving.load(std::memory_order_acquire);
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
    uint32_t got = TakeSpill(bytes, n);
    bool idleReturn = returnIfIdle && got == 0;
    // Bytes already there are taken without a wait first: a frame's bytes mostly are, and a wait per
    // read would double the calls of a stream.
    for (int attempt = 0; attempt < kReadAttempts && got < n;) {
        ssize_t r = recvfrom(m_socket, bytes + got, n - got, MSG_DONTWAIT, nullptr, nullptr);
        if (r > 0) {
            got += uint32_t(r);
            idleReturn = false;
            continue;
        }
        if (r == 0) {
            // The peer closed: no progress, and the attempts run out.
            idleReturn = false;
            ++attempt;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            LogWinSockError("Read", m_socket, -1);
            return kFrameReceiveFailed;
        }
        ++attempt;
        // Reached (the difference has not wrapped past half the range).
        if (m_giveUp && platform::GetTickCount() - m_giveUpTick < 0x80000000u) return kFrameIncomplete;
        int ready = SocketSelect(m_socket, kSelectRead, m_readWaitSeconds, m_readWaitMicroseconds);
        if (ready < 0) return kFrameSelectFailed;
        if (ready == 0 && idleReturn && got == 0) return kFrameNone;
    }
    return got == n ? kFrameComplete : kFrameIncomplete;
}

int SocketConnection::ReadFrameHeader(FrameHeader* header) {
    uint8_t bytes[kFragmentFrameHeaderBytes];
    if (m_datagram) {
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
    if (header.length == 0 || header.length > m_messageLimit) return kFrameRefused;
    if (!CountReceiving(header.length)) return kFrameRefused;
    uint8_t* data = static_cast<uint8_t*>(AllocBlock(header.length, kMessageTag, true, false));
    if (data == nullptr) {
        UncountReceiving(header.length);
        return kFrameNoMemory;
    }
    r = ReadExact(data, header.length, false);
    // Read or not, the message no longer arrives: the receive path that takes it frees it.
    UncountReceiving(header.length);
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
    if (!FragmentOnGrid(header) || header.total > m_messageLimit) return kFrameRefused;
    int position = FindReassembly(header);
    FrameReassembly* entry = position >= 0 ? m_reassembly.GetAt(uint32_t(position)) : nullptr;
    if (entry != nullptr && entry->total != header.total) {
        // Two messages under one key, or a peer that changed its mind: neither can be trusted.
        DropReassembly(position);
        return kFrameRefused;
    }
    if (entry == nullptr) {
        if (ReassemblyBytes() + header.total > kMaxSdkMessageBytes) return kFrameRefused;
        if (!CountReceiving(header.total)) return kFrameRefused;
        entry = HeapNew<FrameReassembly>();
        if (entry == nullptr) {
            UncountReceiving(header.total);
            return kFrameNoMemory;
        }
        entry->counted = header.total;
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
    int r = ReadFragmentRun(*entry, header);
    if (r != kFrameComplete) {
        DropReassembly(position);
        return r;
    }
    if (entry->received != entry->count) return kFrameNone;
    *message = entry->data;
    entry->data = nullptr;
    *length = entry->total;
    *frames = entry->received;
    DropReassembly(position);
    return kFrameComplete;
}

uint32_t SocketConnection::TakeSpill(uint8_t* out, uint32_t n) {
    const uint32_t have = m_spillEnd - m_spillStart;
    const uint32_t take = have < n ? have : n;
    if (take == 0) return 0;
    std::memcpy(out, m_spill + m_spillStart, take);
    m_spillStart += take;
    if (m_spillStart == m_spillEnd) m_spillStart = m_spillEnd = 0;
    return take;
}

void SocketConnection::ClearSpill() {
    m_spillStart = m_spillEnd = 0;
}

namespace {

bool Held(const FrameReassembly& entry, uint32_t index) {
    return (entry.held[index / kBitsPerByte] >> (index % kBitsPerByte)) & 1u;
}

void Hold(FrameReassembly& entry, uint32_t index) {
    entry.held[index / kBitsPerByte] =
        uint8_t(entry.held[index / kBitsPerByte] | (1u << (index % kBitsPerByte)));
    ++entry.received;
}

uint32_t FragmentLength(const FrameReassembly& entry, uint32_t index) {
    const uint32_t left = entry.total - index * kFrameDataBytes;
    return left < kFrameDataBytes ? left : kFrameDataBytes;
}

} // namespace

int SocketConnection::ReadFragmentRun(FrameReassembly& entry, const FrameHeader& header) {
    const uint32_t first = header.offset / kFrameDataBytes;
    // The fragments that would follow this one if its sender's frames come in a run, as they leave a
    // sender (kFramesPerSend at a time): one receive takes this fragment's data and, speculatively,
    // theirs, each header into its own slot and each data straight into its place. Fragments already
    // held are never a guess's target, so nothing stored is overwritten.
    uint32_t guesses = 0;
    // The spill is made for the first guess; without it each frame is simply read on its own.
    if (!m_datagram && m_spill == nullptr && first + 1 < entry.count)
        m_spill = static_cast<uint8_t*>(AllocBlock(kSpillBytes, kMessageTag, true, false));
    if (!m_datagram && m_spillEnd == m_spillStart && m_spill != nullptr) {
        while (guesses + 1 < kFramesPerSend && first + guesses + 1 < entry.count &&
               !Held(entry, first + guesses + 1))
            ++guesses;
    }
    if (guesses == 0) {
        int r = ReadExact(entry.data + header.offset, header.length, false);
        if (r == kFrameComplete) Hold(entry, first);
        return r;
    }
    uint8_t heads[kFramesPerSend][kFragmentFrameHeaderBytes];
    iovec parts[2 * kFramesPerSend];
    int count = 0;
    parts[count++] = {entry.data + header.offset, header.length};
    for (uint32_t g = 1; g <= guesses; ++g) {
        const uint32_t index = first + g;
        parts[count++] = {heads[g], kFragmentFrameHeaderBytes};
        parts[count++] = {entry.data + size_t(index) * kFrameDataBytes, FragmentLength(entry, index)};
    }
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = size_t(count);
    ssize_t got = recvmsg(m_socket, &m, MSG_DONTWAIT);
    if (got < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            LogWinSockError("Read", m_socket, -1);
            return kFrameReceiveFailed;
        }
        got = 0;
    }
    if (uint64_t(got) < header.length) {
        // Not even this fragment's data is all there: the rest comes the ordinary way.
        int r = ReadExact(entry.data + header.offset + got, header.length - uint32_t(got), false);
        if (r == kFrameComplete) Hold(entry, first);
        return r;
    }
    Hold(entry, first);
    uint64_t left = uint64_t(got) - header.length;
    for (uint32_t g = 1; g <= guesses && left > 0; ++g) {
        const uint32_t index = first + g;
        const uint32_t length = FragmentLength(entry, index);
        FrameHeader expected = header;
        expected.offset = index * kFrameDataBytes;
        expected.length = length;
        uint8_t wire[kFragmentFrameHeaderBytes];
        EncodeFrameHeader(expected, wire);
        if (left < kFragmentFrameHeaderBytes || std::memcmp(wire, heads[g], kFragmentFrameHeaderBytes) != 0) {
            // Another frame came in between (or only part of a header): everything from here on goes
            // back in stream order to be read as frames of their own.
            SpillFrom(parts, count, int(2 * g - 1), left);
            return kFrameComplete;
        }
        left -= kFragmentFrameHeaderBytes;
        const uint32_t there = left < length ? uint32_t(left) : length;
        left -= there;
        if (there < length) {
            int r = ReadExact(entry.data + size_t(index) * kFrameDataBytes + there, length - there, false);
            if (r != kFrameComplete) return r;
        }
        Hold(entry, index);
    }
    return kFrameComplete;
}

void SocketConnection::SpillFrom(const iovec* parts, int count, int from, uint64_t bytes) {
    ClearSpill();
    for (int i = from; i < count && bytes > 0; ++i) {
        const uint64_t take = bytes < parts[i].iov_len ? bytes : parts[i].iov_len;
        std::memcpy(m_spill + m_spillEnd, parts[i].iov_base, size_t(take));
        m_spillEnd += uint32_t(take);
        bytes -= take;
    }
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
    // A datagram header stays a datagram of its own.
    const bool datagram = s == m_socket ? m_datagram : true;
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
        while (sent < length && result == 0) {
            // Up to kFramesPerSend frames, each header beside its data, leave with one call under one
            // hold of the send lock; a datagram socket sends each header and data on their own.
            const uint32_t batch = datagram ? 1 : kFramesPerSend;
            uint8_t wire[kFramesPerSend][kFragmentFrameHeaderBytes];
            iovec parts[2 * kFramesPerSend];
            uint32_t frameCount = 0;
            uint32_t at = sent;
            while (frameCount < batch && at < length) {
                const uint32_t left = length - at;
                header.length = left < kFrameDataBytes ? left : kFrameDataBytes;
                header.offset = at;
                const uint32_t wireBytes = EncodeFrameHeader(header, wire[frameCount]);
                parts[2 * frameCount] = {wire[frameCount], wireBytes};
                parts[2 * frameCount + 1] = {const_cast<uint8_t*>(bytes + at), header.length};
                at += header.length;
                ++frameCount;
            }
            int32_t r;
            {
                CLockGuard guard(m_sendLock);
                if (datagram) {
                    r = Write(s, parts[0].iov_base, uint32_t(parts[0].iov_len));
                    if (r > 0) r = Write(s, parts[1].iov_base, uint32_t(parts[1].iov_len));
                } else {
                    r = WriteParts(s, parts, int(2 * frameCount));
                }
            }
            if (r < 0)
                result = r;
            else
                sent = at;
        }
        if (result == 0) result = int32_t(sent);
    }
    if (oneShot) SocketClose(s);
    return result;
}

int32_t SocketConnection::Write(int socket, const void* buffer, uint32_t n) {
    if (buffer == nullptr || n == 0) return 0;
    iovec part{const_cast<void*>(buffer), n};
    return WriteParts(socket, &part, 1);
}

int32_t SocketConnection::WriteParts(int socket, iovec* parts, int count) {
    uint64_t n = 0;
    for (int i = 0; i < count; ++i)
        n += parts[i].iov_len;
    if (n == 0) return 0;
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = size_t(count);
    uint64_t done = 0;
    int idleWaits = 0;
    while (done < n) {
        // Never blocking: a send takes what fits and the rest waits for writability, so the wait
        // below bounds how long a peer that reads nothing can hold the sender.
        ssize_t r = sendmsg(socket, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            idleWaits = 0;
            done += uint64_t(r);
            size_t step = size_t(r);
            while (step > 0 && m.msg_iovlen > 0) {
                size_t take = step < m.msg_iov[0].iov_len ? step : m.msg_iov[0].iov_len;
                m.msg_iov[0].iov_base = static_cast<uint8_t*>(m.msg_iov[0].iov_base) + take;
                m.msg_iov[0].iov_len -= take;
                step -= take;
                if (m.msg_iov[0].iov_len == 0) {
                    ++m.msg_iov;
                    --m.msg_iovlen;
                }
            }
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            LogWinSockError("Write", socket, -1, long(n - done));
            return kFrameSendFailed;
        }
        int ready = SocketSelect(socket, kSelectWrite, m_writeWaitSeconds, m_writeWaitMicroseconds);
        if (ready < 0) return kFrameSelectFailed;
        // A peer that takes nothing for this long holds up every connection the sender serves.
        if (ready == 0 && ++idleWaits >= kWriteStallWaits) {
            errno = ETIMEDOUT;
            LogWinSockError("Write", socket, -1, long(n - done));
            return kFrameSendFailed;
        }
    }
    return int32_t(n);
}
