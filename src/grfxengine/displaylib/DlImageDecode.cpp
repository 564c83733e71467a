/*
 * Turns a block of bytes into pixels on a DlSurface. DecodeImage looks at the leading bytes and
 * hands the whole block to libpng, to the BMP code or to the platform's imaging factory. The PNG
 * and BMP paths check the header first, then create the surface, lock it, write RGB565 pixels
 * through LockedPixel and unlock. The factory path also creates the surface, but lets the image
 * draw itself through a device context. PngJob carries what must be undone after a libpng jump,
 * while BmpWriter only borrows the picture and the lock.
 */
#include "grfxengine/displaylib/DlImageDecode.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "grfxengine/displaylib/DlSurface.h"
#include "platform/imaging/ImagingFactory.h"

namespace {

constexpr uint32_t kPngSignatureBytes = 8;
constexpr uint32_t kBmpSignatureMinSize = 14; // the decoder needs more than the signature
constexpr uint32_t kRgbaBytes = 4;

// BMP file and information header fields, offsets from the start of the file (little-endian).
constexpr uint32_t kBmpPixelOffset = 10;
constexpr uint32_t kBmpWidth = 18;
constexpr uint32_t kBmpHeight = 22;
constexpr uint32_t kBmpBitsPerPixel = 28;
constexpr uint32_t kBmpCompression = 30;
constexpr uint32_t kBmpHeaderFields = 34; // bytes up to the end of the compression field
constexpr uint32_t kBmpColourTable = 54;  // the information header is taken as 40 bytes
constexpr uint32_t kBmpColourEntry = 4;   // blue, green, red, reserved
constexpr uint32_t kBmpRle8 = 1;
constexpr uint32_t kBmpRle4 = 2;
// Run-length escapes (a zero count followed by one of these).
constexpr uint8_t kRleEndOfLine = 0;
constexpr uint8_t kRleEndOfBitmap = 1;
constexpr uint8_t kRleDelta = 2;

// Takes 8-bit channels and drops their low bits: (255, 128, 64) becomes 31, 32 and 8, packed as
// 0xFC08. A channel above 255 would spill into its neighbour.
uint16_t Rgb565(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// Built byte by byte, so p needs no alignment and the host's byte order does not matter. The
// caller checks that four bytes are there.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The pitches are in bytes and bits points to 16-bit pixels, hence the halving. With xPitch 2 and
// yPitch 480, pixel (3, 2) lies at (6 + 960) / 2 = 483. Nothing is range-checked here.
uint16_t* LockedPixel(const DlLockInfo& lock, int64_t x, int64_t y) {
    return lock.bits + (x * lock.xPitch + y * lock.yPitch) / 2;
}

// ---- PNG ----

// Everything the decoder must release after libpng has jumped back, kept outside the frame that
// holds the jump point.
struct PngJob {
    const DlDevice* device;
    uint32_t flags;
    DlSurface* surface;
    DlMemoryReader reader;
    // Null until RunPng allocates it; DecodePng frees it whether RunPng returned normally or
    // through a jump.
    uint8_t* row;
    // True while an Unlock is still owed, which DecodePng then makes.
    bool locked;
};

// png_error does not return: it jumps to the setjmp in RunPng, so a short read ends the decode as
// DLERR_BADIMAGE. The size test comes first because count is narrowed to 32 bits.
void PngReadCallback(png_structp png, png_bytep out, size_t count) {
    auto* reader = static_cast<DlMemoryReader*>(png_get_io_ptr(png));
    if (count > UINT32_MAX || !ReadFromMemory(reader, out, uint32_t(count))) png_error(png, "Read Error");
}

// No object with a destructor lives in this frame: libpng leaves it by longjmp.
int32_t RunPng(png_structp png, png_infop info, PngJob* job) {
    // Must precede the other libpng calls, since their errors land here. Locals changed after
    // setjmp are unreliable after a jump, so everything needing cleanup is stored in job instead.
    if (setjmp(png_jmpbuf(png))) return DLERR_BADIMAGE;
    // The signature test in DecodeImage consumed nothing, so the reader starts at position 0 and
    // libpng reads the signature itself.
    png_set_read_fn(png, &job->reader, PngReadCallback);
    png_set_user_limits(png, kDlMaxSide, kDlMaxSide);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    // The loop below reads every row once into a single row buffer, whereas an interlaced picture
    // would need several passes.
    if (width == 0 || height == 0 || interlace != PNG_INTERLACE_NONE) return DLERR_BADIMAGE;

    // These transforms bring every accepted colour type to four 8-bit channels in the order red,
    // green, blue, alpha. They take effect in png_read_update_info, so they have to be set before
    // it.
    png_set_strip_16(png);
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE && depth <= 8) png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Pictures without alpha get 255 as the fourth byte, so decoding one as an alpha mask gives
    // full cover, 0xFFFF.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // png_read_row writes this many bytes into job->row, which is allocated as width * 4; a
    // different size would overrun the buffer or misplace the pixels.
    if (png_get_rowbytes(png, info) != size_t(width) * kRgbaBytes) return DLERR_BADIMAGE;

    int32_t result = job->surface->Create(job->flags | kDlClear, int32_t(width), int32_t(height));
    if (result != DL_OK) return result;
    DlLockInfo lock;
    result = job->surface->Lock(&lock);
    if (result != DL_OK) return result;
    // Set straight after the lock succeeds, so that every later exit, including a jump out of
    // png_read_row, leaves the unlocking to DecodePng.
    job->locked = true;
    job->row = static_cast<uint8_t*>(AllocBlock(size_t(width) * kRgbaBytes, "DecodePng", true, false));
    if (job->row == nullptr) return E_OUTOFMEMORY;
    // Pixels are written as RGB565 only; an RGB555 display would show them wrongly.
    if (job->device->properties.formatFlags & kDlFormatRgb555) return DLERR_INCOMPATIBLE;

    // In mask mode alpha is spread over all three channels: 128 becomes 0x8410, whose green field
    // is 32.
    const bool alphaMask = job->flags & kDlAlphaMask;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, job->row, nullptr);
        for (png_uint_32 x = 0; x < width; ++x) {
            const uint8_t* p = job->row + size_t(x) * kRgbaBytes;
            *LockedPixel(lock, x, y) = alphaMask ? Rgb565(p[3], p[3], p[3]) : Rgb565(p[0], p[1], p[2]);
        }
    }
    // Cleared before the call, so DecodePng does not unlock a second time even if this Unlock
    // fails.
    job->locked = false;
    return job->surface->Unlock();
}

