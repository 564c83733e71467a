/*
 * Runs AckStore through storing, finding and removing, and ScanAckStore through resending,
 * dropping and renewing. Stored builds the messages, Recorder collects what a scan hands out, and
 * a FakeClock set up before the store decides the ages, so limits can be tested to the
 * millisecond. Put answers the place used, which Remove and CopyOut then take. The last test lets
 * two threads change the store while scans run.
 */
#include "LiveMsg/AckStore.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LiveMsg/MsgCompression.h"
#include "LiveMsg/MsgHeader.h"
#include "testsupport/FakeClock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A header followed by 0x5A filler. The length must be at least 16, since the header is written
// into the vector without a further check.
Bytes Stored(uint8_t ackByte, int32_t destination, uint32_t length = 40) {
    Bytes m(length, 0x5A);
    MsgHeader h(0xF1000502, destination);
    h.ackByte = ackByte;
    h.Write(m.data());
    return m;
}

// Copies the bytes during the call, so the tests can compare them later whatever the store does
// with its own. It has no lock: the scans that use it run on the test's main thread.
struct Recorder : AckScanSink {
    void Resend(const uint8_t* message, uint32_t length, int32_t destination) override {
        resent.push_back(Bytes(message, message + length));
        destinations.push_back(destination);
    }
    void LogScan(const char* operation, const AckRecord& record, const uint8_t*, uint32_t) override {
        lines.push_back(std::string(operation) + " " + record.screenName + " " +
                        std::to_string(record.sequence));
    }
    std::vector<Bytes> resent;
    std::vector<int32_t> destinations;
    std::vector<std::string> lines;
};

TEST(AckStore, KeysAndPlaces) {
    testsupport::FakeClock clock(1000);
    AckStore store;
    EXPECT_EQ(store.MaxSequence("a", "d"), -1);
    EXPECT_EQ(store.Put(Stored(4, 1).data(), 40, "a", "d", 3), 0);
    EXPECT_EQ(store.Put(Stored(8, 1).data(), 40, "a", "d", 7), 1);
    EXPECT_EQ(store.Put(Stored(2, 1).data(), 40, "b", "d", 1), 2);
    // The maximum belongs to the pair of names: "a", "d" holds 3 and 7, and the 1 stored under "b"
    // does not count.
    EXPECT_EQ(store.MaxSequence("a", "d"), 7);
    EXPECT_EQ(store.MaxSequence("a", "e"), -1);
    EXPECT_EQ(store.Find("a", "d", 7), 1);
    // Sequence 1 exists, but under "b", so the search must compare the names as well.
    EXPECT_EQ(store.Find("a", "d", 1), -1);
    EXPECT_TRUE(store.Remove(1));
    // The place is already empty, which Remove reports instead of accepting it twice.
    EXPECT_FALSE(store.Remove(1));
    EXPECT_EQ(store.MaxSequence("a", "d"), 3);
    // The first empty place is taken again.
    EXPECT_EQ(store.Put(Stored(10, 1).data(), 40, "a", "d", 9), 1);
    EXPECT_EQ(store.Count(), 3u);
    // Short and non-restoring messages are not stored.
    EXPECT_EQ(store.Put(Stored(1, 1).data(), 15, "a", "d", 0), -1);
    Bytes broken = Stored(1, 1, 40);
    // Byte 13 holds the header flags. The message now claims to be compressed while its body is
    // plain filler, so restoring fails and Put refuses it.
    broken[13] = MSGFLAG_COMPRESSED;
    EXPECT_EQ(store.Put(broken.data(), 40, "a", "d", 0), -1);
    store.Clear();
    EXPECT_EQ(store.Count(), 0u);
}

TEST(AckStore, ACompressedMessageIsStoredRestored) {
    AckStore store;
    Bytes plain = Stored(5, 2, 2000);
    for (size_t i = 16; i < plain.size(); ++i)
        plain[i] = uint8_t("ack"[i % 3]);
    // 24 is the 16-byte header plus the two 32-bit words in front of the compressed data.
    Bytes packed(24 + MsgCompressCapacity(2000));
    packed.resize(MsgCompressInto(plain.data(), 2000, packed.data(), uint32_t(packed.size())));
    ASSERT_FALSE(packed.empty());
    ASSERT_EQ(store.Put(packed.data(), uint32_t(packed.size()), "a", "d", 4), 0);
    Bytes out(3000);
    AckRecord r{};
    // CopyOut answers the restored 2000 bytes, not the packed size. The comparison below includes
    // the header, so the compressed flag must be gone too.
    ASSERT_EQ(store.CopyOut(0, out.data(), 3000, &r), 2000u);
    out.resize(2000);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(r.sequence, 4);
}

