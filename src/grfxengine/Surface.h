// The 16-bit drawing surface everything in the program draws on: layers, the graphics context,
// widgets, map drawers, the image cache and the turn arrows. The operations are virtual and keep one
// fixed order, since the surface classes are told apart only by what they put in each place: the
// bitmaps (Bitmap555, Bitmap565) draw by writing pixels themselves, the display surfaces add what
// needs the display library (pixel memory, blits, device contexts).
//
// Coordinates are signed 32-bit pixels, or 26.6 fixed point (64 units a pixel) in the operations whose
// names end in Fx; right and bottom edges are exclusive in fills and blits. Colours are 0x00BBGGRR.
// Results are 0 for done unless an operation says otherwise; failures are the codes below, never
// exceptions. A surface has no lock: one thread draws on it at a time.
#pragma once

#include <cstdint>

#include "dqorutil/Rect.h"

class DlSurface;

using Point = RectPoint;

// Results of the surface operations.
constexpr int kSurfaceOk = 0;
constexpr int kSurfaceNoMemory = 0xFF01;
constexpr int kSurfaceIncompatible = 0xFF02;
constexpr int kSurfaceBadImage = 0xFF03;
constexpr int kSurfaceInvalidArgument = 0xFF04;
constexpr int kSurfaceDisplaySurface = 0xFF05;
constexpr int kSurfaceLocked = 0xFF06;
constexpr int kSurfaceReserved = 0xFF07;
constexpr int kSurfaceBadRect = 0xFF08;
constexpr int kSurfaceNoPixels = 0xFF09;
constexpr int kSurfaceFileNotFound = 0xFF0A;
constexpr int kSurfaceFailed = 0xFF0B;
// Clipping that leaves nothing visible, a null out pointer, a failed PNG export.
constexpr int kSurfaceNothing = -1;

// Flag bit 0 of the fills, frames and blits: apply the opacity behind the alpha pointer.
constexpr uint32_t kSurfaceUseAlpha = 0x1;
// Flag of LoadFromMemory, LoadFromFile and Create: load the image's alpha channel as a grey mask.
constexpr uint32_t kSurfaceLoadMask = 0x4;
// Cap flags of the lines: round caps at the start and at the end.
constexpr uint32_t kCapStart = 0x1;
constexpr uint32_t kCapEnd = 0x2;
// Encode's one format.
constexpr int kEncodePng = 1;

// What a transforming blit reads behind its parameter pointer.
struct StretchBltParams {
    int32_t opacity;  // 0-255
    int32_t reserved; // not read
    int32_t rotation; // hundredths of a degree
    int32_t scale;
};

class Surface {
public:
    virtual ~Surface();
    virtual int Attach(DlSurface* surface);
    virtual int CopyFrom(Surface* other) = 0;
    virtual int LoadFromMemory(uint32_t flags, const uint8_t* data, uint32_t bytes) = 0;
    virtual int LoadFromFile(uint32_t flags, const char16_t* path) = 0;
    virtual int Create(uint32_t flags, int32_t width, int32_t height) = 0;
    virtual int Destroy() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    // 0 RGB555 pixels, 1 RGB565, 4 none attached yet.
    virtual int32_t GetDisplayFormat() = 0;
    // 2 once pixels are attached, 0 before.
    virtual int32_t GetBytesPerPixel() = 0;
    virtual int QueryReserved() = 0;
    virtual int GetClipRect(Rect* out) = 0;
    // Null: the whole surface. A rectangle wholly outside gives kSurfaceNothing and keeps the clip.
    virtual int SetClipRect(const Rect* rect) = 0;
    virtual int SetColor(uint32_t colour) = 0;

    // Pixel access: the caller gives coordinates inside the surface; the clip is not consulted.
    virtual int SetPixel(int32_t x, int32_t y, uint32_t colour) = 0;
    virtual int PutPixel(int32_t x, int32_t y) = 0;
    // alpha6: 0-63.
    virtual int BlendPixel(int32_t x, int32_t y, uint32_t colour, int32_t alpha6) = 0;
    // alpha8: 0-255, the current colour.
    virtual int BlendCurrentPixel(int32_t x, int32_t y, int32_t alpha8) = 0;
    virtual int GetPixel(int32_t x, int32_t y, uint32_t* colour) = 0;