// ---- BMP ----

struct BmpPicture {
    const uint8_t* data;
    uint32_t size;
    uint32_t offset;
    int32_t width;
    // Held as a positive number; the sign of the stored height survives in topDown.
    int32_t height;
    bool topDown;
    uint32_t bitsPerPixel;
    // For 8 bits and a pixel offset of 94, (94 - 54) / 4 gives 10, so indices from 10 up are
    // refused. Stays 0 for 24-bit pictures, which use no table.
    uint32_t colours; // entries of the colour table really there
};

// Keeps references, so the picture and the lock must outlive it. When Rows or RunLength returns
// false, the pixels written so far stay on the surface.
class BmpWriter {
public:
    BmpWriter(const BmpPicture& picture, const DlLockInfo& lock) : m_picture(picture), m_lock(lock) {}

    // Stored row y (counted from the first stored) to its surface row.
    int64_t SurfaceRow(int64_t y) const { return m_picture.topDown ? y : m_picture.height - 1 - y; }

    // The only bound checked here is the index; x and y must already lie inside the picture. Table
    // entries are stored blue first, hence the reversed arguments.
    bool PutIndex(int64_t x, int64_t y, uint32_t index) const {
        if (index >= m_picture.colours) return false;
        const uint8_t* entry = m_picture.data + kBmpColourTable + size_t(index) * kBmpColourEntry;
        *LockedPixel(m_lock, x, SurfaceRow(y)) = Rgb565(entry[2], entry[1], entry[0]);
        return true;
    }

