// The tilted map's sky picture and horizon band, drawn by the drawers with the two day and night
// sheets of the content and images of the test's own: where each goes, and that a flat view (pitch
// 0.001 included) shows neither.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/StyleSheet.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "map/SkyDrawer.h"
#include "map/tests/MapViewTestSupport.h"
#include "testsupport/drawing/TestDisplayContext.h"
#include "tools/stylesheet/StyleSheetText.h"

namespace {

// One display context for the whole run, built on first use. It is a function static, so it
// outlives each test's view and the surfaces MakeSurface creates on it.
testsupport::TestDisplayContext& Display() {
    static testsupport::TestDisplayContext display;
    return display;
}

// Keeps only the low byte of each unit, which is enough for the plain ASCII image names compared
// here. The text must end with a zero unit.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text) out.push_back(char(*text));
    return out;
}

// Pictures by name with the sizes the test gives; what each drawer painted, and where.
template <class Base> class Recording : public Base {
public:
    // Must be set before the first draw, since PaintImage writes through it without a check; SetUp
    // points both drawers at the fixture's log.
    std::vector<std::string>* log = nullptr;
    int32_t skyHeight = 0; // 0: no "sk3"

protected:
    // Every name gets the same picture, so the name is kept for PaintImage, which is handed only
    // the picture. A log line thus carries the name asked for last.
    ImageRef* FindImage(const char16_t* name) override {
        picture.width = 480;
        picture.height = 12;
        lastName = Narrow(name);
        return &picture;
    }
    // Returning false leaves size untouched and plays the part of a missing picture. Only "sk3"
    // ever has a size, and only while skyHeight is not 0.
    bool ImageSize(const char16_t* name, int16_t* size) override {
        if (skyHeight == 0 || Narrow(name) != "sk3") return false;
        size[0] = 480;
        size[1] = int16_t(skyHeight);
        return true;
    }
    void PaintImage(MapContext*, int32_t x, int32_t y, ImageRef*) override {
        log->push_back(std::string(this->GetName().GetNarrowText()) + " " + lastName + " at " +
                       std::to_string(x) + "," + std::to_string(y));
    }

private:
    ImageRef picture{};
    std::string lastName;
};

// The reference taken here keeps the drawer alive while it is added. After Release the tree's own
// reference holds it, so the returned pointer is borrowed and lasts only as long as the tree.
template <class T> T* Child(MapDrawer* root, const char* name) {
    T* d = HeapNew<T>();
    d->AddRef();
    d->SetName(name);
    EXPECT_GE(root->AddChild(d), 0);
    d->Release();
    return d;
}

// A file that can't be opened yields empty text rather than an error of its own.
std::string ReadSheet(const char* name) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/styles/" + name + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SkyDrawerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string bytes, error;
        ASSERT_TRUE(stylesheet::Compile(ReadSheet(GetParam()), &bytes, &error)) << error;
        table = StyleTable::FromBytes(GetParam(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      StyleScaling{});
        ASSERT_NE(table, nullptr);
        index = StyleIndex::Create(*table);
        MapDrawSources s;
        // The fixture itself is the context pointer that GlobalStyle casts back to reach table and
        // index.
        s.ctx = this;
        s.makeSurface = &MakeSurface;
        s.globalStyle = &GlobalStyle;
        s.lockLinks = [](void*, bool) {};
        view.SetDrawSources(s);
        view.LoadConfig("user\\NoSuchMap");
        sky = Child<Recording<SkyDrawer>>(view.RootDrawer(), SkyDrawer::kName);
        band = Child<Recording<GradientDrawer>>(view.RootDrawer(), GradientDrawer::kName);
        for (PictureLayerDrawer* d : {static_cast<PictureLayerDrawer*>(sky), static_cast<PictureLayerDrawer*>(band)})
            d->SetView(&view);
        sky->log = band->log = &log;
    }
    void TearDown() override {
        if (context) view.ReleaseContext(context);
    }
    // Both pointers are still null if SetUp stopped at an early assertion, and the destructor runs
    // even then.
    ~SkyDrawerTest() override {
        if (index) index->Release();
        if (table) table->Release();
    }
    // May be called several times in a test, with the styles looked up again for each new context.
    // A failed ASSERT leaves only this helper, not the test that called it.
    void Frame(double pitch) {
        if (context) view.ReleaseContext(context);
        // Cleared before anything below can fail, so that TearDown does not release the same
        // context twice.
        context = nullptr;
        maptest::Frame(view, 320, 240, maptest::kMonacoX, maptest::kMonacoY, 4000, 3000);
        view.SetPerspective(pitch);
        view.EnsureSurfaces();
        context = view.GetContext();
        ASSERT_NE(context, nullptr);
        sky->OnStylesChanged();
        band->OnStylesChanged();
    }
    void DrawBoth() {
        log.clear();
        sky->Draw(context);
        band->Draw(context);
    }
    static Surface* MakeSurface(void*, int32_t w, int32_t h) {
        Surface* s = DisplaySurface565::New(Display().Context());
        // An empty size still returns a surface object, just one on which Create was not called.
        if (s && w > 0 && h > 0) s->Create(0, w, h);
        return s;
    }
    static void GlobalStyle(void* ctx, StyleTable** t, StyleIndex** i) {
        auto* self = static_cast<SkyDrawerTest*>(ctx);
        *t = self->table;
        *i = self->index;
    }

    StyleTable* table = nullptr;
    StyleIndex* index = nullptr;
    MapView view{MapViewSettings{}};
    MapContext* context = nullptr;
    Recording<SkyDrawer>* sky = nullptr;
    Recording<GradientDrawer>* band = nullptr;
    std::vector<std::string> log;
};

// Only the band is given the sky picture's height. The sky drawer's own skyHeight stays 0, and its
// line still appears because FindImage answers every name.
TEST_P(SkyDrawerTest, TiltedTheSkyGoesAtTheTopAndTheBandUnderTheSkyPicture) {
    band->skyHeight = 40;
    // Runs before any Frame, so context is still null: the band's position comes from the
    // picture's height alone.
    band->LoadResources(context);
    EXPECT_EQ(band->Y(), 40);
    Frame(8);
    EXPECT_GE(sky->StyleIndex(), 0) << "the sheet has no \"Sky\"";
    EXPECT_GE(band->StyleIndex(), 0) << "the sheet has no \"Horizon\"";
    DrawBoth();
    EXPECT_EQ(log, (std::vector<std::string>{"Sky sk3 at 0,0", "Gradient horizon at 0,40"}));

    // Without the sky picture the band stays where it was.
    band->skyHeight = 0;
    band->LoadResources(context);
    DrawBoth();
    EXPECT_EQ(log, (std::vector<std::string>{"Sky sk3 at 0,0", "Gradient horizon at 0,40"}));
}

TEST_P(SkyDrawerTest, AFlatViewShowsNeither) {
    for (double pitch : {0.0, 0.001}) {
        Frame(pitch);
        DrawBoth();
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // log.
        EXPECT_TRUE(log.empty()) << "pitch " << pitch << ": " << log.front();
    }
    Frame(0.0011);
    DrawBoth();
    EXPECT_EQ(log.size(), 2u) << "just above 0.001 the view is tilted";
}

// Each sheet name is both the file to read and the name of the table, and every test above runs
// once per sheet.
INSTANTIATE_TEST_SUITE_P(DayAndNight, SkyDrawerTest, ::testing::Values("international", "autumn"));

} // namespace
