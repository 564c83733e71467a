// The favourites and recent-stops screens over the program's own documents (content/ui) and the real
// stop lists, saved in a temporary device's "LRSaveDir", with the message box's answer scripted: a
// favourite chosen from the main menu's wizard reaches the confirmation with its name and, past it, the
// trip's hand-over; the buttons follow the list and the selection; deleting, clearing and saving an
// edited favourite change the lists only on Yes and as the favourites' rules say.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/AppTripOps.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/AddressWizard.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/destinations/FavoriteScreens.h"
#include "app_windows/driving/RouteScreens.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/GeoMath.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/GeoModule.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "trip/tests/KeptModules.h"

namespace {

using uitest::Narrow;
using uitest::W;

// What the scripted message box answers and what it was last asked. SetUp puts it back to Yes with
// no questions asked, so a test that refuses must set the answer itself, and may change it between
// two presses.
struct Question {
    int32_t answer = kMessageBoxYes;
    int asked = 0;
    std::string text;
    std::string title;
} g_question;

// Installed through SetFavouriteQuestion in place of a real box, so a handler that asks gets its
// answer at once. The count grows with each question, while text and title hold just the latest
// one.
int32_t Answer(const char16_t* text, const char* title) {
    ++g_question.asked;
    CWideString t;
    t.Assign(text);
    g_question.text = Narrow(t);
    g_question.title = title;
    return g_question.answer;
}

// Shared by the whole process because the hand-over is a plain function pointer without a context;
// SetUp sets it back to 0.
int g_handedOver = 0;
// Takes the place of the route screens at the end of the wizard. Both arguments are ignored and 0
// is returned, so nothing behind the hand-over runs and a test can count the calls.
int32_t RecordHandOver(int32_t, int32_t) {
    ++g_handedOver;
    return 0;
}

// Every delivery of event 133.
class ChangeCounter final : public CEventListener {
public:
    // Subscribed from construction to destruction, so the count covers just that span. A test
    // makes it after filling its lists, or the adds could be counted too.
    ChangeCounter() : CEventListener(kEventStopListChanged, 0) { Subscribe(); }
    ~ChangeCounter() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        ++count;
        return 0;
    }
    int count = 0;
};

// A file that can't be opened gives an empty string and no failure here; a wrong name first shows
// when the document is used.
std::string ReadContent(const std::string& name) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/ui/" + name + ".cfg");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Coordinates are longitude first, in millionths of a degree: 7427700 is 7.4277 east. At most
// kNameUnits - 1 units of the name are copied and no terminator is written, so the end of the name
// rests on ResetStopRecord having run first.
StopRecord Stop(const std::u16string& name, int32_t lon, int32_t lat, uint8_t code = kStopCodeOrdinary) {
    StopRecord stop;
    ResetStopRecord(&stop);
    for (size_t i = 0; i < name.size() && i < size_t(StopRecord::kNameUnits - 1); ++i)
        stop.Name[i] = name[i];
    stop.Longitude = lon;
    stop.Latitude = lat;
    stop.Code = code;
    return stop;
}

std::string NameOf(const StopRecord& stop) {
    CWideString s;
    s.Assign(stop.Name);
    return Narrow(s);
}

// The names of a list in its order.
std::vector<std::string> Names(int32_t n) {
    std::vector<std::string> names;
    // A list that can't be had reads the same as an empty one, so an empty result alone doesn't
    // prove that the list exists.
    StopList* list = StopList_Get(n);
    for (uint32_t i = 0; list != nullptr && i < list->Count(); ++i) {
        StopRecord stop;
        list->GetStop(int32_t(i), &stop);
        names.push_back(NameOf(stop));
    }
    return names;
}