    // Reads without bounds checks of its own: DecodeBmp has already established that all rows fit
    // inside the data.
    bool Rows() const {
        const BmpPicture& p = m_picture;
        // Rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes, and (120 + 31) >> 3 =
        // 18, rounded down to a multiple of four, gives 16.
        const uint64_t rowBytes = ((uint64_t(p.width) * p.bitsPerPixel + 31) >> 3) & ~uint64_t(3);
        for (int64_t y = 0; y < p.height; ++y) {
            const uint8_t* row = p.data + p.offset + size_t(y) * size_t(rowBytes);
            for (int64_t x = 0; x < p.width; ++x) {
                switch (p.bitsPerPixel) {
                case 24: {
                    const uint8_t* bgr = row + x * 3;
                    *LockedPixel(m_lock, x, SurfaceRow(y)) = Rgb565(bgr[2], bgr[1], bgr[0]);
                    break;
                }
                case 8:
                    if (!PutIndex(x, y, row[x])) return false;
                    break;
                case 4:
                    // The left pixel of each pair is in the high half of the byte.
                    if (!PutIndex(x, y, (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4)) return false;
                    break;
                default: // 1
                    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by
                    // 5.
                    if (!PutIndex(x, y, (row[x / 8] >> (7 - (x & 7))) & 1)) return false;
                    break;
                }
            }
        }
        return true;
    }

    // The run-length commands, with the cursor kept inside the picture and every read inside the data.
    bool RunLength(bool rle8) const {
        const BmpPicture& p = m_picture;
        uint64_t pos = p.offset;
        int64_t x = 0, y = 0;
        auto has = [&](uint64_t n) { return pos + n <= p.size; };
        // Each turn consumes at least two bytes, so the loop ends at the end-of-bitmap escape or
        // when the data runs out, which counts as a failure.
        for (;;) {
            if (!has(2)) return false;
            const uint32_t n = p.data[pos], v = p.data[pos + 1];
            pos += 2;
            if (n > 0) {
                if (y >= p.height || x + n > p.width) return false;
                // An RLE4 run alternates the two halves of v: count 5 with 0x3A writes 3, A, 3, A,
                // 3.
                for (uint32_t i = 0; i < n; ++i)
                    if (!PutIndex(x + i, y, rle8 ? v : (i & 1) ? v & 0x0F : v >> 4)) return false;
                x += n;
            } else if (v == kRleEndOfLine) {
                if (y >= p.height) return false;
                x = 0;
                // After the last row y equals the height. From there only the end-of-bitmap escape
                // is accepted.
                ++y;
            } else if (v == kRleEndOfBitmap) {
                return true;
            } else if (v == kRleDelta) {
                if (!has(2)) return false;
                x += p.data[pos];
                y += p.data[pos + 1];
                pos += 2;
                // A delta may end a row but never leave the rows of the picture.
                if (x > p.width || y >= p.height) return false;
            } else {
                // Any other v is a count of literal pixels, padded to an even number of bytes. In
                // RLE4, v = 5 takes 3 bytes plus 1 of padding, while v = 3 takes 2 and none.
                const uint64_t bytes = rle8 ? v : (v + 1) / 2;
                const uint64_t pad = rle8 ? (v & 1) : (v % 4 == 1 || v % 4 == 2) ? 1 : 0;
                if (!has(bytes + pad) || y >= p.height || x + v > p.width) return false;
                const uint8_t* run = p.data + pos;
                for (uint32_t i = 0; i < v; ++i)
                    if (!PutIndex(x + i, y, rle8 ? run[i] : (i & 1) ? run[i / 2] & 0x0F : run[i / 2] >> 4))
                        return false;
                x += v;
                pos += bytes + pad;
            }
        }
    }

private:
    const BmpPicture& m_picture;
    const DlLockInfo& m_lock;
};

} // namespace

bool ReadFromMemory(DlMemoryReader* reader, uint8_t* destination, uint32_t count) {
    if (reader == nullptr || destination == nullptr) return false;
    if (count == 0) return true;
    // Compares against the bytes left instead of adding to position, as the 32-bit sum could wrap
    // round and pass.
    if (reader->position > reader->size || count > reader->size - reader->position) return false;
    std::memcpy(destination, reader->data + reader->position, count);
    reader->position += count;
    return true;
}

int32_t DecodeImage(const DlDevice& device, uint32_t flags, DlSurface* surface, const uint8_t* data,
                    uint32_t size) {
    if (size >= kPngSignatureBytes && png_sig_cmp(data, 0, kPngSignatureBytes) == 0)
        return DecodePng(device, flags, surface, data, size);
    if (size >= kBmpSignatureMinSize && data[0] == 'B' && data[1] == 'M')
        return DecodeBmp(device, flags, surface, data, size);
    return DecodeWithImagingFactory(device, flags, surface, data, size);
}

int32_t DecodePng(const DlDevice& device, uint32_t flags, DlSurface* surface, const uint8_t* data, uint32_t size) {
    // With no error handlers given, libpng uses its default one, which jumps to the point RunPng
    // sets.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return E_OUTOFMEMORY;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    int32_t result = E_OUTOFMEMORY;
    PngJob job{&device, flags, surface, {data, size, 0}, nullptr, false};
    if (info != nullptr && endInfo != nullptr) result = RunPng(png, info, &job);
    if (job.locked) surface->Unlock();
    ProgramFree(job.row);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, endInfo != nullptr ? &endInfo : nullptr);
    return result;
}

