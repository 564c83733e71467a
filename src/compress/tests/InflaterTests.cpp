#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <random>

#include "TestData.h"
#include "compress/Deflater.h"
#include "compress/Inflater.h"

using compresstest::Bytes;

namespace {

struct InflaterDeleter {
    void operator()(Inflater* i) const { Inflater::Destroy(i); }
};
using InflaterPtr = std::unique_ptr<Inflater, InflaterDeleter>;

InflaterPtr NewInflater() {
    return InflaterPtr(Inflater::Create());
}

// Writes a DEFLATE bit stream by hand: fields least significant bit first, Huffman codes most
// significant bit first (RFC 1951 section 3.1.1).
class BitStream {
public:
    BitStream& Field(uint32_t value, uint32_t bits) {
        for (uint32_t i = 0; i < bits; ++i)
            Bit((value >> i) & 1);
        return *this;
    }
    BitStream& Code(uint32_t code, uint32_t bits) {
        for (uint32_t i = bits; i-- > 0;)
            Bit((code >> i) & 1);
        return *this;
    }
    // Fixed literal/length code of a symbol (RFC 1951 section 3.2.6).
    BitStream& Fixed(uint32_t sym) {
        if (sym < 144) return Code(0x30 + sym, 8);
        if (sym < 256) return Code(0x190 + sym - 144, 9);
        if (sym < 280) return Code(sym - 256, 7);
        return Code(0xC0 + sym - 280, 8);
    }
    BitStream& Align() {
        while (m_bits % 8 != 0)
            Bit(0);
        return *this;
    }
    BitStream& Byte(uint8_t b) { return Align().Field(b, 8); }
    BitStream& Stored(const Bytes& data, bool last) {
        Field(last ? 1 : 0, 1).Field(0, 2).Align();
        const auto n = static_cast<uint32_t>(data.size());
        Field(n, 16).Field(~n & 0xFFFF, 16);
        for (uint8_t b : data)
            Field(b, 8);
        return *this;
    }
    Bytes Stream() const { return m_bytes; }

private:
    void Bit(uint32_t b) {
        if (m_bits % 8 == 0) m_bytes.push_back(0);
        m_bytes.back() |= static_cast<uint8_t>(b << (m_bits % 8));
        ++m_bits;
    }
    Bytes m_bytes;
    size_t m_bits = 0;
};

BitStream FixedBlock(bool last) {
    return BitStream().Field(last ? 1 : 0, 1).Field(1, 2);
}

// A match in fixed codes: length and distance symbols with their extra bits (RFC 1951 section 3.2.5).
BitStream& FixedMatch(BitStream& s, uint32_t length, uint32_t distance) {
    static constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,   25,
                                               33,   49,   65,   97,   129,  193,   257,   385,   513,  769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    uint32_t l = 28;
    while (kLengthBase[l] > length)
        --l;
    const uint32_t lengthExtra = l < 8 || l == 28 ? 0 : (l - 4) / 4;
    s.Fixed(257 + l).Field(length - kLengthBase[l], lengthExtra);
    uint32_t d = 29;
    while (kDistBase[d] > distance)
        --d;
    const uint32_t distExtra = d < 4 ? 0 : (d - 2) / 2;
    return s.Code(d, 5).Field(distance - kDistBase[d], distExtra);
}

// Decodes a framed buffer into an area of the given capacity, pre-filled so untouched bytes show.
int Decode(Inflater& inf, const Bytes& framed, uint32_t capacity, Bytes& out, uint8_t fill = 0x77) {
    out.assign(capacity, fill);
    return inf.DecompressBuffer(out.data(), capacity, framed.data(), static_cast<uint32_t>(framed.size()),
                                false);
}

Bytes OurDeflate(const Bytes& in) {
    auto d = std::make_unique<Deflater>();
    Bytes area(in.size() + in.size() / 8 + 64);
    const int32_t n = d->CompressBuffer(area.data(), static_cast<uint32_t>(area.size()), in.data(),
                                        static_cast<uint32_t>(in.size()));
    area.resize(n > 0 ? n : 0);
    return area;
}

} // namespace

