// libjpeg reports errors by jumping back to a setjmp point, so the function that arms it holds
// nothing with a destructor and keeps what it changes in the job record, which lives in its caller.
#include "grfxengine/JpegDecode.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>

#include "grfxengine/Surface.h"

namespace {

// Scale choice by the picture's width in pixels.
constexpr JDIMENSION kEighthAbove = 1000;
constexpr JDIMENSION kQuarterAbove = 500;
constexpr JDIMENSION kHalfAbove = 200;
// Surfaces are addressed with 16-bit sizes elsewhere in the engine.
constexpr JDIMENSION kLargestSide = 65534;
// Working memory the library may take (coefficient buffers of progressive pictures): a header that
// claims an absurd size then fails instead of asking for gigabytes.
constexpr long kWorkMemoryLimit = 256L * 1024 * 1024;
constexpr int kRgbComponents = 3;

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

struct ErrorManager {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

struct MemorySource {
    jpeg_source_mgr mgr;
    const JOCTET* data;
    size_t size;
    bool handedOver;
};

struct JpegJob {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    MemorySource source;
    Surface* surface;
    int createResult;
    bool created;
    bool rowsDone;
};

void ExitOnError(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void InitSource(j_decompress_ptr) {}

// The whole buffer goes over on the first call; after that the data are exhausted and the picture is
// ended with an end-of-image marker, so that a truncated file still decodes.
boolean FillInput(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    if (!src->handedOver && src->size > 0) {
        src->handedOver = true;
        src->mgr.next_input_byte = src->data;
        src->mgr.bytes_in_buffer = src->size;
        return TRUE;
    }
    src->handedOver = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->mgr.next_input_byte = kEndOfImage;
    src->mgr.bytes_in_buffer = sizeof(kEndOfImage);
    return TRUE;
}

// A skip beyond the data stops at the end-of-image marker rather than stepping over it: skipping a
// huge length through two-byte refills would otherwise take billions of rounds.
void SkipInput(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    if (count <= 0) return;
    if (size_t(count) > src->mgr.bytes_in_buffer) {
        FillInput(cinfo);
        if (src->mgr.next_input_byte == kEndOfImage) return;
    }
    if (size_t(count) > src->mgr.bytes_in_buffer) {
        src->mgr.next_input_byte += src->mgr.bytes_in_buffer;
        src->mgr.bytes_in_buffer = 0;
        return;
    }
    src->mgr.next_input_byte += count;
    src->mgr.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

unsigned ScaleDenominator(JDIMENSION width) {
    if (width > kEighthAbove) return 8;
    if (width > kQuarterAbove) return 4;
    if (width > kHalfAbove) return 2;
    return 1;
}

int Decode(JpegJob* job) {
    j_decompress_ptr cinfo = &job->cinfo;
    cinfo->err = jpeg_std_error(&job->errors.mgr);
    job->errors.mgr.error_exit = ExitOnError;
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_decompress(cinfo);
        // Every row is in the surface: what the library disliked came after the picture.
        if (job->rowsDone) return kSurfaceOk;
        return kSurfaceBadImage;
    }
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kWorkMemoryLimit;
    cinfo->src = &job->source.mgr;
    job->source.mgr.init_source = InitSource;
    job->source.mgr.fill_input_buffer = FillInput;
    job->source.mgr.skip_input_data = SkipInput;
    job->source.mgr.resync_to_restart = jpeg_resync_to_restart;
    job->source.mgr.term_source = TermSource;
    job->source.mgr.next_input_byte = nullptr;
    job->source.mgr.bytes_in_buffer = 0;

    jpeg_read_header(cinfo, TRUE);
    if (cinfo->image_width > kLargestSide || cinfo->image_height > kLargestSide) {
        jpeg_destroy_decompress(cinfo);
        return kSurfaceBadImage;
    }
    cinfo->scale_num = 1;
    cinfo->scale_denom = ScaleDenominator(cinfo->image_width);
    cinfo->dither_mode = JDITHER_NONE;
    cinfo->two_pass_quantize = FALSE;
    // One-component pictures expanded by the library, so the three-byte loop below sees grey.
    if (cinfo->jpeg_color_space == JCS_GRAYSCALE) cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);

    const JDIMENSION rowBytes = cinfo->output_width * JDIMENSION(cinfo->output_components);
    JSAMPARRAY row =
        (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, rowBytes, 1);
    job->createResult = job->surface->Create(0, int32_t(cinfo->output_width), int32_t(cinfo->output_height));
    if (job->createResult != kSurfaceOk) {
        jpeg_destroy_decompress(cinfo);
        return job->createResult;
    }
    job->created = true;
    while (cinfo->output_scanline < cinfo->output_height) {
        const int32_t y = int32_t(cinfo->output_scanline);
        if (jpeg_read_scanlines(cinfo, row, 1) != 1) break;
        const JSAMPLE* p = row[0];
        // Bounded by the width too: four-component (CMYK) rows are longer than three bytes a pixel.
        for (JDIMENSION m = 0; m < cinfo->output_width && kRgbComponents * m + 2 < rowBytes; ++m) {
            const JSAMPLE* q = p + kRgbComponents * m;
            job->surface->SetPixel(int32_t(m), y,
                                   uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16);
        }
    }
    job->rowsDone = true;
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return job->createResult;
}

} // namespace

int DecodeJpeg(Surface* surface, const uint8_t* data, uint32_t bytes) {
    if (surface == nullptr || data == nullptr) return kSurfaceInvalidArgument;
    JpegJob job{};
    job.surface = surface;
    job.source.data = data;
    job.source.size = bytes;
    return Decode(&job);
}
