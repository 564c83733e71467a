// The coordinate wizard's pages over the project's own documents, walked by the wizard manager on a GUI
// root that draws nowhere, with a recorded road snap and recorded messages: the number readers, the
// checks on leaving an entry, the filter as the driver types, Next with its conversion, the hemisphere
// settings and the grid page.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UiThreadState.h"
#include "app/WizMgr.h"
#include "app_windows/destinations/AddressWizard.h"
#include "app_windows/destinations/CoordinateEntry.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/destinations/FavoriteScreens.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "geocode/address/GridReference.h"
#include "widgets/tests/GuiRootFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// Reads the whole file into memory. A file that cannot be opened gives an empty string and no
// failure here, so a wrong name in the document list shows up later, when a page does not come up.
std::string Source(const std::string& path) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One call made to the snap, in millionths of a degree: 43.5 degrees is 43500000. The longitude
// comes first, as in the snap's parameters, because RecordSnap fills this by position.
struct Snapped {
    int32_t longitude;
    int32_t latitude;
};
// These three stand outside the fixture because the hooks are plain functions and carry no object.
// They outlive a test, so SetUp resets them.
std::vector<Snapped> g_snaps;
// What RecordSnap answers: above zero a road was found, zero means none was.
int g_snapResult = 1;
std::vector<std::string> g_messages;

// Stands in for the road search and moves nothing: on success the stop gets exactly the point
// asked for, so a test can compare it with the converted entry. With a result of zero the stop is
// left untouched, and whatever it then holds was put there by the caller.
int RecordSnap(int32_t longitude, int32_t latitude, StopRecord* stop) {
    g_snaps.push_back({longitude, latitude});
    if (g_snapResult > 0) {
        stop->Longitude = longitude;
        stop->Latitude = latitude;
    }
    return g_snapResult;
}

// Title and text go into one string, so a single comparison covers both.
void RecordMessage(const CWideString& text, const CWideString& title) {
    g_messages.push_back(Narrow(title) + ": " + Narrow(text));
}

