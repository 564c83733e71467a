// The routing profiles' pages and the "Routing" wizard of the project's own documents on an 800 x 480
// screen over the real trip module (its profiles in a temporary save folder) and the real list factory,
// driven by pointer presses and typed characters as the window delivers them: a new truck profile walked
// through the wizard and saved under a name, the profile list's buttons, the dimension entry in both
// units, the restriction rows, the RV height and the road speeds in kilometres. The pages' pictures go to
// the gallery.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppHub.h"
#include "app_windows/settings/RoutingProfilePages.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/settings/tests/SettingsPageFixture.h"
#include "config/ConfigStore.h"
#include "platform/fs/DeviceFiles.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"

namespace {

using namespace settingstest;

// The event type under which Type sends a character to the top dialog.
constexpr uint32_t kCharacter = 31;
constexpr int32_t kYes = 6;
constexpr int32_t kNo = 7;

// The prepared answer and a record of the texts asked. An empty record shows that a page acted, or
// declined to act, without asking.
struct Question {
    int32_t answer = kYes;
    std::vector<std::string> asked;
};
// Global because the question hook is a plain function without a context argument. The fixture's
// constructor resets it, so no answer or text carries over between tests.
Question g_question;

int32_t AnswerQuestion(const CWideString& text, const CWideString&) {
    g_question.asked.push_back(CWideString(text).GetNarrowText());
    return g_question.answer;
}

// The program's factory's source for its names, a plain list for static rows.
int32_t AnswerFromFactory(uint32_t, CEventPayload* payload) {
    // The cast is unchecked and relies on this callback being registered for the data source
    // request event alone. The answer travels back in the request's result, and the callback
    // itself returns 0 in every case.
    auto* request = static_cast<DataSourceRequest*>(payload);
    if (request == nullptr) return 0;
    request->result = MakeListDataSource(request->name);
    if (request->result == nullptr) request->result = HeapNew<ItemListDataSource>(HeldRowsSource::kNoModuleEvent);
    return 0;
}

// Opens the real pages and drives them by taps and characters, then checks three places: the
// widgets, the current trip's options and the files in the save folder. Trip, region, bus
// callbacks and question hook are shared, so constructor and destructor take and return them in
// pairs.
class RoutingProfilePagesTest : public SettingsPageTest {
protected:
    RoutingProfilePagesTest()
        : SettingsPageTest({"settings_routing_profile", "settings_routing_profile_edit", "routing_vehicle",
                            "routing_truck_dimensions", "routing_rv_dimensions", "routing_input_dimensions",
                            "routing_truck_hazmat", "routing_tolls", "routing_more_options", "routing_avoid_favor",
                            "routing_truck_warnings", "routing_route_options", "routing_save_profile", "guidata",
                            "ui_ds", "styles_datasource", "wizmgr", "guimain", "keyboard"}) {
        // The routing lists are the program's, not plain lists.
        GetEventBus()->RemoveCallback(&settingstest::AnswerSourceRequest);
        // The base fixture's own answerer was removed first, so a request has one answerer here.
        // The destructor removes this one again.
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerFromFactory, &request, 1);
        g_question = Question{};
        SetRoutingProfileQuestion(&AnswerQuestion);
        TripModule::Instance().AddRef();
        RegionModule::Instance().AddRef();
        m_region = GetRegionTables();
        // Read before SetRegion below overwrites it; the destructor puts this value back.
        if (m_region != nullptr) m_savedRegion = m_region->currentRegion.load();
        SetRegion(1);
        // Needs the trip module held above, and fills the profile list that the pages show.
        Trips()->ScanProfiles();
    }
    // The pages go first, while the modules they read from are still referenced. The region is
    // restored before its module is released, since m_region points into that module's tables.
    ~RoutingProfilePagesTest() override {
        DeleteRoot();
        WizMgr::DeleteInstance();
        DeleteAppHub();
        if (m_region != nullptr) m_region->currentRegion.store(m_savedRegion);
        RegionModule::Instance().Release();
        TripModule::Instance().Release();
        SetRoutingProfileQuestion(nullptr);
        GetEventBus()->RemoveCallback(&AnswerFromFactory);
    }
    // Updates the screen and then carries out the postponed deletions, so that the next lookup
    // finds the current widgets and not those of a page that has closed.
    void Settle() {
        m_root->UpdateScreen();
        m_root->FlushDeletions();
    }
    void OpenPage(const char16_t* name) {
        Open(name);
        Settle();
    }
    static TripManager* Trips() { return Trip_GetManager(); }
    static CTrip* Trip() { return Trips()->GetTrip(TripManager::kCurrentTrip); }
    void SetRegion(int32_t region) {
        if (m_region != nullptr) m_region->currentRegion.store(region);
    }
    // The row whose value is given, pressed.
    void TapValue(const char16_t* list, int32_t value) {
        // Rows are found by value because order and value differ: "Truck" is the first row of the
        // vehicle list but has value 3. A failed assertion leaves only this helper and the test
        // runs on, so callers check the resulting option or page themselves.
        QorWidget* widget = Child(list);
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(widget->DataSource(), nullptr);
        const int32_t row = widget->FindRowByValue(value);
        ASSERT_GE(row, 0) << "value " << value << " in " << Narrow(W(list));
        Tap(widget->DataSource()->GetRowWidget(uint32_t(row)));
    }
    // Characters as the window posts them, to the top dialog's captured entry.
    void Type(const std::u16string& text) {
        // One event for each character, settled in between, so that a page can react to every
        // keystroke, for instance by enabling Next.
        for (char16_t c : text) {
            Top()->HandleEvent(UIEvent{kCharacter, 0, int32_t(c), 0, WidgetPoint{0, 0}});
            Settle();
        }
    }
    void Replace(const char16_t* entry, const std::u16string& text) {
        // The tap comes first because it gives the entry the capture; characters go to whichever
        // entry holds it. The old text is then cleared, as typing alone would add to it.
        Tap(entry);
        Child(entry)->SetText(CWideString());
        Type(text);
    }
    // Returns row values, not row indices. A missing list or source also gives an empty result.
    std::vector<int32_t> ChosenValues(const char16_t* list) {
        std::vector<int32_t> values;
        QorWidget* widget = Child(list);
        UIDataSource* source = widget != nullptr ? widget->DataSource() : nullptr;
        for (int32_t i = 0; source != nullptr && i < int32_t(source->RowCount()); ++i)
            if (source->IsSelected(i)) values.push_back(widget->GetRowValue(i));
        return values;
    }
    // A missing widget counts as disabled here and as not shown in Shown, so neither helper needs
    // a null check by its callers.
    bool Disabled(const char16_t* name) {
        QorWidget* widget = Child(name);
        return widget == nullptr || widget->TestState(WidgetState::kDisabled, false);
    }
    bool Shown(const char16_t* name) {
        QorWidget* widget = Child(name);
        return widget != nullptr && widget->TestState(WidgetState::kVisible, true);
    }
    std::string Text(const char16_t* name) {
        QorWidget* widget = Child(name);
        // "(none)" keeps a missing widget apart from one whose text is empty.
        return widget != nullptr ? Narrow(widget->Text()) : std::string("(none)");
    }
    // A file of the save folder, on the device's disk.
    static std::string SavePath(const std::string& name) {
        char folder[512] = {};
        // The name is appended to the folder as it stands, so the configured folder has to end
        // with its separator. The device path is then translated to the path on the host, where
        // the tests open the file.
        GetConfigStore()->GetDirectory("LRSaveDir", folder, sizeof folder, true);
        std::string host;
        platform::fs::ToHostPath((std::string(folder) + name).c_str(), &host);
        return host;
    }
    static bool SavedFile(const std::string& name) {
        struct stat info {};
        return stat(SavePath(name).c_str(), &info) == 0;
    }
    static std::string ReadSaved(const std::string& name) {
        // Opened in binary so that two readings can be compared byte for byte. A file that cannot
        // be opened reads as an empty string.
        std::FILE* file = std::fopen(SavePath(name).c_str(), "rb");
        std::string bytes;
        if (file == nullptr) return bytes;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, n);
        std::fclose(file);
        return bytes;
    }
    static std::string Active() { return Narrow(Trips()->GetActiveProfile()->name); }
    static int32_t Option(int32_t id) { return Trip()->GetOption(id); }
    static std::string Stored(const char* section, const char* key) {
        return Narrow(Config_GetStringObject(section, key));
    }
    // A saved profile of that vehicle and routing type, the trips back at the defaults afterwards.
    void SaveProfileOf(const char16_t* name, int32_t vehicle) {
        // The vehicle is set on the current trip, since a profile is saved from there. Loading
        // "Default" afterwards keeps that vehicle from being mistaken for something a page or a
        // later load did.
        Trip()->SetOption(TripOption::kVehicleType, vehicle);
        ASSERT_EQ(Trips()->SaveProfile(W(name)), 1);
        Trips()->LoadProfile(W(u"Default"));
    }
    // The wizard from the profile page's New to its vehicle page.
    void StartNewProfile() {
        OpenPage(u"settings_routing_profile");
        Tap(u"NewProfile");
        ASSERT_EQ(TopName(), "routing_vehicle");
    }
    region::RegionTables* m_region = nullptr;
    int32_t m_savedRegion = 0;
};

