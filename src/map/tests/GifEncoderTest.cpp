/*
 * Encodes small bitmaps with EncodeGif and reads the bytes back with DecodeGifForTest to see that
 * the colours survive. TestBitmap lays a list of colours out in memory at a chosen depth, Encode
 * runs the encoder and decodes a copy of its output, and ExpectPixels compares the result with the
 * same list. Colours travel as one number with red in the low byte, in Rgb and in the decoder's
 * table alike, so both ends compare directly. Other checks cover table size, palette choice,
 * transparency, LZW clears, sub-block lengths and refused input. The last test also has Python's
 * imaging library read the file.
 */
#include "map/GifEncoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "map/tests/GifTestDecoder.h"

namespace {

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// A bitmap of the given colours (rows from the top) stored bottom-up at one depth; 8-bit bitmaps get
// a colour table of the distinct colours, 16-bit ones the 5-5-5 value of each colour.
struct TestBitmap {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> table;
    // Points into the two vectors above, so the TestBitmap must outlive every use of it; a copied
    // TestBitmap would still point into the original's storage.
    GifBitmap bitmap;

    TestBitmap(int width, int height, const std::vector<uint32_t>& colours, int depth) {
        // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits take 9 bytes, and (9 +
        // 3) & ~3 gives 12.
        const int rowBytes = (width * depth / 8 + 3) & ~3;
        // Row padding and the fourth byte of a 32-bit pixel keep 0xEE, so an encoder that took
        // them for colour would fail the comparison.
        pixels.assign(size_t(rowBytes) * size_t(height), 0xEE);
        for (int row = 0; row < height; ++row) {
            uint8_t* line = pixels.data() + size_t(height - 1 - row) * size_t(rowBytes);
            for (int x = 0; x < width; ++x) {
                const uint32_t c = colours[size_t(row) * size_t(width) + size_t(x)];
                const uint8_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                if (depth == 8) {
                    line[x] = IndexIn(c);
                } else if (depth == 16) {
                    // Keeps the top five bits of each channel: Rgb(248, 8, 16) becomes 31 << 10 |
                    // 1 << 5 | 2 = 0x7C22. Channels that are not multiples of 8 lose their low
                    // bits here.
                    const uint32_t v = uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | uint32_t(b >> 3);
                    line[x * 2] = uint8_t(v & 0xFF);
                    line[x * 2 + 1] = uint8_t(v >> 8);
                } else {
                    uint8_t* p = line + x * (depth / 8);
                    p[0] = b, p[1] = g, p[2] = r;
                }
            }
        }
        // Filled in last, because IndexIn may grow the table, and so move it, while the rows are
        // written.
        bitmap = {width, height, rowBytes, depth, pixels.data(), table.empty() ? nullptr : table.data(),
                  uint32_t(table.size() / 4)};
    }

    // Searches the table from its start and appends an unknown colour as blue, green, red, 0. The
    // index is one byte, so an 8-bit bitmap can hold at most 256 distinct colours.
    uint8_t IndexIn(uint32_t c) {
        for (size_t i = 0; i < table.size(); i += 4)
            if (uint32_t(table[i + 2] | table[i + 1] << 8 | table[i] << 16) == c) return uint8_t(i / 4);
        table.insert(table.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0});
        return uint8_t(table.size() / 4 - 1);
    }
};

struct Gif {
    std::vector<uint8_t> bytes;
    DecodedGif decoded;
};

// The encoder's buffer is copied and then released through CHeap. If the encoder returns null, the
// result is an empty Gif whose decoded.ok is false, so a following ExpectPixels fails.
Gif Encode(const GifBitmap& bitmap, int32_t transparent = kGifNoTransparent) {
    // Starts nonzero so that a zero after a refusal proves the encoder wrote it.
    uint32_t length = 12345;
    uint8_t* out = EncodeGif(bitmap, &length, transparent);
    Gif gif;
    if (out == nullptr) {
        EXPECT_EQ(length, 0u);
        return gif;
    }
    gif.bytes.assign(out, out + length);
    CHeap::FreeAny(out);
    gif.decoded = DecodeGifForTest(gif.bytes.data(), gif.bytes.size());
    return gif;
}

// A failed ASSERT leaves only this helper, so the calling test carries on with its next line. The
// size is checked before the loop because Colour does not check its index.
void ExpectPixels(const DecodedGif& g, const std::vector<uint32_t>& colours) {
    ASSERT_TRUE(g.ok) << g.error;
    ASSERT_EQ(g.indices.size(), colours.size());
    for (size_t i = 0; i < colours.size(); ++i) ASSERT_EQ(g.Colour(i), colours[i]) << "pixel " << i;
}

