#include "commio/SocketConnection.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "FrameTestSupport.h"
#include "dqorutil/CHeap.h"
#include "testsupport/FakeClock.h"

using namespace frametest;

namespace {

class SocketConnectionTest : public commiotest::CommioFixture {
protected:
    // A receiving channel on the server end; the raw client end writes to it.
    void SetUp() override {
        CommioFixture::SetUp();
        m_receiver.Attach(m_pair.TakeServer());
    }
    void Send(const std::string& bytes) { ASSERT_TRUE(WriteAll(m_pair.client, bytes)); }
    // The writer closes: what is left on the stream can never be completed.
    void CloseWriter() {
        close(m_pair.client);
        m_pair.client = -1;
    }

    TcpPair m_pair;
    SocketConnection m_receiver;
};

// How long a peer waits for the end of a stream that is closed at once: generous, for busy machines.
constexpr int kEndWaitMs = 10000;

uint64_t g_largestAsked = 0;
bool RecordSize(size_t size) {
    g_largestAsked = std::max<uint64_t>(g_largestAsked, size);
    return true;
}

// The sizes of the channel's allocations go to RecordSize while it lives. The hook sees the process
// heap only, and outside sanitizer builds the program heap's pools serve most blocks (a large one as a
// block of its own): with the pools off for the while, every allocation the channel makes is seen in
// every build.
class WatchedAllocations {
public:
    WatchedAllocations() : m_pools(CHeap::PoolsInUse()) {
        CHeap::SetPoolsInUse(false);
        CHeap::SetProcessHeapFaultHook(&RecordSize);
    }
    ~WatchedAllocations() {
        CHeap::SetProcessHeapFaultHook(nullptr);
        CHeap::SetPoolsInUse(m_pools);
    }

private:
    bool m_pools;
};

// A datagram socket on a loopback address of its own (a channel's datagram socket takes the peer's port
// on every address), and its port.
int DatagramPeer(const char* address, int* port) {
    int r = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(r, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local = commiotest::Loopback(0, address);
    if (bind(r, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(r);
        return -1;
    }
    *port = commiotest::LocalPort(r);
    return r;
}

// The descriptors the process holds open.
int OpenDescriptors() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++n;
        closedir(dir);
    }
    return n;
}

// A peer that is slow: the bytes go in pieces with a pause before each, each pause longer than the
// waits it is meant to outlast.
void WriteInPieces(int socket, const std::string& bytes, size_t pieces, std::chrono::milliseconds pause) {
    const size_t step = (bytes.size() + pieces - 1) / pieces;
    for (size_t at = 0; at < bytes.size(); at += step) {
        std::this_thread::sleep_for(pause);
        if (!WriteAll(socket, bytes.substr(at, step))) return;
    }
}

} // namespace

TEST_F(SocketConnectionTest, AMessageOf2048GoesWholeAnd2049InTwoFragmentsOfOneKey) {
    SocketConnection sender;
    TcpPair pair;
    sender.Attach(pair.TakeClient());
    const std::string m = Pattern(2049);
    uint32_t frames = 9;
    ASSERT_EQ(sender.SendMessage(m.data(), 2048, nullptr, 0, &frames), 2048);
    EXPECT_EQ(frames, 1u);
    std::string raw = ReadRaw(pair.server, 8 + 2048);
    EXPECT_EQ(U32At(raw, 0), kWholeFrameMagic);
    EXPECT_EQ(U32At(raw, 4), 2048u);
    EXPECT_EQ(raw.substr(8), m.substr(0, 2048));

    ASSERT_EQ(sender.SendMessage(m.data(), 2049, nullptr, 0, &frames), 2049);
    EXPECT_EQ(frames, 2u);
    raw = ReadRaw(pair.server, 20 + 2048 + 20 + 1);
    ASSERT_EQ(raw.size(), 20u + 2048 + 20 + 1);
    const size_t second = 20 + 2048;
    for (size_t at : {size_t(0), second}) {
        EXPECT_EQ(U32At(raw, at), kFragmentFrameMagic);
        EXPECT_EQ(U32At(raw, at + 8), 2049u) << "total";
        EXPECT_EQ(U16At(raw, at + 18), 2u) << "count";
        EXPECT_LT(U16At(raw, at + 16), 65535u) << "key";
    }
    EXPECT_EQ(U32At(raw, 4), 2048u);
    EXPECT_EQ(U32At(raw, 12), 0u);
    EXPECT_EQ(U32At(raw, second + 4), 1u);
    EXPECT_EQ(U32At(raw, second + 12), 2048u);
    EXPECT_EQ(U16At(raw, 16), U16At(raw, second + 16)) << "one key per message";
    EXPECT_EQ(raw.substr(20, 2048) + raw.substr(second + 20), m);
}

