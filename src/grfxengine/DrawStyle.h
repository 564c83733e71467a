// The pen, brush and font record every drawing operation takes, a plain record copied by value (76
// bytes on the handheld; the image name's pointer makes it wider here); a record made in code starts
// from all zero bytes. Only the record is here so far: its hash, the shape-cache key and the style
// sheets come with the drawing context's styles.
#pragma once

#include <cstdint>

struct DrawStyle {
    int8_t lineWidth;
    int8_t lineKind;
    int8_t dashBreak;
    int8_t dashLength;
    uint32_t lineColour;  // 0x00BBGGRR
    uint32_t fillColour;  // 0x00BBGGRR
    uint32_t extraColour; // the tint of derived image variants, 0x00BBGGRR
    int16_t extraValue;   // the tint's opacity
    int8_t fillKind;
    int8_t cornerRadius;
    int16_t alpha;
    int16_t extraValue2;
    uint32_t gradientColours[5];
    int32_t gradientStops[5];
    int8_t fontSize;
    int8_t fontWeight;
    uint8_t fontExtra[2];
    uint32_t textColour;
    const char* imageName; // not owned; null for styles made in code
};