// The same seed gives the same pixels on each run. Red holds k % 32 and green k / 32, so distinct
// may go up to 1024 before green passes 248; k = 33 gives Rgb(8, 8, 200).
std::vector<uint32_t> Noise(size_t n, uint32_t distinct, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> colours(n);
    for (auto& c : colours) {
        const uint32_t k = random() % distinct;
        c = Rgb(8 * (k % 32), 8 * (k / 32), 200); // exact in every depth, 5-5-5 included
    }
    return colours;
}

TEST(GifEncoderTest, EveryDepthDecodesToItsColours) {
    // The two rows differ, so a picture written upside down would not match. Three pixels a row
    // also leave 1, 2, 3 and 0 padding bytes at the four depths.
    const std::vector<uint32_t> twoColours = {Rgb(0, 0, 0), Rgb(248, 8, 16), Rgb(248, 8, 16), Rgb(0, 0, 0),
                                              Rgb(0, 0, 0), Rgb(248, 8, 16)};
    for (int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        TestBitmap bitmap(3, 2, twoColours, depth);
        const Gif gif = Encode(bitmap.bitmap);
        ExpectPixels(gif.decoded, twoColours);
        // Even two colours get the smallest table the encoder writes, and its code size.
        EXPECT_EQ(gif.decoded.tableBits, 4);
        EXPECT_EQ(gif.decoded.minCodeSize, 4);
        // The descriptor's flags: 0x80 announces a global table, and the low 3 means 2^(3 + 1) =
        // 16 entries.
        EXPECT_EQ(gif.bytes[10], 0x80 | 3 << 4 | 3);
        EXPECT_EQ(gif.decoded.table[0], twoColours[0]); // colours in the order first met
        EXPECT_EQ(gif.decoded.table[1], twoColours[1]);
    }
}