    virtual int CopyPixels(Surface* source) = 0;
    virtual int CopyPixelsFrom(Surface* source);
    virtual int StretchBlt(const Rect* dst, Surface* source, const Rect* srcRect, uint32_t flags,
                           const StretchBltParams* params) = 0;
    virtual int Blt(const Point* dst, Surface* source, const Rect* srcRect, uint32_t flags,
                    const int32_t* alpha) = 0;
    virtual int StretchBltMasked(const Rect* dst, Surface* source, const Rect* srcRect, Surface* mask,
                                 const Point* maskPos, uint32_t flags, const int32_t* alpha) = 0;
    virtual int BltMasked(const Point* dst, Surface* source, const Rect* srcRect, Surface* mask,
                          const Point* maskPos, uint32_t flags, const int32_t* alpha) = 0;
    // To a file (path) or into buffer, whose capacity *length gives and which gets the byte count back.
    // mask (or null) supplies the alpha channel. 0 or kSurfaceNothing.
    virtual int SavePng(const char16_t* path, Surface* mask, uint8_t* buffer, uint32_t* length) = 0;
    virtual int Encode(int format, uint8_t* buffer, uint32_t* length) = 0;
    virtual int GetDC(void** dc) = 0;
    virtual int ReleaseDC(void* dc) = 0;
    // Null while the surface has no pixels.
    virtual uint16_t* PixelAddress(int32_t x, int32_t y) = 0;
    // Clips a copy of rect's size placed at point to the clip; both are updated. kSurfaceNothing when
    // nothing is visible, else bit 0 when clipped in x and bit 1 when clipped in y.
    virtual int ClipBlt(Point* point, Rect* rect) = 0;

