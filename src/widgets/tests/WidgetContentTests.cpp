// Where layout styles put a widget's icons and text, and which drawing style its state selects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "grfxengine/StyleSheet.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "grfxengine/tests/GraphicsContextRig.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/WidgetStyle.h"

namespace {

using namespace WidgetState;
using uitest::W;

class WidgetContentTest : public uitest::WidgetTest {
protected:
    // The dialog and the layout styles of the test (the error document beside them).
    void Docs(const std::string& dialog, const std::string& styles) {
        // The pack is written first, then the manager reads it, and only then is the root made,
        // since its widgets take their styles from these documents.
        WritePack({{"dlg", dialog}, {"error", kErrorDocument}, {"guimain", styles}});
        Manager();
        m_host.MakeRoot(480, 320);
    }
    // A vector can be compared in one check, and a failure prints all four edges.
    static std::vector<int> Rect(const ShortRect& r) { return {r.left, r.top, r.right, r.bottom}; }
};

TEST_F(WidgetContentTest, IconAnchorsPlaceTheIconInsideTheWidgetMovedByTheScaledOffsets) {
    const char* anchors[] = {"C", "N", "S", "W", "NW", "SW", "E", "NE", "SE"};
    // Top-left corners of a 20 x 16 icon with offsets (3, 2) on 100 x 40, and at scale 2 on 200 x 80.
    const std::vector<std::vector<int>> expected[] = {
        {{43, 14}, {43, 2}, {43, 26}, {3, 14}, {3, 2}, {3, 26}, {83, 14}, {83, 2}, {83, 26}},
        {{96, 36}, {96, 4}, {96, 68}, {6, 36}, {6, 4}, {6, 68}, {186, 36}, {186, 4}, {186, 68}},
    };
    std::string styles = "[default]\n", dialog;
    // Each anchor gets a style section and a label that names it through "drawtype", such as "sNW"
    // and "wNW", so one dialog covers all nine.
    for (const char* a : anchors) {
        styles += std::string("[s") + a + "]\n\"icon1_anchor\"=\"" + a + "\"\n\"icon1_offset_x\"=3\n\"icon1_offset_y\"=2\n";
        dialog += std::string("[w") + a + "]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 100 40\"\n\"icon\"=\"ic\"\n\"drawtype\"=\"s" +
                  a + "\"\n";
    }
    m_graphics.SetImageSize("ic", 20, 16);
    for (int scale : {1, 2}) {
        m_graphics.SetScale(64 * scale);
        // The widgets go before the manager whose declarations they were built from. Both are made
        // anew so that every rectangle is laid out at the new scale.
        m_host.Reset();
        m_manager.reset();
        Docs(dialog, styles);
        QorWidget* d = Build();
        for (size_t i = 0; i < std::size(anchors); ++i) {
            QorWidget* w = Get(d, (u"w" + std::u16string(anchors[i], anchors[i] + std::strlen(anchors[i]))).c_str());
            ASSERT_NE(w, nullptr);
            // The icon keeps its 20 x 16 pixels at both scales, while widget and offsets grow.
            // Centred at scale 1, left is (100 - 20) / 2 + 3 = 43 and top is (40 - 16) / 2 + 2 =
            // 14. At scale 2 they are (200 - 20) / 2 + 6 = 96 and (80 - 16) / 2 + 4 = 36. The
            // offset is added for right and bottom anchors as well: 100 - 20 + 3 = 83.
            const std::vector<int>& at = expected[scale - 1][i];
            EXPECT_EQ(Rect(w->IconRect()), (std::vector<int>{at[0], at[1], at[0] + 20, at[1] + 16}))
                << anchors[i] << " at scale " << scale;
        }
    }
}

TEST_F(WidgetContentTest, TextRightOfTheIconStartsAtItsRightEdgeAndAStepSetsTheIconWidth) {
    m_graphics.SetImageSize("ic", 20, 16);
    m_graphics.SetImageSize("strip", 96, 16);
    m_graphics.SetScale(128);
    Docs("[t]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 50 20\"\n\"icon\"=\"ic\"\n\"drawtype\"=\"r\"\n"
         "[s]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 50 20\"\n\"icon\"=\"strip\"\n\"iconstep\"=16\n\"iconindex\"=2\n",
         "[default]\n[r]\n\"text_placement\"=\"right_of_icon\"\n\"icon1_anchor\"=\"W\"\n\"text_padding_x\"=2\n"
         "\"text_offset_y\"=1\n");
    QorWidget* d = Build();
    // 100 x 40 at scale 2; the padding and offset are scaled: 4 and 2.
    EXPECT_EQ(Rect(Get(d, u"t")->IconRect()), (std::vector<int>{0, 12, 20, 28}));
    // Left is the icon's right edge plus the padding, 20 + 4 = 24, and right is 100 - 4 = 96. The
    // vertical offset of 2 moves the top, and the bottom stays at 40.
    EXPECT_EQ(Rect(Get(d, u"t")->TextRect()), (std::vector<int>{24, 2, 96, 40})) << "offsets move left and top only";
    // The step of 16 becomes 32 at this scale, centred at (100 - 32) / 2 = 34. The height stays at
    // the image's 16, and the chosen frame does not move the rectangle.
    EXPECT_EQ(Rect(Get(d, u"s")->IconRect()), (std::vector<int>{34, 12, 66, 28})) << "one frame of 16, scaled";
    EXPECT_EQ(Rect(Get(d, u"s")->TextRect()), (std::vector<int>{0, 0, 100, 40})) << "the whole widget by default";
}

TEST_F(WidgetContentTest, RightToLeftMirrorsIconAndTextOnEvenWidths) {
    m_graphics.SetImageSize("ic", 20, 16);
    // Held here: once another case of the process has let the module go, only a holder brings it back.
    struct Hold {
        Hold() { LanguageModule::Instance().AddRef(); }
        ~Hold() { LanguageModule::Instance().Release(); }
    } hold;
    Language* language = GetLanguage();
    ASSERT_NE(language, nullptr);
    const int32_t before = language->CurrentLanguageId();
    // The switch follows the language chosen, whether its texts load or not.
    language->SetLanguage(kLanguageArabic, true);
    ASSERT_TRUE(LanguageIsArabic());
    Docs("[w]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 101 40\"\n\"icon\"=\"ic\"\n\"text\"=\"x\"\n\"drawtype\"=\"r\"\n",
         "[default]\n[r]\n\"icon1_anchor\"=\"W\"\n\"text_placement\"=\"right_of_icon\"\n");
    QorWidget* w = Get(Build(), u"w");
    // The rectangles were worked out during Build(), so the former language can return before they
    // are checked, and later tests do not inherit the mirrored layout.
    language->SetLanguage(before, true);
    // Reports raised on the way are not this test's subject, and TearDown would fail on them.
    m_errors.Take();
    // E rounds down to an even number. The icon lies at 0 before mirroring and is 20 wide, so its
    // left edge becomes 100 - 0 - 20 = 80.
    EXPECT_EQ(Rect(w->IconRect()), (std::vector<int>{80, 12, 100, 28})) << "E(101) - 0 - E(20)";
    // The text ran from 20 to 101, a width of 81. Mirrored, its left edge is 100 - 20 - 80 = 0,
    // and the width stays 81.
    EXPECT_EQ(Rect(w->TextRect()), (std::vector<int>{0, 0, 81, 40})) << "E(101) - 20 - E(81)";
}

TEST_F(WidgetContentTest, AMissingStyleIsLoadedAndReportedOnce) {
    std::string dialog;
    // All ten labels name the same absent style, so a lookup that did not remember the failure
    // would report it ten times.
    for (int i = 0; i < 10; ++i)
        dialog += "[g" + std::to_string(i) + "]\n\"widget\"=\"label\"\n\"drawtype\"=\"ghost\"\n";
    Docs(dialog, "[default]\n");
    // The style table is shared by the whole process and may hold styles of earlier tests, so only
    // the growth is checked.
    const uint32_t before = WidgetStyleTable::Instance().Count();
    Build();
    ExpectReports({"Can't find config named 'guimain\\ghost'"});
    EXPECT_EQ(WidgetStyleTable::Instance().Count(), before + 1);
}

TEST_F(WidgetContentTest, TheStateChoosesTheDrawingStyleWithItsFallbacks) {
    Docs("[l]\n\"widget\"=\"label\"\n", "[default]\n");
    std::vector<gctest::SheetRecord> records;
    // The gaps in this list are what the cases rely on: there is no BFocus or BPressed, no plain
    // C, and nothing at all for X.
    for (const char* name : {"Default", "DefaultFocus", "DefaultPressed", "B", "BToggled", "BToggledDisabled",
                             "BDisabled", "CFocus"})
        records.push_back({name, gctest::Pen(1, 1)});
    const std::string bytes = gctest::SheetBytes(records);
    StyleTable* table = StyleTable::FromBytes("test", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
    ASSERT_NE(table, nullptr);
    StyleIndex* names = StyleIndex::Create(*table);
    GuiDrawContext* context = HeapNew<GuiDrawContext>(nullptr);
    context->SetStyleTable(table, names);
    struct Case {
        const char16_t* base;
        uint32_t flags; // 1 disabled, 2 focused, 4 pressed, 8 toggled
        // The state's style of the base name comes first, then the same state of Default, and the
        // plain style last. So B pressed gives DefaultPressed and not B, while X, toggled and
        // disabled, finds neither and ends at Default.
        const char* expected;
    } cases[] = {
        {u"B", 0, "B"},           {u"B", 1, "BDisabled"},      {u"B", 8 | 1, "BToggledDisabled"},
        {u"B", 4, "DefaultPressed"}, {u"B", 2, "DefaultFocus"}, {u"C", 2, "CFocus"},
        {u"X", 8 | 1, "Default"},
    };
    for (const Case& c : cases) {
        QorWidget::SelectTextStyle(context, W(c.base), c.flags);
        EXPECT_EQ(context->SelectedStyleIndex(), context->FindStyleIndex(c.expected))
            << uitest::Narrow(W(c.base)) << " flags " << c.flags << " should select " << c.expected;
    }
    // The context was given the table and the index, so it is released before them, in the reverse
    // order of their making.
    context->Release();
    names->Release();
    table->Release();
}

} // namespace
