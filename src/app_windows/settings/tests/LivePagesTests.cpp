// The live service's page of the project's own document: the account checked before anything is
// written, the password never shown, the data-connection question asked at most once at a time and
// its "do not ask again" box, and a tracked trip that stays as it was when the messenger cannot send.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "app/AppContainerRoot.h"
#include "app/AppHub.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_windows/driving/tests/DrivingFixture.h"
#include "app_windows/settings/LivePages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "trip/CTrip.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgRecords.h"
#include "msg/SdkCore.h"
#include "qorapp/qorlivemain/LiveMessaging.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"
#include "qorapp/qorlivemain/tests/LiveRecordingServices.h"
#include "widgets/UIDataSource.h"

namespace {

using livetest::RecordingServices;
using uitest::Narrow;
using uitest::W;

// Gives each data source request a new heap source in `result`. The cast holds because the fixture
// registers this callback for kEventDataSourceRequest alone; a null payload is passed over.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    if (auto* request = static_cast<DataSourceRequest*>(payload))
        request->result = HeapNew<ItemListDataSource>(HeldRowsSource::kNoModuleEvent);
    return 0;
}

// The controller on recording services: no messenger starts, the trip-tracking flag is the services'.
RecordingServices* g_services = nullptr;
// The hub's maker is a plain function pointer with no context argument, so the services reach it
// through g_services, which has to be set before the hub builds the controller.
AppHubMember* MakeRecordingController(AppHub* hub) {
    return HeapNew<LiveMessagingController>(hub, g_services);
}

