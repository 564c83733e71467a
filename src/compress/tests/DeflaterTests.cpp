#include <gtest/gtest.h>

#include <memory>

#include "TestData.h"
#include "compress/Deflater.h"

using compresstest::Bytes;

namespace {

constexpr uint8_t kGuard = 0xEE;
constexpr size_t kGuardBytes = 64;

// Compresses into an area of the given capacity followed by guard bytes; returns the result and
// leaves the area (without guards) in out.
int32_t Compress(Deflater& d, const Bytes& in, uint32_t capacity, Bytes& out, bool* guardsIntact = nullptr) {
    Bytes area(capacity + kGuardBytes, kGuard);
    const int32_t r = d.CompressBuffer(area.data(), capacity, in.data(), static_cast<uint32_t>(in.size()));
    if (guardsIntact) {
        *guardsIntact = true;
        for (size_t i = capacity; i < area.size(); ++i)
            *guardsIntact = *guardsIntact && area[i] == kGuard;
    }
    out.assign(area.begin(), area.begin() + capacity);
    return r;
}

uint32_t Roomy(const Bytes& in) {
    return static_cast<uint32_t>(in.size() + in.size() / 8 + 64);
}

} // namespace

// Vectors of the framing: method 08 00, reserved bytes left as they were, then the stream.
TEST(Deflater, KnownVectors) {
    struct Case {
        const char* input;
        int32_t result;
        Bytes stream;
    } cases[] = {
        {"", 8, {0x03, 0x00}},
        {"abc", 11, {0x4B, 0x4C, 0x4A, 0x06, 0x00}},
    };
    auto d = std::make_unique<Deflater>();
    for (const Case& c : cases) {
        Bytes out;
        ASSERT_EQ(Compress(*d, compresstest::FromString(c.input), 64, out), c.result) << c.input;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0x08, 0x00, kGuard, kGuard, kGuard, kGuard}));
        EXPECT_EQ(Bytes(out.begin() + 6, out.begin() + c.result), c.stream) << c.input;
    }
}

// zlib decodes what we write, for inputs that exercise fixed, dynamic and stored blocks, window
// slides, long runs and block ends; the same input compresses to the same bytes twice.
TEST(Deflater, ZlibInflatesOurOutput) {
    struct Case {
        const char* name;
        Bytes input;
    } cases[] = {
        {"one byte", Bytes{0x41}},
        {"70000 equal bytes", Bytes(70000, 0x5A)},
        {"random", compresstest::RandomBytes(200000, 1)},
        {"text", compresstest::TextLike(300000, 2)},
        {"map-like", compresstest::MapLike(250000, 3)},
        {"text then random",
         [] {
             Bytes b = compresstest::TextLike(100000, 4);
             Bytes r = compresstest::RandomBytes(80000, 5);
             b.insert(b.end(), r.begin(), r.end());
             b.insert(b.end(), 40000, 0);
             return b;
         }()},
        {"random then text",
         [] {
             Bytes b = compresstest::RandomBytes(70000, 12);
             Bytes t = compresstest::TextLike(90000, 13);
             b.insert(b.end(), t.begin(), t.end());
             b.insert(b.end(), b.begin() + 1000, b.begin() + 3000);
             return b;
         }()},
    };
    auto d = std::make_unique<Deflater>();
    for (const Case& c : cases) {
        Bytes out;
        bool guards = false;
        const int32_t n = Compress(*d, c.input, Roomy(c.input), out, &guards);
        ASSERT_GT(n, 6) << c.name;
        EXPECT_TRUE(guards) << c.name;
        Bytes decoded;
        ASSERT_TRUE(compresstest::ZlibInflate(out.data() + 6, n - 6, c.input.size(), decoded)) << c.name;
        EXPECT_EQ(decoded, c.input) << c.name;

        Bytes again;
        ASSERT_EQ(Compress(*d, c.input, Roomy(c.input), again), n) << c.name;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + n, again.begin())) << c.name;
    }
}