// Drives the screens as the documents do: Show or a wizard function opens a page, Select marks a
// row, and Run calls the handler a button would name. Results are read back from the widgets, from
// m_wizards->Stop and from the stop lists. The lists and managers are process-wide, so SetUp and
// TearDown must stay a matching pair.
class FavoriteScreensTest : public apptest::AppTest {
protected:
    void SetUp() override {
        // The store and the device root go in before anything else, so that the settings and files
        // written below belong to this test and not to the one before.
        SetConfigStoreInstance(m_store.get());
        platform::fs::SetDeviceRoot(m_dir.Path());
        // The lists are the program's, made once for the process in the device's "\save"; each test
        // starts them empty in its own device.
        Config_SetUserString("Directories", "LRSaveDir", "\\save");
        Config_SetUserString("Directories", "DavodCacheDir", "\\davod");
        // The two files have no content; they are there for the folders that the settings above
        // name.
        m_dir.Write("save/keep", "");
        m_dir.Write("davod/keep", "");
        for (int32_t n = 0; n < StopList::kListCount; ++n)
            StopList_Clear(n);
        // The pages a test opens must be in this list, along with the shared documents they draw
        // on; a new page under test needs its name added here.
        std::vector<packwriter::Entry> documents;
        for (const char* name :
             {"wizmgr", "guidata", "guimain", "ui_ds", "keyboard", "styles_scrollbars", "styles_group",
              "favoritedlg", "ota_favoritedlg", "settings_favorites", "settings_favorites_edit",
              "popup_favoriteoptions", "recentstopsdlg", "ota_recentstopsdlg", "confirm_destination"})
            documents.push_back({name, ReadContent(name)});
        Root(documents);
        RegisterAppWidgets();
        RegisterListDataSources(GetDataSourceMgr());
        RegisterDestinationScreens();
        RegisterRouteScreens();
        // Past the confirmation the route screens take the stop: counted here.
        SetWizardStopHandOver(&RecordHandOver);
        // Functions are registered above and bound here, in two passes over the same root. Run
        // later looks them up by name in m_root, so a screen whose registration is left out fails
        // there with the function's name.
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        RegisterAppEventHandler();
        g_question = Question{};
        g_handedOver = 0;
        SetFavouriteQuestion(&Answer);
        m_wizards = WizMgr::Instance();
        // A failure here still leads to TearDown, which is why that checks m_wizards before using
        // it.
        ASSERT_NE(m_wizards, nullptr);
    }
    // Goes from the outside in: the scripted answer, the running wizard, the open dialogs, then
    // the handlers and tables, and the root near the end. Wizard and dialogs are closed while the
    // root and the handlers they may call still exist.
    void TearDown() override {
        SetFavouriteQuestion(nullptr);
        if (m_wizards != nullptr && m_wizards->IsRunning(CWideString())) m_wizards->Cancel();
        // The last dialog goes first, and the count is read again each round because closing one
        // changes it. The loop ends only because CloseDialog takes the dialog out of the root's
        // list.
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(m_root->DialogCount() - 1), 1, 0);
        RemoveAppEventHandler();
        SetWizardStopHandOver(nullptr);
        // Each owner's function table is replaced by an empty one, so no registration made in
        // SetUp is left for the next test.
        for (UIOwner owner : {UIOwner::kFavourites, UIOwner::kDestinationLaunchers, UIOwner::kAddressWizard,
                              UIOwner::kRouteScreens})
            SetOwnerUIFunctions(owner, nullptr, 0);
        WizMgr::DeleteInstance();
        DestroySettingBindingTable();
        DeleteDataSourceMgr();
        HeapDelete(m_root);
        // Nulled so that nothing run after this, AppTest::TearDown included, can reach the deleted
        // root.
        m_root = nullptr;
        AppTest::TearDown();
    }

    // Calls a handler by its registered name, as a button press would. Without a dialog the
    // topmost one is passed, looked up at the moment of the call; a test that means a page which
    // may not be on top must pass it. An unknown name fails the test and returns 0 instead of
    // calling through null.
    int32_t Run(const char16_t* name, QorWidget* source = nullptr, QorWidget* dialog = nullptr) {
        UIFunction f = m_root->GetUIFunction(W(name));
        EXPECT_NE(f, nullptr) << Narrow(W(name));
        return f != nullptr ? f(source, dialog != nullptr ? dialog : Top()) : 0;
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    // No dialog reads as an empty name, so a comparison fails with a readable message instead of a
    // crash.
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : ""; }
    QorWidget* Show(const char16_t* name) { return m_root->ShowDialog(W(name), false); }
    // Null in, null out: a page that never opened can be searched without a check, and the helpers
    // below deal with the null.
    static QorWidget* In(QorWidget* dialog, const char16_t* name) {
        return dialog != nullptr ? dialog->FindChild(W(name), true) : nullptr;
    }
    // A missing widget is a failure of its own, since it would otherwise read as enabled and
    // satisfy an EXPECT_FALSE.
    static bool Disabled(QorWidget* dialog, const char16_t* name) {
        QorWidget* w = In(dialog, name);
        EXPECT_NE(w, nullptr) << Narrow(W(name));
        return w != nullptr && w->TestState(WidgetState::kDisabled, false);
    }
    // Unlike Disabled, a missing widget counts as not visible here and adds no failure.
    static bool Visible(QorWidget* dialog, const char16_t* name) {
        QorWidget* w = In(dialog, name);
        return w != nullptr && w->TestState(WidgetState::kVisible, false);
    }
    // Leaves one row selected, or none when row is negative. The old selection is cleared first so
    // that two never add up. It works on the data source and not through a click, so tests that
    // need the buttons to follow run ToggleFavoritesButtons afterwards.
    static void Select(QorWidget* list, int32_t row) {
        list->GetRowCount();
        list->DataSource()->ClearSelection();
        if (row >= 0) list->DataSource()->Select(row);
    }
    // Home, work and two ordinary favourites: in the list's order Home, Office, Casino, Port.
    void FourFavourites() {
        StopList* favourites = StopList_Get(StopList::kFavorites);
        // A fatal assertion in a helper ends just the helper; the test that called it goes on with
        // whatever the list holds.
        ASSERT_NE(favourites, nullptr);
        // The second argument decides the end at which a stop goes in: false keeps Casino before
        // Port, while the recents pass true and get the newest first. Home and work are added last
        // on purpose, to show that their codes and not the order of adding put them at rows 0 and
        // 1.
        favourites->AddStop(Stop(u"Casino", 7427700, 43739300), false, false);
        favourites->AddStop(Stop(u"Port", 7425000, 43735000), false, false);
        favourites->AddStop(Stop(u"Home", 7420000, 43730000, kStopCodeHome), false, false);
        favourites->AddStop(Stop(u"Office", 7415000, 43728000, kStopCodeWork), false, true);
        ASSERT_EQ(Names(StopList::kFavorites),
                  (std::vector<std::string>{"Home", "Office", "Casino", "Port"}));
    }

    // Borrowed from the singleton, which TearDown deletes; null until the last lines of SetUp.
    WizMgr* m_wizards = nullptr;
};