// Each test gets its own GUI root and wizard manager, with the real handlers bound and the road
// search and message display replaced by the recorders above. Tests open a page with Open, fill it
// with Enter and Choose, then call the page's handlers by name as a click would.
class CoordinateEntryTest : public uitest::GuiRootTest {
protected:
    void SetUp() override {
        // The page after Next is reduced to a bare rectangle, since the tests ask only whether it
        // is on top. The other documents are read from the project's content.
        std::vector<packwriter::Entry> documents = {
            {"confirm_destination", "[this]\n\"rect\"=\"0 0 400 240\"\n"}};
        for (const char* name :
             {"wizmgr", "latlon_format", "latlondlg_degree", "latlondlg_minute", "latlondlg_dms",
              "latlondlg_osgrid", "keyboard", "guimain", "guidata", "ui_ds", "styles_datasource"})
            documents.push_back({name, Source(std::string("content/ui/") + name + ".cfg")});
        Root(documents);
        // The id returned here is kept so that TearDown can hand it back.
        m_outer = SetUiThreadId(std::this_thread::get_id());
        RegisterAppEventHandler();
        RegisterListDataSources(GetDataSourceMgr());
        // The hemisphere groups' rows stand in their declarations.
        RegisterFavoriteScreens();
        // One count serves both tables: each call overwrites it, so a table has to be registered
        // before the next one is fetched.
        uint32_t count = 0;
        const UIFunctionEntry* pages = CoordinateEntryFunctions(&count);
        SetOwnerUIFunctions(UIOwner::kCoordinates, pages, count);
        const UIFunctionEntry* launchers = DestinationLauncherFunctions(&count);
        SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, launchers, count);
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        SetCoordinateSnap(&RecordSnap);
        SetCoordinateMessageShow(&RecordMessage);
        // A test may end with records left over or with the snap set to find no road, so the
        // starting state is set again here.
        g_snaps.clear();
        g_messages.clear();
        g_snapResult = 1;
        m_wizards = WizMgr::Instance();
        // If this fails, the test body is skipped but TearDown still runs, which is why it checks
        // the pointer for null.
        ASSERT_NE(m_wizards, nullptr);
    }
    // The order matters: a running wizard is cancelled while the root still exists, then the root
    // goes, then the manager, and only after that the hooks, function tables and data sources they
    // may have used.
    void TearDown() override {
        // Several tests end with a page open, and a failed ASSERT can leave one too.
        if (m_wizards != nullptr && m_wizards->IsRunning(CWideString())) m_wizards->Cancel();
        HeapDelete(m_root);
        // Cleared so that nothing that runs later, the base TearDown included, finds the deleted
        // root.
        m_root = nullptr;
        WizMgr::DeleteInstance();
        SetCoordinateSnap(nullptr);
        SetCoordinateMessageShow(nullptr);
        SetOwnerUIFunctions(UIOwner::kCoordinates, nullptr, 0);
        SetOwnerUIFunctions(UIOwner::kFavourites, nullptr, 0);
        SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, nullptr, 0);
        DeleteDataSourceMgr();
        RemoveAppEventHandler();
        SetUiThreadId(m_outer);
        uitest::GuiRootTest::TearDown();
    }
    // The wizard from the destination menu, then the format button of that name.
    void Open(const char16_t* format) {
        // With no source widget the launcher starts at the format menu. Given a button named after
        // a format it goes straight to that page, as the end of the grid test shows.
        m_root->GetUIFunction(W(u"ShowLatLonWizard"))(nullptr, nullptr);
        // A failed ASSERT in this helper returns from Open alone; the calling test carries on with
        // whatever page is on top.
        ASSERT_EQ(TopName(), "latlon_format");
        QorWidget* button = Find(format);
        ASSERT_NE(button, nullptr);
        Function(u"OnClickLatLonButton")(button, Top());
        // Button and page share one name except for the grid, where the button OSGrid leads to
        // latlondlg_osgrid.
        ASSERT_EQ(TopName(), Narrow(W(format)) == "OSGrid" ? "latlondlg_osgrid" : Narrow(W(format)));
        // A keypad device is told that the page's keyboard is not needed; nothing else may be reported.
        for (const std::string& report : m_errors.Take())
            if (report.find("Keyboards are not required") == std::string::npos)
                ADD_FAILURE() << "unexpected configuration report: " << report;
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : ""; }
    QorWidget* Find(const char16_t* name) {
        return Top() != nullptr ? Top()->FindChild(W(name), true) : nullptr;
    }
    // A missing widget reads as "?", so it cannot pass for an entry that is empty.
    std::string Text(const char16_t* name) {
        return Find(name) != nullptr ? Narrow(Find(name)->Text()) : "?";
    }
    // Has no null check, unlike Text: the name must exist on the top page.
    bool Disabled(const char16_t* name) { return Find(name)->TestState(WidgetState::kDisabled, false); }
    UIFunction Function(const char16_t* name) { return m_root->GetUIFunction(W(name)); }
    // Types the text into the entry and leaves it with the page's own leave handler.
    void Enter(const char16_t* entry, const char16_t* text, const char16_t* leave = nullptr) {
        QorWidget* widget = Find(entry);
        ASSERT_NE(widget, nullptr) << Narrow(W(entry));
        // Setting the text is enough to set off the page's reactions to typing: the filter test
        // and the grid page's Next button rely on this without calling a handler.
        widget->SetText(W(text));
        // Without a leave handler the entry stays unchecked, as when the driver presses Next
        // straight from it.
        if (leave != nullptr) Function(leave)(widget, Top());
    }
    // Selecting the row is followed by the page's own handler, which stores the hemisphere and
    // decides whether Next is enabled. The row must be given by its displayed text.
    void Choose(const char16_t* group, const char16_t* row) {
        Find(group)->SelectRowByText(W(row));
        Function(u"OnClickLatLonOrdinal")(Find(group), Top());
    }
    // Empties the list as it reads it, so the next case sees its own messages alone.
    std::vector<std::string> TakeMessages() { return std::exchange(g_messages, {}); }

    WizMgr* m_wizards = nullptr;
    std::thread::id m_outer;
};