// The truck takes the long way through the wizard, with the dimension and hazmat pages. Each Next
// writes the page's choice into the current trip, and the last one saves the trip under the typed
// name.
TEST_F(RoutingProfilePagesTest, ANewTruckProfileWalksTheWizardAndIsSavedUnderItsName) {
    StartNewProfile();
    EXPECT_EQ(Text(u"HeaderBar"), "Routing - New profile");
    EXPECT_EQ(RowTexts(u"vehicletype"),
              (std::vector<std::string>{"Truck", "Car", "Motorcycle", "Bicycle", "Walking", "RV"}));
    // Inside the wizard the page shows the wizard's buttons in place of its own controls; opened
    // alone it is the other way round.
    EXPECT_TRUE(Shown(u"WizBtns"));
    EXPECT_FALSE(Shown(u"Page_Controls"));
    EXPECT_TRUE(Disabled(u"Back")) << "the first page: Cancel leads out";
    TapValue(u"vehicletype", 3);
    Draw("routing_vehicle_800x480.png");
    Tap(u"Next");
    ASSERT_EQ(TopName(), "routing_truck_dimensions");
    // Tapping the row only chooses it. The trip is checked after Next, which is what writes the
    // option.
    EXPECT_EQ(Option(TripOption::kVehicleType), 3);

    // 13 ft 6 in in miles: two entries, feet and inches.
    Tap(u"MaxHeightButton");
    ASSERT_EQ(TopName(), "routing_input_dimensions");
    EXPECT_EQ(Text(u"HeaderBar"), "Routing - Height");
    Replace(u"InputMajor", u"13");
    Replace(u"InputMinor", u"6");
    EXPECT_TRUE(Shown(u"InputMinor"));
    EXPECT_EQ(Text(u"LabelMajor"), "ft");
    EXPECT_EQ(Text(u"LabelMinor"), "in");
    Draw("routing_input_dimensions_800x480.png");
    Tap(u"Ok");
    ASSERT_EQ(TopName(), "routing_truck_dimensions");
    int32_t feet = 0, inches = 0;
    // Height is one option entered in two parts. GetDimension splits it again, so 13 and 6 must
    // come back exactly, without a carry or a rounding step between them.
    Trip()->GetDimension(TripOption::kHeight, &feet, &inches);
    EXPECT_EQ(feet, 13);
    EXPECT_EQ(inches, 6);
    Tap(u"MaxHeightButton");
    EXPECT_EQ(Text(u"InputMajor"), "13") << "the entry opens with the stored height";
    EXPECT_EQ(Text(u"InputMinor"), "6");
    Tap(u"Close");
    Tap(u"Next");

    ASSERT_EQ(TopName(), "routing_truck_hazmat");
    EXPECT_EQ(RowTexts(u"hazmat").size(), 4u) << "outside regions 3 and 4: the four common classes";
    TapValue(u"hazmat", 2);
    Tap(u"Next");
    EXPECT_EQ(Option(TripOption::kHazType), 2);
    ASSERT_EQ(TopName(), "routing_tolls");
    Tap(u"Next");
    ASSERT_EQ(TopName(), "routing_more_options");
    // The rows of this list carry the option's id as their value, so the id finds the row.
    TapValue(u"routingoptions", TripOption::kRestrTrucks);
    Tap(u"Next");
    ASSERT_EQ(TopName(), "routing_avoid_favor");
    Tap(u"Next");
    ASSERT_EQ(TopName(), "routing_route_options");
    EXPECT_EQ(RowTexts(u"routingtype"), (std::vector<std::string>{"Quickest for trucks", "Shortest"}));
    TapValue(u"routingtype", 1);
    Tap(u"Next");
    ASSERT_EQ(TopName(), "routing_save_profile") << "a new profile goes on to its name";
    EXPECT_TRUE(Disabled(u"Next")) << "no name yet";
    Tap(u"profilename");
    Type(u"Lorry");
    EXPECT_FALSE(Disabled(u"Next"));
    Tap(u"Next");

    EXPECT_EQ(TopName(), "settings_routing_profile") << "the wizard ends on the profile page";
    // The wizard's mark for a new profile must be cleared at the end, or a later walk through
    // these pages would still count as one.
    EXPECT_EQ(WizMgr::Instance()->NewRoutingProfile, 0);
    // A named profile is stored as two files that start with its name.
    EXPECT_TRUE(SavedFile("Lorry_trip.dat"));
    EXPECT_TRUE(SavedFile("Lorry_stop.dat"));
    EXPECT_EQ(Stored("User Settings", "ActiveProfileName"), "Lorry");
    EXPECT_EQ(RowTexts(u"Profile_Select"), (std::vector<std::string>{"Default", "Lorry"}));
    EXPECT_EQ(Child(u"Profile_Select")->GetSelectedIndex(), 1) << "the new profile chosen as the active one";
    EXPECT_FALSE(Disabled(u"DeleteProfile"));
    // The profile reads back as saved after the defaults were loaded.
    Trips()->LoadProfile(W(u"Default"));
    // With the defaults loaded the vehicle is 0, so the 3 read below must come from the saved
    // files and not from what the wizard left in memory.
    EXPECT_EQ(Option(TripOption::kVehicleType), 0);
    ASSERT_EQ(Trips()->LoadProfile(W(u"Lorry")), 1);
    EXPECT_EQ(Option(TripOption::kVehicleType), 3);
    EXPECT_EQ(Option(TripOption::kHazType), 2);
    EXPECT_EQ(Option(TripOption::kRouteType), 1);
    EXPECT_EQ(Option(TripOption::kRestrTrucks), 0) << "the ticked row keeps to roads open to trucks";
}

