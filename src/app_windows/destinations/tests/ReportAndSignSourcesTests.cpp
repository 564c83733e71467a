// The mileage report's lists over a log of the test's own, the sign panel's shield and arrow lists on
// the content's row template, and the record makers the other screens share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContentRows.h"
#include "app/AppCustomWidgets.h"
#include "app/DataSourceMgr.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/MileageReportSources.h"
#include "app_windows/destinations/ScreenRecords.h"
#include "app_windows/destinations/SignPanelSources.h"
#include "dqorutil/CHeap.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"
#include "speech/Utterance.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetFactory.h"
#include "widgets/tests/UICfgFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// A route-number attribute word: direction, modifier and the value.
constexpr uint32_t Attribute(uint32_t direction, uint32_t modifier, uint32_t value) {
    // The direction starts at bit 28, the modifier at bit 16, and the value fills the low 16 bits.
    // Attribute(3, 0, 8) is 0x30000008, and Attribute(0, 3, 10008) is 0x00032718. A modifier of
    // 4096 or more would run into the direction.
    return direction << 28 | modifier << 16 | value;
}
constexpr uint32_t kBusiness = 3;
constexpr uint32_t kLetterA = 30;
constexpr uint32_t kModified = 10008; // a value that carries its modifier

class ReportAndSignSourcesTest : public uitest::UICfgTest {
protected:
    ReportAndSignSourcesTest() {
        // Writing a file brings the save folder into being inside the test's directory, and the
        // next line points LRSaveDir at it, so the logs stay within the test.
        m_dir.Write("save/.keep", "");
        m_store->SetUserDirectory("LRSaveDir", W(u"\\save\\"));
        // shield_row is taken from the content's template, so the shield test depends on the child
        // names used there. plain_row is a bare label without a shield child, which that test
        // needs as its counterexample.
        WritePack({{"error", "[this]\n"},
                   {"guimain", std::string(uitest::kGuiMainDocument) + "[sign_text]\n\"style\"=\"Label\"\n"},
                   {"plain_row", "[this]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 40 20\"\n\"text\"=\"\"\n"},
                   {"shield_row", contentrows::RowTemplate("shield_row")},
                   {"styles_datasource", "[shield_row]\n\"widget\"=\"group\"\n"}});
        Manager();
        RegisterListDataSources(GetDataSourceMgr());
    }
    ~ReportAndSignSourcesTest() override {
        for (QorWidget* widget : m_widgets)
            DeleteWidget(widget);
        DeleteDataSourceMgr();
    }
    // Rows belong to the fixture, which deletes them in its destructor, so tests must not delete
    // them. A row that cannot be built returns null and is not recorded.
    QorWidget* NewRow(const char16_t* name) {
        QorWidget* row = BuildPlainWidget(W(name), nullptr, false);
        if (row != nullptr) m_widgets.push_back(row);
        return row;
    }
    // The caller owns the source and frees it with HeapDelete. A source registered under the name
    // but of another type is deleted here and reported as null.
    template <class T> T* Make(const char16_t* name) {
        UIDataSource* source = GetDataSourceMgr()->CreateDataSource(W(name));
        T* typed = dynamic_cast<T*>(source);
        if (typed == nullptr) HeapDelete(source);
        return typed;
    }

    // The distance goes into the field called other, in miles: 2.5 is shown as "2.5 MI" in the
    // report below.
    static MileageRecord Day(uint16_t year, uint16_t month, uint16_t day, uint16_t state, double other) {
        MileageRecord r;
        r.year = year;
        r.month = month;
        r.day = day;
        r.state = state;
        r.other = other;
        return r;
    }

    contentrows::AppWidgetMaker m_maker;
    std::vector<QorWidget*> m_widgets;
};