    virtual int FrameRect(const Rect* rect, int32_t thickness, uint32_t colour, uint32_t flags,
                          const int32_t* alpha) = 0;
    virtual int FrameRectXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t thickness,
                            uint32_t colour, uint32_t flags, const int32_t* alpha) = 0;
    virtual int FillRect(const Rect* rect, uint32_t flags, const int32_t* alpha) = 0;
    virtual int FillRectXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t flags,
                           const int32_t* alpha) = 0;
    virtual int FillRectColor(const Rect* rect, uint32_t colour, uint32_t flags, const int32_t* alpha) = 0;
    virtual int FillRectXYColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                uint32_t flags, const int32_t* alpha) = 0;
    virtual int MaskFill(const Rect* rect, uint32_t flags, const int32_t* alpha, Surface* mask,
                         const Point* maskPos) = 0;
    virtual int MaskFillXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t flags,
                           const int32_t* alpha, Surface* mask, const Point* maskPos) = 0;
    virtual int MaskFillColor(const Rect* rect, uint32_t colour, uint32_t flags, const int32_t* alpha,
                              Surface* mask, const Point* maskPos) = 0;
    virtual int MaskFillXYColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                uint32_t flags, const int32_t* alpha, Surface* mask,
                                const Point* maskPos) = 0;

    // Shapes and lines; unused arguments keep their places for the callers.
    virtual int FillPolygon(const Point* points, int32_t count, int32_t general) = 0;
    virtual int FillPolygonColor(const Point* points, int32_t count, uint32_t colour, int32_t general) = 0;
    virtual int RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t diameter, int32_t unused,
                          uint32_t colour) = 0;
    virtual int FillRoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t diameter,
                              int32_t unused, uint32_t colour, int32_t band) = 0;
    virtual int Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float startDegrees, float endDegrees,
                    uint32_t colour) = 0;
    virtual int FillEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t unused, int32_t band) = 0;
    virtual int FillEllipseColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                 int32_t unused, int32_t band) = 0;
    virtual int FillEllipseFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t unused,
                              int32_t band) = 0;
    virtual int FillEllipseFxColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                   int32_t unused, int32_t band) = 0;
    virtual int FillOval(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t band) = 0;
    virtual int FillOvalColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                              int32_t band) = 0;
    virtual int FillOvalFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t band) = 0;
    virtual int FillOvalFxColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                int32_t band) = 0;
    virtual int FillOvalCentred(int32_t cx, int32_t cy, int32_t px, int32_t py, int32_t band) = 0;
    virtual int FillOvalCentredColor(int32_t cx, int32_t cy, int32_t px, int32_t py, uint32_t colour,
                                     int32_t band) = 0;
    virtual int FillCircle(int32_t cx, int32_t cy, int32_t diameter, int32_t unused, int32_t band) = 0;
    virtual int FillCircleColor(int32_t cx, int32_t cy, uint32_t colour, int32_t diameter, int32_t unused,
                                int32_t band) = 0;
    virtual int FillCircleFx(int32_t cx, int32_t cy, int32_t diameter, int32_t unused, int32_t band) = 0;
    virtual int FillCircleFxColor(int32_t cx, int32_t cy, uint32_t colour, int32_t diameter, int32_t unused,
                                  int32_t band) = 0;
    virtual int FillDot(int32_t cx, int32_t cy, int32_t diameter, int32_t band) = 0;
    virtual int FillDotColor(int32_t cx, int32_t cy, uint32_t colour, int32_t diameter, int32_t band) = 0;
    virtual int FillDotFx(int32_t cx, int32_t cy, int32_t diameter, int32_t band) = 0;
    virtual int FillDotFxColor(int32_t cx, int32_t cy, uint32_t colour, int32_t diameter, int32_t band) = 0;
    virtual int DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band,
                         int32_t dash, int32_t gap, uint32_t caps) = 0;
    virtual int DrawLineColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t width,
                              int32_t band, int32_t dash, int32_t gap, uint32_t caps) = 0;
    virtual int DrawLineFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band,
                           uint32_t caps) = 0;
    virtual int DrawLineFxColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                int32_t width, int32_t band, uint32_t caps) = 0;
    virtual int DrawCaps(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band,
                         uint32_t caps) = 0;
    virtual int DrawCapsFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band,
                           uint32_t caps) = 0;
    virtual int DrawVLine(int32_t x, int32_t y1, int32_t y2, int32_t width, int32_t band, uint32_t caps) = 0;
    virtual int DrawVLineColor(int32_t x, int32_t y1, int32_t y2, uint32_t colour, int32_t width,
                               int32_t band, uint32_t caps) = 0;
    virtual int DrawVLineFx(int32_t x, int32_t y1, int32_t y2, int32_t width) = 0;
    virtual int DrawVLineFxColor(int32_t x, int32_t y1, int32_t y2, uint32_t colour, int32_t width) = 0;
    virtual int DrawHLine(int32_t y, int32_t x1, int32_t x2, int32_t width, int32_t band, uint32_t caps) = 0;
    virtual int DrawHLineColor(int32_t y, int32_t x1, int32_t x2, uint32_t colour, int32_t width,
                               int32_t band, uint32_t caps) = 0;
    virtual int DrawHLineFx(int32_t y, int32_t x1, int32_t x2, int32_t width) = 0;
    virtual int DrawHLineFxColor(int32_t y, int32_t x1, int32_t x2, uint32_t colour, int32_t width) = 0;
    // Inclusive ends; 1 when the span's row (column) lies outside the clip.
    virtual int VSpan(int32_t x, int32_t y1, int32_t y2) = 0;
    virtual int VSpanColor(int32_t x, int32_t y1, int32_t y2, uint32_t colour) = 0;
    virtual int HSpan(int32_t y, int32_t x1, int32_t x2) = 0;
    virtual int HSpanColor(int32_t y, int32_t x1, int32_t x2, uint32_t colour) = 0;
    virtual int DrawTickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t halfLength,
                             int32_t unused1, int32_t unused2) = 0;
    virtual int DrawTickLineColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                  int32_t halfLength, int32_t unused1, int32_t unused2) = 0;

    virtual int InvertRect(const Rect* rect) = 0;
    virtual int MirrorHorizontal() = 0;
    virtual int Greyscale(const Rect* rect) = 0;
    virtual int DrawReserved() = 0;
    virtual int DrawThickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                              int32_t band) = 0;
    virtual int DrawThickLineFx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                                int32_t band) = 0;
    // The engine's code for a display-library result.
    virtual int MapResult(uint32_t displayResult) = 0;
    virtual int SavePngToMemory(uint8_t* buffer, uint32_t* length) = 0;
    virtual int UpdateFixedClip() = 0;
};