TEST(Inflater, KnownVectors) {
    auto inf = NewInflater();
    ASSERT_NE(inf, nullptr);
    Bytes out;
    EXPECT_EQ(Decode(*inf, compresstest::Framed(8, {0x03, 0x00}), 0, out), Inflater::kOk);

    const Bytes abc = compresstest::Framed(8, {0x4B, 0x4C, 0x4A, 0x06, 0x00});
    EXPECT_EQ(Decode(*inf, abc, 3, out), Inflater::kOk);
    EXPECT_EQ(out, compresstest::FromString("abc"));
    EXPECT_EQ(Decode(*inf, abc, 2, out), Inflater::kFailed);
    EXPECT_EQ(inf->OutputLength(), 0u) << "a result that does not fit counts as none";
    EXPECT_EQ(Decode(*inf, abc, 6, out), Inflater::kOk);
    EXPECT_EQ(out, (Bytes{'a', 'b', 'c', 0x77, 0x77, 0x77}));
}

TEST(Inflater, FramingMethods) {
    auto inf = NewInflater();
    Bytes out;
    EXPECT_EQ(Decode(*inf, compresstest::Framed(0, {1, 2, 3}), 4, out), Inflater::kOk);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 0x77}));
    EXPECT_EQ(Decode(*inf, compresstest::Framed(0, {1, 2, 3}), 2, out), Inflater::kFailed);
    EXPECT_EQ(Decode(*inf, compresstest::Framed(1, {0x03, 0x00}), 4, out), Inflater::kFailed);
    EXPECT_EQ(Decode(*inf, Bytes{8, 0, 0, 0, 0}, 4, out), Inflater::kFailed);
}

// zlib's raw streams in every block style it writes decode with ours.
TEST(Inflater, DecodesZlibOutput) {
    const Bytes inputs[] = {compresstest::TextLike(200000, 21), compresstest::MapLike(150000, 22),
                            compresstest::RandomBytes(100000, 23), Bytes(70000, 0)};
    struct Style {
        int level;
        int strategy;
    } styles[] = {{0, Z_DEFAULT_STRATEGY},
                  {1, Z_DEFAULT_STRATEGY},
                  {6, Z_DEFAULT_STRATEGY},
                  {9, Z_DEFAULT_STRATEGY},
                  {6, Z_FILTERED},
                  {6, Z_HUFFMAN_ONLY},
                  {6, Z_RLE},
                  {6, Z_FIXED}};
    auto inf = NewInflater();
    for (const Bytes& in : inputs) {
        for (const Style& s : styles) {
            const Bytes framed = compresstest::Framed(8, compresstest::ZlibDeflate(in, s.level, s.strategy));
            Bytes out;
            ASSERT_EQ(Decode(*inf, framed, static_cast<uint32_t>(in.size()), out), Inflater::kOk)
                << "level " << s.level << " strategy " << s.strategy;
            EXPECT_EQ(out, in) << "level " << s.level << " strategy " << s.strategy;
        }
    }
}

TEST(Inflater, RoundTripsOurOutput) {
    const Bytes inputs[] = {compresstest::TextLike(123457, 31), compresstest::RandomBytes(65537, 32),
                            Bytes(70000, 0x5A), Bytes{7}};
    auto inf = NewInflater();
    for (const Bytes& in : inputs) {
        Bytes out;
        ASSERT_EQ(Decode(*inf, OurDeflate(in), static_cast<uint32_t>(in.size()), out), Inflater::kOk);
        EXPECT_EQ(out, in);
        EXPECT_EQ(Decode(*inf, OurDeflate(in), static_cast<uint32_t>(in.size() - 1), out), Inflater::kFailed)
            << "one byte too few is a failure";
    }
}