TEST(GifEncoderTest, TableSizeFollowsTheColourCount) {
    struct Case {
        // Each power of two is paired with the next count, where one more colour must double the
        // table: 16 colours fit 4 bits, 17 need 5.
        uint32_t colours;
        int bits;
    } cases[] = {{16, 4}, {17, 5}, {32, 5}, {33, 6}, {64, 6}, {65, 7}, {128, 7}, {129, 8}, {256, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        std::vector<uint32_t> colours;
        for (uint32_t k = 0; k < c.colours; ++k) colours.push_back(Rgb(k, 255 - k, 7));
        TestBitmap bitmap(int(c.colours), 1, colours, 24);
        const Gif gif = Encode(bitmap.bitmap);
        ExpectPixels(gif.decoded, colours);
        EXPECT_EQ(gif.decoded.tableBits, c.bits);
        EXPECT_EQ(gif.decoded.minCodeSize, c.bits);
    }
}

TEST(GifEncoderTest, MoreThan256ColoursMapOntoTheWebPalette) {
    std::vector<uint32_t> colours;
    // The last pixel, k = 256, has red 0 again but green 11 instead of 1, which makes it the 257th
    // distinct colour.
    for (uint32_t k = 0; k < 257; ++k) colours.push_back(Rgb(k % 256, k / 256 * 10 + 1, 7));
    TestBitmap bitmap(257, 1, colours, 24);
    const Gif gif = Encode(bitmap.bitmap);
    ASSERT_TRUE(gif.decoded.ok) << gif.decoded.error;
    EXPECT_EQ(gif.decoded.tableBits, 8);
    // Red is the slowest index: r = 1, g = 2, b = 3 is entry 36 + 12 + 3 = 51, Rgb(51, 102, 153).
    // The pixels are not compared, as the input colours need not be in the table.
    for (uint32_t r = 0; r < 6; ++r)
        for (uint32_t g = 0; g < 6; ++g)
            for (uint32_t b = 0; b < 6; ++b)
                ASSERT_EQ(gif.decoded.table[r * 36 + g * 6 + b], Rgb(51 * r, 51 * g, 51 * b));
}

TEST(GifEncoderTest, FixedPaletteKeepsTheFortyMostUsedNonWebColours) {
    // Every web colour once, then 60 non-web colours in runs of 16 pixels: any 16 neighbours in a row
    // hold 8 sampled ones, so colour k is counted 8 * (k / 2 + 1) times; pairs tie.
    std::vector<uint32_t> colours;
    // Same order as the palette, so pixel i has the colour of entry i. Black then fills 216 up to
    // 224, so that each later run begins on a multiple of 16.
    for (uint32_t k = 0; k < 216; ++k) colours.push_back(Rgb(k / 36 * 51, k / 6 % 6 * 51, k % 6 * 51));
    while (colours.size() % 16 != 0) colours.push_back(Rgb(0, 0, 0));
    // Red 1 is not a multiple of 51, so none of these is a web colour.
    auto nonWeb = [](uint32_t k) { return Rgb(1, 2 * k + 1, 100); };
    for (uint32_t k = 0; k < 60; ++k)
        for (uint32_t run = 0; run < k / 2 + 1; ++run)
            for (int i = 0; i < 16; ++i) colours.push_back(nonWeb(k));
    TestBitmap bitmap(int(colours.size()), 1, colours, 24);
    const Gif gif = Encode(bitmap.bitmap);
    ASSERT_TRUE(gif.decoded.ok) << gif.decoded.error;
    ASSERT_EQ(gif.decoded.table.size(), 256u);
    // Highest count first; of two equal counts the colour met first.
    std::vector<uint32_t> expected;
    // Twenty pairs fill the 40 entries left after the 216 web colours. The cut falls between
    // counts that differ: colour 20 is counted 8 * 11 = 88 times, colour 19 only 80, so no tie
    // decides who stays.
    for (uint32_t k = 58; k >= 20; k -= 2) expected.insert(expected.end(), {nonWeb(k), nonWeb(k + 1)});
    EXPECT_EQ(std::vector<uint32_t>(gif.decoded.table.begin() + 216, gif.decoded.table.end()), expected);
    // The kept colours and the web ones stay exact; a dropped one takes its nearest.
    for (size_t i = 0; i < 216; ++i) ASSERT_EQ(gif.decoded.Colour(i), colours[i]);
    EXPECT_EQ(gif.decoded.Colour(colours.size() - 1), nonWeb(59));
    // The 216 web colours and 8 black pixels come before it.
    const size_t firstOfColour0 = 224;
    EXPECT_NE(gif.decoded.Colour(firstOfColour0), nonWeb(0));
}

TEST(GifEncoderTest, SixteenBitPixelsIgnoreTheirTopBit) {
    // Each pair differs only in bit 15: 0x7C00 and 0xFC00 must both give red 248. The bitmap is
    // built by hand because TestBitmap leaves that bit clear.
    const uint16_t values[] = {0x7C00, 0xFC00, 0x03E0, 0x83E0, 0x001F, 0x801F};
    std::vector<uint8_t> pixels(12);
    for (size_t i = 0; i < 6; ++i) pixels[i * 2] = uint8_t(values[i]), pixels[i * 2 + 1] = uint8_t(values[i] >> 8);
    const GifBitmap bitmap{6, 1, 12, 16, pixels.data(), nullptr, 0};
    const Gif gif = Encode(bitmap);
    ExpectPixels(gif.decoded, {Rgb(248, 0, 0), Rgb(248, 0, 0), Rgb(0, 248, 0), Rgb(0, 248, 0), Rgb(0, 0, 248),
                               Rgb(0, 0, 248)});
}

TEST(GifEncoderTest, ControlExtensionOnlyWithATransparentColour) {
    const std::vector<uint32_t> colours = {Rgb(10, 20, 30), Rgb(40, 50, 60)};
    TestBitmap bitmap(2, 1, colours, 24);
    const Gif plain = Encode(bitmap.bitmap);
    ASSERT_TRUE(plain.decoded.ok) << plain.decoded.error;
    EXPECT_FALSE(plain.decoded.hasControl);
    // The header and screen descriptor take 13 bytes and the 16 table entries 3 bytes each, so the
    // next block starts at 61.
    EXPECT_EQ(plain.bytes[13 + 3 * 16], 0x2C); // the descriptor right after the table

    struct Case {
        // A colour that occurs in the picture is reported by its table index. For one that does
        // not, the extension is still written but its flag stays clear.
        int32_t transparent;
        int index; // -1: the flag is clear
    } cases[] = {{int32_t(Rgb(40, 50, 60)), 1}, {int32_t(Rgb(1, 1, 1)), -1}};
    for (const Case& c : cases) {
        const Gif gif = Encode(bitmap.bitmap, c.transparent);
        ExpectPixels(gif.decoded, colours);
        EXPECT_TRUE(gif.decoded.hasControl);
        EXPECT_EQ(gif.decoded.transparentIndex, c.index);
    }
}

TEST(GifEncoderTest, LongImageClearsWhenTheTableIsFullAndStaysExact) {
    const int width = 256, height = 200;
    const std::vector<uint32_t> colours = Noise(size_t(width) * height, 256, 7);
    TestBitmap bitmap(width, height, colours, 24);
    const Gif gif = Encode(bitmap.bitmap);
    ExpectPixels(gif.decoded, colours);
    EXPECT_EQ(gif.decoded.tableBits, 8);
    // The count includes the opening clear, so the table must have filled up at least three times.
    EXPECT_GT(gif.decoded.clears, 3);
    EXPECT_TRUE(gif.decoded.clearOnlyWhenFull);
    // Sub-blocks carry 254 or 255 bytes, the last fewer.
    ASSERT_GT(gif.decoded.subBlocks.size(), 2u);
    for (size_t i = 0; i + 1 < gif.decoded.subBlocks.size(); ++i) {
        ASSERT_GE(gif.decoded.subBlocks[i], 254u);
        ASSERT_LE(gif.decoded.subBlocks[i], 255u);
    }
}

TEST(GifEncoderTest, RefusesWhatItCannotWrite) {
    // Far smaller than the oversized cases claim, so those must be refused before their pixels are
    // read.
    std::vector<uint8_t> pixels(64, 0);
    struct Case {
        int32_t width, height, rowBytes, depth;
    } cases[] = {{1, 1, 4, 1},  {1, 1, 4, 4},   {1, 1, 4, 0},      {0, 1, 4, 24},
                 {1, 0, 4, 24}, {-1, 1, 4, 24}, {32768, 1, 0, 24}, {1, 40000, 4, 24},
                 {4, 1, 8, 24}}; // rows shorter than their pixels
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.depth);
        uint32_t length = 99;
        const GifBitmap bitmap{c.width, c.height, c.rowBytes, c.depth, pixels.data(), nullptr, 0};
        EXPECT_EQ(EncodeGif(bitmap, &length, kGifNoTransparent), nullptr);
        EXPECT_EQ(length, 0u);
    }
}

