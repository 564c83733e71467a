// A "favds" list in a dialog, through the application's event 7: the widget asks by name, the factory
// builds the stop-list source, and the rows are the favourites of a list file written on the device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UiThreadState.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/ListSources.h"
#include "dqorutil/CEventBus.h"
#include "stopmgr/StopList.h"
#include "widgets/tests/GuiRootFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

std::unique_ptr<StopList> g_list;

StopList* TheList(int32_t list) {
    return list == StopList::kFavorites ? g_list.get() : nullptr;
}

StopRecord Stop(const char16_t* name, uint8_t code) {
    StopRecord stop;
    ResetStopRecord(&stop);
    for (int i = 0; name[i] != 0 && i < StopRecord::kNameUnits - 1; ++i)
        stop.Name[i] = name[i];
    stop.Longitude = 7420000;
    stop.Latitude = 43730000;
    stop.Code = code;
    return stop;
}

class StopListSourceTest : public uitest::GuiRootTest {
protected:
    void SetUp() override {
        Root({{"page", "[this]\n\"rect\"=\"0 0 240 320\"\n[favorites_list]\n\"widget\"=\"listbox\"\n"
                       "\"rect\"=\"0 0 240 300\"\n\"datasource\"=\"favds\"\n"},
              {"guimain", std::string(uitest::kGuiMainDocument) + "[listbox]\n\"style\"=\"Default\"\n"},
              {"guidata", "[icon]\n\"favlisthome\"=\"fav_home\"\n\"favlistwork\"=\"fav_work\"\n"
                          "\"favlistfavorite\"=\"fav_star\"\n"}});
        RegisterListDataSources(GetDataSourceMgr());
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AppEventHandler, &request, 1);
        StopListDS::SetResolver(&TheList);
        m_outer = SetUiThreadId(std::this_thread::get_id());
    }
    void TearDown() override {
        SetUiThreadId(m_outer);
        HeapDelete(m_root);
        m_root = nullptr;
        StopListDS::SetResolver(nullptr);
        g_list.reset();
        GetEventBus()->RemoveCallback(&AppEventHandler);
        DeleteDataSourceMgr();
        uitest::GuiRootTest::TearDown();
    }
    std::thread::id m_outer;
};

TEST_F(StopListSourceTest, AFavouritesListShowsTheStopsOfTheWrittenFileWithTheirKinds) {
    m_dir.Write("save/keep", "");
    CWideString folder;
    folder.Assign(u"\\save\\");
    {
        StopList written(StopList::kFavorites, folder, u"favorites.lst", u"", true, 50);
        written.AddStop(Stop(u"Casino", kStopCodeOrdinary), false, false);
        written.AddStop(Stop(u"Office", kStopCodeWork), false, false);
        written.AddStop(Stop(u"Home", kStopCodeHome), false, true);
        ASSERT_EQ(written.Count(), 3u);
    }
    g_list = std::make_unique<StopList>(StopList::kFavorites, folder, u"favorites.lst", u"", true, 50);
    CWideString file;
    file.Assign(u"favorites.lst");
    g_list->Load(file, false);
    ASSERT_EQ(g_list->Count(), 3u) << "read back from the device";

    QorWidget* page = m_root->ShowDialog(W(u"page"), true);
    ASSERT_NE(page, nullptr);
    QorWidget* list = page->FindChild(W(u"favorites_list"), true);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRowCount(), 3);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < 3; ++i)
        texts.push_back(Narrow(list->GetRowText(i)));
    EXPECT_EQ(texts, (std::vector<std::string>{"Home", "Office", "Casino"})) << "home, work, then the rest";

    auto* source = dynamic_cast<StopListDS*>(GetDataSourceMgr()->CreateDataSource(W(u"favds")));
    ASSERT_NE(source, nullptr);
    std::vector<std::string> icons;
    for (uint32_t i = 0; i < 4; ++i) {
        DSItem row;
        source->FillRow(i, row);
        icons.push_back(Narrow(row.iconName));
    }
    EXPECT_EQ(icons, (std::vector<std::string>{"fav_home", "fav_work", "fav_star", ""}))
        << "past the end: empty";
    HeapDelete(source);
    m_root->FlushDeletions();
}

} // namespace
