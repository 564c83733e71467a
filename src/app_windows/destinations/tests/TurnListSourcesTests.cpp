// The turn list's rows on the content's row template, the turn list's refresh by trip, and the info
// bar's fields by key.
#include <gtest/gtest.h>

#include <string>

#include "ContentRows.h"
#include "app/AppCustomWidgets.h"
#include "app/DataSourceMgr.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/TurnListSources.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "guidance/Itinerary.h"
#include "widgets/GuiRoot.h"
#include "widgets/WidgetFactory.h"
#include "widgets/QorWidget.h"
#include "widgets/tests/UICfgFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

constexpr uint32_t kTurnListEvent = 114;
constexpr uint32_t kInfoBarEvent = 105;

class TurnListSourcesTest : public uitest::UICfgTest {
protected:
    TurnListSourcesTest() {
        WritePack({{"error", "[this]\n"},
                   {"guimain", uitest::kGuiMainDocument},
                   {"guidata", "[text]\n\"msgnotifyenterstop\"=\"Enter a destination\"\n"
                               "\"unnamedroad\"=\"Unnamed road\"\n\"speed\"=\"Speed\"\n"
                               "[icon]\n\"speed\"=\"infobar_speed\"\n"},
                   {"itinerary_row", contentrows::RowTemplate("itinerary_row")}});
        Manager();
        RegisterListDataSources(GetDataSourceMgr());
        row = BuildPlainWidget(W(u"itinerary_row"), nullptr, false);
    }
    ~TurnListSourcesTest() override {
        if (row != nullptr) DeleteWidget(row);
        DeleteDataSourceMgr();
    }
    QorWidget* Part(const char16_t* name) { return row->FindChild(W(name), true); }
    contentrows::AppWidgetMaker m_maker;
    QorWidget* row = nullptr;
};

TEST_F(TurnListSourcesTest, ARowShowsItsManeuverOrAsksForADestination) {
    ASSERT_NE(row, nullptr);
    for (const char16_t* name : {u"arrow", u"instruction", u"dist", u"turndist"})
        ASSERT_NE(Part(name), nullptr) << Narrow(W(name));

    // A maneuver on a road without a name.
    TurnListRow turn;
    turn.iconKind = 5;
    turn.distanceText = W(u"0.3");
    turn.secondDistanceText = W(u"1.2");
    turn.iconName = W(u"itinerary_turn_arrows");
    DSItem item;
    item.rowWidget = row;
    ItineraryDataSource::ShowRow(turn, true, 2, item);
    EXPECT_EQ(Narrow(Part(u"instruction")->Text()), "Unnamed road");
    EXPECT_EQ(Narrow(item.text[0]), "Unnamed road") << "the list box draws the record";
    EXPECT_EQ(Narrow(item.iconName), "itinerary_turn_arrows");
    EXPECT_EQ(Part(u"arrow")->IconIndex(), 5);
    EXPECT_EQ(Narrow(Part(u"arrow")->Icon()), "itinerary_turn_arrows");
    EXPECT_TRUE(Part(u"arrow")->TestState(WidgetState::kVisible, false));
    EXPECT_GT(item.iconWidth, 0) << "the arrow's width";
    EXPECT_EQ(Narrow(Part(u"dist")->Text()), "0.3");
    EXPECT_EQ(Narrow(Part(u"turndist")->Text()), "1.2");
    EXPECT_EQ(item.enabled, 1);

    // Hidden distances; a named road.
    turn.flags[1] = 0;
    turn.text = W(u"Turn right onto Avenue Princesse Grace");
    ItineraryDataSource::ShowRow(turn, true, 2, item);
    EXPECT_EQ(Narrow(Part(u"instruction")->Text()), "Turn right onto Avenue Princesse Grace");
    EXPECT_FALSE(Part(u"dist")->TestState(WidgetState::kVisible, false));
    EXPECT_FALSE(Part(u"turndist")->TestState(WidgetState::kVisible, false));

    // Past the last maneuver of a trip with a destination: the row stays as it was, without arrow.
    DSItem past;
    past.rowWidget = row;
    ItineraryDataSource::ShowRow(TurnListRow{}, false, 2, past);
    EXPECT_FALSE(Part(u"arrow")->TestState(WidgetState::kVisible, false));
    EXPECT_EQ(Narrow(Part(u"instruction")->Text()), "Turn right onto Avenue Princesse Grace");
    EXPECT_EQ(past.enabled, 0);

    // A one-stop trip: the row asks for a destination, inactive and without arrow.
    DSItem alone;
    alone.rowWidget = row;
    ItineraryDataSource::ShowRow(TurnListRow{}, false, 1, alone);
    EXPECT_EQ(Narrow(Part(u"instruction")->Text()), "Enter a destination");
    EXPECT_TRUE(Part(u"instruction")->TestState(WidgetState::kInactive, false));
    EXPECT_FALSE(Part(u"arrow")->TestState(WidgetState::kVisible, false));
    EXPECT_EQ(alone.enabled, 0);
}

