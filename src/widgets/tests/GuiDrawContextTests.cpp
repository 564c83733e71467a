// The draw context over a bitmap in memory, with the DejaVu fonts of the system in the skin folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "UICfgFixture.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/GrfxEngineModule.h"
#include "testsupport/drawing/MemoryBitmap.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/QorWidget.h"

namespace {

using uitest::W;

// Draws captions into a small 565 bitmap and reads back the height of the last font used, which
// shows how a caption was shrunk or laid out. The fixture links a real font into the skin folder,
// packs a dialog document and makes a dialog and a label for its section, so that a draw has a
// widget to report on. A test takes a new context from Context() and then draws or changes its
// state. The remaining tests cover the log of cut captions, the nesting of origin and clip, and
// the mapping of letter case.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char16_t* kCaption = u"A caption far too wide";

class GuiDrawContextTest : public uitest::UICfgTest {
protected:
    void SetUp() override {
        m_dir.Write("skin/keep", "");
        // The write above creates the skin folder, without which the link could not be made.
        // symlink does not check its target, so a missing system font is not noticed here.
        ASSERT_EQ(symlink(kDejaVu, m_dir.File("skin/trovela.cia").c_str()), 0);
        Config_SetUserString("Directories", "SkinDir", "/skin/");
        GrfxEngineModule::Instance().AddRef();
        WritePack({{"dlg", "[cap]\n\"widget\"=\"label\"\n"}, {"error", "[this]\n"}, {"guimain", uitest::kGuiMainDocument}});
        Manager();
        m_dialog = std::make_unique<QorWidget>(WidgetKind::kDialog, W(u"dlg"));
        m_label = std::make_unique<QorLabel>(W(u"dlg\\cap"));
        // Parent without being a child: each object is deleted by its own holder.
        m_label->SetParent(m_dialog.get(), false);
    }
    void TearDown() override {
        // The label goes first because it still points at the dialog as its parent.
        m_label.reset();
        m_dialog.reset();
        GrfxEngineModule::Instance().Release();
        UICfgTest::TearDown();
    }
    std::unique_ptr<GuiDrawContext> Context() {
        auto context = std::make_unique<GuiDrawContext>(&m_bitmap);
        // Height 10 is the starting size that a draw without shrink sizes has to keep.
        context->Fonts()->SetSize(10);
        return context;
    }
    // Leaves the context's font at the measured height, so a draw that follows must choose its own
    // size or it inherits this one.
    int32_t WidthAt(GuiDrawContext& context, int32_t height, const char16_t* text) {
        context.Fonts()->SetSize(height);
        return context.MeasureText(text, -1).right;
    }

