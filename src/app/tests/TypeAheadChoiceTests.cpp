// The type-ahead choice step: the chosen row's entry by the kind of its source, into the wizard's stop,
// and the fork the wizard takes; a row that is not there changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/AppHub.h"
#include "app/AppSearchSession.h"
#include "app/TypeAheadChoice.h"
#include "app/WizMgr.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CResultList.h"
#include "geocode/address/PlaceLists.h"
#include "geocode/address/StreetDetailSources.h"
#include "stopmgr/RecentPlaceSources.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/GuiRootFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// Starts from a reset record and copies at most kCityUnits - 1 units, so the last unit of City
// stays as the reset left it, however long the name is.
StopRecord Place(const char16_t* city) {
    StopRecord stop;
    ResetStopRecord(&stop);
    for (int i = 0; city[i] != 0 && i < StopRecord::kCityUnits - 1; ++i)
        stop.City[i] = city[i];
    return stop;
}

// Answers a widget's request for a data source with a fresh HeldRowsSource, whatever name was
// asked for. Payloads of another type fail the cast and are passed over.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    if (auto* request = static_cast<DataSourceRequest*>(payload)) request->result = HeapNew<HeldRowsSource>();
    return 0;
}

class TypeAheadChoiceTest : public uitest::GuiRootTest {
protected:
    void SetUp() override {
        // Each fork leads to a page named after it.
        std::string wizards = "[this]\n[Walk]\n\"pages\"=\"start next\"\n";
        // Fork and page share one name, so Page() tells directly which fork was taken. The walk's
        // own pages are only "start" and "next".
        for (const char* fork :
             {"city", "street", "citycenter", "recentcity", "recentstreet", "poi", "contact"})
            wizards += std::string("\"") + fork + "\"=\"" + fork + "\"\n";
        std::vector<packwriter::Entry> documents{
            {"guimain", std::string(uitest::kGuiMainDocument) + "[listbox]\n\"style\"=\"Default\"\n"},
            {"wizmgr", wizards},
            {"list", "[this]\n[rows]\n\"widget\"=\"listbox\"\n\"datasource\"=\"held\"\n"}};
        for (const char* page : {"start", "next", "city", "street", "citycenter", "recentcity",
                                 "recentstreet", "poi", "contact"})
            documents.push_back(Dialog(page));
        Root(documents);
        AppSearchSession_Register(SearchSessionSources{});
        m_wizards = WizMgr::Instance();
        ASSERT_NE(m_wizards, nullptr);
        m_wizards->Reset(nullptr);
        m_wizards->StartWizard_Internal(W(u"Walk"), false, false);
        const uint32_t request = kEventDataSourceRequest;
        // Has to be in place before the listbox's source is wanted: "held" is a name only this
        // callback answers, and m_rows below is the object it made.
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        QorWidget* page = m_root->ShowDialog(W(u"list"), true);
        ASSERT_NE(page, nullptr);
        m_widget = page->FindChild(W(u"rows"), true);
        ASSERT_NE(m_widget, nullptr);
        m_rows = static_cast<HeldRowsSource*>(m_widget->DataSource());
        ASSERT_NE(m_rows, nullptr);
    }
    void TearDown() override {
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
        WizMgr::DeleteInstance();
        DeleteAppHub();
        AppHub::RegisterMaker(HubRow::kSearchSession, nullptr);
        // The wizard manager and the hub go while the root still exists. The pointer is then
        // cleared, so the base TearDown does not meet a deleted root.
        HeapDelete(m_root);
        m_root = nullptr;
        uitest::GuiRootTest::TearDown();
    }
    // The list holds the entry as its only row, the widget one row selected (or none: -1).
    void Offer(CResultEntry* entry, int32_t selected) {
        // The entry lives in m_list, while the widget's row is an empty DSItem; only the row index
        // ties the two together. The stamp grows with each call, so no two refreshes carry the
        // same one.
        m_list.AddResult(entry);
        m_list.Refresh(++m_stamp);
        m_rows->AddRow(DSItem());
        m_rows->Refresh();
        m_rows->ClearSelection();
        if (selected >= 0) m_rows->Select(selected);
    }
    // Empty when no wizard is running or it stands on no page, so a comparison with a page name
    // fails instead of reading through null.
    std::string Page() {
        WizardInstance* w = m_wizards->GetCurrent();
        const CWideString* page = w != nullptr ? w->PageAt(w->pageIndex) : nullptr;
        return page != nullptr ? Narrow(*page) : "";
    }

