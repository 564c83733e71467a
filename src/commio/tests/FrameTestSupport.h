// Helpers of the frame tests: a loopback TCP pair of raw sockets, frames built byte by byte, and a
// message pattern that shows where every byte belongs.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "CommioTestSupport.h"
#include "commio/SocketConnection.h"

namespace frametest {

// Both ends of one loopback TCP connection, raw.
struct TcpPair {
    TcpPair() {
        commiotest::BoundTcp listener(true);
        client = commiotest::ConnectTo(listener.Port());
        server = accept4(listener.Socket(), nullptr, nullptr, SOCK_CLOEXEC);
    }
    ~TcpPair() {
        if (client >= 0) close(client);
        if (server >= 0) close(server);
    }
    // Hands one end to a channel, which closes it from then on.
    int TakeClient() {
        int s = client;
        client = -1;
        return s;
    }
    int TakeServer() {
        int s = server;
        server = -1;
        return s;
    }
    int client = -1;
    int server = -1;
};

// Byte i of a message of the given seed: no two offsets 2048 apart look alike.
inline std::string Pattern(size_t bytes, uint32_t seed = 1) {
    std::string s(bytes, 0);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = char(x >> 24);
    }
    return s;
}

inline std::string Whole(const std::string& data) {
    FrameHeader h;
    h.length = uint32_t(data.size());
    uint8_t wire[kFragmentFrameHeaderBytes];
    uint32_t n = EncodeFrameHeader(h, wire);
    return std::string(reinterpret_cast<char*>(wire), n) + data;
}

inline std::string RawHeader(uint32_t magic, uint32_t length, uint32_t total = 0, uint32_t offset = 0,
                             uint16_t key = 0, uint16_t count = 1) {
    FrameHeader h;
    h.magic = kFragmentFrameMagic;
    h.length = length;
    h.total = total;
    h.offset = offset;
    h.key = key;
    h.count = count;
    uint8_t wire[kFragmentFrameHeaderBytes];
    uint32_t n = EncodeFrameHeader(h, wire);
    std::string s(reinterpret_cast<char*>(wire), n);
    // The magic as given, even one the encoder does not know.
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(magic >> (8 * i));
    return magic == kFragmentFrameMagic ? s : s.substr(0, kWholeFrameHeaderBytes);
}

// Fragment k of a message (its data cut from the whole message's bytes).
inline std::string Fragment(const std::string& message, uint32_t k, uint16_t key) {
    const uint32_t total = uint32_t(message.size());
    const uint32_t offset = k * kFrameDataBytes;
    const uint32_t length = std::min<uint32_t>(kFrameDataBytes, total - offset);
    const uint16_t count = uint16_t((total + kFrameDataBytes - 1) / kFrameDataBytes);
    return RawHeader(kFragmentFrameMagic, length, total, offset, key, count) + message.substr(offset, length);
}

inline bool WriteAll(int s, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Exactly n bytes, or fewer when the peer closed.
inline std::string ReadRaw(int s, size_t n) {
    std::string out(n, 0);
    size_t got = 0;
    while (got < n) {
        ssize_t r = recv(s, out.data() + got, n - got, 0);
        if (r <= 0) break;
        got += size_t(r);
    }
    out.resize(got);
    return out;
}

inline uint32_t U32At(const std::string& s, size_t at) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t U16At(const std::string& s, size_t at) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
    return uint16_t(p[0] | p[1] << 8);
}

// What one ReadFrame gave.
struct Read {
    int result = 0;
    std::string message;
    uint32_t headerLength = 0;
    uint32_t frames = 0;
};

inline Read ReadOne(SocketConnection& channel) {
    Read r;
    uint8_t* message = nullptr;
    uint32_t length = 0;
    r.result = channel.ReadFrame(&message, &length, &r.headerLength, &r.frames);
    if (message != nullptr) {
        r.message.assign(reinterpret_cast<char*>(message), length);
        ProgramFree(message);
    }
    return r;
}

// Frames until one completes a message or something goes wrong.
inline Read ReadMessage(SocketConnection& channel) {
    for (;;) {
        Read r = ReadOne(channel);
        if (r.result != kFrameNone || r.headerLength == 0) return r;
    }
}

} // namespace frametest