// Frames a body as an NMEA 0183 sentence. The checksum is the XOR of the characters between "$"
// and "*", written as two upper-case hex digits: for the body "AB" it is 0x41 ^ 0x42 = 0x03, so
// the sentence is "$AB*03" and the line end.
std::string Nmea(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    // An XOR of bytes stays within 0xFF, so the tail is five characters and its terminator.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// The popups in the order they came, each as "header: text"; the fixture empties the list before a
// test.
std::vector<std::string> g_popups;
// Receives the text before the header but records the header first, and answers 1 at once.
int32_t RecordPopup(int32_t, const CWideString& text, const CWideString& header) {
    g_popups.push_back(Narrow(header) + ": " + Narrow(text));
    return 1;
}

// Guidance up with "AutoStopDelete" as given and its trip holding three stops a hundredth of a degree
// apart, so that which one went can be told.
class GuidedStops {
public:
    // Takes a reference on the guidance module before asking it for the GPS manager, and holds it
    // until the destructor. Without a manager or a trip, `trip` stays null and no stops are added,
    // so the tests assert on `trip` before they rely on the stops.
    explicit GuidedStops(int32_t autoStopDelete) {
        Config_SetUserInt("User Settings", "AutoStopDelete", autoStopDelete);
        GuidanceModule::Instance().AddRef();
        GpsManager* gps = Guidance_GetGpsManager();
        trip = gps != nullptr ? gps->GetTrip() : nullptr;
        if (trip == nullptr) return;
        // Earlier stops would shift the indices; the three below have to be stops 0 to 2.
        trip->ClearStops();
        for (int32_t i = 0; i < 3; ++i) {
            StopRecord stop;
            ResetStopRecord(&stop);
            // In millionths of a degree: 43730000, 43740000 and 43750000 for i = 0, 1 and 2. The
            // latitude alone tells the stops apart.
            stop.Latitude = 43730000 + i * 10000;
            stop.Longitude = 7420000;
            trip->AppendStop(stop);
        }
    }
    // The trip was reached through the module, so its stops are cleared before the reference is
    // given back. The release also runs when `trip` is null, since the constructor took the
    // reference before it looked.
    ~GuidedStops() {
        if (trip != nullptr) trip->ClearStops();
        GuidanceModule::Instance().Release();
    }
    // The latitudes of the stops left, in trip order; empty when there is no trip.
    std::vector<int32_t> Latitudes() const {
        std::vector<int32_t> out;
        for (int32_t i = 0; trip != nullptr && i < trip->GetStopCount(); ++i)
            out.push_back(trip->GetStop(i)->stop.Latitude);
        return out;
    }
    // Borrowed from the GPS manager and not deleted here.
    CTrip* trip = nullptr;
};

class LivePagesTest : public apptest::AppTest {
protected:
    // Sets g_services before registering the maker that reads it. The controller itself is made
    // later, when something first asks the hub for it.
    LivePagesTest() {
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        SetLiveMessagePopup(&RecordPopup);
        g_popups.clear();
        g_services = &m_services;
        AppHub::RegisterMaker(HubRow::kLiveMessagingController, &MakeRecordingController);
    }
    // Takes things down from the users to the used: the root with its pages first, while the
    // source callback and the popup hook still work, then the hub, while g_services still points
    // at live services. m_services is a member, so it outlives this body. The login is emptied
    // last but one so that an account stored by one test does not reach the next.
    ~LivePagesTest() override {
        HeapDelete(m_root);
        m_root = nullptr;
        DestroySettingBindingTable();
        SetSettingBindingRegistrar(nullptr);
        if (PeekAppHub() != nullptr) DeleteAppHub();
        AppHub::RegisterMaker(HubRow::kLiveMessagingController, nullptr);
        g_services = nullptr;
        WizMgr::DeleteInstance();
        SetLiveMessagePopup(nullptr);
        Config_SetLogin(CWideString(), CWideString(), true);
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
    }
    // The live pages run on the program's own container root, here with a null window handle and
    // no root services.
    GuiRoot* MakeRoot() override {
        return HeapNew<AppContainerRoot>(platform::window::HWND(0), m_app, nullptr,
                                         static_cast<AppRootServices*>(nullptr));
    }
    // Builds the root on the first call and reuses it afterwards, so pages shown earlier stay on
    // it. The handlers are bound before a page is shown, base pass first, because the page's show
    // handler and Run look them up on the root.
    QorWidget* Show(const char16_t* name) {
        if (m_root == nullptr) {
            std::vector<packwriter::Entry> docs;
            for (const char* doc :
                 {"settings_live", "dataconnectmsg", "guidata", "ui_ds", "styles_datasource", "guimain"})
                docs.push_back({doc, drivingtest::ReadSource(std::string("content/ui/") + doc + ".cfg")});
            Root(std::move(docs));
            BindUIHandlers(m_root, UIPass::kBase);
            BindUIHandlers(m_root, UIPass::kFull);
        }
        return m_root->ShowDialog(W(name), true);
    }
    QorWidget* Item(QorWidget* page, const char16_t* name) { return page->FindChild(W(name), true); }
    // The item has to exist on the page: the result of the lookup is used unchecked.
    void Type(QorWidget* page, const char16_t* name, const char16_t* text) {
        Item(page, name)->SetText(W(text));
    }
    // Calls the handler registered under the name directly, with no source widget and the page as
    // its second argument. The name has to be registered already, so Show comes first.
    int32_t Run(const char16_t* name, QorWidget* page) {
        return m_root->GetUIFunction(W(name))(nullptr, page);
    }
    // The raw value in the "ClientInfo" section, exactly as stored; for the password that is the
    // enciphered form, whereas Password() reads it back in clear.
    std::string Stored(const char* key) { return Config_GetStringObject("ClientInfo", key).GetNarrowText(); }
    RecordingServices m_services;
    std::string Password() {
        // Zeroed, so that the result is an empty string if nothing is written into them.
        char name[128] = {}, password[128] = {};
        Config_GetLogin(name, sizeof name, password, sizeof password);
        return password;
    }
};

TEST_F(LivePagesTest, TheAccountIsCheckedBeforeAnyWriteAndThePasswordIsNeverShown) {
    QorWidget* page = Show(u"settings_live");
    ASSERT_NE(page, nullptr);
    // A known type other than "ACCT", so that the switch made for a new account shows.
    Config_SetUserString("ClientInfo", "LoginType", "ANON");
    Type(page, u"DeviceNameText", u"Blue car");
    Type(page, u"AccountNameText", u"a@b.example");
    // Six characters, the shortest password accepted; "abc12" further down is one short.
    Type(page, u"PasswordText", u"abc123");
    Run(u"LiveRestartComm", page);
    EXPECT_TRUE(g_popups.empty());
    EXPECT_EQ(Stored("LoginName"), "a@b.example");
    EXPECT_EQ(Stored("LoginType"), "ACCT") << "a new account";
    EXPECT_EQ(Stored("ScreenName"), "Blue car");
    EXPECT_EQ(Password(), "abc123");
    EXPECT_NE(Stored("LoginPassword"), "abc123") << "stored enciphered";

    // The page shows the account, never the password; left empty, the stored one stays.
    Type(page, u"PasswordText", u"typed");
    // Text was typed into the password field just before, so finding it empty proves that loading
    // clears it.
    Run(u"LiveLoadAccountInfo", page);
    EXPECT_EQ(Narrow(Item(page, u"AccountNameText")->Text()), "a@b.example");
    EXPECT_EQ(Narrow(Item(page, u"PasswordText")->Text()), "");
    // Put back as a marker: had the restart taken this for a new account, it would have written
    // "ACCT" again. The password field is empty at this point, and the stored password survives
    // that.
    Config_SetUserString("ClientInfo", "LoginType", "ANON");
    Run(u"LiveRestartComm", page);
    EXPECT_EQ(Stored("LoginType"), "ANON") << "the same account again";
    EXPECT_EQ(Password(), "abc123");

    // Each row breaks one rule only: a valid address with five characters, then six characters
    // with an address that has no "@". The popup therefore names the check that refused.
    const struct {
        const char16_t* account;
        const char16_t* password;
        const char* popup;
    } refused[] = {{u"c@d.example", u"abc12", "Invalid Password: The password needs six characters or more."},
                   {u"no-at-sign", u"abcdef", "Invalid Email: Enter a valid e-mail address."}};
    for (const auto& c : refused) {
        g_popups.clear();
        // The device name is valid in both rows, so "Blue car" staying stored shows that a refusal
        // stops the valid fields too.
        Type(page, u"DeviceNameText", u"Red car");
        Type(page, u"AccountNameText", c.account);
        Type(page, u"PasswordText", c.password);
        Run(u"LiveRestartComm", page);
        EXPECT_EQ(g_popups, std::vector<std::string>{c.popup});
        EXPECT_EQ(Stored("LoginName"), "a@b.example") << "nothing written";
        EXPECT_EQ(Stored("ScreenName"), "Blue car");
        EXPECT_EQ(Password(), "abc123");
    }
}

TEST_F(LivePagesTest, TheDataConnectionQuestionIsAskedOnceAtATimeAndCanBeSilenced) {
    Config_SetUserInt("User Settings", "DataConnectNotDisplayWarning", 1);
    // Brings up the root, so that the search for the question's dialog below has somewhere to
    // look.
    Show(u"settings_live");
    EXPECT_EQ(ConfirmDataConnection(), 1);
    EXPECT_EQ(m_root->FindDialog(W(u"dataconnectmsg")), nullptr) << "no question asked";

    Config_SetUserInt("User Settings", "DataConnectNotDisplayWarning", 0);
    QorWidget* question = Show(u"dataconnectmsg");
    ASSERT_NE(question, nullptr);
    // 0 is the answer for "do not connect"; the open dialog alone decides it, as the warning is
    // switched on again here.
    EXPECT_EQ(ConfirmDataConnection(), 0) << "a second question while one is open";
    QorWidget* box = Item(question, u"DataConnectCheckBoxGroup");
    ASSERT_NE(box, nullptr);
    // Ticks the box by selecting its first row; the OK handler then stores 1, the value that
    // silenced the question at the start of the test.
    box->DataSource()->Select(0);
    Run(u"DataConnectMsgOk", question);
    EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "DataConnectNotDisplayWarning"), 1);
}

