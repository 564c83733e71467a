/*
 * Checks which messages get compressed, what the packed bytes look like, and that restoring either
 * returns the original message or refuses. Message builds the input, MsgCompressInto packs it
 * behind a 24-byte prefix, and MsgRestoreInto undoes that. Both answer the bytes produced, with 0
 * for a refusal, so the bad-layout tests damage one thing at a time in a good packet and expect 0.
 */
#include "LiveMsg/MsgCompression.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "LiveMsg/MsgHeader.h"
#include "compress/api/CompressBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The generator is seeded with the length, so the "random" bytes are the same on every run. The
// length must cover the 16 header bytes.
Bytes Message(uint32_t length, bool repetitive, uint8_t flags = 0) {
    Bytes m(length);
    MsgHeader h(0xF1000502);
    h.flags = flags;
    h.Write(m.data());
    std::mt19937 random(length);
    for (uint32_t i = kMsgHeaderBytes; i < length; ++i)
        m[i] = repetitive ? uint8_t("abcd"[i % 4]) : uint8_t(random());
    return m;
}

TEST(MsgCompression, Rule) {
    struct Case {
        bool peerAsked;
        uint32_t length;
        uint8_t flags;
        bool compress;
    };
    // The pairs around the limit show that 100 bytes stay plain and 101 are compressed, given that
    // the peer asked. Either compression flag rules it out, while the priority flag makes no
    // difference.
    const Case cases[] = {
        {true, 100, 0, false},
        {true, 101, 0, true},
        {false, 101, 0, false},
        {true, 4000, MSGFLAG_COMPRESSED, false},
        {true, 4000, MSGFLAG_NOT_COMPRESSIBLE, false},
        {true, 4000, MSGFLAG_PRIORITY, true},
    };
    for (const Case& c : cases) {
        const Bytes m = Message(c.length, true, c.flags);
        EXPECT_EQ(MsgShouldCompress(c.peerAsked, m.data(), c.length), c.compress)
            << c.length << " " << int(c.flags);
    }
    EXPECT_FALSE(MsgShouldCompress(true, nullptr, 200));
    // 117 bytes less the header leave a body of 101, and three quarters of that, rounded down, is
    // 75. Lengths without a body give 0 instead of wrapping below zero.
    EXPECT_EQ(MsgCompressCapacity(117), 75u);
    EXPECT_EQ(MsgCompressCapacity(16), 0u);
    EXPECT_EQ(MsgCompressCapacity(0), 0u);
}

TEST(MsgCompression, LayoutRoundTripsThroughTheCompressorsFraming) {
    const Bytes m = Message(5000, true, MSGFLAG_PRIORITY);
    Bytes packed(kMsgCompressedPrefixBytes + MsgCompressCapacity(5000));
    const uint32_t n = MsgCompressInto(m.data(), 5000, packed.data(), uint32_t(packed.size()));
    ASSERT_GT(n, kMsgCompressedPrefixBytes);
    ASSERT_LE(n - kMsgCompressedPrefixBytes, MsgCompressCapacity(5000));
    // The original flags are kept and the compressed flag is added to them.
    EXPECT_EQ(MsgFlags(packed.data()), MSGFLAG_PRIORITY | MSGFLAG_COMPRESSED);
    EXPECT_EQ(msgwire::GetU32(&packed[16]), 5000u - 16);
    EXPECT_EQ(msgwire::GetU32(&packed[20]), 0u);
    // The body is the compressor's own buffer: its decompressor takes it from offset 24.
    Bytes body(5000 - 16);
    ASSERT_EQ(Comp_DecompressBuffer(body.data(), uint32_t(body.size()), &packed[24], n - 24, 0),
              comp::kDecompressOk);
    EXPECT_TRUE(std::equal(body.begin(), body.end(), m.begin() + 16));

    packed.resize(n);
    ASSERT_EQ(MsgRestoredLength(packed.data(), n), 5000u);
    Bytes restored(5000);
    ASSERT_EQ(MsgRestoreInto(packed.data(), n, restored.data(), 5000), 5000u);
    // Includes the header, so restoring must also take the compressed flag off again.
    EXPECT_EQ(restored, m);
}

TEST(MsgCompression, RefusesWhatDoesNotPay) {
    // 117 bytes: a body of 101, capacity 75; random bytes do not get there.
    const Bytes m = Message(117, false);
    Bytes packed(24 + 75);
    EXPECT_EQ(MsgCompressInto(m.data(), 117, packed.data(), uint32_t(packed.size())), 0u);
    // An area short of 24 + capacity is refused before anything is tried.
    const Bytes r = Message(117, true);
    EXPECT_EQ(MsgCompressInto(r.data(), 117, packed.data(), 98), 0u);
    // 99 is 24 + 75. What counts is the room for the full capacity, not the size the result turns
    // out to have.
    EXPECT_GT(MsgCompressInto(r.data(), 117, packed.data(), 99), 0u);
}

TEST(MsgCompression, RestoreRefusesBadLayouts) {
    const Bytes m = Message(3000, true);
    Bytes packed(24 + MsgCompressCapacity(3000));
    const uint32_t n = MsgCompressInto(m.data(), 3000, packed.data(), uint32_t(packed.size()));
    ASSERT_GT(n, 0u);
    packed.resize(n);
    Bytes out(4000);
    // Takes its packet by value, so the one under test stays as it is. The output has room for
    // 4000 bytes, more than the 3000 needed, so a refusal comes from the layout and not from the
    // space.
    auto restore = [&](Bytes b) { return MsgRestoreInto(b.data(), uint32_t(b.size()), out.data(), 4000); };

    Bytes off = packed;
    // The word at 16 states the body length, 2984 here. One more or one less must fail: the length
    // has to match exactly what the data yields.
    msgwire::PutU32(&off[16], 3000 - 16 + 1);
    EXPECT_EQ(restore(off), 0u);
    msgwire::PutU32(&off[16], 3000 - 16 - 1);
    EXPECT_EQ(restore(off), 0u);
    Bytes cut(packed.begin(), packed.end() - 3);
    EXPECT_EQ(restore(cut), 0u);
    Bytes damaged = packed;
    damaged[24 + 7] ^= 0xFF;
    damaged[24 + 9] ^= 0x5A;
    EXPECT_EQ(restore(damaged), 0u);
    Bytes method = packed;
    method[24] = 3;
    EXPECT_EQ(restore(method), 0u);
    Bytes notFlagged = packed;
    // Clears the flags byte. The data is intact, but without the compressed flag there is nothing
    // to restore.
    notFlagged[13] = 0;
    EXPECT_EQ(restore(notFlagged), 0u);

    // The stated body length has the header added to it: 0xFFFFFFFF + 16 would wrap to 15 in 32
    // bits, and a body of kMsgMaxMessageBytes passes the limit by those 16 bytes.
    for (uint32_t stated : {0u, 0xFFFFFFFFu, kMsgMaxMessageBytes}) {
        Bytes b = packed;
        msgwire::PutU32(&b[16], stated);
        EXPECT_EQ(MsgRestoredLength(b.data(), uint32_t(b.size())), 0u) << stated;
    }
    for (uint32_t length = 0; length < 24; ++length)
        EXPECT_EQ(MsgRestoredLength(packed.data(), length), 0u);
    // One byte less than the restored message needs.
    EXPECT_EQ(MsgRestoreInto(packed.data(), n, out.data(), 2999), 0u);
}

} // namespace
