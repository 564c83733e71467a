// The touch handler over maps of a module of the test's own: which handlers see an event and in what
// order, the shared state they are handed (mode, shape), the mouse modes and their setting, the log
// file, and the link cache emptied when a handler asks for the grids again.
#include "map/tests/MapInstanceTestSupport.h"

#include <dirent.h>

#include <fstream>
#include <sstream>

#include "map/LinkCache.h"
#include "platform/window/Window.h"
#include "testsupport/TempDir.h"

namespace {

using maptest::MapInstanceFixture;
using maptest::Point;
namespace win = platform::window;

// Entries whose names start with a dot are left out, which drops "." and ".." too. A folder that
// can't be opened gives an empty list, and names come in the order readdir returns them, unsorted.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

// A file that can't be opened gives no lines, so a size check on the result also catches a missing
// log.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class MouseHandlerTest : public MapInstanceFixture {
protected:
    // Both drawers matter to the tests: the mode test looks up "ToolTip", and the cache test needs
    // a map with "Network". The absence of "City" is what makes the circle mode answer
    // kMapErrorNotFound.
    MouseHandlerTest() {
        Drawer("Network", 1);
        Drawer("ToolTip", 2);
    }
    // Reads the mode from the configuration, not from a map's state, so a test can check the two
    // separately.
    int32_t StoredMode() { return GetConfigStore()->GetInt("Mouse", "MouseMode"); }
};

TEST_F(MouseHandlerTest, HandlersRunByPriorityUntilOneConsumesAndIgnoredMapsReachNone) {
    // Each entry is a name, a priority and the handler's result. "First" (1) returns 0 and passes
    // the press on, "Late" (9) returns 5 and ends the walk, so "Never" (20) is not reached and 5
    // is the message's result.
    Handlers({{"Late", 9, 5}, {"First", 1, 0}, {"Never", 20, 3}});
    const int id = Create();
    EXPECT_EQ(Touch().HandlerCount(), 0u) << "built on first use";
    EXPECT_EQ(MapControl_HandleMessage(*module, id, win::kWmLButtonDown, 0, Point(40, 50)), 5);
    EXPECT_EQ(Touch().HandlerCount(), 4u) << "and the module's own";
    // 513 is the number of WM_LBUTTONDOWN (0x201), followed by the unpacked point.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"First:513:40,50", "Late:513:40,50"}));
    EXPECT_NE(Touch().FindHandler("late"), nullptr) << "letter case ignored";
    ASSERT_NE(Touch().FindHandler("Mouse"), nullptr) << "the module's own, the map interaction";
    EXPECT_EQ(Touch().FindHandler("Mouse")->Priority(), 100) << "after the test's";

    log.calls.clear();
    Touch().IgnoreMap(id);
    EXPECT_EQ(Touch().HandleEvent(id, win::kWmLButtonDown, 0, Point(1, 1)), 0);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(MapControl_Destroy(*module, id), 0);
}

TEST_F(MouseHandlerTest, ProvidersNeedANameAndAreRegisteredOnce) {
    const uint32_t before = Touch().ProviderCount(); // the module's own, "map"
    EXPECT_EQ(Touch().RegisterProvider(&maptest::TestProvider, ""), 0);
    EXPECT_EQ(Touch().RegisterProvider(&maptest::TestProvider, nullptr), 0);
    EXPECT_EQ(Touch().RegisterProvider(&maptest::TestProvider, "test"), 1);
    EXPECT_EQ(Touch().RegisterProvider(&maptest::TestProvider, "test"), 1);
    EXPECT_EQ(Touch().RegisterProvider(&maptest::TestProvider, "Test"), 1) << "names compare exactly";
    // Five calls add two providers, "test" and "Test". The empty and null names are refused with
    // 0, while the repeated "test" still returns 1 without being added again.
    EXPECT_EQ(Touch().ProviderCount(), before + 2);
    EXPECT_EQ(Touch().HandleEvent(1, win::kWmLButtonDown, 0, 0), 1)
        << "the test's provider makes none: the map interaction alone takes the press";
    EXPECT_EQ(Touch().HandlerCount(), 1u);
}

TEST_F(MouseHandlerTest, TheSharedStateCarriesTheMapsModeAndShape) {
    Handlers({{"Recorder", 0, 1}});
    const int id = Create();
    MouseMapState state;
    ASSERT_TRUE(Touch().GetMapState(id, &state));
    EXPECT_EQ(state.mouseMode, kMouseModeDragMap) << "Mouse\\MouseMode's default";
    const struct {
        int32_t mode;
        // Of the modes tried, 15 alone gives shape 1; the others give 2.
        int32_t shape;
    } cases[] = {{0, 2}, {2, 2}, {12, 2}, {14, 2}, {15, 1}, {16, 2}};
    for (const auto& c : cases) {
        Touch().SetMouseMode(id, c.mode);
        // Emptied for each mode, so the size check proves that one event reached the recorder
        // once.
        log.states.clear();
        Touch().HandleEvent(id, win::kWmMouseMove, 0, 0);
        ASSERT_EQ(log.states.size(), 1u);
        EXPECT_EQ(log.states[0].mouseMode, c.mode);
        EXPECT_EQ(log.states[0].shape, c.shape) << c.mode;
    }
    log.states.clear();
    Touch().HandleEvent(42, win::kWmMouseMove, 0, 0);
    ASSERT_EQ(log.states.size(), 1u);
    EXPECT_EQ(log.states[0].mouseMode, kMouseModeDefault) << "a map without state";
    EXPECT_EQ(log.states[0].window, 0u);
    EXPECT_EQ(MapControl_Destroy(*module, id), 0);
}