TEST(Deflater, CompressesRepetitiveDataFarBelowItsSize) {
    const Bytes run(70000, 0x5A);
    const Bytes text = compresstest::TextLike(300000, 7);
    auto d = std::make_unique<Deflater>();
    Bytes out;
    EXPECT_LT(Compress(*d, run, Roomy(run), out), 1000);
    const int32_t ours = Compress(*d, text, Roomy(text), out);
    const size_t zlib6 = compresstest::ZlibDeflate(text, 6, 0).size();
    EXPECT_LT(static_cast<double>(ours - 6), zlib6 * 1.02) << "level 6 should match zlib's level 6 closely";

    // Text behind a stretch that does not compress still compresses as well.
    Bytes mixed = compresstest::RandomBytes(100000, 8);
    mixed.insert(mixed.end(), text.begin(), text.end());
    const int32_t oursMixed = Compress(*d, mixed, Roomy(mixed), out);
    const size_t zlibMixed = compresstest::ZlibDeflate(mixed, 6, 0).size();
    EXPECT_LT(static_cast<double>(oursMixed - 6), zlibMixed * 1.02);
}

// Plain parts between stretches that do not compress, as in a PDF (compressed streams between text
// objects) or a binary with packed resources: each plain part still gets its matches, so the whole
// is no larger than zlib's level 6 makes it. A matcher that passes over input after a run without
// matches loses the plain parts that follow and comes out percents larger.
TEST(Deflater, InterleavedPlainAndIncompressibleNoLargerThanZlib) {
    const Bytes text = compresstest::TextLike(60000, 11);
    const Bytes noise = compresstest::RandomBytes(200000, 12);
    Bytes mixed;
    for (size_t part = 0; part < 80; ++part) {
        mixed.insert(mixed.end(), noise.begin() + part * 2500, noise.begin() + part * 2500 + 1800);
        mixed.insert(mixed.end(), text.begin() + part * 700, text.begin() + part * 700 + 700);
    }
    auto d = std::make_unique<Deflater>();
    Bytes out;
    const int32_t ours = Compress(*d, mixed, Roomy(mixed), out);
    ASSERT_GT(ours, 0);
    const size_t zlib6 = compresstest::ZlibDeflate(mixed, 6, 0).size();
    EXPECT_LE(static_cast<size_t>(ours - 6), zlib6 + zlib6 / 1000);
    Bytes decoded;
    ASSERT_TRUE(compresstest::ZlibInflate(out.data() + 6, ours - 6, mixed.size(), decoded));
    EXPECT_EQ(decoded, mixed);
}

// The matcher's depth and its rule for far three-byte matches against zlib's level 6 on the two kinds
// of data the program compresses most: text, whose long repeats need the whole chain budget, and map
// records, whose dear literals make three-byte matches from far back pay (dropping them all, as a
// fixed distance limit does, leaves these records larger than zlib makes them).
TEST(Deflater, TextAndMapRecordsNoLargerThanZlib) {
    const struct {
        const char* name;
        Bytes input;
    } cases[] = {
        {"text", compresstest::TextLike(1 << 20, 1)},
        {"map records", compresstest::MapLike(1 << 20, 2)},
    };
    auto d = std::make_unique<Deflater>();
    for (const auto& c : cases) {
        Bytes out;
        const int32_t ours = Compress(*d, c.input, Roomy(c.input), out);
        ASSERT_GT(ours, 0) << c.name;
        EXPECT_LE(static_cast<size_t>(ours - 6), compresstest::ZlibDeflate(c.input, 6, 0).size()) << c.name;
        Bytes decoded;
        ASSERT_TRUE(compresstest::ZlibInflate(out.data() + 6, ours - 6, c.input.size(), decoded)) << c.name;
        EXPECT_EQ(decoded, c.input) << c.name;
    }
}