TEST(CoordinateReadersTest, TheReadersAndTheBoundsTable) {
    // An empty text counts as zero for both readers, which lets a driver leave parts blank. Comma
    // and point are both decimal separators, but one number may hold just one of them. A minus
    // sign is refused, since the hemisphere supplies the sign.
    const struct {
        const char16_t* text;
        bool decimal;
        double decimalValue;
        bool whole;
    } readers[] = {
        {u"12,5", true, 12.5, false}, {u"12.5", true, 12.5, false},
        {u"1.2.3", false, 0, false},  {u"1,2.3", false, 0, false},
        {u"", true, 0, true},         {u"51", true, 51, true},
        {u"5a", false, 0, false},     {u"-5", false, 0, false},
        {u".", true, 0, false},       {u"99999999999", true, 99999999999.0, true},
    };
    for (const auto& r : readers) {
        // Starts at a value no row expects, so a reader that reports success without writing a
        // result fails the comparison.
        double value = -1;
        EXPECT_EQ(ParseDecimalNumber(W(r.text), &value), r.decimal) << Narrow(W(r.text));
        if (r.decimal) EXPECT_DOUBLE_EQ(value, r.decimalValue) << Narrow(W(r.text));
        EXPECT_EQ(ParseWholeNumber(W(r.text), &value), r.whole) << Narrow(W(r.text));
    }
    // Degrees include their upper end, while 60 minutes is out. Seconds stop earlier still: 59.9
    // passes and 59.95 does not. The row count itself is no valid row, so even 0 is refused there.
    const struct {
        int32_t row;
        double value;
        bool within;
    } bounds[] = {
        {CoordinateBounds::kLatitudeDegrees, 90, true},
        {CoordinateBounds::kLatitudeDegrees, 90.0001, false},
        {CoordinateBounds::kLongitudeDegrees, 180, true},
        {CoordinateBounds::kLongitudeDegrees, -1, false},
        {CoordinateBounds::kMinutes, 59.999, true},
        {CoordinateBounds::kMinutes, 60, false},
        {CoordinateBounds::kSeconds, 59.9, true},
        {CoordinateBounds::kSeconds, 59.95, false},
        {CoordinateBounds::kRows, 0, false},
    };
    for (const auto& b : bounds)
        EXPECT_EQ(IsWithinCoordinateBounds(b.row, b.value), b.within) << b.row << " " << b.value;
    // A whole axis past its highest value is refused though each part is in bounds.
    double axis = 0;
    // 90 and 30 each pass alone, but together they make 90.5 degrees, beyond the pole.
    EXPECT_FALSE(ParseDmsValue(W(u"90"), W(u"30"), W(u""), CoordinateBounds::kLatitudeDegrees, &axis));
    // 179 + 30/60 + 36/3600 = 179.51.
    EXPECT_TRUE(ParseDmsValue(W(u"179"), W(u"30"), W(u"36"), CoordinateBounds::kLongitudeDegrees, &axis));
    EXPECT_DOUBLE_EQ(axis, 179.51);
}