// Streams that break the format fail with 2 and never read or write out of bounds.
TEST(Inflater, CorruptStreamsFail) {
    struct Case {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"stored length and complement differ", BitStream()
                                                    .Field(1, 1)
                                                    .Field(0, 2)
                                                    .Byte(3)
                                                    .Byte(0)
                                                    .Byte(0)
                                                    .Byte(0)
                                                    .Byte('a')
                                                    .Byte('b')
                                                    .Byte('c')
                                                    .Stream()},
        {"block type 3", BitStream().Field(1, 1).Field(3, 2).Field(0, 16).Stream()},
        {"distance code 30", FixedBlock(true).Fixed('a').Fixed(257).Code(30, 5).Fixed(256).Stream()},
        {"distance code 31", FixedBlock(true).Fixed('a').Fixed(257).Code(31, 5).Fixed(256).Stream()},
        {"length code 286", FixedBlock(true).Fixed('a').Fixed(286).Code(0, 5).Fixed(256).Stream()},
        {"distance before the first byte",
         FixedBlock(true).Fixed('a').Fixed(257).Code(1, 5).Fixed(256).Stream()},
        {"no final block", FixedBlock(false).Fixed('a').Fixed(256).Stream()},
        {"empty stream", Bytes{}},
    };
    auto inf = NewInflater();
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(Decode(*inf, compresstest::Framed(8, c.stream), 100, out), Inflater::kFailed) << c.name;
    }
    Bytes out;
    const Bytes good = BitStream()
                           .Field(1, 1)
                           .Field(0, 2)
                           .Byte(3)
                           .Byte(0)
                           .Byte(0xFC)
                           .Byte(0xFF)
                           .Byte('a')
                           .Byte('b')
                           .Byte('c')
                           .Stream();
    EXPECT_EQ(Decode(*inf, compresstest::Framed(8, good), 3, out), Inflater::kOk);
    EXPECT_EQ(out, compresstest::FromString("abc"));
}

// A stream cut anywhere inside its final block fails; bytes after the final block are ignored.
TEST(Inflater, TruncationFailsAndTrailingBytesAreIgnored) {
    const Bytes in = compresstest::TextLike(40000, 41);
    const Bytes framed = OurDeflate(in);
    auto inf = NewInflater();
    Bytes out;
    for (size_t cut : {framed.size() - 1, framed.size() / 2, size_t{7}}) {
        const Bytes shorter(framed.begin(), framed.begin() + cut);
        EXPECT_EQ(Decode(*inf, shorter, static_cast<uint32_t>(in.size()), out), Inflater::kFailed) << cut;
    }
    Bytes longer = framed;
    longer.insert(longer.end(), {0xFF, 0x00, 0x12, 0x34});
    EXPECT_EQ(Decode(*inf, longer, static_cast<uint32_t>(in.size()), out), Inflater::kOk);
    EXPECT_EQ(out, in);
}

// Each call stands alone: a match may not reach into what an earlier call produced.
TEST(Inflater, NoMatchReachesIntoThePreviousCall) {
    auto inf = NewInflater();
    Bytes out;
    ASSERT_EQ(Decode(*inf, OurDeflate(compresstest::TextLike(50000, 51)), 50000, out), Inflater::kOk);
    const Bytes reachesBack = FixedBlock(true).Fixed(257).Code(0, 5).Fixed(256).Stream();
    EXPECT_EQ(Decode(*inf, compresstest::Framed(8, reachesBack), 10, out, 0x11), Inflater::kFailed);
    EXPECT_EQ(out, Bytes(10, 0x11));
}

// The compressed bytes read into the end of the output area decode as from a separate buffer, also
// when they are nearly as long as the result, so that the unread rest has to move aside.
TEST(Inflater, DecodesInPlace) {
    constexpr size_t kSize = 100000;
    Bytes sevenBit = compresstest::RandomBytes(kSize, 61);
    for (auto& b : sevenBit)
        b &= 0x7F;
    struct Case {
        const char* name;
        Bytes input;
        Bytes framed;
    } cases[] = {
        {"text", compresstest::TextLike(kSize, 62), {}},
        {"little compression", sevenBit, {}},
        {"zlib, codes only", sevenBit,
         compresstest::Framed(8, compresstest::ZlibDeflate(sevenBit, 6, Z_HUFFMAN_ONLY))},
    };
    auto inf = NewInflater();
    for (Case& c : cases) {
        if (c.framed.empty()) c.framed = OurDeflate(c.input);
        ASSERT_LE(c.framed.size(), kSize) << c.name;
        Bytes area(kSize, 0);
        std::copy(c.framed.begin(), c.framed.end(), area.end() - c.framed.size());
        const uint8_t* in = area.data() + kSize - c.framed.size();
        ASSERT_EQ(inf->DecompressBuffer(area.data(), kSize, in, static_cast<uint32_t>(c.framed.size()), true),
                  Inflater::kOk)
            << c.name;
        EXPECT_EQ(area, c.input) << c.name;
    }
}