// Follows the list's buttons as the chosen row changes: load, edit and delete act on the chosen
// row, which need not be the active profile.
TEST_F(RoutingProfilePagesTest, TheListMarksTheActiveProfileAndDefaultCannotBeDeleted) {
    SaveProfileOf(u"Lorry", 3);
    Trips()->SetActiveProfile(W(u"Lorry"));
    OpenPage(u"settings_routing_profile");
    EXPECT_EQ(RowTexts(u"Profile_Select"), (std::vector<std::string>{"Default", "Lorry"}));
    EXPECT_EQ(ChosenValues(u"Profile_Select"), std::vector<int32_t>{1}) << "the active row is chosen";
    EXPECT_FALSE(Disabled(u"DeleteProfile"));
    Draw("settings_routing_profile_800x480.png");

    // "Default" loads and edits, but is never deleted.
    TapValue(u"Profile_Select", 0);
    EXPECT_TRUE(Disabled(u"DeleteProfile"));
    Tap(u"LoadProfile");
    EXPECT_EQ(Active(), "Default");
    EXPECT_EQ(Option(TripOption::kVehicleType), 0);
    // The button is disabled, so the tap must not even lead to the question.
    Tap(u"DeleteProfile");
    EXPECT_TRUE(g_question.asked.empty());
    Tap(u"EditProfile");
    ASSERT_EQ(TopName(), "settings_routing_profile_edit");
    EXPECT_EQ(Text(u"HeaderBar"), "Routing - Default");
    EXPECT_EQ(RowTexts(u"ProfileOptions"),
              (std::vector<std::string>{"Road speeds", "Toll roads", "Restrictions", "Routing type"}));
    Tap(u"Close");
    ASSERT_EQ(TopName(), "settings_routing_profile");

    // Delete asks first: No keeps it, Yes deletes and chooses the row above.
    QorWidget* list = Child(u"Profile_Select");
    // Row 1 is "Lorry". It has to be chosen again, because "Default" was the chosen row when the
    // edit page was opened.
    Tap(list->DataSource()->GetRowWidget(1));
    g_question.answer = kNo;
    Tap(u"DeleteProfile");
    // Comparing the whole record also shows that the question was asked once only.
    EXPECT_EQ(g_question.asked, std::vector<std::string>{"Are you sure?"});
    EXPECT_TRUE(SavedFile("Lorry_trip.dat"));
    g_question.answer = kYes;
    Tap(u"DeleteProfile");
    EXPECT_FALSE(SavedFile("Lorry_trip.dat"));
    EXPECT_EQ(RowTexts(u"Profile_Select"), std::vector<std::string>{"Default"});
    // With its row gone the choice moves to row 0, which is "Default", and that is why the delete
    // button is disabled again.
    EXPECT_EQ(Child(u"Profile_Select")->GetSelectedIndex(), 0);
    EXPECT_TRUE(Disabled(u"DeleteProfile"));
    // With no page below it, leaving the profile page empties the screen, and the top name is
    // empty.
    Tap(u"cancel");
    EXPECT_EQ(TopName(), "") << "Back leads out";
}

