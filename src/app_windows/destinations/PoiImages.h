// The icons of a POI category made from a user's picture: the list icon "cat_poi_<n>_2d", the 2D map
// strip "poi_<n>_2d" and the 3D map strip "poi_<n>_3d" ("_vga" before ".png" on a scaled display),
// written as PNG files into the skin's "User" folder for image name n = "usr_" + the picture's base
// name in lower case. Existing files are never rewritten; each file is written under a temporary name
// and renamed into place, so a failed save leaves nothing that would count as made.
//
// Pictures are the user's files: each is read whole within a named size, a PNG or BMP whose header
// claims more than a named side is refused before decoding, and JPEG pictures are scaled down while
// they decode. Any failure answers false and writes no file for that image.
//
// Threads: the user-interface thread (the import and image-list pages).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CWideString.h"

class Surface;
struct ImageRef;

namespace PoiIcons {
constexpr int32_t kCategorySize = 26;
constexpr int32_t kSmallSize = 16;
constexpr int32_t kSmallX = 26;
constexpr int32_t kOutlineX = 43;
constexpr int32_t kOutlineSize = 6;
constexpr int32_t kTiltSource = 28;
constexpr float kShear = 0.15f;
constexpr int32_t kTiltX = 6, kTiltY = 5;
constexpr int32_t kTiltCropX = 5, kTiltCropWidth = 36, kTiltCropHeight = 52;
constexpr int32_t kTiltCellWidth = 28, kTiltCellHeight = 38;
constexpr int32_t kTiltCellX = 43;
constexpr int32_t kTiltMediumWidth = 20, kTiltMediumHeight = 30, kTiltMediumX = 76;
constexpr int32_t kTiltSmallWidth = 15, kTiltSmallHeight = 24, kTiltSmallX = 100;
// The largest picture file read, and the largest side a PNG or BMP header may claim.
constexpr uint64_t kMaxPictureBytes = 16u * 1024 * 1024;
constexpr int32_t kMaxPictureSide = 4096;
} // namespace PoiIcons

// What the icon makers draw with; every member has the program's own when left empty.
struct PoiIconEnvironment {
    // A new empty bitmap (the surface manager's).
    Surface* (*newSurface)() = nullptr;
    // The skin image of that name with its bitmap and mask, a reference the caller releases.
    ImageRef* (*getTemplate)(const char16_t* name) = nullptr;
    // Writes the bitmap as PNG (the mask, or none, as its alpha) to the path; 0 on success.
    int (*savePng)(Surface* bitmap, Surface* mask, const char16_t* path) = nullptr;
    // The user image folder with its separator (the image cache's skin folder + "User\").
    CWideString userFolder;
    // -1: the display's layout-scaling flag; 0 or 1 as given.
    int32_t scaled = -1;
    // The image cache takes the new files (the display class taken again).
    void (*refreshImages)() = nullptr;
};
// null: the program's again.
void PoiIcons_SetEnvironment(const PoiIconEnvironment* environment);

// False for a PNG or BMP whose header claims a side above kMaxPictureSide; true for anything else
// (JPEG pictures shrink while they decode, other bytes fail to decode).
bool PoiPictureSizeAcceptable(const uint8_t* bytes, size_t size);

// The picture beside an imported file: the same name with ".jpg", ".bmp" or ".png", the first that is
// a file; empty when none.
CWideString FindImportImage(const CWideString& importPath);
// The image name a picture's file gives ("usr_" + base name, lower case); empty without a base name.
CWideString PoiImageName(const CWideString& picturePath);
// True when the three images exist afterwards; imageName then holds the name (emptied first). With
// deletePicture the picture goes and the image cache reads its folders again.
bool InstallPOIImage(const CWideString& picturePath, CWideString* imageName, bool deletePicture);
bool LoadImageFile(const CWideString& picturePath, Surface* bitmap);
bool MakePOICategoryIcon(const CWideString& picturePath, const CWideString& outputPath);
bool MakePOIMapIcon2D(const CWideString& picturePath, const CWideString& outputPath);
bool MakePOIMapIcon3D(const CWideString& picturePath, const CWideString& outputPath);
