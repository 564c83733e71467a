// The description of the display that screens are laid out against: the window size, whether the
// layout is turned a quarter from the window, the layout class (a small number for the window's
// aspect ratio that picks image variants and the base size screens are designed for), whether and how
// much widgets are stretched, and the image-name suffix of the class.
//
// Everything here is a pure function of its inputs: the surface manager gathers the window size, the
// platform's rotation and the settings, computes the record with ComputeDisplayInfo and keeps it
// (CQorSurfaceMgr::GetDisplayInfo). No locks, no failures: out-of-range inputs take the fallbacks
// described at each function.
#pragma once

#include <cstdint>

// Rotation codes of the platform's display settings: 0, 90, 180 and 270 degrees.
constexpr int32_t kNativeRotation0 = 0;
constexpr int32_t kNativeRotation90 = 1;
constexpr int32_t kNativeRotation180 = 2;
constexpr int32_t kNativeRotation270 = 4;

// Force orientation: none, portrait, landscape.
constexpr int32_t kForceNone = 0;
constexpr int32_t kForcePortrait = 1;
constexpr int32_t kForceLandscape = 2;

// Layout classes with names (5 and 6 are never produced).
constexpr int32_t kLayoutPortrait = 0;     // "pt", 240 x 320
constexpr int32_t kLayoutLandscape = 1;    // "ls", 320 x 240
constexpr int32_t kLayoutSquare = 2;       // "sq", 320 x 320
constexpr int32_t kLayoutWide = 3;         // "ws", 480 x 272
constexpr int32_t kLayoutSmall = 4;        // "sp", 176 x 220
constexpr int32_t kLayoutLarge = 7;        // "ef", 800 x 480
constexpr int32_t kLayoutExtraWide = 8;    // "xw", 400 x 240
constexpr int32_t kLayoutExtraTall = 9;    // "xt", 240 x 400
constexpr int32_t kLayoutHalfVga = 10;     // 320 x 480
constexpr int32_t kLayoutHalfVgaLand = 11; // 480 x 320
constexpr int32_t kLayoutClassCount = 12;

// The base size at construction and before the first successful computation.
constexpr int32_t kDefaultBaseWidth = 240;
constexpr int32_t kDefaultBaseHeight = 320;
// Layout scale in 64ths: 64 is 1:1.
constexpr int32_t kScaleOne = 64;

struct DisplayInfo {
    int32_t width = 0; // the window's size in pixels
    int32_t height = 0;
    int32_t baseWidth = kDefaultBaseWidth;
    int32_t baseHeight = kDefaultBaseHeight;
    int32_t layoutClass = kLayoutPortrait;
    int32_t forceOrientation = kForceNone;
    int32_t nativeOrientation = kNativeRotation0;
    int32_t orientationRequest = 0; // 0, or 1 to 4
    uint8_t stretch = 0;
    int32_t scale = 0; // 64ths
    const char16_t* suffix = nullptr;
};

// The settings the record is computed from, as read (the computation applies their fallbacks).
struct DisplaySettings {
    int32_t forceOrientation = 0; // "ForceOrientation"
    int32_t setOrientation = 0;   // "SetOrientation"
    int32_t stretchWidgets = 1;   // "StretchWidgets"
    const char* baseLayout = "";  // "BaseLayout", null or empty: none
};

bool IsRotated(const DisplayInfo& info);
bool IsNativePortrait(const DisplayInfo& info);
bool IsNativeLandscape(const DisplayInfo& info);
bool IsLayoutTurned(const DisplayInfo& info);
int32_t LogicalWidth(const DisplayInfo& info);
int32_t LogicalHeight(const DisplayInfo& info);

// value * numerator / denominator, one more when the remainder is above half the denominator (a
// remainder of exactly half rounds down; negative values truncate toward zero), held within 32 bits. 0 for a
// denominator 0.
int32_t RoundedScale(int64_t value, int64_t numerator, int64_t denominator);
// A length of the base layout in window pixels along one axis: unchanged when not stretching.
int32_t ScaleLength(const DisplayInfo& info, int32_t length, bool horizontal);

// The layout class of a ratio (100 x logical width / logical height), and the splash pictures' class,
// which has thresholds of its own.
int32_t LayoutClassOfRatio(int32_t ratio);
int32_t SplashClassOfRatio(int32_t ratio);
// The class named by a "BaseLayout" code (any letter case), or -1 for none: empty, longer than six
// characters, or no code.
int32_t LayoutClassOfCode(const char* code);
void BaseSizeOfClass(int32_t layoutClass, int32_t* width, int32_t* height);
// Null for the classes without one.
const char16_t* SuffixOfClass(int32_t layoutClass);
const char16_t* SplashSuffixOfClass(int32_t layoutClass);

// Recomputes the record for a window of width x height (both above 0) and the platform's rotation
// (nativeKnown false keeps the record's own); stretchAxis receives 0 (none or equal), 1 (vertical
// factor smaller) or 2 (horizontal smaller).
void ComputeDisplayInfo(DisplayInfo* info, int32_t width, int32_t height, bool nativeKnown, int32_t native,
                        const DisplaySettings& settings, int32_t* stretchAxis);
