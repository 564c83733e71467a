// The address wizard walked on the imported Monaco extract (OpenStreetMap data (c) OpenStreetMap
// contributors, Open Database License 1.0; the project's shared extract) with the real search session,
// on an 800 x 480 screen that draws: "Mon", then "Avenue Al", then "7" and Next. The street page goes
// to the gallery and is compared with its golden picture loosely (the mean brightness of each 40 x 40
// block), so that a moved or missing widget shows while a font's smoothing does not.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "app/AppSearchSession.h"
#include "app/DataSourceMgr.h"
#include "app/UiThreadState.h"
#include "app/WizMgr.h"
#include "app_windows/destinations/AddressWizard.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/destinations/RegistryDestination.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CResultList.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "language/LanguageModule.h"
#include "platform/registry/Registry.h"
#include "testsupport/Gallery.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;
// Where tools/geocode places "7 Avenue Albert II, 98000 Monaco" on the imported extract.
constexpr double kHouseLat = 43.728928;
constexpr double kHouseLon = 7.415387;
constexpr double kWithinMetres = 50.0;
constexpr double kEarthMetres = 6371000.0;
constexpr double kPi = 3.14159265358979323846;
// The golden comparison: blocks of this many pixels a side, each allowed this much brightness apart
// (of 255), and this share of all blocks allowed to be further apart than that.
constexpr int32_t kBlock = 40;
constexpr int kBlockSlack = 24;
constexpr double kBlocksAllowedOff = 0.05;
constexpr const char* kGolden = "address_street_monaco_800x480.golden";

std::string Source(const std::string& path) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double MetresBetween(double lat1, double lon1, double lat2, double lon2) {
    const double rad = kPi / 180.0;
    const double dLat = (lat2 - lat1) * rad;
    const double dLon = (lon2 - lon1) * rad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthMetres * std::asin(std::sqrt(a));
}

// The mean brightness of each block, row by row.
std::vector<int> Signature(const std::vector<uint16_t>& pixels) {
    std::vector<int> out;
    for (int32_t by = 0; by < kScreenH / kBlock; ++by)
        for (int32_t bx = 0; bx < kScreenW / kBlock; ++bx) {
            int64_t sum = 0;
            for (int32_t y = by * kBlock; y < (by + 1) * kBlock; ++y)
                for (int32_t x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
                    const uint16_t p = pixels[size_t(y) * kScreenW + size_t(x)];
                    const int r = ((p >> 11) & 31) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63,
                              b = (p & 31) * 255 / 31;
                    sum += (r * 299 + g * 587 + b * 114) / 1000;
                }
            out.push_back(int(sum / (kBlock * kBlock)));
        }
    return out;
}

std::string SignatureText(const std::vector<int>& signature) {
    std::string text;
    for (size_t i = 0; i < signature.size(); ++i)
        text += std::to_string(signature[i]) + ((i + 1) % (kScreenW / kBlock) == 0 ? "\n" : " ");
    return text;
}

