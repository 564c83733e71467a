// The map as an image for client programs: drawn off screen at the size they ask for and kept in the
// instance as a BMP file, a GIF file, a copy of its 16-bit pixels or the drawing surface itself.
#include <cstring>

#include "dqorutil/CHeap.h"
#include "grfxengine/Surface.h"
#include "map/GifEncoder.h"
#include "map/MapErrors.h"
#include "map/MapInstance.h"
#include "map/MapTitleDrawer.h"

namespace {

constexpr uint32_t kBmpInfoHeaderBytes = 40;
constexpr uint16_t kBmpBitsPerPixel = 24;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

// The product is taken in 64 bits, so two large sides cannot wrap round to a small count. Sides
// below 1 are not caught here; both callers turn them away first.
bool SizeRefused(int32_t width, int32_t height) {
    return width > kGifMaxSide || height > kGifMaxSide || int64_t(width) * height > MapInstance::kMaxImagePixels;
}

// The BMP file of the surface: the 66-byte header, then rows of blue, green, red padded to 4 bytes,
// the bottom row first. Null without memory.
uint8_t* BmpOf(Surface& surface, int32_t width, int32_t height, uint32_t* outLength) {
    // Rows round up to whole 32-bit words: a width of 5 has 120 bits, (120 + 31) / 32 is 4 words,
    // so a row takes 16 bytes for 15 of colour.
    const uint64_t rowBytes = (uint64_t(width) * kBmpBitsPerPixel + 31) / 32 * 4;
    const uint64_t pixelBytes = rowBytes * uint64_t(height);
    const uint64_t total = MapInstance::kBmpHeaderBytes + pixelBytes;
    if (total > UINT32_MAX) return nullptr;
    auto* file = static_cast<uint8_t*>(CHeap::AllocOrFallback(size_t(total), "MapImage", true, false));
    if (file == nullptr) return nullptr;
    std::memset(file, 0, MapInstance::kBmpHeaderBytes);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file + 2, uint32_t(total));
    // A BMP reader finds the pixels through this offset, so the bytes between the end of the info
    // block (14 + 40 = 54) and the first row may stay zero.
    Put32(file + 10, MapInstance::kBmpHeaderBytes);
    Put32(file + 14, kBmpInfoHeaderBytes);
    Put32(file + 18, uint32_t(width));
    Put32(file + 22, uint32_t(height));
    Put16(file + 26, 1);
    Put16(file + 28, kBmpBitsPerPixel);
    Put32(file + 34, uint32_t(pixelBytes));
    for (int32_t y = 0; y < height; ++y) {
        // Surface row 0 goes to the last slot: with a height of 3, y = 0 lands in slot 2 and y = 2
        // in slot 0.
        uint8_t* row = file + MapInstance::kBmpHeaderBytes + uint64_t(height - 1 - y) * rowBytes;
        // Only the header was cleared above, so this gives the padding bytes a fixed value.
        std::memset(row, 0, size_t(rowBytes));
        for (int32_t x = 0; x < width; ++x) {
            uint32_t colour = 0; // 0x00BBGGRR
            surface.GetPixel(x, y, &colour);
            row[x * 3] = uint8_t(colour >> 16);
            row[x * 3 + 1] = uint8_t(colour >> 8);
            row[x * 3 + 2] = uint8_t(colour);
        }
    }
    *outLength = uint32_t(total);
    return file;
}

} // namespace

// A null image is recorded as no image at all, whatever size and kind say. The caller must have
// called FreeImage first, as the old pointer is simply overwritten.
void MapInstance::KeepImage(uint8_t* image, uint32_t size, int32_t kind) {
    m_image = image;
    m_imageSize = image ? size : 0;
    m_imageKind = image ? kind : kImageNone;
}

void MapInstance::FreeImage() {
    // Only these three kinds hold m_image as a heap block of its own. For kImageSurface it points
    // into the pixels of m_imageSurface and goes with that surface.
    if (m_imageKind == kImageBmp || m_imageKind == kImageGif || m_imageKind == kImagePixels16) CHeap::FreeAny(m_image);
    delete m_imageSurface;
    m_imageSurface = nullptr;
    m_image = nullptr;
    m_imageSize = 0;
    m_imageKind = kImageNone;
    m_imageCapacity = 0;
}

int MapInstance::SetMapTitle(uint32_t* outFlags, const char16_t* text) {
    if (m_view == nullptr) return kMapErrorNoView;
    if (MapDrawer* root = m_view->RootDrawer())
        if (MapDrawer* drawer = root->FindChild(MapTitleDrawer::kName)) {
            drawer->SetVisible(true);
            if (auto* title = dynamic_cast<MapTitleDrawer*>(drawer)) title->SetTitle(text);
        }
    if (outFlags) *outFlags = m_view->DrawFlags();
    return 0;
}