TEST_F(CoordinateEntryTest, LeavingAnEntryChecksItAndTheLastDegreeFillsTheRest) {
    // The field left is what the entry holds after the handler: the typed text if accepted,
    // nothing if refused. On the degree page a touch screen clears 95 without a message, while a
    // keypad device explains its refusal of 181. A fraction is accepted in the smallest unit of a
    // page alone, so 43.5 degrees fails on the minute page and 12.5 minutes fails on the seconds
    // page.
    const struct {
        const char16_t* page;
        bool touch;
        const char16_t* entry;
        const char16_t* text;
        const char16_t* leave;
        std::string left;
        std::vector<std::string> messages;
    } cases[] = {
        {u"latlondlg_degree", true, u"Lat_Degrees", u"43.5", u"OnLeaveLatD", "43.5", {}},
        {u"latlondlg_degree", true, u"Lat_Degrees", u"95", u"OnLeaveLatD", "", {}},
        {u"latlondlg_degree",
         false,
         u"Lon_Degrees",
         u"181",
         u"OnLeaveLonD",
         "",
         {"Trovela: Longitude can only be a number between 0 and 180"}},
        {u"latlondlg_minute",
         true,
         u"Lat_Degrees",
         u"43.5",
         u"OnLeaveLatD",
         "",
         {"Trovela: Latitude degrees can only be a number between 0 and 90"}},
        {u"latlondlg_minute", true, u"Lat_Minutes", u"59.999", u"OnLeaveLatM", "59.999", {}},
        {u"latlondlg_minute",
         true,
         u"Lon_Minutes",
         u"60",
         u"OnLeaveLonM",
         "",
         {"Trovela: Longitude minutes can only be a number between 0 and 60"}},
        {u"latlondlg_dms",
         true,
         u"Lat_Minutes",
         u"12.5",
         u"OnLeaveLatM",
         "",
         {"Trovela: Latitude minutes can only be a number between 0 and 60"}},
        {u"latlondlg_dms", true, u"Lat_Seconds", u"59.9", u"OnLeaveLatS", "59.9", {}},
        {u"latlondlg_dms",
         true,
         u"Lon_Seconds",
         u"59.95",
         u"OnLeaveLonS",
         "",
         {"Trovela: Longitude seconds can only be a number between 0 and 60"}},
        // A keypad device checks the seconds only at Next.
        {u"latlondlg_dms", false, u"Lon_Seconds", u"59.95", u"OnLeaveLonS", "59.95", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(W(c.page)) + " " + Narrow(W(c.entry)) + " " + Narrow(W(c.text)));
        // Set before the page opens, so that opening and leaving both see the same kind of device.
        m_root->touchScreen = c.touch ? 1 : 0;
        Open(c.page);
        Enter(c.entry, c.text, c.leave);
        EXPECT_EQ(Text(c.entry), c.left);
        EXPECT_EQ(TakeMessages(), c.messages);
        // The wizard is ended and pending deletions are carried out before the next case opens its
        // page.
        m_wizards->Cancel();
        m_root->FlushDeletions();
    }

    // 90 degrees leaves nothing for the minutes (and seconds) of that axis.
    m_root->touchScreen = 1;
    Open(u"latlondlg_minute");
    Enter(u"Lat_Degrees", u"90", u"OnLeaveLatD");
    EXPECT_EQ(Text(u"Lat_Minutes"), "0");
    EXPECT_TRUE(Disabled(u"Lat_Minutes"));
    // The other axis stays open, since 90 degrees of latitude says nothing about longitude.
    EXPECT_FALSE(Disabled(u"Lon_Minutes"));
    m_wizards->Cancel();
    m_root->FlushDeletions();
    Open(u"latlondlg_dms");
    Enter(u"Lon_Degrees", u"180", u"OnLeaveLonD");
    for (const char16_t* part : {u"Lon_Minutes", u"Lon_Seconds"}) {
        EXPECT_EQ(Text(part), "0") << Narrow(W(part));
        EXPECT_TRUE(Disabled(part)) << Narrow(W(part));
    }
    EXPECT_FALSE(Disabled(u"Lat_Seconds"));
    // A keypad device checks the page's own entry of that name whatever the source.
    m_root->touchScreen = 0;
    // Continues on the seconds page opened above. The handler gets no source widget, so it must
    // find the entry by name; 91 is over 90, so it is cleared and reported once.
    Find(u"Lat_Degrees")->SetText(W(u"91"));
    Function(u"OnLeaveLatD")(nullptr, Top());
    EXPECT_EQ(Text(u"Lat_Degrees"), "");
    EXPECT_EQ(TakeMessages().size(), 1u);
}

TEST_F(CoordinateEntryTest, TheFilterTakesBackWhatIsNoPartOfANumberAsItIsTyped) {
    Open(u"latlondlg_minute");
    // A trailing separator stays, because a fraction may follow: "4," is kept. A second one goes,
    // even of the other kind, so "12.5," falls back to "12.5".
    const struct {
        const char16_t* typed;
        std::string kept;
    } cases[] = {
        {u"12.", "12."}, {u"12..", "12."}, {u"12.5,", "12.5"}, {u"4,", "4,"},
        {u"4a", "4"},    {u"N", ""},       {u"7 ", "7"},       {u"", ""},
    };
    for (const auto& c : cases) {
        Enter(u"Lat_Minutes", c.typed);
        EXPECT_EQ(Text(u"Lat_Minutes"), c.kept) << Narrow(W(c.typed));
    }
}

