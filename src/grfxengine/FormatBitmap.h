// The operations of the 16-bit bitmaps that depend on the pixel layout: colour conversion, pixel
// access and blending, the rectangle and mask fills, greyscale and the antialiased shapes and thick
// lines. One implementation over the layout's field masks (PixelFormat.h), instantiated for RGB555
// and RGB565 only.
#pragma once

#include "grfxengine/BitmapBase.h"
#include "grfxengine/PixelFormat.h"

template <class F> class FormatBitmap : public BitmapBase {
public:
    using Format = F;

    // Converts only when the colour changes: drawing code sets it before every primitive.
    int SetColor(uint32_t colour) override;
    int SetPixel(int32_t x, int32_t y, uint32_t colour) override;
    int BlendPixel(int32_t x, int32_t y, uint32_t colour, int32_t alpha6) override;
    int BlendCurrentPixel(int32_t x, int32_t y, int32_t alpha8) override;
    int GetPixel(int32_t x, int32_t y, uint32_t* colour) override;
    int FillRectXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t flags,
                   const int32_t* alpha) override;
    // The mask's low five bits are the opacity of each pixel (0 leaves it). The mask is read from
    // maskPos for the rectangle's corner and follows the clipping, and nothing is drawn where the
    // mask has no pixels.
    int MaskFillXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t flags, const int32_t* alpha,
                   Surface* mask, const Point* maskPos) override;
    int Greyscale(const Rect* rect) override;

    int FillEllipseFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t unused, int32_t band) override;
    int FillOvalFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t band) override;
    int FillOvalCentred(int32_t cx, int32_t cy, int32_t px, int32_t py, int32_t band) override;
    int FillCircleFx(int32_t cx, int32_t cy, int32_t diameter, int32_t unused, int32_t band) override;
    int FillDotFx(int32_t cx, int32_t cy, int32_t diameter, int32_t band) override;
    int DrawThickLineFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band) override;

protected:
    FormatBitmap() : BitmapBase(F::kKey) {}
};

extern template class FormatBitmap<Rgb555>;
extern template class FormatBitmap<Rgb565>;
