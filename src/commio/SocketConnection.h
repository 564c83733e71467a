// The socket channel of one messenger connection: it opens and closes the connection's socket, sends
// one SDK message as a run of frames and gives back one whole message at a time to the connection's
// receive loop.
//
// Wire format (every field little-endian, nothing between fields):
// - whole-message frame, header 8 bytes: magic 0xF1FFFFF1, length (u32), then the length bytes of the
//   message;
// - fragment frame, header 20 bytes: magic 0xF9FFFFF1, length (u32, data bytes of this frame), total
//   (u32, the message's length), offset (u32, where the data goes), key (u16, one random value per
//   message), count (u16, the message's number of fragments), then the data.
// A message of at most 2048 bytes goes whole; a longer one in fragments of 2048 bytes (the last one
// shorter), at offsets k * 2048, all with the same key and count. At most 65535 fragments.
//
// Every byte read is the peer's: a header off that grid, a total unlike the one its message began
// with, a whole frame of length 0 and any length or total above the message cap are refused before
// anything is allocated or written (-15); the connection then reconnects. Each partly received message
// remembers which fragments it holds, so a repeated fragment is read and dropped and never completes
// a message with a gap.
//
// Threads: ReadFrame and what it calls run only on the connection's receive thread (the reassembly list
// and the spill have no lock). SendMessage may be called from several threads at once; the send lock
// keeps a run of whole frames together, so fragments of two messages may interleave between runs.
#pragma once

#include <cstdint>

#include "commio/CommioSockets.h"
#include "commio/MessageLimits.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"

struct iovec;

constexpr uint32_t kWholeFrameMagic = 0xF1FFFFF1u;
constexpr uint32_t kFragmentFrameMagic = 0xF9FFFFF1u;
constexpr uint32_t kWholeFrameHeaderBytes = 8;
constexpr uint32_t kFragmentFrameHeaderBytes = 20;
constexpr uint32_t kFrameDataBytes = 2048;
constexpr uint32_t kMaxFragments = 65535;
// Keys are drawn modulo this.
constexpr uint32_t kFragmentKeyModulus = 65535;
constexpr int kReadAttempts = 360;
// A partly received message idle longer than this goes when another fragment arrives.
constexpr uint32_t kReassemblyStaleMs = 30000;
// Frames handed to the system with one call (and one hold of the send lock) on a stream: 64 KiB of
// data. Other senders' frames interleave between such runs.
constexpr uint32_t kFramesPerSend = 128;
// The bytes all channels of the process together may hold for messages still arriving (whole frames
// being read and partly received fragmented messages): a frame or message that would pass it is
// refused, so that many peers each stating a large message cannot take the memory between them.
constexpr uint64_t kMaxReceivingBytesAll = 4ull * kMaxSdkMessageBytes;
// Writability waits in a row without progress after which a peer counts as not reading.
constexpr int kWriteStallWaits = 10;

// Protocols of Open.
constexpr int kProtocolUdp = 1;
constexpr int kProtocolTcp = 2;

// Results of the channel.
constexpr int kFrameComplete = 1;
constexpr int kFrameNone = 0;
constexpr int kFrameSelectFailed = -10;
constexpr int kFrameReceiveFailed = -11;
constexpr int kFrameIncomplete = -13;
constexpr int kFrameNoMemory = -14;
constexpr int kFrameRefused = -15;
constexpr int kFrameSendFailed = -16;

// The program's record of a frame header; a whole-message frame fills only magic and length, the rest
// keeps total 0, offset 0, key 0, count 1.
struct FrameHeader {
    uint32_t magic = kWholeFrameMagic;
    uint32_t length = 0;
    uint32_t total = 0;
    uint32_t offset = 0;
    uint16_t key = 0;
    uint16_t count = 1;
};

// Writes the header's wire form (8 or 20 bytes by its magic) into out; the bytes written.
uint32_t EncodeFrameHeader(const FrameHeader& header, uint8_t* out);

// One partly received fragmented message.
struct FrameReassembly {
    FrameReassembly() = default;
    ~FrameReassembly();
    FrameReassembly(const FrameReassembly&) = delete;
    FrameReassembly& operator=(const FrameReassembly&) = delete;

    uint8_t* data = nullptr; // total bytes, owned until the message is complete
    uint32_t total = 0;
    uint32_t lastTick = 0;
    uint16_t received = 0;
    uint16_t key = 0;
    uint16_t count = 0;
    uint8_t* held = nullptr; // one bit per fragment, set once stored
    uint32_t counted = 0;    // bytes counted against kMaxReceivingBytesAll until the entry goes
};

class SocketConnection {
public:
    static constexpr int32_t kReadWaitSeconds = 1;
    static constexpr int32_t kWriteWaitSeconds = 1;
    static constexpr uint32_t kReassemblyGrowBy = 4;

