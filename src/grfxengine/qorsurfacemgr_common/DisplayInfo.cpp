/*
 * Turns a window size, a rotation code and the settings into the record that layouts are scaled
 * by. ComputeDisplayInfo runs in a fixed order, since each step reads fields filled by the one
 * before: size and rotation, orientation request, logical size, layout class, base size, then
 * stretch, scale and axis. The logical size is the window's with its sides swapped when
 * IsLayoutTurned says so, and the ratio and scaling steps work on it rather than on the raw size.
 * Class data sits in one table, while two threshold tables map a ratio to a class.
 */
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// "BaseLayout" texts are at most this long.
constexpr size_t kMaxCodeChars = 6;
// Percent, for the aspect ratio.
constexpr int64_t kRatioScale = 100;
// Fixed-point factors of the scale and stretch-axis arithmetic.
constexpr int64_t kScaleNumerator = 4096;

struct ClassRow {
    int32_t layoutClass;
    const char* code;
    const char16_t* suffix;
    int32_t width;
    int32_t height;
};
// A null code means that "BaseLayout" cannot name the class, a null suffix that its images carry
// none. The small and large classes appear in neither threshold table, so a code is the one way to
// get them: 800 x 480 has ratio 166 and is classed extra wide.
constexpr ClassRow kClasses[] = {
    {kLayoutPortrait, "pt", nullptr, 240, 320},   {kLayoutLandscape, "ls", u"_ls", 320, 240},
    {kLayoutSquare, "sq", u"_sq", 320, 320},      {kLayoutWide, "ws", u"_ws", 480, 272},
    {kLayoutSmall, "sp", u"_sp", 176, 220},       {kLayoutLarge, "ef", u"_ef", 800, 480},
    {kLayoutExtraWide, "xw", u"_xw", 400, 240},   {kLayoutExtraTall, "xt", u"_xt", 240, 400},
    {kLayoutHalfVga, nullptr, u"_hv", 320, 480},  {kLayoutHalfVgaLand, nullptr, u"_hl", 480, 320},
};
// The order in which "BaseLayout" is compared with the codes.
constexpr int32_t kCodeOrder[] = {kLayoutPortrait, kLayoutSmall,     kLayoutSquare,     kLayoutLandscape,
                                  kLayoutExtraTall, kLayoutWide, kLayoutExtraWide, kLayoutLarge};

// Null for a number without a row, such as 5 or 6; callers that take any class number must check.
const ClassRow* RowOf(int32_t layoutClass) {
    for (const ClassRow& row : kClasses)
        if (row.layoutClass == layoutClass) return &row;
    return nullptr;
}

struct Threshold {
    int32_t below;
    int32_t layoutClass;
};
// Rows must stay in ascending order, because the first limit above the ratio wins. 240 x 320 gives
// 75, which passes 63 and 71 and stops at 90: portrait.
constexpr Threshold kLayoutThresholds[] = {{63, kLayoutExtraTall}, {71, kLayoutHalfVga},     {90, kLayoutPortrait},
                                           {110, kLayoutSquare},   {145, kLayoutLandscape}, {155, kLayoutHalfVgaLand},
                                           {170, kLayoutExtraWide}};
// Differs from the layout table near 3:2: ratio 150 is half-VGA landscape in both, but 152 is
// plain landscape here.
constexpr Threshold kSplashThresholds[] = {
    {66, kLayoutExtraTall},  {71, kLayoutHalfVga},     {90, kLayoutPortrait},   {110, kLayoutSquare},
    {135, kLayoutLandscape}, {151, kLayoutHalfVgaLand}, {155, kLayoutLandscape}, {170, kLayoutExtraWide}};

// A ratio equal to a limit belongs to the next row; from the last limit (170) up it is the wide
// class.
template <size_t N> int32_t ClassBelow(const Threshold (&table)[N], int32_t ratio) {
    for (const Threshold& t : table)
        if (ratio < t.below) return t.layoutClass;
    return kLayoutWide;
}

bool EqualNoCase(const char* a, const char* b) {
    // The cast keeps characters above 127 from reaching tolower as negative numbers, which it does
    // not accept.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    // Equal only if both texts ended together, so "p" does not match "pt".
    return *a == *b;
}

} // namespace

bool IsRotated(const DisplayInfo& info) {
    return info.nativeOrientation == kNativeRotation90 || info.nativeOrientation == kNativeRotation270;
}

// At 90 or 270 degrees the window's sides are swapped against the panel's, so a 320 x 240 window
// there counts as portrait. A square window is neither portrait nor landscape.
bool IsNativePortrait(const DisplayInfo& info) {
    return IsRotated(info) ? info.width > info.height : info.height > info.width;
}

bool IsNativeLandscape(const DisplayInfo& info) {
    return IsRotated(info) ? info.height > info.width : info.width > info.height;
}

// True when the layout lies a quarter turn from the window. That takes a forced orientation the
// window does not already have; at 0 and 180 degrees it also takes request 1, 3 or 4, while at 90
// and 270 the request is not looked at. Code 3 is no rotation and never turns.
bool IsLayoutTurned(const DisplayInfo& info) {
    const int32_t native = info.nativeOrientation;
    if (native == 3 || native > kNativeRotation270 || native < 0) return false;
    if (native == kNativeRotation0 || native == kNativeRotation180) {
        const int32_t r = info.orientationRequest;
        if (r != 1 && r != 3 && r != 4) return false;
    }
    if (info.forceOrientation == kForcePortrait) return info.width > info.height;
    if (info.forceOrientation == kForceLandscape) return info.height > info.width;
    return false;
}

int32_t LogicalWidth(const DisplayInfo& info) {
    return IsLayoutTurned(info) ? info.height : info.width;
}