TEST_F(SocketConnectionTest, NothingIsSentForAnEmptyMessageOrOneThatNeedsTooManyFrames) {
    SocketConnection sender;
    TcpPair pair;
    sender.Attach(pair.TakeClient());
    const char byte = 'x';
    uint32_t frames = 9;
    EXPECT_EQ(sender.SendMessage(&byte, 0, nullptr, 0, &frames), 0);
    EXPECT_EQ(frames, 0u);
    frames = 9;
    // 65536 frames: the length alone decides, no byte of it is read.
    EXPECT_EQ(sender.SendMessage(&byte, 65535u * 2048u + 1u, nullptr, 0, &frames), 0);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(SocketSelect(pair.server, kSelectRead, 0, 0), 0) << "nothing on the stream";
}

TEST_F(SocketConnectionTest, ConcurrentMessagesRoundTripByteForByte) {
    SocketConnection sender;
    TcpPair pair;
    sender.Attach(pair.TakeClient());
    SocketConnection receiver;
    receiver.Attach(pair.TakeServer());
    struct Case {
        size_t bytes;
        uint32_t frames;
        uint32_t headerLength;
    } cases[] = {{1, 1, 8}, {2048, 1, 8}, {2049, 2, 20}, {5u << 20, 2560, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string m = Pattern(c.bytes, uint32_t(c.bytes));
        int32_t sent = 0;
        // The reader must drain while the writer writes: 5 MB do not fit the socket's buffers.
        std::thread writer(
            [&] { sent = sender.SendMessage(m.data(), uint32_t(m.size()), nullptr, 0, nullptr); });
        Read r = ReadMessage(receiver);
        writer.join();
        EXPECT_EQ(sent, int32_t(c.bytes));
        ASSERT_EQ(r.result, kFrameComplete);
        EXPECT_TRUE(r.message == m);
        EXPECT_EQ(r.frames, c.frames);
        EXPECT_EQ(r.headerLength, c.headerLength);
    }
    EXPECT_EQ(receiver.ReassemblyCount(), 0u);
}

TEST_F(SocketConnectionTest, ShuffledAndInterleavedFragmentsReassembleApart) {
    const std::string a = Pattern(3 * 2048, 1);
    const std::string b = Pattern(2 * 2048 + 100, 2);
    // b's fragment 2 is its last to arrive; a completes first.
    Send(Fragment(b, 2, 9) + Fragment(a, 2, 7) + Fragment(a, 0, 7) + Fragment(b, 0, 9) + Fragment(a, 1, 7) +
         Fragment(b, 1, 9));
    for (int i = 0; i < 4; ++i) {
        Read r = ReadOne(m_receiver);
        ASSERT_EQ(r.result, kFrameNone) << i;
        EXPECT_EQ(r.headerLength, 20u);
        EXPECT_EQ(r.frames, 0u);
    }
    Read r = ReadOne(m_receiver);
    ASSERT_EQ(r.result, kFrameComplete);
    EXPECT_TRUE(r.message == a);
    EXPECT_EQ(r.frames, 3u);
    r = ReadOne(m_receiver);
    ASSERT_EQ(r.result, kFrameComplete);
    EXPECT_TRUE(r.message == b);
    EXPECT_EQ(m_receiver.ReassemblyCount(), 0u);
}

TEST_F(SocketConnectionTest, FramesOfAnotherMessageInsideARunAreReadOnTheirOwn) {
    // The reader takes the fragments that follow one in a single read when they are already there; a
    // frame of another message, or a repeat, in the middle of the run must still be read as itself.
    const std::string a = Pattern(10 * 2048 - 5, 1), b = Pattern(300, 2), c = Pattern(2 * 2048, 3);
    std::string run;
    for (uint32_t k = 0; k < 5; ++k)
        run += Fragment(a, k, 1);
    run += Whole(b) + Fragment(c, 0, 3);
    for (uint32_t k = 5; k < 8; ++k)
        run += Fragment(a, k, 1);
    run += Fragment(a, 6, 1) + Fragment(c, 1, 3) + Fragment(a, 8, 1) + Fragment(a, 9, 1);
    Send(run);
    std::vector<std::string> messages;
    for (int reads = 0; reads < 40 && messages.size() < 3; ++reads) {
        Read r = ReadOne(m_receiver);
        ASSERT_GE(r.result, 0) << reads;
        if (r.result == kFrameComplete) messages.push_back(r.message);
    }
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(messages[0] == b);
    EXPECT_TRUE(messages[1] == c);
    EXPECT_TRUE(messages[2] == a);
    EXPECT_EQ(m_receiver.ReassemblyCount(), 0u);
    EXPECT_EQ(SocketSelect(m_receiver.Socket(), kSelectRead, 0, 0), 0) << "every byte taken";
}

TEST_F(SocketConnectionTest, AFragmentCountOfOneCompletesAtOnce) {
    const std::string m = Pattern(100);
    Send(Fragment(m, 0, 3));
    Read r = ReadOne(m_receiver);
    EXPECT_EQ(r.result, kFrameComplete);
    EXPECT_TRUE(r.message == m);
    EXPECT_EQ(r.frames, 1u);
    EXPECT_EQ(r.headerLength, 20u);
}

TEST_F(SocketConnectionTest, ARepeatedFragmentIsDroppedAndNeverCompletesAMessageWithAGap) {
    const std::string m = Pattern(3 * 2048);
    std::string forged = Fragment(m, 0, 4);
    forged.back() ^= 0x55;
    Send(Fragment(m, 0, 4) + forged + Fragment(m, 1, 4));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadOne(m_receiver).result, kFrameNone) << i;
    EXPECT_EQ(m_receiver.ReassemblyCount(), 1u);
    Send(Fragment(m, 2, 4));
    Read r = ReadOne(m_receiver);
    ASSERT_EQ(r.result, kFrameComplete);
    EXPECT_TRUE(r.message == m) << "the first copy of fragment 0 stays";
    EXPECT_EQ(r.frames, 3u);
}

