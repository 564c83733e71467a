/*
 * Turns a user's picture into three icon files: a category icon, a flat map strip and a tilted map
 * strip. InstallPOIImage drives the work: it derives the name and the paths, skips files that
 * exist and calls the Make functions, which decode the picture, resample it and save the result;
 * the two strips are drawn on a copy of a template. Pixels are 16 bits wide and are reached row by
 * row through PixelAddress. Surfaces, templates, saving, scaling, the folder and the refresh can
 * be replaced through PoiIcons_SetEnvironment, which has to be called before the work it should
 * affect.
 */
#include "app_windows/destinations/PoiImages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CPathName.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/AffineImage.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"

namespace {

namespace PI = PoiIcons;

// FindImportImage tries these in order, so a .jpg wins over a .bmp or .png of the same name.
constexpr const char16_t* kPictureKinds[] = {u".jpg", u".bmp", u".png"};
constexpr char16_t kUserPrefix[] = u"usr_";
constexpr char16_t kScaledMark[] = u"_vga";
constexpr char16_t kTemporaryMark[] = u".part";
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A PNG has its 8-byte signature, then the 4-byte length and 4-byte type of the header chunk, so
// the width is at 16, the height at 20, and 24 bytes are enough to read both.
constexpr uint32_t kPngWidthAt = 16, kPngHeaderBytes = 24;
// The BMP width is at 18 and the height at 22, four bytes each, so both end at 26.
constexpr uint32_t kBmpWidthAt = 18, kBmpHeaderBytes = 26;

// A replacement counts only while g_environmentSet is true and the field itself is given; an empty
// field falls back to the program's own.
PoiIconEnvironment g_environment;
bool g_environmentSet = false;

using wideliteral::Wide;

Surface* ProgramSurface() {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager != nullptr ? manager->CreateSurface() : nullptr;
}

ImageRef* ProgramTemplate(const char16_t* name) {
    ImageCache* cache = GetImageCache();
    if (cache == nullptr) return nullptr;
    ImageRequest request;
    request.name = name;
    request.keep = true;
    return cache->GetImage(request);
}

int ProgramSave(Surface* bitmap, Surface* mask, const char16_t* path) {
    return bitmap->SavePng(path, mask, nullptr, nullptr);
}

void ProgramRefresh() {
    if (ImageCache* cache = GetImageCache()) cache->SetDisplayClass();
}

Surface* NewSurface() {
    return g_environmentSet && g_environment.newSurface ? g_environment.newSurface() : ProgramSurface();
}

bool ScaledDisplay() {
    // A negative value means not given; 0 and above override the display's stretch.
    if (g_environmentSet && g_environment.scaled >= 0) return g_environment.scaled != 0;
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager != nullptr && manager->GetDisplayInfo(false).stretch != 0;
}

int32_t ScaleX(int32_t n) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return ScaledDisplay() && manager != nullptr ? manager->ScaleX(n) : n;
}

int32_t ScaleY(int32_t n) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return ScaledDisplay() && manager != nullptr ? manager->ScaleY(n) : n;
}

// A surface deleted on every path.
struct SurfaceDeleter {
    void operator()(Surface* s) const { delete s; }
};
using OwnedSurface = std::unique_ptr<Surface, SurfaceDeleter>;

OwnedSurface NewBitmap(int32_t width, int32_t height, uint16_t fill) {
    OwnedSurface s(NewSurface());
    if (!s || s->Create(0, width, height) != kSurfaceOk || s->PixelAddress(0, 0) == nullptr) return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        uint16_t* row = s->PixelAddress(0, y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = fill;
    }
    return s;
}

struct TemplateDeleter {
    void operator()(ImageRef* r) const { ImageRef::Release(r); }
};
using OwnedTemplate = std::unique_ptr<ImageRef, TemplateDeleter>;

OwnedTemplate Template(const char16_t* name) {
    ImageRef* image = g_environmentSet && g_environment.getTemplate ? g_environment.getTemplate(name)
                                                                    : ProgramTemplate(name);
    OwnedTemplate held(image);
    if (!held || held->bitmap == nullptr || held->mask == nullptr) return nullptr;
    return held;
}

