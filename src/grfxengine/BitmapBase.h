// The software half of every surface: a pointer to 16-bit pixels with two signed steps, the current
// colour, the clip rectangle (in pixels and in 26.6) and the key colour, and every operation that
// needs no display library and does not depend on the pixel layout. The layout-dependent operations
// are FormatBitmap's (Bitmap555, Bitmap565); the classes above those supply the pixel memory and call
// AttachPixels whenever it changes.
//
// No operation fails loudly: clipping that leaves nothing gives kSurfaceNothing, everything else 0, and
// a bitmap without pixels draws nothing. No lock (one thread draws on a surface at a time).
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "grfxengine/PixelCursor.h"
#include "grfxengine/PixelFormat.h"
#include "grfxengine/Surface.h"

class BitmapBase : public Surface {
public:
    // Growth step of the polygon fill's edge-point arrays.
    static constexpr uint32_t kEdgeGrowBy = 8;

    ~BitmapBase() override;

    int32_t GetDisplayFormat() override { return m_displayFormat; }
    int32_t GetBytesPerPixel() override { return m_bytesPerPixel; }
    int GetClipRect(Rect* out) override;
    int SetClipRect(const Rect* rect) override;
    int PutPixel(int32_t x, int32_t y) override;
    int CopyPixels(Surface* source) override;
    int SavePng(const char16_t* path, Surface* mask, uint8_t* buffer, uint32_t* length) override;
    int Encode(int format, uint8_t* buffer, uint32_t* length) override;
    uint16_t* PixelAddress(int32_t x, int32_t y) override;
    int ClipBlt(Point* point, Rect* rect) override;

    int FrameRect(const Rect* rect, int32_t thickness, uint32_t colour, uint32_t flags,
                  const int32_t* alpha) override;
    int FrameRectXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t thickness, uint32_t colour,
                    uint32_t flags, const int32_t* alpha) override;
    int FillRect(const Rect* rect, uint32_t flags, const int32_t* alpha) override;
    int FillRectColor(const Rect* rect, uint32_t colour, uint32_t flags, const int32_t* alpha) override;
    int FillRectXYColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, uint32_t flags,
                        const int32_t* alpha) override;
    int MaskFill(const Rect* rect, uint32_t flags, const int32_t* alpha, Surface* mask,
                 const Point* maskPos) override;
    int MaskFillColor(const Rect* rect, uint32_t colour, uint32_t flags, const int32_t* alpha, Surface* mask,
                      const Point* maskPos) override;
    int MaskFillXYColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, uint32_t flags,
                        const int32_t* alpha, Surface* mask, const Point* maskPos) override;

    // Shapes and lines that do not depend on the layout; the integer forms scale by 64 and call the
    // 26.6 forms, the colour forms set the colour and call the plain forms.
    int FillPolygon(const Point* points, int32_t count, int32_t general) override;
    int FillPolygonColor(const Point* points, int32_t count, uint32_t colour, int32_t general) override;
    int RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t diameter, int32_t unused,
                  uint32_t colour) override;
    int FillRoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t diameter, int32_t unused,
                      uint32_t colour, int32_t band) override;
    int Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float startDegrees, float endDegrees,
            uint32_t colour) override;
    int FillEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t unused, int32_t band) override;
    int FillEllipseColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t unused,
                         int32_t band) override;
    int FillEllipseFxColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t unused,
                           int32_t band) override;
    int FillOval(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t band) override;
    int FillOvalColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t band) override;
    int FillOvalFxColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                        int32_t band) override;
    int FillOvalCentredColor(int32_t cx, int32_t cy, int32_t px, int32_t py, uint32_t colour,
                             int32_t band) override;
    int FillCircle(int32_t cx, int32_t cy, int32_t diameter, int32_t unused, int32_t band) override;
    int FillCircleColor(int32_t cx, int32_t cy, uint32_t colour, int32_t diameter, int32_t unused,
                        int32_t band) override;
    int FillCircleFxColor(int32_t cx, int32_t cy, uint32_t colour, int32_t diameter, int32_t unused,
                          int32_t band) override;
    int FillDot(int32_t cx, int32_t cy, int32_t diameter, int32_t band) override;
    int FillDotColor(int32_t cx, int32_t cy, uint32_t colour, int32_t diameter, int32_t band) override;
    int FillDotFxColor(int32_t cx, int32_t cy, uint32_t colour, int32_t diameter, int32_t band) override;
    int DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band, int32_t dash,
                 int32_t gap, uint32_t caps) override;
    int DrawLineColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t width,
                      int32_t band, int32_t dash, int32_t gap, uint32_t caps) override;
    int DrawLineFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band,
                   uint32_t caps) override;
    int DrawLineFxColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t width,
                        int32_t band, uint32_t caps) override;
    int DrawCaps(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band,
                 uint32_t caps) override;
    int DrawCapsFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band,
                   uint32_t caps) override;
    int DrawVLine(int32_t x, int32_t y1, int32_t y2, int32_t width, int32_t band, uint32_t caps) override;
    int DrawVLineColor(int32_t x, int32_t y1, int32_t y2, uint32_t colour, int32_t width, int32_t band,
                       uint32_t caps) override;
    int DrawVLineFx(int32_t x, int32_t y1, int32_t y2, int32_t width) override;
    int DrawVLineFxColor(int32_t x, int32_t y1, int32_t y2, uint32_t colour, int32_t width) override;
    int DrawHLine(int32_t y, int32_t x1, int32_t x2, int32_t width, int32_t band, uint32_t caps) override;
    int DrawHLineColor(int32_t y, int32_t x1, int32_t x2, uint32_t colour, int32_t width, int32_t band,
                       uint32_t caps) override;
    int DrawHLineFx(int32_t y, int32_t x1, int32_t x2, int32_t width) override;
    int DrawHLineFxColor(int32_t y, int32_t x1, int32_t x2, uint32_t colour, int32_t width) override;
    int VSpan(int32_t x, int32_t y1, int32_t y2) override;
    int VSpanColor(int32_t x, int32_t y1, int32_t y2, uint32_t colour) override;
    int HSpan(int32_t y, int32_t x1, int32_t x2) override;
    int HSpanColor(int32_t y, int32_t x1, int32_t x2, uint32_t colour) override;
    int DrawTickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t halfLength, int32_t unused1,
                     int32_t unused2) override;
    int DrawTickLineColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t halfLength,
                          int32_t unused1, int32_t unused2) override;
    int DrawThickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band) override;

    int InvertRect(const Rect* rect) override;
    int MirrorHorizontal() override;
    int DrawReserved() override { return kSurfaceOk; }
    int SavePngToMemory(uint8_t*, uint32_t*) override { return 0; }
    int UpdateFixedClip() override;

    const PixelCursor& Cursor() const { return m_cursor; }
    const Rect& FixedClip() const { return m_fixedClip; }