// Follows one stop through the whole path: list row, wizard stop, confirmation label, hand-over.
// Name and longitude are both checked on the way, so a mix-up of rows can't pass.
TEST_F(FavoriteScreensTest, AFavouriteChosenFromTheWizardIsConfirmedWithItsNameAndHandedToTheTrip) {
    FourFavourites();
    Run(u"ShowFavoriteWizard");
    ASSERT_EQ(TopName(), "favoritedlg");
    QorWidget* list = In(Top(), u"favorites_list");
    // Rows are Home 0, Office 1, Casino 2 and Port 3, so row 2 below is an ordinary favourite
    // behind the two special ones.
    ASSERT_EQ(list->GetRowCount(), 4);
    EXPECT_EQ(Narrow(list->GetRowText(2)), "Casino");

    // No selection: nothing happens.
    Select(list, -1);
    Run(u"ChooseFavorite", list);
    EXPECT_EQ(TopName(), "favoritedlg");

    Select(list, 2);
    Run(u"ChooseFavorite", list);
    ASSERT_EQ(TopName(), "confirm_destination");
    EXPECT_EQ(NameOf(m_wizards->Stop), "Casino");
    EXPECT_EQ(m_wizards->Stop.Longitude, 7427700);
    EXPECT_EQ(Narrow(In(Top(), u"Label")->Text()), "Casino");

    // Show Route ends the wizard: its stop goes to the route screens.
    Run(u"WizMgrNext", In(Top(), u"ShowRoute"));
    // Exactly one call: a second would mean that the finished wizard handed its stop over again.
    EXPECT_EQ(g_handedOver, 1);
    EXPECT_FALSE(m_wizards->IsRunning(CWideString()));
}

