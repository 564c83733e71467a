/*
 * Resamples an RGB565 picture with AGG on 24-bit working copies. The source is widened to RGB24, a
 * four-point outline is carried into the destination and rasterized, and the pixels it covers are
 * fetched from the source through the transform. The result is narrowed to RGB565 and copied out
 * in one step at the end. ScaleImage only builds a matrix and hands over to TransformImage. The
 * caller's pixels are read by the first copy and written by the last, so source and destination
 * may share memory.
 */
#include "grfxengine/AffineImage.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "agg_basics.h"
#include "agg_image_accessors.h"
#include "agg_image_filters.h"
#include "agg_pixfmt_rgb.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_rendering_buffer.h"
#include "agg_scanline_u.h"
#include "agg_span_allocator.h"
#include "agg_span_image_filter_rgb.h"
#include "agg_span_interpolator_trans.h"
#include "agg_trans_perspective.h"
#include "util/agg_color_conv.h"
#include "util/agg_color_conv_rgb8.h"

namespace {

namespace AI = AffineImage;

constexpr int32_t kRgbBytes = 3;

// A buffer of n elements, or false when the heap has none.
template <class T> bool Allocate(std::vector<T>& buffer, size_t n) {
    // assign also zeroes the elements. Catching bad_alloc here lets TransformImage answer with a
    // code instead of an exception.
    try {
        buffer.assign(n, T{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

int32_t TransformImage(const uint16_t* source, int32_t sourceWidth, int32_t sourceHeight,
                       uint16_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                       const double transform[9], const double* outline) {
    // Null pointers and empty sizes count as nothing to do: the answer is kOk and the destination
    // keeps its contents. A null outline passes, because it has a meaning further down.
    if (source == nullptr || destination == nullptr || transform == nullptr || sourceWidth <= 0 ||
        sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return AI::kOk;
    // A picture of 5 x 3 becomes 6 x 4, and the copies at both ends move all 24 pixels, so the
    // caller's buffers must hold the rounded size.
    const int32_t sw = AffineImage_Even(sourceWidth), sh = AffineImage_Even(sourceHeight);
    const int32_t dw = AffineImage_Even(destinationWidth), dh = AffineImage_Even(destinationHeight);

    std::vector<uint16_t> source16;
    std::vector<uint8_t> source24, destination24;
    std::vector<uint16_t> destination16;
    // The size_t cast comes first so that the products are not formed in int32_t.
    if (!Allocate(source16, size_t(sw) * sh) || !Allocate(source24, size_t(sw) * sh * kRgbBytes) ||
        !Allocate(destination16, size_t(dw) * dh) || !Allocate(destination24, size_t(dw) * dh * kRgbBytes))
        return AI::kNoMemory;
    std::memcpy(source16.data(), source, source16.size() * sizeof(uint16_t));

    // The views own nothing and point into the vectors, which must not be resized from here on.
    // Strides are in bytes: a row of 6 pixels takes 12 here and 18 in RGB24.
    agg::rendering_buffer source16Buffer(reinterpret_cast<agg::int8u*>(source16.data()), unsigned(sw),
                                         unsigned(sh), sw * int32_t(sizeof(uint16_t)));
    agg::rendering_buffer sourceBuffer(source24.data(), unsigned(sw), unsigned(sh), sw * kRgbBytes);
    agg::color_conv(&sourceBuffer, &source16Buffer, agg::color_conv_rgb565_to_rgb24());

    agg::rendering_buffer destinationBuffer(destination24.data(), unsigned(dw), unsigned(dh), dw * kRgbBytes);
    agg::pixfmt_rgb24 destinationPixels(destinationBuffer);
    agg::renderer_base<agg::pixfmt_rgb24> base(destinationPixels);
    // Must come before rendering, since partly covered edge pixels blend with what is already
    // there.
    base.clear(agg::rgba(0, 0, 0, 1));

    const double sx = transform[0], shy = transform[1], shx = transform[3], sy = transform[4];
    const double tx = transform[6], ty = transform[7], w2 = transform[8];
    // sx and sy are divisors below. A degenerate transform skips the drawing but still ends in
    // kOk, with a black destination.
    if (std::fabs(sx) > AI::kDegenerate && std::fabs(sy) > AI::kDegenerate &&
        std::fabs(w2) > AI::kDegenerate) {
        // Uses the unrounded size, so the padding of an odd-sized source lies outside the default
        // outline.
        const double whole[AI::kOutlinePoints * 2] = {
            0, 0, double(sourceWidth), 0, double(sourceWidth), double(sourceHeight), 0, double(sourceHeight)};
        const double* points = outline != nullptr ? outline : whole;
        agg::rasterizer_scanline_aa<> rasterizer;
        // Set before the vertices, because the rasterizer clips them as they are added.
        rasterizer.clip_box(0, 0, dw, dh);
        rasterizer.filling_rule(agg::fill_non_zero);
        for (uint32_t i = 0; i < AI::kOutlinePoints; ++i) {
            // With a pure scale of sx = 4, a source corner at x = 200 lands at 50.
            const double x = points[2 * i], y = points[2 * i + 1];
            // The outline into the destination: the inverse of the scale and vertical-shear transforms.
            const double dx = x / sx + y * shx + tx, dy = -shy * x + y / sy + ty;
            if (i == 0)
                rasterizer.move_to_d(dx, dy);
            else
                rasterizer.line_to_d(dx, dy);
        }
        rasterizer.close_polygon();

        agg::trans_perspective mapping(transform[0], transform[1], transform[2], transform[3], transform[4],
                                       transform[5], transform[6], transform[7], transform[8]);
        using Interpolator = agg::span_interpolator_trans<agg::trans_perspective>;
        // AGG keeps pointers to the mapping, accessor and filter, so these objects must live until
        // the rendering call returns.
        Interpolator interpolator(mapping);
        agg::pixfmt_rgb24 sourcePixels(sourceBuffer);
        using Accessor = agg::image_accessor_clone<agg::pixfmt_rgb24>;
        // Sampling beyond the border repeats the nearest edge pixel, so the 2 x 2 filter never
        // reads outside the source buffer.
        Accessor accessor(sourcePixels);
        agg::image_filter_lut filter(agg::image_filter_bilinear(), false);
        using Generator = agg::span_image_filter_rgb_2x2<Accessor, Interpolator>;
        Generator generator(accessor, interpolator, filter);
        agg::span_allocator<agg::rgba8> spans;
        agg::scanline_u8 scanline;
        agg::render_scanlines_aa(rasterizer, scanline, base, spans, generator);
    }

    agg::rendering_buffer destination16Buffer(reinterpret_cast<agg::int8u*>(destination16.data()),
                                              unsigned(dw), unsigned(dh), dw * int32_t(sizeof(uint16_t)));
    agg::color_conv(&destination16Buffer, &destinationBuffer, agg::color_conv_rgb24_to_rgb565());
    std::memcpy(destination, destination16.data(), destination16.size() * sizeof(uint16_t));
    return AI::kOk;
}

int32_t ScaleImage(const uint16_t* source, int32_t sourceWidth, int32_t sourceHeight, uint16_t* destination,
                   int32_t destinationWidth, int32_t destinationHeight, double scaleX, double scaleY) {
    // The factors are source pixels per destination pixel: 200 pixels shrunk to 50 need 4. With w2
    // = 1 and no other perspective term the divisor stays 1.
    const double scale[AffineImage::kTerms] = {scaleX, 0, 0, 0, scaleY, 0, 0, 0, 1};
    return TransformImage(source, sourceWidth, sourceHeight, destination, destinationWidth, destinationHeight,
                          scale, nullptr);
}