TEST_F(MouseHandlerTest, PickStopsKeepsTheModeWhileOtherModesAreStoredAndHideTheToolTip) {
    const int id = Create();
    MapInstance* map = MapControl_Acquire(*module, id);
    map->ShowToolTip(true, "Harbour");
    // The error does not undo the change: the tip is hidden and the mode stored all the same.
    EXPECT_EQ(Touch().SetMouseMode(id, kMouseModeSelectCircle), kMapErrorNotFound) << "no \"City\" drawer";
    MapDrawer* tip = nullptr;
    ASSERT_EQ(MapControl_GetDrawer(*module, id, "ToolTip", &tip), 0);
    EXPECT_FALSE(static_cast<ToolTipDrawer*>(tip)->Shown());
    EXPECT_EQ(StoredMode(), kMouseModeSelectCircle);

    // The failed mode change above hid the tip. Unless it is shown again, the check after
    // kMouseModePickStops would pass without testing anything.
    map->ShowToolTip(true, "Harbour");
    EXPECT_EQ(Touch().EventState().PickStop, 0);
    EXPECT_EQ(Touch().SetMouseMode(id, kMouseModePickStops), 0);
    EXPECT_EQ(Touch().EventState().PickStop, 1);
    EXPECT_FALSE(static_cast<ToolTipDrawer*>(tip)->Shown());
    MouseMapState state;
    ASSERT_TRUE(Touch().GetMapState(id, &state));
    // Pick-stops raises only the PickStop flag; the map and the configuration both keep the circle
    // mode set before it.
    EXPECT_EQ(state.mouseMode, kMouseModeSelectCircle);
    EXPECT_EQ(StoredMode(), kMouseModeSelectCircle);
    map->Release();
    EXPECT_EQ(MapControl_Destroy(*module, id), 0);
}

TEST_F(MouseHandlerTest, RefreshGridsEmptiesTheLinkCacheOfAMapWithARoadNetwork) {
    // The fourth value makes the handler ask for the grids again.
    Handlers({{"Refresher", 0, 1, true}});
    const int id = Create();
    LinkCache& cache = *module->GetLinkCache();
    CDynArray<uint32_t> grids;
    grids.Append(5u);
    grids.Append(6u);
    cache.SyncToGrids(grids, false, false);
    // Grids 5 and 6 are listed as missing, which gives the cache something to lose; otherwise the
    // zero after the event would prove nothing.
    ASSERT_EQ(cache.MissingGrids().Count(), 2u);
    Touch().HandleEvent(id, win::kWmLButtonUp, 0, 0);
    EXPECT_EQ(cache.MissingGrids().Count(), 0u);
    EXPECT_EQ(MapControl_Destroy(*module, id), 0);
}

TEST_F(MouseHandlerTest, TheLogHasOneLineForEachHandlerCalledAndNoFileWhenOff) {
    testsupport::TempDir folder;
    const std::string dir = folder.Path() + "/";
    {
        // Built while the setting is off and gone before logging starts. The folder listing at the
        // end shows that it left no file.
        MouseHandler off(module.get(), dir.c_str());
        EXPECT_FALSE(off.LogEnabled());
    }
    GetConfigStore()->SetInt("user\\Mouse", "Log", 1);
    Handlers({{"Passer", 0, 0}, {"Taker", 1, 1}});
    const int id = Create();
    Touch().SetMapWindow(id, 77);
    // This handler is separate from Touch(), so it needs its own provider, map state, window and
    // PickStop flag before the event.
    MouseHandler logging(module.get(), (dir + "logs/").c_str());
    ASSERT_TRUE(logging.LogEnabled());
    logging.RegisterProvider(&maptest::TestProvider, "test");
    logging.EnsureMapState(id);
    logging.SetMapWindow(id, 77);
    logging.EventState().PickStop = 1;
    EXPECT_EQ(logging.HandleEvent(id, win::kWmLButtonDown, 0, Point(12, -3)), 1);
    // The handler is still alive here, so its lines must reach the file without waiting for its
    // destructor.
    const std::vector<std::string> lines = Lines(dir + "logs/" + logging.LogName());
    ASSERT_EQ(lines.size(), 2u) << "the folder is made when missing";
    // The y of -3 comes through the packed point with its sign. "Passer" returned 0, so its result
    // column is blank, unlike that of "Taker".
    EXPECT_EQ(lines[0], "1\tWM_LBUTTONDOWN\t               \t12\t-3\tPasser\t        \t77\t4294967295\tMM_DRAG_MAP\t"
                        "Shape_Rect\tPickStop");
    EXPECT_EQ(lines[1], "1\tWM_LBUTTONDOWN\t               \t12\t-3\tTaker\t Handled\t77\t4294967295\tMM_DRAG_MAP\t"
                        "Shape_Rect\tPickStop");

    MouseHandler second(module.get(), (dir + "logs/").c_str());
    EXPECT_STRNE(second.LogName(), logging.LogName()) << "a name whose file exists is drawn again";
    GetConfigStore()->SetInt("user\\Mouse", "Log", 0);
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"logs"}));
    EXPECT_EQ(MapControl_Destroy(*module, id), 0);
}

} // namespace