TEST(GifEncoderTest, ExtremeShapesDecode) {
    struct Case {
        // A single pixel, one long row, and a column whose 3-byte rows are each padded to 4.
        int width, height;
    } cases[] = {{1, 1}, {4096, 1}, {1, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const std::vector<uint32_t> colours = Noise(size_t(c.width) * c.height, 5, 3);
        TestBitmap bitmap(c.width, c.height, colours, 24);
        ExpectPixels(Encode(bitmap.bitmap).decoded, colours);
    }
}

// The last code and the end code are written at the width the reader has reached by then: of these
// rows (fixed noise), several end just as the codes widen, with the end code on a byte boundary.
TEST(GifEncoderTest, RowsEndingAsTheCodesWidenEndAtTheReadersWidth) {
    for (int width = 800; width <= 880; ++width) {
        SCOPED_TRACE(width);
        const std::vector<uint32_t> colours = Noise(size_t(width), 3, uint32_t(width));
        TestBitmap bitmap(width, 1, colours, 24);
        // The decoder also compares where the end code stops with the length of the stream, so an
        // end code at the wrong width fails even if the pixels are right.
        ExpectPixels(Encode(bitmap.bitmap).decoded, colours);
    }
}

// A second reader: the system's Python imaging library, where installed.
TEST(GifEncoderTest, SystemImageLibraryReadsTheSameColours) {
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "no PIL";
    struct Case {
        int width, height;
        // Beyond 256 colours the encoder approximates, so the last case covers the web palette
        // too.
        uint32_t distinct;
    } cases[] = {{7, 5, 2}, {100, 90, 256}, {64, 64, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distinct);
        std::vector<uint32_t> colours = Noise(size_t(c.width) * c.height, c.distinct, 11);
        TestBitmap bitmap(c.width, c.height, colours, 32);
        const Gif gif = Encode(bitmap.bitmap);
        ASSERT_TRUE(gif.decoded.ok) << gif.decoded.error;
        const std::string path = testing::TempDir() + "gif_encoder_test.gif";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(gif.bytes.data(), 1, gif.bytes.size(), f);
        // Closing flushes the buffered bytes; Python must not open the file before that.
        std::fclose(f);
        const std::string command = "/usr/bin/python3 -c 'import sys; from PIL import Image; "
                                    "sys.stdout.write(Image.open(sys.argv[1]).convert(\"RGB\").tobytes().hex())' " +
                                    path;
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string hex;
        char buffer[4096];
        // Reads up to end of file before pclose, so that Python can write all its output and exit
        // normally.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) hex.append(buffer, n);
        ASSERT_EQ(pclose(p), 0);
        std::remove(path.c_str());
        ASSERT_EQ(hex.size(), colours.size() * 6);
        for (size_t i = 0; i < colours.size(); ++i) {
            // Compared with the test decoder's colour, not the input, which the 1000-colour case
            // does not keep exactly. Red is the low byte and comes first in the hex text.
            const uint32_t c = gif.decoded.Colour(i);
            char want[7];
            std::snprintf(want, sizeof want, "%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            ASSERT_EQ(hex.substr(i * 6, 6), want) << "pixel " << i;
        }
    }
}

} // namespace
