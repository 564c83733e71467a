// The one pen, brush and font record of the program, its content hash and the text key under which
// the image cache keeps shapes drawn with a style.
//
// A style is a plain value, copied freely; one built in code starts from all zero (DrawStyle{}) and
// sets what it needs, one from a style sheet comes from StyleEntry::ToDrawStyle. The record's bytes as
// the hash and the style sheets see them (72 bytes, little-endian, the image-name reference after
// them) are produced field by field by ToBytes, so the hash does not depend on how the compiler lays
// the fields out. Nothing here locks or fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/Rect.h"

// How lines are stroked (lineKind); every other value strokes as kLineSolid.
constexpr int8_t kLineSolid = 0;
constexpr int8_t kLineSolidRound = 1;
constexpr int8_t kLineDashed = 2;
constexpr int8_t kLineButt = 3;
constexpr int8_t kLineChevron = 6;

// How rectangles and ellipses are filled (fillKind); polygons fill solid for every value but 0.
constexpr int8_t kFillNone = 0;
constexpr int8_t kFillSolid = 1;
constexpr int8_t kFillGradientDown = 4;
constexpr int8_t kFillGradientRight = 5;

// textColour that keeps the font manager's current colour.
constexpr uint32_t kKeepTextColour = 0xFFFFFFFF;

constexpr int32_t kGradientStopCount = 5;

struct DrawStyle {
    // Bytes of the record as hashed and as the sheets carry them, and where its three groups start.
    static constexpr size_t kHashedBytes = 72;
    static constexpr size_t kPenBytes = 0;
    static constexpr size_t kBrushBytes = 8;
    static constexpr size_t kFontBytes = 64;

    // The pen.
    int8_t lineWidth;
    int8_t lineKind;
    int8_t dashBreak;
    int8_t dashLength;
    uint32_t lineColour; // 0x00BBGGRR
    // The brush.
    uint32_t fillColour;
    uint32_t extraColour; // tint of the derived image variants
    int16_t extraValue;   // the tint's opacity
    int8_t fillKind;
    int8_t cornerRadius;
    int16_t alpha; // 1 to 254 translucent, anything else opaque
    int16_t extraValue2;
    uint32_t gradientColours[kGradientStopCount];
    int32_t gradientStops[kGradientStopCount]; // percent; the list ends at the first of 100 or more
    // The font.
    int8_t fontSize;
    int8_t fontWeight; // 6 or more: bold
    uint8_t fontExtra[2];
    uint32_t textColour;
    // The image drawn when the caller names none: inside a style sheet's record, null for styles built
    // in code. Not hashed.
    const char* imageName;

    // The content hash over the 72 bytes: three one-at-a-time hashes (pen, brush, font), then one over
    // their twelve little-endian bytes.
    static uint32_t Hash(const DrawStyle& style);
    uint32_t Hash() const { return Hash(*this); }

    void ToBytes(uint8_t (&bytes)[kHashedBytes]) const;
    // Sets every field but imageName from the bytes.
    void FromBytes(const uint8_t (&bytes)[kHashedBytes]);
};

// The one-at-a-time hash of a block, starting from 0, with its final mixing.
uint32_t OneAtATimeHash(const uint8_t* bytes, size_t count);

// Shape kinds of ShapeSpec.
constexpr int32_t kShapeRectangle = 1;
constexpr int32_t kShapeEllipse = 2;
constexpr int32_t kShapeTurnArrow = 3;
constexpr int32_t kShapeRoundabout = 4;

// What a shape request hands the image cache besides its rectangle.
struct ShapeSpec {
    int32_t kind;
    // Turn arrows and roundabouts: the arrow code and the variant flags; rectangles: -1 and 0.
    int32_t param1;
    int32_t param2;
};

// Room for any key: a prefix, a number piece and the extents, each at most 31 characters.
constexpr size_t kShapeKeyBytes = 96;

// The image-cache key of a shape drawn with the style in the rectangle (in the caller's units: pixels
// or 26.6): a prefix by kind, then the arrow code and flags of turn arrows and roundabouts, or the
// style's hash for every other kind, then the width and height. Cut to size - 1 characters; size 0
// writes nothing.
void BuildShapeKey(const DrawStyle& style, const ShapeSpec& shape, const Rect& rect, char* key, size_t size);