class MonacoAddressWizardTest : public uitest::DrawnRootTest {
protected:
    MonacoAddressWizardTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        // The rows' texts are translated: a language module an earlier test started without holding it
        // would still read that test's text converter. Let such a one go, then hold a fresh one.
        LanguageModule::Instance().AddRef();
        LanguageModule::Instance().Release();
        LanguageModule::Instance().AddRef();
    }
    ~MonacoAddressWizardTest() override {
        WizMgr::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        AppHub::RegisterMaker(HubRow::kSearchSession, nullptr);
        DeleteRoot();
        StreetSearchJob::DropCached();
        m_imported.reset();
        // The imported set took the device folder and the settings while it lived.
        platform::fs::SetDeviceRoot(m_dir.Path());
        SetConfigStoreInstance(m_store.get());
        DeleteDataSourceMgr();
        RemoveAppEventHandler();
        SetOwnerUIFunctions(UIOwner::kAddressWizard, nullptr, 0);
        SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, nullptr, 0);
        SetUiThreadId(m_outer);
        LanguageModule::Instance().Release();
    }
    static bool HaveMonaco() { return mapsettest::HaveOsmExtract(mapsettest::OsmExtract("monaco.osm.pbf")); }
    // The imported extract with the real search session under the address wizard's documents.
    void OpenOnMonaco() {
        m_imported = std::make_unique<geotest::ImportedGeoSet>();
        ASSERT_TRUE(m_imported->Open(mapsettest::OsmExtract("monaco.osm.pbf")));
        // The imported set's device and settings are the screens' too: the documents go beside the map.
        Config_SetUserInt("User Settings", "EditUI", 0);
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
        // The program's GUI sheet and the system's DejaVu font as the skin's.
        std::filesystem::create_directories(m_imported->set.Root() + "/guiskin");
        std::filesystem::create_symlink(std::string(TROVELA_PROGRAM_FOLDER) + "/maps/guistyles.stb",
                                        m_imported->set.Root() + "/guiskin/guistyles.stb");
        std::filesystem::create_symlink(kDejaVu, m_imported->set.Root() + "/guiskin/trovela.cia");
        Config_SetUserString("Directories", "SkinDir", "/guiskin/");
        StreetSearchJob::DropCached();
        SearchSessionSources sources;
        sources.geo = m_imported->sources;
        AppSearchSession_Register(sources);

        std::vector<packwriter::Entry> documents;
        for (const char* name : {"wizmgr", "address_city", "address_street", "address_housenum", "keyboard",
                                 "guimain", "guidata", "styles_scrollbars"})
            documents.push_back({name, Source(std::string("content/ui/") + name + ".cfg")});
        // The confirmation page comes with the route screens: a stand-in.
        documents.push_back({"confirm_destination", "[this]\n\"rect\"=\"0 0 400 240\"\n"});
        documents.push_back({"error", "[this]\n"});
        std::filesystem::create_directories(m_imported->set.Root() + "/" + kConfigFolder);
        ASSERT_TRUE(
            packwriter::WritePack(m_imported->set.Root() + "/" + kConfigFolder + "/uiconfig", documents));
        Manager();
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        m_outer = SetUiThreadId(std::this_thread::get_id());
        RegisterAppEventHandler();
        RegisterListDataSources(GetDataSourceMgr());
        uint32_t count = 0;
        const UIFunctionEntry* pages = AddressWizardFunctions(&count);
        SetOwnerUIFunctions(UIOwner::kAddressWizard, pages, count);
        const UIFunctionEntry* launchers = DestinationLauncherFunctions(&count);
        SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, launchers, count);
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : ""; }
    QorWidget* Find(const char16_t* name) { return Top()->FindChild(W(name), true); }
    UIFunction Function(const char16_t* name) { return m_root->GetUIFunction(W(name)); }
    // Types the text into the page's entry and waits for the list's search to end; the rows of the
    // list widget are read again.
    void TypeAndWait(const char16_t* text, uint32_t sessionList, QorWidget* listWidget) {
        QorWidget* entry = Find(u"AddressEntry");
        ASSERT_NE(entry, nullptr);
        entry->SetText(W(text));
        CResultList* list = AppHub_GetSearchSession(GetAppHub())->List(sessionList);
        list->StartSearch(entry->Text(), true, false);
        listWidget->DataSource()->DataChanged();
    }
    // The screen as it stands, into the gallery.
    void Draw(const std::string& name) {
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(name, Pixels(), kScreenW, kScreenH);
    }
    std::vector<std::string> Rows(QorWidget* list, int32_t n) {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < n && i < list->GetRowCount(); ++i)
            rows.push_back(Narrow(list->GetRowText(i)));
        return rows;
    }

    std::unique_ptr<geotest::ImportedGeoSet> m_imported;
    std::thread::id m_outer;
};