int32_t LogicalHeight(const DisplayInfo& info) {
    return IsLayoutTurned(info) ? info.width : info.height;
}

// Expects a denominator above 0 or exactly 0. For example 10 * 480 / 272 is 17 remainder 176,
// above 136, so 18.
int32_t RoundedScale(int64_t value, int64_t numerator, int64_t denominator) {
    if (denominator == 0) return 0;
    const int64_t product = value * numerator;
    const int64_t q = product / denominator, r = product % denominator;
    const int64_t rounded = r > denominator / 2 ? q + 1 : q;
    // A length scaled past the 32-bit range (a script's coordinates may be anything) stays at its end.
    if (rounded > INT32_MAX) return INT32_MAX;
    if (rounded < INT32_MIN) return INT32_MIN;
    return int32_t(rounded);
}

int32_t ScaleLength(const DisplayInfo& info, int32_t length, bool horizontal) {
    if (!info.stretch) return length;
    if (length == 0) return 0;
    return horizontal ? RoundedScale(length, LogicalWidth(info), info.baseWidth)
                      : RoundedScale(length, LogicalHeight(info), info.baseHeight);
}

int32_t LayoutClassOfRatio(int32_t ratio) {
    return ClassBelow(kLayoutThresholds, ratio);
}

int32_t SplashClassOfRatio(int32_t ratio) {
    return ClassBelow(kSplashThresholds, ratio);
}

// The codes compared come from kCodeOrder, which must list only classes whose row has a code, as
// neither the row nor the code is checked for null.
int32_t LayoutClassOfCode(const char* code) {
    if (code == nullptr || code[0] == 0 || std::strlen(code) > kMaxCodeChars) return -1;
    for (int32_t layoutClass : kCodeOrder)
        if (EqualNoCase(code, RowOf(layoutClass)->code)) return layoutClass;
    return -1;
}

void BaseSizeOfClass(int32_t layoutClass, int32_t* width, int32_t* height) {
    const ClassRow* row = RowOf(layoutClass);
    *width = row ? row->width : kDefaultBaseWidth;
    *height = row ? row->height : kDefaultBaseHeight;
}

const char16_t* SuffixOfClass(int32_t layoutClass) {
    const ClassRow* row = RowOf(layoutClass);
    return row ? row->suffix : nullptr;
}

const char16_t* SplashSuffixOfClass(int32_t layoutClass) {
    // The splash names only these classes; the small and large layouts have no splash of their own.
    if (layoutClass == kLayoutSmall || layoutClass == kLayoutLarge) return nullptr;
    return SuffixOfClass(layoutClass);
}

void ComputeDisplayInfo(DisplayInfo* info, int32_t width, int32_t height, bool nativeKnown, int32_t native,
                        const DisplaySettings& settings, int32_t* stretchAxis) {
    info->width = width;
    info->height = height;
    if (nativeKnown) info->nativeOrientation = native;

    // The record may still hold the last computation's request, which would otherwise survive when
    // orientation is no longer forced.
    info->orientationRequest = 0;
    int32_t force = settings.forceOrientation;
    if (force < kForceNone || force > kForceLandscape) force = kForceNone;
    info->forceOrientation = force;
    if (force == kForcePortrait && IsNativeLandscape(*info)) info->orientationRequest = 4;
    if (force == kForceLandscape && IsNativePortrait(*info)) info->orientationRequest = 1;
    // A setting of 1 to 3 replaces the request derived from the forced orientation. With 2, a
    // layout at 0 or 180 degrees is not turned even when forced.
    if (settings.setOrientation >= 1 && settings.setOrientation <= 3)
        info->orientationRequest = settings.setOrientation;

    // Needs the rotation, force and request fields above, since they decide whether the sides
    // swap.
    const int32_t lw = LogicalWidth(*info), lh = LogicalHeight(*info);
    int32_t layoutClass = lh > 0 ? LayoutClassOfRatio(int32_t(kRatioScale * lw / lh)) : kLayoutPortrait;
    const int32_t named = LayoutClassOfCode(settings.baseLayout);
    // A valid code beats the ratio, whatever the window's shape.
    if (named >= 0) layoutClass = named;
    info->layoutClass = layoutClass;
    BaseSizeOfClass(layoutClass, &info->baseWidth, &info->baseHeight);
    const int32_t bw = info->baseWidth, bh = info->baseHeight;

    info->stretch = settings.stretchWidgets != 0 && (lw != bw || lh != bh);
    if (lw == bw && lh == bh) {
        info->scale = kScaleOne;
    } else {
        // A window larger than the base on both axes has its scale halved: 480 x 640 on 240 x 320
        // gives 64, not 128. A 120 x 160 window gives 32.
        const int64_t k = (int64_t(bw) < lw && int64_t(bh) < lh) ? 2 : 1;
        const int64_t sx = kScaleNumerator * lw / (kScaleOne * bw * k);
        const int64_t sy = kScaleNumerator * lh / (kScaleOne * bh * k);
        // The smaller factor wins: 1024 x 600 on 480 x 272 gives 68 and 70, so 68.
        info->scale = int32_t(std::min(sx, sy));
    }
    info->suffix = SuffixOfClass(layoutClass);

    int32_t axis = 0;
    // The size check keeps the divisions below from dividing by 0. For 1024 x 600 on 480 x 272, h
    // is 8738 and v 9035, so the axis is 2.
    if (info->stretch && lw > 0 && lh > 0) {
        const int64_t h = kScaleNumerator * ScaleLength(*info, kScaleOne * lw, true) / (kScaleOne * lw);
        const int64_t v = kScaleNumerator * ScaleLength(*info, kScaleOne * lh, false) / (kScaleOne * lh);
        axis = v < h ? 1 : h < v ? 2 : 0;
    }
    if (stretchAxis) *stretchAxis = axis;
}