    WizMgr* m_wizards = nullptr;
    CResultList m_list{CResultList::kSilent};
    int32_t m_stamp = 0;
    HeldRowsSource* m_rows = nullptr;
    QorWidget* m_widget = nullptr;
};

TEST_F(TypeAheadChoiceTest, APlaceOfAnyCityJobIsCopiedAndTakesTheCityFork) {
    for (int32_t kind : {1, 2, 3, 4}) {
        // The previous kind left the wizard on its fork page and an entry in the list. Restarting
        // the walk and emptying both lists makes the new entry row 0 again and the page "start".
        m_wizards->Reset(nullptr);
        m_wizards->StartWizard_Internal(W(u"Walk"), false, false);
        m_list.CancelSearch();
        m_rows->ClearRows();
        Offer(HeapNew<PlaceResultItem>(W(u"Monaco"), W(u"monaco"), 1, kind, Place(u"Monaco")), 0);
        ApplyTypeAheadChoice(m_widget, &m_list);
        EXPECT_EQ(Page(), "city") << kind;
        EXPECT_EQ(Narrow(W(m_wizards->Stop.City)), "Monaco") << kind;
        m_wizards->Cancel();
    }
}

TEST_F(TypeAheadChoiceTest, AFavouriteGoesToTheStopAndTakesThePlaceFork) {
    Offer(HeapNew<FavoriteStopItem>(W(u"Office"), 1, Place(u"La Condamine")), 0);
    ApplyTypeAheadChoice(m_widget, &m_list);
    EXPECT_EQ(Page(), "poi");
    EXPECT_EQ(Narrow(W(m_wizards->Stop.City)), "La Condamine");
}

TEST_F(TypeAheadChoiceTest, NothingHappensWithoutARowOrForAKindWithoutAnAction) {
    const struct {
        int32_t selected;
        // In turn: nothing selected, a selected row 1 where the list has only entry 0, and a valid
        // row 0 whose entry is a house number. The wizard is not restarted between cases, because
        // none of them may move it.
        bool houseNumber;
    } cases[] = {{-1, false}, {1, false}, {0, true}};
    for (const auto& c : cases) {
        m_list.CancelSearch();
        m_rows->ClearRows();
        if (c.houseNumber)
            Offer(HeapNew<HouseNumberItem>(W(u"7"), 1, HouseNumberGroup{}), c.selected);
        else
            Offer(HeapNew<PlaceResultItem>(W(u"Monaco"), W(u"monaco"), 1, 1, Place(u"Monaco")), c.selected);
        // A selection past the entries: a second row the list does not have.
        if (c.selected == 1) {
            // Offer selected row 1 while the widget had a single row. With a second row added the
            // selection is repeated, so the widget now points at index 1 and m_list still ends at
            // index 0.
            m_rows->AddRow(DSItem());
            m_rows->Refresh();
            m_rows->Select(1);
        }
        ApplyTypeAheadChoice(m_widget, &m_list);
        EXPECT_EQ(Page(), "start") << c.selected;
        EXPECT_EQ(m_wizards->Stop.City[0], 0) << c.selected;
    }
    ApplyTypeAheadChoice(nullptr, &m_list);
    ApplyTypeAheadChoice(m_widget, nullptr);
    EXPECT_EQ(Page(), "start");
}

} // namespace
