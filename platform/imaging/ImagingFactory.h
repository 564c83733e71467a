// The platform's imaging factory, in the shape of its component interfaces: a factory made through
// the component calls turns a buffer of picture bytes into an image, which reports its size and draws
// itself, scaled, into a device context. Here the pictures are read by gdk-pixbuf's loaders, so every
// format with an installed loader (GIF, TIFF, BMP, ICO, ...) decodes. The image keeps its own decoded
// copy; the caller's bytes may go once the image is made.
//
// Results are the platform's: 0 for success, negative codes for failure. Objects are reference
// counted; each Release drops one reference. No locks: an object is used by one thread at a time.
#pragma once

#include <cstdint>

#include "platform/display/Gdi.h"

namespace platform::imaging {

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
bool operator==(const Guid& a, const Guid& b);

constexpr Guid kClsidImagingFactory{0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr Guid kIidImagingFactory{0x327ABDA7, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

constexpr uint32_t kCoInitMultithreaded = 0x0;
constexpr uint32_t kClassContextInProcessServer = 0x1;

constexpr int32_t kOk = 0;
constexpr int32_t kFail = int32_t(0x80004005);
constexpr int32_t kNoInterface = int32_t(0x80004002);
constexpr int32_t kNullPointer = int32_t(0x80004003);
constexpr int32_t kOutOfMemory = int32_t(0x8007000E);
constexpr int32_t kInvalidArgument = int32_t(0x80070057);
constexpr int32_t kClassNotRegistered = int32_t(0x80040154);

struct ImageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct ImageRect {
    int32_t left, top, right, bottom;
};

enum class BufferDisposal { kNone = 0 };

class IImage {
public:
    virtual int32_t GetImageInfo(ImageInfo* info) = 0;
    // The source rectangle (null: the whole image) is drawn scaled into the destination rectangle of
    // the bitmap selected into dc, blended over it where the picture is transparent.
    virtual int32_t Draw(display::HDC dc, const ImageRect* destination, const ImageRect* source) = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IImage() = default;
};

class IImagingFactory {
public:
    // kFail when no loader reads the bytes.
    virtual int32_t CreateImageFromBuffer(const void* data, uint32_t size, BufferDisposal disposal, IImage** image) = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IImagingFactory() = default;
};

// The component calls. Initialisation is counted per thread; an object may be made only in between.
int32_t CoInitializeEx(void* reserved, uint32_t model);
void CoUninitialize();
int32_t CoCreateInstance(const Guid& classId, void* outer, uint32_t context, const Guid& interfaceId, void** object);

} // namespace platform::imaging