TEST_F(FavoriteScreensTest, ARecentStopChosenIsTheWizardsStopAndItsRowsHaveNoIcons) {
    StopList* recents = StopList_Get(StopList::kRecents);
    recents->AddStop(Stop(u"Casino", 7427700, 43739300), true, false);
    // A point of the map has no name: its row is its coordinates.
    StopRecord point = Stop(u"", 7431187, 43743944);
    point.Type = 6;
    recents->AddStop(point, true, true);
    Run(u"ShowRecentWizard");
    ASSERT_EQ(TopName(), "recentstopsdlg");
    QorWidget* list = In(Top(), u"recentstops_listbox");
    ASSERT_EQ(list->GetRowCount(), 2);
    DSItem row;
    // Row 0 is the point, as it was added last and recents go in at the front. Its latitude
    // 43743944 is 43.743944 degrees, of which the test looks for the first three decimals.
    list->DataSource()->FillRow(0, row);
    EXPECT_NE(Narrow(row.text[0]).find("43.743"), std::string::npos) << Narrow(row.text[0]);
    EXPECT_TRUE(row.iconName.IsEmpty());
    EXPECT_FALSE(Disabled(Top(), u"clear_all"));

    // Row 1 is the older stop, so choosing it also shows that the selected row is taken and not
    // simply the newest.
    Select(list, 1);
    Run(u"ChooseRecent", list);
    ASSERT_EQ(TopName(), "confirm_destination");
    EXPECT_EQ(NameOf(m_wizards->Stop), "Casino");
}

TEST_F(FavoriteScreensTest, OverTheAirTheServicesListsAreReadAndTheFavouritesPageForksAway) {
    // One stop in each list, under different names: the name that reaches the wizard tells which
    // of the two lists was read.
    StopList_Get(StopList::kFavorites)->AddStop(Stop(u"Ours", 7420000, 43730000), false, true);
    StopList_Get(StopList::kDavodFavorites)->AddStop(Stop(u"Theirs", 7425000, 43735000), false, true);
    Run(u"ShowOTAFavoriteWizard");
    // The program's page is passed over for the service's.
    ASSERT_EQ(TopName(), "ota_favoritedlg");
    EXPECT_EQ(m_root->FindDialog(W(kFavouritesPage)), nullptr);
    QorWidget* list = In(Top(), u"favorites_list");
    Select(list, 0);
    Run(u"ChooseFavorite", list);
    EXPECT_EQ(NameOf(m_wizards->Stop), "Theirs");
    Run(u"WizMgrCancel");

    // The recents likewise, their clearing too.
    StopList_Get(StopList::kRecents)->AddStop(Stop(u"Ours", 7420000, 43730000), true, true);
    StopList_Get(StopList::kDavodRecents)->AddStop(Stop(u"Theirs", 7425000, 43735000), true, true);
    Run(u"ShowOTARecentWizard");
    ASSERT_EQ(TopName(), "ota_recentstopsdlg");
    list = In(Top(), u"recentstops_listbox");
    Select(list, 0);
    Run(u"ChooseRecent", list);
    EXPECT_EQ(NameOf(m_wizards->Stop), "Theirs");
    ASSERT_EQ(TopName(), "confirm_destination");
    // The wizard is at its confirmation here. It is cancelled and started anew to get back to the
    // page with the list.
    Run(u"WizMgrCancel");
    Run(u"ShowOTARecentWizard");
    QorWidget* recents = m_root->FindDialog(W(u"ota_recentstopsdlg"));
    ASSERT_NE(recents, nullptr);
    // The answer is still the Yes of SetUp, so the clearing goes ahead. The page is passed by
    // hand, as it was found by name.
    Run(u"DeleteAllRecentStops", nullptr, recents);
    EXPECT_TRUE(Names(StopList::kDavodRecents).empty());
    EXPECT_TRUE(Disabled(recents, u"clear_all"));
    // Both recent lists held a stop, so this shows that clearing the service's list leaves the
    // program's own alone.
    EXPECT_EQ(Names(StopList::kRecents), (std::vector<std::string>{"Ours"}));
}