TEST_F(RoutingProfilePagesTest, AnExistingNameIsAskedForAndARefusedNameIsNeverSaved) {
    // The file of "Default", read before anything happens. The comparison at the end shows that
    // the refused replacement did not touch it.
    const std::string defaultTrips = ReadSaved("usertrip.dat");
    StartNewProfile();
    // Vehicle 0 skips the dimension and hazmat pages: the wizard goes from the vehicle straight to
    // the tolls.
    TapValue(u"vehicletype", 0);
    Tap(u"Next");
    for (const char* page :
         {"routing_tolls", "routing_more_options", "routing_avoid_favor", "routing_route_options"}) {
        ASSERT_EQ(TopName(), page);
        Tap(u"Next");
    }
    ASSERT_EQ(TopName(), "routing_save_profile");
    // Names that would name another file, and a long one cut at the entry's room.
    for (const std::u16string& name : {std::u16string(u"a/b"), std::u16string(u"..x"), std::u16string(u"c:x"),
                                       std::u16string(u"back\\slash")}) {
        Replace(u"profilename", name);
        EXPECT_TRUE(Disabled(u"Next")) << Narrow(W(name.c_str()));
        // The save is called directly, past the disabled button, to show that it refuses such a
        // name by itself and does not depend on the button's state.
        SaveRoutingSettings(nullptr, Top());
        EXPECT_EQ(TopName(), "routing_save_profile") << "refused: nothing saved, the page stays";
    }
    Replace(u"profilename", std::u16string(80, u'x'));
    // 80 characters typed, 31 kept: the entry drops what goes beyond its room.
    EXPECT_EQ(Text(u"profilename").size(), 31u);
    // "default" in any case is the existing "Default": asked, No keeps its files and the page.
    Replace(u"profilename", u"dEfAuLt");
    g_question.answer = kNo;
    Tap(u"Next");
    // The record holds this one question, so none of the refused names before it got as far as
    // being asked about.
    EXPECT_EQ(g_question.asked, std::vector<std::string>{"A profile of this name exists. Replace it?"});
    EXPECT_EQ(TopName(), "routing_save_profile");
    EXPECT_EQ(ReadSaved("usertrip.dat"), defaultTrips);
    EXPECT_EQ(Trips()->ProfileCount(), 1u);
    Tap(u"Cancel");
    EXPECT_EQ(TopName(), "settings_routing_profile");
}

