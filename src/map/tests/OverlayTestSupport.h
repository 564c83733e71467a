// A view drawn for real: a 320 x 240 view about Monaco's centre over 16-bit surfaces of a test display,
// with the surface manager's display open (the scratch surface of the translucent layers comes from
// it) and a style sheet of the test's own. For the overlay drawers of the map and of guidance.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "grfxengine/DisplaySurface.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "map/tests/MapViewTestSupport.h"
#include "platform/window/Window.h"
#include "testsupport/drawing/TestDisplayContext.h"
#include "tools/stylesheet/StyleSheetText.h"

namespace maptest {

class DrawnViewFixture : public ::testing::Test {
public:
    static constexpr int32_t kWidth = 320, kHeight = 240;
    static constexpr uint32_t kWhite = 0xFFFFFF;

protected:
    // The sheet's text (the stylesheet tool's form); the view framed 4000 x 3000 micro-degrees.
    void Open(const std::string& sheet) {
        GrfxEngineModule::Instance().AddRef();
        ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(window, nullptr, 0), 0);
        std::string bytes, error;
        ASSERT_TRUE(stylesheet::Compile(sheet, &bytes, &error)) << error;
        table = StyleTable::FromBytes("overlay", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      StyleScaling{});
        ASSERT_NE(table, nullptr);
        index = StyleIndex::Create(*table);
        MapDrawSources s;
        s.ctx = this;
        s.makeSurface = &MakeSurface;
        s.globalStyle = &GlobalStyle;
        s.lockLinks = [](void*, bool) {};
        view.SetDrawSources(s);
        view.LoadConfig("user\\NoSuchMap");
        Frame(kMonacoX, kMonacoY, 4000, 3000);
    }
    void Frame(int32_t x, int32_t y, int32_t w, int32_t h) {
        if (context) view.ReleaseContext(context);
        maptest::Frame(view, kWidth, kHeight, x, y, w, h);
        view.EnsureSurfaces();
        context = view.GetContext();
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        if (context) view.ReleaseContext(context);
        context = nullptr;
        // The context's scratch surface came from the display: the view and its context go first.
        owner.reset();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        platform::window::DestroyWindowObject(window);
    }
    ~DrawnViewFixture() override {
        if (index) index->Release();
        if (table) table->Release();
    }
    // The back surface filled white, as the context's target.
    Surface* Blank() {
        Surface* surface = view.BackSurface();
        surface->FillRectColor(nullptr, kWhite, 0, nullptr);
        surface->GetPixel(0, 0, &white);
        return surface;
    }
    uint32_t Pixel(int32_t x, int32_t y) {
        uint32_t c = white;
        view.BackSurface()->GetPixel(x, y, &c);
        return c;
    }
    int32_t Touched() {
        int32_t n = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) n += Pixel(x, y) != white ? 1 : 0;
        return n;
    }
    GeoPoint Screen(GeoPoint world) const {
        GeoPoint s;
        view.WorldToScreen(&world, &s, 1);
        return s;
    }

    static Surface* MakeSurface(void*, int32_t w, int32_t h) {
        static testsupport::TestDisplayContext display;
        Surface* s = DisplaySurface565::New(display.Context());
        if (s && w > 0 && h > 0) s->Create(0, w, h);
        return s;
    }
    static void GlobalStyle(void* ctx, StyleTable** t, StyleIndex** i) {
        auto* self = static_cast<DrawnViewFixture*>(ctx);
        *t = self->table;
        *i = self->index;
    }

    platform::window::HWND window = platform::window::CreateWindowObject({0, 0, kWidth, kHeight});
    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    std::unique_ptr<MapView> owner = std::make_unique<MapView>(MapViewSettings{});
    MapView& view = *owner;
    MapContext* context = nullptr;
    uint32_t white = kWhite;
};

} // namespace maptest