    testsupport::MemoryBitmap<Bitmap565> m_bitmap{200, 60};
    std::unique_ptr<QorWidget> m_dialog;
    std::unique_ptr<QorLabel> m_label;
};

TEST_F(GuiDrawContextTest, OneLineCaptionsShrinkByTheWidthRatioButNotBelowTheLastSize) {
    struct Case {
        int32_t scale64;
        std::vector<uint8_t> sizes;
        int32_t boxPercent; // of the width at the first scaled size
        int32_t expected;   // -1: half the first scaled size minus one
    } cases[] = {
        {64, {14, 12}, 50, 12},  // 14 / 2 - 1 is below 12
        {64, {20, 8}, 50, -1},   // 20 / 2 - 1 = 9
        {128, {14, 12}, 50, 24}, // both scaled: 28 / 2 - 1 is below 24
        {64, {14}, 50, 14},      // one size: kept, cut
        {64, {14, 12}, 120, 14}, // fits
    };
    // A new context is made after each change of scale. For {20, 8} at half the width, 20 * box /
    // wide is 10 and minus one gives 9, which is above 8 and therefore used.
    for (const Case& c : cases) {
        m_graphics.SetScale(c.scale64);
        auto context = Context();
        const int32_t first = m_graphics.ScaleY(c.sizes[0]);
        const int32_t wide = WidthAt(*context, first, kCaption);
        ASSERT_GT(wide, 0);
        const int16_t box = int16_t(wide * c.boxPercent / 100);
        // Unused places stay 0, since the draw takes an array of fixed length and not a count.
        uint8_t sizes[GuiDrawContext::kShrinkSizes] = {};
        for (size_t i = 0; i < c.sizes.size(); ++i) sizes[i] = c.sizes[i];
        context->DrawWidgetText(ShortRect{0, 0, box, 40}, W(kCaption), m_label.get(), 0, sizes,
                                GuiDrawContext::kOneLine);
        // Repeats the integer division on the real box instead of expecting a fixed 9: with a
        // width of 201 the box is 100, 20 * 100 / 201 is 9, and the result is 8.
        const int32_t expected = c.expected >= 0 ? c.expected : first * box / wide - 1;
        EXPECT_EQ(context->LastFontHeight(), expected) << "scale " << c.scale64 << " first " << int(c.sizes[0])
                                                       << " box " << c.boxPercent << "%";
    }
}

TEST_F(GuiDrawContextTest, NoSizesDrawAtTheCurrentHeight) {
    auto context = Context();
    // The 12 and 10 behind the zero must be ignored, so the height stays at the 10 set by
    // Context().
    const uint8_t none[GuiDrawContext::kShrinkSizes] = {0, 12, 10, 0, 0};
    context->DrawWidgetText(ShortRect{0, 0, 20, 40}, W(kCaption), m_label.get(), 0, none, GuiDrawContext::kOneLine);
    EXPECT_EQ(context->LastFontHeight(), 10) << "a first size of 0 switches shrinking off";
}

TEST_F(GuiDrawContextTest, SeveralLinesTakeTheFirstSizeWhoseLayoutFits) {
    auto context = Context();
    // Size 8 would fit as well, but the sizes are tried in order and 12 comes before it.
    const uint8_t sizes[GuiDrawContext::kShrinkSizes] = {30, 20, 12, 8, 0};
    // Two lines of 12 fit in 30 pixels; one line of 20 or 30 cannot hold the words in 130.
    context->DrawWidgetText(ShortRect{0, 0, 130, 30}, W(u"Turn left onto the high street"), m_label.get(), 0,
                            sizes, 0);
    EXPECT_EQ(context->LastFontHeight(), 12);
}

TEST_F(GuiDrawContextTest, ACutCaptionWritesOneLinePerDrawOnlyWhileLogEllipsesIsOn) {
    // The source is a lambda without captures that hands out a bare pointer, so the string needs
    // static storage to be reachable and to outlive each call.
    static std::string programDir;
    programDir = "/program";
    DQorUtil::SetProgramDirectorySource([] { return programDir.c_str(); });
    const std::string results = m_dir.File("program/autotest_results.txt");
    const uint8_t sizes[GuiDrawContext::kShrinkSizes] = {14, 0, 0, 0, 0};
    const std::string line = "Text does not fit - text[A caption far too wide]  dlg[dlg]  configkey[cap]\n";
    for (int on : {0, 1}) {
        Config_SetUserInt("Graphics", "LogEllipses", on);
        // Removing the file keeps the rounds apart. When nothing is logged there is no file to
        // open, and the stream below yields an empty string.
        std::remove(results.c_str());
        auto context = Context();
        // Two equal draws must give two equal lines: a repeated report is not suppressed.
        for (int i = 0; i < 2; ++i)
            context->DrawWidgetText(ShortRect{0, 0, 30, 40}, W(kCaption), m_label.get(), 0, sizes,
                                    GuiDrawContext::kOneLine);
        context->DrawText(ShortRect{0, 0, 30, 40}, W(kCaption), nullptr, 0, GuiDrawContext::kOneLine);
        std::ifstream in(results);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), on ? line + line : "") << "LogEllipses " << on << "; no widget, no report";
    }
    // Taken back so that later tests in the same process do not get this folder.
    DQorUtil::SetProgramDirectorySource(nullptr);
}

TEST_F(GuiDrawContextTest, StatesNestAndAnEmptyStackResetsToZero) {
    auto context = Context();
    context->origin = GuiOrigin{5, 6};
    // The origin is added to the rectangle: left 1 + 5 = 6, top 2 + 6 = 8, right 11 + 5 = 16,
    // bottom 12 + 6 = 18.
    context->SetClip(ShortRect{1, 2, 11, 12});
    EXPECT_EQ(context->Clip().left, 6);
    EXPECT_EQ(context->Clip().bottom, 18) << "the clip is kept in target coordinates";
    // Pushing the same bitmap clears the origin, but the clip is taken from the target, which
    // still holds the one set above.
    context->PushState(&m_bitmap);
    EXPECT_EQ(context->origin.x, 0);
    EXPECT_EQ(context->Clip().right, 16) << "the target's clip, as SetClip left it";
    context->PopState();
    EXPECT_EQ(context->origin.y, 6);
    EXPECT_EQ(context->Clip().top, 8);
    // One push was made, so this second pop finds the stack empty and clears both origin and clip.
    context->PopState();
    EXPECT_EQ(context->origin.x, 0);
    EXPECT_EQ(context->origin.y, 0);
    EXPECT_EQ(context->Clip().right, 0);
}

// Modes 0 and 1 both leave the text alone. Mode 4 also lowers the rest of each word, OLD becoming
// Old, and the double space survives in each mode.
TEST(GuiCaseMode, TheWidgetsCaseModeMapsTheCaption) {
    struct Case {
        int32_t mode;
        const char16_t* expected;
    } cases[] = {{0, u"the OLD  mill road"}, {1, u"the OLD  mill road"}, {2, u"THE OLD  MILL ROAD"},
                 {3, u"the old  mill road"}, {4, u"The Old  Mill Road"}};
    for (const Case& c : cases)
        EXPECT_TRUE(ApplyCaseMode(W(u"the OLD  mill road"), c.mode).EqualsText(c.expected)) << "mode " << c.mode;
}

} // namespace