TEST_F(ReportAndSignSourcesTest, MonthsWithoutARecordOfTheSelectedYearAreDisabled) {
    MileageLog log;
    log.DeleteAll();
    log.AddRecord(Day(2009, 3, 7, 12, 2.5));
    log.AddRecord(Day(2009, 5, 1, 12, 1.0));
    // The list keeps a pointer to the log, so changing reportDate.year below is enough to switch
    // the year; the list is not built again.
    ReportMonthListDS months(147, &log);
    QorWidget* row = NewRow(u"plain_row");
    ASSERT_NE(row, nullptr);
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (uint16_t year : {2009, 2008}) {
        log.reportDate.year = year;
        ASSERT_EQ(months.GetCount(), 12u);
        for (uint32_t i = 0; i < 12; ++i) {
            DSItem item;
            item.rowWidget = row;
            months.FillRow(i, item);
            // Row i stands for month i + 1, so rows 2 and 4 are March and May. One widget serves
            // all 24 fills, so FillRow has to clear the disabled state for a driven month as well
            // as set it for the others.
            const bool driven = year == 2009 && (i == 2 || i == 4);
            EXPECT_EQ(row->TestState(WidgetState::kDisabled, false), !driven) << year << " row " << i;
            EXPECT_EQ(Narrow(row->Text()), names[i]);
            EXPECT_EQ(Narrow(item.text[0]), names[i]);
        }
    }
}

TEST_F(ReportAndSignSourcesTest, TheReportListsTheMonthsStatesAndTheirDays) {
    MileageLog log;
    log.DeleteAll();
    // Two states in March, the second driven first; another month and year around them.
    log.AddRecord(Day(2009, 3, 2, 30, 1.0));
    log.AddRecord(Day(2009, 3, 7, 12, 2.5));
    log.AddRecord(Day(2009, 3, 9, 30, 0.5));
    log.AddRecord(Day(2009, 4, 7, 12, 9.0));
    log.AddRecord(Day(2008, 3, 7, 12, 9.0));
    log.reportDate.year = 2009;
    log.reportDate.month = 3;

    ReportMonthDetailDS states(148, &log);
    // State 30 has two records in March 2009 and still gives one row. April 2009 and March 2008
    // are left out by the selected month and year.
    ASSERT_EQ(states.GetCount(), 2u);
    const int32_t order[] = {30, 12};
    for (uint32_t i = 0; i < 2; ++i) {
        DSItem item;
        states.FillRow(i, item);
        EXPECT_EQ(item.value, order[i]) << "in driving order";
    }

    bool kilometres = false;
    // The unit callback is a lambda that captures nothing, so it reaches the local flag through a
    // static pointer. The pointer is good for the length of this test only.
    static bool* units = nullptr;
    units = &kilometres;
    ReportStateDetailDS days(149, &log, [] { return *units; });
    log.reportState = 12;
    ASSERT_EQ(days.GetCount(), 1u);
    QorWidget* row = NewRow(u"plain_row");
    const struct {
        bool kilometres;
        const char* text;
    } cases[] = {{false, "03/07/2009  -  2.5 MI"}, {true, "03/07/2009  -  4.0 KM"}};
    // The unit is asked for at each fill: the flag changes between two fills without a new count.
    // 2.5 miles are 4.02 kilometres, shown as 4.0.
    for (const auto& c : cases) {
        kilometres = c.kilometres;
        DSItem item;
        item.rowWidget = row;
        days.FillRow(0, item);
        EXPECT_EQ(Narrow(item.text[0]), c.text);
        EXPECT_EQ(Narrow(row->Text()), c.text);
    }

    // The selection changes between the count and the rows: rows past the copy stay empty.
    log.reportState = 30;
    // The last GetCount copied the single day of state 12. State 30 has two days, but FillRow
    // still works on that copy, so row 1 lies past its end and stays empty until the next GetCount
    // takes the new selection.
    DSItem past;
    days.FillRow(1, past);
    EXPECT_TRUE(past.text[0].IsEmpty());
    EXPECT_EQ(days.GetCount(), 2u);

    // A month without records: empty lists.
    log.reportDate.month = 6;
    EXPECT_EQ(states.GetCount(), 0u);
    EXPECT_EQ(days.GetCount(), 0u);
}

TEST_F(ReportAndSignSourcesTest, OnlyACurrentTripShowsTheReportInKilometres) {
    const struct {
        bool trip;
        int32_t units;
        bool kilometres;
    } cases[] = {{false, 1, false}, {true, 1, true}, {true, 0, false}};
    for (const auto& c : cases) {
        // The units setting counts only together with a current trip: with DistUnits at 1, the
        // report is in kilometres with a trip and in miles without one.
        Config_SetUserInt("User Settings", "DistUnits", c.units);
        EXPECT_EQ(mileagereport::KilometresFor(c.trip), c.kilometres) << c.trip << " " << c.units;
    }
}