TEST_F(LivePagesTest, ATrackedTripStaysAsItWasWhenTheMessengerCannotSend) {
    QorWidget* page = Show(u"settings_live");
    LiveMessagingController* controller = GetLiveMessagingController();
    ASSERT_NE(controller, nullptr);
    ASSERT_FALSE(controller->IsSdkTripMode());
    // No messenger has been set for this test, so the start cannot go out: the mode, the report
    // value of -1 and the button's label all have to stay put.
    Run(u"StartEndTrip", page);
    EXPECT_FALSE(controller->IsSdkTripMode());
    EXPECT_EQ(controller->tripReportValue, -1);
    EXPECT_EQ(Narrow(Item(page, u"pro_connect")->Text()), "Start trip");

    // An end that could not be sent leaves the guided trip's stops alone even when ending deletes one.
    {
        GuidedStops guided(0);
        ASSERT_NE(guided.trip, nullptr);
        // Switches the mode directly, without sending anything, so that the next press counts as
        // an end. It is switched back after the checks.
        controller->ToggleSdkTripMode();
        Run(u"StartEndTrip", page);
        EXPECT_TRUE(controller->IsSdkTripMode()) << "still tracked";
        EXPECT_EQ(guided.Latitudes(), (std::vector<int32_t>{43730000, 43740000, 43750000}));
        controller->ToggleSdkTripMode();
    }

    // Another live service on: the switch flips the messaging bit without asking.
    controller->SetEnabledServices(kLiveServiceTraffic);
    Run(u"LiveToggleConnection", page);
    // The messaging bit is added to the traffic bit, not put in its place.
    EXPECT_EQ(controller->EnabledServices(), kLiveServiceTraffic | kLiveServiceMessaging);
    EXPECT_EQ(m_root->FindDialog(W(u"dataconnectmsg")), nullptr);
}