// Stored blocks of uneven sizes, also empty ones, around blocks with codes whose matches reach back
// into the stored bytes up to the longest distance. Each stream decodes as zlib decodes it, from a
// separate buffer and in place (with the output catching up with the input and with room to spare).
// Cut short, it fails.
TEST(Inflater, StoredRunsBesideCodes) {
    const Bytes random = compresstest::RandomBytes(110000, 81);
    auto part = [&](size_t from, size_t n) {
        return Bytes(random.begin() + from, random.begin() + from + n);
    };
    // Fixed codes: length 258 at distance 32768 (code 29, 13 extra bits), length 100 (code 279, extra
    // 1) at distance 1, a literal.
    auto farMatches = [](BitStream& s) -> BitStream& {
        return s.Fixed(285).Code(29, 5).Field(8191, 13).Fixed(279).Field(1, 4).Code(0, 5).Fixed('z');
    };
    BitStream codesAfterStored = BitStream().Stored(part(0, 40000), false);
    farMatches(codesAfterStored.Field(0, 1).Field(1, 2)).Fixed(256).Stored(part(40000, 3), true);
    BitStream storedBetweenCodes = BitStream().Field(0, 1).Field(1, 2);
    for (int i = 0; i < 300; ++i)
        storedBetweenCodes.Fixed('a' + i % 26);
    storedBetweenCodes.Fixed(256).Stored(part(0, 65000), false).Field(1, 1).Field(1, 2);
    farMatches(storedBetweenCodes).Fixed(256);
    struct Case {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"stored longer than the window, then matches into it", codesAfterStored.Stream()},
        {"codes, stored, codes", storedBetweenCodes.Stream()},
        {"windows across uneven and empty stored blocks", BitStream()
                                                              .Stored(part(0, 1000), false)
                                                              .Stored({}, false)
                                                              .Stored(part(1000, 40000), false)
                                                              .Stored({}, false)
                                                              .Stored(part(41000, 65535), false)
                                                              .Stored(part(0, 3), false)
                                                              .Stored({}, true)
                                                              .Stream()},
    };
    auto inf = NewInflater();
    for (const Case& c : cases) {
        Bytes expected;
        ASSERT_TRUE(compresstest::ZlibInflate(c.stream.data(), c.stream.size(), 1 << 20, expected)) << c.name;
        const Bytes framed = compresstest::Framed(8, c.stream);
        const auto size = static_cast<uint32_t>(expected.size());
        Bytes out;
        ASSERT_EQ(Decode(*inf, framed, size, out), Inflater::kOk) << c.name;
        EXPECT_EQ(out, expected) << c.name;

        for (size_t slack : {size_t{0}, framed.size()}) {
            Bytes area(std::max(expected.size(), framed.size()) + slack, 0);
            std::copy(framed.begin(), framed.end(), area.end() - framed.size());
            ASSERT_EQ(inf->DecompressBuffer(area.data(), static_cast<uint32_t>(area.size()),
                                            area.data() + area.size() - framed.size(),
                                            static_cast<uint32_t>(framed.size()), true),
                      Inflater::kOk)
                << c.name << " in place, slack " << slack;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), area.begin()))
                << c.name << " in place, slack " << slack;
        }

        for (size_t cut : {c.stream.size() - 1, c.stream.size() / 2, size_t{40000}}) {
            const Bytes shorter(framed.begin(), framed.begin() + 6 + cut);
            EXPECT_EQ(Decode(*inf, shorter, size, out), Inflater::kFailed) << c.name << " cut " << cut;
            EXPECT_EQ(inf->OutputLength(), 0u) << c.name << " cut " << cut;
        }
    }
}