int32_t DecodeBmp(const DlDevice& device, uint32_t flags, DlSurface* surface, const uint8_t* data, uint32_t size) {
    if (size < kBmpHeaderFields) return DLERR_BADIMAGE;
    BmpPicture picture{};
    picture.data = data;
    picture.size = size;
    picture.offset = U32(data + kBmpPixelOffset);
    const int32_t width = int32_t(U32(data + kBmpWidth)), height = int32_t(U32(data + kBmpHeight));
    picture.bitsPerPixel = U16(data + kBmpBitsPerPixel);
    const uint32_t compression = U32(data + kBmpCompression);
    if (picture.offset == 0 || picture.offset >= size) return DLERR_BADIMAGE;
    // A negative height is a picture stored top row first.
    if (width <= 0 || height == 0 || height == INT32_MIN) return DLERR_BADIMAGE;
    picture.width = width;
    picture.topDown = height < 0;
    picture.height = picture.topDown ? -height : height;
    const uint32_t bits = picture.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return DLERR_BADIMAGE;
    const bool runLength = compression == kBmpRle8 || compression == kBmpRle4;
    // RLE8 goes only with 8 bits and RLE4 only with 4, because RunLength picks its unpacking from
    // the compression alone.
    if (runLength && !((compression == kBmpRle8 && bits == 8) || (compression == kBmpRle4 && bits == 4)))
        return DLERR_BADIMAGE;
    // The colour table lies between the header and the pixels, and inside the data.
    if (bits <= 8 && picture.offset > kBmpColourTable)
        picture.colours = std::min<uint32_t>(1u << bits, (picture.offset - kBmpColourTable) / kBmpColourEntry);
    if (!runLength) {
        // 64-bit arithmetic: even the largest 32-bit width and height at 24 bits cannot overflow
        // the product below.
        const uint64_t rowBytes = ((uint64_t(picture.width) * bits + 31) >> 3) & ~uint64_t(3);
        if (picture.offset + rowBytes * uint64_t(picture.height) > size) return DLERR_BADIMAGE;
    }

    // Header checks come before this, so a refused header leaves the surface as it was.
    int32_t result = surface->Create(flags | kDlClear, picture.width, picture.height);
    if (result != DL_OK) return result;
    DlLockInfo lock;
    result = surface->Lock(&lock);
    if (result != DL_OK) return result;
    if (!device.IsRgb565()) {
        surface->Unlock();
        return DLERR_INCOMPATIBLE;
    }
    BmpWriter writer(picture, lock);
    const bool decoded = runLength ? writer.RunLength(compression == kBmpRle8) : writer.Rows();
    // Unlocks before looking at decoded, so that bad pixel data does not leave the surface locked.
    result = surface->Unlock();
    if (!decoded) return DLERR_BADIMAGE;
    return result;
}

int32_t DecodeWithImagingFactory(const DlDevice&, uint32_t flags, DlSurface* surface, const uint8_t* data,
                                 uint32_t size) {
    namespace im = platform::imaging;
    int32_t result = im::CoInitializeEx(nullptr, im::kCoInitMultithreaded);
    // A failed initialisation must not be matched by CoUninitialize, so this returns before the
    // shared cleanup.
    if (result < 0) return result;
    im::IImagingFactory* factory = nullptr;
    im::IImage* image = nullptr;
    result = im::CoCreateInstance(im::kClsidImagingFactory, nullptr, im::kClassContextInProcessServer,
                                  im::kIidImagingFactory, reinterpret_cast<void**>(&factory));
    if (result >= 0) result = factory->CreateImageFromBuffer(data, size, im::BufferDisposal::kNone, &image);
    im::ImageInfo info;
    if (result >= 0) result = image->GetImageInfo(&info);
    if (result >= 0) {
        // Sides Create would refuse anyway; kept out of the signed conversion.
        result = info.width > uint32_t(kDlMaxSide) || info.height > uint32_t(kDlMaxSide)
                     ? E_INVALIDARG
                     : surface->Create(flags, int32_t(info.width), int32_t(info.height));
    }
    platform::display::HDC dc = nullptr;
    if (result >= 0) result = surface->GetDC(&dc);
    if (result >= 0) {
        const im::ImageRect whole{0, 0, surface->GetWidth(), surface->GetHeight()};
        result = image->Draw(dc, &whole, nullptr);
        // The context is released even when Draw failed, and the error from Draw takes precedence.
        const int32_t released = surface->ReleaseDC(dc);
        if (result >= 0) result = released;
    }
    // The interfaces have to be released while COM is still initialised.
    if (image != nullptr) image->Release();
    if (factory != nullptr) factory->Release();
    im::CoUninitialize();
    return result < 0 ? result : DL_OK;
}
