// A bitmap over plain memory, for tests, fuzz targets and benchmarks that draw without a display
// library: Bitmap555 or Bitmap565 with the pixels in a buffer of its own, laid out as a frame buffer
// may be (rows forward or mirrored or bottom-up, or rotated so that x runs down the memory), so the
// same drawing can be checked in every row direction. JPEG data load through the engine's decoder;
// blits, device contexts and file loads are the display library's and fail here.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "grfxengine/Bitmap555.h"
#include "grfxengine/Bitmap565.h"
#include "grfxengine/JpegDecode.h"

namespace testsupport {

// How logical pixel (x, y) of a w x h bitmap lies in its buffer of w * h pixels.
enum class Layout {
    kRows,            // steps (1, w): rows top down, each left to right
    kRowsMirrored,    // (-1, w): each row right to left
    kRowsUpward,      // (1, -w): bottom row first
    kColumns,         // (h, 1): rotated, x runs across the buffer's rows
    kColumnsReversed, // (-h, -1): rotated the other way
};

inline const char* LayoutName(Layout layout) {
    switch (layout) {
    case Layout::kRows:
        return "rows";
    case Layout::kRowsMirrored:
        return "rows_mirrored";
    case Layout::kRowsUpward:
        return "rows_upward";
    case Layout::kColumns:
        return "columns";
    case Layout::kColumnsReversed:
        return "columns_reversed";
    }
    return "?";
}

constexpr Layout kAllLayouts[] = {Layout::kRows, Layout::kRowsMirrored, Layout::kRowsUpward, Layout::kColumns,
                                  Layout::kColumnsReversed};

template <class B> class MemoryBitmap final : public B {
public:
    MemoryBitmap() = default;
    MemoryBitmap(int32_t width, int32_t height, Layout layout = Layout::kRows) : m_layout(layout) {
        Create(0, width, height);
    }

    // Create refuses more pixels than this (0: no limit), to exercise the callers' failure paths and
    // to bound what arbitrary input can make a fuzz target allocate.
    void SetPixelLimit(int64_t pixels) { m_pixelLimit = pixels; }
    void SetLayout(Layout layout) { m_layout = layout; }
    Layout GetLayout() const { return m_layout; }
    int CreateCount() const { return m_creates; }
    // The buffer as it lies in memory, whatever the layout.
    const std::vector<uint16_t>& Buffer() const { return m_pixels; }

    int Create(uint32_t, int32_t width, int32_t height) override {
        if (width <= 0 || height <= 0) return kSurfaceInvalidArgument;
        const int64_t n = int64_t(width) * height;
        if (m_pixelLimit > 0 && n > m_pixelLimit) return kSurfaceNoMemory;
        m_pixels.assign(size_t(n), 0);
        m_width = width;
        m_height = height;
        ++m_creates;
        int32_t xs = 1, ys = width;
        int64_t first = 0;
        switch (m_layout) {
        case Layout::kRows:
            break;
        case Layout::kRowsMirrored:
            xs = -1;
            first = width - 1;
            break;
        case Layout::kRowsUpward:
            ys = -width;
            first = int64_t(height - 1) * width;
            break;
        case Layout::kColumns:
            xs = height;
            ys = 1;
            break;
        case Layout::kColumnsReversed:
            xs = -height;
            ys = -1;
            first = n - 1;
            break;
        }
        this->AttachPixels(m_pixels.data() + first, xs, ys, B::Format::kDisplayFormat);
        return kSurfaceOk;
    }

    int Destroy() override {
        this->DetachPixels();
        m_pixels.clear();
        m_width = m_height = 0;
        return kSurfaceOk;
    }

    int32_t GetWidth() override { return m_width; }
    int32_t GetHeight() override { return m_height; }

    int CopyFrom(Surface* other) override {
        if (other == nullptr || other->PixelAddress(0, 0) == nullptr) return kSurfaceNoPixels;
        const int32_t w = other->GetWidth(), h = other->GetHeight();
        const int r = Create(0, w, h);
        if (r != kSurfaceOk) return r;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                *this->PixelAddress(x, y) = *other->PixelAddress(x, y);
        return kSurfaceOk;
    }

    int LoadFromMemory(uint32_t, const uint8_t* data, uint32_t bytes) override {
        if (data == nullptr) return kSurfaceInvalidArgument;
        if (bytes >= 2 && data[0] == kJpegMarker0 && data[1] == kJpegMarker1)
            return DecodeJpeg(this, data, bytes);
        return kSurfaceBadImage;
    }
    int LoadFromFile(uint32_t, const char16_t*) override { return kSurfaceFileNotFound; }
    int QueryReserved() override { return 0; }
    int StretchBlt(const Rect*, Surface*, const Rect*, uint32_t, const StretchBltParams*) override {
        return kSurfaceFailed;
    }
    int Blt(const Point*, Surface*, const Rect*, uint32_t, const int32_t*) override { return kSurfaceFailed; }
    int StretchBltMasked(const Rect*, Surface*, const Rect*, Surface*, const Point*, uint32_t,
                         const int32_t*) override {
        return kSurfaceFailed;
    }
    int BltMasked(const Point*, Surface*, const Rect*, Surface*, const Point*, uint32_t,
                  const int32_t*) override {
        return kSurfaceFailed;
    }
    int GetDC(void**) override { return kSurfaceFailed; }
    int ReleaseDC(void*) override { return kSurfaceFailed; }
    int MapResult(uint32_t result) override { return result == 0 ? kSurfaceOk : kSurfaceFailed; }

    // Raw pixel at logical (x, y).
    uint16_t At(int32_t x, int32_t y) { return *this->PixelAddress(x, y); }

private:
    Layout m_layout = Layout::kRows;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int64_t m_pixelLimit = 0;
    int m_creates = 0;
    std::vector<uint16_t> m_pixels;
};

using MemoryBitmap555 = MemoryBitmap<Bitmap555>;
using MemoryBitmap565 = MemoryBitmap<Bitmap565>;

} // namespace testsupport