TEST_F(TurnListSourcesTest, TheTurnListRebuildsOnlyForItsOwnTrip) {
    for (const char16_t* name : {u"itineraryds", u"avoidroadds"}) {
        SCOPED_TRACE(Narrow(W(name)));
        auto* list = dynamic_cast<ItineraryDataSource*>(GetDataSourceMgr()->CreateDataSource(W(name)));
        ASSERT_NE(list, nullptr);
        // Without a GPS manager the source's trip is -1 and there are no rows.
        EXPECT_EQ(list->TripId(), -1);
        EXPECT_EQ(list->GetCount(), 0u);
        DSItem item;
        item.rowWidget = row;
        list->FillRow(3, item);
        const struct {
            const char* what;
            CEventPayload* payload;
            bool rebuilds;
        } cases[] = {
            {"no payload", nullptr, true},
            {"its trip", HeapNew<ValueEventPayload>(uint32_t(-1)), true},
            {"another trip", HeapNew<ValueEventPayload>(4u), false},
            {"two values", HeapNew<CodeValueEventPayload>(uint32_t(-1), uint32_t(-1)), false},
            {"four values and texts",
             HeapNew<ValuesTextsPayload>(uint32_t(-1), 0u, 0u, 0u, CWideString(), CWideString()), false},
        };
        for (const auto& c : cases) {
            const uint32_t before = list->ChangeCount();
            GetEventBus()->Send(kTurnListEvent, c.payload);
            EXPECT_EQ(list->ChangeCount() != before, c.rebuilds) << c.what;
            if (c.payload != nullptr) HeapDelete(c.payload);
        }
        HeapDelete(list);
    }
}

TEST_F(TurnListSourcesTest, InfoBarRowsShowTheirKeysTextAndIcon) {
    UIDataSource* bar = GetDataSourceMgr()->CreateDataSource(W(u"InfoBarDS"));
    ASSERT_NE(dynamic_cast<InfoBarDS*>(bar), nullptr);
    EXPECT_EQ(bar->GetCount(), 0u) << "no rows until they are added";
    DSItem field;
    field.text[0] = W(u"speed");
    bar->AddRow(field);
    ASSERT_EQ(bar->GetCount(), 1u);
    QorWidget* button = BuildPlainWidget(W(u"itinerary_row"), nullptr, false);
    DSItem item;
    item.rowWidget = button;
    bar->FillRow(0, item);
    EXPECT_EQ(Narrow(item.text[0]), "Speed");
    EXPECT_EQ(Narrow(item.iconName), "infobar_speed");
    EXPECT_EQ(Narrow(button->Text()), "Speed");
    EXPECT_EQ(Narrow(button->Icon()), "infobar_speed");
    GetEventBus()->Send(kInfoBarEvent, nullptr);
    EXPECT_EQ(bar->GetCount(), 1u) << "the refresh keeps the rows";
    DeleteWidget(button);
    HeapDelete(bar);
}

} // namespace