// The pixels of a surface in the resampler's layout (rows of the even width, an even row count).
std::vector<uint16_t> Pixels(Surface* s) {
    const int32_t w = s->GetWidth(), h = s->GetHeight();
    // For a width of 5 with an even width of 6, row y starts at 6 * y and its sixth pixel stays 0;
    // the copy must use the same row length as the resampler.
    std::vector<uint16_t> out(size_t(AffineImage_Even(w)) * AffineImage_Even(h), 0);
    for (int32_t y = 0; y < h; ++y)
        if (const uint16_t* row = s->PixelAddress(0, y))
            std::memcpy(&out[size_t(y) * AffineImage_Even(w)], row, size_t(w) * sizeof(uint16_t));
    return out;
}

// Resampled into the top-left part of the destination; false when the resampler had no memory.
bool Resample(Surface* from, Surface* to, int32_t width, int32_t height, const double* transform) {
    const std::vector<uint16_t> source = Pixels(from);
    std::vector<uint16_t> result(size_t(AffineImage_Even(width)) * AffineImage_Even(height), 0);
    const int32_t fw = from->GetWidth(), fh = from->GetHeight();
    // Without a transform the factors are source size over destination size: 64 pixels into 32
    // give 2.0.
    const int32_t answer = transform != nullptr ? TransformImage(source.data(), fw, fh, result.data(), width,
                                                                 height, transform, nullptr)
                                                : ScaleImage(source.data(), fw, fh, result.data(), width,
                                                             height, double(fw) / width, double(fh) / height);
    if (answer != AffineImage::kOk) return false;
    // Only the part that fits is written, and pixels outside width by height keep their old
    // values; a bitmap used again for a smaller size still has the larger picture around it.
    const int32_t rows = std::min(height, to->GetHeight()), columns = std::min(width, to->GetWidth());
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(to->PixelAddress(0, y), &result[size_t(y) * AffineImage_Even(width)],
                    size_t(columns) * 2);
    return true;
}

// The source's rectangle (sx, sy, w, h) onto the destination at (dx, dy), clipped to both; with a mask
// only where the mask's pixel is set.
void Copy(Surface* to, int32_t dx, int32_t dy, Surface* from, int32_t sx, int32_t sy, int32_t w, int32_t h,
          Surface* mask = nullptr) {
    for (int32_t y = 0; y < h; ++y) {
        const int32_t ty = dy + y, fy = sy + y;
        if (ty < 0 || ty >= to->GetHeight() || fy < 0 || fy >= from->GetHeight()) continue;
        uint16_t* target = to->PixelAddress(0, ty);
        const uint16_t* source = from->PixelAddress(0, fy);
        // The mask is read at the source's coordinates and is not clipped on its own, so it must
        // be at least as large as the source.
        const uint16_t* gate = mask != nullptr ? mask->PixelAddress(0, fy) : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t tx = dx + x, fx = sx + x;
            // With dx = -2 and sx = 0 the first two source columns are skipped and the third lands
            // in column 0.
            if (tx < 0 || tx >= to->GetWidth() || fx < 0 || fx >= from->GetWidth()) continue;
            if (gate != nullptr && gate[fx] == 0) continue;
            target[tx] = source[fx];
        }
    }
}

void Outline(Surface* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour) {
    // Both corners are included: x1 = 10 and x2 = 20 draw an outline 11 pixels wide. Parts off the
    // surface are left out.
    for (int32_t y = y1; y <= y2; ++y) {
        if (y < 0 || y >= s->GetHeight()) continue;
        uint16_t* row = s->PixelAddress(0, y);
        for (int32_t x = x1; x <= x2; ++x)
            if (x >= 0 && x < s->GetWidth() && (y == y1 || y == y2 || x == x1 || x == x2)) row[x] = colour;
    }
}

// A private copy of the template's bitmap, so the cache's picture is never drawn on.
OwnedSurface CopyOf(Surface* bitmap) {
    OwnedSurface copy = NewBitmap(bitmap->GetWidth(), bitmap->GetHeight(), 0);
    if (copy) Copy(copy.get(), 0, 0, bitmap, 0, 0, bitmap->GetWidth(), bitmap->GetHeight());
    return copy;
}

