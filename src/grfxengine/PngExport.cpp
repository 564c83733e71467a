// PNG export of a bitmap, to a file or into a caller's buffer, through libpng. libpng reports errors
// by jumping back to a setjmp point, so the function that arms it holds nothing with a destructor and
// keeps all it changes in the job record, which lives in its caller.
#include <csetjmp>
#include <cstring>
#include <png.h>

#include "dqorutil/CHeap.h"
#include "dqorutil/FileFunctions.h"
#include "grfxengine/BitmapBase.h"

namespace {

constexpr uint32_t kRgbaBytes = 4;
constexpr int kBitDepth = 8;

struct PngJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    CFileStream* file = nullptr;
    uint8_t* sink = nullptr;
    uint32_t capacity = 0;
    uint32_t written = 0;
    png_bytep* rows = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

void FileWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > UINT32_MAX || File_Write(job->file, data, uint32_t(length)) != length)
        png_error(png, "Write Error");
}

void FileFlush(png_structp png) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (File_GetSize(job->file) <= 0) png_error(png, "Flush error");
}

// The caller's buffer holds capacity bytes; a PNG that does not fit is a write error, never an overrun.
void SinkWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->capacity - job->written) png_error(png, "Write Error");
    std::memcpy(job->sink + job->written, data, length);
    job->written += uint32_t(length);
}

void SinkFlush(png_structp) {}

int WritePng(PngJob* job) {
    if (setjmp(png_jmpbuf(job->png))) return kSurfaceNothing;
    if (job->file) {
        png_set_write_fn(job->png, job, FileWrite, FileFlush);
    } else {
        png_set_write_fn(job->png, job, SinkWrite, SinkFlush);
    }
    png_set_IHDR(job->png, job->info, job->width, job->height, kBitDepth, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job->png, job->info);
    png_set_packing(job->png);
    png_write_image(job->png, job->rows);
    png_write_end(job->png, nullptr);
    return kSurfaceOk;
}

} // namespace

int BitmapBase::SavePng(const char16_t* path, Surface* mask, uint8_t* buffer, uint32_t* length) {
    // Without a length the buffer's room is unknown, and the sink would have no bound.
    if (path == nullptr && (buffer == nullptr || length == nullptr)) return kSurfaceNothing;
    if (m_cursor.origin == nullptr) return kSurfaceNothing;
    const int64_t width = GetWidth(), height = GetHeight();
    const int64_t bytes = width * height * kRgbaBytes;
    if (width <= 0 || height <= 0 || bytes < kRgbaBytes || bytes > UINT32_MAX) return kSurfaceNothing;
    // Alpha is read at the same position in the mask, so the mask must cover the whole surface.
    if (mask &&
        (mask->GetWidth() < width || mask->GetHeight() < height || mask->PixelAddress(0, 0) == nullptr))
        return kSurfaceNothing;

    auto* rgba = static_cast<uint8_t*>(AllocBlock(size_t(bytes), "SavePng", true, false));
    if (rgba == nullptr) return kSurfaceNothing;
    std::memset(rgba, 0xFF, size_t(bytes));
    // Each channel through the bitmap's own layout, so RGB555 surfaces come out in their true colours.
    uint8_t* out = rgba;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x, out += kRgbaBytes) {
            uint32_t c = 0;
            GetPixel(x, y, &c);
            out[0] = uint8_t(c);
            out[1] = uint8_t(c >> 8);
            out[2] = uint8_t(c >> 16);
            if (mask) {
                uint32_t m = 0;
                mask->GetPixel(x, y, &m);
                out[3] = uint8_t(m);
            }
        }
    }

    PngJob job;
    job.width = uint32_t(width);
    job.height = uint32_t(height);
    job.rows =
        static_cast<png_bytep*>(AllocBlock(size_t(height) * sizeof(png_bytep), "SavePng", true, false));
    int result = kSurfaceNothing;
    if (job.rows) {
        for (int64_t y = 0; y < height; ++y)
            job.rows[y] = rgba + y * width * kRgbaBytes;
        job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (job.png) job.info = png_create_info_struct(job.png);
    }
    if (job.info) {
        if (path) {
            job.file = File_OpenW(path, kOpenWrite, kKindBinary);
        } else {
            job.sink = buffer;
            job.capacity = *length;
        }
        if (path == nullptr || job.file) result = WritePng(&job);
    }
    if (job.png) png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr);
    if (job.file && File_Close(job.file) != 1) result = kSurfaceNothing;
    if (result == kSurfaceOk && path == nullptr) *length = job.written;
    ProgramFree(job.rows);
    ProgramFree(rgba);
    return result;
}