TEST_F(CoordinateEntryTest, NextConvertsTheAxesPlacesThePointAndMovesOn) {
    m_root->touchScreen = 1;
    // Expected values are millionths of a degree, cut off and not rounded: 43 + 44.5/60 =
    // 43.7416666..., which gives 43741666. The first case is 43 + 44/60 + 21.5/3600 =
    // 43.7393055..., giving 43739305. South and West make the value negative, and parts left out
    // count as zero.
    const struct {
        const char16_t* page;
        std::vector<std::pair<const char16_t*, const char16_t*>> parts;
        const char16_t* northSouth;
        const char16_t* eastWest;
        int32_t latitude;
        int32_t longitude;
    } cases[] = {
        {u"latlondlg_dms",
         {{u"Lat_Degrees", u"43"},
          {u"Lat_Minutes", u"44"},
          {u"Lat_Seconds", u"21.5"},
          {u"Lon_Degrees", u"7"},
          {u"Lon_Minutes", u"25"},
          {u"Lon_Seconds", u"39.7"}},
         u"North",
         u"East",
         43739305,
         7427694},
        {u"latlondlg_dms",
         {{u"Lat_Degrees", u"45"}, {u"Lat_Minutes", u"30"}},
         u"South",
         u"East",
         -45500000,
         0},
        {u"latlondlg_degree", {{u"Lat_Degrees", u"51"}}, u"North", u"East", 51000000, 0},
        // Truncated toward zero before the sign: -0.1234567 is -123456. The entry focus leaves as the
        // page gives way is not checked by the next page's rules (no "whole degrees" message).
        {u"latlondlg_degree",
         {{u"Lat_Degrees", u"0.1234567"}, {u"Lon_Degrees", u"2,5"}},
         u"South",
         u"West",
         -123456,
         -2500000},
        {u"latlondlg_minute",
         {{u"Lat_Degrees", u"43"}, {u"Lat_Minutes", u"44,5"}},
         u"North",
         u"West",
         43741666,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(W(c.page)) + " " + std::to_string(c.latitude));
        Open(c.page);
        // No leave handler is called, so Next has to read and convert the raw texts by itself.
        for (const auto& [entry, text] : c.parts)
            Enter(entry, text);
        // Chosen in every case, because the hemispheres are stored and would otherwise carry over
        // from the case before.
        Choose(u"NorthSouthRadioGroup", c.northSouth);
        Choose(u"EastWestRadioGroup", c.eastWest);
        g_snaps.clear();
        Function(u"OnClickLatLonNext")(Find(u"Next"), Top());
        // Must stop the test on failure, since the lines below index the first record.
        ASSERT_EQ(g_snaps.size(), 1u);
        EXPECT_EQ(g_snaps[0].latitude, c.latitude);
        EXPECT_EQ(g_snaps[0].longitude, c.longitude);
        // The stop received this through RecordSnap, which shows that Next hands the wizard's own
        // stop to the snap.
        EXPECT_EQ(m_wizards->Stop.Latitude, c.latitude);
        EXPECT_EQ(TopName(), "confirm_destination");
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
        m_wizards->Cancel();
        m_root->FlushDeletions();
    }
}

TEST_F(CoordinateEntryTest, NextRefusesWhatNoCheckCaughtAndAPointWithoutARoad) {
    const std::string noData =
        "Trovela: No map data on the latitude and longitude you entered, please try again!";
    m_root->touchScreen = 1;
    // The field snaps tells the two refusals apart, as the message is the same: 0 means the entry
    // was rejected before any road search, 1 means the search ran and found nothing. The bounds
    // must be checked before conversion: 99999999999 reads as a valid number, but in millionths it
    // is far beyond a 32-bit integer.
    const struct {
        const char16_t* page;
        const char16_t* entry;
        const char16_t* text;
        int snap;
        size_t snaps;
    } cases[] = {
        // Entries never left (a touch screen checks at leaving only).
        {u"latlondlg_degree", u"Lat_Degrees", u"95", 1, 0},
        {u"latlondlg_degree", u"Lat_Degrees", u"99999999999", 1, 0},
        {u"latlondlg_dms", u"Lat_Minutes", u"75", 1, 0},
        {u"latlondlg_dms", u"Lon_Seconds", u"60", 1, 0},
        // (10, 10) lies in no road's reach.
        {u"latlondlg_degree", u"Lat_Degrees", u"10", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(W(c.text)));
        Open(c.page);
        Enter(c.entry, c.text);
        Enter(u"Lon_Degrees", u"10");
        g_snapResult = c.snap;
        g_snaps.clear();
        Function(u"OnClickLatLonNext")(Find(u"Next"), Top());
        EXPECT_EQ(g_snaps.size(), c.snaps);
        // Exactly one message, even where both an entry and the resulting axis are out of range.
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{noData});
        EXPECT_EQ(TopName(), Narrow(W(c.page))) << "the page stays";
        m_wizards->Cancel();
        m_root->FlushDeletions();
    }
}