int MapInstance::RenderImage(int32_t width, int32_t height, const char16_t* title, uint32_t* outSize, int32_t kind) {
    if (width < 1 || height < 1) return kMapErrorBadCount;
    if (m_view == nullptr) return kMapErrorNoView;
    SetMapTitle(nullptr, title);
    Surface* drawn = SizeRefused(width, height) ? nullptr : m_view->DrawOffscreen(width, height);
    // The old image goes whether or not the drawing worked, so after a failure CopyImage cannot
    // hand it out as the new one. A bad size or a missing view returned earlier and left it alone.
    FreeImage();
    if (drawn == nullptr) return kMapErrorNoMemory;
    uint32_t length = 0;
    uint8_t* bmp = BmpOf(*drawn, width, height, &length);
    delete drawn;
    if (bmp == nullptr) return kMapErrorNoMemory;
    if (kind == kImageBmp) {
        KeepImage(bmp, length, kind);
    } else if (kind == kImageGif) {
        // The GIF is made from the rows of the BMP, so the stride must match rowBytes in BmpOf:
        // for a width of 5 both give 16.
        const GifBitmap rows{width, height, int32_t((int64_t(width) * 3 + 3) & ~int64_t(3)), 24, bmp + kBmpHeaderBytes,
                             nullptr, 0};
        uint8_t* gif = EncodeGif(rows, &length, kGifNoTransparent);
        CHeap::FreeAny(bmp);
        if (gif == nullptr) return kMapErrorNoMemory;
        KeepImage(gif, length, kind);
    } else {
        CHeap::FreeAny(bmp);
    }
    if (outSize) *outSize = m_imageSize;
    return 0;
}

int MapInstance::RenderSurfaceImage(int32_t width, int32_t height, const char16_t* title, uint32_t* outSize,
                                    int32_t kind) {
    if (width < 1 || height < 1) return kMapErrorBadCount;
    if (m_view == nullptr) return kMapErrorNoView;
    SetMapTitle(nullptr, title);
    Surface* drawn = SizeRefused(width, height) ? nullptr : m_view->DrawOffscreen(width, height);
    if (drawn == nullptr) {
        FreeImage();
        return kMapErrorNoMemory;
    }
    if (kind == kImagePixels16) {
        // A copy as large as the last one reuses its buffer.
        const uint64_t need = uint64_t(width) * uint64_t(height) * 2;
        // Example: after 100 x 100 pixels the buffer holds 20000 bytes; 50 x 50 needs 5000 and
        // takes it over. The capacity stays 20000, so a later 100 x 100 fits again.
        uint8_t* buffer = m_imageKind == kImagePixels16 && m_imageCapacity >= need ? m_image : nullptr;
        const uint32_t capacity = buffer ? m_imageCapacity : uint32_t(need);
        // Detaches the buffer so that FreeImage does not free it. The capacity had to be read
        // before, since FreeImage sets it to 0.
        if (buffer) m_image = nullptr, m_imageKind = kImageNone;
        FreeImage();
        if (buffer == nullptr) buffer = static_cast<uint8_t*>(CHeap::AllocOrFallback(size_t(need), "MapImage", true, false));
        if (buffer == nullptr) {
            delete drawn;
            return kMapErrorNoMemory;
        }
        auto* out = reinterpret_cast<uint16_t*>(buffer);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint16_t* p = drawn->PixelAddress(x, y);
                *out++ = p ? *p : 0;
            }
        delete drawn;
        KeepImage(buffer, uint32_t(need), kind);
        m_imageCapacity = capacity;
    } else if (kind == kImageSurface) {
        FreeImage();
        // The instance now owns the surface; m_image only points at its pixels and is valid until
        // the next FreeImage.
        m_imageSurface = drawn;
        KeepImage(reinterpret_cast<uint8_t*>(drawn->PixelAddress(0, 0)),
                  uint32_t(drawn->GetBytesPerPixel()) * uint32_t(width) * uint32_t(height), kind);
    } else {
        FreeImage();
        delete drawn;
    }
    if (outSize) *outSize = m_imageSize;
    return 0;
}

int MapInstance::CopyImage(uint8_t* dest, const uint32_t* size) const {
    if (dest == nullptr || size == nullptr) return kMapErrorMissingArgument;
    // The size is what dest can hold and is not written back. Without an image m_imageSize is 0,
    // so this test passes and the next one answers.
    if (*size < m_imageSize) return kMapErrorTooSmall;
    if (m_image == nullptr) return kMapErrorNoMemory;
    std::memcpy(dest, m_image, m_imageSize);
    return 0;
}