// Written under a temporary name and renamed into place; a failed save removes what it wrote.
bool Save(Surface* bitmap, Surface* mask, const CWideString& path) {
    CFileSystem* files = GetFileSystem();
    if (files == nullptr) return false;
    // InstallPOIImage takes a file under the final name as finished, so a half-written one there
    // would be kept; with the rename the name appears only after the save has succeeded.
    CWideString temporary = path;
    temporary.Append(kTemporaryMark);
    const int saved = g_environmentSet && g_environment.savePng
                          ? g_environment.savePng(bitmap, mask, temporary.GetBuffer())
                          : ProgramSave(bitmap, mask, temporary.GetBuffer());
    if (saved != kSurfaceOk || files->IsFile(temporary.GetBuffer()) != 1) {
        files->DeleteFile(temporary.GetBuffer());
        return false;
    }
    if (files->RenameFile(temporary.GetNarrowText(), path.GetNarrowText()) == 0) {
        files->DeleteFile(temporary.GetBuffer());
        return false;
    }
    return true;
}

bool IsFile(const CWideString& path) {
    CFileSystem* files = GetFileSystem();
    return files != nullptr && files->IsFile(path.GetBuffer()) == 1;
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

bool PoiPictureSizeAcceptable(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr) return false;
    // Stays 0 by 0 for data that is recognised as neither PNG nor BMP, which passes the comparison
    // below; its size is left to the decoder.
    int64_t width = 0, height = 0;
    if (size >= kPngHeaderBytes && std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0) {
        // Unsigned into 64 bits: 0xFFFFFFFF becomes 4294967295, not -1, and so still counts as
        // large.
        width = Be32(bytes + kPngWidthAt);
        height = Be32(bytes + kPngWidthAt + 4);
    } else if (size >= kBmpHeaderBytes && bytes[0] == 'B' && bytes[1] == 'M') {
        // BMP sizes are signed, and a negative height marks rows stored from the top down. In 64
        // bits even the smallest 32-bit value can be negated.
        width = int32_t(Le32(bytes + kBmpWidthAt));
        height = int32_t(Le32(bytes + kBmpWidthAt + 4));
        if (width < 0) width = -width;
        if (height < 0) height = -height;
    }
    return width <= PI::kMaxPictureSide && height <= PI::kMaxPictureSide;
}

namespace {

CWideString UserFolder() {
    if (g_environmentSet && !g_environment.userFolder.IsEmpty()) return g_environment.userFolder;
    ImageCache* cache = GetImageCache();
    if (cache == nullptr) return CWideString();
    CWideString folder = cache->GetSkinDir();
    // A separator is added only when the skin folder does not end in one: "skins\day" gives
    // "skins\day\User\".
    if (!folder.IsEmpty() && folder.GetBuffer()[folder.GetLength() - 1] != u'\\' &&
        folder.GetBuffer()[folder.GetLength() - 1] != u'/')
        folder.Append(u"\\");
    folder.Append(u"User\\");
    return folder;
}

CWideString IconFile(const CWideString& folder, const char16_t* prefix, const CWideString& name,
                     const char16_t* kind, bool scaled) {
    // Prefix "poi_", name "usr_cafe" and kind "_2d" give poi_usr_cafe_2d.png, or
    // poi_usr_cafe_2d_vga.png on a scaled display, so icons of the two scales do not share a file.
    CWideString path = folder;
    path.Append(prefix);
    path.Append(name);
    path.Append(kind);
    if (scaled) path.Append(kScaledMark);
    path.Append(u".png");
    return path;
}

// The picture decoded into a new bitmap, or null.
OwnedSurface LoadPicture(const CWideString& picturePath) {
    OwnedSurface picture(NewSurface());
    if (!picture || !LoadImageFile(picturePath, picture.get()) || picture->GetWidth() <= 0 ||
        picture->GetHeight() <= 0 || picture->PixelAddress(0, 0) == nullptr)
        return nullptr;
    return picture;
}

} // namespace

void PoiIcons_SetEnvironment(const PoiIconEnvironment* environment) {
    g_environmentSet = environment != nullptr;
    // Taken by value, so the caller's structure need not outlive the call; null brings the
    // program's own functions back.
    g_environment = environment != nullptr ? *environment : PoiIconEnvironment{};
}