// Goes through the states in turn: empty list, filled list without and with a selection, a purpose
// that hides buttons, and last a device without a touch screen. Each wizard is cancelled before
// the next starts.
TEST_F(FavoriteScreensTest, TheButtonsFollowTheListTheSelectionAndThePurpose) {
    // Empty: nothing to manage, edit or delete.
    Run(u"ShowFavoriteWizard");
    ASSERT_EQ(TopName(), "favoritedlg");
    EXPECT_TRUE(Disabled(Top(), u"manage"));
    QorWidget* manage = Show(kManageFavouritesPage);
    ASSERT_NE(manage, nullptr);
    for (const char16_t* button : {u"delete_all", u"edit", u"delete"})
        EXPECT_TRUE(Disabled(manage, button)) << Narrow(W(button));
    manage->Close(1, 0);
    Run(u"WizMgrCancel");

    FourFavourites();
    // Set before the page is shown, so that the check for 0 below proves that showing it did the
    // resetting.
    m_wizards->Purpose = 2;
    Run(u"ShowFavoriteWizard");
    ASSERT_EQ(TopName(), "favoritedlg");
    EXPECT_FALSE(Disabled(Top(), u"manage"));
    EXPECT_EQ(m_wizards->Purpose, 0) << "adding a favourite ends when the page shows";
    manage = Show(kManageFavouritesPage);
    EXPECT_FALSE(Disabled(manage, u"delete_all"));
    // Four favourites are enough for delete_all, but edit needs a selected row, and none is
    // selected yet.
    EXPECT_TRUE(Disabled(manage, u"edit"));
    Select(In(manage, u"favorites_list"), 1);
    // Run by hand because Select goes straight to the data source; the buttons are checked only
    // after this has looked at the new selection.
    Run(u"ToggleFavoritesButtons", nullptr, manage);
    EXPECT_FALSE(Disabled(manage, u"edit"));
    EXPECT_FALSE(Disabled(manage, u"delete"));
    manage->Close(1, 0);
    Run(u"WizMgrCancel");

    // Sending a location: the page only chooses.
    m_wizards->Purpose = 4;
    Run(u"ShowFavoriteWizard");
    EXPECT_FALSE(Visible(Top(), u"manage"));
    EXPECT_FALSE(Visible(Top(), u"add_new"));
    Run(u"WizMgrCancel");
    // Put back by the test, so that the manage page below isn't opened under the sending purpose.
    m_wizards->Purpose = 0;

    // A keypad device: the options popup holds the buttons, opened when it is missing.
    m_root->touchScreen = 0;
    manage = Show(kManageFavouritesPage);
    Select(In(manage, u"favorites_list"), -1);
    // The first call finds no popup and opens one; the second, below, has to update the one
    // already open. With no row selected edit stays disabled, while delete_all follows the four
    // favourites.
    Run(u"ToggleFavoritesButtons", nullptr, manage);
    QorWidget* popup = m_root->FindDialog(W(kFavouriteOptionsPopup));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(Disabled(popup, u"edit"));
    Run(u"ToggleFavoritesButtons", nullptr, manage);
    EXPECT_FALSE(Disabled(popup, u"delete_all")) << "the open popup's delete_all follows the list";
}

