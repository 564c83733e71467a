/*
 * Checks that CompressMessage and DecompressMessage undo each other on whole messages and refuse
 * what they cannot handle. Small generators build bodies from fixed seeds, WithHeader puts a
 * message header in front, and the tests pass the result through the calls and compare bytes. The
 * sequence of std::mt19937 is fixed by the standard and no distribution is used, so a failing body
 * is the same on the next run. Blocks returned by the two calls belong to the caller.
 */
#include "msg/MsgSystem.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "LiveMsg/MsgCompression.h"
#include "LiveMsg/MsgHeader.h"
#include "compress/api/CompressBuffer.h"
#include "dqorutil/CHeap.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An ASSERT_ macro leaves the test at once, so the block is released by a destructor and not by a
// call at the end. A copy would free the same block twice.
struct Freed {
    uint8_t* p;
    ~Freed() { ProgramFree(p); }
};

Bytes WithHeader(const Bytes& body, uint8_t flags = 0) {
    Bytes m(kMsgHeaderBytes);
    MsgHeader h(0xF1000A03, 4);
    h.flags = flags;
    h.Write(m.data());
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// Bodies like the messages the program sends: texts of place rows, map-like records, random bytes.
Bytes TextBody(size_t n, uint32_t seed) {
    static const char* const kWords[] = {"Main Street", "Bahnhofstrasse", "Rue de la Paix", "Springfield",
                                         "IL",          "Zurich",         "8001",           "Fuel",
                                         "Restaurant",  "Parking"};
    std::mt19937 random(seed);
    Bytes b;
    // Each entry is a 16-bit length that counts the terminator, the text, a zero and a 32-bit
    // value, low byte first: "IL" starts 3, 0, 'I', 'L', 0.
    while (b.size() < n) {
        const std::string w = kWords[random() % 10];
        b.push_back(uint8_t(w.size() + 1));
        b.push_back(0);
        b.insert(b.end(), w.begin(), w.end());
        b.push_back(0);
        const uint32_t v = random() % 100000;
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    b.resize(n);
    return b;
}
Bytes MapBody(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    int32_t x = 8000000, y = 47000000;
    // Bytes after the last whole record of 12 stay zero, four of them for n = 1000.
    for (size_t i = 0; i + 12 <= n; i += 12) {
        x += int32_t(random() % 200) - 100;
        y += int32_t(random() % 200) - 100;
        for (int k = 0; k < 4; ++k)
            b[i + k] = uint8_t(x >> (8 * k));
        for (int k = 0; k < 4; ++k)
            b[i + 4 + k] = uint8_t(y >> (8 * k));
        b[i + 8] = uint8_t(random() % 4);
    }
    return b;
}
// Fixed-size result records: an index, a type and a padded name.
Bytes RecordBody(size_t n, uint32_t) {
    Bytes b;
    // The index is cut to one byte, so the pattern repeats after 256 records, or 6144 bytes.
    for (uint32_t i = 0; b.size() < n; ++i) {
        const uint8_t record[24] = {uint8_t(i), 0, 0, 0, 2, 0, 'M', 'a', 'i', 'n', ' ', 'S', 't'};
        b.insert(b.end(), record, record + 24);
    }
    b.resize(n);
    return b;
}
Bytes RandomBody(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (uint8_t& c : b)
        c = uint8_t(random());
    return b;
}

TEST(MsgSystem, CompressRefusesWhatDoesNotPayAndMarksIt) {
    Bytes m = WithHeader(RandomBody(101, 1), MSGFLAG_PRIORITY);
    const Bytes before = m;
    uint32_t length = 117;
    // The body of 101 bytes may take 101 * 3 / 4 = 75 bytes; the header's 16 do not count.
    EXPECT_EQ(MsgCompressCapacity(117), 75u);
    EXPECT_EQ(CompressMessage(m.data(), &length), nullptr);
    EXPECT_EQ(length, 117u);
    EXPECT_EQ(m[13], MSGFLAG_PRIORITY | MSGFLAG_NOT_COMPRESSIBLE);
    m[13] = before[13];
    EXPECT_EQ(m, before);
}

TEST(MsgSystem, RoundTripsOfMessageSizedBodies) {
    for (size_t n : {85u, 101u, 1000u, 3000u, 6000u, 65536u, 1u << 20}) {
        for (int kind = 0; kind < 3; ++kind) {
            // Short bodies of text or coordinates do not shrink to three quarters; records do.
            if (n < 1000 && kind < 2) continue;
            Bytes m = WithHeader(kind == 0   ? TextBody(n, uint32_t(n))
                                 : kind == 1 ? MapBody(n, uint32_t(n))
                                             : RecordBody(n, uint32_t(n)),
                                 0x08);
            uint32_t length = uint32_t(m.size());
            Freed packed{CompressMessage(m.data(), &length)};
            ASSERT_NE(packed.p, nullptr) << n << " " << kind;
            EXPECT_LE(length - kMsgCompressedPrefixBytes, (m.size() - 16) * 3 / 4);
            EXPECT_EQ(packed.p[13], 0x08 | MSGFLAG_COMPRESSED);
            // The body from 24 is the compressor's own buffer.
            Bytes body(n);
            ASSERT_EQ(Comp_DecompressBuffer(body.data(), uint32_t(n), packed.p + 24, length - 24, 0), 0);
            EXPECT_TRUE(std::equal(body.begin(), body.end(), m.begin() + 16));
            // In and out: the packed length goes in, the restored length comes back.
            uint32_t restoredLength = length;
            Freed restored{DecompressMessage(packed.p, &restoredLength)};
            ASSERT_NE(restored.p, nullptr);
            ASSERT_EQ(restoredLength, m.size());
            // The comparison covers the header too, so the compressed flag must be gone and 0x08
            // still set.
            EXPECT_EQ(Bytes(restored.p, restored.p + restoredLength), m) << n << " " << kind;
        }
    }
}

TEST(MsgSystem, DecompressRefusesBadMessages) {
    Bytes m = WithHeader(TextBody(3000, 7));
    uint32_t length = uint32_t(m.size());
    Freed packed{CompressMessage(m.data(), &length)};
    ASSERT_NE(packed.p, nullptr);
    const Bytes good(packed.p, packed.p + length);

    std::vector<Bytes> bad;
    // Lengths 0 to 15 cut the header, 16 to 23 cut what stands before the compressor's buffer.
    for (uint32_t n = 0; n < 24; ++n)
        bad.emplace_back(good.begin(), good.begin() + n);
    // The original body size is stated at offset 16; even one byte off from 3000 must be refused.
    for (uint32_t stated : {0u, 0xFFFFFFFFu, 3000u - 1, 3000u + 1}) {
        Bytes b = good;
        msgwire::PutU32(&b[16], stated);
        bad.push_back(b);
    }
    Bytes damaged = good;
    for (size_t i = 30; i < damaged.size(); i += 7)
        damaged[i] ^= 0x55;
    bad.push_back(damaged);
    bad.emplace_back(good.begin(), good.end() - 1);
    Bytes method = good;
    method[24] = 0x7F;
    bad.push_back(method);
    for (const Bytes& b : bad) {
        // A copy of just the message's bytes, so that a read past the length leaves the block.
        Bytes exact(b);
        uint32_t n = uint32_t(exact.size());
        Freed restored{DecompressMessage(exact.data(), &n)};
        EXPECT_EQ(restored.p, nullptr) << b.size();
        EXPECT_EQ(n, 0u);
    }
}

} // namespace