TEST_F(ReportAndSignSourcesTest, ShieldRowsShowTheirDirectionsAndLongModifiers) {
    auto* shields = Make<RouteShieldDS>(u"RouteShieldDS");
    ASSERT_NE(shields, nullptr);
    const struct {
        const char* what;
        std::vector<uint32_t> attributes;
        // Per row: hidden, "shield_dir" shown and its text, "shield_mod" shown and its text.
        struct Row {
            bool hidden;
            bool dir;
            const char* dirText;
            bool mod;
            const char* modText;
        };
        std::vector<Row> rows;
    } cases[] = {
        {"five entries give four rows",
         {8, 8, 8, 8, 8},
         {{false, false, "", false, ""}, {false, false, "", false, ""}, {false, false, "", false, ""},
          {false, false, "", false, ""}}},
        {"one of two with a direction: both show one",
         {Attribute(3, 0, 8), 8},
         {{false, true, "East", false, ""}, {false, true, "", false, ""}}},
        {"a single letter is not a modifier line, a word is",
         {Attribute(0, kLetterA, kModified), Attribute(0, kBusiness, kModified), Attribute(0, kBusiness, 8)},
         {{false, false, "", false, ""}, {false, false, "", true, "Business"}, {false, false, "", false, ""}}},
        {"an attribute of 0 hides the row", {0, 8}, {{true, false, "", false, ""}, {false, false, "", false, ""}}},
        {"indexes past the tables give empty texts",
         {Attribute(12, 80, kModified)},
         {{false, true, "", false, ""}}},
    };
    // The direction line is decided for the whole list: one entry with a direction turns it on for
    // both rows, the second with an empty text. The modifier line is decided per row: it needs a
    // value that carries a modifier and a text longer than one letter, so kBusiness shows with
    // kModified but not with 8. In the last case direction 12 turns the line on though its text is
    // empty, while modifier 80 has no text and stays hidden.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RouteNumRecord> entries;
        for (uint32_t a : c.attributes)
            entries.push_back(RouteNumRecord{{'A', 0, 0, 0}, int32_t(a)});
        const uint32_t before = shields->ChangeCount();
        shields->SetShields(entries.data(), uint32_t(entries.size()), 7);
        EXPECT_NE(shields->ChangeCount(), before);
        ASSERT_EQ(shields->GetCount(), c.rows.size());
        for (uint32_t i = 0; i < c.rows.size(); ++i) {
            SCOPED_TRACE(i);
            QorWidget* row = NewRow(u"shield_row");
            ASSERT_NE(row, nullptr);
            // Made visible beforehand, so a hidden row is the work of FillRow and not the state it
            // was built in.
            row->SetState(WidgetState::kVisible, true);
            QorWidget* dir = row->FindChild(W(u"shield_dir"), false);
            QorWidget* mod = row->FindChild(W(u"shield_mod"), false);
            auto* shield = dynamic_cast<RouteShieldWidget*>(row->FindChild(W(u"shield"), false));
            ASSERT_NE(shield, nullptr);
            DSItem item;
            item.rowWidget = row;
            shields->FillRow(i, item);
            const auto& want = c.rows[i];
            EXPECT_EQ(row->TestState(WidgetState::kVisible, false), !want.hidden);
            if (want.hidden) continue;
            // Both sides are compared as signed values because a direction of 8 or more sets the
            // top bit: direction 12 makes the code negative.
            EXPECT_EQ(shield->ShieldRecord().code, int32_t(c.attributes[i]));
            EXPECT_EQ(shield->ShieldStyle(), 7);
            EXPECT_EQ(dir->TestState(WidgetState::kVisible, false), want.dir);
            if (want.dir) EXPECT_EQ(Narrow(dir->Text()), want.dirText);
            EXPECT_EQ(mod->TestState(WidgetState::kVisible, false), want.mod);
            if (want.mod) EXPECT_EQ(Narrow(mod->Text()), want.modText);
        }
    }

    // Rows without a widget or without a shield child are left as they are; an empty list hides nothing.
    QorWidget* plain = NewRow(u"plain_row");
    plain->SetState(WidgetState::kVisible, true);
    DSItem item;
    shields->FillRow(0, item);
    item.rowWidget = plain;
    shields->FillRow(0, item);
    EXPECT_TRUE(plain->TestState(WidgetState::kVisible, false));
    // A null array outweighs its count: three entries announced at a null pointer give an empty
    // list.
    shields->SetShields(nullptr, 3, 0);
    EXPECT_EQ(shields->GetCount(), 0u);
    HeapDelete(shields);
}