// The wizard writes into the current trip page by page, so cancelling cannot just close it: the
// active profile has to be loaded again to undo what Next has already stored.
TEST_F(RoutingProfilePagesTest, CancellingTheWizardBringsBackTheActiveProfile) {
    SaveProfileOf(u"Van", 1);
    ASSERT_EQ(Trips()->LoadProfile(W(u"Van")), 1);
    OpenPage(u"settings_routing_profile");
    QorWidget* list = Child(u"Profile_Select");
    Tap(list->DataSource()->GetRowWidget(1));
    Tap(u"EditProfile");
    ASSERT_EQ(TopName(), "settings_routing_profile_edit");
    // Calls the button's handler directly; it starts the wizard from the edit page for a profile
    // that exists, so the header shows "Van" and not "New profile".
    OnClickRoutingSettingsBtn(nullptr, Top());
    Settle();
    ASSERT_EQ(TopName(), "routing_vehicle");
    EXPECT_EQ(Text(u"HeaderBar"), "Routing - Van");
    TapValue(u"vehicletype", 8);
    Tap(u"Next");
    // The choice is in the trip already, although nothing has been saved. This is the change that
    // Cancel must take back.
    EXPECT_EQ(Option(TripOption::kVehicleType), 8);
    Tap(u"Cancel");
    EXPECT_EQ(Option(TripOption::kVehicleType), 1) << "the profile named by ActiveProfileName again";
    EXPECT_EQ(Active(), "Van");
    // Cancel returns to the page the wizard was started from, here the edit page.
    EXPECT_EQ(TopName(), "settings_routing_profile_edit");
}