    SocketConnection();
    virtual ~SocketConnection();
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // Protocol 1 opens a UDP socket (UDPConnect: bound to the port, connected to host at the port),
    // 2 a TCP socket (TCPConnect with the options). Unless the options ask for an asynchronous connect
    // the old socket is closed first. The result is left in Socket() (-1 on failure). A new socket
    // starts a new stream: partly received messages of the old one are dropped.
    void Open(int protocol, const char* host, int32_t port, const SocketConnectOptions* options);
    void Close();

    // One frame. 1: *message (the caller frees it with ProgramFree) holds the complete message of
    // *length bytes that came in *frames frames; 0: nothing arrived within one read wait, or a fragment
    // was stored and its message is not complete yet; else a negative result. *headerLength is 8 or 20
    // for the last frame read. Outputs are cleared on entry; any may be null.
    int ReadFrame(uint8_t** message, uint32_t* length, uint32_t* headerLength, uint32_t* frames);
    // Exactly n bytes into buffer: 1; with returnIfIdle, 0 when nothing arrived within the first wait;
    // -10, -11 or -13.
    int ReadExact(void* buffer, uint32_t n, bool returnIfIdle);
    // One frame header: 1, 0 (idle), -10, -11 or -13.
    int ReadFrameHeader(FrameHeader* header);
    // Position of the entry of this fragment's message, or -1; drops entries idle past the stale limit.
    int FindReassembly(const FrameHeader& header);

    // Sends one message as frames; the message bytes sent or a negative result. *frames gets the frames
    // the message needs (0 when more than 65535: nothing is sent, result 0). Without an open socket a UDP
    // socket is opened for this message only, bound to port and connected to host at it.
    int32_t SendMessage(const void* message, uint32_t length, const char* host, int32_t port,
                        uint32_t* frames);
    // All n bytes to socket: n, 0 for nothing to write, -10 when a wait fails, -16 when sending fails or
    // the peer has taken nothing through kWriteStallWaits waits in a row.
    int32_t Write(int socket, const void* buffer, uint32_t n);

    int Socket() const { return m_socket; }
    // Takes a socket opened elsewhere (one the accept thread handed over); the old one is closed. A new
    // stream: partly received messages are dropped.
    void Attach(int socket);
    void SetReadWait(int32_t seconds, int32_t microseconds);
    // The largest frame or fragmented message taken from now on (at most the message cap); a larger one
    // is refused before anything is allocated for it. Receive thread only.
    void SetMessageLimit(uint32_t bytes);
    // A frame still incomplete when the tick clock reaches tick is given up (-13); off: none is.
    void SetGiveUpTick(bool on, uint32_t tick);
    // Bytes every channel of the process holds for messages still arriving.
    static uint64_t ReceivingBytesAll();
    // Tests shorten the wait of one write attempt.
    void SetWriteWait(int32_t seconds, int32_t microseconds);
    uint32_t ReassemblyCount() const { return m_reassembly.Count(); }
    // Bytes held by partly received messages.
    uint64_t ReassemblyBytes() const;

private:
    // Reads a fragment's data into its place and, when the following fragments of its message come
    // right behind it, theirs too; marks what it stored. 1, or the failure of a read.
    int ReadFragmentRun(FrameReassembly& entry, const FrameHeader& header);
    // Bytes read ahead that belong to later frames, taken before the socket is read again.
    uint32_t TakeSpill(uint8_t* out, uint32_t n);
    void SpillFrom(const struct iovec* parts, int count, int from, uint64_t bytes);
    void ClearSpill();
    // Write of several buffers as one run of bytes.
    int32_t WriteParts(int socket, struct iovec* parts, int count);
    int ReadFragment(const FrameHeader& header, uint8_t** message, uint32_t* length, uint32_t* frames);
    // Draws the next message key.
    uint16_t NextKey();
    void DropReassembly(int position);

    static constexpr uint32_t kSpillBytes = kFramesPerSend * (kFragmentFrameHeaderBytes + kFrameDataBytes);

    CritSectionLock m_sendLock;
    // Bytes a speculative read took that were not the fragments it guessed (receive thread only).
    uint8_t* m_spill = nullptr;
    uint32_t m_spillStart = 0;
    uint32_t m_spillEnd = 0;
    int m_socket = kNoSocket;
    // The socket is a datagram socket: each header is a datagram of its own.
    bool m_datagram = false;
    OwnedPtrArray<FrameReassembly> m_reassembly{kReassemblyGrowBy};
    uint32_t m_messageLimit = kMaxSdkMessageBytes;
    bool m_giveUp = false;
    uint32_t m_giveUpTick = 0;
    int32_t m_readWaitSeconds = kReadWaitSeconds;
    int32_t m_readWaitMicroseconds = 0;
    int32_t m_writeWaitSeconds = kWriteWaitSeconds;
    int32_t m_writeWaitMicroseconds = 0;
    // Guarded by m_keyLock; seeded from the tick at construction.
    CritSectionLock m_keyLock;
    uint32_t m_keyState;
};
