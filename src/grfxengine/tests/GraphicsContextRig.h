// What the graphics context's and the shape items' tests stand on: the module's display open on a
// window, the DejaVu fonts in the skin, a white target of the display attached to a context, sheets
// written by the test, and pixel readers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "grfxengine/GraphicsContext.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grfxengine/tests/FontTestRig.h"

namespace gctest {


constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

inline DrawStyle Pen(int8_t width, int8_t kind, uint32_t colour = kRed) {
    DrawStyle s{};
    s.lineWidth = width;
    s.lineKind = kind;
    s.lineColour = colour;
    s.alpha = 255;
    return s;
}

struct SheetRecord {
    std::string name;
    DrawStyle style;
    std::string imageName = {};
};

inline std::string SheetBytes(const std::vector<SheetRecord>& records) {
    std::string bytes(StyleSheetHeader::kBytes, '\0');
    for (const SheetRecord& r : records) {
        StyleEntry entry{};
        entry.FromDrawStyle(r.style);
        std::memcpy(entry.bytes, r.name.data(), std::min(r.name.size(), StyleEntry::kNameBytes));
        if (!r.imageName.empty())
            std::memcpy(entry.bytes + StyleEntry::kImageName, r.imageName.c_str(), r.imageName.size() + 1);
        bytes.append(reinterpret_cast<const char*>(entry.bytes), StyleEntry::kBytes);
    }
    return bytes;
}

class ContextRig : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    void SetUp() override {
        m_device.LinkStandardFonts();
        GrfxEngineModule::Instance().AddRef();
        ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(m_window.handle, nullptr, 0), 0);
        m_target = NewSurface(kWidth, kHeight);
        ASSERT_NE(m_target, nullptr);
        m_paper = Stored(kWhite);
        m_gc = std::make_unique<GraphicsContext>();
        m_gc->Attach(m_target);
    }
    void TearDown() override {
        m_gc.reset();
        for (Surface* s : m_surfaces) delete s;
        if (m_image) ImageRef::Release(m_image);
        if (m_table) m_table->Release();
        if (m_index) m_index->Release();
        GetImageCache()->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
    }

    // A white surface of the display, deleted by the fixture.
    Surface* NewSurface(int32_t w, int32_t h) {
        Surface* s = GetSurfaceMgr()->CreateSizedSurface(w, h);
        if (s == nullptr) return nullptr;
        s->FillRectColor(nullptr, kWhite, 0, nullptr);
        m_surfaces.push_back(s);
        return s;
    }
    uint32_t At(int32_t x, int32_t y, Surface* s = nullptr) {
        uint32_t c = 0;
        (s ? s : m_target)->GetPixel(x, y, &c);
        return c;
    }
    // The colour as a pixel of the target holds it.
    uint32_t Stored(uint32_t colour) {
        Surface* probe = NewSurface(1, 1);
        probe->SetPixel(0, 0, colour);
        return At(0, 0, probe);
    }
    int Ink(Surface* s = nullptr) {
        Surface* on = s ? s : m_target;
        int n = 0;
        for (int32_t y = 0; y < on->GetHeight(); ++y)
            for (int32_t x = 0; x < on->GetWidth(); ++x) n += At(x, y, on) != m_paper;
        return n;
    }
    std::vector<uint32_t> Pixels(Surface* s = nullptr) {
        Surface* on = s ? s : m_target;
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < on->GetHeight(); ++y)
            for (int32_t x = 0; x < on->GetWidth(); ++x) out.push_back(At(x, y, on));
        return out;
    }
    void Clear() { m_target->FillRectColor(nullptr, kWhite, 0, nullptr); }
    // The sheet of the records, with its name index, given to the context.
    void UseSheet(const std::vector<SheetRecord>& records) {
        const std::string bytes = SheetBytes(records);
        m_table = StyleTable::FromBytes("test", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
        ASSERT_NE(m_table, nullptr);
        m_index = StyleIndex::Create(*m_table);
        m_gc->SetStyleTable(m_table, m_index);
    }
    // A w x h image, the left half red and the right half blue, fully opaque through its mask.
    ImageRef* TwoColourImage(int32_t w, int32_t h) {
        m_image = ImageRef::New(nullptr);
        EXPECT_EQ(ImageRef::Create(m_image, w, h, true), 0);
        const Rect left{0, 0, w / 2, h}, right{w / 2, 0, w, h};
        m_image->bitmap->FillRectColor(&left, kRed, 0, nullptr);
        m_image->bitmap->FillRectColor(&right, kBlue, 0, nullptr);
        m_image->mask->FillRectColor(nullptr, kWhite, 0, nullptr);
        return m_image;
    }

    fonttest::RecordingMessageBox m_box;
    fonttest::FontDevice m_device;
    mgrtest::TestWindow m_window{480, 640};
    std::vector<Surface*> m_surfaces;
    Surface* m_target = nullptr;
    uint32_t m_paper = 0; // white as the surfaces hold it
    std::unique_ptr<GraphicsContext> m_gc;
    ImageRef* m_image = nullptr;
    StyleTable* m_table = nullptr;
    StyleIndex* m_index = nullptr;
};

} // namespace gctest
