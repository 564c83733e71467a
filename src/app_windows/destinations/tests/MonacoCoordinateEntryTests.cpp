// The coordinate wizard on the imported Monaco extract (OpenStreetMap data (c) OpenStreetMap
// contributors, Open Database License 1.0; the project's shared extract), on an 800 x 480 screen that
// draws: the Casino's degrees, minutes and seconds placed on its square by the real road snap, and each
// page of the wizard into the gallery.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UiThreadState.h"
#include "app/WizMgr.h"
#include "app_windows/destinations/CoordinateEntry.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/destinations/FavoriteScreens.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "geocode/address/StopSnap.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "language/LanguageModule.h"
#include "testsupport/Gallery.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

// A file that cannot be opened gives an empty string, not a failure here.
std::string Source(const std::string& path) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The snap hook is a plain function with no context argument, so the place sources reach it
// through this pointer. It points into m_imported, so it is set after the import opens and cleared
// before the import goes.
const GeoPlaceSources* g_sources = nullptr;
// Longitude comes before latitude here. The sources are dereferenced unchecked, so this may be
// installed as the hook only while g_sources is set.
int SnapOnMonaco(int32_t longitude, int32_t latitude, StopRecord* stop) {
    return Geo_SnapStopToRoad(longitude, latitude, 0, stop, *g_sources);
}

// Collects the message texts in place of showing them. Nothing empties it between steps, so the
// test's last check covers the messages of both attempts.
std::vector<std::string> g_messages;
void RecordMessage(const CWideString& text, const CWideString&) {
    g_messages.push_back(Narrow(text));
}

// The constructor prepares only graphics and language. The test body imports the map, installs the
// hooks and builds the root, and the destructor takes all of that down, also when the test stops
// early.
class MonacoCoordinateEntryTest : public uitest::DrawnRootTest {
protected:
    MonacoCoordinateEntryTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        // The first pair lets go of a module left standing without a holder, which would still use
        // an earlier test's text converter. The last call takes the reference that the destructor
        // gives back.
        LanguageModule::Instance().AddRef();
        LanguageModule::Instance().Release();
        LanguageModule::Instance().AddRef();
    }
    // The order matters: the wizard manager and the root go first, then the hooks, then the
    // sources pointer the snap hook reads, and only then the import that owns those sources.
    ~MonacoCoordinateEntryTest() override {
        WizMgr::DeleteInstance();
        DeleteRoot();
        SetCoordinateSnap(nullptr);
        SetCoordinateMessageShow(nullptr);
        g_sources = nullptr;
        m_imported.reset();
        // The imported set had taken over the device folder and the settings, so the fixture's own
        // are put back only after it is gone.
        platform::fs::SetDeviceRoot(m_dir.Path());
        SetConfigStoreInstance(m_store.get());
        DeleteDataSourceMgr();
        RemoveAppEventHandler();
        SetOwnerUIFunctions(UIOwner::kCoordinates, nullptr, 0);
        SetOwnerUIFunctions(UIOwner::kFavourites, nullptr, 0);
        SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, nullptr, 0);
        SetUiThreadId(m_outer);
        LanguageModule::Instance().Release();
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    // With no dialog open this gives an empty name, so a comparison fails cleanly. Find() has no
    // such check and needs an open page.
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : ""; }
    QorWidget* Find(const char16_t* name) { return Top()->FindChild(W(name), true); }
    UIFunction Function(const char16_t* name) { return m_root->GetUIFunction(W(name)); }
    // The forced repaint comes before the update so that the picture holds the whole screen, not
    // just what changed since the last one.
    void Draw(const std::string& name) {
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(name, Pixels(), kScreenW, kScreenH);
    }
    // Sets the text directly, without key presses. A missing widget ends only this helper, while
    // the calling test runs on with the failure recorded.
    void Enter(const char16_t* entry, const char16_t* text) {
        QorWidget* widget = Find(entry);
        ASSERT_NE(widget, nullptr) << Narrow(W(entry));
        widget->SetText(W(text));
    }

    std::unique_ptr<geotest::ImportedGeoSet> m_imported;
    // The UI thread id that was in force before the test claimed the role, handed back by the
    // destructor.
    std::thread::id m_outer;
};