CWideString FindImportImage(const CWideString& importPath) {
    const CPathName path(importPath);
    for (const char16_t* kind : kPictureKinds) {
        CPathName candidate(path.GetDirectory(false), path.GetFileName(false));
        candidate.SetExtension(Wide(kind));
        const CWideString full = candidate.GetDirectory(true);
        if (IsFile(full)) return full;
    }
    return CWideString();
}

CWideString PoiImageName(const CWideString& picturePath) {
    // The extension is dropped and the case lowered: "Cafe.PNG" gives "usr_cafe", and so does
    // "cafe.jpg", which therefore maps to the same icon files.
    const CWideString base = CPathName(picturePath).GetFileName(false);
    if (base.IsEmpty()) return CWideString();
    CWideString name = Wide(kUserPrefix);
    name.Append(base);
    name.MakeLower();
    return name;
}

bool LoadImageFile(const CWideString& picturePath, Surface* bitmap) {
    CFileSystem* files = GetFileSystem();
    if (files == nullptr || bitmap == nullptr) return false;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (files->ReadWholeFile(picturePath.GetBuffer(), &bytes, &size, PI::kMaxPictureBytes) !=
        CFileSystem::kFileRead) {
        ProgramFree(bytes);
        return false;
    }
    // The size in the header is tested before decoding, so a PNG or BMP with oversized sides is
    // refused before the decoder gets it.
    const bool ok = size > 0 && PoiPictureSizeAcceptable(bytes, size) &&
                    bitmap->LoadFromMemory(0, bytes, uint32_t(size)) == kSurfaceOk;
    ProgramFree(bytes);
    return ok;
}

bool MakePOICategoryIcon(const CWideString& picturePath, const CWideString& outputPath) {
    OwnedSurface picture = LoadPicture(picturePath);
    if (!picture) return false;
    const int32_t w = ScaleX(PI::kCategorySize), h = ScaleY(PI::kCategorySize);
    OwnedSurface icon = NewBitmap(w, h, 0);
    if (!icon || !Resample(picture.get(), icon.get(), w, h, nullptr)) return false;
    return Save(icon.get(), nullptr, outputPath);
}

bool MakePOIMapIcon2D(const CWideString& picturePath, const CWideString& outputPath) {
    OwnedTemplate blank = Template(u"poi_blank_2d");
    if (!blank) return false;
    OwnedSurface picture = LoadPicture(picturePath);
    OwnedSurface strip = CopyOf(blank->bitmap);
    if (!picture || !strip) return false;
    const int32_t w = ScaleX(PI::kCategorySize), h = ScaleY(PI::kCategorySize);
    OwnedSurface cell = NewBitmap(w, h, 0);
    if (!cell || !Resample(picture.get(), cell.get(), w, h, nullptr)) return false;
    Copy(strip.get(), 0, 0, cell.get(), 0, 0, w, h);
    const int32_t sw = ScaleX(PI::kSmallSize), sh = ScaleY(PI::kSmallSize);
    // The cell is used again: only its top-left sw by sh pixels are new, and just those are copied
    // below.
    if (!Resample(picture.get(), cell.get(), sw, sh, nullptr)) return false;
    Copy(strip.get(), ScaleX(PI::kSmallX), 0, cell.get(), 0, 0, sw, sh);
    const uint16_t colour = *cell->PixelAddress(0, 0);
    const int32_t ox = ScaleX(PI::kOutlineX);
    Outline(strip.get(), ox, 0, ox + ScaleX(PI::kOutlineSize), ScaleY(PI::kOutlineSize), colour);
    return Save(strip.get(), blank->mask, outputPath);
}