TEST_F(FavoriteScreensTest, DeletingAskAndOnlyYesRemovesRefreshingEveryOpenListOnce) {
    FourFavourites();
    QorWidget* manage = Show(kManageFavouritesPage);
    QorWidget* list = In(manage, u"favorites_list");
    ASSERT_EQ(list->GetRowCount(), 4);
    Select(list, 2);
    // Made after the four adds, so the count starts at 0 and covers the deletions alone.
    ChangeCounter changes;

    // 7 here and 2 further down are two different answers other than kMessageBoxYes, and both must
    // leave the list as it is.
    g_question.answer = 7;
    Run(u"DeleteSelectedFavorite", nullptr, manage);
    EXPECT_EQ(g_question.asked, 1);
    EXPECT_EQ(g_question.text, "Are you sure?");
    EXPECT_EQ(g_question.title, "Warning");
    EXPECT_EQ(Names(StopList::kFavorites).size(), 4u);
    // A refused question must not announce a change either, or open lists would reload for
    // nothing.
    EXPECT_EQ(changes.count, 0);

    g_question.answer = kMessageBoxYes;
    Run(u"DeleteSelectedFavorite", nullptr, manage);
    // Row 2 was Casino; the selection survived the refused attempt, so the same row is deleted
    // without selecting it again.
    EXPECT_EQ(Names(StopList::kFavorites), (std::vector<std::string>{"Home", "Office", "Port"}));
    EXPECT_EQ(changes.count, 1);
    // The source is synced with the changed list before the rows are counted; the count goes from
    // 4 to 3.
    list->DataSource()->Cache_Sync();
    EXPECT_EQ(list->GetRowCount(), 3);

    // No selection, or one past the list: nothing.
    Select(list, -1);
    Run(u"DeleteSelectedFavorite", nullptr, manage);
    EXPECT_EQ(Names(StopList::kFavorites).size(), 3u);

    g_question.answer = 2;
    Run(u"DeleteAllFavorites", nullptr, manage);
    EXPECT_EQ(Names(StopList::kFavorites).size(), 3u);
    g_question.answer = kMessageBoxYes;
    Run(u"DeleteAllFavorites", nullptr, manage);
    EXPECT_TRUE(Names(StopList::kFavorites).empty());
    EXPECT_TRUE(Disabled(manage, u"delete_all"));
}

TEST_F(FavoriteScreensTest, ClearingTheRecentsAsksInTheProgramsNameAndDisablesClearAll) {
    StopList_Get(StopList::kRecents)->AddStop(Stop(u"Casino", 7427700, 43739300), true, true);
    Run(u"ShowRecentWizard");
    ASSERT_EQ(TopName(), "recentstopsdlg");
    g_question.answer = 7;
    // No dialog is passed, so the handler gets the topmost one, which the assertion above has
    // shown to be the recents page.
    Run(u"DeleteAllRecentStops");
    EXPECT_EQ(g_question.text, "Delete all recent stops?");
    // The title differs from the "Warning" of the favourites' question, so the two screens can't
    // share one fixed title.
    EXPECT_EQ(g_question.title, "Trovela");
    EXPECT_EQ(Names(StopList::kRecents).size(), 1u);
    EXPECT_FALSE(Disabled(Top(), u"clear_all"));
    g_question.answer = kMessageBoxYes;
    Run(u"DeleteAllRecentStops");
    EXPECT_TRUE(Names(StopList::kRecents).empty());
    EXPECT_TRUE(Disabled(Top(), u"clear_all"));
}