TEST_F(SocketConnectionTest, AnEntryIdleLongerThan30000MsGoesWhenAnotherFragmentArrives) {
    testsupport::FakeClock clock(1000);
    SocketConnection receiver;
    TcpPair pair;
    receiver.Attach(pair.TakeServer());
    const std::string a = Pattern(2 * 2048, 1), b = Pattern(2 * 2048, 2), c = Pattern(2 * 2048, 3);
    ASSERT_TRUE(WriteAll(pair.client, Fragment(a, 0, 1)));
    ASSERT_EQ(ReadOne(receiver).result, kFrameNone);
    // 30000 ms idle: it stays.
    clock.Advance(30000);
    ASSERT_TRUE(WriteAll(pair.client, Fragment(b, 0, 2)));
    ASSERT_EQ(ReadOne(receiver).result, kFrameNone);
    EXPECT_EQ(receiver.ReassemblyCount(), 2u);
    // One more: a, untouched for 30001 ms, goes; b (30001 - 30000 = 1 ms) stays.
    clock.Advance(1);
    ASSERT_TRUE(WriteAll(pair.client, Fragment(c, 0, 3)));
    ASSERT_EQ(ReadOne(receiver).result, kFrameNone);
    EXPECT_EQ(receiver.ReassemblyCount(), 2u);
    ASSERT_TRUE(WriteAll(pair.client, Fragment(b, 1, 2) + Fragment(a, 1, 1)));
    Read r = ReadOne(receiver);
    ASSERT_EQ(r.result, kFrameComplete);
    EXPECT_TRUE(r.message == b);
    EXPECT_EQ(ReadOne(receiver).result, kFrameNone) << "a starts again from its second fragment";
}

TEST_F(SocketConnectionTest, AnEntryWhoseTickLiesAheadStartsItsIdleTimeAgain) {
    testsupport::FakeClock clock(50000);
    const std::string a = Pattern(2 * 2048, 1), b = Pattern(2 * 2048, 2);
    Send(Fragment(a, 0, 1));
    ASSERT_EQ(ReadOne(m_receiver).result, kFrameNone);
    // The tick wrapped: now is below the entry's tick.
    clock.Set(100);
    Send(Fragment(b, 0, 2));
    ASSERT_EQ(ReadOne(m_receiver).result, kFrameNone);
    clock.Advance(30000);
    Send(Fragment(b, 1, 2));
    EXPECT_EQ(ReadOne(m_receiver).result, kFrameComplete);
    EXPECT_EQ(m_receiver.ReassemblyCount(), 1u) << "a was 30000 ms idle from the wrap, not more";
}