bool MakePOIMapIcon3D(const CWideString& picturePath, const CWideString& outputPath) {
    OwnedTemplate blank = Template(u"poi_blank_3d");
    if (!blank) return false;
    OwnedSurface picture = LoadPicture(picturePath);
    OwnedSurface strip = CopyOf(blank->bitmap);
    if (!picture || !strip) return false;
    const int32_t size = ScaleX(PI::kTiltSource);
    OwnedSurface a = NewBitmap(size, size, 0);
    // Sheared exactly like the picture, the white square marks where picture pixels ended up; as
    // the mask of the copy it keeps the empty corners of the shear from covering the template.
    OwnedSurface white = NewBitmap(size, size, 0xFFFF);
    if (!a || !white || !Resample(picture.get(), a.get(), size, size, nullptr)) return false;
    // The shear makes the picture taller by kShear times its size, and 0.5f rounds to the nearest
    // pixel. With a shear of 0.5, a size of 40 would give 60 rows.
    const int32_t tall = int32_t(PI::kShear * float(size) + float(size) + 0.5f);
    OwnedSurface b = NewBitmap(size, tall, 0);
    OwnedSurface m = NewBitmap(size, tall, 0);
    const double shear[AffineImage::kTerms] = {1, -double(PI::kShear), 0, 0, 1, 0, 0, 0, 1};
    if (!b || !m || !Resample(a.get(), b.get(), size, tall, shear) ||
        !Resample(white.get(), m.get(), size, tall, shear))
        return false;
    Copy(strip.get(), ScaleX(PI::kTiltX), ScaleY(PI::kTiltY), b.get(), 0, 0, size, tall, m.get());
    const int32_t cw = ScaleX(PI::kTiltCropWidth), ch = ScaleY(PI::kTiltCropHeight);
    OwnedSurface c = NewBitmap(cw, ch, 0);
    OwnedSurface d = NewBitmap(ScaleX(PI::kTiltCellWidth), ScaleY(PI::kTiltCellHeight), 0);
    if (!c || !d) return false;
    // Cropped from the strip, not from the sheared picture, so the template's pixels around it
    // come along. The crop is a copy, so writing one cell into the strip does not change what the
    // next is scaled from.
    Copy(c.get(), 0, 0, strip.get(), ScaleX(PI::kTiltCropX), 0, cw, ch);
    const struct {
        int32_t w, h, x;
    } cells[] = {{PI::kTiltCellWidth, PI::kTiltCellHeight, PI::kTiltCellX},
                 {PI::kTiltMediumWidth, PI::kTiltMediumHeight, PI::kTiltMediumX},
                 {PI::kTiltSmallWidth, PI::kTiltSmallHeight, PI::kTiltSmallX}};
    for (const auto& cell : cells) {
        const int32_t w = ScaleX(cell.w), h = ScaleY(cell.h);
        if (!Resample(c.get(), d.get(), w, h, nullptr)) return false;
        Copy(strip.get(), ScaleX(cell.x), 0, d.get(), 0, 0, w, h);
    }
    return Save(strip.get(), blank->mask, outputPath);
}

bool InstallPOIImage(const CWideString& picturePath, CWideString* imageName, bool deletePicture) {
    if (imageName != nullptr) *imageName = CWideString();
    CFileSystem* files = GetFileSystem();
    if (files == nullptr || !IsFile(picturePath)) return false;
    const CWideString name = PoiImageName(picturePath);
    const CWideString folder = UserFolder();
    if (name.IsEmpty() || folder.IsEmpty()) return false;
    const bool scaled = ScaledDisplay();
    const CWideString category = IconFile(folder, u"cat_poi_", name, u"_2d", scaled);
    const CWideString flat = IconFile(folder, u"poi_", name, u"_2d", scaled);
    const CWideString tilted = IconFile(folder, u"poi_", name, u"_3d", scaled);
    // Existing files are kept, so a call after a partial failure makes only what is missing.
    if (!IsFile(category) && !MakePOICategoryIcon(picturePath, category)) return false;
    // The tilted icon is tried even when the flat one failed; either failure still ends the
    // install below, with the name left empty and the picture kept.
    const bool flatMade = IsFile(flat) || MakePOIMapIcon2D(picturePath, flat);
    const bool tiltedMade = IsFile(tilted) || MakePOIMapIcon3D(picturePath, tilted);
    if (!flatMade || !tiltedMade) return false;
    if (imageName != nullptr) *imageName = name;
    // The picture goes only after all three icons exist. The refresh belongs to this branch: a
    // caller that keeps the picture gets none from here.
    if (deletePicture) {
        files->DeleteFile(picturePath.GetBuffer());
        if (g_environmentSet && g_environment.refreshImages)
            g_environment.refreshImages();
        else
            ProgramRefresh();
    }
    return true;
}