// Saves three times through one edit page, each time from the selection in the list of the manage
// page beneath: once as home, once with no kind and a name too long, and once with nothing
// selected.
TEST_F(FavoriteScreensTest, SavingAnEditedFavouriteRenamesItAndGivesItItsKind) {
    FourFavourites();
    QorWidget* manage = Show(kManageFavouritesPage);
    QorWidget* list = In(manage, u"favorites_list");
    // Row 3 is Port, an ordinary favourite, so the page opens with its name and with kind row 0.
    Select(list, 3);
    QorWidget* edit = Show(kEditFavouritePage);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Narrow(In(edit, u"favorite_name_entry")->Text()), "Port");
    EXPECT_NE(Narrow(In(edit, u"favorite_address_info")->Text()).find("Port"), std::string::npos);
    QorWidget* types = In(edit, u"favorite_type");
    ASSERT_EQ(types->GetRowCount(), 3);
    EXPECT_EQ(types->GetSelectedIndex(), 0);

    // Saved as home while another is home: the other becomes ordinary, the new home goes first.
    In(edit, u"favorite_name_entry")->SetText(W(u"Harbour"));
    // Row 1 is home. Port leaves row 3 and enters at the front as Harbour, while the former Home
    // loses its code and drops behind Casino, which gives Harbour, Office, Casino, Home.
    Select(types, 1);
    Run(u"SaveEditFavoritePage", nullptr, edit);
    EXPECT_EQ(Names(StopList::kFavorites), (std::vector<std::string>{"Harbour", "Office", "Casino", "Home"}));
    StopRecord first;
    StopList_GetStop(StopList::kFavorites, 0, &first);
    EXPECT_EQ(first.Code, kStopCodeHome);
    StopRecord old;
    StopList_GetStop(StopList::kFavorites, 3, &old);
    EXPECT_EQ(old.Code, kStopCodeOrdinary);

    // No kind chosen: an ordinary favourite; a 300-character name is kept cut to 255 (digits, which the
    // entry's title case leaves alone).
    list->DataSource()->Cache_Sync();
    Select(list, 0);
    // Called directly because the page is already open: its fields still show the favourite edited
    // before and must be filled again from the new selection.
    LoadEditFavoritePage(nullptr, edit);
    EXPECT_EQ(types->GetSelectedIndex(), 1) << "home shows as row 1";
    In(edit, u"favorite_name_entry")->SetText(W(std::u16string(300, u'7').c_str()));
    Select(types, -1);
    Run(u"SaveEditFavoritePage", nullptr, edit);
    const std::vector<std::string> names = Names(StopList::kFavorites);
    ASSERT_EQ(names.size(), 4u);
    // With its home code gone the renamed favourite falls behind Office, the work stop, but stays
    // ahead of Casino, so it is found at row 1.
    EXPECT_EQ(names[0], "Office");
    EXPECT_EQ(names[1], std::string(255, '7'));
    StopRecord cut;
    StopList_GetStop(StopList::kFavorites, 1, &cut);
    EXPECT_EQ(cut.Code, kStopCodeOrdinary);

    // Without a selection nothing is saved.
    list->DataSource()->Cache_Sync();
    Select(list, -1);
    In(edit, u"favorite_name_entry")->SetText(W(u"Nowhere"));
    Run(u"SaveEditFavoritePage", nullptr, edit);
    // Compared with the copy taken before the attempt, so a changed order would be noticed as well
    // as a changed name.
    EXPECT_EQ(Names(StopList::kFavorites), names);
}

// The recents on the imported Monaco extract (OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0): a geocoded address the trip filed is the first recent stop and chosen as is.
class MonacoRecentsTest : public FavoriteScreensTest {
protected:
    // Runs once, ahead of the fixture's SetUp, because opening the extract and geocoding need the
    // set's own settings. Without the extract it returns early, s_set stays null and the test
    // skips itself.
    static void SetUpTestSuite() {
        const std::string path = mapsettest::OsmExtract("monaco.osm.pbf");
        if (!mapsettest::HaveOsmExtract(path)) return;
        directionstest::KeepModulesUp();
        // The geocoder reads its settings at its first use, before the set's are installed.
        Geo_GetContextList();
        s_set = new geotest::ImportedGeoSet;
        if (!s_set->Open(path)) {
            // A set that won't open is deleted and nulled at once, so the null check in the test
            // covers this case too.
            delete s_set;
            s_set = nullptr;
            return;
        }
        // Geocoded while the set's settings are the program's, before a test's own store takes over.
        StopRecord& grace = s_grace;
        ResetStopRecord(&grace);
        const std::u16string street = u"10 Avenue Princesse Grace";
        for (size_t i = 0; i < street.size(); ++i)
            grace.Address[i] = street[i];
        const std::u16string postcode = u"98000", city = u"Monaco";
        for (size_t i = 0; i < postcode.size(); ++i)
            grace.Zip[i] = postcode[i];
        for (size_t i = 0; i < city.size(); ++i)
            grace.City[i] = city[i];
        int32_t count = 0;
        uint32_t flags = 0, extra = 0;
        // The result is kept and not judged here; the test asserts that it is 0.
        s_geocoded = Geo_GeocodeStop(&grace, &count, &flags, &extra, s_set->sources);
    }
    static void TearDownTestSuite() {
        delete s_set;
        s_set = nullptr;
    }
    static geotest::ImportedGeoSet* s_set;
    static StopRecord s_grace;
    static int32_t s_geocoded;
};
geotest::ImportedGeoSet* MonacoRecentsTest::s_set = nullptr;
StopRecord MonacoRecentsTest::s_grace;
// Starts at -1, so the test's check for 0 can hold only after the geocoder has run and succeeded.
int32_t MonacoRecentsTest::s_geocoded = -1;