TEST_F(RoutingProfilePagesTest, DimensionsInRegionThreeAndTextsThatAreNoNumber) {
    SetRegion(3);
    Config_SetUserInt("User Settings", "DistUnits", 1);
    // The units are taken for the trip of the current view, so DistUnits alone would not turn the
    // pages metric.
    GetAppHub()->GetCurrentView()->tripId = Trips()->CurrentTripId();
    Trip()->SetOption(TripOption::kVehicleType, 3);
    OpenPage(u"routing_truck_dimensions");
    EXPECT_TRUE(Shown(u"Page_Controls")) << "alone: Back and OK";
    Tap(u"TotalWeightButton");
    ASSERT_EQ(TopName(), "routing_input_dimensions");
    EXPECT_FALSE(Shown(u"InputMinor")) << "a weight in region 3 is one decimal entry";
    // The comma is the decimal separator here, and the entry shows the weight with a comma again
    // when it is reopened.
    Replace(u"InputMajor", u"12,5");
    Tap(u"Ok");
    Tap(u"TotalWeightButton");
    EXPECT_EQ(Text(u"InputMajor"), "12,5");
    const int32_t kept = Option(TripOption::kWeight);
    // No number, a negative one and one that is too large. The save is called directly and leaves
    // the page open, so the texts can follow one another without opening the entry again.
    for (const char16_t* bad : {u"abc", u"-4", u"99999999"}) {
        Replace(u"InputMajor", bad);
        SaveRoutingVehicleDims(nullptr, Top());
        EXPECT_EQ(Option(TripOption::kWeight), kept) << Narrow(W(bad));
    }
    // Only "12,5" of this text is read. That equals the weight already stored, so the option does
    // not change even though the text is accepted.
    Replace(u"InputMajor", u"12,5,3");
    SaveRoutingVehicleDims(nullptr, Top());
    EXPECT_EQ(Option(TripOption::kWeight), kept) << "read up to the second separator: 12.5";
    Tap(u"Close");
    // Two entries: a text that is no number in either keeps the length; a negative one is refused.
    Tap(u"TotalLengthButton");
    // Unlike the weight, a length keeps two entries in metric units, metres and centimetres.
    ASSERT_TRUE(Shown(u"InputMinor"));
    const int32_t length = Option(TripOption::kLength);
    for (const std::pair<const char16_t*, const char16_t*>& bad :
         std::vector<std::pair<const char16_t*, const char16_t*>>{
             {u"abc", u"x"}, {u"-4", u"0"}, {u"99999999", u"0"}}) {
        Replace(u"InputMajor", bad.first);
        Replace(u"InputMinor", bad.second);
        SaveRoutingVehicleDims(nullptr, Top());
        EXPECT_EQ(Option(TripOption::kLength), length) << Narrow(W(bad.first));
        // Starting from -1 makes the checks below fail if GetDimension does not fill in both
        // parts.
        int32_t metres = -1, centimetres = -1;
        Trip()->GetDimension(TripOption::kLength, &metres, &centimetres);
        EXPECT_GE(metres, 0);
        EXPECT_GE(centimetres, 0);
    }
}