TEST_F(ReportAndSignSourcesTest, ArrowRowsGoToTheirFrameAndRedrawOnlyWhenTheyMove) {
    auto* arrows = Make<SignArrowsDS>(u"SignArrowsDS");
    ASSERT_NE(arrows, nullptr);
    EXPECT_EQ(arrows->GetCount(), 0u) << "until the panel sets the count";
    arrows->SetArrowCount(3);
    ASSERT_EQ(arrows->GetCount(), 3u);
    std::vector<QorWidget*> rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back(NewRow(u"plain_row"));
    // The first pass moves the rows to frame 32 and sets the redraw flag. The second fills the
    // same widgets again, finds them on that frame and must leave the flag cleared, which is why
    // the rows are built outside the loop.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < 3; ++i) {
            rows[i]->SetState(WidgetState::kNeedsRedraw, false);
            DSItem item;
            item.rowWidget = rows[i];
            arrows->FillRow(i, item);
            EXPECT_EQ(rows[i]->IconIndex(), 32);
            EXPECT_EQ(rows[i]->TestState(WidgetState::kNeedsRedraw, false), pass == 0) << "pass " << pass;
        }
    }
    HeapDelete(arrows);
}

TEST_F(ReportAndSignSourcesTest, ACopyOfAnOwningArrayIsItsOwnAndOfABorrowingOneShared) {
    MileageRecord stored[2] = {Day(2009, 3, 7, 12, 2.5), Day(2009, 3, 8, 12, 1.0)};
    MileageRecordArray copy{kMileageRecordGrowBy};
    {
        MileageRecordArray owning{kMileageRecordGrowBy};
        owning.Append(stored, 2);
        copy = owning;
        // The original is changed after the assignment and destroyed at the end of the block, so a
        // copy sharing its storage would show day 30 or point at freed memory.
        owning.Data()[0].day = 30;
    }
    ASSERT_EQ(copy.Count(), 2u);
    EXPECT_TRUE(copy.OwnsStorage());
    EXPECT_EQ(copy.Data()[0].day, 7) << "the copy outlives its original";

    MileageRecordArray borrowing{kMileageRecordGrowBy};
    borrowing.Attach(stored, 2, false);
    MileageRecordArray shared{kMileageRecordGrowBy};
    shared = borrowing;
    // The shared array has the same address as stored and does not own it, so stored must outlive
    // both arrays; it is declared before them.
    EXPECT_EQ(shared.Data(), stored);
    EXPECT_FALSE(shared.OwnsStorage());
}

TEST_F(ReportAndSignSourcesTest, TheRecordMakersFillWhatTheirUsersLeaveOut) {
    Utterance said;
    // These fields get other values first, so the -1s, the missing prompt and the two empty part
    // lists checked below must come from SpeechUtterance_InitText.
    said.param1 = 5;
    said.param3 = 6;
    said.promptId = 14;
    said.parts.Add(W(u"m o n a c o"), W(u"Monaco"));
    SpeechUtterance_InitText(&said, W(u"Traffic ahead"));
    EXPECT_EQ(said.msgClass, 2);
    EXPECT_EQ(said.param1, -1);
    EXPECT_EQ(said.param3, -1);
    EXPECT_EQ(said.promptId, kNoPrompt);
    EXPECT_EQ(Narrow(said.text), "Traffic ahead");
    EXPECT_EQ(said.parts.Written().Count(), 0u);
    EXPECT_EQ(said.parts.Phonetic().Count(), 0u);

    POISetManager manager;
    POISearchWrapper* search = CreatePoiSearchObject(&manager);
    ASSERT_NE(search, nullptr);
    // The search object is given back through Release, while the manager it was made with is still
    // in scope.
    POISearchWrapper::Release(search, true);
}

} // namespace