// Matches of every short distance and of lengths around the word sizes copy their pattern right,
// with room behind them (the word-at-a-time loop) and ending right at the area's end (the checked
// tail). The far distances give matches no longer than their distance above 32 bytes too, which
// copy their source whole before writing.
TEST(Inflater, MatchesRepeatTheirPattern) {
    const uint32_t lengths[] = {3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 100, 257, 258};
    std::vector<uint32_t> distances;
    for (uint32_t distance = 1; distance <= 40; ++distance)
        distances.push_back(distance);
    distances.insert(distances.end(), {63, 64, 65, 100, 257, 258, 259, 1000});
    auto inf = NewInflater();
    for (uint32_t distance : distances) {
        BitStream s = FixedBlock(true);
        Bytes expected;
        for (uint32_t i = 0; i < distance; ++i) {
            expected.push_back(static_cast<uint8_t>('a' + i % 26 + i / 26));
            s.Fixed(expected.back());
        }
        for (uint32_t length : lengths) {
            FixedMatch(s, length, distance);
            for (uint32_t i = 0; i < length; ++i)
                expected.push_back(expected[expected.size() - distance]);
            s.Fixed('#');
            expected.push_back('#');
        }
        const Bytes framed = compresstest::Framed(8, s.Fixed(256).Stream());
        const auto size = static_cast<uint32_t>(expected.size());
        for (uint32_t room : {uint32_t{0}, uint32_t{1000}}) {
            Bytes out;
            ASSERT_EQ(Decode(*inf, framed, size + room, out), Inflater::kOk) << distance << " room " << room;
            EXPECT_EQ(inf->OutputLength(), size) << distance;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << distance << " room " << room;
        }
    }
}

// Canonical Huffman codes of a set of code lengths (RFC 1951 section 3.2.2), for writing by hand.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lens) {
    uint32_t count[16] = {};
    for (uint8_t l : lens)
        ++count[l];
    count[0] = 0;
    uint32_t next[16] = {};
    for (uint32_t bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(lens.size());
    for (size_t s = 0; s < lens.size(); ++s)
        if (lens[s] != 0) codes[s] = next[lens[s]]++;
    return codes;
}

