// The start-up splash picture and the manager's side of the wait cursor.
#include <string>

#include "config/ConfigStore.h"
#include "dqorutil/CLogMgr.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "grfxengine/qorsurfacemgr_common/WaitCursor.h"

namespace {

constexpr int32_t kSplashLogCategory = CLogMgr::kCategoryGeneral;
constexpr uint32_t kSplashLogLevel = 5;
constexpr int32_t kRatioPercent = 100;

// Exchanges the lowest and third bytes, keeps the second and drops the top one: 0x112233 becomes
// 0x332211.
uint32_t SwappedColour(uint32_t rgb) {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// Joins the parts in a fixed order and adds no separator, so directory must already end with one.
// A null suffix is skipped: base "splash" with vga set gives "splash_vga.png".
CWideString SplashPath(const CWideString& directory, const char16_t* base, const char16_t* suffix, bool vga) {
    CWideString path = directory;
    path.Append(base);
    if (suffix) path.Append(suffix);
    if (vga) path.Append(u"_vga");
    path.Append(u".png");
    return path;
}

} // namespace

CWideString CQorSurfaceMgr::SplashPathFor(const CWideString& directory, const char16_t* baseName, bool withVga) {
    const DisplayInfo info = GetDisplayInfo(false);
    const int32_t lw = LogicalWidth(info), lh = LogicalHeight(info);
    // The ratio is width over height in whole percent, so 1920 by 1080 gives 177. The product is
    // 64-bit so that it cannot overflow, and a zero height takes class 0 instead of dividing.
    const int32_t splashClass = lh > 0 ? SplashClassOfRatio(int32_t(int64_t(kRatioPercent) * lw / lh)) : 0;
    const bool vga = withVga && (ScaleLength(info, 1, true) >= 2 || ScaleLength(info, 1, false) >= 2);
    return SplashPath(directory, baseName, SplashSuffixOfClass(splashClass), vga);
}

// Returns 2 for a missing name or directory and 3 when a surface cannot be made; otherwise the
// result of the clip or the blit, where 0 means the picture was handed to PresentStep.
int CQorSurfaceMgr::ShowSplash(const CWideString& directory, const char16_t* baseName) {
    if (baseName == nullptr || directory.IsEmpty()) return 2;
    Surface* screen = CreateSurface();
    Surface* image = screen ? CreateSurface() : nullptr;
    if (image == nullptr) {
        delete screen;
        return 3;
    }
    const DisplayInfo info = GetDisplayInfo(false);
    const int32_t lw = LogicalWidth(info), lh = LogicalHeight(info);
    screen->Create(0, lw, lh);
    CWideString path = SplashPathFor(directory, baseName, true);
    // Stored before each load, so after the call it names the last file tried, whether or not it
    // loaded.
    m_lastSplashPath = path;
    // Only "file not found" leads on to the next name: first with the "_vga" part, then without
    // it, then plain splash.png.
    if (image->LoadFromFile(0, path.GetBuffer()) == kSurfaceFileNotFound) {
        LogPrintf(kSplashLogCategory, kSplashLogLevel, __FILE__, __LINE__, "Splash not found: %s", path.GetNarrowText());
        path = SplashPathFor(directory, baseName, false);
        m_lastSplashPath = path;
        if (image->LoadFromFile(0, path.GetBuffer()) == kSurfaceFileNotFound) {
            path = directory;
            path.Append(u"splash.png");
            m_lastSplashPath = path;
            image->LoadFromFile(0, path.GetBuffer());
        }
    }
    int result = screen->SetClipRect(nullptr);
    ConfigStore* store = GetConfigStore();
    // Without a config store the colour is 0. The swap is needed because the surfaces take red in
    // the low byte.
    const uint32_t colour = SwappedColour(uint32_t(store ? store->GetInt("Graphics", "SplashColor") : 0));
    screen->FillRectColor(nullptr, colour, 0, nullptr);
    if (result == 0) {
        const int32_t iw = image->GetWidth(), ih = image->GetHeight();
        const int32_t sw = screen->GetWidth(), sh = screen->GetHeight();
        // A picture too large in either direction is stretched, and so is one exactly half the
        // screen: 640 by 480 fills 1280 by 960, but on 1024 by 768 it is centred at (192, 144)
        // over the filled colour.
        if (iw > sw || ih > sh || (sw == 2 * iw && sh == 2 * ih)) {
            const Rect whole{0, 0, lw, lh};
            result = screen->StretchBlt(&whole, image, nullptr, 0, nullptr);
        } else {
            const Point at{sw > iw ? (lw - iw) / 2 : 0, sh > ih ? (lh - ih) / 2 : 0};
            result = screen->Blt(&at, image, nullptr, 0, nullptr);
        }
        if (result == 0) PresentStep(screen, false, 0);
    }
    delete image;
    delete screen;
    return result;
}

void CQorSurfaceMgr::ShowWaitCursor(bool show) {
    if (m_waitCursor) m_waitCursor->Show(show);
}

void CQorSurfaceMgr::ReloadWaitCursorImage() {
    if (m_waitCursor == nullptr) return;
    // The old image goes first, so without a cache the cursor is left with no picture and Draw
    // does nothing.
    m_waitCursor->SetImage(nullptr);
    ImageCache* cache = GetImageCache();
    if (cache == nullptr) return;
    ImageRequest request;
    request.name = u"wait_cursor_strip";
    request.keep = true;
    m_waitCursor->SetImage(cache->GetImage(request));
}

void CQorSurfaceMgr::ReleaseWaitCursorImage() {
    // The busy count stays as it is; a cursor still showing gets its picture back from
    // ReloadWaitCursorImage.
    if (m_waitCursor) m_waitCursor->SetImage(nullptr);
}