// A repeat behind crowded chains: every four bytes of it start many later decoys that share five,
// six or seven bytes with it and differ in the next, more of them than the chain budget reaches. The
// repeat is still found whole, because a walk moves over to the six-byte chains once it has a match
// of five and to the eight-byte ones at seven, where the decoys are fewer or none; a walk over the
// four-byte chains alone codes it as pieces of the decoys' length (some 20 bytes more with decoys of
// seven), and a move that loses its place on the new chain misses the repeat. Near the start, and
// after the window has slid once and twice.
TEST(Deflater, RepeatBehindDecoysOfSharedBytesIsFoundWhole) {
    constexpr size_t kRepeat = 110;
    constexpr size_t kRounds = 36; // four decoys a round hold each four bytes of the repeat
    auto d = std::make_unique<Deflater>();
    for (const size_t shared : {size_t{5}, size_t{6}, size_t{7}}) {
        for (const size_t leading : {size_t{0}, size_t{40000}, size_t{100000}}) {
            const Bytes noise = compresstest::RandomBytes(leading + 2 * kRepeat, 41);
            const Bytes repeat(noise.begin() + leading, noise.begin() + leading + kRepeat);
            const Bytes fresh(noise.end() - kRepeat, noise.end());
            auto build = [&](const Bytes& last) {
                Bytes b(noise.begin(), noise.begin() + leading);
                b.insert(b.end(), repeat.begin(), repeat.end());
                for (size_t round = 0; round < kRounds; ++round) {
                    for (size_t j = 0; j + shared + 1 <= kRepeat; ++j) {
                        b.insert(b.end(), repeat.begin() + j, repeat.begin() + j + shared);
                        b.push_back(repeat[j + shared] ^ 0x80);
                    }
                }
                b.insert(b.end(), last.begin(), last.end());
                return b;
            };
            const Bytes repeated = build(repeat);
            const Bytes unrepeated = build(fresh);
            Bytes out;
            const int32_t withRepeat = Compress(*d, repeated, Roomy(repeated), out);
            ASSERT_GT(withRepeat, 0);
            Bytes decoded;
            ASSERT_TRUE(compresstest::ZlibInflate(out.data() + 6, withRepeat - 6, repeated.size(), decoded));
            EXPECT_EQ(decoded, repeated);
            const int32_t withoutRepeat = Compress(*d, unrepeated, Roomy(unrepeated), out);
            EXPECT_GE(withoutRepeat - withRepeat, static_cast<int32_t>(kRepeat) - 12)
                << "shared " << shared << ", leading " << leading;
        }
    }
}

// The output area's end is a hard limit: the exact size fits, one byte less fails, and neither ever
// writes behind the area.
TEST(Deflater, NeverWritesPastTheCapacity) {
    const Bytes inputs[] = {compresstest::RandomBytes(10000, 9), compresstest::TextLike(50000, 10),
                            compresstest::FromString("abc")};
    auto d = std::make_unique<Deflater>();
    for (const Bytes& in : inputs) {
        Bytes out;
        const int32_t exact = Compress(*d, in, Roomy(in), out);
        ASSERT_GT(exact, 6);
        bool guards = false;
        EXPECT_EQ(Compress(*d, in, static_cast<uint32_t>(exact), out, &guards), exact);
        EXPECT_TRUE(guards);
        for (uint32_t capacity :
             {static_cast<uint32_t>(exact - 1), 7u, static_cast<uint32_t>(exact / 2 + 7)}) {
            if (capacity >= static_cast<uint32_t>(exact)) continue;
            EXPECT_EQ(Compress(*d, in, capacity, out, &guards), -1) << capacity;
            EXPECT_TRUE(guards) << capacity;
        }
    }
    const Bytes random = compresstest::RandomBytes(5000, 11);
    Bytes out;
    bool guards = false;
    EXPECT_EQ(Compress(*d, random, 5000 + 6, out, &guards), -1) << "random data do not shrink";
    EXPECT_TRUE(guards);
}

TEST(DeflaterDeathTest, CapacityBelowSevenEndsTheProgram) {
    auto d = std::make_unique<Deflater>();
    uint8_t area[6];
    const uint8_t in[1] = {1};
    EXPECT_EXIT(d->CompressBuffer(area, 6, in, 1), testing::ExitedWithCode(5), "");
}