TEST_F(MonacoAddressWizardTest, MonAvenueAlAnd7LeaveTheStopAtTheHouse) {
    if (!HaveMonaco()) GTEST_SKIP() << "no Monaco extract";
    ASSERT_NO_FATAL_FAILURE(OpenOnMonaco());

    // The destination menu's "Address".
    Function(u"ShowAddressWiz")(nullptr, nullptr);
    ASSERT_EQ(TopName(), "address_city");
    QorWidget* cities = Find(u"AddressList");
    TypeAndWait(u"Mon", 1, cities);
    ASSERT_GE(cities->GetRowCount(), 1);
    EXPECT_EQ(Rows(cities, 1), (std::vector<std::string>{"Monaco, MC"})) << "the city with its country";
    Draw("address_city_monaco_800x480.png");
    cities->DataSource()->Select(0);
    Function(u"AWCityClicked")(cities, Top());
    ASSERT_EQ(TopName(), "address_street");
    EXPECT_EQ(Narrow(W(WizMgr::Instance()->Stop.City)), "Monaco");

    QorWidget* streets = Find(u"AddressList");
    // Text of any length and script goes to the search as it is: nothing matches, nothing breaks.
    std::u16string longText(400, u'\u03A9');
    TypeAndWait(longText.c_str(), 2, streets);
    EXPECT_LE(streets->GetRowCount(), 1) << "at most the place's centre";
    TypeAndWait(u"Avenue Al", 2, streets);
    ASSERT_GE(streets->GetRowCount(), 2);
    // The place's centre stays pinned above the streets.
    EXPECT_EQ(Rows(streets, 2), (std::vector<std::string>{"City center", "Avenue Albert II"}));
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    const std::vector<uint16_t> picture = Pixels();
    testsupport::WriteGalleryRgb565("address_street_monaco_800x480.png", picture, kScreenW, kScreenH);
    const std::vector<int> signature = Signature(picture);
    {
        std::ofstream out(testsupport::GalleryDir() + "/" + kGolden);
        out << SignatureText(signature);
    }
    std::ifstream goldenFile(std::string(TROVELA_SOURCE_DIR) + "/src/app_windows/destinations/tests/data/" +
                             kGolden);
    std::vector<int> golden;
    for (int v; goldenFile >> v;)
        golden.push_back(v);
    ASSERT_EQ(golden.size(), signature.size()) << "the golden " << kGolden;
    size_t off = 0;
    for (size_t i = 0; i < golden.size(); ++i)
        if (std::abs(golden[i] - signature[i]) > kBlockSlack) ++off;
    EXPECT_LE(double(off), kBlocksAllowedOff * double(golden.size()))
        << off << " blocks differ from the golden";

    streets->DataSource()->Select(1);
    Function(u"AWStreetClicked")(streets, Top());
    ASSERT_EQ(TopName(), "address_housenum");
    EXPECT_FALSE(Find(u"AddressEntry")->TestState(WidgetState::kDisabled, false)) << "the avenue has numbers";
    QorWidget* numbers = Find(u"Validation_Group");
    TypeAndWait(u"7", 3, numbers);
    ASSERT_GE(numbers->GetRowCount(), 1);
    // The street's area stands first ("No House Number"); the number's row is chosen.
    numbers->SelectRowByText(W(u"7 Avenue Albert II"));
    Draw("address_housenum_monaco_800x480.png");
    ASSERT_GE(numbers->GetSelectedIndex(), 0) << ::testing::PrintToString(Rows(numbers, 5));
    QorWidget* page = Top();
    Function(u"AWHouseNumNext")(Find(u"Next"), page);
    EXPECT_EQ(TopName(), "confirm_destination");
    const StopRecord& stop = WizMgr::Instance()->Stop;
    const double metres = MetresBetween(stop.Latitude / 1e6, stop.Longitude / 1e6, kHouseLat, kHouseLon);
    EXPECT_LT(metres, kWithinMetres) << Narrow(W(stop.Address)) << " at " << stop.Latitude << ","
                                     << stop.Longitude;
    WizMgr::Instance()->Cancel();
    m_root->FlushDeletions();
}

int32_t g_monacoHandOvers = 0;
int32_t CountHandOver(int32_t, int32_t) {
    ++g_monacoHandOvers;
    return 1;
}

// Another program's address through the registry, matched on the imported extract by the real session.
TEST_F(MonacoAddressWizardTest, AHandedOverAddressIsRoutedOrOpensThePageItLacks) {
    if (!HaveMonaco()) GTEST_SKIP() << "no Monaco extract";
    ASSERT_NO_FATAL_FAILURE(OpenOnMonaco());
    namespace reg = platform::registry;
    const std::string registry = m_imported->set.Root() + "/handover.registry";
    ASSERT_TRUE(reg::UseFile(registry));
    SetWizardStopHandOver(&CountHandOver);
    g_monacoHandOvers = 0;
    WizMgr* wizards = WizMgr::Instance();
    ASSERT_NE(wizards, nullptr);
    const struct {
        std::string street;
        const char* page; // "" for the route preview's hand-over
    } cases[] = {{"7 Avenue Albert II", ""},
                 {"Avenue Albert II", "address_housenum"},
                 {std::string(70, 'x'), "address_street"}};
    for (const auto& c : cases) {
        for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
                 {"Street", c.street}, {"City", "Monaco"}, {"PostalCode", "98000"}, {"Country", "MC"}})
            ASSERT_TRUE(reg::SetString(reg::kLocalMachine, RegistryDestination::kKey, name, value));
        const int32_t before = g_monacoHandOvers;
        ImportRegistryDestination();
        if (*c.page == 0) {
            EXPECT_EQ(g_monacoHandOvers, before + 1) << c.street;
            EXPECT_FALSE(wizards->IsRunning(CWideString()));
            const StopRecord& stop = wizards->Stop;
            EXPECT_LT(MetresBetween(stop.Latitude / 1e6, stop.Longitude / 1e6, kHouseLat, kHouseLon),
                      kWithinMetres)
                << Narrow(W(stop.Address)) << " at " << stop.Latitude << "," << stop.Longitude;
        } else {
            EXPECT_EQ(g_monacoHandOvers, before) << c.street;
            EXPECT_EQ(TopName(), c.page) << c.street;
            EXPECT_EQ(Narrow(W(wizards->Stop.City)), "Monaco") << c.street;
            wizards->Cancel();
            m_root->FlushDeletions();
        }
    }
    SetWizardStopHandOver(nullptr);
    reg::UseFile(m_imported->set.Root() + "/after.registry");
}

} // namespace