TEST_F(SocketConnectionTest, AnIdleChannelAnswersNothingAfterOneWait) {
    m_receiver.SetReadWait(0, 10000);
    uint8_t* message = reinterpret_cast<uint8_t*>(this);
    uint32_t length = 9, headerLength = 9, frames = 9;
    EXPECT_EQ(m_receiver.ReadFrame(&message, &length, &headerLength, &frames), kFrameNone);
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(length + headerLength + frames, 0u);
}

TEST_F(SocketConnectionTest, FramesOffTheGridOrOverTheCapAreRefusedBeforeAnyAllocation) {
    constexpr uint32_t kCap = kMaxSdkMessageBytes;
    const uint16_t countOf5000 = 3;
    struct Case {
        const char* what;
        std::string header;
    } cases[] = {
        {"unknown magic", RawHeader(0x12345678u, 16)},
        {"whole frame of length 0", RawHeader(kWholeFrameMagic, 0)},
        {"whole frame of 0xFFFFFFFF", RawHeader(kWholeFrameMagic, 0xFFFFFFFFu)},
        {"whole frame over the cap", RawHeader(kWholeFrameMagic, kCap + 1)},
        {"total over the cap",
         RawHeader(kFragmentFrameMagic, 2048, kCap + 1, 0, 1, uint16_t((kCap + 1 + 2047) / 2048))},
        {"total 0", RawHeader(kFragmentFrameMagic, 0, 0, 0, 1, 0)},
        {"offset off the grid", RawHeader(kFragmentFrameMagic, 2048, 5000, 100, 1, countOf5000)},
        {"offset past the end", RawHeader(kFragmentFrameMagic, 904, 5000, 6144, 1, countOf5000)},
        {"short fragment inside", RawHeader(kFragmentFrameMagic, 1000, 5000, 0, 1, countOf5000)},
        {"long last fragment", RawHeader(kFragmentFrameMagic, 2048, 5000, 4096, 1, countOf5000)},
        {"count unlike the total's", RawHeader(kFragmentFrameMagic, 2048, 5000, 0, 1, 2)},
        {"length 0xFFFFFFFF", RawHeader(kFragmentFrameMagic, 0xFFFFFFFFu, 5000, 0, 1, countOf5000)},
    };
    WatchedAllocations watched;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TcpPair pair;
        SocketConnection receiver;
        receiver.Attach(pair.TakeServer());
        ASSERT_TRUE(WriteAll(pair.client, c.header + "next"));
        g_largestAsked = 0;
        EXPECT_EQ(ReadOne(receiver).result, kFrameRefused);
        EXPECT_LT(g_largestAsked, 4096u);
        EXPECT_EQ(receiver.ReassemblyCount(), 0u);
        // Nothing after the header was read.
        uint8_t rest[4] = {};
        EXPECT_EQ(recv(receiver.Socket(), rest, 4, MSG_DONTWAIT), 4);
    }
}

TEST_F(SocketConnectionTest, ATotalUnlikeItsEntrysOrOpenBuffersOverTheCapAreRefused) {
    const std::string m = Pattern(5000);
    Send(Fragment(m, 0, 1));
    ASSERT_EQ(ReadOne(m_receiver).result, kFrameNone);
    // Same key and count (4097 also needs 3 fragments), another total.
    Send(RawHeader(kFragmentFrameMagic, 2048, 4097, 2048, 1, 3));
    EXPECT_EQ(ReadOne(m_receiver).result, kFrameRefused);
    EXPECT_EQ(m_receiver.ReassemblyCount(), 0u) << "the entry can no longer be trusted";

    // Two messages of 20 MiB each would hold 40 MiB open together.
    const uint32_t big = 20u << 20;
    const uint16_t count = uint16_t(big / 2048);
    TcpPair pair;
    SocketConnection receiver;
    receiver.Attach(pair.TakeServer());
    std::optional<WatchedAllocations> watched(std::in_place);
    g_largestAsked = 0;
    ASSERT_TRUE(WriteAll(pair.client,
                         RawHeader(kFragmentFrameMagic, 2048, big, 0, 1, count) + std::string(2048, 'a')));
    ASSERT_EQ(ReadOne(receiver).result, kFrameNone);
    EXPECT_EQ(g_largestAsked, uint64_t(big)) << "the hook sees the buffer of an accepted entry";
    g_largestAsked = 0;
    ASSERT_TRUE(WriteAll(pair.client, RawHeader(kFragmentFrameMagic, 2048, big, 0, 2, count)));
    EXPECT_EQ(ReadOne(receiver).result, kFrameRefused);
    EXPECT_LT(g_largestAsked, 4096u);
    watched.reset();
    EXPECT_EQ(receiver.ReassemblyBytes(), uint64_t(big));
}