TEST_F(CoordinateEntryTest, TheHemispheresAreKeptForTheNextTime) {
    // Zero selects North and East, so the test does not depend on what was stored before.
    Config_SetUserInt("LatLonInput", "NorthSouth", 0);
    Config_SetUserInt("LatLonInput", "EastWest", 0);
    Open(u"latlondlg_degree");
    QorWidget* eastWest = Find(u"EastWestRadioGroup");
    ASSERT_EQ(eastWest->GetRowCount(), 2);
    EXPECT_EQ(Narrow(eastWest->GetRowText(eastWest->GetSelectedIndex())), "East");
    EXPECT_FALSE(Disabled(u"Next"));
    Choose(u"EastWestRadioGroup", u"West");
    Choose(u"NorthSouthRadioGroup", u"South");
    // Read straight after the choice, with the page still open: the handler stores the row at once
    // and does not wait for Next.
    EXPECT_EQ(GetConfigStore()->GetInt("LatLonInput", "EastWest"), 1);
    EXPECT_EQ(GetConfigStore()->GetInt("LatLonInput", "NorthSouth"), 1);
    // A group without a choice holds Next back.
    eastWest->DataSource()->ClearSelection();
    // Clearing the selection is followed by the same handler a click would run, which works out
    // the state of Next again.
    Function(u"OnClickLatLonOrdinal")(eastWest, Top());
    EXPECT_TRUE(Disabled(u"Next"));
    m_wizards->Cancel();
    m_root->FlushDeletions();

    Open(u"latlondlg_dms");
    // Looked up again because the earlier pointer belonged to the page that was just closed.
    eastWest = Find(u"EastWestRadioGroup");
    QorWidget* northSouth = Find(u"NorthSouthRadioGroup");
    // West returns on a different format's page, so the formats share the setting. It also
    // survived the last handler call, made with nothing selected: an empty choice does not replace
    // the stored one.
    EXPECT_EQ(Narrow(eastWest->GetRowText(eastWest->GetSelectedIndex())), "West");
    EXPECT_EQ(Narrow(northSouth->GetRowText(northSouth->GetSelectedIndex())), "South");
    EXPECT_FALSE(Disabled(u"Next"));
    EXPECT_EQ(Text(u"Lat_Degrees"), "") << "every entry starts empty";
}

TEST_F(CoordinateEntryTest, TheGridPageWaitsForBothNumbersAndRefusesAnUnknownSquare) {
    Open(u"OSGrid");
    EXPECT_TRUE(Disabled(u"Next"));
    Enter(u"Grid_Square", u"TQ");
    // The northing goes in first, so a page that enabled Next on either number alone would be
    // caught here.
    Enter(u"Northing", u"800");
    EXPECT_TRUE(Disabled(u"Next")) << "no easting yet";
    Enter(u"Easting", u"300");
    EXPECT_FALSE(Disabled(u"Next"));

    // Both numbers are still filled in, so the refusal has to come from Next itself, and it comes
    // before any snap.
    Enter(u"Grid_Square", u"ZZ");
    Function(u"OnClickOSGridNext")(Find(u"Next"), Top());
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{"Grid reference: That is not a grid reference. Enter two "
                                       "square letters, then the easting and northing digits."});
    EXPECT_EQ(TopName(), "latlondlg_osgrid");
    EXPECT_TRUE(g_snaps.empty());

    // A reference goes on even where no road is near: the stop keeps the point.
    Enter(u"Grid_Square", u"tq");
    g_snapResult = 0;
    Function(u"OnClickOSGridNext")(Find(u"Next"), Top());
    int32_t lon = 0, lat = 0;
    // The expected point comes from the program's own converter, so this checks how the page
    // passes the reference on, not the conversion arithmetic. Lower-case "tq" must give the same
    // point as "TQ".
    ASSERT_EQ(Geo_ParseGridReference("TQ", "300", "800", &lon, &lat), GridReferenceResult::kConverted);
    ASSERT_EQ(g_snaps.size(), 1u);
    EXPECT_EQ(g_snaps[0].longitude, lon);
    EXPECT_EQ(g_snaps[0].latitude, lat);
    // RecordSnap leaves the stop alone when it returns 0, so these values can only have been set
    // by the page's side. The latitude and longitude pages differ here: without a road they stay
    // and show a message.
    EXPECT_EQ(m_wizards->Stop.Longitude, lon);
    EXPECT_EQ(m_wizards->Stop.Latitude, lat);
    EXPECT_EQ(TopName(), "confirm_destination");
    m_wizards->Cancel();
    m_root->FlushDeletions();

    // The coordinate menu's own grid button starts on the grid page.
    // (A button of that name stands for the menu's, whose page depends on the map's region.)
    QorWidget* menu = m_root->ShowDialog(W(u"latlon_format"), false);
    ASSERT_NE(menu, nullptr);
    QorWidget* menuButton = menu->FindChild(W(u"OSGrid"), true);
    ASSERT_NE(menuButton, nullptr);
    Function(u"ShowLatLonWizard")(menuButton, nullptr);
    EXPECT_EQ(TopName(), "latlondlg_osgrid");
}

} // namespace