TEST(AckStore, ScanResendsAfterFiveMinutesAndDropsAfterAnHour) {
    testsupport::FakeClock clock(1000);
    AckStore store;
    const Bytes message = Stored(4, 9);
    store.Put(message.data(), 40, "a", "d", 3);
    Recorder sink;
    clock.Advance(kAckResendMs - 1);
    ScanAckStore(store, clock.NowMs(), kAckResendMs, kAckMaximumAgeMs, sink);
    EXPECT_TRUE(sink.resent.empty());
    clock.Advance(1);
    ScanAckStore(store, clock.NowMs(), kAckResendMs, kAckMaximumAgeMs, sink);
    ASSERT_EQ(sink.resent.size(), 1u);
    EXPECT_EQ(sink.resent[0], message); // ackByte kept: the connection will not store it again
    EXPECT_EQ(sink.destinations[0], 9);
    EXPECT_EQ(store.Count(), 1u);
    // Its time was renewed: not again at once.
    ScanAckStore(store, clock.NowMs(), kAckResendMs, kAckMaximumAgeMs, sink);
    EXPECT_EQ(sink.resent.size(), 1u);
    // The clock stood at kAckResendMs after the store, so this brings the age to exactly
    // kAckMaximumAgeMs. The resend renewed the last send time but not the first, otherwise the
    // message would survive this scan.
    clock.Advance(kAckMaximumAgeMs - kAckResendMs);
    ScanAckStore(store, clock.NowMs(), kAckResendMs, kAckMaximumAgeMs, sink);
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"RsndAckMsg a 3", "DelMsg a 3"}));
}

TEST(AckStore, AfterATickWrapTheTimeIsRenewedInsteadOfAResend) {
    testsupport::FakeClock clock(0xFFFFFF00u);
    AckStore store;
    store.Put(Stored(1, 1).data(), 40, "a", "d", 0);
    // 0xFFFFFF00 + 0x200 wraps to 0x100, so the current tick is below the stored one although just
    // 512 ms have passed.
    clock.Advance(0x200); // wraps
    Recorder sink;
    ScanAckStore(store, clock.NowMs(), kAckResendMs, kAckMaximumAgeMs, sink);
    EXPECT_TRUE(sink.resent.empty());
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"UpdateTS a 0"}));
    AckRecord r{};
    // A null buffer of length 0 still gets the record filled in, which is enough to look at the
    // times.
    store.CopyOut(0, nullptr, 0, &r);
    EXPECT_EQ(r.lastSend, clock.NowMs());
    EXPECT_EQ(r.firstStored, 0xFFFFFF00u);
}

} // namespace

namespace {

// Connection threads store and remove while the monitor thread scans.
TEST(AckStoreConcurrent, StoreAndRemoveDuringScans) {
    testsupport::FakeClock clock(1000);
    AckStore store;
    constexpr int kRounds = 500;
    std::vector<std::thread> senders;
    for (int s = 0; s < 2; ++s) {
        senders.emplace_back([&store, s] {
            const std::string name = "peer" + std::to_string(s);
            for (int i = 0; i < kRounds; ++i) {
                const Bytes m = Stored(uint8_t(i % 128 + 1), s);
                store.Put(m.data(), 40, name.c_str(), "d", i % 128);
                // Looks 64 sequences away, so removal trails storing: round 64 stores 64 and looks
                // for 0. In the first 64 rounds there is nothing to find, and later a scan may
                // have dropped the message already.
                const int32_t at = store.Find(name.c_str(), "d", (i + 64) % 128);
                if (at >= 0) store.Remove(at);
            }
        });
    }
    Recorder sink;
    for (int i = 0; i < 50; ++i) {
        // A full resend interval passes before every scan, so messages stored earlier are due
        // while the senders are still busy.
        clock.Advance(kAckResendMs);
        ScanAckStore(store, clock.NowMs(), kAckResendMs, kAckMaximumAgeMs, sink);
    }
    // The threads hold a reference to the store, and destroying a std::thread that was not joined
    // ends the program.
    for (std::thread& t : senders)
        t.join();
    // Holds for every interleaving: sequences are taken modulo 128, and an empty result is -1.
    EXPECT_LE(store.MaxSequence("peer0", "d"), 127);
}

} // namespace