TEST_F(MonacoRecentsTest, AGeocodedAddressFiledByTheTripIsTheFirstRecentAndChosenAsItIs) {
    if (s_set == nullptr) GTEST_SKIP() << "no Monaco extract";
    // An older stop is filed first; without it, finding the address at row 0 would say nothing
    // about the order.
    StopList_Get(StopList::kRecents)->AddStop(Stop(u"Casino", 7427700, 43739300), true, true);
    // Works on a copy, so the static record stays as the geocoder left it.
    StopRecord grace = s_grace;
    ASSERT_EQ(s_geocoded, 0);
    // Where tools/geocode places the address, within the house's frontage.
    EXPECT_LE(GeoDistance(grace.Longitude, grace.Latitude, 7431187, 43743944, kGeoUnitMetres), 100.0)
        << grace.Latitude << "," << grace.Longitude;
    AddToRecents(grace);

    Run(u"ShowRecentWizard");
    ASSERT_EQ(TopName(), "recentstopsdlg");
    QorWidget* list = In(Top(), u"recentstops_listbox");
    ASSERT_EQ(list->GetRowCount(), 2);
    StopRecord first;
    ResetStopRecord(&first);
    StopList_GetStop(StopList::kRecents, 0, &first);
    EXPECT_EQ(StopRecord_Compare(&first, &grace), 0) << "the newest first";
    Select(list, 0);
    Run(u"ChooseRecent", list);
    ASSERT_EQ(TopName(), "confirm_destination");
    EXPECT_EQ(m_wizards->Stop.Longitude, grace.Longitude);
    EXPECT_EQ(m_wizards->Stop.Latitude, grace.Latitude);
}

// Needs no fixture, since the function under test works on a string and a buffer alone.
TEST(FavouriteNameTest, ATypedNameIsCutToTheFieldNeverInsideACharacter) {
    struct Case {
        std::u16string typed;
        size_t kept;
    };
    // One character outside the basic plane, so it takes two char16_t units, a surrogate pair.
    const std::u16string emoji = u"\U0001F600";
    // The field keeps 255 units and a terminator. 254 letters and the pair make 256, so half of
    // the pair would fit and the whole pair is dropped, leaving 254. 253 letters and the pair make
    // exactly 255 and stay whole.
    const Case cases[] = {
        {u"Casino", 6},
        {std::u16string(300, u'a'), 255},
        // The pair would straddle the cut: both halves go.
        {std::u16string(254, u'a') + emoji, 254},
        {std::u16string(253, u'a') + emoji, 255},
        {u"", 0},
    };
    for (const Case& c : cases) {
        CWideString typed;
        typed.Assign(c.typed.c_str());
        char16_t name[StopRecord::kNameUnits];
        CopyFavouriteName(typed, name, StopRecord::kNameUnits);
        // The length is counted up to the terminator, so this also shows that the cut name is
        // terminated inside the buffer. The message gives the typed length, which tells the cases
        // apart.
        EXPECT_EQ(std::char_traits<char16_t>::length(name), c.kept) << c.typed.size();
    }
}

} // namespace