// The navigator's messenger listening on 127.0.0.1 and a client program's messenger linked to it: the
// start of a tracked trip reaches the client as Generic Data 2, then a position report of the fix with
// its signs; its end as Generic Data 3.
TEST_F(LivePagesTest, AStartedTripReachesALoopbackClientAsGenericDataThenThePosition) {
    // Both references are held for the whole exchange and given back in reverse order at the end,
    // after the two messengers are gone.
    Commio::Instance().AddRef();
    GPSData::Instance().AddRef();
    // 22 54.408' S 43 10.374' W, a fix south and west of the zero meridian and the equator.
    for (const char* body : {"GPGSA,A,3,04,05,09,12,24,,,,,,,,1.71,0.97,1.41",
                             "GPRMC,101500,A,2254.4080,S,04310.3740,W,000.0,000.0,010101,,"}) {
        // The checksum is worked out here, so the bodies can be edited without touching it.
        const std::string line = Nmea(body);
        GPSData::Instance().FeedSentence(line.c_str(), int32_t(line.size()));
    }
    {
        // Destroyed in reverse order at the end of this block, the client before the navigator it
        // is linked to.
        messengertest::Side navigator, client;
        // Marks the two message kinds for queueing on the client, where CopyOut later picks them
        // up.
        for (uint32_t id : {MSG_ID_GenericData, MSG_ID_PositionReport})
            if (MsgOptionEntry* e = client.options.FindOrAdd(id)) e->queue = true;
        const uint16_t port = messengertest::FreePort();
        const ConnectionInfo listen = messengertest::Description(true, port);
        ASSERT_EQ(navigator.messenger->StartWith(&listen, 1), 1);
        // The listener may need a moment to open its port; a throwaway connection that succeeds
        // shows it is ready before the client tries.
        ASSERT_TRUE(messengertest::WaitUntil([&] {
            messengertest::RawPeer probe;
            return probe.Connect(port);
        }));
        const ConnectionInfo connect = messengertest::Description(false, port);
        ASSERT_EQ(client.messenger->StartWith(&connect, 1), 1);
        ASSERT_TRUE(client.status.WaitFor(kStateLoggedIn));
        // The client's login says nothing about the navigator's view of the link, and the
        // navigator is the one that sends. Slots 1 to 3 are searched, as the client's slot is not
        // assumed.
        ASSERT_TRUE(messengertest::WaitUntil([&] {
            for (uint32_t slot = 1; slot < 4; ++slot)
                if (RefPtr<MsgConnection> c = navigator.messenger->GetConnectionAt(slot); c && c->LoggedIn())
                    return true;
            return false;
        }));
        // Keeps the previous messenger, which is put back before the navigator's is destroyed.
        MessengerPort* kept = SdkCore::SetMessenger(navigator.messenger.get());

        QorWidget* page = Show(u"settings_live");
        LiveMessagingController* controller = GetLiveMessagingController();
        ASSERT_NE(controller, nullptr);
        ASSERT_FALSE(controller->IsSdkTripMode());
        // "AutoStopDelete" 0: ending the tracked trip takes the next stop and the route, starting it nothing.
        GuidedStops guided(0);
        ASSERT_NE(guided.trip, nullptr);
        Run(u"StartEndTrip", page);
        EXPECT_TRUE(controller->IsSdkTripMode());
        EXPECT_EQ(guided.Latitudes().size(), 3u);
        // The client hears other Generic Data too (its link's own): the trip's start, then the first
        // position report after it.
        int32_t start = -1;
        messengertest::Bytes report;
        // `start` and `report` live outside the lambda because the two messages may arrive in
        // different polls. A position report that comes before the start is dropped.
        ASSERT_TRUE(messengertest::WaitUntil([&] {
            uint8_t* block = nullptr;
            for (int32_t n; report.empty() && (n = client.queue.CopyOut(0, &block, true)) > 0;) {
                // Copied so that the block can be freed at once, whichever branch the message
                // takes.
                const messengertest::Bytes m(block, block + n);
                ProgramFree(block);
                block = nullptr;
                int32_t dataId = 0, value = 0;
                if (msgwire::GetU32(m.data()) == MSG_ID_GenericData &&
                    Msg_GenericDataGet(m.data(), &dataId, &value) == 1 && dataId == 2)
                    start = dataId;
                else if (start == 2 && msgwire::GetU32(m.data()) == MSG_ID_PositionReport)
                    report = m;
            }
            return !report.empty();
        })) << "the trip's start and then a position report";
        double lat = 0, lon = 0;
        ASSERT_EQ(Msg_GPSPositionGet(report.data(), &lat, &lon, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr),
                  1);
        // 22 + 54.408 / 60 = 22.9068 degrees, negative for south; 43 + 10.374 / 60 = 43.1729,
        // negative for west. The tolerance of 20 millionths is about two metres.
        EXPECT_NEAR(lat, -22906800.0, 20.0);
        EXPECT_NEAR(lon, -43172900.0, 20.0);

        // The end: Generic Data 3, and the tracking ends once it went out.
        Run(u"StartEndTrip", page);
        EXPECT_TRUE(messengertest::WaitUntil([&] {
            uint8_t* block = nullptr;
            bool ended = false;
            for (int32_t n; !ended && (n = client.queue.CopyOut(0, &block, true)) > 0;) {
                int32_t dataId = 0, value = 0;
                // Read before the block is freed, unlike above, where a copy is kept.
                ended = msgwire::GetU32(block) == MSG_ID_GenericData &&
                        Msg_GenericDataGet(block, &dataId, &value) == 1 && dataId == 3;
                ProgramFree(block);
                block = nullptr;
            }
            return ended;
        }));
        EXPECT_FALSE(controller->IsSdkTripMode());
        // Stop 1 is 43740000, the middle one; the stops on either side of it stay, and the route
        // is dropped with it.
        EXPECT_EQ(guided.Latitudes(), (std::vector<int32_t>{43730000, 43750000})) << "stop 1 deleted";
        EXPECT_FALSE(guided.trip->IsRouted());
        SdkCore::SetMessenger(kept);
    }
    GPSData::Instance().Release();
    Commio::Instance().Release();
}

} // namespace