TEST_F(MonacoCoordinateEntryTest, TheCasinosDegreesMinutesAndSecondsLeaveTheStopOnItsSquare) {
    const std::string path = mapsettest::OsmExtract("monaco.osm.pbf");
    // A skip leaves before the import and the root exist, yet the destructor still runs, so its
    // steps have to cope with their absence.
    if (!mapsettest::HaveOsmExtract(path)) GTEST_SKIP() << "no extract at " << path;
    m_imported = std::make_unique<geotest::ImportedGeoSet>();
    ASSERT_TRUE(m_imported->Open(path));
    // Written after Open(), because the imported set brings its own settings and the screens read
    // those.
    Config_SetUserInt("User Settings", "EditUI", 0);
    Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
    // Fixes both hemisphere choices, so that the unsigned degrees typed below land in Monaco
    // whatever was stored before.
    Config_SetUserInt("LatLonInput", "NorthSouth", 0);
    Config_SetUserInt("LatLonInput", "EastWest", 0);
    std::filesystem::create_directories(m_imported->set.Root() + "/guiskin");
    std::filesystem::create_symlink(std::string(TROVELA_PROGRAM_FOLDER) + "/maps/guistyles.stb",
                                    m_imported->set.Root() + "/guiskin/guistyles.stb");
    std::filesystem::create_symlink(kDejaVu, m_imported->set.Root() + "/guiskin/trovela.cia");
    Config_SetUserString("Directories", "SkinDir", "/guiskin/");
    g_sources = &m_imported->sources;
    SetCoordinateSnap(&SnapOnMonaco);
    SetCoordinateMessageShow(&RecordMessage);

    std::vector<packwriter::Entry> documents;
    for (const char* name :
         {"wizmgr", "latlon_format", "latlondlg_degree", "latlondlg_minute", "latlondlg_dms",
          "latlondlg_osgrid", "keyboard", "guimain", "guidata", "ui_ds", "styles_datasource"})
        documents.push_back({name, Source(std::string("content/ui/") + name + ".cfg")});
    // Only this page's name is checked, so a bare rectangle is enough for the wizard to arrive at.
    documents.push_back({"confirm_destination", "[this]\n\"rect\"=\"0 0 400 240\"\n"});
    documents.push_back({"error", "[this]\n"});
    std::filesystem::create_directories(m_imported->set.Root() + "/" + kConfigFolder);
    ASSERT_TRUE(packwriter::WritePack(m_imported->set.Root() + "/" + kConfigFolder + "/uiconfig", documents));
    Manager();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    // Makes the test's own thread the UI thread before handlers and pages are used.
    m_outer = SetUiThreadId(std::this_thread::get_id());
    RegisterAppEventHandler();
    RegisterListDataSources(GetDataSourceMgr());
    RegisterFavoriteScreens();
    // One counter serves both tables: each getter fills it, and it must be used before the next
    // getter overwrites it.
    uint32_t count = 0;
    const UIFunctionEntry* pages = CoordinateEntryFunctions(&count);
    SetOwnerUIFunctions(UIOwner::kCoordinates, pages, count);
    const UIFunctionEntry* launchers = DestinationLauncherFunctions(&count);
    SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, launchers, count);
    // Binding follows the registration of the tables, since Function() later looks the handlers up
    // by name on the root.
    BindUIHandlers(m_root, UIPass::kBase);
    BindUIHandlers(m_root, UIPass::kFull);

    // Every page as it opens, the grid page with a reference typed.
    Function(u"ShowLatLonWizard")(nullptr, nullptr);
    ASSERT_EQ(TopName(), "latlon_format");
    Draw("latlon_format_800x480.png");
    // A button's name need not be its page's name, as with OSGrid, so the check is only that the
    // format page was left, and the picture takes its name from the page that opened.
    for (const char16_t* format : {u"latlondlg_degree", u"latlondlg_minute", u"OSGrid"}) {
        Function(u"OnClickLatLonButton")(Find(format), Top());
        ASSERT_NE(TopName(), "latlon_format") << Narrow(W(format));
        if (Narrow(W(format)) == "OSGrid") {
            Enter(u"Grid_Square", u"TQ");
            Enter(u"Easting", u"300");
            Enter(u"Northing", u"800");
            EXPECT_FALSE(Find(u"Next")->TestState(WidgetState::kDisabled, false));
        }
        Draw(TopName() + "_800x480.png");
        // The next round looks for its button on the format page, so each round has to end there.
        WizMgr::Instance()->Back(1);
        ASSERT_EQ(TopName(), "latlon_format");
    }

    Function(u"OnClickLatLonButton")(Find(u"latlondlg_dms"), Top());
    ASSERT_EQ(TopName(), "latlondlg_dms");
    // In decimal degrees this is 43 + 44/60 + 21.5/3600 = 43.739306 and 7 + 25/60 + 39.7/3600 =
    // 7.427694.
    const std::pair<const char16_t*, const char16_t*> parts[] = {
        {u"Lat_Degrees", u"43"}, {u"Lat_Minutes", u"44"}, {u"Lat_Seconds", u"21.5"},
        {u"Lon_Degrees", u"7"},  {u"Lon_Minutes", u"25"}, {u"Lon_Seconds", u"39.7"},
    };
    for (const auto& [entry, text] : parts)
        Enter(entry, text);
    Draw("latlondlg_dms_800x480.png");
    Function(u"OnClickLatLonNext")(Find(u"Next"), Top());
    // The streamed text is evaluated only when the check fails, that is when a message exists, so
    // front() never meets an empty list.
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();
    EXPECT_EQ(TopName(), "confirm_destination");
    const StopRecord& stop = WizMgr::Instance()->Stop;
    // None of these three texts was typed: they show that the snap filled the stop from the map.
    EXPECT_EQ(Narrow(W(stop.Address)), "Place du Casino");
    EXPECT_EQ(Narrow(W(stop.City)), "Monaco");
    EXPECT_EQ(Narrow(W(stop.Zip)), "98000");
    WizMgr::Instance()->Back(1);
    ASSERT_EQ(TopName(), "latlondlg_dms");

    // Open sea south of Monaco: no road within reach.
    Enter(u"Lat_Degrees", u"10");
    // The emptied minutes and seconds must not be refused as such: the message expected below is
    // the one for a place without map data, as 10 by 10 degrees lies far outside the extract.
    Enter(u"Lat_Minutes", u"");
    Enter(u"Lat_Seconds", u"");
    Enter(u"Lon_Degrees", u"10");
    Enter(u"Lon_Minutes", u"");
    Enter(u"Lon_Seconds", u"");
    Function(u"OnClickLatLonNext")(Find(u"Next"), Top());
    // Comparing the whole list also proves that exactly one message came. The page then stays open
    // for another try.
    EXPECT_EQ(g_messages,
              std::vector<std::string>{"No map data on the latitude and longitude you entered, please "
                                       "try again!"});
    EXPECT_EQ(TopName(), "latlondlg_dms");
    WizMgr::Instance()->Cancel();
}

} // namespace
