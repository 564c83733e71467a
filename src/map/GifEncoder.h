// Map images for client programs as GIF89a files: one image, one global colour table, LZW data. A
// bitmap of at most 256 colours keeps its colours exactly; a richer one is mapped onto the 216 web
// colours plus the 40 colours it uses most that are not among them.
//
// Threads: none of its own; each call works on its own state.
#pragma once

#include <cstdint>

// A device-independent bitmap as the renderer holds it: rows bottom-up, each rowBytes long rounded up
// to a multiple of 4; 8-bit pixels index colourTable (4-byte blue, green, red, reserved entries),
// 16-bit pixels are 5-5-5, 24- and 32-bit pixels are blue, green, red in memory.
struct GifBitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t bitsPerPixel = 0;
    const uint8_t* pixels = nullptr;
    const uint8_t* colourTable = nullptr;
    uint32_t colourCount = 0; // entries in colourTable; a pixel beyond them reads as black
};

// The GIF's 16-bit screen fields hold the sides; larger bitmaps are refused.
constexpr int32_t kGifMaxSide = 32767;
constexpr int32_t kGifNoTransparent = -1;

// The whole GIF file in a new program-heap block (the caller frees it with CHeap::FreeAny) and its
// length in outLength; null and 0 for an unsupported depth, a side below 1 or above kGifMaxSide, a
// row length too short for the width, or no memory. transparent is a colour red | green << 8 |
// blue << 16, or kGifNoTransparent.
uint8_t* EncodeGif(const GifBitmap& bitmap, uint32_t* outLength, int32_t transparent);