// Dynamic blocks whose codes take every length from 1 to 15 bits: codes longer than the first
// level's width sit in next-level arrays of different widths, and the longest codes of either
// alphabet are the ones most used. Checked against zlib, which decodes the same stream.
TEST(Inflater, DynamicCodesOfEveryLength) {
    struct Case {
        const char* name;
        uint32_t firstLitLen;  // the shortest literal/length code
        uint32_t firstDistLen; // the shortest distance code
    } cases[] = {
        {"from one bit", 1, 1}, {"from three and four bits", 3, 4}, {"from six and four bits", 6, 4}};
    for (const Case& c : cases) {
        // Codes of every length from the shortest up to one below the longest, then two of the longest
        // (15 bits for literals/lengths, 11 for distances); 2^shortest - 2 more codes of the shortest
        // length make the set complete.
        auto lengths = [](uint32_t shortest, uint32_t longest) {
            std::vector<uint8_t> lens(static_cast<size_t>((1u << shortest) - 2),
                                      static_cast<uint8_t>(shortest));
            for (uint32_t len = shortest; len < longest; ++len)
                lens.push_back(static_cast<uint8_t>(len));
            lens.insert(lens.end(), 2, static_cast<uint8_t>(longest));
            return lens;
        };
        // The literals from 'a' on; the end of the block and length 3 (symbol 257) take the two
        // longest codes.
        const std::vector<uint8_t> litLens = lengths(c.firstLitLen, 15);
        std::vector<uint8_t> lit(258, 0);
        std::vector<uint8_t> litSyms;
        for (size_t k = 0; k + 2 < litLens.size(); ++k) {
            litSyms.push_back(static_cast<uint8_t>('a' + k));
            lit[litSyms.back()] = litLens[k];
        }
        lit[256] = 15;
        lit[257] = 15;
        const std::vector<uint8_t> dist = lengths(c.firstDistLen, 11);
        ASSERT_LE(dist.size(), 30u) << c.name;
        const std::vector<uint8_t>* const sets[] = {&lit, &dist};
        for (const std::vector<uint8_t>* set : sets) {
            uint64_t kraft = 0;
            for (uint8_t l : *set)
                if (l != 0) kraft += uint64_t{1} << (15 - l);
            ASSERT_EQ(kraft, uint64_t{1} << 15) << c.name << ": the set must be complete";
        }

        BitStream s;
        s.Field(1, 1).Field(2, 2);
        s.Field(static_cast<uint32_t>(lit.size()) - 257, 5).Field(static_cast<uint32_t>(dist.size()) - 1, 5);
        s.Field(19 - 4, 4);
        // Code-length codes: the lengths 0 .. 15 as 4-bit codes (a complete set), no repeats.
        const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (uint8_t sym : order)
            s.Field(sym < 16 ? 4 : 0, 3);
        for (const std::vector<uint8_t>* set : sets)
            for (uint8_t l : *set)
                s.Code(l, 4);

        const std::vector<uint32_t> litCodes = CanonicalCodes(lit);
        const std::vector<uint32_t> distCodes = CanonicalCodes(dist);
        Bytes expected;
        auto literal = [&](uint8_t b) {
            s.Code(litCodes[b], lit[b]);
            expected.push_back(b);
        };
        // Every literal, the longest codes most often, until the farthest distance has history to
        // reach; then a match of length 3 at each distance code (its base distance: the extra bits
        // zero) between literals.
        const uint32_t kDistBase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                      33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        const uint32_t kDistExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        while (expected.size() < kDistBase[dist.size() - 1])
            for (size_t k = litSyms.size(); k-- > 0;)
                for (size_t times = 0; times <= k; ++times)
                    literal(litSyms[k]);
        for (uint32_t round = 0; round < 2; ++round) {
            for (uint32_t d = 0; d < dist.size(); ++d) {
                s.Code(litCodes[257], lit[257]);
                s.Code(distCodes[d], dist[d]);
                s.Field(0, kDistExtra[d]);
                for (int i = 0; i < 3; ++i)
                    expected.push_back(expected[expected.size() - kDistBase[d]]);
                literal(litSyms[(d + round) % litSyms.size()]);
            }
        }
        s.Code(litCodes[256], lit[256]);
        const Bytes stream = s.Stream();

        Bytes theirs;
        ASSERT_TRUE(compresstest::ZlibInflate(stream.data(), stream.size(), expected.size(), theirs))
            << c.name;
        ASSERT_EQ(theirs, expected) << c.name;
        auto inf = NewInflater();
        for (uint32_t room : {uint32_t{0}, uint32_t{1000}}) {
            Bytes out;
            ASSERT_EQ(Decode(*inf, compresstest::Framed(8, stream),
                             static_cast<uint32_t>(expected.size()) + room, out),
                      Inflater::kOk)
                << c.name << " room " << room;
            EXPECT_EQ(inf->OutputLength(), expected.size()) << c.name;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()))
                << c.name << " room " << room;
        }
    }
}

// Damaged copies of valid streams give 0 or 2, never a fault (the sanitizers watch the accesses).
TEST(Inflater, DamagedStreamsAreHandledSafely) {
    const Bytes sources[] = {
        OurDeflate(compresstest::TextLike(20000, 71)),
        compresstest::Framed(8, compresstest::ZlibDeflate(compresstest::MapLike(20000, 72), 9, 0))};
    std::mt19937 rng(73);
    auto inf = NewInflater();
    for (const Bytes& source : sources) {
        for (int round = 0; round < 400; ++round) {
            Bytes damaged = source;
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int f = 0; f < flips; ++f) {
                damaged[6 + rng() % (damaged.size() - 6)] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
            if (rng() % 4 == 0) damaged.resize(6 + rng() % (damaged.size() - 6));
            Bytes out;
            const int r = Decode(*inf, damaged, 20000, out);
            EXPECT_TRUE(r == Inflater::kOk || r == Inflater::kFailed) << r;
        }
    }
}