TEST_F(RoutingProfilePagesTest, RestrictionRowsHeightRowsAndSpeedsInKilometres) {
    SetRegion(4);
    Trip()->SetOption(TripOption::kVehicleType, 3);
    // A starting state in which the stored value and the shown tick differ: the 53-foot option is
    // 1, but its row depends on the national network, which is 0.
    Trip()->SetOption(TripOption::kNationalNetwork, 0);
    Trip()->SetOption(TripOption::kFiftyThreeFootRouting, 1);
    Trip()->SetOption(TripOption::kRestrTrucks, 0);
    Trip()->SetOption(TripOption::kBordersOpen, 0);
    OpenPage(u"routing_more_options");
    QorWidget* list = Child(u"routingoptions");
    ASSERT_EQ(list->GetRowCount(), 5);
    QorWidget* footRow = list->DataSource()->GetRowWidget(uint32_t(list->FindRowByValue(24)));
    EXPECT_TRUE(footRow->TestState(WidgetState::kDisabled, false)) << "no national network: no 53-foot row";
    EXPECT_EQ(ChosenValues(u"routingoptions"), std::vector<int32_t>{11})
        << "the 53-foot row unticked; RestrTrucks 0 ticks its row";
    // Ticking the national network enables the 53-foot row at once, before anything is saved.
    // Values 23, 24 and 11 are the option ids of the three rows tapped here.
    TapValue(u"routingoptions", 23);
    EXPECT_FALSE(footRow->TestState(WidgetState::kDisabled, false));
    TapValue(u"routingoptions", 24);
    TapValue(u"routingoptions", 11);
    // Outside the wizard the save writes and leaves the page where it is.
    SaveRoutingSettings(nullptr, Top());
    EXPECT_EQ(TopName(), "routing_more_options");
    EXPECT_EQ(Option(TripOption::kNationalNetwork), 1);
    EXPECT_EQ(Option(TripOption::kFiftyThreeFootRouting), 1);
    // This row is the opposite of its option: ticked is 0 and unticked is 1. The tap above
    // unticked it, so the save writes 1.
    EXPECT_EQ(Option(TripOption::kRestrTrucks), 1) << "unticked: trucks' restrictions may be passed";
    Tap(u"Close");

    const struct {
        int32_t stored;
        int32_t row;
    } heights[] = {{150, 1}, {156, 2}, {140, 0}, {0, 0}};
    // 150 and 156 have rows of their own, 1 and 2. The other stored values tried, 140 and 0, both
    // show row 0.
    for (const auto& h : heights) {
        Trip()->SetOption(TripOption::kRVHeightRestr, h.stored);
        OpenPage(u"routing_rv_dimensions");
        EXPECT_EQ(ChosenValues(u"rvheightrestriction"), std::vector<int32_t>{h.row}) << h.stored;
        Tap(u"Close");
    }
    OpenPage(u"routing_rv_dimensions");
    TapValue(u"rvheightrestriction", 2);
    Tap(u"Ok");
    // The reverse of the mapping above: row 2 is saved as 156, not as its index.
    EXPECT_EQ(Option(TripOption::kRVHeightRestr), 156);

    Config_SetUserInt("User Settings", "DistUnits", 1);
    GetAppHub()->GetCurrentView()->tripId = Trips()->CurrentTripId();
    OpenPage(u"routing_avoid_favor");
    // Index i is (i + 1) x 10 km/h, so the seven rows run from 10 to 70.
    EXPECT_EQ(RowTexts(u"freeways_speed"),
              (std::vector<std::string>{"10", "20", "30", "40", "50", "60", "70"}));
    // A row's value is its index and not its speed: row 6 reads "70" but has value 6, and that
    // index is what the speed bindings take.
    EXPECT_EQ(Child(u"local_streets_speed")->GetRowValue(6), 6);
}

} // namespace