TEST_F(SocketConnectionTest, FramesCutAnywhereAreIncompleteAndDropOnlyTheirOwnEntry) {
    m_receiver.SetReadWait(0, 10000);
    const std::string a = Pattern(2 * 2048, 1), b = Pattern(2 * 2048, 2);
    Send(Fragment(a, 0, 1));
    ASSERT_EQ(ReadOne(m_receiver).result, kFrameNone);
    // b's first fragment cut inside its data.
    Send(Fragment(b, 0, 2).substr(0, 20 + 1000));
    CloseWriter();
    EXPECT_EQ(ReadOne(m_receiver).result, kFrameIncomplete);
    EXPECT_EQ(m_receiver.ReassemblyCount(), 1u) << "a's entry stays";

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"inside the first 8 bytes", Whole("abcdef").substr(0, 5)},
        {"inside a fragment's header", Fragment(a, 0, 1).substr(0, 12)},
        {"inside a whole frame's data", Whole(Pattern(100)).substr(0, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TcpPair pair;
        SocketConnection receiver;
        receiver.Attach(pair.TakeServer());
        receiver.SetReadWait(0, 10000);
        ASSERT_TRUE(WriteAll(pair.client, c.bytes));
        close(pair.client);
        pair.client = -1;
        EXPECT_EQ(ReadOne(receiver).result, kFrameIncomplete);
    }
}