protected:
    explicit BitmapBase(uint16_t classKey);

    // The cursor refresh after new pixel memory: steps in pixels (either may be negative or a whole
    // row), key colours reset, current colour and opacity cleared, the clip set to the whole surface.
    void AttachPixels(uint16_t* origin, int32_t xStep, int32_t yStep, int32_t displayFormat);
    // The cursor emptied before the pixel memory goes.
    void DetachPixels();

    // What a rectangle fill covers once its corners are ordered and clipped: the first pixel, the size,
    // how far clipping moved the first pixel from the ordered corner, and whether the constant opacity
    // (stored in the cursor) applies. False when nothing is to be drawn.
    struct FillArea {
        Point at;
        int32_t width;
        int32_t height;
        int32_t skipX;
        int32_t skipY;
        bool blended;
    };
    bool PrepareFill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t flags, const int32_t* alpha,
                     FillArea* area);
    // The two polygon fills of FillPolygon; the convex one answers 0 when its table finds no memory.
    int FillConvexPolygon(const Point* points, int32_t count);
    void FillScanLinePolygon(const Point* points, int32_t count);
    // The dashed form of DrawLine (x1 <= x2) and the shared body of the 26.6 axis lines.
    int DrawDashes(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t dash, int32_t gap,
                   uint32_t caps);
    int DrawAxisLineFx(bool vertical, int32_t at, int32_t from, int32_t to, int32_t width);
    // One point of an arc, Wu style: weight is the colour's share of the pixel (0-1).
    void BlendArcPoint(int64_t x, int64_t y, float weight, uint32_t colour);
    // rect (null: the whole surface) cut to the surface; false when nothing is left.
    bool SurfaceArea(const Rect* rect, Rect* out);

    PixelCursor m_cursor{};
    int32_t m_bytesPerPixel = 0;
    int32_t m_displayFormat = kDisplayFormatNone;
    Rect m_clip{0, 0, 0, 0};
    Rect m_fixedClip{0, 0, 0, 0};
    // Packed points (y in the high 16 bits, x in the low 16, both signed) of the scan-line polygon fill.
    CDynArray<uint32_t> m_edgePoints{kEdgeGrowBy};
    CDynArray<uint32_t> m_flatEdgePoints{kEdgeGrowBy};
    const uint16_t m_classKey;
};