// Where the processor has BMI2 the fast loop runs a build of its own; the portable build must give
// the same verdict and the same bytes (up to the stop on a failure) for valid and damaged streams,
// both into a separate area and in place.
TEST(Inflater, ThePortableLoopAgreesWithTheProcessorsOwn) {
    Bytes periods;
    std::mt19937 rng(81);
    while (periods.size() < 60000) {
        const uint32_t period = 1 + rng() % 20;
        const uint32_t run = 3 + rng() % 70;
        const size_t start = periods.size();
        for (uint32_t i = 0; i < period; ++i)
            periods.push_back(static_cast<uint8_t>(rng()));
        for (uint32_t i = period; i < run; ++i)
            periods.push_back(periods[start + i % period]);
    }
    const struct {
        const char* name;
        Bytes plain;
        Bytes framed;
    } cases[] = {
        {"text", compresstest::TextLike(90000, 82), OurDeflate(compresstest::TextLike(90000, 82))},
        {"map-like", compresstest::MapLike(90000, 83), OurDeflate(compresstest::MapLike(90000, 83))},
        {"short periods", periods, OurDeflate(periods)},
        {"zlib fixed codes", compresstest::TextLike(30000, 84),
         compresstest::Framed(8, compresstest::ZlibDeflate(compresstest::TextLike(30000, 84), 6, Z_FIXED))},
    };
    auto fast = NewInflater();
    auto portable = NewInflater();
    portable->UsePortableLoopOnly(true);
    for (const auto& c : cases) {
        const auto size = static_cast<uint32_t>(c.plain.size());
        for (int round = 0; round < 60; ++round) {
            Bytes stream = c.framed;
            if (round > 0) {
                for (int f = 0; f < 1 + round % 3; ++f)
                    stream[6 + rng() % (stream.size() - 6)] ^= static_cast<uint8_t>(1u << (rng() % 8));
                if (round % 5 == 0) stream.resize(6 + rng() % (stream.size() - 6));
            }
            Bytes a, b;
            const int ra = Decode(*fast, stream, size, a);
            const int rb = Decode(*portable, stream, size, b);
            ASSERT_EQ(ra, rb) << c.name << " round " << round;
            EXPECT_EQ(fast->OutputLength(), portable->OutputLength()) << c.name << " round " << round;
            EXPECT_EQ(a, b) << c.name << " round " << round;
            if (round == 0) {
                EXPECT_EQ(a, c.plain) << c.name;
            }

            // In place: the stream at the end of an area with room for the result.
            const auto area = static_cast<uint32_t>(std::max<size_t>(size, stream.size()) + 64);
            Bytes ia(area, 0x33), ib(area, 0x33);
            std::copy(stream.begin(), stream.end(), ia.end() - static_cast<ptrdiff_t>(stream.size()));
            std::copy(stream.begin(), stream.end(), ib.end() - static_cast<ptrdiff_t>(stream.size()));
            const auto length = static_cast<uint32_t>(stream.size());
            const int inPlaceFast = fast->DecompressBuffer(ia.data(), area, ia.data() + area - length, length, true);
            const int inPlacePortable = portable->DecompressBuffer(ib.data(), area, ib.data() + area - length, length, true);
            ASSERT_EQ(inPlaceFast, inPlacePortable) << c.name << " in place, round " << round;
            EXPECT_EQ(fast->OutputLength(), portable->OutputLength()) << c.name << " in place, round " << round;
            const uint32_t n = fast->OutputLength();
            EXPECT_TRUE(std::equal(ia.begin(), ia.begin() + n, ib.begin())) << c.name << " in place, round " << round;
            if (round == 0) {
                EXPECT_TRUE(n == size && std::equal(c.plain.begin(), c.plain.end(), ia.begin())) << c.name;
            }
        }
    }
}
