/*
 * Checks the byte layout and hash of a drawing style, and the text keys built from it, against
 * values worked out independently. SampleBytes and SampleStyle describe one style twice, as raw
 * bytes and as fields, and GroupedReference hashes the bytes with the local hash function so that
 * the expected value does not come from the engine. The key tests go through Key, which hands
 * BuildShapeKey a full-sized buffer, except the last one, which passes short lengths itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "grfxengine/DrawStyle.h"

namespace {

// Bob Jenkins' one-at-a-time hash as published ("A hash function for hash table lookup", 1997):
// the test's own, written from the description, kept apart from the engine's.
uint32_t ReferenceOneAtATime(const uint8_t* key, size_t length) {
    // The arithmetic relies on unsigned 32-bit wrap-around, and the key bytes are unsigned so that
    // values from 0x80 up add as 128 to 255.
    uint32_t hash = 0;
    for (size_t i = 0; i < length; ++i) {
        hash += key[i];
        hash += (hash << 10);
        hash ^= (hash >> 6);
    }
    hash += (hash << 3);
    hash ^= (hash >> 11);
    hash += (hash << 15);
    return hash;
}

// Shifting makes the low byte come first whatever the host's byte order: 0xFFFFFF is stored as FF
// FF FF 00.
void PutLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

// The 72 bytes of the style {lineWidth 3, lineKind 1, lineColour 0xFF, fillColour 0xFFFFFF,
// fontSize 16} laid out by hand.
void SampleBytes(uint8_t (&bytes)[72]) {
    std::memset(bytes, 0, sizeof bytes);
    bytes[0] = 3;
    bytes[1] = 1;
    PutLe32(bytes + 4, 0xFF);
    PutLe32(bytes + 8, 0xFFFFFF);
    bytes[64] = 16;
}

DrawStyle SampleStyle() {
    // Fields left unset here have to come out as zero bytes, because SampleBytes clears the ones
    // it does not set.
    DrawStyle s{};
    s.lineWidth = 3;
    s.lineKind = kLineSolidRound;
    s.lineColour = 0xFF;
    s.fillColour = 0xFFFFFF;
    s.fontSize = 16;
    return s;
}

// The groups are bytes 0-7, 8-63 and 64-71. Their three hashes are joined, low byte first, into 12
// bytes that are hashed once more.
uint32_t GroupedReference(const uint8_t (&bytes)[72]) {
    uint8_t joined[12];
    PutLe32(joined, ReferenceOneAtATime(bytes, 8));
    PutLe32(joined + 4, ReferenceOneAtATime(bytes + 8, 56));
    PutLe32(joined + 8, ReferenceOneAtATime(bytes + 64, 8));
    return ReferenceOneAtATime(joined, sizeof joined);
}

std::string Key(const DrawStyle& style, ShapeSpec shape, Rect rect) {
    // The return value is built by reading up to the terminator, so this helper depends on
    // BuildShapeKey writing one.
    char key[kShapeKeyBytes];
    BuildShapeKey(style, shape, rect, key, sizeof key);
    return key;
}

} // namespace

TEST(DrawStyleHash, MatchesTheThreeGroupHashOfTheFieldsLaidOutLittleEndian) {
    uint8_t bytes[72];
    SampleBytes(bytes);
    const DrawStyle style = SampleStyle();
    uint8_t written[72];
    style.ToBytes(written);
    EXPECT_EQ(0, std::memcmp(bytes, written, sizeof bytes));
    EXPECT_EQ(DrawStyle::Hash(style), GroupedReference(bytes));
    // The grouping matters: one pass over the 72 bytes gives another value.
    EXPECT_NE(DrawStyle::Hash(style), ReferenceOneAtATime(bytes, sizeof bytes));
    EXPECT_EQ(OneAtATimeHash(bytes, sizeof bytes), ReferenceOneAtATime(bytes, sizeof bytes));
}

TEST(DrawStyleHash, EveryByteOfTheRecordCountsAndTheImageNameDoesNot) {
    uint8_t bytes[72];
    SampleBytes(bytes);
    DrawStyle base{};
    base.FromBytes(bytes);
    const uint32_t h = base.Hash();
    for (size_t i = 0; i < sizeof bytes; ++i) {
        uint8_t changed[72];
        std::memcpy(changed, bytes, sizeof bytes);
        // Flipping one bit changes the byte whatever it held. The round trip below also shows that
        // no byte value is dropped or normalised on its way through the fields.
        changed[i] ^= 0x40;
        DrawStyle other{};
        other.FromBytes(changed);
        EXPECT_NE(other.Hash(), h) << "byte " << i;
        uint8_t back[72];
        other.ToBytes(back);
        EXPECT_EQ(0, std::memcmp(back, changed, sizeof back)) << "byte " << i;
    }
    DrawStyle named = base;
    named.imageName = "arrow";
    EXPECT_EQ(named.Hash(), h);
}

TEST(ShapeKey, KeysOfArrowsRoundaboutsAndStyledShapes) {
    const DrawStyle style = SampleStyle();
    const std::string hash = std::to_string(DrawStyle::Hash(style));
    struct Case {
        ShapeSpec shape;
        Rect rect;
        std::string key;
    } cases[] = {
        {{kShapeTurnArrow, 90, 0}, {0, 0, 100, 100}, "turnarrow_90_100x100"},
        {{kShapeTurnArrow, 90, 2}, {0, 0, 100, 100}, "turnarrow_90_2_100x100"},
        {{kShapeTurnArrow, 90, -1}, {10, 20, 40, 60}, "turnarrow_90_30x40"},
        {{kShapeRoundabout, 7, 1}, {0, 0, 48, 48}, "roundabout_7_1_48x48"},
        // A 64 x 32 rectangle given in 26.6.
        {{kShapeRectangle, -1, 0}, {0, 0, 64 * 64, 32 * 64}, "rectangle_" + hash + "_4096x2048"},
        {{kShapeEllipse, -1, 0}, {5, 5, 15, 25}, "ellipse_" + hash + "_10x20"},
        {{9, 3, 3}, {0, 0, 1, 2}, hash + "_1x2"},
    };
    // The third number of a shape is written only when positive, so 2 gives "_2" while 0 and -1
    // give nothing. Sizes are differences of edges, as in 40 - 10 by 60 - 20 for "30x40", and 26.6
    // sizes are not scaled down. Kind 9 gets no name, just hash and size.
    for (const Case& c : cases) EXPECT_EQ(Key(style, c.shape, c.rect), c.key);
}

TEST(ShapeKey, SameStyleSharesAKeyAndTheTintColourAloneMakesANewOne) {
    const ShapeSpec rectangle{kShapeRectangle, -1, 0};
    const Rect r{0, 0, 640, 320};
    DrawStyle a = SampleStyle(), b = SampleStyle();
    b.imageName = "ignored";
    EXPECT_EQ(Key(a, rectangle, r), Key(b, rectangle, r));
    b.extraColour = 0x0000FF;
    EXPECT_NE(Key(a, rectangle, r), Key(b, rectangle, r));
    // Arrows are keyed by code and size alone.
    EXPECT_EQ(Key(a, {kShapeTurnArrow, 5, 0}, r), Key(b, {kShapeTurnArrow, 5, 0}, r));
}

TEST(ShapeKey, ShortBufferIsCutAndTerminated) {
    char key[8];
    // The filler makes a missing terminator show up. Eight bytes hold seven characters and the
    // zero, and the later call with length 0 must leave that text untouched.
    std::memset(key, 'z', sizeof key);
    BuildShapeKey(SampleStyle(), {kShapeTurnArrow, 90, 0}, {0, 0, 100, 100}, key, sizeof key);
    EXPECT_STREQ(key, "turnarr");
    BuildShapeKey(SampleStyle(), {kShapeTurnArrow, 90, 0}, {0, 0, 100, 100}, key, 0);
    EXPECT_STREQ(key, "turnarr");
}
