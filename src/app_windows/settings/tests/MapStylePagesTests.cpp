// The map-style page over sheets installed in a device folder: shown from the settings, stepped and
// clamped at both ends, stored only by UpdateMapStyle.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/AppFixture.h"
#include "app_windows/settings/MapStylePages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"

namespace {

using uitest::Narrow;
using uitest::W;

// Handlers are run by name with a source widget the test picks, so each check knows which button
// the handler was told about. The page is built from text and holds eight widgets, the same four
// for day and for night.
class MapStylePagesTest : public apptest::AppTest {
protected:
    void SetUp() override {
        // The built-in sheet in the runtime folder (the store's program folder, "/"), the add-on's after
        // it: the listing's fixed order.
        Config_SetUserString("Directories", "GlobalAddonDir", "/addon/");
        // The same 600 filler bytes go into all three full-size sheets. guistyles.stb is therefore
        // left out of the list for something other than its length, while short.stb has only 22
        // bytes.
        m_dir.Write("maps/international.stb", std::string(600, 'x'));
        m_dir.Write("maps/guistyles.stb", std::string(600, 'x'));
        m_dir.Write("addon/mapstyles/autumn.stb", std::string(600, 'y'));
        m_dir.Write("addon/mapstyles/short.stb", "too short for a header");
        Config_SetUserString("Styles", "DayStyle", "international");
        Config_SetUserString("Styles", "NightStyle", "autumn");
        std::string page = "[this]\n\"rect\"=\"0 0 240 320\"\n";
        // The side is put before each widget name, giving DayThumb, DayStyleName, DayStyleUp,
        // DayStyleDown and the same for Night; the tests look the widgets up by these names.
        for (const char* side : {"Day", "Night"})
            page += std::string("[") + side + "Thumb]\n\"widget\"=\"label\"\n[" + side + "StyleName]\n\"widget\"=\"label\"\n[" +
                    side + "StyleUp]\n\"widget\"=\"button\"\n[" + side + "StyleDown]\n\"widget\"=\"button\"\n";
        Root({{"stylepage", page}});
        // Run finds its handlers through the root, so they have to be bound before a test calls
        // it.
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        m_page = m_root->ShowDialog(W(u"stylepage"), true);
    }
    void TearDown() override {
        HeapDelete(m_root);
        m_root = nullptr;
    }
    QorWidget* Find(const char16_t* name) { return m_page->FindChild(W(name), true); }
    // With no source name the handler gets a null source, as if no button had asked. A failed
    // ASSERT_NE leaves only Run, so the null function is not called but the test itself goes on.
    void Run(const char16_t* handler, const char16_t* source = nullptr) {
        UIFunction f = m_root->GetUIFunction(W(handler));
        ASSERT_NE(f, nullptr);
        f(source != nullptr ? Find(source) : nullptr, m_page);
    }
    std::string Text(const char16_t* name) { return Narrow(Find(name)->Text()); }
    bool Disabled(const char16_t* name) { return Find(name)->TestState(WidgetState::kDisabled, false); }
    // Reads the config store, not the page, so a test can tell a style that is only shown from one
    // that is saved. The zeroed buffer reads as an empty string if nothing is written to it.
    std::string Stored(const char* key) {
        char text[64] = {};
        GetConfigStore()->GetString("Styles", key, text, sizeof text);
        return text;
    }

    QorWidget* m_page = nullptr;
};

TEST_F(MapStylePagesTest, TheListHoldsTheInstalledSheetsInOrder) {
    EXPECT_EQ(GetMapStyleName(0), "international");
    EXPECT_EQ(GetMapStyleName(1), "autumn");
    EXPECT_EQ(GetMapStyleName(2), "") << "the GUI sheet and a sheet without a whole header are left out";
    EXPECT_EQ(FindMapStyleIndex("autumn"), 1);
    // An unknown name gives 0, the same answer as the first sheet, so 0 alone does not prove that
    // the name is installed.
    EXPECT_EQ(FindMapStyleIndex("not installed"), 0);
}

TEST_F(MapStylePagesTest, ThePageShowsTheStylesAndStepsWithinTheList) {
    Run(u"PopulateMapStylesPage");
    EXPECT_EQ(Text(u"DayStyleName"), "international");
    EXPECT_EQ(Narrow(Find(u"DayThumb")->Icon()), "map_style_international");
    EXPECT_EQ(Text(u"NightStyleName"), "autumn");
    // Up from the first keeps it and disables Up; Down moves on and enables Up again.
    Run(u"UpdateMapDayStyle", u"DayStyleUp");
    EXPECT_EQ(Text(u"DayStyleName"), "international");
    EXPECT_TRUE(Disabled(u"DayStyleUp"));
    Run(u"UpdateMapDayStyle", u"DayStyleDown");
    EXPECT_EQ(Text(u"DayStyleName"), "autumn");
    EXPECT_FALSE(Disabled(u"DayStyleUp"));
    // Arriving at the last sheet (0 to 1 of two) leaves Down enabled; it is a step that cannot
    // move which disables the button, as the night side shows next.
    EXPECT_FALSE(Disabled(u"DayStyleDown"));
    // Down from the last keeps it and disables Down.
    Run(u"UpdateMapNightStyle", u"NightStyleDown");
    EXPECT_EQ(Text(u"NightStyleName"), "autumn");
    EXPECT_TRUE(Disabled(u"NightStyleDown"));
    Run(u"UpdateMapNightStyle", u"NightStyleUp");
    EXPECT_EQ(Text(u"NightStyleName"), "international");
    EXPECT_FALSE(Disabled(u"NightStyleDown"));
    EXPECT_EQ(Stored("DayStyle"), "international") << "nothing is written while stepping";
    EXPECT_EQ(Stored("NightStyle"), "autumn");
    // One call stores both sides. The two styles have traded places by now, so a value written
    // under the wrong key would show.
    Run(u"UpdateMapStyle");
    EXPECT_EQ(Stored("DayStyle"), "autumn");
    EXPECT_EQ(Stored("NightStyle"), "international");
}

TEST_F(MapStylePagesTest, AStyleNotInstalledIsShownAsItStandsAndStepsFromTheFirst) {
    Config_SetUserString("Styles", "DayStyle", "gone");
    Run(u"PopulateMapStylesPage");
    EXPECT_EQ(Text(u"DayStyleName"), "gone");
    // "gone" is looked up as index 0, and one step down gives 1, "autumn".
    Run(u"UpdateMapDayStyle", u"DayStyleDown");
    EXPECT_EQ(Text(u"DayStyleName"), "autumn") << "counted as the first, one step on";
    // The night page steps only when a button asked.
    Run(u"UpdateMapNightStyle");
    EXPECT_EQ(Text(u"NightStyleName"), "autumn");
}

} // namespace