TEST_F(SocketConnectionTest, AFailedReceiveIsLoggedAsRead) {
    testsupport::FakeClock clock;
    clock.SetUtcSeconds(9 * 3600 + 5 * 60 + 7);
    StartModule(true);
    // The peer resets the connection: the receive fails with ECONNRESET.
    Send(Whole(Pattern(100)).substr(0, 20));
    linger reset{1, 0};
    setsockopt(m_pair.client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    CloseWriter();
    EXPECT_EQ(ReadOne(m_receiver).result, kFrameReceiveFailed);
    EXPECT_EQ(LogText(),
              "Error  9:05:07 WinSock Error Read 10054 " + std::to_string(m_receiver.Socket()) + " -1\n");
}

TEST_F(SocketConnectionTest, APeerThatStopsReadingGivesASendFailureAfterTheBoundedWait) {
    SocketConnection sender;
    TcpPair pair;
    sender.Attach(pair.TakeClient());
    sender.SetWriteWait(0, 10000);
    const std::string m = Pattern(16u << 20);
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(sender.SendMessage(m.data(), uint32_t(m.size()), nullptr, 0, nullptr), kFrameSendFailed);
    // Ten waits of 10 ms in a row, however busy the machine: far below a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
}

TEST_F(SocketConnectionTest, OverUdpTheSocketIsConnectedToTheHostAndPortTheMessageGoesTo) {
    // The receiver on a loopback address of its own; the sender's one-time socket is bound to the same
    // port on every address.
    int port = 0;
    const int r = DatagramPeer("127.0.0.2", &port);
    ASSERT_GE(r, 0);
    SocketConnection receiver;
    receiver.Attach(r);
    SocketConnection sender;
    for (size_t bytes : {size_t(1), size_t(2049)}) {
        SCOPED_TRACE(bytes);
        const std::string m = Pattern(bytes);
        ASSERT_EQ(sender.SendMessage(m.data(), uint32_t(m.size()), "127.0.0.2", port, nullptr),
                  int32_t(bytes));
        Read got = ReadMessage(receiver);
        ASSERT_EQ(got.result, kFrameComplete);
        EXPECT_TRUE(got.message == m);
    }
    EXPECT_EQ(sender.Socket(), kNoSocket) << "the one-time socket is closed again";

    sender.Open(kProtocolUdp, "127.0.0.2", port, nullptr);
    ASSERT_GE(sender.Socket(), 0);
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    ASSERT_EQ(getpeername(sender.Socket(), reinterpret_cast<sockaddr*>(&peer), &size), 0);
    EXPECT_EQ(ntohs(peer.sin_port), port);
    EXPECT_EQ(ntohl(peer.sin_addr.s_addr), 0x7F000002u);
}

TEST_F(SocketConnectionTest, OpenAndCloseATcpChannel) {
    commiotest::BoundTcp listener(true);
    SocketConnection channel;
    SocketConnectOptions options;
    options.asynchronous = 0;
    channel.Open(kProtocolTcp, "127.0.0.1", listener.Port(), &options);
    EXPECT_GE(channel.Socket(), 0);
    channel.Close();
    EXPECT_EQ(channel.Socket(), kNoSocket);
    commiotest::BoundTcp refusing(false);
    channel.Open(kProtocolTcp, "127.0.0.1", refusing.Port(), &options);
    EXPECT_EQ(channel.Socket(), kNoSocket);
    channel.Open(3, "127.0.0.1", listener.Port(), &options);
    EXPECT_EQ(channel.Socket(), kNoSocket);
}

// A channel lets go of the sockets it no longer uses: Open on an open channel closes the one it had
// (its peer sees the end), and the one-time datagram socket of a send without a channel is closed again.
TEST_F(SocketConnectionTest, AChannelClosesTheSocketsItNoLongerUses) {
    TcpPair pair;
    SocketConnection channel;
    channel.Attach(pair.TakeServer());
    int port = 0;
    const int r = DatagramPeer("127.0.0.2", &port);
    ASSERT_GE(r, 0);
    channel.Open(kProtocolUdp, "127.0.0.2", port, nullptr);
    ASSERT_GE(channel.Socket(), 0);
    char byte = 0;
    pollfd end{pair.client, POLLIN, 0};
    EXPECT_EQ(poll(&end, 1, kEndWaitMs), 1);
    EXPECT_EQ(recv(pair.client, &byte, 1, MSG_DONTWAIT), 0) << "the stream the channel had is closed";

    channel.Close();
    SocketConnection oneTime;
    const std::string m = Pattern(100);
    const int before = OpenDescriptors();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(oneTime.SendMessage(m.data(), uint32_t(m.size()), "127.0.0.2", port, nullptr), 100);
    EXPECT_EQ(OpenDescriptors(), before);
    close(r);
}

// A frame whose bytes come in pieces, each after more than one read wait, is read whole: the waits a
// read may take are many more than such a peer needs (a few seconds of them here).
TEST_F(SocketConnectionTest, ConcurrentFrameWhoseBytesTakeManyWaitsIsReadWhole) {
    m_receiver.SetReadWait(0, 20000);
    const std::string m = Pattern(4000);
    const std::string frame = Whole(m);
    Send(frame.substr(0, kWholeFrameHeaderBytes + 1));
    std::thread writer(WriteInPieces, m_pair.client, frame.substr(kWholeFrameHeaderBytes + 1), 6,
                       std::chrono::milliseconds(50));
    const Read got = ReadOne(m_receiver);
    writer.join();
    ASSERT_EQ(got.result, kFrameComplete);
    EXPECT_TRUE(got.message == m);
}

// A peer that reads slowly, pausing for more than one write wait between its reads but far less than
// the waits a sender allows, gets the whole message.
TEST_F(SocketConnectionTest, ConcurrentPeerThatReadsSlowlyGetsTheWholeMessage) {
    TcpPair pair;
    const int small = 16 * 1024;
    setsockopt(pair.client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(pair.server, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    SocketConnection sender;
    sender.Attach(pair.TakeClient());
    sender.SetWriteWait(0, 100000);
    const std::string m = Pattern(256 * 1024);
    std::string got;
    std::thread reader([&] {
        const size_t chunk = 64 * 1024;
        const size_t wire = m.size() + (m.size() / kFrameDataBytes) * kFragmentFrameHeaderBytes;
        while (got.size() < wire) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            const std::string piece = ReadRaw(pair.server, std::min(chunk, wire - got.size()));
            if (piece.empty()) return;
            got += piece;
        }
    });
    EXPECT_EQ(sender.SendMessage(m.data(), uint32_t(m.size()), nullptr, 0, nullptr), int32_t(m.size()));
    // A sender that gave up ends the reader's wait.
    sender.Close();
    reader.join();
    EXPECT_EQ(got.size(), m.size() + (m.size() / kFrameDataBytes) * kFragmentFrameHeaderBytes);
}
