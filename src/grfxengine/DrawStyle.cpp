/*
 * Turns a style into a fixed run of bytes and back, hashes those bytes, and builds the text key
 * that names a drawn shape. ToBytes and FromBytes must visit the fields in the same order and
 * widths, since the bytes carry no tags. Hash takes its three groups as ranges of that same run,
 * so a field that moves may change group, and with it the keys BuildShapeKey makes from the hash.
 */
#include "grfxengine/DrawStyle.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// Each formatted piece of a key is at most this long, its terminator aside.
constexpr size_t kKeyPieceBytes = 32;

// Writes integers low byte first whatever the machine's byte order, so equal styles give equal
// bytes everywhere. The end of the buffer is not checked: it must hold everything put.
class ByteWriter {
public:
    explicit ByteWriter(uint8_t* out) : m_out(out) {}
    template <class T> void Put(T value) {
        // The unsigned type of the same width keeps a negative value from spreading its sign: an
        // int16_t of -2 becomes 0xFFFE and is written FE FF.
        const auto bits = static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
        for (size_t i = 0; i < sizeof(T); ++i) *m_out++ = static_cast<uint8_t>(bits >> (8 * i));
    }

private:
    uint8_t* m_out;
};

class ByteReader {
public:
    explicit ByteReader(const uint8_t* in) : m_in(in) {}
    template <class T> void Get(T* value) {
        uint64_t bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i) bits |= uint64_t(*m_in++) << (8 * i);
        *value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
    }

private:
    const uint8_t* m_in;
};

// Needs *length below size on entry. One byte stays reserved for the terminator, so a piece that
// does not fit is cut short.
void AppendPiece(char* key, size_t size, size_t* length, const char* piece) {
    while (*piece != '\0' && *length + 1 < size) key[(*length)++] = *piece++;
    key[*length] = '\0';
}

} // namespace

uint32_t OneAtATimeHash(const uint8_t* bytes, size_t count) {
    uint32_t h = 0;
    for (size_t i = 0; i < count; ++i) {
        h += bytes[i];
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

// The fields add up to 72 bytes. imageName is left out, so styles that differ only in it hash
// alike.
void DrawStyle::ToBytes(uint8_t (&bytes)[kHashedBytes]) const {
    ByteWriter w(bytes);
    w.Put(lineWidth);
    w.Put(lineKind);
    w.Put(dashBreak);
    w.Put(dashLength);
    w.Put(lineColour);
    w.Put(fillColour);
    w.Put(extraColour);
    w.Put(extraValue);
    w.Put(fillKind);
    w.Put(cornerRadius);
    w.Put(alpha);
    w.Put(extraValue2);
    for (uint32_t colour : gradientColours) w.Put(colour);
    for (int32_t stop : gradientStops) w.Put(stop);
    w.Put(fontSize);
    w.Put(fontWeight);
    w.Put(fontExtra[0]);
    w.Put(fontExtra[1]);
    w.Put(textColour);
}

// imageName is not among the bytes and keeps the value it had.
void DrawStyle::FromBytes(const uint8_t (&bytes)[kHashedBytes]) {
    ByteReader r(bytes);
    r.Get(&lineWidth);
    r.Get(&lineKind);
    r.Get(&dashBreak);
    r.Get(&dashLength);
    r.Get(&lineColour);
    r.Get(&fillColour);
    r.Get(&extraColour);
    r.Get(&extraValue);
    r.Get(&fillKind);
    r.Get(&cornerRadius);
    r.Get(&alpha);
    r.Get(&extraValue2);
    for (uint32_t& colour : gradientColours) r.Get(&colour);
    for (int32_t& stop : gradientStops) r.Get(&stop);
    r.Get(&fontSize);
    r.Get(&fontWeight);
    r.Get(&fontExtra[0]);
    r.Get(&fontExtra[1]);
    r.Get(&textColour);
}

uint32_t DrawStyle::Hash(const DrawStyle& style) {
    uint8_t bytes[kHashedBytes];
    style.ToBytes(bytes);
    const uint32_t groups[3] = {OneAtATimeHash(bytes + kPenBytes, kBrushBytes - kPenBytes),
                                OneAtATimeHash(bytes + kBrushBytes, kFontBytes - kBrushBytes),
                                OneAtATimeHash(bytes + kFontBytes, kHashedBytes - kFontBytes)};
    uint8_t joined[sizeof groups];
    ByteWriter w(joined);
    // The group hashes go through bytes once more, so the order of the groups counts in the final
    // value.
    for (uint32_t group : groups) w.Put(group);
    return OneAtATimeHash(joined, sizeof joined);
}

void BuildShapeKey(const DrawStyle& style, const ShapeSpec& shape, const Rect& rect, char* key, size_t size) {
    if (key == nullptr || size == 0) return;
    size_t length = 0;
    key[0] = '\0';
    static const char* const kPrefixes[] = {"rectangle_", "ellipse_", "turnarrow_", "roundabout_"};
    if (shape.kind >= kShapeRectangle && shape.kind <= kShapeRoundabout) {
        AppendPiece(key, size, &length, kPrefixes[shape.kind - kShapeRectangle]);
    }
    char piece[kKeyPieceBytes];
    // These two kinds are keyed by their parameters, the style playing no part: roundabout, param1
    // 3, param2 0, 100 by 50 gives "roundabout_3_100x50"; with param2 5 it is
    // "roundabout_3_5_100x50".
    if (shape.kind == kShapeTurnArrow || shape.kind == kShapeRoundabout) {
        std::snprintf(piece, sizeof piece, "%d_", shape.param1);
        AppendPiece(key, size, &length, piece);
        if (shape.param2 > 0) {
            std::snprintf(piece, sizeof piece, "%d_", shape.param2);
            AppendPiece(key, size, &length, piece);
        }
    } else {
        std::snprintf(piece, sizeof piece, "%u_", DrawStyle::Hash(style));
        AppendPiece(key, size, &length, piece);
    }
    // Extents wrap as 32-bit differences: the callers' rectangles are screen-sized.
    const auto width = static_cast<int32_t>(static_cast<uint32_t>(rect.right) - static_cast<uint32_t>(rect.left));
    const auto height = static_cast<int32_t>(static_cast<uint32_t>(rect.bottom) - static_cast<uint32_t>(rect.top));
    std::snprintf(piece, sizeof piece, "%dx%d", width, height);
    AppendPiece(key, size, &length, piece);
}
