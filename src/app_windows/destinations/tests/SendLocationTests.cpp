// The send-location wizard over the program's own documents (content/ui), the real trip module and the
// SMS library's stand-in built beside the program, whose outbox is the test's: the recipient check, the
// fix's date and time in the local zone, the message's lines by where the place came from, the way back
// from the recipient page, the edited text reaching the outbox as it stands, and every failure ending
// the wizard with the error popup and the favourites page as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/destinations/SendLocation.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/LibraryRegistry.h"
#include "dqorutil/SmsSender.h"
#include "platform/loader/LibraryLoader.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/tests/TripFixture.h"

namespace {

namespace fs = std::filesystem;
using uitest::Narrow;
using uitest::W;

constexpr int32_t kCasinoLon = 7427700;
constexpr int32_t kCasinoLat = 43739300;
// An hour and a quarter, in thousandths of an hour.
constexpr int32_t kLegTime = 1250;

// LibraryFolder hands out a pointer to this string's characters, so the string must outlive the
// loader's use of it. A test changes the folder by assigning here, without setting the source
// again.
std::string g_libraryFolder;
const char* LibraryFolder() {
    return g_libraryFolder.c_str();
}

// Switches the position off for a test. It outlives the test that changes it, so SetUp turns it on
// again.
bool g_havePosition = true;
// Without a position it returns 0 and leaves both numbers untouched, so the caller may use them
// only after a 1.
int AtTheCasino(int32_t* longitude, int32_t* latitude) {
    if (!g_havePosition) return 0;
    *longitude = kCasinoLon;
    *latitude = kCasinoLat;
    return 1;
}
// Reports that no time came with the position, so the message's "Sent" line cannot be known
// beforehand. The tests check only how that line begins.
bool NoFixTime(int32_t*, int32_t*) {
    return false;
}
const SendLocationSources kSources{&AtTheCasino, &NoFixTime};

std::string ReadContent(const std::string& name) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/ui/" + name + ".cfg");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// std::getline drops the line ends and adds no empty line after a final one, so a message of three
// lines gives three entries with or without a closing line end. An empty text gives none.
std::vector<std::string> Lines(const CWideString& text) {
    std::vector<std::string> lines;
    std::stringstream in(Narrow(text));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Resets the record first, so fields not named here hold no leftovers. A long name is cut one unit
// short of kNameUnits, which keeps room for the terminator.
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

// Runs the wizard's handlers by name, as the pages would, over real dialogs, the real trip module
// and an outbox folder. Nothing is drawn, so the tests read the state of the widgets and of the
// wizard.
class SendLocationTest : public apptest::AppTest {
protected:
    void SetUp() override {
        SetConfigStoreInstance(m_store.get());
        platform::fs::SetDeviceRoot(m_dir.Path());
        // The save folder is set before the trip module is taken below, so the module meets the
        // temporary folder and no other from its start.
        Config_SetUserString("Directories", "LRSaveDir", "\\save");
        // Writing a small file is what creates each folder. Outbox() passes over its "keep" file,
        // since it counts only names that begin with "sms-".
        m_dir.Write("save/keep", "");
        m_dir.Write("outbox/keep", "");
        // The stop lists outlive a test, and a Home favourite left by an earlier one would enable
        // a button that is expected to be disabled.
        for (int32_t n = 0; n < StopList::kListCount; ++n)
            StopList_Clear(n);
        m_trips = std::make_unique<triptest::TripModuleHeld>();
        std::vector<packwriter::Entry> documents;
        for (const char* name :
             {"wizmgr", "guidata", "guimain", "ui_ds", "keyboard", "styles_scrollbars", "styles_group",
              "favoritedlg", "confirm_destination", "send_location_select", "send_location_enter",
              "send_location_phonebook", "send_location_preview", "send_location_edit",
              "popup_send_location_confirmation", "popup_send_location_error"})
            documents.push_back({name, ReadContent(name)});
        Root(documents);
        RegisterAppWidgets();
        RegisterListDataSources(GetDataSourceMgr());
        RegisterDestinationScreens();
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        RegisterAppEventHandler();
        // Set before any page opens, because the choice page enables its buttons by what these
        // sources and the trip say.
        SendLocation_SetSources(&kSources);
        g_havePosition = true;
        g_libraryFolder = TROVELA_PROGRAM_FOLDER;
        platform::SetLibraryFolderSource(&LibraryFolder);
        // The SMS library learns this folder from the environment variable set next, so its
        // messages land where Outbox() looks.
        m_outbox = fs::path(m_dir.Path()) / "outbox";
        ::setenv("TROVELA_OUTBOX", m_outbox.c_str(), 1);
        m_wizards = WizMgr::Instance();
        ASSERT_NE(m_wizards, nullptr);
    }
    void TearDown() override {
        // The sender is a local object of the test body and is already gone when TearDown runs, so
        // the pointer to it is dropped before anything else can use it.
        SendLocation_SetSender(nullptr);
        SendLocation_SetSources(nullptr);
        ::unsetenv("TROVELA_OUTBOX");
        platform::SetLibraryFolderSource(nullptr);
        // A wizard still running is cancelled first, while its dialogs and handlers exist. The
        // dialogs that remain are then closed from the top down.
        if (m_wizards != nullptr && m_wizards->IsRunning(CWideString())) m_wizards->Cancel();
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(m_root->DialogCount() - 1), 1, 0);
        RemoveAppEventHandler();
        for (UIOwner owner : {UIOwner::kFavourites, UIOwner::kDestinationLaunchers, UIOwner::kAddressWizard,
                              UIOwner::kCoordinates, UIOwner::kSendLocation})
            SetOwnerUIFunctions(owner, nullptr, 0);
        WizMgr::DeleteInstance();
        // The hub's view can still name a trip by its id, so the hub goes before the trip module
        // is released.
        DeleteAppHub();
        m_trips.reset();
        DestroySettingBindingTable();
        DeleteDataSourceMgr();
        HeapDelete(m_root);
        // The root is deleted here and not by the base fixture. The null keeps the steps after it,
        // AppTest::TearDown among them, from reaching a deleted root.
        m_root = nullptr;
        AppTest::TearDown();
    }

    // Calls a page's handler by name, with the top dialog unless another is given. An unknown name
    // fails the test and returns 0, so a null function is never called.
    int32_t Run(const char16_t* name, QorWidget* source = nullptr, QorWidget* dialog = nullptr) {
        UIFunction f = m_root->GetUIFunction(W(name));
        EXPECT_NE(f, nullptr) << Narrow(W(name));
        return f != nullptr ? f(source, dialog != nullptr ? dialog : Top()) : 0;
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : ""; }
    // Finds an open dialog wherever it lies in the stack and gives null when it is not open, which
    // the tests use to prove that a page was closed.
    QorWidget* Open(const char16_t* name) { return m_root->FindDialog(W(name)); }
    static QorWidget* In(QorWidget* dialog, const char16_t* name) {
        return dialog != nullptr ? dialog->FindChild(W(name), true) : nullptr;
    }
    // A missing widget is a failure of its own here, because the false that is returned would
    // otherwise read as "enabled". Visible below raises no failure, since a widget that is not
    // there is not visible either.
    static bool Disabled(QorWidget* dialog, const char16_t* name) {
        QorWidget* w = In(dialog, name);
        EXPECT_NE(w, nullptr) << Narrow(W(name));
        return w != nullptr && w->TestState(WidgetState::kDisabled, false);
    }
    static bool Visible(QorWidget* dialog, const char16_t* name) {
        QorWidget* w = In(dialog, name);
        return w != nullptr && w->TestState(WidgetState::kVisible, false);
    }
    // The wizard from the destination confirmation, for a place by the Casino.
    void StartForCasino() {
        // The wizard is cleared before the place goes in. SendLocFromDestConf takes the stop as it
        // finds it and opens the recipient page directly, without the choice of place.
        m_wizards->Reset(nullptr);
        const StopRecord casino = Stop(u"Place du Casino", kCasinoLon, kCasinoLat);
        StopRecord_Copy(&m_wizards->Stop, &casino);
        Run(u"SendLocFromDestConf");
        ASSERT_EQ(TopName(), "send_location_enter");
    }
    // Looks the page up by its name, so it must be open but need not be the top one. The check is
    // run by hand after SetText, as it decides whether Next is enabled.
    void TypeRecipient(const char16_t* number) {
        QorWidget* entry = In(Open(u"send_location_enter"), u"PhoneNumber");
        ASSERT_NE(entry, nullptr);
        entry->SetText(W(number));
        Run(u"SendSMS_VerifyPhoneNum", entry, Open(u"send_location_enter"));
    }
    // A trip of the start and a stop, its one leg routed, as the trip the screens show.
    void TripToThePort() {
        TripManager* trips = Trip_GetManager();
        ASSERT_NE(trips, nullptr);
        const int32_t id = trips->CreateTrip();
        CTrip* trip = trips->GetTrip(id);
        ASSERT_NE(trip, nullptr);
        // Two stops make a single leg, which is the one that gets its time below.
        trip->AppendStop(Stop(u"Start", kCasinoLon, kCasinoLat));
        trip->AppendStop(Stop(u"Port Hercule", 7425000, 43735000));
        RouteLeg* leg = trip->EnsureFirstLeg();
        ASSERT_NE(leg, nullptr);
        // 1250 thousandths of an hour are 1.25 hours, which the message has to show as "1 hr 15
        // min".
        leg->time = kLegTime;
        trip->SetRouted(true);
        // A new trip is not the one on the screens until the current view names its id. Without
        // this the next destination would stay disabled.
        GetAppHub()->GetCurrentView()->tripId = id;
    }
    // Gives the full content of each message file. The order of a directory's entries is not
    // defined, so the tests compare an outbox of one message or none.
    std::vector<std::string> Outbox() const {
        std::vector<std::string> messages;
        // A search backwards from position 0 can match only at the start, so this tests for the
        // prefix and does not scan the name.
        for (const auto& entry : fs::directory_iterator(m_outbox))
            if (entry.path().filename().string().rfind("sms-", 0) == 0) {
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream content;
                content << in.rdbuf();
                messages.push_back(content.str());
            }
        return messages;
    }

    WizMgr* m_wizards = nullptr;
    fs::path m_outbox;
    std::unique_ptr<triptest::TripModuleHeld> m_trips;
};

TEST(SendLocationChecks, RecipientsPassThePhoneOrEmailCheckAsTheirCharactersAllow) {
    struct Case {
        const char16_t* text;
        bool phone;
        bool email;
    };
    // The extension letter passes in either case, while any letter such as the closing "a" spoils
    // a number. An empty text is neither kind, and an address needs something after the "@".
    const Case cases[] = {
        {u"+41 (79) 555-12 34 x2", true, false},
        {u"+41 (79) 555-12 34 X2", true, false},
        {u"0795551234a", false, false},
        {u"", false, false},
        {u"a@b.example", false, true},
        {u"a@", false, false},
    };
    for (const Case& c : cases) {
        CWideString text;
        text.Assign(c.text);
        EXPECT_EQ(text.IsPhoneNumber(), c.phone) << Narrow(text);
        EXPECT_EQ(text.IsEmailAddress(), c.email) << Narrow(text);
    }
}

TEST(SendLocationChecks, AFixsDateAndTimeAreTurnedIntoTheDevicesLocalTimeWithTwoDigitYearsSplitAt81) {
    const char* saved = std::getenv("TZ");
    // Copied into a string at once, because the setenv below may invalidate the pointer that
    // getenv returned. The zone set next is one hour ahead of UTC, and two in summer from the last
    // Sunday of March to the last Sunday of October.
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    struct Case {
        int32_t date;
        int32_t time;
        int year;
        int month;
        int day;
        int hour;
    };
    // Dates are ddmmyy and times hhmmss, both in UTC. So 150180 with 123456 is 15 January of year
    // 80 at 12:34:56, which is 13:34 local time, and 311299 with 233000 becomes half past midnight
    // on 1 January 2000.
    const Case cases[] = {
        {150180, 123456, 2080, 1, 15, 13},  // year 80: this century, winter time
        {150181, 123456, 1981, 1, 15, 13},  // year 81: the last one
        {150781, 123456, 1981, 7, 15, 14},  // summer time adds its hour
        {311299, 233000, 2000, 1, 1, 0},    // across midnight and the year
    };
    for (const Case& c : cases) {
        CalendarTime local{};
        ASSERT_TRUE(SendLocationFixToLocal(c.date, c.time, &local)) << c.date;
        EXPECT_EQ(local.year, c.year) << c.date;
        EXPECT_EQ(local.month, c.month) << c.date;
        EXPECT_EQ(local.day, c.day) << c.date;
        EXPECT_EQ(local.hour, c.hour) << c.date;
        // The zone is a whole number of hours away, so the minutes stay as they came: 123456 / 100
        // is 1234, and its last two digits are 34.
        EXPECT_EQ(local.minute, c.time / 100 % 100) << c.date;
    }
    CalendarTime local{};
    // A day 32 and an hour 25 are refused and not carried over into the next month or day.
    EXPECT_FALSE(SendLocationFixToLocal(320180, 123456, &local));
    EXPECT_FALSE(SendLocationFixToLocal(150180, 250000, &local));
    // The zone belongs to the whole process, so it is put back as it was, or removed when there
    // was none. The tzset after it makes the C library read it again.
    if (saved != nullptr) ::setenv("TZ", before.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

// One walk through the choice page takes each source of a place in turn. The wizard stays open and
// goes Back between them, so every choice must replace the stop and DestSource of the one before.
TEST_F(SendLocationTest, TheMessagesLinesFollowWhereThePlaceCameFromWithTheTripsTravelTimeForTheNextStop) {
    // Nothing to send yet: the place is the missing signal.
    Run(u"SendLocWizard");
    ASSERT_EQ(TopName(), "send_location_select");
    std::vector<std::string> lines = Lines(ComposeLocationMessage(nullptr));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "My location from Trovela:");
    // The rest of the line is a date and time that the test cannot foresee, so only its beginning
    // is compared.
    EXPECT_EQ(lines[1].rfind("Sent ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "Location: No GPS signal");

    // No trip: the next destination is disabled and choosing it does nothing.
    EXPECT_FALSE(Disabled(Top(), u"CurrentLocation"));
    EXPECT_TRUE(Disabled(Top(), u"NextDestination"));
    EXPECT_TRUE(Disabled(Top(), u"Home"));
    // The handler is called although its button is disabled, which shows that it checks for a trip
    // itself and does not rely on the button.
    Run(u"OnClickSendSMSSelectLocNext");
    EXPECT_EQ(TopName(), "send_location_select");

    Run(u"OnClickSendSMSSelectLocCurrent");
    ASSERT_EQ(TopName(), "send_location_enter");
    EXPECT_EQ(m_wizards->DestSource, SendLoc::kSourcePosition);
    EXPECT_EQ(m_wizards->Stop.Longitude, kCasinoLon);
    lines = Lines(ComposeLocationMessage(&m_wizards->Stop));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind("I am at ", 0), 0u) << lines[2];

    Run(u"OnClickSendLocEnterBack");
    ASSERT_EQ(TopName(), "send_location_select");
    TripToThePort();
    // The trip appeared while the page was already open, so its show handler is run by hand to set
    // the buttons anew.
    Run(u"OnShowSendLocSelect");
    EXPECT_FALSE(Disabled(Top(), u"NextDestination"));
    Run(u"OnClickSendSMSSelectLocNext");
    ASSERT_EQ(TopName(), "send_location_enter");
    EXPECT_EQ(m_wizards->DestSource, SendLoc::kSourceNextStop);
    lines = Lines(ComposeLocationMessage(&m_wizards->Stop));
    // The fourth line is the travel time. It comes only with the next stop of a routed trip, so
    // the message for the current position above has three lines.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].rfind("I am on my way to Port Hercule", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "Travel time: 1 hr 15 min");

    // Without the position the current location is disabled; with a home favourite only Home is
    // enabled of the two, and Work does nothing.
    g_havePosition = false;
    StopList_Get(StopList::kFavorites)->AddStop(Stop(u"Home", 7420000, 43730000, kStopCodeHome), false, true);
    // The position and the favourite changed while the recipient page was open. Going Back is
    // enough to set the buttons anew, with no call of the show handler by hand.
    Run(u"OnClickSendLocEnterBack");
    ASSERT_EQ(TopName(), "send_location_select");
    EXPECT_TRUE(Disabled(Top(), u"CurrentLocation"));
    EXPECT_FALSE(Disabled(Top(), u"Home"));
    EXPECT_TRUE(Disabled(Top(), u"Work"));
    Run(u"OnClickSendSMSSelectLocWork");
    EXPECT_EQ(TopName(), "send_location_select");
    Run(u"OnClickSendSMSSelectLocHome");
    ASSERT_EQ(TopName(), "send_location_enter");
    EXPECT_EQ(m_wizards->DestSource, SendLoc::kSourceHome);
    // The longitude is that of the favourite and not the port's 7425000, so the stop chosen
    // earlier has been replaced.
    EXPECT_EQ(m_wizards->Stop.Longitude, 7420000);
}

TEST_F(SendLocationTest, TheRecipientPageHasAWayBackOnlyWhenTheWizardBeganWithTheChoiceOfPlace) {
    // Started from a confirmed destination, the recipient page is the wizard's first, so there is
    // no page to go back to and only Cancel is offered.
    StartForCasino();
    EXPECT_EQ(m_wizards->Purpose, SendLoc::kPurpose);
    EXPECT_FALSE(Visible(Top(), u"Back"));
    EXPECT_TRUE(Visible(Top(), u"Cancel"));
    // The closing letter makes this neither a number nor an address, so Next is disabled. The
    // valid number after it shows that the button comes back.
    TypeRecipient(u"0795551234a");
    EXPECT_TRUE(Disabled(Top(), u"Next"));
    TypeRecipient(u"+377 99 00 00 00");
    EXPECT_FALSE(Disabled(Top(), u"Next"));
    Run(u"OnClickSendLocEnterCancel");
    EXPECT_FALSE(m_wizards->IsRunning(CWideString()));
    // Purpose marks the pages as used for sending a location. It returns to 0 with the end of the
    // wizard, so the next one does not begin with it.
    EXPECT_EQ(m_wizards->Purpose, 0);

    Run(u"SendLocWizard");
    Run(u"OnClickSendSMSSelectLocCurrent");
    ASSERT_EQ(TopName(), "send_location_enter");
    EXPECT_TRUE(Visible(Top(), u"Back"));
}

TEST_F(SendLocationTest, TheEditedTextIsThePreviewsAndReachesTheOutboxAsItStands) {
    // Declared before the sender, which keeps a pointer to it, so that the registry is destroyed
    // after the sender.
    LibraryRegistry registry;
    SmsSender sender(&registry);
    ASSERT_TRUE(sender.IsAvailable()) << "the SMS stand-in is built beside the program";
    // Set before the wizard starts, and taken away in TearDown because the sender lives only as
    // long as this body.
    SendLocation_SetSender(&sender);
    StartForCasino();
    TypeRecipient(u"+377 99 00 00 00");
    Run(u"OnClickSendLocEnterPhoneNext");
    ASSERT_EQ(TopName(), "send_location_preview");
    QorWidget* preview = Top();
    EXPECT_EQ(Narrow(In(preview, u"ToText")->Text()), "To: +377 99 00 00 00");
    const std::vector<std::string> composed = Lines(In(preview, u"TextBoxMessage")->Text());
    ASSERT_EQ(composed.size(), 3u) << Narrow(In(preview, u"TextBoxMessage")->Text());
    EXPECT_EQ(composed[2].rfind("Location: Place du Casino", 0), 0u) << composed[2];

    // The edit page opens over the preview with the preview's text already in it. The pointer to
    // the preview stays in use, as that page remains open below.
    QorWidget* edit = m_root->ShowDialog(W(u"send_location_edit"), false);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Narrow(In(edit, u"TextMessageBox")->Text()), Narrow(In(preview, u"TextBoxMessage")->Text()));
    // The letter with an accent, the dash and the angle brackets would show any loss in conversion
    // or any reading as markup. In UTF-8 the first two are the bytes c3 a9 and e2 80 93.
    In(edit, u"TextMessageBox")->SetText(W(u"Caf\u00e9 de Paris, 20 h \u2013 <ok>?"));
    // The handler copies the edited text into the preview but is not relied on to close the page,
    // so the test closes it next.
    Run(u"OnClickSMSEditOK", nullptr, edit);
    m_root->CloseDialog(edit, 0, 0);
    EXPECT_EQ(Narrow(In(preview, u"TextBoxMessage")->Text()), "Caf\xc3\xa9 de Paris, 20 h \xe2\x80\x93 <ok>?");

    Run(u"OnClickSendSMSPreviewSend", nullptr, preview);
    // The whole outbox is compared, so a second message or a changed character would fail as well
    // as a missing one.
    EXPECT_EQ(Outbox(), (std::vector<std::string>{"To: +377 99 00 00 00\nAddress type: international\n"
                                                  "Message class: 1\nText: Caf\xc3\xa9 de Paris, 20 h "
                                                  "\xe2\x80\x93 <ok>?\n"}));
    QorWidget* confirmation = Open(u"popup_send_location_confirmation");
    ASSERT_NE(confirmation, nullptr);
    // Sending does not end the wizard. It still runs while the confirmation is shown, and the OK
    // there ends it and clears Purpose.
    EXPECT_EQ(m_wizards->Purpose, SendLoc::kPurpose);
    Run(u"WizMgrNext", In(confirmation, u"OK"), confirmation);
    EXPECT_FALSE(m_wizards->IsRunning(CWideString()));
    EXPECT_EQ(m_wizards->Purpose, 0);
}

TEST_F(SendLocationTest, AnEmptyTextOrNoSenderShowsTheErrorAndEndsTheWizardWithTheFavouritesAsBefore) {
    LibraryRegistry working;
    SmsSender available(&working);
    ASSERT_TRUE(available.IsAvailable());
    testsupport::TempDir empty;
    // The folder is empty only while the second registry and sender are made. IsAvailable is asked
    // after the folder is back and must still say no, so a sender settles this when it is made.
    g_libraryFolder = empty.Path();
    LibraryRegistry missing;
    SmsSender unavailable(&missing);
    g_libraryFolder = TROVELA_PROGRAM_FOLDER;
    ASSERT_FALSE(unavailable.IsAvailable());
    struct Case {
        const char* what;
        SmsSender* sender;
        const char16_t* text;
    };
    // Each case breaks one thing only: an empty text with a sender that works, then a good text
    // with a sender that does not.
    const Case cases[] = {
        {"an empty text", &available, u""},
        {"no sender", &unavailable, u"Here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendLocation_SetSender(c.sender);
        StartForCasino();
        TypeRecipient(u"+377 99 00 00 00");
        Run(u"OnClickSendLocEnterPhoneNext");
        ASSERT_EQ(TopName(), "send_location_preview");
        In(Top(), u"TextBoxMessage")->SetText(W(c.text));
        Run(u"OnClickSendSMSPreviewSend");
        EXPECT_NE(Open(u"popup_send_location_error"), nullptr);
        EXPECT_EQ(Open(u"popup_send_location_confirmation"), nullptr);
        EXPECT_FALSE(m_wizards->IsRunning(CWideString()));
        EXPECT_EQ(Open(u"send_location_preview"), nullptr);
        EXPECT_EQ(m_wizards->Purpose, 0);
        // The first case has a working sender, so an empty outbox there shows that the empty text
        // was stopped before it was handed over.
        EXPECT_TRUE(Outbox().empty());
        // The popup outlives the wizard. Left open, it would still be found by name in the next
        // case, which could then pass without a popup of its own.
        m_root->CloseDialog(Open(u"popup_send_location_error"), 0, 0);

        // The favourites page is the destination wizards' again.
        Run(u"ShowFavoriteWizard");
        ASSERT_EQ(TopName(), "favoritedlg");
        EXPECT_TRUE(Visible(Top(), u"manage"));
        EXPECT_TRUE(Visible(Top(), u"add_new"));
        // The favourites wizard is ended so that the next case starts without one running.
        m_wizards->Cancel();
    }
}

} // namespace
