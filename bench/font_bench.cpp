// The font manager's DrawText of a 32-character label at size 16 with warm caches, and MeasureText,
// beside FreeType rendering the same text itself: uncached (FT_Load_Char with FT_LOAD_RENDER per
// character) and through its cache subsystem (FTC_SBitCache), both blending the same coverage onto
// the same RGB565 surface through the same pixel calls. Goals: at least 5 times faster than uncached
// FreeType, within 1.5 times of its cache.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "PairedRatios.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/FontManager.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/drawing/MemoryBitmap.h"

namespace {

// Draws one label through the font manager and through FreeType, with and without FreeType's
// cache, and prints the time ratios. The benchmarks share one target surface, and the ones that
// use the font manager first call Device(), which sets up a temporary device with its
// configuration and fonts. Both FreeType versions lay the text out themselves, with kerning,
// ascent and advance, and hand each glyph to Blend. The ratios come at the end from the reporter,
// which finds the runs by their registered names.
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const std::u16string kLabel = u"Avenue des Champs-Elysees 101 A"; // 31
const std::u16string kText = kLabel + u"!";                       // 32 characters
constexpr int32_t kSize = 16;

// A device whose skin folder links the DejaVu fonts under the names the font search wants.
struct FontDevice {
    // The steps build on each other: the default tables are registered before the store gets their
    // address, and the store is installed before the skin folder is set through the global call.
    FontDevice() {
        DQorUtil::Instance().AddRef();
        platform::fs::SetDeviceRoot(dir.Path());
        ConfigDefaults::RegisterAll(defaults);
        store = std::make_unique<ConfigStore>(&defaults, "/");
        SetConfigStoreInstance(store.get());
        Config_SetUserString("Directories", "SkinDir", "/skin/");
        // Written before the links are made, since symlink does not create missing folders.
        dir.Write("skin/.keep", "");
        symlink(kFont, dir.File("skin/trovela.cia").c_str());
        symlink(kBoldFont, dir.File("skin/trovela bold.cia").c_str());
    }
    testsupport::TempDir dir;
    ConfigDefaults::Tables defaults;
    // Declared after the tables it was given a pointer to, so it would be destroyed before them.
    std::unique_ptr<ConfigStore> store;
};

// Set up at the first call and never deleted, so the global configuration store it installs stays
// valid for every later benchmark.
FontDevice& Device() {
    static FontDevice* device = new FontDevice;
    return *device;
}

testsupport::MemoryBitmap565& Target() {
    static auto* surface = new testsupport::MemoryBitmap565(400, 40);
    return *surface;
}

// The blend both references use: the manager's own rule (0 skipped, 255 put, else blended).
void Blend(Surface& s, const FT_Bitmap& bitmap, int32_t x, int32_t y) {
    RectPoint at = {x, y};
    Rect source = {0, 0, int32_t(bitmap.width), int32_t(bitmap.rows)};
    // Blank glyphs such as the space have no buffer. The clip takes both the position and the
    // source rectangle by address, so the loops below must use the values it leaves there; a
    // negative result means there is nothing to draw.
    if (bitmap.buffer == nullptr || s.ClipBlt(&at, &source) < 0) return;
    s.SetColor(0x202020);
    for (int32_t row = source.top; row < source.bottom; ++row) {
        // Rows are pitch bytes apart, which can be more than the width.
        const uint8_t* line = bitmap.buffer + row * bitmap.pitch;
        for (int32_t column = source.left; column < source.right; ++column) {
            const int32_t c = line[column];
            if (c == 0) continue;
            if (c == 255)
                s.PutPixel(at.x + column - source.left, at.y + row - source.top);
            else
                s.BlendCurrentPixel(at.x + column - source.left, at.y + row - source.top, c);
        }
    }
}

void BM_DrawText_Ours(benchmark::State& state) {
    Device();
    FontManager fonts(&Target());
    fonts.SetSize(kSize);
    fonts.SetColor(0x202020);
    fonts.SetAlignment(FontManager::kAlignLeft | FontManager::kAlignTop);
    const RectPoint at = {4, 8};
    // An untimed first draw fills the caches, so the loop measures warm calls.
    fonts.DrawText(&at, nullptr, kText.c_str(), -1, false);
    for (auto _ : state) fonts.DrawText(&at, nullptr, kText.c_str(), int32_t(kText.size()), false);
}

void BM_MeasureText_Ours(benchmark::State& state) {
    Device();
    FontManager fonts(&Target());
    fonts.SetSize(kSize);
    TextSize size;
    fonts.MeasureText(kText.c_str(), -1, &size);
    for (auto _ : state) {
        fonts.MeasureText(kText.c_str(), int32_t(kText.size()), &size);
        benchmark::DoNotOptimize(size);
    }
}

// Opened once, as a static of its benchmark, so the uncached figure holds glyph loading and
// rendering but not opening the font. The pixel size must be set before the metrics are read or a
// glyph is loaded.
struct FreeTypeFace {
    FreeTypeFace() {
        FT_Init_FreeType(&library);
        FT_New_Face(library, kFont, 0, &face);
        FT_Set_Pixel_Sizes(face, kSize, kSize);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

void BM_DrawText_FreeTypeUncached(benchmark::State& state) {
    static FreeTypeFace ft;
    Surface& s = Target();
    // FreeType's metrics are in 64ths of a pixel, so 960 becomes 15.
    const int32_t ascent = int32_t(ft.face->size->metrics.ascender >> 6);
    for (auto _ : state) {
        int32_t x = 4;
        FT_UInt previous = 0;
        for (char16_t ch : kText) {
            const FT_UInt index = FT_Get_Char_Index(ft.face, ch);
            // Kerning needs a pair: previous is 0 at the first character, and index 0 means the
            // font has no such glyph.
            if (previous && index) {
                FT_Vector k;
                FT_Get_Kerning(ft.face, previous, index, FT_KERNING_DEFAULT, &k);
                x += int32_t(k.x >> 6);
            }
            previous = index;
            if (FT_Load_Char(ft.face, ch, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = ft.face->glyph;
            // bitmap_top counts upwards from the baseline while the surface's rows go down, hence
            // the subtraction: with an ascent of 15 and a top of 12 the glyph starts at row 8 + 15
            // - 12 = 11.
            Blend(s, g->bitmap, x + g->bitmap_left, 8 + ascent - g->bitmap_top);
            x += int32_t(g->advance.x >> 6);
        }
    }
}

// Called by the cache manager when it has to open a face. The ID is ignored because there is a
// single font here; the manager closes the face itself.
FT_Error Requester(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face) {
    return FT_New_Face(library, kFont, 0, face);
}

void BM_DrawText_FreeTypeCache(benchmark::State& state) {
    static FT_Library library = [] {
        FT_Library l;
        FT_Init_FreeType(&l);
        return l;
    }();
    // The caches are created from this manager and it from the library, so the statics must stay
    // in this order. The three zeros select FreeType's default limits.
    static FTC_Manager manager = [] {
        FTC_Manager m;
        FTC_Manager_New(library, 0, 0, 0, Requester, nullptr, &m);
        return m;
    }();
    static FTC_SBitCache sbits = [] {
        FTC_SBitCache c;
        FTC_SBitCache_New(manager, &c);
        return c;
    }();
    static FTC_CMapCache cmaps = [] {
        FTC_CMapCache c;
        FTC_CMapCache_New(manager, &c);
        return c;
    }();
    FTC_ImageTypeRec type = {};
    // Just a token that tells faces apart; it is never dereferenced, but it must not be null.
    type.face_id = reinterpret_cast<FTC_FaceID>(1);
    type.width = kSize;
    type.height = kSize;
    type.flags = FT_LOAD_DEFAULT | FT_LOAD_RENDER;
    // The 1 says that width and height are in pixels, so the two resolutions after it are not
    // used.
    FTC_ScalerRec scaler = {type.face_id, kSize, kSize, 1, 0, 0};
    FT_Size size;
    FTC_Manager_LookupSize(manager, &scaler, &size);
    const int32_t ascent = int32_t(size->metrics.ascender >> 6);
    Surface& s = Target();
    for (auto _ : state) {
        int32_t x = 4;
        FT_UInt previous = 0;
        FT_Face face;
        // Looked up again for each text, since the manager may drop a face or size between calls;
        // this cost belongs to using the cache.
        FTC_Manager_LookupFace(manager, type.face_id, &face);
        FTC_Manager_LookupSize(manager, &scaler, &size);
        for (char16_t ch : kText) {
            const FT_UInt index = FTC_CMapCache_Lookup(cmaps, type.face_id, -1, ch);
            if (previous && index) {
                FT_Vector k;
                FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k);
                x += int32_t(k.x >> 6);
            }
            previous = index;
            FTC_SBit sbit;
            // No node is requested, so the entry is not locked and may go at a later cache call.
            // It is therefore blended before the next lookup.
            if (FTC_SBitCache_Lookup(sbits, &type, index, &sbit, nullptr) != 0) continue;
            FT_Bitmap bitmap = {};
            bitmap.rows = sbit->height;
            bitmap.width = sbit->width;
            bitmap.pitch = sbit->pitch;
            bitmap.buffer = sbit->buffer;
            Blend(s, bitmap, x + sbit->left, 8 + ascent - sbit->top);
            // Already in whole pixels, unlike the advance of a glyph slot, so there is no shift.
            x += sbit->xadvance;
        }
    }
}

BENCHMARK(BM_DrawText_Ours);
BENCHMARK(BM_DrawText_FreeTypeUncached);
BENCHMARK(BM_DrawText_FreeTypeCache);
BENCHMARK(BM_MeasureText_Ours);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names must match the registered functions. A ratio is our time over FreeType's, so five
    // times faster reads as 0.2.
    reporter.PrintRatios("FreeType", {{"DrawText 32 characters at 16 px, uncached (goal 0.2 or less)",
                                       {"BM_DrawText_Ours", "BM_DrawText_FreeTypeUncached"}},
                                      {"DrawText 32 characters at 16 px, FTC_SBitCache (goal 1.5)",
                                       {"BM_DrawText_Ours", "BM_DrawText_FreeTypeCache"}}});
    return 0;
}
